// The folder back end: players without hardware. Every sub-folder of the
// watched folder that holds "player.ini" is a plugged-in player (see
// plat/device.h for the marker); inotify reports plugs and unplugs.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "plat/debug.h"
#include "plat/device.h"
#include "plat/file.h"
#include "plat/ini.h"
#include "plat/path.h"
#include "plat/text.h"

namespace plat::device {

namespace {

// Plays the part of connected hardware from marker files. No list of players is kept: Disks,
// MediaPlayers, Space, OpenWriter and Open scan the folder again and act on its present state.
// Scan turns each readable marker into a FolderPlayer, from which FolderBackend builds player
// entries, space figures, fault-injecting writers and sessions. Drive letters live in the table
// behind AssignLetter, while open sessions are remembered weakly in the backend so that callers
// share them. FolderMonitor runs the same scan on its own thread when inotify wakes it and reports
// the difference from its previous scan.
constexpr const char* kMarker = "player.ini";

struct FolderPlayer {
  // "folder:" plus the sub-folder's name, so renaming the sub-folder makes it a different player.
  std::string key;
  std::string storage;  // the player's files
  bool media = false;   // kind=mtp
  UsbIdentity usb;
  std::string label;
  // Set only when the marker gives both capacity and free; with just one of them the file system
  // is asked instead.
  bool has_space = false;
  SpaceInfo space;
  Faults faults;
  std::string canonical;
};

// Base 0 lets the prefix pick the radix: "0x2F47" gives 12103 and "100" gives 100, but "010" is
// octal and gives 8. Text after the number is ignored.
std::uint64_t Number(const std::string& text, std::uint64_t def) {
  if (text.empty()) return def;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  return end && end != text.c_str() ? v : def;
}

// All six fields must be read, so a date without a time is rejected. Ranges are not checked, and
// on failure d may be partly filled, so the caller must drop it.
bool ParseDate(const std::string& text, ObjectDate* d) {
  return std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &d->year, &d->month, &d->day, &d->hour, &d->minute,
                     &d->second) == 6;
}

// False means that the sub-folder is no player: its marker is absent or cannot be loaded. Missing
// values fall back to defaults, so a marker without a kind describes a disk player.
bool ReadPlayer(const std::string& root, const std::string& name, FolderPlayer* p) {
  const std::string dir = plat::Join(root, name);
  const std::string marker = plat::Join(dir, kMarker);
  if (!plat::FileExists(marker)) return false;
  plat::IniFile ini;
  if (!ini.Load(marker)) return false;
  p->key = "folder:" + name;
  p->storage = plat::Join(dir, "storage");
  p->media = plat::EqualsNoCaseAscii(ini.Get("player", "kind", "disk"), "mtp");
  p->usb.vendor = static_cast<WORD>(Number(ini.Get("player", "vendor"), 0));
  p->usb.product = static_cast<WORD>(Number(ini.Get("player", "product"), 0));
  p->usb.release = static_cast<WORD>(Number(ini.Get("player", "release"), 0));
  p->usb.serial = ini.Get("player", "serial");
  p->usb.manufacturer = ini.Get("player", "manufacturer");
  p->usb.product_name = ini.Get("player", "product_name");
  p->label = ini.Get("player", "label");
  std::string cap, free;
  if (ini.Get("player", "capacity", &cap) && ini.Get("player", "free", &free)) {
    p->has_space = true;
    p->space.total = Number(cap, 0);
    p->space.free = Number(free, 0);
  }
  const std::string refuse = ini.Get("faults", "refuse");
  if (!refuse.empty()) {
    // Text that is not a number falls back to 1, so "refuse=yes" and "refuse=1" both mean
    // kErrAccessDenied, while "refuse=0" refuses nothing.
    const std::uint64_t code = Number(refuse, 1);
    p->faults.refuse = code == 1 ? kErrAccessDenied : static_cast<DWORD>(code);
  }
  const std::string after = ini.Get("faults", "fail_after");
  // Presence of the key arms the fault, because 0 is a real limit that fails the first write
  // carrying data. Without the key the limit stays -1, meaning none.
  if (!after.empty()) p->faults.fail_after = static_cast<std::int64_t>(Number(after, 0));
  p->faults.fail_code = static_cast<DWORD>(Number(ini.Get("faults", "fail_code"), kErrFailed));
  p->faults.delay_ms = static_cast<int>(Number(ini.Get("faults", "delay_ms"), 0));
  for (const auto& k : ini.Keys("faults")) {
    // The length test drops a bare "date." with no name after it; "date.a.mp3" sets the date of
    // "a.mp3".
    if (k.size() > 5 && plat::EqualsNoCaseAscii(k.substr(0, 5), "date.")) {
      ObjectDate d;
      if (ParseDate(ini.Get("faults", k), &d)) p->faults.dates.emplace_back(k.substr(5), d);
    }
  }
  p->canonical = CanonicalName(p->usb, p->key);
  return true;
}

// A folder that cannot be listed counts as one without players.
std::vector<FolderPlayer> Scan(const std::string& root) {
  std::vector<FolderPlayer> out;
  auto list = plat::ListFolder(root, "*");
  if (!list) return out;
  for (const auto& e : *list) {
    if (!e.is_directory()) continue;
    FolderPlayer p;
    if (ReadPlayer(root, e.name, &p)) out.push_back(std::move(p));
  }
  return out;
}

// Compares sets of player keys instead of decoding events, so a marker edited in place reports
// nothing. The callback runs on thread_, which the destructor joins, so it must not destroy the
// monitor.
class FolderMonitor : public Monitor {
 public:
  FolderMonitor(std::string root, std::function<void(Change)> cb) : root_(std::move(root)), cb_(std::move(cb)) {
    // Players already present form the baseline and cause no Arrival.
    for (const auto& p : Scan(root_)) known_.insert(p.key);
    inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    stop_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Without both descriptors no thread starts and the monitor stays silent; the destructor still
    // closes whichever one was opened.
    if (inotify_ < 0 || stop_ < 0) {
      plat::Log(plat::LogLevel::Warn, "device", "cannot watch " + root_ + " for players");
      return;
    }
    AddWatches();
    thread_ = std::thread([this] { Run(); });
  }
  ~FolderMonitor() override {
    if (thread_.joinable()) {
      // An eventfd takes an 8-byte count; adding 1 makes stop_ readable and wakes poll in Run. The
      // join comes before the closes because the thread still uses both descriptors.
      const std::uint64_t one = 1;
      (void)!::write(stop_, &one, sizeof one);
      thread_.join();
    }
    if (inotify_ >= 0) ::close(inotify_);
    if (stop_ >= 0) ::close(stop_);
  }

 private:
  // inotify does not look into sub-folders, so each needs its own watch for a change to its
  // player.ini to be noticed.
  void AddWatches() {
    const uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF;
    inotify_add_watch(inotify_, root_.c_str(), mask);
    if (auto list = plat::ListFolder(root_, "*")) {
      for (const auto& e : *list)
        if (e.is_directory()) inotify_add_watch(inotify_, e.path.c_str(), mask);  // same folder: same watch
    }
  }

  void Run() {
    pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_, POLLIN, 0}};
    char buf[8192];
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      // Empties the queue until the non-blocking read fails. What the events say is not needed, so
      // a burst of them can be answered by one scan.
      while (::read(inotify_, buf, sizeof buf) > 0) {
      }
      // Watches go on before the scan, so that a marker written into a new sub-folder after the
      // scan still raises an event.
      AddWatches();
      std::set<std::string> now;
      for (const auto& p : Scan(root_)) now.insert(p.key);
      for (const auto& k : now)
        if (!known_.count(k)) cb_(Change::Arrival);
      for (const auto& k : known_)
        if (!now.count(k)) cb_(Change::Removal);
      known_ = std::move(now);
    }
  }

  std::string root_;
  std::function<void(Change)> cb_;
  std::set<std::string> known_;  // only the monitor's thread touches it after start
  int inotify_ = -1;
  int stop_ = -1;
  std::thread thread_;
};

class FolderBackend : public Backend {
 public:
  explicit FolderBackend(std::string folder) : folder_(std::move(folder)) {}

  std::string Name() const override { return "folder"; }

  // Also brings the drive table up to date: this call gives a new player its letter and takes a
  // departed one's away.
  std::vector<DiskPlayer> Disks() override {
    std::vector<DiskPlayer> out;
    std::vector<std::string> keys;
    for (const auto& p : Scan(folder_)) {
      if (p.media) continue;
      DiskPlayer d;
      d.key = p.key;
      d.usb = p.usb;
      d.mount_point = p.storage;
      d.label = p.label;
      d.letter = AssignLetter(p.key, p.storage);
      d.canonical_name = p.canonical;
      keys.push_back(p.key);
      out.push_back(std::move(d));
    }
    // Needs the complete key list, so it follows the loop. A departed player's letter is therefore
    // still taken while new players get theirs, and becomes free for the next call.
    ReleaseLettersExcept(keys);
    return out;
  }

  std::vector<MediaPlayer> MediaPlayers() override {
    std::vector<MediaPlayer> out;
    for (const auto& p : Scan(folder_)) {
      if (!p.media) continue;
      MediaPlayer m;
      m.key = p.key;
      m.usb = p.usb;
      m.name = p.usb.product_name.empty() ? p.label : p.usb.product_name;
      m.canonical_name = p.canonical;
      out.push_back(std::move(m));
    }
    return out;
  }

  // Marker figures are returned as they stand, however much has been written since; only the file
  // system's figures follow the real use.
  Result<SpaceInfo> Space(const DiskPlayer& disk) override {
    for (const auto& p : Scan(folder_)) {
      if (p.key != disk.key) continue;
      if (p.has_space) return p.space;
      return FileSystemSpace(p.storage);
    }
    return MakeError(kErrGone, "player " + disk.key + " is not plugged in");
  }

  Result<std::unique_ptr<FileWriter>> OpenWriter(std::string_view path) override {
    const std::string norm = plat::Normalize(path);
    for (const auto& p : Scan(folder_)) {
      const std::string root = plat::Normalize(p.storage);
      // The '/' test keeps "/p/a/storage2/x" from matching the root "/p/a/storage". The writer
      // copies the fault values when it is built, so a pointer into this scan's list is enough.
      if (norm.size() > root.size() && norm.compare(0, root.size(), root) == 0 && norm[root.size()] == '/')
        return MakeFileWriter(path, &p.faults);
    }
    return MakeFileWriter(path, nullptr);
  }

  // The faults and space figures are fixed when the session is created. An edited marker takes
  // effect only after all holders have let the session go and it is opened anew.
  Result<std::shared_ptr<MediaSession>> Open(std::string_view canonical_name) override {
    for (const auto& p : Scan(folder_)) {
      if (p.canonical != canonical_name) continue;
      // Held from the lookup until the new session is stored, so two callers at once cannot each
      // create one.
      std::lock_guard lock(m_);
      if (auto live = sessions_[p.key].lock()) return live;
      FolderSessionOptions o;
      o.storage_name = p.label.empty() ? "Storage" : p.label;
      o.faults = p.faults;
      o.has_space = p.has_space;
      o.space = p.space;
      auto s = MakeFolderSession(p.storage, o);
      sessions_[p.key] = s;
      return s;
    }
    return MakeError(kErrGone, "no player named " + std::string(canonical_name));
  }

  std::unique_ptr<Monitor> Watch(std::function<void(Change)> callback) override {
    return std::make_unique<FolderMonitor>(folder_, std::move(callback));
  }

 private:
  const std::string folder_;
  std::mutex m_;
  // Weak, so the map does not keep a session alive: it ends with its last caller, and the next
  // Open finds an expired entry and replaces it.
  std::map<std::string, std::weak_ptr<MediaSession>> sessions_;  // guarded by m_
};

}  // namespace

std::unique_ptr<Backend> MakeFolderBackend(const std::string& folder) {
  return std::make_unique<FolderBackend>(folder);
}

}  // namespace plat::device
