// The scroll-bar control (class "ScrollBar"): the bar of scrollbar.cpp as a
// child window that reports to its parent with WM_HSCROLL/WM_VSCROLL and
// lParam the control. With WS_TABSTOP it takes the arrow and page keys.
#include <algorithm>
#include "controls.h"
#include "drawing.h"
#include "scrollbar.h"
#include "state.h"

namespace plat::win {
namespace {

// Runs a scroll bar as a window of its own, with its state in a BarState guarded by the shared
// lock. SBM_ messages that write go through Change, while reads and painting work on a copy from
// Snapshot. Mouse presses are handed to TrackBarPress and keys to KeyScroll, which only notifies
// the parent. A window with SBS_SIZEBOX shows a grip instead of a bar and ignores presses.
bool Vertical(HWND h) { return (StyleOf(h) & SBS_VERT) != 0; }

BarState Snapshot(HWND h) {
  std::lock_guard lk(S().mu);
  BarState* b = BarOf(h, SB_CTL, true);
  return b ? *b : BarState{};
}

// Runs f on the live state with the lock held, so f should stay short and send no messages. The
// inner scope ends the lock before RedrawBar is called. Without a bar state the result is 0 and
// nothing is redrawn.
template <class F>
LRESULT Change(HWND h, BOOL redraw, F&& f) {
  LRESULT r;
  {
    std::lock_guard lk(S().mu);
    BarState* b = BarOf(h, SB_CTL, true);
    if (!b) return 0;
    r = f(*b);
  }
  if (redraw) RedrawBar(h, SB_CTL);
  return r;
}

void Paint(HWND h, HDC dc) {
  RECT rc;
  GetClientRect(h, &rc);
  DWORD style = StyleOf(h);
  if (style & SBS_SIZEBOX) {
    FillSolid(dc, rc, GetSysColor(COLOR_3DFACE));
    // The grip: three diagonal lines in the corner.
    for (int k = 0; k < 3; ++k) {
      // The lines are 3, 7 and 11 pixels long, each running from the right edge down to the bottom
      // edge, with a highlight pixel to the left of each shadow pixel.
      int off = 4 * k + 3;
      for (int i = 0; i < off; ++i) {
        SetPixel(dc, rc.right - 1 - i, rc.bottom - off + i, GetSysColor(COLOR_3DSHADOW));
        SetPixel(dc, rc.right - 2 - i, rc.bottom - off + i, GetSysColor(COLOR_3DHIGHLIGHT));
      }
    }
    return;
  }
  BarState st = Snapshot(h);
  PaintBar(dc, rc, Vertical(h), st, IsWindowEnabled(h) && st.disabled != ESB_DISABLE_BOTH);
  if (GetFocus() == h) {
    // The layout uses the same snapshot as PaintBar, so the focus rectangle matches the thumb just
    // drawn even if the state changes meanwhile.
    RECT t = LayoutBar(rc, Vertical(h), st, true).thumb;
    InflateRect(&t, -2, -2);
    DrawFocusRect(dc, &t);
  }
}

void KeyScroll(HWND h, WPARAM vk) {
  UINT code;
  bool v = Vertical(h);
  switch (vk) {
    // 0xFFFF marks an arrow key that runs across the bar, such as VK_UP on a horizontal one; it is
    // dropped below without telling the parent.
    case VK_UP: code = v ? SB_LINEUP : 0xFFFF; break;
    case VK_DOWN: code = v ? SB_LINEDOWN : 0xFFFF; break;
    case VK_LEFT: code = v ? 0xFFFF : SB_LINELEFT; break;
    case VK_RIGHT: code = v ? 0xFFFF : SB_LINERIGHT; break;
    case VK_PRIOR: code = SB_PAGEUP; break;
    case VK_NEXT: code = SB_PAGEDOWN; break;
    case VK_HOME: code = SB_TOP; break;
    case VK_END: code = SB_BOTTOM; break;
    default: return;
  }
  if (code == 0xFFFF) return;
  HWND p = GetParent(h);
  if (!p) return;
  UINT msg = v ? WM_VSCROLL : WM_HSCROLL;
  // The position is not changed here: the parent has to answer the code by setting a new one.
  // SB_ENDSCROLL follows each key press, so a parent that waits for the end of a scroll sees one.
  SendMessage(p, msg, MAKEWPARAM(static_cast<WORD>(code), 0), reinterpret_cast<LPARAM>(h));
  SendMessage(p, msg, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(h));
}

}  // namespace

LRESULT ScrollBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT painted = 0;
  if (PaintMessage(h, msg, wp, [&](HDC dc) { Paint(h, dc); }, &painted)) return painted;
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (StyleOf(h) & SBS_SIZEBOX) return 0;
      if ((StyleOf(h) & WS_TABSTOP) && GetFocus() != h) SetFocus(h);
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      // The mouse message carries client coordinates, while TrackBarPress is given screen ones.
      ClientToScreen(h, &p);
      TrackBarPress(h, SB_CTL, p);
      return 0;
    }
    case WM_KEYDOWN:
      KeyScroll(h, wp);
      return 0;
    case WM_GETDLGCODE:
      // Keeps a dialog from using the arrow keys to move between controls, so they reach
      // KeyScroll.
      return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      // Paint reads both focus and enabled state, so a change in either needs a repaint.
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case SBM_SETPOS:
      return Change(h, static_cast<BOOL>(lp), [&](BarState& b) {
        int old = b.pos;
        SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, static_cast<int>(wp), 0};
        ApplyScrollInfo(b, si);
        return static_cast<LRESULT>(old);
      });
    case SBM_GETPOS:
      return Snapshot(h).pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW:
      return Change(h, msg == SBM_SETRANGEREDRAW, [&](BarState& b) {
        int old = b.pos;
        SCROLLINFO si{sizeof si, SIF_RANGE, static_cast<int>(wp), static_cast<int>(lp), 0, 0, 0};
        ApplyScrollInfo(b, si);
        return static_cast<LRESULT>(old);
      });
    case SBM_GETRANGE: {
      BarState b = Snapshot(h);
      // Either pointer may be null when the caller wants just one limit.
      if (wp) *reinterpret_cast<int*>(wp) = b.min;
      if (lp) *reinterpret_cast<int*>(lp) = b.max;
      return 0;
    }
    case SBM_ENABLE_ARROWS:
      return Change(h, TRUE, [&](BarState& b) {
        UINT old = b.disabled;
        b.disabled = static_cast<UINT>(wp);
        // Nonzero only if the flags differ from before, though the bar is redrawn either way.
        return static_cast<LRESULT>(old != b.disabled);
      });
    case SBM_SETSCROLLINFO: {
      const auto* si = reinterpret_cast<const SCROLLINFO*>(lp);
      if (!si) return 0;
      return Change(h, static_cast<BOOL>(wp), [&](BarState& b) {
        int pos = ApplyScrollInfo(b, *si);
        // Scrollable is asked after ApplyScrollInfo so that it judges the new values. With this
        // mask bit the result replaces flags set earlier by SBM_ENABLE_ARROWS.
        if (si->fMask & SIF_DISABLENOSCROLL) b.disabled = Scrollable(b) ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH;
        return static_cast<LRESULT>(pos);
      });
    }
    case SBM_GETSCROLLINFO: {
      auto* si = reinterpret_cast<SCROLLINFO*>(lp);
      if (!si) return FALSE;
      ReadScrollInfo(Snapshot(h), si);
      return TRUE;
    }
  }
  return DefWindowProc(h, msg, wp, lp);
}

}  // namespace plat::win
