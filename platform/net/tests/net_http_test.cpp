// Requests and answers against the loopback server: statuses, bodies of every
// framing, bodies cut short and stalled, redirects, proxies, caching headers,
// cancelling, and the mapping of libcurl's errors.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "net_test_util.h"
#include "net_internal.h"
#include "plat/thread.h"

namespace {

using namespace nettest;
using plat::net::Request;
using plat::net::Session;
using plat::net::SessionOptions;
using plat::net::Transfer;
namespace net = plat::net;

// Drives Session, Transfer and the Fetch helper against a loopback server and checks both what the
// caller gets and what the server recorded. A typical test serves a Reply under a path, opens a
// Transfer on it, reads the body and compares content or error code. Open covers everything up to
// the headers and the reads cover the body, so failures are provoked separately in each phase. The
// last test needs no server and checks the error mapping directly.
class NetHttpTest : public testing::Test {
 protected:
  void SetUp() override {
    // A proxy set on the machine would otherwise take the requests meant for the loopback server.
    // This also clears the http_proxy that ProxyModes sets, since the environment lasts for the
    // whole process.
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
      ::unsetenv(v);
    ASSERT_TRUE(server_.Start());
  }
  LoopbackServer server_;
};

TEST_F(NetHttpTest, StatusHeadersAndBodiesOfEveryFraming) {
  const std::string body = Pattern(300000);
  struct Case {
    const char* name;
    Reply reply;
  };
  Reply length = Body(body);
  Reply chunked = Body(body);
  chunked.chunked = true;
  Reply until_close = Body(body);
  until_close.until_close = true;
  Reply slow = Body(body.substr(0, 5000));
  slow.slow_bytes = 1000;
  slow.slow_ms = 20;
  Reply empty = Body("");
  for (auto& [name, reply] : std::vector<Case>{{"/length", length}, {"/chunked", chunked},
                                               {"/close", until_close}, {"/slow", slow}, {"/empty", empty}}) {
    SCOPED_TRACE(name);
    // Changes the copy in the loop's own vector, which lives until the loop ends. The header
    // differs by path, so an answer from another case would be noticed.
    reply.headers.push_back("X-Test: " + std::string(name));
    server_.Serve(name, reply);
    Session session;
    Transfer t(session, Get(server_.Url(name)));
    ASSERT_TRUE(t.Open());
    EXPECT_EQ(t.status(), 200);
    // Sent as "X-Test" and looked up as "x-test": header names must match without regard to case.
    EXPECT_EQ(t.Header("x-test"), std::string(name));
    auto got = t.ReadAll();
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, *reply.body);
    // The end is an end for good.
    char c;
    auto again = t.Read(&c, 1);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, 0u);
  }
}

TEST_F(NetHttpTest, ErrorStatusesAreAnswersNotFailures) {
  for (int status : {204, 304, 400, 404, 500, 503, 302}) {
    SCOPED_TRACE(status);
    const std::string path = "/s" + std::to_string(status);
    Reply r = Reply::Text("page", status);  // a 302 without Location is not a redirect
    server_.Serve(path, r);
    Session session;
    Transfer t(session, Get(server_.Url(path)));
    // Open succeeds for any of these statuses; judging the number is left to the caller.
    ASSERT_TRUE(t.Open());
    EXPECT_EQ(t.status(), status);
  }
}

TEST_F(NetHttpTest, BodiesCutShortAreErrorsNeverEnds) {
  const std::string body = Pattern(200000);
  Reply cut = Body(body);
  // Both replies lose their last 50000 bytes. A client can tell from the announced length in one
  // case, and from the missing final chunk in the other.
  cut.cut_after = 150000;
  Reply cut_chunked = Body(body);
  cut_chunked.chunked = true;
  cut_chunked.cut_after = 150000;
  for (auto& [path, reply] : std::vector<std::pair<std::string, Reply>>{{"/cut", cut}, {"/cutchunk", cut_chunked}}) {
    SCOPED_TRACE(path);
    server_.Serve(path, reply);
    Session session;
    Transfer t(session, Get(server_.Url(path)));
    ASSERT_TRUE(t.Open());
    std::string got;
    char block[4096];
    // Declared outside the loop because the loop stops on an error as well as on a read of 0
    // bytes, and the assertion after it must tell which. The starting 0 is overwritten by the
    // first Read.
    plat::Result<std::size_t> n = std::size_t{0};
    while ((n = t.Read(block, sizeof block)) && *n > 0) got.append(block, *n);
    ASSERT_FALSE(n.ok()) << "a cut body must not end normally";
    EXPECT_EQ(n.error().code, net::ERROR_INTERNET_CONNECTION_ABORTED) << n.error().message;
    // What arrived before the cut is handed out first.
    EXPECT_EQ(got, body.substr(0, got.size()));
    // 150000 is not a multiple of 4096, so this also shows that a last, partly filled block is not
    // lost when the error follows it.
    EXPECT_EQ(got.size(), 150000u);
  }
}

TEST_F(NetHttpTest, StalledPeersTimeOut) {
  Reply stalled_body = Body(Pattern(10000));
  // The headers and the first 4000 bytes arrive, so Open succeeds and the timeout has to come from
  // ReadAll.
  stalled_body.stall_after = 4000;
  server_.Serve("/stall", stalled_body);
  Reply stalled_head = Body("x");
  stalled_head.stall_before_headers = true;
  server_.Serve("/silent", stalled_head);
  SessionOptions options;
  options.stall_timeout_ms = 300;
  {
    Session session(options);
    Transfer t(session, Get(server_.Url("/stall")));
    ASSERT_TRUE(t.Open());
    auto all = t.ReadAll();
    ASSERT_FALSE(all);
    EXPECT_EQ(all.error().code, net::ERROR_INTERNET_TIMEOUT);
  }
  {
    Session session(options);
    Transfer t(session, Get(server_.Url("/silent")));
    const auto start = plat::GetTickCount64();
    auto opened = t.Open();
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, net::ERROR_INTERNET_TIMEOUT);
    // Ten times the configured 300 ms leaves room for a busy machine, yet still fails if a much
    // longer default were in force.
    EXPECT_LT(plat::GetTickCount64() - start, 3000u);
  }
  // A slow peer that keeps sending is not a stalled one.
  Reply slow = Body(Pattern(3000));
  // 3000 bytes in pieces of 500 with 150 ms between them take about 900 ms, three times the
  // timeout. Each gap is only half of it, so the limit must apply to silence and not to the total
  // time.
  slow.slow_bytes = 500;
  slow.slow_ms = 150;
  server_.Serve("/slow", slow);
  auto got = Fetch(server_.Url("/slow"), options);
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->size(), 3000u);
}

TEST_F(NetHttpTest, RedirectsAreFollowedWithinLimits) {
  server_.Serve("/final", Reply::Text("here"));
  server_.Serve("/r1", Reply::Redirect(301, "/final"));
  // Gives a full URL as the target where /r1 gives only a path, so one fetch of /r2 resolves both
  // forms.
  server_.Serve("/r2", Reply::Redirect(302, server_.Url("/r1")));
  // A chain of redirects: /c0 -> /c1 -> ... -> /c6 -> /final.
  for (int i = 0; i <= 6; ++i)
    server_.Serve("/c" + std::to_string(i),
                  Reply::Redirect(307, i == 6 ? "/final" : "/c" + std::to_string(i + 1)));
  {
    Session session;
    Transfer t(session, Get(server_.Url("/r2")));
    ASSERT_TRUE(t.Open());
    EXPECT_EQ(t.status(), 200);
    // url() must name the page that answered, not the one first asked for.
    EXPECT_EQ(t.url(), server_.Url("/final"));
    EXPECT_EQ(*t.ReadAll(), "here");
  }
  {
    // Five redirects are followed (/c2 ... /c6 -> /final), six are not.
    EXPECT_TRUE(Fetch(server_.Url("/c2")));
    auto too_many = Fetch(server_.Url("/c1"));
    ASSERT_FALSE(too_many);
    // Going over the limit is an error; the last redirect is not handed out as an answer.
    EXPECT_EQ(too_many.error().code, net::ERROR_HTTP_REDIRECT_FAILED);
  }
  // A POST answered with 303 goes on as a GET without the form; 307 keeps it.
  server_.Serve("/form303", Reply::Redirect(303, "/final"));
  server_.Serve("/form307", Reply::Redirect(307, "/final"));
  for (const char* path : {"/form303", "/form307"}) {
    server_.ClearRecords();
    Session session;
    Transfer t(session, Post(server_.Url(path), "a=1"));
    ASSERT_TRUE(t.Open());
    const auto recs = server_.Requests();
    // The first record is the POST itself, and the second is the request made after the redirect.
    ASSERT_EQ(recs.size(), 2u);
    const bool keeps = std::string(path) == "/form307";
    EXPECT_EQ(recs[1].method, keeps ? "POST" : "GET");
    EXPECT_EQ(recs[1].body, keeps ? "a=1" : "");
  }
}

TEST_F(NetHttpTest, ProxyModes) {
  LoopbackServer proxy;
  ASSERT_TRUE(proxy.Start());
  proxy.Serve("/via", Reply::Text("from the proxy"));
  ::setenv("http_proxy", proxy.Url().c_str(), 1);
  // System: the environment's proxy carries the request, in absolute form.
  auto got = Fetch("http://proxied.invalid/via");
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(*got, "from the proxy");
  // The name ends in .invalid, which is reserved and never resolves, so the text can only have
  // come through the proxy.
  ASSERT_EQ(proxy.RequestCount("/via"), 1);
  EXPECT_TRUE(proxy.Requests()[0].absolute_form);
  // Direct: the proxy is never asked; the name does not resolve.
  SessionOptions direct;
  direct.proxy = net::ProxyMode::Direct;
  auto no = Fetch("http://proxied.invalid/via", direct);
  ASSERT_FALSE(no);
  EXPECT_EQ(no.error().code, net::ERROR_INTERNET_NAME_NOT_RESOLVED);
  // Still the one request from the System case, so the direct attempt did not touch the proxy.
  EXPECT_EQ(proxy.RequestCount(), 1);
  // Direct reaches the loopback server itself, not through the proxy.
  server_.Serve("/direct", Reply::Text("direct"));
  EXPECT_EQ(*Fetch(server_.Url("/direct"), direct), "direct");
  EXPECT_EQ(proxy.RequestCount(), 1);
}

TEST_F(NetHttpTest, ReloadAsksForNoCacheAndAgentIsSent) {
  server_.Serve("/page", Reply::Text("p"));
  SessionOptions options;
  options.agent = "QMZ Test Agent";
  // One Session serves both rounds, because the connection check at the end depends on it.
  Session session(options);
  for (bool reload : {false, true}) {
    Transfer t(session, Get(server_.Url("/page"), reload));
    ASSERT_TRUE(t.Open());
    // The body is read to its end because an HTTP/1.1 connection can carry the next request only
    // once the earlier answer is finished.
    ASSERT_TRUE(t.ReadAll());
  }
  const auto recs = server_.Requests();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_FALSE(recs[0].Header("Cache-Control"));
  EXPECT_EQ(recs[1].Header("Cache-Control"), "no-cache");
  EXPECT_EQ(recs[1].Header("Pragma"), "no-cache");
  EXPECT_EQ(recs[0].Header("User-Agent"), "QMZ Test Agent");
  // The two requests of one session share a connection.
  EXPECT_EQ(recs[0].connection, recs[1].connection);
}

TEST_F(NetHttpTest, AnswersInMemoryAreCapped) {
  server_.Serve("/big", Body(Pattern(100000)));
  Session session;
  Transfer t(session, Get(server_.Url("/big")));
  ASSERT_TRUE(t.Open());
  // The limit is half the body. Passing it must give an error, not the first 50000 bytes as if
  // they were the whole answer.
  auto all = t.ReadAll(50000);
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error().code, ERROR_NOT_ENOUGH_MEMORY);
}

TEST_F(NetHttpTest, OnlyHttpAndHttpsAreFetched) {
  // /etc/passwd exists on a Linux machine, so the file URL would succeed if the scheme were let
  // through.
  for (const char* url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "gopher://a/"}) {
    SCOPED_TRACE(url);
    auto r = Fetch(url);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, net::ERROR_INTERNET_UNRECOGNIZED_SCHEME);
  }
  // Redirects to other schemes are refused as well.
  server_.Serve("/tofile", Reply::Redirect(302, "file:///etc/passwd"));
  auto r = Fetch(server_.Url("/tofile"));
  ASSERT_FALSE(r);
  // The code differs from the one above: a bad scheme reached by redirect is reported as a failed
  // redirect.
  EXPECT_EQ(r.error().code, net::ERROR_HTTP_REDIRECT_FAILED);
}

// Cancel() from another thread ends the transfer within 100 ms in each phase.
TEST_F(NetHttpTest, CancelWhileConnectingReadingAndWithAToken) {
  plat::net::testing::HangingListener hanging;
  ASSERT_TRUE(hanging.ok());
  Reply stall = Body(Pattern(10000));
  stall.stall_after = 100;
  server_.Serve("/stall", stall);
  Reply silent = Body("x");
  silent.stall_before_headers = true;
  server_.Serve("/silent", silent);

  struct Case {
    const char* name;
    std::string url;
    bool read;       // cancel while reading the body (else while opening)
    bool use_token;
  };
  const std::vector<Case> cases = {
      {"connecting", hanging.Url("/"), false, false},
      {"connecting, token", hanging.Url("/"), false, true},
      {"waiting for headers", server_.Url("/silent"), false, false},
      {"reading", server_.Url("/stall"), true, false},
      {"reading, token", server_.Url("/stall"), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session;
    // Made anew for each case, because a token cancelled in one round must not stop the next
    // transfer.
    auto token = std::make_shared<net::CancelToken>();
    Request request = Get(c.url);
    if (c.use_token) request.cancel = token;
    Transfer t(session, request);
    // For the reading cases Open finishes before the canceller starts, so its 200 ms run out
    // inside ReadAll. In the others Open itself is the call to be interrupted.
    if (c.read) {
      ASSERT_TRUE(t.Open());
    }
    std::atomic<std::uint64_t> cancelled_at{0};
    std::thread canceller([&] {
      plat::Sleep(200);
      // The time is taken before the cancelling call, so the measured span includes that call.
      cancelled_at = plat::GetTickCount64();
      if (c.use_token) token->Cancel();
      else t.Cancel();
    });
    plat::Status result;
    if (c.read) {
      auto all = t.ReadAll();
      // Keeps only success or the error, so both phases share the checks below.
      result = all ? plat::Status() : plat::Status(all.take_error());
    } else {
      result = t.Open();
    }
    const std::uint64_t ended = plat::GetTickCount64();
    // Joined before the assertions: a failed ASSERT returns at once, and destroying a thread that
    // is still joinable ends the whole program.
    canceller.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, net::ERROR_INTERNET_OPERATION_CANCELLED) << result.error().message;
    // The difference is unsigned. Had the transfer ended before the cancel, it would wrap to a
    // huge number and fail here as well.
    EXPECT_LT(ended - cancelled_at, 100u);
  }
}

// Three rows share CURLE_PEER_FAILED_VERIFICATION and differ only in the detail text, so the
// mapping has to read libcurl's message to tell an unknown issuer, a wrong name and an expired
// certificate apart. New wording in libcurl would need new rows.
TEST(NetHttpErrors, CurlResultsMapToWinInetNumbers) {
  struct Case {
    CURLcode code;
    const char* detail;
    DWORD expected;
  };
  const Case cases[] = {
      {CURLE_COULDNT_RESOLVE_HOST, "", net::ERROR_INTERNET_NAME_NOT_RESOLVED},
      {CURLE_COULDNT_CONNECT, "", net::ERROR_INTERNET_CANNOT_CONNECT},
      {CURLE_OPERATION_TIMEDOUT, "", net::ERROR_INTERNET_TIMEOUT},
      {CURLE_PARTIAL_FILE, "", net::ERROR_INTERNET_CONNECTION_ABORTED},
      {CURLE_URL_MALFORMAT, "", net::ERROR_INTERNET_INVALID_URL},
      {CURLE_UNSUPPORTED_PROTOCOL, "", net::ERROR_INTERNET_UNRECOGNIZED_SCHEME},
      {CURLE_PEER_FAILED_VERIFICATION, "SSL certificate problem: unable to get local issuer certificate",
       net::ERROR_INTERNET_INVALID_CA},
      {CURLE_PEER_FAILED_VERIFICATION, "SSL: no alternative certificate subject name matches target host name",
       net::ERROR_INTERNET_SEC_CERT_CN_INVALID},
      {CURLE_PEER_FAILED_VERIFICATION, "SSL certificate problem: certificate has expired",
       net::ERROR_INTERNET_SEC_CERT_DATE_INVALID},
      {CURLE_GOT_NOTHING, "", net::ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {CURLE_SSL_CONNECT_ERROR, "", net::ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    SCOPED_TRACE(static_cast<int>(c.code));
    EXPECT_EQ(net::internal::WinInetErrorFromCurl(c.code, c.detail), c.expected);
    // Every number the mapping can give in this table must also have a readable text.
    EXPECT_FALSE(net::ErrorText(c.expected).empty());
    const plat::Error e = net::internal::CurlError(c.code, c.detail, "http://h/x");
    EXPECT_EQ(e.code, c.expected);
    EXPECT_NE(e.message.find("http://h/x"), std::string::npos);
  }
  // The macro keeps the code in the low 16 bits under 0x8007: 12002 is 0x2EE2, which gives
  // 0x80072EE2. The check fails if the constant ever leaves its WinInet value.
  EXPECT_EQ(HRESULT_FROM_WIN32(net::ERROR_INTERNET_TIMEOUT), static_cast<HRESULT>(0x80072EE2u));
}

}  // namespace
