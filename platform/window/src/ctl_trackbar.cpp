// The trackbar (class "msctls_trackbar32"): a thumb on a channel over a
// range. Dragging the thumb, pressing on the channel (a page toward the
// press, repeated while held) and the arrow, page, Home and End keys move
// it; the parent hears WM_HSCROLL (WM_VSCROLL with TBS_VERT) with the TB_*
// code, the position for TB_THUMBTRACK/TB_THUMBPOSITION, and lParam the
// trackbar.
#include <algorithm>
#include "controls.h"
#include "drawing.h"

namespace plat::win {
namespace {

// Keeps a position inside a range, draws it as a thumb on a channel and moves it by mouse, keys or
// messages. ChannelRect, PixelOf, PosOfPixel and ThumbRect convert between positions and pixels
// for painting and hit testing alike, so what is drawn and what can be hit agree. User input goes
// through SetPos, which clamps and redraws, and the parent hears of a move only when SetPos
// reports a change; TBM_SETPOS and the range messages change the position silently. A press starts
// either dragging or paging, and WM_LBUTTONUP or WM_CAPTURECHANGED ends both.
constexpr int kThumbBreadth = 11;  // along the channel
constexpr int kChannel = 4;
constexpr UINT_PTR kRepeatTimer = 0xFFF2;
constexpr UINT kFirstRepeatMs = 350, kRepeatMs = 80;

struct TrackData {
  int min = 0, max = 100, pos = 0;
  int line = 1, page = -1;  // -1: a fifth of the range
  int tic_freq = 1;
  int thumb_length = 0;     // 0: as the control's size allows
  bool dragging = false;
  bool paging = false;
  // -1 toward the minimum, 1 toward the maximum; fixed when the button goes down.
  int page_dir = 0;
  POINT press{};
  // Distance in pixels from the thumb's centre to the point where it was grabbed.
  int drag_offset = 0;
  bool focused = false;
};

bool Vertical(HWND h) { return (StyleOf(h) & TBS_VERT) != 0; }

// The range 0 to 100 gives pages of 20. A range of 0 to 3 would give 0, so at least 1 is used. A
// page set to 0 is kept and makes paging do nothing.
int PageSize(const TrackData& d) { return d.page >= 0 ? d.page : std::max(1, (d.max - d.min) / 5); }

int ThumbLength(HWND h, const TrackData& d) {
  RECT rc;
  GetClientRect(h, &rc);
  int cross = Vertical(h) ? rc.right : rc.bottom;
  if ((StyleOf(h) & TBS_FIXEDLENGTH) && d.thumb_length > 0) return d.thumb_length;
  bool ticks = (StyleOf(h) & TBS_AUTOTICKS) && !(StyleOf(h) & TBS_NOTICKS);
  // Leaves room for ticks across the channel and stays within 8 to 20: with ticks, a control 30
  // high gives 20, one of 20 gives 12 and one of 10 gives 8.
  return std::max(8, std::min(20, cross - (ticks ? 8 : 4)));
}

// The channel along the control; its cross position centres the thumb.
RECT ChannelRect(HWND h, const TrackData&) {
  RECT rc;
  GetClientRect(h, &rc);
  // Half a thumb plus three pixels, 8 in all, so the thumb stays inside the control at both ends.
  // The channel is kept at least one pixel long however small the control is.
  int margin = kThumbBreadth / 2 + 3;
  if (Vertical(h)) {
    int cx = rc.right / 2;
    return RECT{cx - kChannel / 2, margin, cx + kChannel / 2, std::max<LONG>(margin + 1, rc.bottom - margin)};
  }
  int cy = rc.bottom / 2;
  return RECT{margin, cy - kChannel / 2, std::max<LONG>(margin + 1, rc.right - margin), cy + kChannel / 2};
}

// The pixel along the channel of a position.
int PixelOf(HWND h, const TrackData& d, int pos) {
  RECT c = ChannelRect(h, d);
  int lo = Vertical(h) ? c.top : c.left, hi = Vertical(h) ? c.bottom : c.right;
  if (d.max <= d.min) return lo;
  // The last usable pixel is hi - 1. A control 200 wide has its channel from 8 to 192, so position
  // 50 of 0 to 100 is at 8 + 50 * 183 / 100 = 99. The product is formed in 64 bits because a large
  // range would overflow an int.
  return lo + static_cast<int>(static_cast<long long>(pos - d.min) * (hi - 1 - lo) / (d.max - d.min));
}

int PosOfPixel(HWND h, const TrackData& d, int px) {
  RECT c = ChannelRect(h, d);
  int lo = Vertical(h) ? c.top : c.left, hi = Vertical(h) ? c.bottom : c.right;
  if (hi - 1 <= lo || d.max <= d.min) return d.min;
  long long span = hi - 1 - lo;
  // Adding half a span rounds to the nearest position, so pixel 99 in the example of PixelOf gives
  // 50 again and not 49. Pixels beyond the channel are clamped to the ends.
  long long p = d.min + ((static_cast<long long>(px - lo) * (d.max - d.min)) * 2 + span) / (2 * span);
  return static_cast<int>(std::clamp<long long>(p, d.min, d.max));
}

RECT ThumbRect(HWND h, const TrackData& d) {
  RECT rc;
  GetClientRect(h, &rc);
  int at = PixelOf(h, d, d.pos);
  int len = ThumbLength(h, d);
  if (Vertical(h)) {
    int left = (rc.right - len) / 2;
    // The breadth is odd, so the thumb covers five pixels on each side of its centre.
    return RECT{left, at - kThumbBreadth / 2, left + len, at - kThumbBreadth / 2 + kThumbBreadth};
  }
  int top = (rc.bottom - len) / 2;
  return RECT{at - kThumbBreadth / 2, top, at - kThumbBreadth / 2 + kThumbBreadth, top + len};
}

void Redraw(HWND h) { InvalidateRect(h, nullptr, TRUE); }

void Notify(HWND h, const TrackData& d, UINT code) {
  HWND p = GetParent(h);
  if (!p) return;
  // Only the low 16 bits of the position fit in the message, so for larger ranges the parent has
  // to ask with TBM_GETPOS.
  WORD pos = (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? static_cast<WORD>(d.pos) : 0;
  SendMessage(p, Vertical(h) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(static_cast<WORD>(code), pos), reinterpret_cast<LPARAM>(h));
}

bool SetPos(HWND h, TrackData& d, int pos) {
  // std::clamp is undefined when its upper bound is below the lower one, so a reversed range is
  // treated as just its minimum.
  pos = std::clamp(pos, d.min, std::max(d.min, d.max));
  if (pos == d.pos) return false;
  d.pos = pos;
  Redraw(h);
  return true;
}

void Paint(HWND h, TrackData& d, HDC dc) {
  RECT rc;
  GetClientRect(h, &rc);
  HBRUSH br = ControlColor(h, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &rc, br);
  DWORD style = StyleOf(h);
  RECT c = ChannelRect(h, d);
  RECT ch = c;
  // The drawn channel is half a thumb longer at each end than the path of the thumb's centre, so
  // the thumb still lies on it at the extremes.
  if (Vertical(h)) InflateRect(&ch, 0, kThumbBreadth / 2); else InflateRect(&ch, kThumbBreadth / 2, 0);
  Draw3dRect(dc, ch, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHIGHLIGHT));
  RECT in = ch;
  InflateRect(&in, -1, -1);
  FillSolid(dc, in, GetSysColor(COLOR_WINDOW));
  RECT t = ThumbRect(h, d);
  if ((style & TBS_AUTOTICKS) && !(style & TBS_NOTICKS) && d.max > d.min) {
    COLORREF tc = GetSysColor(COLOR_BTNTEXT);
    int freq = std::max(1, d.tic_freq);
    bool before = (style & TBS_BOTH) || (style & TBS_TOP);
    bool after = (style & TBS_BOTH) || !(style & TBS_TOP);
    // The counter is 64 bits wide so that adding the step near the largest int cannot overflow and
    // loop forever.
    for (long long p = d.min; p <= d.max; p += freq) {
      int at = PixelOf(h, d, static_cast<int>(p));
      // The first and last ticks drawn are longer. For 0 to 10 in steps of 3 those are 0 and 9,
      // since 12 would lie past the end.
      bool end = p == d.min || p + freq > d.max;
      int len = end ? 4 : 3;
      if (Vertical(h)) {
        if (before) FillSolid(dc, RECT{t.left - 2 - len, at, t.left - 2, at + 1}, tc);
        if (after) FillSolid(dc, RECT{t.right + 2, at, t.right + 2 + len, at + 1}, tc);
      } else {
        if (before) FillSolid(dc, RECT{at, t.top - 2 - len, at + 1, t.top - 2}, tc);
        if (after) FillSolid(dc, RECT{at, t.bottom + 2, at + 1, t.bottom + 2 + len}, tc);
      }
    }
  }
  if (!(style & TBS_NOTHUMB)) {
    FillSolid(dc, t, GetSysColor(d.dragging ? COLOR_3DLIGHT : COLOR_3DFACE));
    Draw3dRect(dc, t, GetSysColor(COLOR_3DHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    RECT t2 = t;
    InflateRect(&t2, -1, -1);
    Draw3dRect(dc, t2, GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_3DSHADOW));
    if (!IsWindowEnabled(h)) {
      InflateRect(&t2, -2, -2);
      FillSolid(dc, t2, GetSysColor(COLOR_3DLIGHT));
    }
  }
  if (d.focused) DrawFocusRect(dc, &rc);
}

int Along(HWND h, POINT p) { return Vertical(h) ? p.y : p.x; }

// Moves one page only if the press point still lies beyond the thumb in the original direction, so
// a thumb that has jumped past the pointer does not turn back.
void PageTowardPress(HWND h, TrackData& d) {
  RECT t = ThumbRect(h, d);
  int at = Along(h, d.press);
  int lo = Vertical(h) ? t.top : t.left, hi = Vertical(h) ? t.bottom : t.right;
  // The paging stops once the thumb reaches the pointer.
  if (d.page_dir < 0 && at < lo) {
    if (SetPos(h, d, d.pos - PageSize(d))) Notify(h, d, TB_PAGEUP);
  } else if (d.page_dir > 0 && at >= hi) {
    if (SetPos(h, d, d.pos + PageSize(d))) Notify(h, d, TB_PAGEDOWN);
  }
}

}  // namespace

LRESULT TrackbarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  TrackData* d = DataFor<TrackData>(h, msg);
  if (!d || msg == WM_NCCREATE) return DefWindowProc(h, msg, wp, lp);
  LRESULT painted = 0;
  if (PaintMessage(h, msg, wp, [&](HDC dc) { Paint(h, *d, dc); }, &painted)) return painted;
  switch (msg) {
    case WM_SIZE:
    case WM_ENABLE:
      Redraw(h);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      d->focused = msg == WM_SETFOCUS;
      Redraw(h);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: {
      if (GetFocus() != h) SetFocus(h);
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      RECT t = ThumbRect(h, *d);
      // With the capture, moves and the release arrive even when the pointer leaves the control.
      SetCapture(h);
      if (PtInRect(&t, p) && !(StyleOf(h) & TBS_NOTHUMB)) {
        d->dragging = true;
        // Subtracted again on each move, so a thumb grabbed off its centre does not jump to the
        // pointer.
        d->drag_offset = Along(h, p) - PixelOf(h, *d, d->pos);
        Redraw(h);
        return 0;
      }
      d->paging = true;
      d->press = p;
      d->page_dir = Along(h, p) < PixelOf(h, *d, d->pos) ? -1 : 1;
      PageTowardPress(h, *d);
      // The first page happens at once, the next after 350 ms and the rest every 80 ms.
      SetTimer(h, kRepeatTimer, kFirstRepeatMs, nullptr);
      return 0;
    }
    case WM_MOUSEMOVE: {
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (d->dragging) {
        if (SetPos(h, *d, PosOfPixel(h, *d, Along(h, p) - d->drag_offset))) Notify(h, *d, TB_THUMBTRACK);
      } else if (d->paging) {
        // Paging follows the pointer while the button is held, so moving it farther along lets the
        // thumb go on.
        d->press = p;
      }
      return 0;
    }
    case WM_TIMER:
      if (wp == kRepeatTimer) {
        if (!d->paging) {
          KillTimer(h, kRepeatTimer);
          return 0;
        }
        // Reusing the timer's id replaces the longer first interval.
        SetTimer(h, kRepeatTimer, kRepeatMs, nullptr);
        PageTowardPress(h, *d);
        return 0;
      }
      break;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: {
      bool was = d->dragging || d->paging;
      if (d->dragging) Notify(h, *d, TB_THUMBPOSITION);
      // Must be cleared before ReleaseCapture, which sends WM_CAPTURECHANGED straight back here;
      // the nested call then finds nothing in progress and sends no second TB_ENDTRACK.
      d->dragging = d->paging = false;
      KillTimer(h, kRepeatTimer);
      if (msg == WM_LBUTTONUP && GetCapture() == h) ReleaseCapture();
      if (was) {
        Notify(h, *d, TB_ENDTRACK);
        if (HWND p = GetParent(h)) {
          NMHDR hdr{h, static_cast<UINT_PTR>(ControlId(h)), NM_RELEASEDCAPTURE};
          SendMessage(p, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
        }
        Redraw(h);
      }
      return 0;
    }
    case WM_KEYDOWN: {
      int pos = d->pos;
      UINT code;
      switch (wp) {
        case VK_LEFT:
        case VK_UP: pos -= d->line; code = TB_LINEUP; break;
        case VK_RIGHT:
        case VK_DOWN: pos += d->line; code = TB_LINEDOWN; break;
        case VK_PRIOR: pos -= PageSize(*d); code = TB_PAGEUP; break;
        case VK_NEXT: pos += PageSize(*d); code = TB_PAGEDOWN; break;
        case VK_HOME: pos = d->min; code = TB_TOP; break;
        case VK_END: pos = d->max; code = TB_BOTTOM; break;
        default: return 0;
      }
      // SetPos clamps the new position, so a key pressed at the end of the range changes nothing
      // and sends nothing. Releasing the key still sends TB_ENDTRACK.
      if (SetPos(h, *d, pos)) Notify(h, *d, code);
      return 0;
    }
    case WM_KEYUP:
      if (wp == VK_LEFT || wp == VK_RIGHT || wp == VK_UP || wp == VK_DOWN || wp == VK_PRIOR || wp == VK_NEXT ||
          wp == VK_HOME || wp == VK_END)
        Notify(h, *d, TB_ENDTRACK);
      return 0;
    case TBM_GETPOS:
      return d->pos;
    case TBM_GETRANGEMIN:
      return d->min;
    case TBM_GETRANGEMAX:
      return d->max;
    case TBM_SETPOS:
      SetPos(h, *d, static_cast<int>(lp));
      return 0;
    case TBM_SETRANGE:
      // Both ends are signed 16-bit halves of lParam, so -100 to 100 works; TBM_SETRANGEMIN and
      // TBM_SETRANGEMAX take wider values.
      d->min = static_cast<short>(LOWORD(lp));
      d->max = static_cast<short>(HIWORD(lp));
      // Brings the position into the new range at once, as the pixel conversions rely on it.
      d->pos = std::clamp(d->pos, d->min, std::max(d->min, d->max));
      if (wp) Redraw(h);
      return 0;
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX:
      (msg == TBM_SETRANGEMIN ? d->min : d->max) = static_cast<int>(lp);
      d->pos = std::clamp(d->pos, d->min, std::max(d->min, d->max));
      if (wp) Redraw(h);
      return 0;
    case TBM_SETTICFREQ:
      d->tic_freq = std::max(1, static_cast<int>(wp));
      Redraw(h);
      return 0;
    case TBM_SETPAGESIZE: {
      // The size in effect is returned, so with no page set this is the computed fifth of the
      // range and not -1.
      int old = PageSize(*d);
      d->page = static_cast<int>(lp);
      return old;
    }
    case TBM_GETPAGESIZE:
      return PageSize(*d);
    case TBM_SETLINESIZE: {
      int old = d->line;
      d->line = static_cast<int>(lp);
      return old;
    }
    case TBM_GETLINESIZE:
      return d->line;
    case TBM_GETTHUMBRECT:
      if (auto* r = reinterpret_cast<RECT*>(lp)) *r = ThumbRect(h, *d);
      return 0;
    case TBM_GETCHANNELRECT:
      if (auto* r = reinterpret_cast<RECT*>(lp)) *r = ChannelRect(h, *d);
      return 0;
    case TBM_SETTHUMBLENGTH:
      d->thumb_length = static_cast<int>(wp);
      Redraw(h);
      return 0;
    case TBM_GETTHUMBLENGTH:
      // Reports the length actually used, which can differ from the stored one without
      // TBS_FIXEDLENGTH.
      return ThumbLength(h, *d);
  }
  return DefWindowProc(h, msg, wp, lp);
}

}  // namespace plat::win
