// The contents pane with the ripping window it hosts, against a disc of the
// CD layer's image back end and a loopback CD-database server: a CD drive
// selected in the folder view lists its tracks with the found disc's names
// (or "TrackNN" without a match or with look-ups off), and a track ripped
// through the hosted window reaches the rip dialog's stand-in with the
// disc's tags written, the composer left alone.
#include <memory>

#include "QMZ_LibraryMessages.h"
#include "QMZ_MainFrame_ContentsWnd.h"
#include "QMZ_MainFrame_LibraryWnd.h"
#include "plat/loopback_server.h"
#include "rip_test_util.h"

namespace maintest {
std::string LoadEnglishResources();
}

namespace {

using namespace riptest;
using plat::net::testing::LoopbackServer;
using plat::net::testing::Recorded;
using plat::net::testing::Reply;
using QMZ::Main::QMZ_MainFrame_ContentsWnd;

// The disc of Disc::Write({150, 113}): two tracks, id 06000302.
std::string Entry(const std::string& lines) {
  return "210 rock 06000302 CD database entry follows\r\n# xmcd\r\nDISCID=06000302\r\n" + lines + ".\r\n";
}

bool IsQuery(const Recorded& r) { return r.query.find("cmd=cddb+query") != std::string::npos; }

// Stands where the rip dialog will: keeps the paths of the finished files.
class RipDialogStandIn : public CWnd {
 public:
  std::vector<std::string> finished;
  int progress = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp) override {
    if (message != QMZ::Main::WM_QMZ_RIP_PROGRESS) return CWnd::WindowProc(message, wp, lp);
    if (wp == 11) ++progress;
    if (wp == 12) finished.push_back(lp ? reinterpret_cast<const char*>(lp) : "");
    return 0;
  }
};

class CdViewPane : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("QMZ_DISPLAY", "headless", 1);
    static const std::string problem = maintest::LoadEnglishResources();
    ASSERT_EQ(problem, "");
    Disc::Write({150, 113});
    ASSERT_TRUE(server_.Start());
    auto made = plat::UniqueTempFolder("qmz_cd_pane");
    ASSERT_TRUE(made);
    root_ = *made;
    setenv("QMZ_DATA_DIR", root_.c_str(), 1);
    ASSERT_TRUE(host_.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 917, 545, nullptr, nullptr));
  }
  void TearDown() override {
    pane_.reset();
    if (host_.m_hWnd) host_.DestroyWindow();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void Open() {
    pane_ = std::make_unique<QMZ_MainFrame_ContentsWnd>();
    pane_->SetAsker([](const std::string&, const std::string&, UINT) { return static_cast<UINT>(IDOK); });
    ASSERT_TRUE(pane_->CreatePane(&host_, CRect(0, 0, 917, 545), 1, root_ + "/user.dat"));
    ASSERT_TRUE(pane_->GetRippingWnd());
  }
  std::vector<std::string> Column(int column) {
    std::vector<std::string> out;
    for (int r = 0; r < pane_->GetListRowCount(); ++r) out.push_back(pane_->GetListText(r, column));
    return out;
  }

  LoopbackServer server_;
  CWnd host_;
  std::unique_ptr<QMZ_MainFrame_ContentsWnd> pane_;
  std::string root_;
};

TEST_F(CdViewPane, TheCdsTracksTakeTheFoundDiscsNames) {
  const std::string found = Entry("DTITLE=Night Lamps / Harbour\r\nDYEAR=1987\r\nTTITLE0=Low Tide\r\nTTITLE1=Pier\r\n");
  struct Case {
    const char* what;
    int enabled;  // the CD-database option
    std::string query;
    std::vector<std::string> titles, artists, albums;
    bool asked;  // the server was asked
  } cases[] = {
      {"a disc found: its names", 1, "200 rock 06000302 Night Lamps / Harbour\r\n", {"Low Tide", "Pier"},
       {"Night Lamps", "Night Lamps"}, {"Harbour", "Harbour"}, true},
      {"no match: the tracks' numbers", 1, "202 No match for disc ID 06000302.\r\n", {"Track01", "Track02"},
       {"", ""}, {"", ""}, true},
      {"look-ups off: nothing is asked", 0, "", {"Track01", "Track02"}, {"", ""}, {"", ""}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLookup(c.enabled, server_.Url("/~cddb/cddb.cgi"));
    server_.ClearRecords();
    const std::string query = c.query;
    server_.Serve("/~cddb/cddb.cgi",
                  [query, found](const Recorded& r) { return Reply::Text(IsQuery(r) ? query : found); });
    Open();
    // The progress dialog runs until the look-up and the load have ended.
    pane_->ShowFolder("E:\\", FALSE);
    EXPECT_EQ(pane_->GetCdPath(), "E:\\");
    EXPECT_EQ(pane_->GetShownPlaylistIndex(), 0);
    EXPECT_EQ(Column(2), c.titles);
    EXPECT_EQ(Column(3), c.artists);
    EXPECT_EQ(Column(4), c.albums);
    EXPECT_EQ(!server_.Requests().empty(), c.asked);
    pane_.reset();
  }
}

TEST_F(CdViewPane, ARippedTrackReachesTheDialogWithTheDiscsTags) {
  SetLookup(1, server_.Url("/~cddb/cddb.cgi"));
  const std::string found =
      Entry("DTITLE=Night Lamps / Harbour\r\nDYEAR=1987\r\nDGENRE=Rock\r\nTTITLE0=Low Tide\r\nTTITLE1=Pier\r\n"
            "EXTD=(c) 1987 Night Lamps\r\n");
  server_.Serve("/~cddb/cddb.cgi", [found](const Recorded& r) {
    return Reply::Text(IsQuery(r) ? "200 rock 06000302 Night Lamps / Harbour\r\n" : found);
  });
  Open();
  pane_->ShowFolder("E:\\", FALSE);
  ASSERT_EQ(Column(2), (std::vector<std::string>{"Low Tide", "Pier"}));
  RipDialogStandIn dialog;
  ASSERT_TRUE(dialog.CreateEx(0, nullptr, "rip", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  pane_->SetServedDialog(&dialog, 0);
  CCDRippingWnd& rip = *pane_->GetRippingWnd();
  const std::string chosen = root_ + "/Music";
  ASSERT_EQ(rip.StartRip(0, 128, 1, "E:\\", chosen.c_str()), 0);
  ASSERT_EQ(rip.RipTrack(1), 0);
  ASSERT_TRUE(PumpUntil([&] { return !dialog.finished.empty(); }));
  pane_->SetServedDialog(nullptr, -1);
  const std::string out = dialog.finished.front();
  ASSERT_FALSE(out.empty()) << "the track was ripped";
  EXPECT_EQ(fs::path(out).filename().string(), "02. Pier(128).mp3");
  const std::string tags = RunCommand(
      "/usr/bin/python3 -c \"import sys; from mutagen.easyid3 import EasyID3; t = EasyID3(sys.argv[1]); "
      "print('|'.join(t.get(k, [''])[0] for k in ['title', 'album', 'artist', 'tracknumber', 'date', 'copyright', "
      "'composer']))\" " + Quote(out));
  EXPECT_EQ(tags, "Pier|Harbour|Night Lamps|2|1987|(c) 1987 Night Lamps|\n") << "the composer is left alone";
  dialog.DestroyWindow();
}

}  // namespace
