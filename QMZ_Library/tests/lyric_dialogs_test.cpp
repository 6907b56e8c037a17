// The lyrics popup and the lyrics search, headless: the kit's search over
// LRC files another program wrote, the answers' parsing, the dialogs run by
// a script thread, and the manager's openers on songs ffmpeg and mutagen
// made.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "QMZ_Library/QMZ_Dialog_Lyric.h"
#include "QMZ_Library/QMZ_Library.h"
#include "QMZ_Media/QMZ_Lyrics.h"
#include "item_dialog_util.h"
#include "plat/listview.h"

namespace {

using QMZ::Dialog::QMZ_Dialog_LyricPopup;
using QMZ::Dialog::QMZ_Dialog_LyricSearch;
using QMZ::Library::QMZ_Manager;
using namespace itemtest;

// Gives each test a lyrics folder filled by a script and a second folder outside it, and wraps the
// kit's buffer calls so that the tests can compare plain strings.
class LyricsTest : public ItemDialogTest {
 protected:
  void SetUp() override {
    // The base class goes first, since the paths handed to the script are built from its folder.
    ItemDialogTest::SetUp();
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + Fixture("lyrics_fixture.py") + "' folder '" + P("data/Lyrics") +
                           "' '" + P("outside") + "'")
                              .c_str()),
              0);
  }
  // MP3 songs by ffmpeg with tags by mutagen: "song0001.mp3".. in music/.
  void MakeSongs(int n) {
    // A failing script stops this helper with a fatal failure; the command's exit status must be
    // 0.
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + Fixture("jobs_fixture.py") + "' songs '" + P("music") + "' " +
                           std::to_string(n))
                              .c_str()),
              0);
  }
  std::string Song(int i) const {
    char name[32];
    // Must match the names the script writes: i = 1 gives music/song0001.mp3.
    std::snprintf(name, sizeof name, "music/song%04d.mp3", i);
    return P(name);
  }
  // The same audio as Ogg Vorbis and as WMA, by ffmpeg.
  void MakeOtherKinds() {
    // Creates the folder itself, so a test can call this without MakeSongs.
    ASSERT_TRUE(plat::CreateFolders(P("music")).ok());
    // The && carries a failure of the first conversion into the exit status, so a single check
    // covers both files.
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=f=440:d=1:r=44100 -c:a libvorbis '" + P("music/a.ogg") +
                           "' && ffmpeg -v error -y -f lavfi -i sine=f=440:d=1:r=44100 -c:a wmav2 '" +
                           P("music/a.wma") + "'")
                              .c_str()),
              0);
  }
  static QMZ::Lyrics::QMZ_LyricsLDB* Kit() {
    // One kit for the whole test program, made on the first call and owned here; callers must not
    // delete it.
    static std::unique_ptr<QMZ::Lyrics::QMZ_LyricsLDB> kit(QMZ::Lyrics::QMZ_LyricsLDB::Instance());
    return kit.get();
  }
  static std::string Search(const char* artist, const char* title, int size = 0x20000) {
    // Filled with 'x' so that an answer without its terminator shows up as extra letters. The text
    // is read up to the first zero byte, so the kit has to write one even when it finds nothing.
    std::vector<char> buffer(size > 0 ? size : 1, 'x');
    Kit()->LDB_SearchLyrics(artist, title, size > 0 ? buffer.data() : nullptr, size);
    return size > 0 ? std::string(buffer.data()) : std::string();
  }
  // Returns the text, and the kit's own answer through the optional pointer, so a case can tell an
  // empty text from a refusal.
  static std::string View(const char* artist, const char* title, int size = 0x10000, int* answer = nullptr) {
    std::vector<char> buffer(size, 'x');
    const int a = Kit()->LDB_SearchView(artist, title, buffer.data(), size);
    if (answer) *answer = a;
    return std::string(buffer.data());
  }
  // Gives an MP3 lyrics from an LRC file beside it, through the kit's import.
  void Import(const std::string& song, const std::string& lrc) {
    // The import looks for a lyrics file with the song's stem in the song's folder, so the file is
    // written under that name.
    ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(plat::Parent(song), plat::StemName(song) + ".lrc"), lrc).ok());
    char result[4096] = {};
    // Answer 1 means the song took the lyrics; tests that call this rely on them being there.
    ASSERT_EQ(Kit()->LDB_AutoLyrics(song.c_str(), result, sizeof result, nullptr), 1);
  }
};

// Two fixtures with nothing added, so that search and popup tests appear as separate suites and
// can be run apart.
class LyricSearch : public LyricsTest {};
class LyricPopup : public LyricsTest {};

// ---- the kit's search over the lyrics folder ----

TEST_F(LyricSearch, KitFindsFolderFilesByArtistAndTitle) {
  ASSERT_TRUE(Kit());
  struct Case {
    const char* artist;
    const char* title;
    // The size includes the terminator. "1@#Ana Blue@#Morning Song" has 25 characters, so 26 bytes
    // hold it and 25 hold no candidate, which leaves "0". In a single byte there is room for the
    // terminator alone.
    int size;
    const char* answer;
  };
  // An answer is a count followed by artist and title pairs, with @# between the parts. The search
  // ignores case and outer spaces and matches parts of a text; when both texts are given, both
  // must match. With both empty there is no answer at all, not even a count.
  const Case cases[] = {
      // Tags first, else the name; sorted by artist and title; the link,
      // the subfolder, the separator and the untimed file left out.
      {"ana blue", "", 0x20000, "2@#Ana Blue@#Morning Song@#Ana Blue@#Night Train"},
      {"  Ana Blue ", "", 0x20000, "2@#Ana Blue@#Morning Song@#Ana Blue@#Night Train"},
      {"", "NIGHT", 0x20000, "1@#Ana Blue@#Night Train"},
      {"blue", "morning", 0x20000, "1@#Ana Blue@#Morning Song"},
      {"하늘", "", 0x20000, "1@#김하늘@#바람의 노래"},
      {"", "바람", 0x20000, "1@#김하늘@#바람의 노래"},
      {"nobody", "", 0x20000, "0"},
      {"", "", 0x20000, ""},
      // Only whole candidates fit; the count says how many.
      {"ana", "", 26, "1@#Ana Blue@#Morning Song"},
      {"ana", "", 25, "0"},
      {"ana", "", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.artist) + " / " + c.title + " in " + std::to_string(c.size));
    EXPECT_EQ(Search(c.artist, c.title, c.size), c.answer);
  }
  // No buffer: nothing written, no answer.
  EXPECT_EQ(Kit()->LDB_SearchLyrics("ana", "", nullptr, 100), 0);
}

// Viewing takes the exact artist and title a search returned. The last case shows the difference:
// in lower case the same song is found by a search but refused by a view.
TEST_F(LyricSearch, KitViewsOnlyWhatTheSearchFinds) {
  struct Case {
    const char* artist;
    const char* title;
    int size;
    int answer;
    const char* text;
  };
  // For the cut texts: 8 bytes leave 7 before the terminator. A Hangul syllable takes 3 in UTF-8,
  // so two fit and the third is dropped whole. In 7 bytes the six letters of "Lights" fit exactly.
  const Case cases[] = {
      {"Ana Blue", "Night Train", 0x10000, 1, "Lights go by\nThe night train sings"},
      {"Ana Blue", "Morning Song", 0x10000, 1, "Wake up\nMorning comes"},
      {"김하늘", "바람의 노래", 0x10000, 1, "바람이 분다\n노래가 된다"},
      // Cut to the buffer, never inside a character.
      {"김하늘", "바람의 노래", 8, 1, "바람"},
      {"Ana Blue", "Night Train", 7, 1, "Lights"},
      // Not candidates: the link out of the folder, the subfolder's file,
      // the untimed file, a name that is no candidate.
      {"Ana Blue", "Night Thief", 0x10000, 0, ""},
      {"Ana Blue", "Night Inner", 0x10000, 0, ""},
      {"Ana Blue", "Night Owl", 0x10000, 0, ""},
      {"..", "outside/stolen", 0x10000, 0, ""},
      {"ana blue", "night train", 0x10000, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.artist) + " / " + c.title);
    // -1 is neither of the two answers, so an answer that was not delivered fails the check.
    int answer = -1;
    EXPECT_EQ(View(c.artist, c.title, c.size, &answer), c.text);
    EXPECT_EQ(answer, c.answer);
  }
}

// Marking writes the chosen lyrics as the import does: only the lyrics
// frames change; a link keeps being a link; what cannot take lyrics, or a
// name that is no candidate, leaves the file as it was.
TEST_F(LyricSearch, KitMarksTheSongAsTheImportDoes) {
  MakeSongs(1);
  MakeOtherKinds();
  // The link points at the first song, so marking through it must change that song's file.
  ASSERT_EQ(::symlink(Song(1).c_str(), P("music/link.mp3").c_str()), 0);
  // Reads a song's tag through the script and leaves out the lyrics lines, so that two states can
  // be compared apart from their lyrics.
  auto frames = [&](const std::string& path) {
    const std::string out = P("frames.txt");
    EXPECT_EQ(std::system(("/usr/bin/python3 '" + Fixture("jobs_fixture.py") + "' frames '" + path + "' > '" + out + "'")
                              .c_str()),
              0);
    // Every frame but the lyrics, and the audio's digest.
    const std::string all = ReadAll(out);
    std::string kept;
    size_t at = 0;
    while (at < all.size()) {
      // The last line may lack a newline; find then gives npos and min turns it into the text's
      // length. at then steps past the end and the loop stops.
      const size_t end = std::min(all.find('\n', at), all.size());
      const std::string line = all.substr(at, end - at);
      if (line.rfind("SYLT", 0) != 0 && line.rfind("USLT", 0) != 0) kept += line + "\n";
      at = end + 1;
    }
    return kept;
  };
  // Taken once before the cases, because both successful ones change this same file, once through
  // the link and once directly.
  const std::string before = frames(Song(1));
  struct Case {
    const char* name;
    std::string song;
    const char* artist;
    const char* title;
    int answer;
  };
  // The refusals come first. The two successes follow on the same song, so the last one also shows
  // that new lyrics replace those already there.
  const Case cases[] = {
      {"a name that is no candidate", Song(1), "Ana Blue", "Night Thief", 0},
      {"Ogg Vorbis", P("music/a.ogg"), "Ana Blue", "Night Train", 0},
      {"through a link", P("music/link.mp3"), "Ana Blue", "Morning Song", 1},
      {"the song itself", Song(1), "Ana Blue", "Night Train", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = ReadAll(c.song);
    char result[512] = {};
    EXPECT_EQ(Kit()->LDB_MarkLyrics2(c.artist, c.title, result, c.song.c_str(), sizeof result, nullptr), c.answer);
    if (!c.answer) {
      // A refusal must leave the file identical byte for byte, and the result buffer empty.
      EXPECT_EQ(ReadAll(c.song), bytes);
      EXPECT_STREQ(result, "");
      continue;
    }
    // The result names the lyrics file that was used. One candidate is known by its file name; the
    // other comes from tagged.lrc, whose name says nothing of artist or title.
    EXPECT_EQ(plat::FileName(result), std::string(c.title) == "Night Train" ? "Ana Blue - Night Train.lrc" : "tagged.lrc");
    EXPECT_EQ(frames(Song(1)), before) << "only the lyrics frames change";
    // The popup is used without being opened: SetFile alone reads the song's lyrics into
    // m_strLyrics.
    QMZ_Dialog_LyricPopup popup(nullptr);
    ASSERT_EQ(popup.SetFile(Song(1).c_str()), 1);
    EXPECT_EQ(std::string(popup.m_strLyrics),
              std::string(c.title) == "Night Train" ? "Lights go by\nThe night train sings" : "Wake up\nMorning comes");
  }
  struct stat st {};
  // lstat describes the link itself; stat would follow it and report the song. A writer that
  // replaced the path with a new file would be noticed here.
  ASSERT_EQ(::lstat(P("music/link.mp3").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
}

// ---- the search answers ----

TEST_F(LyricSearch, AnswersParsedWithinTheirText) {
  using Rows = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    std::string answer;
    Rows rows;
  };
  // The rows are limited by the count and by the complete pairs present, whichever is smaller. A
  // count of 5 with two pairs gives two rows, and a count of 1 gives one. The huge count does not
  // fit in 64 bits and must still yield its single pair.
  const Case cases[] = {
      {"two rows", "2@#A1@#B1@#A2@#B2", {{"A1", "B1"}, {"A2", "B2"}}},
      {"none", "0@#", {}},
      {"no separator", "2", {}},
      {"empty", "", {}},
      {"a count above the pairs present", "5@#A1@#B1@#A2@#B2", {{"A1", "B1"}, {"A2", "B2"}}},
      {"a first text without its second", "2@#A1@#B1@#A2", {{"A1", "B1"}}},
      {"a count below the pairs", "1@#A1@#B1@#A2@#B2", {{"A1", "B1"}}},
      {"not a number", "x@#A1@#B1", {}},
      {"a huge count", "99999999999999999999@#A@#B", {{"A", "B"}}},
      {"empty texts", "1@#@#", {{"", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QMZ_Dialog_LyricSearch::ParseResult(c.answer), c.rows);
  }
}

// ---- the search dialog ----

// The centre of a list row, in screen coordinates.
POINT RowPoint(HWND list, int row) {
  // The message reads the wanted kind of rectangle from the left field before it overwrites the
  // struct, so LVIR_BOUNDS goes in there.
  RECT r{LVIR_BOUNDS, 0, 0, 0};
  ::SendMessage(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ::ClientToScreen(list, &p);
  return p;
}

int Rows(HWND dialog) {
  return static_cast<int>(::SendMessage(::GetDlgItem(dialog, QMZ_Dialog_LyricSearch::IDC_LIST), LVM_GETITEMCOUNT, 0, 0));
}

// The row travels in the message and the column in the item. The zeroed buffer makes a cell that
// could not be read come back empty.
std::string Cell(HWND dialog, int row, int column) {
  char buffer[256] = {};
  LVITEM item{};
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = sizeof buffer;
  ::SendMessage(::GetDlgItem(dialog, QMZ_Dialog_LyricSearch::IDC_LIST), LVM_GETITEMTEXT, static_cast<WPARAM>(row),
                reinterpret_cast<LPARAM>(&item));
  return buffer;
}

// One session through the dialog, step by step. The script stores what it sees in locals, and the
// checks follow once the dialog has ended.
TEST_F(LyricSearch, SearchViewAndCancel) {
  MakeSongs(1);
  QMZ_Dialog_LyricSearch dialog(nullptr);
  dialog.m_strPath = Song(1).c_str();
  // Left empty so that the first search runs on the artist alone.
  dialog.m_strTitle = "";
  dialog.m_strArtist = "Ana Blue";
  // In seconds: 125 is shown as 02:05.
  dialog.m_nDuration = 125;
  const std::string before = ReadAll(Song(1));
  std::string fields, first, nothingBox, noneBox, view, afterBeside;
  // Both start away from the expected values, 2 and -1, so a step that was skipped cannot pass.
  int rows = -1, selectedBeside = 0;
  bool openAfterEsc = false;
  const INT_PTR result = RunModal([&] { return dialog.DoModal(); }, [&] { return dialog.GetSafeHwnd(); },
                                  [&](HWND w) {
    fields = Text(w, QMZ_Dialog_LyricSearch::IDC_FILE) + "|" + Text(w, QMZ_Dialog_LyricSearch::IDC_ARTIST) + "|" +
             Text(w, QMZ_Dialog_LyricSearch::IDC_TITLE) + "|" + Text(w, QMZ_Dialog_LyricSearch::IDC_DURATION);
    // Enter searches, with the artist alone.
    ::SetFocus(nullptr);
    Key(VK_RETURN);
    // Waits for the rows to arrive before reading cells or clicking, as the dialog runs on another
    // thread.
    WaitFor([&] { return Rows(w) == 2; });
    rows = Rows(w);
    first = Cell(w, 0, 0) + "|" + Cell(w, 0, 1) + "|" + Cell(w, 0, 2);
    // A click on the second row shows its lyrics.
    plat::input::Click(RowPoint(::GetDlgItem(w, QMZ_Dialog_LyricSearch::IDC_LIST), 1));
    // Filling the view is the sign that the click has been handled.
    WaitFor([&] { return !Text(w, QMZ_Dialog_LyricSearch::IDC_VIEW).empty(); });
    view = Text(w, QMZ_Dialog_LyricSearch::IDC_VIEW);
    // A click beside the rows clears the selection; marking then does nothing.
    HWND list = ::GetDlgItem(w, QMZ_Dialog_LyricSearch::IDC_LIST);
    RECT lr{};
    ::GetWindowRect(list, &lr);
    // Six pixels above the list's lower edge, which lies below the two rows.
    plat::input::Click(POINT{(lr.left + lr.right) / 2, lr.bottom - 6});
    WaitFor([&] { return dialog.GetSelectedRow() < 0; });
    selectedBeside = dialog.GetSelectedRow();
    // No box is awaited here, and the comparison of the song's bytes at the end shows that nothing
    // was written.
    Click(w, QMZ_Dialog_LyricSearch::IDC_MARK);
    // Esc does not close it.
    Key(VK_ESCAPE);
    // The condition never holds, so this waits out its full limit. That the dialog stays open can
    // only be seen by giving it time to close.
    WaitFor([] { return false; }, 300);
    openAfterEsc = ::IsWindowVisible(w);
    // Both texts empty: told so; nothing found: told so.
    ::SetDlgItemText(w, QMZ_Dialog_LyricSearch::IDC_ARTIST, "  ");
    Click(w, QMZ_Dialog_LyricSearch::IDC_SEARCH);
    // Spaces alone count as empty, so this search is turned down with a notice.
    nothingBox = AnswerBox(w);
    ::SetDlgItemText(w, QMZ_Dialog_LyricSearch::IDC_ARTIST, "nobody");
    Click(w, QMZ_Dialog_LyricSearch::IDC_SEARCH);
    noneBox = AnswerBox(w);
    // A search without results also clears the rows of the one before.
    afterBeside = std::to_string(Rows(w));
    Click(w, IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(fields, "song0001.mp3|Ana Blue||02:05");
  EXPECT_EQ(rows, 2);
  // The first column is the row's number, counted from 1.
  EXPECT_EQ(first, "1|Ana Blue|Morning Song");
  EXPECT_EQ(view, "Lights go by\nThe night train sings");
  EXPECT_EQ(selectedBeside, -1);
  EXPECT_TRUE(openAfterEsc);
  EXPECT_EQ(nothingBox, Res(5216));
  EXPECT_EQ(noneBox, Res(5218));
  EXPECT_EQ(afterBeside, "0");
  EXPECT_EQ(ReadAll(Song(1)), before) << "cancel writes nothing";
}

// A candidate gone before it is viewed, and a song that cannot take
// lyrics: each is told, and the dialog stays.
TEST_F(LyricSearch, FailuresAreToldAndTheDialogStays) {
  MakeOtherKinds();
  QMZ_Dialog_LyricSearch dialog(nullptr);
  dialog.m_strPath = P("music/a.ogg").c_str();
  dialog.m_strArtist = "Ana Blue";
  // Matches a single candidate, so the row to click is row 0.
  dialog.m_strTitle = "Train";
  const std::string before = ReadAll(P("music/a.ogg"));
  std::string viewBox, markBox;
  bool open = false;
  const INT_PTR result = RunModal([&] { return dialog.DoModal(); }, [&] { return dialog.GetSafeHwnd(); },
                                  [&](HWND w) {
    Click(w, QMZ_Dialog_LyricSearch::IDC_SEARCH);
    WaitFor([&] { return Rows(w) == 1; });
    // Moved after the search has listed it: the row is still there but its file is not, which
    // makes the view fail.
    ASSERT_TRUE(plat::MoveFile(P("data/Lyrics/Ana Blue - Night Train.lrc"), P("gone.lrc"), false).ok());
    plat::input::Click(RowPoint(::GetDlgItem(w, QMZ_Dialog_LyricSearch::IDC_LIST), 0));
    viewBox = AnswerBox(w);
    // Put back before marking, so that the refusal comes from the Ogg song and not from the
    // missing lyrics file.
    ASSERT_TRUE(plat::MoveFile(P("gone.lrc"), P("data/Lyrics/Ana Blue - Night Train.lrc"), false).ok());
    Click(w, QMZ_Dialog_LyricSearch::IDC_MARK);
    markBox = AnswerBox(w);
    open = ::IsWindowVisible(w);
    Click(w, IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(viewBox, Res(5220));
  EXPECT_EQ(markBox, Res(5223));
  EXPECT_TRUE(open);
  EXPECT_EQ(ReadAll(P("music/a.ogg")), before);
}

// The opener: a song without lyrics gets the chosen ones and the item's
// flag follows; a song with lyrics is told so and no search opens.
TEST_F(LyricSearch, OpenerMarksTheSongAndRefreshesItsItem) {
  MakeSongs(2);
  QMZ_Manager m;
  const unsigned list = m.InsertPlaylist("songs");
  m.InsertPlaylistItem(list, Song(1).c_str(), nullptr);
  m.InsertPlaylistItem(list, Song(2).c_str(), nullptr);
  // The lyrics are written behind the library's back, after the item was read, so the item needs
  // the Update below before its flag is right.
  Import(Song(2), "[00:01.00]already here\n");
  ASSERT_EQ(m.GetLibraryItem(list, 1).Update(), 1);
  ASSERT_EQ(m.GetLibraryItem(list, 0).m_bLyrics, 0);
  ASSERT_EQ(m.GetLibraryItem(list, 1).m_bLyrics, 1);

  std::string marked;
  // Lets the script thread give up when the opener returns without having shown a dialog.
  std::atomic<bool> done{false};
  // The opener does not return until its dialog closes, so the user has to act from a second
  // thread.
  std::thread user([&] {
    HWND w = nullptr;
    WaitFor([&] {
      w = ::GetForegroundWindow();
      // The dialog is recognised by its list control and by being visible, as the script has no
      // handle to it. done is checked first so that the wait also ends without a window.
      return done || (w && ::IsWindowVisible(w) && Rows(w) == 0 && ::GetDlgItem(w, QMZ_Dialog_LyricSearch::IDC_LIST));
    });
    if (done) return;
    ::SetDlgItemText(w, QMZ_Dialog_LyricSearch::IDC_ARTIST, "ana blue");
    ::SetDlgItemText(w, QMZ_Dialog_LyricSearch::IDC_TITLE, "train");
    Click(w, QMZ_Dialog_LyricSearch::IDC_SEARCH);
    WaitFor([&] { return Rows(w) == 1; });
    plat::input::Click(RowPoint(::GetDlgItem(w, QMZ_Dialog_LyricSearch::IDC_LIST), 0));
    WaitFor([&] { return !Text(w, QMZ_Dialog_LyricSearch::IDC_VIEW).empty(); });
    Click(w, QMZ_Dialog_LyricSearch::IDC_MARK);
    marked = AnswerBox(w);
  });
  EXPECT_EQ(m.ShowLyricSearchDialog(nullptr, list, 0), 1);
  // Set before the join; otherwise a script that found no dialog would keep the test waiting until
  // its limit.
  done = true;
  user.join();
  EXPECT_EQ(marked, Res(5214));
  // The opener has refreshed the item by itself; the test makes no Update call after marking.
  EXPECT_EQ(m.GetLibraryItem(list, 0).m_bLyrics, 1);
  QMZ_Dialog_LyricPopup popup(nullptr);
  ASSERT_EQ(popup.SetFile(Song(1).c_str()), 1);
  EXPECT_EQ(std::string(popup.m_strLyrics), "Lights go by\nThe night train sings");

  // Already with lyrics: the notice, no search.
  std::string told;
  // Started before the opener, which does not return until the notice has been answered.
  std::thread notice([&] { told = AnswerBox(nullptr); });
  EXPECT_EQ(m.ShowLyricSearchDialog(nullptr, list, 1), 0);
  notice.join();
  EXPECT_EQ(told, Res(5241));
  // Unknown entries.
  EXPECT_EQ(m.ShowLyricSearchDialog(nullptr, list, 7), 0);
  // The position is valid but the playlist is not; the line before has it the other way round.
  EXPECT_EQ(m.ShowLyricSearchDialog(nullptr, 9, 0), 0);
}

TEST_F(LyricSearch, LooksAsDesigned) {
  MakeSongs(1);
  for (const char* language : {"English", "Korean"}) {
    SCOPED_TRACE(language);
    // Set before the dialog is built, so that its texts come from the language of this round.
    plat::SetResourceHandle(std::string(language) == "Korean" ? dlgtest::Korean() : dlgtest::English());
    QMZ_Dialog_LyricSearch dialog(nullptr);
    dialog.m_strPath = Song(1).c_str();
    dialog.m_strTitle = "Night";
    dialog.m_strArtist = "Ana Blue";
    dialog.m_nDuration = 61;
    RunModal([&] { return dialog.DoModal(); }, [&] { return dialog.GetSafeHwnd(); }, [&](HWND w) {
      Click(w, QMZ_Dialog_LyricSearch::IDC_SEARCH);
      // The picture is compared only once the row and the lyrics are in place; taken earlier it
      // could show a half-filled dialog.
      WaitFor([&] { return Rows(w) == 1; });
      plat::input::Click(RowPoint(::GetDlgItem(w, QMZ_Dialog_LyricSearch::IDC_LIST), 0));
      WaitFor([&] { return !Text(w, QMZ_Dialog_LyricSearch::IDC_VIEW).empty(); });
      // Each language has its own reference picture: LyricSearch_Found and
      // LyricSearch_FoundKorean.
      ExpectGolden(w, std::string("LyricSearch_Found") + (std::string(language) == "Korean" ? "Korean" : ""));
      Click(w, IDCANCEL);
    });
  }
}

// ---- the popup ----

TEST_F(LyricPopup, OnlyMp3LyricsAreShown) {
  MakeSongs(2);
  MakeOtherKinds();
  Import(Song(1), "[00:01.00]first line\n[00:02.00]second line\n");
  ASSERT_TRUE(plat::WriteFileAtomic(P("music/notes.txt"), "text").ok());
  // Ogg and WMA carry what an LRC import would give, beside them; unread.
  ASSERT_TRUE(plat::WriteFileAtomic(P("music/a.lrc"), "[00:01.00]not read\n").ok());
  struct Case {
    std::string path;
    int found;
    const char* lyrics;
  };
  const Case cases[] = {
      {Song(1), 1, "first line\nsecond line"},
      {Song(2), 0, ""},
      {P("music/a.ogg"), 0, ""},
      {P("music/a.wma"), 0, ""},
      {P("music/notes.txt"), 0, ""},
      {P("music/missing.mp3"), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    QMZ_Dialog_LyricPopup popup(nullptr);
    // SetFile must replace this even when it finds nothing, or the popup would show the text of an
    // earlier song.
    popup.m_strLyrics = "left over";
    EXPECT_EQ(popup.SetFile(c.path.c_str()), c.found);
    EXPECT_EQ(std::string(popup.m_strLyrics), c.lyrics);
  }
}

// Runs the opener with two ways of closing and two entries that have nothing to show. In the
// latter the script sees no dialog and the result is 0.
TEST_F(LyricPopup, OpenerShowsTheSongsLyricsAndEnds) {
  MakeSongs(2);
  Import(Song(1), "[00:01.00]first line\n[00:02.00]second line\n");
  QMZ_Manager m;
  const unsigned list = m.InsertPlaylist("songs");
  m.InsertPlaylistItem(list, Song(1).c_str(), nullptr);
  m.InsertPlaylistItem(list, Song(2).c_str(), nullptr);
  struct Case {
    const char* name;
    unsigned position;
    UINT key;  // 0: OK clicked
    // Tells whether lyrics were shown, not how the popup was closed: OK and Esc both give 1.
    int result;
    const char* shown;
  };
  const Case cases[] = {
      {"OK", 0, 0, 1, "song0001.mp3|first line\nsecond line"},
      {"Esc", 0, VK_ESCAPE, 1, "song0001.mp3|first line\nsecond line"},
      {"no lyrics: nothing shown", 1, 0, 0, ""},
      {"unknown position", 5, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string shown;
    std::atomic<bool> done{false};
    std::thread user([&] {
      HWND w = nullptr;
      WaitFor([&] {
        w = ::GetForegroundWindow();
        // The lyrics control identifies the popup. For entries that open nothing, done ends the
        // wait.
        return done || (w && ::IsWindowVisible(w) && ::GetDlgItem(w, QMZ_Dialog_LyricPopup::IDC_LYRICS));
      });
      // Leaves the shown text empty, which is what the cases without a popup expect.
      if (done) return;
      // The window can be visible before its text is set, so the script waits for the text before
      // it reads.
      WaitFor([&] { return !Text(w, QMZ_Dialog_LyricPopup::IDC_LYRICS).empty(); });
      shown = Text(w, QMZ_Dialog_LyricPopup::IDC_NAME) + "|" + Text(w, QMZ_Dialog_LyricPopup::IDC_LYRICS);
      if (c.key)
        Key(c.key);
      else
        Click(w, IDOK);
    });
    EXPECT_EQ(m.ShowLyricDialog(nullptr, list, c.position), c.result);
    // Set as soon as the opener is back, so the join does not wait on a script still looking for a
    // window.
    done = true;
    user.join();
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(LyricPopup, LooksAsDesigned) {
  MakeSongs(1);
  Import(Song(1), "[00:01.00]Lights go by\n[00:02.00]The night train sings\n[00:03.00]And I sing along\n");
  QMZ_Dialog_LyricPopup popup(nullptr);
  // The name is set by hand, as the popup is opened here without the manager's opener.
  popup.m_strName = "song0001.mp3";
  ASSERT_EQ(popup.SetFile(Song(1).c_str()), 1);
  const INT_PTR result = RunModal([&] { return popup.DoModal(); }, [&] { return popup.GetSafeHwnd(); }, [&](HWND w) {
    // Compared while the popup is still open; the click on OK afterwards ends the modal loop.
    ExpectGolden(w, "LyricPopup_Mp3");
    Click(w, IDOK);
  });
  EXPECT_EQ(result, IDOK);
}

}  // namespace
