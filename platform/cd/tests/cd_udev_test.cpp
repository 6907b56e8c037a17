// Discs put in and taken out of a real drive, as udev reports them, under
// umockdev: a described CD drive whose media property changes. The test
// program runs under umockdev-wrapper.
#include <gtest/gtest.h>
#include <umockdev.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plat/cd.h"

namespace {

using plat::cd::MakeDeviceBackend;

TEST(CdUdev, ChangeEventsOfTheDriveTellDiscsInAndOut) {
  if (!std::getenv("LD_PRELOAD") || std::string(std::getenv("LD_PRELOAD")).find("umockdev") == std::string::npos)
    GTEST_SKIP() << "needs umockdev-wrapper";
  UMockdevTestbed* tb = umockdev_testbed_new();
  gchar* sr0 = umockdev_testbed_add_device(tb, "block", "sr0", nullptr, "dev", "11:0", nullptr, "DEVTYPE", "disk",
                                           "DEVNAME", "/dev/sr0", "ID_CDROM", "1", nullptr);
  gchar* sda = umockdev_testbed_add_device(tb, "block", "sda", nullptr, "dev", "8:0", nullptr, "DEVTYPE", "disk",
                                           "DEVNAME", "/dev/sda", nullptr);
  gchar* sr1 = umockdev_testbed_add_device(tb, "block", "sr1", nullptr, "dev", "11:1", nullptr, "DEVTYPE", "disk",
                                           "DEVNAME", "/dev/sr1", "ID_CDROM", "1", nullptr);
  ASSERT_TRUE(sr0 && sda && sr1);
  // Only /dev/sr0 is a drive of the back end (letter D).
  auto backend = MakeDeviceBackend("/dev/sr0");
  std::mutex m;
  std::vector<std::pair<char, bool>> seen;
  auto monitor = backend->WatchMedia([&](char letter, bool present) {
    std::lock_guard<std::mutex> lock(m);
    seen.emplace_back(letter, present);
  });
  ASSERT_TRUE(monitor);
  auto wait_for = [&](std::size_t n) {
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard<std::mutex> lock(m);
        if (seen.size() >= n) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  struct Step {
    const gchar* device;
    const char* action;
    const char* media;  // ID_CDROM_MEDIA, nullptr: unchanged
  } steps[] = {
      {sda, "change", nullptr},  // not a CD drive
      {sr1, "change", "1"},      // not a drive of ours
      {sr0, "add", "1"},         // not a change
      {sr0, "change", "1"},      // a disc in D
      {sr0, "change", "0"},      // taken out
  };
  for (const Step& s : steps) {
    if (s.media) umockdev_testbed_set_property(tb, s.device, "ID_CDROM_MEDIA", s.media);
    umockdev_testbed_uevent(tb, s.device, s.action);
  }
  ASSERT_TRUE(wait_for(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  monitor.reset();
  const std::vector<std::pair<char, bool>> want{{'D', true}, {'D', false}};
  EXPECT_EQ(seen, want);
  g_free(sr0);
  g_free(sda);
  g_free(sr1);
  g_object_unref(tb);
}

}  // namespace
