// The main program's text downloader: one session for its life, raw bytes,
// a posted completion, and failures only as reports.
#include <gtest/gtest.h>

#include "QMZ_HttpDown_Text.h"
#include "plat/loopback_server.h"
#include "report_window.h"

namespace {

using QMZ::HttpDown::QMZ_HttpDown_Text;
using httpdowntest::ReportWindow;
using plat::net::testing::LoopbackServer;
using plat::net::testing::Reply;

constexpr UINT S = 14025, C = 14026, T = 14027, E = 14028, R = 14029;

// The body is held as a counted string, so zero bytes inside it do not end it.
Reply Body(std::string body) {
  Reply r;
  r.body = std::make_shared<const std::string>(std::move(body));
  return r;
}

class HttpDownMainTextTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start()); }
  // Runs one download to its end and returns the messages it posted, in order. The wait needs both
  // an end message and IsRunning turning false, because the caller reads the item or starts the
  // same downloader again right afterwards.
  std::vector<UINT> RunJob(QMZ_HttpDown_Text& d, const std::string& path) {
    w_.Clear();
    d.SetURL(server_.Url(path).c_str());
    EXPECT_EQ(d.Start(w_.hwnd()), S_OK);
    EXPECT_TRUE(ReportWindow::PumpUntil([&] { return (w_.Has(C) || w_.Has(E) || w_.Has(T)) && !d.IsRunning(); }));
    return w_.Sequence();
  }
  LoopbackServer server_;
  ReportWindow w_;
};

TEST_F(HttpDownMainTextTest, BytesArriveWholeOnOneSession) {
  std::string lyrics = "[00:01]line\0one", binary(300000, '\0');
  // A zero as the last byte: a result handled as a C string would come out one byte short.
  lyrics.append(1, '\0');
  // As 7 is odd, the low byte runs through all 256 values before repeating (0, 7, 14, ... then 3
  // at index 37), so a changed or shifted byte shows.
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7);
  server_.Serve("/lyrics", Body(lyrics));
  server_.Serve("/big", Body(binary));
  server_.Serve("/empty", Body(""));
  server_.Serve("/moved", Reply::Redirect(302, "/lyrics"));
  QMZ_HttpDown_Text d;
  EXPECT_EQ(RunJob(d, "/lyrics"), (std::vector<UINT>{S, R, C}));
  EXPECT_EQ(std::string(d.GetItem().m_Bytes.begin(), d.GetItem().m_Bytes.end()), lyrics);
  // For the big body just the last message is checked, since the number of reports in between
  // depends on how the data arrives.
  auto seq = RunJob(d, "/big");
  EXPECT_EQ(seq.back(), C);
  EXPECT_EQ(std::string(d.GetItem().m_Bytes.begin(), d.GetItem().m_Bytes.end()), binary);
  EXPECT_EQ(d.GetCountText(), "300000");
  // An empty body still completes, with no bytes.
  EXPECT_EQ(RunJob(d, "/empty"), (std::vector<UINT>{S, C}));
  EXPECT_TRUE(d.GetItem().m_Bytes.empty());
  // A redirect is followed.
  EXPECT_EQ(RunJob(d, "/moved").back(), C);
  EXPECT_EQ(d.GetItem().m_Bytes.size(), lyrics.size());
  // Every transfer went over the one connection the session keeps.
  EXPECT_EQ(server_.ConnectionCount(), 1);
  for (const auto& r : server_.Requests()) EXPECT_FALSE(r.Header("Cache-Control").has_value());
  // The completion is posted: wParam the downloader.
  EXPECT_EQ(w_.Of(C).back().wp, reinterpret_cast<WPARAM>(static_cast<QMZ::HttpDown::QMZ_HttpDown*>(&d)));
}

TEST_F(HttpDownMainTextTest, FailuresAreReportsOnly) {
  Reply cut = Body(std::string(5000, 'x'));
  // The connection ends after 100 of the 5000 bytes, which must count as a failure and not as a
  // short text.
  cut.cut_after = 100;
  server_.Serve("/cut", cut);
  struct Case {
    const char* name;
    Reply reply;
  };
  // The 304 counts as a failure too: it brings no bytes that could be handed on.
  const Case cases[] = {{"404", Reply::Text("no", 404)}, {"a 304", Reply::Text("", 304)}, {"cut short", cut}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Serve("/p", c.reply);
    // A new downloader for each case, so no bytes or state of an earlier failure can decide the
    // result.
    QMZ_HttpDown_Text d;
    const auto seq = RunJob(d, "/p");
    EXPECT_EQ(seq.back(), E);
    EXPECT_FALSE(w_.Has(C));
  }
  // Clear empties the address; Reset keeps it.
  QMZ_HttpDown_Text d;
  d.SetURL("http://a/");
  // A null address leaves the earlier one standing, which the check after Reset proves for both
  // calls at once.
  d.SetURL(nullptr);
  d.Reset();
  EXPECT_EQ(d.GetItem().GetURL(), "http://a/");
  d.Clear();
  EXPECT_EQ(d.GetItem().GetURL(), "");
}

}  // namespace
