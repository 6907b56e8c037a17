// The version check against a loopback HTTPS server with the test's own CA:
// the request, the answers that are offered and those that are not, the
// user's choice, a failing browser, and closing while the check waits.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <mutex>

#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_HttpDown/QMZ_HttpDown.h"
#include "QMZ_VersionManager.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/loopback_server.h"
#include "plat/path.h"
#include "plat/settings.h"
#include "plat/version_stamp.h"
#include "plat/window.h"
#include "report_window.h"

namespace maintest {
std::string LoadEnglishResources();
}

namespace {

using QMZ::Main::QMZ_VersionManager;
using QMZ::Main::WM_QMZ_VERSION_CHECKED;
using plat::net::testing::LoopbackServer;
using plat::net::testing::Reply;

struct Box {
  std::string text, caption;
  UINT style;
};
std::mutex g_mutex;
std::vector<Box> g_boxes;
int g_answer = QMZ::HttpDown::kIdOk;

// Takes the place of the message box: it stores what would be shown and returns g_answer at once,
// so no test waits for a click.
int RecordBox(HWND, const char* text, const char* caption, UINT style) {
  std::lock_guard lk(g_mutex);
  g_boxes.push_back({text, caption, style});
  return g_answer;
}

// The main window: records whether it was asked to close.
struct MainWindow {
  MainWindow() {
    static const bool registered = [] {
      WNDCLASSEX wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &MainWindow::Proc;
      wc.lpszClassName = "QmzTestMainWindow";
      return plat::RegisterClassEx(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    hwnd = plat::CreateWindowEx(0, "QmzTestMainWindow", "main", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                nullptr);
  }
  ~MainWindow() {
    // A test may already have destroyed the window to imitate closing, so it is destroyed here
    // only if it still exists.
    if (plat::IsWindow(hwnd)) plat::DestroyWindow(hwnd);
  }
  static LRESULT Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // Counting the request and returning keeps the window alive, whereas the default handling of
    // WM_CLOSE would destroy it.
    if (msg == WM_CLOSE) {
      ++closes;
      return 0;  // the test decides
    }
    return plat::DefWindowProc(h, msg, wp, lp);
  }
  HWND hwnd;
  // Proc is static and has no object to write to, so the count is shared by all instances and must
  // be reset between cases.
  static inline int closes = 0;
};

// Gives each test its own folder, settings and HTTPS server, with a script in place of the
// browser. A test sets the reply with Answer, runs RunCheck, then looks at the recorded boxes, the
// opened addresses and the close count.
class VersionCheckTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto dir = plat::UniqueTempFolder("vcerts");
    ASSERT_TRUE(dir);
    auto made = plat::net::testing::MakeTestCertificates(*dir);
    ASSERT_TRUE(made) << made.error().message;
    certs_ = new plat::net::testing::TestCertificates(*made);
    const std::string problem = maintest::LoadEnglishResources();
    ASSERT_EQ(problem, "");
  }
  void SetUp() override {
    // The certificates are made once for the suite; if that failed the pointer is still null and
    // the test stops here.
    ASSERT_NE(certs_, nullptr);
    auto dir = plat::UniqueTempFolder("vcheck");
    ASSERT_TRUE(dir);
    // The new folder holds the settings, data, opener scripts and record of opened addresses, so
    // none of these carry over from another test.
    dir_ = *dir;
    ::setenv("QMZ_CONFIG_DIR", plat::Join(dir_, "config").c_str(), 1);
    ::setenv("QMZ_DATA_DIR", plat::Join(dir_, "data").c_str(), 1);
    ::setenv("QMZ_NET_CA_FILE", certs_->ca_file.c_str(), 1);
    ::setenv("LANG", "en_US.UTF-8", 1);
    plat::net::testing::LoopbackServer::Options o;
    o.tls = true;
    o.cert_file = certs_->cert_file;
    o.key_file = certs_->key_file;
    ASSERT_TRUE(server_.Start(o));
    // The port is read from the running server, so Start has to come before the settings are
    // written.
    Configure("127.0.0.1:" + std::to_string(server_.port()));
    // The browser: a recorder.
    opened_ = plat::Join(dir_, "opened.txt");
    // The script appends its first argument and a newline, so the record shows how often the
    // browser was called as well as with which address.
    UseOpener("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened_ + "'\n");
    QMZ::HttpDown::SetMessageBoxHandler(&RecordBox);
    g_boxes.clear();
    g_answer = QMZ::HttpDown::kIdOk;
    MainWindow::closes = 0;
  }
  void TearDown() override {
    QMZ::HttpDown::SetMessageBoxHandler(nullptr);
    ::unsetenv("QMZ_OPEN_COMMAND");
  }
  void Configure(const std::string& update_host, const std::string& extra = "") {
    // The whole file is written anew, so any extra section from an earlier call is gone unless it
    // is passed again.
    ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(plat::ConfigFolder(), plat::kSuiteConfigFile),
                                      "[Update]\nUpdateHost=" + update_host + "\n" + extra));
  }
  void UseOpener(const std::string& script) {
    // The counter gives every script a new name (opener1, opener2), so switching openers within a
    // test never rewrites an earlier one.
    const std::string path = plat::Join(dir_, "opener" + std::to_string(++openers_));
    ASSERT_TRUE(plat::WriteFileAtomic(path, script));
    // The script is run as a command, so it needs execute permission.
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    ::setenv("QMZ_OPEN_COMMAND", path.c_str(), 1);
  }
  void Answer(const std::string& text, int status = 200) {
    server_.Serve("/version/version_check.asp", Reply::Text(text, status));
  }
  // Runs one check to its answer.
  void RunCheck(MainWindow& main) {
    // Constructing the manager is enough to start the check, so the reply and the settings must be
    // in place before this line.
    QMZ_VersionManager vm(main.hwnd);
    ASSERT_TRUE(vm.IsCreated());
    ASSERT_TRUE(httpdowntest::ReportWindow::PumpUntil([&] { return !vm.IsChecking(); }));
    // Let the posted answer be handled.
    httpdowntest::ReportWindow::PumpUntil([] { return false; }, 50);
    // The answer is copied out because the manager is destroyed when this function returns.
    answer_ = vm.GetAnswer();
  }
  // A file that cannot be read counts as empty, which is how the tests see that no browser was
  // started.
  std::string Opened() { return plat::ReadFile(opened_).ok() ? *plat::ReadFile(opened_) : ""; }

  static inline plat::net::testing::TestCertificates* certs_ = nullptr;
  LoopbackServer server_;
  std::string dir_, opened_, answer_;
  int openers_ = 0;
};

TEST_F(VersionCheckTest, AsksOnceWithLanguageAndVersion) {
  Answer("OK");
  MainWindow main;
  RunCheck(main);
  ASSERT_EQ(server_.RequestCount(), 1);
  const auto req = server_.Requests()[0];
  EXPECT_TRUE(req.tls);
  EXPECT_EQ(req.method, "GET");
  auto stamp = plat::ReadVersionStamp(plat::RunningProgramPath());
  ASSERT_TRUE(stamp);
  // The expected version is the test program's own stamp with its four numbers joined by
  // underscores, so 1, 0, 0, 1 gives 1_0_0_1.
  const std::string ver = std::to_string((*stamp)[0]) + "_" + std::to_string((*stamp)[1]) + "_" +
                          std::to_string((*stamp)[2]) + "_" + std::to_string((*stamp)[3]);
  EXPECT_EQ(req.query, "lang=040904B0&ver=" + ver);
  EXPECT_EQ(req.Header("Accept"), "text/*");
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the version after it open.
  EXPECT_EQ(req.Header("User-Agent")->rfind("Quil Studio/", 0), 0u);
  EXPECT_EQ(answer_, "OK");
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(MainWindow::closes, 0);
  // The window as the main window finds it.
  QMZ_VersionManager vm(main.hwnd);
  EXPECT_EQ(plat::GetParent(vm.GetSafeHwnd()), main.hwnd);
  EXPECT_EQ(plat::GetDlgCtrlID(vm.GetSafeHwnd()), 317);
  EXPECT_EQ(plat::GetWindowTextString(vm.GetSafeHwnd()), "Version_Management_Windows");
  EXPECT_FALSE(plat::IsWindowVisible(vm.GetSafeHwnd()));
}

TEST_F(VersionCheckTest, TestModeLanguageAndProductVersionOfAFile) {
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(plat::DataFolder(), "UserLastInfo.ini"),
                                    "[TESTMODE]\nMODE=1\nLANGID=1042\n"));
  MainWindow main;
  QMZ_VersionManager vm(main.hwnd);
  const std::string file = plat::Join(dir_, "program");
  // The first marker is followed by x instead of numbers, so the search has to go on to the second
  // one to find 1.0.0.1.
  ASSERT_TRUE(plat::WriteFileAtomic(file, std::string("junk QMZ-FILE-VERSION x ") + "QMZ-FILE-VERSION 1.0.0.1 end"));
  EXPECT_EQ(vm.GetProductVersion(file.c_str()), "1_0_0_1");
  // LANGID 1042 is 0412 in hexadecimal, which forms the first four digits of the code.
  EXPECT_EQ(vm.GetLanguageCode(), "041204B0");
  ASSERT_TRUE(plat::WriteFileAtomic(file, "no stamp"));
  EXPECT_EQ(vm.GetProductVersion(file.c_str()), "");
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(plat::DataFolder(), "UserLastInfo.ini"),
                                    "[TESTMODE]\nMODE=0\nLANGID=1042\n"));
  // The same manager must follow the rewritten settings: with MODE=0 the LANGID is ignored and the
  // code returns to the 0409 of US English.
  vm.GetProductVersion(nullptr);
  EXPECT_EQ(vm.GetLanguageCode(), "040904B0");
}

TEST_F(VersionCheckTest, AnswersThatAreOfferedAndThoseThatAreNot) {
  const std::string here = server_.Url("/new/version.html");
  const std::string long_address = server_.Url("/new?" + std::string(3000, 'q'));
  struct Case {
    const char* name;
    std::string answer;
    int status;
    bool offered;
  };
  const Case cases[] = {
      {"OK", "OK", 200, false},
      {"empty", "", 200, false},
      {"not found", here, 404, false},
      {"an address on the update host", here, 200, true},
      {"the same with a line end", here + "\r\n", 200, true},
      {"longer than a block", long_address, 200, true},
      {"ok in lower case is no address", "ok", 200, false},
      {"another host", "https://elsewhere.example/new", 200, false},
      {"user information", "https://127.0.0.1@elsewhere.example/new", 200, false},
      {"another scheme", "file:///etc/passwd", 200, false},
      {"a script", "javascript:alert(1)", 200, false},
      {"a blank inside", "https://127.0.0.1/a b", 200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases run inside one test, so SetUp does not clean between them. The opener appends to
    // its file, so an address left from one case would spoil the next.
    g_boxes.clear();
    MainWindow::closes = 0;
    (void)plat::DeleteFile(opened_);
    Answer(c.answer, c.status);
    MainWindow main;
    RunCheck(main);
    if (c.offered) {
      // This check ends the test on failure, because the lines below read the first box.
      ASSERT_EQ(g_boxes.size(), 1u);
      EXPECT_EQ(g_boxes[0].text, QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(1320));
      EXPECT_EQ(g_boxes[0].caption, QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(1321));
      EXPECT_FALSE(g_boxes[0].caption.empty());
      EXPECT_EQ(g_boxes[0].style, QMZ::HttpDown::kBoxOkCancel | QMZ::HttpDown::kBoxIconInformation);
      // The address must reach the browser without its line end: the expected text is cut at the
      // first CR or LF, or kept whole if there is none, and the final newline comes from the
      // recording script.
      EXPECT_EQ(Opened(), c.answer.substr(0, c.answer.find_first_of("\r\n")) + "\n");
      EXPECT_EQ(MainWindow::closes, 1);
    } else {
      EXPECT_TRUE(g_boxes.empty());
      EXPECT_EQ(Opened(), "");
      EXPECT_EQ(MainWindow::closes, 0);
    }
  }
}

// The blocks share one server and one record file. The first two leave that file empty, which lets
// the last one expect exactly one line in it.
TEST_F(VersionCheckTest, TheUsersChoiceAndAFailingBrowser) {
  const std::string here = server_.Url("/new");
  Answer(here);
  {
    SCOPED_TRACE("cancel");
    g_answer = QMZ::HttpDown::kIdCancel;
    MainWindow main;
    RunCheck(main);
    EXPECT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(Opened(), "");
    EXPECT_EQ(MainWindow::closes, 0);
  }
  {
    SCOPED_TRACE("the browser cannot open it: the program stays");
    g_answer = QMZ::HttpDown::kIdOk;
    // This opener records nothing and exits with 4, and such a failure must not lead to a close
    // request.
    UseOpener("#!/bin/sh\nexit 4\n");
    MainWindow main;
    RunCheck(main);
    EXPECT_EQ(MainWindow::closes, 0);
  }
  {
    SCOPED_TRACE("an address on the store's server is offered too");
    UseOpener("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened_ + "'\n");
    Configure("127.0.0.1:" + std::to_string(server_.port()),
              "[MusicStore]\nStoreServer=https://store.example:8443\n");
    // The host differs from the configured one in letter case and lacks its port 8443, yet it must
    // be accepted and passed on with its capitals unchanged.
    Answer("https://STORE.example/new");
    MainWindow main;
    RunCheck(main);
    EXPECT_EQ(Opened(), "https://STORE.example/new\n");
    EXPECT_EQ(MainWindow::closes, 1);
  }
}

TEST_F(VersionCheckTest, NoHostNoCheckAndClosingCancels) {
  {
    SCOPED_TRACE("no update host");
    // With an empty host the manager is still created but never sends a request, so RunCheck
    // finishes with an empty answer.
    Configure("");
    MainWindow main;
    RunCheck(main);
    EXPECT_EQ(server_.RequestCount(), 0);
    EXPECT_EQ(answer_, "");
  }
  {
    SCOPED_TRACE("closing while the server has not answered");
    Configure("127.0.0.1:" + std::to_string(server_.port()));
    Reply silent = Reply::Text("https://127.0.0.1/late");
    // The server accepts the request but holds back the headers, which keeps the check pending
    // while the window is destroyed.
    silent.stall_before_headers = true;
    server_.Serve("/version/version_check.asp", silent);
    MainWindow main;
    auto vm = std::make_unique<QMZ_VersionManager>(main.hwnd);
    // Waiting for the request to arrive makes sure the check is really under way before the close.
    ASSERT_TRUE(httpdowntest::ReportWindow::PumpUntil([&] { return server_.RequestCount() == 1; }));
    EXPECT_TRUE(vm->IsChecking());
    const auto start = plat::GetTickCount64();
    plat::DestroyWindow(main.hwnd);  // the main window goes, and its child with it
    // The time limit shows that destroying the window cancels the check instead of waiting for the
    // silent server.
    EXPECT_LT(plat::GetTickCount64() - start, 500u);
    EXPECT_FALSE(vm->IsChecking());
    // The object outlives its window here, so deleting it must also work once the window is gone.
    vm.reset();
    // Serving messages a little longer gives a late answer the chance to show a box, which the
    // next line rules out.
    httpdowntest::ReportWindow::PumpUntil([] { return false; }, 50);
    EXPECT_TRUE(g_boxes.empty());
  }
}

}  // namespace
