// The scroll-bar kit's state per window and its geometry and painting,
// shared by the subclass procedure (coolsb.cpp) and the painter
// (coolsb_paint.cpp).
#pragma once
#include "QMZ_Controls/CoolScrollbar.h"

namespace QMZ::Controls::coolsb {

inline constexpr const char* kProp = "CoolSBSubclassPtr";

struct Bar {
  int min = 0;
  int max = 0;
  UINT page = 0;
  int pos = 0;
  int track = 0;       // the position the thumb is dragged to
  bool visible = false;
  bool disabled = false;  // shown with SIF_DISABLENOSCROLL and nothing to scroll
  UINT style = CSBS_NORMAL;
  int length = -1;     // arrow length; negative: the system's
  int thickness = -1;  // negative: the system's
  int min_thumb = -1;  // negative: the system's
};

// What a press is doing.
struct Press {
  int bar = -1;                 // SB_HORZ, SB_VERT; -1 none
  UINT item = HTSCROLL_NONE;    // the part pressed
  bool over = false;            // the pointer is over the pressed part
  int grab = 0;                 // thumb: pointer minus thumb start along the bar
  bool repeating = false;       // the repeat timer runs at its short interval
};

struct State {
  HWND hwnd = nullptr;
  WNDPROC old = nullptr;
  Bar bars[2];  // SB_HORZ, SB_VERT
  Press press;
  int hot_bar = -1;
  UINT hot_item = HTSCROLL_NONE;
  int stripping = 0;  // > 0 while the kit hides the native style bits
};

// The layout of one bar, in window coordinates.
struct Layout {
  RECT bar{}, low{}, high{}, track{}, thumb{};
  bool has_thumb = false;
  int track_len = 0;
  int thumb_len = 0;
};

State* StateOf(HWND hwnd);
int Thickness(const Bar& b, int bar);
int ArrowLength(const Bar& b, int bar);
bool Scrollable(const Bar& b);
int MaxPos(const Bar& b);
// The bar's rectangle in window coordinates; false when it is not shown.
bool BarRect(const State& s, int bar, RECT* out);
bool CornerRect(const State& s, RECT* out);
// Lays the bar out with the thumb at pos.
Layout LayoutBar(const State& s, int bar, int pos);
// The part at a point in window coordinates.
UINT HitPart(const Layout& l, int bar, POINT p);
// The position whose thumb starts at the given offset into the track.
int PosFromThumbStart(const State& s, int bar, const Layout& l, int start);
// Paints every shown bar (and the corner) into the window DC.
void PaintBars(State& s, HDC window_dc);
// Repaints one bar now (or both with SB_BOTH).
void RedrawBars(State& s, int bar);

}  // namespace QMZ::Controls::coolsb
