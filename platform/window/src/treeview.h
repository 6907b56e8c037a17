// The tree view's data and the parts of it in separate files: items,
// expanding, selection and the messages (ctl_treeview.cpp), rows on the
// screen, scrolling, hit tests and painting (treeview_view.cpp), mouse, keys
// and label editing (treeview_input.cpp).
#pragma once
#include <string>
#include <unordered_set>
#include <vector>
#include "commctl.h"

struct _TREEITEM {
  _TREEITEM* parent = nullptr;  // nullptr for the hidden root
  _TREEITEM* first = nullptr;   // first child
  _TREEITEM* last = nullptr;    // last child
  _TREEITEM* next = nullptr;
  _TREEITEM* prev = nullptr;
  int level = -1;               // the root's children are level 0
  std::string text;
  bool text_callback = false;
  int image = 0;
  int selected_image = 0;
  enum class Kids { Auto, Given, Callback } kids = Kids::Auto;
  int kids_given = 0;           // the TVIF_CHILDREN value when Given
  UINT state = 0;
  LPARAM param = 0;
};

namespace plat::win::tv {

using Item = _TREEITEM;

struct Data {
  HFONT font = nullptr;
  HFONT bold = nullptr;         // made from font for TVIS_BOLD items
  HFONT bold_of = nullptr;      // the font bold was made from
  Item root;
  std::unordered_set<Item*> live;
  Item* caret = nullptr;        // the selected item
  Item* drop = nullptr;         // the drop-highlighted item
  HIMAGELIST images = nullptr, state_images = nullptr;
  int indent = 19;
  int item_height = 0;          // set by TVM_SETITEMHEIGHT; 0: from the font and images
  COLORREF bk = CLR_DEFAULT, text = CLR_DEFAULT;
  std::vector<Item*> rows;      // the visible items in order (when not stale)
  bool rows_stale = true;
  bool bars_stale = true;       // the scroll bars wait for the next paint
  int top = 0;                  // first row shown
  int hscroll = 0;
  bool redraw = true;
  bool focused = false;
  int updating_bars = 0;
  int wheel_rest = 0;
  // Label editing.
  HWND edit = nullptr;
  Item* editing = nullptr;
  WNDPROC edit_proc = nullptr;
  Item* edit_pending = nullptr;  // a click on the selected label starts an edit when no double click follows
  std::string typed;             // type-ahead
  std::uint64_t typed_at = 0;

  ~Data();
};

Data* DataOfTree(HWND h);
bool Valid(const Data& d, HTREEITEM i);
// Converts TVI_ROOT/nullptr to the root; nullptr for a handle that is not an item.
Item* ParentOf(Data& d, HTREEITEM i);

// ---- items (ctl_treeview.cpp) ----
bool HasChildren(HWND h, Data& d, Item* it);
std::string TextOf(HWND h, Data& d, Item* it);
int ImageOf(HWND h, Data& d, Item* it, bool selected);
bool Expand(HWND h, Data& d, Item* it, UINT code, UINT action_source);
bool Select(HWND h, Data& d, Item* it, UINT action);
void SetDropHighlight(HWND h, Data& d, Item* it);
void EnsureItemVisible(HWND h, Data& d, Item* it);
void FillTvItem(Item* it, TVITEM* out, UINT mask);
// Sends a NMTREEVIEW notice (TVN_SELCHANGED, TVN_BEGINDRAG...).
LRESULT Note(HWND h, UINT code, UINT action, Item* old_item, Item* new_item, POINT pt);

// ---- view (treeview_view.cpp) ----
const std::vector<Item*>& Rows(Data& d);
// The visible items changed (expanded, inserted, deleted, sizes): the rows
// are made again when next asked for, the bars at the next paint.
void RowsChanged(HWND h, Data& d);
int ItemHeight(HWND h, Data& d);
int RowOf(Data& d, Item* it);  // -1 when not visible
int VisibleCount(HWND h, Data& d);
// The rectangle of the whole row or of the label; false when not visible.
bool ItemRect(HWND h, Data& d, Item* it, bool label_only, RECT* out);
Item* HitTest(HWND h, Data& d, POINT p, UINT* flags);
void UpdateBars(HWND h, Data& d);
void SetTop(HWND h, Data& d, int top);
void SetHScroll(HWND h, Data& d, int x);
void ScrollIntoView(HWND h, Data& d, Item* it);
void InvalidateItem(HWND h, Data& d, Item* it);
void Paint(HWND h, Data& d, HDC dc);
void VScroll(HWND h, Data& d, WORD code);
void HScroll(HWND h, Data& d, WORD code);
HFONT FontFor(Data& d, const Item* it);

// ---- input (treeview_input.cpp) ----
void ButtonDown(HWND h, Data& d, UINT msg, WPARAM keys, POINT p);
bool KeyDown(HWND h, Data& d, WPARAM vk);
bool Char(HWND h, Data& d, char32_t ch);
void Wheel(HWND h, Data& d, int delta);
HWND EditLabel(HWND h, Data& d, Item* it);
void EndEdit(HWND h, Data& d, bool cancel);
void EditTimer(HWND h, Data& d);
constexpr UINT_PTR kEditTimer = 0x7E01;

}  // namespace plat::win::tv
