// The loading tree: nodes filled on expansion with the "Loading..." child
// and the animation thread around the fill, refills, and the notice for a
// node without children.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "QMZ_Controls/CoolScrollbar.h"
#include "QMZ_LoadingTreeCtrl.h"
#include "shell_test_util.h"

namespace {

using namespace QMZ::Main;
using QMZ::Controls::CoolSB_GetScrollInfo;
using QMZ::Controls::CoolSB_IsCoolScrollEnabled;

// Children by the parent's text: "root" for the root level.
class FolderTree : public QMZ_LoadingTreeCtrl {
 public:
  // A name that has no entry counts as zero children, so "Folder 3" and nodes such as "Folder 1/1"
  // are empty when filled. The tests change an entry before a refresh to make the new fill visible
  // in the child count.
  std::map<std::string, int> children{{"root", 3}, {"Folder 1", 2}, {"Folder 2", 0}};
  bool may_refill = false;
  // Atomic because Animate writes them from the animation thread while the test's thread is
  // filling or reading.
  std::atomic<int> animations{0}, last_done{-1};
  int fills = 0;
  bool saw_loading_item = false;

 protected:
  void PreAnimation(HTREEITEM loading) override { saw_loading_item = loading != nullptr; }
  // Runs alongside PopulateItem, so it touches nothing but the two atomics; fills and children
  // belong to the filling thread.
  void Animate(bool, int, int done) override {
    ++animations;
    last_done = done;
  }
  bool CanDeleteChildren(HTREEITEM) override { return may_refill; }
  // Announces the total first, then adds the children one by one with a progress step for each.
  // The result tells the base class whether anything was added: "Folder 1" yields "Folder 1/1" and
  // "Folder 1/2" and true, "Folder 2" yields nothing and false.
  bool PopulateItem(HTREEITEM item) override {
    ++fills;
    const std::string key = item == TVI_ROOT ? "root" : std::string(GetItemText(item));
    // Looked up with count first, since operator[] alone would add an entry for each unknown name.
    const int n = children.count(key) ? children[key] : 0;
    SetProgress(n, 0);
    for (int i = 1; i <= n; ++i) {
      const std::string name = (item == TVI_ROOT ? "Folder " : key + "/" ) + std::to_string(i);
      TVINSERTSTRUCT ins{};
      ins.hParent = item;
      ins.hInsertAfter = TVI_LAST;
      ins.item.mask = TVIF_TEXT | TVIF_CHILDREN;
      // The structure wants a non-const pointer; name lives to the end of this pass, past the
      // insertion.
      ins.item.pszText = const_cast<char*>(name.c_str());
      ins.item.cChildren = 1;  // unknown until expanded
      InsertItem(&ins);
      AddProgress(1);
      // Longer than the 2 ms timer period that SetUp chooses, so a fill of three children lasts at
      // least 15 ms and leaves the animation time to tick.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return n > 0;
  }
};

struct Parent {
  // Keeps the item carried in wParam and still passes the message on. The store is static because
  // a window procedure has no object to write to, so a test has to reset it before waiting for a
  // new value.
  static LRESULT Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_QMZ_FOLDERTREE_SELECT) selected = reinterpret_cast<HTREEITEM>(wp);
    return DefWindowProc(h, msg, wp, lp);
  }
  static inline HTREEITEM selected = nullptr;
};

class LoadingTree : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QMZ_DISPLAY", "headless", 1);
    // A class name can be registered once per process, so the result is kept in a static and
    // checked again by each later case.
    static bool registered = [] {
      WNDCLASSEX wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &Parent::Proc;
      wc.lpszClassName = "QmzLoadingTreeParent";
      return RegisterClassEx(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    ASSERT_TRUE(host_.CreateEx(0, "QmzLoadingTreeParent", "host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr,
                               nullptr));
    ASSERT_TRUE(tree_.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES, CRect(0, 0, 300, 300), &host_, 5));
    tree_.SetTimerPeriod(2);
  }
  // The tree is a child window of the host and goes down with it.
  void TearDown() override { host_.DestroyWindow(); }
  // Searches one level, without descending, and gives null when no text matches. TVI_ROOT is
  // turned into null because that is how the control is asked for its first root item.
  HTREEITEM Find(const char* text, HTREEITEM under = TVI_ROOT) {
    for (HTREEITEM c = tree_.GetChildItem(under == TVI_ROOT ? nullptr : under); c; c = tree_.GetNextSiblingItem(c))
      if (std::string(tree_.GetItemText(c)) == text) return c;
    return nullptr;
  }
  // Hands item on unchanged, so the root level is counted with null here, not with TVI_ROOT.
  int CountChildren(HTREEITEM item) {
    int n = 0;
    for (HTREEITEM c = tree_.GetChildItem(item); c; c = tree_.GetNextSiblingItem(c)) ++n;
    return n;
  }
  CWnd host_;
  FolderTree tree_;
};

TEST_F(LoadingTree, FillsOnExpansionWithTheLoadingChildAndAnimation) {
  tree_.PopulateRoot();
  EXPECT_EQ(CountChildren(nullptr), 3);
  EXPECT_TRUE(tree_.saw_loading_item);
  EXPECT_GE(tree_.animations.load(), 1) << "the first Animate comes at once";
  EXPECT_FALSE(tree_.IsSnapshotValid());
  EXPECT_EQ(tree_.GetLoadingItem(), nullptr);
  HTREEITEM one = Find("Folder 1");
  ASSERT_TRUE(one);
  // Reset so that the check after the expansion counts this fill alone and not the root's.
  tree_.animations = 0;
  tree_.Expand(one, TVE_EXPAND);
  EXPECT_EQ(CountChildren(one), 2);
  EXPECT_TRUE(Find("Folder 1/1", one));
  EXPECT_FALSE(Find("Loading...", one)) << "the loading child is gone";
  EXPECT_GE(tree_.animations.load(), 1);
  int total = 0;
  // PopulateItem set the total to 2 and then advanced twice by 1, and the figures stay readable
  // after the fill.
  EXPECT_EQ(tree_.GetProgress(&total), 2);
  EXPECT_EQ(total, 2);
  // An empty folder (nothing added) stays collapsed.
  HTREEITEM two = Find("Folder 2");
  tree_.Expand(two, TVE_EXPAND);
  EXPECT_EQ(CountChildren(two), 0);
  EXPECT_FALSE(tree_.GetItemState(two, TVIS_EXPANDED) & TVIS_EXPANDED);
}

TEST_F(LoadingTree, RefillsOnlyWhenTheDerivedTreeAllows) {
  tree_.PopulateRoot();
  HTREEITEM one = Find("Folder 1");
  tree_.Expand(one, TVE_EXPAND);
  // Taken after the first expansion; an equal number later proves that PopulateItem was not called
  // again.
  const int fills = tree_.fills;
  tree_.Expand(one, TVE_COLLAPSE);
  EXPECT_EQ(CountChildren(one), 2) << "kept: no refill allowed";
  tree_.Expand(one, TVE_EXPAND);
  EXPECT_EQ(tree_.fills, fills) << "children kept, nothing filled";
  tree_.may_refill = true;
  // Going from 2 to 4 shows that the old children are replaced: a fill added to them would give 6.
  tree_.children["Folder 1"] = 4;
  tree_.RefreshItem(one, true);
  EXPECT_EQ(CountChildren(one), 4);
  tree_.children["root"] = 5;
  tree_.RefreshItem(TVI_ROOT, true);
  EXPECT_EQ(CountChildren(nullptr), 5);
}

TEST_F(LoadingTree, RefreshingANodeWithoutChildrenTellsTheParent) {
  tree_.PopulateRoot();
  HTREEITEM three = Find("Folder 3");
  ASSERT_TRUE(three);
  Parent::selected = nullptr;
  // With false the refresh just prepares the node: it gets its loading child, becomes the pending
  // item and the parent is told by message. The test then plays the parent's role and calls
  // Populate itself.
  tree_.RefreshItem(three, false);
  EXPECT_EQ(tree_.GetPendingItem(), three) << "prepared, not yet filled";
  EXPECT_TRUE(Find("Loading...", three));
  shelltest::PumpUntil([] { return Parent::selected != nullptr; }, 2000);
  EXPECT_EQ(Parent::selected, three);
  tree_.Populate(three);
  EXPECT_FALSE(Find("Loading...", three));
}

// The tree wears the skinned bars: once a long root level is drawn, the
// kit's vertical bar shows the tree's own range, page and position, also
// after the tree scrolled itself to an item.
TEST_F(LoadingTree, TheSkinnedBarsFollowTheTree) {
  // Sixty rows cannot fit into a tree 300 pixels high, so a vertical range is certain to exist.
  tree_.children["root"] = 60;
  tree_.PopulateRoot();
  ASSERT_TRUE(CoolSB_IsCoolScrollEnabled(tree_.m_hWnd));
  // Draws at once and then compares both sources of the bar's figures. A failed ASSERT in here
  // leaves just this lambda, and the test goes on.
  const auto same = [&](const char* when) {
    SCOPED_TRACE(when);
    tree_.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    SCROLLINFO own{sizeof own, SIF_ALL, 0, 0, 0, 0, 0}, kit{sizeof kit, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(::GetScrollInfo(tree_.m_hWnd, SB_VERT, &own));
    ASSERT_TRUE(CoolSB_GetScrollInfo(tree_.m_hWnd, SB_VERT, &kit));
    // Guards the comparisons below, which would also hold if neither side had anything to scroll.
    EXPECT_GT(own.nMax, static_cast<int>(own.nPage)) << "the root level is longer than the tree";
    EXPECT_EQ(kit.nMax, own.nMax);
    EXPECT_EQ(kit.nPage, own.nPage);
    EXPECT_EQ(kit.nPos, own.nPos);
  };
  same("after the fill");
  HTREEITEM last = Find("Folder 60");
  ASSERT_TRUE(last);
  tree_.EnsureVisible(last);
  same("after scrolling to the last folder");
  // Shows that the second comparison was made at a moved position and not again at zero.
  EXPECT_GT(::GetScrollPos(tree_.m_hWnd, SB_VERT), 0);
}

}  // namespace
