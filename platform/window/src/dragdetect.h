// The wait after a press that tells a click from a drag (DragDetect), for
// the list and tree views and for DragDetect itself.
#pragma once
#include "plat/winuser.h"

namespace plat::win {

// With the mouse captured by hwnd, takes mouse and key messages from the
// queue until the pointer leaves the drag rectangle around screen (true),
// or up_msg arrives, Escape is pressed or the capture is lost (false). The
// capture ends either way.
bool WaitForDrag(HWND hwnd, POINT screen, UINT up_msg);

}  // namespace plat::win
