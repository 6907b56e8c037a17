// The manager's jobs under the progress dialog, headless, on songs that
// ffmpeg and mutagen made: adding (all or nothing), refreshing (item by
// item), the CD exchange with a stand-in owner, and lyrics import and
// deletion through the lyrics kit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "QMZ_Library/QMZ_Dialog_CommonProgress.h"
#include "QMZ_Library/QMZ_Library.h"
#include "QMZ_Media/QMZ_Lyrics.h"
#include "QMZ_Media/QMZ_MediaKinds.h"
#include "dialog_test_util.h"
#include "progress_user.h"
#include "jobs_common.h"
#include "library_test_util.h"
#include "plat/file.h"
#include "plat/framework.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/window_input.h"

namespace {

using namespace QMZ::Library;
using QMZ::Dialog::QMZ_Dialog_CommonProgress;
using dlgtest::Res;
using dlgtest::ResFormat;
using dlgtest::WaitFor;

// The folder comes from a build-time macro, not from the directory the tests are started in.
std::string Fixture() { return std::string(QMZ_TEST_SOURCE_DIR) + "/tools/jobs_fixture.py"; }

// Runs a command through popen and returns what it wrote to standard output; its error output is
// not part of the result. A non-zero exit is recorded as a non-fatal failure naming the command,
// so the caller still goes on with the text collected. Without a stream the result is empty.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  // fread returns 0 at the end of the output; appending by length keeps zero bytes and short reads
  // intact.
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, got);
  // pclose waits for the command to end, so the files it makes are there when Shell returns.
  EXPECT_EQ(::pclose(p), 0) << command;
  return out;
}

// Binary mode keeps the bytes as they are on disk, which the byte-for-byte comparisons need. A
// file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using dlgtest::ProgressWindow;
using dlgtest::Text;
using dlgtest::User;

// Closes the dialog once the job has ended (its button says Close or the
// job left it), keeping the closing texts.
struct ClosingTexts {
  // Both stay empty when the dialog has gone by the time the closer looks, as with a job that
  // closes its dialog itself.
  std::string message, status;
  std::function<void(HWND)> Closer() {
    return [this](HWND dlg) {
      // Either outcome ends the wait: the window is gone, or its cancel button has taken the
      // closing label. The button is read only while the window exists.
      WaitFor([&] { return !::IsWindow(dlg) || Text(dlg, IDCANCEL) == Res(1251); }, 20000);
      if (!::IsWindow(dlg)) return;
      // The texts are copied before the close is posted, since the controls go away with the
      // dialog. Posting does not wait for the dialog to handle the message.
      message = Text(dlg, QMZ_Dialog_CommonProgress::IDC_MESSAGE);
      status = Text(dlg, QMZ_Dialog_CommonProgress::IDC_STATUS);
      ::PostMessage(dlg, WM_CLOSE, 0, 0);
    };
  }
};

class LibraryJobs : public qmz_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // Dialog texts come from the resource module, so the language is fixed before a test builds a
    // manager and compares texts.
    plat::SetResourceHandle(dlgtest::English());
  }
  void TearDown() override {
    // Hooks capture locals of the test by reference. Removing the hook here also covers a test
    // that left early through a failed ASSERT, so the next test does not call into variables that
    // are gone.
    SetBeforeReadHook(nullptr);
    TempDirTest::TearDown();
  }
  // n songs song0001.mp3.. in a folder of the test's.
  std::vector<std::string> Songs(int n, const char* folder = "songs", int version = 3) {
    Shell("/usr/bin/python3 " + Fixture() + " songs " + P(folder) + " " + std::to_string(n) + " " +
        std::to_string(version));
    // The paths are rebuilt from the naming scheme, not read from the script's output, so the
    // pattern below must match the script's names. Element i - 1 is song i: out[0] ends in
    // song0001.mp3 and carries the title "Song 1".
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "song%04d.mp3", i);
      out.push_back(plat::Join(P(folder), name));
    }
    return out;
  }
};

// ---- adding ----

TEST_F(LibraryJobs, AddsEntriesAndReadsRepeatsAsGiven) {
  const auto songs = Songs(2);
  const std::string A = songs[0], B = songs[1];
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    // The result is not the number of entries: both cases append three, but A, A, B gives 2 and A,
    // B, A gives 3. The repeat right after its twin costs no further read, while the separated one
    // does.
    int result;
    // One reference for each playlist entry that uses the item, however often the file was read: A
    // stands twice, B once.
    std::vector<int> refs;  // A's, B's
  };
  const Case cases[] = {
      {"A, A, B: A read once", {A, A, B}, 2, {2, 1}},
      {"A, B, A: A read twice", {A, B, A}, 3, {2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMZ_Manager m;
    const unsigned p = m.InsertPlaylist("songs");
    std::vector<std::string> paths = c.paths;
    // Starts at a value no case expects, so a result that was not assigned cannot pass.
    int result = -1;
    {
      // The inner block ends the User before the checks below begin.
      User user([](HWND) {});  // the job closes its dialog itself
      result = m.ShowPlaylist_AddFiles(nullptr, p, paths);
    }
    EXPECT_EQ(result, c.result);
    // The counts are asserted, not just expected, because the lines after them index into both
    // lists.
    ASSERT_EQ(m.m_PlaylistSet[p].Count(), 3u);
    ASSERT_EQ(m.m_Library.Count(), 2u);
    // Follows an entry to its library item and compares the path there, which checks the order as
    // well. For A, B, A, entries 0 and 2 both lead to library item 0.
    for (unsigned e = 0; e < 3; ++e) EXPECT_EQ(m.m_Library[m.m_PlaylistSet[p][e].m_nLibraryIndex].m_sPath, paths[e]);
    EXPECT_EQ(m.m_Library[0].m_nRefCount, c.refs[0]);
    EXPECT_EQ(m.m_Library[1].m_nRefCount, c.refs[1]);
    // Titles and artists come from the files' tags, so these lines show that the songs were really
    // read and not merely listed by path.
    EXPECT_EQ(m.m_Library[0].m_sTitle, "Song 1");
    EXPECT_EQ(m.m_Library[1].m_sTitle, "Song 2");
    EXPECT_EQ(m.m_Library[1].m_sArtist, "Artist 2");
    EXPECT_GT(m.m_Library[0].m_nBitRate, 0);
  }
}

// Fills a playlist up to its limit or one short of it, then offers three songs. The add appends
// what fits, returns that number and reports the rest in the closing status.
TEST_F(LibraryJobs, AFullPlaylistTakesNothingAndSaysHowManyWereLeftOut) {
  const auto songs = Songs(3);
  struct Case {
    const char* name;
    unsigned entries;  // before the add
    int result;
    unsigned appended;
  };
  const Case cases[] = {
      {"full", QMZ_PLAYLIST_MAX, 0, 0},
      {"room for one", QMZ_PLAYLIST_MAX - 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMZ_Manager m;
    const unsigned p = m.InsertPlaylist("full");
    const std::string filler = P("filler.mp3");
    // There is no file behind the filler path; the entry serves to take up places.
    m.InsertPlaylistItem(p, filler.c_str(), reinterpret_cast<QMZ::Media::QMZ_Media*>(1));
    // The insert above took the first place, so counting from 1 ends at exactly c.entries. Each of
    // these entries refers to library item 0, which keeps the library at one item however long the
    // playlist gets.
    for (unsigned i = 1; i < c.entries; ++i) m.InsertPlaylistItem(p, 0u);
    // Taken before the add as the baseline, because the number depends on how many filler entries
    // the case asked for.
    const int fillerRefs = m.m_Library[0].m_nRefCount;
    std::vector<std::string> paths = songs;
    ClosingTexts closing;
    int result = -1;
    {
      User user(closing.Closer());
      result = m.ShowPlaylist_AddFiles(nullptr, p, paths);
    }
    EXPECT_EQ(result, c.result);
    // With room for one, QMZ_PLAYLIST_MAX - 1 entries plus 1 appended reach the limit exactly; the
    // full list keeps its length.
    EXPECT_EQ(m.m_PlaylistSet[p].Count(), c.entries + c.appended);
    EXPECT_EQ(m.m_Library[0].m_nRefCount, fillerRefs);
    // Every path joined the library; only the appended ones are counted.
    ASSERT_EQ(m.m_Library.Count(), 4u);
    // The filler is item 0, so the songs start at 1. With room for one, the first song has a count
    // of 1 and the other two have 0.
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(m.m_Library[1 + i].m_nRefCount, i < c.appended ? 1 : 0);
    // The status names the songs left out: 3 - 0 = 3 for the full list, 3 - 1 = 2 with room for
    // one.
    EXPECT_EQ(closing.status, ResFormat(5260, {static_cast<long long>(3 - c.appended)}));
  }
}

// A cancel or a failing job: the model equals, field by field, a copy taken
// before the add, also when the add would have used an existing item.
TEST_F(LibraryJobs, ACancelledOrFailedAddChangesNothing) {
  // Ten songs leave plenty of work after step 3, so the job is stopped in the middle and not at
  // its end.
  const auto songs = Songs(10);
  enum How { kCancel, kThrow };
  struct Case {
    const char* name;
    How how;
  };
  const Case cases[] = {{"cancelled at step 3", kCancel}, {"the job throws at step 3", kThrow}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMZ_Manager m;
    const unsigned p = m.InsertPlaylist("songs");
    const unsigned other = m.InsertPlaylist("other");
    // The fifth song is in the library before the add, so the job also meets a path that already
    // has an item.
    m.InsertPlaylistItem(other, songs[4].c_str(), nullptr);  // read already
    // Differs from the title in the file's tag. A job that read the song again and left the result
    // in the model would change the snapshot.
    m.m_Library[0].m_sTitle = "kept title";
    const std::string before = qmz_test::Snapshot(m);

    // The hook and the user's function run on different threads and meet through these flags: the
    // hook sets reached and waits, the user cancels and then sets released.
    std::atomic<bool> reached{false}, released{false};
    SetBeforeReadHook([&](unsigned index) {
      // Indexes start at 0, so the first two reads pass and index 2 is the third step.
      if (index < 2) return;
      if (c.how == kThrow) {
        // Just one read throws. Later indexes return normally, as they may come up while the
        // failure is being handled.
        if (index == 2) throw std::runtime_error("the disk went away");
        return;
      }
      // reached is set before the wait, because the user's function cancels only after seeing it.
      // Holding the read until released keeps the job from finishing ahead of the cancel.
      reached = true;
      WaitFor([&] { return released.load(); }, 20000);
    });
    std::vector<std::string> paths = songs;
    ClosingTexts closing;
    int result = -1;
    {
      User user([&](HWND dlg) {
        if (c.how == kCancel) {
          WaitFor([&] { return reached.load(); }, 20000);
          EXPECT_TRUE(dlgtest::Cancel(dlg));
          // Set only after the cancel has been pressed; the other way round, the job could run
          // through its remaining songs first.
          released = true;
          // The job sees the cancel; the dialog stays with its closing texts.
          WaitFor([&] { return Text(dlg, QMZ_Dialog_CommonProgress::IDC_MESSAGE) == Res(5257); }, 20000);
          closing.message = Text(dlg, QMZ_Dialog_CommonProgress::IDC_MESSAGE);
          EXPECT_TRUE(dlgtest::CloseAfterCancel(dlg));
        } else {
          // A job that throws ends without help from the user, so the ordinary closer waits for
          // the closing texts and closes the dialog.
          closing.Closer()(dlg);
        }
      });
      result = m.ShowPlaylist_AddFiles(nullptr, p, paths);
    }
    // Frees a held read also when the user's function did not get as far as setting the flag.
    released = true;
    EXPECT_EQ(result, 0);
    // The snapshot covers paths, fields, reference counts and playlist entries, so an item, an
    // entry or a count left behind by the stopped job would show.
    EXPECT_EQ(qmz_test::Snapshot(m), before);
    EXPECT_EQ(closing.message, c.how == kCancel ? Res(5257) : Res(5256));
    // The hook refers to this round's flags and case, so it must be gone before they are.
    SetBeforeReadHook(nullptr);
  }
}

// ---- refreshing ----

TEST_F(LibraryJobs, ARefreshKeepsAVanishedOrDamagedFilesFields) {
  auto songs = Songs(4);
  QMZ_Manager m;
  const unsigned p = m.InsertPlaylist("songs");
  for (const auto& s : songs) m.InsertPlaylistItem(p, s.c_str(), nullptr);
  // Checks that the first reading worked; otherwise "kept its fields" could mean fields that were
  // empty from the start.
  for (unsigned i = 0; i < 4; ++i) ASSERT_EQ(m.m_Library[i].m_sTitle, "Song " + std::to_string(i + 1));
  const std::string before = qmz_test::Snapshot(m);

  // Song 1 gets a new tag; song 2 goes away; song 3's tag is damaged (its
  // size runs past the file); song 4 becomes a FIFO, which is not opened.
  Shell("/usr/bin/python3 -c \"from mutagen import id3; t = id3.ID3('" + songs[0] +
      "'); t.add(id3.TIT2(encoding=3, text='Retitled')); t.save()\"");
  // Removes the file while its library item stays, so the refresh meets a path with nothing behind
  // it.
  ASSERT_EQ(::unlink(songs[1].c_str()), 0);
  std::string damaged = ReadAll(songs[2]);
  // Bytes 6 to 9 of an ID3v2 header hold the tag's size, seven bits to a byte. With 0x7F in the
  // first two the size is at least 127 * 2^21 + 127 * 2^14 = 268,419,072 bytes.
  damaged[6] = 0x7F;
  damaged[7] = 0x7F;
  ASSERT_TRUE(plat::WriteFileAtomic(songs[2], damaged).ok());
  ASSERT_EQ(::unlink(songs[3].c_str()), 0);
  // The path has to be free first, as mkfifo fails on an existing name. Opening a FIFO for reading
  // blocks until a writer comes, so a refresh that opened this one would hang.
  ASSERT_EQ(::mkfifo(songs[3].c_str(), 0600), 0);

  int result = -1;
  {
    User user([](HWND) {});
    result = m.ShowPlaylist_Update(nullptr, p);
  }
  // The result counts the entries gone through, including the three whose fields stayed as they
  // were.
  EXPECT_EQ(result, 4);
  EXPECT_EQ(m.m_Library[0].m_sTitle, "Retitled");
  // The new tag changed the title alone, so the artist must come through the second reading as
  // before.
  EXPECT_EQ(m.m_Library[0].m_sArtist, "Artist 1");
  // The others keep every field.
  auto lines = [](const std::string& s) {
    std::vector<std::string> out;
    size_t a = 0, b;
    while ((b = s.find('\n', a)) != std::string::npos) {
      out.push_back(s.substr(a, b - a));
      a = b + 1;
    }
    return out;
  };
  // Snapshot writes one line for each library item before the playlists, so line i belongs to item
  // i. Four items and one playlist make five lines on both sides.
  const auto was = lines(before), now = lines(qmz_test::Snapshot(m));
  ASSERT_EQ(was.size(), now.size());
  // Starts at 1 because item 0 was retitled and its line differs.
  for (unsigned i = 1; i < 4; ++i) EXPECT_EQ(now[i], was[i]);
}

// Unlike a cancelled add, a cancelled refresh does not roll back: songs read before the cancel
// keep their new fields and the rest keep their old ones.
TEST_F(LibraryJobs, ACancelledRefreshKeepsTheReadsDoneBeforeIt) {
  auto songs = Songs(10);
  QMZ_Manager m;
  const unsigned p = m.InsertPlaylist("songs");
  for (const auto& s : songs) m.InsertPlaylistItem(p, s.c_str(), nullptr);
  // Marks the items in memory only. Afterwards a title "Song n" means the file was read again, and
  // "old" means it was not.
  for (unsigned i = 0; i < 10; ++i) m.m_Library[i].m_sTitle = "old";

  std::atomic<bool> reached{false}, released{false};
  SetBeforeReadHook([&](unsigned index) {
    // The first two reads go through; from index 2 on they are held until the user has cancelled.
    if (index < 2) return;
    reached = true;
    WaitFor([&] { return released.load(); }, 20000);
  });
  ClosingTexts closing;
  {
    User user([&](HWND dlg) {
      WaitFor([&] { return reached.load(); }, 20000);
      // Reads can overlap, so reaching index 2 does not prove that indexes 0 and 1 have ended. The
      // pause gives them time before the cancel.
      plat::Sleep(100);  // the reads before step 3 end
      EXPECT_TRUE(dlgtest::Cancel(dlg));
      released = true;
      // The closing message names the number of songs, 10, which tells it from the text shown
      // while the job runs.
      WaitFor([&] { return Text(dlg, QMZ_Dialog_CommonProgress::IDC_MESSAGE).find("10") != std::string::npos; },
              20000);
      closing.message = Text(dlg, QMZ_Dialog_CommonProgress::IDC_MESSAGE);
      EXPECT_TRUE(dlgtest::CloseAfterCancel(dlg));
    });
    m.ShowPlaylist_Update(nullptr, p);
  }
  released = true;
  EXPECT_EQ(m.m_Library[0].m_sTitle, "Song 1");
  // Indexes 0 and 1 are the ones the hook lets pass, so both titles must have been replaced.
  EXPECT_EQ(m.m_Library[1].m_sTitle, "Song 2");
  // At most the reads under way when the user cancelled finished too; the
  // last ones never started.
  EXPECT_EQ(m.m_Library[8].m_sTitle, "old");
  EXPECT_EQ(m.m_Library[9].m_sTitle, "old");
  // The spaces make 10 stand as a number of its own and not as part of a longer one.
  EXPECT_NE(closing.message.find(" 10 "), std::string::npos) << closing.message;
}

// ---- the CD exchange ----

// The main program's stand-in: a window whose handler starts the owner's
// thread, which reports steps and ends as the case says.
struct Owner {
  // The way the owner reports its end: with the steps it took, with a total and a failed count, or
  // not at all.
  enum End { kForm1, kForm2, kNever };
  End end = kForm1;
  // failed is just the number reported at the end in the second form; no step is made to fail.
  int total = 5, failed = 0;
  // Counts the steps after which the owner went on. It is atomic because the user's function reads
  // it while the worker counts.
  std::atomic<int> stepsTaken{0};
  // The answer to the latest step, -1 before the first one.
  std::atomic<int> lastStep{-1};
  std::atomic<bool> sawCancel{false};
  bool ignoresCancel = false;  // goes on whatever the steps answer
  // The way out for an owner that ignores the cancel; without it the worker could not be joined.
  std::atomic<bool> quit{false};
  // The opener is given this event's address, and the owner's final call sets it. It must outlive
  // both the dialog and the worker, which is why the destructor joins.
  plat::Event done;
  std::thread worker;
  HWND hwnd = nullptr;

  static LRESULT Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // The pointer is stored after the window has been created, so messages sent during creation
    // find null here and take the default path.
    auto* self = reinterpret_cast<Owner*>(::GetWindowLongPtr(h, GWLP_USERDATA));
    if (msg == 4025 && self) {
      auto* dialog = reinterpret_cast<CDialog*>(lp);
      // The opener was given 4025 and 100; they come back as the message and its first parameter,
      // with the dialog in the second.
      EXPECT_EQ(wp, 100u);
      // The work goes to a thread of its own so that the handler returns at once and the steps are
      // reported while the dialog runs.
      self->worker = std::thread([self, dialog] { self->Work(dialog); });
      return 0;
    }
    return ::DefWindowProc(h, msg, wp, lp);
  }
  void Work(CDialog* dialog) {
    for (int i = 0; i < total && !quit; ++i) {
      // Steps are numbered from 0 while the names start at 1: i = 0 reports "Track 1". A zero
      // answer tells the owner to stop.
      const int goOn = QMZ_Manager::ShowPlaylist_CDFiles(dialog, ("Track " + std::to_string(i + 1)).c_str(), i, total, 1);
      lastStep = goOn;
      // Recorded before the break, because the user's function waits for this flag before it
      // closes the dialog.
      if (!goOn) sawCancel = true;
      if (!goOn && !ignoresCancel) break;
      ++stepsTaken;
      plat::Sleep(end == kNever ? 20 : 5);
      // Together with the loop's ++i this returns to step 1 each time, so with a total of 5 the
      // loop cannot run out. It ends by a zero answer that is heeded, or by quit.
      if (end == kNever) i = 0;  // runs until cancelled, or for ever
    }
    // Both forms set the event and end the exchange. After kNever neither is called, so the dialog
    // has to end through the cancel.
    if (end == kForm1) QMZ_Manager::ShowPlaylist_CDFiles(dialog, &done, stepsTaken.load());
    if (end == kForm2) QMZ_Manager::ShowPlaylist_CDFiles(dialog, &done, total, failed);
  }
  Owner() {
    // A static local is initialised once, so the class is registered a single time although the
    // tests create several owners. A second registration under the same name would fail.
    static const char* cls = [] {
      WNDCLASSEX wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &Owner::Proc;
      wc.lpszClassName = "QmzCDOwner";
      ::RegisterClassEx(&wc);
      return "QmzCDOwner";
    }();
    // Created without WS_VISIBLE: the window is there to receive the message, not to be seen.
    hwnd = ::CreateWindowEx(0, cls, "owner", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ::SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~Owner() {
    // quit comes before the join, or an endless worker would block it. The join comes before the
    // window and the members go, since the worker uses the event and the counters, and destroying
    // a joinable std::thread ends the program.
    quit = true;
    if (worker.joinable()) worker.join();
    ::DestroyWindow(hwnd);
  }
};

TEST_F(LibraryJobs, TheCDExchange) {
  struct Case {
    const char* name;
    Owner::End end;
    bool ignoresCancel;
    bool userCancels;
  };
  const Case cases[] = {
      {"form 1 ends and closes the dialog", Owner::kForm1, false, false},
      {"the user cancels: the owner's step answers 0", Owner::kNever, false, true},
      {"an owner that never ends: the cancel ends the dialog", Owner::kNever, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Owner owner;
    owner.end = c.end;
    owner.ignoresCancel = c.ignoresCancel;
    QMZ_Manager m;
    {
      User user([&](HWND dlg) {
        if (!c.userCancels) return;
        // Two steps prove that the exchange is under way, so the cancel meets a running owner and
        // not one still starting.
        WaitFor([&] { return owner.stepsTaken.load() >= 2; }, 20000);
        EXPECT_TRUE(dlgtest::Cancel(dlg));
        // The dialog's worker leaves its wait; the button closes it then.
        WaitFor([&] { return !::IsWindow(dlg) || owner.sawCancel.load(); }, 20000);
        EXPECT_TRUE(dlgtest::CloseAfterCancel(dlg));
      });
      // Mode 1 closes the dialog when the owner reports its end, so the first case needs nothing
      // from the user.
      m.ShowPlaylist_CDFiles(CWnd::FromHandle(owner.hwnd), &owner.done, 4025, 100, owner.total, 1);
    }
    // The owner that ignores the cancel is still working after the dialog has ended. Joining here,
    // ahead of the destructor, makes the counters final before they are checked.
    owner.quit = true;
    if (owner.worker.joinable()) owner.worker.join();
    if (c.userCancels) {
      EXPECT_TRUE(owner.sawCancel.load());
      // The last answer is 0 for both cancelled owners. The stubborn one keeps asking after the
      // cancel and still gets no other final answer.
      EXPECT_EQ(owner.lastStep.load(), 0);
    } else {
      EXPECT_EQ(owner.stepsTaken.load(), owner.total);
      EXPECT_TRUE(owner.done.IsSet());
    }
  }
}

// The end of a look-up with the dialog's closing texts; and the forms with
// no running dialog (null, or one that has ended) only set the event.
TEST_F(LibraryJobs, CDExchangeEndsAndForms) {
  struct Case {
    int total, failed;
    UINT message;
  };
  // One case for each closing message: no failures, failures throughout, and a mix of both.
  const Case cases[] = {{5, 0, 9278}, {5, 5, 9279}, {5, 2, 9277}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failed);
    Owner owner;
    owner.end = Owner::kForm2;
    owner.total = c.total;
    owner.failed = c.failed;
    QMZ_Manager m;
    ClosingTexts closing;
    {
      User user(closing.Closer());
      // Mode 2 (the look-up) leaves the dialog open with its closing texts.
      m.ShowPlaylist_CDFiles(CWnd::FromHandle(owner.hwnd), &owner.done, 4025, 100, c.total, 2);
    }
    EXPECT_EQ(closing.message, Res(c.message));
    // Total, succeeded and failed, in that order: with 2 failures out of 5 the status is filled
    // with 5, 3 and 2.
    EXPECT_EQ(closing.status, ResFormat(9259, {c.total, c.total - c.failed, c.failed}));
  }

  // Even with no dialog the final calls set the event, so a thread waiting for it is released.
  plat::Event one, two;
  QMZ_Manager::ShowPlaylist_CDFiles(nullptr, &one, 3);
  QMZ_Manager::ShowPlaylist_CDFiles(nullptr, &two, 5, 1);
  EXPECT_TRUE(one.IsSet());
  EXPECT_TRUE(two.IsSet());
  // A step with no dialog answers 0, the same as a cancel, so an owner's loop stops.
  EXPECT_EQ(QMZ_Manager::ShowPlaylist_CDFiles(nullptr, "x", 0, 1, 1), 0);
  // A pointer to a dialog that is not running is never used.
  CDialog stranger;
  EXPECT_EQ(QMZ_Manager::ShowPlaylist_CDFiles(&stranger, "x", 0, 1, 1), 0);
}

// ---- lyrics ----

class LyricsJobs : public LibraryJobs {
 protected:
  // One line of text for each frame, as the script prints them; comparing two such texts compares
  // the tags. The quotes keep a path with spaces in one piece.
  std::string Frames(const std::string& path) { return Shell("/usr/bin/python3 " + Fixture() + " frames '" + path + "'"); }
  // The frames but the lyrics frames.
  static std::string WithoutLyrics(const std::string& frames) {
    std::string out;
    size_t a = 0, b;
    while ((b = frames.find('\n', a)) != std::string::npos) {
      const std::string line = frames.substr(a, b - a + 1);
      // rfind with position 0 can match only at the start, so this tests how the line begins
      // without searching the rest of it.
      if (line.rfind("SYLT", 0) != 0 && line.rfind("USLT", 0) != 0) out += line;
      a = b + 1;
    }
    return out;
  }
};

// A round trip for two tag versions: import the lyrics beside the song, read them back as timed
// lines, then delete them and compare the frames with those from before the import.
TEST_F(LyricsJobs, ImportKeepsEveryOtherFrameAndDeletionTakesThemOut) {
  // Several stamps on one line, an offset, and a byte order mark.
  const std::string lrc =
      "\xEF\xBB\xBF[ar:The Quiet Band]\n[offset:+100]\n[00:01.00][00:05.50]Morning light\n[00:03.20]On the lake\n";
  for (int version : {3, 4}) {
    SCOPED_TRACE(version);
    // The version is part of the name, so the two rounds do not share a song or a lyrics file.
    const std::string song = P("rich" + std::to_string(version) + ".mp3");
    Shell("/usr/bin/python3 " + Fixture() + " rich '" + song + "' " + std::to_string(version));
    ASSERT_TRUE(plat::WriteFileAtomic(P("rich" + std::to_string(version) + ".lrc"), lrc).ok());
    const std::string original = Frames(song);

    QMZ_Manager m;
    const unsigned p = m.InsertPlaylist("songs");
    m.InsertPlaylistItem(p, song.c_str(), nullptr);
    // The flag has to be off at the start, or finding it on after the import would prove nothing.
    ASSERT_EQ(m.m_Library[0].m_bLyrics, 0);
    // The first number picks the item and the second takes its outcome. It starts at -1, becomes 2
    // for the import here and 0 for the songs that are refused in the next test.
    std::vector<std::pair<unsigned, int>> items{{0, -1}};
    int imported = -1;
    {
      User user(ClosingTexts().Closer());
      imported = m.ShowLyricAutoImportDialog(nullptr, items);
    }
    ASSERT_EQ(imported, 1);
    EXPECT_EQ(items[0].second, 2);
    EXPECT_EQ(m.m_Library[0].m_bLyrics, 1) << "the item's flag follows its file";
    const std::string after = Frames(song);
    EXPECT_EQ(WithoutLyrics(after), WithoutLyrics(original)) << "every other frame and the audio as they were";
    EXPECT_NE(after.find("SYLT"), std::string::npos);
    EXPECT_NE(after.find("USLT"), std::string::npos);

    // The lyrics wrapper reads them from the song's head, as playback does.
    std::unique_ptr<QMZ::Lyrics::QMZ_LyricsLDB> wrapper(QMZ::Lyrics::QMZ_LyricsLDB::Instance());
    ASSERT_TRUE(wrapper);
    std::unique_ptr<QMZ::Media::QMZ_Media> media(QMZ::Media::QMZ_Media::Instance(song.c_str(), true, nullptr));
    // The lyrics buffer is reached through the MP3 class; for another kind of media the cast gives
    // null and the test stops here.
    auto* mp3 = dynamic_cast<QMZ::Media::QMZ_MediaMP3*>(media.get());
    ASSERT_TRUE(mp3);
    unsigned char* head = nullptr;
    int size = 0;
    mp3->GetLDBLyricsBuffer(&head, size);
    ASSERT_TRUE(head);
    EXPECT_EQ(wrapper->SetTag(head, size), 1);
    // The buffer belongs to the caller and is freed before the lines are read, so the wrapper's
    // lines must not depend on it.
    delete[] head;
    const auto& lines = wrapper->GetTimedLines();
    // Two lyric lines with three stamps give three entries. The offset of 100 ms is 10 units: 3.20
    // s becomes 320 - 10 = 310 and 5.50 s becomes 550 - 10 = 540. The first would be 90 but is
    // shown from 0.
    ASSERT_EQ(lines.size(), 3u);
    // Units of 10 ms, in time order, the offset taken off; the wrapper shows
    // the first line from the start, and a line with two stamps twice.
    EXPECT_EQ(lines[0].time, 0);
    EXPECT_EQ(lines[0].line, "Morning light");
    EXPECT_EQ(lines[1].time, 310);
    EXPECT_EQ(lines[1].line, "On the lake");
    EXPECT_EQ(lines[2].time, 540);
    EXPECT_EQ(lines[2].line, "Morning light");

    std::vector<std::pair<unsigned, int>> again{{0, -1}};
    int deleted = -1;
    {
      User user(ClosingTexts().Closer());
      deleted = m.ShowLyricDeleteDialog(nullptr, again);
    }
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(m.m_Library[0].m_bLyrics, 0);
    // The full frame list is compared this time, lyrics included, so the deletion must leave no
    // lyrics frame behind.
    EXPECT_EQ(Frames(song), original);
  }
}

TEST_F(LyricsJobs, ReadOnlyOrDamagedSongsStayByteForByte) {
  struct Case {
    const char* name;
    // Applied after the song has joined the library, so the item itself was read from a good file.
    std::function<void(const std::string&)> spoil;
  };
  const Case cases[] = {
      {"read-only", [](const std::string& s) { ::chmod(s.c_str(), 0444); }},
      {"damaged tag", [](const std::string& s) {
         std::string bytes = ReadAll(s);
         // The same oversized tag length as in the refresh test, which makes the tag run past the
         // end of the file.
         bytes[6] = 0x7F;
         bytes[7] = 0x7F;
         plat::WriteFileAtomic(s, bytes).ok();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first letter of the case name picks the file: spoilt1 for read-only, spoilt2 for the
    // damaged tag.
    const std::string song = P(std::string("spoilt") + (c.name[0] == 'r' ? "1" : "2") + ".mp3");
    Shell("/usr/bin/python3 " + Fixture() + " rich '" + song + "' 3");
    // The lyrics file is valid and has the song's stem, so the state of the song is what stops the
    // import.
    ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(plat::Parent(song), plat::StemName(song) + ".lrc"),
                                      "[00:01.00]Line\n").ok());
    QMZ_Manager m;
    const unsigned p = m.InsertPlaylist("songs");
    m.InsertPlaylistItem(p, song.c_str(), nullptr);
    c.spoil(song);
    // Read after the spoiling, because the damaged bytes are what must be preserved.
    const std::string before = ReadAll(song);
    std::vector<std::pair<unsigned, int>> items{{0, -1}};
    int imported = -1;
    {
      User user(ClosingTexts().Closer());
      imported = m.ShowLyricAutoImportDialog(nullptr, items);
    }
    EXPECT_EQ(imported, 0);
    // 0 and not the initial -1: the item was tried and refused, not passed over.
    EXPECT_EQ(items[0].second, 0);
    EXPECT_EQ(ReadAll(song), before);
    ::chmod(song.c_str(), 0644);
  }
}

}  // namespace

namespace {

// Without a lyrics file beside the song, "<Artist> - <Title>.lrc" in the
// user's lyrics folder; a name made from tags never leaves that folder, and
// a file in CP949 reads as Korean.
TEST_F(LyricsJobs, TheLyricsFolderByArtistAndTitle) {
  const std::string lyrics = plat::Join(plat::DataFolder(), "Lyrics");
  ASSERT_TRUE(plat::CreateFolders(lyrics).ok());
  struct Case {
    const char* name;
    std::string artist, title;
    std::string file;  // where the lyrics file is put
    std::string bytes;
    // Serves for two checks, the number of songs imported and the item's lyrics flag afterwards,
    // as there is a single song.
    int imported;
  };
  const Case cases[] = {
      {"by artist and title", "The Quiet Band", "Lakes", plat::Join(lyrics, "The Quiet Band - Lakes.lrc"),
       "[00:01.00]Still water\n", 1},
      // "\xB9\xB0" is CP949 for the Hangul syllable "mul" (water).
      {"a CP949 file", "Band", "Mul", plat::Join(lyrics, "Band - Mul.lrc"), "[00:01.00]\xB9\xB0\n", 1},
      {"a name that would leave the folder", "../..", "escape", plat::Join(lyrics, "../../.. - escape.lrc"),
       "[00:01.00]Outside\n", 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new song for each case, whose stem matches no lyrics file beside it, so the search has to
    // go on to the folder.
    const std::string song = P("tagged" + std::to_string(++n) + ".mp3");
    Shell("/usr/bin/python3 " + Fixture() + " rich '" + song + "' 4");
    // Artist and title travel as program arguments, so their characters are not parsed as Python
    // source.
    Shell("/usr/bin/python3 -c \"import sys; from mutagen import id3; t = id3.ID3(sys.argv[1]); "
          "t.add(id3.TPE1(encoding=3, text=sys.argv[2])); t.add(id3.TIT2(encoding=3, text=sys.argv[3])); t.save()\" '" +
          song + "' '" + c.artist + "' '" + c.title + "'");
    ASSERT_TRUE(plat::CreateFolders(plat::Parent(c.file)).ok());
    ASSERT_TRUE(plat::WriteFileAtomic(c.file, c.bytes).ok());
    QMZ_Manager m;
    const unsigned p = m.InsertPlaylist("songs");
    m.InsertPlaylistItem(p, song.c_str(), nullptr);
    std::vector<std::pair<unsigned, int>> items{{0, -1}};
    int imported = -1;
    {
      User user(ClosingTexts().Closer());
      imported = m.ShowLyricAutoImportDialog(nullptr, items);
    }
    EXPECT_EQ(imported, c.imported);
    EXPECT_EQ(m.m_Library[0].m_bLyrics, c.imported);
    // This case also reads the text back, since a successful import alone would not show that the
    // characters were converted properly.
    if (c.imported && std::string(c.name) == "a CP949 file") {
      std::unique_ptr<QMZ::Media::QMZ_Media> media(QMZ::Media::QMZ_Media::Instance(song.c_str(), true, nullptr));
      auto* mp3 = dynamic_cast<QMZ::Media::QMZ_MediaMP3*>(media.get());
      ASSERT_TRUE(mp3);
      unsigned char* head = nullptr;
      int size = 0;
      mp3->GetLDBLyricsBuffer(&head, size);
      std::unique_ptr<QMZ::Lyrics::QMZ_LyricsLDB> wrapper(QMZ::Lyrics::QMZ_LyricsLDB::Instance());
      ASSERT_TRUE(wrapper && head);
      EXPECT_EQ(wrapper->SetTag(head, size), 1);
      delete[] head;
      ASSERT_FALSE(wrapper->GetTimedLines().empty());
      // The two CP949 bytes have become three UTF-8 bytes.
      EXPECT_EQ(wrapper->GetTimedLines()[0].line, "\xEB\xAC\xBC");  // UTF-8 of the same syllable
    }
    (void)plat::DeleteFile(c.file);
  }
}

}  // namespace
