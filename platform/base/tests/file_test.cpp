/*
 * Tests the file functions on real files in a temporary folder that is made afresh for each test.
 * Most of the tests write a file, disturb the write or its surroundings, and then read back the
 * content, the permission bits and the folder listing. Counting the folder's entries is how they
 * notice a temporary file that was not cleaned up. Several run a table of cases in one folder, so
 * they delete the files of the previous case first.
 */
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plat/file.h"
#include "plat/path.h"

namespace {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = plat::UniqueTempFolder("filetest-");
    ASSERT_TRUE(d) << d.error().message;
    dir = *d;
  }
  // A test may have taken write permission from the folder, and without it the entries inside
  // couldn't be deleted.
  void TearDown() override {
    ::chmod(dir.c_str(), 0700);
    (void)plat::DeleteFolderTree(dir);
  }
  std::string P(const char* name) const { return plat::Join(dir, name); }
  std::string dir;
};

TEST_F(FileTest, AtomicWriteReplacesContent) {
  const std::string f = P("user.dat");
  ASSERT_TRUE(plat::WriteFileAtomic(f, "old"));
  ASSERT_TRUE(plat::WriteFileAtomic(f, "new content"));
  EXPECT_EQ(*plat::ReadFile(f), "new content");
  auto left = plat::ListFolder(dir, "*");
  ASSERT_TRUE(left);
  EXPECT_EQ(left->size(), 1u) << "no temporary file is left behind";
}

// Leaving the scope destroys the AtomicFile without a commit, which must discard "half" and its
// temporary file.
TEST_F(FileTest, AbandonedWriteLeavesTheOldFile) {
  const std::string f = P("keep.txt");
  ASSERT_TRUE(plat::WriteFileAtomic(f, "precious"));
  {
    plat::AtomicFile out;
    ASSERT_TRUE(out.Open(f));
    ASSERT_TRUE(out.Write("half"));
  }  // no Commit
  EXPECT_EQ(*plat::ReadFile(f), "precious");
  EXPECT_EQ(plat::ListFolder(dir)->size(), 1u);
}

// A write that fails part-way (the file-size limit stands in for a full disk,
// and works for root too) must leave the old file whole.
TEST_F(FileTest, FailedWriteLeavesTheOldFileIntact) {
  const std::string f = P("library.dat");
  ASSERT_TRUE(plat::WriteFileAtomic(f, "old library"));
  // The size limit can't simply be undone for the test program, so it is set in a child process
  // that ends straight after the write.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Going over the limit raises SIGXFSZ, which would kill the child. When it is ignored, the
    // write fails with an error instead.
    signal(SIGXFSZ, SIG_IGN);
    // 5000 bytes against a limit of 100 makes the write fail after it has begun.
    rlimit lim{100, 100};
    setrlimit(RLIMIT_FSIZE, &lim);
    const std::string big(5000, 'x');
    auto s = plat::WriteFileAtomic(f, big);
    // _exit keeps the child from running the rest of the test program. Status 0 means that the
    // write reported its failure.
    _exit(s ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write must be reported";
  EXPECT_EQ(*plat::ReadFile(f), "old library");
  EXPECT_EQ(plat::ListFolder(dir)->size(), 1u);
}

TEST_F(FileTest, ReadOnlyFolderRefusesAndKeepsTheFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const std::string f = P("x.ini");
  ASSERT_TRUE(plat::WriteFileAtomic(f, "a=1"));
  ::chmod(dir.c_str(), 0500);
  // The file itself is still writable; it is the folder that refuses. Replacing a file atomically
  // needs a new entry beside it, which mode 0500 forbids.
  auto s = plat::WriteFileAtomic(f, "a=2");
  EXPECT_FALSE(s);
  EXPECT_EQ(s.error().code, ERROR_ACCESS_DENIED);
  EXPECT_EQ(*plat::ReadFile(f), "a=1");
}

// The second write puts a new file in the place of the old one, so the 0600 must be carried over
// and not taken from the defaults.
TEST_F(FileTest, CommitKeepsPermissionBits) {
  const std::string f = P("secret");
  ASSERT_TRUE(plat::WriteFileAtomic(f, "1"));
  ::chmod(f.c_str(), 0600);
  ASSERT_TRUE(plat::WriteFileAtomic(f, "2"));
  struct stat st {};
  ::stat(f.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A name as long as the file system allows (here 85 three-byte letters, 255
// bytes) can be replaced like any other: the temporary name beside it must
// fit too.
TEST_F(FileTest, AtomicWriteOfTheLongestName) {
  std::string name;
  for (int i = 0; i < 85; ++i) name += "\xED\x95\x9C";  // U+D55C
  // Checks the premise of the test: 85 letters of 3 bytes make exactly 255.
  ASSERT_EQ(name.size(), 255u);
  const std::string f = P(name.c_str());
  auto first = plat::WriteFileAtomic(f, "old");
  ASSERT_TRUE(first) << first.error().message;
  auto second = plat::WriteFileAtomic(f, "new");
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(*plat::ReadFile(f), "new");
  EXPECT_EQ(plat::ListFolder(dir)->size(), 1u) << "no temporary file is left behind";
}

// A copy gets the source's permission bits, whether the target is new or
// already there: a private file stays private, a program stays runnable.
TEST_F(FileTest, CopyKeepsTheSourcesPermissionBits) {
  const struct {
    mode_t mode;
    bool target_exists;
  } cases[] = {{0600, false}, {0755, false}, {0600, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.mode << (c.target_exists ? " onto an old file" : " to a new file"));
    const std::string from = P("from"), to = P("to");
    (void)plat::DeleteFile(to);
    ASSERT_TRUE(plat::WriteFileAtomic(from, "secret"));
    // The mode is set after the write, because a file left from the previous case would otherwise
    // keep its old bits.
    ASSERT_EQ(::chmod(from.c_str(), c.mode), 0);
    if (c.target_exists) {
      ASSERT_TRUE(plat::WriteFileAtomic(to, "old"));
      ASSERT_EQ(::chmod(to.c_str(), 0644), 0);
    }
    ASSERT_TRUE(plat::CopyFile(from, to, false));
    struct stat st {};
    ASSERT_EQ(::stat(to.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.mode);
    EXPECT_EQ(*plat::ReadFile(to), "secret");
  }
}

TEST_F(FileTest, ListFolderWithWindowsPatterns) {
  for (const char* n : {"a.mp3", "B.MP3", "c.ogg", "noext", "Track01.cda", "Track10.cda"}) {
    ASSERT_TRUE(plat::WriteFileAtomic(P(n), "x"));
  }
  ASSERT_TRUE(plat::CreateFolders(P("sub/deeper")));
  // Joins the names in the order listed and marks folders with a slash, so one comparison checks
  // the matches, their order and their kind.
  auto names = [&](const char* pat) {
    std::string s;
    auto list = plat::ListFolder(dir, pat);
    for (const auto& fi : *list) s += fi.name + (fi.is_directory() ? "/ " : " ");
    return s;
  };
  // Case is ignored in matching but not in sorting, where "B" comes before "a".
  EXPECT_EQ(names("*.mp3"), "B.MP3 a.mp3 ");
  // The question mark stands for exactly one character: Track01 fits, while Track10 has a 0 where
  // the pattern wants a 1.
  EXPECT_EQ(names("Track?1.cda"), "Track01.cda ");
  // As on Windows, this pattern also matches names without a dot, here "noext" and "sub". The
  // nested folder "deeper" is not listed.
  EXPECT_EQ(names("*.*"), "B.MP3 Track01.cda Track10.cda a.mp3 c.ogg noext sub/ ");
  EXPECT_FALSE(plat::ListFolder(P("missing")));
}

TEST_F(FileTest, CopyMoveDeleteAndSizes) {
  const std::string a = P("a.bin"), b = P("b.bin"), c = P("c.bin");
  std::string data(70000, '\0');
  // Multiplying by 7 runs through all 256 byte values, NUL included, so a copy that treated the
  // data as text would show up.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(plat::WriteFileAtomic(a, data));
  ASSERT_TRUE(plat::CopyFile(a, b, true));
  EXPECT_EQ(*plat::ReadFile(b), data);
  // With true as the last argument, an existing target makes the copy fail.
  auto again = plat::CopyFile(a, b, true);
  EXPECT_FALSE(again);
  EXPECT_EQ(again.error().code, ERROR_FILE_EXISTS);
  EXPECT_FALSE(plat::CopyFile(a, a, false)) << "copying a file onto itself would empty it";
  EXPECT_EQ(*plat::ReadFile(a), data);
  ASSERT_TRUE(plat::MoveFile(b, c, false));
  EXPECT_FALSE(plat::FileExists(b));
  EXPECT_EQ(*plat::FileSize(c), 70000u);
  EXPECT_TRUE(plat::SameFile(c, plat::Join(dir, "./c.bin")));
  EXPECT_FALSE(plat::SameFile(a, c));
  ASSERT_TRUE(plat::DeleteFile(c));
  EXPECT_EQ(plat::GetFileAttributes(c), plat::INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(plat::GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(plat::GetFileAttributes(dir) & plat::FILE_ATTRIBUTE_DIRECTORY);
  ::chmod(a.c_str(), 0444);
  // The attribute must follow the permission bits and not whether this user could write, since
  // root can write to a 0444 file.
  EXPECT_TRUE(plat::GetFileAttributes(a) & plat::FILE_ATTRIBUTE_READONLY) << "whoever asks";
  ::chmod(a.c_str(), 0644);
  EXPECT_FALSE(plat::GetFileAttributes(a) & plat::FILE_ATTRIBUTE_READONLY);
}

TEST_F(FileTest, UniqueTempFilesDoNotCollide) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto t = plat::UniqueTempFile(dir, "rip");
    ASSERT_TRUE(t);
    EXPECT_TRUE(seen.insert(*t).second);
    // The file already exists when its name is returned, which keeps the name from being handed
    // out again.
    EXPECT_TRUE(plat::FileExists(*t));
  }
  {
    // The guard deletes the file when the scope ends.
    plat::TempFileGuard g(*seen.begin());
  }
  EXPECT_FALSE(plat::FileExists(*seen.begin()));
}

// A save through a symbolic link (a library or music folder kept on another
// disk) replaces the file the link names and leaves the link a link.
TEST_F(FileTest, SaveThroughALinkReplacesTheLinkedFile) {
  ASSERT_TRUE(plat::CreateFolders(P("elsewhere")));
  // In each case a write to "link" must end up in the file named by real. The last case goes
  // through two links, from "link" to "hop" to "elsewhere/final.dat".
  const struct {
    const char* what;
    const char* link_text;  // what the link says, relative to the test folder or absolute
    bool absolute;
    const char* real;       // the file written, relative to the test folder
    bool real_exists;
  } cases[] = {
      {"relative link to a file beside it", "data.bin", false, "data.bin", true},
      {"absolute link to another folder", "elsewhere/user.dat", true, "elsewhere/user.dat", true},
      {"link to a file not yet there", "elsewhere/new.dat", false, "elsewhere/new.dat", false},
      {"link to a link", "hop", false, "elsewhere/final.dat", true},
  };
  // Made once, outside the loop, because the loop deletes only "link" and the real file.
  ASSERT_EQ(::symlink("elsewhere/final.dat", P("hop").c_str()), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string link = P("link"), real = P(c.real);
    (void)plat::DeleteFile(link);
    (void)plat::DeleteFile(real);
    if (c.real_exists) {
      ASSERT_TRUE(plat::WriteFileAtomic(real, "old"));
      // 0640 differs from what the common umask 022 gives a new file, so kept permissions can be
      // told from default ones.
      ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    }
    // A relative link is resolved from the folder that holds it, here the test folder, so its text
    // can be used as it stands.
    const std::string text = c.absolute ? P(c.link_text) : c.link_text;
    ASSERT_EQ(::symlink(text.c_str(), link.c_str()), 0);

    auto saved = plat::WriteFileAtomic(link, "new");
    ASSERT_TRUE(saved) << saved.error().message;

    struct stat st {};
    // lstat looks at the link itself, whereas the stat further down follows it to the real file.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    // readlink writes no terminator; the zeroed buffer and the byte held back provide one.
    char buf[512] = {};
    ASSERT_GT(::readlink(link.c_str(), buf, sizeof buf - 1), 0);
    EXPECT_EQ(std::string(buf), text);
    EXPECT_EQ(*plat::ReadFile(real), "new");
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    if (c.real_exists) {
      EXPECT_EQ(st.st_mode & 0777, 0640u) << "the linked file keeps its permissions";
    }
    // The link and its target can lie in different folders, so both are searched for leftovers.
    for (const char* folder : {".", "elsewhere"}) {
      auto list = plat::ListFolder(P(folder));
      ASSERT_TRUE(list);
      for (const auto& fi : *list) {
        EXPECT_EQ(fi.name.find(".part"), std::string::npos) << "temporary file left: " << fi.path;
      }
    }
  }
}

// A new file gets what the user's umask allows; an existing file keeps its
// own permission bits whatever the umask says.
TEST_F(FileTest, NewFilesFollowTheUmaskOldFilesKeepTheirBits) {
  // The umask can be read only by setting it. It applies to the whole process, so the old value is
  // put back at the end.
  const mode_t saved = ::umask(077);
  const struct {
    mode_t umask;
    mode_t old_mode;  // 0: the file is new
    mode_t expected;
  } cases[] = {{077, 0, 0600}, {022, 0, 0644}, {002, 0, 0664}, {077, 0644, 0644}, {022, 0600, 0600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "umask " << std::oct << c.umask << " old " << c.old_mode);
    const std::string f = P("settings.ini");
    (void)plat::DeleteFile(f);
    if (c.old_mode) {
      ASSERT_TRUE(plat::WriteFileAtomic(f, "old"));
      // Set explicitly, because the umask of the previous case is still in force here.
      ASSERT_EQ(::chmod(f.c_str(), c.old_mode), 0);
    }
    ::umask(c.umask);
    ASSERT_TRUE(plat::WriteFileAtomic(f, "new"));
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.expected);
  }
  ::umask(saved);
}

// "Don't replace" means it at the moment of the write too: a target that
// appears after the check is left as it is, and nothing is left behind.
TEST_F(FileTest, DontReplaceRefusesATargetThatAppearsMeanwhile) {
  const std::string target = P("target.mp3");
  {
    plat::AtomicFile out;
    ASSERT_TRUE(out.Open(target));
    ASSERT_TRUE(out.Write("ours"));
    // Puts another file under the target name between Open and CommitNew, which is the moment
    // under test.
    ASSERT_TRUE(plat::WriteFileAtomic(target, "theirs"));
    // Unlike a plain save, this commit must fail when the name is taken.
    auto s = out.CommitNew();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().code, ERROR_FILE_EXISTS);
  }
  EXPECT_EQ(*plat::ReadFile(target), "theirs");
  EXPECT_EQ(plat::ListFolder(dir)->size(), 1u);

  // A copy from a pipe: the target appears while the copy is being read.
  ASSERT_TRUE(plat::DeleteFile(target));
  const std::string fifo = P("source.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    // Opening a pipe for writing blocks until someone opens it for reading. The target is
    // therefore created only once CopyFile has the source open, and before the copy can reach the
    // end of its input.
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    (void)plat::WriteFileAtomic(target, "theirs");
    (void)!::write(fd, "ours", 4);
    ::close(fd);
  });
  auto copied = plat::CopyFile(fifo, target, true);
  // Joined before the assertions, since a failed ASSERT returns from the test and destroying a
  // running std::thread ends the program.
  writer.join();
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().code, ERROR_FILE_EXISTS);
  EXPECT_EQ(*plat::ReadFile(target), "theirs");
  EXPECT_EQ(plat::ListFolder(dir)->size(), 2u) << "only the pipe and their file";

  // A move never replaces, whether the target is a file or a folder.
  const std::string from = P("from.mp3");
  ASSERT_TRUE(plat::WriteFileAtomic(from, "ours"));
  auto moved = plat::MoveFile(from, target, false);
  ASSERT_FALSE(moved);
  // A refused move reports a different code from a refused copy, which gives ERROR_FILE_EXISTS.
  EXPECT_EQ(moved.error().code, ERROR_ALREADY_EXISTS);
  EXPECT_EQ(*plat::ReadFile(target), "theirs");
  // The source must survive the refusal; the moves below use it again.
  EXPECT_EQ(*plat::ReadFile(from), "ours");
  ASSERT_TRUE(plat::CreateFolders(P("folder")));
  EXPECT_FALSE(plat::MoveFile(from, P("folder"), false));
  EXPECT_TRUE(plat::DirectoryExists(P("folder")));
  // The same source moves to a free name, so the refusals above were due to their targets.
  ASSERT_TRUE(plat::MoveFile(from, P("free.mp3"), false));
  EXPECT_EQ(*plat::ReadFile(P("free.mp3")), "ours");
}

}  // namespace
