// The places of the namespace: the desktop, home and user folders, the
// mounted volumes and the CD drives, looked up afresh on each call (the
// environment and the mounts may change; tests change them).
#pragma once
#include <string>
#include <vector>

namespace plat::shell {

// The XDG desktop folder, or the home folder when there is none.
std::string DesktopPath();
std::string HomePath();

struct UserPlace {
  std::string path;
  std::string name;  // what it shows ("Music")
};
// The XDG user folders that exist, other than the home and desktop folders.
std::vector<UserPlace> UserPlaces();

struct Volume {
  std::string mount;   // the mount point
  std::string device;  // what is mounted
  std::string label;   // what it shows
};
// Volumes mounted under /media, /run/media and /mnt (from QMZ_MOUNTS, else
// /proc/mounts), CD drives' discs left out, longest mount point first.
std::vector<Volume> Volumes();

struct CdPlace {
  char letter = 0;
  std::string mount;  // where the disc is mounted, "" when it is not
  std::string label;  // "<label> (E:)"
};
std::vector<CdPlace> CdDrives();
// The drive of a letter; false when there is none.
bool CdDriveOf(char letter, CdPlace* out);

}  // namespace plat::shell
