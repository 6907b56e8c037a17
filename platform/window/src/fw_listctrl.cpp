// The typed wrappers of the image list, the header and the list view.
#include <cstring>
#include <vector>
#include "plat/fw/dc.h"
#include "plat/fw/listctrl.h"
#include "plat/resource.h"

// ---- CImageList ----

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  // An object can be created again: the list it holds is destroyed first. If the new creation
  // fails, the object is left empty, since the old list is already gone.
  DeleteImageList();
  m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
  return m_hImageList != nullptr;
}

BOOL CImageList::Create(UINT bitmap_id, int cx, int grow, COLORREF mask) {
  DeleteImageList();
  m_hImageList = ImageList_LoadBitmap(nullptr, MAKEINTRESOURCE(bitmap_id), cx, grow, mask);
  return m_hImageList != nullptr;
}

BOOL CImageList::Attach(HIMAGELIST list) {
  // A held list is never overwritten, which would lose its handle. Call Detach or DeleteImageList
  // first to take over another one.
  if (m_hImageList || !list) return FALSE;
  m_hImageList = list;
  return TRUE;
}

HIMAGELIST CImageList::Detach() {
  HIMAGELIST l = m_hImageList;
  m_hImageList = nullptr;
  return l;
}

BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  // Detach clears the member before the destroy call runs, so the object does not keep a stale
  // handle even when ImageList_Destroy fails.
  return ImageList_Destroy(Detach());
}

int CImageList::Add(CBitmap* image, CBitmap* mask) {
  // The pointers are tested before the conversion to HBITMAP, because a null CBitmap must not be
  // dereferenced. A null mask is a normal case: a list without masks ignores it.
  return ImageList_Add(m_hImageList, image ? static_cast<HBITMAP>(*image) : nullptr,
                       mask ? static_cast<HBITMAP>(*mask) : nullptr);
}

int CImageList::Add(CBitmap* image, COLORREF mask) {
  return ImageList_AddMasked(m_hImageList, image ? static_cast<HBITMAP>(*image) : nullptr, mask);
}

BOOL CImageList::Replace(int i, CBitmap* image, CBitmap* mask) {
  return ImageList_Replace(m_hImageList, i, image ? static_cast<HBITMAP>(*image) : nullptr,
                           mask ? static_cast<HBITMAP>(*mask) : nullptr);
}

BOOL CImageList::Draw(CDC* dc, int i, POINT pt, UINT style) {
  return dc ? ImageList_Draw(m_hImageList, i, dc->GetSafeHdc(), pt.x, pt.y, style) : FALSE;
}

// ---- CHeaderCtrl ----

IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)

BOOL CHeaderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_HEADER, nullptr, style, rect, parent, id);
}

BOOL CHeaderCtrl::GetOrderArray(int* out, int count) const {
  // A negative count stands for all items, so out must then have room for GetItemCount() ints.
  if (count < 0) count = GetItemCount();
  return static_cast<BOOL>(SendMessage(HDM_GETORDERARRAY, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(out)));
}

CImageList* CHeaderCtrl::SetImageList(CImageList* list) {
  SendMessage(HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list ? list->GetSafeHandle() : nullptr));
  return nullptr;
}

BOOL CHeaderCtrl::OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) {
  // A handler found by ReflectChildNotify has the first say. DrawItem runs only when that
  // declines, so an item is not drawn by both.
  if (ReflectChildNotify(message, wp, lp, result)) return TRUE;
  if (message == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lp));
    *result = TRUE;
    return TRUE;
  }
  return FALSE;
}

// ---- CListCtrl ----

IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_LISTVIEW, nullptr, style, rect, parent, id);
}

BOOL CListCtrl::CreateEx(DWORD ex_style, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::CreateEx(ex_style, WC_LISTVIEW, nullptr, style, rect, parent, id);
}

int CListCtrl::InsertItem(int index, LPCSTR text) {
  LVITEM it{};
  // The mask tells the control which fields to read. The rest stay zero from the initialiser and
  // are ignored.
  it.mask = LVIF_TEXT;
  it.iItem = index;
  // LVITEM serves both reading and writing, so its text pointer is not const. Inserting only reads
  // the text, which makes the cast acceptable.
  it.pszText = const_cast<LPSTR>(text);
  return InsertItem(&it);
}

int CListCtrl::InsertItem(int index, LPCSTR text, int image) {
  LVITEM it{};
  it.mask = LVIF_TEXT | LVIF_IMAGE;
  it.iItem = index;
  it.pszText = const_cast<LPSTR>(text);
  it.iImage = image;
  return InsertItem(&it);
}

int CListCtrl::InsertItem(UINT mask, int index, LPCSTR text, UINT state, UINT state_mask, int image, LPARAM param) {
  LVITEM it{};
  // All fields are filled whatever the mask says, and the caller's mask picks those that count.
  // With LVIF_TEXT alone, image, state and param have no effect.
  it.mask = mask;
  it.iItem = index;
  it.pszText = const_cast<LPSTR>(text);
  it.state = state;
  it.stateMask = state_mask;
  it.iImage = image;
  it.lParam = param;
  return InsertItem(&it);
}

BOOL CListCtrl::SetItem(int index, int sub, UINT mask, LPCSTR text, int image, UINT state, UINT state_mask,
                        LPARAM param) {
  LVITEM it{};
  // As in the long InsertItem, a value whose bit is not in mask leaves the item's present setting
  // as it is.
  it.mask = mask;
  it.iItem = index;
  it.iSubItem = sub;
  it.pszText = const_cast<LPSTR>(text);
  it.iImage = image;
  it.state = state;
  it.stateMask = state_mask;
  it.lParam = param;
  return SetItem(&it);
}

int CListCtrl::GetItemText(int index, int sub, LPSTR buf, int max) const {
  // LVM_GETITEMTEXT takes the item index in wParam and needs no mask, so only the sub-item and the
  // buffer are set here.
  LVITEM it{};
  it.iSubItem = sub;
  it.pszText = buf;
  it.cchTextMax = max;
  return static_cast<int>(SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&it)));
}

CString CListCtrl::GetItemText(int index, int sub) const {
  // The vector starts zeroed, so a failed read yields an empty string. The terminator takes one
  // byte, so text longer than 4095 characters comes back cut.
  std::vector<char> buf(4096);
  GetItemText(index, sub, buf.data(), static_cast<int>(buf.size()));
  return CString(buf.data());
}

BOOL CListCtrl::SetItemText(int index, int sub, LPCSTR text) {
  LVITEM it{};
  it.iSubItem = sub;
  it.pszText = const_cast<LPSTR>(text);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&it)));
}

DWORD_PTR CListCtrl::GetItemData(int index) const {
  LVITEM it{};
  it.mask = LVIF_PARAM;
  it.iItem = index;
  // Zero is returned both when the item cannot be read and when zero was stored. A caller that
  // must tell them apart needs GetItem itself.
  return GetItem(&it) ? static_cast<DWORD_PTR>(it.lParam) : 0;
}

BOOL CListCtrl::SetItemData(int index, DWORD_PTR data) {
  LVITEM it{};
  it.mask = LVIF_PARAM;
  it.iItem = index;
  it.lParam = static_cast<LPARAM>(data);
  return SetItem(&it);
}

BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) {
  LVITEM it{};
  it.state = state;
  // Only the bits in mask change. For example, state 0 with mask LVIS_SELECTED deselects the item
  // and leaves its focus alone.
  it.stateMask = mask;
  return SetItemState(index, &it);
}

void* CListCtrl::GetFirstSelectedItemPosition() const {
  int i = GetNextItem(-1, LVNI_SELECTED);
  // A position is the item index plus one, so that item 0 does not look like the null that ends
  // the walk. GetNextItem gives -1 when nothing is selected, which becomes null.
  return reinterpret_cast<void*>(static_cast<INT_PTR>(i + 1));
}

int CListCtrl::GetNextSelectedItem(void*& pos) const {
  // Undoes the plus one to get the item to return, then looks for its successor. With items 2 and
  // 5 selected, pos starts at 3. The first call returns 2 and sets pos to 6, the second returns 5
  // and sets pos to null. Stop on null: a call with a null pos returns -1 and starts the walk
  // over.
  int i = static_cast<int>(reinterpret_cast<INT_PTR>(pos)) - 1;
  int next = GetNextItem(i, LVNI_SELECTED);
  pos = reinterpret_cast<void*>(static_cast<INT_PTR>(next + 1));
  return i;
}

BOOL CListCtrl::GetItemRect(int index, LPRECT rc, UINT area) const {
  if (!rc) return FALSE;
  // The message reads the wanted part of the item (an LVIR_ code) from left before it overwrites
  // the rectangle, so this must come before the send.
  rc->left = static_cast<LONG>(area);
  return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rc)));
}

BOOL CListCtrl::GetSubItemRect(int item, int sub, int area, CRect& rc) const {
  // The rectangle carries input here too: top holds the sub-item index and left the wanted part.
  // Whatever the caller had in rc is lost.
  rc.top = sub;
  rc.left = area;
  return static_cast<BOOL>(SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&rc)));
}

int CListCtrl::HitTest(CPoint pt, UINT* flags) const {
  // The item field starts at -1, the value for no hit. The flags are copied out after the call
  // because the control fills them in, and they are set on a miss as well.
  LVHITTESTINFO hi{pt, 0, -1, 0};
  int i = HitTest(&hi);
  if (flags) *flags = hi.flags;
  return i;
}

int CListCtrl::InsertColumn(int index, LPCSTR heading, int format, int width, int sub) {
  LVCOLUMN c{};
  c.mask = LVCF_TEXT | LVCF_FMT;
  c.pszText = const_cast<LPSTR>(heading);
  c.fmt = format;
  // A negative width or sub means not given. Its mask bit stays off, so the control uses its own
  // default instead of reading the number.
  if (width >= 0) {
    c.mask |= LVCF_WIDTH;
    c.cx = width;
  }
  if (sub >= 0) {
    c.mask |= LVCF_SUBITEM;
    c.iSubItem = sub;
  }
  return InsertColumn(index, &c);
}

BOOL CListCtrl::GetColumnOrderArray(int* order, int count) {
  // A negative count asks for all columns, counted through the header. With no header the count is
  // 0. The caller's array must be large enough for that count.
  if (count < 0) {
    CHeaderCtrl* h = GetHeaderCtrl();
    count = h ? h->GetItemCount() : 0;
  }
  return static_cast<BOOL>(SendMessage(LVM_GETCOLUMNORDERARRAY, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(order)));
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() const {
  auto hh = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
  if (!hh) return nullptr;
  // An object the program has attached to the header comes first, so callers reach its own class
  // and state. The class check is needed because another kind of CWnd may be attached, and the
  // cast would then be invalid.
  CWnd* own = FromHandlePermanent(hh);
  if (own && own->IsKindOf(RUNTIME_CLASS(CHeaderCtrl))) return static_cast<CHeaderCtrl*>(own);
  // Otherwise the list's own header_ member is pointed at the current header window. The result
  // belongs to this list: do not delete it or keep it longer than the list.
  header_.m_hWnd = hh;
  return &header_;
}

CImageList* CListCtrl::SetImageList(CImageList* list, int which) {
  SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(list ? list->GetSafeHandle() : nullptr));
  return nullptr;
}

BOOL CListCtrl::OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) {
  // Same order as in CHeaderCtrl: reflected handlers first, DrawItem only for a WM_DRAWITEM they
  // left.
  if (ReflectChildNotify(message, wp, lp, result)) return TRUE;
  if (message == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lp));
    *result = TRUE;
    return TRUE;
  }
  return FALSE;
}
