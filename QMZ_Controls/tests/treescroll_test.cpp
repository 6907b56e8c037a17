// Skinned bars on trees: the framework tree with the bars built in
// (QMZ_ScrollBarT<CTreeCtrl>) and the tree that holds a helper
// (QMZ_TreeCtrlSB). Both copy the tree's own bars to the kit and let the
// tree scroll itself, also while the kit's thumb is dragged.
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include "QMZ_Controls/QMZ_ScrollBarHosts.h"
#include "QMZ_Controls/QMZ_ScrollBarT.h"
#include "skinlist_fixture.h"

namespace {

using namespace QMZ::Controls;

using SkinnedTree = QMZ_ScrollBarT<CTreeCtrl>;

struct TreeKind {
  const char* name;
  std::function<std::unique_ptr<CTreeCtrl>()> make;
  bool hot_tracked;  // only the built-in bars report hot parts
};

const TreeKind kKinds[] = {
    {"built-in bars", [] { return std::make_unique<SkinnedTree>(); }, true},
    {"helper", [] { return std::make_unique<QMZ_TreeCtrlSB>(); }, false},
};

// A tree of 30 folders of 10 songs each, all expanded, in a small window.
bool Fill(CTreeCtrl& tree, CWnd* parent) {
  if (!tree.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | TVS_HASBUTTONS | TVS_HASLINES, CRect(10, 10, 190, 190),
                   parent, 7))
    return false;
  for (int i = 0; i < 30; ++i) {
    CString folder;
    folder.Format("Folder %d with a title wider than the tree", i);
    HTREEITEM f = tree.InsertItem(folder);
    for (int j = 0; j < 10; ++j) {
      CString song;
      song.Format("Song %d", j);
      tree.InsertItem(song, f);
    }
    tree.Expand(f, TVE_EXPAND);
  }
  tree.UpdateWindow();
  sltest::Pump();
  return true;
}

int KitPos(HWND h, int bar) { return CoolSB_GetScrollPos(h, bar); }

TEST(TreeScrollBars, KitMirrorsTheTreesOwnBars) {
  ASSERT_TRUE(sltest::LoadEnglish());
  for (const TreeKind& k : kKinds) {
    SCOPED_TRACE(k.name);
    sltest::Host host;
    auto tree = k.make();
    ASSERT_TRUE(Fill(*tree, &host));
    HWND h = tree->m_hWnd;
    ASSERT_TRUE(CoolSB_IsCoolScrollEnabled(h));
    SCROLLINFO own{sizeof own, SIF_ALL, 0, 0, 0, 0, 0}, kit = own;
    ASSERT_TRUE(::GetScrollInfo(h, SB_VERT, &own));
    ASSERT_TRUE(CoolSB_GetScrollInfo(h, SB_VERT, &kit));
    EXPECT_EQ(kit.nMax, own.nMax);
    EXPECT_EQ(kit.nPage, own.nPage);
    EXPECT_EQ(own.nMax, 329);
    EXPECT_TRUE(CoolSB_IsScrollBarVisible(h, SB_VERT));
    EXPECT_TRUE(CoolSB_IsScrollBarVisible(h, SB_HORZ));

    struct Step {
      const char* what;
      std::function<void()> act;
    } steps[] = {
        {"page down", [&] { tree->SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0); }},
        {"line down", [&] { tree->SendMessage(WM_VSCROLL, SB_LINEDOWN, 0); }},
        {"bottom", [&] { tree->SendMessage(WM_VSCROLL, SB_BOTTOM, 0); }},
        {"right", [&] { tree->SendMessage(WM_HSCROLL, SB_LINERIGHT, 0); }},
        {"key home", [&] {
           tree->SetFocus();
           tree->SendMessage(WM_KEYDOWN, VK_HOME, 0);
         }},
    };
    int last = -1;
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      s.act();
      EXPECT_EQ(KitPos(h, SB_VERT), ::GetScrollPos(h, SB_VERT));
      EXPECT_EQ(KitPos(h, SB_HORZ), ::GetScrollPos(h, SB_HORZ));
      EXPECT_NE(::GetScrollPos(h, SB_VERT) + 1000 * ::GetScrollPos(h, SB_HORZ), last) << "the step moved nothing";
      last = ::GetScrollPos(h, SB_VERT) + 1000 * ::GetScrollPos(h, SB_HORZ);
    }
  }
}

TEST(TreeScrollBars, ThumbDragAndWheelScrollTheTree) {
  ASSERT_TRUE(sltest::LoadEnglish());
  for (const TreeKind& k : kKinds) {
    SCOPED_TRACE(k.name);
    sltest::Host host;
    auto tree = k.make();
    ASSERT_TRUE(Fill(*tree, &host));
    HWND h = tree->m_hWnd;
    CRect wr;
    tree->GetWindowRect(&wr);
    // The default skin's arrows are 15 pixels square: the vertical bar is
    // the window's right 15 pixels, its thumb starts below the up arrow.
    POINT grab{wr.right - 7, wr.top + 15 + 3};
    sltest::Press(grab);
    sltest::MoveTo(POINT{grab.x, grab.y + 40});
    sltest::MoveTo(POINT{grab.x, grab.y + 60});
    int during = ::GetScrollPos(h, SB_VERT);
    sltest::Release(POINT{grab.x, grab.y + 60});
    EXPECT_GT(during, 20) << "the tree follows the thumb while it is dragged";
    EXPECT_EQ(KitPos(h, SB_VERT), ::GetScrollPos(h, SB_VERT));
    EXPECT_NE(tree->GetFirstVisibleItem(), tree->GetRootItem());

    int before = ::GetScrollPos(h, SB_VERT);
    tree->SetFocus();
    sltest::Wheel(POINT{wr.left + 30, wr.top + 30}, 120);
    EXPECT_LT(::GetScrollPos(h, SB_VERT), before);
    EXPECT_EQ(KitPos(h, SB_VERT), ::GetScrollPos(h, SB_VERT));
  }
}

TEST(TreeScrollBars, OnlyTheBuiltInBarsShowHotParts) {
  ASSERT_TRUE(sltest::LoadEnglish());
  for (const TreeKind& k : kKinds) {
    SCOPED_TRACE(k.name);
    sltest::Host host;
    auto tree = k.make();
    ASSERT_TRUE(Fill(*tree, &host));
    CRect wr;
    tree->GetWindowRect(&wr);
    // The down arrow at the bottom of the vertical bar, above the corner
    // (arrows and bars of the default skin are 15 pixels).
    POINT arrow{wr.right - 7, wr.bottom - 15 - 7};
    sltest::MoveTo(POINT{wr.left + 20, wr.top + 20});
    COLORREF cold = sltest::ColorAt(tree->m_hWnd, wr.Width() - 7, wr.Height() - 15 - 7, true);
    sltest::MoveTo(arrow);
    tree->RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    sltest::Pump();
    COLORREF hot = sltest::ColorAt(tree->m_hWnd, wr.Width() - 7, wr.Height() - 15 - 7, true);
    EXPECT_EQ(hot != cold, k.hot_tracked) << std::hex << cold << " " << hot;
  }
}

}  // namespace
