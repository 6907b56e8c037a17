// File properties, and the manager's openers of the tag editor and file
// properties for one playlist entry, which refresh the entry's item after.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "QMZ_Library/QMZ_Dialog_FileID3Edit.h"
#include "QMZ_Library/QMZ_Dialog_FileProperty.h"
#include "QMZ_Library/QMZ_Library.h"
#include "library_test_util.h"
#include "tag_edit_util.h"

namespace {

using QMZ::Dialog::QMZ_Dialog_FileID3Edit;
using QMZ::Dialog::QMZ_Dialog_FileProperty;
using QMZ::Library::QMZ_Manager;
using QMZ::Library::QMZ_NONE;
using namespace tagtest;
using P = QMZ_Dialog_FileProperty;

class FileProperty : public qmz_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The texts expected below are the English ones, so the resources are chosen before a dialog
    // is built.
    plat::SetResourceHandle(dlgtest::English());
  }
};

// LAME's 128 kbit/s MP3, padded by zero bytes to the size given.
std::string Mp3OfSize(const std::string& path, size_t size) {
  // EXPECT rather than ASSERT, as ASSERT can't be used in a function that returns a value.
  EXPECT_TRUE(tagtest::Run(Py(MediaScript(), {"audio", "mp3-cbr", path})));
  std::string bytes = Bytes(path);
  // The size must be above that of the encoded file, otherwise the resize would cut audio off
  // instead of padding it.
  EXPECT_LT(bytes.size(), size);
  bytes.resize(size, '\0');
  EXPECT_TRUE(plat::WriteFileAtomic(path, bytes).ok());
  return path;
}

TEST_F(FileProperty, ShowsSizeBitRateAndTheRest) {
  // 1572864 is 1.5 x 1048576, hence "1.50 MB" below. The tag is written after the padding, and two
  // decimals leave room for the little it may add.
  const std::string path = Mp3OfSize(P("Some Song.mp3"), 1572864);
  ASSERT_TRUE(tagtest::Run(std::string("id3v2 -t 'The Title' -A 'The Album' ") + qmz_test::ShellQuote(path)));
  struct Case {
    const char* name;
    int button;
    INT_PTR result;
  } const cases[] = {{"OK", IDOK, IDOK}, {"close", IDCANCEL, IDCANCEL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMZ_Dialog_FileProperty dialog;
    ASSERT_EQ(dialog.SetFile(path.c_str()), 1);
    std::map<int, std::string> shown;
    // The controls are read before the click is posted, since they go away with the dialog.
    // Posting lets the script end without waiting for the dialog to handle the button.
    const Played played = PlayModal(dialog, [&](HWND d) {
      for (int id : {P::IDC_NAME, P::IDC_PATH, P::IDC_SIZE, P::IDC_TITLE, P::IDC_ALBUM, P::IDC_CODEC, P::IDC_BITRATE,
                     P::IDC_CHANNELS})
        shown[id] = Text(d, id);
      ::PostMessage(d, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED), 0);
    });
    EXPECT_EQ(played.result, c.result);
    EXPECT_EQ(shown[P::IDC_NAME], "Some Song.mp3");
    EXPECT_EQ(shown[P::IDC_PATH], path);
    EXPECT_EQ(shown[P::IDC_SIZE], "1.50 MB");
    EXPECT_EQ(shown[P::IDC_BITRATE], "128 Kbps");
    EXPECT_EQ(shown[P::IDC_TITLE], "The Title");
    EXPECT_EQ(shown[P::IDC_ALBUM], "The Album");
    // The wording of codec and channels is left open; they just have to show something.
    EXPECT_FALSE(shown[P::IDC_CODEC].empty());
    EXPECT_FALSE(shown[P::IDC_CHANNELS].empty());
  }
}

TEST_F(FileProperty, FileWithoutABitRateOrItemShowsWhatItCan) {
  // A WAVE file has a bit rate; a file of an unknown kind gives no item.
  const std::string other = P("notes.txt");
  ASSERT_TRUE(plat::WriteFileAtomic(other, "text").ok());
  QMZ_Dialog_FileProperty dialog;
  // A result of 0 still leaves the name filled in. The texts are asked of the dialog object here,
  // without opening a window.
  EXPECT_EQ(dialog.SetFile(other.c_str()), 0);
  EXPECT_EQ(dialog.Text(P::IDC_NAME), "notes.txt");
  EXPECT_EQ(dialog.Text(P::IDC_BITRATE), "");
  EXPECT_EQ(dialog.Text(P::IDC_SIZE), "");
}

// ---- the openers ----

class Openers : public FileProperty {};

// Runs the manager's opener three times on one entry and checks that its result and the library
// item agree with what the user did.
TEST_F(Openers, TagEditorWritesAndTheItemIsReadAgain) {
  const std::string path = P("song.mp3");
  ASSERT_TRUE(MakeSong("mp3-23", path));
  QMZ_Manager m;
  const unsigned list = m.InsertPlaylist("tags");
  ASSERT_NE(m.InsertPlaylistItem(list, path.c_str(), nullptr), QMZ_NONE);
  // A reference into the library: the loop adds no items, so it keeps showing the entry's current
  // fields.
  QMZ::Library::QMZ_LibraryItem& item = m.GetLibraryItem(list, 0);
  ASSERT_EQ(item.m_sTitle, "Old Title");
  // The opener creates its dialog itself, so the test has no object to play; the dialog is
  // recognised by its type instead.
  auto isEditor = [](CWnd* w) { return dynamic_cast<QMZ_Dialog_FileID3Edit*>(w) != nullptr; };

  struct Case {
    const char* name;
    std::function<void(HWND)> user;
    int result;
    const char* title;
  } const cases[] = {
      {"cancel", [](HWND d) { Type(d, QMZ_Dialog_FileID3Edit::IDC_TITLE, "Never"); Click(d, IDCANCEL); }, 0,
       "Old Title"},
      {"ok unchanged", [](HWND d) { Click(d, IDOK); }, 0, "Old Title"},
      {"new title", [](HWND d) { Type(d, QMZ_Dialog_FileID3Edit::IDC_TITLE, "New Title"); Click(d, IDOK); }, 1,
       "New Title"},
  };
  // The cases share one file, so their order matters: the two that expect "Old Title" must run
  // before the one that writes a new title.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Played played = PlayCall([&] { return static_cast<INT_PTR>(m.ShowID3EditDialog(nullptr, list, 0)); },
                                   isEditor, c.user);
    // Without this, a dialog that never showed would look like a cancel, as both can give 0.
    EXPECT_TRUE(played.scriptRan);
    EXPECT_EQ(played.result, c.result);
    EXPECT_EQ(item.m_sTitle, c.title);
    EXPECT_EQ(item.m_sTrack, "7");  // as the library reads it, before and after
  }

  // Invalid entries give 0 without a dialog.
  EXPECT_EQ(m.ShowID3EditDialog(nullptr, list, 5), 0);
  // One bad value at a time: an entry past the end, no playlist, and a playlist number that was
  // never handed out.
  EXPECT_EQ(m.ShowID3EditDialog(nullptr, QMZ_NONE, 0), 0);
  EXPECT_EQ(m.ShowPropertyDialog(nullptr, list + 7, 0), 0);
}

// Properties change nothing by themselves, so the opener's result depends on the refresh of the
// item after the dialog closes.
TEST_F(Openers, PropertiesAndAReadThatFailsKeepTheItem) {
  const std::string path = P("song.mp3");
  ASSERT_TRUE(MakeSong("mp3-24", path));
  QMZ_Manager m;
  const unsigned list = m.InsertPlaylist("props");
  ASSERT_NE(m.InsertPlaylistItem(list, path.c_str(), nullptr), QMZ_NONE);
  QMZ::Library::QMZ_LibraryItem& item = m.GetLibraryItem(list, 0);
  const std::string title = item.m_sTitle;
  // An empty title would make the last comparison pass even if the failed read had cleared the
  // item.
  ASSERT_FALSE(title.empty());
  auto isProperties = [](CWnd* w) { return dynamic_cast<QMZ_Dialog_FileProperty*>(w) != nullptr; };
  Played played = PlayCall([&] { return static_cast<INT_PTR>(m.ShowPropertyDialog(nullptr, list, 0)); },
                           isProperties, [](HWND d) { Click(d, IDOK); });
  EXPECT_TRUE(played.scriptRan);
  EXPECT_EQ(played.result, 0);  // nothing changed
  // The file goes away while the dialog shows: the item keeps its fields.
  played = PlayCall([&] { return static_cast<INT_PTR>(m.ShowPropertyDialog(nullptr, list, 0)); }, isProperties,
                    [&](HWND d) {
                      ::unlink(path.c_str());
                      // Clicked after the unlink, so the file is already gone when the opener
                      // reads the item again.
                      Click(d, IDOK);
                    });
  EXPECT_EQ(played.result, 0);
  EXPECT_EQ(item.m_sTitle, title);
}

}  // namespace
