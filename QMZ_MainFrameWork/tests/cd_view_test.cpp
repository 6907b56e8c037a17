// The CD view's work: CD facts over drives of the CD layer's image back end
// (a 12-track disc, a disc whose third track has no length, an empty
// drive), the track load into playlist 0 (with the library's real progress
// dialog too), a cancelled load, the look-up worker over a scripted CD-facts
// source on songs ffmpeg made (tags read back with mutagen), and the tag
// editor's search and choice (codes 102 and 103).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "QMZ_CdViewJobs.h"
#include "QMZ_RippingWndFacts.h"
#include "scripted_cd_facts.h"
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_Library/QMZ_Library.h"
#include "plat/file.h"
#include "plat/path.h"
#include "plat/resource.h"
#include "plat/thread.h"
#include "plat/window.h"

namespace {

using namespace QMZ::Main;
using QMZ::Library::QMZ_Manager;

// A function-local static that Discs::SetUp fills once. Until then it is the empty string, so
// nothing may build a path from it before the environment has been set up.
std::string& Root() {
  static std::string root;
  return root;
}

// Track n (from 1) of the full disc lasts n * 75 + 10 sectors: n whole seconds.
int Sectors(int n) { return n * 75 + 10; }

// A second of CD audio is 75 sectors, so the fields are minutes, seconds and leftover sectors.
// Track 3 of the full disc starts after 85 + 160 = 245 sectors, which gives "00:03:20".
std::string Msf(int sectors) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d:%02d:%02d", sectors / 75 / 60, sectors / 75 % 60, sectors % 75);
  return b;
}

// E: a 12-track disc in one file. F: three tracks, the third in a file that
// is not there (no length). G: an image folder without tracks (no disc).
class Discs : public testing::Environment {
 public:
  // Googletest runs this before the first test, so the images and the variables that name them are
  // in place before a test asks for a drive.
  void SetUp() override {
    auto dir = plat::UniqueTempFolder("cdview");
    ASSERT_TRUE(dir);
    Root() = *dir;
    const std::string r = Root();
    std::ofstream bin(r + "/full.bin", std::ios::binary);
    std::string cue = "FILE \"full.bin\" BINARY\n";
    int at = 0;
    for (int n = 1; n <= 12; ++n) {
      // A raw audio sector holds 2352 bytes, so track 1 with its 85 sectors takes 199920 bytes of
      // zeros.
      const std::vector<char> silence(static_cast<std::size_t>(Sectors(n)) * 2352, 0);
      bin.write(silence.data(), static_cast<std::streamsize>(silence.size()));
      char track[64];
      std::snprintf(track, sizeof track, "  TRACK %02d AUDIO\n    INDEX 01 ", n);
      // The start is written before the track's own length is added to the running position, so
      // track 1 starts at 00:00:00 and track 2 at 00:01:10.
      cue += track + Msf(at) + "\n";
      at += Sectors(n);
    }
    // The cue sheet gives starts only, so the end of track 12 has to come from the size of this
    // file. Closing it puts the last buffered bytes on disk first.
    bin.close();
    std::ofstream(r + "/full.cue") << cue;
    std::ofstream two(r + "/two.bin", std::ios::binary);
    // 300 sectors are four seconds. The sheet below starts track 2 at 00:02:00, sector 150, so
    // both tracks last two seconds.
    const std::vector<char> two_tracks(static_cast<std::size_t>(300) * 2352, 0);
    two.write(two_tracks.data(), static_cast<std::streamsize>(two_tracks.size()));
    two.close();
    std::ofstream(r + "/short.cue") << "FILE \"two.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                       "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n"
                                       "FILE \"missing.bin\" BINARY\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n";
    ASSERT_TRUE(plat::CreateFolders(r + "/empty"));
    ::setenv("QMZ_CD_BACKEND", "image", 1);
    ::setenv("QMZ_CD_IMAGE", (r + "/full.cue:" + r + "/short.cue:" + r + "/empty").c_str(), 1);
    ::setenv("QMZ_CD_FIRST_LETTER", "E", 1);
    ::setenv("QMZ_DISPLAY", "headless", 1);
    auto lib = plat::LoadResourceLibrary("QMZ_DllEng.dll");
    // The assertion leaves SetUp when loading failed, so the handle below is read only from a
    // successful result.
    ASSERT_TRUE(lib.ok()) << lib.error().message;
    plat::SetResourceHandle(*lib);
  }
  void TearDown() override { (void)plat::DeleteFolderTree(Root()); }
};

// The initializer registers the environment before main runs. Googletest takes ownership and
// deletes it, so the pointer is not used again and must not be freed here.
[[maybe_unused]] testing::Environment* const g_discs = testing::AddGlobalTestEnvironment(new Discs);

// Keeps every report; cancels at a given step.
class ScriptedReport : public QMZ_CdJobReport {
 public:
  // Compared with the step's index, which counts from 0. No step has the index -1, so by default
  // the job runs to its end.
  int cancelAt = -1;
  std::vector<std::string> steps;
  // The -1 values tell an end that was never reported from one reported with a count of 0. Both
  // kinds of end raise the same counter, so a value of 1 proves that the job ended exactly once.
  int endLoad = -1, endTotal = -1, endNotFound = -1, ends = 0;
  // Returning 0 asks the job to stop. The step is recorded before that decision, so the cancelled
  // one is in the list too: cancelling at index 4 leaves five steps.
  int Step(const char* name, int index, int total, int mode) override {
    steps.push_back(std::string(name) + " " + std::to_string(index) + "/" + std::to_string(total) + " m" +
                    std::to_string(mode));
    return index == cancelAt ? 0 : 1;
  }
  void EndLoad(int count) override {
    endLoad = count;
    ++ends;
  }
  void EndLookup(int total, int notFound) override {
    endTotal = total;
    endNotFound = notFound;
    ++ends;
  }
};

// Each test gets a manager of its own whose playlist 0 already holds one row, so a load that
// appends instead of replacing shows up as an extra row.
class CdView : public testing::Test {
 protected:
  void SetUp() override {
    // The CD load writes to playlist 0 by its number, so the first playlist made must get that
    // index.
    ASSERT_EQ(manager_.InsertPlaylist("\\System_Playlist"), 0u);
    // Something of an earlier folder view that a load must replace.
    manager_.InsertPlaylistItem(0, "/old/song.mp3", reinterpret_cast<QMZ::Media::QMZ_Media*>(1));
  }
  // Gives each row as path, title and seconds joined by bars, in playlist order, so that one
  // comparison checks contents, order and row count together.
  std::vector<std::string> Playlist0() {
    std::vector<std::string> out;
    for (unsigned i = 0; i < manager_.m_PlaylistSet[0].Count(); ++i) {
      const auto& it = manager_.GetLibraryItem(0, i);
      out.push_back(it.m_sPath + "|" + it.m_sTitle + "|" + std::to_string(it.m_nDuration));
    }
    return out;
  }
  QMZ_Manager manager_;
};

TEST_F(CdView, DriveFactsComeFromTheCdSeam) {
  QMZ_CdDriveFacts facts;
  // Drive numbers follow the order of the images in QMZ_CD_IMAGE, with letters from E on: E is 0,
  // F is 1, G is 2. The letter's case and whatever follows the colon do not matter, and a path
  // without a known drive gives -1.
  struct Drive {
    const char* path;
    int drive;
  } drives[] = {{"E:\\", 0}, {"e:", 0}, {"F:\\Track01.cda", 1}, {"G:\\", 2}, {"Z:\\", -1}, {"", -1}, {"/media", -1}};
  for (const Drive& d : drives) {
    SCOPED_TRACE(d.path);
    EXPECT_EQ(facts.FindCDDrive(d.path), d.drive);
  }
  // Drive 1 counts two tracks although its sheet names three, because the one without a length is
  // left out. An empty drive and numbers outside the range both give 0.
  struct Tracks {
    int drive, count;
  } counts[] = {{0, 12}, {1, 2}, {2, 0}, {5, 0}, {-1, 0}};
  for (const Tracks& t : counts) {
    SCOPED_TRACE(t.drive);
    EXPECT_EQ(facts.GetTrackCount(t.drive, TRUE), t.count);
  }
  // Tracks count from 0 here while titles count from 1. Index 11 is track 12 with 910 sectors, and
  // 910 / 75 gives 12 whole seconds. A track that does not exist has -1 seconds and an empty
  // title.
  struct Track {
    int track, drive, seconds;
    const char* title;
  } tracks[] = {{0, 0, 1, "Track01"}, {11, 0, 12, "Track12"}, {12, 0, -1, ""}, {-1, 0, -1, ""},
                {1, 1, 2, "Track02"},  {2, 1, -1, ""},        {0, 2, -1, ""}};
  for (const Track& t : tracks) {
    SCOPED_TRACE(std::to_string(t.drive) + ":" + std::to_string(t.track));
    EXPECT_EQ(facts.GetTrackSeconds(t.track, t.drive), t.seconds);
    EXPECT_EQ(facts.GetTrackTitle(t.track, t.drive), t.title);
  }
  EXPECT_FALSE(facts.StartDiscLookup("E:\\")) << "no CD database behind the seam";
  EXPECT_EQ(facts.LookupFile("/any.mp3"), 0);
  // The letter comes back in upper case, and only when a drive answers to it. Z has the form of a
  // drive path but still gives 0.
  EXPECT_EQ(CdDriveLetterOf("E:\\"), 'E');
  EXPECT_EQ(CdDriveLetterOf("g:"), 'G');
  EXPECT_EQ(CdDriveLetterOf("Z:\\"), 0);
  EXPECT_EQ(CdDriveLetterOf("/home"), 0);
  EXPECT_EQ(CdDriveRoot('E'), "E:\\");
}

TEST_F(CdView, TwelveTracksAreListedWithTheirFacts) {
  QMZ_CdDriveFacts facts;
  ScriptedReport report;
  EXPECT_EQ(LoadCdTracks(facts, manager_, "E:\\", report), 12);
  std::vector<std::string> expected;
  for (int n = 1; n <= 12; ++n) {
    char track[64];
    std::snprintf(track, sizeof track, "E:\\Track%02d.cda|Track%02d|%d", n, n, n);
    expected.push_back(track);
  }
  // Comparing the whole list also proves that the row the fixture put in is gone.
  EXPECT_EQ(Playlist0(), expected);
  for (unsigned i = 0; i < 12; ++i) {
    const auto& it = manager_.GetLibraryItem(0, i);
    // The size is a fixed value for each track and not the size of its audio, which for track 1
    // alone would be 199920 bytes.
    EXPECT_EQ(it.m_nFileSize, 44u);
    // 44100 samples a second in two channels of 16 bits make 1411200 bits a second.
    EXPECT_EQ(it.m_nBitRate, 1411200);
    EXPECT_EQ(it.m_nSampleRate, 44100);
  }
  ASSERT_EQ(report.steps.size(), 12u);
  // A step carries the track's path, its index from 0, the total and the mode, so the last of
  // twelve reads 11/12.
  EXPECT_EQ(report.steps.front(), "E:\\Track01.cda 0/12 m1");
  EXPECT_EQ(report.steps.back(), "E:\\Track12.cda 11/12 m1");
  EXPECT_EQ(report.endLoad, 12);
  EXPECT_EQ(report.ends, 1);
}

TEST_F(CdView, ShortDiscsCancelsAndEmptyDrivesAlwaysEndTheLoad) {
  // The last two fields are the number of steps and the count given to EndLoad. A cancelled load
  // leaves playlist 0 empty, dropping the tracks already passed and the old row, yet it reports
  // all 12 as its end count. Without a disc or a drive there is no step, the old row stays and the
  // end count is 0.
  struct Case {
    const char* what;
    const char* path;
    int cancelAt;
    std::vector<std::string> rows;
    int steps, end;
  } cases[] = {
      {"the third track has no length", "F:\\", -1, {"F:\\Track01.cda|Track01|2", "F:\\Track02.cda|Track02|2"}, 2, 2},
      {"cancelled at the fifth track", "E:\\", 4, {}, 5, 12},
      {"no disc: playlist 0 is left alone", "G:\\", -1, {"/old/song.mp3||0"}, 0, 0},
      {"no such drive", "Q:\\", -1, {"/old/song.mp3||0"}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A manager for each case, because a load changes playlist 0 and the next case needs the old
    // row back.
    QMZ_Manager fresh;
    ASSERT_EQ(fresh.InsertPlaylist("\\System_Playlist"), 0u);
    // The pointer is non-null but points to no object, so nothing on this path may read through
    // it.
    fresh.InsertPlaylistItem(0, "/old/song.mp3", reinterpret_cast<QMZ::Media::QMZ_Media*>(1));
    QMZ_CdDriveFacts facts;
    ScriptedReport report;
    report.cancelAt = c.cancelAt;
    LoadCdTracks(facts, fresh, c.path, report);
    std::vector<std::string> rows;
    for (unsigned i = 0; i < fresh.m_PlaylistSet[0].Count(); ++i) {
      const auto& it = fresh.GetLibraryItem(0, i);
      rows.push_back(it.m_sPath + "|" + it.m_sTitle + "|" + std::to_string(it.m_nDuration));
    }
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(static_cast<int>(report.steps.size()), c.steps);
    EXPECT_EQ(report.ends, 1) << "the progress dialog is always ended";
    EXPECT_EQ(report.endLoad, c.end);
  }
}

TEST_F(CdView, TheRippingWindowAnswersLikeTheDriveSeamWithoutADatabaseAnswer) {
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, "Static", "pane", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  CCDRippingWnd window(&owner, WM_QMZ_LIBRARY_NOTIFY);
  ASSERT_TRUE(window.GetSafeHwnd());
  QMZ_RippingWndFacts ripping(window);
  QMZ_CdDriveFacts seam;
  for (const char* path : {"E:\\", "F:\\", "G:\\", "Q:\\"}) {
    SCOPED_TRACE(path);
    // The drive number is -1 for Q, and it is passed on as it is, so both sources are also
    // compared on an invalid drive.
    const int drive = seam.FindCDDrive(path);
    EXPECT_EQ(ripping.FindCDDrive(path), drive);
    EXPECT_EQ(ripping.GetTrackCount(drive, TRUE), seam.GetTrackCount(drive, TRUE));
    // Index 12 is one past the last track of the longest disc, so the answers for a missing track
    // are compared as well.
    for (int t = 0; t < 13; ++t) {
      EXPECT_EQ(ripping.GetTrackSeconds(t, drive), seam.GetTrackSeconds(t, drive)) << t;
      EXPECT_EQ(ripping.GetTrackTitle(t, drive), seam.GetTrackTitle(t, drive)) << t;
    }
  }
  // Nothing looked up: the disc's texts are empty, as the load writes them.
  EXPECT_EQ(ripping.GetDiscInfoText(0), "");
  QMZ::Library::QMZ_Manager manager;
  manager.InsertPlaylist("\\System_Playlist");
  ScriptedReport report;
  // The loader sees only the facts interface, so the window's adapter must give the same twelve
  // rows as the drive layer does.
  EXPECT_EQ(LoadCdTracks(ripping, manager, "E:\\", report), 12);
  // The ripping window was made with the owner as its parent, so it goes first.
  window.DestroyWindow();
  owner.DestroyWindow();
}

// The contents pane's stand-in: on code 100 its worker loads the tracks
// under the library's own progress dialog.
struct PaneStandIn {
  // Shared by the library's dialog and the worker's report, and read by the test afterwards to see
  // that the load signalled its end.
  plat::Event done{true, false};
  QMZ_Manager* manager = nullptr;
  // Started by the window procedure and joined by the test or the destructor. Destroying a thread
  // object that is still joinable would terminate the process.
  std::thread worker;
  // Written on the worker thread and read on the test's thread. It stays -1 until a load has
  // returned.
  std::atomic<int> listed{-1};
  HWND hwnd = nullptr;
  // A window procedure has no object of its own, so the instance is fetched from the window's user
  // data. Messages sent while the window is being created arrive before that is set, which is why
  // a null instance falls through to the default handling.
  static LRESULT Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<PaneStandIn*>(::GetWindowLongPtr(h, GWLP_USERDATA));
    if (msg == 4025 && self && wp == 100) {
      auto* dialog = reinterpret_cast<CDialog*>(lp);
      // The load runs on its own thread so that this handler returns at once and the dialog can go
      // on handling messages while the tracks come in. The facts and the report live inside the
      // thread's function and so last as long as the load.
      self->worker = std::thread([self, dialog] {
        QMZ_CdDriveFacts facts;
        QMZ_ProgressDialogReport report(dialog, &self->done);
        self->listed = LoadCdTracks(facts, *self->manager, "E:\\", report);
      });
      return 0;
    }
    return ::DefWindowProc(h, msg, wp, lp);
  }
  PaneStandIn() {
    // A window class name can be registered only once in a process, so the static makes later
    // instances reuse the first registration.
    static const bool registered = [] {
      WNDCLASSEX wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &PaneStandIn::Proc;
      wc.lpszClassName = "QmzCdViewPane";
      return ::RegisterClassEx(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    hwnd = ::CreateWindowEx(0, "QmzCdViewPane", "pane", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                            nullptr);
    ::SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~PaneStandIn() {
    // The worker writes to members of this object, so it has to finish before the window and the
    // members are destroyed.
    if (worker.joinable()) worker.join();
    ::DestroyWindow(hwnd);
  }
};

TEST_F(CdView, TheLoadRunsUnderTheLibrarysProgressDialogAndEndsIt) {
  PaneStandIn pane;
  pane.manager = &manager_;
  QMZ_CdDriveFacts facts;
  // The dialog needs the total before the load starts, so the tracks are counted here first. The
  // worker finds the drive again for itself.
  const int t = facts.GetTrackCount(facts.FindCDDrive("E:\\"), FALSE);
  ASSERT_EQ(t, 12);
  manager_.ShowPlaylist_CDFiles(CWnd::FromHandle(pane.hwnd), &pane.done, 4025, 100, t, 1);
  // The end is reported from inside LoadCdTracks, before its result is stored in listed, so the
  // dialog may return a moment early. The join makes the stored count and the playlist final
  // before they are read.
  if (pane.worker.joinable()) pane.worker.join();
  EXPECT_TRUE(pane.done.IsSet()) << "the dialog returned only once the load ended";
  EXPECT_EQ(pane.listed.load(), 12);
  EXPECT_EQ(manager_.m_PlaylistSet[0].Count(), 12u);
}

// ---- the look-up worker and the tag editor ----

using cdtest::Candidate;
using cdtest::ScriptedFacts;

// Returns what the command printed on its standard output, or an empty string if it could not be
// started. The exit status is dropped, so callers judge success by the text or by the file made.
// Lines longer than the buffer arrive in pieces and are joined again.
std::string Run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

// A one-second MP3 with an ID3v2.3 tag, made by ffmpeg.
void MakeSong(const std::string& path, const std::string& title) {
  // Title and path are placed inside single quotes of a shell command, so neither may contain one.
  // The fixed composer and artist let tests tell a tag that was kept from one that was written,
  // and the album, track, genre and date are left unset.
  Run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 -c:a libmp3lame -b:a 64k -id3v2_version 3 "
      "-metadata title='" + title + "' -metadata composer='Clara Old' -metadata artist='Someone' '" + path +
      "' 2>&1");
}

// Title, album, artist, track, genre, date and composer as mutagen reads them.
std::string Tags(const std::string& path) {
  // A missing tag becomes an empty field, so the bars keep their number. An untouched song 1 reads
  // "Old 1||Someone||||Clara Old", followed by the newline that print adds, which the expected
  // texts include.
  return Run("/usr/bin/python3 -c \"import sys; from mutagen.easyid3 import EasyID3; t = EasyID3(sys.argv[1]); "
             "print('|'.join(t.get(k, [''])[0] for k in ['title', 'album', 'artist', 'tracknumber', 'genre', "
             "'date', 'composer']))\" '" + path + "'");
}

TEST_F(CdView, LookUpWritesTheFoundTagsAndCountsOnlyWrittenFilesAsFound) {
  const std::string dir = plat::Join(Root(), "lookup");
  ASSERT_TRUE(plat::CreateFolders(dir));
  std::vector<std::string> songs;
  for (int i = 1; i <= 4; ++i) {
    songs.push_back(plat::Join(dir, "song" + std::to_string(i) + ".mp3"));
    MakeSong(songs.back(), "Old " + std::to_string(i));
    ASSERT_TRUE(plat::FileExists(songs.back())) << "ffmpeg made no song";
  }
  // The fifth matches but is gone by the time of the look-up: its tags
  // cannot be written.
  songs.push_back(plat::Join(dir, "gone.mp3"));
  MakeSong(songs.back(), "Gone");
  const unsigned list = manager_.InsertPlaylist("Mine");
  // A row pairs the song's position in the playlist with its index in the library. The checks at
  // the end use the index to find the library's copy of the title.
  std::vector<QMZ_LookupRow> rows;
  for (const std::string& s : songs) {
    const unsigned pos = manager_.InsertPlaylistItem(list, s.c_str(), nullptr);
    ASSERT_NE(pos, QMZ::Library::QMZ_NONE);
    rows.push_back({static_cast<int>(pos), manager_.GetLibraryIndex(list, pos)});
  }
  ASSERT_TRUE(plat::DeleteFile(songs[4]));
  ScriptedFacts facts;
  facts.matches[songs[1]] = {{"First Album", "The Band", "Found Two", "1999", "Rock", "(c) Band", 7},
                             {"Other", "Other", "Other", "2000", "Pop", "", 1}};
  facts.matches[songs[3]] = {{"Second Album", "Singer", "Found Four", "2004", "Jazz", "", 3}};
  facts.matches[songs[4]] = {{"X", "X", "X", "2001", "X", "", 1}};
  ScriptedReport report;
  std::vector<int> refreshed;
  const int notFound = LookUpTrackInfo(facts, manager_, rows, report, [&](int key) { refreshed.push_back(key); });
  // Of five songs, two have no match and one has a match that cannot be written, which makes
  // three. Only the second and fourth are both matched and written.
  EXPECT_EQ(notFound, 3);
  EXPECT_EQ(report.endTotal, 5);
  EXPECT_EQ(report.endNotFound, 3);
  EXPECT_EQ(report.steps.size(), 5u);
  // The callback runs only for songs whose tags were written, so the deleted one is missing here
  // although it had a match.
  EXPECT_EQ(refreshed, (std::vector<int>{1, 3}));
  struct Expect {
    std::size_t song;
    std::string tags, libraryTitle;
  } expects[] = {
      {0, "Old 1||Someone||||Clara Old\n", "Old 1"},
      {1, "Found Two|First Album|The Band|7|Rock|1999|Clara Old\n", "Found Two"},  // the composer stays the user's
      {3, "Found Four|Second Album|Singer|3|Jazz|2004|Clara Old\n", "Found Four"},
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(songs[e.song]);
    EXPECT_EQ(Tags(songs[e.song]), e.tags);
    // The library's entry must follow the file, or the list would go on showing the old title
    // after a look-up.
    EXPECT_EQ(manager_.m_Library[rows[e.song].libraryIndex].m_sTitle, e.libraryTitle);
  }
}

TEST_F(CdView, ACancelledLookUpStopsAfterTheFileInHandAndStillEnds) {
  ScriptedFacts facts;
  const unsigned list = manager_.InsertPlaylist("Mine");
  std::vector<QMZ_LookupRow> rows;
  for (int i = 0; i < 4; ++i) {
    const std::string p = "/nowhere/" + std::to_string(i) + ".mp3";
    const unsigned pos = manager_.InsertPlaylistItem(list, p.c_str(), reinterpret_cast<QMZ::Media::QMZ_Media*>(1));
    rows.push_back({static_cast<int>(pos), manager_.GetLibraryIndex(list, pos)});
  }
  ScriptedReport report;
  // Cancelling at index 1 lets the steps 0 and 1 be reported and no more.
  report.cancelAt = 1;
  // Rows that were never reached count as not found too, so the result is 4 after only two steps.
  // No file is written here, so the job does without a refresh callback.
  EXPECT_EQ(LookUpTrackInfo(facts, manager_, rows, report, nullptr), 4);
  EXPECT_EQ(report.steps.size(), 2u);
  EXPECT_EQ(report.ends, 1);
  EXPECT_EQ(report.endTotal, 4);
  EXPECT_EQ(report.endNotFound, 4);
}

// One tag as mutagen reads it ("" when the file has none).
std::string Tag(const std::string& path, const std::string& key) {
  // If mutagen does not recognize the file, the script fails without printing and the result is
  // empty, the same as for a missing tag.
  std::string v = Run("/usr/bin/python3 -c \"import sys, mutagen; f = mutagen.File(sys.argv[1], easy=True); "
                      "print((f.get(sys.argv[2]) or [''])[0])\" '" + path + "' '" + key + "'");
  if (!v.empty() && v.back() == '\n') v.pop_back();
  return v;
}

TEST_F(CdView, RippedAndConvertedFilesGetTheirTagsAndKeepTheirComposer) {
  const std::string dir = plat::Join(Root(), "ripped");
  ASSERT_TRUE(plat::CreateFolders(dir));
  // The source of a conversion: an Ogg Vorbis file ffmpeg tagged.
  const std::string source = plat::Join(dir, "source.ogg");
  ::Run("ffmpeg -v error -y -f lavfi -i sine=frequency=330:duration=1 -c:a libvorbis -metadata title='Blue Hour' "
      "-metadata album='Evenings' -metadata artist='Ada Vale' -metadata tracknumber=4 -metadata genre=Folk "
      "-metadata date=2011 -metadata composer='Ben Quill' '" + source + "' 2>&1");
  ASSERT_TRUE(plat::FileExists(source)) << "ffmpeg made no source";
  // Mode 0 takes the texts of the disc and mode 1 the tags of the source file. The expected result
  // says whether anything was written, and only the tags named in a case are compared.
  struct Case {
    const char* what;
    int mode;
    std::string source;  // the conversion's source, "" for none
    bool written;
    std::map<std::string, std::string> tags;
  } cases[] = {
      {"a ripped track: the disc's texts, the composer left alone", 0, "", true,
       {{"title", "Third Light"}, {"album", "Night Album"}, {"artist", "The Lamps"}, {"tracknumber", "3"},
        {"genre", "Rock"}, {"date", "1987"}, {"copyright", "(c) Lamps"}, {"composer", "Clara Old"}}},
      {"a converted file: the source's tags, its composer too", 1, source, true,
       {{"title", "Blue Hour"}, {"album", "Evenings"}, {"artist", "Ada Vale"}, {"tracknumber", "4"},
        {"genre", "Folk"}, {"date", "2011"}, {"composer", "Ben Quill"}}},
      {"a conversion without a source writes nothing", 1, "", false,
       {{"title", "Out"}, {"composer", "Clara Old"}}},
      {"another mode writes nothing", 2, "", false, {{"title", "Out"}, {"album", ""}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a file of its own, out0.mp3 to out3.mp3, so tags written by one case cannot
    // satisfy the next.
    const std::string out = plat::Join(dir, "out" + std::to_string(n++) + ".mp3");
    MakeSong(out, "Out");
    ASSERT_TRUE(plat::FileExists(out));
    ScriptedFacts facts;
    facts.disc = {{0, "Night Album"}, {1, "The Lamps"}, {2, "Third Light"}, {4, "1987"}, {5, "Rock"}, {6, "(c) Lamps"}};
    // Counted from 0, so index 2 has to be written as track number 3.
    facts.ripped_track = 2;
    facts.source = c.source;
    EXPECT_EQ(TagRipOutput(facts, c.mode, out), c.written);
    for (const auto& [key, value] : c.tags) EXPECT_EQ(Tag(out, key), value) << key;
  }
  ScriptedFacts facts;
  // Tagging does not create a file: an output that does not exist gives false, even with a valid
  // mode.
  EXPECT_FALSE(TagRipOutput(facts, 0, plat::Join(dir, "never-written.mp3")));
}

class ScriptedEditor : public QMZ_TagEditorTarget {
 public:
  std::string path;
  std::vector<std::string> lines, items;
  int selected = -1;
  std::string GetFilePath() override { return path; }
  void AddCandidate(const std::string& text, bool select) override {
    // The size is taken before the line is added, so it is the index of that new line.
    if (select) selected = static_cast<int>(lines.size());
    lines.push_back(text);
  }
  void SetItem(int item, const std::string& text) override { items.push_back(std::to_string(item) + "=" + text); }
};

TEST_F(CdView, TheTagEditorSearchListsCandidatesAndFillsTheChosenOne) {
  ScriptedFacts facts;
  facts.matches["/music/a.mp3"] = {{"Alb1", "Art1", "Tit1", "2001", "Rock", "C1", 1},
                                   {"Alb2", "Art2", "Tit2", "2002", "Pop", "C2", 2},
                                   {"Alb3", "Art3", "Tit3", "2003", "Jazz", "C3", 3}};
  ScriptedEditor editor;
  editor.path = "/music/a.mp3";
  // With the option off the search must fail before it touches the editor, so no line is added,
  // not even the one that says nothing was found.
  EXPECT_EQ(OnTagEditorSearch(facts, editor, false), E_FAIL) << "the CD-database option is off";
  EXPECT_TRUE(editor.lines.empty());
  EXPECT_EQ(OnTagEditorSearch(facts, editor, true), 0);
  // Numbers start at 01 and each line ends with a space after the title. The first candidate is
  // the one selected.
  EXPECT_EQ(editor.lines, (std::vector<std::string>{"01. Art1 / Alb1 / Tit1 ", "02. Art2 / Alb2 / Tit2 ",
                                                    "03. Art3 / Alb3 / Tit3 "}));
  EXPECT_EQ(editor.selected, 0);
  // The choice counts from 1, like the numbers in the list, so 2 fills in Alb2. The comparison
  // below also fixes the order of the calls: item 6, the track number, is set before item 5, the
  // year, and item 7 is not set at all.
  EXPECT_EQ(OnTagEditorChoose(facts, &editor, 2), 0);
  EXPECT_EQ(editor.items, (std::vector<std::string>{"1=Tit2", "2=Art2", "3=Alb2", "4=C2", "6=2", "5=2002", "8=Pop"}));
  editor.items.clear();
  // A number past the last candidate is still answered with 0 and changes nothing in the editor. A
  // missing editor is answered the same way.
  EXPECT_EQ(OnTagEditorChoose(facts, &editor, 4), 0);
  EXPECT_TRUE(editor.items.empty()) << "no fourth candidate";
  EXPECT_EQ(OnTagEditorChoose(facts, nullptr, 1), 0);
  // Nothing found: the one line says so.
  ScriptedEditor none;
  none.path = "/music/unknown.mp3";
  EXPECT_EQ(OnTagEditorSearch(facts, none, true), 0);
  // The line is compared with the loaded resource text and not with a literal, so the test does
  // not depend on its wording.
  EXPECT_EQ(none.lines, (std::vector<std::string>{QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(9260)}));
  EXPECT_EQ(none.selected, 0);
}

}  // namespace
