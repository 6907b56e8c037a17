// The add dialogs answered by script (the pickers' answers given ahead),
// and each picker as an add dialog opens it, against golden images.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "QMZ_Library/QMZ_Dialog_CommonProgress.h"
#include "QMZ_Library/QMZ_Library.h"
#include "dialog_test_util.h"
#include "golden_util.h"
#include "library_test_util.h"
#include "plat/commdlg.h"
#include "plat/file.h"
#include "plat/path.h"
#include "plat/locations.h"
#include "plat/window_input.h"
#include "playlist_files.h"
#include "png_util.h"

namespace {

using namespace QMZ::Library;
using dlgtest::Res;
using dlgtest::WaitFor;

class AddDialogs : public qmz_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    plat::SetResourceHandle(dlgtest::English());
    plat::ClearPickerAnswers();
    // Songs made by ffmpeg and mutagen, a list file beside them.
    const std::string fixture = std::string(QMZ_TEST_SOURCE_DIR) + "/tools/jobs_fixture.py";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + fixture + " songs '" + P("music") + "' 4").c_str()), 0);
    ASSERT_TRUE(plat::CreateFolders(P("music/inner")).ok());
    ASSERT_TRUE(plat::WriteFileAtomic(P("music/inner/deep.mp3"), ReadAll(Song(1))).ok());
    ASSERT_TRUE(plat::WriteFileAtomic(P("music/LIST.M3U"), "#EXTM3U\nsong0003.mp3\n#EXTINF:1,x\nsong0004.mp3\n").ok());
    ASSERT_TRUE(plat::WriteFileAtomic(P("music/mix.pls"), "[playlist]\nFile1=song0002.mp3\nNumberOfEntries=1\n").ok());
  }
  void TearDown() override {
    plat::ClearPickerAnswers();
    TempDirTest::TearDown();
  }
  std::string Song(int i) const {
    char name[32];
    std::snprintf(name, sizeof name, "song%04d.mp3", i);
    return plat::Join(P("music"), name);
  }
  static std::string ReadAll(const std::string& path) {
    auto bytes = plat::ReadFile(path);
    return bytes.ok() ? *bytes : std::string();
  }
  // The paths of a playlist's entries.
  static std::vector<std::string> Entries(QMZ_Manager& m, unsigned playlist) {
    std::vector<std::string> out;
    for (unsigned e = 0; e < m.m_PlaylistSet[playlist].Count(); ++e)
      out.push_back(m.m_Library[m.m_PlaylistSet[playlist][e].m_nLibraryIndex].m_sPath);
    return out;
  }
};

// The entries a list file holds, as the list readers give them.
std::vector<std::string> ListOf(const std::string& path) {
  std::vector<std::string> out;
  if (plat::Extension(path) == "pls")
    ReadPlsFile(path.c_str(), out);
  else
    ReadM3uFile(path.c_str(), out);
  return out;
}

// Runs an add dialog while the progress dialog, if one comes, closes itself.
template <typename Fn>
unsigned Answered(std::vector<std::string> answer, Fn&& dialog) {
  plat::QueuePickerAnswer(std::move(answer));
  return dialog();
}

TEST_F(AddDialogs, SongsAndAListFileInOnePick) {
  QMZ_Manager m;
  const unsigned result = Answered({Song(1), P("music/LIST.M3U"), Song(2)},
                                   [&] { return m.ShowAddFilesDialog(nullptr, QMZ_NONE); });
  ASSERT_NE(result, QMZ_NONE);
  EXPECT_EQ(m.m_PlaylistSet[result].m_sName, Res(5248));
  std::vector<std::string> expected{Song(1)};
  for (const auto& e : ListOf(P("music/LIST.M3U"))) expected.push_back(e);
  expected.push_back(Song(2));
  ASSERT_EQ(expected.size(), 4u);
  EXPECT_EQ(Entries(m, result), expected);
  // One job read them all.
  EXPECT_EQ(m.m_Library[m.m_PlaylistSet[result][0].m_nLibraryIndex].m_sTitle, "Song 1");
  EXPECT_EQ(m.m_Library[m.m_PlaylistSet[result][3].m_nLibraryIndex].m_sTitle, "Song 2");
}

TEST_F(AddDialogs, AListFileAndAFolderMakePlaylistsNamedAfterThem) {
  QMZ_Manager m;
  const unsigned list = Answered({P("music/mix.pls")}, [&] { return m.ShowAddM3uFileDialog(nullptr, QMZ_NONE); });
  ASSERT_NE(list, QMZ_NONE);
  EXPECT_EQ(m.m_PlaylistSet[list].m_sName, "mix");
  EXPECT_EQ(Entries(m, list), ListOf(P("music/mix.pls")));

  const unsigned folder = Answered({P("music")}, [&] { return m.ShowAddFolderDialog(nullptr, QMZ_NONE); });
  ASSERT_NE(folder, QMZ_NONE);
  EXPECT_EQ(m.m_PlaylistSet[folder].m_sName, "music");
  // The folder's songs, in name order; not its subfolder's.
  EXPECT_EQ(Entries(m, folder), (std::vector<std::string>{Song(1), Song(2), Song(3), Song(4)}));

  // Into a playlist given.
  const unsigned again = Answered({Song(4)}, [&] { return m.ShowAddFilesDialog(nullptr, list); });
  EXPECT_EQ(again, list);
  EXPECT_EQ(Entries(m, list).back(), Song(4));
}

// A cancel, a folder root or a choice without songs: -1, nothing changed
// (no playlist made for it stays).
TEST_F(AddDialogs, CancelAndAFolderRootChangeNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> answer;
    int which;  // 0 files, 1 list file, 2 folder
  };
  const Case cases[] = {
      {"files, cancelled", {}, 0},
      {"list file, cancelled", {}, 1},
      {"folder, cancelled", {}, 2},
      {"folder root", {"/"}, 2},
      {"a folder without songs", {P("music/inner/..")}, 2},
  };
  ASSERT_TRUE(plat::CreateFolders(P("empty")).ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMZ_Manager m;
    const unsigned existing = m.InsertPlaylist("mine");
    m.InsertPlaylistItem(existing, Song(1).c_str(), nullptr);
    const std::string before = qmz_test::Snapshot(m);
    std::vector<std::string> answer = c.answer;
    if (std::string(c.name) == "a folder without songs") answer = {P("empty")};
    const unsigned result = Answered(answer, [&] {
      return c.which == 0 ? m.ShowAddFilesDialog(nullptr, QMZ_NONE)
                          : c.which == 1 ? m.ShowAddM3uFileDialog(nullptr, QMZ_NONE)
                                         : m.ShowAddFolderDialog(nullptr, QMZ_NONE);
    });
    EXPECT_EQ(result, QMZ_NONE);
    EXPECT_EQ(qmz_test::Snapshot(m), before);
  }
}

// ---- each picker as an add dialog opens it ----

using dlgtest::ExpectGolden;

TEST_F(AddDialogs, EachPickerAsTheAddDialogOpensIt) {
  struct Case {
    const char* golden;
    int which;
  };
  const Case cases[] = {{"AddDialogs_Files", 0}, {"AddDialogs_ListFile", 1}, {"AddDialogs_Folder", 2}};
  // A home of a fixed name (the pickers show it), with its music folder,
  // where the folder browser opens.
  const char* savedHome = std::getenv("HOME");
  const std::string home = savedHome ? savedHome : "";
  const std::string fixed = "/tmp/qmz-add-dialogs-home";
  (void)plat::DeleteFolderTree(fixed);
  ASSERT_TRUE(plat::CreateFolders(fixed + "/Music/Albums").ok());
  // A fixed time, which the file pickers show.
  const struct timeval times[2] = {{1704103200, 0}, {1704103200, 0}};
  ASSERT_EQ(::utimes((fixed + "/Music").c_str(), times), 0);
  ::setenv("HOME", fixed.c_str(), 1);
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    QMZ_Manager m;
    std::atomic<bool> done{false};
    std::thread user([&] {
      HWND picker = nullptr;
      WaitFor([&] {
        picker = ::GetForegroundWindow();
        return done || (picker && ::IsWindowVisible(picker));
      });
      if (done) return;
      ExpectGolden(picker, c.golden);
      plat::input::Key(VK_ESCAPE, true);
      plat::input::Key(VK_ESCAPE, false);
    });
    const unsigned result = c.which == 0 ? m.ShowAddFilesDialog(nullptr, QMZ_NONE)
                            : c.which == 1 ? m.ShowAddM3uFileDialog(nullptr, QMZ_NONE)
                                           : m.ShowAddFolderDialog(nullptr, QMZ_NONE);
    done = true;
    user.join();
    EXPECT_EQ(result, QMZ_NONE);
    EXPECT_EQ(m.m_PlaylistSet.Count(), 0u);
  }
  ::setenv("HOME", home.c_str(), 1);
  (void)plat::DeleteFolderTree(fixed);
}

}  // namespace
