// The look of the list controls, rendered headless and compared pixel for
// pixel with golden images (see golden_util.h): the dialog of the list
// view, header and tree view in their states, without the focus and with
// the focus in the list after it scrolled.
#include <gtest/gtest.h>
#include "golden_util.h"
#include "list_test_util.h"
#include "lists_demo.h"
#include "plat/listview.h"
#include "plat/treeview.h"

namespace {

using namespace wintest;

TEST(ListsGolden, ListHeaderAndTreeInTheirStates) {
  HWND dlg = listsdemo::Create(30, 30);
  ASSERT_TRUE(dlg);
  SetFocus(nullptr);  // no focus marks
  Settle();
  ExpectLooksLike(dlg, "lists");
  DestroyWindow(dlg);
}

TEST(ListsGolden, FocusedListScrolledAndTreeCollapsed) {
  HWND dlg = listsdemo::Create(30, 30);
  ASSERT_TRUE(dlg);
  HWND list = GetDlgItem(dlg, listsdemo::kSongs), tree = GetDlgItem(dlg, listsdemo::kTree);
  RECT row{};
  row.left = LVIR_BOUNDS;
  SendMessage(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
  SendMessage(list, LVM_SCROLL, 0, 2 * (row.bottom - row.top));
  EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 2);
  SendMessage(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(listsdemo::TreeItem(dlg, "Music")));
  SetFocus(list);
  Settle();
  ExpectLooksLike(dlg, "lists_focused");
  DestroyWindow(dlg);
}

}  // namespace
