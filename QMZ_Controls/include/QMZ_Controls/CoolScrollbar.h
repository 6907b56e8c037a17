// The custom scroll-bar kit: takes over a window's non-client scroll bars
// and draws and hit-tests them itself, asking the window's parent for each
// part first (so a parent, or the control through the framework's
// reflection, can draw the part from a skin).
//
// Attaching subclasses the window (its state is kept under the window
// property "CoolSBSubclassPtr"); a second attach changes nothing. The kit
// detaches itself when the window gets WM_NCDESTROY. While attached:
//  - the kit keeps its own range, page and position per bar, set with
//    CoolSB_SetScrollInfo (the page limited to the range's size, the
//    position kept within min .. max - page + 1). A bar shows while its
//    range is wider than its page and hides otherwise; with
//    SIF_DISABLENOSCROLL it stays shown (and disabled while there is nothing
//    to scroll). The window's own (native) bars stay hidden whatever the
//    window does with them, and keep their own state, which the window may
//    go on reading with GetScrollInfo.
//  - presses on a bar send the window WM_HSCROLL / WM_VSCROLL (lParam 0):
//    SB_LINEUP/SB_LINEDOWN on the arrows and SB_PAGEUP/SB_PAGEDOWN in the
//    track, repeated while the button is held (first after kRepeatDelayMs,
//    then every kRepeatMs); SB_THUMBTRACK while the thumb is dragged (the
//    position in the high word, and whole in CoolSB_GetScrollInfo's
//    SIF_TRACKPOS), SB_THUMBPOSITION when it is let go; SB_ENDSCROLL after
//    every release. The window moves its content and sets the position.
//  - before each part is drawn, the parent gets WM_NOTIFY with
//    NM_COOLSB_CUSTOMDRAW and an NMCSBCUSTOMDRAW record: stage CDDS_PREPAINT
//    for each shown bar (its answer is not used), then CDDS_ITEMPREPAINT for
//    each part (uItem one of the HTSCROLL_ codes, uState CDIS_HOT,
//    CDIS_SELECTED or CDIS_DISABLED), and for the corner between two shown
//    bars (nBar SB_BOTH). CDRF_SKIPDEFAULT means the part was drawn; any
//    other answer, or no parent, lets the kit draw it plainly.
//  - CSBS_HOTTRACKED bars report the part under the pointer as hot; flat
//    and normal bars never do.
// On a window without the kit the set and get calls fall back to the
// native bars; the size, style and thumb calls do nothing and answer FALSE.
//
// Threads: the window's own thread.
#pragma once
#include "plat/winctrl.h"

namespace QMZ::Controls {

// WM_NOTIFY code of the custom-draw request (-4095; handlers key it on its
// low 16 bits, 0xF001).
constexpr UINT NM_COOLSB_CUSTOMDRAW = 0xFFFFF001u;

struct NMCSBCUSTOMDRAW {
  NMHDR hdr;
  DWORD dwDrawStage;
  HDC hdc;
  RECT rect;    // the part, in hdc's coordinates
  UINT uItem;   // HTSCROLL_ code
  UINT uState;  // CDIS_ bits
  UINT nBar;    // SB_HORZ, SB_VERT, SB_BOTH (the corner)
};

// The parts of a bar, as uItem names them.
constexpr UINT HTSCROLL_LINEUP = 0;
constexpr UINT HTSCROLL_LINEDOWN = 1;
constexpr UINT HTSCROLL_PAGEUP = 2;
constexpr UINT HTSCROLL_PAGEDOWN = 3;
constexpr UINT HTSCROLL_THUMB = 5;
constexpr UINT HTSCROLL_NONE = 0xFFFFFFFFu;

// Bar styles.
constexpr UINT CSBS_NORMAL = 0;
constexpr UINT CSBS_FLAT = 1;
constexpr UINT CSBS_HOTTRACKED = 2;

constexpr UINT kCoolSbRepeatDelayMs = 300;
constexpr UINT kCoolSbRepeatMs = 60;

// Attaches the kit: TRUE when it is attached afterwards (also when it
// already was). The bars start shown as the window's WS_HSCROLL and
// WS_VSCROLL styles say, with the native bars' range, page and position.
BOOL InitializeCoolSB(HWND hwnd);
// Detaches the kit now; E_FAIL when it was not attached.
long UninitializeCoolSB(HWND hwnd);
BOOL CoolSB_IsCoolScrollEnabled(HWND hwnd);

// SB_HORZ or SB_VERT. The answer is the new position (0 for a bad bar).
int CoolSB_SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* si, BOOL redraw);
BOOL CoolSB_GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* si);
// The old position.
int CoolSB_SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int CoolSB_GetScrollPos(HWND hwnd, int bar);
BOOL CoolSB_SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
BOOL CoolSB_ShowScrollBar(HWND hwnd, int bar, BOOL show);
BOOL CoolSB_IsScrollBarVisible(HWND hwnd, int bar);

// Arrow length (along the bar) and thickness of SB_HORZ, SB_VERT or
// SB_BOTH, in pixels; each value from -8 to 256 except 0 is taken, a
// negative one meaning the system's bar size. FALSE without the kit.
BOOL CoolSB_SetSize(HWND hwnd, int bar, int length, int thickness);
BOOL CoolSB_SetMinThumbSize(HWND hwnd, int bar, UINT size);
BOOL CoolSB_SetStyle(HWND hwnd, int bar, UINT style);

}  // namespace QMZ::Controls
