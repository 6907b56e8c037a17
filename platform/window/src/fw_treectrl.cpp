// The typed wrapper of the tree view.
#include <cstring>
#include <vector>
#include "plat/fw/controls.h"
#include "plat/fw/treectrl.h"

// Turns method calls into TVM_ messages for a tree view window. The convenience methods fill a
// zeroed TVITEM or TVINSERTSTRUCT and pass it to one common InsertItem, SetItem or GetItem call.
// The mask in the structure tells the control which fields count, so the others can stay zero.
// Label editing returns either the program's own CEdit or the shared member edit_.
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_TREEVIEW, nullptr, style, rect, parent, id);
}

// Unlike Create, which goes through CWnd::Create and gains WS_CHILD there, this passes the style
// on as given, so the caller has to include WS_CHILD.
BOOL CTreeCtrl::CreateEx(DWORD ex_style, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::CreateEx(ex_style, WC_TREEVIEW, nullptr, style, rect, parent, id);
}

HTREEITEM CTreeCtrl::InsertItem(const TVINSERTSTRUCT* insert) {
  return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(insert)));
}

// The other field-wise inserts end here. Values whose bit is missing from mask are ignored by the
// control.
HTREEITEM CTreeCtrl::InsertItem(UINT mask, LPCSTR text, int image, int selected_image, UINT state, UINT state_mask,
                                LPARAM param, HTREEITEM parent, HTREEITEM after) {
  TVINSERTSTRUCT is{};
  is.hParent = parent;
  is.hInsertAfter = after;
  is.item.mask = mask;
  // The structure also serves for reading text back, hence the non-const pointer; an insert just
  // reads it.
  is.item.pszText = const_cast<LPSTR>(text);
  is.item.iImage = image;
  is.item.iSelectedImage = selected_image;
  is.item.state = state;
  is.item.stateMask = state_mask;
  is.item.lParam = param;
  return InsertItem(&is);
}

HTREEITEM CTreeCtrl::InsertItem(LPCSTR text, HTREEITEM parent, HTREEITEM after) {
  return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
}

HTREEITEM CTreeCtrl::InsertItem(LPCSTR text, int image, int selected_image, HTREEITEM parent, HTREEITEM after) {
  return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selected_image, 0, 0, 0, parent, after);
}

// Changes just the fields named in mask, which is how the setters below leave the rest of the item
// untouched.
BOOL CTreeCtrl::SetItem(HTREEITEM item, UINT mask, LPCSTR text, int image, int selected_image, UINT state,
                        UINT state_mask, LPARAM param) {
  TVITEM it{};
  it.hItem = item;
  it.mask = mask;
  it.pszText = const_cast<LPSTR>(text);
  it.iImage = image;
  it.iSelectedImage = selected_image;
  it.state = state;
  it.stateMask = state_mask;
  it.lParam = param;
  return SetItem(&it);
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  // The size counts the terminator, so at most 4095 characters come back and a longer label is
  // cut.
  std::vector<char> buf(4096, 0);
  TVITEM it{};
  it.hItem = item;
  it.mask = TVIF_TEXT;
  it.pszText = buf.data();
  it.cchTextMax = static_cast<int>(buf.size());
  // A failed query looks the same to the caller as an item with an empty label.
  if (!GetItem(&it)) return CString();
  return CString(buf.data());
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCSTR text) { return SetItem(item, TVIF_TEXT, text, 0, 0, 0, 0, 0); }

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selected_image) const {
  TVITEM it{};
  it.hItem = item;
  it.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  // On failure both outputs keep the values the caller had in them.
  if (!GetItem(&it)) return FALSE;
  image = it.iImage;
  selected_image = it.iSelectedImage;
  return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selected_image) {
  return SetItem(item, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, image, selected_image, 0, 0, 0);
}

// Only the state bits set in mask change: state 0 with mask TVIS_BOLD clears bold and keeps the
// selection.
BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
  return SetItem(item, TVIF_STATE, nullptr, 0, 0, state, mask, 0);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  TVITEM it{};
  it.hItem = item;
  it.mask = TVIF_PARAM;
  // A result of 0 can mean a failed query as well as a stored 0.
  return GetItem(&it) ? static_cast<DWORD_PTR>(it.lParam) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  return SetItem(item, TVIF_PARAM, nullptr, 0, 0, 0, 0, static_cast<LPARAM>(data));
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
  TVITEM it{};
  it.hItem = item;
  it.mask = TVIF_CHILDREN;
  if (!GetItem(&it)) return FALSE;
  return it.cChildren != 0;
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, LPRECT rc, BOOL text_only) const {
  if (!rc) return FALSE;
  // TVM_GETITEMRECT takes the item handle in the first bytes of the rectangle it then overwrites.
  // Copying bytes avoids writing a handle through a RECT pointer, whose alignment may be smaller.
  std::memcpy(static_cast<void*>(rc), &item, sizeof item);
  return static_cast<BOOL>(SendMessage(TVM_GETITEMRECT, text_only, reinterpret_cast<LPARAM>(rc)));
}

HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* flags) const {
  TVHITTESTINFO hi{pt, 0, nullptr};
  HTREEITEM it = HitTest(&hi);
  // Filled in even when no item was hit, since the flags then tell where the point lies.
  if (flags) *flags = hi.flags;
  return it;
}

// Prefers the program's own CEdit for the handle. Otherwise edit_ is pointed at it, so the
// returned object changes meaning at the next call that needs edit_ and should not be kept.
CEdit* CTreeCtrl::EditOf(HWND e) const {
  if (!e) return nullptr;
  CWnd* own = FromHandlePermanent(e);
  if (own && own->IsKindOf(RUNTIME_CLASS(CEdit))) return static_cast<CEdit*>(own);
  // Set directly and not through Attach: the handle map stays as it is, and the destructor of
  // edit_ leaves the control's window alone.
  edit_.m_hWnd = e;
  return &edit_;
}

CEdit* CTreeCtrl::EditLabel(HTREEITEM item) {
  return EditOf(reinterpret_cast<HWND>(SendMessage(TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(item))));
}

CEdit* CTreeCtrl::GetEditControl() const { return EditOf(reinterpret_cast<HWND>(SendMessage(TVM_GETEDITCONTROL))); }

CImageList* CTreeCtrl::SetImageList(CImageList* list, int which) {
  // A null list sends a null handle, which takes the images away from the control.
  SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(list ? list->GetSafeHandle() : nullptr));
  return nullptr;
}
