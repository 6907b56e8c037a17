// CD drives: the seam between the suite and whatever serves audio CDs.
//
// Two back ends provide it:
//   - "device": real drives through libcdio and libcdio-paranoia. The drives
//     are the system's CD drives, or the paths listed in QMZ_CD_DRIVES
//     (separated by ':'), which may also be disc images libcdio reads
//     (CUE/BIN, TOC, NRG).
//   - "image": discs served from files, no hardware: each entry of
//     QMZ_CD_IMAGE (separated by ':') is a CUE sheet with one BINARY file of
//     raw audio, or a folder whose *.bin / *.raw files (sorted by name) are
//     the tracks in order.
// The back end is chosen once per process: QMZ_CD_BACKEND=image or device;
// without it, "image" when QMZ_CD_IMAGE is set, else "device".
//
// Every back end must provide all calls of Backend and Drive. Drive letters
// are given out from QMZ_CD_FIRST_LETTER (default 'D') upwards, in drive
// order.
//
// Threads: Backend may be called from any thread (it locks itself). A Drive
// is used by one thread at a time; its owner serialises the calls.
// "Failed" means the disc or the drive could not answer: no disc, no such
// track, a data track, a read error. Errors carry a message that says which
// drive and which track.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "plat/result.h"

namespace plat::cd {

// One sector of CD audio: 588 frames of 16-bit little-endian stereo.
constexpr int kSectorBytes = 2352;
constexpr int kFramesPerSector = 588;

enum class DoorAction { Open = 0, Close = 1, Lock = 2, Unlock = 3 };

struct DriveInfo {
  std::string description;  // "vendor model" or the image's file name
  char letter = 0;          // 'D', 'E', ...
  std::string path;         // device node or image path
  // Whether a program of this process holds the door locked: known for
  // image drives (which keep the state of Door(Lock/Unlock)); nullopt where
  // the back end cannot tell (real drives).
  std::optional<bool> door_locked;
};

// The disc's table of contents: where each track starts and where the
// lead-out starts, in sectors from the start of the program area (the first
// track usually starts at 0). A CD-database disc id counts in absolute
// addresses: add kLeadInSectors. Data tracks are listed as well.
constexpr int kLeadInSectors = 150;
struct Toc {
  int first_track = 1;               // the number of the first track
  std::vector<std::int64_t> starts;  // one per track, in disc order
  std::int64_t leadout = 0;
};

class Drive {
 public:
  virtual ~Drive() = default;
  // Number of tracks on the disc (audio and data); an error when no disc.
  virtual Result<int> TrackCount() = 0;
  // Length of a track (index from 0) in sectors; an error for a data track
  // or a track that does not exist.
  virtual Result<std::int64_t> TrackSectors(int index) = 0;
  // Reads `count` sectors of a track from `sector` (relative to the track's
  // start) into out (count * kSectorBytes bytes). Reading past the track's
  // end is an error.
  virtual Status ReadAudio(int index, std::int64_t sector, int count, std::uint8_t* out) = 0;
  // The table of contents; an error when no disc.
  virtual Result<Toc> TableOfContents() = 0;
  // Opens, closes, locks or unlocks the door. Image drives accept every
  // action; they only keep the lock state (DriveInfo::door_locked).
  virtual Status Door(DoorAction action) = 0;
};

// Watches discs coming and going until destroyed (the destructor waits for
// its thread).
class MediaMonitor {
 public:
  virtual ~MediaMonitor() = default;
};
// The drive's letter and whether a disc is in it now.
using MediaChange = std::function<void(char letter, bool present)>;

class Backend {
 public:
  virtual ~Backend() = default;
  virtual int DriveCount() = 0;
  // nullopt when there is no such drive.
  virtual std::optional<DriveInfo> Info(int drive) = 0;
  virtual Result<std::unique_ptr<Drive>> Open(int drive) = 0;
  // Reports each disc put in or taken out, on the monitor's own thread; the
  // state at the start is not reported. The device back end listens to
  // udev: a change event of a drive's block device, its ID_CDROM_MEDIA
  // property telling whether a disc is in. The image back end looks at its
  // paths twice a second: a path that comes into being is a disc put in,
  // one that goes away a disc taken out. nullptr when nothing can be
  // watched (no drive, or no udev).
  virtual std::unique_ptr<MediaMonitor> WatchMedia(MediaChange changed) = 0;
};

// The process's back end, chosen from the environment on first use.
Backend& TheBackend();

// The two back ends, for callers that need one explicitly (tests, tools).
// `paths` lists drives or images separated by ':'; empty means the system's
// drives for the device back end.
std::unique_ptr<Backend> MakeDeviceBackend(const std::string& paths);
std::unique_ptr<Backend> MakeImageBackend(const std::string& paths);

// The letter of the n-th drive (from QMZ_CD_FIRST_LETTER, default 'D').
char LetterOfDrive(int n);

}  // namespace plat::cd
