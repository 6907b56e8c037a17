// Dragging inside the process: drag detection, the begin-drag notices of the
// list and tree views, WindowFromPoint while the mouse is captured, and the
// drop highlights, as the suite's lists drag rows onto a playlist tree.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include "list_test_util.h"
#include "plat/framework.h"

namespace {

using namespace wintest;

// A list that drags its selected rows the way the suite's lists do: on
// LVN_BEGINDRAG it takes the mouse, follows the pointer with WindowFromPoint,
// drop-highlights the tree item or its own row under it, and on release
// tells its parent what was dropped where.
class DragList : public CListCtrl {
 public:
  // Set by Scene once the tree exists. The pane destroys that window, not this class.
  HWND tree = nullptr;
  // The atomic members are polled by the input scripts while the list handles messages; the plain
  // results are read after Run() returns.
  std::atomic<bool> dragging{false};
  std::vector<int> rows;               // the rows being dragged
  std::vector<HWND> seen_under;        // WindowFromPoint answers while captured
  std::atomic<int> moves_seen{0};      // mouse moves handled while dragging
  // Keeps the last item hit even after the pointer has left the tree, so OnLButtonUp asks the tree
  // whether a highlight still stands before using it.
  HTREEITEM over_item = nullptr;
  int over_row = -1;
  std::atomic<int> drops{0};
  HTREEITEM dropped_on = nullptr;
  int dropped_row = -1;

  // With LVS_OWNERDRAWFIXED the list leaves the painting of rows to this override; a plain fill
  // that shows the selection is enough here.
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    CDC* dc = CDC::FromHandle(dis->hDC);
    dc->FillSolidRect(&dis->rcItem, (dis->itemState & ODS_SELECTED) ? RGB(0, 90, 200) : RGB(255, 255, 255));
  }

 protected:
  afx_msg void OnBeginDrag(NMHDR*, LRESULT* result) {
    rows.clear();
    // Starting from -1, each call finds the next selected row after i and the loop ends at -1, so
    // rows is in ascending order.
    for (int i = -1; (i = GetNextItem(i, LVNI_SELECTED)) >= 0;) rows.push_back(i);
    dragging = true;
    // With the capture, mouse moves over the tree still come to this list.
    SetCapture();
    *result = 0;
  }
  afx_msg void OnMouseMove(UINT flags, CPoint p) {
    if (dragging) {
      // The hit test in the tree needs screen coordinates, while p stays in client coordinates for
      // HitTest and the base class.
      CPoint screen = p;
      ClientToScreen(&screen);
      HWND under = ::WindowFromPoint(screen);
      seen_under.push_back(under);
      ++moves_seen;
      if (under == tree) {
        TVHITTESTINFO hi{screen, 0, nullptr};
        ::ScreenToClient(tree, &hi.pt);
        auto it = reinterpret_cast<HTREEITEM>(::SendMessage(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi)));
        if (it) {
          ::SendMessage(tree, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(it));
          over_item = it;
        }
        // At most one target is marked at a time: over the tree the row highlight goes, over the
        // list the tree's does.
        SetRow(-1);
      } else if (under == m_hWnd) {
        ::SendMessage(tree, TVM_SELECTITEM, TVGN_DROPHILITE, 0);
        // HitTest gives -1 where there is no row, which just clears the old highlight.
        SetRow(HitTest(p));
      }
    }
    CListCtrl::OnMouseMove(flags, p);
  }
  afx_msg void OnLButtonUp(UINT flags, CPoint p) {
    if (dragging) {
      // Cleared before the capture is released, so a move that follows is no longer treated as
      // dragging.
      dragging = false;
      ReleaseCapture();
      // Must be read before the highlight is removed below; after a drop on the list itself there
      // is none, and the result is null.
      dropped_on = ::SendMessage(tree, TVM_GETNEXTITEM, TVGN_DROPHILITE, 0) ? over_item : nullptr;
      dropped_row = over_row;
      ::SendMessage(tree, TVM_SELECTITEM, TVGN_DROPHILITE, 0);
      SetRow(-1);
      // Raised last, because a script waiting for it takes the drop as finished.
      ++drops;
    }
    CListCtrl::OnLButtonUp(flags, p);
  }
  // Moves the row highlight, with -1 for none. Going from 5 to 8 clears the state on row 5 and
  // sets it on row 8; the same row again returns early and causes no repaint.
  void SetRow(int row) {
    if (row == over_row) return;
    if (over_row >= 0) SetItemState(over_row, 0, LVIS_DROPHILITED);
    over_row = row;
    if (row >= 0) SetItemState(row, LVIS_DROPHILITED, LVIS_DROPHILITED);
  }
  DECLARE_MESSAGE_MAP()
};

// LVN_BEGINDRAG is sent to the parent window; the reflect entry brings it back to the list that
// caused it.
BEGIN_MESSAGE_MAP(DragList, CListCtrl)
  ON_NOTIFY_REFLECT(LVN_BEGINDRAG, &DragList::OnBeginDrag)
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

struct Scene {
  CWnd pane;
  DragList list;
  HWND tree = nullptr;
  HTREEITEM target = nullptr;
  Scene() {
    EXPECT_TRUE(pane.CreateEx(0, nullptr, "pane", WS_POPUP | WS_VISIBLE, 40, 40, 520, 320, nullptr, nullptr));
    EXPECT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_OWNERDATA, CRect(0, 0, 300, 320),
                            &pane, 4000));
    list.InsertColumn(0, "Title", LVCFMT_LEFT, 250);
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    // With LVS_OWNERDATA the list stores no items, only this count, so 100000 rows cost next to
    // nothing.
    list.SetItemCount(100000);
    // Sits beside the list: the list ends at x = 300 and the tree covers 310 to 510 in the same
    // pane.
    tree = CreateWindowEx(0, WC_TREEVIEW, "", WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_LINESATROOT, 310, 0, 200, 320,
                          pane.m_hWnd, reinterpret_cast<HMENU>(1), nullptr, nullptr);
    list.tree = tree;
    TVINSERTSTRUCT is{};
    is.hParent = TVI_ROOT;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT;
    for (const char* name : {"Favourites", "Road trip", "Quiet"}) {
      is.item.pszText = const_cast<char*>(name);
      HTREEITEM it = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&is)));
      if (std::string(name) == "Road trip") target = it;
    }
    Settle();
  }
  // Destroying the pane takes its child windows, the list and the tree, with it.
  ~Scene() { pane.DestroyWindow(); }
};

TEST(Dragging, RowsOfAHundredThousandRowListDropOnATreeItem) {
  Scene s;
  // Far down the list: rows 70000 and 70001 selected.
  s.list.EnsureVisible(70001, FALSE);
  s.list.SetItemState(70000, LVIS_SELECTED, LVIS_SELECTED);
  s.list.SetItemState(70001, LVIS_SELECTED, LVIS_SELECTED);
  Settle();
  CRect row;
  ASSERT_TRUE(s.list.GetItemRect(70000, &row, LVIR_BOUNDS));
  RECT target_label{};
  // TVM_GETITEMRECT expects the item handle in the first bytes of the rectangle it then overwrites
  // with the result.
  std::memcpy(static_cast<void*>(&target_label), &s.target, sizeof s.target);
  ASSERT_TRUE(SendMessage(s.tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&target_label)));
  POINT over_tree = ScreenOf(s.tree, target_label.left + 5, (target_label.top + target_label.bottom) / 2);
  HTREEITEM highlighted_meanwhile = nullptr;
  InputScript drag([&](InputScript& sc) {
    POINT a = ScreenOf(s.list.m_hWnd, 40, row.top + 5);
    plat::input::MouseMove(a);
    plat::input::MouseButton(0, true, a);
    sc.WaitFor([&] { return GetCapture() == s.list.m_hWnd; });  // the drag is being detected
    // 20 pixels are meant to pass the drag threshold while the pointer stays over the list.
    plat::input::MouseMove(POINT{a.x + 20, a.y});
    sc.WaitFor([&] { return s.list.dragging.load(); });  // LVN_BEGINDRAG took the mouse
    // Moves queued back to back are merged into one, as on any desktop: let
    // the list handle each before the next so it sees itself under the pointer.
    for (int k = 1; k <= 4; ++k) {
      const int before = s.list.moves_seen.load();
      // Goes sideways in quarters at the target's height: at k = 1 the pointer is still over the
      // list, at k = 4 exactly on the item.
      plat::input::MouseMove(POINT{a.x + (over_tree.x - a.x) * k / 4, over_tree.y});
      sc.WaitFor([&] { return s.list.moves_seen.load() > before; });
    }
    sc.WaitFor([&] {
      return reinterpret_cast<HTREEITEM>(SendMessage(s.tree, TVM_GETNEXTITEM, TVGN_DROPHILITE, 0)) == s.target;
    });
    // Noted before the button is released, since the drop removes the highlight.
    highlighted_meanwhile = reinterpret_cast<HTREEITEM>(SendMessage(s.tree, TVM_GETNEXTITEM, TVGN_DROPHILITE, 0));
    plat::input::MouseButton(0, false, over_tree);
    sc.WaitFor([&] { return s.list.drops.load() == 1; });
  });
  ASSERT_TRUE(drag.Run());
  EXPECT_EQ(s.list.rows, (std::vector<int>{70000, 70001})) << "a press on a selected row keeps the selection";
  EXPECT_EQ(s.list.GetSelectedCount(), 2u);
  EXPECT_EQ(highlighted_meanwhile, s.target);
  EXPECT_EQ(s.list.dropped_on, s.target);
  EXPECT_EQ(SendMessage(s.tree, TVM_GETNEXTITEM, TVGN_DROPHILITE, 0), 0);
  // While the list held the mouse, WindowFromPoint still found the windows under the pointer.
  ASSERT_FALSE(s.list.seen_under.empty());
  EXPECT_EQ(s.list.seen_under.back(), s.tree);
  // The early steps must have found the list itself, so the answers followed the pointer and not
  // the capture.
  EXPECT_NE(std::find(s.list.seen_under.begin(), s.list.seen_under.end(), s.list.m_hWnd), s.list.seen_under.end());
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST(Dragging, RowsDroppedOnTheListItselfAreDropHighlighted) {
  Scene s;
  s.list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
  Settle();
  CRect r3, r8;
  s.list.GetItemRect(3, &r3, LVIR_BOUNDS);
  s.list.GetItemRect(8, &r8, LVIR_BOUNDS);
  int highlighted = -1;
  COLORREF seen = 0;
  InputScript drag([&](InputScript& sc) {
    POINT a = ScreenOf(s.list.m_hWnd, 40, r3.top + 5), b = ScreenOf(s.list.m_hWnd, 60, r8.top + 5);
    plat::input::MouseMove(a);
    plat::input::MouseButton(0, true, a);
    sc.WaitFor([&] { return GetCapture() == s.list.m_hWnd; });
    // Straight down this time; the 30 pixels only serve to start the drag, and the next move goes
    // to row 8.
    plat::input::MouseMove(POINT{a.x, a.y + 30});
    sc.WaitFor([&] { return s.list.dragging.load(); });
    plat::input::MouseMove(b);
    sc.WaitFor([&] { return s.list.GetNextItem(-1, LVNI_DROPHILITED) == 8; });
    highlighted = s.list.GetNextItem(-1, LVNI_DROPHILITED);
    plat::input::MouseButton(0, false, b);
    sc.WaitFor([&] { return s.list.drops.load() == 1; });
  });
  ASSERT_TRUE(drag.Run());
  EXPECT_EQ(highlighted, 8);
  EXPECT_EQ(s.list.dropped_row, 8);
  // The dragged row is the one pressed, not the one under the pointer when the drag began or
  // ended.
  EXPECT_EQ(s.list.rows, (std::vector<int>{3}));
  (void)seen;
}

TEST(Dragging, DragDetectTellsAClickFromADrag) {
  Handler h;
  HWND w = Make(&h, WS_POPUP | WS_VISIBLE, 10, 10, 100, 100);
  // One pixel and a release must count as a click; 12 pixels with the button still down must count
  // as a drag.
  struct Case {
    const char* name;
    int dx;
    bool release;
    BOOL expect;
  } cases[] = {{"release in place", 1, true, FALSE}, {"move away", 12, false, TRUE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    POINT a = ScreenOf(w, 50, 50);
    // -1 means no answer yet, as both FALSE and TRUE are real results.
    std::atomic<int> got{-1};
    h.handle = [&](HWND hw, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (msg != WM_LBUTTONDOWN) return std::nullopt;
      // Blocks inside the button-down handler with the mouse captured until the button is released
      // or the pointer has moved far enough, so the script has to supply the rest of the input.
      got = DragDetect(hw, a);
      return 0;
    };
    InputScript s([&](InputScript& sc) {
      plat::input::MouseMove(a);
      plat::input::MouseButton(0, true, a);
      sc.WaitFor([&] { return GetCapture() == w; });
      plat::input::MouseMove(POINT{a.x + c.dx, a.y});
      if (c.release) plat::input::MouseButton(0, false, POINT{a.x + c.dx, a.y});
      sc.WaitFor([&] { return got != -1; });
      // Released only after the answer is in, so the TRUE can come from the movement alone.
      if (!c.release) plat::input::MouseButton(0, false, POINT{a.x + c.dx, a.y});
    });
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(got.load(), c.expect);
    EXPECT_EQ(GetCapture(), nullptr);
    // The next case presses at the same point; without the pause that press could count as the
    // second half of a double click.
    plat::Sleep(GetDoubleClickTime() + 10);
  }
  DestroyWindow(w);
}

}  // namespace
