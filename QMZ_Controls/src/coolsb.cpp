// The kit's subclass: attaching and detaching, the scroll calls, and the
// window procedure that takes the non-client bars over (size, paint, hit
// test) and turns presses on them into scroll messages.
#include <algorithm>
#include "coolsb_internal.h"
#include "plat/gdi.h"
#include "plat/winsys.h"

namespace QMZ::Controls {

namespace coolsb {

namespace {

constexpr UINT_PTR kRepeatTimer = 0xC5B1;  // the kit's timer on the window
constexpr DWORD kNativeBars = WS_HSCROLL | WS_VSCROLL;

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// The value is used as a subscript into the bars, so SB_BOTH and SB_CTL must not get through.
bool ValidBar(int bar) { return bar == SB_HORZ || bar == SB_VERT; }

// Runs the window's own procedure with its native bar styles hidden, so it
// neither keeps room for them nor paints or hit-tests them.
LRESULT CallStripped(State& s, UINT msg, WPARAM wp, LPARAM lp) {
  LONG_PTR style = GetWindowLongPtr(s.hwnd, GWL_STYLE);
  if (!(style & kNativeBars)) return CallWindowProc(s.old, s.hwnd, msg, wp, lp);
  // Changing the style sends WM_STYLECHANGED, which Proc swallows while this is not zero. It is a
  // count because a call can nest inside another.
  ++s.stripping;
  SetWindowLongPtr(s.hwnd, GWL_STYLE, style & ~static_cast<LONG_PTR>(kNativeBars));
  LRESULT r = CallWindowProc(s.old, s.hwnd, msg, wp, lp);
  // The style as it is now (the procedure may have changed it), with the bits back.
  if (IsWindow(s.hwnd)) {
    LONG_PTR now = GetWindowLongPtr(s.hwnd, GWL_STYLE);
    // Puts back the bar bits the window had before: one with just WS_VSCROLL gets just that bit.
    SetWindowLongPtr(s.hwnd, GWL_STYLE, now | (style & static_cast<LONG_PTR>(kNativeBars)));
  }
  --s.stripping;
  return r;
}

// The window's client area follows the kit's bars.
void Reframe(HWND hwnd) {
  // Moves and sizes nothing. SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE, where Proc sets
  // aside the room for the bars.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The bars lie outside the client area, so their points count from the window's outer corner. For
// a window at (200, 100), the screen point (210, 130) becomes (10, 30).
POINT ToWindow(HWND hwnd, POINT screen) {
  RECT wr{};
  GetWindowRect(hwnd, &wr);
  return POINT{screen.x - wr.left, screen.y - wr.top};
}

POINT ClientToWindow(HWND hwnd, POINT client) {
  ClientToScreen(hwnd, &client);
  return ToWindow(hwnd, client);
}

// The bar and part at a window point.
UINT PartAt(State& s, POINT p, int* bar) {
  for (int b : {SB_VERT, SB_HORZ}) {
    Layout l = LayoutBar(s, b, s.bars[b].pos);
    UINT item = HitPart(l, b, p);
    // A point inside a bar but on none of its parts still reports that bar, so the hit test claims
    // the whole strip. A bar of -1 means the point is on neither.
    if (item != HTSCROLL_NONE || (!IsRectEmpty(&l.bar) && p.x >= l.bar.left && p.x < l.bar.right &&
                                  p.y >= l.bar.top && p.y < l.bar.bottom)) {
      *bar = b;
      return item;
    }
  }
  *bar = -1;
  return HTSCROLL_NONE;
}

void SendScroll(State& s, int bar, UINT code, int pos = 0) {
  // The message has room for 16 bits of position. During a drag a handler can get the full value
  // from CoolSB_GetScrollInfo with SIF_TRACKPOS.
  WPARAM wp = MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos & 0xFFFF));
  SendMessage(s.hwnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, wp, 0);
}

UINT StepCode(UINT item) {
  switch (item) {
    case HTSCROLL_LINEUP: return SB_LINEUP;
    case HTSCROLL_LINEDOWN: return SB_LINEDOWN;
    case HTSCROLL_PAGEUP: return SB_PAGEUP;
    // Stands for the page down part. BeginPress and Repeat keep the thumb away from here.
    default: return SB_PAGEDOWN;
  }
}

// The part under a window point counts for a held press when it is the
// part pressed (the track parts move as the thumb moves).
bool StillOver(State& s, POINT p) {
  Layout l = LayoutBar(s, s.press.bar, s.bars[s.press.bar].pos);
  return HitPart(l, s.press.bar, p) == s.press.item;
}

void SetHot(State& s, int bar, UINT item) {
  // Mouse moves within one part end here, so they cause no repaint.
  if (s.hot_bar == bar && s.hot_item == item) return;
  int old_bar = s.hot_bar;
  s.hot_bar = bar;
  s.hot_item = item;
  bool shows = (old_bar >= 0 && s.bars[old_bar].style == CSBS_HOTTRACKED) ||
               (bar >= 0 && s.bars[bar].style == CSBS_HOTTRACKED);
  if (bar >= 0) {
    TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, s.hwnd, 0};
    TrackMouseEvent(&t);
  }
  if (shows) RedrawBars(s, SB_BOTH);
}

void BeginPress(State& s, int bar, UINT item, POINT p) {
  Bar& b = s.bars[bar];
  // A press on a disabled bar, or on one with nothing to scroll, takes no capture and sends no
  // message.
  if (item == HTSCROLL_NONE || b.disabled || !Scrollable(b) || !IsWindowEnabled(s.hwnd)) return;
  s.press = Press{};
  s.press.bar = bar;
  s.press.item = item;
  s.press.over = true;
  SetCapture(s.hwnd);
  if (item == HTSCROLL_THUMB) {
    Layout l = LayoutBar(s, bar, b.pos);
    // Remembers how far into the thumb the mouse went down, so the thumb does not jump: a press at
    // 46 on a thumb starting at 40 gives 6.
    s.press.grab = bar == SB_VERT ? p.y - l.thumb.top : p.x - l.thumb.left;
    b.track = b.pos;
    RedrawBars(s, bar);
    return;
  }
  RedrawBars(s, bar);
  SendScroll(s, bar, StepCode(item));
  // The first step has been sent already, and the first tick comes after the repeat delay. If a
  // handler ended the press meanwhile, Repeat finds that out and kills the timer.
  SetTimer(s.hwnd, kRepeatTimer, kCoolSbRepeatDelayMs, nullptr);
}

void MovePress(State& s, POINT p) {
  int bar = s.press.bar;
  Bar& b = s.bars[bar];
  if (s.press.item == HTSCROLL_THUMB) {
    Layout l = LayoutBar(s, bar, b.pos);
    // Where the thumb would start, counted from the start of the track. With the track at 16, the
    // mouse at 60 and a grab of 6 this is 38.
    int start = (bar == SB_VERT ? p.y - l.track.top : p.x - l.track.left) - s.press.grab;
    int pos = PosFromThumbStart(s, bar, l, start);
    if (pos == b.track) return;
    // Stored before the message goes out, so a handler that asks for the track position gets the
    // new one. The bar's own pos is left for the window to set.
    b.track = pos;
    RedrawBars(s, bar);
    SendScroll(s, bar, SB_THUMBTRACK, pos);
    return;
  }
  // For arrows and track parts a move changes how the press looks. The steps come from the timer.
  bool over = StillOver(s, p);
  if (over != s.press.over) {
    s.press.over = over;
    RedrawBars(s, bar);
  }
}

void EndPress(State& s) {
  if (s.press.bar < 0) return;
  Press done = s.press;
  // Cleared before the capture is released, because ReleaseCapture sends WM_CAPTURECHANGED back
  // into Proc, which would otherwise end the press a second time.
  s.press = Press{};
  KillTimer(s.hwnd, kRepeatTimer);
  if (GetCapture() == s.hwnd) ReleaseCapture();
  // A drag reports its final position first, and SB_ENDSCROLL closes the sequence.
  if (done.item == HTSCROLL_THUMB) SendScroll(s, done.bar, SB_THUMBPOSITION, s.bars[done.bar].track);
  SendScroll(s, done.bar, SB_ENDSCROLL);
  RedrawBars(s, done.bar);
}

void Repeat(State& s) {
  if (s.press.bar < 0 || s.press.item == HTSCROLL_THUMB) {
    KillTimer(s.hwnd, kRepeatTimer);
    return;
  }
  if (!s.press.repeating) {
    s.press.repeating = true;
    // The first tick came after the delay. From here on the timer runs at the repeat interval.
    SetTimer(s.hwnd, kRepeatTimer, kCoolSbRepeatMs, nullptr);
  }
  POINT cur;
  GetCursorPos(&cur);
  // Checked on each tick because the track parts shift with the thumb: paging pauses once the
  // thumb has reached the mouse.
  s.press.over = StillOver(s, ToWindow(s.hwnd, cur));
  if (s.press.over) SendScroll(s, s.press.bar, StepCode(s.press.item));
  // The handler of the message above may have ended the press, so the bar is tested again before
  // it is used as a subscript.
  if (s.press.bar >= 0) RedrawBars(s, s.press.bar);
}

void Detach(State* s) {
  // Puts the old procedure back when ours is still the outermost. If something subclassed the
  // window later, its procedure stays in place.
  if (reinterpret_cast<WNDPROC>(GetWindowLongPtr(s->hwnd, GWLP_WNDPROC)) == &Proc)
    SetWindowLongPtr(s->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s->old));
  RemoveProp(s->hwnd, kProp);
  delete s;
}

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  State* s = StateOf(hwnd);
  if (!s) return DefWindowProc(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_NCDESTROY: {
      // Read before Detach deletes the state. This is the last message a window gets, so the state
      // goes with it.
      WNDPROC old = s->old;
      Detach(s);
      return CallWindowProc(old, hwnd, msg, wp, lp);
    }
    case WM_STYLECHANGED:
      if (s->stripping) return 0;  // the kit's own hiding of the native bars
      break;
    case WM_NCCALCSIZE: {
      LRESULT r = CallStripped(*s, msg, wp, lp);
      // With wp TRUE this points to NCCALCSIZE_PARAMS, otherwise to a RECT. The first member of
      // the former is the same window rectangle, so one cast serves both.
      auto* rc = reinterpret_cast<RECT*>(lp);
      if (!rc) return r;
      int tv = Thickness(s->bars[SB_VERT], SB_VERT), th = Thickness(s->bars[SB_HORZ], SB_HORZ);
      // Takes the room when there is enough of it. A window 10 wide with a bar 17 thick keeps its
      // width and does not go negative.
      if (s->bars[SB_VERT].visible && rc->right - rc->left >= tv) rc->right -= tv;
      if (s->bars[SB_HORZ].visible && rc->bottom - rc->top >= th) rc->bottom -= th;
      return r;
    }
    case WM_NCPAINT: {
      LRESULT r = CallStripped(*s, msg, wp, lp);
      // Drawn after the window's own frame, which could otherwise paint over the bars.
      RedrawBars(*s, SB_BOTH);
      return r;
    }
    case WM_NCHITTEST: {
      int bar;
      PartAt(*s, ToWindow(hwnd, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}), &bar);
      // This answer makes Windows deliver presses as WM_NCLBUTTONDOWN with the same code in wp.
      if (bar == SB_VERT) return HTVSCROLL;
      if (bar == SB_HORZ) return HTHSCROLL;
      RECT corner;
      POINT p = ToWindow(hwnd, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      if (CornerRect(*s, &corner) && PtInRect(&corner, p)) return HTBORDER;
      return CallStripped(*s, msg, wp, lp);
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      // Double clicks count as presses, so quick clicks step one by one. Returning here keeps the
      // default procedure from starting its own scroll tracking.
      if (wp == static_cast<WPARAM>(HTVSCROLL) || wp == static_cast<WPARAM>(HTHSCROLL)) {
        int bar;
        POINT p = ToWindow(hwnd, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        UINT item = PartAt(*s, p, &bar);
        if (bar >= 0) BeginPress(*s, bar, item, p);
        return 0;
      }
      break;
    case WM_NCMOUSEMOVE: {
      if (s->press.bar >= 0) break;
      int bar;
      UINT item = PartAt(*s, ToWindow(hwnd, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}), &bar);
      SetHot(*s, bar, item);
      break;
    }
    case WM_MOUSEMOVE:
      if (s->press.bar >= 0) {
        // Captured moves arrive in client coordinates, which can be negative over the bars, while
        // the layout counts from the window corner.
        MovePress(*s, ClientToWindow(hwnd, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}));
        return 0;
      }
      SetHot(*s, -1, HTSCROLL_NONE);
      break;
    case WM_MOUSELEAVE:
    case WM_NCMOUSELEAVE:
      if (s->press.bar < 0) SetHot(*s, -1, HTSCROLL_NONE);
      break;
    case WM_LBUTTONUP:
      if (s->press.bar >= 0) {
        EndPress(*s);
        return 0;
      }
      break;
    case WM_CAPTURECHANGED:
      // Here lp is the window that gains the capture. A loss to another window ends the press as a
      // release would.
      if (s->press.bar >= 0 && reinterpret_cast<HWND>(lp) != hwnd) EndPress(*s);
      break;
    case WM_TIMER:
      if (wp == kRepeatTimer) {
        Repeat(*s);
        return 0;
      }
      break;
    case WM_SETCURSOR:
      if (LOWORD(lp) == HTVSCROLL || LOWORD(lp) == HTHSCROLL) {
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return TRUE;
      }
      break;
  }
  // Cases that break were just observed, and the window's own procedure still gets the message.
  return CallWindowProc(s->old, hwnd, msg, wp, lp);
}

}  // namespace

// A null answer marks a window that is not attached. The scroll calls below then fall back to the
// native bars or report failure.
State* StateOf(HWND hwnd) { return hwnd ? static_cast<State*>(GetProp(hwnd, kProp)) : nullptr; }

}  // namespace coolsb

using namespace coolsb;

BOOL InitializeCoolSB(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  if (StateOf(hwnd)) return TRUE;
  auto* s = new State;
  s->hwnd = hwnd;
  DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
  // Starts from what the native bars hold, so attaching keeps the range, page and position.
  for (int bar : {SB_HORZ, SB_VERT}) {
    Bar& b = s->bars[bar];
    b.visible = (style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    if (GetScrollInfo(hwnd, bar, &si)) {
      b.min = si.nMin;
      b.max = si.nMax;
      b.page = si.nPage;
      b.pos = si.nPos;
    }
  }
  // The property must be there before Proc is, since Proc sends messages to DefWindowProc when it
  // finds no state.
  SetProp(hwnd, kProp, s);
  s->old = reinterpret_cast<WNDPROC>(SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
  Reframe(hwnd);
  return TRUE;
}

long UninitializeCoolSB(HWND hwnd) {
  State* s = StateOf(hwnd);
  if (!s) return E_FAIL;
  // Ends a running press while the state still exists, so the timer and capture are let go. The
  // frame is redone after detaching, so the window's own procedure lays it out.
  EndPress(*s);
  Detach(s);
  Reframe(hwnd);
  return S_OK;
}

BOOL CoolSB_IsCoolScrollEnabled(HWND hwnd) { return StateOf(hwnd) != nullptr; }

int CoolSB_SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* si, BOOL redraw) {
  State* s = StateOf(hwnd);
  if (!s) return SetScrollInfo(hwnd, bar, si, redraw);
  if (!si || !ValidBar(bar)) return 0;
  Bar& b = s->bars[bar];
  if (si->fMask & SIF_RANGE) {
    b.min = si->nMin;
    b.max = si->nMax;
  }
  if (si->fMask & SIF_PAGE) b.page = si->nPage;
  // Widened to 64 bits because a range of 0 to INT_MAX holds one value more than an int can.
  long long span = static_cast<long long>(b.max) - b.min + 1;
  if (span < 0) span = 0;
  // The page cannot exceed the number of positions: a page of 150 over 0 to 99 becomes 100.
  if (static_cast<long long>(b.page) > span) b.page = static_cast<UINT>(span);
  if (si->fMask & SIF_POS) b.pos = si->nPos;
  // Must come after range and page, as both can lower the highest position allowed.
  b.pos = std::clamp(b.pos, b.min, MaxPos(b));
  bool was_visible = b.visible;
  if (si->fMask & (SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL)) {
    bool need = Scrollable(b);
    // With SIF_DISABLENOSCROLL a bar with nothing to scroll stays visible but disabled. Without it
    // the bar is hidden.
    if (si->fMask & SIF_DISABLENOSCROLL) {
      b.visible = true;
      b.disabled = !need;
    } else {
      b.visible = need;
      b.disabled = false;
    }
  }
  // Showing or hiding a bar changes the client area, so the frame is redone even when redraw is
  // false.
  if (b.visible != was_visible)
    Reframe(hwnd);
  else if (redraw)
    RedrawBars(*s, bar);
  return b.pos;
}

BOOL CoolSB_GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* si) {
  State* s = StateOf(hwnd);
  if (!s) return GetScrollInfo(hwnd, bar, si);
  if (!si || !ValidBar(bar)) return FALSE;
  const Bar& b = s->bars[bar];
  if (si->fMask & SIF_RANGE) {
    si->nMin = b.min;
    si->nMax = b.max;
  }
  if (si->fMask & SIF_PAGE) si->nPage = b.page;
  if (si->fMask & SIF_POS) si->nPos = b.pos;
  // During a thumb drag this is the dragged place, which can differ from the position. Otherwise
  // the two are the same.
  if (si->fMask & SIF_TRACKPOS)
    si->nTrackPos = s->press.bar == bar && s->press.item == HTSCROLL_THUMB ? b.track : b.pos;
  return TRUE;
}

// Returns the position from before the call. The new one passes through CoolSB_SetScrollInfo and
// is limited there.
int CoolSB_SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  int old = CoolSB_GetScrollPos(hwnd, bar);
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
  CoolSB_SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}

int CoolSB_GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  return CoolSB_GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL CoolSB_SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
  SCROLLINFO si{sizeof si, SIF_RANGE, min, max, 0, 0, 0};
  CoolSB_SetScrollInfo(hwnd, bar, &si, redraw);
  return TRUE;
}

BOOL CoolSB_ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  State* s = StateOf(hwnd);
  if (!s) return ShowScrollBar(hwnd, bar, show);
  bool changed = false;
  for (int b : {SB_HORZ, SB_VERT}) {
    if (bar != SB_BOTH && bar != b) continue;
    // Lasts until CoolSB_SetScrollInfo gets a range or page, which decides the visibility anew.
    if (s->bars[b].visible != (show != FALSE)) {
      s->bars[b].visible = show != FALSE;
      changed = true;
    }
  }
  if (changed) Reframe(hwnd);
  return TRUE;
}

BOOL CoolSB_IsScrollBarVisible(HWND hwnd, int bar) {
  State* s = StateOf(hwnd);
  if (!s) return (GetWindowLongPtr(hwnd, GWL_STYLE) & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
  return ValidBar(bar) && s->bars[bar].visible;
}

BOOL CoolSB_SetSize(HWND hwnd, int bar, int length, int thickness) {
  State* s = StateOf(hwnd);
  if (!s || (bar != SB_HORZ && bar != SB_VERT && bar != SB_BOTH)) return FALSE;
  // Sizes outside -8 to 256, and 0, are ignored and the old value stays. Passing 0 for length with
  // 12 for thickness therefore changes the thickness alone.
  auto ok = [](int v) { return v >= -8 && v <= 256 && v != 0; };
  for (int b : {SB_HORZ, SB_VERT}) {
    if (bar != SB_BOTH && bar != b) continue;
    if (ok(length)) s->bars[b].length = length;
    if (ok(thickness)) s->bars[b].thickness = thickness;
  }
  Reframe(hwnd);
  return TRUE;
}

BOOL CoolSB_SetMinThumbSize(HWND hwnd, int bar, UINT size) {
  State* s = StateOf(hwnd);
  if (!s || (bar != SB_HORZ && bar != SB_VERT && bar != SB_BOTH)) return FALSE;
  // Capped at 32767 so that a huge unsigned size cannot turn negative as an int.
  for (int b : {SB_HORZ, SB_VERT})
    if (bar == SB_BOTH || bar == b) s->bars[b].min_thumb = static_cast<int>(std::min<UINT>(size, 0x7FFF));
  RedrawBars(*s, bar);
  return TRUE;
}

BOOL CoolSB_SetStyle(HWND hwnd, int bar, UINT style) {
  State* s = StateOf(hwnd);
  if (!s || (bar != SB_HORZ && bar != SB_VERT && bar != SB_BOTH)) return FALSE;
  for (int b : {SB_HORZ, SB_VERT})
    if (bar == SB_BOTH || bar == b) s->bars[b].style = style;
  // The style does not change the room a bar takes, so a redraw is enough.
  RedrawBars(*s, bar);
  return TRUE;
}

}  // namespace QMZ::Controls
