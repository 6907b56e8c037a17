// The demonstration dialog of the list controls: a list view in report
// form with its header (a sort arrow, a selected and focused row, a
// drop-highlighted row, images and an overlay), a header control of its
// own, and a tree view (lines and buttons, an expanded branch, a selected
// item, a cut item, a drop-highlighted item, an overlay, a collapsed node
// with children). The headless golden-image test and the test program on
// a real screen both show it.
#pragma once
#include "plat/resource.h"
#include "plat/treeview.h"
#include "plat/windlg.h"

namespace listsdemo {

enum : UINT { kSongs = 201, kHeader = 202, kTree = 203 };

// The rows of the list (more than it shows): kSelected is selected and has the focus, kDropped
// is drop-highlighted.
constexpr int kRows = 12, kSelected = 1, kDropped = 4;

plat::DialogTemplate Template();
INT_PTR Proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
// A modeless dialog at (x, y) on the screen, shown.
HWND Create(int x, int y);
// What the dialog heard: LVN_COLUMNCLICK (the last column), NM_CLICK on
// the list (the last row), TVN_ITEMEXPANDED (the dialog's own expanding of
// Library and Music counts too).
struct Heard {
  int column_clicks = 0, last_column = -1;
  int row_clicks = 0, last_row = -1;
  int expanded = 0;
};
Heard& Notices();
// The tree's items by their text ("Music", "Albums", ...); nullptr when none.
HTREEITEM TreeItem(HWND dlg, const char* text);

}  // namespace listsdemo
