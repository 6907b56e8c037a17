// The photo and video copier, loaded by full path and bound by ordinal as
// the device library binds it: dated folders, counting, the message
// sequence, move, cancel, no overwriting, unreadable and empty sources.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>

#include "Hoistpix/Hoistpix.h"
#include "plat/file.h"
#include "plat/library.h"
#include "plat/path.h"
#include "plat/text.h"
#include "plat/window.h"

namespace {

struct Got {
  std::uint32_t code, value;
  std::string name, dest;
};

// The pointer types are taken from the header's declarations, so a changed signature there carries
// over to the calls made here.
struct Copier {
  plat::Library lib;
  decltype(&KVLIB_Hoistpix) scan = nullptr;
  decltype(&KVLIB_CancelUpload) cancel = nullptr;
  decltype(&KVLIB_StartUpload) start = nullptr;
};

// Loads the library once per process and never frees it, so the pointers stay valid for all tests.
// If loading fails they stay null, which SetUp reports.
Copier& TheCopier() {
  static Copier* c = [] {
    auto* c = new Copier();
    if (!c->lib.Load(plat::ProgramLibraryPath("Hoistpix"))) return c;
    c->scan = c->lib.FunctionByOrdinal<decltype(&KVLIB_Hoistpix)>(1);
    c->cancel = c->lib.FunctionByOrdinal<decltype(&KVLIB_CancelUpload)>(2);
    c->start = c->lib.FunctionByOrdinal<decltype(&KVLIB_StartUpload)>(3);
    return c;
  }();
  return *c;
}

class HoistpixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Copier& c = TheCopier();
    ASSERT_TRUE(c.scan && c.cancel && c.start);
    auto f = plat::UniqueTempFolder("hoistpix-");
    ASSERT_TRUE(f);
    top_ = *f;
    player_ = plat::Join(top_, "player");
    photos_ = plat::Join(top_, "photos");
    videos_ = plat::Join(top_, "videos");
    for (const auto& d : {plat::Join(player_, "PHOTO/ALBUM"), plat::Join(player_, "VIDEO/ALBUM"), photos_, videos_})
      ASSERT_TRUE(plat::CreateFolders(d));
    plat::SetDrive('E', player_);
    // A second player with exactly one photo, which Idle counts to find out whether the library
    // accepts a scan.
    const std::string probe = plat::Join(top_, "probe");
    ASSERT_TRUE(plat::CreateFolders(plat::Join(probe, "PHOTO/ALBUM")));
    ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(probe, "PHOTO/ALBUM/p.jpg"), "p"));
    plat::SetDrive('F', probe);
    // SetUp runs for each test, but the window class needs registering only once per process.
    static bool registered = false;
    if (!registered) {
      WNDCLASS wc {};
      wc.lpfnWndProc = &HoistpixTest::Proc;
      wc.lpszClassName = "HoistpixTestSink";
      plat::RegisterClass(&wc);
      registered = true;
    }
    hwnd_ = plat::CreateWindowEx(0, "HoistpixTestSink", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // Proc is static and finds its fixture through this property. Messages that arrive before it
    // is set go to the default handler.
    plat::SetProp(hwnd_, "test", this);
  }
  void TearDown() override {
    plat::DestroyWindow(hwnd_);
    plat::RemoveDrive('E');
    plat::RemoveDrive('F');
    (void)plat::DeleteFolderTree(top_);
  }
  // Checks the envelope of each record, decodes it into got_ and then runs the test's hook. The
  // sender waits until this returns, so a hook can act at an exact point of the copy.
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = static_cast<HoistpixTest*>(plat::GetProp(hwnd, "test"));
    if (msg == WM_COPYDATA && self) {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      EXPECT_EQ(cds->dwData, 0u);
      EXPECT_EQ(cds->cbData, 528u);
      Got g;
      // The fields are read at fixed offsets and not through the library's own struct, so a change
      // of its layout makes the tests fail.
      std::memcpy(&g.code, cds->lpData, 4);
      std::memcpy(&g.value, static_cast<const char*>(cds->lpData) + 4, 4);
      const char* text = static_cast<const char*>(cds->lpData) + 8;
      g.name = std::string(text, strnlen(text, 260));
      g.dest = std::string(text + 260, strnlen(text + 260, 260));
      self->got_.push_back(g);
      if (self->on_record_) self->on_record_(g);
      // The reply 7 is given for 5006 alone, so a caller that returns 7 must have passed on the
      // answer to that record.
      return g.code == 5006 ? 7 : 1;
    }
    return plat::DefWindowProc(hwnd, msg, wp, lp);
  }
  // Creates a photo on the player with a chosen modification date, because the copier names its
  // day folder after it. The default date leads to "2006_03_05".
  std::string Photo(const std::string& name, const std::string& content, int year = 2006, int mon = 3, int day = 5) {
    const std::string p = plat::Join(player_, "PHOTO/ALBUM/" + name);
    EXPECT_TRUE(plat::WriteFileAtomic(p, content));
    std::tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = mon - 1;
    tm.tm_mday = day;
    // Noon keeps the time well inside the day, and -1 lets mktime work out daylight saving, so the
    // copier's conversion back to local time gives the same date.
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    const time_t t = std::mktime(&tm);
    utimbuf times{t, t};
    utime(p.c_str(), &times);
    return p;
  }
  // Starts the copy and pumps until its thread has sent its last record.
  void CopyAll() {
    ASSERT_NE(TheCopier().start(), nullptr);
    // The copy thread waits for an answer to each record, so this thread must pump or the copy
    // would stall. The number of rounds is bounded so that a hanging copy fails the test.
    for (int i = 0; i < 2000; ++i) {
      MSG msg;
      while (plat::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) plat::DispatchMessage(&msg);
      // A last record of 5006 does not prove the end, since one is also sent after each file; the
      // Idle check below settles it.
      plat::WaitForMessage(5);
      // The copy is over once a new scan is accepted (it refuses while copying).
      if (!got_.empty() && got_.back().code == 5006 && Idle()) return;
    }
    FAIL() << "the copy did not end";
  }
  // Whether no copy runs: a counting scan of a probe player (drive F, one
  // photo) answers 0 while one does. Its own 5001 is not kept.
  bool Idle() {
    // An accepted scan adds its 5001 directly, on this thread, and the list is cut back to its old
    // length. A refused scan sends nothing. An accepted one also empties the library's queue, so
    // calling this between scan and start would lose the jobs.
    const size_t before = got_.size();
    const int n = TheCopier().scan(hwnd_, "F:\\", ".\\", "", 0);
    got_.resize(std::min(before, got_.size()));
    return n == 1;
  }
  std::vector<std::uint32_t> Codes() {
    std::vector<std::uint32_t> out;
    for (const auto& g : got_) out.push_back(g.code);
    return out;
  }

  std::string top_, player_, photos_, videos_;
  HWND hwnd_ = nullptr;
  std::vector<Got> got_;
  // Called from Proc on the test's thread, after the record was added to got_. A hook may call the
  // library, whose records then come back through Proc in a nested call.
  std::function<void(const Got&)> on_record_;
};

TEST_F(HoistpixTest, OrdinalsAreTheNamedExports) {
  Copier& c = TheCopier();
  EXPECT_EQ(reinterpret_cast<void*>(c.scan), c.lib.Symbol("KVLIB_Hoistpix"));
  EXPECT_EQ(reinterpret_cast<void*>(c.cancel), c.lib.Symbol("KVLIB_CancelUpload"));
  EXPECT_EQ(reinterpret_cast<void*>(c.start), c.lib.Symbol("KVLIB_StartUpload"));
}

TEST_F(HoistpixTest, CountingModeCountsAndQueuesNothing) {
  Photo("1.jpg", "1");
  Photo("2.JPG", "2");
  Photo("3.jpg", "3");
  Photo("note.txt", "x");
  ASSERT_TRUE(plat::CreateFolders(plat::Join(player_, "PHOTO/ALBUM/folder.jpg")));
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(player_, "VIDEO/ALBUM/a.bmf"), "v"));
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(player_, "VIDEO/ALBUM/b.BMF"), "v"));
  // Three photos and two videos in either letter case make 5; note.txt and the directory named
  // folder.jpg are left out.
  EXPECT_EQ(TheCopier().scan(hwnd_, "E:\\", ".\\", "unused", 0), 5);
  EXPECT_EQ(TheCopier().scan(hwnd_, "E:", ".\\", "unused", 0), 5) << "a root without backslash";
  EXPECT_EQ(Codes(), (std::vector<std::uint32_t>{5001, 5001}));
  got_.clear();
  // Nothing is queued, so the thread sends only its closing record. No day folder appears either,
  // as counting skips that step.
  CopyAll();
  EXPECT_EQ(Codes(), (std::vector<std::uint32_t>{5006})) << "the list stayed empty";
  EXPECT_TRUE(plat::ListFolder(photos_, "*")->empty());
}

TEST_F(HoistpixTest, CopiesIntoDatedFoldersWithTheMessageSequence) {
  Photo("a.jpg", std::string(200000, 'a'));
  ASSERT_TRUE(plat::CreateFolders(plat::Join(player_, "PHOTO/ALBUM/dir.JPG")));
  const std::string video = plat::Join(player_, "VIDEO/ALBUM/clip.bmf");
  ASSERT_TRUE(plat::WriteFileAtomic(video, ""));
  ASSERT_EQ(TheCopier().scan(hwnd_, "E:", photos_.c_str(), videos_.c_str(), 0), 2);
  CopyAll();
  const std::string dest = plat::Join(photos_, "2006_03_05/a.jpg");
  EXPECT_EQ(plat::ReadFile(dest).value(), std::string(200000, 'a'));
  EXPECT_TRUE(plat::FileExists(plat::Join(player_, "PHOTO/ALBUM/a.jpg"))) << "copied, not moved";
  std::vector<std::string> seq;
  for (const auto& g : got_) seq.push_back(std::to_string(g.code) + ":" + std::to_string(g.value));
  // The four progress values up to the first 100 come from the blocks of a.jpg, the second 100
  // from CopyLoop after the file is in place. The empty video has no blocks and so reports 100
  // once. The last 5006 closes the run and repeats the value of the one before.
  const std::vector<std::string> want = {"5001:0", "5002:1", "5005:32", "5005:65", "5005:98", "5005:100",
                                         "5005:100", "5006:100", "5002:2", "5005:100", "5006:100", "5006:100"};
  EXPECT_EQ(seq, want) << "an empty file reports 100%";
  EXPECT_EQ(got_[1].name, "a.jpg");
  EXPECT_EQ(got_[1].dest, dest);
  // The video's date was not set, so its folder is named after the time of the test run; the test
  // looks up the one folder there is.
  const auto days = plat::ListFolder(videos_, "*");
  ASSERT_EQ(days->size(), 1u);
  EXPECT_TRUE(plat::FileExists(plat::Join((*days)[0].path, "clip.bmf")));
}

TEST_F(HoistpixTest, MoveDeletesEachSourceAfterItsCopyAndNeverOverwrites) {
  const std::string a = Photo("a.jpg", "new photo");
  ASSERT_TRUE(plat::CreateFolders(plat::Join(photos_, "2006_03_05")));
  // Takes the name that the copy wants, which forces it on to "a (2).jpg".
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(photos_, "2006_03_05/a.jpg"), "the user's photo"));
  ASSERT_EQ(TheCopier().scan(hwnd_, "E:\\", photos_.c_str(), videos_.c_str(), 1), 1);
  CopyAll();
  EXPECT_EQ(plat::ReadFile(plat::Join(photos_, "2006_03_05/a.jpg")).value(), "the user's photo");
  EXPECT_EQ(plat::ReadFile(plat::Join(photos_, "2006_03_05/a (2).jpg")).value(), "new photo");
  EXPECT_FALSE(plat::FileExists(a));
  // The small file fits in one block, hence one 5005 from the block and one from CopyLoop. 5003
  // comes before the file's 5006 because the source is deleted in between.
  EXPECT_EQ(Codes(), (std::vector<std::uint32_t>{5001, 5002, 5005, 5005, 5003, 5006, 5006}));
  auto names = plat::ListFolder(plat::Join(photos_, "2006_03_05"), "*");
  EXPECT_EQ(names->size(), 2u) << "no temporary file is left";
}

TEST_F(HoistpixTest, CancelDuringAFileKeepsItsSourceAndLeavesNoFile) {
  // At 300000 bytes the first block reports 21%, which leaves several blocks for the cancel to
  // interrupt.
  const std::string a = Photo("a.jpg", std::string(300000, 'a'));
  const std::string b = Photo("b.jpg", "b");
  ASSERT_EQ(TheCopier().scan(hwnd_, "E:\\", photos_.c_str(), videos_.c_str(), 1), 2);
  // -1 means not tried yet. The hook sets it before it cancels, so it acts only once, and the
  // nested 5004 record does not set it off again.
  int scans_refused = -1;
  on_record_ = [&](const Got& g) {
    if (g.code == 5005 && g.value < 100 && scans_refused < 0) {
      scans_refused = TheCopier().scan(nullptr, "E:\\", ".\\", "", 0);
      EXPECT_EQ(TheCopier().cancel(), 1) << "a copy runs";
    }
  };
  CopyAll();
  // The hook refers to a local variable of this test, so it is removed once the copy is over.
  on_record_ = nullptr;
  EXPECT_EQ(scans_refused, 0) << "no scan while a copy runs";
  EXPECT_TRUE(plat::FileExists(a));
  EXPECT_TRUE(plat::FileExists(b)) << "the copy stopped before the next file";
  EXPECT_TRUE(plat::ListFolder(plat::Join(photos_, "2006_03_05"), "*")->empty());
  const auto codes = Codes();
  // No 5003 means that the move never reached the point of deleting a source.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 5003u), 0);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 5004u), 1);
  EXPECT_EQ(codes.back(), 5006u);

  // Idle: 5004, then 5006, answering the window's reply.
  got_.clear();
  // With no copy running, the call returns the window's reply to 5006, which Proc sets to 7.
  EXPECT_EQ(TheCopier().cancel(), 7);
  EXPECT_EQ(Codes(), (std::vector<std::uint32_t>{5004, 5006}));
}

TEST_F(HoistpixTest, AnUnreadableSourceIsSkippedAndTheRestGoOn) {
  std::string unreadable;
  // Looks for a kernel attribute that can be written but not read. Taking the read permission from
  // an ordinary file would not do, because root can read it all the same.
  if (auto list = plat::ListFolder("/sys/bus", "*"))
    for (const auto& e : *list)
      if (unreadable.empty() && plat::FileExists(plat::Join(e.path, "drivers_probe")))
        unreadable = plat::Join(e.path, "drivers_probe");
  if (unreadable.empty()) GTEST_SKIP() << "no write-only kernel attribute here";
  const std::string a = plat::Join(player_, "PHOTO/ALBUM/a.jpg");
  // The link gives the attribute a photo's name inside the album, so the scan queues it and only
  // the copy finds that it cannot be opened.
  ASSERT_EQ(::symlink(unreadable.c_str(), a.c_str()), 0);
  const std::string b = Photo("b.jpg", "bb");
  ASSERT_EQ(TheCopier().scan(hwnd_, "E:\\", photos_.c_str(), videos_.c_str(), 1), 2);
  CopyAll();
  // The two sources can have different dates, so b.jpg is searched for in each day folder.
  bool b_copied = false;
  if (auto days = plat::ListFolder(photos_, "*"))
    for (const auto& d : *days) b_copied |= plat::FileExists(plat::Join(d.path, "b.jpg"));
  EXPECT_TRUE(b_copied);
  EXPECT_FALSE(plat::FileExists(b)) << "b was moved";
  // lstat looks at the link itself and not at its target, which would exist even if the link had
  // been deleted.
  struct stat st {};
  EXPECT_EQ(::lstat(a.c_str(), &st), 0) << "the unreadable source is kept";
}

}  // namespace
