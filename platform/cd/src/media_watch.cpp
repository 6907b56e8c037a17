/*
 * Tells a callback when discs come and go, from a thread that each monitor owns. For real drives
 * the thread sleeps until udev sends an event; for image drives it looks at the paths at a fixed
 * interval. Both report a drive letter and whether a disc is present, and neither reports the
 * state at the start. Destroying a monitor stops and joins its thread, so no callback runs
 * afterwards, and a callback must not destroy its own monitor.
 */
#include "media_watch.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "plat/debug.h"

namespace plat::cd {
namespace {

namespace fs = std::filesystem;

// The same node by its resolved path ("/dev/cdrom" is a link to "/dev/sr0").
std::string Resolved(const std::string& path) {
  // A path that cannot be resolved, such as a missing node, is kept as given.
  std::error_code ec;
  fs::path r = fs::canonical(path, ec);
  return ec ? path : r.string();
}

class UdevMediaMonitor : public MediaMonitor {
 public:
  UdevMediaMonitor(DrivePaths drives, MediaChange changed) : drives_(std::move(drives)), changed_(std::move(changed)) {
    for (auto& d : drives_) d.second = Resolved(d.second);
  }
  // May fail halfway: the destructor releases whatever was made. The thread starts last because
  // Run() uses both stop_ and mon_.
  bool Start() {
    u_ = udev_new();
    if (!u_) return false;
    mon_ = udev_monitor_new_from_netlink(u_, "udev");
    if (!mon_) return false;
    udev_monitor_filter_add_match_subsystem_devtype(mon_, "block", "disk");
    if (udev_monitor_enable_receiving(mon_) < 0) return false;
    stop_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop_ < 0) return false;
    thread_ = std::thread([this] { Run(); });
    return true;
  }
  ~UdevMediaMonitor() override {
    if (thread_.joinable()) {
      // An eventfd takes 8-byte writes; this one wakes the poll in Run(). The join must come
      // before the monitor and descriptor are released, as the thread still uses them.
      const std::uint64_t one = 1;
      (void)!::write(stop_, &one, sizeof one);
      thread_.join();
    }
    if (mon_) udev_monitor_unref(mon_);
    if (u_) udev_unref(u_);
    if (stop_ >= 0) ::close(stop_);
  }

 private:
  void Run() {
    pollfd fds[2] = {{stop_, POLLIN, 0}, {udev_monitor_get_fd(mon_), POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[0].revents) return;
      if (!(fds[1].revents & POLLIN)) continue;
      // One wakeup may stand for several queued events, so the queue is emptied. Each device
      // received must be released.
      while (udev_device* d = udev_monitor_receive_device(mon_)) {
        Take(d);
        udev_device_unref(d);
      }
    }
  }

  // A change event of a CD drive: its media property says whether a disc is
  // in. Other events and other devices are not ours.
  void Take(udev_device* d) {
    const char* action = udev_device_get_action(d);
    const char* cdrom = udev_device_get_property_value(d, "ID_CDROM");
    const char* node = udev_device_get_devnode(d);
    if (!action || std::strcmp(action, "change") != 0 || !cdrom || std::strcmp(cdrom, "1") != 0 || !node) return;
    const char* media = udev_device_get_property_value(d, "ID_CDROM_MEDIA");
    // A missing property counts as no disc.
    const bool present = media && std::strcmp(media, "1") == 0;
    const std::string path = Resolved(node);
    // No early exit: a node listed under two letters is reported for both.
    for (const auto& [letter, drive] : drives_)
      if (drive == path || drive == node) {
        plat::LogF(plat::LogLevel::Info, "cd", "disc %s drive %c: (%s)", present ? "in" : "out of", letter, node);
        changed_(letter, present);
      }
  }

  DrivePaths drives_;
  MediaChange changed_;
  udev* u_ = nullptr;
  udev_monitor* mon_ = nullptr;
  int stop_ = -1;
  std::thread thread_;
};

class ImageMediaMonitor : public MediaMonitor {
 public:
  ImageMediaMonitor(DrivePaths drives, MediaChange changed) : drives_(std::move(drives)), changed_(std::move(changed)) {
    // The starting state is only the baseline for later looks, so it is taken before the thread
    // runs.
    for (const auto& d : drives_) present_.push_back(Exists(d.second));
    thread_ = std::thread([this] { Run(); });
  }
  ~ImageMediaMonitor() override {
    {
      // Set under the lock, so the thread cannot miss the wakeup between testing stop_ and going
      // to sleep.
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  static bool Exists(const std::string& p) {
    std::error_code ec;
    return fs::exists(p, ec);
  }
  void Run() {
    std::unique_lock<std::mutex> lock(m_);
    // A timeout gives false and leads to another look; stop_ ends the loop at once. The lock is
    // held during the callbacks, so the destructor waits for a round to finish.
    while (!cv_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stop_; })) {
      for (std::size_t i = 0; i < drives_.size(); ++i) {
        const bool now = Exists(drives_[i].second);
        // Only a difference from the last look is reported; a path removed and put back between
        // two looks goes unnoticed.
        if (now == present_[i]) continue;
        present_[i] = now;
        changed_(drives_[i].first, now);
      }
    }
  }

  DrivePaths drives_;
  MediaChange changed_;
  std::vector<bool> present_;
  std::mutex m_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<MediaMonitor> WatchUdevMedia(DrivePaths drives, MediaChange changed) {
  auto m = std::make_unique<UdevMediaMonitor>(std::move(drives), std::move(changed));
  if (!m->Start()) {
    plat::Log(plat::LogLevel::Warn, "cd", "cannot watch udev for discs");
    return nullptr;
  }
  return m;
}

std::unique_ptr<MediaMonitor> WatchImagePaths(DrivePaths drives, MediaChange changed) {
  return std::make_unique<ImageMediaMonitor>(std::move(drives), std::move(changed));
}

}  // namespace plat::cd
