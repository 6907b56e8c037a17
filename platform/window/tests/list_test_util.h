// Helpers of the list, header and tree tests: pumping until painted,
// points on the screen, scripted clicks and drags, and pixels.
#pragma once
#include "plat/gdi_surface.h"
#include "plat/window_input.h"
#include "plat/winsys.h"
#include "test_util.h"

namespace wintest {

// Dispatches until no window of the thread waits to be painted.
inline void Settle() {
  PumpUntil([] {
    MSG m;
    return !plat::PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE);
  });
}

inline POINT ScreenOf(HWND w, int x, int y) {
  POINT p{x, y};
  plat::ClientToScreen(w, &p);
  return p;
}

inline void ClickAt(HWND w, int x, int y, int button = 0) {
  plat::input::Click(ScreenOf(w, x, y), button);
  PumpPending();
}

// A press at (x, y) of w, moves in steps to (x2, y2) of w2, a release there.
inline void DragFromTo(HWND w, int x, int y, HWND w2, int x2, int y2, int steps = 4) {
  POINT a = ScreenOf(w, x, y), b = ScreenOf(w2, x2, y2);
  plat::input::MouseMove(a);
  plat::input::MouseButton(0, true, a);
  for (int i = 1; i <= steps; ++i)
    plat::input::MouseMove(POINT{a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps});
  plat::input::MouseButton(0, false, b);
  PumpPending();
}

// The colour shown at (x, y) of w once everything is painted.
inline COLORREF Pixel(HWND w, int x, int y) {
  Settle();
  HWND top = plat::GetAncestor(w, GA_ROOT);
  POINT p = ScreenOf(w, x, y);
  RECT wr;
  plat::GetWindowRect(top, &wr);
  return plat::gdi::BitmapPixel(plat::GetWindowSurface(top), p.x - wr.left, p.y - wr.top);
}

}  // namespace wintest

#include <atomic>
#include <functional>
#include <thread>

namespace wintest {

// Runs a script of input on a thread of its own while this thread pumps,
// so that a handler waiting for input (a drag being detected, a modal
// loop) gets it as it would from the user. The script waits for states with
// WaitFor (up to ms); true when it ran to its end in time.
class InputScript {
 public:
  explicit InputScript(std::function<void(InputScript&)> body) : body_(std::move(body)) {}
  bool Run(DWORD ms = 10000) {
    std::thread t([this] {
      body_(*this);
      done_ = true;
    });
    bool ok = PumpUntil([this] { return done_.load(); }, ms);
    failed_ = failed_ || !ok;
    if (!ok) abandon_ = true;
    t.join();
    PumpPending();
    return !failed_;
  }
  // Waits until pred holds (asked every millisecond), up to ms.
  void WaitFor(const std::function<bool()>& pred, DWORD ms = 5000) {
    std::uint64_t end = plat::GetTickCount64() + ms;
    while (!abandon_ && !pred()) {
      if (plat::GetTickCount64() > end) {
        failed_ = true;
        return;
      }
      plat::Sleep(1);
    }
  }

 private:
  std::function<void(InputScript&)> body_;
  std::atomic<bool> done_{false}, abandon_{false}, failed_{false};
};

}  // namespace wintest
