// The system back end under umockdev: a described USB player disk with its
// partition is found with its ids, strings and mount point (from a mount
// table file), reported when it is plugged and unplugged, and a media
// player is listed without a session being opened. The test program runs
// under umockdev-wrapper.
#include <gtest/gtest.h>
#include <umockdev.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "plat/device.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"

namespace dev = plat::device;

namespace {

// Each test gets a temp folder with its own mount table, a umockdev testbed and a back end over
// both. Device and mount are added separately, so a test decides when each appears.
class UdevPlayers : public ::testing::Test {
 protected:
  void SetUp() override {
    // umockdev-wrapper works by preloading its library, so LD_PRELOAD tells whether the testbed
    // can take the place of the real devices. A skip leaves SetUp here but TearDown still runs,
    // hence its checks of tb_ and top_.
    if (!std::getenv("LD_PRELOAD") || std::string(std::getenv("LD_PRELOAD")).find("umockdev") == std::string::npos)
      GTEST_SKIP() << "needs umockdev-wrapper";
    auto f = plat::UniqueTempFolder("udev-");
    ASSERT_TRUE(f);
    top_ = *f;
    mount_ = plat::Join(top_, "media/RP G8");
    ASSERT_TRUE(plat::CreateFolders(mount_));
    mountinfo_ = plat::Join(top_, "mountinfo");
    ASSERT_TRUE(plat::WriteFileAtomic(mountinfo_, "22 1 259:2 / / rw - ext4 /dev/nvme0n1p2 rw\n"));
    // Set before MakeSystemBackend, so that the back end has the test's table from its start and
    // not the machine's own mounts.
    setenv("QMZ_DEVICE_MOUNTINFO", mountinfo_.c_str(), 1);
    tb_ = umockdev_testbed_new();
    backend_ = dev::MakeSystemBackend();
  }
  void TearDown() override {
    // The back end goes first, while the testbed it was made under still exists.
    backend_.reset();
    if (tb_) g_object_unref(tb_);
    dev::ReleaseLettersExcept({});
    unsetenv("QMZ_DEVICE_MOUNTINFO");
    if (!top_.empty()) (void)plat::DeleteFolderTree(top_);
  }
  // The player as the kernel describes it: a USB device and its partition.
  void AddPlayerDisk() {
    // The nullptr after the name means no parent; the later two end the attribute and property
    // lists, and without them the call would read past its arguments. Ids are hexadecimal text:
    // "2f47" is expected back as 0x2F47.
    usb_ = umockdev_testbed_add_device(tb_, "usb", "1-3", nullptr,
                                       // attributes
                                       "idVendor", "2f47", "idProduct", "5031", "bcdDevice", "0102", "serial",
                                       "G8-001", "manufacturer", "Korvel", "product", "RP-G8", "busnum", "1",
                                       "devnum", "5", nullptr,
                                       // properties
                                       "DEVTYPE", "usb_device", nullptr);
    ASSERT_NE(usb_, nullptr);
    // With usb_ as parent the partition sits below the USB device, the only place where the
    // vendor, product and serial are given.
    part_ = umockdev_testbed_add_device(tb_, "block", "sdb1", usb_, "dev", "8:17", nullptr, "DEVTYPE", "partition",
                                        "MAJOR", "8", "MINOR", "17", "DEVNAME", "/dev/sdb1", "ID_FS_LABEL", "RP-G8",
                                        nullptr);
    ASSERT_NE(part_, nullptr);
  }
  void Mount() {
    // Replaces the whole table, so the root line is repeated. In the file the folder reads
    // RP\040G8, octal 40 being the space, and must come back as mount_; 8:17 and /dev/sdb1 match
    // the partition.
    ASSERT_TRUE(plat::WriteFileAtomic(mountinfo_, "22 1 259:2 / / rw - ext4 /dev/nvme0n1p2 rw\n"
                                                  "40 22 8:17 / " + std::string(top_) +
                                                      "/media/RP\\040G8 rw,nosuid - vfat /dev/sdb1 rw\n"));
  }
  void Unmount() { ASSERT_TRUE(plat::WriteFileAtomic(mountinfo_, "22 1 259:2 / / rw - ext4 /dev/nvme0n1p2 rw\n")); }

  std::string top_, mount_, mountinfo_;
  UMockdevTestbed* tb_ = nullptr;
  gchar* usb_ = nullptr;
  gchar* part_ = nullptr;
  std::unique_ptr<dev::Backend> backend_;
};

TEST_F(UdevPlayers, ADescribedPlayerDiskIsFoundPluggedAndUnplugged) {
  std::mutex m;
  std::vector<dev::Change> seen;
  // The callback may run on another thread, so seen is guarded by m. Declared after both, monitor
  // is destroyed before them if an ASSERT leaves the test early.
  auto monitor = backend_->Watch([&](dev::Change c) {
    std::lock_guard lock(m);
    seen.push_back(c);
  });
  auto wait_for = [&](size_t n) {
    // At most 500 sleeps of 10 ms, about 5 seconds; the lock is dropped before each sleep so that
    // the callback can append.
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard lock(m);
        if (seen.size() >= n) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  EXPECT_TRUE(backend_->Disks().empty());

  // Plugged (and mounted by the desktop): the add event reports it.
  AddPlayerDisk();
  // Written before the event, so the mount point is already in the table when the back end reacts.
  Mount();
  umockdev_testbed_uevent(tb_, part_, "add");
  ASSERT_TRUE(wait_for(1)) << "no arrival";
  auto disks = backend_->Disks();
  ASSERT_EQ(disks.size(), 1u);
  const auto& d = disks[0];
  EXPECT_EQ(d.usb.vendor, 0x2F47);
  EXPECT_EQ(d.usb.product, 0x5031);
  EXPECT_EQ(d.usb.release, 0x0102);
  EXPECT_EQ(d.usb.serial, "G8-001");
  EXPECT_EQ(d.usb.manufacturer, "Korvel");
  EXPECT_EQ(d.usb.product_name, "RP-G8");
  EXPECT_EQ(d.label, "RP-G8");
  EXPECT_EQ(d.mount_point, mount_);
  EXPECT_EQ(d.letter, 'E') << "after the one CD drive";
  EXPECT_EQ(plat::DriveFolder('E'), mount_);

  // Opened as object storage over the mount point.
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(mount_, "song.mp3"), "x"));
  auto session = backend_->Open(d.canonical_name);
  ASSERT_TRUE(session);
  auto children = (*session)->Children(1, dev::kRootObject);
  ASSERT_TRUE(children);
  ASSERT_EQ(children->size(), 1u);
  EXPECT_EQ((*children)[0].name, "song.mp3");

  // Unplugged.
  Unmount();
  // Sent while the testbed still has the device; only then is it taken away.
  umockdev_testbed_uevent(tb_, part_, "remove");
  umockdev_testbed_remove_device(tb_, part_);
  ASSERT_TRUE(wait_for(2)) << "no removal";
  EXPECT_TRUE(backend_->Disks().empty());
  EXPECT_FALSE(plat::DriveFolder('E'));
  // Stopped before m is taken, since a callback still running may need m to finish.
  monitor.reset();
  std::lock_guard lock(m);
  EXPECT_EQ(seen[0], dev::Change::Arrival);
  EXPECT_EQ(seen[1], dev::Change::Removal);
  g_free(usb_);
  g_free(part_);
}

TEST_F(UdevPlayers, AMediaPlayerIsListedWithoutASession) {
  gchar* mtp = umockdev_testbed_add_device(tb_, "usb", "1-4", nullptr, "idVendor", "2f47", "idProduct", "5037",
                                           "serial", "B7-9", "product", "RH-B7", "busnum", "1", "devnum", "6", nullptr,
                                           "DEVTYPE", "usb_device", "ID_MTP_DEVICE", "1", nullptr);
  ASSERT_NE(mtp, nullptr);
  // Has no ID_MTP_DEVICE, so it must stay out of the list.
  gchar* other = umockdev_testbed_add_device(tb_, "usb", "1-5", nullptr, "idVendor", "1234", "idProduct", "0001",
                                             "busnum", "1", "devnum", "7", nullptr, "DEVTYPE", "usb_device", nullptr);
  auto players = backend_->MediaPlayers();
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0].usb.product, 0x5037);
  EXPECT_EQ(players[0].usb.serial, "B7-9");
  EXPECT_EQ(players[0].name, "RH-B7");
  // Made of busnum 1 and devnum 6, not of the device name 1-4.
  EXPECT_EQ(players[0].key, "usb:1-6");
  EXPECT_NE(players[0].canonical_name.find("#vid_2f47&pid_5037#B7-9#"), std::string::npos);
  EXPECT_TRUE(backend_->Disks().empty());
  g_free(mtp);
  g_free(other);
}

}  // namespace
