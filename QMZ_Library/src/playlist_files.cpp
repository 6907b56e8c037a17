#include "playlist_files.h"
#include <cctype>
#include <fstream>
#include "plat/path.h"
#include "plat/text.h"

namespace QMZ::Library {

namespace {

std::string TrimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// Lists written on older systems carry their text in the Korean code page;
// a line that is not UTF-8 is taken as such when it converts.
std::string LineText(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (plat::IsValidUtf8(line)) return line;
  auto utf8 = plat::Cp949ToUtf8(line);
  return utf8 ? *utf8 : line;
}

// Reads whole lines of any length; a UTF-8 byte-order mark at the start is dropped.
class LineReader {
 public:
  explicit LineReader(const char* path) : in_(path, std::ios::binary) {}
  bool ok() const { return in_.is_open(); }
  bool Next(std::string& line) {
    if (!std::getline(in_, line)) return false;
    if (first_) {
      first_ = false;
      if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    }
    line = LineText(std::move(line));
    return true;
  }

 private:
  std::ifstream in_;
  bool first_ = true;
};

std::string ListFolder(const char* path) {
  std::string folder = plat::Parent(plat::Absolute(path));
  return folder.empty() ? "/" : folder;
}

}  // namespace

std::string ResolvePlaylistEntry(const std::string& folder, const std::string& entry) {
  std::string e = entry;
  for (char& c : e)
    if (c == '\\') c = '/';
  e = TrimBlanks(e);
  if (e.empty()) return e;
  if (e.size() >= 2 && std::isalpha(static_cast<unsigned char>(e[0])) && e[1] == ':') {
    auto local = plat::FromWindows(e);
    return local ? plat::Normalize(*local) : TrimBlanks(entry);
  }
  // Network paths and addresses (http://...) stay as written.
  if (e.compare(0, 2, "//") == 0 || e.find("://") != std::string::npos) return TrimBlanks(entry);
  // A list kept on a drive (a player) names files on that drive: a rooted
  // entry starts at the drive's root, and ".." never climbs above it.
  if (auto win = plat::ToWindows(folder); win && win->size() >= 2 && (*win)[1] == ':') {
    const std::string on_drive = e[0] == '/' ? win->substr(0, 2) + e : *win + "/" + e;
    if (auto local = plat::FromWindows(on_drive)) return plat::Normalize(*local);
  }
  if (e[0] == '/') return plat::Normalize(e);
  return plat::Normalize(folder + "/" + e);
}

unsigned ReadPlaylistLines(const char* path, std::vector<std::string>& list) {
  if (!path || !*path) return 0;
  LineReader in(path);
  if (!in.ok()) return 0;
  const std::string folder = ListFolder(path);
  std::string line;
  while (in.Next(line)) {
    line = TrimBlanks(line);
    if (line.empty() || line[0] == '#') continue;
    list.push_back(ResolvePlaylistEntry(folder, line));
  }
  return static_cast<unsigned>(list.size());
}

unsigned ReadM3uFile(const char* path, std::vector<std::string>& list) {
  list.clear();
  return ReadPlaylistLines(path, list);
}

unsigned ReadPlsFile(const char* path, std::vector<std::string>& list) {
  list.clear();
  if (!path || !*path) return 0;
  LineReader in(path);
  if (!in.ok()) return 0;
  const std::string folder = ListFolder(path);
  std::string line;
  while (in.Next(line)) {
    // The key ends at the first "="; the value keeps any further ones.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = plat::ToLowerAscii(line.substr(0, eq));
    if (key.find("file") == std::string::npos) continue;
    const std::string value = TrimBlanks(line.substr(eq + 1));
    if (!value.empty()) list.push_back(ResolvePlaylistEntry(folder, value));
  }
  return static_cast<unsigned>(list.size());
}

}  // namespace QMZ::Library
