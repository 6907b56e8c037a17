// The ripping window's disc look-ups against a loopback CD-database server:
// the states its owner hears, the names a found disc gives the ripped
// files (hostile ones kept inside the chosen folder), look-ups that are off
// or have no server, audio recognition that is not available, and the
// window destroyed while a look-up waits for the server.
#include <chrono>

#include "plat/loopback_server.h"
#include "rip_test_util.h"

namespace {

using namespace riptest;
using plat::net::testing::LoopbackServer;
using plat::net::testing::Recorded;
using plat::net::testing::Reply;

// Two tracks of 150 and 113 sectors. With the lead-in the starts are 150
// and 300 (2 s and 4 s: digit sums 2 + 4 = 6), the lead-out 413 (5 s), the
// length 5 - 2 = 3 s, two tracks: the disc id is 06000302.
constexpr char kDiscId[] = "06000302";
// Disc id, number of tracks, the two starts and the lead-out in whole seconds: 413 / 75 is 5.5,
// cut to 5.
constexpr char kQuery[] = "cddb query 06000302 2 150 300 5";

// Takes the cmd parameter out of the recorded query and undoes its URL encoding, so
// "cmd=cddb+query" gives "cddb query". Without a cmd the result is empty, and a percent sign too
// near the end is kept as it is.
std::string CommandOf(const Recorded& r) {
  std::string out;
  const size_t at = r.query.find("cmd=");
  if (at == std::string::npos) return out;
  for (size_t i = at + 4; i < r.query.size() && r.query[i] != '&'; ++i) {
    if (r.query[i] == '+') {
      out += ' ';
    } else if (r.query[i] == '%' && i + 2 < r.query.size()) {
      out += static_cast<char>(std::stoi(r.query.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += r.query[i];
    }
  }
  return out;
}

// A complete read reply, closed by a line holding a single dot. The dot is put directly after
// lines, so lines must end with its own line break.
std::string Entry(const std::string& category, const std::string& lines) {
  return "210 " + category + " " + kDiscId + " CD database entry follows\r\n# xmcd\r\nDISCID=" + kDiscId + "\r\n" +
         lines + ".\r\n";
}

// Tells the look-up's states from the other reports the owner gets through the same message, such
// as those of the ripping.
bool IsState(WPARAM wp) { return wp == 1 || wp == 2 || wp == 3 || wp == 99; }

// Gives each test a disc image, a running server, a temporary folder and a ripping window that
// reports to owner_. The chosen folder lies one level below the temporary one, so that a file
// written beside it can be noticed.
class LookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument 0 keeps an audio driver already set in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    Disc::Write({150, 113});
    ASSERT_TRUE(server_.Start());
    SetLookup(1, server_.Url("/~cddb/cddb.cgi"));
    auto made = plat::UniqueTempFolder("qmz_rip_out");
    ASSERT_TRUE(made);
    root_ = *made;
    chosen_ = root_ + "/Music";
    rip_ = std::make_unique<CCDRippingWnd>(&owner_, WM_QMZ_LIBRARY_NOTIFY);
    ASSERT_TRUE(rip_->GetSafeHwnd());
  }
  void TearDown() override {
    // The window goes first, so it no longer exists when its output folder is removed.
    rip_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Answers queries with query and reads with read.
  void Serve(Reply query, Reply read) {
    // Every command that is not a query gets the read reply.
    server_.Serve("/~cddb/cddb.cgi", [query, read](const Recorded& r) {
      return CommandOf(r).rfind("cddb query", 0) == 0 ? query : read;
    });
  }

  // Starts the look-up and waits for its end; the state reported.
  int LookUp() {
    // Negative results are the helper's own: -1 if the look-up did not start, -2 if no state
    // arrived in time. They can't be mistaken for a state, and the caller's comparison then fails.
    if (!rip_->StartDiscLookup("E:\\")) return -1;
    EXPECT_EQ(rip_->GetLookupState(), 1);
    auto states = [&] {
      int n = 0;
      for (const Report& r : owner_.reports) n += IsState(r.wp);
      return n;
    };
    if (!PumpUntil([&] { return states() > 0; })) return -2;
    // Keeps pumping messages for another 50 ms so that a second, unwanted state report would be
    // counted as well.
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(states(), 1);
    for (const Report& r : owner_.reports)
      if (IsState(r.wp)) return static_cast<int>(r.wp);
    return -3;
  }

  // Rips the tracks one after the other, waiting for the end report of each before starting the
  // next.
  void RipBoth() {
    ASSERT_EQ(rip_->StartRip(0, 128, 2, "E:\\", chosen_.c_str()), 0);
    for (int t = 0; t < 2; ++t) {
      ASSERT_EQ(rip_->RipTrack(t), 0);
      ASSERT_TRUE(PumpUntil([&] { return owner_.Ends() == t + 1; }));
    }
  }

  LoopbackServer server_;
  Owner owner_;
  // The window is given a pointer to owner_, so it is declared after it and would be destroyed
  // before it.
  std::unique_ptr<CCDRippingWnd> rip_;
  std::string root_, chosen_;
};

// State 2 stands for a disc that was found and read, 3 for no match, 99 for a failed or unusable
// answer and 1 for a success code without a result. The read reply is good in most cases, so the
// query's answer alone decides those.
TEST_F(LookupTest, StatesReachTheOwner) {
  const std::string good = Entry("rock", "DTITLE=Band / Record\r\nTTITLE0=One\r\nTTITLE1=Two\r\n");
  struct Case {
    const char* name;
    Reply query, read;
    int state;
    const char* album;  // GetDiscInfoText(0) after it
  } cases[] = {
      {"200 one match", Reply::Text("200 rock 06000302 Band / Record\r\n"), Reply::Text(good), 2, "Record"},
      {"210 exact matches: the first",
       Reply::Text("210 Found exact matches\r\njazz 06000302 Other / Disc\r\nrock 06000302 Band / Record\r\n.\r\n"),
       Reply::Text(Entry("jazz", "DTITLE=Other / Disc\r\n")), 2, "Disc"},
      {"211 close matches", Reply::Text("211 close\r\nrock 06000302 Band / Record\r\n.\r\n"), Reply::Text(good), 2,
       "Record"},
      {"202 no match", Reply::Text("202 No match for disc ID 06000302.\r\n"), Reply::Text(good), 3, ""},
      {"another success", Reply::Text("201 something else\r\n"), Reply::Text(good), 1, ""},
      {"500 error", Reply::Text("500 Command syntax error\r\n"), Reply::Text(good), 99, ""},
      {"malformed", Reply::Text("<html>not a server</html>\r\n"), Reply::Text(good), 99, ""},
      {"oversized", Reply::Text("210 list\r\n" + std::string(2u << 20, 'x') + "\r\n.\r\n"), Reply::Text(good), 99,
       ""},
      {"the read fails", Reply::Text("200 rock 06000302 Band / Record\r\n"), Reply::Text("401 no such entry\r\n"),
       99, ""},
      {"HTTP error", Reply::Text("gone", 404), Reply::Text(good), 99, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // LookUp counts every report in the list, so those of the previous case must go first.
    owner_.reports.clear();
    server_.ClearRecords();
    Serve(c.query, c.read);
    EXPECT_EQ(LookUp(), c.state);
    EXPECT_EQ(rip_->GetLookupState(), c.state);
    // The same window serves all cases, so the empty names expected after a found disc also show
    // that the earlier album was dropped.
    EXPECT_EQ(rip_->GetDiscInfoText(0), c.album);
    auto requests = server_.Requests();
    // Stops here if nothing was recorded, since front() needs at least one request.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(CommandOf(requests.front()), kQuery);
    // The greeting names the program, not the user.
    EXPECT_NE(requests.front().query.find("hello=anonymous+localhost+QuilStudio+"), std::string::npos);
    EXPECT_EQ(requests.front().query.find("514027"), std::string::npos);
  }
}

// The shown titles keep the server's spelling while the file names are adapted: "Intro?" becomes
// "Intro_" and "Live: Vol. 1" becomes "Live; Vol. 1". The third title has no track on this
// two-track disc and is dropped.
TEST_F(LookupTest, AFoundDiscNamesTracksAndFolders) {
  Serve(Reply::Text("200 newage 06000302 x\r\n"),
        Reply::Text(Entry("newage",
                          "DTITLE=The Band / Live: Vol. 1\r\nDYEAR=1999\r\nTTITLE0=Intro?\r\nTTITLE1=Outro\r\n"
                          "TTITLE2=Not on this disc\r\nEXTD=(c) 1999 The Band\r\n")));
  ASSERT_EQ(LookUp(), 2);
  EXPECT_EQ(rip_->GetTrackCount(0, TRUE), 2);
  EXPECT_EQ(rip_->GetTrackTitle(0, 0), "Intro?");
  EXPECT_EQ(rip_->GetTrackTitle(2, 0), "");
  // Fields 2 and 3 belong to the current track, so they are empty here and are checked again after
  // the ripping. The category newage comes back as "New Age".
  const char* fields[] = {"Live: Vol. 1", "The Band", "", "", "1999", "New Age", "(c) 1999 The Band", ""};
  for (int f = 0; f < 8; ++f) EXPECT_EQ(rip_->GetDiscInfoText(f), fields[f]) << "field " << f;
  RipBoth();
  EXPECT_EQ(FilesUnder(chosen_), (std::vector<std::string>{"The Band/Live; Vol. 1/01. Intro_(128).mp3",
                                                           "The Band/Live; Vol. 1/02. Outro(128).mp3"}));
  // The current track's fields while (and after) it is ripped.
  EXPECT_EQ(rip_->GetDiscInfoText(2), "Outro");
  EXPECT_EQ(rip_->GetDiscInfoText(3), "2");
}

// Whatever the server says, every file lands inside the chosen folder,
// under a name a file system takes, and nothing is made beside it.
TEST_F(LookupTest, HostileAnswersStayInside) {
  // 150 characters of two bytes each make 300 bytes, more than the 255 allowed for a name below.
  std::string e300;
  for (int i = 0; i < 150; ++i) e300 += "\xC3\xA9";
  struct Case {
    const char* name;
    std::string lines;
  } cases[] = {
      {"parent folders", "DTITLE=../.. / ..\r\nTTITLE0=../../../etc/passwd\r\nTTITLE1=..\r\n"},
      {"slashes and addresses", "DTITLE=a/b / x://y\r\nTTITLE0=/abs/olute\r\nTTITLE1=http://evil/x\r\n"},
      {"control characters", "DTITLE=A\\nB\x01 / \\t\x7F\r\nTTITLE0=\x1B[31mred\r\nTTITLE1=line\\nbreak\r\n"},
      {"300-byte titles", "DTITLE=" + e300 + " / " + e300 + "\r\nTTITLE0=" + e300 + "\r\nTTITLE1=" + e300 + "\r\n"},
      {"invalid UTF-8", "DTITLE=\xFF\xFE / \xC3\r\nTTITLE0=\xC0\xAF..\xC0\xAF\r\nTTITLE1=\xE2\x82\r\n"},
      {"dots and blanks only", "DTITLE= . /  ... \r\nTTITLE0= . \r\nTTITLE1=\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    owner_.reports.clear();
    std::error_code ec;
    // Removes the previous case's files, so that the two counted below come from this one.
    fs::remove_all(chosen_, ec);
    Serve(Reply::Text("200 misc 06000302 x\r\n"), Reply::Text(Entry("misc", c.lines)));
    // Even these answers count as a found disc; the names are only made harmless when the files
    // are written.
    ASSERT_EQ(LookUp(), 2);
    RipBoth();
    auto files = FilesUnder(chosen_);
    ASSERT_EQ(files.size(), 2u);
    for (const auto& f : files) {
      EXPECT_TRUE(fs::is_regular_file(chosen_ + "/" + f)) << f;
      for (const auto& part : fs::path(f)) {
        const std::string name = part.string();
        EXPECT_LE(name.size(), 255u) << f;
        EXPECT_NE(name, "..");
        EXPECT_NE(name, ".");
        for (unsigned char ch : name) EXPECT_FALSE(ch < 0x20 || ch == 0x7F) << f;
      }
      EXPECT_TRUE(f.ends_with("(128).mp3")) << f;
      // Exactly two slashes show that a slash inside a title, as in "a/b", did not open another
      // folder level.
      EXPECT_EQ(std::count(f.begin(), f.end(), '/'), 2) << f;  // artist/album/file
    }
    for (const Report& r : owner_.Of(12)) EXPECT_TRUE(r.path.rfind(chosen_ + "/", 0) == 0) << r.path;
    // Nothing beside the chosen folder.
    std::vector<std::string> beside;
    // Lists only the top level of the temporary folder, where a path that climbed out of the
    // chosen folder by one step would appear.
    for (const auto& e : fs::directory_iterator(root_)) beside.push_back(e.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"Music"});
  }
}

// The server would answer with a good entry, so no requests and an empty album show that nothing
// was asked. The four refusals are look-ups switched off, no server address, an empty drive and a
// drive without the disc.
TEST_F(LookupTest, OffOrWithoutServerNothingStarts) {
  Serve(Reply::Text("200 rock 06000302 x\r\n"), Reply::Text(Entry("rock", "DTITLE=A / B\r\n")));
  SetLookup(0, server_.Url("/~cddb/cddb.cgi"));
  EXPECT_FALSE(rip_->StartDiscLookup("E:\\"));
  SetLookup(1, "");
  EXPECT_FALSE(rip_->StartDiscLookup("E:\\"));
  // Restores a working setting, so the next two calls can fail only because of the drive.
  SetLookup(1, server_.Url("/~cddb/cddb.cgi"));
  EXPECT_FALSE(rip_->StartDiscLookup(""));
  EXPECT_FALSE(rip_->StartDiscLookup("Q:\\"));
  // Gives a request or report that should not exist 100 ms to turn up before the checks.
  PumpUntil([] { return false; }, 100);
  EXPECT_TRUE(owner_.reports.empty());
  EXPECT_EQ(server_.RequestCount(), 0);
  EXPECT_EQ(rip_->GetDiscInfoText(0), "");
  // Without a found disc the tracks keep their numbered default titles.
  EXPECT_EQ(rip_->GetTrackTitle(0, 0), "Track01");

  // Audio recognition has no back end: it says so and nothing is matched.
  EXPECT_EQ(rip_->LookupFile(Disc::Bin().c_str()), -10);
  EXPECT_EQ(rip_->SelectMatch(0), -3);
  EXPECT_EQ(rip_->GetMatchedAlbumText(0), "");
  EXPECT_EQ(rip_->GetMatchedTrackNumber(), 0);
}

TEST_F(LookupTest, DestroyedWhileTheServerIsSilent) {
  Reply silent = Reply::Text("200 rock 06000302 x\r\n");
  // The server takes the request but holds back even the headers, which leaves the look-up
  // waiting.
  silent.stall_before_headers = true;
  Serve(silent, silent);
  ASSERT_TRUE(rip_->StartDiscLookup("E:\\"));
  // Waits until the request has arrived, so the window is destroyed in the middle of the look-up
  // and not before it began.
  ASSERT_TRUE(PumpUntil([&] { return server_.RequestCount() > 0; }));
  const auto start = std::chrono::steady_clock::now();
  rip_.reset();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(ms, 2000) << "the look-up was not cut short";
  // Pumps for another 200 ms after the destruction, so that a report still on its way would reach
  // the owner and be caught.
  PumpUntil([] { return false; }, 200);
  EXPECT_TRUE(owner_.reports.empty()) << "a report of a destroyed window";
}

}  // namespace
