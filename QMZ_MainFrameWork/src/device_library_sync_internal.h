// Helpers shared by the song-database sync's files.
#pragma once
#include <string>
#include <string_view>

#include "plat/types.h"

namespace QMZ::Main {

// "\\" folded to "\" throughout.
std::string FoldBackslashes(std::string path);
// A text of the language library.
std::string ResText(UINT id);
// Whether a file name ends in a song extension (mp3, wav, wma, asf, ogg; any
// case; trailing blanks ignored).
bool IsSongName(std::string_view name);

}  // namespace QMZ::Main
