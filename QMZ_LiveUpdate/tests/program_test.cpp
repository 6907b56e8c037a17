// The live-update program itself, run as a process from a temporary install
// tree on the headless display: a whole update of a stand-in main program,
// and a hand-over to a newer copy of the program, which carries on from the
// update folder with "/continue".
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <sstream>

#include "autostart.h"
#include "liveupdate_fixture.h"
#include "plat/loopback_server.h"
#include "plat/thread.h"
#include "processes.h"

namespace {

using namespace liveupdatetest;
using plat::net::testing::LoopbackServer;
using plat::net::testing::Reply;

// The suite's libraries a program loads, as ldd lists them.
std::vector<std::string> SuiteLibrariesOf(const std::string& program) {
  // Reads lines of the form "name => path (address)" and keeps a library only if it lies in the
  // program's own folder, which leaves the system's libraries out. Lines without the arrow don't
  // match. If ldd can't be started the list is empty.
  std::vector<std::string> libs;
  FILE* p = ::popen(("ldd " + program).c_str(), "r");
  if (!p) return libs;
  std::array<char, 1024> line;
  const std::string folder = plat::Parent(program);
  while (std::fgets(line.data(), line.size(), p)) {
    std::istringstream in(line.data());
    std::string name, arrow, path;
    if (in >> name >> arrow >> path && arrow == "=>" && plat::Normalize(plat::Parent(path)) == folder)
      libs.push_back(plat::Normalize(path));
  }
  ::pclose(p);
  return libs;
}

class LiveUpdateProgram : public TreeFixture {
 protected:
  void SetUp() override {
    TreeFixture::SetUp();
    ASSERT_TRUE(server_.Start());
    bin_ = QMZ_TEST_PROGRAM_DIR;
    program_bytes_ = *plat::ReadFile(plat::Join(bin_, "QMZ_LiveUpdate"));
    // Replaces the stub script that TreeFixture put at the same path.
    Install(plat::Join(bin_, "QMZ_LiveUpdate"), "QMZ_LiveUpdate");
    for (const std::string& lib : SuiteLibrariesOf(plat::Join(bin_, "QMZ_LiveUpdate")))
      Install(lib, plat::FileName(lib));
    for (const char* f : {"strings.txt", "dialogs.txt", "bitmaps.txt"})
      Install(plat::Join(bin_, std::string("QMZ_LiveUpdate_res/") + f), std::string("QMZ_LiveUpdate_res/") + f);
    auto bitmaps = plat::ListFolder(plat::Join(bin_, "QMZ_LiveUpdate_res/bitmaps"));
    ASSERT_TRUE(bitmaps);
    for (const auto& e : *bitmaps) Install(e.path, "QMZ_LiveUpdate_res/bitmaps/" + e.name);
    v1_ = *plat::ReadFile(QMZ_STANDIN_V1);
    v2_ = *plat::ReadFile(QMZ_STANDIN_V2);
    main_ = plat::Join(tree_, "main_program");
    ASSERT_TRUE(plat::WriteFileAtomic(main_, v1_));
    ::chmod(main_.c_str(), 0755);
    report_ = plat::Join(root_, "report.txt");
    xdg_ = plat::Join(root_, "xdg");
  }
  void TearDown() override {
    // The main program is started by the program under test and not by the test, so its pid is
    // known only from the report. This has to come before TreeFixture::TearDown, which deletes the
    // report with the tree.
    for (pid_t pid : ReportedPids()) ::kill(pid, SIGKILL);
    // A copy that took over is not a child of the test either, so it is looked up by its name and
    // its place in the tree.
    for (const auto& p : FindSuiteProcesses("QMZ_LiveUpdate", tree_)) ::kill(p.pid, SIGKILL);
    TreeFixture::TearDown();
  }

  // Copies one file into the tree and creates the folders above it first, so relative may contain
  // subfolders.
  void Install(const std::string& from, const std::string& relative) {
    const std::string to = plat::Join(tree_, relative);
    ASSERT_TRUE(plat::CreateFolders(plat::Parent(to)));
    ASSERT_TRUE(plat::CopyFile(from, to, false)) << from;
  }
  // A file of the release: served, and listed as an item.
  ItemSpec Released(const std::string& relative, const std::string& content) {
    server_.Serve("/files/" + relative, Reply::Text(content));
    std::string folder = "%TARGETDIR%";
    if (relative.find('/') != std::string::npos) {
      std::string sub = plat::Parent(relative);
      // The list writes folders with backslashes: "QMZ_LiveUpdate_res/strings.txt" gets the target
      // folder %TARGETDIR%\QMZ_LiveUpdate_res, while a file at the top gets plain %TARGETDIR%.
      std::replace(sub.begin(), sub.end(), '/', '\\');
      folder += "\\" + sub;
    }
    return ItemSpec()
        .Name(relative)
        .File(plat::FileName(relative))
        .Folder(folder)
        .Url(server_.Url("/files/" + relative))
        .Content(content);
  }
  void Publish(const std::string& name, const std::vector<ItemSpec>& items) {
    // One string is both served and signed, so list and signature can't drift apart. Publishing
    // the same name again has to go through here as well.
    const std::string text = ListText(items, "1.0");
    server_.Serve("/lu/" + name, Reply::Text(text));
    server_.Serve("/lu/" + name + ".sig", Reply::Text(Sign(text)));
  }
  // Runs the installed program with its arguments, on the headless display;
  // its exit status, or -1 when it did not end within ms.
  int Run(const std::vector<std::string>& args, DWORD ms = 60000) {
    ::setenv("QMZ_DISPLAY", "headless", 1);
    ::setenv("QMZ_PROGRAM_DIR", tree_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", xdg_.c_str(), 1);
    ::setenv("QMZ_STANDIN_REPORT", report_.c_str(), 1);
    // The child takes over the environment set just above. The lines that follow put the test
    // process back to its usual state, so later code here doesn't work on the installed tree by
    // mistake.
    auto pid = StartProgram(program_, args, false);
    ::setenv("QMZ_PROGRAM_DIR", QMZ_TEST_PROGRAM_DIR, 1);
    for (const char* name : {"QMZ_DISPLAY", "XDG_CONFIG_HOME", "QMZ_STANDIN_REPORT"}) ::unsetenv(name);
    EXPECT_TRUE(pid);
    if (!pid) return -1;
    const std::uint64_t end = plat::GetTickCount64() + ms;
    int status = 0;
    // With WNOHANG, waitpid returns 0 as long as the child is running, which lets the loop watch
    // the clock. A child that runs out of time is killed and then waited for, so no zombie is left
    // behind.
    while (::waitpid(*pid, &status, WNOHANG) == 0) {
      if (plat::GetTickCount64() > end) {
        ::kill(*pid, SIGKILL);
        ::waitpid(*pid, &status, 0);
        return -1;
      }
      plat::Sleep(20);
    }
    // An end by a signal has no exit status and gives -1, the same as running out of time.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // A report that doesn't exist yet gives no lines, so callers can poll this while the main
  // program is still starting.
  std::vector<std::string> ReportLines() {
    std::vector<std::string> lines;
    if (auto text = plat::ReadFile(report_)) {
      std::istringstream in(*text);
      for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    return lines;
  }
  std::vector<pid_t> ReportedPids() {
    std::vector<pid_t> pids;
    for (const std::string& l : ReportLines()) {
      std::istringstream in(l);
      std::string version;
      long pid = 0;
      if (in >> version >> pid) pids.push_back(static_cast<pid_t>(pid));
    }
    return pids;
  }
  // The condition is tested before the clock, so one that already holds succeeds even with a limit
  // of 0.
  bool WaitFor(const std::function<bool()>& done, DWORD ms = 60000) {
    const std::uint64_t end = plat::GetTickCount64() + ms;
    while (!done()) {
      if (plat::GetTickCount64() > end) return false;
      plat::Sleep(50);
    }
    return true;
  }
  // Built from xdg_ by hand, because XDG_CONFIG_HOME is set only while Run starts the child and
  // the test process itself would look elsewhere.
  std::string Autostart() const { return plat::Join(xdg_, "autostart/QMZUpdateStart.desktop"); }

  LoopbackServer server_;
  std::string bin_, program_bytes_, v1_, v2_, main_, report_, xdg_;
};

TEST_F(LiveUpdateProgram, UpdatesAndStartsTheMainProgram) {
  WriteConfig(server_.Url("/lu/required.lst"), server_.Url("/lu/update.lst"));
  Publish("required.lst", {});
  Publish("update.lst", {Released("main_program", v2_).Compatible("2.0.0.0")});
  ASSERT_EQ(Run({}), 0);
  // The main program outlives the updater that starts it and writes its report on its own time, so
  // the line may come after Run has returned.
  ASSERT_TRUE(WaitFor([&] { return !ReportLines().empty(); }, 5000));
  EXPECT_EQ(ReportLines()[0].substr(0, 8), "2.0.0.0 ") << ReportLines()[0];
  EXPECT_EQ(*plat::ReadFile(main_), v2_);
  EXPECT_FALSE(plat::FileExists(Autostart()));
  // The update folder and the autostart entry serve only the run itself, and a finished update
  // leaves neither behind.
  EXPECT_FALSE(plat::DirectoryExists(Update()));
}

TEST_F(LiveUpdateProgram, HandsOverToANewCopyThatCarriesOnWithContinue) {
  // The new copy differs from the installed one by its version stamp.
  std::string newer = program_bytes_;
  const std::string stamp = "QMZ-FILE-VERSION 2.0.0.0";
  const std::size_t at = newer.find(stamp);
  ASSERT_NE(at, std::string::npos);
  // Both stamps are 24 characters long, so no other byte of the program file moves and the changed
  // copy still runs.
  newer.replace(at, stamp.size(), "QMZ-FILE-VERSION 2.0.0.1");

  WriteConfig(server_.Url("/lu/required.lst"), server_.Url("/lu/update.lst"));
  const std::string inf = *plat::ReadFile(plat::Join(tree_, kConfigFileName));
  // The new copy runs from the update folder: the list delivers what it
  // loads from there, as dependants of the program's own item.
  std::vector<ItemSpec> items = {Released("QMZ_LiveUpdate", newer).Compatible("2.0.0.1")};
  // The Dependency line ties a file to the program's own item. Contents come from the files
  // already installed, so the new copy finds the same set beside it.
  auto dependant = [&](const std::string& relative, const std::string& content) {
    items.push_back(Released(relative, content).Extra("Dependency = QMZ_LiveUpdate\n"));
  };
  for (const std::string& lib : SuiteLibrariesOf(plat::Join(bin_, "QMZ_LiveUpdate")))
    dependant(plat::FileName(lib), *plat::ReadFile(lib));
  dependant(kConfigFileName, inf);
  dependant(kPublicKeyFileName, public_key_);
  for (const char* f : {"strings.txt", "dialogs.txt", "bitmaps.txt"})
    dependant(std::string("QMZ_LiveUpdate_res/") + f, *plat::ReadFile(plat::Join(tree_, std::string("QMZ_LiveUpdate_res/") + f)));
  auto bitmaps = plat::ListFolder(plat::Join(tree_, "QMZ_LiveUpdate_res/bitmaps"));
  ASSERT_TRUE(bitmaps);
  for (const auto& e : *bitmaps) dependant("QMZ_LiveUpdate_res/bitmaps/" + e.name, *plat::ReadFile(e.path));
  // Not a dependant: this is the ordinary work that remains for the new copy once it has taken
  // over.
  items.push_back(Released("main_program", v2_).Compatible("2.0.0.0"));
  Publish("required.lst", {});
  Publish("update.lst", items);

  // Covers only the old copy. The new one is no child of this test and may still be working, so
  // the checks below poll for its results.
  ASSERT_EQ(Run({}), 0) << "the old copy ends after the hand-over";
  // The new copy finishes the run and starts the new main program.
  ASSERT_TRUE(WaitFor([&] { return !ReportLines().empty(); })) << "the main program was never started";
  EXPECT_EQ(ReportLines()[0].substr(0, 8), "2.0.0.0 ") << ReportLines()[0];
  // The files are compared only after every copy in the tree has ended, as a running one could
  // still be moving them or clearing up.
  ASSERT_TRUE(WaitFor([&] { return FindSuiteProcesses("QMZ_LiveUpdate", tree_).empty(); }));
  EXPECT_EQ(*plat::ReadFile(program_), newer) << "the program was replaced by its new copy";
  EXPECT_EQ(*plat::ReadFile(main_), v2_);
  EXPECT_FALSE(plat::FileExists(Autostart()));
  // A second request would mean that the new copy had started over and not gone on with the
  // downloads of the old one.
  EXPECT_EQ(server_.RequestCount("/files/main_program"), 1)
      << "the new copy found the downloads in place (it ran with /continue from the update folder)";
  EXPECT_EQ(server_.RequestCount("/files/QMZ_LiveUpdate"), 1);
  // The new copy runs inside the update folder; had it taken that folder for its install tree, it
  // would have made another update folder in it.
  EXPECT_FALSE(plat::DirectoryExists(plat::Join(Update(), "update")));
  struct stat st {};
  ASSERT_EQ(::stat(program_.c_str(), &st), 0);
  // The download carries no file mode, so the replaced program has to be given its execute bits or
  // it could not be started again.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(LiveUpdateProgram, AnotherStartOfTheSameFileEndsAtOnce) {
  // A first copy stays in its question; a second start of the same file
  // ends silently at once.
  // Internet Explorer is never installed here, so the required item asks.
  WriteConfig(server_.Url("/lu/required.lst"), server_.Url("/lu/update.lst"));
  // The item asks for version 6.0 of a component that is absent, so the first copy opens a
  // question and stays there, which keeps it alive for the rest of the test.
  Publish("required.lst", {Released("ie.dat", "x").Compatible("6.0").Extra("ModuleIndex = 1\n")});
  Publish("update.lst", {});
  ::setenv("QMZ_DISPLAY", "headless", 1);
  ::setenv("QMZ_PROGRAM_DIR", tree_.c_str(), 1);
  // Started directly, because Run would wait for an end that doesn't come.
  auto first = StartProgram(program_, {}, false);
  ::setenv("QMZ_PROGRAM_DIR", QMZ_TEST_PROGRAM_DIR, 1);
  ::unsetenv("QMZ_DISPLAY");
  ASSERT_TRUE(first);
  // Once the signature of the second list has been asked for, the first copy is well past its
  // start, so the next start does meet a running instance.
  ASSERT_TRUE(WaitFor([&] { return server_.RequestCount("/lu/update.lst.sig") > 0; }, 20000));
  const std::uint64_t start = plat::GetTickCount64();
  EXPECT_EQ(Run({}, 20000), 0);
  // Half of the limit given to Run, so a second copy that hung until it was killed could not pass.
  EXPECT_LT(plat::GetTickCount64() - start, 10000u);
  EXPECT_EQ(server_.RequestCount("/lu/update.lst.sig"), 1) << "the second copy fetched nothing";
  int status = 0;
  // A return value of 0 means that the child has not ended. Without this check the quick end of
  // the second copy would prove nothing, as the first might have been gone by then.
  EXPECT_EQ(::waitpid(*first, &status, WNOHANG), 0) << "the first copy still waits for its answer";
  ::kill(*first, SIGKILL);
  ::waitpid(*first, &status, 0);
}

}  // namespace
