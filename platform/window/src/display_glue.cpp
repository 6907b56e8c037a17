// Where the window layer meets the display back end. The back end lives on
// the display thread (the thread that showed the first top-level window); the
// window layer notes what changed (window state, pixels) from any thread,
// and the display thread hands it on whenever it looks at its queue.
#include <functional>
#include <map>
#include <set>
#include <vector>
#include "plat/display.h"
#include "plat/gdi_surface.h"
#include "plat/thread.h"
#include "plat/window_input.h"
#include "plat/winsys.h"
#include "state.h"

namespace plat::win {
namespace {

struct Display {
  std::unique_ptr<display::Backend> backend;
  DWORD thread = 0;
  std::shared_ptr<Queue> queue;
  std::set<HWND> changed;
  std::map<HWND, RECT> dirty;
  std::set<HWND> known;
  std::uint64_t next_pump = 0;
  HCURSOR cursor = nullptr;  // the shape the back end shows
  std::set<HWND> raise;
  // The caret of the focus window for the input method; changed: to hand on.
  HWND ime_hwnd = nullptr;
  RECT ime_rect{};
  bool ime_changed = false;
  // Work handed to the display thread (RunOnDisplayThread).
  std::vector<std::function<void()>> work;
};

// Guarded by S().mu.
Display& D() {
  static auto* d = new Display;
  return *d;
}

display::SurfaceId Id(HWND h) { return reinterpret_cast<display::SurfaceId>(h); }

// Makes the back end on the first call (on the calling thread). Caller holds S().mu.
Display& Ensure() {
  Display& d = D();
  if (!d.backend) {
    d.backend = display::MakeChosen();
    d.thread = GetCurrentThreadId();
    d.queue = CurrentQueue();
    SIZE sz = d.backend->ScreenSize();
    gdi::SetScreenSize(sz.cx, sz.cy);
    if (!d.backend->Interactive()) StartInputScript();
  }
  return d;
}

// Hands changes to the back end. On the display thread; takes S().mu.
void Flush() {
  std::lock_guard lk(S().mu);
  Display& d = D();
  if (!d.backend) return;
  for (HWND h : d.changed) {
    Window* w = FindLocal(h);
    if (!w || w->parent) {
      if (d.known.erase(h)) d.backend->Destroy(Id(h));
      d.dirty.erase(h);
      continue;
    }
    display::SurfaceState st;
    st.screen = w->rect;
    st.title = w->text;
    st.visible = (w->style & WS_VISIBLE) != 0;
    st.minimized = (w->style & WS_MINIMIZE) != 0;
    st.topmost = (w->ex_style & WS_EX_TOPMOST) != 0;
    if (w->has_region) {
      st.shape = w->region;
      if (st.shape.empty()) st.shape.push_back(RECT{0, 0, 0, 0});
    }
    d.known.insert(h);
    d.backend->Update(Id(h), st);
  }
  d.changed.clear();
  if (S().cursor_shape != d.cursor) {
    d.cursor = S().cursor_shape;
    auto number = reinterpret_cast<std::uintptr_t>(d.cursor);
    HBITMAP image = nullptr;
    POINT hot{};
    if (number > 0xFFFF && CursorImage(d.cursor, &image, &hot)) {
      if (!d.backend->SetCursorImage(image, hot)) d.backend->SetCursor(0);
    } else {
      d.backend->SetCursor(static_cast<int>(number));
    }
  }
  if (d.ime_changed) {
    d.ime_changed = false;
    Window* w = FindLocal(d.ime_hwnd);
    HWND root = w ? RootOf(w) : nullptr;
    if (Window* r = FindLocal(root); r && d.known.count(root)) {
      RECT local{d.ime_rect.left - r->rect.left, d.ime_rect.top - r->rect.top, d.ime_rect.right - r->rect.left,
                 d.ime_rect.bottom - r->rect.top};
      d.backend->SetTextInputRect(Id(root), local);
    }
  }
  for (auto& [h, rc] : d.dirty) {
    Window* w = FindLocal(h);
    if (w && w->surface && d.known.count(h)) d.backend->Present(Id(h), w->surface, rc);
  }
  d.dirty.clear();
  for (HWND h : d.raise)
    if (d.known.count(h)) d.backend->Raise(Id(h));
  d.raise.clear();
}

void WakeDisplay() {
  Display& d = D();
  if (d.queue && d.thread != GetCurrentThreadId()) WakeQueue(d.queue);
}

class Sink final : public display::Sink {
 public:
  void OnEvent(const display::Event& e) override {
    HWND h = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(e.surface));
    POINT origin{};
    {
      std::lock_guard lk(S().mu);
      Window* w = FindLocal(h);
      if (!w) return;
      origin = POINT{w->rect.left, w->rect.top};
    }
    POINT at{e.x, e.y};  // mouse events come in screen coordinates
    using K = display::Event::Kind;
    switch (e.kind) {
      case K::MouseMove: input::MouseMove(at); break;
      case K::ButtonDown: input::MouseButton(e.button, true, at); break;
      case K::ButtonUp: input::MouseButton(e.button, false, at); break;
      case K::Wheel: input::Wheel(at, e.delta); break;
      case K::KeyDown: input::Key(e.vk, true); break;
      case K::KeyUp: input::Key(e.vk, false); break;
      case K::Text: input::Text(e.text); break;
      case K::Composition: input::Composition(e.text); break;
      case K::Close: PostMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0); break;
      case K::Moved:
        if (e.x != origin.x || e.y != origin.y)
          SetWindowPos(h, nullptr, e.x, e.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
      case K::Resized: {
        RECT r;
        GetWindowRect(h, &r);
        if (e.x != r.right - r.left || e.y != r.bottom - r.top)
          SetWindowPos(h, nullptr, 0, 0, e.x, e.y, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
      }
      case K::Activated: {
        // Windows that never take activation (menus, drop-down lists,
        // tooltips) leave it where it is when the screen gives them focus.
        auto ex = static_cast<DWORD>(GetWindowLongPtr(h, GWL_EXSTYLE));
        if (!(ex & WS_EX_NOACTIVATE) && IsWindowEnabled(h) && GetActiveWindow() != h) SetActiveWindow(h);
        break;
      }
      case K::Minimized:
        if (!IsIconic(h)) ShowWindow(h, SW_SHOWMINNOACTIVE);
        break;
      case K::Restored:
        if (IsIconic(h)) ShowWindow(h, SW_RESTORE);
        break;
      case K::Exposed: {
        RECT r;
        GetWindowRect(h, &r);
        SurfaceDirty(h, RECT{0, 0, r.right - r.left, r.bottom - r.top});
        break;
      }
    }
  }
};

}  // namespace

void TopLevelChanged(HWND hwnd) {
  bool here;
  {
    std::lock_guard lk(S().mu);
    Window* w = FindLocal(hwnd);
    if (w && !w->parent && !w->remote) EnsureSurface(w);
    // The back end is made for the first window that is shown, on the
    // thread that owns it: hidden windows (of workers, say) need no screen,
    // and a thread that only shows another thread's window (a request from
    // another process, say) may end at once. That owner makes it the next
    // time it looks at its queue.
    if (!D().backend) {
      if (!(w && (w->style & WS_VISIBLE))) return;
      if (w->tid != GetCurrentThreadId()) {
        D().changed.insert(hwnd);
        WakeQueue(w->queue);
        return;
      }
    }
    Display& d = Ensure();
    d.changed.insert(hwnd);
    here = d.thread == GetCurrentThreadId();
    WakeDisplay();
  }
  if (here) Flush();
}

void SurfaceDirty(HWND root, const RECT& rc) {
  {
    std::lock_guard lk(S().mu);
    if (!D().backend) return;  // nothing is shown yet
    Display& d = D();
    auto it = d.dirty.find(root);
    if (it == d.dirty.end()) {
      d.dirty[root] = rc;
    } else {
      RECT& u = it->second;
      u = RECT{std::min(u.left, rc.left), std::min(u.top, rc.top), std::max(u.right, rc.right),
               std::max(u.bottom, rc.bottom)};
    }
    WakeDisplay();
  }
  // Presented the next time the display thread looks at its queue, so that
  // the paints of one pass reach the screen together.
}

std::uint64_t PumpDisplay(DWORD tid) {
  display::Backend* b;
  {
    std::lock_guard lk(S().mu);
    Display& d = D();
    if (!d.backend) {
      // Another thread showed a window of this one: the screen starts here.
      bool mine = false;
      for (HWND h : d.changed)
        if (Window* w = FindLocal(h); w && !w->parent && w->tid == tid && (w->style & WS_VISIBLE)) mine = true;
      if (!mine) return 0;
      Ensure();
      // What was painted before there was a screen is shown as well.
      for (HWND h : d.changed)
        if (Window* w = FindLocal(h); w && !w->parent && w->surface)
          d.dirty[h] = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    }
    if (d.thread != tid) return 0;
    b = d.backend.get();
  }
  Flush();
  static Sink sink;
  int ms = b->Pump(sink);
  std::vector<std::function<void()>> work;
  {
    std::lock_guard lk(S().mu);
    work.swap(D().work);
  }
  for (auto& fn : work) fn();
  Flush();
  return ms < 0 ? 0 : GetTickCount64() + static_cast<std::uint64_t>(ms);
}

bool RunOnDisplayThread(std::function<void()> fn) {
  std::lock_guard lk(S().mu);
  Display& d = D();
  if (!d.backend || !d.queue) return false;
  d.work.push_back(std::move(fn));
  WakeQueue(d.queue);
  return true;
}

SIZE DisplayScreenSize() {
  std::lock_guard lk(S().mu);
  if (D().backend) return D().backend->ScreenSize();
  // No window has shown yet: the screen the chosen back end will use, asked once.
  static const SIZE before = display::ChosenScreenSize();
  return before;
}

void CursorChanged() {
  bool here;
  {
    std::lock_guard lk(S().mu);
    if (!D().backend) return;
    here = D().thread == GetCurrentThreadId();
    WakeDisplay();
  }
  if (here) Flush();
}

void TextInputAt(HWND hwnd, const RECT& screen) {
  bool here;
  {
    std::lock_guard lk(S().mu);
    Display& d = D();
    d.ime_hwnd = hwnd;
    d.ime_rect = screen;
    d.ime_changed = hwnd != nullptr;
    if (!d.backend || !hwnd) return;
    here = d.thread == GetCurrentThreadId();
    WakeDisplay();
  }
  if (here) Flush();
}

bool DisplayClipboardSet(const std::string& text) {
  std::lock_guard lk(S().mu);
  Display& d = D();
  if (!d.backend || d.thread != GetCurrentThreadId()) return false;
  return d.backend->SetClipboardText(text);
}

bool DisplayClipboardGet(std::string* text) {
  std::lock_guard lk(S().mu);
  Display& d = D();
  if (!d.backend || d.thread != GetCurrentThreadId()) return false;
  return d.backend->GetClipboardText(text);
}

void RaiseOnDisplay(HWND hwnd) {
  bool here;
  {
    std::lock_guard lk(S().mu);
    Display& d = D();
    if (!d.backend) return;
    d.raise.insert(hwnd);
    here = d.thread == GetCurrentThreadId();
    WakeDisplay();
  }
  if (here) Flush();
}

}  // namespace plat::win

namespace plat {

BOOL GetImeWindowRect(HWND* hwnd, RECT* screen) {
  std::lock_guard lk(win::S().mu);
  win::Display& d = win::D();
  if (!d.ime_hwnd) return FALSE;
  if (hwnd) *hwnd = d.ime_hwnd;
  if (screen) *screen = d.ime_rect;
  return TRUE;
}

std::string DisplayBackendName() {
  std::lock_guard lk(win::S().mu);
  return win::Ensure().backend->Name();
}

}  // namespace plat
