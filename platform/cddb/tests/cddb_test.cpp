// The CD database over the CDDB protocol, against the loopback HTTP server:
// the disc id, the query and read answers a server may give (good, bad,
// hostile, slow), the greeting, registration, cancelling, and the back end
// without a server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "plat/cddb.h"
#include "plat/loopback_server.h"

namespace {

using namespace plat::cddb;
using plat::net::testing::LoopbackServer;
using plat::net::testing::Reply;

// Runs the service against a local HTTP server whose answers each test chooses, and checks both
// the results and the requests recorded there. The fixture starts the server, Make builds a
// registered service pointing at it, and ServeAnswers installs one reply for queries and one for
// reads. Most tests use the disc of ThreeTracks, so the ids and offsets they expect follow from
// its numbers. The disc id and absent back end tests need no server.
const ClientInfo kClient{"514027", "5B0F7C2E9A64D183F0C7B5A2E8196D4C"};

// Three tracks at 0, 15000 and 30000 sectors, lead-out at 45000.
// With the 150-sector lead-in the starts are 2 s, 202 s and 402 s: digit
// sums 2 + 4 + 6 = 12 (0x0c); the length is 602 - 2 = 600 s (0x0258); three
// tracks: the id is 0c025803.
plat::cd::Toc ThreeTracks() {
  plat::cd::Toc toc;
  toc.starts = {0, 15000, 30000};
  toc.leadout = 45000;
  return toc;
}

// The words of the cmd field of a request ("cddb+query+..." decoded).
std::string Command(const std::string& query) {
  std::string out;
  size_t at = query.find("cmd=");
  if (at == std::string::npos) return out;
  // Starts behind the four characters of "cmd=" and stops at the next '&'. An '&' inside the
  // command would be encoded as %26, so it cannot end the field early.
  for (size_t i = at + 4; i < query.size() && query[i] != '&'; ++i) {
    if (query[i] == '+') {
      out += ' ';
    } else if (query[i] == '%' && i + 2 < query.size()) {
      out += static_cast<char>(std::stoi(query.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += query[i];
    }
  }
  return out;
}

Reply Body(std::string text) { return Reply::Text(std::move(text)); }

class CddbTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start()); }

  // The default of 3 seconds lets ordinary tests finish without hitting the limit; tests about
  // time pass their own.
  std::unique_ptr<Service> Make(DWORD timeout_ms = 3000) {
    Options o;
    o.server = server_.Url("/~cddb/cddb.cgi");
    o.client_name = "QuilStudio";
    o.client_version = "2.0.0";
    o.timeout_ms = timeout_ms;
    auto s = MakeService(o);
    // EXPECT is used because an ASSERT returns without a value and so cannot stand in a function
    // that returns the service.
    EXPECT_STREQ(s->name(), "cddb");
    EXPECT_TRUE(s->Register(kClient));
    return s;
  }

  // Answers queries with query and reads with read.
  void ServeAnswers(Reply query, Reply read = Body("401 no such entry\r\n")) {
    // The replies are captured by value, since the handler runs after this function has returned.
    // The reply is picked by the decoded command, so one test can do a look-up and then a read at
    // the same address.
    server_.Serve("/~cddb/cddb.cgi", [query, read](const plat::net::testing::Recorded& r) {
      return Command(r.query).rfind("cddb query", 0) == 0 ? query : read;
    });
  }

  LoopbackServer server_;
};

TEST(CddbDiscId, WorkedOutByHand) {
  EXPECT_EQ(DiscId(ThreeTracks()), 0x0c025803u);
  EXPECT_EQ(DiscIdText(ThreeTracks()), "0c025803");
  // A table without tracks has no first start to measure from and must give 0.
  EXPECT_EQ(DiscId(plat::cd::Toc{}), 0u);
}

TEST_F(CddbTest, QueryAnswers) {
  struct Case {
    const char* name;
    Reply reply;
    bool ok;
    // The expected answer and candidate count are compared only when ok is true; failing cases
    // carry placeholders.
    Answer answer;
    size_t candidates;
  };
  // The run of x alone fills the limit, so the status and closing lines push the whole body over
  // it. The refusal has to come from the size check, not from the parser.
  Reply big = Body("211 close matches\r\n" + std::string(kMaxAnswerBytes, 'x') + "\r\n.\r\n");
  Reply stalled = Body("200 rock 0c025803 A / B\r\n");
  // Two kinds of silence follow: one after the answer has begun, one before its headers. Both must
  // end by the time-out.
  stalled.stall_after = 5;
  Reply silent = Body("200 rock 0c025803 A / B\r\n");
  silent.stall_before_headers = true;
  // A byte every 100 ms: never a silence long enough for the stall
  // time-out, cut off by the time-out of the whole exchange.
  Reply dripping = Body("211 close\r\n" + std::string(200, '#') + "\r\n.\r\n");
  // The body is 216 bytes, so at this pace it would take over 21 seconds, far beyond the 800 ms
  // that the loop below allows.
  dripping.slow_bytes = 1;
  dripping.slow_ms = 100;
  const Case cases[] = {
      {"200 one match", Body("200 rock 0c025803 Artist / Album\r\n"), true, Answer::One, 1},
      {"210 exact matches", Body("210 Found exact matches, list follows\r\nrock 0c025803 A / B\r\njazz 0c025804 C / D\r\n.\r\n"),
       true, Answer::Several, 2},
      {"211 close matches", Body("211 close matches\nmisc 0c025803 X / Y\n.\n"), true, Answer::Several, 1},
      {"211 with bad lines", Body("211 close\r\n../.. 0c025803 X\r\nrock nothex!! Y\r\nrock 0c025803 Z\r\n.\r\n"), true,
       Answer::Several, 1},
      {"202 no match", Body("202 No match for disc ID 0c025803.\r\n"), true, Answer::NoMatch, 0},
      {"an unknown success", Body("201 something new\r\n"), true, Answer::Other, 0},
      {"500 error", Body("500 Command syntax error\r\n"), false, Answer::NoMatch, 0},
      {"403 corrupt", Body("403 Database entry is corrupt\r\n"), false, Answer::NoMatch, 0},
      {"HTTP 404", Reply::Text("gone", 404), false, Answer::NoMatch, 0},
      {"no status", Body("<html>hello</html>\r\n"), false, Answer::NoMatch, 0},
      {"empty", Body(""), false, Answer::NoMatch, 0},
      {"200 without id", Body("200 rock\r\n"), false, Answer::NoMatch, 0},
      {"list without end", Body("211 close\r\nrock 0c025803 A / B\r\n"), false, Answer::NoMatch, 0},
      {"list of nothing valid", Body("210 exact\r\n../ ../ x\r\n.\r\n"), false, Answer::NoMatch, 0},
      {"oversized", big, false, Answer::NoMatch, 0},
      {"stalled in the body", stalled, false, Answer::NoMatch, 0},
      {"silent", silent, false, Answer::NoMatch, 0},
      {"dripping", dripping, false, Answer::NoMatch, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServeAnswers(c.reply);
    // A short time-out keeps the stalled cases quick. The 3 second bound below leaves slack for a
    // slow machine, yet still fails if a limit is not applied.
    auto service = Make(800);
    const auto start = std::chrono::steady_clock::now();
    auto r = service->Lookup(ThreeTracks());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // Has to be an ASSERT, because the lines below use either the error or the value, depending on
    // which one r holds.
    ASSERT_EQ(static_cast<bool>(r), c.ok) << (r ? "" : r.error().message);
    if (!r) {
      // The command must be named whether the failure came from the transfer or from parsing,
      // which add it in different places.
      EXPECT_NE(r.error().message.find("cddb query"), std::string::npos) << r.error().message;
      continue;
    }
    EXPECT_EQ(r->answer, c.answer);
    ASSERT_EQ(r->candidates.size(), c.candidates);
    // The server sends no track count; 3 comes from the table of contents that was looked up.
    for (const auto& cand : r->candidates) EXPECT_EQ(cand.track_count, 3);
  }
  // The first candidate of a list is its first line.
  ServeAnswers(Body("210 exact\r\nrock 0c025803 A / B\r\njazz 0c025804 C / D\r\n.\r\n"));
  // The service is a temporary that is gone after this statement; the result stays usable because
  // it owns its strings.
  auto r = Make()->Lookup(ThreeTracks());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->candidates[0].category, "rock");
  EXPECT_EQ(r->candidates[0].id, "0c025803");
  EXPECT_EQ(r->candidates[0].title, "A / B");
}

TEST_F(CddbTest, RequestNamesTheProgramOnly) {
  ServeAnswers(Body("202 no match\r\n"));
  ASSERT_TRUE(Make()->Lookup(ThreeTracks()));
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& q = requests[0].query;
  // The words follow from the disc: 0, 15000 and 30000 each plus 150, then (45000 + 150) / 75 =
  // 602 seconds.
  EXPECT_EQ(Command(q), "cddb query 0c025803 3 150 15150 30150 602");
  // The greeting's user and host words are fixed texts, so the real names checked for below have
  // no way in.
  EXPECT_NE(q.find("hello=anonymous+localhost+QuilStudio+2.0.0"), std::string::npos) << q;
  EXPECT_NE(q.find("proto=6"), std::string::npos) << q;
  EXPECT_EQ(q.find(kClient.id), std::string::npos);
  EXPECT_EQ(q.find(kClient.tag), std::string::npos);
  // The buffer is zeroed and its last byte is kept out of the call, so the name is terminated even
  // if it is cut.
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  // A very short name could turn up in the query by chance, so only names longer than three
  // characters are tested. The user name below is treated the same way.
  if (std::string(host).size() > 3) {
    EXPECT_EQ(q.find(host), std::string::npos);
  }
  if (const char* user = std::getenv("USER"); user && std::string(user).size() > 3) {
    EXPECT_EQ(q.find(user), std::string::npos);
  }
}

TEST_F(CddbTest, ReadsADisc) {
  // The entry mixes fields that must be kept with ones that must be ignored: comments, unused
  // keys, and titles numbered 3, 42 and x on a disc whose tracks are 0 to 2. The doubled
  // backslashes in TTITLE2 put a literal backslash on the wire, so the parser has to decode it.
  const std::string entry =
      "210 rock 0c025803 CD database entry follows (until terminating `.')\r\n"
      "# xmcd\r\n"
      "#\r\n"
      "DISCID=0c025803\r\n"
      "DTITLE=The Artist / The \xC3\x80lbum\r\n"
      "DYEAR=1999\r\n"
      "DGENRE=Alternative\r\n"
      "TTITLE0=First\r\n"
      "TTITLE1=A very long title that the server \r\n"
      "TTITLE1=sent in two lines\r\n"
      "TTITLE2=Tab\\there and a line\\nbreak\r\n"
      "TTITLE3=Not on this disc\r\n"
      "TTITLE42=Nor this\r\n"
      "TTITLEx=Nor this\r\n"
      "EXTD=Recorded live\r\n"
      "EXTT0=\r\n"
      "PLAYORDER=\r\n"
      ".\r\n";
  ServeAnswers(Body("200 rock 0c025803 The Artist / The Album\r\n"), Body(entry));
  auto service = Make();
  auto found = service->Lookup(ThreeTracks());
  ASSERT_TRUE(found);
  // The candidate carries the track count from the look-up into the read, which is how TTITLE3 is
  // known to lie outside the disc.
  auto disc = service->Read(found->candidates[0]);
  ASSERT_TRUE(disc) << disc.error().message;
  EXPECT_EQ(disc->artist, "The Artist");
  EXPECT_EQ(disc->title, "The \xC3\x80lbum");
  EXPECT_EQ(disc->year, "1999");
  EXPECT_EQ(disc->genre_id, "Alternative");
  // "Alternative" is not among the known categories, so it serves as its own name.
  EXPECT_EQ(service->GenreName(disc->genre_id), "Alternative");
  EXPECT_EQ(disc->extra, "Recorded live");
  EXPECT_EQ(disc->track_count, 3);
  ASSERT_EQ(disc->tracks.size(), 3u);
  EXPECT_EQ(disc->tracks[0].title, "First");
  // The blank between "server" and "sent" ends the first piece. It survives because track titles
  // are joined without trimming.
  EXPECT_EQ(disc->tracks[1].title, "A very long title that the server sent in two lines");
  EXPECT_EQ(disc->tracks[2].title, "Tab\there and a line\nbreak");
  // The parser has no key for these two fields, so they stay empty.
  EXPECT_TRUE(disc->disc_number.empty());
  EXPECT_TRUE(disc->disc_count.empty());
  EXPECT_EQ(Command(server_.Requests().back().query), "cddb read rock 0c025803");

  // Without DGENRE the category is the genre; a title without " / " is
  // both artist and album; bytes that are not UTF-8 become U+FFFD.
  ServeAnswers(Body("200 newage 0c025803 x\r\n"),
         Body("210 newage 0c025803 entry\r\nDTITLE=Solo\xFF\r\nTTITLE0=\xC3(\r\n.\r\n"));
  found = service->Lookup(ThreeTracks());
  ASSERT_TRUE(found);
  disc = service->Read(found->candidates[0]);
  ASSERT_TRUE(disc);
  // EF BF BD is U+FFFD in UTF-8, standing for the single byte FF.
  EXPECT_EQ(disc->artist, "Solo\xEF\xBF\xBD");
  EXPECT_EQ(disc->title, "Solo\xEF\xBF\xBD");
  EXPECT_EQ(disc->genre_id, "newage");
  EXPECT_EQ(service->GenreName(disc->genre_id), "New Age");
  // C3 opens a two-byte character, but '(' cannot continue it. Only the C3 is replaced and the '('
  // is kept.
  EXPECT_EQ(disc->tracks[0].title, "\xEF\xBF\xBD(");
}

TEST_F(CddbTest, ReadFailures) {
  struct Case {
    const char* name;
    Reply reply;
  };
  // The cases reach different checks: an error code, a missing closing line, the byte limit and
  // the line limit. The last body is only about 20 KB, so it passes the byte limit and must be
  // stopped by its count of lines.
  const Case cases[] = {
      {"401 not found", Body("401 rock 0c025803 No such CD entry in database.\r\n")},
      {"entry without end", Body("210 rock 0c025803 entry\r\nDTITLE=A / B\r\n")},
      {"oversized", Body("210 rock 0c025803 entry\r\nEXTD=" + std::string(kMaxAnswerBytes, 'a') + "\r\n.\r\n")},
      {"too many lines", Body("210 rock 0c025803 entry\r\n" + std::string(kMaxAnswerLines + 5, '\n') + ".\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The query succeeds in each case, so the failure can only come from the read.
    ServeAnswers(Body("200 rock 0c025803 A / B\r\n"), c.reply);
    auto service = Make();
    auto found = service->Lookup(ThreeTracks());
    ASSERT_TRUE(found);
    auto disc = service->Read(found->candidates[0]);
    EXPECT_FALSE(disc);
    if (!disc) {
      EXPECT_NE(disc.error().message.find("cddb read"), std::string::npos) << disc.error().message;
    }
  }
  // A candidate that does not name a disc is never sent.
  auto service = Make();
  // Cleared so that the count of 0 at the end proves that neither candidate was sent.
  server_.ClearRecords();
  EXPECT_FALSE(service->Read(Candidate{"../x", "0c025803", "", 3}));
  // This id has the right length of 8, so only the check of its characters can refuse the blank.
  EXPECT_FALSE(service->Read(Candidate{"rock", "0c02 803", "", 3}));
  EXPECT_EQ(server_.RequestCount(), 0);
}

TEST_F(CddbTest, RegistrationAndAddresses) {
  struct Case {
    const char* name;
    std::string server;
    ClientInfo client;
    bool ok;
  };
  // Register looks at the texts alone and connects to nothing, so the https case passes although
  // names under .invalid never resolve. Each bad case has a single fault, except the empty one, so
  // the others show which check caught it.
  const Case cases[] = {
      {"good", server_.Url("/cgi"), kClient, true},
      {"https", "https://example.invalid/~cddb/cddb.cgi", kClient, true},
      {"short id", server_.Url("/cgi"), {"51402", kClient.tag}, false},
      {"lower-case tag", server_.Url("/cgi"), {kClient.id, "5b0f7c2e9a64d183f0c7b5a2e8196d4c"}, false},
      {"empty", server_.Url("/cgi"), {"", ""}, false},
      {"ftp", "ftp://example.invalid/cddb", kClient, false},
      {"file", "file:///etc/passwd", kClient, false},
      {"no host", "http://", kClient, false},
      {"blank", "http://a b/", kClient, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options o;
    o.server = c.server;
    auto s = MakeService(o);
    auto st = s->Register(c.client);
    EXPECT_EQ(static_cast<bool>(st), c.ok);
    // The registration's values never appear in a message.
    if (!st) {
      EXPECT_EQ(st.error().message.find(kClient.tag), std::string::npos);
      EXPECT_EQ(st.error().message.find(kClient.id), std::string::npos);
      // After a failed registration the service must refuse to look anything up.
      EXPECT_FALSE(s->Lookup(ThreeTracks()));
    }
  }
}

TEST_F(CddbTest, CancelEndsAStalledLookup) {
  Reply silent = Body("200 rock 0c025803 A / B\r\n");
  silent.stall_before_headers = true;
  ServeAnswers(silent);
  // A time-out of a minute ensures that an end within the 5 seconds checked below is due to
  // Cancel.
  auto service = Make(60000);
  std::thread canceller([&] {
    // The pause lets the look-up reach its wait for the server. Should Cancel still come first,
    // Command's check at the start gives the same error code.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    service->Cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  auto r = service->Lookup(ThreeTracks());
  // Joined before the ASSERT below, which returns on failure: destroying a thread that is still
  // joinable ends the program, and the thread also uses service by reference.
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ERROR_CANCELLED);
  // And every later request of that service.
  EXPECT_EQ(service->Lookup(ThreeTracks()).error().code, ERROR_CANCELLED);
}

TEST(CddbAbsent, NoServerNoLookupsNoRecognition) {
  // Default options have an empty server, which is what selects the absent back end.
  auto s = MakeService(Options{});
  EXPECT_STREQ(s->name(), "absent");
  EXPECT_TRUE(s->Register(kClient));
  auto r = s->Lookup(ThreeTracks());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ERROR_NOT_SUPPORTED);
  // The candidate is well formed, so the failure comes from having no server and not from its
  // form.
  EXPECT_FALSE(s->Read(Candidate{"rock", "0c025803", "", 3}));
  auto rec = s->NewRecognizer();
  ASSERT_FALSE(rec);
  EXPECT_EQ(rec.error().code, ERROR_NOT_SUPPORTED);
  EXPECT_NE(rec.error().message.find("not available"), std::string::npos);
  // The cddb back end has no recognition either.
  Options o;
  o.server = "http://127.0.0.1:9/cgi";
  // Neither registration nor a listening server is needed, because the call fails before any
  // request is made.
  EXPECT_FALSE(MakeService(o)->NewRecognizer());
}

}  // namespace
