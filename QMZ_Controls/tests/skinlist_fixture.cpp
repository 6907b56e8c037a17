/*
 * Drives real windows from a test: it feeds mouse input in, pumps the thread's messages and reads
 * pixels back. The input helpers take a screen point, which ScreenOf makes from window
 * coordinates, and pump before they return, so messages posted in response have been dispatched by
 * then. Host is a parent window that logs commands, scrolls and messages from WM_USER up for later
 * lookup.
 */
#include "skinlist_fixture.h"
#include "plat/gdi_surface.h"
#include "plat/resource.h"
#include "plat/thread.h"
#include "plat/window_input.h"

namespace sltest {

bool LoadEnglish() {
  // The static runs the load once a process; a failure is remembered too and not tried again.
  static bool loaded = [] {
    auto eng = plat::LoadResourceLibrary("QMZ_DllEng.dll");
    if (!eng) return false;
    plat::SetResourceHandle(*eng);
    return true;
  }();
  return loaded;
}

namespace {
void DispatchOne(MSG& m) {
  if (!AfxPreTranslateMessage(&m)) {
    ::TranslateMessage(&m);
    ::DispatchMessage(&m);
  }
}
}  // namespace

bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
  std::uint64_t end = plat::GetTickCount64() + ms;
  MSG m;
  for (;;) {
    while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      DispatchOne(m);
      // Tested after each message, so the pump stops as soon as the condition holds and leaves
      // later messages queued.
      if (done()) return true;
    }
    if (done()) return true;
    if (plat::GetTickCount64() >= end) return false;
    plat::WaitForMessage(5);
  }
}

void Pump() {
  MSG m;
  while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchOne(m);
  // Temporary CWnd objects from FromHandle die here, so a test must not keep such a pointer across
  // a pump.
  CWnd::DeleteTempMap();
}

void PumpFor(DWORD ms) {
  PumpUntil([] { return false; }, ms);
  CWnd::DeleteTempMap();
}

Host::Host(int x, int y, int w, int h) : brush_(CreateSolidBrush(RGB(255, 255, 255))) {
  CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS, nullptr, brush_), "host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, x, y,
           w, h, nullptr, nullptr);
}

Host::~Host() {
  DestroyWindow();
  DeleteObject(brush_);
}

LRESULT Host::WindowProc(UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_COMMAND || message == WM_HSCROLL || message == WM_VSCROLL || message >= WM_USER)
    log.push_back({message, wp, lp});
  return CWnd::WindowProc(message, wp, lp);
}

std::vector<Logged> Host::Of(UINT msg) const { return Between(msg, msg); }

std::vector<Logged> Host::Between(UINT first, UINT last) const {
  std::vector<Logged> out;
  for (const Logged& l : log)
    if (l.msg >= first && l.msg <= last) out.push_back(l);
  return out;
}

POINT ScreenOf(HWND w, int x, int y, bool whole_window) {
  if (whole_window) {
    RECT r{};
    ::GetWindowRect(w, &r);
    return POINT{r.left + x, r.top + y};
  }
  POINT p{x, y};
  ::ClientToScreen(w, &p);
  return p;
}

COLORREF ColorAt(HWND w, int x, int y, bool whole_window) {
  HWND root = ::GetAncestor(w, GA_ROOT);
  POINT p = ScreenOf(w, x, y, whole_window);
  RECT rr{};
  ::GetWindowRect(root, &rr);
  // The surface belongs to the root window, so the screen point is taken relative to the root's
  // corner.
  return plat::gdi::BitmapPixel(::GetWindowSurface(root), p.x - rr.left, p.y - rr.top);
}

void MoveTo(POINT s) {
  plat::input::MouseMove(s);
  Pump();
}

void Press(POINT s) {
  plat::input::MouseMove(s);
  plat::input::MouseButton(0, true, s);
  Pump();
}

void Release(POINT s) {
  plat::input::MouseButton(0, false, s);
  Pump();
}

void Wheel(POINT s, int delta) {
  plat::input::MouseMove(s);
  plat::input::Wheel(s, delta);
  Pump();
}

}  // namespace sltest
