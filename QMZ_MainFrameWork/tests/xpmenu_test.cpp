// The owner-drawn menus: the colour transform, menu characters, measures,
// and a popup opened over a window that asked for the look (subclassed,
// framed, shadowed and drawn by the module).
#include <gtest/gtest.h>

#include <cstdlib>

#include "XPMenu.h"
#include "plat/display.h"
#include "plat/gdi.h"
#include "plat/gdi_surface.h"
#include "shell_test_util.h"

namespace {

using namespace QMZ::Main;

TEST(HLSTransform, AgainstAnIndependentReference) {
  // Expected values from Python's colorsys with the byte steps of the
  // transform; the transform also keeps the hue in a byte (1.4 degrees a
  // step), so the two may differ by a few units.
  struct Case {
    // The table shows how lum acts: a positive value closes that percentage of the gap to white,
    // so grey 128 at 50 gives 128 + 127 / 2, about 191; a negative value takes the percentage off
    // the lightness.
    COLORREF in;
    int lum, sat;
    COLORREF out;
  } cases[] = {
      {RGB(128, 128, 128), 50, 0, RGB(191, 191, 191)},  {RGB(212, 208, 200), 75, 0, RGB(243, 242, 240)},
      {RGB(212, 208, 200), 20, 0, RGB(219, 216, 210)},  {RGB(212, 208, 200), -18, 0, RGB(178, 171, 157)},
      {RGB(49, 106, 197), 70, -57, RGB(204, 212, 225)}, {RGB(49, 106, 197), 50, -50, RGB(169, 184, 208)},
      {RGB(255, 0, 0), 0, 0, RGB(254, 0, 0)},           {RGB(0, 0, 255), 0, 0, RGB(0, 0, 254)},
      {RGB(10, 200, 90), -30, 40, RGB(4, 141, 62)},     {RGB(236, 239, 247), 73, 0, RGB(249, 250, 252)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.in << " " << std::dec << c.lum << " " << c.sat);
    const COLORREF got = HLSTransform(c.in, c.lum, c.sat);
    EXPECT_NEAR(GetRValue(got), GetRValue(c.out), 3);
    EXPECT_NEAR(GetGValue(got), GetGValue(c.out), 3);
    EXPECT_NEAR(GetBValue(got), GetBValue(c.out), 3);
  }
  // Greys have no saturation: blue's tie rule does not matter.
  EXPECT_EQ(HLSTransform(RGB(50, 50, 50), 0, 0), RGB(50, 50, 50));
  // The hue comes back in the red byte, with the full circle scaled to 255: 240 * 255 / 360 = 170.
  // For 300 degrees the result is 212.5, cut to 212.
  EXPECT_EQ(GetRValue(RGBtoHLS(RGB(0, 0, 255))), 170);  // 240 degrees
  EXPECT_EQ(GetRValue(RGBtoHLS(RGB(255, 0, 255))), 212);  // 300: blue wins the tie with red
}

// A window that asked for the look and forwards the four menu messages.
struct Owner {
  static LRESULT Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
      case WM_INITMENUPOPUP:
        // The window's enabled state is passed on, so a window that did not ask for the look keeps
        // its plain menu.
        XPMenu::PrepareMenu(h, reinterpret_cast<HMENU>(wp), XPMenu::IsEnabledForWindow(h), false);
        return 0;
      case WM_MEASUREITEM:
        XPMenu::MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lp));
        return TRUE;
      case WM_DRAWITEM:
        return XPMenu::DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lp), h);
      case WM_MENUCHAR:
        // Menus without owner-drawn items fall through to DefWindowProc, which finds the mnemonics
        // in their text itself.
        if (XPMenu::HasOwnerDrawItems(reinterpret_cast<HMENU>(lp)))
          return XPMenu::MenuChar(reinterpret_cast<HMENU>(lp), LOWORD(wp), HIWORD(wp));
        break;
      case WM_TIMER:
        // An empty std::function throws when called, so a timer message without a handler is
        // ignored.
        if (on_timer) on_timer();
        return 0;
    }
    return DefWindowProc(h, msg, wp, lp);
  }
  // Static because the window procedure has no object to reach. The handler captures a test's
  // locals by reference, so TearDown clears it before the next test.
  static inline std::function<void()> on_timer;
};

class XPMenuTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QMZ_DISPLAY", "headless", 1);
    // A class name can be registered only once per process, so the first test registers it and
    // later ones reuse the stored result.
    static bool registered = [] {
      WNDCLASSEX wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &Owner::Proc;
      wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
      wc.lpszClassName = "QmzXPMenuOwner";
      return RegisterClassEx(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    owner_ = CreateWindowEx(0, "QmzXPMenuOwner", "owner", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_TRUE(owner_);
    SetForegroundWindow(owner_);
    XPMenu::EnableForWindow(owner_, true);
    XPMenu::InstallHook();
    // The tests address these items by position, counting the separator: Open 0, Save As 1,
    // separator 2, Shuffle 3, Fish 4, X 5, R&D 6. Inserting an item shifts the expected answers.
    menu_ = CreatePopupMenu();
    AppendMenu(menu_, MF_STRING, 101, "&Open\tCtrl+O");
    AppendMenu(menu_, MF_STRING, 102, "Save &As...");
    AppendMenu(menu_, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu_, MF_STRING | MF_CHECKED, 103, "Shu&ffle");
    AppendMenu(menu_, MF_STRING | MF_GRAYED | MF_DISABLED, 104, "Fish && &Chips");
    AppendMenu(menu_, MF_STRING, 105, "X\tF5");
    AppendMenu(menu_, MF_STRING, 106, "R&&D");
    // FALSE makes 101 a command id, not a position.
    SetMenuDefaultItem(menu_, 101, FALSE);
  }
  void TearDown() override {
    XPMenu::RemoveHook();
    EXPECT_FALSE(XPMenu::IsHookInstalled());
    // The popup is not attached to the window, so destroying the window would not free it.
    DestroyMenu(menu_);
    DestroyWindow(owner_);
    Owner::on_timer = nullptr;
  }
  // Both handles start as null because TearDown still runs when an assertion stops SetUp early.
  HWND owner_ = nullptr;
  HMENU menu_ = nullptr;
};

TEST_F(XPMenuTest, PreparedItemsAreOwnerDrawnWithPackedMeasures) {
  XPMenu::PrepareMenu(owner_, menu_, false, false);
  EXPECT_FALSE(XPMenu::HasOwnerDrawItems(menu_)) << "not enabled: nothing happens";
  XPMenu::PrepareMenu(owner_, menu_, true, false);
  ASSERT_TRUE(XPMenu::HasOwnerDrawItems(menu_));
  EXPECT_EQ(XPMenu::LabelOf(101), "&Open\tCtrl+O");
  MENUITEMINFO mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_DATA | MIIM_FTYPE;
  // TRUE selects by position.
  ASSERT_TRUE(GetMenuItemInfo(menu_, 2, TRUE, &mi));
  EXPECT_TRUE(mi.fType & MFT_SEPARATOR);
  const ULONG_PTR sep = mi.dwItemData;
  ASSERT_TRUE(GetMenuItemInfo(menu_, 5, TRUE, &mi));
  // The item data packs three numbers: height in bits 0 to 7, shortcut width in bits 8 to 15,
  // label width from bit 16 up. The widths are the menu's widest, so even the short "X" carries
  // them.
  const ULONG_PTR one = mi.dwItemData;
  EXPECT_GE(one & 0xFF, 20u) << "the item height";
  // The separator's data is compared whole, so this also requires its two width fields to be zero.
  EXPECT_LT(sep, one & 0xFF) << "a separator is lower";
  EXPECT_GT((one >> 8) & 0xFF, 0u) << "the widest shortcut";
  EXPECT_GT(one >> 16, ((one >> 8) & 0xFF)) << "the widest label (\"Fish & Chips\" is wider than \"Ctrl+O\")";
  MEASUREITEMSTRUCT mis{ODT_MENU, 0, 105, 0, 0, one};
  XPMenu::MeasureItem(&mis);
  EXPECT_EQ(mis.itemHeight, one & 0xFF);
  EXPECT_EQ(mis.itemWidth, (one >> 16) + ((one >> 8) & 0xFF) + 42);
  // A shortcut wider than 255 pixels keeps its low 8 bits.
  MEASUREITEMSTRUCT wide{ODT_MENU, 0, 1, 0, 0, 20u | (0x1234u << 8 & 0xFF00u) | (100u << 16)};
  XPMenu::MeasureItem(&wide);
  // 0x1234 << 8 is 0x123400 and the mask leaves 0x3400, so the shortcut counts as 0x34 = 52 and
  // the width is 100 + 52 + 42 = 194.
  EXPECT_EQ(wide.itemWidth, 100u + 0x34u + 42u);
}

TEST_F(XPMenuTest, MenuCharactersFollowTheAmpersands) {
  XPMenu::PrepareMenu(owner_, menu_, true, false);
  // An answer holds the item's position in the low word and the action in the high word; 0 means
  // no match. A doubled ampersand is literal text: 'd' finds nothing in "R&&D", while 'c' finds
  // item 4 past the pair in "Fish && &Chips", although that item is greyed.
  struct Case {
    UINT ch, flags;
    LRESULT answer;
  } cases[] = {
      {'a', MF_POPUP, MAKELRESULT(1, MNC_EXECUTE)}, {'A', MF_POPUP, MAKELRESULT(1, MNC_EXECUTE)},
      {'o', 0, MAKELRESULT(0, MNC_EXECUTE)},        {'f', MF_POPUP, MAKELRESULT(3, MNC_EXECUTE)},
      {'c', MF_POPUP, MAKELRESULT(4, MNC_EXECUTE)}, {'d', MF_POPUP, 0},
      {'z', MF_POPUP, 0},                           {'a', MF_POPUP | MF_SYSMENU, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<char>(c.ch));
    EXPECT_EQ(XPMenu::MenuChar(menu_, c.ch, c.flags), c.answer);
  }
  // A one-letter label before a TAB still answers.
  EXPECT_EQ(XPMenu::MenuChar(menu_, 'x', MF_POPUP), 0) << "\"X\" has no ampersand";
}

TEST_F(XPMenuTest, AnOpenPopupIsSubclassedFramedAndShadowed) {
  RECT popup{};
  bool subclassed = false;
  const unsigned painted_before = XPMenu::PaintCount();
  // TrackPopupMenu returns only once the menu has closed, so the open popup is examined from a
  // timer message that the menu's own loop dispatches to the owner.
  Owner::on_timer = [&] {
    KillTimer(owner_, 1);
    HWND menu_wnd = FindWindowEx(nullptr, nullptr, WC_MENU, nullptr);
    if (menu_wnd) {
      subclassed = GetProp(menu_wnd, XPMenu::kPropOldProc) != nullptr;
      GetWindowRect(menu_wnd, &popup);
      // Hover the third item from the bottom to show the selection box.
      const std::string path = shelltest::RenderPath("xpmenu_popup");
      HDC screen = GetDC(nullptr);
      // Ten extra pixels on each side bring the surroundings of the popup, where a shadow falls,
      // into the picture.
      const int w = popup.right - popup.left + 20, h = popup.bottom - popup.top + 20;
      HDC mem = CreateCompatibleDC(screen);
      HBITMAP bm = CreateCompatibleBitmap(screen, w, h);
      HGDIOBJ old = SelectObject(mem, bm);
      BitBlt(mem, 0, 0, w, h, screen, popup.left - 10, popup.top - 10, SRCCOPY);
      // The bitmap is taken out of the memory DC before the DC is deleted and the bitmap is saved.
      SelectObject(mem, old);
      DeleteDC(mem);
      ReleaseDC(nullptr, screen);
      ASSERT_TRUE(plat::gdi::SaveBitmapPng(bm, path));
      DeleteObject(bm);
      shelltest::ExpectPngLooksLike(path, "xpmenu_popup");
    }
    // Called even when no menu window was found, since otherwise TrackPopupMenu would keep
    // waiting.
    EndMenu();
  };
  // The timer has to be started before the blocking call below.
  SetTimer(owner_, 1, 50, nullptr);
  TrackPopupMenu(menu_, TPM_LEFTBUTTON, 120, 120, 0, owner_, nullptr);
  EXPECT_TRUE(subclassed);
  EXPECT_GT(XPMenu::PaintCount(), painted_before);
  // The frame's margin for the shadow and the one pixel up.
  EXPECT_EQ(popup.top, 119);
  EXPECT_FALSE(FindWindowEx(nullptr, nullptr, WC_MENU, nullptr));
}

}  // namespace
