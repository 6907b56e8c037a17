// The way in for input. The display back ends deliver what the user does
// through these calls; tests script input with them. Points are in screen
// coordinates. Any thread may call them: the messages they make are posted
// to the queue of the window that gets them (the capture window, else the
// window under the mouse for mouse input; the focus window, else the active
// window for keys and text).
#pragma once
#include <string_view>
#include "plat/winuser.h"

namespace plat::input {

void MouseMove(POINT screen);
// button: 0 left, 1 right, 2 middle.
void MouseButton(int button, bool down, POINT screen);
// A move to the point, then a press and a release there.
void Click(POINT screen, int button = 0);
// delta in WHEEL_DELTA units (120 a notch; positive: away from the user).
void Wheel(POINT screen, int delta);
// A virtual key going down or up (VK_*; letters and digits are their ASCII
// capitals and digits).
void Key(UINT vk, bool down);
// Text the user typed or composed, as UTF-8: one WM_CHAR per code point.
void Text(std::string_view utf8);

}  // namespace plat::input
