// TLS with certificates the test makes, and the process's cookie jar.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "net_test_util.h"
#include "plat/locations.h"
#include "plat/path.h"

namespace {

using namespace nettest;
using plat::net::Request;
using plat::net::Session;
using plat::net::SessionOptions;
using plat::net::Transfer;
using plat::net::testing::TestCertificates;
namespace net = plat::net;

// Made on the first call and kept for the life of the process, so the tests share one set of
// files. If making them fails, the set is a default-constructed one, which a test can detect by
// its empty ca_file.
const TestCertificates& Certs() {
  static const TestCertificates* certs = [] {
    auto made = plat::net::testing::MakeTestCertificates(TempFolder("certs"));
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().message);
    return new TestCertificates(made.ok() ? *made : TestCertificates{});
  }();
  return *certs;
}

// Each row pairs a server certificate with the authority the client trusts, and runs on its own
// server and session. Against the first row, the others change one thing at a time: the client's
// trust, the certificate's issuer, then its host name.
TEST(NetHttpTls, CertificatesAndHostNamesAreChecked) {
  struct Case {
    const char* name;
    std::string cert, key;
    bool trust_ca;
    DWORD expected;  // 0: success
  };
  const TestCertificates& c = Certs();
  ASSERT_FALSE(c.ca_file.empty());
  const Case cases[] = {
      {"trusted", c.cert_file, c.key_file, true, 0},
      {"not trusted without the test's CA", c.cert_file, c.key_file, false, net::ERROR_INTERNET_INVALID_CA},
      {"another CA", c.untrusted_cert, c.untrusted_key, true, net::ERROR_INTERNET_INVALID_CA},
      {"another host", c.wrong_host_cert, c.wrong_host_key, true, net::ERROR_INTERNET_SEC_CERT_CN_INVALID},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LoopbackServer server;
    ASSERT_TRUE(server.Start(Tls(k.cert, k.key)));
    server.Serve("/secret", Reply::Text("over TLS"));
    SessionOptions options;
    // Without the test's CA the session trusts only a certificate of the other CA.
    options.ca_file = k.trust_ca ? c.ca_file : c.untrusted_cert;
    auto got = Fetch(server.Url("/secret"), options);
    if (k.expected == 0) {
      ASSERT_TRUE(got) << got.error().message;
      EXPECT_EQ(*got, "over TLS");
      EXPECT_TRUE(server.Requests().at(0).tls);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().code, k.expected) << got.error().message;
      // A rejected certificate must stop the exchange before the request is sent; the error code
      // alone would not show that.
      EXPECT_EQ(server.RequestCount(), 0);
    }
  }
}

TEST(NetHttpTls, NoRedirectFromHttpsToHttp) {
  const TestCertificates& c = Certs();
  LoopbackServer plain;
  ASSERT_TRUE(plain.Start());
  plain.Serve("/page", Reply::Text("plain"));
  LoopbackServer secure;
  ASSERT_TRUE(secure.Start(Tls(c.cert_file, c.key_file)));
  secure.Serve("/down", Reply::Redirect(302, plain.Url("/page")));
  secure.Serve("/up", Reply::Text("secure"));
  plain.Serve("/toup", Reply::Redirect(301, secure.Url("/up")));
  ::setenv("QMZ_NET_CA_FILE", c.ca_file.c_str(), 1);
  // Fetch gets no options here, so trust in the test's CA comes from the environment variable and
  // not from SessionOptions::ca_file as in the test above.
  auto down = Fetch(secure.Url("/down"));
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().code, net::ERROR_HTTP_REDIRECT_FAILED);
  // The target must not be contacted at all: an error raised after fetching the page over plain
  // HTTP would not be enough.
  EXPECT_EQ(plain.RequestCount("/page"), 0);
  auto up = Fetch(plain.Url("/toup"));
  ASSERT_TRUE(up) << up.error().message;
  EXPECT_EQ(*up, "secure");
  ::unsetenv("QMZ_NET_CA_FILE");
}

class NetHttpCookies : public testing::Test {
 protected:
  void SetUp() override {
    (void)plat::DeleteFile(CookieFile());
    // The jar belongs to the process and has a copy on disk, so both are emptied; otherwise
    // cookies from an earlier test could reach this one.
    net::ClearCookies();
    ASSERT_TRUE(server_.Start());
    // One cookie has a lifetime and the other has none, which is what separates a persistent
    // cookie from a session cookie.
    Reply set = Reply::Text("set");
    set.headers.push_back("Set-Cookie: kept=1; Max-Age=3600; Path=/");
    set.headers.push_back("Set-Cookie: session=2; Path=/");
    server_.Serve("/login", set);
    server_.Serve("/page", Reply::Text("page"));
  }
  static std::string CookieFile() { return plat::Join(plat::ConfigFolder(), "cookies.txt"); }
  // Clearing the records first makes at(0) the request sent here. A request without a Cookie
  // header gives "".
  std::string CookieSentTo(const std::string& path) {
    server_.ClearRecords();
    SessionOptions agent;
    agent.agent = "another object";
    Session other(agent);
    Transfer t(other, Get(server_.Url(path)));
    EXPECT_TRUE(t.Open());
    EXPECT_TRUE(t.ReadAll());
    return server_.Requests().at(0).Header("Cookie").value_or("");
  }
  LoopbackServer server_;
};

TEST_F(NetHttpCookies, SetThroughOneSessionSentByAnother) {
  {
    Session first;
    Transfer t(first, Get(server_.Url("/login")));
    ASSERT_TRUE(t.Open());
    ASSERT_TRUE(t.ReadAll());
  }
  const std::string sent = CookieSentTo("/page");
  EXPECT_NE(sent.find("kept=1"), std::string::npos) << sent;
  EXPECT_NE(sent.find("session=2"), std::string::npos) << sent;
}

TEST_F(NetHttpCookies, OnlyPersistentCookiesOutliveTheProcess) {
  {
    Session first;
    Transfer t(first, Get(server_.Url("/login")));
    ASSERT_TRUE(t.Open());
    ASSERT_TRUE(t.ReadAll());
  }
  // The file was written when the answer set cookies, readable by the user only.
  struct stat st {};
  ASSERT_EQ(::stat(CookieFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string file = plat::ReadFile(CookieFile()).value();
  EXPECT_NE(file.find("kept"), std::string::npos);
  EXPECT_EQ(file.find("session"), std::string::npos);
  // What a new process starts with.
  ASSERT_TRUE(net::ReloadCookies());
  const std::string sent = CookieSentTo("/page");
  // Memory still held session=2 before the reload, so this exact match shows that reloading
  // replaces the jar instead of merging the file into it.
  EXPECT_EQ(sent, "kept=1");
  // Clearing drops them from memory, not from the file.
  net::ClearCookies();
  EXPECT_TRUE(net::CookieLines().empty());
  EXPECT_EQ(CookieSentTo("/page"), "");
  ASSERT_TRUE(net::ReloadCookies());
  EXPECT_EQ(net::CookieLines().size(), 1u);
}

}  // namespace
