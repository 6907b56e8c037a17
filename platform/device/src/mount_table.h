// The mount table: which block device is mounted where.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace plat::device {

struct MountEntry {
  unsigned major = 0, minor = 0;
  std::string root;         // the part of the file system mounted ("/" for all of it)
  std::string mount_point;
  std::string fs_type;
  std::string source;       // e.g. /dev/sdb1
};

// Parses mountinfo text (proc(5)): escapes such as "\040" are decoded;
// malformed lines are skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);
// The mount table file: QMZ_DEVICE_MOUNTINFO, else /proc/self/mountinfo.
std::string MountInfoPath();
std::vector<MountEntry> ReadMountTable();

}  // namespace plat::device
