// File downloads through "<target>.part": resume with and without Range,
// after a changed ETag, size and hash checks, and what stays for a resume.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "net_test_util.h"
#include "plat/path.h"

namespace {

using namespace nettest;
using plat::net::DownloadFile;
using plat::net::DownloadOptions;
using plat::net::PartFile;
using plat::net::Session;
namespace net = plat::net;

// Checks DownloadFile against a loopback server by preparing the files on disk, running a
// download, and comparing the target, the partial file and the requests the server recorded. The
// fixture gives each test a started server, a target path and a body of 100000 bytes. A partial
// file has its ETag beside it in a second file ending in ".etag", and the tests write or read both
// to set up or verify a resume. Separate checks at the end cover the path helpers that keep file
// names inside a folder.
class NetHttpDownloadTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    dir_ = TempFolder("netdl");
    target_ = plat::Join(dir_, "song.mp3");
    body_ = Pattern(100000, 7);
  }
  // An empty validator writes no ".etag" file at all, which is how the table sets up a partial
  // file of unknown version.
  void WritePart(std::string_view bytes, std::string_view validator) {
    ASSERT_TRUE(plat::WriteFileAtomic(PartFile::PartPath(target_), bytes));
    if (!validator.empty()) {
      ASSERT_TRUE(plat::WriteFileAtomic(PartFile::PartPath(target_) + ".etag", validator));
    }
  }
  std::string ReadTarget() { return plat::ReadFile(target_).ok() ? *plat::ReadFile(target_) : "<none>"; }
  Reply Resource(std::string etag = "\"v1\"") {
    Reply r = Body(body_);
    r.etag = std::move(etag);
    return r;
  }

  LoopbackServer server_;
  std::string dir_, target_, body_;
};

TEST_F(NetHttpDownloadTest, ResumeTable) {
  struct Case {
    const char* name;
    std::size_t have;        // bytes of the resource already in the partial file
    std::string stored;      // validator stored with it
    bool server_ignores_range;
    std::string server_etag;
    bool expect_range_request;
  };
  const Case cases[] = {
      {"fresh", 0, "", false, "\"v1\"", false},
      {"resume with Range", 40000, "\"v1\"", false, "\"v1\"", true},
      // The whole body again: had it been appended, the size would be wrong.
      {"server ignores Range", 40000, "\"v1\"", true, "\"v1\"", true},
      // The old bytes differ from the new version's: only a restart gives the body.
      {"changed ETag", 40000, "\"v0\"", false, "\"v1\"", true},
      {"no validator stored", 40000, "", false, "\"v1\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)plat::DeleteFile(target_);
    server_.ClearRecords();
    // The partial file holds the first bytes of the resource (of the old
    // version when the ETag changed: then they differ).
    std::string old = c.stored == "\"v0\"" ? Pattern(c.have, 99) : body_.substr(0, c.have);
    // The fresh case writes no partial file. Nothing is left from the case before either, since
    // each case expects both side files to be gone at its end.
    if (c.have) WritePart(old, c.stored);
    Reply r = Resource(c.server_etag);
    r.ignore_range = c.server_ignores_range;
    server_.Serve("/song", r);
    Session session;
    std::vector<std::uint64_t> progress;
    DownloadOptions options;
    options.expected_size = body_.size();
    options.progress = [&](std::uint64_t have, std::uint64_t) { progress.push_back(have); };
    auto done = DownloadFile(session, server_.Url("/song"), target_, options);
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_EQ(ReadTarget(), body_);
    EXPECT_FALSE(plat::FileExists(PartFile::PartPath(target_)));
    EXPECT_FALSE(plat::FileExists(PartFile::PartPath(target_) + ".etag"));
    const auto recs = server_.Requests();
    // One request must do even when the partial file is stale: If-Range lets the server answer
    // that same request with the whole body, so no second round is needed.
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].Header("Range").has_value(), c.expect_range_request);
    if (c.expect_range_request) {
      // The range starts at the length of the partial file: 40000 bytes held gives "bytes=40000-",
      // with an open end.
      EXPECT_EQ(*recs[0].Header("Range"), "bytes=" + std::to_string(c.have) + "-");
      // Without a stored validator, value_or turns a missing If-Range into "", which equals the
      // empty c.stored.
      EXPECT_EQ(recs[0].Header("If-Range").value_or(""), c.stored);
    }
    ASSERT_FALSE(progress.empty());
    // Progress counts the whole file and not just this run: a resume from 40000 must end at
    // 100000, not at 60000.
    EXPECT_EQ(progress.back(), body_.size());
  }
}

TEST_F(NetHttpDownloadTest, CutDownloadKeepsThePartialForTheNextRun) {
  Reply cut = Resource();
  cut.cut_after = 30000;
  server_.Serve("/song", cut);
  Session session;
  DownloadOptions options;
  options.expected_size = body_.size();
  auto first = DownloadFile(session, server_.Url("/song"), target_, options);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().code, net::ERROR_INTERNET_CONNECTION_ABORTED);
  EXPECT_FALSE(plat::FileExists(target_));
  EXPECT_EQ(*plat::ReadFile(PartFile::PartPath(target_)), body_.substr(0, 30000));
  EXPECT_EQ(*plat::ReadFile(PartFile::PartPath(target_) + ".etag"), "\"v1\"");
  // The next run continues where the first stopped.
  server_.Serve("/song", Resource());
  // Drops the record of the cut request, so that Requests()[0] below is the resuming one.
  server_.ClearRecords();
  ASSERT_TRUE(DownloadFile(session, server_.Url("/song"), target_, options));
  EXPECT_EQ(ReadTarget(), body_);
  EXPECT_EQ(server_.Requests()[0].Header("Range"), "bytes=30000-");
}

TEST_F(NetHttpDownloadTest, SizeAndHashDecideWhatIsWhole) {
  auto sha = [](const std::string& bytes) {
    const std::string tmp = plat::Join(TempFolder("sha"), "f");
    EXPECT_TRUE(plat::WriteFileAtomic(tmp, bytes));
    return *net::FileSha256(tmp);
  };
  const std::string good = sha(body_);
  // Ties FileSha256 to a fixed digest; without it, the hash checks below would only show that the
  // function agrees with itself.
  EXPECT_EQ(sha("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  server_.Serve("/song", Resource());
  Session session;
  {
    SCOPED_TRACE("a wrong hash deletes the download");
    DownloadOptions o;
    // The size is right here, so the hash alone can refuse the download.
    o.expected_size = body_.size();
    o.sha256 = std::string(64, '0');
    auto r = DownloadFile(session, server_.Url("/song"), target_, o);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, 23u);
    EXPECT_FALSE(plat::FileExists(target_));
    // The partial file has to go too: at full length it would look complete to a later run that
    // checks only the size.
    EXPECT_FALSE(plat::FileExists(PartFile::PartPath(target_)));
  }
  {
    SCOPED_TRACE("a size the server contradicts is refused");
    DownloadOptions o;
    // Asks for 100001 bytes of a resource that has 100000.
    o.expected_size = body_.size() + 1;
    auto r = DownloadFile(session, server_.Url("/song"), target_, o);
    ASSERT_FALSE(r);
    EXPECT_FALSE(plat::FileExists(target_));
  }
  {
    SCOPED_TRACE("the right hash, in capitals");
    DownloadOptions o;
    // No size is given, so this also covers a download checked by hash alone. The digest must
    // match whatever the case of its letters.
    o.sha256 = plat::ToUpperAscii(good);
    ASSERT_TRUE(DownloadFile(session, server_.Url("/song"), target_, o));
    EXPECT_EQ(ReadTarget(), body_);
  }
  {
    // Relies on the target that the block before has left in place, so the order of these two
    // blocks matters.
    SCOPED_TRACE("a whole target is not requested again");
    server_.ClearRecords();
    DownloadOptions o;
    o.expected_size = body_.size();
    o.sha256 = good;
    ASSERT_TRUE(DownloadFile(session, server_.Url("/song"), target_, o));
    EXPECT_EQ(server_.RequestCount(), 0);
  }
  {
    SCOPED_TRACE("a complete partial file is committed without a request");
    (void)plat::DeleteFile(target_);
    WritePart(body_, "\"v1\"");
    server_.ClearRecords();
    DownloadOptions o;
    o.expected_size = body_.size();
    ASSERT_TRUE(DownloadFile(session, server_.Url("/song"), target_, o));
    EXPECT_EQ(server_.RequestCount(), 0);
    EXPECT_EQ(ReadTarget(), body_);
  }
  {
    SCOPED_TRACE("a partial file longer than the resource starts again");
    (void)plat::DeleteFile(target_);
    // The partial file has 100007 bytes against an expected 100000. Its ETag is the current one,
    // so only the length shows that it cannot be resumed.
    WritePart(body_ + "garbage", "\"v1\"");
    DownloadOptions o;
    o.expected_size = body_.size();
    ASSERT_TRUE(DownloadFile(session, server_.Url("/song"), target_, o));
    EXPECT_EQ(ReadTarget(), body_);
  }
}

TEST_F(NetHttpDownloadTest, ErrorStatusesLeaveTheTargetAlone) {
  // The older target must survive, which shows that an error page is never written over it.
  ASSERT_TRUE(plat::WriteFileAtomic(target_, "old"));
  for (int status : {404, 500, 302}) {
    SCOPED_TRACE(status);
    server_.Serve("/song", Reply::Text("no", status));
    Session session;
    auto r = DownloadFile(session, server_.Url("/song"), target_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, net::ERROR_HTTP_INVALID_SERVER_RESPONSE);
    EXPECT_EQ(ReadTarget(), "old");
  }
}

// JoinFileName must give no path for a name that is empty, is "." or "..", or holds a slash.
// Leading dots alone are no reason to refuse: "..mp3" is an ordinary file name.
TEST(NetHttpPathsTest, NamesFromOutsideStayInTheirFolder) {
  struct Case {
    const char* name;
    bool ok;
  };
  const Case cases[] = {{"song.mp3", true}, {"가수 - 노래.mp3", true}, {"..", false}, {".", false},
                        {"", false},       {"a/b", false},         {"../x", false}, {"..mp3", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto joined = plat::JoinFileName("/music", c.name);
    EXPECT_EQ(joined.has_value(), c.ok);
    if (joined) {
      EXPECT_TRUE(plat::IsInsideFolder("/music", *joined));
    }
  }
  EXPECT_FALSE(plat::IsInsideFolder("/music", "/music/../etc/passwd"));
  // "/musical/x" starts with the same six characters as "/music", so a plain prefix test would
  // accept it; the match must end at a slash.
  EXPECT_FALSE(plat::IsInsideFolder("/music", "/musical/x"));
  EXPECT_TRUE(plat::IsInsideFolder("/music/", "/music/a/b"));
}

}  // namespace
