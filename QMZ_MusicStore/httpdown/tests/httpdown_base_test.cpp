// The engine base: helpers, the status table, and the worker's life (start,
// stop, second start, destruction) against a variant whose job is scripted.
#include <gtest/gtest.h>

#include <mutex>

#include "QMZ_HttpDown/QMZ_HttpDown.h"
#include "plat/file.h"
#include "plat/path.h"
#include "report_window.h"

namespace {

using namespace QMZ::HttpDown;
using httpdowntest::ReportWindow;

// Pins the grouping by thousands, the cut (not rounded) fraction and the clamping at both ends: -1
// counts as 0, and 4,294,967,295 is the largest value shown.
TEST(HttpDownHelpers, FormatGroupedNumber) {
  struct Case {
    double value;
    int decimals;
    const char* expected;
  };
  // Two rows hold the fraction's edge cases. 0.89 * 100 falls just under 89 and needs the added
  // 1e-6 to give 89. 0.999999999 would reach 100 with it and is held at 99, so no third digit
  // appears.
  const Case cases[] = {{1234567.891, 2, "1,234,567.89"}, {0.999, 0, "0"},     {12.3456, 2, "12.34"},
                        {1000, 0, "1,000"},                {999999, 0, "999,999"}, {1000000000, 0, "1,000,000,000"},
                        {3.5, 2, "3.50"},                  {0.89, 2, "0.89"},    {0.999999999, 2, "0.99"},
                        {4294967295.0, 0, "4,294,967,295"}, {-1, 1, "0.0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(FormatGroupedNumber(c.value, c.decimals), c.expected);
  }
}

TEST(HttpDownHelpers, EnsureFolder) {
  auto root = plat::UniqueTempFolder("ensure");
  ASSERT_TRUE(root);
  // The trailing slash is deliberate: EnsureFolder takes one separator off before it looks for the
  // folder.
  const std::string deep = plat::Join(*root, "a/b/c/");
  EnsureFolder(deep);
  EXPECT_TRUE(plat::DirectoryExists(plat::Join(*root, "a/b/c")));
  EnsureFolder(deep);  // exists: nothing happens
  EXPECT_TRUE(plat::DirectoryExists(plat::Join(*root, "a/b/c")));
  // An empty path returns before the file system is asked.
  EnsureFolder("");
  // A file in the way is left alone.
  const std::string file = plat::Join(*root, "f");
  ASSERT_TRUE(plat::WriteFileAtomic(file, "x"));
  EnsureFolder(file);
  EXPECT_TRUE(plat::FileExists(file));
}

// Runs the table through ResultOfStatus with one address, checking the result and the text
// together. Success must also leave the text empty.
TEST(HttpDownHelpers, StatusTable) {
  struct Case {
    int status;
    bool protected_variant;
    HRESULT result;
    const char* text;
  };
  // 404 stands here twice because the variants differ: the plain one has a result and text of its
  // own, while the protected one falls through to the general 4xx and 5xx answer, whose text then
  // leaves out the address.
  const Case cases[] = {
      {200, false, 0, ""},
      {206, false, 0, ""},
      {400, false, HTTPDOWN_E_BAD_REQUEST, "URL요청을 처리할 수 없습니다."},
      {401, false, HTTPDOWN_E_STATUS, "http://s/f 파일을 찾을 수 없습니다."},
      {403, true, HTTPDOWN_E_STATUS, "파일을 찾을 수 없습니다."},
      {404, false, HTTPDOWN_E_NOT_FOUND, "URL경로를 찾을 수 없습니다."},
      {404, true, HTTPDOWN_E_STATUS, "파일을 찾을 수 없습니다."},
      {405, false, HTTPDOWN_E_NOT_ALLOWED, "IIS서버가 해당요청을 처리할 수 없습니다."},
      {406, false, HTTPDOWN_E_STATUS, "http://s/f 파일을 찾을 수 없습니다."},
      {499, false, HTTPDOWN_E_STATUS, "http://s/f 파일을 찾을 수 없습니다."},
      {500, true, HTTPDOWN_E_SERVER, "서버에서 알수없는 에러가 발생하였습니다."},
      {501, false, HTTPDOWN_E_STATUS, "http://s/f 파일을 찾을 수 없습니다."},
      {502, false, HTTPDOWN_E_STATUS, "http://s/f 파일을 찾을 수 없습니다."},
      {503, false, HTTPDOWN_E_BUSY, "서버의 처리용량을 초과하였습니다."},
      {504, false, HTTPDOWN_E_STATUS, "http://s/f 파일을 찾을 수 없습니다."},
      {599, false, HTTPDOWN_E_STATUS, "http://s/f 파일을 찾을 수 없습니다."},
      // Answers that are not the file: no longer read as success.
      {304, false, HTTPDOWN_E_STATUS, "304 에러: 서버에 접근할 수 없습니다."},
      {300, false, HTTPDOWN_E_STATUS, "300 에러: 서버에 접근할 수 없습니다."},
      {600, false, HTTPDOWN_E_STATUS, "600 에러: 서버에 접근할 수 없습니다."},
      {199, false, HTTPDOWN_E_STATUS, "199 에러: 서버에 접근할 수 없습니다."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    std::string text;
    EXPECT_EQ(ResultOfStatus(c.status, "http://s/f", c.protected_variant, &text), c.result);
    EXPECT_EQ(text, c.text);
  }
  // A positive code is wrapped as a Win32 error: 12002 is 0x2EE2, which gives 0x80072EE2.
  EXPECT_EQ(ResultOfNetError(plat::MakeError(12002, "")), static_cast<HRESULT>(0x80072EE2u));
}

// A variant whose job sends a few reports and checks the stop flag between
// them, as the real ones do at their check points.
class Scripted : public QMZ_HttpDown {
 public:
  // The worker calls this class's Run and uses its members, so it has to end before they are
  // destroyed.
  ~Scripted() override { EndWorker(); }
  HRESULT Reset() override {
    ZeroProgress();
    ++resets;
    return 0;
  }
  HRESULT Clear() override { return Reset(); }
  // running_now is raised on entry and lowered on both ways out, so max_running above 1 would mean
  // that two workers overlapped.
  HRESULT Run() override {
    running_now = running_now + 1;
    max_running = std::max(max_running.load(), running_now.load());
    Notify(WM_QMZ_HTTPDOWN_START, reinterpret_cast<WPARAM>(this), 0);
    for (int i = 0; i < blocks; ++i) {
      // Asked before each block, so a stop requested while a block is being reported takes effect
      // before the next one.
      if (StopRequested()) {
        Notify(WM_QMZ_HTTPDOWN_STOP, 0, 0);
        running_now = running_now - 1;
        return 0;
      }
      plat::Sleep(block_ms);
      Notify(WM_QMZ_HTTPDOWN_READDATA, reinterpret_cast<WPARAM>(this), 1);
    }
    Notify(WM_QMZ_HTTPDOWN_COMPLETE, reinterpret_cast<WPARAM>(this), 0);
    running_now = running_now - 1;
    return 0;
  }
  int blocks = 3;
  DWORD block_ms = 1;
  // Start calls Reset on the caller's thread before the worker exists, so a plain int is enough.
  // The two counters below are written by the worker and read by the test.
  int resets = 0;
  std::atomic<int> running_now{0};
  std::atomic<int> max_running{0};
};

TEST(HttpDownLifecycle, StopBeforeStartAndAfterTheEnd) {
  Scripted d;
  const auto start = plat::GetTickCount64();
  // Stop answers E_FAIL even when nothing went wrong, so these tests check the reports and
  // IsRunning for its effect.
  EXPECT_EQ(d.Stop(), E_FAIL);
  EXPECT_LT(plat::GetTickCount64() - start, 100u);
  ReportWindow w;
  ASSERT_EQ(d.Start(w.hwnd()), S_OK);
  // The worker sends its reports to a window of this thread and waits for the answer, so the test
  // has to pump messages or the job would stand still.
  ASSERT_TRUE(ReportWindow::PumpUntil([&] { return w.Ended(); }));
  EXPECT_EQ(w.Sequence(), (std::vector<UINT>{14025, 14029, 14029, 14029, 14026}));
  EXPECT_EQ(d.Stop(), E_FAIL);
  EXPECT_FALSE(d.IsRunning());
}

TEST(HttpDownLifecycle, NoNotifyWindowStillRuns) {
  Scripted d;
  EXPECT_EQ(d.Notify(WM_QMZ_HTTPDOWN_START, 0, 0), HTTPDOWN_E_NO_WINDOW);
  ASSERT_EQ(d.Start(nullptr), S_OK);
  // Without a window no report arrives, so the end can only be seen through IsRunning.
  ASSERT_TRUE(ReportWindow::PumpUntil([&] { return !d.IsRunning(); }));
}

TEST(HttpDownLifecycle, SecondStartEndsTheFirstWorker) {
  Scripted d;
  // 50 blocks of at least 10 ms last half a second or more, so the first job is still under way
  // after two reports.
  d.blocks = 50;
  d.block_ms = 10;
  ReportWindow w;
  ASSERT_EQ(d.Start(w.hwnd()), S_OK);
  ASSERT_TRUE(ReportWindow::PumpUntil([&] { return w.Count(14029) >= 2; }));
  ASSERT_EQ(d.Start(w.hwnd()), S_OK);
  EXPECT_EQ(d.resets, 2);
  // The first job was told to stop and ended before the second began.
  const auto seq = w.Sequence();
  const auto stop = std::find(seq.begin(), seq.end(), 14027u);
  ASSERT_NE(stop, seq.end());
  ASSERT_TRUE(ReportWindow::PumpUntil([&] { return w.Has(14026); }));
  EXPECT_EQ(d.max_running.load(), 1);
  EXPECT_EQ(std::count(seq.begin(), seq.end(), 14025u), 1);
  const auto all = w.Sequence();
  EXPECT_EQ(std::count(all.begin(), all.end(), 14025u), 2);
}

TEST(HttpDownLifecycle, StopWhileTheWorkerReportsServesTheReportThenTheStop) {
  auto d = std::make_unique<Scripted>();
  d->blocks = 1000;
  d->block_ms = 2;
  ReportWindow w;
  ASSERT_EQ(d->Start(w.hwnd()), S_OK);
  ASSERT_TRUE(ReportWindow::PumpUntil([&] { return w.Count(14029) >= 1; }));
  const auto start = plat::GetTickCount64();
  EXPECT_EQ(d->Stop(), E_FAIL);
  // The whole job would sleep for at least 2 seconds, so a return within 500 ms shows that it was
  // cut short.
  EXPECT_LT(plat::GetTickCount64() - start, 500u);
  // Everything was delivered during Stop: the last report is the stop.
  EXPECT_EQ(w.Sequence().back(), 14027u);
  EXPECT_FALSE(d->IsRunning());
  // And the destructor of a running engine joins its worker too.
  ASSERT_EQ(d->Start(w.hwnd()), S_OK);
  // The reports of the first run are still in the window's list, so the second 14025 belongs to
  // this run.
  ASSERT_TRUE(ReportWindow::PumpUntil([&] { return w.Count(14025) >= 2; }));
  d.reset();
}

TEST(HttpDownLifecycle, CallsFromInsideItsOwnReport) {
  Scripted d;
  d.blocks = 1000;
  ReportWindow w;
  HRESULT start_inside = S_OK, stop_inside = S_OK;
  w.SetHook([&](UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // The third block's handler runs while the worker waits for its answer. Start refuses there
    // and Stop only sets the flag, which the worker sees before a fourth block. That is why
    // exactly three 14029 are expected.
    if (msg == WM_QMZ_HTTPDOWN_READDATA && w.Count(14029) == 3) {
      start_inside = d.Start(w.hwnd());
      stop_inside = d.Stop();  // cannot wait here: only asks
    }
    return std::nullopt;
  });
  ASSERT_EQ(d.Start(w.hwnd()), S_OK);
  ASSERT_TRUE(ReportWindow::PumpUntil([&] { return w.Ended(); }));
  EXPECT_EQ(start_inside, E_FAIL);
  EXPECT_EQ(stop_inside, E_FAIL);
  EXPECT_EQ(w.Sequence().back(), 14027u);
  EXPECT_EQ(w.Count(14029), 3);
}

TEST(HttpDownLifecycle, BoxesGoThroughTheHandler) {
  // Static because the handler is a plain function pointer: a lambda with captures would not
  // convert to one.
  static std::mutex m;
  static std::vector<std::string> shown;
  SetMessageBoxHandler([](HWND, const char* text, const char* caption, UINT style) {
    std::lock_guard lk(m);
    shown.push_back(std::string(caption) + "|" + text + "|" + std::to_string(style));
    return kIdOk;
  });
  Scripted d;
  EXPECT_EQ(d.ShowMessage("hello", kBoxIconExclamation), 0);
  SetMessageBoxHandler(nullptr);
  // Without a handler: logged, and a question is answered with Cancel.
  EXPECT_EQ(ShowMessageBox(nullptr, "q", "c", kBoxOkCancel), kIdCancel);
  EXPECT_EQ(ShowMessageBox(nullptr, "n", "c", kBoxOk), kIdOk);
  std::lock_guard lk(m);
  EXPECT_EQ(shown, (std::vector<std::string>{"QMZ HttpDown|hello|48"}));
}

}  // namespace
