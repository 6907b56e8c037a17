// The support libraries the player-access library loads at run time from
// the program's folder: the photo copier (by ordinal) and the playlist
// pruner (by name). Each is loaded once and kept for the process.
#pragma once
#include <string>
#include "plat/winuser.h"

namespace QMZ::Device {

struct HoistpixFunctions {
  int (*scan)(HWND, const char*, const char*, const char*, int);  // ordinal 1
  int (*cancel)();                                                // ordinal 2
  HANDLE (*start)();                                              // ordinal 3
};
// Null when the library or one of its ordinals is missing.
const HoistpixFunctions* Hoistpix();

// UpdatePL of the pruner on a player folder ("E:\MUSIC\PLAYLIST"); nothing
// when the library is missing.
void CallUpdatePL(const std::string& folder);

}  // namespace QMZ::Device
