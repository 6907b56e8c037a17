// The folder back end: players as sub-folders with a marker, their drive
// letters after the CD drives, hot-plug by inotify, object storage over a
// folder with injected faults, and the mount table parser.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "../src/mount_table.h"
#include "plat/device.h"
#include "plat/file.h"
#include "plat/ini.h"
#include "plat/locations.h"
#include "plat/path.h"

namespace dev = plat::device;

namespace {

// Each test gets its own temporary folder, and a sub-folder in it plays the part of a plugged-in
// player. Deleting that sub-folder is the unplugging.
class FolderPlayers : public ::testing::Test {
 protected:
  void SetUp() override {
    auto f = plat::UniqueTempFolder("players-");
    ASSERT_TRUE(f);
    root_ = *f;
    backend_ = dev::MakeFolderBackend(root_);
  }
  void TearDown() override {
    // Drive letters belong to the process and not to the back end, so they are given up here; a
    // letter left over could shift the 'F' that a test expects.
    dev::ReleaseLettersExcept({});
    (void)plat::DeleteFolderTree(root_);
  }
  // Writes the marker last, so the player appears whole.
  std::string Plug(const std::string& name, const std::string& marker) {
    // The path returned is the player's "storage" folder, which serves as its mount point; the
    // marker lies beside it, outside what the player shows.
    const std::string dir = plat::Join(root_, name);
    EXPECT_TRUE(plat::CreateFolders(plat::Join(dir, "storage")));
    EXPECT_TRUE(plat::WriteFileAtomic(plat::Join(dir, "player.ini"), marker));
    return plat::Join(dir, "storage");
  }
  std::string root_;
  std::unique_ptr<dev::Backend> backend_;
};

// The tests compare against these values: the ids, the serial and label, and a capacity and free
// space that are made up, not those of the real disk.
const char* kDisk =
    "[player]\nkind=disk\nvendor=0x2F47\nproduct=0x5031\nrelease=0x0102\nserial=G8-001\n"
    "product_name=RP-G8\nlabel=RP-G8\ncapacity=1000000\nfree=400000\n";
const char* kMtp = "[player]\nkind=mtp\nvendor=0x2F47\nproduct=0x5037\nserial=B7-9\nproduct_name=RH-B7\nlabel=Internal\n";

TEST_F(FolderPlayers, MarkersMakePlayersWithLettersAfterTheCdDrives) {
  const std::string storage = Plug("g8", kDisk);
  Plug("b7", kMtp);
  // A folder without player.ini must not count, which the exact sizes of both lists check.
  ASSERT_TRUE(plat::CreateFolders(plat::Join(root_, "no-marker")));

  auto disks = backend_->Disks();
  ASSERT_EQ(disks.size(), 1u);
  const auto& d = disks[0];
  EXPECT_EQ(d.usb.vendor, 0x2F47);
  EXPECT_EQ(d.usb.product, 0x5031);
  EXPECT_EQ(d.usb.release, 0x0102);
  EXPECT_EQ(d.usb.serial, "G8-001");
  EXPECT_EQ(d.label, "RP-G8");
  EXPECT_EQ(d.mount_point, storage);
  // Two CD drives (QMZ_CD_IMAGE) take D and E.
  EXPECT_EQ(d.letter, 'F');
  EXPECT_EQ(plat::DriveFolder('F'), storage);
  // The Windows path is resolved through the letter just assigned: "F:" becomes the storage folder
  // and the backslashes become slashes.
  EXPECT_EQ(plat::FromWindows("F:\\MUSIC\\a.mp3"), plat::Join(storage, "MUSIC/a.mp3"));
  // The ids appear in lower-case hex with four digits, followed by the serial, though the marker
  // writes them in upper case.
  EXPECT_NE(d.canonical_name.find("#vid_2f47&pid_5031#G8-001#"), std::string::npos);

  auto space = backend_->Space(d);
  ASSERT_TRUE(space);
  EXPECT_EQ(space->total, 1000000u);
  EXPECT_EQ(space->free, 400000u);

  auto media = backend_->MediaPlayers();
  ASSERT_EQ(media.size(), 1u);
  EXPECT_EQ(media[0].name, "RH-B7");
  EXPECT_EQ(media[0].usb.serial, "B7-9");

  // Unplugged: the letter is free again.
  ASSERT_TRUE(plat::DeleteFolderTree(plat::Join(root_, "g8")));
  EXPECT_TRUE(backend_->Disks().empty());
  EXPECT_FALSE(plat::DriveFolder('F'));
}

TEST_F(FolderPlayers, MonitorReportsPlugAndUnplug) {
  std::mutex m;
  std::vector<dev::Change> seen;
  // The callback may come from the monitor's thread, so both it and the test reach the list under
  // the mutex.
  auto monitor = backend_->Watch([&](dev::Change c) {
    std::lock_guard lock(m);
    seen.push_back(c);
  });
  auto wait_for = [&](size_t n) {
    // Polls up to 300 times with 10 ms between, about three seconds, so a lost event fails the
    // test and does not hang it.
    for (int i = 0; i < 300; ++i) {
      {
        // The inner block gives the lock up before the sleep; held through it, it would keep the
        // callback from adding the event being waited for.
        std::lock_guard lock(m);
        if (seen.size() >= n) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  Plug("g8", kDisk);
  // The arrival has to be seen before the player is removed, so that the two changes are reported
  // apart and in order.
  ASSERT_TRUE(wait_for(1));
  ASSERT_TRUE(plat::DeleteFolderTree(plat::Join(root_, "g8")));
  ASSERT_TRUE(wait_for(2));
  // The monitor is ended before the list is counted, so no late call can change it. The lock is
  // taken only afterwards: held during the reset, it could block a callback that the monitor waits
  // for.
  monitor.reset();
  std::lock_guard lock(m);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], dev::Change::Arrival);
  EXPECT_EQ(seen[1], dev::Change::Removal);
}

// Records the observer calls of a transfer and stops it when asked.
struct Watcher : dev::TransferObserver {
  std::vector<std::string> calls;
  // The largest possible value, so that by default every real byte count is below it and Progress
  // lets the transfer run on.
  std::uint64_t stop_after = ~0ull;
  bool Begin(std::uint64_t e) override {
    calls.push_back("begin " + std::to_string(e));
    return true;
  }
  bool Progress(std::uint64_t d) override {
    calls.push_back("progress " + std::to_string(d));
    // Stops at the first report that reaches the limit: with 65536, a report of 65535 goes on and
    // one of 65536 ends the transfer.
    return d < stop_after;
  }
  bool End() override {
    calls.push_back("end");
    return true;
  }
};

TEST_F(FolderPlayers, SessionSendsListsRenamesAndLeavesNoPartialObject) {
  // The added line gives the file named old.mp3 a date long before 1970, which is checked once
  // that file is listed.
  const std::string storage = Plug("b7", std::string(kMtp) + "[faults]\ndate.old.mp3=1899-12-31 10:00:00\n");
  auto session = backend_->Open(backend_->MediaPlayers()[0].canonical_name);
  ASSERT_TRUE(session);
  auto again = backend_->Open(backend_->MediaPlayers()[0].canonical_name);
  ASSERT_TRUE(again);
  // Both results are still held here, so equal pointers show that the second Open handed out the
  // live session.
  EXPECT_EQ(session->get(), again->get()) << "one session per player, shared";

  auto storages = (*session)->Storages();
  ASSERT_TRUE(storages);
  ASSERT_EQ(storages->size(), 1u);
  EXPECT_EQ((*storages)[0].name, "Internal");

  auto src = plat::UniqueTempFile(plat::TempFolder(), "src-");
  ASSERT_TRUE(src);
  ASSERT_TRUE(plat::WriteFileAtomic(*src, std::string(200000, 'x')));
  auto music = (*session)->CreateFolder(1, dev::kRootObject, "MUSIC");
  ASSERT_TRUE(music);
  Watcher w;
  auto sent = (*session)->SendFile(1, *music, *src, "song.mp3", &w);
  ASSERT_TRUE(sent);
  // Only the first and last calls are fixed; how many progress reports lie between them depends on
  // the block size.
  EXPECT_EQ(w.calls.front(), "begin 200000");
  EXPECT_EQ(w.calls.back(), "end");
  EXPECT_EQ(plat::FileSize(plat::Join(storage, "MUSIC/song.mp3")).value(), 200000u);

  // The id returned by the send is still the handle for renaming, and the effect is checked on the
  // folder itself.
  ASSERT_TRUE((*session)->Rename(*sent, "renamed.mp3"));
  EXPECT_TRUE(plat::FileExists(plat::Join(storage, "MUSIC/renamed.mp3")));
  EXPECT_FALSE(plat::FileExists(plat::Join(storage, "MUSIC/song.mp3")));

  // Stopped by the observer: no object is left.
  Watcher stopper;
  // Well below the 200000 bytes of the source, so the stop falls inside the transfer and a part of
  // the file has to be cleaned up.
  stopper.stop_after = 65536;
  auto stopped = (*session)->SendFile(1, *music, *src, "stopped.mp3", &stopper);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().code, dev::kErrCancelled);
  EXPECT_FALSE(plat::FileExists(plat::Join(storage, "MUSIC/stopped.mp3")));

  // Put into the folder directly, not through the session, so the listing must also find files it
  // did not send.
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(storage, "old.mp3"), "x"));
  auto root = (*session)->Children(1, dev::kRootObject);
  ASSERT_TRUE(root);
  // The top level holds MUSIC and old.mp3; the renamed song lies one level down and is not
  // counted.
  ASSERT_EQ(root->size(), 2u);
  EXPECT_EQ((*root)[0].name, "MUSIC");
  EXPECT_TRUE((*root)[0].folder);
  EXPECT_EQ((*root)[1].name, "old.mp3");
  // ObjectDate holds plain calendar fields, so a year before 1970 comes through, and day 31 shows
  // that no time zone shift moved it.
  EXPECT_EQ((*root)[1].date.year, 1899);
  EXPECT_EQ((*root)[1].date.day, 31);

  // MUSIC still holds renamed.mp3, so this deletes a folder that is not empty.
  ASSERT_TRUE((*session)->Delete(*music));
  EXPECT_FALSE(plat::DirectoryExists(plat::Join(storage, "MUSIC")));
  EXPECT_FALSE((*session)->Rename(12345, "x"));
  (void)plat::DeleteFile(*src);
}

TEST_F(FolderPlayers, InjectedFaultsFailWithTheirCodesAndLeaveNothing) {
  // Each row is a line for the [faults] section and the code the send must fail with. "refuse=1"
  // gives the access-denied code, while a full code is handed back as given. A limit of 70000
  // breaks off inside the 150000-byte file; a limit of 0 fails at the start, with the code named
  // beside it.
  struct Case {
    const char* faults;
    DWORD code;
  } cases[] = {
      {"refuse=1\n", dev::kErrAccessDenied},
      {"refuse=0x80045000\n", dev::kErrBusy},
      {"fail_after=70000\n", dev::kErrFailed},
      {"fail_after=0\nfail_code=0x80070070\n", dev::kErrFull},
  };
  auto src = plat::UniqueTempFile(plat::TempFolder(), "src-");
  ASSERT_TRUE(src);
  ASSERT_TRUE(plat::WriteFileAtomic(*src, std::string(150000, 'y')));
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults);
    // Every case plugs its own player, so faults do not carry over. The name doubles as the
    // serial, by which the right player is picked out while those of earlier cases are still
    // plugged in.
    const std::string name = "p" + std::to_string(n++);
    const std::string storage =
        Plug(name, "[player]\nkind=mtp\nvendor=0x2F47\nproduct=0x5037\nserial=" + name + "\n[faults]\n" + c.faults);
    std::string canonical;
    for (const auto& m : backend_->MediaPlayers())
      if (m.usb.serial == name) canonical = m.canonical_name;
    auto session = backend_->Open(canonical);
    ASSERT_TRUE(session);
    // No observer is given, so these failures come from the faults alone and the transfer must
    // manage without one.
    auto sent = (*session)->SendFile(1, dev::kRootObject, *src, "a.mp3", nullptr);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().code, c.code);
    auto list = plat::ListFolder(storage, "*");
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->empty()) << "a failed send leaves no file";
  }
  // A disk player's writer fails the same way after its limit.
  const std::string storage = Plug("disk", std::string(kDisk) + "[faults]\nfail_after=10\n");
  auto writer = backend_->OpenWriter(plat::Join(storage, "w.bin"));
  ASSERT_TRUE(writer);
  // The limit counts whole bytes accepted: ten fit exactly, and the eleventh is refused.
  EXPECT_TRUE((*writer)->Write("0123456789", 10));
  EXPECT_FALSE((*writer)->Write("x", 1));
  // A path outside the player's storage is not under its faults: 100 bytes pass where the player
  // stops at 10.
  auto plain = backend_->OpenWriter(plat::Join(root_, "outside.bin"));
  ASSERT_TRUE(plain);
  EXPECT_TRUE((*plain)->Write(std::string(100, 'z').data(), 100));
  (void)plat::DeleteFile(*src);
}

// The four lines put the separator at different places: index 7 after one optional field, 8 after
// two, 6 after none. "broken line" has no separator and is dropped, which leaves three entries.
TEST(MountTable, ParsesMountInfoLines) {
  const std::string text =
      "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue\n"
      "40 30 8:17 / /media/user/RP\\040G8 rw,nosuid shared:7 master:2 - vfat /dev/sdb1 rw,uid=1000\n"
      "broken line\n"
      "41 30 8:18 / /media/x rw - fuseblk\n";
  auto entries = dev::ParseMountInfo(text);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].major, 98u);
  EXPECT_EQ(entries[0].root, "/mnt1");
  EXPECT_EQ(entries[1].major, 8u);
  EXPECT_EQ(entries[1].minor, 17u);
  // The doubled backslash in the literal puts the four characters \040 into the text, and the
  // parser makes them a space.
  EXPECT_EQ(entries[1].mount_point, "/media/user/RP G8");
  EXPECT_EQ(entries[1].fs_type, "vfat");
  EXPECT_EQ(entries[1].source, "/dev/sdb1");
  EXPECT_EQ(entries[2].fs_type, "fuseblk");
  // The last line ends after the type, so the entry is kept with an empty source.
  EXPECT_EQ(entries[2].source, "");
}

}  // namespace
