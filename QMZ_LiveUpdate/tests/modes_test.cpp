// Start modes from the command line and the autostart entry; the
// single-instance mutex per program file.
#include <gtest/gtest.h>

#include <cstdlib>

#include "autostart.h"
#include "liveupdate_fixture.h"
#include "plat/thread.h"
#include "start.h"

namespace {

using namespace liveupdatetest;

// Points XDG_CONFIG_HOME into the temporary tree, so the autostart entries these tests write and
// delete stay away from the user's own configuration.
class LiveUpdateModes : public TreeFixture {
 protected:
  void SetUp() override {
    TreeFixture::SetUp();
    ::setenv("XDG_CONFIG_HOME", plat::Join(root_, "xdg").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_CONFIG_HOME");
    TreeFixture::TearDown();
  }
  // Writes an entry by hand with any Exec text, for forms that differ from what
  // QMZ_LiveUpdateAutostart::Write produces.
  void WriteEntry(const std::string& exec) {
    ASSERT_TRUE(plat::CreateFolders(QMZ_LiveUpdateAutostart::Folder()));
    ASSERT_TRUE(plat::WriteFileAtomic(QMZ_LiveUpdateAutostart::EntryPath(),
                                      "[Desktop Entry]\nType=Application\nExec=" + exec + "\n"));
  }
};

// The line is compared as a whole and without case: a leading space or a further word gives mode
// 0. "/run" gives 1 here because no autostart entry has been written.
TEST_F(LiveUpdateModes, ReadsTheWholeCommandLine) {
  struct Case {
    const char* line;
    int mode;
  } cases[] = {
      {"", 0},           {"/start", 1},          {"/START", 1},   {"/start now", 0}, {"/continue", 2},
      {"/Continue", 2},  {" /continue", 0},      {"/restart", 0}, {"-start", 0},     {"/run", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(StartModeOf(c.line, program_), c.mode);
  }
  // The program name is left out and the other arguments are joined with a space, so one argument
  // gives an empty line.
  char a0[] = "QMZ_LiveUpdate", a1[] = "/start", a2[] = "now";
  char* argv[] = {a0, a1, a2};
  EXPECT_EQ(CommandLineOf(3, argv), "/start now");
  EXPECT_EQ(CommandLineOf(1, argv), "");
}

TEST_F(LiveUpdateModes, RunContinuesOnlyWhenTheEntryStartsThisProgram) {
  ASSERT_EQ(QMZ_LiveUpdateAutostart::Write(program_), S_OK);
  EXPECT_EQ(StartModeOf("/run", program_), 2);
  EXPECT_EQ(StartModeOf("/RUN", program_), 2);
  EXPECT_EQ(StartModeOf("/run", plat::Join(tree_, "other/QMZ_LiveUpdate")), 1) << "another copy's entry";
  // Same program and same argument as the entry before, but the path has no quotes, and that is
  // enough to lose the match.
  WriteEntry(program_ + " /continue");
  EXPECT_EQ(StartModeOf("/run", program_), 1) << "without the quotes";
  ASSERT_EQ(QMZ_LiveUpdateAutostart::Delete(), S_OK);
  EXPECT_EQ(StartModeOf("/run", program_), 1) << "no entry";
}

TEST_F(LiveUpdateModes, KeepsOneInstancePerProgramFile) {
  const std::string a = InstanceMutexName(plat::Join(tree_, "QMZ_LiveUpdate"));
  const std::string b = InstanceMutexName(plat::Join(tree_, "update/QMZ_LiveUpdate"));
  EXPECT_EQ(a, InstanceMutexName(plat::Join(tree_, "QMZ_LiveUpdate")));
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find('/'), std::string::npos);
  plat::NamedMutex first, second, other;
  ASSERT_TRUE(first.TryAcquire(a));
  EXPECT_FALSE(second.TryAcquire(a));
  // Read straight after the failed TryAcquire, before another call can change the last error.
  EXPECT_EQ(plat::GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(other.TryAcquire(b)) << "the copy in the update folder runs beside the old one";
  // Releasing the first holder must free the name, or a later start of the same file would be shut
  // out.
  first.Release();
  EXPECT_TRUE(second.TryAcquire(a));
}

}  // namespace
