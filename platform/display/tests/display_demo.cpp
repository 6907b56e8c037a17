// A skinned window on a real X screen through the SDL back end, checked by
// screenshots of the screen and by input sent through the X server.
//   display_demo <screenshot.png>
// With QMZ_DEMO_SHOW_FROM_THREAD set, a short-lived thread shows the window.
// Run it under Xvfb (black root window) with QMZ_DISPLAY=sdl. It exits 0
// when every check holds and prints each failed check otherwise.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>
#include "plat/display.h"
#include "plat/gdi.h"
#include "plat/gdi_surface.h"
#include "plat/thread.h"
#include "plat/window.h"
// Last: Xlib defines macros (Status, ...) that would clash with our names.
#include "screen_demo.h"

namespace {

using screendemo::Check;
using screendemo::Hex;
using screendemo::Pump;

constexpr COLORREF kTitle = RGB(30, 60, 120);
constexpr COLORREF kBody = RGB(220, 230, 240);
constexpr COLORREF kClose = RGB(200, 30, 30);
constexpr int kW = 240, kH = 160;

std::vector<MSG> g_seen;

void Fill(HDC dc, RECT r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

LRESULT SkinProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      Fill(dc, RECT{0, 0, kW, 24}, kTitle);
      Fill(dc, RECT{0, 24, kW, kH}, kBody);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(255, 255, 255));
      TextOut(dc, 12, 4, "Quil Studio", 11);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_NCHITTEST: {
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ScreenToClient(w, &p);
      return p.y < 24 ? HTCAPTION : HTCLIENT;
    }
    case WM_LBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_CHAR:
      g_seen.push_back(MSG{w, m, wp, lp, 0, {}});
      return 0;
  }
  return DefWindowProc(w, m, wp, lp);
}

LRESULT CloseProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT rc;
    GetClientRect(w, &rc);
    Fill(dc, rc, kClose);
    EndPaint(w, &ps);
    return 0;
  }
  return DefWindowProc(w, m, wp, lp);
}

using Shot = XScreenShot;

void Expect(const Shot& s, int x, int y, COLORREF want, const char* what) {
  COLORREF got = s.At(x, y);
  Check(got == want, std::string(what) + " at " + std::to_string(x) + "," + std::to_string(y) + ": " + Hex(got) +
                         ", expected " + Hex(want));
}

}  // namespace

int main(int argc, char** argv) {
  std::string shot = argc > 1 ? argv[1] : "screenshot.png";
  Display* xd = screendemo::OpenScreen();
  if (!xd) return 1;
  WNDCLASSEX wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = SkinProc;
  wc.lpszClassName = "QmzSkinDemo";
  RegisterClassEx(&wc);
  wc.lpfnWndProc = CloseProc;
  wc.lpszClassName = "QmzSkinClose";
  RegisterClassEx(&wc);

  HWND w = CreateWindowEx(0, "QmzSkinDemo", "Quil Studio", WS_POPUP, 100, 80, kW, kH, nullptr, nullptr, nullptr, nullptr);
  CreateWindowEx(0, "QmzSkinClose", "", WS_CHILD | WS_VISIBLE, kW - 20, 4, 16, 16, w, nullptr, nullptr, nullptr);
  // Cut corners: a skinned window is shaped by its region.
  HRGN rgn = CreateRectRgn(8, 0, kW - 8, kH);
  HRGN mid = CreateRectRgn(0, 8, kW, kH - 8);
  CombineRgn(rgn, rgn, mid, RGN_OR);
  DeleteObject(mid);
  if (!std::getenv("QMZ_DEMO_NO_SHAPE")) SetWindowRgn(w, rgn, FALSE);
  if (std::getenv("QMZ_DEMO_SHOW_FROM_THREAD")) {
    // Another thread shows the window and ends (as a request from another
    // process does); the screen must stay with the window's own thread.
    std::atomic<bool> shown{false};
    std::thread other([&] {
      ShowWindow(w, SW_SHOW);
      shown = true;
    });
    std::uint64_t end = plat::GetTickCount64() + 5000;
    while (!shown && plat::GetTickCount64() < end) Pump(10);
    other.join();
  } else {
    ShowWindow(w, SW_SHOW);
  }
  UpdateWindow(w);
  Pump(800);
  Check(DisplayBackendName() == "sdl", "the SDL back end is in use (got " + DisplayBackendName() + ")");

  Shot s;
  s.Grab(xd);
  s.Save(shot);
  Expect(s, 100 + 120, 80 + 80, kBody, "body");
  Expect(s, 100 + 150, 80 + 12, kTitle, "title strip");
  Expect(s, 100 + kW - 12, 80 + 12, kClose, "close button (a child window)");
  Expect(s, 100 + 2, 80 + 2, RGB(0, 0, 0), "cut corner (outside the region)");
  Expect(s, 100 + kW - 3, 80 + kH - 3, RGB(0, 0, 0), "cut corner (outside the region)");
  Expect(s, 100 + 9, 80 + 2, kTitle, "inside the region beside the corner");
  Expect(s, 90, 70, RGB(0, 0, 0), "outside the window");

  // Input through the X server: a click and a key reach the window.
  XTestFakeMotionEvent(xd, -1, 100 + 60, 80 + 100, 0);
  XTestFakeButtonEvent(xd, 1, True, 0);
  XTestFakeButtonEvent(xd, 1, False, 0);
  KeyCode q = XKeysymToKeycode(xd, XK_q);
  XTestFakeKeyEvent(xd, q, True, 0);
  XTestFakeKeyEvent(xd, q, False, 0);
  XFlush(xd);
  Pump(500);
  bool clicked = false, key = false, ch = false;
  for (const MSG& m : g_seen) {
    if (m.message == WM_LBUTTONDOWN && GET_X_LPARAM(m.lParam) == 60 && GET_Y_LPARAM(m.lParam) == 100) clicked = true;
    if (m.message == WM_KEYDOWN && m.wParam == 'Q') key = true;
    if (m.message == WM_CHAR && m.wParam == 'q') ch = true;
  }
  Check(clicked, "a click at client 60,100 arrived as WM_LBUTTONDOWN");
  Check(key, "the Q key arrived as WM_KEYDOWN");
  Check(ch, "the text q arrived as WM_CHAR");

  // Dragging by the title strip moves the window on the screen. The drag
  // runs a modal loop on this thread, so another thread (with its own
  // connection to the X server) moves the mouse.
  std::thread hand([] {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    XTestFakeMotionEvent(d, -1, 100 + 50, 80 + 10, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XFlush(d);
    plat::Sleep(200);
    for (int i = 1; i <= 4; ++i) {
      XTestFakeMotionEvent(d, -1, 100 + 50 + 20 * i, 80 + 10 + 15 * i, 0);
      XFlush(d);
      plat::Sleep(100);
    }
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
    XCloseDisplay(d);
  });
  Pump(1200);
  hand.join();
  Pump(200);
  RECT r;
  GetWindowRect(w, &r);
  Check(r.left == 180 && r.top == 140,
        "the drag moved the window to 180,140 (it is at " + std::to_string(r.left) + "," + std::to_string(r.top) + ")");

  // Moves made by the program reach the screen.
  SetWindowPos(w, nullptr, 300, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  Pump(500);
  s.Grab(xd);
  Expect(s, 300 + 120, 250 + 80, kBody, "body after the move");
  Expect(s, 180 + 20, 140 + 100, RGB(0, 0, 0), "the old place after the move");
  s.Save(shot.substr(0, shot.rfind('.')) + "-moved.png");

  DestroyWindow(w);
  Pump(100);
  XCloseDisplay(xd);
  return screendemo::Finish("display_demo");
}
