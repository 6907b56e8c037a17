// Shared pieces of the scroll-bar and list tests: the English resource
// library, a framework top-level window that records what its children
// tell it, pumps that pre-translate as the framework's loops do, scripted
// mouse input at window points, and pixels of what a window shows.
#pragma once
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "plat/framework.h"

namespace sltest {

// Makes the English library the current resource library (once).
bool LoadEnglish();

// Dispatches messages (pre-translated) until done() or ms pass.
bool PumpUntil(const std::function<bool()>& done, DWORD ms = 5000);
// Dispatches what is waiting now (paints included, no timers not yet due).
void Pump();
// Dispatches for ms milliseconds (timers included).
void PumpFor(DWORD ms);

struct Logged {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

// A visible framework popup window that logs WM_HSCROLL, WM_VSCROLL,
// WM_COMMAND and every message at or above WM_USER (posted ones when they
// are dispatched), in order.
class Host : public CWnd {
 public:
  explicit Host(int x = 50, int y = 50, int w = 600, int h = 400);
  ~Host() override;
  std::vector<Logged> log;
  std::vector<Logged> Of(UINT msg) const;
  // The logged messages in the range [first, last], in order.
  std::vector<Logged> Between(UINT first, UINT last) const;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp) override;

 private:
  HBRUSH brush_;
};

// The colour at a point of the window (client coordinates, or window
// coordinates with whole_window) as its top-level window's surface holds it.
COLORREF ColorAt(HWND w, int x, int y, bool whole_window = false);
POINT ScreenOf(HWND w, int x, int y, bool whole_window = false);

// Mouse input at a screen point; each pumps afterwards.
void MoveTo(POINT screen);
void Press(POINT screen);
void Release(POINT screen);
void Wheel(POINT screen, int delta);

}  // namespace sltest
