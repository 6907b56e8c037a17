// Starting, watching, finding and ending the suite's processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>

#include "liveupdate_fixture.h"
#include "manager.h"
#include "plat/thread.h"
#include "paths.h"
#include "processes.h"

namespace {

using namespace liveupdatetest;

class LiveUpdateProcesses : public TreeFixture {
 protected:
  void SetUp() override {
    TreeFixture::SetUp();
    main_ = plat::Join(tree_, "main_program");
    ASSERT_TRUE(plat::CopyFile(QMZ_STANDIN_V1, main_, false));
    ::chmod(main_.c_str(), 0755);
    report_ = plat::Join(root_, "report.txt");
    ::setenv("QMZ_STANDIN_REPORT", report_.c_str(), 1);
  }
  void TearDown() override {
    for (pid_t pid : started_) ::kill(pid, SIGKILL);
    ::unsetenv("QMZ_STANDIN_REPORT");
    ::unsetenv("QMZ_STANDIN_SLEEP_MS");
    ::unsetenv("QMZ_STANDIN_STATUS");
    ::unsetenv("QMZ_STANDIN_IGNORE_TERM");
    TreeFixture::TearDown();
  }
  pid_t Start(const std::string& path, const char* sleep_ms, bool ignore_term = false) {
    ::setenv("QMZ_STANDIN_SLEEP_MS", sleep_ms, 1);
    if (ignore_term) ::setenv("QMZ_STANDIN_IGNORE_TERM", "1", 1);
    auto pid = StartProgram(path, {"/x"}, false);
    ::unsetenv("QMZ_STANDIN_IGNORE_TERM");
    EXPECT_TRUE(pid);
    if (!pid) return 0;
    started_.push_back(*pid);
    // Wait until it has reported, so it runs its own program file.
    const std::uint64_t end = plat::GetTickCount64() + 5000;
    while (plat::GetTickCount64() < end) {
      auto r = plat::ReadFile(report_);
      if (r && r->find(path) != std::string::npos) break;
      plat::Sleep(10);
    }
    return *pid;
  }
  std::string main_, report_;
  std::vector<pid_t> started_;
};

TEST_F(LiveUpdateProcesses, WatchesWhetherAProgramStarted) {
  ::setenv("QMZ_STANDIN_STATUS", "3", 1);
  auto failing = StartProgram(main_, {}, false);
  ASSERT_TRUE(failing);
  std::string why;
  // A program that ends within the watch time with a status other than 0 did not start well, and
  // the status is named in the reason.
  EXPECT_FALSE(StartedWell(*failing, 3000, &why));
  EXPECT_NE(why.find("status 3"), std::string::npos) << why;
  ::setenv("QMZ_STANDIN_STATUS", "0", 1);
  auto quick = StartProgram(main_, {}, false);
  ASSERT_TRUE(quick);
  EXPECT_TRUE(StartedWell(*quick, 3000, &why)) << "ending at once with 0 is a start";
  ::unsetenv("QMZ_STANDIN_STATUS");
  const pid_t slow = Start(main_, "60000");
  // Still running after the 200 ms watch counts as a good start; the call doesn't wait for the
  // end.
  EXPECT_TRUE(StartedWell(slow, 200, &why));

  auto missing = StartProgram(plat::Join(tree_, "none"), {}, false);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(tree_, "script"), "#!/bin/sh\n"));
  EXPECT_FALSE(StartProgram(plat::Join(tree_, "script"), {}, false)) << "not executable";

  plat::Event stop(false, false);
  int status = 0;
  ::setenv("QMZ_STANDIN_STATUS", "7", 1);
  ::unsetenv("QMZ_STANDIN_SLEEP_MS");
  auto waited = StartProgram(main_, {}, false);
  ASSERT_TRUE(waited);
  EXPECT_EQ(WaitForProgram(*waited, stop, &status), QMZ_LiveUpdateWait::Ended);
  EXPECT_EQ(status, 7);
  stop.Set();
  EXPECT_EQ(WaitForProgram(slow, stop, &status), QMZ_LiveUpdateWait::Stopped);
}

TEST_F(LiveUpdateProcesses, FindsOnlyTheSuitesOwnCopies) {
  // Same file name and same bytes as the one in the tree; only the folder tells the two apart.
  const std::string outside = plat::Join(root_, "main_program");
  ASSERT_TRUE(plat::CopyFile(QMZ_STANDIN_V1, outside, false));
  ::chmod(outside.c_str(), 0755);
  const pid_t inside_pid = Start(main_, "60000");
  Start(outside, "60000");
  // Asked for in capitals to show that the name is matched without case.
  auto found = FindSuiteProcesses("MAIN_PROGRAM", tree_);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].pid, inside_pid);
  EXPECT_EQ(found[0].exe, CanonicalPath(main_));
  EXPECT_TRUE(FindSuiteProcesses("other", tree_).empty());
  EXPECT_TRUE(FindSuiteProcesses("main_program", plat::Join(tree_, "sub")).empty());

  // The result lists the processes that are still running after the time given, so empty means
  // that all of them ended.
  EXPECT_TRUE(AskProcessesToClose(found, 5000).empty()) << "SIGTERM ends it";
  EXPECT_FALSE(IsProcessRunning(found[0]));
}

TEST_F(LiveUpdateProcesses, EndsAStubbornProgramOnlyWhenTheUserAgrees) {
  WriteConfig("r.lst", "u.lst");
  QMZ_LiveUpdateManager m;
  ASSERT_EQ(m.ReadInit(), S_OK);
  m.SetCloseGraceMs(300);
  const pid_t pid = Start(main_, "60000", true);
  const QMZ_LiveUpdateProcess p{pid, CanonicalPath(main_)};

  // No answer is queued, so RecordingUi answers No and the program has to be left running.
  EXPECT_NE(m.CloseRunningPrograms(nullptr), S_OK) << "the user said No";
  ASSERT_EQ(ui_.Questions().size(), 1u);
  EXPECT_NE(ui_.Questions()[0].find("is still running"), std::string::npos);
  EXPECT_TRUE(IsProcessRunning(p));

  ui_.Answer(true);
  EXPECT_EQ(m.CloseMainProgram(nullptr), S_OK);
  EXPECT_FALSE(IsProcessRunning(p));
  // WriteConfig names agent_program, but no such program is ever started here.
  EXPECT_EQ(m.CloseAgentProgram(nullptr), S_OK) << "nothing to close";
}

}  // namespace
