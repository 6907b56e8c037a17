// Focus, activation, capture, mouse tracking and the way in for input:
// the display back ends (and scripted tests) call plat::input; the messages
// they make are posted to the queue of the window that gets them.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include "plat/thread.h"
#include "plat/window_input.h"
#include "state.h"

namespace plat::win {
namespace {

// Turns raw mouse, key and text events into window messages and keeps the state behind them: key
// table, cursor, focus, active window, capture and hover tracking. Calls in plat::input update
// that state, pick a target window and post to its queue with a copy of the key table, which
// GetKeyState can read later while the message is handled. All of it is shared in S() and guarded
// by S().mu; functions ending in Locked need the caller to hold that lock. Messages that run a
// window procedure are sent after releasing it, so windows are looked up again afterwards.
constexpr UINT kDoubleClickMs = 500;
// Allowed on each side of the first click, on both axes. kHoverDistance below is halved before
// use, so it is the width of a whole box.
constexpr int kDoubleClickDistance = 4;
constexpr DWORD kHoverDefaultMs = 400;
constexpr int kHoverDistance = 4;

// Builds the MK_ flags from the live key table; bit 0x80 of an entry means the key is down. Caller
// holds S().mu.
WPARAM KeyFlagsLocked() {
  const BYTE* k = S().keys;
  WPARAM f = 0;
  if (k[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
  if (k[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
  if (k[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
  if (k[VK_SHIFT] & 0x80) f |= MK_SHIFT;
  if (k[VK_CONTROL] & 0x80) f |= MK_CONTROL;
  return f;
}

// Keeps the low 16 bits of each coordinate, so -1 becomes 0xFFFF and has to be read back as a
// signed value.
LPARAM PackPoint(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

// Posts a message to a window's own queue. Caller holds S().mu.
void PostLocked(Window* w, UINT msg, WPARAM wp, LPARAM lp) {
  if (!w || !w->queue) return;
  // The keys are copied now because the table may have changed by the time the message is handled.
  auto keys = std::make_shared<KeySnapshot>();
  std::copy(std::begin(S().keys), std::end(S().keys), keys->begin());
  PostToQueue(*w->queue, MSG{w->h, msg, wp, lp, GetTickCount(), S().cursor}, false, std::move(keys));
}

// The window under the mouse changed or the mouse moved: WM_MOUSELEAVE for
// a tracked window that the mouse left, and the hover clock restarted when
// the mouse moved too far. Caller holds S().mu.
void TrackMoveLocked(HWND under, POINT screen) {
  State& s = S();
  // TrackMouseEvent compares against this window to decide whether the mouse is inside.
  s.hot = under;
  TrackState& t = s.track;
  if (!t.hwnd) return;
  if (under != t.hwnd) {
    if (t.flags & TME_LEAVE) PostLocked(Find(t.hwnd), WM_MOUSELEAVE, 0, 0);
    // Tracking ends with the first leave, and a pending hover goes with it; the window has to ask
    // again.
    t = TrackState{};
    return;
  }
  if ((t.flags & TME_HOVER) &&
      (std::abs(screen.x - t.hover_start.x) > kHoverDistance / 2 || std::abs(screen.y - t.hover_start.y) > kHoverDistance / 2)) {
    // The box reaches 2 pixels each way: from a start at x = 100, moving to 102 keeps the clock
    // running and 103 starts it anew.
    t.hover_start = screen;
    t.hover_due = GetTickCount64() + t.hover_ms;
  }
}

// Keys go to the focus window, or to the active window when there is no usable focus. Caller holds
// S().mu.
HWND KeyTargetLocked() {
  State& s = S();
  if (s.focus && FindLocal(s.focus)) return s.focus;
  if (s.active && FindLocal(s.active)) return s.active;
  return nullptr;
}

// Finds the target, asks it about the hit and activation, then posts the message. The lock is
// taken in separate pieces because the SendMessage calls between them run window procedures, which
// may call back into functions here that lock S().mu.
void MouseEvent(UINT kind, POINT screen) {
  screen = ClampToCursorClip(screen);
  State& s = S();
  HWND target, under;
  bool captured;
  {
    std::lock_guard lk(s.mu);
    s.cursor = screen;
    under = WindowFromPointLocked(screen);
    // Capture beats position, but tracking below still gets the window really under the mouse, so
    // a captured drag can produce WM_MOUSELEAVE.
    target = s.capture && FindLocal(s.capture) ? s.capture : under;
    captured = s.capture && target == s.capture;
    TrackMoveLocked(under, screen);
  }
  if (!target) return;
  // A capturing window isn't hit-tested: everything counts as its client area, and its client
  // coordinates can be negative or past its edges.
  LRESULT hit = HTCLIENT;
  if (!captured) {
    // A window that answers HTTRANSPARENT (a group box, a label) lets the
    // input through to the window beneath it.
    std::vector<HWND> skipped;
    for (;;) {
      hit = SendMessage(target, WM_NCHITTEST, 0, PackPoint(screen));
      if (hit != HTTRANSPARENT) break;
      skipped.push_back(target);
      HWND next;
      {
        std::lock_guard lk(s.mu);
        next = WindowFromPointLocked(screen, &skipped);
      }
      // No new window beneath means the input is dropped. The check for a repeated window also
      // keeps the loop from running forever.
      if (!next || std::find(skipped.begin(), skipped.end(), next) != skipped.end()) return;
      target = next;
    }
    if (hit == HTNOWHERE) return;
  }
  if (kind == WM_MOUSEMOVE) {
    SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(static_cast<WORD>(hit), kind));
  }
  bool down = kind == WM_LBUTTONDOWN || kind == WM_RBUTTONDOWN || kind == WM_MBUTTONDOWN;
  if (down) {
    HWND root = GetAncestor(target, GA_ROOT);
    if (root && root != GetActiveWindow()) {
      LRESULT r = SendMessage(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root),
                              MAKELPARAM(static_cast<WORD>(hit), kind));
      // Any answer other than the two MA_NOACTIVATE values activates the root; the two EAT values
      // then swallow the click, whether or not it activated.
      if (r != MA_NOACTIVATE && r != MA_NOACTIVATEANDEAT) SetActiveWindow(root);
      if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT) return;
    }
  }
  std::lock_guard lk(s.mu);
  // The handlers called above may have destroyed the target, so the earlier handle isn't enough.
  Window* w = FindLocal(target);
  if (!w) return;
  UINT msg = kind;
  if (down) {
    DWORD now = GetTickCount();
    // Needs the same window and the same button again, within 500 ms and 4 pixels on each axis,
    // and a class that asked for double clicks.
    bool dbl = (w->cls->wc.style & CS_DBLCLKS) && s.last_click_hwnd == target && s.last_click_msg == kind &&
               now - s.last_click_time <= kDoubleClickMs &&
               std::abs(screen.x - s.last_click_pt.x) <= kDoubleClickDistance &&
               std::abs(screen.y - s.last_click_pt.y) <= kDoubleClickDistance;
    if (dbl) {
      msg = kind + 2;  // WM_xBUTTONDBLCLK follows WM_xBUTTONUP
      // Forgetting the click makes a third quick press start a new pair: four presses give down,
      // double, down, double.
      s.last_click_hwnd = nullptr;
    } else {
      s.last_click_hwnd = target;
      s.last_click_msg = kind;
      s.last_click_time = now;
      s.last_click_pt = screen;
    }
  }
  if (hit == HTCLIENT) {
    POINT o = ClientOrigin(w);
    PostLocked(w, msg, KeyFlagsLocked(), PackPoint(POINT{screen.x - o.x, screen.y - o.y}));
  } else {
    // The non-client messages keep the same spacing: WM_LBUTTONDOWN 0x201 - 0x200 + 0xA0 gives
    // 0xA1. They carry the hit code and screen coordinates instead of key flags and client ones.
    PostLocked(w, msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), PackPoint(screen));
  }
}

// Button 1 is right, 2 is middle and every other number is left. ButtonKey must use the same
// mapping, or the key table and the messages would disagree.
UINT ButtonMessage(int button, bool down) {
  switch (button) {
    case 1: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case 2: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
  }
}

UINT ButtonKey(int button) { return button == 1 ? VK_RBUTTON : button == 2 ? VK_MBUTTON : VK_LBUTTON; }

void DecodeUtf8(std::string_view s, std::vector<char32_t>* out) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The top bits of the lead byte give the length. C3 A9 has length 2: 0x03 from the lead,
    // shifted by 6 and joined with 0x29, gives U+00E9.
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      ++i;  // a stray byte: skipped
      continue;
    }
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (int k = 1; k < n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // After a broken sequence only the lead byte is skipped, so a good character right behind it
    // survives: C3 41 still yields 'A'.
    i += ok ? n : 1;
    if (ok) out->push_back(cp);
  }
}

}  // namespace

// Drops focus, capture, activation and tracking held by a window or its descendants. The window
// must still be in the table, because the parent chain is walked through it and messages are sent
// to it.
void ForgetInputWindow(HWND hwnd) {
  HWND lost_focus = nullptr;
  HWND lost_capture = nullptr;
  bool lost_active = false;
  {
    std::lock_guard lk(S().mu);
    State& s = S();
    auto inside = [&](HWND h) {
      if (!h) return false;
      for (Window* w = FindLocal(h); w; w = w->parent ? FindLocal(w->parent) : nullptr)
        if (w->h == hwnd) return true;
      return false;
    };
    // State is cleared under the lock and the messages follow later, so a handler that asks for
    // the focus or capture no longer finds the lost window.
    if (inside(s.focus)) {
      lost_focus = s.focus;
      s.focus = nullptr;
    }
    if (inside(s.capture)) {
      lost_capture = s.capture;
      s.capture = nullptr;
    }
    if (s.active == hwnd) {
      s.active = nullptr;
      lost_active = true;
    }
    if (inside(s.track.hwnd)) s.track = TrackState{};
    if (inside(s.hot)) s.hot = nullptr;
  }
  if (lost_focus) SendMessage(lost_focus, WM_KILLFOCUS, 0, 0);
  if (lost_capture) SendMessage(lost_capture, WM_CAPTURECHANGED, 0, 0);
  if (lost_active) {
    SendMessage(hwnd, WM_NCACTIVATE, FALSE, 0);
    SendMessage(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
  }
}

// Pumps the display, posts a hover that has come due, and returns the tick time of the next
// deadline, with 0 for none.
std::uint64_t PollInput(Queue& q) {
  std::uint64_t next = PumpDisplay(q.tid);
  std::lock_guard lk(S().mu);
  State& s = S();
  TrackState& t = s.track;
  if (!t.hwnd || !(t.flags & TME_HOVER)) return next;
  Window* w = FindLocal(t.hwnd);
  if (!w) {
    t = TrackState{};
    return next;
  }
  // A hover is left to the thread that owns the tracked window.
  if (w->tid != q.tid) return next;
  std::uint64_t now = GetTickCount64();
  if (now >= t.hover_due) {
    POINT o = ClientOrigin(w);
    PostLocked(w, WM_MOUSEHOVER, KeyFlagsLocked(), PackPoint(POINT{s.cursor.x - o.x, s.cursor.y - o.y}));
    // A hover is reported once; a leave request made along with it stays active.
    t.flags &= ~TME_HOVER;
    if (!t.flags) t = TrackState{};
    return next;
  }
  // Picks the earlier deadline, where 0 from the display doesn't count: 0 and 5000 give 5000, 4000
  // and 5000 give 4000.
  return next && next < t.hover_due ? next : t.hover_due;
}

}  // namespace plat::win

namespace plat {
using namespace plat::win;

HWND SetFocus(HWND hwnd) {
  State& s = S();
  if (hwnd) {
    HWND root;
    {
      std::lock_guard lk(s.mu);
      Window* w = FindLocal(hwnd);
      if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      root = RootOf(w);
    }
    // Activation comes first because it can take the focus from the old window and run handlers.
    // That is why the previous focus is read, and the window looked up, only afterwards.
    if (root != GetActiveWindow()) SetActiveWindow(root);
  }
  HWND old;
  {
    std::lock_guard lk(s.mu);
    old = s.focus;
    if (old == hwnd) return old;
    if (hwnd && !FindLocal(hwnd)) return nullptr;
    s.focus = hwnd;
  }
  if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // The WM_KILLFOCUS handler may have moved the focus elsewhere; then this window must not be told
  // that it has it.
  if (hwnd && GetFocus() == hwnd) SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  std::lock_guard lk(S().mu);
  return S().focus;
}

HWND SetActiveWindow(HWND hwnd) {
  State& s = S();
  HWND old, focus_lost = nullptr;
  {
    std::lock_guard lk(s.mu);
    if (hwnd) {
      Window* w = FindLocal(hwnd);
      if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      hwnd = RootOf(w);
      w = FindLocal(hwnd);
      std::vector<HWND>& z = s.toplevel;
      auto it = std::find(z.begin(), z.end(), hwnd);
      // Topmost windows stay ahead of the others, so a normal window goes just behind them: with T
      // topmost, activating B in T, A, B gives T, B, A. This happens even if the window is already
      // active.
      if (it != z.end() && !(w->ex_style & WS_EX_TOPMOST)) {
        z.erase(it);
        auto first_normal = std::find_if(z.begin(), z.end(), [](HWND o) {
          Window* ow = Find(o);
          return !ow || !(ow->ex_style & WS_EX_TOPMOST);
        });
        z.insert(first_normal, hwnd);
      }
    }
    old = s.active;
    if (old == hwnd) return old;
    s.active = hwnd;
    if (s.focus && old) {
      // The focus is cleared only if it lies in the window being deactivated, found by climbing
      // the parents.
      for (Window* f = FindLocal(s.focus); f; f = f->parent ? FindLocal(f->parent) : nullptr)
        if (f->h == old) {
          focus_lost = s.focus;
          s.focus = nullptr;
          break;
        }
    }
  }
  // The losing side hears first: focus, then deactivation, then activation of the new window. Each
  // old window is checked again, since an earlier handler may have destroyed it.
  if (focus_lost && IsWindow(focus_lost)) SendMessage(focus_lost, WM_KILLFOCUS, 0, 0);
  if (old && IsWindow(old)) {
    SendMessage(old, WM_NCACTIVATE, FALSE, 0);
    SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hwnd));
  }
  if (hwnd) {
    SendMessage(hwnd, WM_NCACTIVATE, TRUE, 0);
    SendMessage(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(old));
    TopLevelChanged(hwnd);
  }
  return old;
}

HWND GetActiveWindow() {
  std::lock_guard lk(S().mu);
  return S().active;
}

BOOL SetForegroundWindow(HWND hwnd) {
  std::optional<Window> remote_window;
  {
    std::lock_guard lk(S().mu);
    Window* w = Find(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->remote) remote_window = RemoteRef(*w);
  }
  // Called outside the window table's lock, as in ShowWindow.
  if (remote_window) return remote::Foreground(*remote_window) ? TRUE : FALSE;
  SetActiveWindow(hwnd);
  RaiseOnDisplay(GetAncestor(hwnd, GA_ROOT));
  return TRUE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetCapture(HWND hwnd) {
  HWND old;
  {
    std::lock_guard lk(S().mu);
    if (!FindLocal(hwnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    old = S().capture;
    S().capture = hwnd;
  }
  // Capturing again with the same window sends nothing.
  if (old && old != hwnd) SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  HWND old;
  {
    std::lock_guard lk(S().mu);
    old = S().capture;
    // Cleared before the message goes out, so GetCapture in the handler no longer returns the old
    // window. Succeeds even when nothing was captured.
    S().capture = nullptr;
  }
  if (old) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  std::lock_guard lk(S().mu);
  return S().capture;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme) {
  if (!tme || tme->cbSize < sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  State& s = S();
  std::lock_guard lk(s.mu);
  // There is one tracking record for all windows, so a new request for another window replaces the
  // old one without a message.
  TrackState& t = s.track;
  if (tme->dwFlags & TME_QUERY) {
    tme->hwndTrack = t.hwnd;
    tme->dwFlags = t.flags;
    tme->dwHoverTime = t.hover_ms;
    return TRUE;
  }
  Window* w = FindLocal(tme->hwndTrack);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  DWORD want = tme->dwFlags & (TME_HOVER | TME_LEAVE);
  if (tme->dwFlags & TME_CANCEL) {
    // Cancelling for a window that isn't tracked changes nothing and still succeeds.
    if (t.hwnd == tme->hwndTrack) {
      t.flags &= ~want;
      if (!t.flags) t = TrackState{};
    }
    return TRUE;
  }
  if (s.hot != tme->hwndTrack) {
    // The mouse is not over the window: leave is reported at once.
    if (want & TME_LEAVE) PostLocked(w, WM_MOUSELEAVE, 0, 0);
    // A hover request is dropped here, because hovering can only start while the mouse is over the
    // window.
    return TRUE;
  }
  if (t.hwnd != tme->hwndTrack) t = TrackState{};
  t.hwnd = tme->hwndTrack;
  t.flags |= want;
  if (want & TME_HOVER) {
    t.hover_ms = tme->dwHoverTime == HOVER_DEFAULT || tme->dwHoverTime == 0 ? kHoverDefaultMs : tme->dwHoverTime;
    t.hover_start = s.cursor;
    t.hover_due = GetTickCount64() + t.hover_ms;
    // Wakes the window's thread so that its next PollInput can take the new hover deadline into
    // account.
    WakeQueue(w->queue);
  }
  return TRUE;
}

BOOL GetCursorPos(POINT* pt) {
  if (!pt) return FALSE;
  std::lock_guard lk(S().mu);
  *pt = S().cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  POINT p = ClampToCursorClip(POINT{x, y});
  std::lock_guard lk(S().mu);
  // Only the stored position changes: no mouse message is made, and the hot window and tracking
  // stay as they were.
  S().cursor = p;
  return TRUE;
}

HCURSOR LoadCursor(HINSTANCE inst, LPCSTR name) {
  if (!IS_INTRESOURCE(name)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  auto id = reinterpret_cast<ULONG_PTR>(name);
  bool known = (id >= 32512 && id <= 32516) || (id >= 32642 && id <= 32650 && id != 32647);
  // With a module given, even a standard number is looked up in that module's resources.
  if (inst || !known) return LoadResourceCursor(inst, name);
  // A standard cursor's handle is its number.
  return reinterpret_cast<HCURSOR>(id);
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old;
  {
    std::lock_guard lk(S().mu);
    old = S().cursor_shape;
    S().cursor_shape = cursor;
  }
  // Called after the lock is released, and only for a real change.
  if (old != cursor) CursorChanged();
  return old;
}

HCURSOR GetCursor() {
  std::lock_guard lk(S().mu);
  return S().cursor_shape;
}

short GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  // While an input message is handled, the keys as they were when it was
  // made; otherwise as the input delivered so far left them.
  if (auto now = CurrentQueue()->keys_now) {
    BYTE k = (*now)[static_cast<std::size_t>(vk)];
    // The down bit moves to the sign bit and the toggle bit stays lowest: 0x81 becomes 0x8001,
    // which is negative as a short.
    return static_cast<short>(((k & 0x80) ? 0x8000 : 0) | (k & 1));
  }
  std::lock_guard lk(S().mu);
  BYTE k = S().keys[vk];
  return static_cast<short>(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

// Reads the live table even while a message is handled, unlike GetKeyState, and doesn't report the
// toggle bit.
short GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  std::lock_guard lk(S().mu);
  return (S().keys[vk] & 0x80) ? static_cast<short>(0x8000) : 0;
}

UINT GetDoubleClickTime() { return kDoubleClickMs; }

std::string GetImeComposition() {
  std::lock_guard lk(S().mu);
  return S().composition;
}

namespace input {

void MouseMove(POINT screen) { MouseEvent(WM_MOUSEMOVE, screen); }

void MouseButton(int button, bool down, POINT screen) {
  {
    std::lock_guard lk(S().mu);
    BYTE& k = S().keys[ButtonKey(button)];
    // Updated before the event is made, so the MK_ flags of a press include the button and those
    // of a release don't.
    k = down ? static_cast<BYTE>(k | 0x80) : static_cast<BYTE>(k & ~0x80);
  }
  MouseEvent(ButtonMessage(button, down), screen);
}

void Click(POINT screen, int button) {
  // Moving first brings the cursor, hot window and tracking up to date before the press.
  MouseMove(screen);
  MouseButton(button, true, screen);
  MouseButton(button, false, screen);
}

void Wheel(POINT screen, int delta) {
  State& s = S();
  std::lock_guard lk(s.mu);
  s.cursor = screen;
  // The wheel follows the focus; the window under the mouse gets it only when there is no usable
  // focus.
  HWND target = s.focus && FindLocal(s.focus) ? s.focus : WindowFromPointLocked(screen);
  Window* w = FindLocal(target);
  if (!w) return;
  PostLocked(w, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(KeyFlagsLocked()), static_cast<WORD>(static_cast<short>(delta))),
             PackPoint(screen));
}

void Key(UINT vk, bool down) {
  if (vk == 0 || vk > 255) return;
  State& s = S();
  std::lock_guard lk(s.mu);
  BYTE& k = s.keys[vk];
  bool was_down = (k & 0x80) != 0;
  if (down) {
    // Only a fresh press flips the toggle bit; repeats while the key is held leave it alone.
    if (!was_down) k ^= 1;  // toggle state, as Caps Lock keeps it
    k |= 0x80;
  } else {
    k &= static_cast<BYTE>(~0x80);
  }
  auto mirror = [&](UINT l, UINT r, UINT both) {
    // The common key is down while either side is: with both Shifts held, releasing one keeps
    // VK_SHIFT down.
    if (vk == l || vk == r) s.keys[both] = static_cast<BYTE>((s.keys[l] | s.keys[r]) & 0x80);
  };
  mirror(VK_LSHIFT, VK_RSHIFT, VK_SHIFT);
  mirror(VK_LCONTROL, VK_RCONTROL, VK_CONTROL);
  mirror(VK_LMENU, VK_RMENU, VK_MENU);
  Window* w = FindLocal(KeyTargetLocked());
  if (!w) return;
  // Alt together with Ctrl is how AltGr appears, so that pair isn't treated as a menu key.
  bool alt = (s.keys[VK_MENU] & 0x80) && !(s.keys[VK_CONTROL] & 0x80);
  // Releasing VK_MENU has already cleared its bit, so the test of vk is what still makes this a
  // WM_SYSKEYUP.
  UINT msg = down ? (alt || vk == VK_MENU ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt || vk == VK_MENU ? WM_SYSKEYUP : WM_KEYUP);
  LPARAM lp = 1;
  if (was_down) lp |= 1 << 30;
  // Bit 31 marks a release, and bit 30 a key that was down before. With the repeat count of 1, a
  // plain release gives 0xC0000001.
  if (!down) lp |= static_cast<LPARAM>(0xC0000000u);
  if (alt) lp |= 1 << 29;
  PostLocked(w, msg, vk, lp);
}

void Text(std::string_view utf8) {
  std::vector<char32_t> cps;
  DecodeUtf8(utf8, &cps);
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(KeyTargetLocked());
  // Committed text ends a running composition, and the end message is queued ahead of the
  // characters. The state is reset even when no window can take the text.
  if (S().composing) {
    S().composing = false;
    S().composition.clear();
    if (w) PostLocked(w, WM_IME_ENDCOMPOSITION, 0, 0);
  }
  if (!w) return;
  // Typed with the left Alt key (and no Ctrl) the text is a menu or dialog
  // mnemonic, as WM_SYSCHAR; AltGr characters stay text.
  bool alt = (S().keys[VK_LMENU] & 0x80) && !(S().keys[VK_CONTROL] & 0x80);
  // Each code point is one message and isn't split into surrogates, even above U+FFFF. Bit 29
  // marks Alt as held.
  for (char32_t c : cps) PostLocked(w, alt ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(c), alt ? (1 | (1 << 29)) : 1);
}

void Composition(std::string_view utf8) {
  std::vector<char32_t> cps;
  DecodeUtf8(utf8, &cps);
  std::lock_guard lk(S().mu);
  State& s = S();
  Window* w = FindLocal(KeyTargetLocked());
  bool was = s.composing;
  // Recorded even without a target window, so GetImeComposition stays current.
  s.composition.assign(utf8);
  s.composing = !utf8.empty();
  if (!w) return;
  if (!was && s.composing) PostLocked(w, WM_IME_STARTCOMPOSITION, 0, 0);
  // Going from empty to text posts start and composition, a change of text posts composition
  // alone, and going back to empty posts composition with 0 and then end. Empty after empty posts
  // nothing.
  if (was || s.composing) PostLocked(w, WM_IME_COMPOSITION, cps.empty() ? 0 : static_cast<WPARAM>(cps.back()), GCS_COMPSTR);
  if (was && !s.composing) PostLocked(w, WM_IME_ENDCOMPOSITION, 0, 0);
}

}  // namespace input
}  // namespace plat
