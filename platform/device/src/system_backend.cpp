// The system back end: USB disks and media players from libudev, mount
// points from the mount table, sessions through libmtp.
#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "mount_table.h"
#include "mtp_session.h"
#include "plat/debug.h"
#include "plat/device.h"
#include "plat/text.h"

namespace plat::device {

namespace {

struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
};
using UdevPtr = std::unique_ptr<udev, UdevDeleter>;

// A missing attribute and an empty one both come back as "". Sysfs values end in a newline, which
// would spoil comparisons and keys if it were left on.
std::string Attr(udev_device* d, const char* name) {
  const char* v = udev_device_get_sysattr_value(d, name);
  if (!v) return {};
  std::string s(v);
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

std::string Prop(udev_device* d, const char* name) {
  const char* v = udev_device_get_property_value(d, name);
  return v ? std::string(v) : std::string();
}

// Sysfs gives the ids as hex digits without a prefix: "2f47" becomes 0x2F47. An empty string, as
// from a missing attribute, becomes 0.
WORD Hex(const std::string& s) { return static_cast<WORD>(std::strtoul(s.c_str(), nullptr, 16)); }

UsbIdentity IdentityOf(udev_device* usb) {
  UsbIdentity id;
  id.vendor = Hex(Attr(usb, "idVendor"));
  id.product = Hex(Attr(usb, "idProduct"));
  id.release = Hex(Attr(usb, "bcdDevice"));
  id.manufacturer = Attr(usb, "manufacturer");
  id.product_name = Attr(usb, "product");
  id.serial = Attr(usb, "serial");
  return id;
}

// Runs fn on every device of a subsystem (and devtype, when given).
template <typename F>
void ForEach(udev* u, const char* subsystem, const char* devtype, F fn) {
  // The device passed to fn is released as soon as fn returns, so fn must copy what it wants to
  // keep. When the enumeration cannot be created, fn is not called at all.
  udev_enumerate* e = udev_enumerate_new(u);
  if (!e) return;
  udev_enumerate_add_match_subsystem(e, subsystem);
  if (devtype) udev_enumerate_add_match_property(e, "DEVTYPE", devtype);
  udev_enumerate_scan_devices(e);
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e)) {
    udev_device* d = udev_device_new_from_syspath(u, udev_list_entry_get_name(entry));
    // A device can vanish between the scan and this lookup; it is skipped.
    if (!d) continue;
    fn(d);
    udev_device_unref(d);
  }
  udev_enumerate_unref(e);
}

// The properties set by udev's rules are the cheap test. Only when they are absent are the USB
// interfaces of the whole system walked, keeping to those whose parent is this device.
bool IsMediaDevice(udev* u, udev_device* usb) {
  if (Prop(usb, "ID_MTP_DEVICE") == "1" || Prop(usb, "ID_MEDIA_PLAYER") == "1") return true;
  // An interface that says it speaks the protocol, or the still-image class.
  bool found = false;
  // Each enumeration makes its own udev_device objects, so the same device is recognised by its
  // path and not by its pointer.
  const std::string parent = udev_device_get_syspath(usb);
  ForEach(u, "usb", "usb_interface", [&](udev_device* intf) {
    udev_device* p = udev_device_get_parent_with_subsystem_devtype(intf, "usb", "usb_device");
    if (!p || parent != udev_device_get_syspath(p)) return;
    if (Attr(intf, "interface") == "MTP" ||
        (Attr(intf, "bInterfaceClass") == "06" && Attr(intf, "bInterfaceSubClass") == "01"))
      found = true;
  });
  return found;
}

std::vector<DiskPlayer> ScanDisks() {
  std::vector<DiskPlayer> out;
  UdevPtr u(udev_new());
  if (!u) return out;
  // Read once per scan, so every block device is compared with the same state of the table.
  const auto mounts = ReadMountTable();
  ForEach(u.get(), "block", nullptr, [&](udev_device* d) {
    // The parent belongs to d and is not released here. Block devices that do not hang off USB end
    // at this test; whole disks and partitions alike go on to the mount test.
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(d, "usb", "usb_device");
    if (!usb) return;
    const dev_t num = udev_device_get_devnum(d);
    const char* node = udev_device_get_devnode(d);
    const MountEntry* mount = nullptr;
    for (const auto& m : mounts) {
      // Either the device number or the node path may match: a partition numbered 8:17 finds the
      // entry with major 8 and minor 17. The zero test keeps a device without a number from
      // matching an entry 0:0.
      const bool same_dev = num != 0 && m.major == major(num) && m.minor == minor(num);
      const bool same_node = node && m.source == node;
      // A mount of only a sub-folder of the file system is passed over, since its mount point does
      // not show the player's top folder. The first match in table order wins.
      if ((same_dev || same_node) && m.root == "/") {
        mount = &m;
        break;
      }
    }
    if (!mount) return;
    DiskPlayer p;
    p.key = udev_device_get_syspath(d);
    p.usb = IdentityOf(usb);
    p.mount_point = mount->mount_point;
    p.label = Prop(d, "ID_FS_LABEL");
    p.canonical_name = CanonicalName(p.usb, p.key);
    out.push_back(std::move(p));
  });
  return out;
}

std::vector<MediaPlayer> ScanMedia() {
  std::vector<MediaPlayer> out;
  UdevPtr u(udev_new());
  if (!u) return out;
  ForEach(u.get(), "usb", "usb_device", [&](udev_device* d) {
    if (!IsMediaDevice(u.get(), d)) return;
    MediaPlayer m;
    m.usb = IdentityOf(d);
    // OpenMtpSession reads bus and device number back out of this key, so the two formats must
    // change together.
    m.key = "usb:" + Attr(d, "busnum") + "-" + Attr(d, "devnum");
    m.name = m.usb.product_name.empty() ? Prop(d, "ID_MODEL") : m.usb.product_name;
    m.canonical_name = CanonicalName(m.usb, m.key);
    out.push_back(std::move(m));
  });
  return out;
}

// Disk keys are sysfs paths and media keys start with "usb:", so both kinds share one set without
// clashing. A disk is in it only while mounted, which makes mounting an arrival and unmounting a
// removal.
std::set<std::string> PlayerKeys() {
  std::set<std::string> keys;
  for (const auto& d : ScanDisks()) keys.insert(d.key);
  for (const auto& m : ScanMedia()) keys.insert(m.key);
  return keys;
}

// Events from udev and the mount table serve only as wake-ups; what changed is found by comparing
// a fresh set of keys with the last one. An event that changes no player is therefore silent, and
// several events may be answered by one comparison.
class UdevMonitor : public Monitor {
 public:
  explicit UdevMonitor(std::function<void(Change)> cb) : cb_(std::move(cb)) {
    // Players present at the start are recorded here, so they are not reported as arrivals.
    known_ = PlayerKeys();
    u_.reset(udev_new());
    if (u_) mon_ = udev_monitor_new_from_netlink(u_.get(), "udev");
    if (mon_) {
      udev_monitor_filter_add_match_subsystem_devtype(mon_, "block", nullptr);
      udev_monitor_filter_add_match_subsystem_devtype(mon_, "usb", "usb_device");
      udev_monitor_enable_receiving(mon_);
    }
    // The kernel's mount table signals changes as an exceptional condition.
    const std::string mi = MountInfoPath();
    // Only a path under /proc/ is polled for mount changes; for an ordinary file named by the
    // environment, the descriptor stays -1.
    if (mi.rfind("/proc/", 0) == 0) mounts_ = ::open(mi.c_str(), O_RDONLY | O_CLOEXEC);
    stop_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!mon_) plat::Log(plat::LogLevel::Warn, "device", "cannot watch udev for players");
    // Started last, when the members Run uses are set. Without the stop descriptor the thread
    // could not be told to end, so none is started and no change is reported.
    if (stop_ >= 0) thread_ = std::thread([this] { Run(); });
  }
  ~UdevMonitor() override {
    // The thread uses the monitor and both descriptors, so it is woken and joined before they are
    // released. The udev context goes last, when the members are destroyed.
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      (void)!::write(stop_, &one, sizeof one);
      thread_.join();
    }
    if (mon_) udev_monitor_unref(mon_);
    if (mounts_ >= 0) ::close(mounts_);
    if (stop_ >= 0) ::close(stop_);
  }

 private:
  void Run() {
    // poll ignores negative descriptors, so a source that could not be opened keeps its slot and
    // the indexes below stay fixed.
    pollfd fds[3] = {{stop_, POLLIN, 0}, {mon_ ? udev_monitor_get_fd(mon_) : -1, POLLIN, 0}, {mounts_, POLLPRI, 0}};
    for (;;) {
      if (::poll(fds, 3, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[0].revents) return;
      // The queue is drained without looking at the devices; otherwise those left over would wake
      // the next poll at once.
      if (fds[1].revents & POLLIN) {
        while (udev_device* d = udev_monitor_receive_device(mon_)) udev_device_unref(d);
      }
      if (fds[2].revents) {
        char buf[4096];
        ::lseek(mounts_, 0, SEEK_SET);
        while (::read(mounts_, buf, sizeof buf) > 0) {
        }
      }
      const auto now = PlayerKeys();
      // The callback runs on this thread, once per key: two new players give two calls, arrivals
      // before removals. It must not destroy the monitor, whose destructor joins this very thread.
      for (const auto& k : now)
        if (!known_.count(k)) cb_(Change::Arrival);
      for (const auto& k : known_)
        if (!now.count(k)) cb_(Change::Removal);
      known_ = now;
    }
  }

  std::function<void(Change)> cb_;
  std::set<std::string> known_;  // only the monitor's thread touches it after start
  UdevPtr u_;
  udev_monitor* mon_ = nullptr;
  int mounts_ = -1;
  int stop_ = -1;
  std::thread thread_;
};

class SystemBackend : public Backend {
 public:
  std::string Name() const override { return "system"; }

  std::vector<DiskPlayer> Disks() override {
    auto disks = ScanDisks();
    std::vector<std::string> keys;
    for (auto& d : disks) {
      d.letter = AssignLetter(d.key, d.mount_point);
      keys.push_back(d.key);
    }
    // Letters of disks that are gone are given up here, in the same pass that assigns the current
    // ones; with no disk left, the list is empty and keeps none.
    ReleaseLettersExcept(keys);
    return disks;
  }

  std::vector<MediaPlayer> MediaPlayers() override { return ScanMedia(); }

  Result<SpaceInfo> Space(const DiskPlayer& disk) override { return FileSystemSpace(disk.mount_point); }

  Result<std::unique_ptr<FileWriter>> OpenWriter(std::string_view path) override {
    return MakeFileWriter(path, nullptr);
  }

  // Each call scans afresh, disks before media players, and turns the canonical name into the key
  // that sessions are stored under. The lock is held from the lookup until the new session is
  // stored, so two callers cannot open the same player twice.
  Result<std::shared_ptr<MediaSession>> Open(std::string_view canonical_name) override {
    for (const auto& d : ScanDisks()) {
      if (d.canonical_name != canonical_name) continue;
      std::lock_guard lock(m_);
      // A session still held by someone is shared; an expired or new entry gives null and a
      // session is opened below.
      if (auto live = sessions_[d.key].lock()) return live;
      FolderSessionOptions o;
      o.storage_name = d.label.empty() ? plat::Format("%s", d.usb.product_name.c_str()) : d.label;
      auto s = MakeFolderSession(d.mount_point, o);
      sessions_[d.key] = s;
      return s;
    }
    for (const auto& m : ScanMedia()) {
      if (m.canonical_name != canonical_name) continue;
      std::lock_guard lock(m_);
      if (auto live = sessions_[m.key].lock()) return live;
      auto s = OpenMtpSession(m);
      // The entry made by the lookup stays empty after a failure, so the next call tries again.
      if (!s) return s.take_error();
      sessions_[m.key] = *s;
      return *s;
    }
    return MakeError(kErrGone, "no player named " + std::string(canonical_name));
  }

  std::unique_ptr<Monitor> Watch(std::function<void(Change)> callback) override {
    return std::make_unique<UdevMonitor>(std::move(callback));
  }

 private:
  std::mutex m_;
  // Weak pointers, so the map does not keep a player open: the session ends with its last user.
  std::map<std::string, std::weak_ptr<MediaSession>> sessions_;  // guarded by m_
};

}  // namespace

std::unique_ptr<Backend> MakeSystemBackend() { return std::make_unique<SystemBackend>(); }

}  // namespace plat::device
