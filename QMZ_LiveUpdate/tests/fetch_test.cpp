// Fetching and checking update lists from the loopback server: only lists
// the publisher signed, with a VERSION, never older than one accepted
// before, replace the local copy.
#include <gtest/gtest.h>

#include <cstdlib>

#include "liveupdate_fixture.h"
#include "plat/loopback_server.h"
#include "plat/thread.h"

namespace {

using namespace liveupdatetest;
using plat::net::testing::LoopbackServer;
using plat::net::testing::Reply;

// Serves list texts and signatures from a loopback server, reads them through
// QMZ_LiveUpdateConfig::Read, and checks the result code, the parsed list, the files in the tree
// and the messages shown. A test signs the exact text it serves, publishes both under path and
// path + ".sig", then fetches with a list type. The base fixture supplies the tree, the signing
// key and the recorded messages in ui_. These persist within one test, so loops clear the messages
// before they count them.
class LiveUpdateFetch : public TreeFixture {
 protected:
  // The base fixture goes first because it prepares the tree that Read writes to. A fatal failure
  // in SetUp makes gtest skip the test body, so no test runs against a server that did not start.
  void SetUp() override {
    TreeFixture::SetUp();
    ASSERT_TRUE(server_.Start());
  }
  // The signature must belong to exactly these bytes of text. Publishing the same path again swaps
  // the answer, which is how a test follows version 2.0 with 1.9.9.9.
  void Publish(const std::string& path, const std::string& text, const std::string& sig) {
    server_.Serve(path, Reply::Text(text));
    server_.Serve(path + ".sig", Reply::Text(sig));
  }
  // The type is set before the read because the accepted version is recorded per type. Type 1 is
  // the one GetAcceptedVersion(1) looks up, and type 0 is the required list with a record of its
  // own.
  HRESULT Fetch(const std::string& path, QMZ_LiveUpdateList* list, int type = 1) {
    list->SetType(type);
    return QMZ_LiveUpdateConfig::Read(server_.Url(path), list, "");
  }
  // Nothing but the lists and their signatures may stay in the tree.
  void ExpectNoLeftovers() {
    // A fatal assertion in this helper leaves the helper alone; the calling test goes on.
    auto entries = plat::ListFolder(tree_);
    ASSERT_TRUE(entries);
    // A leading dot is what marks a leftover here, so update.lst and update.lst.sig pass while a
    // name such as .x would fail.
    for (const auto& e : *entries) EXPECT_NE(e.name[0], '.') << "left behind: " << e.name;
  }
  LoopbackServer server_;
};

TEST_F(LiveUpdateFetch, AcceptsASignedListAndKeepsItWithItsSignature) {
  const std::string text = ListText({ItemSpec().Url("http://h/a").Content("a")}, "2.0");
  const std::string sig = Sign(text);
  Publish("/lu/update.lst", text, sig);
  QMZ_LiveUpdateList list;
  ASSERT_EQ(Fetch("/lu/update.lst", &list), S_OK) << ui_.AllMessages();
  EXPECT_EQ(list.Items().size(), 1u);
  EXPECT_EQ(list.m_nVersion, 0x0002000000000000ull);
  EXPECT_EQ(*plat::ReadFile(plat::Join(tree_, "update.lst")), text);
  EXPECT_EQ(*plat::ReadFile(plat::Join(tree_, "update.lst.sig")), sig);
  EXPECT_EQ(QMZ_LiveUpdateConfig::GetAcceptedVersion(1), list.m_nVersion);
  EXPECT_TRUE(ui_.Messages().empty()) << ui_.AllMessages();
  ExpectNoLeftovers();

  const auto requests = server_.Requests();
  // One request for the list and one for its signature, in that order. The count is asserted
  // because the lines below index both entries.
  ASSERT_EQ(requests.size(), 2u);
  // value_or turns a missing header into a plain mismatch instead of reading an empty optional.
  EXPECT_EQ(requests[0].Header("User-Agent").value_or(""), "QMZ_LIVEUPDATEHTTPAGENT");
  EXPECT_EQ(requests[0].Header("Cache-Control").value_or(""), "no-cache") << "always from the server";
  EXPECT_EQ(requests[1].path, "/lu/update.lst.sig");
}

TEST_F(LiveUpdateFetch, RefusesWhatThePublisherDidNotSignAndKeepsTheOldCopy) {
  const std::string old_text = ListText({ItemSpec().Url("http://h/a").Content("a")}, "1.0");
  // Puts a signed 1.0 copy in the tree, which every refusal below must leave untouched.
  StoreList("update.lst", old_text);
  // Version 3.0 is newer than the stored 1.0, so age cannot be the reason when this text is
  // refused.
  const std::string text = ListText({ItemSpec().Url("http://h/a").Content("a")}, "3.0");
  std::string other_priv, other_pub;
  ASSERT_TRUE(GenerateKeyPair(&other_priv, &other_pub));
  std::string tampered = text;
  // Both strings are 10 characters long, so one byte changes, h to x, and the length stays. The
  // signature served with it is still the one for the original text.
  tampered.replace(tampered.find("http://h/a"), 10, "http://x/a");
  // The reason is a fragment of the message, which ties each case to its own check: all five
  // return the same E_ACCESSDENIED, so the code alone could not tell a cut signature from a
  // missing VERSION.
  struct Case {
    const char* what;
    std::string served, sig;
    bool sig_missing;
    const char* reason;
  } cases[] = {
      {"tampered list", tampered, Sign(text), false, "does not match"},
      {"another key", text, *SignData(other_priv, text), false, "does not match"},
      {"no signature", text, "", true, "could not be fetched"},
      {"cut signature", text, Sign(text).substr(0, 40), false, "40 bytes"},
      {"no VERSION", ListText({}, ""), Sign(ListText({}, "")), false, "no VERSION"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui_.Clear();
    server_.Serve("/update.lst", Reply::Text(c.served));
    // With sig_missing the list itself is still served and just the signature answers 404; the sig
    // field is not used then.
    server_.Serve("/update.lst.sig", c.sig_missing ? Reply::Text("gone", 404) : Reply::Text(c.sig));
    QMZ_LiveUpdateList list;
    EXPECT_EQ(Fetch("/update.lst", &list), E_ACCESSDENIED);
    EXPECT_TRUE(list.Items().empty());
    // Exactly one message per refusal. The messages were cleared at the top of the round, and the
    // assertion guards the index below.
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_NE(ui_.Messages()[0].find("update.lst is refused"), std::string::npos) << ui_.Messages()[0];
    EXPECT_NE(ui_.Messages()[0].find(c.reason), std::string::npos) << ui_.Messages()[0];
    EXPECT_EQ(*plat::ReadFile(plat::Join(tree_, "update.lst")), old_text) << "the local copy stays";
    // Comparing with a fresh signature works because signing the same text again gives the same
    // bytes.
    EXPECT_EQ(*plat::ReadFile(plat::Join(tree_, "update.lst.sig")), Sign(old_text));
    ExpectNoLeftovers();
  }
}

TEST_F(LiveUpdateFetch, RefusesAListOlderThanOneAcceptedBefore) {
  const std::string v2 = ListText({ItemSpec().Url("http://h/a").Content("a")}, "2.0");
  const std::string v1 = ListText({ItemSpec().Url("http://h/a").Content("old")}, "1.9.9.9");
  Publish("/update.lst", v2, Sign(v2));
  QMZ_LiveUpdateList list;
  ASSERT_EQ(Fetch("/update.lst", &list), S_OK);
  ASSERT_EQ(Fetch("/update.lst", &list), S_OK) << "the same version again is fine";

  // The older list carries a correct signature, so its version is the one thing left to refuse it
  // for.
  Publish("/update.lst", v1, Sign(v1));
  EXPECT_EQ(Fetch("/update.lst", &list), E_ACCESSDENIED);
  // Nothing was cleared since the test began, so a count of one also shows that the two accepted
  // fetches were silent.
  ASSERT_EQ(ui_.Messages().size(), 1u);
  EXPECT_NE(ui_.Messages()[0].find("older than the version 2.0.0.0"), std::string::npos) << ui_.Messages()[0];
  EXPECT_EQ(*plat::ReadFile(plat::Join(tree_, "update.lst")), v2);
  // The required list keeps its own record.
  EXPECT_EQ(Fetch("/update.lst", &list, 0), S_OK);
}

TEST_F(LiveUpdateFetch, ReadsLocalListsOnlyWithTheirSignature) {
  const std::string text = ListText({ItemSpec().Url("http://h/a").Content("a")}, "1.0");
  // The list is written without its signature first, so the first read finds the file but has to
  // refuse it.
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(tree_, "local.lst"), text));
  QMZ_LiveUpdateList list(1);
  EXPECT_EQ(QMZ_LiveUpdateConfig::Read("somewhere\\else\\local.lst", &list, ""), E_ACCESSDENIED);
  EXPECT_NE(ui_.AllMessages().find("local.lst.sig cannot be read"), std::string::npos) << ui_.AllMessages();
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(tree_, "local.lst.sig"), Sign(text)));
  ASSERT_EQ(QMZ_LiveUpdateConfig::Read("somewhere\\else\\local.lst", &list, ""), S_OK)
      << "only the file name of a plain location counts";
  EXPECT_EQ(list.Items().size(), 1u);
  // A list that does not exist gives E_INVALIDARG, which keeps it apart from one that exists but
  // is refused with E_ACCESSDENIED.
  EXPECT_EQ(QMZ_LiveUpdateConfig::Read("missing.lst", &list, ""), E_INVALIDARG);
  EXPECT_EQ(QMZ_LiveUpdateConfig::Read("", &list, ""), E_FAIL);

  // The list and its signature are still in place and were accepted a moment ago, so the missing
  // key file alone causes this refusal. An earlier success does not carry over.
  ASSERT_TRUE(plat::DeleteFile(plat::Join(tree_, kPublicKeyFileName)));
  ui_.Clear();
  EXPECT_EQ(QMZ_LiveUpdateConfig::Read("local.lst", &list, ""), E_ACCESSDENIED);
  EXPECT_NE(ui_.AllMessages().find("QMZ_LiveUpdate.pub cannot be read"), std::string::npos) << ui_.AllMessages();
}

TEST_F(LiveUpdateFetch, ShowsTheServersErrorsAndGivesUpOnSilentServers) {
  // The text is the message without its "QMZ LiveUpdate: " prefix. The one for 404 starts with the
  // full address, so it has to be built from the running server.
  struct Case {
    int status;
    std::string text;
  } cases[] = {
      {400, "URL요청을 처리할 수 없습니다."},
      {403, "403 에러: 현재 요청을 처리할 수 없습니다."},
      {404, server_.Url("/update.lst") + "파일을 찾을 수 없습니다."},
      {405, "IIS서버가 해당요청을 처리할 수 없습니다."},
      {500, "서버에서 알수없는 에러가 발생하였습니다."},
      {502, "502 에러: 서버에서 문제가 발생하였습니다."},
      {503, "서버의 처리용량을 초과하였습니다."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    ui_.Clear();
    server_.Serve("/update.lst", Reply::Text("error page", c.status));
    QMZ_LiveUpdateList list;
    EXPECT_EQ(Fetch("/update.lst", &list), E_ACCESSDENIED);
    // Comparing the whole vector checks the wording and also that a single message was shown.
    EXPECT_EQ(ui_.Messages(), std::vector<std::string>{"QMZ LiveUpdate: " + c.text});
  }
  ExpectNoLeftovers();

  // A server that never accepts the connection: no box, and the 2000 ms
  // connect time-out ends the wait.
  plat::net::testing::HangingListener hanging;
  ASSERT_TRUE(hanging.ok());
  ui_.Clear();
  QMZ_LiveUpdateList list(1);
  const std::uint64_t start = plat::GetTickCount64();
  EXPECT_EQ(QMZ_LiveUpdateConfig::Read(hanging.Url("/update.lst"), &list, ""), E_ACCESSDENIED);
  // The limit leaves 13 seconds above the 2000 ms connect time-out, so a slow machine does not
  // fail the test while an endless wait still does.
  EXPECT_LT(plat::GetTickCount64() - start, 15000u);
  EXPECT_TRUE(ui_.Messages().empty());
}

TEST_F(LiveUpdateFetch, FetchesOverHttps) {
  auto certs = plat::net::testing::MakeTestCertificates(plat::Join(root_, "certs"));
  ASSERT_TRUE(certs);
  // A second server is needed because SetUp started server_ without a certificate.
  LoopbackServer tls;
  ASSERT_TRUE(tls.Start({true, certs->cert_file, certs->key_file}));
  ::setenv("QMZ_NET_CA_FILE", certs->ca_file.c_str(), 1);
  const std::string text = ListText({ItemSpec().Url("https://h/a").Content("a")}, "1.0");
  tls.Serve("/r.lst", Reply::Text(text));
  tls.Serve("/r.lst.sig", Reply::Text(Sign(text)));
  QMZ_LiveUpdateList list(0);
  // EXPECT rather than ASSERT: a fatal failure would return before the environment variable is
  // removed, and it would then reach later tests in the same process.
  EXPECT_EQ(QMZ_LiveUpdateConfig::Read(tls.Url("/r.lst"), &list, ""), S_OK) << ui_.AllMessages();
  ::unsetenv("QMZ_NET_CA_FILE");
  EXPECT_EQ(list.Items().size(), 1u);
}

}  // namespace
