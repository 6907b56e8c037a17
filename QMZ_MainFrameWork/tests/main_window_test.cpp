// The main window headless: the pane layout and the resize zones as
// functions, then the window itself (shapes, maximising, the answers with
// no player, the registered messages, a second start's command line, the
// drop-down of the menu bar), with golden images of what it draws.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "QMZ_MainFrame.h"
#include "QMZ_MainFrame_ContentsWnd.h"
#include "QMZ_MainLayout.h"
#include "XPMenu.h"
#include "plat/file.h"
#include "plat/gdi.h"
#include "plat/path.h"
#include "plat/window_input.h"
#include "shell_test_util.h"

namespace maintest {
// Returns a description of what went wrong; SetUp takes the empty string as success.
std::string LoadEnglishResources();
}

namespace {

using namespace QMZ::Main;

// Checks LayoutPanes as a pure function of the window size, the presence of a player, the
// splitter's distance from the right edge and the maximised state. Without a player the contents
// end 8 before the right edge (930 - 8 = 922); in each case they end 29 above the bottom (682 - 29
// = 653).
TEST(MainLayout, PanesFollowTheDevicePaneAndTheSplitter) {
  struct Case {
    const char* what;
    int w, h;
    bool device;
    int distance;
    bool maximised;
    CRect contents;
    // The distance to keep for the next layout. At 630 the splitter would stand at 930 - 630 =
    // 300; it is stopped at 442, so 930 - 442 = 488 comes back. A maximised window keeps 630, and
    // a distance of 0 stays 0 although 226 is used for placing.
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
    // Without a player the two other rectangles are left unchecked, as just the contents are laid
    // out.
    if (c.device) {
      // The splitter is 4 wide and fills the gap between the panes: with the contents ending at
      // 704 it covers 704 to 708, and the device pane takes 708 to 922. It is 8 shorter than the
      // panes, starting 4 lower and ending 4 higher.
      EXPECT_EQ(l.splitter, CRect(c.contents.right, 112, c.contents.right + 4, 112 + c.h - 145));
      EXPECT_EQ(l.device, CRect(c.contents.right + 4, 108, c.w - 8, 108 + c.h - 137));
    }
  }
}

// Zones 0 to 3 are the left, top, right and bottom edges, 4 to 7 the corners top-left, top-right,
// bottom-left and bottom-right, and -1 is the inside. A point such as (1, 1) lies on two edges and
// has to be reported as the corner, or it could be dragged in one direction only.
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
  // A start of 1000 x 800, larger than the minimum of 930 x 682, so drags can be tried both ways.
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
  // The drag starts at (0, 0), which makes the target point the offset itself. For zone 4 the
  // offset (500, 500) would move the top-left corner to (600, 600); it stops at 1100 - 930 = 170
  // and 900 - 682 = 218, while the opposite corner stays put.
  for (const Drag& d : drags)
    EXPECT_EQ(DragRect(d.zone, start, POINT{0, 0}, d.to), d.want) << "zone " << d.zone;
}

class MainWindow : public testing::Test {
 protected:
  // The order matters: display, resources, device folder, CD image and data folder are all settled
  // before CreateMainWindow, because the window reads them while it is created or starts its
  // watches on them.
  void SetUp() override {
    ::setenv("QMZ_DISPLAY", "headless", 1);
    // Loaded once per process; the outcome is kept so that a later case in the same process fails
    // on it as well.
    static const std::string problem = maintest::LoadEnglishResources();
    ASSERT_EQ(problem, "");
    // The device layer's folder of players, one of this process's own: the
    // cases run in parallel processes, and a player one of them plugs in
    // would reach every other's window as a device notice. Set before the
    // back end is first used (by the window).
    struct OwnFolder {
      std::string path;
      // Runs when the process ends, since the object is a static. The check keeps a failed setup,
      // which has an empty path, from asking for a deletion.
      ~OwnFolder() {
        if (!path.empty()) (void)plat::DeleteFolderTree(path);
      }
    };
    // Gives an empty path when the variable is unset or a step fails, and the assertion below then
    // stops the case. The variable is redirected once per process; doing it for each case would
    // nest one process folder inside another.
    static const OwnFolder players = [] {
      const char* shared = std::getenv("QMZ_DEVICE_FOLDER");
      if (!shared || !*shared) return OwnFolder{};
      // Built before setenv is called, because that call may invalidate the pointer getenv
      // returned.
      const std::string own = plat::Join(shared, "process-" + std::to_string(::getpid()));
      if (!plat::CreateFolders(own).ok() || ::setenv("QMZ_DEVICE_FOLDER", own.c_str(), 1) != 0) return OwnFolder{};
      return OwnFolder{own};
    }();
    ASSERT_FALSE(players.path.empty());
    // The CD layer's image back end, a drive of this process's own (the
    // cases run in parallel processes): no disc until a test puts one in,
    // so that the window's watch starts from an empty drive.
    static const std::string cd_image = [] {
      const std::string image = (std::filesystem::temp_directory_path() /
                                 ("qmz-shell-cd-" + std::to_string(::getpid())) / "disc.cue").string();
      ::setenv("QMZ_CD_BACKEND", "image", 1);
      ::setenv("QMZ_CD_IMAGE", image.c_str(), 1);
      return image;
    }();
    (void)plat::DeleteFile(cd_image);
    // A disc left by an earlier case would be noticed by the new window and change its CD state
    // before the test begins.
    ASSERT_FALSE(plat::FileExists(cd_image));
    // A data folder of this process's own: every case starts as a first
    // start (no library, no last view of another case).
    data_ = (std::filesystem::temp_directory_path() / ("qmz-shell-data-" + std::to_string(::getpid()))).string();
    // Emptied at the start as well as at the end, because a case that broke off may have left its
    // folder behind.
    std::filesystem::remove_all(data_);
    std::filesystem::create_directories(data_);
    ::setenv("QMZ_DATA_DIR", data_.c_str(), 1);
    // Installed before the window exists and removed after it is destroyed, so the hook covers the
    // window's whole life.
    XPMenu::InstallHook();
    // Edition 1 is the international one; the Korean case at the end creates its window with 0.
    ASSERT_TRUE(frame_.CreateMainWindow(1));
    // The pane's messages (no audio CD, ...) are answered here, not by a box.
    ASSERT_TRUE(frame_.GetContentsWnd());
    // Each question is noted in asked_ and answered with OK. Tests read the list to prove that an
    // action raised no message.
    frame_.GetContentsWnd()->SetAsker([this](const std::string& text, const std::string&, UINT) {
      asked_.push_back(text);
      return static_cast<UINT>(IDOK);
    });
    frame_.ShowWindow(SW_SHOW);
    frame_.UpdateWindow();
    shelltest::Settle();
  }
  void TearDown() override {
    // A test may already have destroyed the window, as the Korean case does.
    if (frame_.m_hWnd) frame_.DestroyWindow();
    XPMenu::RemoveHook();
    // With an error code the removal does not throw, so a folder that cannot be deleted does not
    // fail the case.
    std::error_code ec;
    std::filesystem::remove_all(data_, ec);
  }
  // GetWindowRgn copies the window's region into one the caller supplies, hence the empty region
  // made first and deleted after. The point counts from the window's top-left corner. A window
  // without a region gives ERROR, so the answer is then false for each point.
  bool RegionHas(int x, int y) {
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    const bool has = GetWindowRgn(frame_.m_hWnd, r) != ERROR && PtInRegion(r, x, y);
    DeleteObject(r);
    return has;
  }
  QMZ_MainFrame frame_;
  std::vector<std::string> asked_;
  std::string data_;
};

// Switches to the compact shape and back. Each shape is told apart by a point just inside and one
// just above its top band, at x 400, away from the corners.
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
  // The command is posted on and not handled within SendMessage, so the shape changes once the
  // queue has been worked off.
  shelltest::Settle();
  EXPECT_FALSE(frame_.IsCompactShape());
}

// Goes from normal to maximised and back. Buttons 12003 and 12005 swap their visibility each time,
// and the shape switch is disabled in between and also refuses its command when that is sent
// directly.
TEST_F(MainWindow, MaximisedHasNoRegionAndKeepsItsShapeFlag) {
  frame_.SendMessage(WM_COMMAND, 12003);
  shelltest::Settle();
  EXPECT_TRUE(frame_.IsMaximizedFlag());
  HRGN r = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(frame_.m_hWnd, r), ERROR) << "no region while maximised";
  DeleteObject(r);
  frame_.SendMessage(WM_COMMAND, 12000);
  EXPECT_FALSE(frame_.IsCompactShape()) << "the shape switch is ignored while maximised";
  // Checked together before use, as the lines below dereference all three.
  ASSERT_TRUE(frame_.GetSkinButton(12003) && frame_.GetSkinButton(12005) && frame_.GetSkinButton(12000));
  EXPECT_FALSE(frame_.GetSkinButton(12003)->IsWindowVisible());
  EXPECT_TRUE(frame_.GetSkinButton(12005)->IsWindowVisible()) << "restore shows while maximised";
  EXPECT_FALSE(frame_.GetSkinButton(12000)->IsWindowEnabled());
  frame_.SendMessage(WM_COMMAND, 12005);
  shelltest::Settle();
  EXPECT_FALSE(frame_.IsMaximizedFlag());
  EXPECT_TRUE(RegionHas(400, 6));
  EXPECT_TRUE(frame_.GetSkinButton(12003)->IsWindowVisible());
  EXPECT_FALSE(frame_.GetSkinButton(12005)->IsWindowVisible());
  EXPECT_TRUE(frame_.GetSkinButton(12000)->IsWindowEnabled());
}

TEST_F(MainWindow, WiderWindowMovesTheRightHandControlsAndKeepsTheMinimum) {
  // The search box, the scope box and caption buttons 12001-12006 follow
  // the right edge; the shape switch, the menu bar and the player buttons
  // stay.
  struct Control {
    UINT id;
    // How far the control moves when the window grows from 930 to 1030: the full 100 for those
    // tied to the right edge, 0 for the others.
    int moves;
  } controls[] = {{1601, 100}, {1600, 100}, {12001, 100}, {12002, 100}, {12003, 100}, {12004, 100},
                  {12006, 100}, {12000, 0},   {12009, 0},   {12015, 0},   {12029, 0},   {12032, 0}};
  std::vector<CRect> before;
  for (const Control& c : controls) {
    CWnd* w = frame_.GetDlgItem(static_cast<int>(c.id));
    ASSERT_TRUE(w) << c.id;
    CRect r;
    w->GetWindowRect(&r);
    // Compared in client coordinates, so the position of the window on the screen plays no part.
    frame_.ScreenToClient(&r);
    before.push_back(r);
  }
  CRect wr;
  frame_.GetWindowRect(&wr);
  // The height grows by 18 as well, which must leave the top of each control where it was.
  frame_.MoveWindow(wr.left, wr.top, 1030, 700);
  shelltest::Settle();
  for (std::size_t i = 0; i < std::size(controls); ++i) {
    CRect after;
    frame_.GetDlgItem(static_cast<int>(controls[i].id))->GetWindowRect(&after);
    frame_.ScreenToClient(&after);
    EXPECT_EQ(after.left - before[i].left, controls[i].moves) << controls[i].id;
    EXPECT_EQ(after.top, before[i].top) << controls[i].id;
  }
  // The same margins as at the start: 1030 - 8 = 1022 and 700 - 29 = 671.
  EXPECT_EQ(frame_.GetLayout().contents, CRect(5, 108, 1022, 671));
  MINMAXINFO mmi{};
  // A maximum smaller than the window's minimum, as a small screen would give; the handler has to
  // raise it to at least 930 x 682.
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
  // Registering the same text again returns the same message number, which is how the caller and
  // the window agree on it.
  const UINT get = RegisterWindowMessage(kMainFrameMessage);
  HWND answer = nullptr;
  // The handle comes back through the address in lParam, not as the result, and just for wParam
  // 4096.
  EXPECT_EQ(frame_.SendMessage(get, 4096, reinterpret_cast<LPARAM>(&answer)), 0);
  EXPECT_EQ(answer, frame_.m_hWnd);
  // Cleared so that the handle from the first request cannot pass for an answer to the second.
  answer = nullptr;
  frame_.SendMessage(get, 4095, reinterpret_cast<LPARAM>(&answer));
  EXPECT_EQ(answer, nullptr) << "other wParam values get the default handling";
  // A result of 1 tells the system to cancel AutoPlay.
  EXPECT_EQ(frame_.SendMessage(RegisterWindowMessage(kQueryCancelAutoPlay)), 1);
}

// The cases build on each other: a refused message leaves the last accepted line standing. The
// eight bytes of the second case are cut at their zero and keep "/Play", which the wrong tag and
// the line one byte over the limit then leave unchanged.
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
    // The size counts the bytes without an ending zero, so the receiver has to go by the size and
    // not search for an end.
    COPYDATASTRUCT cds{c.tag, static_cast<DWORD>(c.bytes.size()), const_cast<char*>(c.bytes.data())};
    EXPECT_EQ(frame_.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), c.accepted);
    EXPECT_EQ(frame_.GetLastCommandLine(), c.kept);
  }
  EXPECT_TRUE(QMZ_MainFrame::IsPlayCdCommandLine("/PlayCD"));
  // The comparison is exact: case, a trailing blank or a further word each make it another command
  // line.
  for (const char* other : {"/playcd", "/PlayCD ", "/PlayCD x", ""})
    EXPECT_FALSE(QMZ_MainFrame::IsPlayCdCommandLine(other)) << other;
}

TEST_F(MainWindow, TheFileDropDownHoldsOnlyWhatIsBuilt) {
  for (UINT id : {31009u, 12004u, 12000u, 31005u, 31002u, 31007u, 31008u, 32303u})
    EXPECT_TRUE(QMZ_MainFrame::IsCommandAvailable(id)) << id;
  for (UINT id : {32801u, 32206u}) EXPECT_FALSE(QMZ_MainFrame::IsCommandAvailable(id)) << id;
  bool seen = false;
  // The drop-down runs its own loop: look at it from a timer, then close it.
  static bool* seen_ptr;
  static QMZ_MainFrame* frame_ptr;
  // A timer callback is a plain function pointer, so the lambda cannot capture and reaches the
  // test through these statics.
  seen_ptr = &seen;
  frame_ptr = &frame_;
  // Set before the command is sent, because SendMessage does not return until the drop-down has
  // closed. The timer is removed at its first tick, so the callback runs once.
  SetTimer(frame_.m_hWnd, 78, 200, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(frame_ptr->m_hWnd, id);
    HWND popup = FindWindow("#32768", nullptr);
    if (!popup) return;
    *seen_ptr = true;
    shelltest::ExpectLooksLike(popup, "main_file_drop_down");
    // Escape ends the menu's loop, and with that the SendMessage below returns.
    PostMessage(popup, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  frame_.SendMessage(WM_COMMAND, 33004);  // Alt+F
  EXPECT_TRUE(seen) << "the drop-down opened";
}

}  // namespace

namespace {

// The media flag decides: with it a volume notice is a CD event, without it a device change. The
// same window takes all the notices in turn, so each case also shows that the state of the one
// before is replaced, such as the drive "G:" that is cleared by the player's volume.
TEST_F(MainWindow, DeviceNoticesAreTakenDriveByDrive) {
  struct Case {
    const char* what;
    WPARAM event;
    DWORD type;
    // One bit for each drive, bit 0 for A: so 1 << 4 is E:, and bits 3 and 6 together are D: and
    // G:. With two drives in one notice the last one is kept as the CD drive.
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
  // A notice may come without data and then names no drives.
  EXPECT_TRUE(QMZ_MainFrame::DrivesOfNotice(nullptr).empty());
}

TEST_F(MainWindow, PlayersPluggedInArriveAsDeviceNotices) {
  const char* players = std::getenv("QMZ_DEVICE_FOLDER");
  ASSERT_TRUE(players);
  // A CD's arrival first: the last event is then not a device change.
  DEV_BROADCAST_VOLUME cd{sizeof(DEV_BROADCAST_VOLUME), DBT_DEVTYP_VOLUME, 0, 1u << 4, DBTF_MEDIA};
  frame_.SendMessage(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&cd));
  ASSERT_FALSE(frame_.IsDeviceChange());
  // Each subfolder of the device folder stands for one player. Its storage is made first, so the
  // player is complete when its marker appears.
  const std::string player = plat::Join(players, "player1");
  ASSERT_TRUE(plat::CreateFolders(plat::Join(player, "storage")).ok());
  // The marker written last plugs the player in.
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(player, "player.ini"), "[player]\nkind=disk\n").ok());
  // The notice comes from the window's watch on the folder, not from a call made here, so the test
  // pumps messages until both flags have changed or five seconds are over.
  EXPECT_TRUE(shelltest::PumpUntil([&] { return frame_.IsDeviceChange() && !frame_.IsCdArrival(); }, 5000));
  ASSERT_TRUE(plat::DeleteFolderTree(player).ok());
}

TEST_F(MainWindow, DefaultDataFoldersAreMadeByLanguage) {
  // The window made them at creation (an English interface).
  for (const std::string& f : QMZ_MainFrame::DefaultDataFolders(1033)) {
    EXPECT_NE(f.find("/BrantelMediaStudio"), std::string::npos) << f;
    EXPECT_TRUE(plat::DirectoryExists(f)) << f;
  }
  // For Korean just the names are checked: the window was created in English, so these folders
  // need not exist.
  for (const std::string& f : QMZ_MainFrame::DefaultDataFolders(1042))
    EXPECT_NE(f.find("/QuilStudio"), std::string::npos) << f;
}

}  // namespace

#include "QMZ_MainFrame_FooterWnd.h"

namespace {

// The unit changes at exactly 1 GB (1073741824 bytes). One byte less is still written in MB and
// rounds up to "1024.00 MB". The largest 64-bit value checks that nothing overflows on the way to
// the text.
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
  // Without a value for the size no list is shown: the 3 is then ignored and both counts are
  // written as 0.
  QMZ_FooterFigures none{3, 0, std::nullopt, "0.00 MB"};
  EXPECT_EQ(FooterLine(none, "%d"), "0 / 0    |    0.00 MB / 0.00 MB") << "no list shown";
  EXPECT_EQ(FooterLine(shown, "%d items"), "2 items / 120 items    |    7.00 MB / 1.20 GB");
  // The format is text from the resources, so it is not handed to a printf function: anything but
  // %d stays as it stands.
  EXPECT_EQ(FooterLine(shown, "%s%n"), "%s%n / %s%n    |    7.00 MB / 1.20 GB") << "only %d is taken";
}

TEST_F(MainWindow, FooterDrawsItsLineAndItsButtons) {
  QMZ_MainFrame_FooterWnd footer;
  // A footer needs a parent; the refused call leaves the object fit for the real creation below.
  EXPECT_EQ(footer.CreateFooter(3100, CRect(0, 0, 600, 29), nullptr), E_INVALIDARG);
  ASSERT_EQ(footer.CreateFooter(3100, CRect(5, 653, 605, 682), &frame_), 0);
  EXPECT_EQ(footer.GetTextRect(), CRect(15, 5, 460, 24));
  // The footer fetches its figures through this function when it draws, so new figures need no
  // more than an Invalidate.
  footer.SetSource([] { return QMZ_FooterFigures{2, 120, 7ull << 20, "1.20 GB"}; });
  footer.Invalidate();
  shelltest::Settle();
  shelltest::ExpectLooksLike(footer.m_hWnd, "main_footer");
  EXPECT_EQ(footer.EnableRemoveButton(TRUE), 0);
  EXPECT_EQ(footer.EnableCdFilesButton(TRUE), E_FAIL) << "not created";
  EXPECT_EQ(footer.EnableSendButton(TRUE), 0);
  EXPECT_TRUE(footer.IsSendEnabled());
  footer.DisableListButtons();
  EXPECT_FALSE(footer.IsSendEnabled());
}

}  // namespace

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "plat/locations.h"

namespace {

// Two pairs share one place and show one button at a time: 12003 with 12005 for maximise and
// restore, 12032 with 12033 for play and pause. The hidden one is still enabled, so a swap is a
// matter of visibility alone.
TEST_F(MainWindow, ButtonsStandWhereTheSkinSaysAndWaitForAPlayer) {
  struct Button {
    UINT id;
    CRect at;  // client rectangle (one cell of the strip)
    bool visible, enabled;
  } buttons[] = {
      // caption buttons
      {12000, CRect(14, 38, 36, 60), true, true},
      {12001, CRect(863, 30, 877, 44), true, true},
      {12002, CRect(878, 30, 892, 44), true, true},
      {12003, CRect(893, 30, 907, 44), true, true},
      {12004, CRect(908, 30, 922, 44), true, true},
      {12005, CRect(893, 30, 907, 44), false, true},
      {12006, CRect(902, 48, 922, 68), true, true},
      // the menu bar of the international edition, placed by the string pairs
      {12009, CRect(6, 6, 36, 24), true, true},
      {12010, CRect(37, 6, 67, 24), true, true},
      {12011, CRect(68, 6, 100, 24), true, true},
      {12013, CRect(101, 6, 145, 24), true, true},
      {12014, CRect(146, 6, 184, 24), true, true},
      {12015, CRect(185, 6, 219, 24), true, true},
      // player buttons: the playback engine runs (on SDL's dummy output)
      {12029, CRect(60, 34, 90, 74), true, true},
      {12030, CRect(93, 34, 123, 74), true, true},
      {12031, CRect(126, 34, 156, 74), true, true},
      {12032, CRect(169, 34, 209, 74), true, true},
      {12033, CRect(169, 34, 209, 74), false, true},
  };
  for (const Button& b : buttons) {
    SCOPED_TRACE(b.id);
    CWnd* w = frame_.GetSkinButton(b.id);
    ASSERT_TRUE(w);
    // Both ways of asking must give the same object, as other code finds the buttons by their
    // control id.
    EXPECT_EQ(w, frame_.GetDlgItem(static_cast<int>(b.id)));
    CRect r;
    w->GetWindowRect(&r);
    frame_.ScreenToClient(&r);
    EXPECT_EQ(r, b.at);
    // The BOOL is turned into a bool first, because a true result may be another value than 1.
    EXPECT_EQ(static_cast<bool>(w->IsWindowVisible()), b.visible);
    EXPECT_EQ(static_cast<bool>(w->IsWindowEnabled()), b.enabled);
  }
  EXPECT_EQ(frame_.GetSkinButton(12012), nullptr) << "the store's drop-down waits for the store";
  EXPECT_EQ(frame_.GetDlgItem(12012), nullptr);
  // A button's click is the command.
  frame_.SendMessage(WM_COMMAND, MAKEWPARAM(12000, BN_CLICKED),
                     reinterpret_cast<LPARAM>(frame_.GetSkinButton(12000)->m_hWnd));
  EXPECT_TRUE(frame_.IsCompactShape());
}

// The international bar has no 12012, so the buttons after it move up by one: 12013 is index 4 in
// the Korean bar and 3 in the international one. Ids just outside the range, 12008 and 12016, give
// -1.
TEST(MainMenuBar, DropDownIndexByEdition) {
  struct Case {
    UINT id;
    int korean, international;
  } cases[] = {{12009, 0, 0}, {12010, 1, 1}, {12011, 2, 2}, {12012, 3, -1}, {12013, 4, 3},
               {12014, 5, 4}, {12015, 6, 5}, {12008, -1, -1}, {12016, -1, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(QMZ_MainFrame::MenuBarIndex(c.id, 0), c.korean) << c.id;
    EXPECT_EQ(QMZ_MainFrame::MenuBarIndex(c.id, 1), c.international) << c.id;
  }
}

// The drop-downs run their own loop: the test looks at them from timers.
struct MenuWalk {
  QMZ_MainFrame* frame = nullptr;
  // Counts the drop-downs seen so far; 2 ends the walk.
  int step = 0;
  std::vector<int> indexes;      // the menu-bar index of each drop-down seen
  std::vector<CPoint> corners;   // its top-left corner on the screen
};
// The timer callback gets no pointer of its own, so the running test leaves its walk here and
// clears it before the walk goes out of scope.
MenuWalk* g_walk = nullptr;

// Called every 100 ms while the menus run their loop. Ticks without a visible drop-down do
// nothing. The first one found is recorded and the mouse moved over File; the second, recognised
// by another corner, is recorded, the timer removed and Escape posted to close it.
void WalkTimer(HWND wnd, UINT, UINT_PTR id, DWORD) {
  MenuWalk& w = *g_walk;
  HWND popup = FindWindow("#32768", nullptr);
  if (!popup || !IsWindowVisible(popup)) return;
  CRect r;
  ::GetWindowRect(popup, &r);
  if (!w.corners.empty() && w.corners.back() == r.TopLeft()) return;  // the same drop-down as last time
  // Read while the drop-down is open, since the index belongs to the one showing at this moment.
  w.indexes.push_back(w.frame->GetMenuBarIndex());
  w.corners.push_back(r.TopLeft());
  if (w.step++ == 0) {
    // Over the File button with the Help drop-down open: File opens.
    CRect file;
    w.frame->GetSkinButton(12009)->GetWindowRect(&file);
    plat::input::MouseMove(file.CenterPoint());
    return;
  }
  KillTimer(wnd, id);
  PostMessage(popup, WM_KEYDOWN, VK_ESCAPE, 0);
}

TEST_F(MainWindow, MenuBarButtonsOpenTheirDropDownsAndHoverMovesBetweenThem) {
  MenuWalk walk;
  walk.frame = &frame_;
  g_walk = &walk;
  SetTimer(frame_.m_hWnd, 79, 100, &WalkTimer);
  // The Help button: its drop-down holds the help item.
  frame_.SendMessage(WM_COMMAND, MAKEWPARAM(12015, BN_CLICKED),
                     reinterpret_cast<LPARAM>(frame_.GetSkinButton(12015)->m_hWnd));
  // The synthesised click on File opens its drop-down in turn.
  EXPECT_TRUE(shelltest::PumpUntil([&] { return walk.step >= 2; }, 5000));
  // Waits until the last drop-down is really gone, as the menu mode is checked further down.
  shelltest::PumpUntil([] { return !FindWindow("#32768", nullptr); }, 3000);
  // Needed when the second drop-down did not come: the timer would otherwise run on into a walk
  // that no longer exists.
  KillTimer(frame_.m_hWnd, 79);
  g_walk = nullptr;
  // An ASSERT, because the lines below index both entries of each list.
  ASSERT_EQ(walk.indexes.size(), 2u);
  EXPECT_EQ(walk.indexes[0], 5) << "Help is the sixth drop-down of the international menu bar";
  EXPECT_EQ(walk.indexes[1], 0) << "File";
  // The buttons start at y 6 and are 18 high, so a drop-down opens at y 24. Help stands at x 185
  // and File at x 6.
  CPoint help_at(185, 6 + 18), file_at(6, 6 + 18);
  frame_.ClientToScreen(&help_at);
  frame_.ClientToScreen(&file_at);
  // Below each button (the drop-down's drawn shadow may shift it by a pixel).
  EXPECT_EQ(walk.corners[0].x, help_at.x) << "below the Help button";
  EXPECT_EQ(walk.corners[1].x, file_at.x) << "below the File button";
  for (const CPoint& c : walk.corners) EXPECT_LE(std::abs(c.y - help_at.y), 1) << c.y << " for " << help_at.y;
  EXPECT_FALSE(frame_.IsMenuMode());
}

TEST_F(MainWindow, SearchScopeBoxTakesTheEditionsEntries) {
  auto* scope = static_cast<QMZ::Controls::QMZ_ComboBox*>(frame_.GetDlgItem(1600));
  ASSERT_TRUE(scope);
  CRect r;
  scope->GetWindowRect(&r);
  frame_.ScreenToClient(&r);
  EXPECT_EQ(r.TopLeft(), CPoint(725, 48));
  ASSERT_EQ(scope->GetCount(), 3);
  const char* want[] = {"Artist", "Title", "Album"};
  for (int i = 0; i < 3; ++i) {
    CString text;
    scope->GetText(i, text);
    EXPECT_STREQ(text.GetString(), want[i]);
  }
  EXPECT_EQ(scope->GetCurSel(), 0);
  // The scope is the selected index plus one: entry 0 gives 1 and entry 2 gives 3.
  EXPECT_EQ(frame_.GetSearchScope(), 1);
  scope->SetCurSel(2);
  EXPECT_EQ(frame_.GetSearchScope(), 3);
  scope->SetCurSel(7);
  EXPECT_EQ(frame_.GetSearchScope(), 3) << "an index out of range changes nothing";
}

TEST_F(MainWindow, HelpOpensTheEditionsHtmlFile) {
  const std::string folder = plat::ProgramFolder();
  struct Case {
    int edition;
    LANGID lang;
    std::string file;
  } cases[] = {
      {1, 1033, "Brantel Media Studio.html"},  // no file of the language: the general one
      {0, 1042, "Quil Studio.html"},
      {0, 1033, "Quil Studio.html"},
  };
  // The edition chooses the product's file. Neither English nor Korean has one of its own here, so
  // both fall back to the general file.
  for (const Case& c : cases)
    EXPECT_EQ(QMZ_MainFrame::HelpFilePath(c.edition, c.lang), plat::Join(folder, c.file)) << c.edition << c.lang;
  for (const char* shipped : {"Brantel Media Studio.html", "Quil Studio.html"})
    EXPECT_TRUE(plat::FileExists(plat::Join(folder, shipped))) << shipped << " is in the program folder";

  // The desktop's handler gets the file: a recorder stands in for it.
  auto tmp = plat::UniqueTempFolder("help-");
  ASSERT_TRUE(tmp);
  const std::string recorder = plat::Join(*tmp, "open.sh"), record = plat::Join(*tmp, "opened.txt");
  {
    // The block closes the script before it is run. The script appends its first argument, so each
    // opening leaves one line and two commands can be told from one.
    std::ofstream sh(recorder);
    sh << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record << "'\n";
  }
  // The script is started as a program and needs the right to be executed.
  ASSERT_EQ(::chmod(recorder.c_str(), 0755), 0);
  ::setenv("QMZ_OPEN_COMMAND", recorder.c_str(), 1);
  // Both commands must open the same file. The record is read straight afterwards, so the recorder
  // has to be done when SendMessage returns.
  frame_.SendMessage(WM_COMMAND, 12001);
  frame_.SendMessage(WM_COMMAND, 32701);
  ::unsetenv("QMZ_OPEN_COMMAND");
  std::ifstream in(record);
  std::stringstream got;
  got << in.rdbuf();
  const std::string general = plat::Join(folder, "Brantel Media Studio.html");
  EXPECT_EQ(got.str(), general + "\n" + general + "\n");
  (void)plat::DeleteFolderTree(*tmp);
}

TEST_F(MainWindow, DiscsPutInAndTakenOutArriveAsVolumeNotices) {
  // The CD layer's image back end: the test's disc image is drive D.
  const char* image = std::getenv("QMZ_CD_IMAGE");
  ASSERT_TRUE(image);
  ASSERT_TRUE(plat::CreateFolders(plat::Parent(image)).ok());
  // The cue sheet appearing in the folder is what puts the disc in; no disc.bin is written here,
  // since this case does not look at the tracks.
  ASSERT_TRUE(plat::WriteFileAtomic(image, "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n").ok());
  EXPECT_TRUE(shelltest::PumpUntil([&] { return frame_.GetCdDrive() == "D:"; }, 5000)) << "a disc in D:";
  EXPECT_TRUE(frame_.IsCdArrival());
  EXPECT_FALSE(frame_.IsDeviceChange());
  ASSERT_TRUE(plat::DeleteFile(image).ok());
  EXPECT_TRUE(shelltest::PumpUntil([&] { return frame_.GetCdDrive().empty(); }, 5000)) << "taken out";
  // Taking a disc out is a CD event too; the empty drive is what tells it from an arrival.
  EXPECT_TRUE(frame_.IsCdArrival());
  (void)plat::DeleteFolderTree(plat::Parent(image));
}

TEST_F(MainWindow, ADiscPutInAndPlayCdShowTheAudioCdsTracks) {
  // The CD layer's image back end: a disc of two audio tracks in drive D.
  const char* image = std::getenv("QMZ_CD_IMAGE");
  ASSERT_TRUE(image);
  const std::string folder = plat::Parent(image);
  ASSERT_TRUE(plat::CreateFolders(folder).ok());
  {
    std::ofstream bin(plat::Join(folder, "disc.bin"), std::ios::binary);
    // 300 sectors of 2352 bytes, at 75 sectors a second, are 4 seconds of silence. The second
    // track starts at 00:02:00, sector 150, so each track lasts 2 seconds. The data is written
    // before the cue sheet, because the sheet is what makes the disc appear.
    const std::vector<char> tracks(static_cast<std::size_t>(300) * 2352, 0);
    bin.write(tracks.data(), static_cast<std::streamsize>(tracks.size()));
  }
  QMZ_MainFrame_ContentsWnd* pane = frame_.GetContentsWnd();
  ASSERT_TRUE(pane);
  auto rows = [&] { return pane->GetListRowCount(); };
  ASSERT_TRUE(plat::WriteFileAtomic(image, "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                           "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n").ok());
  EXPECT_TRUE(shelltest::PumpUntil([&] { return pane->GetCdPath() == "D:\\" && rows() == 2; }, 8000))
      << "the disc put in shows its tracks";
  // Rows count from 0, so row 1 is the second track.
  EXPECT_EQ(pane->GetListText(1, 2), "Track02");
  EXPECT_TRUE(asked_.empty());
  struct Case {
    const char* line;
    bool opens;
  } cases[] = {{"/playcd", false}, {"/PlayCD now", false}, {"/PlayCD", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Shows another playlist first, so that index 0 afterwards can be due to the command line
    // alone.
    pane->ShowPlaylist(1);
    ASSERT_EQ(pane->GetShownPlaylistIndex(), 1);
    COPYDATASTRUCT cds{kCopyDataCommandLine, static_cast<DWORD>(std::strlen(c.line)), const_cast<char*>(c.line)};
    frame_.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    // For a line that must not open the CD the wait is expected to run out: its 600 ms give a
    // wrong switch time to show before the check.
    shelltest::PumpUntil([&] { return pane->GetShownPlaylistIndex() == 0 && rows() == 2; }, c.opens ? 5000 : 600);
    EXPECT_EQ(pane->GetShownPlaylistIndex(), c.opens ? 0 : 1);
    if (c.opens) {
      EXPECT_EQ(pane->GetCdPath(), "D:\\");
    }
  }
  // Taken out: the tree is listed anew and the drive, selected again, has
  // nothing to show.
  ASSERT_TRUE(plat::DeleteFile(image).ok());
  // Both are awaited, as the frame forgets the drive and the pane clears its path in separate
  // steps.
  EXPECT_TRUE(shelltest::PumpUntil([&] { return frame_.GetCdDrive().empty() && pane->GetCdPath().empty(); }, 8000))
      << frame_.GetCdDrive() << "|" << pane->GetCdPath() << "|" << pane->GetFolderTreePath();
  EXPECT_EQ(pane->GetShownPlaylistIndex(), 0);
  EXPECT_EQ(rows(), 0);
  EXPECT_TRUE(asked_.empty());
  (void)plat::DeleteFolderTree(folder);
}

// A parent that keeps the footer's messages.
class FooterParent : public CWnd {
 public:
  std::vector<UINT> got;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp) override {
    // Notes the messages in this range and still passes them on, so the window otherwise behaves
    // as usual.
    if (message >= 11024 && message <= 11029) got.push_back(message);
    return CWnd::WindowProc(message, wp, lp);
  }
};

TEST_F(MainWindow, FooterButtonsSendTheirMessagesToTheList) {
  // The footer's own parent stands where the contents pane is: the pane
  // is put away so that the clicks reach the footer.
  if (frame_.GetContentsWnd()) frame_.GetContentsWnd()->ShowWindow(SW_HIDE);
  FooterParent parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, 5, 600, 700, 40, frame_.m_hWnd, nullptr));
  QMZ_MainFrame_FooterWnd footer;
  ASSERT_EQ(footer.CreateFooter(3100, CRect(0, 0, 600, 29), &parent), 0);
  struct Button {
    UINT id;
    // The buttons are 31 apart and 23 wide, which leaves a gap of 8 between them.
    int x;  // from the left of a 600-wide footer
    UINT message;
  } buttons[] = {{12047, 538, 11024}, {12050, 507, 11027}, {12051, 476, 11028}};
  for (const Button& b : buttons) {
    SCOPED_TRACE(b.id);
    CWnd* w = footer.GetButton(b.id);
    ASSERT_TRUE(w);
    CRect r;
    w->GetWindowRect(&r);
    footer.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(b.x, 5, b.x + 23, 24));
    parent.got.clear();
    CRect screen;
    w->GetWindowRect(&screen);
    // The click goes through the input layer at a screen position and so has to find the button
    // itself, unlike a command sent to its parent.
    plat::input::Click(screen.CenterPoint());
    EXPECT_TRUE(shelltest::PumpUntil([&] { return !parent.got.empty(); }, 3000));
    // Compared as a whole list: one click must give this message once and no other.
    EXPECT_EQ(parent.got, std::vector<UINT>{b.message});
  }
  // Send to player and CD information wait for their panes.
  for (UINT absent : {12049u, 12052u}) EXPECT_EQ(footer.GetButton(absent), nullptr) << absent;
  EXPECT_EQ(footer.EnableCdFilesButton(TRUE), E_FAIL);
  EXPECT_EQ(footer.EnableRemoveButton(FALSE), 0);
  EXPECT_FALSE(footer.GetButton(12047)->IsWindowEnabled());
  EXPECT_EQ(footer.EnableRipButton(FALSE), 0);
  EXPECT_EQ(footer.EnableCdButton(FALSE), 0);
  EXPECT_EQ(footer.EnableRemoveButton(TRUE), 0);
  // Turns off the remove button, which was enabled just before, and leaves 12050 as the calls
  // above set it.
  footer.DisableListButtons();
  EXPECT_FALSE(footer.GetButton(12047)->IsWindowEnabled());
  EXPECT_FALSE(footer.GetButton(12050)->IsWindowEnabled()) << "stays as set";
  // A disabled button sends nothing.
  parent.got.clear();
  CRect screen;
  footer.GetButton(12047)->GetWindowRect(&screen);
  plat::input::Click(screen.CenterPoint());
  // There is no message to wait for, so the queue is worked off before the list is found empty.
  shelltest::Settle();
  EXPECT_TRUE(parent.got.empty());
  // The child goes before its parent, and both before their objects end with the test.
  footer.DestroyWindow();
  parent.DestroyWindow();
}

}  // namespace

namespace {

// The edition and the language are separate: edition 0 runs here on the English resources and
// differs in its title and its third search scope, "Lyrics" where the international edition has
// "Album".
TEST_F(MainWindow, KoreanEditionKeepsItsButtonsAndItsThirdScope) {
  // The fixture's international window makes room first, so that one main window exists at a time;
  // TearDown copes with it being gone.
  frame_.DestroyWindow();
  QMZ_MainFrame korean;
  ASSERT_TRUE(korean.CreateMainWindow(0));
  shelltest::Settle();
  EXPECT_EQ(korean.GetEdition(), 0);
  char title[64];
  korean.GetWindowText(title, sizeof title);
  EXPECT_STREQ(title, "Quil Studio");
  // The store's menu button waits for the store; the others keep their
  // places by the string pairs.
  EXPECT_EQ(korean.GetSkinButton(12012), nullptr);
  for (UINT id : {12009u, 12010u, 12011u, 12013u, 12014u, 12015u}) EXPECT_TRUE(korean.GetSkinButton(id)) << id;
  CRect device;
  korean.GetSkinButton(12013)->GetWindowRect(&device);
  korean.ScreenToClient(&device);
  EXPECT_EQ(device.TopLeft(), CPoint(101, 6)) << "pair (1508, 1509)";
  auto* scope = static_cast<QMZ::Controls::QMZ_ComboBox*>(korean.GetDlgItem(1600));
  ASSERT_TRUE(scope);
  CString third;
  scope->GetText(2, third);
  EXPECT_STREQ(third.GetString(), "Lyrics") << "string 1305";
  // Destroyed here, as TearDown looks after the fixture's own frame alone.
  korean.DestroyWindow();
}

}  // namespace
