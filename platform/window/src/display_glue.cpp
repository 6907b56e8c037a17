// Where the window layer meets the display. Without a display back end the
// top-level windows live only in memory.
#include "state.h"

namespace plat::win {

void TopLevelChanged(HWND) {}
std::uint64_t PumpDisplay(DWORD) { return 0; }
void RaiseOnDisplay(HWND) {}
LRESULT EraseBackground(HWND, HDC) { return 0; }
LRESULT DefaultControlColor(UINT, HDC) { return 0; }

}  // namespace plat::win
