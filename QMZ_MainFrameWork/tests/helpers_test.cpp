// The shell helpers: names, sizes, folder trees, CD track paths and the
// registry value written only into a new key.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "QMZ_ShellHelpers.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"

namespace {

using namespace QMZ::Main;

// Each case checks a helper's return code apart from the text, path or value it produces, because
// the helpers report success in different ways. The tests on the HelperFolders fixture make real
// folders, links and files below a temporary folder of their own and look at the disk afterwards.
// The others work on plain strings or on one registry key, which is deleted first so that a
// repeated run starts the same.
TEST(SanitizeFileName, Table) {
  struct Case {
    const char* in;
    // Mode 0 treats the text as one name, so separators and colons are replaced; mode 1 treats it
    // as a path and keeps the drive colon and the separators. "C:\x?y" becomes "C;_x_y" in mode 0
    // and "C:\x_y" in mode 1.
    int mode;
    const char* out;
    // The result is 0 for the web address, which stays untouched, and 1 for the other rows, even
    // the empty text where nothing changes.
    int result;
  } cases[] = {
      {"a:b?c", 0, "a;b_c", 1},
      {"C:\\x?y", 1, "C:\\x_y", 1},
      {"C:\\x?y", 0, "C;_x_y", 1},
      {"a/b*c|d", 0, "a_b_c_d", 1},
      {"say \"hi\" <now>", 0, "say 'hi' (now)", 1},
      {"", 0, "", 1},
      {"http://host/a?b", 0, "http://host/a?b", 0},
      // A colon right after a three-byte character is still a colon.
      {"한:국", 0, "한;국", 1},
      {"가나다?", 0, "가나다_", 1},
      {"é:/", 1, "é:/", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    // The helper edits its argument in place, so each row works on a copy of the literal.
    std::string text = c.in;
    EXPECT_EQ(SanitizeFileName(text, c.mode), c.result);
    EXPECT_EQ(text, c.out);
  }
}

TEST(FormatMinutesSeconds, MinutesAreNotWrapped) {
  // 3725 seconds are 62 * 60 + 5, and the minutes run past 59 because there is no hours field.
  EXPECT_EQ(FormatMinutesSeconds(3725), "62:05");
  EXPECT_EQ(FormatMinutesSeconds(0), "00:00");
  EXPECT_EQ(FormatMinutesSeconds(59), "00:59");
  EXPECT_EQ(FormatString("%s-%03d", "x", 7), "x-007");
}

class HelperFolders : public testing::Test {
 protected:
  void SetUp() override {
    auto dir = plat::UniqueTempFolder("helpers");
    // A fatal failure here also keeps the test body from running, so no test works with an empty
    // dir_ and paths outside its own folder.
    ASSERT_TRUE(dir);
    dir_ = *dir;
  }
  std::string P(const std::string& rel) { return plat::Join(dir_, rel); }
  std::string dir_;
};

TEST_F(HelperFolders, DeleteFolderTreeFollowsNoLinksAndKeepsTheCurrentFolder) {
  ASSERT_TRUE(plat::CreateFolders(P("tree/ro/deep")));
  ASSERT_TRUE(plat::CreateFolders(P("outside")));
  ASSERT_TRUE(plat::WriteFileAtomic(P("outside/keep.mp3"), "x"));
  ASSERT_TRUE(plat::WriteFileAtomic(P("tree/ro/deep/a.mp3"), "a"));
  // The link inside the tree points to a folder beside it. A delete that walked through the link
  // would take keep.mp3 with it.
  ASSERT_EQ(::symlink(P("outside").c_str(), P("tree/link").c_str()), 0);
  // Without write permission on "ro" an ordinary user cannot remove its entry "deep", so the
  // delete has to cope with read-only folders on the way.
  ASSERT_EQ(::chmod(P("tree/ro").c_str(), 0555), 0);
  char before[4096];
  ASSERT_TRUE(::getcwd(before, sizeof before));
  EXPECT_EQ(DeleteFolderTree(P("tree") + "/"), S_OK);
  EXPECT_FALSE(plat::DirectoryExists(P("tree")));
  EXPECT_TRUE(plat::FileExists(P("outside/keep.mp3")));
  char after[4096];
  ASSERT_TRUE(::getcwd(after, sizeof after));
  EXPECT_STREQ(before, after);
  // Short roots must be refused before anything is removed, and "/a" counts as one too. These are
  // real paths, so take care when changing the guard in DeleteFolderTree: this loop calls it on
  // "/" itself.
  for (const char* root : {"C:", "C:\\", "/", "", "/a"}) {
    SCOPED_TRACE(root);
    EXPECT_EQ(DeleteFolderTree(root), E_FAIL);
  }
}

TEST_F(HelperFolders, FileSizesTellMissingFromEmptyAndPass4GiB) {
  EXPECT_EQ(GetFileSizeByName(P("none")), -1);
  ASSERT_TRUE(plat::WriteFileAtomic(P("empty"), ""));
  EXPECT_EQ(GetFileSizeByName(P("empty")), 0);
  const int fd = ::open(P("big").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // 5 GiB does not fit 32 bits: a size cut to 32 bits would come back as 1 GiB. The LL suffix
  // keeps the shift itself from overflowing an int.
  ASSERT_EQ(::ftruncate(fd, 5LL << 30), 0);  // sparse
  ::close(fd);
  EXPECT_EQ(GetFileSizeByName(P("big")), 5LL << 30);
  EXPECT_EQ(GetFileSizeByName(dir_), -1) << "a folder is no file";
}

TEST_F(HelperFolders, CreatingFolderPaths) {
  // This helper reports success as 0, while CreateFolderPath below reports it as true. The
  // trailing slash must not count as another level.
  EXPECT_EQ(CreateDirectoryRecursive(P("a/b/c/")), 0);
  EXPECT_TRUE(plat::DirectoryExists(P("a/b/c")));
  EXPECT_TRUE(CreateFolderPath(P("x/y/z")));
  EXPECT_TRUE(plat::DirectoryExists(P("x/y/z")));
  // A plain file in the place of a parent folder makes the whole path fail.
  ASSERT_TRUE(plat::WriteFileAtomic(P("file"), ""));
  EXPECT_FALSE(CreateFolderPath(P("file/sub")));
  EXPECT_EQ(GetSpecialFolder(1), plat::ProgramFolder());
  EXPECT_EQ(GetTempFolder(), plat::Join(plat::TempFolder(), "QMZ_Temp"));
  EXPECT_EQ(GetSpecialFolder(7), "");
}

TEST_F(HelperFolders, CdTrackPathsCountTheCdDrivesBefore) {
  // Two image drives: D and E.
  for (const char* d : {"cd1", "cd2"}) {
    ASSERT_TRUE(plat::CreateFolders(P(d)));
    ASSERT_TRUE(plat::WriteFileAtomic(P(std::string(d) + "/01.bin"), std::string(2352 * 4, '\0')));
  }
  ::setenv("QMZ_CD_BACKEND", "image", 1);
  ::setenv("QMZ_CD_IMAGE", (P("cd1") + ":" + P("cd2")).c_str(), 1);
  // The start value -5 is no valid index, so an output left unwritten shows up. Both results count
  // from 0: E: is the second image drive, giving 1, and Track05 gives 4.
  int drive = -5, track = -5;
  EXPECT_EQ(ParseCdTrackPath("E:\\Track05.cda", &drive, &track), S_OK);
  EXPECT_EQ(drive, 1);
  EXPECT_EQ(track, 4);
  EXPECT_EQ(ParseCdTrackPath("d:\\track12.cda", &drive, &track), S_OK);
  EXPECT_EQ(drive, 0);
  EXPECT_EQ(track, 11);
  // C: is not among the image drives, so parsing fails, and the track left at 11 by the call
  // before must be reset to 0.
  EXPECT_EQ(ParseCdTrackPath("C:\\Track01.cda", &drive, &track), E_FAIL);
  EXPECT_EQ(drive, 0);
  EXPECT_EQ(track, 0);
}

TEST(WriteRegistryDwordOnCreate, OnlyIntoANewKey) {
  const char* key = "Software\\Korvel\\Quil Studio Test\\OnCreate";
  plat::RegDeleteTree(HKEY_CURRENT_USER, key);
  EXPECT_EQ(WriteRegistryDwordOnCreate(HKEY_CURRENT_USER, key, "Value", 7), S_OK);
  // The key exists by now, so the call succeeds without writing: 7 stays, and "Other" in the next
  // call is not added either.
  EXPECT_EQ(WriteRegistryDwordOnCreate(HKEY_CURRENT_USER, key, "Value", 9), S_OK);
  EXPECT_EQ(WriteRegistryDwordOnCreate(HKEY_CURRENT_USER, key, "Other", 9), S_OK);
  HKEY k = nullptr;
  ASSERT_EQ(plat::RegOpenKeyEx(HKEY_CURRENT_USER, key, 0, KEY_READ, &k), ERROR_SUCCESS);
  DWORD v = 0, size = sizeof v, type = 0;
  EXPECT_EQ(plat::RegQueryValueEx(k, "Value", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
  EXPECT_EQ(v, 7u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(plat::RegQueryValueEx(k, "Other", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  plat::RegCloseKey(k);
  // A null key name is accepted and reported as success.
  EXPECT_EQ(WriteRegistryDwordOnCreate(HKEY_CURRENT_USER, nullptr, "x", 1), S_OK);
}

}  // namespace
