/*
 * Turns mountinfo text into MountEntry records: the text is cut at newlines, each line is split at
 * spaces, and only then are the path and name fields unescaped, so an encoded space cannot break a
 * field in two. ReadMountTable feeds the file named by MountInfoPath through this parser and gives
 * an empty table when the file cannot be read.
 */
#include "mount_table.h"

#include <cstdio>
#include <cstdlib>

#include "plat/file.h"

namespace plat::device {

namespace {

std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // The first digit stops at 3 so that the value fits one byte: "\040" gives 0*64 + 4*8 + 0 =
    // 32, a space. A backslash without three such digits after it is copied as it stands.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' &&
        s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const auto f = Fields(text.substr(pos, end - pos));
    pos = end + 1;
    // id parent major:minor root mount-point options [optional...] - type source super
    size_t dash = 0;
    // The number of optional fields varies, so the separator is searched for from index 6, the
    // first place it can stand; dash stays 0 when there is none.
    for (size_t i = 6; i < f.size(); ++i)
      if (f[i] == "-") {
        dash = i;
        break;
      }
    if (dash == 0 || dash + 1 >= f.size()) continue;
    MountEntry e;
    const std::string dev(f[2]);
    if (std::sscanf(dev.c_str(), "%u:%u", &e.major, &e.minor) != 2) continue;
    e.root = Unescape(f[3]);
    e.mount_point = Unescape(f[4]);
    e.fs_type = Unescape(f[dash + 1]);
    if (dash + 2 < f.size()) e.source = Unescape(f[dash + 2]);
    out.push_back(std::move(e));
  }
  return out;
}

std::string MountInfoPath() {
  const char* v = std::getenv("QMZ_DEVICE_MOUNTINFO");
  return v && *v ? std::string(v) : std::string("/proc/self/mountinfo");
}

std::vector<MountEntry> ReadMountTable() {
  auto text = plat::ReadFile(MountInfoPath());
  if (!text) return {};
  return ParseMountInfo(*text);
}

}  // namespace plat::device
