// The tag editor and file properties as they look, against golden images:
// the editor in English and Korean and with candidates listed, and the
// properties of a song in both languages.
#include <gtest/gtest.h>

#include <string>

#include "QMZ_Library/QMZ_Dialog_FileID3Edit.h"
#include "QMZ_Library/QMZ_Dialog_FileProperty.h"
#include "QMZ_Library/QMZ_Library.h"
#include "library_test_util.h"
#include "tag_edit_util.h"

namespace {

using QMZ::Dialog::QMZ_Dialog_FileID3Edit;
using QMZ::Dialog::QMZ_Dialog_FileProperty;
using namespace tagtest;

class Looks : public qmz_test::TempDirTest {
 protected:
  void TearDown() override {
    plat::SetResourceHandle(dlgtest::English());
    TempDirTest::TearDown();
  }
};

TEST_F(Looks, FileID3Edit) {
  const std::string path = P("song.mp3");
  ASSERT_TRUE(MakeSong("mp3-24", path));
  struct Case {
    const char* name;
    HINSTANCE (*language)();
    bool candidates;
  } const cases[] = {{"FileID3Edit_English", &dlgtest::English, false},
                     {"FileID3Edit_Korean", &dlgtest::Korean, false},
                     {"FileID3Edit_Candidates", &dlgtest::English, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::SetResourceHandle(c.language());
    QMZ_Dialog_FileID3Edit dialog;
    ASSERT_EQ(dialog.SetFile(path.c_str()), 1);
    PlayModal(dialog, [&](HWND d) {
      // The list as the pane's answers leave it (its window calls reach the
      // dialog's thread as sent messages).
      if (c.candidates) {
        dialog.ADDItem("01. Artist One / Album One / Title One / 02", 1);
        dialog.ADDItem("02. Artist Two / Album Two / Title Two / 05", 0);
      }
      ::SetFocus(nullptr);
      dlgtest::ExpectGolden(d, c.name);
      Click(d, IDCANCEL);
    });
  }
}

TEST_F(Looks, FileProperty) {
  const std::string path = P("song.mp3");
  ASSERT_TRUE(MakeSong("mp3-23", path));
  struct Case {
    const char* name;
    HINSTANCE (*language)();
  } const cases[] = {{"FileProperty_English", &dlgtest::English}, {"FileProperty_Korean", &dlgtest::Korean}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::SetResourceHandle(c.language());
    QMZ_Dialog_FileProperty dialog;
    ASSERT_EQ(dialog.SetFile(path.c_str()), 1);
    PlayModal(dialog, [&](HWND d) {
      // The temporary folder's name differs from run to run.
      Type(d, QMZ_Dialog_FileProperty::IDC_PATH, "/home/user/Music/song.mp3");
      ::SetFocus(nullptr);
      dlgtest::ExpectGolden(d, c.name);
      Click(d, IDOK);
    });
  }
}

}  // namespace
