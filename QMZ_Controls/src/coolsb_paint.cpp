// The kit's geometry and painting: where each part of a bar lies, and
// painting it after asking the parent whether it draws the part itself.
#include <algorithm>
#include "coolsb_internal.h"
#include "plat/gdi.h"
#include "plat/winsys.h"

namespace QMZ::Controls::coolsb {

namespace {

int SystemSize(int bar) { return GetSystemMetrics(bar == SB_VERT ? SM_CXVSCROLL : SM_CYHSCROLL); }

// The client area in window coordinates.
RECT ClientInWindow(HWND hwnd) {
  // GetClientRect starts at 0,0, so the client origin's offset from the window's corner moves it.
  // With the window at (100, 100) and the client origin at (108, 131) on screen, the result starts
  // at (8, 31).
  RECT wr{}, cr{};
  GetWindowRect(hwnd, &wr);
  GetClientRect(hwnd, &cr);
  POINT o{0, 0};
  ClientToScreen(hwnd, &o);
  OffsetRect(&cr, o.x - wr.left, o.y - wr.top);
  return cr;
}

RECT WindowBox(HWND hwnd) {
  RECT wr{};
  GetWindowRect(hwnd, &wr);
  return RECT{0, 0, wr.right - wr.left, wr.bottom - wr.top};
}

// An empty or inverted inner rectangle fails too, so a bar with no length does not count as shown.
bool Within(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom && inner.right > inner.left && inner.bottom > inner.top;
}

// Right and bottom edges are outside, so two parts that share an edge never both claim a pixel.
bool In(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

void FillColour(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

LRESULT Notify(const State& s, DWORD stage, HDC dc, const RECT& rc, UINT item, UINT state, UINT bar) {
  HWND parent = GetParent(s.hwnd);
  // With no parent to ask, the default answer makes the kit draw the part itself.
  if (!parent) return CDRF_DODEFAULT;
  NMCSBCUSTOMDRAW nm{};
  int id = GetDlgCtrlID(s.hwnd);
  nm.hdr = NMHDR{s.hwnd, static_cast<UINT_PTR>(id), NM_COOLSB_CUSTOMDRAW};
  nm.dwDrawStage = stage;
  nm.hdc = dc;
  nm.rect = rc;
  nm.uItem = item;
  nm.uState = state;
  nm.nBar = bar;
  // The parent's handler may select objects or change modes in this DC; restoring it keeps those
  // changes out of the parts painted next.
  int saved = SaveDC(dc);
  LRESULT r = SendMessage(parent, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&nm));
  RestoreDC(dc, saved);
  return r;
}

void DrawPlain(HDC dc, const RECT& r, int bar, UINT item, UINT state, bool flat) {
  bool vert = bar == SB_VERT;
  bool disabled = state & CDIS_DISABLED;
  bool pressed = state & CDIS_SELECTED;
  switch (item) {
    case HTSCROLL_LINEUP:
    case HTSCROLL_LINEDOWN: {
      UINT kind = item == HTSCROLL_LINEUP ? (vert ? DFCS_SCROLLUP : DFCS_SCROLLLEFT)
                                          : (vert ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT);
      RECT a = r;
      DrawFrameControl(dc, &a, DFC_SCROLL,
                       kind | (flat ? DFCS_FLAT : 0) | (disabled ? DFCS_INACTIVE : 0) | (pressed ? DFCS_PUSHED : 0));
      break;
    }
    case HTSCROLL_PAGEUP:
    case HTSCROLL_PAGEDOWN:
      FillColour(dc, r, pressed ? GetSysColor(COLOR_3DSHADOW) : GetSysColor(COLOR_SCROLLBAR));
      break;
    case HTSCROLL_THUMB: {
      // The track colour goes under the whole thumb first, because the face is 2 pixels narrower
      // on each side across the bar. Its length along the bar stays as laid out.
      FillColour(dc, r, GetSysColor(COLOR_SCROLLBAR));
      RECT t = r;
      if (vert)
        InflateRect(&t, -2, 0);
      else
        InflateRect(&t, 0, -2);
      COLORREF c = pressed ? RGB(150, 150, 150) : (state & CDIS_HOT) ? RGB(175, 175, 175) : RGB(195, 195, 195);
      FillColour(dc, t, c);
      break;
    }
  }
}

}  // namespace

// Zero falls back to the system size just as a negative value does.
int Thickness(const Bar& b, int bar) { return b.thickness > 0 ? b.thickness : SystemSize(bar); }
int ArrowLength(const Bar& b, int bar) { return b.length > 0 ? b.length : SystemSize(bar); }

bool Scrollable(const Bar& b) {
  if (b.max <= b.min) return false;
  // A page of 0 means no page size was given, so a non-empty range is enough. Otherwise the range
  // must exceed the page: 0..99 with page 100 does not scroll. The 64-bit sums keep extreme ranges
  // from overflowing.
  return b.page == 0 || static_cast<long long>(b.max) - b.min + 1 > static_cast<long long>(b.page);
}

int MaxPos(const Bar& b) {
  // The last position still shows a full page: 0..99 with page 10 gives 90. A page larger than the
  // range would fall below min, so the result is raised to min, which LayoutBar's clamp relies on.
  long long m = b.page > 0 ? static_cast<long long>(b.max) - b.page + 1 : b.max;
  return static_cast<int>(std::max<long long>(m, b.min));
}

bool BarRect(const State& s, int bar, RECT* out) {
  const Bar& b = s.bars[bar];
  if (!b.visible) return false;
  RECT c = ClientInWindow(s.hwnd);
  int t = Thickness(b, bar);
  *out = bar == SB_VERT ? RECT{c.right, c.top, c.right + t, c.bottom} : RECT{c.left, c.bottom, c.right, c.bottom + t};
  // The bar lies just outside the client area, so it counts as shown only where the window's frame
  // leaves room for its full thickness.
  return Within(*out, WindowBox(s.hwnd));
}

bool CornerRect(const State& s, RECT* out) {
  RECT v, h;
  // The bars end at the client's right and bottom edges, which leaves this square uncovered only
  // when both are shown.
  if (!BarRect(s, SB_VERT, &v) || !BarRect(s, SB_HORZ, &h)) return false;
  *out = RECT{v.left, h.top, v.right, h.bottom};
  return Within(*out, WindowBox(s.hwnd));
}

Layout LayoutBar(const State& s, int bar, int pos) {
  Layout l;
  if (!BarRect(s, bar, &l.bar)) return l;
  const Bar& b = s.bars[bar];
  bool vert = bar == SB_VERT;
  const RECT& r = l.bar;
  int len = vert ? r.bottom - r.top : r.right - r.left;
  // On a short bar the arrows share the length: 20 pixels with 17-pixel arrows gives 10 each and
  // no track.
  int a = std::min(ArrowLength(b, bar), len / 2);
  if (vert) {
    l.low = RECT{r.left, r.top, r.right, r.top + a};
    l.high = RECT{r.left, r.bottom - a, r.right, r.bottom};
    l.track = RECT{r.left, r.top + a, r.right, r.bottom - a};
  } else {
    l.low = RECT{r.left, r.top, r.left + a, r.bottom};
    l.high = RECT{r.right - a, r.top, r.right, r.bottom};
    l.track = RECT{r.left + a, r.top, r.right - a, r.bottom};
  }
  l.track_len = std::max(0, len - 2 * a);
  // The arrows and track are already set here, so a bar with nothing to scroll is still drawn,
  // without a thumb.
  if (b.disabled || !Scrollable(b) || l.track_len <= 0) return l;
  int min_thumb = b.min_thumb >= 0 ? b.min_thumb : GetSystemMetrics(SM_CXHTHUMB);
  long long range = static_cast<long long>(b.max) - b.min + 1;
  // The thumb takes the page's share of the track: 200 pixels, 0..99 and page 10 give 20. Without
  // a page it is as long as the bar is thick. The minimum length applies in both cases.
  int tl = b.page == 0 ? std::max(min_thumb, Thickness(b, bar))
                       : static_cast<int>(static_cast<long long>(l.track_len) * b.page / range);
  tl = std::max(tl, min_thumb);
  // A thumb longer than the track is left out rather than cut.
  if (tl > l.track_len) return l;
  int maxpos = MaxPos(b);
  int p = std::clamp(pos, b.min, maxpos);
  // The thumb's free room is spread over the positions. With a 200-pixel track, a 20-pixel thumb
  // and positions 0..90, position 45 gives 180 * 45 / 90 = 90 pixels.
  int off = maxpos > b.min ? MulDiv(l.track_len - tl, p - b.min, maxpos - b.min) : 0;
  l.thumb_len = tl;
  l.has_thumb = true;
  l.thumb = l.track;
  if (vert) {
    l.thumb.top = l.track.top + off;
    l.thumb.bottom = l.thumb.top + tl;
  } else {
    l.thumb.left = l.track.left + off;
    l.thumb.right = l.thumb.left + tl;
  }
  return l;
}

UINT HitPart(const Layout& l, int bar, POINT p) {
  if (!In(l.bar, p)) return HTSCROLL_NONE;
  if (In(l.low, p)) return HTSCROLL_LINEUP;
  if (In(l.high, p)) return HTSCROLL_LINEDOWN;
  // Without a thumb the track has no page parts to hit, though the arrows still answer.
  if (!l.has_thumb) return HTSCROLL_NONE;
  if (In(l.thumb, p)) return HTSCROLL_THUMB;
  bool vert = bar == SB_VERT;
  return (vert ? p.y < l.thumb.top : p.x < l.thumb.left) ? HTSCROLL_PAGEUP : HTSCROLL_PAGEDOWN;
}

// Reverses the offset step of LayoutBar: with 180 pixels of room and positions 0..90, start 90
// gives 45. A start beyond either end is held to the track, and a bar without a thumb or free room
// gives min.
int PosFromThumbStart(const State& s, int bar, const Layout& l, int start) {
  const Bar& b = s.bars[bar];
  int room = l.track_len - l.thumb_len;
  if (!l.has_thumb || room <= 0) return b.min;
  start = std::clamp(start, 0, room);
  return b.min + MulDiv(MaxPos(b) - b.min, start, room);
}

void PaintBars(State& s, HDC dc) {
  bool enabled = IsWindowEnabled(s.hwnd);
  for (int bar : {SB_HORZ, SB_VERT}) {
    const Bar& b = s.bars[bar];
    // While the thumb is dragged it is drawn at the track position, so it follows the pointer even
    // where pos has not changed yet.
    bool tracking = s.press.bar == bar && s.press.item == HTSCROLL_THUMB;
    Layout l = LayoutBar(s, bar, tracking ? b.track : b.pos);
    if (IsRectEmpty(&l.bar)) continue;
    bool flat = b.style != CSBS_NORMAL;
    // The answer for the whole bar is not used; the parent declines the kit's drawing part by part
    // below.
    Notify(s, CDDS_PREPAINT, dc, l.bar, HTSCROLL_NONE, 0, static_cast<UINT>(bar));
    struct Part {
      UINT item;
      RECT rc;
    } parts[5];
    int n = 0;
    parts[n++] = {HTSCROLL_LINEUP, l.low};
    if (l.has_thumb) {
      RECT up = l.track, down = l.track;
      if (bar == SB_VERT) {
        up.bottom = l.thumb.top;
        down.top = l.thumb.bottom;
      } else {
        up.right = l.thumb.left;
        down.left = l.thumb.right;
      }
      parts[n++] = {HTSCROLL_PAGEUP, up};
      parts[n++] = {HTSCROLL_THUMB, l.thumb};
      parts[n++] = {HTSCROLL_PAGEDOWN, down};
    } else {
      // With no thumb to divide it, the whole track is painted as one page part, making three
      // parts instead of five.
      parts[n++] = {HTSCROLL_PAGEUP, l.track};
    }
    parts[n++] = {HTSCROLL_LINEDOWN, l.high};
    for (int i = 0; i < n; ++i) {
      const Part& p = parts[i];
      // A page part is empty when the thumb stands at that end of the track.
      if (IsRectEmpty(&p.rc)) continue;
      UINT state = 0;
      // One state is chosen, disabled first. A pressed part looks pressed only while the pointer
      // is over it, and hot tracking pauses during any press.
      if (!enabled || b.disabled || !Scrollable(b)) {
        state = CDIS_DISABLED;
      } else if (s.press.bar == bar && s.press.item == p.item && s.press.over) {
        state = CDIS_SELECTED;
      } else if (b.style == CSBS_HOTTRACKED && s.hot_bar == bar && s.hot_item == p.item && s.press.bar < 0) {
        state = CDIS_HOT;
      }
      // Only an answer of exactly CDRF_SKIPDEFAULT stops the kit's own drawing of the part.
      if (Notify(s, CDDS_ITEMPREPAINT, dc, p.rc, p.item, state, static_cast<UINT>(bar)) != CDRF_SKIPDEFAULT)
        DrawPlain(dc, p.rc, bar, p.item, state, flat);
    }
  }
  RECT corner;
  // The corner belongs to neither bar, so the parent is asked with SB_BOTH and no part.
  if (CornerRect(s, &corner) &&
      Notify(s, CDDS_ITEMPREPAINT, dc, corner, HTSCROLL_NONE, 0, static_cast<UINT>(SB_BOTH)) != CDRF_SKIPDEFAULT)
    FillColour(dc, corner, GetSysColor(COLOR_3DFACE));
}

void RedrawBars(State& s, int) {
  if (!IsWindowVisible(s.hwnd)) return;
  // The bars lie outside the client area, which a client DC would clip away; the window DC covers
  // them and matches the layout's coordinates.
  HDC dc = GetWindowDC(s.hwnd);
  if (!dc) return;
  PaintBars(s, dc);
  ReleaseDC(s.hwnd, dc);
}

}  // namespace QMZ::Controls::coolsb
