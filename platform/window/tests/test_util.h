// Helpers for the window-layer tests: a window class whose procedure hands
// each message to a per-window handler and logs it, and a bounded pump.
#pragma once
#include <gtest/gtest.h>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include "plat/thread.h"
#include "plat/window.h"

namespace wintest {

struct Logged {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

// Behaviour of one test window. handle answers a message or leaves it to
// DefWindowProc (std::nullopt). Every message is logged.
struct Handler {
  std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> handle;
  std::mutex m;
  std::vector<Logged> log;

  std::vector<UINT> Messages(std::initializer_list<UINT> only) {
    std::lock_guard lk(m);
    std::vector<UINT> out;
    for (auto& l : log)
      for (UINT o : only)
        if (l.msg == o) out.push_back(l.msg);
    return out;
  }
  std::vector<Logged> Of(UINT msg) {
    std::lock_guard lk(m);
    std::vector<Logged> out;
    for (auto& l : log)
      if (l.msg == msg) out.push_back(l);
    return out;
  }
  void Clear() {
    std::lock_guard lk(m);
    log.clear();
  }
};

inline LRESULT TestProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
    plat::SetWindowLongPtr(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* hd = reinterpret_cast<Handler*>(plat::GetWindowLongPtr(h, GWLP_USERDATA));
  if (hd) {
    {
      std::lock_guard lk(hd->m);
      hd->log.push_back({h, msg, wp, lp});
    }
    if (hd->handle)
      if (auto r = hd->handle(h, msg, wp, lp)) return *r;
  }
  return plat::DefWindowProc(h, msg, wp, lp);
}

// Registers the test class once per process (class styles: CS_DBLCLKS).
inline const char* TestClass() {
  static bool done = [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = TestProc;
    wc.cbWndExtra = 16;
    wc.lpszClassName = "QmzTestWindow";
    return plat::RegisterClassEx(&wc) != 0;
  }();
  EXPECT_TRUE(done);
  return "QmzTestWindow";
}

inline HWND Make(Handler* h, DWORD style, int x, int y, int cx, int cy, HWND parent = nullptr, int id = 0,
                 DWORD ex = 0, const char* title = "") {
  return plat::CreateWindowEx(ex, TestClass(), title, style, x, y, cx, cy, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, h);
}

// Dispatches messages of the calling thread until done() or ms pass.
inline bool PumpUntil(const std::function<bool()>& done, DWORD ms = 5000) {
  std::uint64_t end = plat::GetTickCount64() + ms;
  MSG m;
  for (;;) {
    while (plat::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      plat::TranslateMessage(&m);
      plat::DispatchMessage(&m);
      if (done()) return true;
    }
    if (done()) return true;
    if (plat::GetTickCount64() >= end) return false;
    plat::WaitForMessage(20);
  }
}

// Dispatches whatever is waiting now (no timers that are not yet due).
inline void PumpPending() {
  MSG m;
  while (plat::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    plat::TranslateMessage(&m);
    plat::DispatchMessage(&m);
  }
}

}  // namespace wintest
