// The file queue downloader against the loopback server: statuses, whole,
// resumed and restarted files, cut and stalled bodies, cancelling in every
// phase, hashes, sizes, and the progress texts.
#include <gtest/gtest.h>

#include <mutex>

#include "QMZ_HttpDown/QMZ_HttpDown_File.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/loopback_server.h"
#include "plat/path.h"
#include "plat/settings.h"
#include "report_window.h"

namespace {

using namespace QMZ::HttpDown;
using httpdowntest::ReportWindow;
using plat::net::testing::LoopbackServer;
using plat::net::testing::Reply;

// Repeatable test data: the same length and seed give the same bytes, and a shorter text is the
// beginning of a longer one with that seed. A different seed stands for another version of a file.
std::string Pattern(std::size_t n, unsigned seed = 3) {
  std::string s(n, '\0');
  unsigned x = seed;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    // The higher bits are used because the low bits of such a generator repeat after a short
    // period.
    c = static_cast<char>(x >> 16);
  }
  return s;
}

// The quotes inside the default tag belong to it: an ETag is a quoted string in HTTP.
Reply Body(const std::string& body, std::string etag = "\"e1\"") {
  Reply r;
  r.body = std::make_shared<const std::string>(body);
  r.etag = std::move(etag);
  return r;
}

// Collects box texts for the tests. Everything is static because the handler is a plain function
// pointer, and locked because the worker calls Record while the test thread calls Take.
struct Boxes {
  static std::mutex& m() {
    static std::mutex mm;
    return mm;
  }
  static std::vector<std::string>& texts() {
    static std::vector<std::string> t;
    return t;
  }
  static int Record(HWND, const char* text, const char*, UINT) {
    std::lock_guard lk(m());
    texts().push_back(text);
    return kIdOk;
  }
  static std::vector<std::string> Take() {
    std::lock_guard lk(m());
    // Taking also empties the list, so that each case sees its own boxes alone.
    return std::exchange(texts(), {});
  }
};

class HttpDownFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // A short stall time-out for the stalled-peer cases.
    ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(plat::ConfigFolder(), plat::kSuiteConfigFile),
                                      "[Network]\nStallTimeoutMs=400\nConnectTimeoutMs=5000\n"));
    ASSERT_TRUE(server_.Start());
    auto dir = plat::UniqueTempFolder("hdfile");
    ASSERT_TRUE(dir);
    dir_ = *dir;
    // These two folders do not exist yet, so the downloader has to create them.
    target_ = plat::Join(dir_, "sub/folder/file.bin");
    // 20,000 bytes make 19 full blocks of 1,024 and one of 544, thus 20 block reports.
    body_ = Pattern(20000);
    SetMessageBoxHandler(&Boxes::Record);
    // Drops boxes that an earlier test left in the static list.
    Boxes::Take();
  }
  void TearDown() override { SetMessageBoxHandler(nullptr); }

  // Runs one job to its end and answers the sequence of reports.
  std::vector<UINT> RunJob(QMZ_HttpDown_File& d) {
    EXPECT_EQ(d.Start(w_.hwnd()), S_OK);
    // Waits for the worker too and not just for an end report: a skipped file sends 14028 in
    // mid-queue, and after the last report the thread still has to return.
    EXPECT_TRUE(ReportWindow::PumpUntil([&] { return w_.Ended() && !d.IsRunning(); }));
    return w_.Sequence();
  }
  // The marker keeps a missing target apart from an empty one.
  std::string Target() { return plat::ReadFile(target_).ok() ? *plat::ReadFile(target_) : "<none>"; }
  std::string Part() { return plat::net::PartFile::PartPath(target_); }

  LoopbackServer server_;
  ReportWindow w_;
  std::string dir_, target_, body_;
};

// Short names for the reports, so that the expected sequences below fit on a line: start,
// complete, stopped, error, data, file start and file end.
constexpr UINT S = 14025, C = 14026, T = 14027, E = 14028, R = 14029, FS = 14030, FE = 14031;

TEST_F(HttpDownFileTest, ErrorStatusesEndTheJobWithTheirBox) {
  struct Case {
    int status;
    const char* box;
  };
  const Case cases[] = {{400, "URL요청을 처리할 수 없습니다."},
                        {404, "URL경로를 찾을 수 없습니다."},
                        {403, "파일을 찾을 수 없습니다."},
                        {500, "서버에서 알수없는 에러가 발생하였습니다."},
                        {503, "서버의 처리용량을 초과하였습니다."},
                        {304, "304 에러: 서버에 접근할 수 없습니다."},
                        {302, "302 에러: 서버에 접근할 수 없습니다."}};  // a 302 without Location
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    w_.Clear();
    server_.Serve("/f", Reply::Text("no", c.status));
    QMZ_HttpDown_File d;
    ASSERT_EQ(d.AddItem(server_.Url("/f").c_str(), target_.c_str(), 0), 0);
    // The second item must never begin, since an error status ends the whole job. One box and the
    // sequence {S, E} prove it.
    ASSERT_EQ(d.AddItem(server_.Url("/f").c_str(), (target_ + "2").c_str(), 0), 0);
    // No file start is expected, because the status is judged before the file is announced.
    EXPECT_EQ(RunJob(d), (std::vector<UINT>{S, E}));
    const auto boxes = Boxes::Take();
    ASSERT_EQ(boxes.size(), 1u);
    // Searches instead of comparing, because the text for 403 has the address in front.
    EXPECT_NE(boxes[0].find(c.box), std::string::npos) << boxes[0];
    EXPECT_FALSE(plat::FileExists(target_));
  }
}

TEST_F(HttpDownFileTest, DownloadsAQueueFollowingRedirects) {
  server_.Serve("/a", Body(body_));
  Reply chunked = Body(Pattern(5000, 9));
  chunked.chunked = true;
  server_.Serve("/b", chunked);
  server_.Serve("/moved", Reply::Redirect(302, "/a"));
  QMZ_HttpDown_File d;
  ASSERT_EQ(d.AddItem(server_.Url("/a").c_str(), target_.c_str(), static_cast<DWORD>(body_.size())), 0);
  // Queued with 0 and sent chunked, so this file runs without a size from the queue.
  ASSERT_EQ(d.AddItem(server_.Url("/b").c_str(), (target_ + ".b").c_str(), 0), 0);
  ASSERT_EQ(d.AddItem(server_.Url("/moved").c_str(), (target_ + ".c").c_str(), 0), 0);
  const auto seq = RunJob(d);
  EXPECT_EQ(seq.front(), S);
  EXPECT_EQ(seq.back(), C);
  EXPECT_EQ(std::count(seq.begin(), seq.end(), FS), 3);
  EXPECT_EQ(std::count(seq.begin(), seq.end(), FE), 3);
  // One report per 1,024-byte block.
  EXPECT_EQ(std::count(seq.begin(), seq.end(), R), 20 + 5 + 20);
  for (const auto& r : w_.Of(FE)) EXPECT_EQ(r.lp, 0);
  EXPECT_EQ(Target(), body_);
  EXPECT_EQ(*plat::ReadFile(target_ + ".b"), Pattern(5000, 9));
  EXPECT_EQ(*plat::ReadFile(target_ + ".c"), body_);
  EXPECT_EQ(d.GetCurrentNo(), 3u);
  // The sum of the three bodies: 20,000 + 5,000 + 20,000.
  EXPECT_EQ(d.GetBytesDone(), 45000u);
  EXPECT_TRUE(Boxes::Take().empty());
}

// Lays out a target, a partial file and its tag before each job, then checks the first reports,
// the number of requests and the range. Whatever lay there, the target must end up as the server's
// body with no partial file beside it.
TEST_F(HttpDownFileTest, WholePartialAndLongerFiles) {
  server_.Serve("/f", Body(body_));
  struct Case {
    const char* name;
    std::string target_bytes;  // "" : no target file
    std::string part_bytes;    // "" : no partial file
    std::string part_etag;
    std::vector<UINT> head;    // the first reports
    int requests;
    const char* range;
  };
  // The request count tells the paths apart. The old tag "e0" still sends a range, and a single
  // request means that the server answered with the whole file; a 206 with another tag would have
  // cost a second request. The two whole files need no request at all.
  const Case cases[] = {
      {"whole target", body_, "", "", {S, FS, FE, C}, 0, nullptr},
      {"partial file", "", body_.substr(0, 7000), "\"e1\"", {S, FS, R, R}, 1, "bytes=7000-"},
      {"partial of another version", "", Pattern(7000, 5), "\"e0\"", {S, FS, R}, 1, "bytes=7000-"},
      {"partial longer than the file", "", body_ + "xx", "\"e1\"", {S, FS, R}, 1, nullptr},
      {"target of another length", Pattern(100), "", "", {S, FS, R}, 1, nullptr},
      {"whole partial file", "", body_, "\"e1\"", {S, FS, FE, C}, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w_.Clear();
    server_.ClearRecords();
    (void)plat::DeleteFile(target_);
    (void)plat::DeleteFile(Part());
    (void)plat::DeleteFile(Part() + ".etag");
    // The folder is made here because the prepared files must lie in it before the job starts.
    ASSERT_TRUE(plat::CreateFolders(plat::Parent(target_)));
    if (!c.target_bytes.empty()) {
      ASSERT_TRUE(plat::WriteFileAtomic(target_, c.target_bytes));
    }
    if (!c.part_bytes.empty()) {
      ASSERT_TRUE(plat::WriteFileAtomic(Part(), c.part_bytes));
      // The tag of a partial file is kept in a file of its own beside it. Without it the resume
      // would have no validator to send.
      ASSERT_TRUE(plat::WriteFileAtomic(Part() + ".etag", c.part_etag));
    }
    QMZ_HttpDown_File d;
    ASSERT_EQ(d.AddItem(server_.Url("/f").c_str(), target_.c_str(), static_cast<DWORD>(body_.size())), 0);
    const auto seq = RunJob(d);
    // An assertion that ends the test, because the line below would read past the end of a shorter
    // sequence.
    ASSERT_GE(seq.size(), c.head.size());
    EXPECT_EQ(std::vector<UINT>(seq.begin(), seq.begin() + static_cast<long>(c.head.size())), c.head);
    EXPECT_EQ(seq.back(), C);
    EXPECT_EQ(Target(), body_);
    EXPECT_FALSE(plat::FileExists(Part()));
    EXPECT_EQ(server_.RequestCount(), c.requests);
    if (c.range) {
      EXPECT_EQ(server_.Requests().at(0).Header("Range"), std::string(c.range));
    }
    if (!w_.Of(R).empty()) {
      // The first 14029 follows 14030 (the resume position, or the first block).
      EXPECT_EQ(w_.Of(FE).back().lp, 0);
    } else {
      // No data report means that nothing was fetched, and the file end then carries lParam 1.
      EXPECT_EQ(w_.Of(FE).back().lp, 1);
    }
  }
}

TEST_F(HttpDownFileTest, ResumePositionIsReportedWithTheLocalLength) {
  server_.Serve("/f", Body(body_));
  ASSERT_TRUE(plat::CreateFolders(plat::Parent(target_)));
  ASSERT_TRUE(plat::WriteFileAtomic(Part(), body_.substr(0, 7000)));
  ASSERT_TRUE(plat::WriteFileAtomic(Part() + ".etag", "\"e1\""));
  QMZ_HttpDown_File d;
  std::vector<DWORD> at_reports;
  // The hook runs on the test's thread while the worker waits for the answer, so the counter it
  // reads stands still and the vector needs no lock.
  w_.SetHook([&](UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg == R) at_reports.push_back(d.GetBytesOfFile());
    return std::nullopt;
  });
  ASSERT_EQ(d.AddItem(server_.Url("/f").c_str(), target_.c_str(), static_cast<DWORD>(body_.size())), 0);
  RunJob(d);
  ASSERT_GE(at_reports.size(), 2u);
  EXPECT_EQ(at_reports[0], 7000u);
  // The 7,000 bytes on disk plus the first block of 1,024.
  EXPECT_EQ(at_reports[1], 8024u);
  EXPECT_EQ(at_reports.back(), body_.size());
  EXPECT_EQ(Target(), body_);
}

// Three ways for a body to end early after 9,000 of 20,000 bytes. Each must end with 14028 and one
// box, leave no target, and keep what has arrived for a later resume.
TEST_F(HttpDownFileTest, BodiesCutOrStalledFailAndKeepThePartial) {
  Reply cut = Body(body_);
  cut.cut_after = 9000;
  Reply cut_chunked = Body(body_);
  cut_chunked.chunked = true;
  cut_chunked.cut_after = 9000;
  // This connection stays silent instead of closing, so the read ends by the 400 ms stall time-out
  // written in SetUp.
  Reply stalled = Body(body_);
  stalled.stall_after = 9000;
  Reply short_of_expected = Body(body_.substr(0, 9000));  // whole, but shorter than the queue says
  for (auto& [name, reply] : std::vector<std::pair<std::string, Reply>>{
           {"cut", cut}, {"cut chunked", cut_chunked}, {"stalled", stalled}}) {
    SCOPED_TRACE(name);
    w_.Clear();
    (void)plat::DeleteFile(Part());
    server_.Serve("/f", reply);
    QMZ_HttpDown_File d;
    ASSERT_EQ(d.AddItem(server_.Url("/f").c_str(), target_.c_str(), static_cast<DWORD>(body_.size())), 0);
    const auto seq = RunJob(d);
    EXPECT_EQ(seq.back(), E);
    EXPECT_FALSE(w_.Has(FE));
    EXPECT_FALSE(w_.Has(C));
    EXPECT_FALSE(plat::FileExists(target_));
    EXPECT_EQ(*plat::ReadFile(Part()), body_.substr(0, 9000));
    EXPECT_EQ(Boxes::Take().size(), 1u);
  }
  {
    SCOPED_TRACE("shorter than expected");
    w_.Clear();
    (void)plat::DeleteFile(Part());
    (void)plat::DeleteFile(Part() + ".etag");
    // The server announces 9,000 bytes where the queue expects 20,000, so the job fails before it
    // reads any of the body.
    server_.Serve("/f", short_of_expected);
    QMZ_HttpDown_File d;
    ASSERT_EQ(d.AddItem(server_.Url("/f").c_str(), target_.c_str(), static_cast<DWORD>(body_.size())), 0);
    EXPECT_EQ(RunJob(d).back(), E);
    EXPECT_FALSE(plat::FileExists(target_));
  }
  {
    SCOPED_TRACE("the next run resumes the cut file");
    w_.Clear();
    server_.Serve("/f", cut);
    QMZ_HttpDown_File d;
    ASSERT_EQ(d.AddItem(server_.Url("/f").c_str(), target_.c_str(), static_cast<DWORD>(body_.size())), 0);
    ASSERT_EQ(RunJob(d).back(), E);
    w_.Clear();
    server_.Serve("/f", Body(body_));
    // The same object is started again: Start resets the counters but keeps the queue. The second
    // run finds the partial file that the cut left and completes it.
    ASSERT_EQ(RunJob(d).back(), C);
    EXPECT_EQ(Target(), body_);
  }
}

TEST_F(HttpDownFileTest, HashesAndSizes) {
  server_.Serve("/f", Body(body_));
  {
    SCOPED_TRACE("a wrong hash");
    QMZ_HttpDown_File d;
    // A hash of the right form that does not fit the body. The whole file arrives and Commit then
    // rejects it. Unlike a cut download the partial file must go, as resuming wrong bytes would
    // not help.
    ASSERT_EQ(d.AddItem(server_.Url("/f").c_str(), target_.c_str(), 0, std::string(64, 'a').c_str()), 0);
    EXPECT_EQ(RunJob(d).back(), E);
    EXPECT_FALSE(plat::FileExists(target_));
    EXPECT_FALSE(plat::FileExists(Part()));
    Boxes::Take();
  }
  // The expected hash is computed from a copy of the body on disk, so no constant has to follow a
  // change of the pattern.
  const std::string sha = [&] {
    const std::string tmp = plat::Join(dir_, "body");
    EXPECT_TRUE(plat::WriteFileAtomic(tmp, body_));
    return *plat::net::FileSha256(tmp);
  }();
  {
    SCOPED_TRACE("the right hash; size 0 takes the server's");
    w_.Clear();
    QMZ_HttpDown_File d;
    ASSERT_EQ(d.AddItem(server_.Url("/f").c_str(), target_.c_str(), 0, sha.c_str()), 0);
    std::vector<DWORD> sizes;
    w_.SetHook([&](UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
      // The list holds percentages: 0 at the file's start and 100 at its end. 100 can only appear
      // if the server's size replaced the queued 0, since a size of 0 always gives 0 percent.
      if (msg == FS) sizes.push_back(static_cast<DWORD>(d.GetFilePercent()));
      if (msg == FE) sizes.push_back(static_cast<DWORD>(d.GetFilePercent()));
      return std::nullopt;
    });
    EXPECT_EQ(RunJob(d).back(), C);
    EXPECT_EQ(Target(), body_);
    EXPECT_EQ(sizes, (std::vector<DWORD>{0, 100}));
    // The hook refers to a local vector, so it is taken out before that vector goes away.
    w_.SetHook(nullptr);
  }
  {
    SCOPED_TRACE("4 GiB or more is refused");
    w_.Clear();
    Reply huge = Body(body_);
    huge.until_close = true;
    huge.cut_after = 100;
    // Five times 1,073,741,824 bytes, more than a 32-bit counter holds. The announcement alone is
    // enough for the refusal, so no file start may appear.
    huge.headers.push_back("Content-Length: 5368709120");
    server_.Serve("/huge", huge);
    QMZ_HttpDown_File d;
    ASSERT_EQ(d.AddItem(server_.Url("/huge").c_str(), (target_ + ".huge").c_str(), 0), 0);
    EXPECT_EQ(RunJob(d).back(), E);
    EXPECT_FALSE(w_.Has(FS));
    Boxes::Take();
  }
  {
    SCOPED_TRACE("AddItem needs an address and a target");
    QMZ_HttpDown_File d;
    EXPECT_EQ(d.AddItem("", "t", 1), E_INVALIDARG);
    EXPECT_EQ(d.AddItem("u", "", 1), E_INVALIDARG);
    EXPECT_EQ(d.AddItem(nullptr, "t", 1), E_INVALIDARG);
    EXPECT_EQ(d.AddItem("u", "t", 0), 0);
    // AddItem does not touch the count; Reset takes it from the queue. 1 shows that the three
    // rejected calls queued nothing.
    d.Reset();
    EXPECT_EQ(d.GetFileCount(), 1u);
  }
}

TEST_F(HttpDownFileTest, UnwritableTargetIsSkippedAndTheQueueGoesOn) {
  server_.Serve("/f", Body(body_));
  // A plain file stands where the target's folder should be, so neither the folder nor the partial
  // file can be created.
  const std::string blocked = plat::Join(dir_, "blocked");
  ASSERT_TRUE(plat::WriteFileAtomic(blocked, "a file where a folder should be"));
  QMZ_HttpDown_File d;
  ASSERT_EQ(d.AddItem(server_.Url("/f").c_str(), plat::Join(blocked, "x.bin").c_str(), 0), 0);
  ASSERT_EQ(d.AddItem(server_.Url("/f").c_str(), target_.c_str(), 0), 0);
  const auto seq = RunJob(d);
  EXPECT_EQ(seq.back(), C);
  // Here 14028 is not the end of the job: the skipped file sends its start and the error, and the
  // next file still completes.
  EXPECT_EQ(std::vector<UINT>(seq.begin(), seq.begin() + 3), (std::vector<UINT>{S, FS, E}));
  EXPECT_EQ(Target(), body_);
  EXPECT_EQ(Boxes::Take().size(), 1u);
}

// Stops the job in three states of the worker. In each one Stop must return quickly, 14027 must be
// the last report, and neither an error nor a box may appear.
TEST_F(HttpDownFileTest, StopWhileConnectingReadingAndReporting) {
  plat::net::testing::HangingListener hanging;
  ASSERT_TRUE(hanging.ok());
  Reply stalled = Body(body_);
  stalled.stall_after = 3000;
  server_.Serve("/stall", stalled);
  // Paced, so that the worker cannot finish the whole body, however busy the
  // machine, before the stop posted behind its reports is handled.
  Reply paced = Body(body_);
  paced.slow_bytes = 2000;
  paced.slow_ms = 20;
  server_.Serve("/paced", paced);
  constexpr UINT kStopNow = WM_USER + 100;
  struct Case {
    const char* name;
    std::string url;
  };
  const Case cases[] = {
      // Nothing but the connect is under way.
      {"connecting", hanging.Url("/x")},
      // The worker waits for bytes that never come.
      {"reading", server_.Url("/stall")},
      // The stop comes from a posted message handled while the worker is
      // blocked in its next report to this very thread.
      {"reporting", server_.Url("/paced")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w_.Clear();
    (void)plat::DeleteFile(Part());
    QMZ_HttpDown_File d;
    ASSERT_EQ(d.AddItem(c.url.c_str(), target_.c_str(), static_cast<DWORD>(body_.size())), 0);
    std::uint64_t stop_took = 0;
    bool stopped = false;
    w_.SetHook([&](UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
      // Posted instead of calling Stop here: inside the report Stop could only set the flag. The
      // posted message is handled outside it, where Stop really waits for the worker.
      if (msg == R && w_.Count(R) == 2) plat::PostMessage(w_.hwnd(), kStopNow, 0, 0);
      if (msg == kStopNow) {
        // Gives the worker time to reach the state under test, such as waiting for more bytes or
        // being blocked in its next report.
        plat::Sleep(30);
        const auto start = plat::GetTickCount64();
        EXPECT_EQ(d.Stop(), E_FAIL);
        stop_took = plat::GetTickCount64() - start;
        stopped = true;
      }
      return std::nullopt;
    });
    ASSERT_EQ(d.Start(w_.hwnd()), S_OK);
    if (std::string(c.name) == "connecting") {
      // Pumps for 300 ms with a condition that never holds, so that the worker gets into its
      // connect. No data report comes in this case, so the stop is posted by hand.
      ReportWindow::PumpUntil([] { return false; }, 300);
      plat::PostMessage(w_.hwnd(), kStopNow, 0, 0);
    }
    ASSERT_TRUE(ReportWindow::PumpUntil([&] { return stopped; }));
    // Below the 400 ms stall time-out, so a worker that merely ran into that time-out would not
    // pass as a prompt stop.
    EXPECT_LT(stop_took, 300u);
    EXPECT_FALSE(d.IsRunning());
    EXPECT_EQ(w_.Sequence().back(), T);
    EXPECT_FALSE(w_.Has(E));
    EXPECT_FALSE(w_.Has(C));
    EXPECT_TRUE(Boxes::Take().empty());
    w_.SetHook(nullptr);
  }
}

// A downloader whose counters the test sets, for the texts.
class Texts : public QMZ_HttpDown_File {
 public:
  // Sets the protected counters directly, with the same seconds for file and job. No worker is
  // started, so nothing else changes them.
  void Set(DWORD file_bytes, DWORD file_size, DWORD done, DWORD total, double seconds, DWORD current, DWORD count) {
    m_nBytesOfFile = file_bytes;
    m_nCurrentFileSize = file_size;
    m_nBytesDone = done;
    m_nTotalSize = total;
    m_dSecondsTotal = seconds;
    m_dSecondsFile = seconds;
    m_nCurrentNo = current;
    m_nFileCount = count;
  }
};

TEST(HttpDownFileTexts, ProgressTexts) {
  Texts t;
  // 1,536 bytes are shown as 1 KB and 10,000,000 as 9,765, both cut and not rounded. With no file
  // begun and no time passed, the other two texts show zero.
  t.Set(1536, 10000000, 1536, 10000000, 0, 0, 0);
  EXPECT_EQ(t.GetFileSizeText(), "1/9,765 KB");
  EXPECT_EQ(t.GetTimeLeftText(), "00 sec");
  EXPECT_EQ(t.GetSpeedText(0), "0.0 KB/sec");
  // Sizes of 0 must give 0 percent instead of a division by zero.
  t.Set(0, 0, 0, 0, 0, 1, 1);
  EXPECT_EQ(t.GetFilePercent(), 0);
  EXPECT_EQ(t.GetTotalPercent(), 0);
  // Time left: remaining bytes / (bytes done per second).
  struct Case {
    DWORD remaining;
    const char* text;
  };
  // 60 and 3,600 lie on the limits and still use the smaller unit; 61 and 3,661 are past them.
  const Case cases[] = {{3600, "60 min 00 sec"}, {3661, "1 hour 1 min 1 sec"}, {60, "60 sec"}, {61, "01 min 01 sec"},
                        {59, "59 sec"},          {7322, "2 hour 2 min 2 sec"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remaining);
    // 1,000 bytes in 1,000 seconds make one byte per second, so the remaining bytes equal the
    // seconds left.
    t.Set(1000, 1000 + c.remaining, 1000, 0, 1000.0, 1, 1);  // 1 byte per second
    EXPECT_EQ(t.GetTimeLeftText(), c.text);
  }
  // Half of the file and 3 of 10 MB are done after 2 seconds: 2 KB give 1.0 KB/sec for the file,
  // 3,072 KB give 1536.0 for the job.
  t.Set(2048, 4096, 3 * 1048576, 10 * 1048576, 2.0, 2, 5);
  EXPECT_EQ(t.GetFilePercent(), 50);
  EXPECT_EQ(t.GetTotalPercent(), 30);
  EXPECT_EQ(t.GetTotalSizeText(), "3.00/10.00 MB");
  EXPECT_EQ(t.GetFileCountText(), "2/5");
  EXPECT_EQ(t.GetSpeedText(0), "1.0 KB/sec");
  EXPECT_EQ(t.GetSpeedText(1), "1536.0 KB/sec");
}

}  // namespace
