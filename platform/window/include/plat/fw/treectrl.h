// The typed wrapper of the tree view (plat/treeview.h). The member calls
// send the control's messages.
#pragma once
#include "plat/fw/controls.h"
#include "plat/fw/listctrl.h"
#include "plat/fw/wnd.h"
#include "plat/treeview.h"

// Drives a tree view control from C++ by turning member calls into messages to the attached
// window. The inline members pack their arguments into wp and lp, send through CWnd::SendMessage
// and cast the LRESULT back, so items, selection and colours are asked of the control and not
// cached here. Navigation funnels through GetNextItem and selection through Select, with the named
// members differing just in the code they pass. A window must be attached, by Create, CreateEx or
// subclassing, before these calls can reach a control. The one piece of state the class declares
// is a wrapper for the label editor.
class CTreeCtrl : public CWnd {
  DECLARE_DYNAMIC(CTreeCtrl)

 public:
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // Declaring this overload hides the CreateEx overloads of CWnd, so the using declaration after
  // it brings them back into scope.
  virtual BOOL CreateEx(DWORD ex_style, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  using CWnd::CreateEx;

  // Items.
  HTREEITEM InsertItem(const TVINSERTSTRUCT* insert);
  // The mask tells which of the other fields count, as in TVITEM; state_mask likewise limits which
  // bits of state are applied.
  HTREEITEM InsertItem(UINT mask, LPCSTR text, int image, int selected_image, UINT state, UINT state_mask,
                       LPARAM param, HTREEITEM parent, HTREEITEM after);
  HTREEITEM InsertItem(LPCSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  // Two integers after the text choose this overload: InsertItem("a", 2, 3) gives image 2,
  // selected image 3, and goes last at the top level.
  HTREEITEM InsertItem(LPCSTR text, int image, int selected_image, HTREEITEM parent = TVI_ROOT,
                       HTREEITEM after = TVI_LAST);
  BOOL DeleteItem(HTREEITEM item) { return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item))); }
  // TVI_ROOT stands for the invisible root, so deleting it removes the whole tree in one message.
  BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
  BOOL Expand(HTREEITEM item, UINT code) { return static_cast<BOOL>(SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item))); }
  UINT GetCount() const { return static_cast<UINT>(SendMessage(TVM_GETCOUNT)); }
  // The structure is both input and output: the caller sets hItem and mask first, and for text
  // also supplies pszText and cchTextMax.
  BOOL GetItem(TVITEM* item) const { return static_cast<BOOL>(SendMessage(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(item))); }
  BOOL SetItem(TVITEM* item) { return static_cast<BOOL>(SendMessage(TVM_SETITEM, 0, reinterpret_cast<LPARAM>(item))); }
  BOOL SetItem(HTREEITEM item, UINT mask, LPCSTR text, int image, int selected_image, UINT state, UINT state_mask,
               LPARAM param);
  CString GetItemText(HTREEITEM item) const;
  BOOL SetItemText(HTREEITEM item, LPCSTR text);
  BOOL GetItemImage(HTREEITEM item, int& image, int& selected_image) const;
  BOOL SetItemImage(HTREEITEM item, int image, int selected_image);
  UINT GetItemState(HTREEITEM item, UINT mask) const { return static_cast<UINT>(SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), static_cast<LPARAM>(mask))); }
  BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);
  DWORD_PTR GetItemData(HTREEITEM item) const;
  BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
  BOOL ItemHasChildren(HTREEITEM item) const;

  // Relations.
  HTREEITEM GetNextItem(HTREEITEM item, UINT code) const { return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item))); }
  HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
  HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
  HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
  // Relations that don't start from an item pass nullptr, as here.
  HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
  HTREEITEM GetNextVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTVISIBLE); }
  HTREEITEM GetPrevVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUSVISIBLE); }
  HTREEITEM GetLastVisibleItem() const { return GetNextItem(nullptr, TVGN_LASTVISIBLE); }
  HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
  HTREEITEM GetDropHilightItem() const { return GetNextItem(nullptr, TVGN_DROPHILITE); }
  HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }

  // Selection and showing.
  BOOL Select(HTREEITEM item, UINT code) { return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, code, reinterpret_cast<LPARAM>(item))); }
  // A nullptr item clears the selection.
  BOOL SelectItem(HTREEITEM item) { return Select(item, TVGN_CARET); }
  // Moves the drop highlight and leaves the caret item alone; GetDropHilightItem reads it back.
  BOOL SelectDropTarget(HTREEITEM item) { return Select(item, TVGN_DROPHILITE); }
  BOOL SelectSetFirstVisible(HTREEITEM item) { return Select(item, TVGN_FIRSTVISIBLE); }
  BOOL EnsureVisible(HTREEITEM item) { return static_cast<BOOL>(SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item))); }
  UINT GetVisibleCount() const { return static_cast<UINT>(SendMessage(TVM_GETVISIBLECOUNT)); }
  BOOL GetItemRect(HTREEITEM item, LPRECT rc, BOOL text_only) const;
  HTREEITEM HitTest(CPoint pt, UINT* flags = nullptr) const;
  // The caller fills info->pt in client coordinates; the control writes the flags and item into
  // the same structure.
  HTREEITEM HitTest(TVHITTESTINFO* info) const { return reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(info))); }

  // Sorting and editing.
  BOOL SortChildren(HTREEITEM item) { return static_cast<BOOL>(SendMessage(TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(item))); }
  // The structure names the parent, the comparison function and its extra value. It need only live
  // for the call, because SendMessage returns after the sort is done.
  BOOL SortChildrenCB(LPTVSORTCB sort) { return static_cast<BOOL>(SendMessage(TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(sort))); }
  // The label editor (its own object when one is attached to it, else a
  // wrapper the tree keeps), nullptr when refused or none.
  CEdit* EditLabel(HTREEITEM item);
  CEdit* GetEditControl() const;
  // TRUE drops the text being edited, FALSE keeps it.
  BOOL EndEditLabelNow(BOOL cancel) { return static_cast<BOOL>(SendMessage(TVM_ENDEDITLABELNOW, cancel)); }

  // Looks.
  UINT GetIndent() const { return static_cast<UINT>(SendMessage(TVM_GETINDENT)); }
  void SetIndent(UINT indent) { SendMessage(TVM_SETINDENT, indent); }
  short GetItemHeight() const { return static_cast<short>(SendMessage(TVM_GETITEMHEIGHT)); }
  // The cast through WORD stops sign extension: -1 is sent as 0xFFFF, not as a WPARAM with all
  // bits set.
  short SetItemHeight(short h) { return static_cast<short>(SendMessage(TVM_SETITEMHEIGHT, static_cast<WPARAM>(static_cast<WORD>(h)))); }
  CImageList* SetImageList(CImageList* list, int which);
  HIMAGELIST GetImageList(int which) const { return reinterpret_cast<HIMAGELIST>(SendMessage(TVM_GETIMAGELIST, static_cast<WPARAM>(which))); }
  COLORREF SetBkColor(COLORREF c) { return static_cast<COLORREF>(SendMessage(TVM_SETBKCOLOR, 0, static_cast<LPARAM>(c))); }
  COLORREF GetBkColor() const { return static_cast<COLORREF>(SendMessage(TVM_GETBKCOLOR)); }
  COLORREF SetTextColor(COLORREF c) { return static_cast<COLORREF>(SendMessage(TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(c))); }
  COLORREF GetTextColor() const { return static_cast<COLORREF>(SendMessage(TVM_GETTEXTCOLOR)); }

 private:
  // Const because GetEditControl is const too, which is why edit_ has to be mutable.
  CEdit* EditOf(HWND e) const;
  // Stands for the label editor when no object of its own is attached to it.
  mutable CEdit edit_;
};
