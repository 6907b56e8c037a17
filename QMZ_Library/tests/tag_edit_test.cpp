// The tag editor on songs other programs tagged (the id3v2 tool, mutagen,
// LAME, oggenc, ffmpeg): what it shows, what OK and Cancel end with, and
// that the file afterwards differs from before in exactly what the user
// changed, as mutagen and ffprobe read it back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "QMZ_Library/QMZ_Dialog_FileID3Edit.h"
#include "QMZ_Library/QMZ_Library.h"
#include "library_test_util.h"
#include "tag_edit_util.h"

namespace {

using QMZ::Dialog::QMZ_Dialog_FileID3Edit;
using QMZ::Library::QMZ_Manager;
using namespace tagtest;
using E = QMZ_Dialog_FileID3Edit;

// One kind of test song and the texts the editor should show for it. EdgeCases fills in kind and
// extension alone, since it checks no shown texts.
struct Kind {
  const char* kind;
  const char* ext;
  // What the editor shows for it.
  const char* title;
  const char* artist;
  const char* track;
  const char* genre;
  const char* comment;
};

// The track is expected as a bare "7" although the MP3 tag also holds a total, which comes back
// when a track is written ("9/12" in EdgeCases). Two comments end in blanks on purpose: the editor
// must not trim them.
const Kind kKinds[] = {
    {"mp3-23", "mp3", "Old Title", "The Artist", "7", "Rock", "A comment  "},
    {"mp3-24", "mp3", "옛 제목 Old Title", "아티스트 Artist", "7", "Rock", "Line one\nLine two  "},
    {"ogg", "ogg", "Old Title", "아티스트 Artist", "7", "Rock", "A comment"},
    {"wma", "wma", "Old Title", "The Artist", "7", "Rock", ""},
};

class FileID3Edit : public qmz_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    plat::SetResourceHandle(dlgtest::English());
  }
  // Puts English back, so that a test that switches the resources doesn't pass them on to the next
  // one.
  void TearDown() override {
    plat::SetResourceHandle(dlgtest::English());
    TempDirTest::TearDown();
  }
  // The name depends on the kind alone, so asking twice for one kind in a test makes the song anew
  // at the same path.
  std::string Song(const Kind& k) {
    const std::string path = P(std::string("song-") + k.kind + "." + k.ext);
    EXPECT_TRUE(MakeSong(k.kind, path));
    return path;
  }
};

// The keys of a dump that name the title.
bool IsTitleKey(std::string key) {
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  return key.find("title") != std::string::npos || key.find("tit2") != std::string::npos || key == "id3v1";
}

// One run of the editor: SetFile, the modal run played by script, UpdateFile.
struct EditRun {
  // The starting -1 is neither of the results the tests expect from UpdateFile, 0 (nothing
  // written) and 1 (written).
  int set = 0;
  Played played;
  int updated = -1;
};
// Takes the steps in the order a caller must: load the file, run the dialog, then hand its end
// code to UpdateFile. The parent matters to the candidate tests, where it is the window that gets
// the editor's notifications.
EditRun Edit(const std::string& path, const std::function<void(HWND)>& script, CWnd* parent = nullptr) {
  EditRun run;
  QMZ_Dialog_FileID3Edit dialog(parent);
  run.set = dialog.SetFile(path.c_str());
  run.played = PlayModal(dialog, script);
  // The end code decides about writing: IDCANCEL gives 0, and so does OK without changes (1024),
  // while 1025 lets the changed fields be written.
  run.updated = dialog.UpdateFile(static_cast<int>(run.played.result));
  return run;
}

// The strictest check of an idle OK: not just equal tags but equal bytes, so even a rewrite with
// the same contents would fail.
TEST_F(FileID3Edit, ShowsTheFileAndOkWithoutChangesLeavesItByteForByte) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.kind);
    const std::string path = Song(k);
    const std::string before = Bytes(path);
    std::map<int, std::string> shown;
    const EditRun run = Edit(path, [&](HWND dlg) {
      // Read before the click, since the controls are gone once the dialog ends.
      for (int id : {E::IDC_TITLE, E::IDC_ARTIST, E::IDC_TRACK, E::IDC_GENRE, E::IDC_COMMENT, E::IDC_VERSION})
        shown[id] = Text(dlg, id);
      Click(dlg, IDOK);
    });
    EXPECT_EQ(run.set, 1);
    EXPECT_TRUE(run.played.boxes.empty());
    // 1024 is OK with no change bits; a changed field adds bit 0 (1025), number field 3 alone adds
    // bit 1 (1026).
    EXPECT_EQ(run.played.result, 1024);
    EXPECT_EQ(run.updated, 0);
    EXPECT_EQ(shown[E::IDC_TITLE], k.title);
    EXPECT_EQ(shown[E::IDC_ARTIST], k.artist);
    EXPECT_EQ(shown[E::IDC_TRACK], k.track);
    EXPECT_EQ(shown[E::IDC_GENRE], k.genre);
    // Blanks and line ends of a comment are shown as the file holds them.
    EXPECT_EQ(shown[E::IDC_COMMENT], k.comment);
    // Both MP3 kinds are expected to show the same version line; the other formats leave it empty.
    EXPECT_EQ(shown[E::IDC_VERSION], std::string(k.ext) == "mp3" ? "*  ID3 Tag Version 2.0  " : "");
    // Compared as a bool, because EXPECT_EQ would print both whole files on a failure.
    EXPECT_TRUE(Bytes(path) == before) << "the file changed";
  }
}

// Compares full dumps from before and after, so a tag the editor lost or rewrote on the way is
// found even if no field of the dialog shows it.
TEST_F(FileID3Edit, ChangingOnlyTheTitleChangesOnlyTheTitle) {
  const std::string title = "새 제목 New Title";
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.kind);
    const std::string path = Song(k);
    const Tags before = Dump(path);
    const EditRun run = Edit(path, [&](HWND dlg) {
      Type(dlg, E::IDC_TITLE, "  " + title + " ");  // trimmed
      Click(dlg, IDOK);
    });
    EXPECT_EQ(run.played.result, 1025);
    EXPECT_EQ(run.updated, 1);
    const Tags after = Dump(path);
    const std::vector<std::string> changed = ChangedKeys(before, after);
    // Without a change the loop below has nothing to check and would pass.
    EXPECT_FALSE(changed.empty());
    for (const std::string& key : changed) EXPECT_TRUE(IsTitleKey(key)) << key << " changed: " << Value(before, key)
                                                                         << " -> " << Value(after, key);
    // ffprobe lists Ogg tags with the stream and those of the other formats with the container.
    const std::string where = std::string(k.ext) == "ogg" ? "ffprobe:stream0:title" : "ffprobe:format:title";
    EXPECT_EQ(Value(after, where), title);
    // Writing a tag may move the audio within the file, but it has to decode to the same sound.
    EXPECT_EQ(Value(after, "audio:decoded"), Value(before, "audio:decoded"));
    // An ID3v1 tag stays, with its other fields (bytes 33 to 127 of its 128).
    ASSERT_EQ(after.count("id3v1"), before.count("id3v1"));
    if (before.count("id3v1")) {
      // The dump is in hex, two digits a byte: "TAG" and the 30-byte title take 33 bytes, so the
      // rest starts at digit 66.
      EXPECT_EQ(Value(after, "id3v1").substr(66), Value(before, "id3v1").substr(66));
    }
  }
}

// The Part's edge cases, each on a fresh MP3 (version 2.3 by the id3v2 tool
// unless said otherwise): what the user does, what the dialog ends with,
// and which keys of the dump change to what.
TEST_F(FileID3Edit, EdgeCases) {
  // An empty set of changes asks for an unchanged file, whatever the end code: "track 0 is empty"
  // ends with 1025 and still leaves every byte alone.
  struct Case {
    const char* name;
    const char* kind;
    std::function<void(HWND)> user;
    INT_PTR result;
    std::map<std::string, std::string> changes;  // key -> new value ("" gone); others stay
  };
  const Case cases[] = {
      {"track 007 is 7: nothing changed", "mp3-23", [](HWND d) { Type(d, E::IDC_TRACK, " 007 "); Click(d, IDOK); },
       1024, {}},
      {"track 009 keeps the total", "mp3-23", [](HWND d) { Type(d, E::IDC_TRACK, "009"); Click(d, IDOK); }, 1025,
       {{"ffprobe:format:track", "9/12"}, {"id3:TRCK", "TRCK(encoding=<Encoding.LATIN1: 0>, text=['9/12'])"}}},
      // Emptied, the track is written as 0, which the tag keeps no frame for:
      // the file's own number stays.
      {"track 0 is empty", "mp3-23", [](HWND d) { Type(d, E::IDC_TRACK, "0"); Click(d, IDOK); }, 1025, {}},
      {"comment's trailing blanks count", "mp3-23",
       [](HWND d) { Type(d, E::IDC_COMMENT, "A comment"); Click(d, IDOK); }, 1025,
       {{"ffprobe:format:comment", "A comment"}}},
      {"genre is the trimmed combo text", "mp3-24",
       [](HWND d) { Type(d, E::IDC_GENRE, "  Jazz  "); Click(d, IDOK); }, 1025,
       {{"ffprobe:format:genre", "Jazz"}}},
      {"cancel writes nothing", "mp3-24", [](HWND d) { Type(d, E::IDC_TITLE, "Other"); Click(d, IDCANCEL); },
       IDCANCEL, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Kind and extension are all that Song reads.
    const Kind k{c.kind, "mp3", "", "", "", "", ""};
    const std::string path = Song(k);
    const Tags before = Dump(path);
    const std::string bytes = Bytes(path);
    const EditRun run = Edit(path, c.user);
    EXPECT_EQ(run.played.result, c.result);
    const Tags after = Dump(path);
    // Equal bytes say more than equal dumps, so the dumps aren't compared here.
    if (c.changes.empty()) {
      EXPECT_TRUE(Bytes(path) == bytes) << "the file changed";
      continue;
    }
    std::vector<std::string> changed = ChangedKeys(before, after);
    for (const auto& [key, value] : c.changes) {
      EXPECT_EQ(Value(after, key), value) << key;
    }
    // Besides the named keys only their raw frames and the ID3v1 copy change.
    for (const std::string& key : changed) {
      // rfind with position 0 tests for a prefix. It lets every "id3:" frame through, so the
      // frames that must survive are compared one by one below.
      if (c.changes.count(key) || key.rfind("raw:", 0) == 0 || key == "id3v1" || key.rfind("id3:", 0) == 0) continue;
      ADD_FAILURE() << key << " changed: " << Value(before, key) << " -> " << Value(after, key);
    }
    EXPECT_EQ(Value(after, "audio:decoded"), Value(before, "audio:decoded"));
    // Cover, lyrics and replay gain have no field in these cases, so they show whether frames the
    // user didn't touch are carried over.
    EXPECT_EQ(Value(after, "id3:APIC:cover"), Value(before, "id3:APIC:cover"));
    EXPECT_EQ(Value(after, "id3:USLT::eng"), Value(before, "id3:USLT::eng"));
    EXPECT_EQ(Value(after, "id3:TXXX:REPLAYGAIN_TRACK_GAIN"), Value(before, "id3:TXXX:REPLAYGAIN_TRACK_GAIN"));
  }
}

// Takes write permission from the file in one case and from its folder in the other; either is
// enough for the editor to open without letting the user change anything.
TEST_F(FileID3Edit, ReadOnlyFileOrFolderOpensReadOnly) {
  struct Case {
    const char* name;
    bool folder;
  } const cases[] = {{"read-only file", false}, {"read-only folder", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case, so the permissions set in one don't reach the other.
    ASSERT_TRUE(plat::CreateFolders(P(c.name)).ok());
    const std::string path = plat::Join(P(c.name), "song.mp3");
    ASSERT_TRUE(MakeSong("mp3-24", path));
    const std::string bytes = Bytes(path);
    // Comes after the song is made and its bytes are read, as a read-only folder would refuse the
    // new file. The permissions are restored after the run so that the temporary folder can be
    // removed.
    ASSERT_EQ(::chmod(c.folder ? P(c.name).c_str() : path.c_str(), c.folder ? 0555 : 0444), 0);
    // Each starts as the opposite of what is expected, so a script that didn't run can't pass.
    bool okEnabled = true, titleReadOnly = false, genreEnabled = true;
    const EditRun run = Edit(path, [&](HWND d) {
      okEnabled = ::IsWindowEnabled(::GetDlgItem(d, IDOK));
      genreEnabled = ::IsWindowEnabled(::GetDlgItem(d, E::IDC_GENRE));
      // Edit fields are set read-only through their style, while the genre combo box, which has no
      // such style, is disabled.
      titleReadOnly = (::GetWindowLong(::GetDlgItem(d, E::IDC_TITLE), GWL_STYLE) & ES_READONLY) != 0;
      // Shown by the end code: had this click closed the dialog, the result wouldn't be IDCANCEL.
      Click(d, IDOK);  // does nothing
      Click(d, IDCANCEL);
    });
    ::chmod(c.folder ? P(c.name).c_str() : path.c_str(), c.folder ? 0755 : 0644);
    EXPECT_EQ(run.set, 1);
    // Exactly one message box tells the user why; it is recorded by the run, with its caption
    // taken from the resources.
    ASSERT_EQ(run.played.boxes.size(), 1u);
    EXPECT_EQ(run.played.boxes[0].caption, dlgtest::Res(1206));
    EXPECT_FALSE(run.played.boxes[0].text.empty());
    EXPECT_FALSE(okEnabled);
    EXPECT_FALSE(genreEnabled);
    EXPECT_TRUE(titleReadOnly);
    EXPECT_EQ(run.played.result, IDCANCEL);
    EXPECT_EQ(run.updated, 0);
    EXPECT_TRUE(Bytes(path) == bytes);
  }
}

// Saving must go through a symbolic link: the link stays a link and the song behind it gets the
// title.
TEST_F(FileID3Edit, SongReachedThroughALinkIsWrittenAtItsTarget) {
  ASSERT_TRUE(plat::CreateFolders(P("music")).ok());
  ASSERT_TRUE(plat::CreateFolders(P("links")).ok());
  const std::string target = P("music/song.ogg"), link = P("links/song.ogg");
  ASSERT_TRUE(MakeSong("ogg", target));
  // The target of a relative link is resolved from the link's own folder, here "links", hence the
  // "..".
  ASSERT_EQ(::symlink("../music/song.ogg", link.c_str()), 0);
  const EditRun run = Edit(link, [&](HWND d) {
    Type(d, E::IDC_TITLE, "Linked");
    Click(d, IDOK);
  });
  EXPECT_EQ(run.updated, 1);
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and report a regular file either way.
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
  EXPECT_EQ(Value(Dump(target), "ffprobe:stream0:title"), "Linked");
}

// ---- the CD-database exchange with a stand-in for the contents pane ----

// Answers 4025 as the main program's pane does: 102 fills the candidates,
// 103 fills the fields of the chosen one (field 8 last).
class StandInPane {
 public:
  // Filled by position in the tests, so the order of the members is part of their use. number3
  // comes last with a default so that it can be left out.
  struct Candidate {
    std::string artist, album, title, copyright, year, genre;
    int track;
    std::string number3 = "";  // non-empty: field 7 too (the pane sends none)
  };
  std::vector<Candidate> candidates;
  std::string pathAsked;
  // Remembered from the search, since the later choose message carries just a line number and not
  // the dialog.
  CDialog* dialog = nullptr;
  HWND hwnd = nullptr;

  // The window keeps this object's address, so a pane must stay where it was built for as long as
  // the window lives.
  StandInPane() {
    // A window class can be registered under its name once per process, while several panes are
    // made; the static initialiser runs the registration the first time only.
    static const char* cls = [] {
      WNDCLASSEX wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &StandInPane::Proc;
      wc.lpszClassName = "QmzStandInPane";
      ::RegisterClassEx(&wc);
      return "QmzStandInPane";
    }();
    // Messages sent during creation arrive before the user data is set; Proc then finds a null
    // pointer and leaves them to the default handling.
    hwnd = ::CreateWindowEx(0, cls, "pane", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ::SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~StandInPane() { ::DestroyWindow(hwnd); }

 private:
  // Plays the pane's side of a two-step exchange: a search hands over the dialog and gets the list
  // lines, then a choice by number gets the fields. It runs on the thread that made the window,
  // which is also the one the editor runs on, so the calls back into the dialog are accepted.
  static LRESULT Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<StandInPane*>(::GetWindowLongPtr(h, GWLP_USERDATA));
    if (msg != QMZ::Dialog::WM_QMZ_LIBRARY_NOTIFY || !self) return ::DefWindowProc(h, msg, wp, lp);
    if (wp == QMZ::Dialog::QMZ_NOTIFY_ID3_SEARCH) {
      self->dialog = reinterpret_cast<CDialog*>(lp);
      self->pathAsked = QMZ_Manager::GetFilePath(self->dialog);
      // With no candidates the list still gets a line, so the user sees that the search was
      // answered.
      if (self->candidates.empty()) QMZ_Manager::ID3EditDialog_ADDItem(self->dialog, "No match", 1);
      for (size_t i = 0; i < self->candidates.size(); ++i) {
        const Candidate& c = self->candidates[i];
        char line[512];
        // Lines count from 1, and the track is shown one higher than it is stored: track 7 of the
        // first candidate ends in "/ 08".
        std::snprintf(line, sizeof line, "%02d. %s / %s / %s  / %02d", static_cast<int>(i + 1), c.artist.c_str(),
                      c.album.c_str(), c.title.c_str(), c.track + 1);
        QMZ_Manager::ID3EditDialog_ADDItem(self->dialog, line, i == 0 ? 1 : 0);
      }
      return 0;
    }
    if (wp == QMZ::Dialog::QMZ_NOTIFY_ID3_CHOOSE) {
      const size_t n = static_cast<size_t>(lp);
      // Choices count from 1, so line index 1 arrives as 2 and means candidates[1]. Zero and
      // numbers past the end are ignored; a negative one becomes a huge size_t and is refused too.
      if (n < 1 || n > self->candidates.size()) return 0;
      const Candidate& c = self->candidates[n - 1];
      QMZ_Manager::SetID3EditDialogItem(self->dialog, 1, c.title.c_str());
      QMZ_Manager::SetID3EditDialogItem(self->dialog, 2, c.artist.c_str());
      QMZ_Manager::SetID3EditDialogItem(self->dialog, 3, c.album.c_str());
      QMZ_Manager::SetID3EditDialogItem(self->dialog, 4, c.copyright.c_str());
      // The plain number goes into the field, without the 1 added in the list line.
      QMZ_Manager::SetID3EditDialogItem(self->dialog, 6, std::to_string(c.track).c_str());
      QMZ_Manager::SetID3EditDialogItem(self->dialog, 5, c.year.c_str());
      if (!c.number3.empty()) QMZ_Manager::SetID3EditDialogItem(self->dialog, 7, c.number3.c_str());
      // Has to stay last: setting field 8 is what makes the dialog show the fields set before it.
      QMZ_Manager::SetID3EditDialogItem(self->dialog, 8, c.genre.c_str());
      return 0;
    }
    return 0;
  }
};

// Picks a line, counted from 0, as a click would. LB_SETCURSEL doesn't notify the parent, so
// LBN_SELCHANGE is sent by hand. Both are sent rather than posted, so the fields are already
// filled when this returns.
void Choose(HWND dlg, int line) {
  HWND list = ::GetDlgItem(dlg, E::IDC_CANDIDATES);
  ::SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
  ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(E::IDC_CANDIDATES, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

// Follows the whole exchange: the search button asks the parent pane, the list appears, a choice
// fills the fields and OK writes them to the file.
TEST_F(FileID3Edit, CandidatesFromThePaneFillTheFields) {
  StandInPane pane;
  pane.candidates = {{"Artist One", "Album One", "Title One", "(c) One", "2001", "Pop", 1},
                     {"Artist Two", "Album Two", "Title Two", "(c) Two", "2002", "Jazz", 4}};
  const std::string path = Song(kKinds[0]);
  const Tags before = Dump(path);
  bool listHidden = false, listShown = false;
  int lines = 0;
  std::string titleAfter, trackAfter;
  const EditRun run = Edit(
      path,
      [&](HWND d) {
        // The list stays hidden until a search, so its state is taken before and after the click.
        listHidden = !::IsWindowVisible(::GetDlgItem(d, E::IDC_CANDIDATES));
        Click(d, E::IDC_SEARCH);
        listShown = ::IsWindowVisible(::GetDlgItem(d, E::IDC_CANDIDATES)) != 0;
        lines = static_cast<int>(::SendMessage(::GetDlgItem(d, E::IDC_CANDIDATES), LB_GETCOUNT, 0, 0));
        // Takes the second candidate, so that an index off by one would bring in "Title One".
        Choose(d, 1);
        titleAfter = Text(d, E::IDC_TITLE);
        trackAfter = Text(d, E::IDC_TRACK);
        Click(d, IDOK);
      },
      CWnd::FromHandle(pane.hwnd));
  EXPECT_EQ(pane.pathAsked, path);
  EXPECT_TRUE(listHidden);
  EXPECT_TRUE(listShown);
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(titleAfter, "Title Two");
  EXPECT_EQ(trackAfter, "4");
  EXPECT_EQ(run.played.result, 1025);
  EXPECT_EQ(run.updated, 1);
  const Tags after = Dump(path);
  EXPECT_EQ(Value(after, "ffprobe:format:title"), "Title Two");
  EXPECT_EQ(Value(after, "ffprobe:format:artist"), "Artist Two");
  EXPECT_EQ(Value(after, "ffprobe:format:album"), "Album Two");
  EXPECT_EQ(Value(after, "ffprobe:format:genre"), "Jazz");
  // The candidate gives just the number 4; the total of 12 comes from the file's own tag.
  EXPECT_EQ(Value(after, "ffprobe:format:track"), "4/12");
  EXPECT_EQ(Value(after, "ffprobe:format:copyright"), "(c) Two");
  // What no candidate touches stays.
  for (const char* key : {"ffprobe:format:composer", "ffprobe:format:comment", "id3:APIC:cover", "id3:USLT::eng",
                          "id3:PRIV:example.org: ", "id3:MCDI", "id3:COMM:iTunNORM:eng", "audio:decoded"})
    EXPECT_EQ(Value(after, key), Value(before, key)) << key;
}

// Filling the fields isn't a change in itself: what counts is whether a value differs from the
// file's.
TEST_F(FileID3Edit, ACandidateEqualToTheFieldsWritesNothing) {
  // No written field differs from what the file holds. A
  // number field filled alone sets bit 1, which writes nothing either.
  struct Case {
    const char* name;
    std::string number3;
    INT_PTR result;
  } const cases[] = {{"equal", "", 1024}, {"number field 3 only", "3", 1026}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandInPane pane;
    // Repeats the values the song already has, so each field is set and none differs.
    pane.candidates = {{"The Artist", "The Album", "Old Title", "(c) 2003", "2003", "Rock", 7, c.number3}};
    const std::string path = Song(kKinds[0]);
    const std::string bytes = Bytes(path);
    std::string line, number3;
    const EditRun run = Edit(
        path,
        [&](HWND d) {
          Click(d, E::IDC_SEARCH);
          // LB_GETTEXT is given no buffer size, so the array must hold the whole line; the one
          // expected here has 44 characters.
          char text[256] = {};
          ::SendMessage(::GetDlgItem(d, E::IDC_CANDIDATES), LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
          line = text;
          Choose(d, 0);
          number3 = Text(d, E::IDC_NUMBER3);  // shown by the refresh of field 8
          Click(d, IDOK);
        },
        CWnd::FromHandle(pane.hwnd));
    EXPECT_EQ(line, "01. The Artist / The Album / Old Title  / 08");
    EXPECT_EQ(number3, c.number3);
    EXPECT_EQ(run.played.result, c.result);
    // Holds for 1026 too: the end code reports that something changed, but no field that is
    // written did.
    EXPECT_EQ(run.updated, 0);
    EXPECT_TRUE(Bytes(path) == bytes);
  }
}

TEST_F(FileID3Edit, ForwardingActsOnlyOnAnOpenEditorOnItsThread) {
  // Null, a dialog that is not a tag editor, an editor that never opened.
  CDialog other(QMZ_Dialog_FileID3Edit::IDD);
  QMZ_Dialog_FileID3Edit closed;
  ASSERT_EQ(closed.SetFile(Song(kKinds[0]).c_str()), 1);
  // The casts give the list a single element type; the pointers themselves differ in class.
  for (CDialog* d : {static_cast<CDialog*>(nullptr), &other, static_cast<CDialog*>(&closed)}) {
    EXPECT_EQ(QMZ_Manager::GetFilePath(d), "");
    QMZ_Manager::ID3EditDialog_ADDItem(d, "line", 1);
    EXPECT_EQ(QMZ_Manager::SetID3EditDialogItem(d, 1, "changed"), 0);
  }

  // An open editor, called from another thread, is left alone.
  QMZ_Dialog_FileID3Edit open;
  // Another song than the closed editor's, so the two dialogs don't work on one file.
  ASSERT_EQ(open.SetFile(Song(kKinds[2]).c_str()), 1);
  // Starts as "unset" so that an empty answer can be told from a call that wasn't made.
  std::string fromOther = "unset", title;
  // The script runs on the user's thread while the dialog runs on the test's, so both forwarding
  // calls below come from the wrong thread.
  PlayModal(open, [&](HWND d) {
    fromOther = QMZ_Manager::GetFilePath(&open);
    // Field 8 is the genre and also the one that refreshes the dialog, so an accepted call would
    // be seen at once in the text read next.
    QMZ_Manager::SetID3EditDialogItem(&open, 8, "Changed");
    title = Text(d, E::IDC_GENRE);
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(fromOther, "");
  EXPECT_EQ(title, "Rock");
  // Once it has ended, nothing reaches it.
  EXPECT_EQ(QMZ_Manager::GetFilePath(&open), "");
}

TEST_F(FileID3Edit, TextsOfAnyLengthAndLineEndsRoundTrip) {
  // A comment of 40,000 characters with CR LF and LF line ends, and a Korean
  // title, set by another program; OK without changes keeps them, a change
  // of the title alone writes the Korean text.
  const std::string path = Song(kKinds[1]);
  std::string comment;
  // The two line ends alternate, so a conversion to either form would change the text.
  for (int i = 0; i < 2000; ++i) comment += (i % 2 ? "줄 line\r\n" : "Zeile line\n");
  // Path and comment are passed as arguments, which keeps line ends and Korean text out of the
  // Python source. The old English comments are deleted first so that they don't stand beside the
  // new one; encoding 3 is UTF-8.
  ASSERT_TRUE(tagtest::Run(std::string(qmz_test::kDebianPython) + " -c " +
                  qmz_test::ShellQuote("import sys\nfrom mutagen import id3\nt=id3.ID3(sys.argv[1])\n"
                                       "t.delall('COMM::eng')\nt.add(id3.COMM(encoding=3,lang='eng',desc='',"
                                       "text=sys.argv[2]))\nt.save(sys.argv[1],v2_version=4,v1=2)") +
                  " " + qmz_test::ShellQuote(path) + " " + qmz_test::ShellQuote(comment)));
  // Taken after mutagen's save, which is the state the editor has to preserve.
  const std::string bytes = Bytes(path);
  std::string shown;
  EditRun run = Edit(path, [&](HWND d) {
    shown = Text(d, E::IDC_COMMENT);
    Click(d, IDOK);
  });
  // The lengths come first for a short message; the texts are compared as a bool so that a failure
  // doesn't print them.
  EXPECT_EQ(shown.size(), comment.size());
  EXPECT_TRUE(shown == comment);
  EXPECT_EQ(run.played.result, 1024);
  EXPECT_TRUE(Bytes(path) == bytes);

  // Works on the same file, which the first run has just been shown to leave as it was.
  run = Edit(path, [&](HWND d) {
    Type(d, E::IDC_TITLE, "한국어 제목");
    Click(d, IDOK);
  });
  EXPECT_EQ(run.updated, 1);
  const Tags after = Dump(path);
  EXPECT_EQ(Value(after, "ffprobe:format:title"), "한국어 제목");
}

}  // namespace
