/*
 * Translates between drive-letter paths and paths of this system, and takes paths apart or puts
 * them together. A table guarded by a mutex maps each drive letter to a folder; FromWindows and
 * ToWindows consult it, and the rest is plain text work that does not look at the disk. Normalize
 * is the base of the comparisons: two paths are compared only after "." and ".." and doubled
 * slashes are gone. Backslashes count as separators only in some functions, so a Windows path
 * should go through FromWindows first.
 */
#include "plat/path.h"

#include <unistd.h>

#include <cctype>
#include <map>
#include <mutex>
#include <vector>

namespace plat {

namespace {

// Held for each use of Drives(). It is not recursive, so code holding it must not call
// DriveFolder.
std::mutex g_drive_mutex;
std::map<char, std::string>& Drives() {
  static auto* drives = new std::map<char, std::string>();  // never destroyed: used from any thread until exit
  return *drives;
}

bool IsSep(char c) { return c == '/' || c == '\\'; }

bool HasDrive(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]));
}

}  // namespace

void SetDrive(char letter, std::string folder) {
  std::lock_guard lock(g_drive_mutex);
  // Letters are stored in upper case, so "c" and "C" name the same drive.
  Drives()[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] = std::move(folder);
}

void RemoveDrive(char letter) {
  std::lock_guard lock(g_drive_mutex);
  Drives().erase(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
}

// Returns a copy, which stays valid if another thread changes the table.
std::optional<std::string> DriveFolder(char letter) {
  std::lock_guard lock(g_drive_mutex);
  auto it = Drives().find(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
  if (it == Drives().end()) return std::nullopt;
  return it->second;
}

// Without a drive letter only the slashes are turned. An unmapped drive or a path starting with
// two separators gives nullopt.
std::optional<std::string> FromWindows(std::string_view path) {
  if (path.size() >= 2 && IsSep(path[0]) && IsSep(path[1])) return std::nullopt;  // UNC
  std::string rest;
  std::string base;
  if (HasDrive(path)) {
    auto folder = DriveFolder(path[0]);
    if (!folder) return std::nullopt;
    base = *folder;
    path.remove_prefix(2);
  }
  rest.reserve(path.size());
  for (char c : path) rest += (c == '\\') ? '/' : c;
  if (base.empty()) return rest;
  // Resolved against the drive's root, as the drive itself would: ".." stops
  // there, so no path on a drive leads out of the drive's folder.
  rest = Normalize("/" + rest);
  // With C mapped to /srv/c, "C:\a\..\..\b" normalizes to "/b" and gives "/srv/c/b". The leading
  // slash is cut because Join would otherwise take the second path alone and drop the base.
  return Join(base, std::string_view(rest).substr(1));
}

// The inverse of the drive mapping: with C at /srv/c, "/srv/c/a/b" gives "C:\a\b" and the folder
// itself gives "C:\". If several drives contain the path, the lowest letter wins, as the map is
// sorted.
std::optional<std::string> ToWindows(std::string_view path) {
  std::lock_guard lock(g_drive_mutex);
  const std::string norm = Normalize(path);
  for (const auto& [letter, folder] : Drives()) {
    const std::string f = Normalize(folder);
    // The character after the folder must be a slash, or "/srv/cd" would count as lying in
    // "/srv/c". A drive mapped to "/" already ends in one and is let through.
    if (norm == f || (norm.size() > f.size() && norm.compare(0, f.size(), f) == 0 &&
                      (f == "/" || norm[f.size()] == '/'))) {
      std::string rest = norm.substr(f == "/" ? 1 : f.size());
      if (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
      std::string out = {letter, ':', '\\'};
      for (char c : rest) out += (c == '/') ? '\\' : c;
      return out;
    }
  }
  return std::nullopt;
}

// The four parts put together give the input back: "C:\d\a.b.txt" splits into "C:", "\d\", "a.b"
// and ".txt". The extension keeps its dot, unlike the one from Extension.
SplitPathParts SplitPath(std::string_view path) {
  SplitPathParts parts;
  if (HasDrive(path)) {
    parts.drive = std::string(path.substr(0, 2));
    path.remove_prefix(2);
  }
  size_t last_sep = std::string_view::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsSep(path[i])) last_sep = i;
  }
  std::string_view name = path;
  if (last_sep != std::string_view::npos) {
    parts.dir = std::string(path.substr(0, last_sep + 1));
    name = path.substr(last_sep + 1);
  }
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    parts.fname = std::string(name);
  } else {
    parts.fname = std::string(name.substr(0, dot));
    parts.ext = std::string(name.substr(dot));
  }
  return parts;
}

// An absolute second path replaces the first, and an empty side adds no slash.
std::string Join(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  if (b.front() == '/') return std::string(b);
  std::string out(a);
  if (out.back() != '/') out += '/';
  out += b;
  return out;
}

// Trailing slashes are ignored: "/a/b/" gives "/a" and "/a" gives "/". A name without a slash
// gives an empty string, not ".".
std::string Parent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t pos = path.rfind('/');
  if (pos == std::string_view::npos) return "";
  if (pos == 0) return "/";
  return std::string(path.substr(0, pos));
}

std::string FileName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // A backslash also ends the folder part here, which is not so in Parent.
  const size_t pos = path.find_last_of("/\\");
  return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

// Without the dot: "a.tar.gz" gives "gz", and StemName gives "a.tar". For ".rc" the extension is
// "rc" and the stem empty.
std::string Extension(std::string_view path) {
  const std::string name = FileName(path);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  return name.substr(dot + 1);
}

std::string StemName(std::string_view path) {
  const std::string name = FileName(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

bool IsAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

// Resolves the path as text, keeping the parts in a stack that ".." pops. "/../b" gives "/b",
// since nothing lies above the root, while the relative "a/../../b" must keep the step up and
// gives "../b". An empty path gives ".".
std::string Normalize(std::string_view path) {
  const bool absolute = IsAbsolute(path);
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part.empty() || part == ".") {
      // skip
    } else if (part == "..") {
      // A ".." already on the stack is itself a step up and cannot be cancelled by another one.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  if (parts.empty()) return absolute ? "/" : ".";
  std::string out;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k || absolute) out += '/';
    out += parts[k];
  }
  return out;
}

std::string Absolute(std::string_view path) {
  if (IsAbsolute(path)) return Normalize(path);
  char buf[4096];
  const char* cwd = getcwd(buf, sizeof buf);
  return Normalize(Join(cwd ? cwd : "/", path));
}

// The folder counts as inside itself. Both sides are made absolute first, and the slash test keeps
// "/a/bc" out of "/a/b".
bool IsInsideFolder(std::string_view folder, std::string_view path) {
  const std::string f = Absolute(folder);
  const std::string p = Absolute(path);
  if (p == f) return true;
  if (f == "/") return true;
  return p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/';
}

// Accepts a single name only, so the result lies directly in the folder. A NUL is refused because
// C calls would cut the name there.
std::optional<std::string> JoinFileName(std::string_view folder, std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::string joined = Join(folder, name);
  if (!IsInsideFolder(folder, joined) || Absolute(joined) == Absolute(folder)) return std::nullopt;
  return joined;
}

}  // namespace plat
