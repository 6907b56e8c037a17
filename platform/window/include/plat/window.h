// Windows, window classes, message queues, timers, input state and windows
// of other processes.
//
// Threads. Every thread that creates a window or asks for a message gets a
// queue. A window belongs to the thread that created it: its procedure runs
// only on that thread. Any thread may post to any window or thread, send to
// any window (the sender waits until the owner thread's message loop, a modal
// loop included, has handled it and keeps handling messages sent to itself
// while it waits), and read a window's fields. Destroying a window is for its
// own thread only.
//
// Messages are dispatched in this order: messages sent from other threads
// (handled inside GetMessage/PeekMessage), then posted and input messages in
// the order they arrived, then WM_QUIT, then WM_PAINT while a window of the
// thread has an update region, then WM_TIMER of due timers.
//
// WM_CHAR carries a Unicode code point. Keyboard text comes from the display
// as WM_CHAR; TranslateMessage adds WM_CHAR only for the control keys
// (Back, Tab, Return, Escape) that no text input reports.
//
// Other processes. Top-level windows of other processes of the same user are
// reached through Unix-domain sockets in plat::RuntimeFolder()/windows: a
// handle from FindWindow (or a WM_COPYDATA sender) stands for such a window
// and takes PostMessage, SendMessage and SendMessageTimeout of numeric
// messages, WM_COPYDATA records of at most kMaxCopyDataBytes, ShowWindow,
// SetForegroundWindow, IsWindow and GetWindowThreadProcessId. Peers of
// another user are refused on both sides. A window of a dead process is no
// longer found and its handle stops being a window.
//
// Failures answer 0/FALSE/nullptr and set plat::GetLastError().
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include "plat/result.h"
#include "plat/winuser.h"

namespace plat {

class Event;

// The most bytes a WM_COPYDATA record may carry to another process.
constexpr std::size_t kMaxCopyDataBytes = 4u << 20;

// Classes. Names are case-insensitive; hInstance is not part of a class's
// identity here (one name space per process). The answer is a non-zero atom.
ATOM RegisterClassEx(const WNDCLASSEX* wc);
ATOM RegisterClass(const WNDCLASS* wc);
// Fails with ERROR_CLASS_HAS_WINDOWS while windows of the class exist.
BOOL UnregisterClass(LPCSTR name, HINSTANCE inst);
BOOL GetClassInfoEx(HINSTANCE inst, LPCSTR name, WNDCLASSEX* out);
int GetClassName(HWND hwnd, LPSTR buf, int max);
ULONG_PTR GetClassLongPtr(HWND hwnd, int index);
ULONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value);

// Windows.
HWND CreateWindowEx(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y,
                    int cx, int cy, HWND parent, HMENU menu_or_id, HINSTANCE inst, LPVOID param);
HWND CreateWindow(LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int cx, int cy,
                  HWND parent, HMENU menu_or_id, HINSTANCE inst, LPVOID param);
// Destroys owned windows, then sends WM_DESTROY to the window and its
// children (parents first) and WM_NCDESTROY (children first). A child
// window destroyed on its own first tells its parent with WM_PARENTNOTIFY
// (WM_DESTROY, its id; lParam the child) unless it has
// WS_EX_NOPARENTNOTIFY. Only on the window's own thread
// (ERROR_ACCESS_DENIED otherwise).
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetParent(HWND hwnd);  // the parent of a child, else the owner
HWND SetParent(HWND hwnd, HWND new_parent);
HWND GetWindow(HWND hwnd, UINT relation);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetTopWindow(HWND parent);  // nullptr parent: the topmost top-level window
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND hwnd);
LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);
LONG GetWindowLong(HWND hwnd, int index);
LONG SetWindowLong(HWND hwnd, int index, LONG value);
// Text goes through WM_SETTEXT/WM_GETTEXT, so subclasses can serve it.
BOOL SetWindowText(HWND hwnd, LPCSTR text);
int GetWindowText(HWND hwnd, LPSTR buf, int max);
int GetWindowTextLength(HWND hwnd);
std::string GetWindowTextString(HWND hwnd);
// The window rectangle in screen coordinates; the client rectangle from (0,0).
BOOL GetWindowRect(HWND hwnd, RECT* rc);
BOOL GetClientRect(HWND hwnd, RECT* rc);
BOOL ClientToScreen(HWND hwnd, POINT* pt);
BOOL ScreenToClient(HWND hwnd, POINT* pt);
// Maps points from one window's client coordinates to another's (nullptr:
// the screen).
int MapWindowPoints(HWND from, HWND to, POINT* pts, UINT count);
BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint);
// The window rectangle whose client area is *rc for the style (frame and
// caption; scroll bars not counted).
BOOL AdjustWindowRectEx(RECT* rc, DWORD style, BOOL menu, DWORD ex_style);
BOOL AdjustWindowRect(RECT* rc, DWORD style, BOOL menu);
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
// Answers whether the window was visible before.
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL IsWindowVisible(HWND hwnd);  // the window and all its parents
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
// Answers whether the window was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
BOOL BringWindowToTop(HWND hwnd);
BOOL SetProp(HWND hwnd, LPCSTR name, HANDLE value);
HANDLE GetProp(HWND hwnd, LPCSTR name);
HANDLE RemoveProp(HWND hwnd, LPCSTR name);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// The owner thread's id; *pid gets the owner process id.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* pid);
// Enumerates children (all levels, top of z-order first) or this process's
// top-level windows until proc answers FALSE.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lp);
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lp);
BOOL EnumThreadWindows(DWORD tid, WNDENUMPROC proc, LPARAM lp);
// A top-level window with this class and title (nullptr matches any); this
// process's windows first, then those of the user's other processes.
HWND FindWindow(LPCSTR class_name, LPCSTR title);
// A child of parent (nullptr: top-level windows of this process) after
// child_after with this class and title.
HWND FindWindowEx(HWND parent, HWND child_after, LPCSTR class_name, LPCSTR title);
// The deepest visible, enabled window at a screen point (hit testing through
// window regions and WM_NCHITTEST's HTTRANSPARENT).
HWND WindowFromPoint(POINT screen_pt);
// The child of parent (or parent itself) at a point in parent's client
// coordinates; nullptr outside parent.
HWND ChildWindowFromPoint(HWND parent, POINT pt);

// Messages.
// Answers -1 for a bad window filter, 0 for WM_QUIT, else non-zero.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT min, UINT max);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT min, UINT max, UINT remove);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
// Waits until the calling thread's queue has something new to look at.
BOOL WaitMessage();
// Waits up to ms for a message of the calling thread; WAIT_OBJECT_0 when one
// arrived (or sent messages were handled), WAIT_TIMEOUT otherwise.
DWORD WaitForMessage(DWORD ms);
// Waits until one of the events is set (answers WAIT_OBJECT_0 + its index;
// an auto-reset event is reset by it), a message is waiting in the calling
// thread's queue (WAIT_OBJECT_0 + count) or ms pass (WAIT_TIMEOUT). Messages
// sent from other threads are handled while it waits. Only wait_all FALSE
// is supported; the events are looked at every millisecond.
DWORD MsgWaitForMultipleObjects(DWORD count, Event* const* events, BOOL wait_all, DWORD ms, DWORD wake_mask);
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Fails with ERROR_INVALID_THREAD_ID when the thread has no queue yet.
BOOL PostThreadMessage(DWORD tid, UINT msg, WPARAM wp, LPARAM lp);
void PostQuitMessage(int exit_code);
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Answers 0 with ERROR_TIMEOUT when the owner has not answered within ms;
// the message may still be handled later.
LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT flags, UINT ms,
                           DWORD_PTR* result);
// Sends to a window of this thread at once, posts-like to others without waiting.
BOOL SendNotifyMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// True while the current procedure handles a message sent from another thread.
BOOL InSendMessage();
// True while the current procedure handles a message (posted or sent) that
// came from another process. Its wParam and lParam are numbers from that
// process: a handler that would take lParam for a pointer must not.
BOOL InMessageFromOtherProcess();
DWORD GetMessageTime();
DWORD GetMessagePos();
// Registered message numbers lie in 0xC000..0xFFFF and are the same in every
// process of the user for the same name (case-insensitive). The number is a
// stable hash of the name; collisions are settled in a table file under the
// runtime folder, kept under a lock, so the first process to ask decides.
UINT RegisterWindowMessage(LPCSTR name);

// Timers. With hwnd, id names the timer of that window (an existing one is
// reset); without hwnd a new id is chosen. The WM_TIMER arrives on the
// window's thread (the calling thread for thread timers); one at a time,
// never accumulated. proc, when given, is called in place of the window's
// procedure by DispatchMessage.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Focus, activation and capture (one of each in the process).
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme);
BOOL GetCursorPos(POINT* pt);
BOOL SetCursorPos(int x, int y);
// The standard cursors (IDC_*) with a null instance; any other id is a
// cursor of a resource library (inst, or the resource chain when inst is
// null; plat/resource.h). The display shows the one last set.
HCURSOR LoadCursor(HINSTANCE inst, LPCSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Key state (bit 15: down; bit 0: toggled). GetKeyState answers, while the
// thread handles an input message it took from its queue (until it next
// looks at the queue), the state as it was when that message was made, so
// Shift+Tab is seen as such however late it is handled; otherwise, as
// GetAsyncKeyState always does, as the input delivered so far left it.
short GetKeyState(int vk);
short GetAsyncKeyState(int vk);
UINT GetDoubleClickTime();
// The text an input method is composing now (UTF-8; see plat/window_input.h).
std::string GetImeComposition();

// Painting. The update region is kept per window in client coordinates;
// invalidating a window invalidates its visible children in the area too.
// WM_PAINT arrives while a visible window of the thread has an update
// region, parents before their children.
BOOL InvalidateRect(HWND hwnd, const RECT* rc, BOOL erase);  // nullptr hwnd: every top-level window
BOOL ValidateRect(HWND hwnd, const RECT* rc);
// The bounding box of the update region; FALSE when it is empty.
BOOL GetUpdateRect(HWND hwnd, RECT* rc, BOOL erase);
// Sends WM_PAINT now when the window has an update region.
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* rc, HRGN rgn, UINT flags);
// Every top-level window draws into its surface, a 32-bit bitmap of the
// window's size; children draw into their top-level window's surface.
// BeginPaint validates the update region and answers a DC clipped to it
// (and to what of the window can be seen: parents' client areas, window
// regions, children with WS_CLIPCHILDREN, siblings above with
// WS_CLIPSIBLINGS); WM_ERASEBKGND is sent first when asked for.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
// A DC on the client area (GetDC) or the whole window (GetWindowDC);
// nullptr hwnd: a screen DC. Give it back with ReleaseDC.
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
// Shapes the window (window coordinates); the window takes the region over
// (the caller must not delete it). nullptr makes it rectangular again.
int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw);
// Copies the window's region into rgn; RGN_ERROR when it has none.
int GetWindowRgn(HWND hwnd, HRGN rgn);
// Saves what the window (with its children) shows as an RGB PNG file.
Status SaveWindowPng(HWND hwnd, std::string_view path);
// The surface of a top-level window (owned by the window; for reading).
HBITMAP GetWindowSurface(HWND hwnd);
// The display back end in use ("headless" or "sdl"; see plat/display.h),
// made on the first call or the first top-level window.
std::string DisplayBackendName();

}  // namespace plat

// The suite's code calls these unqualified, as the drawing layer's calls.

using plat::RegisterClassEx;
using plat::RegisterClass;
using plat::UnregisterClass;
using plat::GetClassInfoEx;
using plat::GetClassName;
using plat::GetClassLongPtr;
using plat::SetClassLongPtr;
using plat::CreateWindowEx;
using plat::CreateWindow;
using plat::DestroyWindow;
using plat::IsWindow;
using plat::IsChild;
using plat::GetParent;
using plat::SetParent;
using plat::GetWindow;
using plat::GetAncestor;
using plat::GetTopWindow;
using plat::GetDlgItem;
using plat::GetDlgCtrlID;
using plat::GetWindowLongPtr;
using plat::SetWindowLongPtr;
using plat::GetWindowLong;
using plat::SetWindowLong;
using plat::SetWindowText;
using plat::GetWindowText;
using plat::GetWindowTextLength;
using plat::GetWindowTextString;
using plat::GetWindowRect;
using plat::GetClientRect;
using plat::ClientToScreen;
using plat::ScreenToClient;
using plat::MapWindowPoints;
using plat::MoveWindow;
using plat::AdjustWindowRectEx;
using plat::AdjustWindowRect;
using plat::SetWindowPos;
using plat::ShowWindow;
using plat::IsWindowVisible;
using plat::IsIconic;
using plat::IsZoomed;
using plat::EnableWindow;
using plat::IsWindowEnabled;
using plat::BringWindowToTop;
using plat::SetProp;
using plat::GetProp;
using plat::RemoveProp;
using plat::CallWindowProc;
using plat::DefWindowProc;
using plat::GetWindowThreadProcessId;
using plat::EnumChildWindows;
using plat::EnumWindows;
using plat::EnumThreadWindows;
using plat::FindWindow;
using plat::FindWindowEx;
using plat::WindowFromPoint;
using plat::ChildWindowFromPoint;
using plat::GetMessage;
using plat::PeekMessage;
using plat::TranslateMessage;
using plat::DispatchMessage;
using plat::WaitMessage;
using plat::WaitForMessage;
using plat::PostMessage;
using plat::PostThreadMessage;
using plat::PostQuitMessage;
using plat::SendMessage;
using plat::SendMessageTimeout;
using plat::SendNotifyMessage;
using plat::InSendMessage;
using plat::GetMessageTime;
using plat::GetMessagePos;
using plat::RegisterWindowMessage;
using plat::SetTimer;
using plat::KillTimer;
using plat::SetFocus;
using plat::GetFocus;
using plat::SetActiveWindow;
using plat::GetActiveWindow;
using plat::SetForegroundWindow;
using plat::GetForegroundWindow;
using plat::SetCapture;
using plat::ReleaseCapture;
using plat::GetCapture;
using plat::TrackMouseEvent;
using plat::GetCursorPos;
using plat::SetCursorPos;
using plat::SetCursor;
using plat::GetCursor;
using plat::GetKeyState;
using plat::GetAsyncKeyState;
using plat::GetDoubleClickTime;
using plat::InvalidateRect;
using plat::ValidateRect;
using plat::GetUpdateRect;
using plat::UpdateWindow;
using plat::RedrawWindow;
using plat::BeginPaint;
using plat::EndPaint;
using plat::GetDC;
using plat::GetWindowDC;
using plat::ReleaseDC;
using plat::SetWindowRgn;
using plat::GetWindowRgn;
using plat::SaveWindowPng;
using plat::GetWindowSurface;
using plat::DisplayBackendName;
using plat::InMessageFromOtherProcess;
using plat::LoadCursor;
using plat::MsgWaitForMultipleObjects;
using plat::GetImeComposition;
