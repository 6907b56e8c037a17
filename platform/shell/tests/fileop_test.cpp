// The shell's folder operations on a temporary tree: each kind with its
// collisions, links, progress and abort.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plat/file.h"
#include "plat/path.h"
#include "plat/shell.h"
#include "plat/thread.h"

namespace {

using plat::FileOpKind;

class FileOpTest : public testing::Test {
 protected:
  // All paths hang off the temporary folder, so it has to exist first. XDG_DATA_HOME is pointed
  // into it as well, which keeps trashed items in the test's own tree and out of the user's trash.
  void SetUp() override {
    auto dir = plat::UniqueTempFolder("fileop");
    ASSERT_TRUE(dir);
    dir_ = *dir;
    ::setenv("XDG_DATA_HOME", plat::Join(dir_, "data").c_str(), 1);
    src_ = P("src");
    ASSERT_TRUE(plat::CreateFolders(P("src/sub")));
    ASSERT_TRUE(plat::CreateFolders(P("dst")));
    // The sizes matter: 3000 bytes here and 2 in b.ogg make up the 3002 that the progress test
    // expects.
    ASSERT_TRUE(plat::WriteFileAtomic(P("src/a.mp3"), std::string(3000, 'a')));
    ASSERT_TRUE(plat::WriteFileAtomic(P("src/sub/b.ogg"), "bb"));
    // The link is made before its target exists, which symlink allows. It points out of src, so an
    // operation that followed links would reach outside.txt and be noticed.
    ASSERT_EQ(::symlink(P("outside.txt").c_str(), P("src/sub/l").c_str()), 0);
    ASSERT_TRUE(plat::WriteFileAtomic(P("outside.txt"), "keep"));
  }
  // The environment belongs to the whole process, so the variable must not leak into later tests.
  void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }
  std::string P(const std::string& rel) const { return plat::Join(dir_, rel); }
  // lstat looks at the link itself; stat would follow it and report the target's type.
  static bool IsLink(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }

  std::string dir_, src_;
};

TEST_F(FileOpTest, CopyKeepsLinksAsLinksAndNeverOverwrites) {
  ASSERT_TRUE(plat::FileOperation(FileOpKind::Copy, {src_}, P("dst")));
  EXPECT_EQ(*plat::ReadFile(P("dst/src/a.mp3")), std::string(3000, 'a'));
  EXPECT_EQ(*plat::ReadFile(P("dst/src/sub/b.ogg")), "bb");
  EXPECT_TRUE(IsLink(P("dst/src/sub/l")));
  EXPECT_TRUE(plat::FileExists(P("src/a.mp3")));
  // Again: the folder exists.
  auto again = plat::FileOperation(FileOpKind::Copy, {src_}, P("dst"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  plat::FileOpOptions rename;
  rename.rename_on_collision = true;
  // Each source is checked for a collision on its own: dst/src is taken and becomes "src (2)",
  // while a.mp3 is still free and keeps its name. The next copy then finds a.mp3 taken, and the
  // number goes in front of the extension.
  ASSERT_TRUE(plat::FileOperation(FileOpKind::Copy, {src_, P("src/a.mp3")}, P("dst"), rename));
  EXPECT_TRUE(plat::DirectoryExists(P("dst/src (2)/sub")));
  ASSERT_TRUE(plat::FileOperation(FileOpKind::Copy, {P("src/a.mp3")}, P("dst"), rename));
  EXPECT_TRUE(plat::FileExists(P("dst/a.mp3")));
  EXPECT_TRUE(plat::FileExists(P("dst/a (2).mp3")));
  // Into itself.
  auto self = plat::FileOperation(FileOpKind::Copy, {src_}, P("src/sub"));
  // A folder copied into its own sub-folder would keep meeting its own copy, so the request is
  // refused as an invalid parameter.
  ASSERT_FALSE(self);
  EXPECT_EQ(self.error().code, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(FileOpTest, MoveRenameAndDelete) {
  ASSERT_TRUE(plat::FileOperation(FileOpKind::Move, {src_}, P("dst")));
  EXPECT_FALSE(plat::DirectoryExists(src_));
  EXPECT_TRUE(IsLink(P("dst/src/sub/l")));
  // A bare name as the target renames within the item's own folder; the next rename gives a full
  // path instead.
  ASSERT_TRUE(plat::FileOperation(FileOpKind::Rename, {P("dst/src")}, "Albums"));
  EXPECT_TRUE(plat::FileExists(P("dst/Albums/a.mp3")));
  ASSERT_TRUE(plat::WriteFileAtomic(P("dst/x.mp3"), "x"));
  auto taken = plat::FileOperation(FileOpKind::Rename, {P("dst/x.mp3")}, P("dst/Albums/a.mp3"));
  ASSERT_FALSE(taken);
  EXPECT_EQ(*plat::ReadFile(P("dst/Albums/a.mp3")), std::string(3000, 'a')) << "nothing overwritten";
  // Deleting a folder with a link inside leaves the link's target.
  ASSERT_TRUE(plat::FileOperation(FileOpKind::Delete, {P("dst/Albums")}, ""));
  EXPECT_FALSE(plat::DirectoryExists(P("dst/Albums")));
  // The text written in SetUp must still be there, which shows that the link was removed and not
  // what it points to.
  EXPECT_EQ(*plat::ReadFile(P("outside.txt")), "keep");
  // Into the trash.
  plat::FileOpOptions trash;
  // The trash is an option of Delete, not a kind of its own. The item lands in the data folder set
  // up above, and keeps its plain name because nothing there has it yet.
  trash.to_trash = true;
  ASSERT_TRUE(plat::FileOperation(FileOpKind::Delete, {P("dst/x.mp3")}, "", trash));
  EXPECT_TRUE(plat::FileExists(P("data/Trash/files/x.mp3")));
  auto missing = plat::FileOperation(FileOpKind::Delete, {P("dst/none")}, "");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileOpTest, ProgressCountsAndAbortLeavesNoHalfCopy) {
  std::vector<plat::FileOpProgress> seen;
  plat::FileOpOptions watch;
  watch.progress = [&](const plat::FileOpProgress& p) {
    seen.push_back(p);
    return true;
  };
  ASSERT_TRUE(plat::FileOperation(FileOpKind::Copy, {src_}, P("dst"), watch));
  ASSERT_FALSE(seen.empty());
  // The source folder counts as an item, and so does the link, but the link adds no bytes: 3000 +
  // 2 = 3002.
  EXPECT_EQ(seen.back().total_items, 5u);  // src, a.mp3, sub, b.ogg, l
  EXPECT_EQ(seen.back().total_bytes, 3002u);
  EXPECT_EQ(seen.back().done_bytes, 3002u);

  int calls = 0;
  plat::FileOpOptions abort_at_third;
  // The callback returns true on calls 1 and 2 and false on call 3, so the copy is stopped after
  // it has begun.
  abort_at_third.progress = [&](const plat::FileOpProgress&) { return ++calls < 3; };
  ASSERT_TRUE(plat::CreateFolders(P("dst2")));
  auto r = plat::FileOperation(FileOpKind::Copy, {src_}, P("dst2"), abort_at_third);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, static_cast<DWORD>(ERROR_CANCELLED));
  // Even the partly filled src folder has to be gone from the target, while the source stays
  // whole.
  EXPECT_TRUE(plat::ListFolder(P("dst2"))->empty());
  EXPECT_TRUE(plat::FileExists(P("src/a.mp3")));
}

TEST(StartProgram, RunsWithArgumentsInAFolderWithoutAShell) {
  auto dir = plat::UniqueTempFolder("start");
  ASSERT_TRUE(dir);
  const std::string out = plat::Join(*dir, "out.txt");
  // With -c, sh takes the argument after the script as $0. If the arguments were joined and parsed
  // by another shell, the ';' and "$(x)" would be acted on; here they must arrive as plain text.
  // The relative out.txt also proves the working folder.
  auto pid = plat::StartProgram("/bin/sh", {"-c", "pwd > out.txt; printf '%s' \"$0\" >> out.txt", "a;b $(x)"}, *dir);
  ASSERT_TRUE(pid) << pid.error().message;
  const auto end = plat::GetTickCount64() + 10000;
  // StartProgram does not wait for the child, so the test polls for up to ten seconds. The file's
  // existence is not enough: pwd creates it before printf appends the text searched for.
  while (plat::GetTickCount64() < end && !(plat::ReadFile(out) && plat::ReadFile(out)->find("a;b") != std::string::npos))
    plat::Sleep(10);
  EXPECT_EQ(*plat::ReadFile(out), *dir + "\na;b $(x)");
  EXPECT_FALSE(plat::StartProgram(plat::Join(*dir, "missing"), {}));
  EXPECT_FALSE(plat::StartProgram("/bin/true", {}, plat::Join(*dir, "no-folder")));
}

}  // namespace
