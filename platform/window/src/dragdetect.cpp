// Drag detection: a small modal loop over the mouse and key messages.
#include "dragdetect.h"
#include <algorithm>
#include <cstdlib>
#include "plat/thread.h"
#include "plat/listview.h"
#include "plat/window.h"
#include "plat/winsys.h"

namespace plat::win {

bool WaitForDrag(HWND hwnd, POINT screen, UINT up_msg) {
  int half_x = std::max(1, GetSystemMetrics(SM_CXDRAG) / 2);
  int half_y = std::max(1, GetSystemMetrics(SM_CYDRAG) / 2);
  SetCapture(hwnd);
  auto done = [&](bool dragged) {
    if (GetCapture() == hwnd) ReleaseCapture();
    return dragged;
  };
  for (;;) {
    if (GetCapture() != hwnd || !IsWindow(hwnd)) return done(false);
    MSG m;
    bool any = false;
    while (PeekMessage(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
      any = true;
      if (m.message == up_msg) return done(false);
      if (m.message == WM_MOUSEMOVE) {
        POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
        ClientToScreen(m.hwnd, &p);
        if (std::abs(p.x - screen.x) > half_x || std::abs(p.y - screen.y) > half_y) return done(true);
      }
      if (GetCapture() != hwnd) return done(false);
    }
    while (PeekMessage(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
      any = true;
      if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) return done(false);
    }
    if (any) continue;
    // Other messages stay queued (they are not this loop's business); while
    // some wait, WaitMessage would not block, so the loop naps instead.
    if (PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) Sleep(2);
    else WaitMessage();
  }
}

}  // namespace plat::win

namespace plat {

BOOL DragDetect(HWND hwnd, POINT pt) { return win::WaitForDrag(hwnd, pt, WM_LBUTTONUP) ? TRUE : FALSE; }

}  // namespace plat
