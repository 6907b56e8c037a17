// The native scroll bars of windows: their state, their place in the
// non-client area (DefWindowProc's WM_NCCALCSIZE, WM_NCPAINT and
// WM_NCHITTEST call in here), the scroll-bar calls, and ScrollWindowEx.
// Repainting a window bar goes through WM_NCPAINT, so a subclass that draws
// bars of its own replaces these everywhere.
#include <algorithm>
#include "drawing.h"
#include "scrollbar.h"
#include "state.h"

namespace plat::win {

// Stores the scroll-bar states attached to a window and ties them to its frame and to the public
// scroll calls. BarOf creates the record on demand, and its callers hold S().mu while using the
// result. SetScrollInfo changes the state under that lock, then releases it before SetShown or
// RedrawBar sends messages, because their handlers may take the lock again. The range and position
// calls are wrappers around SetScrollInfo and GetScrollInfo. For SB_CTL the public calls go to the
// control's window instead of touching the state here.
struct ScrollBars {
  BarState h, v, ctl;
};

namespace {

bool Shown(DWORD style, int bar) { return (style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0; }

// The bar rectangles of a window in window coordinates. Caller holds S().mu.
bool BarRectLocked(const Window* w, int bar, RECT* out) {
  if (!Shown(w->style, bar)) return false;
  int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
  // A bar lies just outside the client edge and is cut off at the window edge: client right 290,
  // bar width 17 and window width 300 give 290..300.
  const RECT& c = w->client;
  LONG ww = w->rect.right - w->rect.left, wh = w->rect.bottom - w->rect.top;
  if (bar == SB_VERT) {
    *out = RECT{c.right, c.top, std::min<LONG>(c.right + cx, ww), c.bottom};
  } else {
    *out = RECT{c.left, c.bottom, c.right, std::min<LONG>(c.bottom + cy, wh)};
  }
  // A bar with no area left counts as not shown, so it is neither painted nor hit.
  return out->right > out->left && out->bottom > out->top;
}

// Shows or hides a window bar by its style bit and lets the window take
// the new client area (WM_NCCALCSIZE, then WM_SIZE when it changed).
void SetShown(HWND hwnd, int bar, bool show) {
  RECT before{}, after{};
  {
    std::lock_guard lk(S().mu);
    Window* w = FindLocal(hwnd);
    if (!w) return;
    // A value other than SB_VERT or SB_HORZ, such as SB_BOTH, changes both style bits.
    DWORD bits = bar == SB_VERT ? WS_VSCROLL : bar == SB_HORZ ? WS_HSCROLL : (WS_VSCROLL | WS_HSCROLL);
    DWORD style = show ? (w->style | bits) : (w->style & ~bits);
    // Without a style change there is no frame recalculation and no WM_SIZE.
    if (style == w->style) return;
    w->style = style;
  }
  // Must be read before SWP_FRAMECHANGED recalculates the client area, or the comparison below
  // would find no difference.
  GetClientRect(hwnd, &before);
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  GetClientRect(hwnd, &after);
  if (after.right != before.right || after.bottom != before.bottom)
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(after.right), static_cast<WORD>(after.bottom)));
}

}  // namespace

BarState* BarOf(HWND hwnd, int bar, bool make) {
  Window* w = FindLocal(hwnd);
  if (!w) return nullptr;
  if (!w->scroll) {
    if (!make) return nullptr;
    w->scroll = std::make_shared<ScrollBars>();
  }
  switch (bar) {
    case SB_HORZ: return &w->scroll->h;
    case SB_VERT: return &w->scroll->v;
    case SB_CTL: return &w->scroll->ctl;
  }
  // SB_BOTH ends here too, as it names no single state; callers have to ask for each bar in turn.
  return nullptr;
}

bool NcBarRect(HWND hwnd, int bar, RECT* window_rc) {
  // Takes the lock itself; code that already holds it, like NcPaintScrollBars, calls BarRectLocked
  // directly.
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(hwnd);
  return w && BarRectLocked(w, bar, window_rc);
}

void NcCalcScrollBars(DWORD style, RECT* c) {
  // Space is reserved only if the bar fits: with a bar width of 17, a 17 pixel client shrinks to
  // 0, while one of 16 keeps its width.
  if ((style & WS_VSCROLL) && c->right - c->left >= GetSystemMetrics(SM_CXVSCROLL))
    c->right -= GetSystemMetrics(SM_CXVSCROLL);
  if ((style & WS_HSCROLL) && c->bottom - c->top >= GetSystemMetrics(SM_CYHSCROLL))
    c->bottom -= GetSystemMetrics(SM_CYHSCROLL);
}

void NcPaintScrollBars(HWND hwnd, HDC dc) {
  RECT rects[2];
  bool has[2] = {false, false};
  BarState st[2];
  bool enabled;
  {
    std::lock_guard lk(S().mu);
    Window* w = FindLocal(hwnd);
    if (!w) return;
    enabled = !(w->style & WS_DISABLED);
    // SB_HORZ and SB_VERT are 0 and 1 and index the arrays directly. States are copied here so
    // that painting runs without the lock.
    for (int bar : {SB_HORZ, SB_VERT}) {
      has[bar] = BarRectLocked(w, bar, &rects[bar]);
      if (has[bar]) {
        BarState* b = BarOf(hwnd, bar, true);
        st[bar] = *b;
      }
    }
  }
  for (int bar : {SB_HORZ, SB_VERT})
    if (has[bar]) PaintBar(dc, rects[bar], bar == SB_VERT, st[bar], enabled && st[bar].disabled != ESB_DISABLE_BOTH);
  // With both bars shown, neither covers the square where they meet, so it is filled separately.
  if (has[SB_HORZ] && has[SB_VERT])
    FillSolid(dc, RECT{rects[SB_VERT].left, rects[SB_HORZ].top, rects[SB_VERT].right, rects[SB_HORZ].bottom},
              GetSysColor(COLOR_3DFACE));
}

LRESULT NcHitScrollBars(HWND hwnd, POINT screen) {
  RECT wr;
  if (!GetWindowRect(hwnd, &wr)) return HTNOWHERE;
  POINT p{screen.x - wr.left, screen.y - wr.top};
  auto in = [&](const RECT& r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; };
  RECT v, h;
  bool hv = NcBarRect(hwnd, SB_VERT, &v), hh = NcBarRect(hwnd, SB_HORZ, &h);
  if (hv && in(v)) return HTVSCROLL;
  if (hh && in(h)) return HTHSCROLL;
  // The corner between the bars belongs to neither, so a press there must not report a scroll
  // code.
  if (hv && hh && in(RECT{v.left, h.top, v.right, h.bottom})) return HTBORDER;
  return HTNOWHERE;
}

void RedrawBar(HWND hwnd, int bar) {
  if (bar == SB_CTL) {
    // A control is only marked for a later WM_PAINT, whereas a window bar below is repainted
    // before the call returns.
    InvalidateRect(hwnd, nullptr, FALSE);
    return;
  }
  // A wParam of 1 asks for the whole frame, so both bars are repainted whichever one was named.
  if (IsWindowVisible(hwnd)) SendMessage(hwnd, WM_NCPAINT, 1, 0);
}

}  // namespace plat::win

namespace plat {
using namespace plat::win;

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* si, BOOL redraw) {
  if (!si) return 0;
  if (bar == SB_CTL) return static_cast<int>(SendMessage(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(si)));
  if (bar != SB_HORZ && bar != SB_VERT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int pos;
  bool show, shown;
  {
    std::lock_guard lk(S().mu);
    Window* w = FindLocal(hwnd);
    BarState* b = BarOf(hwnd, bar, true);
    if (!w || !b) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    pos = ApplyScrollInfo(*b, *si);
    bool need = Scrollable(*b);
    shown = Shown(w->style, bar);
    // With this flag a bar that has nothing to scroll stays visible but disabled; otherwise it is
    // hidden. Range 0..99 with page 100 is such a case.
    if (si->fMask & SIF_DISABLENOSCROLL) {
      show = true;
      if (!need) b->disabled = ESB_DISABLE_BOTH;
      else if (b->disabled == ESB_DISABLE_BOTH) b->disabled = ESB_ENABLE_BOTH;
    } else {
      show = need;
      // Only a full disable is lifted, so a single arrow turned off through EnableScrollBar stays
      // off.
      if (need && b->disabled == ESB_DISABLE_BOTH) b->disabled = ESB_ENABLE_BOTH;
    }
  }
  // A call that sets only the position never shows or hides the bar; it can only repaint it.
  if (show != shown && (si->fMask & (SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL)))
    SetShown(hwnd, bar, show);
  else if (redraw)
    RedrawBar(hwnd, bar);
  // This is the position after clamping, which may differ from the nPos passed in.
  return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* si) {
  if (!si) return FALSE;
  if (bar == SB_CTL) return SendMessage(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(si)) ? TRUE : FALSE;
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(hwnd);
  if (!w || (bar != SB_HORZ && bar != SB_VERT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  BarState* b = BarOf(hwnd, bar, false);
  // A bar whose style bit is set but which has no stored state is not an error; it reports the
  // defaults, range 0..100 at position 0.
  if (!b && !Shown(w->style, bar)) {
    SetLastError(ERROR_NO_SCROLLBARS);
    return FALSE;
  }
  BarState def;
  ReadScrollInfo(b ? *b : def, si);
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  // Read before the update, because the caller gets the previous position back.
  int old = GetScrollPos(hwnd, bar);
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  // A result of 0 can mean either position 0 or a failed call.
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
  // Page and position are not passed, yet ApplyScrollInfo still trims them: page 50 on a new range
  // 0..9 becomes 10.
  SCROLLINFO si{sizeof si, SIF_RANGE, min, max, 0, 0, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max) {
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  BOOL ok = GetScrollInfo(hwnd, bar, &si);
  // Either pointer may be null, and on failure the outputs are set to 0 rather than left
  // untouched.
  if (min) *min = ok ? si.nMin : 0;
  if (max) *max = ok ? si.nMax : 0;
  return ok;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (bar == SB_CTL) {
    ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
    return TRUE;
  }
  if (!IsWindow(hwnd)) return FALSE;
  SetShown(hwnd, bar, show != FALSE);
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, int bar, UINT arrows) {
  if (bar == SB_CTL) return SendMessage(hwnd, SBM_ENABLE_ARROWS, arrows, 0) ? TRUE : FALSE;
  {
    std::lock_guard lk(S().mu);
    for (int b : {SB_HORZ, SB_VERT}) {
      if (bar != SB_BOTH && bar != b) continue;
      BarState* s = BarOf(hwnd, b, true);
      if (!s) return FALSE;
      s->disabled = arrows;
    }
  }
  // One call is enough for SB_BOTH, since the WM_NCPAINT it sends covers both bars.
  if (bar == SB_BOTH || bar == SB_VERT) RedrawBar(hwnd, SB_VERT);
  else RedrawBar(hwnd, SB_HORZ);
  return TRUE;
}

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT*, HRGN, RECT* updated, UINT flags) {
  if (!IsWindow(hwnd)) return ERROR;
  if (flags & SW_SCROLLCHILDREN) {
    // The children are collected first because moving them runs window procedures that could
    // change the sibling chain during the walk.
    std::vector<HWND> kids;
    for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) kids.push_back(c);
    for (HWND c : kids) {
      RECT r;
      GetWindowRect(c, &r);
      // SetWindowPos places a child relative to its parent's client area, so the screen rectangle
      // is converted before the shift is added.
      MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
      SetWindowPos(c, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  RECT area;
  if (scroll)
    area = *scroll;
  else
    GetClientRect(hwnd, &area);
  // No pixels are copied: the whole area is marked for repainting, and dx and dy affect only the
  // children moved above.
  InvalidateRect(hwnd, &area, (flags & SW_ERASE) ? TRUE : FALSE);
  if (updated) *updated = area;
  return SIMPLEREGION;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
  // Children move along only when the whole client area scrolls; a given rectangle leaves them in
  // place.
  return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr, SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN)) != ERROR;
}

}  // namespace plat
