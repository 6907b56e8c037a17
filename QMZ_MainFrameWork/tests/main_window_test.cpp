// The main window headless: the pane layout and the resize zones as
// functions, then the window itself (shapes, maximising, the answers with
// no player, the registered messages, a second start's command line, the
// drop-down of the menu bar), with golden images of what it draws.
#include <gtest/gtest.h>

#include <cstdlib>

#include "QMZ_MainFrame.h"
#include "QMZ_MainLayout.h"
#include "XPMenu.h"
#include "plat/file.h"
#include "plat/gdi.h"
#include "plat/path.h"
#include "shell_test_util.h"

namespace maintest {
std::string LoadEnglishResources();
}

namespace {

using namespace QMZ::Main;

TEST(MainLayout, PanesFollowTheDevicePaneAndTheSplitter) {
  struct Case {
    const char* what;
    int w, h;
    bool device;
    int distance;
    bool maximised;
    CRect contents;
    int distance_after;
  } cases[] = {
      {"no player: the contents take the width", 930, 682, false, 0, false, CRect(5, 108, 922, 653), 0},
      {"a player, no distance: 226 from the right", 930, 682, true, 0, false, CRect(5, 108, 704, 653), 0},
      {"a distance set", 1200, 800, true, 300, false, CRect(5, 108, 900, 771), 300},
      {"dragged to x 300: stops at 442", 930, 682, true, 630, false, CRect(5, 108, 442, 653), 488},
      {"maximised: no stop", 930, 682, true, 630, true, CRect(5, 108, 300, 653), 630},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QMZ_PaneLayout l = LayoutPanes(c.w, c.h, c.device, c.distance, c.maximised);
    EXPECT_EQ(l.contents, c.contents);
    EXPECT_EQ(l.splitter_enabled, c.device);
    EXPECT_EQ(l.distance, c.distance_after);
    if (c.device) {
      EXPECT_EQ(l.splitter, CRect(c.contents.right, 112, c.contents.right + 4, 112 + c.h - 145));
      EXPECT_EQ(l.device, CRect(c.contents.right + 4, 108, c.w - 8, 108 + c.h - 137));
    }
  }
}

TEST(MainLayout, ResizeZonesCursorsAndTheMinimumSize) {
  const auto zones = MakeResizeZones(930, 682);
  struct Hit {
    POINT p;
    int zone;
    LPCSTR cursor;
  } hits[] = {
      {{2, 300}, 0, IDC_SIZEWE},   {{400, 3}, 1, IDC_SIZENS},    {{925, 300}, 2, IDC_SIZEWE},
      {{400, 679}, 3, IDC_SIZENS}, {{1, 1}, 4, IDC_SIZENWSE},    {{929, 0}, 5, IDC_SIZENESW},
      {{0, 681}, 6, IDC_SIZENESW}, {{929, 681}, 7, IDC_SIZENWSE}, {{400, 300}, -1, IDC_ARROW},
      {{10, 10}, -1, IDC_ARROW},
  };
  for (const Hit& h : hits) {
    EXPECT_EQ(HitZone(zones, h.p), h.zone) << h.p.x << "," << h.p.y;
    EXPECT_EQ(ZoneCursor(h.zone), h.cursor) << h.zone;
  }
  const CRect start(100, 100, 1100, 900);
  struct Drag {
    int zone;
    POINT to;
    CRect want;
  } drags[] = {
      {7, {-2000, -2000}, CRect(100, 100, 1030, 782)},  // the bottom-right corner stops at 930 x 682
      {7, {50, 20}, CRect(100, 100, 1150, 920)},
      {0, {-30, 999}, CRect(70, 100, 1100, 900)},        // the left edge only
      {4, {500, 500}, CRect(170, 218, 1100, 900)},       // top-left stops at the minimum
      {1, {0, -40}, CRect(100, 60, 1100, 900)},
  };
  for (const Drag& d : drags)
    EXPECT_EQ(DragRect(d.zone, start, POINT{0, 0}, d.to), d.want) << "zone " << d.zone;
}

class MainWindow : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QMZ_DISPLAY", "headless", 1);
    static const std::string problem = maintest::LoadEnglishResources();
    ASSERT_EQ(problem, "");
    if (const char* players = std::getenv("QMZ_DEVICE_FOLDER")) plat::CreateFolders(players).ok();
    XPMenu::InstallHook();
    ASSERT_TRUE(frame_.CreateMainWindow(1));
    frame_.ShowWindow(SW_SHOW);
    frame_.UpdateWindow();
    shelltest::Settle();
  }
  void TearDown() override {
    if (frame_.m_hWnd) frame_.DestroyWindow();
    XPMenu::RemoveHook();
  }
  bool RegionHas(int x, int y) {
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    const bool has = GetWindowRgn(frame_.m_hWnd, r) != ERROR && PtInRegion(r, x, y);
    DeleteObject(r);
    return has;
  }
  QMZ_MainFrame frame_;
};

TEST_F(MainWindow, FirstStartAndBothShapes) {
  CRect r;
  frame_.GetWindowRect(&r);
  EXPECT_EQ(r.Size(), CSize(930, 682));
  EXPECT_TRUE(frame_.AreFrameBitmapsLoaded());
  ASSERT_TRUE(frame_.HasShapes());
  char title[64];
  frame_.GetWindowText(title, sizeof title);
  EXPECT_STREQ(title, "Brantel Media Studio");
  // Shape 0: the top band from y 5; shape 1: from y 25.
  EXPECT_TRUE(RegionHas(400, 6));
  EXPECT_FALSE(RegionHas(400, 2));
  shelltest::ExpectLooksLike(frame_.m_hWnd, "main_first_start");
  frame_.SendMessage(WM_COMMAND, 12000);
  shelltest::Settle();
  EXPECT_TRUE(frame_.IsCompactShape());
  EXPECT_FALSE(RegionHas(400, 20));
  EXPECT_TRUE(RegionHas(400, 26));
  shelltest::ExpectLooksLike(frame_.m_hWnd, "main_compact_shape");
  frame_.SendMessage(WM_COMMAND, 30200);  // posts 12000
  shelltest::Settle();
  EXPECT_FALSE(frame_.IsCompactShape());
}

TEST_F(MainWindow, MaximisedHasNoRegionAndKeepsItsShapeFlag) {
  frame_.SendMessage(WM_COMMAND, 12003);
  shelltest::Settle();
  EXPECT_TRUE(frame_.IsMaximizedFlag());
  HRGN r = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(frame_.m_hWnd, r), ERROR) << "no region while maximised";
  DeleteObject(r);
  frame_.SendMessage(WM_COMMAND, 12000);
  EXPECT_FALSE(frame_.IsCompactShape()) << "the shape switch is ignored while maximised";
  frame_.SendMessage(WM_COMMAND, 12005);
  shelltest::Settle();
  EXPECT_FALSE(frame_.IsMaximizedFlag());
  EXPECT_TRUE(RegionHas(400, 6));
}

TEST_F(MainWindow, WiderWindowMovesTheSearchBoxAndKeepsTheMinimum) {
  CWnd* search = frame_.GetDlgItem(1601);
  ASSERT_TRUE(search);
  CRect before;
  search->GetWindowRect(&before);
  frame_.ScreenToClient(&before);
  CRect wr;
  frame_.GetWindowRect(&wr);
  frame_.MoveWindow(wr.left, wr.top, 1030, 700);
  shelltest::Settle();
  CRect after;
  search->GetWindowRect(&after);
  frame_.ScreenToClient(&after);
  EXPECT_EQ(after.left - before.left, 100);
  EXPECT_EQ(frame_.GetLayout().contents, CRect(5, 108, 1022, 671));
  MINMAXINFO mmi{};
  mmi.ptMaxSize = POINT{800, 600};
  frame_.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  EXPECT_EQ(mmi.ptMinTrackSize.x, 930);
  EXPECT_EQ(mmi.ptMinTrackSize.y, 682);
  EXPECT_GE(mmi.ptMaxSize.x, 930);
  EXPECT_GE(mmi.ptMaxSize.y, 682);
}

TEST_F(MainWindow, AnswersWithNoPlayerAndTheRegisteredMessages) {
  struct Ask {
    UINT msg;
    LRESULT want;
  } asks[] = {{WM_QMZ_QUERY_DEVICESTATE, 1}, {WM_QMZ_QUERY_DEVICEMODEL, -1}, {WM_QMZ_QUERY_DEVICEVIDEO, 0},
              {WM_QMZ_QUERY_DEVICEVIDEOIDX, 0}, {WM_QMZ_GET_VIDEO_CONVERTER, 0}};
  for (const Ask& a : asks) EXPECT_EQ(frame_.SendMessage(a.msg), a.want) << a.msg;
  const UINT get = RegisterWindowMessage(kMainFrameMessage);
  HWND answer = nullptr;
  EXPECT_EQ(frame_.SendMessage(get, 4096, reinterpret_cast<LPARAM>(&answer)), 0);
  EXPECT_EQ(answer, frame_.m_hWnd);
  answer = nullptr;
  frame_.SendMessage(get, 4095, reinterpret_cast<LPARAM>(&answer));
  EXPECT_EQ(answer, nullptr) << "other wParam values get the default handling";
  EXPECT_EQ(frame_.SendMessage(RegisterWindowMessage(kQueryCancelAutoPlay)), 1);
}

TEST_F(MainWindow, SecondStartsCommandLineIsBounded) {
  struct Case {
    ULONG_PTR tag;
    std::string bytes;
    BOOL accepted;
    std::string kept;
  } cases[] = {
      {kCopyDataCommandLine, "/PlayCD", TRUE, "/PlayCD"},
      {kCopyDataCommandLine, std::string("/Play\0CD", 8), TRUE, "/Play"},
      {0x1234, "/PlayCD", FALSE, "/Play"},
      {kCopyDataCommandLine, std::string(kMaxCommandLine + 1, 'x'), FALSE, "/Play"},
  };
  for (const Case& c : cases) {
    COPYDATASTRUCT cds{c.tag, static_cast<DWORD>(c.bytes.size()), const_cast<char*>(c.bytes.data())};
    EXPECT_EQ(frame_.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), c.accepted);
    EXPECT_EQ(frame_.GetLastCommandLine(), c.kept);
  }
  EXPECT_TRUE(QMZ_MainFrame::IsPlayCdCommandLine("/PlayCD"));
  for (const char* other : {"/playcd", "/PlayCD ", "/PlayCD x", ""})
    EXPECT_FALSE(QMZ_MainFrame::IsPlayCdCommandLine(other)) << other;
}

TEST_F(MainWindow, TheFileDropDownHoldsOnlyWhatIsBuilt) {
  for (UINT id : {31009u, 12004u, 12000u, 32303u}) EXPECT_TRUE(QMZ_MainFrame::IsCommandAvailable(id)) << id;
  for (UINT id : {31005u, 32801u, 32206u}) EXPECT_FALSE(QMZ_MainFrame::IsCommandAvailable(id)) << id;
  bool seen = false;
  // The drop-down runs its own loop: look at it from a timer, then close it.
  static bool* seen_ptr;
  static QMZ_MainFrame* frame_ptr;
  seen_ptr = &seen;
  frame_ptr = &frame_;
  SetTimer(frame_.m_hWnd, 78, 200, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(frame_ptr->m_hWnd, id);
    HWND popup = FindWindow("#32768", nullptr);
    if (!popup) return;
    *seen_ptr = true;
    shelltest::ExpectLooksLike(popup, "main_file_drop_down");
    PostMessage(popup, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  frame_.SendMessage(WM_COMMAND, 33004);  // Alt+F
  EXPECT_TRUE(seen) << "the drop-down opened";
}

}  // namespace

namespace {

TEST_F(MainWindow, DeviceNoticesAreTakenDriveByDrive) {
  struct Case {
    const char* what;
    WPARAM event;
    DWORD type;
    DWORD mask;
    WORD flags;
    std::vector<std::string> drives;
    bool cd_arrival, device_change;
    std::string cd_drive;
  } cases[] = {
      {"a CD in E:", DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, 1u << 4, DBTF_MEDIA, {"E:"}, true, false, "E:"},
      {"two drives at once", DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, (1u << 3) | (1u << 6), DBTF_MEDIA,
       {"D:", "G:"}, true, false, "G:"},
      {"a player's volume (no media flag)", DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, 1u << 5, 0, {"F:"}, false, true,
       ""},
      {"the CD taken out", DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_VOLUME, 1u << 4, DBTF_MEDIA, {"E:"}, true, false,
       ""},
      {"another kind of notice", 0x0007, 5, 0, 0, {}, false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DEV_BROADCAST_VOLUME vol{sizeof(DEV_BROADCAST_VOLUME), c.type, 0, c.mask, c.flags};
    EXPECT_EQ(QMZ_MainFrame::DrivesOfNotice(reinterpret_cast<DEV_BROADCAST_HDR*>(&vol)), c.drives);
    EXPECT_EQ(frame_.SendMessage(WM_DEVICECHANGE, c.event, reinterpret_cast<LPARAM>(&vol)), TRUE);
    EXPECT_EQ(frame_.IsCdArrival(), c.cd_arrival);
    EXPECT_EQ(frame_.IsDeviceChange(), c.device_change);
    EXPECT_EQ(frame_.GetCdDrive(), c.cd_drive);
  }
  EXPECT_TRUE(QMZ_MainFrame::DrivesOfNotice(nullptr).empty());
}

TEST_F(MainWindow, PlayersPluggedInArriveAsDeviceNotices) {
  const char* players = std::getenv("QMZ_DEVICE_FOLDER");
  ASSERT_TRUE(players);
  // A CD's arrival first: the last event is then not a device change.
  DEV_BROADCAST_VOLUME cd{sizeof(DEV_BROADCAST_VOLUME), DBT_DEVTYP_VOLUME, 0, 1u << 4, DBTF_MEDIA};
  frame_.SendMessage(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&cd));
  ASSERT_FALSE(frame_.IsDeviceChange());
  const std::string player = plat::Join(players, "player1");
  ASSERT_TRUE(plat::CreateFolders(plat::Join(player, "storage")).ok());
  // The marker written last plugs the player in.
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(player, "player.ini"), "[player]\nkind=disk\n").ok());
  EXPECT_TRUE(shelltest::PumpUntil([&] { return frame_.IsDeviceChange() && !frame_.IsCdArrival(); }, 5000));
  ASSERT_TRUE(plat::DeleteFolderTree(player).ok());
}

TEST_F(MainWindow, DefaultDataFoldersAreMadeByLanguage) {
  // The window made them at creation (an English interface).
  for (const std::string& f : QMZ_MainFrame::DefaultDataFolders(1033)) {
    EXPECT_NE(f.find("/BrantelMediaStudio"), std::string::npos) << f;
    EXPECT_TRUE(plat::DirectoryExists(f)) << f;
  }
  for (const std::string& f : QMZ_MainFrame::DefaultDataFolders(1042))
    EXPECT_NE(f.find("/QuilStudio"), std::string::npos) << f;
}

}  // namespace

#include "QMZ_MainFrame_FooterWnd.h"

namespace {

TEST(MainFooter, SizesCountsAndNoList) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  } sizes[] = {{0, "0.00 MB"},
               {1073741823ull, "1024.00 MB"},
               {1073741824ull, "1.00 GB"},
               {5ull << 20, "5.00 MB"},
               {3ull << 32, "12.00 GB"},
               {~0ull, "17179869184.00 GB"}};
  for (const Case& c : sizes) EXPECT_EQ(FooterSizeText(c.bytes), c.text) << c.bytes;
  QMZ_FooterFigures shown{2, 120, 7ull << 20, "1.20 GB"};
  EXPECT_EQ(FooterLine(shown, "%d"), "2 / 120    |    7.00 MB / 1.20 GB");
  QMZ_FooterFigures none{3, 0, std::nullopt, "0.00 MB"};
  EXPECT_EQ(FooterLine(none, "%d"), "0 / 0    |    0.00 MB / 0.00 MB") << "no list shown";
  EXPECT_EQ(FooterLine(shown, "%d items"), "2 items / 120 items    |    7.00 MB / 1.20 GB");
  EXPECT_EQ(FooterLine(shown, "%s%n"), "%s%n / %s%n    |    7.00 MB / 1.20 GB") << "only %d is taken";
}

TEST_F(MainWindow, FooterDrawsItsLineAndHasNoButtonsYet) {
  QMZ_MainFrame_FooterWnd footer;
  EXPECT_EQ(footer.CreateFooter(3100, CRect(0, 0, 600, 29), nullptr), E_INVALIDARG);
  ASSERT_EQ(footer.CreateFooter(3100, CRect(5, 653, 605, 682), &frame_), 0);
  EXPECT_EQ(footer.GetTextRect(), CRect(15, 5, 460, 24));
  footer.SetSource([] { return QMZ_FooterFigures{2, 120, 7ull << 20, "1.20 GB"}; });
  footer.Invalidate();
  shelltest::Settle();
  shelltest::ExpectLooksLike(footer.m_hWnd, "main_footer");
  EXPECT_EQ(footer.EnableRemoveButton(TRUE), E_FAIL);
  EXPECT_EQ(footer.EnableSendButton(TRUE), 0);
  EXPECT_TRUE(footer.IsSendEnabled());
  footer.DisableListButtons();
  EXPECT_FALSE(footer.IsSendEnabled());
}

}  // namespace
