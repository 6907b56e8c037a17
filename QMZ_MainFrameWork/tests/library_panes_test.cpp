// The library panes headless, with the real library core on a library file
// in a temporary folder: the first start, a damaged library file kept aside,
// the play road, the totals, deleting and the now-playing mark, the item
// clipboard, new playlists, renames and the tree's order, the trash; and a
// golden image of the window with a playlist of generated songs.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QMZ_Library/QMZ_Dialog_FileID3Edit.h"
#include "QMZ_Library/QMZ_Dialog_FileProperty.h"
#include "QMZ_Library/QMZ_Ini.h"
#include "QMZ_CdFacts.h"
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_LibraryMessages.h"
#include "QMZ_LibraryRules.h"
#include "QMZ_List_Dlg.h"
#include "QMZ_MainFrame_ContentsWnd.h"
#include "QMZ_MainFrame_LibraryWnd.h"
#include "QMZ_Media/QMZ_Media.h"
#include "QMZ_FolderOperation.h"
#include "QMZ_TREEDLG.h"
#include "QMZ_TreeTabMenuWnd.h"
#include "QMZ_UserLastInfo.h"
#include "plat/gdi.h"
#include "plat/thread.h"
#include "plat/window_input.h"
#include "shell_test_util.h"
#include "scripted_cd_facts.h"

namespace maintest {
// Returns an empty string on success and otherwise the text of the problem. SetUp compares the
// result with "" instead of testing a flag, so a failed load prints its reason.
std::string LoadEnglishResources();
}

namespace {

namespace fs = std::filesystem;
using namespace QMZ::Main;
using QMZ::Media::QMZ_Media;

// The player bar as the pane sees it: records what it is given.
class FakeHost : public QMZ_PlayRoadHost {
 public:
  // The items of the last play belong to this object, so they go with it.
  ~FakeHost() override { Drop(); }
  void SetPlayRoadPane(QMZ_PlayRoadPane*) override {}
  bool IsPlayerAvailable() override { return available; }
  void OnStop() override { ++stops; }
  // Takes the items over: the pointers move into `played` and the caller's list is emptied, so
  // each item has one owner. Drop runs first because it frees the items of the play before and
  // also resets `first`, which must be set after it.
  void PlayMediaList(MediaItems& list, QMZ_Media* current) override {
    Drop();
    played = list;
    list.clear();
    first = current;
  }
  // The items are freed at once and only the call is counted. `played` and `first` stay as the
  // last PlayMediaList left them, so a deletion that hands over a new list does not disturb what a
  // test reads about the play itself.
  void SetNewMediaList(MediaItems& list, QMZ_Media* current) override {
    for (QMZ_Media* m : list) delete m;
    list.clear();
    (void)current;
    ++requeues;
  }
  QMZ_Media* GetPlayingMedia() override { return playing; }
  int GetPlayState() override { return state; }
  // Compares whole paths as text, and answers false while no item is set as playing.
  bool IsNowPlaying(const std::string& path) override { return playing && playing->get_FilePath() == path; }
  bool IsPlayFromTop() override { return from_top; }
  void SetPlayFromTop(bool on) override { from_top = on; }
  bool IsDevicePlay() override { return false; }
  void SetDevicePlay(bool) override {}
  int GetLastTree() override { return 1; }
  int GetFocusPane() override { return 2; }

  // The paths handed over, in order, with their ids.
  std::vector<std::pair<std::string, unsigned>> Played() const {
    // Only the last path component is kept, so expected values need not contain the temporary
    // folder. The id beside it carries the row's key and playlist, which shows whether each item
    // was built from its own library entry.
    std::vector<std::pair<std::string, unsigned>> out;
    for (QMZ_Media* m : played) out.emplace_back(fs::path(m->get_FilePath()).filename().string(), m->get_ID());
    return out;
  }
  // An empty string means that nothing has been started since the last Drop. A backslash does not
  // separate path components here, so a CD track keeps its drive: "E:\Track03.cda" comes back
  // whole, while "/tmp/x/d.mp3" gives "d.mp3".
  std::string FirstName() const { return first ? fs::path(first->get_FilePath()).filename().string() : ""; }
  // Frees the items and forgets `first` with them, since it may point at one of them. Tests also
  // call it between cases, so that a case which starts nothing reads an empty FirstName and not
  // the result of the case before. `playing` is left alone.
  void Drop() {
    for (QMZ_Media* m : played) delete m;
    played.clear();
    first = nullptr;
  }

  bool available = true;
  bool from_top = false;
  int state = 0;
  int stops = 0;
  int requeues = 0;
  // Borrowed: the test that sets it creates the item, deletes it, and puts this back to null
  // before deleting, because the pane asks for the playing item through this pointer.
  QMZ_Media* playing = nullptr;
  // Owned here from PlayMediaList until the next Drop.
  MediaItems played;
  // Not owned: it is the start item that came with the list, and is never deleted through this
  // pointer.
  QMZ_Media* first = nullptr;
};

// A top-level window to hold the pane.
class HostWnd : public CWnd {
 public:
  // A popup without a border or caption, so the client area is the full w x h and the pane's
  // rectangle fits it exactly.
  BOOL Make(int w, int h) {
    // The class name can be registered once per process, while each Open makes a new host. The
    // static keeps the first result, so later calls skip the registration and a failed one makes
    // every later Make fail too.
    static const bool registered = [] {
      WNDCLASSEX wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = ::DefWindowProc;
      wc.lpszClassName = "QMZ panes test host";
      return RegisterClassEx(&wc) != 0;
    }();
    return registered && CreateEx(0, "QMZ panes test host", "panes", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr);
  }
  // The window has to go while the object is still whole; the handle is tested because it may
  // already have been destroyed, or never made.
  ~HostWnd() override {
    if (m_hWnd) DestroyWindow();
  }
};

// One question or message the pane wanted to show, kept in order so that a test can check both the
// wording and how often the user was disturbed.
struct Asked {
  std::string text, caption;
  UINT type;
};

// Gives each test its own folder tree, home and library file. Open builds the pane on that file
// and Close ends it, so Close followed by Open acts as a restart of the program on the same data.
// No dialog for messages or names appears: the pane's questions go to `asked_` and are answered
// from `answer_` and `typed_name_`.
class LibraryPanes : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QMZ_DISPLAY", "headless", 1);
    // Loaded once for the whole process. The result is kept, so if loading fails, each later test
    // stops at the assertion below with the same reason.
    static const std::string problem = maintest::LoadEnglishResources();
    ASSERT_EQ(problem, "");
    // The process id keeps test programs that run side by side apart, and the test's name keeps
    // the tests of one program apart. Whatever an interrupted run left under the same name is
    // removed before the folders are made.
    root_ = fs::temp_directory_path() / ("qmz-panes-" + std::to_string(::getpid()) + "-" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "songs");
    fs::create_directories(root_ / "xdg");
    ::setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
    // A home of its own: the folder panel shows the same places every run.
    for (const char* d : {"Music", "Pictures", "Videos"}) fs::create_directories(root_ / "home" / d);
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    // Only the name is set. The file does not exist until a pane has saved it, so the first Open
    // of a test is a first start unless the test writes something there itself.
    library_file_ = (root_ / "user.dat").string();
  }
  void TearDown() override {
    // The order matters: the pane is a child window of the host, so it goes first, and it writes
    // its library when it ends, so the folder may be removed only after both are gone.
    pane_.reset();
    host_wnd_.reset();
    fs::remove_all(root_);
  }

  // Makes the pane in an 917 x 545 host, as the main window gives it.
  void Open(int edition = 1) {
    // The asker and the name prompt are set before CreatePane because making the pane can already
    // raise a message, as it does for a damaged library file. Settle then lets posted messages
    // run, so a test starts from a quiet window.
    host_wnd_ = std::make_unique<HostWnd>();
    ASSERT_TRUE(host_wnd_->Make(917, 545));
    pane_ = std::make_unique<QMZ_MainFrame_ContentsWnd>();
    // Records first and answers afterwards, so a refused question is counted too. The answer is
    // read at the time of the question, which lets a test change `answer_` between two actions.
    pane_->SetAsker([this](const std::string& text, const std::string& caption, UINT type) {
      asked_.push_back({text, caption, type});
      return answer_;
    });
    pane_->SetNamePrompt([this](const std::string&, const std::string&, std::string& name) {
      // `name` arrives holding the proposed name and is recorded before it is overwritten. An
      // unset `typed_name_` means the prompt was cancelled; a set but empty one means OK was
      // pressed on an empty field, which the pane has to treat differently.
      proposals_.push_back(name);
      if (!typed_name_) return false;
      name = *typed_name_;
      return true;
    });
    ASSERT_TRUE(pane_->CreatePane(host_wnd_.get(), CRect(0, 0, 917, 545), edition, library_file_));
    pane_->SetPlayRoadHost(&host_);
    shelltest::Settle();
  }
  // Ends the pane before its parent, as TearDown does, but leaves the files, the recorded
  // questions and the answers in place for the next Open.
  void Close() {
    pane_.reset();
    host_wnd_.reset();
  }

  // A song file of `bytes` bytes (sparse past the first).
  std::string Song(const std::string& name, std::uint64_t bytes = 1000) {
    const std::string path = (root_ / "songs" / name).string();
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "x", 1), 1);
    // Sets the exact length. For 0 this cuts off the byte just written, so the file is truly
    // empty; for 4 GiB + 12 it only stretches the file, so the test needs neither the time nor the
    // disk space to write it.
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(bytes)), 0);
    ::close(fd);
    return path;
  }
  // Drive E: a disc of 12 tracks in one image of the CD layer's image back
  // end; drive F: three tracks, the third in a file that is not there. The
  // images are drives_[0] and drives_[1]; removing one takes its disc out.
  void MakeDiscs() {
    // Called before Open, so that the environment is in place when the pane is made.
    const std::string r = (root_ / "cd").string();
    fs::create_directories(r);
    {
      // The inner block closes the image files at its end, so their data is on disk before a drive
      // is opened on them.
      std::ofstream bin(r + "/full.bin", std::ios::binary);
      // A CD audio sector has 2352 bytes and a second has 75 of them, so 150 sectors are two
      // seconds of silence, 352800 bytes per track.
      const std::vector<char> track(static_cast<std::size_t>(150) * 2352, 0);
      std::string cue = "FILE \"full.bin\" BINARY\n";
      for (int n = 1; n <= 12; ++n) {
        bin.write(track.data(), static_cast<std::streamsize>(track.size()));
        char line[80];
        // Each track starts where the one before ends: track 1 at second 0, track 2 at 2, track 12
        // at 22. The index times must match the two seconds written per track, or the track
        // lengths read from the sheet would not fit the image.
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 00:%02d:00\n", n, 2 * (n - 1) % 60);
        cue += line;
      }
      std::ofstream(r + "/full.cue") << cue;
      std::ofstream two(r + "/two.bin", std::ios::binary);
      // Four seconds in one file, shared by the two tracks that start at seconds 0 and 2 in the
      // sheet below.
      const std::vector<char> both(static_cast<std::size_t>(300) * 2352, 0);
      two.write(both.data(), static_cast<std::streamsize>(both.size()));
    }
    std::ofstream(r + "/short.cue") << "FILE \"two.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                       "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n"
                                       "FILE \"missing.bin\" BINARY\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n";
    ::setenv("QMZ_CD_BACKEND", "image", 1);
    ::setenv("QMZ_CD_IMAGE", (r + "/full.cue:" + r + "/short.cue").c_str(), 1);
    ::setenv("QMZ_CD_FIRST_LETTER", "E", 1);
    drives_ = {r + "/full.cue", r + "/short.cue"};
  }
  std::vector<std::string> drives_;
  // The library belongs to the pane, so a reference from here is good only until Close; after
  // another Open it has to be fetched again.
  QMZ::Library::QMZ_Manager& Lib() { return pane_->GetLibraryManager(); }
  // Appends a song with its title to the playlist, without reading it.
  void Add(unsigned playlist, const std::string& path, const std::string& title, std::uint32_t size = 1000) {
    // The pointer value 1 is a mark and not an object, and must not be followed. Passing nullptr
    // instead, as the tests with ffmpeg files do, gives an entry filled with the file's own tags.
    const unsigned pos = Lib().InsertPlaylistItem(playlist, path.c_str(), reinterpret_cast<QMZ_Media*>(1));
    ASSERT_NE(pos, QMZ::Library::QMZ_NONE);
    // The fields are written straight into the library entry, so a list that is already on screen
    // does not learn of them. Tests call ShowPlaylist or select the node after adding.
    auto& e = Lib().GetLibraryItem(playlist, pos);
    e.m_sTitle = title;
    e.m_sArtist = "Artist " + title;
    // The recorded size is independent of the length on disk, which is 1000 bytes by default. That
    // lets one test total half-gibibyte entries over tiny files, and another record 0 for a file
    // that is not empty.
    e.m_nFileSize = size;
    // 185 seconds appear in the list as "03:05", and the bit rate below as "192".
    e.m_nDuration = 185;
    e.m_nBitRate = 192000;
  }
  QMZ::Controls::QMZ_ListCtrl& List() { return pane_->GetListCtrl(); }
  // The text of the title column in display order, so it shows the effect of sorting and deleting
  // as the user would see it, not the order in the library.
  std::vector<std::string> Titles() {
    std::vector<std::string> out;
    for (int r = 0; r < List().GetRowCount(); ++r) out.push_back(pane_->GetListText(r, 2));
    return out;
  }
  // Walks the top-level nodes from the first one through its siblings. An empty tree has no root
  // item and gives an empty vector.
  std::vector<std::string> NodeTexts() {
    std::vector<std::string> out;
    CTreeCtrl& tree = pane_->GetPlaylistTree();
    for (HTREEITEM n = tree.GetRootItem(); n; n = tree.GetNextSiblingItem(n)) out.push_back(std::string(tree.GetItemText(n)));
    return out;
  }
  // Setting the state of one row leaves the others as they are, so everything is cleared first and
  // the call sets the exact selection. SelectRows({}) therefore means that no row is selected.
  void SelectRows(std::initializer_list<int> rows) {
    for (int r = 0; r < List().GetRowCount(); ++r) List().SetItemState(r, 0, LVIS_SELECTED);
    for (int r : rows) List().SetItemState(r, LVIS_SELECTED, LVIS_SELECTED);
  }
  // A playlist "Songs" (index 2) with songs a..e shown.
  void ShowFiveSongs() {
    // A fresh library already holds playlists 0 and 1, so the new one has index 2, which many
    // tests rely on. The songs are appended in order, giving a to e the keys 0 to 4. The tree is
    // rebuilt before the node is selected, because the playlist was added to the library directly
    // and has no node yet.
    const unsigned p = Lib().InsertPlaylist("Songs");
    ASSERT_EQ(p, 2u);
    for (const char* t : {"a", "b", "c", "d", "e"}) Add(p, Song(std::string(t) + ".mp3"), t);
    pane_->RebuildPlaylistTree();
    pane_->SelectPlaylistNode(p, TRUE);
    shelltest::Settle();
    ASSERT_EQ(pane_->GetShownPlaylistIndex(), 2);
  }

  fs::path root_;
  std::string library_file_;
  // Declared before the pane so that it is destroyed after it: the pane keeps a pointer to this
  // object.
  FakeHost host_;
  std::unique_ptr<HostWnd> host_wnd_;
  std::unique_ptr<QMZ_MainFrame_ContentsWnd> pane_;
  std::vector<Asked> asked_;
  UINT answer_ = IDOK;
  // Unset stands for a cancelled prompt, which is the start state, so a test that forgets to set a
  // name changes nothing.
  std::optional<std::string> typed_name_;
  std::vector<std::string> proposals_;
};

TEST_F(LibraryPanes, FirstStartMakesTheSystemPlaylistAndOneUserPlaylist) {
  Open();
  ASSERT_EQ(Lib().m_PlaylistSet.Count(), 2u);
  EXPECT_EQ(Lib().m_PlaylistSet[0].m_sName, "\\System_Playlist");
  EXPECT_EQ(Lib().m_PlaylistSet[1].m_sName, "My Playlist");
  EXPECT_EQ(NodeTexts(), std::vector<std::string>{"My Playlist"}) << "playlist 0 is never a node";
  // -1 means that no playlist is shown; 0 would already be the folder view, which uses the system
  // playlist's entries.
  EXPECT_EQ(pane_->GetShownPlaylistIndex(), -1);
  EXPECT_TRUE(pane_->GetDamagedLibraryPath().empty());
  EXPECT_TRUE(asked_.empty());
  Close();
  // The library file was written at the end, and a second start reads it.
  ASSERT_TRUE(fs::exists(library_file_));
  Open();
  EXPECT_EQ(Lib().m_PlaylistSet.Count(), 2u);
  EXPECT_EQ(NodeTexts(), std::vector<std::string>{"My Playlist"});
}

TEST_F(LibraryPanes, DamagedLibraryFileIsKeptAsideAndTheUserTold) {
  // Long enough to be more than a broken header, and written in binary so that the bytes can be
  // compared one by one with the kept copy at the end.
  const std::string garbage = "QMZ? this is not a library file\n" + std::string(3000, '\x7f');
  std::ofstream(library_file_, std::ios::binary) << garbage;
  Open();
  const std::string aside = pane_->GetDamagedLibraryPath();
  ASSERT_FALSE(aside.empty());
  // rfind with position 0 can match only at the start, so this tests for a prefix. What follows
  // the prefix depends on the time of the run and is not compared.
  EXPECT_EQ(aside.rfind(library_file_ + ".damaged-", 0), 0u) << aside;
  ASSERT_TRUE(fs::exists(aside));
  ASSERT_EQ(asked_.size(), 1u) << "told once the window is up";
  EXPECT_NE(asked_[0].text.find(aside), std::string::npos) << asked_[0].text;
  // The pane starts from a fresh library and saves it without touching the
  // damaged file.
  EXPECT_EQ(Lib().m_PlaylistSet.Count(), 2u);
  // Closing makes the pane save. The checks after it show that the save went to the library's
  // usual name and left the set-aside copy as it was.
  Close();
  std::ifstream in(aside, std::ios::binary);
  const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, garbage);
  ASSERT_TRUE(fs::exists(library_file_));
  Open();
  EXPECT_TRUE(pane_->GetDamagedLibraryPath().empty()) << "the new file reads";
}

TEST_F(LibraryPanes, PlayRoadStartRowsAndIds) {
  Open();
  ShowFiveSongs();
  fs::remove(root_ / "songs" / "c.mp3");  // c is gone from the disk
  // Each case gives the selection, the play-from-top flag and the engine's current item, and names
  // the file that must start. An empty name means that nothing may be handed to the player.
  struct Case {
    const char* what;
    std::vector<int> selected;
    bool from_top;
    bool current_b;  // the engine holds b as its current item
    std::string first;
  } cases[] = {
      {"the selected row starts", {3}, false, false, "d.mp3"},
      {"play-from-top starts at row 0", {3}, true, false, "a.mp3"},
      {"the engine's current item wins over the selection", {3}, false, true, "b.mp3"},
      {"a missing start row plays nothing", {2}, false, false, ""},
      {"no selection, no current item: nothing", {}, false, false, ""},
  };
  QMZ_Media* b = QMZ_Media::Instance_FilePath((root_ / "songs" / "b.mp3").c_str(), nullptr);
  // The id packs the row key 1 with playlist 2, which is how the pane recognises b as an entry of
  // the list it shows.
  b->set_ID(QMZ_MakeMediaId(1, 2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, the cases that play nothing would still see the start item of the case before
    // and pass or fail for the wrong reason.
    host_.Drop();
    SelectRows({});
    for (int r : c.selected) List().SetItemState(r, LVIS_SELECTED, LVIS_SELECTED);
    host_.from_top = c.from_top;
    host_.playing = c.current_b ? b : nullptr;
    pane_->OnPlayList(0, 0);
    EXPECT_EQ(host_.FirstName(), c.first);
    // Checked in the cases that play nothing too, so a failed start must not leave the flag behind
    // to redirect a later play.
    EXPECT_FALSE(host_.from_top) << "the flag is cleared by the play";
    if (!c.first.empty()) {
      // Every row with a file, in display order, each with its key and playlist.
      const std::vector<std::pair<std::string, unsigned>> want = {
          {"a.mp3", QMZ_MakeMediaId(0, 2)}, {"b.mp3", QMZ_MakeMediaId(1, 2)},
          {"d.mp3", QMZ_MakeMediaId(3, 2)}, {"e.mp3", QMZ_MakeMediaId(4, 2)}};
      // c is left out because its file is gone, but the keys are not closed up: d keeps 3 and e
      // keeps 4. They are positions in the library, and renumbering them would make the mark land
      // on the wrong row.
      EXPECT_EQ(host_.Played(), want);
    }
  }
  // Cleared before the delete, because the sorted play further down asks the host for its playing
  // item again.
  host_.playing = nullptr;
  delete b;

  // A list sorted by another column: each row plays its own entry.
  host_.Drop();
  List().SetSortType(QMZ::Controls::SORT_ASCENDING);
  ASSERT_TRUE(List().SortByColumn(2));  // title, now descending or ascending: the order changes
  SelectRows({0});
  // After sorting, a row's number no longer equals its entry's place in the library; the key still
  // does. Row 0 is now a or e, depending on the direction, so the expected name is worked out from
  // the key: key 4 gives 'a' + 4, "e.mp3". The missing c sits in the middle either way.
  const UINT key0 = List().GetFieldKey(0);
  pane_->OnPlayList(0, 0);
  ASSERT_NE(host_.first, nullptr);
  EXPECT_EQ(QMZ_MediaIdKey(host_.first->get_ID()), key0);
  EXPECT_EQ(host_.FirstName(), std::string(1, static_cast<char>('a' + key0)) + ".mp3");
  EXPECT_EQ(pane_->GetPlayingCaption(), "Songs");
}

TEST_F(LibraryPanes, AFileOfFourGibibytesIsNotDroppedAsEmpty) {
  Open();
  const unsigned p = 1;
  // Both entries are recorded with size 0, so the record cannot tell them apart. Only the length
  // on disk can: 4294967308 bytes, which does not fit in 32 bits, against 0.
  Add(p, Song("big.wav", (std::uint64_t{4} << 30) + 12), "big", 0);
  Add(p, Song("empty.wav", 0), "empty", 0);
  pane_->ShowPlaylist(p);
  SelectRows({0});
  pane_->OnPlayList(0, 0);
  ASSERT_EQ(host_.Played().size(), 1u) << "the empty file is left out, the 4 GiB one is not";
  EXPECT_EQ(host_.FirstName(), "big.wav");
}

TEST_F(LibraryPanes, TotalsAroundOneGibibyte) {
  // The border case: two halves of 2^29 bytes make exactly 1073741824, shown as 1.00 GB. One byte
  // less stays in megabytes and, as 1073741823 / 1048576 rounds up to two decimals, reads 1024.00
  // MB.
  struct Case {
    std::uint32_t a, b;
    const char* text;
  } cases[] = {
      {1u << 29, 1u << 29, "1.00 GB"},
      {1u << 29, (1u << 29) - 1, "1024.00 MB"},
      {0, 0, "0.00 MB"},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const unsigned p = Lib().InsertPlaylist(c.text);
    // The playlist's index is part of the file names so that each case has files of its own. The
    // sizes that count are the recorded ones; the files stay at 1000 bytes.
    Add(p, Song(std::string("x") + std::to_string(p) + ".mp3"), "x", c.a);
    Add(p, Song(std::string("y") + std::to_string(p) + ".mp3"), "y", c.b);
    pane_->ShowPlaylist(p);
    EXPECT_EQ(pane_->UpdateTotals(), 2);
    EXPECT_EQ(pane_->GetTotalSizeText(), c.text);
    SelectRows({1});
    EXPECT_EQ(pane_->GetSelectedSize(), c.b);
  }
  // With no playlist shown there is no selection to measure. The selected size is then all ones,
  // which keeps it apart from the 0 of a selected row whose size is 0, while the row total is
  // simply 0.
  pane_->ShowPlaylist(static_cast<UINT>(-1));
  EXPECT_EQ(pane_->GetSelectedSize(), ~std::uint64_t{0});
  EXPECT_EQ(pane_->UpdateTotals(), 0);
}

TEST_F(LibraryPanes, DeletingThePlayingRowIsRefusedAndOtherDeletionsMoveTheMark) {
  Open();
  ShowFiveSongs();
  // d (key 3) plays, paused.
  QMZ_Media* d = QMZ_Media::Instance_FilePath((root_ / "songs" / "d.mp3").c_str(), nullptr);
  d->set_ID(QMZ_MakeMediaId(3, 2));
  host_.playing = d;
  host_.state = 2;
  // Sets the mark through the pane, as a play would. Row and key are both 3 here because nothing
  // has been sorted or removed.
  ASSERT_EQ(pane_->UpdateNowPlayingMark(d, 2), 0);
  ASSERT_EQ(List().GetCurPlayIndex(), 3);

  // One of the two selected rows is playing. The whole deletion is refused and not only that row,
  // so b must still be there afterwards, and the message has to name the file that stands in the
  // way.
  SelectRows({1, 3});
  pane_->DeleteSelectedItems();
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_NE(asked_[0].text.find("d.mp3"), std::string::npos) << asked_[0].text;
  EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "b", "c", "d", "e"})) << "nothing was removed";

  asked_.clear();
  // Both rows lie above the playing one, so d moves from row 3 to row 1 and its key changes with
  // it. The mark has to follow, and the player gets a new list once, since the ids in its old one
  // no longer fit the entries.
  SelectRows({0, 1});
  pane_->DeleteSelectedItems();
  ASSERT_EQ(asked_.size(), 1u) << "the question";
  EXPECT_EQ(Titles(), (std::vector<std::string>{"c", "d", "e"}));
  EXPECT_EQ(List().GetCurPlayIndex(), 1) << "the mark moved with d";
  EXPECT_EQ(host_.requeues, 1);

  // Cancel changes nothing.
  answer_ = IDCANCEL;
  SelectRows({0});
  pane_->DeleteSelectedItems();
  EXPECT_EQ(Titles(), (std::vector<std::string>{"c", "d", "e"}));
  // The host must not keep the pointer, since the pane lives on until TearDown.
  host_.playing = nullptr;
  delete d;
}

TEST_F(LibraryPanes, CutAndPasteAcrossPlaylistsAndAStaleCut) {
  Open();
  ShowFiveSongs();
  // The rows are given out of order on purpose: the paste below yields b before d, so the order
  // comes from the list and not from the selecting.
  SelectRows({3, 1});
  pane_->CutSelectedItems();
  // 0 says that a cut is waiting; -1, checked after the paste, says that the clipboard holds
  // nothing. A cut is used up by its paste.
  EXPECT_EQ(pane_->GetClipboardState(), 0);
  // Paste into the first playlist.
  pane_->SelectPlaylistNode(1, TRUE);
  shelltest::Settle();
  ASSERT_EQ(pane_->GetShownPlaylistIndex(), 1);
  pane_->PasteItems();
  EXPECT_EQ(Titles(), (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(pane_->GetClipboardState(), -1);
  pane_->ShowPlaylist(2);
  // Removing key 3 before key 1 matters: taking b out first would move d from key 3 to key 2, and
  // the second removal would hit e instead.
  EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "c", "e"})) << "removed from the source, highest first";

  // A copy survives a paste; a cut made stale by a deletion pastes nothing.
  SelectRows({2});
  pane_->CutSelectedItems();  // e, key 2
  SelectRows({0});
  pane_->DeleteSelectedItems();  // a goes: e is now at key 1
  // The cut remembered e by key 2, and removing a moved e to key 1. A paste by the old key would
  // have taken a wrong entry or none, so the clipboard is emptied as soon as its playlist changes.
  EXPECT_TRUE(pane_->GetLibraryWnd().GetClipboard().IsEmpty()) << "emptied when its playlist changed";
  pane_->ShowPlaylist(1);
  pane_->PasteItems();
  EXPECT_EQ(Titles(), (std::vector<std::string>{"b", "d"}));
  pane_->ShowPlaylist(2);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"c", "e"}));

  // Paste checks every key: an entry that moved under a key refuses it all.
  SelectRows({0, 1});
  pane_->CopySelectedItems();
  // Taken straight from the library, so the pane cannot empty its clipboard. The copied keys were
  // 0 for c and 1 for e; now key 0 is e and key 1 is past the end. The paste must notice this by
  // itself and refuse both, rather than append the one it can still find.
  Lib().RemovePlaylistItem(2, 0);  // behind the pane's back
  pane_->ShowPlaylist(1);
  pane_->PasteItems();
  EXPECT_EQ(Titles(), (std::vector<std::string>{"b", "d"})) << "nothing pasted";
}

TEST_F(LibraryPanes, NewPlaylistNamesAndMessages) {
  Open();
  Lib().InsertPlaylist("Playlist #1");
  Lib().InsertPlaylist("Playlist #2");
  // The cases run on one library and build on each other. "Playlist #3" is proposed until the
  // fourth case really makes it, after which #4 is the first free number.
  struct Case {
    const char* what;
    std::optional<std::string> typed;
    const char* proposal;
    std::string message;  // empty: none
    bool made;
  } cases[] = {
      {"cancel", std::nullopt, "Playlist #3", "", false},
      {"empty name", std::string(), "Playlist #3", "Please type a name for the playlist.", false},
      {"taken name", std::string("Playlist #2"), "Playlist #3", "A playlist with this name already exists.", false},
      {"the proposal", std::string("Playlist #3"), "Playlist #3", "", true},
      {"next proposal skips it", std::string("Road trip"), "Playlist #4", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    asked_.clear();
    proposals_.clear();
    typed_name_ = c.typed;
    // Counted before each call, so that the refused names are shown to add nothing, whatever the
    // earlier cases made.
    const unsigned before = Lib().m_PlaylistSet.Count();
    pane_->CreateNewPlaylist();
    ASSERT_EQ(proposals_.size(), 1u);
    EXPECT_EQ(proposals_[0], c.proposal);
    EXPECT_EQ(asked_.empty() ? std::string() : asked_[0].text, c.message);
    EXPECT_EQ(Lib().m_PlaylistSet.Count(), before + (c.made ? 1 : 0));
    if (c.made) {
      CTreeCtrl& tree = pane_->GetPlaylistTree();
      // A new playlist is selected at once; its place in the tree depends on its name, so the
      // selected node's text is compared and not its position.
      ASSERT_TRUE(tree.GetSelectedItem());
      EXPECT_EQ(std::string(tree.GetItemText(tree.GetSelectedItem())), *c.typed);
    }
  }
}

TEST_F(LibraryPanes, RenameRulesAndTreeOrder) {
  Open();
  // These get the indices 2, 3 and 4. The tree sorts by name while the library keeps the order of
  // creation, so "apple" is the first node but playlist 4.
  Lib().InsertPlaylist("cherry");
  Lib().InsertPlaylist("Banana");
  Lib().InsertPlaylist("apple");
  pane_->RebuildPlaylistTree();
  EXPECT_EQ(NodeTexts(), (std::vector<std::string>{"apple", "Banana", "cherry", "My Playlist"}))
      << "sorted ignoring case";
  struct Case {
    const char* what;
    // A null text is how a cancelled label edit arrives; it must not be taken for an empty name.
    const char* text;
    std::string message;
    std::vector<std::string> nodes;
  } cases[] = {
      {"unchanged", "apple", "", {"apple", "Banana", "cherry", "My Playlist"}},
      {"cancelled", nullptr, "", {"apple", "Banana", "cherry", "My Playlist"}},
      {"a slash", "a/b", "A playlist name cannot contain any of these characters: \\ / : * ? \" < > |",
       {"apple", "Banana", "cherry", "My Playlist"}},
      {"another playlist's name", "cherry", "Another playlist already has this name.",
       {"apple", "Banana", "cherry", "My Playlist"}},
      {"a new name", "zucchini", "", {"Banana", "cherry", "My Playlist", "zucchini"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    asked_.clear();
    // The node is looked up by playlist index, which a rename does not change, so the same 4 finds
    // it both before and after it has moved to the end of the tree.
    HTREEITEM node = pane_->SelectPlaylistNode(4, TRUE);  // "apple", later "zucchini"
    ASSERT_TRUE(node);
    // Makes this playlist the playing one before the rename. After the refused cases the caption
    // stays "apple"; after the last one it must read "zucchini".
    pane_->SetPlayingCaption(std::string(pane_->GetPlaylistTree().GetItemText(node)));
    // Calls the handler that a finished label edit leads to, with the old text and the new one, so
    // the rules are tested without an edit control. The next test goes through the control itself.
    pane_->OnPlaylistRenamed(node, std::string(pane_->GetPlaylistTree().GetItemText(node)), c.text);
    EXPECT_EQ(asked_.empty() ? std::string() : asked_[0].text, c.message);
    EXPECT_EQ(NodeTexts(), c.nodes);
  }
  EXPECT_EQ(pane_->GetPlayingCaption(), "zucchini") << "the playing caption follows the rename";
  EXPECT_EQ(Lib().m_PlaylistSet[4].m_sName, "zucchini");
}

TEST_F(LibraryPanes, RenameByEditingTheNodeInPlace) {
  Open();
  pane_->SelectPlaylistNode(1, TRUE);
  shelltest::Settle();
  pane_->RenameSelectedPlaylist();
  CTreeCtrl& tree = pane_->GetPlaylistTree();
  // The control exists only while a label is being edited, so a null here means that the rename
  // command did not start the edit.
  CEdit* edit = tree.GetEditControl();
  ASSERT_NE(edit, nullptr) << "label editing started";
  edit->SetWindowText("Evening");
  // FALSE means that the edit is not cancelled: the text typed above is committed. Settle then
  // lets the work that follows the edit finish before the library is read.
  tree.EndEditLabelNow(FALSE);
  shelltest::Settle();
  EXPECT_EQ(Lib().m_PlaylistSet[1].m_sName, "Evening");
  EXPECT_EQ(NodeTexts(), std::vector<std::string>{"Evening"});
  ASSERT_TRUE(tree.GetSelectedItem());
  // A node's item data is its playlist index, which identifies the playlist even after its text
  // and place have changed.
  EXPECT_EQ(tree.GetItemData(tree.GetSelectedItem()), 1u) << "the renamed playlist stays selected";
}

TEST_F(LibraryPanes, DeletingPlaylistsSelectsTheNextAndTheLastEmptiesTheList) {
  Open();
  ShowFiveSongs();
  pane_->SelectPlaylistNode(2, TRUE);  // "Songs", the second node
  shelltest::Settle();
  // "Songs" is at position 1 of two nodes. Once it is gone nothing stands at position 1, so the
  // last node is taken, playlist 1. Deleting that one too leaves no node to select, and the list
  // has to fall back to showing nothing.
  pane_->DeleteSelectedPlaylists();
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_NE(asked_[0].text.find("\"Songs\""), std::string::npos) << asked_[0].text;
  EXPECT_EQ(NodeTexts(), std::vector<std::string>{"My Playlist"});
  EXPECT_EQ(pane_->GetShownPlaylistIndex(), 1) << "the node at the same position, or the last";
  pane_->DeleteSelectedPlaylists();
  EXPECT_TRUE(NodeTexts().empty());
  EXPECT_EQ(pane_->GetShownPlaylistIndex(), -1);
  EXPECT_EQ(Lib().m_PlaylistSet.Count(), 1u) << "only the system playlist";
}

TEST_F(LibraryPanes, FolderViewDeleteMovesTheFileToTheTrash) {
  Open();
  const std::string song = Song("gone.ogg");
  // Playlist 0 stands for the folder view, where deleting a row acts on the file itself.
  Add(0, song, "gone");
  Add(0, Song("stays.ogg"), "stays");
  pane_->ShowPlaylist(0);
  SelectRows({0});
  pane_->DeleteSelectedItems();
  EXPECT_FALSE(fs::exists(song));
  // SetUp pointed XDG_DATA_HOME into the test's folder, so this is the user trash the file must go
  // to, and the real one is not touched. A trashed file has two parts: the file under "files", and
  // a note under "info" that tells where it came from.
  const fs::path trash = root_ / "xdg" / "Trash";
  EXPECT_TRUE(fs::exists(trash / "files" / "gone.ogg"));
  std::ifstream info(trash / "info" / "gone.ogg.trashinfo");
  std::string text((std::istreambuf_iterator<char>(info)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[Trash Info]"), std::string::npos) << text;
  EXPECT_NE(text.find("Path="), std::string::npos) << text;
  EXPECT_EQ(Titles(), std::vector<std::string>{"stays"});
}

TEST_F(LibraryPanes, WithoutATrashTheUserIsAskedBeforeDeletingForGood) {
  Open();
  // Each attempt to use the trash fails, whatever the path, which leads the deletion into its
  // second question.
  pane_->SetTrasher([](std::string_view path) -> plat::Result<std::string> {
    return plat::Error{ERROR_NOT_SUPPORTED, "no trash can take '" + std::string(path) + "'"};
  });
  const std::string kept = Song("kept.ogg"), gone = Song("gone.ogg");
  Add(0, kept, "kept");
  Add(0, gone, "gone");
  pane_->ShowPlaylist(0);
  struct Case {
    const char* what;
    int row;
    UINT answer;
    bool exists_after;
  } cases[] = {{"Cancel keeps the file", 0, IDCANCEL, true}, {"OK deletes it for good", 1, IDOK, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cancelling the first case leaves both rows in place, so row 1 is still "gone" when the
    // second case selects it.
    const std::string path = c.row == 0 ? kept : gone;
    asked_.clear();
    SelectRows({c.row});
    // The deletion's own question is answered OK; the second one as the case says.
    pane_->SetAsker([&](const std::string& text, const std::string& caption, UINT type) {
      // The size is read after the push, so it is 1 for the first question of this deletion.
      // `asked_` is emptied at the start of each case to make that count hold.
      asked_.push_back({text, caption, type});
      return asked_.size() == 1 ? static_cast<UINT>(IDOK) : c.answer;
    });
    pane_->DeleteSelectedItems();
    // Fatal on purpose, because the next line reads the second entry.
    ASSERT_GE(asked_.size(), 2u);
    EXPECT_NE(asked_[1].text.find(path), std::string::npos) << asked_[1].text;
    EXPECT_EQ(fs::exists(path), c.exists_after);
  }
  EXPECT_EQ(Titles(), std::vector<std::string>{"kept"}) << "the file that stays keeps its row";
}

TEST_F(LibraryPanes, SearchSelectsTheMatchingRows) {
  Open();
  ShowFiveSongs();
  EXPECT_EQ(pane_->SearchLibrary(nullptr, 2), E_INVALIDARG);
  // Matches "Artist d" in spite of the capitals. The result is compared as keys, and d has key 3.
  EXPECT_EQ(pane_->SearchLibrary("ARTIST D", 1), 0);
  EXPECT_EQ(pane_->GetSelectedKeys(), std::vector<UINT>{3});
  // A search without a hit both returns a failure and tells the user, whereas the null text above
  // failed without a message: the single entry in `asked_` proves it.
  EXPECT_EQ(pane_->SearchLibrary("nothing like it", 2), E_FAIL);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].text, "Nothing was found.");
}

TEST_F(LibraryPanes, ListContextMenuGreysWhatCannotBeDone) {
  Open();
  ShowFiveSongs();
  Add(2, Song("clip.avi"), "clip");  // a video: never copied
  pane_->ShowPlaylist(2);
  // Gives the folder view a row, so that its two cases differ in the selection and not in whether
  // there is anything to select.
  Add(0, Song("here.mp3"), "here");
  auto greyed = [](HMENU m, UINT id) { return (GetMenuState(m, id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
  // As the cases show, 32001 is cut, 32002 paste and 32003 copy. `cut_first` cuts the selected
  // rows before the menu is built, which is what turns paste on in the fourth case.
  struct Case {
    const char* what;
    int shown;
    std::vector<int> rows;
    bool cut_first;
    bool menu;
    std::vector<UINT> grey, enabled;
  } cases[] = {
      {"a playlist, no row, nothing cut", 2, {}, false, true, {32002}, {31003, 31002}},
      {"a playlist, rows, nothing cut", 2, {0, 1}, false, true, {32002}, {32001, 32003, 32004}},
      {"a video among the rows is not copied", 2, {4, 5}, false, true, {32003, 32002}, {32001}},
      {"something cut: paste offered", 2, {0}, true, true, {}, {32002, 32001}},
      {"the folder view without a row: no menu", 0, {}, false, false, {}, {}},
      {"the folder view: no cut or paste", 0, {0}, false, true, {32001, 32002}, {32003, 32004}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pane_->ShowPlaylist(static_cast<UINT>(c.shown));
    SelectRows({});
    for (int r : c.rows) List().SetItemState(r, LVIS_SELECTED, LVIS_SELECTED);
    if (c.cut_first) pane_->CutSelectedItems();
    HMENU owner = nullptr;
    // Returns the popup to show and hands out the menu it hangs in through the argument.
    // Destroying that outer menu, as the end of the loop does, frees the popup with it. Null means
    // that no menu is to open.
    HMENU sub = pane_->GetLibraryWnd().PrepareContextMenu(&owner);
    EXPECT_EQ(sub != nullptr, c.menu);
    if (!sub) continue;
    for (UINT id : c.grey) EXPECT_TRUE(greyed(sub, id)) << id;
    for (UINT id : c.enabled) EXPECT_FALSE(greyed(sub, id)) << id;
    DestroyMenu(owner);
  }
}

TEST_F(LibraryPanes, ListAndPanelMessagesReachThePane) {
  Open();
  ShowFiveSongs();
  QMZ_MainFrame_LibraryWnd& lw = pane_->GetLibraryWnd();
  // A click on a row marks the list as touched; a double click plays that
  // row even after the play-from-top command.
  SelectRows({2});
  lw.SendMessage(WM_QMZ_LIST_ROWCLICK, 2, 2);
  EXPECT_TRUE(lw.IsTouched());
  // With the flag set, an ordinary play would start at a. The double click names its row, so c
  // must start all the same.
  host_.from_top = true;
  lw.SendMessage(WM_QMZ_LIST_DBLCLICK, 2, 2);
  shelltest::Settle();
  EXPECT_EQ(host_.FirstName(), "c.mp3");
  EXPECT_FALSE(lw.IsTouched()) << "a play starts untouched";

  // The folder view is shown; a click on the selected playlist node shows
  // the playlist again.
  pane_->ShowPlaylist(0);
  QMZ_List_Dlg& panel = pane_->GetTreeTabMenuWnd().GetPlaylistPanel();
  // Selecting a node that is already selected causes no change of selection, so the tree reports
  // the click with this message of its own. Without it the user could not get from the folder view
  // back to the playlist still selected in the tree.
  panel.SendMessage(WM_QMZ_PLAYLISTTREE_RECLICK, reinterpret_cast<WPARAM>(pane_->GetPlaylistTree().GetSelectedItem()), 0);
  shelltest::Settle();
  EXPECT_EQ(pane_->GetShownPlaylistIndex(), 2);

  // The lyrics of a song that carries none: nothing to show, no window.
  SelectRows({0});
  // The second argument names the pane that has the focus: 2 is the list here, 1 the playlist
  // panel and 0 the folder panel. The same command can therefore act on different things, as the
  // deletion below shows.
  EXPECT_TRUE(pane_->OnPaneCommand(32104, 2));
  // "#32770" is the window class of dialogs, so finding none means that no lyrics window came up.
  EXPECT_EQ(FindWindow("#32770", nullptr), nullptr);

  // Delete with the playlist panel focused removes the playlist, not rows.
  EXPECT_TRUE(pane_->OnPaneCommand(32004, 1));
  EXPECT_EQ(NodeTexts(), std::vector<std::string>{"My Playlist"});
  EXPECT_EQ(Lib().m_PlaylistSet.Count(), 2u);
}

TEST_F(LibraryPanes, NowPlayingMarkFollowsOnlyItsOwnPlaylist) {
  Open();
  ShowFiveSongs();
  EXPECT_EQ(pane_->UpdateNowPlayingMark(nullptr, 3), E_INVALIDARG);
  // The mark moves only when the playlist, the key and the path all fit the shown list. The first
  // two cases each break one of these and must leave the mark at -1; the last two fit and move it
  // to rows 1 and 4.
  struct Case {
    const char* what;
    const char* file;
    unsigned key, playlist;
    int marked;
  } cases[] = {
      {"another playlist's item leaves the mark", "b.mp3", 1, 1, -1},
      {"another path under the key leaves it", "c.mp3", 1, 2, -1},
      {"its own item marks its row", "b.mp3", 1, 2, 1},
      {"the next item moves the mark", "e.mp3", 4, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The item is freed at the end of each pass. The mark is a row number, so it must stay right
    // without the item that set it.
    std::unique_ptr<QMZ_Media> m(QMZ_Media::Instance_FilePath((root_ / "songs" / c.file).c_str(), nullptr));
    m->set_ID(QMZ_MakeMediaId(c.key, c.playlist));
    EXPECT_EQ(pane_->UpdateNowPlayingMark(m.get(), 3), 0);
    EXPECT_EQ(List().GetCurPlayIndex(), c.marked);
  }
}

// The columns are numbered differently in the two editions: the bit rate is column 7 in edition 1
// and 8 in edition 0, and the file name 8 and 9. Code that asks for a column by number has to know
// the edition.
TEST_F(LibraryPanes, RowColumnsOfBothEditions) {
  struct Case {
    int edition;
    int columns;
    std::map<int, std::string> texts;
  } cases[] = {
      {1, 9, {{2, "a"}, {3, "Artist a"}, {6, "03:05"}, {7, "192"}, {8, "a.mp3"}}},
      {0, 12, {{2, "a"}, {6, "03:05"}, {8, "192"}, {9, "a.mp3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition);
    Open(c.edition);
    Add(1, Song("a.mp3"), "a");
    pane_->ShowPlaylist(1);
    ASSERT_TRUE(List().GetHeaderCtrl());
    EXPECT_EQ(List().GetHeaderCtrl()->GetItemCount(), c.columns);
    for (const auto& [column, text] : c.texts) EXPECT_EQ(pane_->GetListText(0, column), text) << column;
    CRect left;
    pane_->GetTreeTabMenuWnd().GetWindowRect(&left);
    // The rectangle comes in screen coordinates and is turned into the pane's own, so the expected
    // top edge does not depend on where the host window stands.
    pane_->ScreenToClient(&left);
    EXPECT_EQ(left.top, c.edition == 0 ? 30 : 10);
    Close();
    // Close has just saved this edition's song. Without removing the file the next edition would
    // start with it in playlist 1, and the row checked would be an old one.
    fs::remove(library_file_);
  }
}

TEST_F(LibraryPanes, FolderViewKeepsAndRelists) {
  Open();
  // Writes a short tone with a title tag. The title and the path stand in single quotes in a shell
  // command, so neither may contain one.
  auto make = [&](const fs::path& folder, const std::string& name, const std::string& title) {
    fs::create_directories(folder);
    const std::string cmd = "ffmpeg -v error -f lavfi -i sine=frequency=500:duration=0.3 -metadata title='" + title +
                            "' -y '" + (folder / name).string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  };
  const fs::path a = root_ / "A", b = root_ / "B";
  make(a, "1.mp3", "One");
  make(a, "2.ogg", "Two");
  make(b, "3.mp3", "Three");
  // The steps form one story and depend on their order. 0.mp3 appears in folder A during the
  // second step but shows only in the third, because keeping the rows reads nothing from the disk.
  // The device flag lasts for one request: it makes the fourth step ignore folder B, and the fifth
  // lists it.
  struct Step {
    const char* what;
    std::function<void()> before;
    std::string path;
    BOOL keep;
    std::vector<std::string> rows;
  } steps[] = {
      {"a folder is listed", [] {}, a.string(), FALSE, {"One", "Two"}},
      {"a click on it again keeps the rows", [&] { make(a, "0.mp3", "Zero"); }, "", TRUE, {"One", "Two"}},
      {"selected anew it is listed again", [] {}, a.string(), FALSE, {"Zero", "One", "Two"}},
      {"after a device event the rows stay", [&] { pane_->SetDeviceChanged(true); }, b.string(), FALSE,
       {"Zero", "One", "Two"}},
      {"then the next folder is listed", [] {}, b.string(), FALSE, {"Three"}},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    st.before();
    pane_->ShowFolder(st.path, st.keep);
    EXPECT_EQ(pane_->GetShownPlaylistIndex(), 0);
    EXPECT_EQ(Titles(), st.rows);
  }
  // The folder view refills playlist 0 again and again; this checks that only its entries change
  // and its name survives.
  EXPECT_EQ(Lib().m_PlaylistSet[0].m_sName, "\\System_Playlist");
}

// The user of a modal dialog of the library, played from a timer of the
// host window while the dialog's loop runs: once a visible window that
// `match` accepts is up, `act` is called with it once.
struct DialogUser {
  std::function<bool(CWnd*)> match;
  std::function<void(HWND)> act;
  // Tells afterwards whether the dialog ever came up, and stops a further timer tick from acting
  // twice.
  bool acted = false;
};
// A timer procedure is a plain function without room for a context pointer, so the running user is
// reached through this global. It is set only while PlayDialogUser runs, and one user can be
// active at a time.
DialogUser* g_dialog_user = nullptr;

void PlayDialogUser(HWND host, DialogUser& user, const std::function<void()>& call) {
  g_dialog_user = &user;
  // A modal dialog does not return until it is closed, so the test cannot act after opening it.
  // The timer is served by the dialog's own message loop and ticks every 100 ms until the window
  // is there.
  SetTimer(host, 92, 100, [](HWND h, UINT, UINT_PTR id, DWORD) {
    HWND found = nullptr;
    EnumThreadWindows(plat::GetCurrentThreadId(), [](HWND w, LPARAM lp) -> BOOL {
      CWnd* wnd = CWnd::FromHandlePermanent(w);
      // Only windows with a permanent C++ object are considered, since `match` tells dialogs apart
      // by their class with dynamic_cast. The enumeration goes on after a hit, so the last match
      // is used.
      if (IsWindowVisible(w) && wnd && g_dialog_user->match(wnd)) *reinterpret_cast<HWND*>(lp) = w;
      return TRUE;
    }, reinterpret_cast<LPARAM>(&found));
    if (!found || g_dialog_user->acted) return;
    // The timer is stopped and `acted` is set before `act` runs, because `act` can itself process
    // messages and would otherwise be entered again.
    KillTimer(h, id);
    g_dialog_user->acted = true;
    g_dialog_user->act(found);
  });
  call();
  // Needed when no matching window came up: the timer is then still running and would find a null
  // user.
  KillTimer(host, 92);
  g_dialog_user = nullptr;
}

void ClickButton(HWND dlg, int id) {
  // Sends the notification a pressed button gives its dialog. Being sent and not posted, it has
  // been handled when the call returns, so a caller can read the result straight away.
  SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

TEST_F(LibraryPanes, TagEditorAndPropertiesRewriteTheSelectedRow) {
  Open();
  auto make = [&](const std::string& name, const std::string& title) {
    const std::string path = (root_ / "songs" / name).string();
    const std::string cmd = "ffmpeg -v error -f lavfi -i sine=frequency=500:duration=0.3 -metadata title='" + title +
                            "' -y '" + path + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return path;
  };
  const std::string first = make("first.mp3", "First"), second = make("second.mp3", "Second");
  ASSERT_NE(Lib().InsertPlaylistItem(1, first.c_str(), nullptr), QMZ::Library::QMZ_NONE);
  ASSERT_NE(Lib().InsertPlaylistItem(1, second.c_str(), nullptr), QMZ::Library::QMZ_NONE);
  pane_->ShowPlaylist(1);
  ASSERT_EQ(Titles(), (std::vector<std::string>{"First", "Second"}));

  // The two dialogs are told apart by class, so an unexpected dialog of another kind is not
  // operated by mistake.
  auto isEditor = [](CWnd* w) { return dynamic_cast<QMZ::Dialog::QMZ_Dialog_FileID3Edit*>(w) != nullptr; };
  auto isProperties = [](CWnd* w) { return dynamic_cast<QMZ::Dialog::QMZ_Dialog_FileProperty*>(w) != nullptr; };
  auto typeTitle = [](const char* title, int button) {
    // Title and button are captured by value because the returned function runs later, from the
    // timer.
    return [title, button](HWND d) {
      SetWindowText(GetDlgItem(d, QMZ::Dialog::QMZ_Dialog_FileID3Edit::IDC_TITLE), title);
      ClickButton(d, button);
    };
  };
  // The cases share two files, and the rows expected by one are the start of the next. 31007 opens
  // the tag editor and 31008 the properties. In the last case the file is rewritten by ffmpeg
  // first, so the new title can reach the row only if the file is read again.
  struct Case {
    const char* what;
    std::function<void()> before;  // what happens to the files first
    UINT command;
    int row;
    std::function<bool(CWnd*)> match;
    std::function<void(HWND)> act;
    std::vector<std::string> rows;
  } cases[] = {
      {"the editor cancelled changes nothing", [] {}, 31007, 1, isEditor, typeTitle("Never", IDCANCEL),
       {"First", "Second"}},
      {"a title given with OK shows in its row", [] {}, 31007, 1, isEditor, typeTitle("Renamed", IDOK),
       {"First", "Renamed"}},
      {"the editor acts on the selected row only", [] {}, 31007, 0, isEditor, typeTitle("Top", IDOK),
       {"Top", "Renamed"}},
      {"properties show a file changed meanwhile in its row", [&] { make("first.mp3", "Outside"); }, 31008, 0,
       isProperties, [](HWND d) { ClickButton(d, IDOK); }, {"Outside", "Renamed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    SelectRows({c.row});
    DialogUser user{c.match, c.act};
    PlayDialogUser(host_wnd_->m_hWnd, user, [&] { EXPECT_TRUE(pane_->OnPaneCommand(c.command, 2)); });
    EXPECT_TRUE(user.acted);
    EXPECT_EQ(Titles(), c.rows);
  }
  // Reads the tags from the file once more. The row alone could show the new title even if it had
  // never been written.
  std::unique_ptr<QMZ_Media> written(QMZ_Media::Instance(second.c_str(), true, nullptr));
  ASSERT_TRUE(written);
  EXPECT_EQ(std::string(written->get_Title()), "Renamed") << "the file holds the new title";

  // Without a selected row no dialog is opened.
  SelectRows({});
  // Accepts any dialog and cancels it, so that if one opens against expectation the test fails at
  // the check below instead of waiting in a modal loop.
  DialogUser none{[](CWnd* w) { return dynamic_cast<CDialog*>(w) != nullptr; }, [](HWND d) { ClickButton(d, IDCANCEL); }};
  PlayDialogUser(host_wnd_->m_hWnd, none, [&] { pane_->OnPaneCommand(31007, 2); });
  EXPECT_FALSE(none.acted);
}

using cdtest::Candidate;
using cdtest::ScriptedFacts;

std::vector<std::string> ListLines(HWND dlg, int id) {
  std::vector<std::string> out;
  HWND list = GetDlgItem(dlg, id);
  const int n = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    // The length reported leaves out the closing zero, which LB_GETTEXT writes too; it lands on
    // the string's own terminator. Going through c_str below cuts the line at the first zero.
    std::string line(static_cast<std::size_t>(SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)), '\0');
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line.data()));
    out.push_back(line.c_str());
  }
  return out;
}

TEST_F(LibraryPanes, TagEditorSearchesTheCdDatabaseThroughThePane) {
  ::setenv("QMZ_CONFIG_DIR", (root_ / "config").c_str(), 1);
  // The option tested here is saved to disk, so it goes into a folder of the test and not into the
  // user's settings.
  fs::create_directories(root_ / "config");
  Open();
  auto make = [&](const std::string& name) {
    const std::string path = (root_ / "songs" / name).string();
    const std::string cmd = "ffmpeg -v error -f lavfi -i sine=frequency=500:duration=0.3 -metadata title=Unknown "
                            "-metadata composer='Clara Old' -y '" + path + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return path;
  };
  const std::string known = make("known.mp3"), unknown = make("unknown.mp3");
  ASSERT_NE(Lib().InsertPlaylistItem(1, known.c_str(), nullptr), QMZ::Library::QMZ_NONE);
  ASSERT_NE(Lib().InsertPlaylistItem(1, unknown.c_str(), nullptr), QMZ::Library::QMZ_NONE);
  pane_->ShowPlaylist(1);
  auto facts = std::make_unique<ScriptedFacts>();
  // Candidates are keyed by the file's path. The second file gets no entry, which is how a song
  // unknown to the database is played.
  facts->matches[known] = {{"Album A", "Artist A", "Title A", "1999", "Jazz", "(c) A", 3},
                           {"Album B", "Artist B", "Title B", "2004", "Rock", "(c) B", 11}};
  // The pane takes the object over below. The plain pointer stays good as long as the pane keeps
  // these facts, and is used to read the look-ups.
  ScriptedFacts* db = facts.get();
  pane_->SetCdFacts(std::move(facts));
  using E = QMZ::Dialog::QMZ_Dialog_FileID3Edit;
  const std::string none = QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(9260);

  struct Seen {
    std::vector<std::string> candidates;
    std::map<int, std::string> fields;
  };
  struct Case {
    const char* what;
    int enabled;       // the CD-database option
    int row;
    // Counts from 1 so that 0 can mean no choice; the list box counts from 0, hence the
    // subtraction below.
    int choose;        // the candidate picked from the list, 0 none
    bool asked;        // the user told the database is off
    std::vector<std::string> candidates;
    // In the second case the composer must still be the one from the file: a candidate has no
    // composer, so choosing it must not blank that field.
    std::map<int, std::string> fields;  // the editor's fields after the pick
    std::vector<std::string> rows;      // after OK
  } cases[] = {
      {"the option off: the user is told and nothing is looked up", 0, 0, 0, true, {}, {}, {"Unknown", "Unknown"}},
      {"every candidate listed; the second fills the fields", 1, 0, 2, false,
       {"01. Artist A / Album A / Title A ", "02. Artist B / Album B / Title B "},
       {{E::IDC_TITLE, "Title B"}, {E::IDC_ARTIST, "Artist B"}, {E::IDC_ALBUM, "Album B"},
        {E::IDC_YEAR, "2004"}, {E::IDC_TRACK, "11"}, {E::IDC_GENRE, "Rock"}, {E::IDC_COPYRIGHT, "(c) B"},
        {E::IDC_COMPOSER, "Clara Old"}},
       {"Title B", "Unknown"}},
      {"a file the database does not know: the no-candidate line", 1, 1, 0, false, {none}, {}, {"Title B", "Unknown"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // Saved before the editor is opened, since the option is looked up when the search button is
      // pressed.
      QMZ::Util::QMZ_Ini ini("Software\\Korvel\\Quil Studio");
      ini.bGraceNoteEnabled = c.enabled;
      ini.Save();
    }
    asked_.clear();
    db->looked_up.clear();
    SelectRows({c.row});
    Seen seen;
    DialogUser user{[](CWnd* w) { return dynamic_cast<E*>(w) != nullptr; }, [&](HWND d) {
                      // The search has finished when the click returns, so the candidates are read
                      // at once.
                      ClickButton(d, E::IDC_SEARCH);
                      seen.candidates = ListLines(d, E::IDC_CANDIDATES);
                      if (c.choose > 0) {
                        HWND list = GetDlgItem(d, E::IDC_CANDIDATES);
                        SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(c.choose - 1), 0);
                        // Setting the selection by message sends no notification, unlike a real
                        // click, so it is sent by hand. Without it the fields would keep their old
                        // text.
                        SendMessage(d, WM_COMMAND, MAKEWPARAM(E::IDC_CANDIDATES, LBN_SELCHANGE),
                                    reinterpret_cast<LPARAM>(list));
                        for (const auto& [id, text] : c.fields)
                          seen.fields[id] = GetWindowTextString(GetDlgItem(d, id));
                      }
                      ClickButton(d, IDOK);
                    }};
    PlayDialogUser(host_wnd_->m_hWnd, user, [&] { pane_->OnPaneCommand(31007, 2); });
    ASSERT_TRUE(user.acted);
    EXPECT_EQ(!asked_.empty(), c.asked);
    if (c.asked) {
      EXPECT_EQ(asked_[0].text, QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(5249));
    }
    // Exactly one look-up with the option on, and none with it off: being told that the database
    // is off must not be followed by a search.
    EXPECT_EQ(db->looked_up.size(), c.enabled ? 1u : 0u);
    EXPECT_EQ(seen.candidates, c.candidates);
    EXPECT_EQ(seen.fields, c.fields);
    EXPECT_EQ(Titles(), c.rows);
  }
  // A pick reported once the editor has ended reaches no dialog.
  EXPECT_EQ(pane_->SendMessage(WM_QMZ_LIBRARY_NOTIFY, 103, 1), 0);
}

TEST_F(LibraryPanes, RowsDraggedOntoAPlaylistNodeAreAppendedToIt) {
  Open();
  ShowFiveSongs();
  CTreeCtrl& tree = pane_->GetPlaylistTree();
  // Nodes are found by text because the tree is sorted by name and positions say nothing about the
  // playlist.
  auto nodeOf = [&](const std::string& text) -> HTREEITEM {
    for (HTREEITEM n = tree.GetRootItem(); n; n = tree.GetNextSiblingItem(n))
      if (std::string(tree.GetItemText(n)) == text) return n;
    return nullptr;
  };
  // Reads the library and not the list: the playlist dropped on is not the one shown, so the list
  // could not reveal the change.
  auto titlesOf = [&](unsigned playlist) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < Lib().m_PlaylistSet[playlist].Count(); ++i)
      out.push_back(Lib().GetLibraryItem(playlist, i).m_sTitle);
    return out;
  };
  const std::string first = Lib().m_PlaylistSet[1].m_sName;
  struct Case {
    const char* what;
    std::vector<int> rows;
    std::string node;  // the node dropped on
    std::vector<std::string> first_after, songs_after;
  } cases[] = {
      {"onto another playlist: appended in row order", {1, 3}, first, {"b", "d"}, {"a", "b", "c", "d", "e"}},
      {"onto the shown playlist: nothing", {0}, "Songs", {"b", "d"}, {"a", "b", "c", "d", "e"}},
      {"again onto the other: appended after", {4}, first, {"b", "d", "e"}, {"a", "b", "c", "d", "e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SelectRows({});
    for (int r : c.rows) List().SetItemState(r, LVIS_SELECTED, LVIS_SELECTED);
    shelltest::Settle();
    CRect cell;
    List().GetSubItemRect(c.rows[0], 2, LVIR_LABEL, cell);
    POINT from = cell.CenterPoint();
    ::ClientToScreen(List().m_hWnd, &from);
    const HTREEITEM node = nodeOf(c.node);
    ASSERT_NE(node, nullptr);
    CRect item;
    tree.GetItemRect(node, &item, TRUE);
    POINT to = item.CenterPoint();
    ::ClientToScreen(tree.m_hWnd, &to);
    plat::input::MouseMove(from);
    // The button goes down on a row that is already selected. The selection of several rows has to
    // survive that, or the first case would drop b alone and not b and d.
    plat::input::MouseButton(0, true, from);
    // A press by itself could still become a click. The pointer has to leave the starting point
    // with the button held before the drag begins, and messages must run before the state is
    // checked.
    plat::input::MouseMove(POINT{from.x + 12, from.y + 12});
    shelltest::Settle();
    ASSERT_TRUE(List().IsDragging());
    // The tree has to see the pointer over the node before the release, so the messages are worked
    // off between the two.
    plat::input::MouseMove(to);
    shelltest::Settle();
    plat::input::MouseButton(0, false, to);
    shelltest::Settle();
    EXPECT_FALSE(List().IsDragging());
    EXPECT_EQ(titlesOf(1), c.first_after);
    EXPECT_EQ(titlesOf(2), c.songs_after);
    EXPECT_EQ(pane_->GetShownPlaylistIndex(), 2) << "the shown list does not change";
  }
  // What was dropped is in the library file.
  Close();
  Open();
  EXPECT_EQ(titlesOf(1), (std::vector<std::string>{"b", "d", "e"}));
}

// The folder operations' questions and progress, answered by the test.
class ScriptedFolderUi : public QMZ_FolderOpUi {
 public:
  // Each question is answered yes and kept for the test.
  bool Ask(const std::string& text, const std::string&) override {
    asked.push_back(text);
    return true;
  }
  void Notice(const std::string& text, const std::string&) override { notices.push_back(text); }
  // Runs the job at once on the calling thread, without a window, and answers true to each
  // progress report. The operation has therefore ended when the pane's command returns.
  plat::Status RunWithProgress(const std::string&, bool, const QMZ_FolderOpJob& job) override {
    return job([](const plat::FileOpProgress&) { return true; });
  }
  std::vector<std::string> asked, notices;
};

// The main window moves the now-playing mark on the pane's own notices only
// while the same folder node stays selected: the pane names that node.
TEST_F(LibraryPanes, TheSelectedFolderNodeIsNamedForTheNowPlayingMark) {
  fs::create_directories(root_ / "home" / "Music");
  Open();
  QMZ_TREEDLG* folders = pane_->GetTreeTabMenuWnd().GetFolderPanel();
  ASSERT_NE(folders, nullptr);
  QMZ_ShellTreeCtrl& tree = folders->GetTree();
  for (const char* name : {"Music", "Computer"}) {
    HTREEITEM node = folders->FindFolderChild(tree.GetRootItem(), name);
    ASSERT_TRUE(node) << name;
    tree.SelectItem(node);
    shelltest::Settle();
    // "Computer" has no path on disk but still has a caption, so the caption and not the path is
    // what can name each kind of node.
    EXPECT_EQ(pane_->GetSelectedFolderCaption(), name);
  }
}

TEST_F(LibraryPanes, FolderCutCopyPasteRenameAndAVirtualFolder) {
  fs::create_directories(root_ / "home" / "Music" / "Album");
  Open();
  QMZ_TREEDLG* folders = pane_->GetTreeTabMenuWnd().GetFolderPanel();
  ASSERT_NE(folders, nullptr);
  ScriptedFolderUi ui;
  folders->SetOperationUi(&ui);
  QMZ_ShellTreeCtrl& tree = folders->GetTree();
  // Looks the node up afresh each time, since file operations can change the tree between two
  // uses. Settle lets the selection take effect in the pane.
  auto select = [&](const std::string& name) {
    HTREEITEM node = folders->FindFolderChild(tree.GetRootItem(), name);
    EXPECT_TRUE(node) << name;
    tree.SelectItem(node);
    shelltest::Settle();
  };
  // A virtual folder cannot be cut.
  select("Computer");
  EXPECT_EQ(folders->GetSelectedFolderPath(), "");
  // 32109 is cut, 32110 copy, 32111 paste and 32107 rename, each with the folder panel focused. A
  // refused cut must leave no pending operation, or a later paste would act on a folder without a
  // path.
  pane_->OnPaneCommand(32109, 0);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].text, "This folder cannot be cut.");
  EXPECT_EQ(pane_->GetPendingFolderOperation(), 0);
  // Copy Music into Videos.
  select("Music");
  EXPECT_EQ(pane_->GetShownPlaylistIndex(), 0) << "the folder view shows";
  pane_->OnPaneCommand(32110, 0);
  // 2 stands for a waiting copy and 0 for nothing. The paste puts it back to 0.
  EXPECT_EQ(pane_->GetPendingFolderOperation(), 2);
  select("Videos");
  pane_->OnPaneCommand(32111, 0);
  EXPECT_TRUE(fs::exists(root_ / "home" / "Videos" / "Music" / "Album"));
  EXPECT_TRUE(fs::exists(root_ / "home" / "Music" / "Album")) << "a copy keeps the source";
  EXPECT_EQ(pane_->GetPendingFolderOperation(), 0);
  // Rename Music/Album; the renamed folder's node is selected and shown.
  HTREEITEM music = folders->FindFolderChild(tree.GetRootItem(), "Music");
  ASSERT_TRUE(music);
  tree.Expand(music, TVE_EXPAND);
  shelltest::Settle();
  HTREEITEM album = folders->FindFolderChild(music, "Album");
  ASSERT_TRUE(album);
  tree.SelectItem(album);
  shelltest::Settle();
  // The answer of the name prompt, which the rename command asks for.
  typed_name_ = "Live";
  pane_->OnPaneCommand(32107, 0);
  shelltest::Settle();
  EXPECT_TRUE(fs::exists(root_ / "home" / "Music" / "Live"));
  EXPECT_FALSE(fs::exists(root_ / "home" / "Music" / "Album"));
  // The path is read from the selected node, so this shows that the node carries the new name as
  // well as the folder on disk.
  EXPECT_EQ(folders->GetSelectedFolderPath(), (root_ / "home" / "Music" / "Live").string());
  EXPECT_TRUE(ui.notices.empty()) << ui.notices.front();
}

TEST_F(LibraryPanes, CdDriveShowsItsTracksAndPlaysThemByNumber) {
  MakeDiscs();
  Open();
  struct Case {
    const char* root;
    // F has three tracks in its sheet but shows two, because the file of the third does not exist.
    int tracks;
  } cases[] = {{"E:\\", 12}, {"F:\\", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    pane_->ShowFolder(c.root, FALSE);
    EXPECT_EQ(pane_->GetShownPlaylistIndex(), 0);
    ASSERT_EQ(List().GetRowCount(), c.tracks);
    EXPECT_EQ(pane_->GetListText(0, 2), "Track01");
    EXPECT_EQ(pane_->GetListText(c.tracks - 1, 2), c.tracks == 12 ? "Track12" : "Track02");
    EXPECT_EQ(pane_->GetListText(0, 8), "Track01.cda") << "the name without the drive";
    const auto& first = Lib().GetLibraryItem(0, 0);
    // The path is a made-up one: drive, track number and ".cda". The size is that of such a track
    // file, 44 bytes, and not of the music. The bit rate is that of plain CD sound: 44100 samples
    // x 16 bits x 2 channels = 1411200.
    EXPECT_EQ(first.m_sPath, std::string(c.root) + "Track01.cda");
    EXPECT_EQ(first.m_nFileSize, 44u);
    EXPECT_EQ(first.m_nBitRate, 1411200);
    EXPECT_EQ(first.m_nSampleRate, 44100);
  }
  // The CD's rows play their tracks by number, whatever the row's place.
  pane_->ShowFolder("E:\\", FALSE);
  SelectRows({2});
  pane_->OnPlayList(0, 0);
  EXPECT_EQ(host_.FirstName(), "E:\\Track03.cda");
  EXPECT_EQ(host_.Played().size(), 12u);
  // A look-up of selected files with no CD database: the worker ends its
  // progress dialog and the files keep their tags.
  Add(1, Song("x.mp3"), "x");
  Add(1, Song("y.mp3"), "y");
  pane_->ShowPlaylist(1);
  // A playlist shown after the CD plays its own files.
  SelectRows({1});
  pane_->OnPlayList(0, 0);
  EXPECT_EQ(host_.FirstName(), "y.mp3");
  EXPECT_EQ(host_.Played().size(), 2u);
  SelectRows({0, 1});
  // The dialog's end report waits for its close button: pressed from a timer.
  SetTimer(host_wnd_->m_hWnd, 91, 300, [](HWND, UINT, UINT_PTR, DWORD) {
    // Looks for visible dialogs of the thread on each tick and posts a cancel to them. Posting
    // lets the timer procedure return before the dialog closes, and the repeated ticks cover a
    // dialog that is not ready at the first one.
    EnumThreadWindows(plat::GetCurrentThreadId(), [](HWND h, LPARAM) -> BOOL {
      char cls[16] = {};
      GetClassName(h, cls, sizeof cls);
      if (std::string(cls) == "#32770" && IsWindowVisible(h)) PostMessage(h, WM_COMMAND, IDCANCEL, 0);
      return TRUE;
    }, 0);
  });
  pane_->LookUpSelectedTrackInfo();
  KillTimer(host_wnd_->m_hWnd, 91);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"x", "y"}));
}

TEST_F(LibraryPanes, OpenAudioCdAndTheDeviceFlagsDecideWhatACdDriveShows) {
  MakeDiscs();
  Open();
  Add(1, Song("a.mp3"), "a");
  QMZ_TREEDLG* folders = pane_->GetTreeTabMenuWnd().GetFolderPanel();
  ASSERT_TRUE(folders);
  CWnd* rip = pane_->GetLibraryWnd().GetFooter().GetDlgItem(12051);
  ASSERT_TRUE(rip);
  const std::string noCd = QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(5218);
  // Posted as the footer does it, so the work starts from the message loop; Settle runs that loop
  // until it is done.
  auto openCd = [&] {
    pane_->PostMessage(WM_QMZ_FOOTER_OPENCD);
    shelltest::Settle();
  };
  struct Step {
    // The steps run on one pane and each starts from the view and flags of the step before.
    // `shown` and `rows` tell whether a request took effect: playlist 1 with its one song means
    // the CD drive was ignored.
    const char* what;
    std::function<void()> act;
    int shown;
    int rows;
    std::string cdPath;
    bool told;  // the user was told that no drive holds an audio CD
  } steps[] = {
      {"Open audio CD selects the first drive with an audio CD", openCd, 0, 12, "E:\\", false},
      {"again after a playlist was shown: the tracks come back", [&] { pane_->ShowPlaylist(1); openCd(); }, 0, 12,
       "E:\\", false},
      {"after another device's event a CD drive shows nothing new",
       [&] {
         pane_->ShowPlaylist(1);
         // Puts both flags against the CD: no CD has arrived and some other device has changed.
         // The next step shows a plain folder first and finds both turned round, after which the
         // same drive is listed.
         pane_->DeviceFlags() = {false, true};
         pane_->ShowFolder("F:\\", FALSE);
       },
       1, 1, "", false},
      {"a folder shown sets the flags back: the drive's tracks show",
       [&] {
         pane_->ShowFolder((root_ / "songs").string(), FALSE);
         EXPECT_TRUE(pane_->DeviceFlags().cdArrival);
         EXPECT_FALSE(pane_->DeviceFlags().deviceChange);
         pane_->ShowFolder("F:\\", FALSE);
       },
       0, 2, "F:\\", false},
      {"without CD functions a CD drive lists like a folder",
       [&] {
         // Without these functions the pane cannot ask for tracks, so the drive is treated as a
         // folder with no songs. The message after it checks that a CD notice is then answered
         // with 0.
         pane_->SetCdFacts(nullptr);
         pane_->ShowFolder("E:\\", FALSE);
         EXPECT_EQ(pane_->SendMessage(WM_QMZ_LIBRARY_NOTIFY, 100, 0), 0);
       },
       0, 0, "", false},
      {"no audio CD in any drive: the user is told",
       [&] {
         pane_->ShowPlaylist(1);
         for (const std::string& d : drives_) fs::remove(d);
         openCd();
       },
       1, 1, "", true},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    asked_.clear();
    st.act();
    EXPECT_EQ(pane_->GetShownPlaylistIndex(), st.shown);
    EXPECT_EQ(List().GetRowCount(), st.rows);
    EXPECT_EQ(pane_->GetCdPath(), st.cdPath);
    if (!st.cdPath.empty()) {
      // Open audio CD selects the drive's node in the tree. F is shown by a direct call to
      // ShowFolder, which leaves the tree's selection alone, so only E is compared.
      if (st.cdPath == "E:\\") {
        EXPECT_EQ(folders->GetSelectedFolderPath(), st.cdPath) << "the drive's node is selected";
      }
      EXPECT_TRUE(rip->IsWindowEnabled()) << "a CD shown can be ripped";
    }
    ASSERT_EQ(asked_.size(), st.told ? 1u : 0u);
    if (st.told) {
      EXPECT_EQ(asked_[0].text, noCd);
      EXPECT_FALSE(rip->IsWindowEnabled());
    }
  }
}

// CD facts that take their time over each track's title.
class SlowCdFacts : public QMZ_CdDriveFacts {
 public:
  std::string GetTrackTitle(int track, int drive) override {
    // With 12 tracks on the disc, 30 ms for each title stretches the load to about 360 ms, well
    // past the 60 ms after which the test's timer acts.
    plat::Sleep(30);
    return QMZ_CdDriveFacts::GetTrackTitle(track, drive);
  }
};
// The timer procedure cannot capture anything, so the pane and its answer pass through these two.
QMZ_MainFrame_ContentsWnd* g_busy_pane = nullptr;
bool g_busy_seen = false;

TEST_F(LibraryPanes, ChoicesMadeWhileACdLoadsWaitForIt) {
  MakeDiscs();
  Open();
  pane_->SetCdFacts(std::make_unique<SlowCdFacts>());
  // While the load's dialog runs: another drive chosen, Open audio CD.
  g_busy_pane = pane_.get();
  g_busy_seen = false;
  SetTimer(host_wnd_->m_hWnd, 93, 60, [](HWND h, UINT, UINT_PTR id, DWORD) {
    // Stopped at once, so the requests are made a single time. All three come from inside the
    // running load; had the second drive been let in, the list would end with its 2 tracks instead
    // of 12.
    KillTimer(h, id);
    g_busy_seen = g_busy_pane->IsCdJobRunning();
    g_busy_pane->ShowFolder("F:\\", FALSE);
    g_busy_pane->OpenAudioCd();
    g_busy_pane->LookUpSelectedTrackInfo();
  });
  pane_->ShowFolder("E:\\", FALSE);
  KillTimer(host_wnd_->m_hWnd, 93);
  EXPECT_TRUE(g_busy_seen) << "the choices came while the load ran";
  EXPECT_FALSE(pane_->IsCdJobRunning());
  EXPECT_EQ(pane_->GetCdPath(), "E:\\");
  EXPECT_EQ(List().GetRowCount(), 12) << "the load in hand is what shows";
  // Gives a request that was put off instead of dropped its chance to run; the list must still
  // show the first drive.
  shelltest::Settle();
  EXPECT_EQ(List().GetRowCount(), 12);
}

// Stands where the rip dialog will: keeps the relayed reports, and the title
// of a finished file as it reads when the report arrives.
class RipDialogStandIn : public CWnd {
 public:
  std::vector<std::string> got;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp) override {
    if (message != WM_QMZ_RIP_PROGRESS) return CWnd::WindowProc(message, wp, lp);
    // Each report becomes a short text, the code and then what came with it, so that a whole
    // sequence can be compared at once. Code 11 adds its number and 12 the title read from the
    // file.
    std::string seen = std::to_string(wp) + ":";
    if (wp == 11) seen += std::to_string(lp);
    if (wp == 12 && lp) {
      HRESULT hr = 0;
      // Read at this moment and not after the test: if the tags were written after the report was
      // passed on, the old title would be seen here.
      std::unique_ptr<QMZ_Media> m(QMZ_Media::Instance(reinterpret_cast<const char*>(lp), true, &hr));
      seen += m ? m->get_Title() : "(unreadable)";
    }
    got.push_back(seen);
    return 0;
  }
};

TEST_F(LibraryPanes, RipReportsReachTheServedDialogAfterTheTagsAreWritten) {
  Open();
  ASSERT_TRUE(pane_->GetRippingWnd()) << "the pane hosts the ripping window";
  EXPECT_EQ(::GetParent(reinterpret_cast<CWnd*>(pane_->GetRippingWnd())->GetSafeHwnd()), pane_->m_hWnd);
  const std::string song = (root_ / "songs" / "01. Track(128).mp3").string();
  const std::string cmd = "ffmpeg -v error -f lavfi -i sine=frequency=500:duration=0.3 -metadata title=Ripped -y '" +
                          song + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  auto facts = std::make_unique<ScriptedFacts>();
  // ripped_track picks entry 2, "Third Light". The file was made with the title "Ripped", so the
  // two cannot be confused.
  facts->disc = {{0, "Night Album"}, {1, "The Lamps"}, {2, "Third Light"}};
  facts->ripped_track = 2;
  pane_->SetCdFacts(std::move(facts));
  RipDialogStandIn dialog;
  ASSERT_TRUE(dialog.CreateEx(0, "Static", "rip", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  // Two numbers packed into one parameter, 40 in the upper half and 75 in the lower, 2621515 in
  // all. The pane has to pass it on unchanged.
  const LPARAM progress = (40 << 16) | 75;
  struct Step {
    const char* what;
    CWnd* served;
    WPARAM code;
    LPARAM lp;
    // Grows from step to step. In the first and the last step it does not grow, which shows that
    // nothing arrives without a served dialog.
    std::vector<std::string> got;  // all the dialog has seen so far
  } steps[] = {
      {"no served dialog: nothing is relayed", nullptr, 11, progress, {}},
      {"progress goes on as it came", &dialog, 11, progress, {"11:" + std::to_string(progress)}},
      {"a finished file is tagged first", &dialog, 12, reinterpret_cast<LPARAM>(song.c_str()),
       {"11:" + std::to_string(progress), "12:Third Light"}},
      {"a failed file comes without a path", &dialog, 12, 0,
       {"11:" + std::to_string(progress), "12:Third Light", "12:"}},
      {"once the dialog closed nothing more", nullptr, 11, progress,
       {"11:" + std::to_string(progress), "12:Third Light", "12:"}},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    // A null dialog goes with -1 and takes the previous one out of service; after the last step
    // the pane no longer refers to the local window destroyed below.
    pane_->SetServedDialog(st.served, st.served ? 0 : -1);
    EXPECT_EQ(pane_->SendMessage(WM_QMZ_LIBRARY_NOTIFY, st.code, st.lp), 0);
    EXPECT_EQ(dialog.got, st.got);
  }
  dialog.DestroyWindow();
}

TEST_F(LibraryPanes, TheFolderTreesPathComesBackAtTheNextStart) {
  ::setenv("QMZ_DATA_DIR", (root_ / "data").c_str(), 1);
  fs::create_directories(root_ / "home" / "Music" / "Album" / "Live");
  // A sibling whose name differs only in case is another folder.
  fs::create_directories(root_ / "home" / "Music" / "ALBUM");
  // A song in Music and one in Album, to see which folder is listed.
  for (const fs::path& song : {root_ / "home" / "Music" / "m.mp3", root_ / "home" / "Music" / "Album" / "a.mp3"}) {
    // Each of the two folders holds one song, so a row count of 1 tells that a listing took place
    // and 0 that it did not.
    const std::string cmd = "ffmpeg -v error -f lavfi -i sine=frequency=500:duration=0.3 -y '" + song.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  Open();
  QMZ_TREEDLG* folders = pane_->GetTreeTabMenuWnd().GetFolderPanel();
  ASSERT_TRUE(folders);
  QMZ_ShellTreeCtrl& tree = folders->GetTree();
  HTREEITEM music = folders->FindFolderChild(tree.GetRootItem(), "Music");
  ASSERT_TRUE(music);
  HTREEITEM album = folders->FindFolderChild(music, "Album");
  ASSERT_TRUE(album);
  tree.SelectItem(album);
  shelltest::Settle();
  pane_->SaveLastView();
  std::string saved, root;
  {
    // Constructing this object reads what has been stored, so the block checks what a next start
    // would find.
    QMZ_UserLastInfo info;
    EXPECT_EQ(info.sCMD, "0");
    saved = info.sTREENODE;
    // The root's caption is cut from the saved path, up to the first slash, and reused to build
    // the other cases' paths.
    root = saved.substr(0, saved.find('/'));
  }
  EXPECT_EQ(saved, root + "/Music/Album");
  Close();
  const std::string musicPath = (root_ / "home" / "Music").string();
  // `cmd` "0" brings the folder view back and "1" a playlist, which `playIndex` then names. In the
  // second case the walk ends at Music because "Gone" is not found there; the later "Live" must
  // not be searched for elsewhere.
  struct Case {
    const char* what;
    std::string cmd, node;
    int playIndex;
    std::string folder;  // the folder selected after the restore ("" the root)
    int shown;
    int rows;  // a device change was noted before the restore: no new listing
  } cases[] = {
      {"the path saved: shown as it is after the device change", "0", saved, -1,
       (root_ / "home" / "Music" / "Album").string(), 0, 0},
      {"a missing middle part: its first part, listed afresh", "0", root + "/Music/Gone/Live", -1, musicPath, 0, 1},
      {"a path of one node: the root", "0", root, -1, "", 0, 0},
      {"a playlist", "1", saved, 1, "", 1, 0},
      {"nothing stored: the first playlist", "", "", -1, "", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // Written before Open, because the stored view has to be there when the pane comes up and
      // restores it.
      QMZ_UserLastInfo info;
      info.sCMD = c.cmd;
      info.sTREENODE = c.node;
      info.nPLAYINDEX = c.playIndex;
      info.Save();
    }
    Open();
    folders = pane_->GetTreeTabMenuWnd().GetFolderPanel();
    pane_->SetDeviceChanged(true);
    pane_->RestoreLastView();
    shelltest::Settle();
    // An empty `folder` means the root only when the folder view is shown. When a playlist is
    // shown it means that the tree's selection is not part of the check.
    if (c.folder.empty() && c.shown == 0) {
      EXPECT_EQ(folders->GetSelectedNode(), folders->GetTree().GetRootItem());
    } else if (!c.folder.empty()) {
      EXPECT_EQ(folders->GetSelectedFolderPath(), c.folder);
    }
    EXPECT_EQ(pane_->GetShownPlaylistIndex(), c.shown);
    EXPECT_EQ(List().GetRowCount(), c.rows);
    Close();
  }
}

TEST(LibraryRules, PlayingRowAfterDeleteAndKindImages) {
  struct Row {
    // The keys left after a deletion, in row order, where 1000 plus a key marks the playing one.
    // With 0, 2, 4 and 1002 the playing key is 2, which sits in row 1. 1003 names key 3, which is
    // no longer there, so the answer is -1, the same as without a mark. An empty list gives -2.
    std::vector<UINT> remaining;
    int want;
  } rows[] = {{{}, -2}, {{0, 2, 4}, -1}, {{0, 2, 4, 1002}, 1}, {{0, 2, 4, 1003}, -1}, {{5, 1005}, 0}};
  for (const Row& r : rows) EXPECT_EQ(PlayingRowAfterDelete(r.remaining), r.want);
  struct Kind {
    int type;
    // A missing file gets image 3, the same as an unknown type, except for type 13, which keeps
    // its own image 10 either way.
    bool missing;
    int image;
  } kinds[] = {{1, false, 4}, {4, false, 6}, {5, false, 7}, {8, false, 5}, {9, false, 8}, {13, false, 10},
               {13, true, 10}, {18, false, 11}, {19, false, 12}, {20, false, 13}, {1, true, 3}, {0, false, 3}};
  for (const Kind& k : kinds) EXPECT_EQ(KindImageOfType(k.type, k.missing), k.image) << k.type;
  // An unknown length shows as blank, not as "00:00".
  EXPECT_EQ(DurationText(0), "");
  EXPECT_EQ(DurationText(3725), "62:05") << "minutes are not wrapped at 60";
  // The name is the library's own path with the given time appended, so copies from different
  // moments do not overwrite each other. Time 0 is the start of 1970.
  EXPECT_EQ(DamagedLibraryName("/d/user.dat", 0), "/d/user.dat.damaged-19700101-000000");
}

TEST_F(LibraryPanes, WindowWithAPlaylistGolden) {
  Open();
  const unsigned p = 1;
  const char* titles[] = {"Harbour Lights", "Glass Rooms", "Northern Coast", "Low Sun", "Midnight Radio"};
  // Titles, sizes and lengths are fixed so that the text in the picture is the same in each run:
  // the five recorded sizes add up to 21010000 bytes, although the files themselves have 1000
  // each.
  for (int i = 0; i < 5; ++i) Add(p, Song("song" + std::to_string(i) + ".mp3"), titles[i], 4'200'000 + i * 1000);
  Lib().InsertPlaylist("Road Trip");
  pane_->RebuildPlaylistTree();
  pane_->SelectPlaylistNode(p, TRUE);
  shelltest::Settle();
  SelectRows({1});
  pane_->UpdateTotals();
  pane_->RedrawFooter();
  // Paints the host and all its children at once, so the picture does not depend on which parts
  // happened to be redrawn before.
  host_wnd_->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  shelltest::Settle();
  shelltest::ExpectLooksLike(host_wnd_->m_hWnd, "library_panes");
}

}  // namespace
