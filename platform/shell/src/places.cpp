// The places of the namespace.
#include "places.h"
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include "plat/cd.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"

namespace plat::shell {
namespace {

// Mount-table fields escape blanks and a few others as \ooo.
std::string Unescape(const std::string& s) {
  // A field such as "My\040Disc" becomes "My Disc": the digits 0, 4 and 0 give 0 * 64 + 4 * 8 + 0
  // = 32, a blank. A backslash without three digits after it is copied as it stands.
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isdigit(static_cast<unsigned char>(s[i + 2])) && std::isdigit(static_cast<unsigned char>(s[i + 3]))) {
      out.push_back(static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::string RealPath(const std::string& p) {
  // With a null buffer realpath allocates the result, so it has to be freed here once copied. A
  // name that does not resolve comes back unchanged, so callers can still compare it as text.
  char* r = ::realpath(p.c_str(), nullptr);
  if (!r) return p;
  std::string s(r);
  std::free(r);
  return s;
}

struct MountEntry {
  std::string device, mount;
};

std::vector<MountEntry> MountTable() {
  // A variable that is set but empty counts as unset. When the file cannot be opened the first
  // read fails and the table is empty, which callers treat as nothing mounted.
  const char* custom = std::getenv("QMZ_MOUNTS");
  std::ifstream in(custom && *custom ? custom : "/proc/mounts");
  std::vector<MountEntry> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string dev, mnt;
    if (!(fields >> dev >> mnt)) continue;
    // Unescaping has to wait until the line is split: a decoded blank would otherwise cut one
    // mount point into two fields.
    out.push_back({Unescape(dev), Unescape(mnt)});
  }
  return out;
}

// The folders under which volumes are mounted: QMZ_MOUNT_ROOTS (separated
// by ':'), else /media, /run/media and /mnt.
std::vector<std::string> MountRoots() {
  const char* custom = std::getenv("QMZ_MOUNT_ROOTS");
  std::string text = custom && *custom ? custom : "/media:/run/media:/mnt";
  std::vector<std::string> out;
  std::size_t start = 0;
  // The bound is inclusive because a trailing ':' leaves start equal to the size, where substr
  // still works and gives an empty part. Empty and relative parts are dropped, so "/a::b:/c"
  // yields "/a" and "/c".
  while (start <= text.size()) {
    std::size_t colon = text.find(':', start);
    std::string part = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!part.empty() && part[0] == '/') out.push_back(Normalize(part));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return out;
}

// A root does not count as being under itself: with the root "/mnt", a mount at "/mnt/usb"
// qualifies and one at "/mnt" does not.
bool UnderMountRoots(const std::string& m, const std::vector<std::string>& roots) {
  for (const std::string& root : roots)
    if (m != root && IsInsideFolder(root, m)) return true;
  return false;
}

std::string LetterText(char letter) { return std::string("(") + letter + ":)"; }

}  // namespace

std::string HomePath() { return Normalize(HomeFolder()); }

std::string DesktopPath() {
  std::string d = Normalize(UserFolder("XDG_DESKTOP_DIR", "Desktop"));
  return DirectoryExists(d) ? d : HomePath();
}

std::vector<UserPlace> UserPlaces() {
  static const struct {
    const char* key;
    const char* usual;
  } kPlaces[] = {{"XDG_DOCUMENTS_DIR", "Documents"}, {"XDG_MUSIC_DIR", "Music"},      {"XDG_PICTURES_DIR", "Pictures"},
                 {"XDG_VIDEOS_DIR", "Videos"},       {"XDG_DOWNLOAD_DIR", "Downloads"}};
  std::string home = HomePath(), desk = DesktopPath();
  std::vector<UserPlace> out;
  for (const auto& p : kPlaces) {
    std::string path = Normalize(UserFolder(p.key, p.usual));
    // A user folder set to the home or desktop folder would show the same place twice, so it is
    // passed over, as is one that does not exist.
    if (path == home || path == desk || !DirectoryExists(path)) continue;
    bool dup = false;
    // When two keys lead to the same folder the earlier one in kPlaces wins. The name shown is the
    // folder's own last component, so a renamed or translated folder appears under its real name.
    for (const UserPlace& u : out) dup = dup || u.path == path;
    if (!dup) out.push_back({path, FileName(path)});
  }
  return out;
}

std::vector<CdPlace> CdDrives() {
  std::vector<CdPlace> out;
  cd::Backend& b = cd::TheBackend();
  std::vector<MountEntry> mounts = MountTable();
  for (int i = 0; i < b.DriveCount(); ++i) {
    auto info = b.Info(i);
    // A drive without information is left out, so a position in the result need not equal the
    // backend's drive index. Callers should go by the letter.
    if (!info) continue;
    CdPlace c;
    c.letter = info->letter;
    // Both sides are resolved before they are compared, since a drive may be known by a link while
    // the mount table names the device itself. If several mounts match, the last one in the table
    // is kept.
    std::string dev = RealPath(info->path);
    for (const MountEntry& m : mounts)
      if (RealPath(m.device) == dev && DirectoryExists(m.mount)) c.mount = m.mount;
    std::string name = c.mount.empty() ? "CD Drive" : FileName(c.mount);
    // The name is empty when the mount point has no last component, and the label must not start
    // with a bare blank.
    if (name.empty()) name = "CD Drive";
    c.label = name + " " + LetterText(c.letter);
    out.push_back(c);
  }
  return out;
}

// This lists the drives anew, mount table included, on each call. The output is written only when
// a letter matches; otherwise it keeps what the caller had there.
bool CdDriveOf(char letter, CdPlace* out) {
  for (const CdPlace& c : CdDrives())
    if (c.letter == letter) {
      *out = c;
      return true;
    }
  return false;
}

std::vector<Volume> Volumes() {
  // The drives' resolved device paths are gathered first so that the loop over the mounts can
  // leave their discs out; CdDrives reports those instead.
  std::vector<std::string> cd_devices;
  cd::Backend& b = cd::TheBackend();
  for (int i = 0; i < b.DriveCount(); ++i)
    if (auto info = b.Info(i)) cd_devices.push_back(RealPath(info->path));
  std::vector<Volume> out;
  std::vector<std::string> roots = MountRoots();
  for (const MountEntry& m : MountTable()) {
    if (!UnderMountRoots(Normalize(m.mount), roots) || !DirectoryExists(m.mount)) continue;
    std::string dev = RealPath(m.device);
    if (std::find(cd_devices.begin(), cd_devices.end(), dev) != cd_devices.end()) continue;
    bool dup = false;
    for (const Volume& v : out) dup = dup || v.mount == m.mount;
    if (dup) continue;
    out.push_back({Normalize(m.mount), m.device, FileName(Normalize(m.mount))});
  }
  // With the longest mount point first, a search for the volume holding a path meets "/media/a/b"
  // before "/media/a" and so finds the innermost one. Mount points of equal length have no fixed
  // order.
  std::sort(out.begin(), out.end(), [](const Volume& a, const Volume& b) { return a.mount.size() > b.mount.size(); });
  return out;
}

}  // namespace plat::shell
