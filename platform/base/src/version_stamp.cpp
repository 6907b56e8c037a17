/*
 * Finds a version number embedded in a file's bytes after a text marker, and finds the path of the
 * running program.
 */
#include "plat/version_stamp.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "plat/file.h"

namespace plat {

namespace {
constexpr char kStampMarker[] = "QMZ-FILE-VERSION ";
}

Result<FileVersion> ReadVersionStamp(std::string_view path) {
  auto bytes = ReadFile(path);
  if (!bytes) return bytes.take_error();
  // The marker may also occur without a number, as this program's own constant does, so the search
  // goes on until four numbers follow it.
  for (std::size_t at = bytes->find(kStampMarker); at != std::string::npos;
       at = bytes->find(kStampMarker, at + 1)) {
    const std::string tail = bytes->substr(at + sizeof kStampMarker - 1, 64);
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Five digits still allow 70000, hence the separate check against 16 bits.
    if (std::sscanf(tail.c_str(), "%5u.%5u.%5u.%5u", &a, &b, &c, &d) == 4 && a <= 0xFFFF && b <= 0xFFFF &&
        c <= 0xFFFF && d <= 0xFFFF)
      return FileVersion{static_cast<WORD>(a), static_cast<WORD>(b), static_cast<WORD>(c), static_cast<WORD>(d)};
  }
  return MakeError(ERROR_INVALID_DATA, "'" + std::string(path) + "' carries no version stamp");
}

std::string RunningProgramPath() {
  char buf[4096];
  // readlink adds no terminator, so the length comes from n.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace plat
