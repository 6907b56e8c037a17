// System colours and metrics, SystemParametersInfo, the one monitor and the
// desktop window's handle. The colours are this layer's one plain look;
// the metrics are the sizes its own frames, scroll bars and menus use.
#include <array>
#include <cstring>
#include <mutex>
#include "plat/gdi.h"
#include "plat/winsys.h"
#include "state.h"

namespace plat::win {
namespace {

// Answers questions about colours, sizes, settings and the monitor from constants built into the
// code. The one live value is the screen size, read through DisplayScreenSize on each call that
// needs it, so the screen metrics, the work area and the monitor rectangle follow the display
// together. One colour table feeds both the colour values and the brushes, which are made from it
// on first use. The same pixel sizes appear in GetSystemMetrics and in the non-client metrics of
// SystemParametersInfo, so a change to a caption or scroll bar size has to be made in both.
constexpr int kColors = 31;

// The position is the index: kSysColors[5] is COLOR_WINDOW. Slot 25 has to stay, or COLOR_HOTLIGHT
// and the entries behind it would move down by one. Dropping an entry still compiles, and the last
// slot then becomes 0, which is black.
constexpr std::array<COLORREF, kColors> kSysColors = {
    RGB(232, 232, 232),  // COLOR_SCROLLBAR
    RGB(0, 0, 0),        // COLOR_BACKGROUND (the desktop: black, as the display shows it)
    RGB(10, 36, 106),    // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(240, 240, 240),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(100, 100, 100),  // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(180, 180, 180),  // COLOR_ACTIVEBORDER
    RGB(244, 247, 252),  // COLOR_INACTIVEBORDER
    RGB(171, 171, 171),  // COLOR_APPWORKSPACE
    RGB(0, 120, 215),    // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(240, 240, 240),  // COLOR_3DFACE
    RGB(160, 160, 160),  // COLOR_3DSHADOW
    RGB(109, 109, 109),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(212, 208, 200),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_3DHIGHLIGHT
    RGB(105, 105, 105),  // COLOR_3DDKSHADOW
    RGB(227, 227, 227),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(180, 180, 180),  // 25 (unused)
    RGB(0, 102, 204),    // COLOR_HOTLIGHT
    RGB(185, 209, 234),  // COLOR_GRADIENTACTIVECAPTION
    RGB(215, 228, 242),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(0, 120, 215),    // COLOR_MENUHILIGHT
    RGB(240, 240, 240),  // COLOR_MENUBAR
};

// Clears the whole structure first, so the fields not set here are zero whatever the caller had in
// them.
void DefaultFont(LOGFONT* lf, bool bold = false) {
  *lf = LOGFONT{};
  // By the LOGFONT convention a negative height asks for a character height of 12, not a cell
  // height.
  lf->lfHeight = -12;
  lf->lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf->lfCharSet = DEFAULT_CHARSET;
  std::strcpy(lf->lfFaceName, "DejaVu Sans");
}

// A fixed marker, not a pointer: it is compared in GetMonitorInfo and must not be dereferenced.
HMONITOR TheMonitor() { return reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(0x4D4F4E31)); }

}  // namespace
}  // namespace plat::win

namespace plat {
using namespace plat::win;

COLORREF GetSysColor(int index) {
  // 0 is also the value of black, so a caller can't tell a bad index from a black entry here;
  // GetSysColorBrush answers nullptr instead.
  if (index < 0 || index >= kColors) return 0;
  return kSysColors[static_cast<std::size_t>(index)];
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= kColors) return nullptr;
  static std::once_flag once;
  static std::array<HBRUSH, kColors>* brushes = nullptr;
  // Threads that race on the first call wait here until the whole array is filled. The array is
  // kept for the life of the process and the same handle goes to each caller that asks for an
  // index, so the brushes are shared.
  std::call_once(once, [] {
    brushes = new std::array<HBRUSH, kColors>;
    for (int i = 0; i < kColors; ++i) (*brushes)[static_cast<std::size_t>(i)] = CreateSolidBrush(kSysColors[static_cast<std::size_t>(i)]);
  });
  return (*brushes)[static_cast<std::size_t>(index)];
}

int GetSystemMetrics(int index) {
  SIZE screen = DisplayScreenSize();
  switch (index) {
    case SM_CXSCREEN: case SM_CXFULLSCREEN: case SM_CXMAXIMIZED: case SM_CXVIRTUALSCREEN: return screen.cx;
    case SM_CYSCREEN: case SM_CYMAXIMIZED: case SM_CYVIRTUALSCREEN: return screen.cy;
    // The screen less one caption: 1080 gives 1060. The 20 must match SM_CYCAPTION below.
    case SM_CYFULLSCREEN: return screen.cy - 20;
    case SM_XVIRTUALSCREEN: case SM_YVIRTUALSCREEN: return 0;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: return 17;
    case SM_CYVTHUMB: case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION: case SM_CYMENU: return 20;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CXSIZE: case SM_CYSIZE: return 18;
    case SM_CXMIN: case SM_CXMINTRACK: return 112;
    case SM_CYMIN: case SM_CYMINTRACK: return 27;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: case SM_CXDRAG: case SM_CYDRAG: return 4;
    case SM_CXMENUCHECK: case SM_CYMENUCHECK: return 13;
    case SM_MOUSEPRESENT: case SM_MOUSEWHEELPRESENT: case SM_CMONITORS: return 1;
    case SM_CXFOCUSBORDER: case SM_CYFOCUSBORDER: return 1;
    case SM_SWAPBUTTON: return 0;
  }
  // An unknown index gives 0 without setting an error, the same answer as SM_SWAPBUTTON or the
  // origin of the virtual screen.
  return 0;
}

// The action decides what pv points to: a RECT, a NONCLIENTMETRICS, a LOGFONT, a UINT or a BOOL. A
// null pv gives FALSE and leaves the last error alone; only an action not listed here sets it.
BOOL SystemParametersInfo(UINT action, UINT, void* pv, UINT) {
  auto put_uint = [&](UINT v) {
    if (!pv) return FALSE;
    *static_cast<UINT*>(pv) = v;
    return TRUE;
  };
  auto put_bool = [&](BOOL v) {
    if (!pv) return FALSE;
    *static_cast<BOOL*>(pv) = v;
    return TRUE;
  };
  switch (action) {
    case SPI_GETWORKAREA: {
      if (!pv) return FALSE;
      SIZE s = DisplayScreenSize();
      *static_cast<RECT*>(pv) = RECT{0, 0, s.cx, s.cy};
      return TRUE;
    }
    case SPI_GETNONCLIENTMETRICS: {
      auto* m = static_cast<NONCLIENTMETRICS*>(pv);
      if (!m) return FALSE;
      // Fields not assigned in this case, cbSize among them, keep what the caller put there.
      m->iBorderWidth = 1;
      m->iScrollWidth = m->iScrollHeight = 17;
      m->iCaptionWidth = m->iCaptionHeight = 20;
      m->iSmCaptionWidth = m->iSmCaptionHeight = 17;
      m->iMenuWidth = m->iMenuHeight = 20;
      DefaultFont(&m->lfCaptionFont, true);
      DefaultFont(&m->lfSmCaptionFont, true);
      DefaultFont(&m->lfMenuFont);
      DefaultFont(&m->lfStatusFont);
      DefaultFont(&m->lfMessageFont);
      return TRUE;
    }
    case SPI_GETICONTITLELOGFONT:
      if (!pv) return FALSE;
      DefaultFont(static_cast<LOGFONT*>(pv));
      return TRUE;
    case SPI_GETKEYBOARDCUES: return put_bool(TRUE);
    case SPI_GETFONTSMOOTHING: return put_bool(TRUE);
    case SPI_GETDROPSHADOW: case SPI_GETFLATMENU: case SPI_GETMENUANIMATION: case SPI_GETMENUDROPALIGNMENT:
      return put_bool(FALSE);
    case SPI_GETMOUSEHOVERWIDTH: case SPI_GETMOUSEHOVERHEIGHT: return put_uint(4);
    // The hover time equals the starting value of TrackState::hover_ms.
    case SPI_GETMOUSEHOVERTIME: case SPI_GETMENUSHOWDELAY: return put_uint(400);
    case SPI_GETWHEELSCROLLLINES: return put_uint(3);
    case SPI_GETKEYBOARDDELAY: return put_uint(1);
    case SPI_GETKEYBOARDSPEED: return put_uint(31);
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// The arguments of these three lookups are ignored, so a point off the screen or a null rectangle
// still gets the monitor.
HMONITOR MonitorFromWindow(HWND, DWORD) { return TheMonitor(); }
HMONITOR MonitorFromPoint(POINT, DWORD) { return TheMonitor(); }
HMONITOR MonitorFromRect(const RECT*, DWORD) { return TheMonitor(); }

BOOL GetMonitorInfo(HMONITOR mon, MONITORINFO* info) {
  if (mon != TheMonitor() || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SIZE s = DisplayScreenSize();
  info->rcMonitor = RECT{0, 0, s.cx, s.cy};
  // Nothing is kept back for a task bar, in agreement with SPI_GETWORKAREA.
  info->rcWork = info->rcMonitor;
  info->dwFlags = MONITORINFOF_PRIMARY;
  return TRUE;
}

HWND GetDesktopWindow() {
  // A handle no window is ever given (handles start above it).
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x10008));
}

BOOL MessageBeep(UINT) { return TRUE; }

}  // namespace plat
