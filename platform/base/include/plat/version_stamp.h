// The version stamp the build puts into every library and program of the
// suite: the text "QMZ-FILE-VERSION a.b.c.d" kept in the file. Stateless; any
// thread.
#pragma once
#include <array>
#include <string_view>
#include "plat/result.h"
#include "plat/types.h"

namespace plat {

using FileVersion = std::array<WORD, 4>;

// The first well-formed stamp in the file. ERROR_FILE_NOT_FOUND and the
// like when the file cannot be read; ERROR_INVALID_DATA when it carries no
// stamp (the marker text alone, as in the reader's own code, does not count).
Result<FileVersion> ReadVersionStamp(std::string_view path);

// The path of the running program's file (/proc/self/exe).
std::string RunningProgramPath();

}  // namespace plat
