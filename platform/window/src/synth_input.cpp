// Input made by the program as if the user made it (mouse_event,
// keybd_event): handed to the same way in as the display's input.
#include "plat/window_input.h"
#include "plat/winsys.h"
#include "state.h"

namespace plat {

void mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD data, ULONG_PTR) {
  POINT p;
  GetCursorPos(&p);
  if (flags & MOUSEEVENTF_MOVE) {
    if (flags & MOUSEEVENTF_ABSOLUTE) {
      SIZE s = win::DisplayScreenSize();
      p.x = static_cast<LONG>((static_cast<long long>(dx) * s.cx) / 65536);
      p.y = static_cast<LONG>((static_cast<long long>(dy) * s.cy) / 65536);
    } else {
      p.x += static_cast<int>(dx);
      p.y += static_cast<int>(dy);
    }
    input::MouseMove(p);
  }
  if (flags & MOUSEEVENTF_LEFTDOWN) input::MouseButton(0, true, p);
  if (flags & MOUSEEVENTF_LEFTUP) input::MouseButton(0, false, p);
  if (flags & MOUSEEVENTF_RIGHTDOWN) input::MouseButton(1, true, p);
  if (flags & MOUSEEVENTF_RIGHTUP) input::MouseButton(1, false, p);
  if (flags & MOUSEEVENTF_MIDDLEDOWN) input::MouseButton(2, true, p);
  if (flags & MOUSEEVENTF_MIDDLEUP) input::MouseButton(2, false, p);
  if (flags & MOUSEEVENTF_WHEEL) input::Wheel(p, static_cast<int>(static_cast<std::int32_t>(data)));
}

void keybd_event(BYTE vk, BYTE, DWORD flags, ULONG_PTR) { input::Key(vk, !(flags & KEYEVENTF_KEYUP)); }

}  // namespace plat
