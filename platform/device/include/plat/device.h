// Portable players: the seam between the suite and whatever finds players
// and reaches their storage.
//
// Two kinds of player are found:
//   - disk players: USB mass-storage players that the system has mounted.
//     They are reached as files under their mount point. Each gets a drive
//     letter in the drive table (plat/path.h) after the CD drives, kept while
//     it stays mounted, so "E:\MUSIC\a.mp3" names a file on it. The suite
//     mounts nothing: a player that the desktop has not mounted is not found.
//   - media players: players that speak the media transfer protocol (MTP).
//     They have no drive letter; their storage is reached through a
//     MediaSession. Finding them never opens a session, so two processes
//     never fight over a device; Open gives the one session a device allows,
//     shared by every caller of the process (each call is made under the
//     session's own lock).
// A disk player can also be opened as a MediaSession over its mount point,
// for the code that reaches players as object storage.
//
// Two back ends provide it:
//   - "system": libudev enumerates USB disks and media players and watches
//     for hot-plug; the mount table (QMZ_DEVICE_MOUNTINFO, default
//     /proc/self/mountinfo) gives the mount points; libmtp opens sessions.
//   - "folder": no hardware. Each sub-folder of QMZ_DEVICE_FOLDER that holds
//     a marker file "player.ini" is a connected player; creating the
//     sub-folder (with its marker) plugs it in, removing it unplugs it. The
//     player's files live in the sub-folder's "storage" folder. The marker:
//         [player]
//         kind=disk | mtp
//         vendor=0x2F47  product=0x5031  release=0x0100
//         serial=...  manufacturer=...  product_name=...  label=...
//         capacity=<bytes>  free=<bytes>     (default: the file system's)
//         [faults]                           (injected failures)
//         refuse=<code>        every SendFile fails at once with the code
//         fail_after=<bytes>   a write stops with an error after that many
//                              bytes of one file (disk writes too)
//         fail_code=<code>     the error of fail_after (default kErrFailed)
//         delay_ms=<ms>        each write waits that long first (a slow player)
//         date.<name>=YYYY-MM-DD hh:mm:ss   the date an object reports
// The back end is chosen once per process: QMZ_DEVICE_BACKEND=folder or
// system; without it, "folder" when QMZ_DEVICE_FOLDER is set, else "system".
//
// Contract of a back end. Mandatory: Disks, MediaPlayers, Space, OpenWriter,
// Open. Optional: Watch (nullptr: no hot-plug; hosts then see only what they
// ask for). Threads: every call may come from any thread; back ends lock
// themselves. Watch's callback runs on the monitor's own thread.
// "Failed" means the player or the file system could not do it; errors carry
// one of the kErr codes below (HRESULT values) and a message that names the
// player and the object.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "plat/result.h"
#include "plat/types.h"

namespace plat::device {

// Error codes of the seam (in plat::Error::code).
constexpr DWORD kErrFailed = 0x80004005u;        // anything not listed here
constexpr DWORD kErrBusy = 0x80045000u;          // the device is busy
constexpr DWORD kErrGone = 0x80045001u;          // the device went away
constexpr DWORD kErrCancelled = 0x8004500Bu;     // an observer asked to stop
constexpr DWORD kErrAccessDenied = 0x80070005u;  // refused by the device or the file system
constexpr DWORD kErrInvalidArg = 0x80070057u;    // bad name or object
constexpr DWORD kErrSharing = 0x80070020u;       // the object is in use
constexpr DWORD kErrNotFound = 0x80070002u;      // no such object or file
constexpr DWORD kErrFull = 0x80070070u;          // no space left on the player

// USB identity of a player as its device descriptor and strings give it.
struct UsbIdentity {
  WORD vendor = 0;
  WORD product = 0;
  WORD release = 0;  // bcdDevice: the firmware's release number
  std::string manufacturer;
  std::string product_name;
  std::string serial;
};

struct DiskPlayer {
  std::string key;             // the back end's name for the device (stable while plugged)
  UsbIdentity usb;
  std::string mount_point;
  std::string label;           // volume label; may be empty
  char letter = 0;             // drive letter, 0 when none was free
  std::string canonical_name;  // "usb#vid_xxxx&pid_xxxx#<serial>#<key>", as a media entry
};

struct MediaPlayer {
  std::string key;
  UsbIdentity usb;
  std::string name;            // friendly name
  std::string canonical_name;  // "usb#vid_xxxx&pid_xxxx#<serial>#<key>"
};

struct SpaceInfo {
  std::uint64_t total = 0;
  std::uint64_t free = 0;
};

// A writer for one file under a disk player's mount point (or anywhere):
// the back end may inject faults into it.
class FileWriter {
 public:
  virtual ~FileWriter() = default;
  virtual Status Write(const void* data, size_t size) = 0;
  // Flushes the file to the device.
  virtual Status Flush() = 0;
  virtual Status Close() = 0;
};

// A date as a player reports it, in local time; year 0 when it gave none.
struct ObjectDate {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

using ObjectId = std::uint32_t;
constexpr ObjectId kRootObject = 0xFFFFFFFFu;  // the root folder of a storage

struct StorageInfo {
  std::uint32_t id = 0;
  std::string name;
  std::uint64_t total = 0;
  std::uint64_t free = 0;
};

struct ObjectInfo {
  ObjectId id = 0;
  std::string name;
  bool folder = false;
  std::uint64_t size = 0;
  ObjectDate date;
  bool hidden = false, system = false, read_only = false;
};

// Watches one transfer. Each call answers false to stop it (the transfer
// then fails with kErrCancelled). Called on the transferring thread.
class TransferObserver {
 public:
  virtual ~TransferObserver() = default;
  virtual bool Begin(std::uint64_t estimate) = 0;
  virtual bool Progress(std::uint64_t done) = 0;
  virtual bool End() = 0;
};

// One open session with a player's object storage. Thread-safe.
class MediaSession {
 public:
  virtual ~MediaSession() = default;
  virtual Result<std::vector<StorageInfo>> Storages() = 0;
  // The children of a folder (kRootObject: the storage's root) in the
  // device's own order.
  virtual Result<std::vector<ObjectInfo>> Children(std::uint32_t storage, ObjectId parent) = 0;
  // Sends a PC file into a folder under the given name. A send that fails
  // or is stopped leaves no object behind. An object of the same name is
  // not replaced: the caller sends to a temporary name and renames.
  virtual Result<ObjectId> SendFile(std::uint32_t storage, ObjectId parent, std::string_view local_path,
                                    std::string_view name, TransferObserver* observer) = 0;
  // Copies an object into a PC file (created or replaced).
  virtual Status ReceiveFile(ObjectId object, std::string_view local_path, TransferObserver* observer) = 0;
  // Deletes an object; a folder with everything in it.
  virtual Status Delete(ObjectId object) = 0;
  virtual Status Rename(ObjectId object, std::string_view name) = 0;
  virtual Result<ObjectId> CreateFolder(std::uint32_t storage, ObjectId parent, std::string_view name) = 0;
};

enum class Change { Arrival = 0, Removal = 1 };

// Stops watching when destroyed (joins its thread).
class Monitor {
 public:
  virtual ~Monitor() = default;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::string Name() const = 0;
  // The mounted disk players now, with their drive letters.
  virtual std::vector<DiskPlayer> Disks() = 0;
  // The media players now (no session is opened).
  virtual std::vector<MediaPlayer> MediaPlayers() = 0;
  // Size and free space of a disk player's storage.
  virtual Result<SpaceInfo> Space(const DiskPlayer& disk) = 0;
  // A new file (created or truncated) for writing.
  virtual Result<std::unique_ptr<FileWriter>> OpenWriter(std::string_view path) = 0;
  // The session of the player with this canonical name: a media player's
  // shared session, or object storage over a disk player's mount point.
  virtual Result<std::shared_ptr<MediaSession>> Open(std::string_view canonical_name) = 0;
  // Calls back on every plug and unplug of a player.
  virtual std::unique_ptr<Monitor> Watch(std::function<void(Change)> callback) = 0;
};

// The process's back end, chosen from the environment on first use.
Backend& TheBackend();

// The back ends, for callers that need one explicitly (tests, tools).
std::unique_ptr<Backend> MakeSystemBackend();
std::unique_ptr<Backend> MakeFolderBackend(const std::string& folder);

// Whether the disk player that holds this drive letter is still mounted.
bool StillMounted(char letter);

// Faults a folder player's marker injects.
struct Faults {
  DWORD refuse = 0;              // non-zero: SendFile fails at once with it
  std::int64_t fail_after = -1;  // >= 0: a file's write fails after that many bytes
  DWORD fail_code = kErrFailed;
  int delay_ms = 0;              // each write first waits this long (a slow player)
  std::vector<std::pair<std::string, ObjectDate>> dates;  // dates by object name
};

// Object storage over a folder (a disk player's mount point, or a folder
// player's storage): one storage, id 1, with the given name; its size from
// `space` when given, else from the file system.
struct FolderSessionOptions {
  std::string storage_name;
  Faults faults;
  bool has_space = false;
  SpaceInfo space;
};
std::shared_ptr<MediaSession> MakeFolderSession(const std::string& root, const FolderSessionOptions& options);
// A plain file writer, or one that fails after faults->fail_after bytes.
// Its errors carry Win32 error numbers (or the injected code).
Result<std::unique_ptr<FileWriter>> MakeFileWriter(std::string_view path, const Faults* faults);
// The seam's error code for an errno value.
DWORD ErrorFromErrno(int err);
// The file system's size and free space of the folder's file system.
Result<SpaceInfo> FileSystemSpace(std::string_view folder);

// Drive letters of disk players: the first letter after the CD drives
// (QMZ_DEVICE_FIRST_LETTER overrides it). Used by the back ends.
char AssignLetter(const std::string& key, const std::string& mount_point);
void ReleaseLettersExcept(const std::vector<std::string>& keys);

// "usb#vid_2f47&pid_5031#SERIAL#key"
std::string CanonicalName(const UsbIdentity& usb, const std::string& key);

}  // namespace plat::device
