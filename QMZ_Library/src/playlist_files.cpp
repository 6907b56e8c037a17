#include "playlist_files.h"
#include <cctype>
#include <fstream>
#include <optional>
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

// A file address ("file:///music/a%20b.mp3", "file://localhost/...",
// "file:/music/...", "file:///C:/Music/...") as the path it names, its
// percent escapes decoded. Nothing for any other entry, and for an address
// of another host, which stays as written.
std::optional<std::string> FileUriPath(const std::string& entry) {
  if (entry.size() < 6 || !plat::EqualsNoCaseAscii(entry.substr(0, 5), "file:")) return std::nullopt;
  std::string rest = entry.substr(5);
  if (rest.compare(0, 2, "//") == 0) {
    const size_t slash = rest.find('/', 2);
    const std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    if (!host.empty() && !plat::EqualsNoCaseAscii(host, "localhost")) return std::nullopt;
    rest = slash == std::string::npos ? "/" : rest.substr(slash);
  }
  if (rest.empty() || rest[0] != '/') return std::nullopt;
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    const int hi = i + 2 < rest.size() && rest[i] == '%' ? plat::HexDigitValue(rest[i + 1]) : -1;
    const int lo = hi >= 0 ? plat::HexDigitValue(rest[i + 2]) : -1;
    if (lo >= 0) {
      path.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      path.push_back(rest[i]);
    }
  }
  // "/C:/Music/a.mp3": a path with a drive letter, as Windows players write them.
  if (path.size() >= 3 && path[0] == '/' && std::isalpha(static_cast<unsigned char>(path[1])) && path[2] == ':')
    path.erase(0, 1);
  return path;
}

std::string ListFolder(const char* path) {
  std::string folder = plat::Parent(plat::Absolute(path));
  return folder.empty() ? "/" : folder;
}

}  // namespace

std::string ResolvePlaylistEntry(const std::string& folder, const std::string& entry) {
  // Many players write their entries as file addresses: absolute paths of
  // this system, or of a drive when they name one.
  if (const std::optional<std::string> path = FileUriPath(TrimBlanks(entry))) {
    if (path->size() >= 2 && (*path)[1] == ':') {
      auto local = plat::FromWindows(*path);
      return local ? plat::Normalize(*local) : *path;
    }
    return plat::Normalize(*path);
  }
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
