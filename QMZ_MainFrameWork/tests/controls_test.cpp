// The main window's small parts: the menu rules and the leaving out of
// items, the Delete mark of the search box, the skinned slider's scale at
// its limits, the splitter's drag range and its message to the main window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "QMZ_MenuRules.h"
#include "QMZ_SkinEdit.h"
#include "QMZ_SkinSlider.h"
#include "QMZ_SplitterCtrl.h"
#include "plat/framework.h"
#include "shell_test_util.h"

namespace maintest {
// Returns an empty string once the resources are in place, and otherwise a text that the fixture
// prints as the reason for the failure.
std::string LoadEnglishResources();
}

namespace {

using namespace QMZ::Main;

class MainControls : public testing::Test {
 protected:
  // The resources load once per process, because the result sits in a function static. Every later
  // test checks that same result again, so a failed load fails each test here and not just the
  // first.
  void SetUp() override {
    ::setenv("QMZ_DISPLAY", "headless", 1);
    static const std::string problem = maintest::LoadEnglishResources();
    ASSERT_EQ(problem, "");
  }
};

// Builds a new menu with the six items enabled. The caller owns the handle and must destroy it.
HMENU FileMenu() {
  HMENU m = CreatePopupMenu();
  for (UINT id : {31005u, 31015u, 31003u, 31002u, 31007u, 31008u}) AppendMenu(m, MF_STRING, id, "item");
  return m;
}

TEST_F(MainControls, FileMenuRulesFollowViewSelectionAndFocus) {
  struct Case {
    const char* what;
    QMZ_MenuState s;
    std::initializer_list<UINT> greyed;
  };
  // The states are built by copying and changing one field, so each case shows what that field
  // does alone. The tree case keeps the wave file's selection and changes only the focus, which is
  // enough to grey all six items.
  QMZ_MenuState wav;
  wav.rows_selected = 1;
  wav.selected_has_entry = true;
  wav.selected_is_wav = true;
  QMZ_MenuState nothing;
  QMZ_MenuState store;
  store.pc_view = false;
  QMZ_MenuState tree = wav;
  tree.focus_pane = 0;
  QMZ_MenuState mp3 = wav;
  mp3.selected_is_wav = false;
  const Case cases[] = {
      {"a wave file selected: no conversion", wav, {31007}},
      {"nothing selected in the PC view", nothing, {31007, 31008}},
      {"the store view", store, {31005, 31015, 31003, 31002, 31007, 31008}},
      {"the folder tree has the focus", tree, {31005, 31015, 31003, 31002, 31007, 31008}},
      {"an mp3 selected", mp3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh menu for each case keeps greying left by the previous case from hiding a rule that
    // did nothing.
    HMENU m = FileMenu();
    ApplyRulesOfMenuNumber(1, m, c.s);
    for (UINT id : {31005u, 31015u, 31003u, 31002u, 31007u, 31008u}) {
      // Every item is compared both ways, so an item greyed without being listed fails just as a
      // listed one left enabled does.
      const bool want = std::find(c.greyed.begin(), c.greyed.end(), id) != c.greyed.end();
      EXPECT_EQ(IsGreyed(m, id), want) << id;
    }
    DestroyMenu(m);
  }
}

TEST_F(MainControls, EditAndDeviceRulesAndTheCommandMap) {
  HMENU edit = CreatePopupMenu();
  for (UINT id : {32003u, 32001u, 32004u, 32002u}) AppendMenu(edit, MF_STRING, id, "item");
  QMZ_MenuState s;
  s.focus_pane = 2;
  s.playlist_shown = true;
  s.clip_mode = 1;  // a copy waits, nothing selected: only paste
  ApplyEditRules(edit, s);
  EXPECT_FALSE(IsGreyed(edit, 32002));
  EXPECT_TRUE(IsGreyed(edit, 32001));
  EXPECT_TRUE(IsGreyed(edit, 32003));
  // The copy from the first half is still waiting in this state and the menu is the same one.
  // Paste, enabled a moment ago, must therefore turn grey although there is something to paste.
  s.edition = 0;
  s.pc_view = false;  // Korean edition, store view: all greyed
  ApplyEditRules(edit, s);
  for (UINT id : {32003u, 32001u, 32004u, 32002u}) EXPECT_TRUE(IsGreyed(edit, id)) << id;
  DestroyMenu(edit);

  HMENU dev = CreatePopupMenu();
  for (UINT id : {32206u, 32208u, 32201u, 32205u}) AppendMenu(dev, MF_STRING, id, "item");
  QMZ_MenuState d;
  d.device_connected = true;
  ApplyDeviceRules(dev, d);
  EXPECT_FALSE(IsGreyed(dev, 32206));
  EXPECT_TRUE(IsGreyed(dev, 32201)) << "no song database on the player";
  // The menu is used again on purpose: 32206 was enabled above, so the rules have to grey it
  // actively when the player goes away.
  d.device_connected = false;
  ApplyDeviceRules(dev, d);
  for (UINT id : {32206u, 32208u, 32201u, 32205u}) EXPECT_TRUE(IsGreyed(dev, id)) << id;
  DestroyMenu(dev);

  const auto map = MakeCommandToMenuMap();
  // The exact size is pinned, so adding or dropping a command means changing this number too. The
  // mapped values are menu numbers of the kind ApplyRulesOfMenuNumber takes, such as 1 for the
  // file menu.
  EXPECT_EQ(map.size(), 20u);
  EXPECT_EQ(map.at(31005), 1);
  EXPECT_EQ(map.at(32001), 2);
  EXPECT_EQ(map.at(32307), 3);
  EXPECT_EQ(map.at(32205), 5);
}

TEST_F(MainControls, LeavingItemsOutTidiesSeparatorsAndEmptySubMenus) {
  HMENU m = CreatePopupMenu();
  AppendMenu(m, MF_STRING, 1, "gone");
  AppendMenu(m, MF_SEPARATOR, 0, nullptr);
  AppendMenu(m, MF_STRING, 2, "kept");
  AppendMenu(m, MF_SEPARATOR, 0, nullptr);
  AppendMenu(m, MF_STRING, 3, "gone");
  AppendMenu(m, MF_SEPARATOR, 0, nullptr);
  HMENU sub = CreatePopupMenu();
  AppendMenu(sub, MF_STRING, 4, "gone");
  AppendMenu(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "sub");
  AppendMenu(m, MF_SEPARATOR, 0, nullptr);
  AppendMenu(m, MF_STRING, 5, "kept");
  AppendMenu(m, MF_SEPARATOR, 0, nullptr);
  // The callback answers true for the ids to keep. Without 1, 3 and 4 the submenu is empty and
  // goes as well, which leaves separators at both ends and three in a row between 2 and 5. The
  // ends are dropped and the three become one, so ten items shrink to 2, separator, 5.
  RemoveUnavailable(m, [](UINT id) { return id == 2 || id == 5; });
  ASSERT_EQ(GetMenuItemCount(m), 3);
  EXPECT_EQ(GetMenuItemID(m, 0), 2u);
  EXPECT_TRUE(GetMenuState(m, 1, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_EQ(GetMenuItemID(m, 2), 5u);
  DestroyMenu(m);
}

TEST_F(MainControls, TheDeleteMarkHoldsOnlyOverEditingKeys) {
  // The steps run in order on one shared mark, each starting from what the step before left.
  // Return, Escape and a repeated Delete keep it, and the release of Delete clears it.
  struct Step {
    UINT message;
    WPARAM key;
    bool marked_after;
  } steps[] = {
      {WM_KEYDOWN, VK_RETURN, true}, {WM_KEYDOWN, VK_ESCAPE, true}, {WM_KEYDOWN, VK_DELETE, true},
      {WM_KEYUP, VK_DELETE, false},  {WM_KEYDOWN, 'A', false},
  };
  // A Delete in the search field marks it.
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr));
  QMZ_SkinEdit edit;
  ASSERT_TRUE(edit.CreateSkinEdit(10, 10, &host, 20503, 1601));
  // The message is built by hand and passed straight to PreTranslateMessage, so the test needs no
  // message loop or real keyboard focus.
  MSG del{edit.GetEdit().m_hWnd, WM_KEYDOWN, VK_DELETE, 0, 0, {}};
  edit.PreTranslateMessage(&del);
  ASSERT_TRUE(QMZ_SkinEdit::IsDeleteMarked());
  for (const Step& s : steps) {
    MSG m{edit.GetEdit().m_hWnd, s.message, s.key, 0, 0, {}};
    QMZ_SkinEdit::UpdateDeleteMark(&m);
    EXPECT_EQ(QMZ_SkinEdit::IsDeleteMarked(), s.marked_after) << s.message << " " << s.key;
  }
  EXPECT_FALSE(edit.CreateSkinEdit(10, 10, &host, 1, 1602)) << "a missing frame bitmap";
  host.DestroyWindow();
}

TEST_F(MainControls, SliderScaleNeverDividesByZero) {
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 100, nullptr, nullptr));
  // The search frame 20503 (105 pixels) as a wide track with a 1-pixel
  // thumb 23119; the 1-pixel track 23119 is narrower than any thumb.
  QMZ_SkinSlider wide, narrow;
  ASSERT_TRUE(wide.CreateSkinSlider(0, 0, &host, 20503, 20503, 23119, 7001));
  ASSERT_TRUE(narrow.CreateSkinSlider(0, 40, &host, 23119, 23119, 20306, 7002));
  // A want_thumb_x of -1 means the thumb is not checked. In the last case x 500 lies right of the
  // narrow track and gives 101, one past the upper limit of 100, so a caller can't rely on the
  // result staying within the range.
  struct Case {
    QMZ_SkinSlider* s;
    int lo, hi, pos;
    int x;
    int want_pos_from_x;
    int want_thumb_x;
  } cases[] = {
      {&wide, 5, 5, 5, 50, 5, 0},      // one value: no scale, the thumb stays at the start
      {&narrow, 0, 100, 50, 0, 0, 0},  // no wider than the thumb: the ends by the side
      {&narrow, 0, 100, 50, 500, 101, -1},
  };
  for (const Case& c : cases) {
    c.s->SetRange(c.lo, c.hi);
    c.s->SetPos(c.pos);
    EXPECT_EQ(c.s->PositionFromX(c.x), c.want_pos_from_x) << c.lo << ".." << c.hi << " x " << c.x;
    if (c.want_thumb_x >= 0) {
      EXPECT_EQ(c.s->ThumbXForPosition(), c.want_thumb_x);
    }
  }
  // The ordinary case: half-way along the track.
  wide.SetRange(0, 100);
  wide.SetPos(0);
  CRect r;
  wide.GetClientRect(&r);
  // With a track of 105 pixels and a thumb of 1, the thumb can travel 104 pixels. The middle, x
  // 52, then gives 52 * 100 / 104 = 50, and the tolerance of 2 leaves room for rounding.
  EXPECT_NEAR(wide.PositionFromX(r.Width() / 2), 50, 2);
  wide.SetPos(100);
  EXPECT_EQ(wide.ThumbXForPosition(), r.Width() - 1) << "the thumb (1 pixel) at the right end";
  EXPECT_FALSE(QMZ_SkinSlider().CreateSkinSlider(0, 0, &host, 1, 2, 3, 7003));
  host.DestroyWindow();
}

TEST_F(MainControls, SplitterRangesByRoot) {
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
  QMZ_SplitterCtrl bar;
  // The bar is 4 wide and 300 high, which makes it vertical; the 400 by 4 bar below comes out
  // horizontal. Its centre, x 102, is the base for the ranges that follow.
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, CRect(100, 0, 104, 300), &host, 10));
  EXPECT_EQ(bar.GetOrientation(), QMZ_SplitterCtrl::ORIENT_VERT);
  // The range runs from root - sub to root + add, so root 200 with 30 and 40 gives 170 to 240. A
  // root of -1 takes the bar's own centre instead: 102 with 10 and 10 gives 92 to 112. Root 0 is a
  // real base and gives the two distances with no minus sign, 30 to 40.
  struct Case {
    int sub, add, root, min, max;
  } cases[] = {{0, 0, -1, 102, 102}, {30, 40, 0, 30, 40}, {30, 40, 200, 170, 240}, {10, 10, -1, 92, 112}};
  for (const Case& c : cases) {
    bar.SetRange(c.sub, c.add, c.root);
    EXPECT_EQ(bar.GetRangeMin(), c.min);
    EXPECT_EQ(bar.GetRangeMax(), c.max);
  }
  QMZ_SplitterCtrl flat;
  ASSERT_TRUE(flat.Create(WS_CHILD | WS_VISIBLE, CRect(0, 50, 400, 54), &host, 11));
  EXPECT_EQ(flat.GetOrientation(), QMZ_SplitterCtrl::ORIENT_HORZ);
  CRect pane(0, 0, 100, 100);
  CWnd child;
  ASSERT_TRUE(child.CreateEx(0, nullptr, "c", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, host.m_hWnd, nullptr));
  // The last argument picks the edge that moves. With 1 the right edge goes from 100 to 120; with
  // 4 the bottom stays at 100 and the top goes from 0 to -10.
  QMZ_SplitterCtrl::ResizeWidth(&child, 20, 1);
  QMZ_SplitterCtrl::ResizeHeight(&child, 10, 4);
  CRect after;
  child.GetWindowRect(&after);
  // GetWindowRect answers in screen coordinates, so the rectangle is brought back to the host's
  // before it is compared.
  host.ScreenToClient(&after);
  EXPECT_EQ(after, CRect(0, -10, 120, 100));
  host.DestroyWindow();
}

}  // namespace
