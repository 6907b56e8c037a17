// The list view's data and the parts of it that live in separate files:
// items and states (ctl_listview.cpp), geometry, scrolling, hit tests and
// painting (listview_view.cpp), mouse and keys (listview_input.cpp).
#pragma once
#include <string>
#include <vector>
#include "commctl.h"

namespace plat::win::lv {

struct SubItem {
  std::string text;
  bool text_callback = false;
  int image = I_IMAGENONE;
};

// An item of a list that keeps its items (not owner data).
struct Item {
  std::vector<SubItem> subs;  // subs[0] is the item's own text and image
  LPARAM param = 0;
  int indent = 0;
};

struct Column {
  int fmt = LVCFMT_LEFT;
  int subitem = 0;
  int image = -1;
};

struct Data {
  HFONT font = nullptr;
  HWND header = nullptr;
  std::vector<Item> items;    // plain lists only
  int owner_count = 0;        // owner-data lists: the item count
  std::vector<UINT> states;   // LVIS_* of every item (also owner data)
  int selected = 0;           // how many items have LVIS_SELECTED
  int focus = -1;             // the item with LVIS_FOCUSED
  int mark = -1;              // the selection mark (the anchor of Shift)
  std::vector<Column> columns;
  int top = 0;                // first row shown
  int hscroll = 0;            // pixels scrolled to the left
  int row_height = 0;         // 0: to be measured
  DWORD ex_style = 0;
  HIMAGELIST normal_images = nullptr, small_images = nullptr, state_images = nullptr;
  COLORREF bk = CLR_DEFAULT, text = CLR_DEFAULT, text_bk = CLR_DEFAULT;
  UINT callback_mask = 0;
  bool focused = false;
  bool redraw = true;
  int updating_bars = 0;      // re-entry guard: showing a bar resizes the window
  int wheel_rest = 0;         // wheel units not yet turned into rows
  // The press that waits for a click or a drag to be decided.
  bool deferred_select = false;
};

Data* DataOfList(HWND h);
bool OwnerData(HWND h);
int Count(HWND h, const Data& d);
bool ValidIndex(HWND h, const Data& d, int i);

// ---- view (listview_view.cpp) ----
int RowHeight(HWND h, Data& d);
int HeaderHeight(const Data& d);
int ItemsTop(const Data& d);
int PerPage(HWND h, Data& d);
// Rectangles of the columns in client coordinates (column index order).
std::vector<RECT> ColumnRects(HWND h, const Data& d);
int TotalWidth(const Data& d);
RECT RowBounds(HWND h, Data& d, int i);
// LVM_GETITEMRECT / LVM_GETSUBITEMRECT; false for an item that is not there.
bool ItemRect(HWND h, Data& d, int i, int area, RECT* out);
bool SubItemRect(HWND h, Data& d, int i, int sub, int area, RECT* out);
// LVM_HITTEST (whole rows only with LVS_EX_FULLROWSELECT) and
// LVM_SUBITEMHITTEST (any column).
int HitTest(HWND h, Data& d, LVHITTESTINFO* hi, bool subitems);
void Layout(HWND h, Data& d);
void UpdateBars(HWND h, Data& d);
void SetTop(HWND h, Data& d, int top);
void SetHScroll(HWND h, Data& d, int x);
void EnsureVisible(HWND h, Data& d, int i, bool partial_ok);
void InvalidateItem(HWND h, Data& d, int i);
void InvalidateRows(HWND h, Data& d, int first, int last);
void Paint(HWND h, Data& d, HDC dc);
void VScroll(HWND h, Data& d, WORD code);
void HScroll(HWND h, Data& d, WORD code);

// ---- items (ctl_listview.cpp) ----
// Changes item i's state (i -1: every item), with LVN_ITEMCHANGING/CHANGED.
bool SetState(HWND h, Data& d, int i, UINT state, UINT mask);
// Selects first..last (and, unless keep, deselects the rest) as one change.
void SelectRange(HWND h, Data& d, int first, int last, bool keep_others);
void SetFocusItem(HWND h, Data& d, int i);
// The text and image of a cell as the view shows it (asking
// LVN_GETDISPINFO for callback fields and owner-data items).
void Display(HWND h, Data& d, int i, int sub, std::string* text, int* image, UINT* state);
LRESULT SendLvNotify(HWND h, UINT code, int item, int sub, POINT pt, UINT new_state = 0, UINT old_state = 0,
                     UINT changed = 0);

// ---- input (listview_input.cpp) ----
void ButtonDown(HWND h, Data& d, UINT msg, WPARAM keys, POINT p);
bool KeyDown(HWND h, Data& d, WPARAM vk);
void Wheel(HWND h, Data& d, int delta);

}  // namespace plat::win::lv
