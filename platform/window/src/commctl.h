// What the header, list view and tree view share: notifications to the
// parent, the messages between a list view and its header, and small
// drawing helpers of their plain look.
#pragma once
#include <string>
#include <string_view>
#include "controls.h"
#include "plat/listview.h"
#include "plat/treeview.h"

namespace plat::win {

LRESULT HeaderProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TreeViewProc(HWND, UINT, WPARAM, LPARAM);

// A header tells the list view that holds it that its items changed
// (widths, order, insertions): sent only to a parent of the list view class.
constexpr UINT kHeaderChanged = WM_USER + 0x3F8;
// A tree view ends its label edit (posted: the edit is not destroyed while
// it handles a message). wParam: end even when the edit has the focus;
// lParam: cancel.
constexpr UINT kTreeEndEdit = WM_USER + 0x3F9;

// Fills nm's NMHDR (from, id, code) and sends WM_NOTIFY to from's parent;
// 0 without a parent.
LRESULT SendNotify(HWND from, UINT code, NMHDR* nm);
// The same with a bare NMHDR.
LRESULT SendSimpleNotify(HWND from, UINT code);

// Whether w is a window of the given system class.
bool IsClass(HWND w, const char* cls);

// Copies text into a caller's buffer of max bytes (with the zero), never
// splitting a character.
void CopyText(std::string_view text, char* buf, int max);

// The colours of the plain look.
constexpr COLORREF kGridColor = RGB(229, 229, 229);
constexpr COLORREF kPressedColor = RGB(204, 228, 247);
constexpr COLORREF kHotColor = RGB(229, 243, 255);

}  // namespace plat::win
