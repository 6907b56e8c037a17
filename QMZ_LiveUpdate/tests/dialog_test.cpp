// The update dialog itself, rendered headless: its three views against
// golden images in tests/golden/, its shape, keys, check boxes and skinned
// controls. The images depend on the fonts fontconfig finds (DejaVu Sans
// with Nanum for Hangul). To accept a changed look, run the test with
// QMZ_UPDATE_GOLDEN=1 and look at the new images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "dlg.h"
#include "headless_view.h"
#include "liveupdate_fixture.h"
#include "png_util.h"
#include "plat/resource.h"
#include "plat/window_input.h"

namespace {

using namespace liveupdatetest;

// Owns the resource library and the dialog that draws from it. The dialog must go before the
// library does.
class LiveUpdateDialog : public TreeFixture {
 protected:
  // Everything the dialog reads on opening is prepared here: resources, probes, configuration and
  // lists. The required list wants Internet Explorer 6.0 and the probe reports 0, so one component
  // is missing and the question view comes first.
  void SetUp() override {
    TreeFixture::SetUp();
    auto lib = plat::LoadResourceLibrary(plat::Join(QMZ_TEST_PROGRAM_DIR, "QMZ_LiveUpdate_res"));
    ASSERT_TRUE(lib) << lib.error().message;
    res_ = *lib;
    plat::SetResourceHandle(res_);
    // Internet Explorer is missing: the dialog opens with the question.
    probes_.ie = 0;
    WriteConfig("required.lst", "update.lst");
    StoreList("required.lst",
              ListText({ItemSpec().Name("IE").File("ie_setup.dat").Url("http://h/ie").Content("x").Compatible("6.0")
                            .Extra("ModuleIndex = 1\n")},
                       "1.0"));
    StoreList("update.lst", ListText({}, "1.0"));
  }
  // The reverse of SetUp. The dialog is destroyed while its resources are still loaded, then the
  // handle is cleared before the library behind it is freed.
  void TearDown() override {
    dlg_.reset();
    plat::SetResourceHandle(nullptr);
    plat::FreeResourceLibrary(res_);
    TreeFixture::TearDown();
  }
  // Opens the dialog as the program does, but modeless, so the test can
  // look at it.
  QMZ_LiveUpdateDlg& Open() {
    dlg_ = std::make_unique<QMZ_LiveUpdateDlg>(res_, qmz_liveupdate_appmode_Normal);
    // Has to precede Create, because the dialog reads the lists while it opens and needs the
    // configuration for that.
    EXPECT_EQ(dlg_->Model().Manager().ReadInit(), S_OK);
    EXPECT_TRUE(dlg_->Create(QMZ_LiveUpdateDlg::kTemplate));
    Settle();
    return *dlg_;
  }
  // Pumps until the message queue is empty, for at most 5000 ms, so that pending paint and input
  // are handled before a test looks. PM_NOREMOVE leaves the message found in the queue for the
  // pump to dispatch.
  static void Settle() {
    HeadlessView::PumpUntil(
        [] {
          MSG m;
          return !plat::PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
        },
        5000);
  }
  // Renders the window and compares it byte by byte with the golden image. An ASSERT here leaves
  // only this helper, so the calling test goes on to its next view.
  void ExpectLooksLike(HWND w, const std::string& name) {
    Settle();
    const std::string actual = plat::Join(root_, name + ".png");
    ASSERT_TRUE(plat::SaveWindowPng(w, actual));
    const std::string golden = std::string(QMZ_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
    // Only a value starting with 1 replaces the golden image, and then nothing is compared.
    if (const char* up = std::getenv("QMZ_UPDATE_GOLDEN"); up && *up == '1') {
      std::filesystem::copy_file(actual, golden, std::filesystem::copy_options::overwrite_existing);
      return;
    }
    int gw = 0, gh = 0, aw = 0, ah = 0;
    std::vector<unsigned char> g, a;
    ASSERT_TRUE(wintest::ReadPng(golden, &gw, &gh, &g)) << "no golden image " << golden;
    ASSERT_TRUE(wintest::ReadPng(actual, &aw, &ah, &a));
    ASSERT_EQ(aw, gw);
    ASSERT_EQ(ah, gh);
    // The sizes were asserted equal above, so the index is valid in both buffers. This counts
    // bytes, so one pixel can add several.
    int differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i) differ += a[i] != g[i];
    if (differ) {
      // Kept beside root_ and not inside it, so the render does not depend on the test's temporary
      // tree.
      const std::string kept = plat::Join(plat::Parent(root_), "liveupdate-" + name + ".png");
      std::filesystem::copy_file(actual, kept, std::filesystem::copy_options::overwrite_existing);
      ADD_FAILURE() << name << ": " << differ << " bytes differ from " << golden << "; the render is " << kept;
    }
  }
  // The input functions take screen positions, while the tests think in positions inside a
  // control.
  POINT ScreenOf(HWND w, int x, int y) {
    POINT p{x, y};
    plat::ClientToScreen(w, &p);
    return p;
  }

  HINSTANCE res_ = nullptr;
  std::unique_ptr<QMZ_LiveUpdateDlg> dlg_;
};

TEST_F(LiveUpdateDialog, LooksAsItShouldInEachView) {
  QMZ_LiveUpdateDlg& dlg = Open();
  ASSERT_EQ(dlg.Model().GetState(), QMZ_LiveUpdateDlgModel::kQuestion) << ui_.AllMessages();
  ExpectLooksLike(dlg.m_hWnd, "question");

  // The views are set straight on the model, so no download runs. The numbers fit together: 50% of
  // the first of 2 files is 25% overall.
  dlg.Model().ShowState(QMZ_LiveUpdateDlgModel::kDownload);
  dlg.Model().ShowDownloadProgress("/opt/quil-studio/update/QMZ_Main", 50, 1, 2, 25);
  ExpectLooksLike(dlg.m_hWnd, "download");

  dlg.Model().ShowState(QMZ_LiveUpdateDlgModel::kSetup);
  dlg.Model().ShowSetupProgress("/opt/quil-studio/QMZ_Main", 1, 2);
  ExpectLooksLike(dlg.m_hWnd, "setup");
}

TEST_F(LiveUpdateDialog, TakesItsShapeAndTitleAndIgnoresEnterAndEscape) {
  QMZ_LiveUpdateDlg& dlg = Open();
  RECT r{};
  plat::GetWindowRect(dlg.m_hWnd, &r);
  EXPECT_EQ(r.right - r.left, 420);
  EXPECT_EQ(r.bottom - r.top, 260);
  // GetWindowRgn copies into a region that already exists, so an empty one is made first and
  // deleted by the test. The corner lies outside the shape and a point well inside belongs to it.
  HRGN shape = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(plat::GetWindowRgn(dlg.m_hWnd, shape), RGN_ERROR);
  EXPECT_FALSE(PtInRegion(shape, 0, 0));
  EXPECT_TRUE(PtInRegion(shape, 200, 100));
  DeleteObject(shape);
  EXPECT_EQ(plat::GetWindowTextString(dlg.m_hWnd), "Quil Studio");
  EXPECT_EQ(plat::SendMessage(dlg.m_hWnd, WM_NCHITTEST, 0, MAKELPARAM(r.left + 100, r.top + 100)), HTCAPTION)
      << "dragged by any point";

  // Keys go to the foreground window, so without this the dialog might not get them and the test
  // would pass for nothing.
  plat::SetForegroundWindow(dlg.m_hWnd);
  for (UINT vk : {VK_RETURN, VK_ESCAPE, VK_BACK}) {
    plat::input::Key(vk, true);
    plat::input::Key(vk, false);
  }
  Settle();
  EXPECT_TRUE(plat::IsWindowVisible(dlg.m_hWnd));
  EXPECT_FALSE(dlg.Model().IsEnded()) << "neither Enter nor Escape ends the question";
}

TEST_F(LiveUpdateDialog, GatesYesByTheCheckBoxes) {
  QMZ_LiveUpdateDlg& dlg = Open();
  HWND yes = plat::GetDlgItem(dlg.m_hWnd, 210);
  HWND ie = plat::GetDlgItem(dlg.m_hWnd, 200);
  HWND dx = plat::GetDlgItem(dlg.m_hWnd, 201);
  ASSERT_TRUE(yes && ie && dx);
  EXPECT_TRUE(plat::IsWindowEnabled(ie)) << "Internet Explorer needs installing";
  EXPECT_TRUE(plat::IsWindowEnabled(yes));
  // The box starts ticked, so the first click clears it and disables Yes, and the second restores
  // both. The required list has no DirectX item, yet its box still counts.
  plat::input::Click(ScreenOf(dx, 5, 10));
  Settle();
  EXPECT_EQ(plat::SendMessage(dx, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_FALSE(plat::IsWindowEnabled(yes));
  plat::input::Click(ScreenOf(dx, 5, 10));
  Settle();
  EXPECT_TRUE(plat::IsWindowEnabled(yes));
}

TEST_F(LiveUpdateDialog, SkinnedButtonFollowsTheMouse) {
  QMZ_LiveUpdateDlg& dlg = Open();
  HWND no = plat::GetDlgItem(dlg.m_hWnd, 211);
  ASSERT_NE(no, nullptr);
  // FromHandlePermanent finds only a C++ object attached to the window. The cast is valid because
  // the dialog attaches this class to the button; a plain control would give null.
  auto* button = static_cast<QMZ_LiveUpdate_Button*>(CWnd::FromHandlePermanent(no));
  ASSERT_NE(button, nullptr);
  plat::input::MouseMove(ScreenOf(no, 10, 10));
  Settle();
  EXPECT_TRUE(button->IsHovered());
  EXPECT_EQ(button->GetDrawState(), kBtnHover);
  // While the button is held it keeps the hover state wherever the mouse goes. Letting go outside
  // clears it without a click, so No takes effect only when press and release both fall on the
  // button.
  plat::input::MouseButton(0, true, ScreenOf(no, 10, 10));
  Settle();
  EXPECT_EQ(button->GetDrawState(), kBtnPressed);
  plat::input::MouseMove(ScreenOf(no, 200, 10));  // off the button, still held
  Settle();
  EXPECT_TRUE(button->IsHovered()) << "held: the hover stays";
  plat::input::MouseButton(0, false, ScreenOf(no, 200, 10));
  Settle();
  EXPECT_FALSE(button->IsHovered()) << "released elsewhere: gone";
  EXPECT_FALSE(dlg.Model().IsEnded()) << "a press released off the button is no click";

  plat::input::Click(ScreenOf(no, 10, 10));
  Settle();
  EXPECT_TRUE(dlg.Model().IsEnded()) << "No ends the dialog";
}

// Globals because the timer callback is a plain function pointer and its lambda cannot capture
// anything.
HWND g_about = nullptr;
std::string g_about_png;

TEST_F(LiveUpdateDialog, ShowsTheAboutBoxFromItsMenuCommand) {
  QMZ_LiveUpdateDlg& dlg = Open();
  g_about = nullptr;
  g_about_png = plat::Join(root_, "about.png");
  // The box is modal: a timer inside its loop looks at it and closes it.
  const UINT_PTR timer = plat::SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) {
    HWND about = plat::FindWindow(nullptr, "QMZ_LiveUpdate 정보");
    // The timer ticks every 100 ms: early ticks find no box yet, and later ones must not save or
    // close it twice.
    if (!about || g_about) return;
    g_about = about;
    (void)plat::SaveWindowPng(about, g_about_png);
    // Posted, so the box closes after the callback has returned and not in the middle of it.
    plat::PostMessage(about, WM_COMMAND, IDOK, 0);
  });
  // Does not return until the modal box is closed, so the timer has to be running before this
  // call.
  plat::SendMessage(dlg.m_hWnd, WM_SYSCOMMAND, QMZ_LiveUpdateDlg::kCmdAbout, 0);
  plat::KillTimer(nullptr, timer);
  ASSERT_NE(g_about, nullptr) << "the about box was shown";
  EXPECT_FALSE(plat::IsWindow(g_about)) << "and closed with OK";
  EXPECT_TRUE(plat::FileExists(g_about_png));
}

}  // namespace
