// What the programs that show windows on a real screen (under Xvfb) share:
// their start (the X display, the English resource library), failed checks
// printed and counted (the program's exit status), waits for a condition,
// colours in hex, a message pump for a while, pixel checks on a screenshot
// and input sent through the X server. Include after the window layer's headers: it brings in Xlib,
// whose macros clash with some of our names.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include "plat/display.h"
#include "plat/resource.h"
#include "plat/window.h"
#include "x_screen_shot.h"
#include <X11/extensions/XTest.h>

namespace screendemo {

inline std::atomic<int> g_failures{0};

inline void Check(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what.c_str());
    ++g_failures;
  }
}

// Tells the display layer that a user is there and makes Xlib safe for the
// program's threads (the screenshots and clicks come from a second one).
inline void PrepareScreen() {
  plat::display::DeclareInteractive();
  XInitThreads();
}

// PrepareScreen, then the X display for screenshots and input; nullptr (a
// failed check) when there is none.
inline Display* OpenScreen() {
  PrepareScreen();
  Display* d = XOpenDisplay(nullptr);
  Check(d != nullptr, "no X display");
  return d;
}

// Makes the English resource library (the skins, templates and texts) the
// resource source, and answers it; nullptr (a failed check) when it does not
// load.
inline HINSTANCE UseEnglishResources() {
  auto eng = plat::LoadResourceLibrary("QMZ_DllEng.dll");
  Check(eng.ok(), "the English resource library loads");
  if (!eng.ok()) return nullptr;
  plat::SetResourceHandle(*eng);
  return *eng;
}

// The start of a program that shows skinned windows: OpenScreen and
// UseEnglishResources; nullptr when either failed.
inline Display* StartSkinnedScreen() {
  Display* d = OpenScreen();
  return d && UseEnglishResources() ? d : nullptr;
}

// The program's end: a line when every check held, and its exit status.
inline int Finish(const char* program) {
  if (g_failures == 0) std::printf("%s: all checks passed\n", program);
  return g_failures == 0 ? 0 : 1;
}

// Polls pred every 10 ms until it holds or ms pass; whether it held.
inline bool WaitFor(const std::function<bool()>& pred, unsigned ms = 10000) {
  const std::uint64_t end = plat::GetTickCount64() + ms;
  while (plat::GetTickCount64() < end) {
    if (pred()) return true;
    plat::Sleep(10);
  }
  return pred();
}

inline std::string Hex(COLORREF c) {
  char b[16];
  std::snprintf(b, sizeof b, "%06X", c);
  return b;
}

// Serves this thread's messages for ms milliseconds; pre, when given, sees
// each message first and keeps it from dispatch by answering true.
inline void Pump(int ms, BOOL (*pre)(MSG*) = nullptr) {
  const std::uint64_t end = plat::GetTickCount64() + static_cast<std::uint64_t>(ms);
  MSG m;
  while (plat::GetTickCount64() < end) {
    while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (pre && pre(&m)) continue;
      ::TranslateMessage(&m);
      ::DispatchMessage(&m);
    }
    plat::WaitForMessage(10);
  }
}

inline void Expect(const XScreenShot& s, POINT p, COLORREF want, const std::string& what) {
  const COLORREF got = s.At(p.x, p.y);
  Check(got == want, what + " at " + std::to_string(p.x) + "," + std::to_string(p.y) + ": " + Hex(got) +
                         ", expected " + Hex(want));
}

// A left click at a screen point.
inline void ClickAt(Display* d, POINT p) {
  XTestFakeMotionEvent(d, -1, p.x, p.y, 0);
  XTestFakeButtonEvent(d, 1, True, 0);
  XTestFakeButtonEvent(d, 1, False, 0);
  XFlush(d);
}

inline void TypeKey(Display* d, KeySym key) {
  const KeyCode code = XKeysymToKeycode(d, key);
  XTestFakeKeyEvent(d, code, True, 0);
  XTestFakeKeyEvent(d, code, False, 0);
  XFlush(d);
}

}  // namespace screendemo
