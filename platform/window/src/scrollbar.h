// Scroll bars: the geometry, painting and mouse tracking shared by the
// native bars of windows (in their non-client area) and the scroll-bar
// control.
#pragma once
#include "plat/winsys.h"

namespace plat::win {

// Parts of a bar, as hit testing and painting name them.
enum class BarPart { None, ArrowLow, PageLow, Thumb, PageHigh, ArrowHigh };

// One bar's state, as SetScrollInfo keeps it.
struct BarState {
  int min = 0;
  int max = 100;
  UINT page = 0;
  int pos = 0;
  int track = 0;
  bool tracking = false;
  UINT disabled = ESB_ENABLE_BOTH;  // ESB_DISABLE_* bits
  bool set = false;                 // SetScrollInfo/Range was called
  BarPart pressed = BarPart::None;  // held down by the mouse now
};

struct BarLayout {
  RECT bar{}, low{}, high{}, track{}, thumb{};
  bool has_thumb = false;
};

// Applies a SCROLLINFO to a bar (clamping page and position); answers the
// new position.
int ApplyScrollInfo(BarState& b, const SCROLLINFO& si);
void ReadScrollInfo(const BarState& b, SCROLLINFO* si);
// Whether there is anything to scroll (range wider than the page).
bool Scrollable(const BarState& b);
// The highest position the thumb can take.
int MaxPos(const BarState& b);

BarLayout LayoutBar(const RECT& bar, bool vertical, const BarState& b, bool enabled);
BarPart HitBar(const BarLayout& l, bool vertical, POINT p);
// The position whose thumb lies where the thumb would be after moving by
// delta pixels along the bar from where it was when the drag began.
int PosFromThumbOffset(const BarLayout& start, bool vertical, const BarState& b, int delta);
void PaintBar(HDC dc, const RECT& bar, bool vertical, const BarState& b, bool enabled);

// Runs the mouse loop of a press on a bar (until the button is released),
// sending scroll messages with auto-repeat. bar is SB_HORZ, SB_VERT (a
// window's own bar: messages to hwnd, lParam 0) or SB_CTL (hwnd is the
// control: messages to its parent, lParam the control).
void TrackBarPress(HWND hwnd, int bar, POINT screen);

// Window bars (scrollbar_nc.cpp): the bar's rectangle in window
// coordinates; false when the window does not show that bar.
bool NcBarRect(HWND hwnd, int bar, RECT* window_rc);
// The non-client work of DefWindowProc for the native bars.
void NcCalcScrollBars(DWORD style, RECT* client);
void NcPaintScrollBars(HWND hwnd, HDC window_dc);
LRESULT NcHitScrollBars(HWND hwnd, POINT screen);
// The state behind a window's bar (SB_CTL: the control's); nullptr when
// none. Caller holds S().mu while using it.
BarState* BarOf(HWND hwnd, int bar, bool make);
// Repaints one bar of a window (SB_CTL: the control).
void RedrawBar(HWND hwnd, int bar);

}  // namespace plat::win

