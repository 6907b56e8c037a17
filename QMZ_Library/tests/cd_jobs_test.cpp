// The library's CD-job steps on a generated 12-track disc of the CD layer's
// image back end: the drive of a path, the track names, items filled with
// and without a disc from a loopback CD-database server, the job list
// without repeats, and the manager's CD jobs under the progress dialog
// (headless).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <atomic>
#include <stdexcept>
#include <functional>
#include <thread>

#include "QMZ_Library/QMZ_Dialog_CommonProgress.h"
#include "QMZ_Library/QMZ_Ini.h"
#include "QMZ_Library/QMZ_Library.h"
#include "cd_jobs.h"
#include "dialog_test_util.h"
#include "progress_user.h"
#include "jobs_common.h"
#include "library_test_util.h"
#include "plat/window_input.h"
#include "plat/file.h"
#include "plat/loopback_server.h"

namespace {

using namespace QMZ::Library;
using plat::net::testing::LoopbackServer;
using plat::net::testing::Reply;

// Track n (from 1) lasts n seconds and 10 sectors.
int Sectors(int n) { return n * 75 + 10; }

// Gives the tests a disc image, the settings that point the CD layer to it, and a manager with an
// empty start. The image is written again before each test.
class CdJobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static makes one folder serve every test in the process, so the image path put into the
    // environment stays right from test to test.
    static const std::string folder = [] {
      auto made = plat::UniqueTempFolder("qmz_cdjobs");
      return made ? *made : std::string("/tmp");
    }();
    folder_ = folder;
    setenv("QMZ_CONFIG_DIR", (folder_ + "/config").c_str(), 1);
    std::ofstream bin(folder_ + "/disc.bin", std::ios::binary | std::ios::trunc);
    std::string cue = "FILE \"disc.bin\" BINARY\n";
    int at = 0;
    for (int n = 1; n <= 12; ++n) {
      // A raw audio sector has 2352 bytes. Track 1 has 85 sectors, so it takes 199,920 zero bytes.
      const std::vector<char> silence(static_cast<size_t>(Sectors(n)) * 2352, 0);
      bin.write(silence.data(), static_cast<std::streamsize>(silence.size()));
      char index[96];
      // A cue sheet gives positions as minutes, seconds and frames, with 75 frames to the second.
      // Track 3 starts at sector 85 + 160 = 245, written as 00:03:20.
      std::snprintf(index, sizeof index, "  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:%02d\n", n, at / 75 / 60,
                    at / 75 % 60, at % 75);
      cue += index;
      at += Sectors(n);
    }
    std::ofstream(folder_ + "/disc.cue", std::ios::trunc) << cue;
    // The last argument 0 keeps a value already in the environment, so these three can be set from
    // outside; the configuration folder above is always replaced.
    setenv("QMZ_CD_BACKEND", "image", 0);
    setenv("QMZ_CD_IMAGE", (folder_ + "/disc.cue").c_str(), 0);
    setenv("QMZ_CD_FIRST_LETTER", "E", 0);
    // Settings are saved and outlive a test, so each one starts by writing the same server value
    // again.
    SetServer("");
  }

  // The server goes through the saved settings because LookUpDisc takes just a drive number. A
  // test must call this before the lookup.
  static void SetServer(const std::string& server) {
    QMZ::Util::QMZ_Ini ini("Software\\Korvel\\Quil Studio");
    ini.sCDDBServer = server;
    ini.Save();
  }

  // The CD job's items: the names put into a playlist, junk texts that the
  // job must clear, then each entry filled.
  std::vector<QMZ_LibraryItem*> FillAll(const cdjobs::FoundDisc* found) {
    const int drive = cdjobs::CdDriveOfPath("E:\\");
    const unsigned playlist = manager_.InsertPlaylist("CD");
    std::vector<QMZ_LibraryItem*> items;
    int i = 0;
    for (const std::string& name : cdjobs::CdTrackNames(drive)) {
      // The media argument is a made-up non-null address with no object behind it, so nothing on
      // this path may dereference it.
      const unsigned pos = manager_.InsertPlaylistItem(playlist, name.c_str(), reinterpret_cast<QMZ::Media::QMZ_Media*>(1));
      QMZ_LibraryItem& item = manager_.GetLibraryItem(playlist, pos);
      item.m_sAlbum = item.m_sTitle = item.m_sArtist = item.m_sYear = item.m_sGenre = "old";
      item.m_sTrack = item.m_sDisc = "9 / 9";
      // The track index counts from 0 in the order of the names. A null found means that the disc
      // was not looked up.
      cdjobs::FillCdItem(item, drive, i++, found);
      // The pointers are used after further inserts, so the library must keep its items at fixed
      // addresses while it grows.
      items.push_back(&item);
    }
    return items;
  }

  std::string folder_;
  QMZ_Manager manager_;
};

TEST_F(CdJobsTest, TwelveTracksWithoutTheDatabase) {
  // Drive numbers count from the first letter, set to E in SetUp: E gives 0 and D, before it,
  // gives -1. Case and the trailing backslash make no difference.
  EXPECT_EQ(cdjobs::CdDriveOfPath("E:\\"), 0);
  EXPECT_EQ(cdjobs::CdDriveOfPath("e:"), 0);
  EXPECT_EQ(cdjobs::CdDriveOfPath("D:\\"), -1);
  EXPECT_EQ(cdjobs::CdDriveOfPath("/media/cdrom"), -1);
  EXPECT_EQ(cdjobs::CdDriveOfPath(""), -1);
  EXPECT_FALSE(cdjobs::LookUpDisc(0)) << "no server is set";

  auto items = FillAll(nullptr);
  ASSERT_EQ(items.size(), 12u);
  for (int n = 1; n <= 12; ++n) {
    const QMZ_LibraryItem& item = *items[static_cast<size_t>(n - 1)];
    char name[32];
    std::snprintf(name, sizeof name, "E:\\Track%02d.CDA", n);
    EXPECT_EQ(item.m_sPath, name);
    EXPECT_EQ(item.m_nFileSize, 44u);
    // 44100 samples a second times 16 bits times 2 channels is 1,411,200 bits a second.
    EXPECT_EQ(item.m_nBitRate, 1411200);
    EXPECT_EQ(item.m_nSampleRate, 44100);
    // Whole seconds are expected: track 1 has 85 sectors, and 85 / 75 gives 1 with the ten extra
    // sectors dropped.
    EXPECT_EQ(item.m_nDuration, n) << name;
    for (const std::string* text : {&item.m_sAlbum, &item.m_sTitle, &item.m_sArtist, &item.m_sYear, &item.m_sGenre,
                                    &item.m_sTrack, &item.m_sDisc})
      EXPECT_EQ(*text, "") << name;
  }
}

TEST_F(CdJobsTest, TwelveTracksNamedByTheDatabase) {
  LoopbackServer server;
  ASSERT_TRUE(server.Start());
  // A database entry is a status line, then KEY=value lines, then a line with a single dot. DTITLE
  // holds artist and album around " / ", and TTITLE counts from 0, so TTITLE2 names track 3.
  std::string entry = "210 rock 00000000 entry\r\nDTITLE=The Band / The Album\r\nDYEAR=2001\r\n";
  for (int n = 0; n < 12; ++n) entry += "TTITLE" + std::to_string(n) + "=Song " + std::to_string(n + 1) + "\r\n";
  // A thirteenth title is one more than the disc has tracks; it must not disturb the twelve items.
  entry += "TTITLE12=Not on this disc\r\n.\r\n";
  std::string query_seen;
  // Query and read come to the same path and differ in their cmd parameter. Status 211 announces a
  // list of inexact matches, one per line, ended by a dot.
  server.Serve("/cddb", [&](const plat::net::testing::Recorded& r) {
    if (r.query.find("cmd=cddb+query") != std::string::npos) {
      query_seen = r.query;
      return Reply::Text("211 close\r\nrock 0a0b0c0d The Band / The Album\r\nmisc 0a0b0c0e Other / Disc\r\n.\r\n");
    }
    return Reply::Text(entry);
  });
  SetServer(server.Url("/cddb"));
  auto found = cdjobs::LookUpDisc(0);
  ASSERT_TRUE(found);
  // The query carries the track count between the disc ID and the offsets; the plus signs are
  // encoded spaces.
  EXPECT_NE(query_seen.find("+12+"), std::string::npos) << "twelve offsets: " << query_seen;
  EXPECT_NE(server.Requests().back().query.find("cmd=cddb+read+rock+0a0b0c0d"), std::string::npos)
      << "the first candidate is read";

  auto items = FillAll(&*found);
  ASSERT_EQ(items.size(), 12u);
  const QMZ_LibraryItem& third = *items[2];
  EXPECT_EQ(third.m_sAlbum, "The Album");
  EXPECT_EQ(third.m_sArtist, "The Band");
  EXPECT_EQ(third.m_sTitle, "Song 3");
  EXPECT_EQ(third.m_sYear, "2001");
  // The entry has no genre line, so the genre expected is the category "rock" from the query's
  // answer, with a capital letter.
  EXPECT_EQ(third.m_sGenre, "Rock");
  // Index 2 of twelve tracks becomes "3 / 12", and the two getters below must read both numbers
  // back from that text.
  EXPECT_EQ(third.m_sTrack, "3 / 12");
  EXPECT_EQ(third.GetMediaTrackNo(), 3);
  EXPECT_EQ(third.GetMediaTrackMax(), 12);
  EXPECT_EQ(third.m_sDisc, "") << "the server gives no disc number";
  EXPECT_EQ(third.m_nDuration, 3);
  EXPECT_EQ(items[11]->m_sTitle, "Song 12");

  // No match, and a server that fails: no disc, the numbers still filled.
  for (const char* answer : {"202 No match\r\n", "500 Internal error\r\n"}) {
    server.Serve("/cddb", Reply::Text(answer));
    EXPECT_FALSE(cdjobs::LookUpDisc(0)) << answer;
  }
}

// The list is changed in place and keeps the first of each value in its old order. In {5, 5, 7, 5}
// the last 5 goes too, though it is not next to another 5, and {3, 2, 1} shows that nothing is
// sorted. The largest unsigned value is treated like any other index.
TEST(CdJobs, RepeatedIndicesRunOnce) {
  struct Case {
    std::vector<unsigned> in, out;
  } cases[] = {
      {{5, 5, 7, 5}, {5, 7}},
      {{}, {}},
      {{3, 2, 1}, {3, 2, 1}},
      {{9, 9, 9}, {9}},
      {{0xFFFFFFFFu, 1, 0xFFFFFFFFu}, {0xFFFFFFFFu, 1}},
  };
  for (auto& c : cases) {
    auto list = c.in;
    cdjobs::RemoveRepeatedIndices(list);
    EXPECT_EQ(list, c.out);
  }
}

}  // namespace

#include "QMZ_Library/QMZ_Recognition.h"

namespace {

// Takes everything and answers 1 after `enough` bytes.
class Listener : public plat::cddb::Recognizer {
 public:
  explicit Listener(std::size_t enough) : enough_(enough) {}
  plat::Status Begin(int rate, int bits, int channels) override {
    format = {rate, bits, channels};
    return {};
  }
  // The block is counted before the answer is chosen, so heard includes the block that reaches the
  // limit. With a limit of 352,800 and blocks of 176,400 bytes, the first call answers 0 and the
  // second 1.
  int Feed(const void*, std::size_t bytes) override {
    heard += bytes;
    ++blocks;
    return heard >= enough_ ? 1 : 0;
  }
  // Puts the byte count into the text, so the caller's result shows how much had been fed when it
  // was taken.
  std::string Fingerprint() const override { return "heard " + std::to_string(heard); }
  std::vector<int> format;
  std::size_t heard = 0;
  int blocks = 0;

 private:
  std::size_t enough_;
};

// A file name with characters the old file-name map would have changed is
// opened as it stands; the recognizer hears one-second blocks of 44.1 kHz
// 16-bit stereo until it has enough or the file ends.
TEST(Recognition, DecodesTheFileAsNamed) {
  auto made = plat::UniqueTempFolder("qmz_recog");
  ASSERT_TRUE(made);
  const std::string path = *made + "/what? a|b.mp3";
  // The single quotes keep the shell from acting on the space, the question mark and the bar in
  // the name.
  ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i sine=frequency=440:duration=3 -ac 2 -y '" + path + "'").c_str()),
            0);
  std::string result;
  // Without a recognizer the call must answer false, even for a file that can be decoded.
  EXPECT_FALSE(RecognizeAudioFile(nullptr, &result, path.c_str()));

  // The limit of 2^30 bytes is far above the three seconds of sound, so decoding runs to the end
  // of the file.
  Listener everything(1u << 30);
  EXPECT_FALSE(RecognizeAudioFile(&everything, &result, path.c_str())) << "never enough";
  EXPECT_EQ(everything.format, (std::vector<int>{44100, 16, 2}));
  // Three seconds at 176,400 bytes each are 529,200 bytes. MP3 works in frames of 1152 samples, so
  // the decoded length may differ by two frames of 4-byte samples, 9,216 bytes.
  EXPECT_NEAR(static_cast<double>(everything.heard), 3 * 176400.0, 2 * 1152 * 4);
  EXPECT_EQ(result, "");

  Listener two_blocks(2 * 176400);
  EXPECT_TRUE(RecognizeAudioFile(&two_blocks, &result, path.c_str()));
  // The third second must not be fed once the recognizer has answered 1.
  EXPECT_EQ(two_blocks.blocks, 2);
  EXPECT_EQ(result, "heard 352800");

  // With a limit of one byte, a single block would already count as recognised, so blocks must
  // stay 0 for a text file and for a missing one.
  Listener none(1);
  std::ofstream(*made + "/notes.txt") << "text";
  EXPECT_FALSE(RecognizeAudioFile(&none, &result, (*made + "/notes.txt").c_str()));
  EXPECT_FALSE(RecognizeAudioFile(&none, &result, (*made + "/missing.mp3").c_str()));
  EXPECT_EQ(none.blocks, 0);
  std::filesystem::remove_all(*made);
}

}  // namespace

// ---- the manager's CD jobs under the progress dialog ----

namespace {

using QMZ::Dialog::QMZ_Dialog_CommonProgress;
using dlgtest::Res;
using dlgtest::WaitFor;

using dlgtest::Text;
using dlgtest::User;

// The disc's entry as the server gives it: "<prefix> N" for each track.
std::string Entry(const std::string& prefix) {
  std::string entry = "210 rock 0a0b0c0d entry\r\nDTITLE=The Band / The Album\r\nDYEAR=2001\r\n";
  // The key counts from 0 and the title from 1: TTITLE0 carries "<prefix> 1".
  for (int n = 0; n < 12; ++n) entry += "TTITLE" + std::to_string(n) + "=" + prefix + " " + std::to_string(n + 1) + "\r\n";
  return entry + ".\r\n";
}
// Status 200 is one exact match given on the status line itself, so no list and no closing dot
// follow, unlike the 211 answer.
constexpr char kOneMatch[] = "200 rock 0a0b0c0d The Band / The Album\r\n";

// Adds the English resources to the disc fixture, because these tests compare dialog texts with
// strings loaded through Res.
class CdManagerJobs : public CdJobsTest {
 protected:
  void SetUp() override {
    CdJobsTest::SetUp();
    plat::SetResourceHandle(dlgtest::English());
  }
};

// The disc goes into a playlist that held something else: twelve entries,
// sizes, rates, lengths and, with the database, names; a second add with a
// new answer from the database renames the same items.
TEST_F(CdManagerJobs, ADiscReplacesThePlaylistAndIsNamedAgainFromTheDatabase) {
  LoopbackServer server;
  ASSERT_TRUE(server.Start());
  std::string answer = Entry("Song");
  // The handler holds answer by reference, so a new value set between two adds is what the next
  // read returns.
  server.Serve("/cddb", [&](const plat::net::testing::Recorded& r) {
    return Reply::Text(r.query.find("cmd=cddb+query") != std::string::npos ? std::string(kOneMatch) : answer);
  });
  SetServer(server.Url("/cddb"));

  const unsigned p = manager_.InsertPlaylist("CD");
  manager_.InsertPlaylistItem(p, "/music/old.mp3", reinterpret_cast<QMZ::Media::QMZ_Media*>(1));
  struct Case {
    const char* name;
    int useDb;
    const char* prefix;  // the titles' start; empty: no names
  } cases[] = {{"without the database", 0, ""}, {"named", 1, "Song"}, {"named again", 1, "New song"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer = Entry(c.prefix[0] ? c.prefix : "Song");
    int result = -1;
    {
      // The inner block ends the user's lifetime before the results are checked.
      User user([](HWND) {});  // the job closes its dialog itself
      result = manager_.ShowPlaylist_AddCDRom(nullptr, p, "e:", c.useDb);
    }
    EXPECT_EQ(result, 12);
    ASSERT_EQ(manager_.m_PlaylistSet[p].Count(), 12u);
    // The count stays 13 in the second and third rounds too: the track paths are already in the
    // library, and their items are used again.
    ASSERT_EQ(manager_.m_Library.Count(), 13u) << "the old song and one item per track, made once";
    // Leaving a playlist lowers the reference count but does not remove the item, so the old song
    // stays at index 0.
    EXPECT_EQ(manager_.m_Library[0].m_nRefCount, 0) << "the old entry left the playlist";
    for (int n = 1; n <= 12; ++n) {
      const QMZ_LibraryItem& item = manager_.GetLibraryItem(p, static_cast<unsigned>(n - 1));
      char name[32];
      std::snprintf(name, sizeof name, "E:\\Track%02d.CDA", n);
      EXPECT_EQ(item.m_sPath, name);
      // Adding the disc again must release the entries it replaces; otherwise the count would grow
      // to 2 and 3 in the later rounds.
      EXPECT_EQ(item.m_nRefCount, 1) << name;
      EXPECT_EQ(item.m_nFileSize, 44u);
      EXPECT_EQ(item.m_nBitRate, 1411200);
      EXPECT_EQ(item.m_nSampleRate, 44100);
      EXPECT_EQ(item.m_nDuration, n) << name;
      const std::string title = c.prefix[0] ? std::string(c.prefix) + " " + std::to_string(n) : "";
      EXPECT_EQ(item.m_sTitle, title);
      EXPECT_EQ(item.m_sAlbum, c.prefix[0] ? "The Album" : "");
      EXPECT_EQ(item.m_sTrack, c.prefix[0] ? std::to_string(n) + " / 12" : "");
    }
  }
}

// A cancel while the database is asked: the library and the playlist stay
// as they were, field by field, also for an item of the disc made before.
TEST_F(CdManagerJobs, ACancelledAddChangesNothing) {
  LoopbackServer server;
  ASSERT_TRUE(server.Start());
  // These two flags fix the order: the server reports the query and holds its answer, the user
  // cancels, and then the answer is let go. The cancel therefore falls within the lookup. The wait
  // has a limit, so a failed test does not hang.
  std::atomic<bool> asked{false}, released{false};
  server.Serve("/cddb", [&](const plat::net::testing::Recorded& r) {
    if (r.query.find("cmd=cddb+query") == std::string::npos) return Reply::Text(Entry("Song"));
    asked = true;
    WaitFor([&] { return released.load(); }, 20000);
    return Reply::Text(kOneMatch);
  });
  SetServer(server.Url("/cddb"));

  const unsigned p = manager_.InsertPlaylist("CD");
  manager_.InsertPlaylistItem(p, "/music/old.mp3", reinterpret_cast<QMZ::Media::QMZ_Media*>(1));
  // This makes library item 1 a track of the same disc, so the add meets an item that exists
  // already. Its title, set next, shows whether the cancelled job wrote to it.
  manager_.InsertPlaylistItem(p, "E:\\Track03.CDA", reinterpret_cast<QMZ::Media::QMZ_Media*>(1));
  manager_.m_Library[1].m_sTitle = "kept title";
  const std::string before = qmz_test::Snapshot(manager_);
  std::string closing;
  int result = -1;
  {
    User user([&](HWND dlg) {
      WaitFor([&] { return asked.load(); }, 20000);
      // Cancel must come before released is set; the other way round, the lookup could finish
      // first and the add go through.
      EXPECT_TRUE(dlgtest::Cancel(dlg));
      released = true;
      WaitFor([&] { return Text(dlg, QMZ_Dialog_CommonProgress::IDC_MESSAGE) == Res(5257); }, 20000);
      closing = Text(dlg, QMZ_Dialog_CommonProgress::IDC_MESSAGE);
      // After a cancel the dialog stays with its closing text until it is closed, so the add does
      // not return before this step.
      EXPECT_TRUE(dlgtest::CloseAfterCancel(dlg));
    });
    result = manager_.ShowPlaylist_AddCDRom(nullptr, p, "E:\\", 1);
  }
  // Set once more so that the server's handler is not left waiting if the user's function did not
  // get that far.
  released = true;
  EXPECT_EQ(result, 0);
  EXPECT_EQ(closing, Res(5257));
  EXPECT_EQ(qmz_test::Snapshot(manager_), before);
}

// A path that is no CD drive adds its folder's songs in the playlist's
// place; a job that fails puts the old entries back.
TEST_F(CdManagerJobs, AFolderTakesThePlaylistsPlaceOrLeavesItAsItWas) {
  const std::string songs = folder_ + "/songs";
  // create_directories answers false for a folder that exists, and the folder is shared by the
  // tests, so the second check accepts one made earlier.
  ASSERT_TRUE(std::filesystem::create_directories(songs) || std::filesystem::is_directory(songs));
  std::ofstream(songs + "/a.mp3") << "not really a song";
  for (bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "the job fails" : "added");
    QMZ_Manager m;
    const unsigned p = m.InsertPlaylist("list");
    m.InsertPlaylistItem(p, "/music/old.mp3", reinterpret_cast<QMZ::Media::QMZ_Media*>(1));
    const std::string before = qmz_test::Snapshot(m);
    // Throwing from the hook makes the job fail at its first read, after the add has begun, so the
    // old entries have to be put back.
    SetBeforeReadHook([fails](unsigned) {
      if (fails) throw std::runtime_error("the disk went away");
    });
    int result = -1;
    {
      User user([](HWND dlg) {
        // The dialog can end in two ways: it closes itself, or it stays with the button text
        // changed to string 1251 and waits for the user. The wait covers both, and the close is
        // posted just for a window that is still there.
        WaitFor([&] { return !::IsWindow(dlg) || Text(dlg, IDCANCEL) == Res(1251); }, 20000);
        if (::IsWindow(dlg)) ::PostMessage(dlg, WM_CLOSE, 0, 0);
      });
      result = m.ShowPlaylist_AddCDRom(nullptr, p, songs.c_str(), 0);
    }
    // The hook is not tied to the manager m, so it must be cleared or it would also act on later
    // reads.
    SetBeforeReadHook(nullptr);
    if (fails) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(qmz_test::Snapshot(m), before);
    } else {
      // The file counts as added although its content is no audio: the item is made from the path,
      // whatever the read finds.
      EXPECT_EQ(result, 1);
      ASSERT_EQ(m.m_PlaylistSet[p].Count(), 1u);
      EXPECT_EQ(m.GetLibraryItem(p, 0).m_sPath, songs + "/a.mp3");
      EXPECT_EQ(m.m_Library[0].m_nRefCount, 0);
    }
  }
}

// Repeats run once; recognition has no back end, so its job ends with its
// closing texts (the user closes it) and changes no item.
TEST_F(CdManagerJobs, UpdateExRunsEachIndexOnce) {
  const unsigned p = manager_.InsertPlaylist("songs");
  for (int i = 0; i < 8; ++i)
    manager_.InsertPlaylistItem(p, ("/music/missing" + std::to_string(i) + ".mp3").c_str(),
                                reinterpret_cast<QMZ::Media::QMZ_Media*>(1));
  // A title gives item 5 something to lose, so a refresh that cleared the texts of a missing file
  // would show in the snapshot.
  manager_.m_Library[5].m_sTitle = "five";
  const std::string before = qmz_test::Snapshot(manager_);
  for (int recognise : {0, 1}) {
    SCOPED_TRACE(recognise);
    // The list is made anew in each round because the call shortens it: {5, 5, 7, 5} comes back as
    // {5, 7}, and the result counts those two.
    std::vector<unsigned> indices{5, 5, 7, 5};
    std::string message, status;
    int result = -1;
    {
      User user([&](HWND dlg) {
        if (!recognise) return;  // the refresh closes itself
        WaitFor([&] { return Text(dlg, QMZ_Dialog_CommonProgress::IDC_MESSAGE) == Res(9258); }, 20000);
        // Both texts are copied before the close is posted, since they can no longer be read once
        // the window is gone.
        message = Text(dlg, QMZ_Dialog_CommonProgress::IDC_MESSAGE);
        status = Text(dlg, QMZ_Dialog_CommonProgress::IDC_STATUS);
        ::PostMessage(dlg, WM_CLOSE, 0, 0);
      });
      result = manager_.ShowPlaylist_UpdateEx(nullptr, indices, recognise);
    }
    EXPECT_EQ(result, 2);
    EXPECT_EQ(indices, (std::vector<unsigned>{5, 7}));
    if (recognise) {
      EXPECT_EQ(message, Res(9258));
      EXPECT_EQ(status, dlgtest::ResFormat(9259, {2LL, 0LL, 2LL}));
    }
    EXPECT_EQ(qmz_test::Snapshot(manager_), before) << "missing files and no recognition change nothing";
  }
}

}  // namespace
