// The play queue: navigation for every repeat and shuffle mode, playlist
// files, folder scans, sorting and removal.
#include <filesystem>
#include <fstream>
#include <memory>
#include "QMZ_Player/QMZ_AutoPlaylist.h"
#include "plat/path.h"
#include "player_test_util.h"
#include "sine_fixture.h"

using namespace QMZ::Player;
using namespace QMZ::Media;
using qmz_player_test::TempDir;

namespace {

// A queue of short real files (clones re-read their file).
class Queue : public ::testing::Test {
 protected:
  // Writes the files a.wav to d.wav, each 0.05 seconds long. WriteSineFile returns an empty string
  // on success and otherwise a text, which the assertion then shows.
  void SetUp() override {
    for (const char* name : {"a", "b", "c", "d"}) {
      std::string path = dir_ / (std::string(name) + ".wav");
      ASSERT_EQ(qaudio_test::WriteSineFile(path, "wav", {440.0}, 0.05), "");
      paths_.push_back(path);
    }
  }
  // Queues the first n files, at most four, in the order of paths_. No current item is asked for,
  // so the first becomes current. The queue keeps the very pointers it is given, which is why
  // nothing is deleted here.
  void Fill(size_t n) {
    MediaList list;
    for (size_t i = 0; i < n; ++i) list.push_back(QMZ_Media::Instance(paths_[i].c_str(), true, nullptr));
    ASSERT_EQ(queue_.SetMediaList(list, nullptr), S_OK);
  }
  // The path of a clone handed out, then deleted ("" for null).
  static std::string PathOf(QMZ_Media* clone) {
    // Navigation hands out clones that belong to the caller. Wrapping the call in PathOf frees the
    // clone even where a test has no use for the path.
    std::unique_ptr<QMZ_Media> owned(clone);
    return owned ? owned->get_FilePath() : std::string();
  }
  std::string CurrentPath() const { return queue_.GetCurrentItem() ? queue_.GetCurrentItem()->get_FilePath() : ""; }

  TempDir dir_;
  std::vector<std::string> paths_;
  QMZ_AutoPlaylist queue_;
};

// Builds the options for one navigation call, so each call in a test states its own shuffle and
// repeat mode.
QMZ_PlayerOption Opt(bool shuffle, QMZP_REPEATTYPES repeat) {
  QMZ_PlayerOption o;
  o.SetShuffle(shuffle);
  o.SetRepeatType(repeat);
  return o;
}

TEST(PlayerOption, Defaults) {
  QMZ_PlayerOption o;
  EXPECT_FALSE(o.GetShuffle());
  EXPECT_EQ(o.GetRepeatType(), QMZP_REPEAT_STORE);
}

// Runs each repeat mode over a queue of three with shuffle off. Both the item handed out and the
// new current index are checked, as one could be right without the other.
TEST_F(Queue, NavigationInPlayOrder) {
  Fill(3);
  struct Case {
    const char* what;
    QMZP_REPEATTYPES repeat;
    long start;
    bool forward;
    long expected;  // index of the item handed out and made current; -1: null, current stays
  };
  const Case cases[] = {
      {"none: next in the middle", QMZP_REPEAT_NONE, 0, true, 1},
      {"none: next at the end", QMZP_REPEAT_NONE, 2, true, -1},
      {"none: previous at the start", QMZP_REPEAT_NONE, 0, false, -1},
      {"none: previous", QMZP_REPEAT_NONE, 2, false, 1},
      {"store mode is none: next at the end", QMZP_REPEAT_STORE, 2, true, -1},
      {"store mode is none: next", QMZP_REPEAT_STORE, 1, true, 2},
      {"one: next", QMZP_REPEAT_ONE, 1, true, 1},
      {"one: previous at the start", QMZP_REPEAT_ONE, 0, false, 0},
      {"all: next wraps", QMZP_REPEAT_ALL, 2, true, 0},
      {"all: previous wraps", QMZP_REPEAT_ALL, 0, false, 2},
      {"all: next", QMZP_REPEAT_ALL, 0, true, 1},
      {"unknown repeat", static_cast<QMZP_REPEATTYPES>(7), 1, true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Sets the starting point anew, so no case depends on where the one before it ended.
    ASSERT_EQ(queue_.SetCurrentMediaIndex(c.start), S_OK);
    QMZ_Media* got = c.forward ? queue_.GetNextMedia(Opt(false, c.repeat)) : queue_.GetPreveMedia(Opt(false, c.repeat));
    if (c.expected < 0) {
      EXPECT_EQ(got, nullptr);
      // Running off the end must leave the current item in place: from index 2 with no repeat, the
      // index is still 2 afterwards.
      EXPECT_EQ(queue_.GetCurrentMediaIndex(), c.start);
    } else {
      // With repeat all, next from index 2 wraps to 0 and previous from 0 wraps to 2. Repeat one
      // hands out the item it started from.
      EXPECT_EQ(PathOf(got), paths_[static_cast<size_t>(c.expected)]);
      EXPECT_EQ(queue_.GetCurrentMediaIndex(), c.expected);
    }
  }
}

TEST_F(Queue, NavigationInShuffleOrder) {
  Fill(4);
  // A copy, because repeat all makes the queue build a new order further down, while the checks
  // still need the old one.
  const MediaList order = queue_.GetShuffleList();
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order.front(), queue_.GetCurrentItem());  // the current item leads a new order
  // Finds an item by pointer. This works for GetCurrentItem, which returns the queue's own object,
  // but not for the clones handed out by navigation.
  auto shuffle_index = [&](QMZ_Media* m) { return std::find(order.begin(), order.end(), m) - order.begin(); };

  // Walks the shuffle order, not the play order.
  for (size_t i = 1; i < order.size(); ++i) {
    QMZ_Media* next = queue_.GetNextMedia(Opt(true, QMZP_REPEAT_NONE));
    EXPECT_EQ(PathOf(next), order[i]->get_FilePath());
  }
  // The walk has reached order[3], and without repeat there is nothing after it. The current item
  // stays there, so the step back that follows lands on order[2].
  EXPECT_EQ(queue_.GetNextMedia(Opt(true, QMZP_REPEAT_NONE)), nullptr);
  EXPECT_EQ(shuffle_index(queue_.GetCurrentItem()), 3);
  EXPECT_EQ(PathOf(queue_.GetPreveMedia(Opt(true, QMZP_REPEAT_NONE))), order[2]->get_FilePath());

  // Repeat all after the last item: a new order starting with the item that
  // just played, which plays once more.
  ASSERT_EQ(PathOf(queue_.GetNextMedia(Opt(true, QMZP_REPEAT_ONE))), order[2]->get_FilePath());
  PathOf(queue_.GetNextMedia(Opt(true, QMZP_REPEAT_NONE)));
  QMZ_Media* last = queue_.GetCurrentItem();
  ASSERT_EQ(last, order[3]);
  EXPECT_EQ(PathOf(queue_.GetNextMedia(Opt(true, QMZP_REPEAT_ALL))), last->get_FilePath());
  // The new order must lead with the item that just played. If it stood elsewhere, the items
  // shuffled in front of it would not be reached in this round.
  EXPECT_EQ(queue_.GetShuffleList().front(), last);
  EXPECT_EQ(queue_.GetCurrentItem(), last);

  // Repeat all before the first item: a new order, then its last item.
  QMZ_Media* first = queue_.GetCurrentItem();
  QMZ_Media* prev = queue_.GetPreveMedia(Opt(true, QMZP_REPEAT_ALL));
  // Stepping back from the front also builds a new order. It is made before the step, so the
  // former current item leads it and the item handed out is its last.
  EXPECT_EQ(queue_.GetShuffleList().front(), first);
  EXPECT_EQ(PathOf(prev), queue_.GetShuffleList().back()->get_FilePath());
  EXPECT_EQ(queue_.GetCurrentItem(), queue_.GetShuffleList().back());
}

// No mode may fail on an empty queue, repeat all included, where there is no item to wrap to. The
// index of a missing current item is -1, and selecting index 0 is refused.
TEST_F(Queue, EmptyQueueAndNoCurrentGiveNothing) {
  for (auto repeat : {QMZP_REPEAT_NONE, QMZP_REPEAT_ONE, QMZP_REPEAT_ALL, QMZP_REPEAT_STORE})
    for (bool shuffle : {false, true}) {
      EXPECT_EQ(queue_.GetNextMedia(Opt(shuffle, repeat)), nullptr);
      EXPECT_EQ(queue_.GetPreveMedia(Opt(shuffle, repeat)), nullptr);
    }
  EXPECT_EQ(queue_.GetCurrentMedia(), nullptr);
  EXPECT_EQ(queue_.GetCurrentMediaIndex(), -1);
  EXPECT_EQ(queue_.GetMediaFromIndex(0), nullptr);
  EXPECT_EQ(queue_.SetCurrentMediaIndex(0), E_FAIL);
}

TEST_F(Queue, SetMediaListPicksTheMatchingCurrentOrTheFirst) {
  MediaList list;
  for (size_t i = 0; i < 3; ++i) list.push_back(QMZ_Media::Instance(paths_[i].c_str(), true, nullptr));
  list.insert(list.begin() + 1, nullptr);  // null entries are skipped
  // A separate object for the third file, so the match cannot rest on the pointer. The null entry
  // put in above is dropped, which makes the expected index 2 and not 3.
  std::unique_ptr<QMZ_Media> wanted(QMZ_Media::Instance(paths_[2].c_str(), true, nullptr));
  ASSERT_EQ(queue_.SetMediaList(list, wanted.get()), S_OK);
  EXPECT_EQ(queue_.GetCount(), 3);
  EXPECT_EQ(queue_.GetCurrentMediaIndex(), 2);

  MediaList again;
  for (size_t i = 0; i < 2; ++i) again.push_back(QMZ_Media::Instance(paths_[i].c_str(), true, nullptr));
  // A file that is not in the new list cannot become current, so the choice falls back on the
  // first item.
  std::unique_ptr<QMZ_Media> stranger(QMZ_Media::Instance(paths_[3].c_str(), true, nullptr));
  ASSERT_EQ(queue_.SetMediaList(again, stranger.get()), S_OK);
  EXPECT_EQ(queue_.GetCurrentMediaIndex(), 0);
  EXPECT_EQ(PathOf(queue_.GetMediaFromIndex(1)), paths_[1]);
  EXPECT_EQ(queue_.AddMedia(nullptr), E_INVALIDARG);
}

// The current item is among those removed. It becomes null instead of moving to a neighbour, and
// the shuffle list shrinks along with the play list.
TEST_F(Queue, RemoveNeverLeavesADanglingCurrentItem) {
  Fill(4);
  ASSERT_EQ(queue_.SetCurrentMediaIndex(2), S_OK);
  // Pointers to the queue's own items, as removal goes by object. The entries taken out below must
  // not be used afterwards.
  MediaList items = queue_.GetMediaList();
  ASSERT_EQ(queue_.RemoveList({items[1], items[2]}), S_OK);
  EXPECT_EQ(queue_.GetCount(), 2);
  EXPECT_EQ(queue_.GetCurrentItem(), nullptr);
  EXPECT_EQ(queue_.GetCurrentMedia(), nullptr);
  EXPECT_EQ(queue_.GetShuffleList().size(), 2u);
  EXPECT_EQ(queue_.RemoveList({}), E_INVALIDARG);

  QMZ_Media* stranger = QMZ_Media::Instance(paths_[0].c_str(), true, nullptr);
  // An object that is not queued is refused even though its file is the same as that of a queued
  // item. Its ownership stays with the caller, so the test deletes it.
  EXPECT_EQ(queue_.Remove(stranger), E_FAIL);
  delete stranger;
  EXPECT_EQ(queue_.Remove(nullptr), E_INVALIDARG);
  // The removals above left no current item. One is chosen again to check that the single Remove
  // clears it as RemoveList does.
  ASSERT_EQ(queue_.SetCurrentMediaIndex(0), S_OK);
  EXPECT_EQ(queue_.Remove(queue_.GetMediaList()[0]), S_OK);
  EXPECT_EQ(queue_.GetCurrentItem(), nullptr);
  EXPECT_EQ(queue_.GetCount(), 1);
}

// The selection keeps the order of adding and holds an item once. A repeated single add or removal
// gives S_FALSE: nothing changed, but it is no error.
TEST_F(Queue, SelectedList) {
  Fill(3);
  MediaList items = queue_.GetMediaList();
  EXPECT_EQ(queue_.AddToSelectedList(items[0]), S_OK);
  EXPECT_EQ(queue_.AddToSelectedList(items[0]), S_FALSE);
  // A repeated entry inside a list is skipped without a sign: three entries add two items and the
  // call still returns S_OK.
  EXPECT_EQ(queue_.AddToSelectedList(MediaList{items[1], items[1], items[2]}), S_OK);
  EXPECT_EQ(queue_.GetSelectedList(), (MediaList{items[0], items[1], items[2]}));
  EXPECT_EQ(queue_.RemoveFromSelectedList(items[1]), S_OK);
  EXPECT_EQ(queue_.RemoveFromSelectedList(items[1]), S_FALSE);
  EXPECT_EQ(queue_.RemoveFromSelectedList(MediaList{items[0]}), S_OK);
  EXPECT_EQ(queue_.GetSelectedList(), (MediaList{items[2]}));
  // Null and an empty list are caller errors, unlike a repeated item, and give E_INVALIDARG.
  EXPECT_EQ(queue_.AddToSelectedList(nullptr), E_INVALIDARG);
  EXPECT_EQ(queue_.AddToSelectedList(MediaList{}), E_INVALIDARG);
  EXPECT_EQ(queue_.ClearSelectedList(), S_OK);
  EXPECT_TRUE(queue_.GetSelectedList().empty());
}

// Items with equal keys must keep their order in both directions. Each sort starts from the result
// of the one before, so the expected orders build on each other.
TEST_F(Queue, SortIsStableInBothDirections) {
  MediaList list;
  const char* titles[] = {"b", "a", "b", "C"};
  const int durations[] = {30, 10, 20, 10};
  for (size_t i = 0; i < 4; ++i) {
    // MP3 items take titles; the files need not exist for sorting.
    QMZ_Media* m = QMZ_Media::Instance_FilePath((dir_ / (std::to_string(i) + ".mp3")).c_str(), nullptr);
    ASSERT_EQ(m->set_Title(titles[i]), S_OK);
    m->set_Duration(durations[i]);
    list.push_back(m);
  }
  queue_.SetMediaList(list, nullptr);
  // Expresses the queue's present order as indexes into the original list, which is possible
  // because sorting moves the pointers and makes no copies.
  auto order = [&] {
    std::vector<size_t> out;
    for (QMZ_Media* m : queue_.GetMediaList()) out.push_back(static_cast<size_t>(std::find(list.begin(), list.end(), m) - list.begin()));
    return out;
  };
  queue_.Sort(QMZP_SORT_TITLE, true);  // byte order: upper case first
  // C comes before a in byte order, then the two b titles follow as 0 and 2, the order they were
  // queued in.
  EXPECT_EQ(order(), (std::vector<size_t>{3, 1, 0, 2}));
  queue_.Sort(QMZP_SORT_TITLE, false);
  // Merely reversing the ascending result would give 2, 0, 1, 3. Expecting 0 before 2 shows that
  // descending order is stable as well.
  EXPECT_EQ(order(), (std::vector<size_t>{0, 2, 1, 3}));
  queue_.Sort(QMZP_SORT_DURATION, true);
  // Items 1 and 3 both last 10 and stand in that order after the title sort, so they keep it; 20
  // and 30 follow.
  EXPECT_EQ(order(), (std::vector<size_t>{1, 3, 2, 0}));
  queue_.Sort(QMZP_SORT_DURATION, false);
  EXPECT_EQ(order(), (std::vector<size_t>{0, 2, 1, 3}));
}

class Playlists : public Queue {
 protected:
  // Binary mode writes the line ends exactly as given, so a test decides itself between CR LF and
  // LF.
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = dir_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

TEST_F(Playlists, M3uEntriesOfEveryForm) {
  // Maps drive Q to the temporary folder, so an entry with a drive letter leads to a file that
  // exists on this system.
  plat::SetDrive('Q', dir_.path());
  std::filesystem::create_directory(dir_ / "sub");
  ASSERT_EQ(qaudio_test::WriteSineFile(dir_ / "sub/e.wav", "wav", {440.0}, 0.05), "");
  // A folder name long enough that the entry's line passes 259 characters.
  const std::string longdir(240, 'x');
  std::filesystem::create_directory(dir_ / longdir);
  ASSERT_EQ(qaudio_test::WriteSineFile(dir_ / (longdir + "/long name.wav"), "wav", {440.0}, 0.05), "");
  const std::string m3u = Write("list.m3u",
                                "#EXTM3U\r\n"
                                "#EXTINF:1,A\r\n"
                                "Q:\\a.wav\r\n"               // drive letter
                                "  b.wav  \r\n"               // relative, blanks
                                ".\\sub\\e.wav\r\n"           // dot relative, Windows separators
                                "sub/e.wav\r\n"               // Linux separators
                                + paths_[2] + "\r\n"          // absolute Linux path
                                "http://example.invalid/stream.mp3\r\n"
                                "\r\n"
                                "missing.wav\r\n"             // no such file: skipped
                                + longdir + "\\long name.wav\r\n"
                                "d.wav\r\n");
  ASSERT_EQ(queue_.Open(m3u.c_str(), QMZ_FILETYPE_M3U, false), S_OK);
  std::vector<std::string> got;
  for (QMZ_Media* m : queue_.GetMediaList()) got.push_back(m->get_FilePath());
  const std::vector<std::string> want = {paths_[0], paths_[1], dir_ / "sub/e.wav", dir_ / "sub/e.wav", paths_[2],
                                         "http://example.invalid/stream.mp3", dir_ / (longdir + "/long name.wav"),
                                         paths_[3]};
  // The order of the file is kept, and so is the file that is named twice in different spellings.
  // The address is queued without a check for a file.
  EXPECT_EQ(got, want);
  EXPECT_EQ(queue_.GetCurrentMediaIndex(), 0);

  std::vector<std::string> names;
  ASSERT_EQ(QMZ_AutoPlaylist::GetFileNamesFromPlaylistFile(m3u.c_str(), names), S_OK);
  // The names reader lists media kinds only, existing or not, and creates nothing.
  EXPECT_EQ(names.size(), 9u);
  EXPECT_EQ(names.back(), paths_[3]);
  // Undoes the mapping, so that tests running later in the same process do not find the drive.
  plat::RemoveDrive('Q');
}

TEST_F(Playlists, DirectivesOnlyOrEmptyGiveAnEmptyQueue) {
  for (const char* text : {"#EXTM3U\n#EXTINF:10,x\n# comment\n", ""}) {
    SCOPED_TRACE(text);
    // Filled again in each round: a count of 0 then shows that opening replaced the old items and
    // did not merely add none.
    Fill(2);
    const std::string m3u = Write("d.m3u", text);
    ASSERT_EQ(queue_.Open(m3u.c_str(), QMZ_FILETYPE_M3U, false), S_OK);
    EXPECT_EQ(queue_.GetCount(), 0);
    EXPECT_EQ(queue_.GetCurrentItem(), nullptr);
  }
}

// The key file2 in lower case counts like File1, and the title with a second equals sign must not
// disturb the entries around it. Relative names are looked up beside the playlist.
TEST_F(Playlists, PlsFileEntries) {
  const std::string pls = Write("list.pls",
                                "[playlist]\nNumberOfEntries=2\nFile1=a.wav\nTitle1=Song A\nLength1=1\n"
                                "file2=c.wav\nTitle2=x=y\nVersion=2\n");
  ASSERT_EQ(queue_.Open(pls.c_str(), QMZ_FILETYPE_PLS, false), S_OK);
  ASSERT_EQ(queue_.GetCount(), 2);
  EXPECT_EQ(queue_.GetMediaList()[0]->get_FilePath(), paths_[0]);
  EXPECT_EQ(queue_.GetMediaList()[1]->get_FilePath(), paths_[2]);
}

// AddFile appends, so the two new entries land at positions 2 and 3. The shuffle list must grow
// too, or shuffled playback would miss them.
TEST_F(Playlists, AppendKeepsWhatIsQueued) {
  Fill(2);
  const std::string m3u = Write("more.m3u", "c.wav\nd.wav\n");
  ASSERT_EQ(queue_.AddFile(m3u.c_str()), S_OK);
  ASSERT_EQ(queue_.GetCount(), 4);
  EXPECT_EQ(queue_.GetMediaList()[3]->get_FilePath(), paths_[3]);
  EXPECT_EQ(queue_.GetShuffleList().size(), 4u);
}

TEST_F(Playlists, UnreadablePlaylistsAndOtherKinds) {
  Fill(2);
  const std::string missing = dir_ / "none.m3u";
  // The last argument true means append. A playlist that cannot be read, an address or a null path
  // must fail without touching the items already queued.
  EXPECT_EQ(queue_.Open(missing.c_str(), QMZ_FILETYPE_M3U, true), E_INVALIDARG);
  EXPECT_EQ(queue_.GetCount(), 2);  // unchanged when appending
  EXPECT_EQ(queue_.Open("http://example.invalid/list.m3u", QMZ_FILETYPE_M3U, true), E_INVALIDARG);
  EXPECT_EQ(queue_.Open(nullptr, QMZ_FILETYPE_M3U, true), E_INVALIDARG);
  // A CD track is no kind the queue opens: it is emptied and the open fails.
  EXPECT_EQ(queue_.Open("D:\\Track01.cda", QMZ_FILETYPE_CDA, false), E_FAIL);
  EXPECT_EQ(queue_.GetCount(), 0);
  // The old entry shows that the reader empties the list first. A sound file is no playlist, yet
  // it gives S_OK with no names; a missing playlist gives an error.
  std::vector<std::string> names{"old"};
  EXPECT_EQ(QMZ_AutoPlaylist::GetFileNamesFromPlaylistFile(paths_[0].c_str(), names), S_OK);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(QMZ_AutoPlaylist::GetFileNamesFromPlaylistFile(missing.c_str(), names), E_INVALIDARG);
}

// The scan goes by file extension at any depth: WAV in capitals counts, three.mp3 is taken
// although its content is no audio, and notes.txt is left out.
TEST_F(Playlists, FolderScanTakesAudioFilesOfAllLevels) {
  std::filesystem::create_directories(dir_ / "music/deep/deeper");
  ASSERT_EQ(qaudio_test::WriteSineFile(dir_ / "music/one.wav", "wav", {440.0}, 0.05), "");
  ASSERT_EQ(qaudio_test::WriteSineFile(dir_ / "music/deep/deeper/two.WAV", "wav", {440.0}, 0.05), "");
  std::ofstream(dir_ / "music/deep/notes.txt") << "x";
  std::ofstream(dir_ / "music/deep/three.mp3") << "not really";
  ASSERT_EQ(queue_.AddFolder((dir_ / "music").c_str(), false), S_OK);
  std::vector<std::string> got;
  for (QMZ_Media* m : queue_.GetMediaList()) got.push_back(m->get_FilePath());
  // The order in which a file system lists a folder is not fixed, so the paths are sorted before
  // they are compared.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{dir_ / "music/deep/deeper/two.WAV", dir_ / "music/deep/three.mp3",
                                           dir_ / "music/one.wav"}));
  EXPECT_NE(queue_.GetCurrentItem(), nullptr);
  // A folder that does not exist adds nothing and is still no error. As the call appends, the
  // three items stay.
  EXPECT_EQ(queue_.AddFolder((dir_ / "nothing").c_str(), true), S_OK);
  EXPECT_EQ(queue_.GetCount(), 3);
}

// The result follows the style of the playlist's own path. Under C:\Music even D:/x/a.mp3 gets
// backslashes, and an entry starting at the root takes the playlist's drive: \x\a.mp3 becomes
// C:\x\a.mp3. Blanks around an entry are cut, while addresses and network shares pass through
// unchanged.
TEST(PlaylistPaths, ResolvedAgainstThePlaylist) {
  struct Case {
    const char* playlist;
    const char* entry;
    const char* expected;
  };
  const Case cases[] = {
      {"/music/list.m3u", "a.mp3", "/music/a.mp3"},
      {"/music/list.m3u", "sub\\a.mp3", "/music/sub/a.mp3"},
      {"/music/list.m3u", ".\\a.mp3", "/music/a.mp3"},
      {"/music/list.m3u", " /other/b.mp3 ", "/other/b.mp3"},
      {"/music/list.m3u", "\\root\\c.mp3", "/root/c.mp3"},
      {"/music/list.m3u", "mms://host/x", "mms://host/x"},
      {"C:\\Music\\list.m3u", "a.mp3", "C:\\Music\\a.mp3"},
      {"C:\\Music\\list.m3u", ".\\a.mp3", "C:\\Music\\a.mp3"},
      {"C:\\Music\\list.m3u", "\\x\\a.mp3", "C:\\x\\a.mp3"},
      {"C:\\Music\\list.m3u", "\\\\server\\share\\a.mp3", "\\\\server\\share\\a.mp3"},
      {"C:\\Music\\list.m3u", "D:/x/a.mp3", "D:\\x\\a.mp3"},
  };
  for (const auto& c : cases) {
    // The trace names both parts, since several cases share the same playlist or the same entry.
    SCOPED_TRACE(std::string(c.playlist) + " + " + c.entry);
    EXPECT_EQ(QMZ_AutoPlaylist::GetFullPath(c.playlist, c.entry), c.expected);
  }
}

}  // namespace
