// Scroll-bar geometry, painting and the mouse loop of a press on a bar.
#include <algorithm>
#include "drawing.h"
#include "scrollbar.h"
#include "state.h"

namespace plat::win {
namespace {

// Turns a bar's state into rectangles, paints them, and runs the nested message loop of a mouse
// press. LayoutBar produces the arrow, track and thumb rectangles, and hit testing, painting and
// thumb dragging all work from that layout, so they agree on where each part lies. TrackBarPress
// looks the state up again under S().mu for each access and sends its messages with that lock
// released. It never writes pos: the receiver of the scroll messages has to set the new position.
constexpr int kMinThumb = 8;
constexpr UINT_PTR kRepeatTimer = 0xFFFA;
constexpr UINT kFirstRepeatMs = 350;
constexpr UINT kRepeatMs = 50;

int Len(const RECT& r, bool vertical) { return vertical ? r.bottom - r.top : r.right - r.left; }

bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

UINT CodeOf(BarPart part) {
  switch (part) {
    case BarPart::ArrowLow: return SB_LINEUP;
    case BarPart::ArrowHigh: return SB_LINEDOWN;
    case BarPart::PageLow: return SB_PAGEUP;
    case BarPart::PageHigh: return SB_PAGEDOWN;
    default: return SB_ENDSCROLL;
  }
}

}  // namespace

int MaxPos(const BarState& b) {
  // A page covers page positions, so the last useful one is max - page + 1: range 0..99 with page
  // 10 gives 90. Page 0 counts like page 1 and gives 99.
  int p = b.max - std::max<int>(static_cast<int>(b.page) - 1, 0);
  return std::max(p, b.min);
}

bool Scrollable(const BarState& b) {
  if (b.max <= b.min) return false;
  // The range holds max - min + 1 values, so a page must be smaller than that to scroll: with
  // 0..99, page 99 still scrolls by one and page 100 does not.
  return b.page == 0 || static_cast<long long>(b.page) <= static_cast<long long>(b.max) - b.min;
}

int ApplyScrollInfo(BarState& b, const SCROLLINFO& si) {
  if (si.fMask & SIF_RANGE) {
    b.min = si.nMin;
    // An inverted range collapses to the single value min, which keeps min <= max for the
    // computations below.
    b.max = std::max(si.nMax, si.nMin);
  }
  if (si.fMask & SIF_PAGE) b.page = si.nPage;
  long long range = static_cast<long long>(b.max) - b.min + 1;
  if (static_cast<long long>(b.page) > range) b.page = static_cast<UINT>(range);
  if (si.fMask & SIF_POS) b.pos = si.nPos;
  // Runs even without SIF_POS, since a new range or page can strand the old position: 95 in 0..99
  // becomes 90 once the page is 10.
  b.pos = std::clamp(b.pos, b.min, MaxPos(b));
  b.set = true;
  return b.pos;
}

void ReadScrollInfo(const BarState& b, SCROLLINFO* si) {
  if (si->fMask & SIF_RANGE) {
    si->nMin = b.min;
    si->nMax = b.max;
  }
  if (si->fMask & SIF_PAGE) si->nPage = b.page;
  if (si->fMask & SIF_POS) si->nPos = b.pos;
  if (si->fMask & SIF_TRACKPOS) si->nTrackPos = b.tracking ? b.track : b.pos;
}

BarLayout LayoutBar(const RECT& bar, bool vertical, const BarState& b, bool enabled) {
  BarLayout l;
  l.bar = bar;
  int len = Len(bar, vertical);
  int thick = vertical ? bar.right - bar.left : bar.bottom - bar.top;
  // A short bar splits its length between the arrows: 20 long and 16 thick gives two arrows of 10
  // and an empty track.
  int arrow = std::min(thick, len / 2);
  if (vertical) {
    l.low = RECT{bar.left, bar.top, bar.right, bar.top + arrow};
    l.high = RECT{bar.left, bar.bottom - arrow, bar.right, bar.bottom};
    l.track = RECT{bar.left, l.low.bottom, bar.right, l.high.top};
  } else {
    l.low = RECT{bar.left, bar.top, bar.left + arrow, bar.bottom};
    l.high = RECT{bar.right - arrow, bar.top, bar.right, bar.bottom};
    l.track = RECT{l.low.right, bar.top, l.high.left, bar.bottom};
  }
  int track = Len(l.track, vertical);
  // has_thumb stays false here, which makes the track dead for HitBar and leaves the thumb
  // unpainted.
  if (!enabled || !Scrollable(b) || track < kMinThumb) return l;
  long long range = static_cast<long long>(b.max) - b.min + 1;
  // The thumb takes the page's share of the track: 200 pixels, page 10 and range 0..99 give 20.
  // Without a page it is as long as the bar is thick.
  int thumb = b.page ? static_cast<int>(track * static_cast<long long>(b.page) / range) : thick;
  thumb = std::clamp(thumb, std::min(kMinThumb, track), track);
  int span = MaxPos(b) - b.min;
  // During a drag the thumb follows the dragged position, even if the owner has not set pos yet.
  int pos = (b.tracking ? b.track : b.pos) - b.min;
  // Maps 0..span onto the free pixels: with 180 free and span 90, position 45 lies at offset 90.
  // The product is 64-bit so that large ranges do not overflow it.
  int off = span > 0 ? static_cast<int>(static_cast<long long>(track - thumb) * std::clamp(pos, 0, span) / span) : 0;
  l.has_thumb = true;
  if (vertical)
    l.thumb = RECT{bar.left, l.track.top + off, bar.right, l.track.top + off + thumb};
  else
    l.thumb = RECT{l.track.left + off, bar.top, l.track.left + off + thumb, bar.bottom};
  return l;
}

BarPart HitBar(const BarLayout& l, bool vertical, POINT p) {
  if (!Inside(l.bar, p)) return BarPart::None;
  if (Inside(l.low, p)) return BarPart::ArrowLow;
  if (Inside(l.high, p)) return BarPart::ArrowHigh;
  if (l.has_thumb && Inside(l.thumb, p)) return BarPart::Thumb;
  if (!l.has_thumb) return BarPart::None;
  int at = vertical ? p.y : p.x;
  int thumb_start = vertical ? l.thumb.top : l.thumb.left;
  return at < thumb_start ? BarPart::PageLow : BarPart::PageHigh;
}

int PosFromThumbOffset(const BarLayout& start, bool vertical, const BarState& b, int delta) {
  if (!start.has_thumb) return b.pos;
  int track = Len(start.track, vertical);
  int thumb = Len(start.thumb, vertical);
  int room = track - thumb;
  if (room <= 0) return b.min;
  // Moves the thumb's original offset by delta, so the thumb keeps its place under the pointer
  // instead of jumping to it.
  int off = (vertical ? start.thumb.top - start.track.top : start.thumb.left - start.track.left) + delta;
  off = std::clamp(off, 0, room);
  long long span = MaxPos(b) - b.min;
  // Adding room / 2 rounds to the nearest position: span 90, offset 91 and room 180 give 8280 /
  // 180 = 46.
  return b.min + static_cast<int>((span * off + room / 2) / room);
}

void PaintBar(HDC dc, const RECT& bar, bool vertical, const BarState& b, bool enabled) {
  BarLayout l = LayoutBar(bar, vertical, b, enabled);
  bool can = enabled && Scrollable(b);
  FillSolid(dc, l.track, GetSysColor(COLOR_SCROLLBAR));
  if (l.has_thumb && (b.pressed == BarPart::PageLow || b.pressed == BarPart::PageHigh)) {
    RECT page = l.track;
    if (b.pressed == BarPart::PageLow) {
      if (vertical) page.bottom = l.thumb.top; else page.right = l.thumb.left;
    } else {
      if (vertical) page.top = l.thumb.bottom; else page.left = l.thumb.right;
    }
    FillSolid(dc, page, GetSysColor(COLOR_3DSHADOW));
  }
  auto arrow = [&](RECT r, UINT kind, bool disabled, bool pressed) {
    UINT st = kind | DFCS_FLAT | (disabled ? DFCS_INACTIVE : 0) | (pressed ? DFCS_PUSHED : 0);
    DrawFrameControl(dc, &r, DFC_SCROLL, st);
  };
  arrow(l.low, vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT, !can || (b.disabled & ESB_DISABLE_LTUP),
        b.pressed == BarPart::ArrowLow);
  arrow(l.high, vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT, !can || (b.disabled & ESB_DISABLE_RTDN),
        b.pressed == BarPart::ArrowHigh);
  if (l.has_thumb) {
    RECT t = l.thumb;
    if (vertical) InflateRect(&t, -2, 0); else InflateRect(&t, 0, -2);
    FillSolid(dc, t, b.pressed == BarPart::Thumb ? RGB(150, 150, 150) : RGB(195, 195, 195));
  }
}

void TrackBarPress(HWND hwnd, int bar, POINT screen) {
  bool vertical = bar == SB_VERT;
  RECT rc{};
  if (bar == SB_CTL) {
    vertical = (GetWindowLongPtr(hwnd, GWL_STYLE) & SBS_VERT) != 0;
    GetClientRect(hwnd, &rc);
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&rc), 2);
  } else {
    // NcBarRect answers in window coordinates; the offset below makes them screen coordinates, as
    // the press point and m.pt are.
    if (!NcBarRect(hwnd, bar, &rc)) return;
    RECT wr;
    GetWindowRect(hwnd, &wr);
    OffsetRect(&rc, wr.left, wr.top);
  }
  BarState st;
  {
    std::lock_guard lk(S().mu);
    BarState* b = BarOf(hwnd, bar, true);
    if (!b) return;
    st = *b;
  }
  bool enabled = IsWindowEnabled(hwnd) && st.disabled != ESB_DISABLE_BOTH;
  BarLayout start = LayoutBar(rc, vertical, st, enabled);
  BarPart part = HitBar(start, vertical, screen);
  if (part == BarPart::None || !enabled || !Scrollable(st)) return;
  if ((part == BarPart::ArrowLow && (st.disabled & ESB_DISABLE_LTUP)) ||
      (part == BarPart::ArrowHigh && (st.disabled & ESB_DISABLE_RTDN)))
    return;
  HWND target = bar == SB_CTL ? GetParent(hwnd) : hwnd;
  UINT msg = vertical ? WM_VSCROLL : WM_HSCROLL;
  LPARAM lp = bar == SB_CTL ? reinterpret_cast<LPARAM>(hwnd) : 0;
  auto send = [&](UINT code, int pos) {
    // The message carries only the low 16 bits of a position, so 70000 arrives as 4464; a handler
    // can read the full value through SIF_TRACKPOS.
    if (target) SendMessage(target, msg, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)), lp);
  };
  auto set_pressed = [&](BarPart p) {
    {
      std::lock_guard lk(S().mu);
      if (BarState* b = BarOf(hwnd, bar, false)) b->pressed = p;
    }
    // Must stay outside the lock: the repaint can run synchronously, and NcPaintScrollBars takes
    // S().mu itself.
    RedrawBar(hwnd, bar);
  };
  auto state_now = [&] {
    std::lock_guard lk(S().mu);
    BarState* b = BarOf(hwnd, bar, false);
    return b ? *b : BarState{};
  };

  SetCapture(hwnd);
  set_pressed(part);
  if (part != BarPart::Thumb) {
    send(CodeOf(part), 0);
    SetTimer(hwnd, kRepeatTimer, kFirstRepeatMs, nullptr);
  }
  POINT last = screen;
  MSG m;
  for (;;) {
    // A handler run by send or DispatchMessage may take the capture away, which ends the press.
    if (GetCapture() != hwnd) break;
    BOOL r = GetMessage(&m, nullptr, 0, 0);
    if (r == 0) {
      // Posts the quit again so that the outer message loop sees it too.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (r < 0) break;
    bool mine = m.hwnd == hwnd;
    if (mine && m.message == WM_TIMER && m.wParam == kRepeatTimer) {
      // Setting the same timer id replaces the long first delay with the short repeat interval.
      SetTimer(hwnd, kRepeatTimer, kRepeatMs, nullptr);
      BarState now = state_now();
      // The layout is rebuilt because the receiver may have moved the thumb since the last step.
      // Leaving the pressed part only pauses the repeat, as the timer keeps running.
      BarLayout l = LayoutBar(rc, vertical, now, enabled);
      BarPart under = HitBar(l, vertical, last);
      // A page repeat stops once the thumb has reached the pointer.
      if (under == part) send(CodeOf(part), 0);
      continue;
    }
    bool move = m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE;
    bool up = m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP;
    if (move || up) {
      last = m.pt;
      if (part == BarPart::Thumb) {
        BarState now = state_now();
        // Measured from the press point rather than the last move, so rounding errors do not add
        // up.
        int delta = vertical ? m.pt.y - screen.y : m.pt.x - screen.x;
        int pos = PosFromThumbOffset(start, vertical, now, delta);
        bool changed = !now.tracking || now.track != pos;
        {
          std::lock_guard lk(S().mu);
          if (BarState* b = BarOf(hwnd, bar, false)) {
            b->tracking = true;
            b->track = pos;
          }
        }
        if (changed && move) {
          send(SB_THUMBTRACK, pos);
          RedrawBar(hwnd, bar);
        }
        if (up) {
          // Sent while tracking is still set, so the handler can read the final position as
          // nTrackPos.
          send(SB_THUMBPOSITION, pos);
          std::lock_guard lk(S().mu);
          if (BarState* b = BarOf(hwnd, bar, false)) b->tracking = false;
        }
      }
      if (up) break;
      continue;
    }
    // Escape leaves without SB_THUMBPOSITION, and the final repaint shows the thumb at pos again.
    if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) break;
    if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) continue;  // the bar has the mouse
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  KillTimer(hwnd, kRepeatTimer);
  {
    // Covers the exits that skip the button-up branch, such as Escape or lost capture.
    std::lock_guard lk(S().mu);
    if (BarState* b = BarOf(hwnd, bar, false)) b->tracking = false;
  }
  send(SB_ENDSCROLL, 0);
  if (GetCapture() == hwnd) ReleaseCapture();
  set_pressed(BarPart::None);
}

}  // namespace plat::win
