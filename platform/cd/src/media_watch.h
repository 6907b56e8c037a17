// The two ways of watching discs come and go: udev for real drives, a look
// at the image paths for image drives.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "plat/cd.h"

namespace plat::cd {

// A drive's letter and its device node or image path.
using DrivePaths = std::vector<std::pair<char, std::string>>;

// nullptr when udev cannot be reached.
std::unique_ptr<MediaMonitor> WatchUdevMedia(DrivePaths drives, MediaChange changed);
// Every 500 ms, whether each path exists.
std::unique_ptr<MediaMonitor> WatchImagePaths(DrivePaths drives, MediaChange changed);

}  // namespace plat::cd
