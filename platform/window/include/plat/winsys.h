// The system side of the window layer: system colours and metrics, the
// work area, the desktop window and its DC, the standard 3D drawing calls,
// window hooks, synthetic input, the pointer clip, the caret and the
// clipboard.
//
// Threads: every call may come from any thread unless said otherwise.
// Hooks belong to the thread that set them (or, with thread id 0, to every
// thread of the process) and are called on the thread the event happens on.
// The caret belongs to the thread that made it. Failures answer 0/FALSE/
// nullptr and set plat::GetLastError().
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include "plat/winctrl.h"

// ---- system colours -----------------------------------------------------------
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_DESKTOP = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_3DFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_3DSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_BTNHILIGHT = 20;
constexpr int COLOR_3DHIGHLIGHT = 20;
constexpr int COLOR_3DHILIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr int COLOR_HOTLIGHT = 26;
constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
constexpr int COLOR_MENUHILIGHT = 29;
constexpr int COLOR_MENUBAR = 30;

// ---- system metrics -------------------------------------------------------------
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CXFIXEDFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYFIXEDFRAME = 8;
constexpr int SM_CYVTHUMB = 9;
constexpr int SM_CXHTHUMB = 10;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_MOUSEPRESENT = 19;
constexpr int SM_CYVSCROLL = 20;
constexpr int SM_CXHSCROLL = 21;
constexpr int SM_SWAPBUTTON = 23;
constexpr int SM_CXMIN = 28;
constexpr int SM_CYMIN = 29;
constexpr int SM_CXSIZE = 30;
constexpr int SM_CYSIZE = 31;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CXSIZEFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CYSIZEFRAME = 33;
constexpr int SM_CXMINTRACK = 34;
constexpr int SM_CYMINTRACK = 35;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CXMAXIMIZED = 61;
constexpr int SM_CYMAXIMIZED = 62;
constexpr int SM_CXDRAG = 68;
constexpr int SM_CYDRAG = 69;
constexpr int SM_CXMENUCHECK = 71;
constexpr int SM_CYMENUCHECK = 72;
constexpr int SM_MOUSEWHEELPRESENT = 75;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;
constexpr int SM_CXFOCUSBORDER = 83;
constexpr int SM_CYFOCUSBORDER = 84;

// ---- SystemParametersInfo -------------------------------------------------------
constexpr UINT SPI_GETKEYBOARDSPEED = 0x000A;
constexpr UINT SPI_GETKEYBOARDDELAY = 0x0016;
constexpr UINT SPI_GETMENUDROPALIGNMENT = 0x001B;
constexpr UINT SPI_GETICONTITLELOGFONT = 0x001F;
constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;
constexpr UINT SPI_GETWORKAREA = 0x0030;
constexpr UINT SPI_GETFONTSMOOTHING = 0x004A;
constexpr UINT SPI_GETMOUSEHOVERWIDTH = 0x0062;
constexpr UINT SPI_GETMOUSEHOVERHEIGHT = 0x0064;
constexpr UINT SPI_GETMOUSEHOVERTIME = 0x0066;
constexpr UINT SPI_GETWHEELSCROLLLINES = 0x0068;
constexpr UINT SPI_GETMENUSHOWDELAY = 0x006A;
constexpr UINT SPI_GETMENUANIMATION = 0x1002;
constexpr UINT SPI_GETKEYBOARDCUES = 0x100A;
constexpr UINT SPI_GETMENUUNDERLINES = SPI_GETKEYBOARDCUES;
constexpr UINT SPI_GETFLATMENU = 0x1022;
constexpr UINT SPI_GETDROPSHADOW = 0x1024;

// The fonts of the non-client parts (SPI_GETNONCLIENTMETRICS).
struct NONCLIENTMETRICS {
  UINT cbSize;
  int iBorderWidth;
  int iScrollWidth;
  int iScrollHeight;
  int iCaptionWidth;
  int iCaptionHeight;
  LOGFONT lfCaptionFont;
  int iSmCaptionWidth;
  int iSmCaptionHeight;
  LOGFONT lfSmCaptionFont;
  int iMenuWidth;
  int iMenuHeight;
  LOGFONT lfMenuFont;
  LOGFONT lfStatusFont;
  LOGFONT lfMessageFont;
};

// ---- monitors ------------------------------------------------------------------------
struct HMONITOR__;
using HMONITOR = HMONITOR__*;
constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
constexpr DWORD MONITORINFOF_PRIMARY = 1;
struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};

// ---- 3D drawing ------------------------------------------------------------------
constexpr UINT BDR_RAISEDOUTER = 0x0001;
constexpr UINT BDR_SUNKENOUTER = 0x0002;
constexpr UINT BDR_RAISEDINNER = 0x0004;
constexpr UINT BDR_SUNKENINNER = 0x0008;
constexpr UINT BDR_OUTER = BDR_RAISEDOUTER | BDR_SUNKENOUTER;
constexpr UINT BDR_INNER = BDR_RAISEDINNER | BDR_SUNKENINNER;
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr UINT BF_LEFT = 0x0001;
constexpr UINT BF_TOP = 0x0002;
constexpr UINT BF_RIGHT = 0x0004;
constexpr UINT BF_BOTTOM = 0x0008;
constexpr UINT BF_TOPLEFT = BF_TOP | BF_LEFT;
constexpr UINT BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT;
constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
constexpr UINT BF_MIDDLE = 0x0800;
constexpr UINT BF_SOFT = 0x1000;
constexpr UINT BF_ADJUST = 0x2000;
constexpr UINT BF_FLAT = 0x4000;
constexpr UINT BF_MONO = 0x8000;
constexpr UINT DFC_CAPTION = 1;
constexpr UINT DFC_MENU = 2;
constexpr UINT DFC_SCROLL = 3;
constexpr UINT DFC_BUTTON = 4;
constexpr UINT DFCS_MENUARROW = 0x0000;
constexpr UINT DFCS_MENUCHECK = 0x0001;
constexpr UINT DFCS_MENUBULLET = 0x0002;
constexpr UINT DFCS_SCROLLUP = 0x0000;
constexpr UINT DFCS_SCROLLDOWN = 0x0001;
constexpr UINT DFCS_SCROLLLEFT = 0x0002;
constexpr UINT DFCS_SCROLLRIGHT = 0x0003;
constexpr UINT DFCS_SCROLLCOMBOBOX = 0x0005;
constexpr UINT DFCS_BUTTONCHECK = 0x0000;
constexpr UINT DFCS_BUTTONRADIO = 0x0004;
constexpr UINT DFCS_BUTTON3STATE = 0x0008;
constexpr UINT DFCS_BUTTONPUSH = 0x0010;
constexpr UINT DFCS_CAPTIONCLOSE = 0x0000;
constexpr UINT DFCS_INACTIVE = 0x0100;
constexpr UINT DFCS_PUSHED = 0x0200;
constexpr UINT DFCS_CHECKED = 0x0400;
constexpr UINT DFCS_FLAT = 0x4000;
constexpr UINT DFCS_HOT = 0x1000;

// DrawState: what is drawn (DST_*) and how (DSS_*).
constexpr UINT DST_COMPLEX = 0x0000;
constexpr UINT DST_TEXT = 0x0001;
constexpr UINT DST_PREFIXTEXT = 0x0002;
constexpr UINT DST_BITMAP = 0x0004;
constexpr UINT DSS_NORMAL = 0x0000;
constexpr UINT DSS_DISABLED = 0x0020;
constexpr UINT DSS_MONO = 0x0080;
constexpr UINT DSS_HIDEPREFIX = 0x0200;
constexpr UINT DSS_RIGHT = 0x8000;
using DRAWSTATEPROC = BOOL (*)(HDC dc, LPARAM data, WPARAM wdata, int cx, int cy);
// The system's own bitmaps (LoadOEMBitmap).
constexpr UINT OBM_CHECK = 32760;

// ---- hooks ------------------------------------------------------------------------
struct HHOOK__;
using HHOOK = HHOOK__*;
using HOOKPROC = LRESULT (*)(int code, WPARAM wp, LPARAM lp);
constexpr int WH_MSGFILTER = -1;
constexpr int WH_GETMESSAGE = 3;
constexpr int WH_CALLWNDPROC = 4;
constexpr int WH_CBT = 5;
constexpr int WH_MOUSE = 7;
constexpr int HC_ACTION = 0;
constexpr int HC_NOREMOVE = 3;
constexpr int HCBT_CREATEWND = 3;
constexpr int HCBT_DESTROYWND = 4;
constexpr int MSGF_DIALOGBOX = 0;
constexpr int MSGF_MENU = 2;
// WH_CALLWNDPROC: a message about to reach a window procedure through
// SendMessage (also one sent by the window layer itself).
struct CWPSTRUCT {
  LPARAM lParam;
  WPARAM wParam;
  UINT message;
  HWND hwnd;
};
// WH_MOUSE: wParam is the mouse message being taken from the queue.
struct MOUSEHOOKSTRUCT {
  POINT pt;
  HWND hwnd;
  UINT wHitTestCode;
  ULONG_PTR dwExtraInfo;
};
// WH_CBT HCBT_CREATEWND: wParam the new window, before WM_NCCREATE.
struct CBT_CREATEWND {
  CREATESTRUCT* lpcs;
  HWND hwndInsertAfter;
};

// ---- synthetic input ----------------------------------------------------------------
constexpr DWORD MOUSEEVENTF_MOVE = 0x0001;
constexpr DWORD MOUSEEVENTF_LEFTDOWN = 0x0002;
constexpr DWORD MOUSEEVENTF_LEFTUP = 0x0004;
constexpr DWORD MOUSEEVENTF_RIGHTDOWN = 0x0008;
constexpr DWORD MOUSEEVENTF_RIGHTUP = 0x0010;
constexpr DWORD MOUSEEVENTF_MIDDLEDOWN = 0x0020;
constexpr DWORD MOUSEEVENTF_MIDDLEUP = 0x0040;
constexpr DWORD MOUSEEVENTF_WHEEL = 0x0800;
constexpr DWORD MOUSEEVENTF_ABSOLUTE = 0x8000;
constexpr DWORD KEYEVENTF_KEYUP = 0x0002;

// ---- clipboard ---------------------------------------------------------------------
constexpr UINT CF_TEXT = 1;
constexpr UINT CF_OEMTEXT = 7;
constexpr UINT CF_UNICODETEXT = 13;
// The most bytes of text the clipboard takes from another program.
constexpr std::size_t kMaxClipboardTextBytes = 16u << 20;

namespace plat {

COLORREF GetSysColor(int index);
// A solid brush of the colour, owned by the layer (never delete it).
HBRUSH GetSysColorBrush(int index);
int GetSystemMetrics(int index);
// SPI_GETWORKAREA (RECT), SPI_GETNONCLIENTMETRICS, SPI_GETICONTITLELOGFONT
// (LOGFONT) and the numbers and flags above (UINT or BOOL at pv).
BOOL SystemParametersInfo(UINT action, UINT ui, void* pv, UINT win_ini);
// One monitor: the screen, its work area the whole screen.
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
HMONITOR MonitorFromPoint(POINT pt, DWORD flags);
HMONITOR MonitorFromRect(const RECT* rc, DWORD flags);
BOOL GetMonitorInfo(HMONITOR mon, MONITORINFO* info);

// The desktop window stands for the screen: its rectangle is the screen.
// GetDC/GetWindowDC of it (or of nullptr) answer a DC on the screen as the
// windows show it: reading gives the pixels of the top-level windows (black
// where none is), and what is drawn lands in the windows under it when the
// DC is released (as the drag lines of splitters are drawn).
HWND GetDesktopWindow();
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags);

BOOL DrawEdge(HDC dc, RECT* rc, UINT edge, UINT flags);
BOOL DrawFocusRect(HDC dc, const RECT* rc);
BOOL DrawFrameControl(HDC dc, RECT* rc, UINT type, UINT state);
// A rectangle of 1-pixel lines: top-left in tl, bottom-right in br.
void Draw3dRect(HDC dc, const RECT& rc, COLORREF tl, COLORREF br);
// Draws a bitmap (data: the HBITMAP; a 1-bit one in the DC's text and
// background colours), a text (data: the UTF-8 text, wdata its length or 0)
// or, DST_COMPLEX, whatever proc draws at (0, 0) of a DC moved to (x, y).
// cx or cy 0: the image's own size. DSS_DISABLED embosses the image's
// shape; DSS_MONO paints its shape with the brush.
BOOL DrawState(HDC dc, HBRUSH brush, DRAWSTATEPROC proc, LPARAM data, WPARAM wdata, int x, int y, int cx, int cy,
               UINT flags);
// A new 1-bit copy of a system bitmap (OBM_CHECK: a check mark, 0 bits on
// 1 bits); the caller deletes it. nullptr for an unknown one.
HBITMAP LoadOEMBitmap(UINT id);

HHOOK SetWindowsHookEx(int id, HOOKPROC proc, HINSTANCE inst, DWORD thread_id);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wp, LPARAM lp);

// Input as if the user made it: mouse_event moves (relative unless
// MOUSEEVENTF_ABSOLUTE with 0..65535 screen units), presses and turns the
// wheel at the pointer; keybd_event presses and releases keys.
void mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD data, ULONG_PTR extra);
void keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extra);

// Keeps the pointer inside rc (screen coordinates); nullptr frees it.
BOOL ClipCursor(const RECT* rc);
BOOL GetClipCursor(RECT* rc);

// The caret of the calling thread: a solid block of w x h pixels (width 0:
// the border width; bitmap (HBITMAP)1: grey) drawn by inverting, blinking.
// It starts hidden; ShowCaret/HideCaret count. The input method's window
// follows the caret of the focus window (see GetImeWindowRect).
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int w, int h);
BOOL DestroyCaret();
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* pt);
UINT GetCaretBlinkTime();
BOOL SetCaretBlinkTime(UINT ms);
// Where the input method shows what it composes: the caret's rectangle in
// screen coordinates, and its window; FALSE when no caret is placed.
BOOL GetImeWindowRect(HWND* hwnd, RECT* screen);

// The clipboard. CF_TEXT is UTF-8 text ending in a zero byte, in memory of
// GlobalAlloc; SetClipboardData takes the memory over. Text that comes from
// other programs is given only when it is valid UTF-8 of at most
// kMaxClipboardTextBytes (else GetClipboardData answers nullptr with
// ERROR_INVALID_DATA). The clipboard is shared with other programs through
// the display (the desktop's clipboard on a real screen); without one it
// lives in this process.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
HANDLE SetClipboardData(UINT format, HANDLE data);
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
HWND GetClipboardOwner();
// Convenience for the layer's own controls: the clipboard's text (checked
// as above), or nothing; and setting it.
bool GetClipboardText(std::string* out);
bool SetClipboardText(std::string_view utf8);

BOOL MessageBeep(UINT type);

}  // namespace plat

using plat::CallNextHookEx;
using plat::ClipCursor;
using plat::CloseClipboard;
using plat::CreateCaret;
using plat::DestroyCaret;
using plat::DrawEdge;
using plat::DrawFocusRect;
using plat::DrawFrameControl;
using plat::DrawState;
using plat::EmptyClipboard;
using plat::GetCaretBlinkTime;
using plat::GetCaretPos;
using plat::GetImeWindowRect;
using plat::LoadOEMBitmap;
using plat::GetClipboardData;
using plat::GetClipboardOwner;
using plat::GetClipCursor;
using plat::GetDCEx;
using plat::GetDesktopWindow;
using plat::GetMonitorInfo;
using plat::GetSysColor;
using plat::GetSysColorBrush;
using plat::GetSystemMetrics;
using plat::HideCaret;
using plat::IsClipboardFormatAvailable;
using plat::keybd_event;
using plat::MessageBeep;
using plat::MonitorFromPoint;
using plat::MonitorFromRect;
using plat::MonitorFromWindow;
using plat::mouse_event;
using plat::OpenClipboard;
using plat::SetCaretBlinkTime;
using plat::SetCaretPos;
using plat::SetClipboardData;
using plat::SetWindowsHookEx;
using plat::ShowCaret;
using plat::SystemParametersInfo;
using plat::UnhookWindowsHookEx;
