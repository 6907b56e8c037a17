// Putting files in place and taking them back; the autostart entry; the
// update folder's removal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "autostart.h"
#include "install.h"
#include "liveupdate_fixture.h"
#include "paths.h"
#include "plat/locations.h"
#include "processes.h"

namespace {

using namespace liveupdatetest;

// Runs QMZ_LiveUpdateInstall, DeleteFolderTree and the autostart entry on real files below a
// temporary root. Replace puts a source file at its target and keeps the old one aside; Commit
// drops the aside copies, while Rollback or destruction without a commit restores the tree.
// Sources are written beside the tree, so snapshots of tree_ show just what the install did. Links
// that lead out of the tree check that neither writing nor deleting follows them.
class LiveUpdateInstall : public TreeFixture {
 protected:
  // EXPECT is used because ASSERT cannot return from a function that gives back a value.
  std::string Source(const std::string& name, const std::string& content) {
    const std::string path = plat::Join(root_, "src_" + name);
    EXPECT_TRUE(plat::WriteFileAtomic(path, content));
    return path;
  }
  // Masks the file type away and keeps the permission bits. A file that cannot be read by stat
  // gives 0, which matches none of the modes expected below.
  static unsigned Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
  }
};

TEST_F(LiveUpdateInstall, ReplacesKeepsTheOldFileAsideAndCommits) {
  const std::string target = plat::Join(tree_, "lib.so");
  ASSERT_TRUE(plat::WriteFileAtomic(target, "old"));
  QMZ_LiveUpdateInstall install(tree_);
  // Before the commit the target already holds the new content, the old one waits under AsidePath,
  // and the name from NewPath is gone again.
  ASSERT_TRUE(install.Replace(Source("lib", "new"), target));
  EXPECT_EQ(*plat::ReadFile(target), "new");
  EXPECT_EQ(*plat::ReadFile(QMZ_LiveUpdateInstall::AsidePath(target)), "old");
  EXPECT_FALSE(plat::FileExists(QMZ_LiveUpdateInstall::NewPath(target)));
  EXPECT_EQ(Mode(target), 0644u);
  // The folders a and b do not exist yet, so Replace has to make them. There is no old file to
  // keep aside here.
  ASSERT_TRUE(install.Replace(Source("tool", "fresh"), plat::Join(tree_, "a/b/tool.dat")));
  // Targets are listed in the order they were replaced.
  EXPECT_EQ(install.Targets(), (std::vector<std::string>{target, plat::Join(tree_, "a/b/tool.dat")}));
  install.Commit();
  EXPECT_FALSE(install.HasChanges());
  EXPECT_FALSE(plat::FileExists(QMZ_LiveUpdateInstall::AsidePath(target)));
  EXPECT_EQ(*plat::ReadFile(target), "new");
}

TEST_F(LiveUpdateInstall, RollsBackEveryReplacementOfTheRun) {
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(tree_, "one"), "one-old"));
  // A plain file sits where the third replacement needs a folder, which makes that one fail after
  // two have succeeded.
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(tree_, "plugins"), "a file where a folder is wanted"));
  // Taken before any install object exists, so it is the state that both kinds of undoing must
  // reach.
  const auto before = Snapshot(tree_);
  {
    QMZ_LiveUpdateInstall install(tree_);
    ASSERT_TRUE(install.Replace(Source("one", "one-new"), plat::Join(tree_, "one")));
    ASSERT_TRUE(install.Replace(Source("two", "two-new"), plat::Join(tree_, "deep/er/two")));
    auto failed = install.Replace(Source("three", "three"), plat::Join(tree_, "plugins/three"));
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().message.find("is not a folder"), std::string::npos) << failed.error().message;
    // The failed Replace does not undo the earlier ones by itself; the caller rolls back. That
    // restores "one" and removes "two" together with the folders deep and deep/er.
    install.Rollback();
    EXPECT_EQ(Snapshot(tree_), before);
    EXPECT_FALSE(plat::DirectoryExists(plat::Join(tree_, "deep"))) << "folders the run made are gone";
  }
  {
    // An object dropped without a commit puts everything back too.
    QMZ_LiveUpdateInstall install(tree_);
    // The block ends without Commit, so the destructor does the rollback and the snapshot after it
    // must match.
    ASSERT_TRUE(install.Replace(Source("one", "one-new"), plat::Join(tree_, "one")));
  }
  EXPECT_EQ(Snapshot(tree_), before);
}

TEST_F(LiveUpdateInstall, RefusesWritesOutsideTheTreeAndOverFolders) {
  ASSERT_TRUE(plat::CreateFolders(plat::Join(root_, "outside")));
  // The path tree/escape/x starts with the tree's own path but leads to the outside folder, so
  // comparing the text of paths would let it through.
  ASSERT_EQ(::symlink(plat::Join(root_, "outside").c_str(), plat::Join(tree_, "escape").c_str()), 0);
  ASSERT_TRUE(plat::CreateFolders(plat::Join(tree_, "folder")));
  QMZ_LiveUpdateInstall install(tree_);
  struct Case {
    const char* what;
    std::string target;
    const char* reason;
  } cases[] = {
      {"through a link", plat::Join(tree_, "escape/x"), "outside the install tree"},
      {"beside the tree", plat::Join(root_, "x"), "outside the install tree"},
      {"over a folder", plat::Join(tree_, "folder"), "a folder has that name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The source is a good file in every round, so the target alone can cause the refusal.
    auto r = install.Replace(Source("x", "x"), c.target);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find(c.reason), std::string::npos) << r.error().message;
  }
  EXPECT_TRUE(Snapshot(plat::Join(root_, "outside")).empty());
  // A refused Replace leaves nothing to commit or roll back.
  EXPECT_FALSE(install.HasChanges());
}

TEST_F(LiveUpdateInstall, GivesProgramsTheExecuteBit) {
  QMZ_LiveUpdateInstall install(tree_);
  const std::string elf = plat::Join(tree_, "prog");
  ASSERT_TRUE(install.Replace(QMZ_TEST_PROGRAM_FILE, elf));
  EXPECT_EQ(Mode(elf), 0755u);
  EXPECT_TRUE(IsProgramFile(elf));
  // The two bytes MZ under a name with an upper-case extension are enough to get mode 0755.
  ASSERT_TRUE(install.Replace(Source("win", "MZ"), plat::Join(tree_, "setup.EXE")));
  EXPECT_EQ(Mode(plat::Join(tree_, "setup.EXE")), 0755u);
  ASSERT_TRUE(install.Replace(QMZ_TEST_SHARED_LIBRARY, plat::Join(tree_, "lib.so")));
  EXPECT_EQ(Mode(plat::Join(tree_, "lib.so")), 0644u) << "a plain shared library is no program";
  EXPECT_FALSE(IsProgramFile(plat::Join(tree_, "lib.so")));
  // Without the commit the destructor would take the three files back out.
  install.Commit();
}

TEST_F(LiveUpdateInstall, DeletesTheUpdateFolderWithoutFollowingLinks) {
  const std::string outside = plat::Join(root_, "keep");
  ASSERT_TRUE(plat::CreateFolders(outside));
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(outside, "precious"), "data"));
  const std::string update = Update();
  ASSERT_TRUE(plat::CreateFolders(plat::Join(update, "sub")));
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(update, "sub/a"), "a"));
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(update, "b"), "b"));
  // One link points to a folder and the other, inside sub, to a file. Deleting must remove the
  // links themselves: following the first would empty the outside folder.
  ASSERT_EQ(::symlink(outside.c_str(), plat::Join(update, "link").c_str()), 0);
  ASSERT_EQ(::symlink(plat::Join(outside, "precious").c_str(), plat::Join(update, "sub/filelink").c_str()), 0);
  ASSERT_EQ(DeleteFolderTree(update), S_OK);
  EXPECT_FALSE(plat::DirectoryExists(update));
  EXPECT_EQ(*plat::ReadFile(plat::Join(outside, "precious")), "data");

  // A link in place of the folder itself is not a tree to delete.
  ASSERT_EQ(::symlink(outside.c_str(), update.c_str()), 0);
  // The link resolves to a real folder, yet the call fails and the file behind it survives.
  EXPECT_EQ(DeleteFolderTree(update), E_FAIL);
  EXPECT_EQ(*plat::ReadFile(plat::Join(outside, "precious")), "data");
  EXPECT_EQ(DeleteFolderTree("/a"), E_FAIL);
}

// Adds nothing to the base fixture; it gives the autostart test a suite name of its own.
class LiveUpdateAutostart : public TreeFixture {};

TEST_F(LiveUpdateAutostart, WritesReadsAndDeletesTheEntry) {
  ::setenv("XDG_CONFIG_HOME", plat::Join(root_, "xdg").c_str(), 1);
  EXPECT_EQ(QMZ_LiveUpdateAutostart::EntryPath(), plat::Join(root_, "xdg/autostart/QMZUpdateStart.desktop"));
  EXPECT_EQ(QMZ_LiveUpdateAutostart::ReadCommand(), "");
  // The path holds a space, quotes, a dollar sign and a backslash, so each escaping rule is used.
  // The single backslash before x becomes two inside the quotes and four in the file; a quote
  // becomes a backslash and a quote, then two backslashes and a quote.
  const std::string odd = plat::Join(tree_, "My \"Quil\" $Studio\\x/QMZ_LiveUpdate");
  ASSERT_EQ(QMZ_LiveUpdateAutostart::Write(odd), S_OK);
  // Reading has to undo both layers of escaping to get back what CommandFor builds.
  EXPECT_EQ(QMZ_LiveUpdateAutostart::ReadCommand(), QMZ_LiveUpdateAutostart::CommandFor(odd));
  auto text = plat::ReadFile(QMZ_LiveUpdateAutostart::EntryPath());
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("Type=Application\n"), std::string::npos);
  // The desktop-entry rules: \" and \$ and \\ inside the quotes, and every
  // backslash doubled once more in the file.
  EXPECT_NE(text->find("Exec=\"" + tree_ + "/My \\\\\"Quil\\\\\" \\\\$Studio\\\\\\\\x/QMZ_LiveUpdate\" /continue\n"),
            std::string::npos)
      << *text;
  ASSERT_EQ(QMZ_LiveUpdateAutostart::Delete(), S_OK);
  EXPECT_FALSE(plat::FileExists(QMZ_LiveUpdateAutostart::EntryPath()));
  // Deleting an entry that is already gone counts as success, so a caller need not check first.
  EXPECT_EQ(QMZ_LiveUpdateAutostart::Delete(), S_OK);
  ::unsetenv("XDG_CONFIG_HOME");
  // With the variable removed the folder falls back to .config below the home folder. This line
  // just computes the path and writes nothing there.
  EXPECT_EQ(QMZ_LiveUpdateAutostart::Folder(), plat::Join(plat::HomeFolder(), ".config/autostart"));
}

}  // namespace
