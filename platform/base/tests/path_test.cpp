/*
 * Checks how paths are split, joined, normalized and translated between Windows and local forms,
 * and where the data and runtime folders end up. The path functions are mostly compared as plain
 * text in and out. The drive table is shared by the process, so the test that adds a drive also
 * removes it.
 */
#include <gtest/gtest.h>

#include "plat/path.h"

namespace {

// dir keeps its trailing separator and ext its dot, so the four parts put together give the input
// back. The last dot of the name splits it: name.tar.gz gives name.tar and .gz, and .hidden is all
// extension.
TEST(Path, SplitPathLikeTheCRuntime) {
  struct Case {
    const char* in;
    const char* drive;
    const char* dir;
    const char* fname;
    const char* ext;
  } cases[] = {
      {"C:\\Music\\a.b\\song.mp3", "C:", "\\Music\\a.b\\", "song", ".mp3"},
      {"/home/u/My.Folder/track", "", "/home/u/My.Folder/", "track", ""},
      {"name.tar.gz", "", "", "name.tar", ".gz"},
      {"/music/.hidden", "", "/music/", "", ".hidden"},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const auto p = plat::SplitPath(c.in);
    EXPECT_EQ(p.drive, c.drive);
    EXPECT_EQ(p.dir, c.dir);
    EXPECT_EQ(p.fname, c.fname);
    EXPECT_EQ(p.ext, c.ext);
  }
}

TEST(Path, ExtensionIgnoresDotsInFolders) {
  EXPECT_EQ(plat::Extension("/a.mp3/file"), "");
  EXPECT_EQ(plat::Extension("/a/file.OGG"), "OGG");
  EXPECT_EQ(plat::StemName("/a/file.OGG"), "file");
  EXPECT_EQ(plat::FileName("/a/b/"), "b");
  EXPECT_EQ(plat::Parent("/a/b/c"), "/a/b");
  EXPECT_EQ(plat::Parent("/a"), "/");
  EXPECT_EQ(plat::Parent("a"), "");
}

TEST(Path, NormalizeAndJoin) {
  EXPECT_EQ(plat::Normalize("/a//b/./c/../d"), "/a/b/d");
  // The first .. cancels a; the second has nothing left to cancel and stays, as the path is
  // relative. Under a root, as in the next line, it is dropped.
  EXPECT_EQ(plat::Normalize("a/../../b"), "../b");
  EXPECT_EQ(plat::Normalize("/../x"), "/x");
  EXPECT_EQ(plat::Join("/a/", "b"), "/a/b");
  EXPECT_EQ(plat::Join("/a", "/b"), "/b");
  EXPECT_TRUE(plat::IsAbsolute(plat::Absolute("rel")));
}

TEST(Path, WindowsFormsThroughTheDriveTable) {
  plat::SetDrive('e', "/media/player");
  EXPECT_EQ(plat::FromWindows("E:\\Music\\Track01.mp3").value_or("?"), "/media/player/Music/Track01.mp3");
  EXPECT_EQ(plat::FromWindows("sub\\b.mp3").value_or("?"), "sub/b.mp3");
  EXPECT_FALSE(plat::FromWindows("Q:\\x"));
  EXPECT_FALSE(plat::FromWindows("\\\\server\\share\\x"));
  EXPECT_EQ(plat::ToWindows("/media/player/Music/a.mp3").value_or("?"), "E:\\Music\\a.mp3");
  // The drive's folder has to match as a whole component; playerX only shares its leading
  // characters.
  EXPECT_FALSE(plat::ToWindows("/media/playerX/a.mp3"));
  // As on the drive itself, ".." never climbs above the drive's root: a path
  // from a player's playlist stays on the player.
  EXPECT_EQ(plat::FromWindows("E:\\..\\..\\etc\\passwd").value_or("?"), "/media/player/etc/passwd");
  // The first .. cancels Music, the second stops at the drive's root and the single dot is
  // skipped, which leaves Video/a.mp4.
  EXPECT_EQ(plat::FromWindows("E:\\Music\\..\\..\\Video\\.\\a.mp4").value_or("?"), "/media/player/Video/a.mp4");
  EXPECT_EQ(plat::FromWindows("E:\\").value_or("?"), "/media/player");
  plat::RemoveDrive('E');
  EXPECT_FALSE(plat::FromWindows("E:\\Music"));
}

}  // namespace

#include <sys/stat.h>
#include <cstdlib>
#include "plat/locations.h"
#include "plat/file.h"
#include <unistd.h>

namespace {

TEST(Locations, EnvironmentOverridesAndPrivateRuntimeFolder) {
  const std::string base = plat::TempFolder();
  const std::string data = plat::Join(base, "loc-data-" + std::to_string(::getpid()));
  ::setenv("QMZ_DATA_DIR", data.c_str(), 1);
  EXPECT_EQ(plat::DataFolder(), data);
  EXPECT_TRUE(plat::DirectoryExists(data)) << "the folder is made on first use";
  struct stat st {};
  ASSERT_EQ(::stat(plat::RuntimeFolder().c_str(), &st), 0);
  // 077 masks the group and other bits: mode 0700 gives 0, while 0750 would give 050.
  EXPECT_EQ(st.st_mode & 077, 0u) << "nobody else may enter the runtime folder";
  (void)plat::DeleteFolderTree(data);
}

}  // namespace
