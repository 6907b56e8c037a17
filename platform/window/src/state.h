// The window layer's shared state: classes, windows, thread queues and the
// input bookkeeping. One process-wide lock (State::mu) guards every field of
// State, Class and Window; each Queue has its own lock for its own fields.
// Lock order: State::mu before Queue::m. No window procedure is ever called
// with either lock held.
#pragma once
#include <functional>
#include <sys/types.h>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>
#include "plat/window.h"

namespace plat::win {

struct Class {
  std::string name;  // as registered
  WNDCLASSEX wc{};
  ATOM atom = 0;
  int windows = 0;  // live windows of the class
};

struct Queue;
struct ScrollBars;

// The state of every key when an input message was made; GetKeyState
// answers from it while that message is being handled.
using KeySnapshot = std::array<BYTE, 256>;

// A message sent from another thread (or process), waiting for its answer.
struct SentMessage {
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wp = 0;
  LPARAM lp = 0;
  LRESULT result = 0;
  bool done = false;                // guarded by sender->m (or own mutex when no sender)
  std::shared_ptr<Queue> sender;    // woken when done; nullptr for remote and notify sends
  std::vector<BYTE> data;           // owned copy behind lp (WM_COPYDATA from another process)
  COPYDATASTRUCT cds{};
  bool from_other_process = false;
  std::mutex m;                     // guards done/result when sender is nullptr
  std::condition_variable cv;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT interval = 0;
  std::uint64_t due = 0;  // GetTickCount64 value
  TIMERPROC proc = nullptr;
};

struct Queue {
  DWORD tid = 0;
  std::mutex m;
  std::condition_variable cv;
  std::uint64_t wake = 0;  // bumped on every event that a waiter must look at
  bool alive = true;
  struct Posted {
    MSG m;
    bool from_other_process = false;
    std::shared_ptr<const KeySnapshot> keys;  // input messages only
  };
  std::deque<Posted> posted;
  std::deque<std::shared_ptr<SentMessage>> sent_in;
  std::vector<Timer> timers;
  bool quit = false;
  int quit_code = 0;
  UINT_PTR next_thread_timer = 1;
  // Touched only by the owner thread.
  DWORD last_time = 0;
  DWORD last_pos = 0;
  int in_send = 0;  // depth of handlers of cross-thread sends
  // The key state of the input message taken last, until the next look at
  // the queue (GetKeyState answers from it).
  std::shared_ptr<const KeySnapshot> keys_now;
  int from_other_process = 0;  // depth of handlers of messages of other processes
  // The last message taken from the posted list, and whether it came from
  // another process (DispatchMessage tells its handler).
  MSG last_taken{};
  bool last_taken_remote = false;

  void Wake() {
    // Caller holds m.
    ++wake;
    cv.notify_all();
  }
};

struct Window {
  HWND h = nullptr;
  std::shared_ptr<Class> cls;
  WNDPROC proc = nullptr;
  HWND parent = nullptr;  // WS_CHILD windows only
  HWND owner = nullptr;   // top-level windows only
  std::vector<HWND> children;  // top of z-order first
  UINT_PTR id = 0;
  DWORD style = 0;
  DWORD ex_style = 0;
  std::string text;
  RECT rect{};    // in the parent's client coordinates (screen for top-level windows)
  RECT client{};  // in window coordinates (0,0 = the window's top-left corner)
  DWORD tid = 0;
  std::shared_ptr<Queue> queue;
  HINSTANCE instance = nullptr;
  LONG_PTR user_data = 0;
  std::vector<BYTE> extra;
  std::map<std::string, HANDLE> props;
  bool destroying = false;
  bool created = false;
  // Update region in client coordinates, as a list of rectangles.
  std::vector<RECT> update;
  bool erase = false;
  bool internal_paint = false;
  bool nc_dirty = false;  // the frame must be painted (WM_NCPAINT)
  // Where a maximised or minimised window goes back to (parent coordinates).
  RECT restore{};
  bool has_restore = false;
  // Window region (window coordinates); empty = rectangular.
  std::vector<RECT> region;
  bool has_region = false;
  // Top-level windows: the pixels of the window and its children.
  HBITMAP surface = nullptr;
  // Native scroll bars (scrollbar_nc.cpp); null until first used.
  std::shared_ptr<ScrollBars> scroll;
  // A window of another process.
  bool remote = false;
  pid_t pid = 0;
  std::uint64_t remote_handle = 0;
};

// A copy of what the remote:: calls need of a window of another process
// (taken while S().mu is held).
inline Window RemoteRef(const Window& w) {
  Window ref;
  ref.h = w.h;
  ref.remote = true;
  ref.pid = w.pid;
  ref.remote_handle = w.remote_handle;
  return ref;
}

struct TrackState {
  HWND hwnd = nullptr;
  DWORD flags = 0;
  DWORD hover_ms = 400;
  std::uint64_t hover_due = 0;
  bool hover_fired = false;
  POINT hover_start{};
};

struct State {
  std::recursive_mutex mu;
  std::unordered_map<std::uintptr_t, std::unique_ptr<Window>> windows;
  std::map<std::string, std::shared_ptr<Class>> classes;  // by lower-case name
  std::vector<HWND> toplevel;  // top of z-order first
  std::unordered_map<DWORD, std::shared_ptr<Queue>> queues;
  std::uintptr_t next_handle = 0x10010;
  ATOM next_atom = 0xC001;
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  HWND hot = nullptr;  // the window under the mouse
  TrackState track;
  POINT cursor{};
  HCURSOR cursor_shape = nullptr;
  BYTE keys[256] = {};
  std::string composition;  // what the input method is composing
  bool composing = false;
  // Last button press, for double clicks.
  HWND last_click_hwnd = nullptr;
  UINT last_click_msg = 0;
  DWORD last_click_time = 0;
  POINT last_click_pt{};
};

State& S();
std::string Lower(std::string_view s);

// Looks a handle up; nullptr when it is not a live window. Caller holds S().mu.
Window* Find(HWND h);
Window* FindLocal(HWND h);  // not a window of another process

// The calling thread's queue, made on first use.
std::shared_ptr<Queue> CurrentQueue();
std::shared_ptr<Queue> QueueOf(DWORD tid);

// Screen position of a window's top-left corner and of its client origin.
// Caller holds S().mu.
POINT WindowOrigin(const Window* w);
POINT ClientOrigin(const Window* w);
HWND RootOf(const Window* w);

// Handles messages sent to the calling thread from other threads. Returns
// whether any was handled.
bool HandleSentMessages(Queue& q);

// Posts into a queue. Answers false when the queue is gone or full.
bool PostToQueue(Queue& q, const MSG& m, bool from_other_process = false,
                 std::shared_ptr<const KeySnapshot> keys = nullptr);

// Cross-process transport (remote.cpp).
namespace remote {
// Starts this process's listener once (on first top-level window).
void EnsureListener();
HWND Find(LPCSTR class_name, LPCSTR title);
bool Post(const Window& w, UINT msg, WPARAM wp, LPARAM lp);
bool Send(const Window& w, UINT msg, WPARAM wp, LPARAM lp, UINT timeout_ms, LRESULT* result);
bool Alive(const Window& w);
bool Show(const Window& w, int cmd);
bool Foreground(const Window& w);
// The proxy handle standing for a window of another process.
HWND Proxy(pid_t pid, std::uint64_t handle);
}  // namespace remote

// Removes a window and its descendants from every table without calling
// anything (their thread is gone). Caller holds S().mu.
void RemoveWindowSilently(Window* w);
// The deepest visible window at a screen point, passing over the windows
// in skip (and what they hold). Caller holds S().mu.
HWND WindowFromPointLocked(POINT screen, const std::vector<HWND>* skip = nullptr);
// SendMessage and SendMessageTimeout; false on failure or time-out.
bool SendInternal(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT flags, DWORD ms, LRESULT* result,
                  bool from_other_process = false);
void WakeQueue(const std::shared_ptr<Queue>& q);
// Polls the display and the mouse-hover clock for the calling thread;
// answers the tick count at which to poll again, 0 for no need.
std::uint64_t PollInput(Queue& q);

// Paint bookkeeping (paint.cpp): takes the update region for BeginPaint.
bool TakeUpdate(HWND hwnd, std::vector<RECT>* rects, bool* erase, bool* frame);
// Marks the frame for painting. Caller holds S().mu.
void FrameDirty(Window* w);
// The screen's size as the display has it.
SIZE DisplayScreenSize();
// A key press that an accelerator made a command of types nothing: the
// character the display made of the same press (queued behind it, before
// any other key press) is dropped from this thread's queue (queue.cpp).
void DropCharOfKey(const MSG& key);
// Runs fn on the display thread the next time it looks at its queue, as
// the display's own input is handed over; false when there is no display.
bool RunOnDisplayThread(std::function<void()> fn);
// Starts reading scripted input when QMZ_INPUT_SCRIPT names one
// (input_script.cpp); for displays no person sees.
void StartInputScript();
// The default sizing limits (WM_GETMINMAXINFO before the window changes them).
MINMAXINFO DefaultMinMax();
// Pixels of a top-level window changed inside rc (surface coordinates).
void SurfaceDirty(HWND root, const RECT& rc);
// Makes or resizes a top-level window's surface. Caller holds S().mu.
void EnsureSurface(Window* w);
void DropSurfaceLocked(Window* w);

// Removes the window's timers from its queue.
void DropTimers(HWND hwnd, const std::shared_ptr<Queue>& q);

// Input hooks used by DestroyWindow/ShowWindow (input.cpp).
void ForgetInputWindow(HWND hwnd);

// The display (display_glue.cpp): pumps its events on the thread that owns
// it and answers when to pump next (0: no need); raises a top-level window.
std::uint64_t PumpDisplay(DWORD tid);
void RaiseOnDisplay(HWND hwnd);
// The cursor shape changed (State::cursor_shape).
void CursorChanged();
// The picture of a cursor of a resource library (cursor.cpp); false for a
// standard cursor or an unknown handle. The bitmap stays the cursor's.
bool CursorImage(HCURSOR cursor, HBITMAP* image, POINT* hot);
// A cursor of a resource library (inst, or the resource chain when null).
HCURSOR LoadResourceCursor(HINSTANCE inst, LPCSTR name);
// The display's clipboard, when the calling thread is the display thread
// and the back end has one (display_glue.cpp).
bool DisplayClipboardSet(const std::string& text);
bool DisplayClipboardGet(std::string* text);

// Window hooks (hooks.cpp). CallHooks calls the first hook of the kind
// that applies to the calling thread; false when there is none.
bool AnyHooks();
bool CallHooks(int id, int code, WPARAM wp, LPARAM lp, LRESULT* result);
// WH_CALLWNDPROC for a message about to reach hwnd's procedure.
void CallWndProcHooks(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// The standard controls' and system window classes, registered once
// (controls.cpp); called before any class is looked up.
void EnsureSystemClasses();
ATOM RegisterSystemClass(const WNDCLASSEX& wc);

// The caret (caret.cpp): painting takes it off the window while it paints
// and puts it back afterwards; a window going away takes its caret along.
void CaretBeforePaint(HWND hwnd);
void CaretAfterPaint(HWND hwnd);
void CaretWindowGone(HWND hwnd);
// The input method's window goes to screen (the caret's rectangle) of
// hwnd; nullptr: no caret (display_glue.cpp keeps it for GetImeWindowRect).
void TextInputAt(HWND hwnd, const RECT& screen);

// The desktop DC (desktop.cpp): a DC on the screen as the windows show it.
HDC MakeDesktopDc();
// Puts what was drawn on a desktop DC into the windows; false when dc is
// not one.
bool ReleaseDesktopDc(HDC dc);
// Every top-level window of this process, bottom of the z-order first, with
// its screen rectangle, surface and region. Caller holds S().mu.
struct ShownWindow {
  HWND h;
  RECT screen;
  HBITMAP surface;
  const std::vector<RECT>* region;  // window coordinates; nullptr: rectangular
};
std::vector<ShownWindow> ShownWindowsLocked();

// The pointer clip (input.cpp): the point moved inside the clip rectangle.
POINT ClampToCursorClip(POINT screen);

// Painting hooks (paint.cpp).
LRESULT EraseBackground(HWND hwnd, HDC dc);
LRESULT DefaultControlColor(UINT msg, HDC dc);
void InvalidateInternal(Window* w, const RECT* rc, bool erase);  // client coordinates; nullptr: all
bool FindPaintWindow(DWORD tid, HWND filter, HWND* out);
// The top-level window changed size or visibility (display follows).
void TopLevelChanged(HWND hwnd);

}  // namespace plat::win
