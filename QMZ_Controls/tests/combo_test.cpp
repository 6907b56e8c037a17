// The skinned combo box: its window and drop button, the popup list with
// the selection checked, notifications for selections made in code and
// from the list, clearing, and item ids across the whole command range.
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "QMZ_Controls/QMZ_ComboBox.h"
#include "controls_fixture.h"
#include "plat/window_input.h"

namespace {

using namespace ctltest;
using QMZ::Controls::QMZ_ComboBox;
using QMZ::Controls::WM_QMZ_COMBO_SELCHANGE;

constexpr UINT kBackground = 23136;  // 414 x 15
constexpr UINT kButton = 8527;       // five 15 x 15 cells

// What the helper saw of a popup list. When no menu turned up, shown stays false and the lists
// stay empty.
struct Opened {
  bool shown = false;
  std::vector<UINT> ids;
  std::vector<bool> checked;
  RECT at{};
};

// The popup menu the thread tid opens, read and then closed by choosing
// the item at pos (or Esc for -1); runs on a helper thread.
Opened ReadAndChoose(DWORD tid, int pos, DWORD ms = 3000) {
  Opened o;
  HWND menu_window = nullptr;
  // The menu is polled for until this deadline, so a list that never opens ends the wait instead
  // of hanging the test.
  const std::uint64_t end = plat::GetTickCount64() + ms;
  while (!menu_window && plat::GetTickCount64() < end) {
    // Looks among the given thread's windows for a visible one of class #32768, the system's class
    // for popup menus. The handle comes back through lp, and returning FALSE stops the search.
    EnumThreadWindows(
        tid,
        [](HWND w, LPARAM lp) -> BOOL {
          char cls[10] = {};
          GetClassName(w, cls, sizeof cls);
          if (std::string(cls) == "#32768" && IsWindowVisible(w)) {
            *reinterpret_cast<HWND*>(lp) = w;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&menu_window));
    if (!menu_window) plat::Sleep(5);
  }
  if (!menu_window) return o;
  o.shown = true;
  GetWindowRect(menu_window, &o.at);
  // A menu window is not the menu itself; it has to be asked for its HMENU. All ids and check
  // marks are read before the input below, which closes the menu.
  auto menu = reinterpret_cast<HMENU>(SendMessage(menu_window, MN_GETHMENU, 0, 0));
  const int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    o.ids.push_back(GetMenuItemID(menu, i));
    o.checked.push_back((GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED) != 0);
  }
  RECT item{};
  // With no owner window given, the rectangle is in screen coordinates, as the click needs. If
  // there is no such item, Esc closes the menu, so the thread that opened it is not left waiting.
  if (pos >= 0 && GetMenuItemRect(nullptr, menu, static_cast<UINT>(pos), &item)) {
    plat::input::Click(POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2});
  } else {
    plat::input::Key(VK_ESCAPE, true);
    plat::input::Key(VK_ESCAPE, false);
  }
  return o;
}

// Opens the list with open() on this thread while a helper reads and
// answers it.
Opened OpenList(const std::function<void()>& open, int pos, DWORD wait = 3000) {
  Opened o;
  std::atomic<bool> done{false};
  // The id is taken on this thread, which owns the menu. Asked for inside the helper, it would be
  // the helper's own.
  const DWORD me = plat::GetCurrentThreadId();
  std::thread hand([&] {
    o = ReadAndChoose(me, pos, wait);
    done = true;
  });
  open();
  // The pump's limit is longer than the helper's usual 3000 ms. The result o is read only after
  // the join, so the two threads do not touch it at once.
  PumpUntil([&] { return done.load(); }, 8000);
  hand.join();
  Settle();
  return o;
}

struct Combo {
  // Declared before the combo, so the parent window is destroyed after its child.
  Host host{100, 100, 500, 200};
  QMZ_ComboBox combo;
  BOOL made = FALSE;
  Combo() {
    // The images are given by resource id, so the language library has to be loaded before the
    // combo is created. The result is stored for each test to assert, as a constructor cannot use
    // ASSERT.
    LoadEnglish();
    made = combo.Create_ComboBox(20, 30, &host, kBackground, kButton, 55);
  }
  // The selections the parent was told of, in order. Each notice carries the combo's window in
  // wParam, checked here, and the item index in lParam.
  std::vector<LPARAM> Notices() const {
    std::vector<LPARAM> out;
    for (const Logged& l : host.Of(WM_QMZ_COMBO_SELCHANGE)) {
      EXPECT_EQ(reinterpret_cast<HWND>(l.wp), combo.m_hWnd);
      out.push_back(l.lp);
    }
    return out;
  }
};

TEST(ComboBox, WindowAndDropButton) {
  Combo c;
  ASSERT_TRUE(c.made);
  CRect r;
  c.combo.GetWindowRect(&r);
  c.host.ScreenToClient(&r);
  // The window takes the background's size: 20 + 414 = 434 and 30 + 15 = 45. The drop button fills
  // the last 15 pixels, from 414 - 15 = 399.
  EXPECT_EQ(r, CRect(20, 30, 434, 45));
  CString text;
  c.combo.GetWindowText(text);
  EXPECT_EQ(text.str(), "QMZ_ComboBox");
  CWnd* button = c.combo.GetDlgItem(QMZ_ComboBox::c_nButtonID);
  ASSERT_NE(button, nullptr);
  CRect b;
  button->GetWindowRect(&b);
  c.combo.ScreenToClient(&b);
  EXPECT_EQ(b, CRect(399, 0, 414, 15));

  QMZ_ComboBox no_button;
  // A FALSE result does not mean that there is no window: the combo's own window exists before its
  // button strip is found missing.
  EXPECT_FALSE(no_button.Create_ComboBox(0, 0, &c.host, kBackground, 1, 56)) << "a missing button strip";
  EXPECT_NE(no_button.m_hWnd, nullptr) << "the window stays";
}

TEST(ComboBox, SelectionsInCodeAndFromTheListNotifyTheParent) {
  Combo c;
  ASSERT_TRUE(c.made);
  for (const char* s : {"MP3", "Ogg Vorbis", "WAV"}) c.combo.AddString(s);
  c.combo.AddString(nullptr);
  EXPECT_EQ(c.combo.GetCount(), 3);
  EXPECT_EQ(c.combo.GetCurSel(), -1);

  struct Case {
    // Three items have indexes 0 to 2, so 3 and -1 are refused with -1. They neither notify nor
    // change the selection, which leaves two notices from four calls.
    int index, answer;
  } cases[] = {{1, 1}, {3, -1}, {-1, -1}, {1, 1}};
  for (const Case& k : cases) EXPECT_EQ(c.combo.SetCurSel(k.index), k.answer) << k.index;
  EXPECT_EQ(c.Notices(), (std::vector<LPARAM>{1, 1})) << "selecting the same item again notifies again";
  EXPECT_EQ(c.combo.GetShownText().str(), "Ogg Vorbis");

  // From the list, opened by the drop button and by a click on the combo.
  Opened o = OpenList([&] { c.combo.SendMessage(WM_COMMAND, MAKEWPARAM(QMZ_ComboBox::c_nButtonID, BN_CLICKED), 0); }, 2);
  ASSERT_TRUE(o.shown);
  EXPECT_EQ(o.ids, (std::vector<UINT>{20000, 20001, 20002}));
  EXPECT_EQ(o.checked, (std::vector<bool>{false, true, false}));
  // The combo is 15 high, so the list opens right below its lower left corner.
  POINT corner = ScreenOf(c.combo, 0, 15);
  EXPECT_EQ(o.at.left, corner.x);
  EXPECT_EQ(o.at.top, corner.y);
  EXPECT_EQ(c.combo.GetCurSel(), 2);
  EXPECT_EQ(c.Notices(), (std::vector<LPARAM>{1, 1, 2}));

  o = OpenList([&] { Click(c.combo, 30, 7); }, 0);
  ASSERT_TRUE(o.shown);
  EXPECT_EQ(o.checked, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(c.combo.GetCurSel(), 0);
  EXPECT_EQ(c.Notices(), (std::vector<LPARAM>{1, 1, 2, 0}));
  CString got("unchanged");
  // An index past the end leaves the caller's string as it was.
  c.combo.GetText(5, got);
  EXPECT_EQ(got.str(), "unchanged");
  c.combo.GetText(2, got);
  EXPECT_EQ(got.str(), "WAV");
}

TEST(ComboBox, ResetKeepsTheTextAndAnEmptyComboOpensNothing) {
  Combo c;
  ASSERT_TRUE(c.made);
  c.combo.AddString("128 kbps");
  c.combo.SetCurSel(0);
  c.combo.ResetContent();
  EXPECT_EQ(c.combo.GetCurSel(), -1);
  EXPECT_EQ(c.combo.GetCount(), 0);
  EXPECT_EQ(c.combo.GetShownText().str(), "128 kbps");
  EXPECT_EQ(c.combo.SetCurSel(0), -1);
  // No menu is expected, so the wait is cut to 500 ms. The helper then gives up without sending
  // any input.
  Opened o = OpenList([&] { Click(c.combo, 30, 7); }, -1, 500);
  EXPECT_FALSE(o.shown) << "no list for an empty combo";
  EXPECT_EQ(c.combo.GetCurSel(), -1);
  // The one notice is from the first SetCurSel. Neither the reset nor the refused selection sends
  // another.
  EXPECT_EQ(c.Notices(), std::vector<LPARAM>{0});
}

TEST(ComboBox, EveryListedItemCanBeChosenAndIdsStayInTheCommandRange) {
  Combo c;
  ASSERT_TRUE(c.made);
  // A command id has 16 bits, so 65535 is the last one usable and 65535 - 20000 + 1 = 45536 items
  // fit. The three strings added beyond that are dropped.
  constexpr int kMost = 0xFFFF - 20000 + 1;  // ids 20000 .. 65535
  for (int i = 0; i < kMost + 3; ++i) c.combo.AddString(("item " + std::to_string(i)).c_str());
  EXPECT_EQ(c.combo.GetCount(), kMost);
  struct Case {
    UINT id;
    int selected;
  } cases[] = {{20000, 0}, {30000, 10000}, {30001, 10001}, {0xFFFF, kMost - 1}};
  for (const Case& k : cases) {
    // Sends the command a chosen menu item would send, without opening the list. The index is the
    // id less 20000, so 30001 selects item 10001.
    c.combo.SendMessage(WM_COMMAND, k.id, 0);
    EXPECT_EQ(c.combo.GetCurSel(), k.selected) << "command " << k.id;
  }
}

}  // namespace
