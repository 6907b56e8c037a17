// Whole update runs in a temporary install tree against the loopback
// server, driven through the dialog's model on a stand-in window: lists
// fetched and checked, files downloaded and checked, installed, the main
// program (a stand-in reporting its version) started; and every refusal
// and failure leaving the installed files as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "autostart.h"
#include "headless_view.h"
#include "install.h"
#include "liveupdate_fixture.h"
#include "messages.h"
#include "paths.h"
#include "plat/loopback_server.h"
#include "processes.h"

namespace {

using namespace liveupdatetest;
using plat::net::testing::LoopbackServer;
using plat::net::testing::Reply;

constexpr int kIdOk = 1;
// The model ends with this value both after a finished run and when the user answers No.
constexpr int kIdCancel = 2;

class LiveUpdateEndToEnd : public TreeFixture {
 protected:
  void SetUp() override {
    TreeFixture::SetUp();
    // The server must be up before Url is used, since the configuration below is built from its
    // addresses.
    ASSERT_TRUE(server_.Start());
    v1_ = *plat::ReadFile(QMZ_STANDIN_V1);
    v2_ = *plat::ReadFile(QMZ_STANDIN_V2);
    main_ = plat::Join(tree_, "main_program");
    // The file is written first and made executable after, because the updater has to be able to
    // start it.
    ASSERT_TRUE(plat::WriteFileAtomic(main_, v1_));
    ::chmod(main_.c_str(), 0755);
    // Started programs inherit the environment and learn from it where to report.
    report_ = plat::Join(root_, "report.txt");
    ::setenv("QMZ_STANDIN_REPORT", report_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", plat::Join(root_, "xdg").c_str(), 1);
    WriteConfig(server_.Url("/lu/required.lst"), server_.Url("/lu/update.lst"));
    // An empty required list by default, so runs go straight to the update list unless a test
    // publishes another.
    Publish("required.lst", {}, "1.0");
    RouteDownloaderBoxes();
  }
  void TearDown() override {
    for (pid_t pid : ReportedPids()) ::kill(pid, SIGKILL);
    ::unsetenv("QMZ_STANDIN_REPORT");
    ::unsetenv("XDG_CONFIG_HOME");
    TreeFixture::TearDown();
  }

  // Serves a signed list and the files of its items.
  void Publish(const std::string& name, const std::vector<ItemSpec>& items, const std::string& version) {
    // The signature covers exactly the served text. Publishing again under the same name replaces
    // both, which is how a test brings out a newer list.
    const std::string text = ListText(items, version);
    server_.Serve("/lu/" + name, Reply::Text(text));
    server_.Serve("/lu/" + name + ".sig", Reply::Text(Sign(text)));
  }
  // Serves the content and describes it in the item, so the two agree. A test that wants a
  // mismatch serves other bytes under the same path after this call.
  ItemSpec File(const std::string& name, const std::string& content) {
    server_.Serve("/files/" + name, Reply::Text(content));
    return ItemSpec().Name(name).File(name).Url(server_.Url("/files/" + name)).Content(content);
  }
  // Runs the dialog's start in a mode; the view is the caller's.
  void Open(HeadlessView& view, int mode) {
    QMZ_LiveUpdateContext::Get().SetMode(mode);
    view.Model().Manager().SetStartCheckMs(300);
    view.Model().Manager().SetCloseGraceMs(2000);
    ASSERT_EQ(view.Model().Manager().ReadInit(), S_OK);
    view.Open(mode);
  }
  // Gives no lines while the file does not exist yet, so callers can poll it.
  std::vector<std::string> ReportLines() {
    std::vector<std::string> lines;
    auto text = plat::ReadFile(report_);
    if (!text) return lines;
    std::istringstream in(*text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  std::vector<pid_t> ReportedPids() {
    std::vector<pid_t> pids;
    for (const std::string& l : ReportLines()) {
      std::istringstream in(l);
      std::string version;
      long pid = 0;
      // A line that does not hold a version and a number is skipped.
      if (in >> version >> pid) pids.push_back(static_cast<pid_t>(pid));
    }
    return pids;
  }
  // Waits for a started stand-in to report; its version and arguments.
  std::string WaitForReport(std::size_t count = 1) {
    HeadlessView::PumpUntil([&] { return ReportLines().size() >= count; }, 5000);
    auto lines = ReportLines();
    if (lines.size() < count) return "";
    std::istringstream in(lines[count - 1]);
    std::string version, pid, path;
    in >> version >> pid >> path;
    EXPECT_EQ(path, CanonicalPath(main_));
    return version;
  }
  // The installed files: the tree without the update folder and the lists
  // the run fetched.
  std::vector<std::pair<std::string, std::string>> Installed() {
    auto all = Snapshot(tree_);
    // Dropped are paths that begin with "update/" and those containing ".lst", which covers the
    // signatures as well. What is left must be the same before and after a refused run.
    std::erase_if(all, [](const auto& f) {
      return f.first.rfind("update/", 0) == 0 || f.first.find(".lst") != std::string::npos;
    });
    return all;
  }
  // XDG_CONFIG_HOME points into root_ during the test, so the user's own autostart folder is not
  // touched.
  bool Autostart() { return plat::FileExists(QMZ_LiveUpdateAutostart::EntryPath()); }

  LoopbackServer server_;
  std::string v1_, v2_, main_, report_;
};

TEST_F(LiveUpdateEndToEnd, UpdatesTheMainProgramAndStartsTheNewVersion) {
  Publish("update.lst", {File("main_program", v2_).Compatible("2.0.0.0")}, "1.0.0.7");
  HeadlessView view;
  Open(view, qmz_liveupdate_appmode_Normal);
  ASSERT_TRUE(view.RunUntilEnded()) << ui_.AllMessages();
  EXPECT_EQ(view.result_, kIdCancel);
  // States are 0 for the question, 1 for the download and 2 for the setup.
  EXPECT_EQ(view.states_, (std::vector<int>{1, 2})) << "download, then setup; no question";
  EXPECT_EQ(WaitForReport(), "2.0.0.0") << "the new main program was started";
  EXPECT_EQ(*plat::ReadFile(main_), v2_);
  struct stat st {};
  ASSERT_EQ(::stat(main_.c_str(), &st), 0);
  // The new file has to be executable like the one it replaces, or it could not be started.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // The old file is kept aside until the new program has proved that it starts, because it is
  // needed to undo the update.
  EXPECT_FALSE(plat::FileExists(QMZ_LiveUpdateInstall::AsidePath(main_))) << "the old file went once it started";
  EXPECT_FALSE(plat::DirectoryExists(Update()));
  EXPECT_FALSE(Autostart());
  EXPECT_TRUE(ui_.Messages().empty()) << ui_.AllMessages();
  EXPECT_EQ(view.Model().GetText(2), "전체 : 1 of 1");
  EXPECT_EQ(view.Model().GetText(3), "100%");
  EXPECT_EQ(view.progress_[1], 100);
  EXPECT_EQ(view.Model().GetHeaderLine(0), "Quil Studio 라이브 업데이트");
  EXPECT_EQ(view.Model().GetHeaderLine(1), "Quil Studio 파일을 업데이트 중입니다.");

  // Run again: the installed version is current, so nothing happens but
  // the start of the main program.
  HeadlessView again;
  Open(again, qmz_liveupdate_appmode_Normal);
  ASSERT_TRUE(again.RunUntilEnded());
  EXPECT_TRUE(again.states_.empty());
  EXPECT_EQ(WaitForReport(2), "2.0.0.0");
  // Still 1 after two runs: the second one fetched the lists but not the file.
  EXPECT_EQ(server_.RequestCount("/files/main_program"), 1);
}

TEST_F(LiveUpdateEndToEnd, RefusesATamperedFileAndChangesNothing) {
  std::string tampered = v2_;
  // Flips a single bit, so the size is unchanged and only the hash can tell.
  tampered[tampered.size() / 2] ^= 0x20;
  ItemSpec item = File("main_program", v2_).Compatible("2.0.0.0");
  // Comes after File(), which served the good bytes under the same path. The item still describes
  // those good bytes.
  server_.Serve("/files/main_program", Reply::Text(tampered));
  Publish("update.lst", {item}, "1.0");
  const auto before = Installed();
  HeadlessView view;
  Open(view, qmz_liveupdate_appmode_Normal);
  // After this refusal the run does not end by itself, so the test waits for a message instead of
  // RunUntilEnded.
  ASSERT_TRUE(HeadlessView::PumpUntil(
      [&] { return std::count(view.messages_.begin(), view.messages_.end(), 14028u) > 0; }, 20000));
  // The condition is never true, so this just pumps for 300 ms. A setup wrongly started late would
  // show up in the checks below.
  HeadlessView::PumpUntil([] { return false; }, 300);
  EXPECT_FALSE(view.ended_) << "the dialog stays after the refusal";
  EXPECT_EQ(std::count(view.messages_.begin(), view.messages_.end(), CM_QMZ_LIVEUPDATE_SETUP_START), 0);
  const std::string all = ui_.AllMessages();
  EXPECT_NE(all.find("main_program"), std::string::npos) << all;
  EXPECT_NE(all.find("SHA-256"), std::string::npos) << all;
  EXPECT_EQ(Installed(), before);
  EXPECT_FALSE(plat::FileExists(plat::Join(Update(), "main_program")));
  EXPECT_FALSE(Autostart());
  EXPECT_TRUE(ReportLines().empty()) << "nothing was started";
}

// Uses the manager without a dialog, so the check before the installation can be called repeatedly
// on files the test places itself.
TEST_F(LiveUpdateEndToEnd, ChecksEveryFileBeforeAnythingIsWritten) {
  // A file of the right size but other bytes in the update folder (left
  // by an earlier run, or changed since) refuses the whole run.
  Publish("update.lst", {File("a.dat", "alpha"), File("b.dat", "bravo")}, "1.0");
  // ALWAYS leaves versions out of it, so both files count as part of the run.
  WriteConfig(server_.Url("/lu/required.lst"), server_.Url("/lu/update.lst"), "ALWAYS");
  QMZ_LiveUpdateManager m;
  ASSERT_EQ(m.ReadInit(), S_OK);
  ASSERT_EQ(m.ReadConfig(0), S_OK);
  ASSERT_EQ(m.ReadConfig(1), S_OK);
  ASSERT_TRUE(plat::CreateFolders(Update()));
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(Update(), "a.dat"), "alpha"));
  // Five bytes like "bravo", so a check of the size alone would let it through.
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(Update(), "b.dat"), "BRAVO"));
  // a.dat is good, but one bad file fails the whole check, and the single message names that file.
  EXPECT_EQ(m.CheckDownloads(), E_FAIL);
  ASSERT_EQ(ui_.Messages().size(), 1u);
  EXPECT_NE(ui_.Messages()[0].find(plat::Join(Update(), "b.dat")), std::string::npos) << ui_.Messages()[0];
  EXPECT_NE(ui_.Messages()[0].find("Nothing was installed"), std::string::npos);
  EXPECT_FALSE(plat::FileExists(plat::Join(Update(), "b.dat"))) << "the bad download is deleted";
  EXPECT_TRUE(plat::FileExists(plat::Join(Update(), "a.dat")));
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(Update(), "b.dat"), "bravo"));
  // The verdict is not remembered: the files are read again on each call, so it changes as soon as
  // b.dat is put right or a.dat is gone.
  EXPECT_EQ(m.CheckDownloads(), S_OK);
  ASSERT_TRUE(plat::DeleteFile(plat::Join(Update(), "a.dat")));
  EXPECT_EQ(m.CheckDownloads(), E_FAIL) << "a missing download";
}

TEST_F(LiveUpdateEndToEnd, RefusesATamperedOrForeignListAndStartsTheOldProgram) {
  std::string other_priv, other_pub;
  ASSERT_TRUE(GenerateKeyPair(&other_priv, &other_pub));
  const std::string good = ListText({File("main_program", v2_).Compatible("2.0.0.0")}, "1.0");
  // Replaces the seven characters of the version with seven others and keeps the old signature, so
  // the text has the same length but no longer matches what was signed.
  std::string tampered = good;
  tampered.replace(tampered.find("2.0.0.0"), 7, "9.9.9.9");
  struct Case {
    const char* what;
    std::string text, sig;
  } cases[] = {
      {"tampered list", tampered, Sign(good)},
      {"foreign key", good, *SignData(other_priv, good)},
  };
  const auto before = Installed();
  // The report file grows over both rows, so the second row waits for the second report.
  std::size_t reports = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Messages pile up as well, and each row expects exactly one.
    ui_.Clear();
    server_.Serve("/lu/update.lst", Reply::Text(c.text));
    server_.Serve("/lu/update.lst.sig", Reply::Text(c.sig));
    HeadlessView view;
    Open(view, qmz_liveupdate_appmode_Normal);
    // Unlike a refused file, a refused list lets the run end normally: without a list there is
    // nothing to install, and the installed program is started.
    ASSERT_TRUE(view.RunUntilEnded());
    EXPECT_TRUE(view.states_.empty()) << "no download was shown";
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_NE(ui_.Messages()[0].find("update.lst is refused"), std::string::npos) << ui_.Messages()[0];
    EXPECT_EQ(WaitForReport(++reports), "1.0.0.0") << "the installed program still starts";
    EXPECT_EQ(Installed(), before);
    EXPECT_EQ(server_.RequestCount("/files/main_program"), 0);
  }
}

// lib_a.so comes first in the list and can be replaced. Then x.dat fails, because its folder
// cannot be created where a file named plugins already stands. The first replacement must then be
// undone, so the tree again holds "old lib".
TEST_F(LiveUpdateEndToEnd, RollsBackAReplacementThatFailsHalfway) {
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(tree_, "lib_a.so"), "old lib"));
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(tree_, "plugins"), "a file where a folder is wanted"));
  WriteConfig(server_.Url("/lu/required.lst"), server_.Url("/lu/update.lst"), "ALWAYS");
  Publish("update.lst", {File("lib_a.so", "new lib"), File("x.dat", "x").Folder("%TARGETDIR%\\plugins")}, "1.0");
  // Taken after the test has placed its own files, so they belong to the state that must come
  // back.
  const auto before = Installed();
  HeadlessView view;
  Open(view, qmz_liveupdate_appmode_Normal);
  ASSERT_TRUE(view.RunUntilEnded()) << ui_.AllMessages();
  EXPECT_EQ(Installed(), before);
  EXPECT_EQ(WaitForReport(), "1.0.0.0");
  const std::string all = ui_.AllMessages();
  EXPECT_NE(all.find("installing " + plat::Join(tree_, "plugins/x.dat") + " failed"), std::string::npos) << all;
  EXPECT_NE(all.find("tried again"), std::string::npos) << all;
  // After a rollback the run counts as unfinished: the autostart entry and the downloads stay,
  // while the old program is started so the user can work.
  EXPECT_TRUE(Autostart()) << "the next login retries";
  EXPECT_TRUE(plat::FileExists(plat::Join(Update(), "lib_a.so"))) << "the downloads stay for the retry";
}

TEST_F(LiveUpdateEndToEnd, PutsBackAnUpdateWhoseMainProgramDoesNotStart) {
  // This script ends at once with code 3, well within the 300 ms start check, so the update counts
  // as failed although each file was installed correctly.
  Publish("update.lst", {File("main_program", "#!/bin/sh\nexit 3\n"), File("helper.dat", "helper")}, "1.0");
  WriteConfig(server_.Url("/lu/required.lst"), server_.Url("/lu/update.lst"), "ALWAYS");
  const auto before = Installed();
  HeadlessView view;
  Open(view, qmz_liveupdate_appmode_Normal);
  ASSERT_TRUE(view.RunUntilEnded()) << ui_.AllMessages();
  // helper.dat did not exist before, so equal trees also prove that undoing removes new files and
  // does not just restore replaced ones.
  EXPECT_EQ(Installed(), before) << "both files are back as they were";
  // The script writes no report, so the first line comes from the restored program.
  EXPECT_EQ(WaitForReport(), "1.0.0.0") << "the old program was started instead";
  EXPECT_NE(ui_.AllMessages().find("did not start"), std::string::npos) << ui_.AllMessages();
  EXPECT_TRUE(Autostart());
}

TEST_F(LiveUpdateEndToEnd, AsksForRequiredComponentsFirst) {
  // The top 16 bits hold the first part, so this is 5.0 against the wanted 6.0. Below, 9.0 against
  // the wanted 1.0 leaves Media Player out.
  probes_.ie = 0x0005000000000000ull;  // 5.0: older than wanted
  Publish("required.lst",
          {File("ie_setup.dat", "setup").Compatible("6.0").Extra("ModuleIndex = 1\n"),
           File("other.dat", "o").Extra("ModuleIndex = 3\n").Compatible("1.0")},
          "1.0");
  probes_.wmp = 0x0009000000000000ull;  // current
  Publish("update.lst", {File("main_program", v2_).Compatible("2.0.0.0")}, "1.0");
  HeadlessView view;
  Open(view, qmz_liveupdate_appmode_Normal);
  // The run stops at the question and waits for an answer, so the test looks at the view without
  // pumping to the end.
  ASSERT_EQ(view.states_, std::vector<int>{0}) << "the question";
  EXPECT_FALSE(view.ended_);
  EXPECT_EQ(view.Model().GetHeaderLine(0), "필수 설치 프로그램");
  EXPECT_EQ(view.Model().GetHeaderLine(1), "Quil Studio를 정상적으로 작동시키기 위해서는");
  // The boxes are Internet Explorer, DirectX and Media Player in this order, the same as
  // ModuleIndex 1, 2 and 3. A box is disabled only when an item shows that its component is
  // current.
  EXPECT_TRUE(view.enabled_[0]) << "Internet Explorer needs installing";
  EXPECT_TRUE(view.enabled_[1]) << "no item for DirectX: unchanged";
  EXPECT_FALSE(view.enabled_[2]) << "Media Player is current";

  // The view holds the ticks and the model reads them when it is told of a click. Clearing a
  // single box is enough to disable Yes.
  view.ticked_[1] = false;
  view.Model().OnCheckBoxClicked();
  EXPECT_FALSE(view.yes_enabled_);
  view.ticked_[1] = true;
  view.Model().OnCheckBoxClicked();
  EXPECT_TRUE(view.yes_enabled_);

  // Yes installs the required component and then carries on with the update list in the same run,
  // so both files are checked below.
  view.Model().OnYes();
  ASSERT_TRUE(view.RunUntilEnded()) << ui_.AllMessages();
  EXPECT_EQ(*plat::ReadFile(plat::Join(tree_, "ie_setup.dat")), "setup");
  EXPECT_EQ(*plat::ReadFile(main_), v2_);
  EXPECT_EQ(WaitForReport(), "2.0.0.0");
}

TEST_F(LiveUpdateEndToEnd, NoEndsWithoutStartingAnything) {
  probes_.ie = 0;
  Publish("required.lst", {File("ie_setup.dat", "setup").Compatible("6.0").Extra("ModuleIndex = 1\n")}, "1.0");
  Publish("update.lst", {}, "1.0");
  HeadlessView view;
  Open(view, qmz_liveupdate_appmode_Normal);
  ASSERT_FALSE(view.ended_);
  view.Model().OnNo();
  // The end comes directly from OnNo, with no pumping in between.
  EXPECT_TRUE(view.ended_);
  EXPECT_EQ(view.result_, kIdCancel);
  // Gives a program started by mistake time to report.
  HeadlessView::PumpUntil([] { return false; }, 300);
  EXPECT_TRUE(ReportLines().empty());
}

TEST_F(LiveUpdateEndToEnd, StartModesFinishOrRegisterAsTheyShould) {
  // Nothing to do in start mode 2: the update folder and the autostart
  // entry of an earlier run are cleared and the main program started.
  Publish("update.lst", {File("main_program", v1_).Compatible("1.0.0.0")}, "1.0");
  // A subfolder, so clearing has to remove a folder that is not empty.
  ASSERT_TRUE(plat::CreateFolders(plat::Join(Update(), "old")));
  ASSERT_EQ(QMZ_LiveUpdateAutostart::Write(program_), S_OK);
  {
    // The view lives in its own block, so it is gone before the next run creates another.
    HeadlessView view;
    Open(view, qmz_liveupdate_appmode_Continue);
    ASSERT_TRUE(view.RunUntilEnded());
    EXPECT_TRUE(view.states_.empty());
  }
  // Nothing was installed, yet the main program is started: with nothing to do, the updater still
  // hands over to it.
  EXPECT_EQ(WaitForReport(), "1.0.0.0");
  EXPECT_FALSE(plat::DirectoryExists(Update()));
  EXPECT_FALSE(Autostart());

  // Start mode 1 registers the program's folder as the install tree.
  Publish("update.lst", {}, "1.0");
  const std::string key = GeneralKey(domain_);
  // A wrong folder is recorded first, so the check below can only pass if the run really
  // overwrites it.
  ASSERT_EQ(QMZ::Version::QMZ_Version::SHRegWriteString(HKEY_LOCAL_MACHINE, key.c_str(), "Folder", "/elsewhere"), S_OK);
  {
    HeadlessView view;
    Open(view, qmz_liveupdate_appmode_First);
    ASSERT_TRUE(view.RunUntilEnded());
  }
  EXPECT_EQ(QMZ_LiveUpdateFolder::Get(QMZ_LiveUpdateFolder::kTargetDir), CanonicalPath(tree_));
}

// EXECUTE runs a program directly, but hands a file that is no program, such as setup.dat, to the
// desktop's opener. SHELLEXECUTE uses the opener from the start. REGIST loads the installed
// library and lets it register itself.
TEST_F(LiveUpdateEndToEnd, RunsOpensAndRegistersAsTheSetupOptionSays) {
  // The desktop's opener is a recorder here.
  const std::string opened = plat::Join(root_, "opened.txt");
  const std::string opener = plat::Join(root_, "opener");
  ASSERT_TRUE(plat::WriteFileAtomic(opener, "#!/bin/sh\necho \"$1\" >> " + opened + "\n"));
  ::chmod(opener.c_str(), 0755);
  ::setenv("QMZ_OPEN_COMMAND", opener.c_str(), 1);
  // A real shared library, since registering means loading it and calling into it.
  const std::string server = *plat::ReadFile(QMZ_TEST_SERVER_LIBRARY);
  WriteConfig(server_.Url("/lu/required.lst"), server_.Url("/lu/update.lst"), "ALWAYS");
  Publish("update.lst", {File("installer", v2_).Setup("EXECUTE"), File("notes.txt", "read me").Setup("SHELLEXECUTE"),
                         File("setup.dat", "a package").Setup("EXECUTE"),
                         File("server.so", server).Setup("REGIST").Folder("%TARGETDIR%\\com")},
          "1.0");
  HeadlessView view;
  Open(view, qmz_liveupdate_appmode_Normal);
  ASSERT_TRUE(view.RunUntilEnded()) << ui_.AllMessages();
  ::unsetenv("QMZ_OPEN_COMMAND");
  EXPECT_TRUE(ui_.Messages().empty()) << ui_.AllMessages();

  // The installer ran (and was waited for) before the main program started.
  const auto lines = ReportLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[0].find(CanonicalPath(plat::Join(tree_, "installer"))), std::string::npos) << lines[0];
  // The blank at the end is part of the comparison, so a longer version with the same beginning
  // would not match.
  EXPECT_EQ(lines[0].substr(0, 8), "2.0.0.0 ");
  EXPECT_NE(lines[1].find(CanonicalPath(main_)), std::string::npos) << lines[1];

  // The opener is started without waiting for it, so its output may appear after the run has
  // ended.
  EXPECT_TRUE(HeadlessView::PumpUntil([&] { return plat::ReadFile(opened).ok(); }, 5000));
  EXPECT_EQ(*plat::ReadFile(opened),
            plat::Join(tree_, "notes.txt") + "\n" + plat::Join(tree_, "setup.dat") + "\n")
      << "opened with the desktop's opener, in order";

  char path[4096] = {};
  ASSERT_EQ(QMZ::Version::QMZ_Version::SHRegReadString(HKEY_CLASSES_ROOT, "LiveUpdateTestServer", "", "", path,
                                                       sizeof path),
            S_OK);
  // The library records the path it was loaded from. Both sides are made canonical because the
  // same file can be reached by different spellings.
  EXPECT_EQ(CanonicalPath(path), CanonicalPath(plat::Join(tree_, "com/server.so")))
      << "the installed library registered itself";
}

// Neither file is what its setup option needs. Such a failure comes after the copying and does not
// undo it: the files stay, each failure is reported, and the autostart entry and the update folder
// are kept for another attempt.
TEST_F(LiveUpdateEndToEnd, ReportsWhatCouldNotBeRunOrRegisteredAndRetriesLater) {
  WriteConfig(server_.Url("/lu/required.lst"), server_.Url("/lu/update.lst"), "ALWAYS");
  Publish("update.lst", {File("broken.exe", "not a program").Setup("EXECUTE"),
                         File("plain.so", "not a library").Setup("REGIST")},
          "1.0");
  HeadlessView view;
  Open(view, qmz_liveupdate_appmode_Normal);
  ASSERT_TRUE(view.RunUntilEnded()) << ui_.AllMessages();
  const std::string all = ui_.AllMessages();
  EXPECT_NE(all.find("starting " + plat::Join(tree_, "broken.exe") + " failed"), std::string::npos) << all;
  EXPECT_NE(all.find("registering " + plat::Join(tree_, "plain.so") + " failed"), std::string::npos) << all;
  EXPECT_TRUE(Autostart());
  EXPECT_TRUE(plat::DirectoryExists(Update()));
  EXPECT_EQ(*plat::ReadFile(plat::Join(tree_, "plain.so")), "not a library") << "copied all the same";
}

TEST_F(LiveUpdateEndToEnd, AsksForARestartOnlyForWhatThisRunInstalled) {
  WriteConfig(server_.Url("/lu/required.lst"), server_.Url("/lu/update.lst"), "REAL");
  // The installed version is 3.0.0.0. The first list wants 3.0, whose absent parts count as zero,
  // so the two are equal and the item is not installed.
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(tree_, "driver.dat"), "QMZ-FILE-VERSION 3.0.0.0"));
  // Needs a restart, but is current: not installed, so no restart.
  Publish("update.lst", {File("driver.dat", "QMZ-FILE-VERSION 3.0.0.0").Compatible("3.0")
                             .Extra("NeedToRebootOS = 0x80000000\n")},
          "1.0");
  {
    HeadlessView view;
    Open(view, qmz_liveupdate_appmode_Normal);
    ASSERT_TRUE(view.RunUntilEnded());
  }
  EXPECT_TRUE(ui_.Messages().empty()) << ui_.AllMessages();

  Publish("update.lst", {File("driver.dat", "QMZ-FILE-VERSION 3.0.0.1").Compatible("3.0.0.1")
                             .Extra("NeedToRebootOS = 0x80000000\n")},
          "1.1");
  {
    HeadlessView view;
    Open(view, qmz_liveupdate_appmode_Normal);
    ASSERT_TRUE(view.RunUntilEnded());
  }
  // The first run left no message, so this one belongs to the second run.
  ASSERT_EQ(ui_.Messages().size(), 1u);
  EXPECT_NE(ui_.Messages()[0].find("restarted"), std::string::npos) << ui_.Messages()[0];
  EXPECT_EQ(*plat::ReadFile(plat::Join(tree_, "driver.dat")), "QMZ-FILE-VERSION 3.0.0.1");
}

TEST_F(LiveUpdateEndToEnd, ClosesTheRunningMainProgramBeforeReplacingIt) {
  ::setenv("QMZ_STANDIN_SLEEP_MS", "60000", 1);
  // The sleep is set only around this start. If it stayed in the environment, the updated program
  // would inherit it too.
  auto running = StartProgram(main_, {}, false);
  ::unsetenv("QMZ_STANDIN_SLEEP_MS");
  ASSERT_TRUE(running);
  // Waits until the program is really up, otherwise the updater might look for it too early and
  // find nothing to close.
  ASSERT_EQ(WaitForReport(), "1.0.0.0");
  Publish("update.lst", {File("main_program", v2_).Compatible("2.0.0.0")}, "1.0");
  HeadlessView view;
  Open(view, qmz_liveupdate_appmode_Normal);
  ASSERT_TRUE(view.RunUntilEnded()) << ui_.AllMessages();
  // Process number and path are checked together, because the number alone could be reused by
  // another process.
  EXPECT_FALSE(IsProcessRunning({*running, CanonicalPath(main_)})) << "asked to close, it did";
  // The program closes within the 2000 ms grace time, so there is no reason to ask the user.
  EXPECT_TRUE(ui_.Questions().empty());
  // The first report is from the program that was running, the second from the updated one.
  EXPECT_EQ(WaitForReport(2), "2.0.0.0");
}

// This program ignores the request to close, so the grace time runs out and the user is asked. The
// answer No stops the setup before the first file, and the dialog stays open.
TEST_F(LiveUpdateEndToEnd, StopsWithNothingChangedWhenTheUserKeepsAProgramRunning) {
  ::setenv("QMZ_STANDIN_SLEEP_MS", "60000", 1);
  ::setenv("QMZ_STANDIN_IGNORE_TERM", "1", 1);
  auto running = StartProgram(main_, {}, false);
  ::unsetenv("QMZ_STANDIN_SLEEP_MS");
  ::unsetenv("QMZ_STANDIN_IGNORE_TERM");
  ASSERT_TRUE(running);
  ASSERT_EQ(WaitForReport(), "1.0.0.0");
  Publish("update.lst", {File("main_program", v2_).Compatible("2.0.0.0")}, "1.0");
  const auto before = Installed();
  HeadlessView view;
  Open(view, qmz_liveupdate_appmode_Normal);
  // Comes after Open, which sets 2000 ms, and before the pumping below brings the run to the point
  // where it closes programs.
  view.Model().Manager().SetCloseGraceMs(300);
  ASSERT_TRUE(HeadlessView::PumpUntil(
      [&] {
        return std::count(view.messages_.begin(), view.messages_.end(), CM_QMZ_LIVEUPDATE_SETUP_STOP) > 0;
      },
      20000));
  EXPECT_FALSE(view.ended_);
  EXPECT_EQ(ui_.Questions().size(), 1u) << "the user was asked, and said No";
  EXPECT_TRUE(IsProcessRunning({*running, CanonicalPath(main_)}));
  EXPECT_EQ(Installed(), before);
  // No file was even begun, so there is nothing to roll back.
  EXPECT_EQ(std::count(view.messages_.begin(), view.messages_.end(), CM_QMZ_LIVEUPDATE_SETUP_ONEFILE_START), 0);
}

}  // namespace

namespace {

using namespace liveupdatetest;

class LiveUpdateDialogModel : public TreeFixture {};

// Drives the model directly: no list is read and nothing is downloaded, only the texts, bars and
// messages are checked.
TEST_F(LiveUpdateDialogModel, RepaintsOnlyChangedTextsAndRefusesNullWorkers) {
  HeadlessView view;
  QMZ_LiveUpdateDlgModel& model = view.Model();
  model.ShowState(QMZ_LiveUpdateDlgModel::kDownload);
  model.ShowDownloadProgress("/a/b/QMZ_Main", 50, 1, 2, 25);
  // The download view shows just the last part of the path, while the setup view further down
  // shows all of it.
  EXPECT_EQ(model.GetText(0), "QMZ_Main");
  EXPECT_EQ(model.GetText(1), "50%");
  EXPECT_EQ(model.GetText(2), "전체 : 1 of 2");
  EXPECT_EQ(model.GetText(3), "25%");
  EXPECT_EQ(view.invalidated_, (std::vector<int>{0, 1, 2, 3}));
  view.invalidated_.clear();
  model.ShowDownloadProgress("/a/b/QMZ_Main", 50, 1, 2, 25);
  EXPECT_TRUE(view.invalidated_.empty()) << "unchanged texts are not repainted";
  model.ShowDownloadProgress("/a/b/QMZ_Main", 60, 1, 2, 30);
  // Only the two percentages differ; the name and "1 of 2" are unchanged, so texts 0 and 2 are
  // left alone. This keeps the window from flickering during a download.
  EXPECT_EQ(view.invalidated_, (std::vector<int>{1, 3}));
  EXPECT_EQ(view.progress_, (std::array<int, 2>{60, 30}));

  model.ShowSetupProgress("/opt/quil-studio/QMZ_Main", 2, 3);
  EXPECT_EQ(model.GetText(0), "/opt/quil-studio/QMZ_Main");
  EXPECT_EQ(model.GetText(1), "");
  // 2 of 3 is 66.67%, cut to 66. Setup has no progress within a file, so text 1 is empty and the
  // first bar stands at 0.
  EXPECT_EQ(model.GetText(3), "66%");
  EXPECT_EQ(view.progress_, (std::array<int, 2>{0, 66}));

  // These messages arrive here with null parameters and are refused with E_FAIL instead of being
  // followed as pointers. 14025 below accepts zeros.
  for (UINT msg : {14029u, 14030u, 14031u, 15024u, 15025u, 15026u, 15027u, 15028u, 15029u}) {
    SCOPED_TRACE(msg);
    EXPECT_EQ(model.OnMessage(msg, 0, 0), E_FAIL);
  }
  EXPECT_EQ(model.OnMessage(14025, 0, 0), 0);
  EXPECT_FALSE(view.ended_);
  EXPECT_EQ(model.OnMessage(CM_QMZ_LIVEUPDATE_RESTART, 0, 0), 0);
  EXPECT_TRUE(view.ended_);
  // 1 differs from the 2 of a finished run, so the caller can tell the two apart.
  EXPECT_EQ(view.result_, 1) << "a hand-over ends with IDOK";
}

}  // namespace

namespace {

using namespace liveupdatetest;

class LiveUpdateFolders : public TreeFixture {};

TEST_F(LiveUpdateFolders, ReportsAnUnwritableProgramFolderBeforeFetching) {
  // An account that may write to /proc/sys would make the failure below impossible, so the test is
  // skipped there.
  if (::access("/proc/sys", W_OK) == 0) GTEST_SKIP() << "no folder here that cannot be written";
  WriteConfig("required.lst", "update.lst");
  HeadlessView view;
  ASSERT_EQ(view.Model().Manager().ReadInit(), S_OK);
  std::string why;
  // The good case first, so the refusal below is known to come from the changed path.
  EXPECT_EQ(view.Model().Manager().CheckFoldersWritable(&why), S_OK) << why;
  // The folder that holds the program is what gets checked, so a path to a program that does not
  // exist is enough.
  QMZ_LiveUpdateContext::Get().SetProgramPath("/proc/sys/QMZ_LiveUpdate");
  EXPECT_EQ(view.Model().Manager().CheckFoldersWritable(&why), E_ACCESSDENIED);
  EXPECT_EQ(why, "/proc/sys");
  // The check runs ahead of any fetching: ReadLists gives up, reports the folder by name and ends
  // the dialog.
  EXPECT_FALSE(view.Model().ReadLists());
  EXPECT_TRUE(view.ended_);
  ASSERT_FALSE(ui_.Messages().empty());
  EXPECT_NE(ui_.Messages()[0].find("/proc/sys cannot be written"), std::string::npos) << ui_.Messages()[0];
  EXPECT_NE(ui_.Messages()[0].find("Nothing was fetched"), std::string::npos);
}

}  // namespace
