// Typed wrappers of the image list, the header and the list view
// (plat/listview.h). The member calls send the controls' messages. An
// owner-drawn list view (LVS_OWNERDRAWFIXED) or header item (HDF_OWNERDRAW)
// calls the virtual DrawItem of its own object (reflected from the parent),
// unless a reflected entry of the object's map takes WM_DRAWITEM first.
#pragma once
#include "plat/fw/wnd.h"
#include "plat/gdi_objects.h"
#include "plat/listview.h"

// An image list owned by the object (destroyed with it) unless Detach'ed.
class CImageList : public CObject {
 public:
  CImageList() = default;
  // A control that was given this list keeps using the handle, so hold the object as long as the
  // control, for example as a member beside it.
  ~CImageList() override { DeleteImageList(); }
  // A copy would destroy the same image list a second time.
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  HIMAGELIST m_hImageList = nullptr;
  operator HIMAGELIST() const { return m_hImageList; }  // NOLINT
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }

  // Pictures in one list share the cx by cy size. The initial number is room set aside, not a
  // count, so the list starts empty.
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  // From a bitmap of the resource chain, cut into cx-wide pictures, mask the
  // left-out colour (CLR_NONE: none).
  BOOL Create(UINT bitmap_id, int cx, int grow, COLORREF mask);
  BOOL Attach(HIMAGELIST list);
  // Ownership passes to the caller, who must destroy the list or attach it elsewhere.
  HIMAGELIST Detach();
  BOOL DeleteImageList();

  int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
  // Entries gained by raising the count have no picture yet; fill them with Replace.
  BOOL SetImageCount(UINT count) { return ImageList_SetImageCount(m_hImageList, count); }
  // A bitmap wider than one picture is cut up: 48 pixels in a list of 16-pixel pictures add three.
  // The answer is the index of the first, or -1 on failure.
  int Add(CBitmap* image, CBitmap* mask);
  int Add(CBitmap* image, COLORREF mask);
  // Later pictures move down by one, and image indices stored in items do not follow. An index of
  // -1 removes all pictures.
  BOOL Remove(int i) { return ImageList_Remove(m_hImageList, i); }
  BOOL Replace(int i, CBitmap* image, CBitmap* mask);
  BOOL Draw(CDC* dc, int i, POINT pt, UINT style);
  BOOL SetOverlayImage(int image, int overlay) { return ImageList_SetOverlayImage(m_hImageList, image, overlay); }
  // CLR_NONE makes pictures draw through their mask, with what lies behind showing.
  COLORREF SetBkColor(COLORREF c) { return ImageList_SetBkColor(m_hImageList, c); }
  COLORREF GetBkColor() const { return ImageList_GetBkColor(m_hImageList); }
  BOOL GetImageInfo(int i, IMAGEINFO* info) const { return ImageList_GetImageInfo(m_hImageList, i, info); }
};

// The columns live in the control, not in this object, so the calls need an existing window.
// SendMessage returns only after the message is handled, so structures passed by pointer may be
// locals.
class CHeaderCtrl : public CWnd {
  DECLARE_DYNAMIC(CHeaderCtrl)

 public:
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetItemCount() const { return static_cast<int>(SendMessage(HDM_GETITEMCOUNT)); }
  // A position at or past the end appends. The answer is the new index, or -1 on failure.
  int InsertItem(int pos, HDITEM* item) { return static_cast<int>(SendMessage(HDM_INSERTITEM, static_cast<WPARAM>(pos), reinterpret_cast<LPARAM>(item))); }
  BOOL DeleteItem(int pos) { return static_cast<BOOL>(SendMessage(HDM_DELETEITEM, static_cast<WPARAM>(pos))); }
  // The control fills only the fields named in item->mask, so set it first; for text, also supply
  // a buffer and its size.
  BOOL GetItem(int pos, HDITEM* item) const { return static_cast<BOOL>(SendMessage(HDM_GETITEM, static_cast<WPARAM>(pos), reinterpret_cast<LPARAM>(item))); }
  BOOL SetItem(int pos, HDITEM* item) { return static_cast<BOOL>(SendMessage(HDM_SETITEM, static_cast<WPARAM>(pos), reinterpret_cast<LPARAM>(item))); }
  BOOL Layout(HDLAYOUT* layout) { return static_cast<BOOL>(SendMessage(HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(layout))); }
  int HitTest(HDHITTESTINFO* info) const { return static_cast<int>(SendMessage(HDM_HITTEST, 0, reinterpret_cast<LPARAM>(info))); }
  BOOL GetItemRect(int index, LPRECT rc) const { return static_cast<BOOL>(SendMessage(HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rc))); }
  // Index is an item's number, order its place from the left. With items shown as 1, 2, 0, order 0
  // answers index 1.
  int OrderToIndex(int order) const { return static_cast<int>(SendMessage(HDM_ORDERTOINDEX, static_cast<WPARAM>(order))); }
  BOOL GetOrderArray(int* out, int count = -1) const;
  // Place i shows item order[i]. Count must equal the number of items, and each index must appear
  // once.
  BOOL SetOrderArray(int count, int* order) { return static_cast<BOOL>(SendMessage(HDM_SETORDERARRAY, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(order))); }
  CImageList* SetImageList(CImageList* list);
  HIMAGELIST GetImageList() const { return reinterpret_cast<HIMAGELIST>(SendMessage(HDM_GETIMAGELIST)); }
  // Owner-drawn items (HDF_OWNERDRAW) draw here.
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  // Entry for messages the parent sends back, such as the WM_DRAWITEM that leads to DrawItem. An
  // override should pass on what it does not handle, or owner drawing stops.
  BOOL OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) override;
};

// Rows, their texts and the selection stay in the control. Indices start at 0, and sub-item 0 is
// the row's own label.
class CListCtrl : public CWnd {
  DECLARE_DYNAMIC(CListCtrl)

 public:
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // Declaring this name hides the CreateEx overloads of CWnd; the using line below makes them
  // callable again.
  virtual BOOL CreateEx(DWORD ex_style, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  using CWnd::CreateEx;

  // Items.
  int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
  // With LVS_OWNERDATA this sets how many rows the list shows; otherwise it only reserves memory
  // and adds no rows.
  BOOL SetItemCount(int count) { return static_cast<BOOL>(SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(count))); }
  // Sends the same message as SetItemCount, but the default flag avoids repainting the whole list
  // when the count changes.
  BOOL SetItemCountEx(int count, DWORD flags = LVSICF_NOINVALIDATEALL) { return static_cast<BOOL>(SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(count), static_cast<LPARAM>(flags))); }
  // In a sorted list the row may land elsewhere than asked, so use the answered index for later
  // calls such as SetItemText. It is -1 on failure.
  int InsertItem(const LVITEM* item) { return static_cast<int>(SendMessage(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(item))); }
  int InsertItem(int index, LPCSTR text);
  int InsertItem(int index, LPCSTR text, int image);
  int InsertItem(UINT mask, int index, LPCSTR text, UINT state, UINT state_mask, int image, LPARAM param);
  // Later rows move up by one, so delete several from the highest index down: after row 2 goes,
  // the old row 5 is row 4.
  BOOL DeleteItem(int index) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(index))); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
  // Set mask, iItem and iSubItem before the call; reading state bits also needs stateMask.
  BOOL GetItem(LVITEM* item) const { return static_cast<BOOL>(SendMessage(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(item))); }
  BOOL SetItem(const LVITEM* item) { return static_cast<BOOL>(SendMessage(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(item))); }
  BOOL SetItem(int index, int sub, UINT mask, LPCSTR text, int image, UINT state, UINT state_mask, LPARAM param);
  CString GetItemText(int index, int sub) const;
  int GetItemText(int index, int sub, LPSTR buf, int max) const;
  BOOL SetItemText(int index, int sub, LPCSTR text);
  // The same value that SortItems hands to its compare function for the row.
  DWORD_PTR GetItemData(int index) const;
  BOOL SetItemData(int index, DWORD_PTR data);
  UINT GetItemState(int index, UINT mask) const { return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(index), static_cast<LPARAM>(mask))); }
  // Only bits in mask change: state 0 with mask LVIS_SELECTED deselects the row and leaves its
  // focus alone. Index -1 applies to all rows.
  BOOL SetItemState(int index, UINT state, UINT mask);
  BOOL SetItemState(int index, LVITEM* item) { return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item))); }
  // The search begins after start, so -1 includes row 0, and passing the last answer back
  // continues. It answers -1 when no row is left.
  int GetNextItem(int start, int flags) const { return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(start), flags)); }
  UINT GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
  // Iterating the selection: the position is the index + 1 (0: the end).
  void* GetFirstSelectedItemPosition() const;
  // The position is taken by reference and moves on with each call; loop while it is not null. Row
  // 0 has position 1, which keeps it apart from the end.
  int GetNextSelectedItem(void*& pos) const;
  int GetSelectionMark() const { return static_cast<int>(SendMessage(LVM_GETSELECTIONMARK)); }
  int SetSelectionMark(int index) { return static_cast<int>(SendMessage(LVM_SETSELECTIONMARK, 0, index)); }
  int FindItem(LVFINDINFO* info, int start = -1) const { return static_cast<int>(SendMessage(LVM_FINDITEM, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(info))); }
  // The message takes data first and the function second, the reverse of this call. The compare
  // function gets the item data of two rows, so each row needs data that identifies it.
  BOOL SortItems(PFNLVCOMPARE compare, DWORD_PTR data) { return static_cast<BOOL>(SendMessage(LVM_SORTITEMS, data, reinterpret_cast<LPARAM>(compare))); }
  // Here the compare function gets row indices instead of item data, so it can read the texts
  // through the list.
  BOOL SortItemsEx(PFNLVCOMPARE compare, DWORD_PTR data) { return static_cast<BOOL>(SendMessage(LVM_SORTITEMSEX, data, reinterpret_cast<LPARAM>(compare))); }
  DWORD GetCallbackMask() const { return static_cast<DWORD>(SendMessage(LVM_GETCALLBACKMASK)); }
  BOOL SetCallbackMask(UINT mask) { return static_cast<BOOL>(SendMessage(LVM_SETCALLBACKMASK, mask)); }

  // Geometry and hit tests.
  BOOL GetItemRect(int index, LPRECT rc, UINT area) const;
  BOOL GetSubItemRect(int item, int sub, int area, CRect& rc) const;
  int HitTest(LVHITTESTINFO* info) const { return static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info))); }
  // The point is in client coordinates; convert a screen position first. The answer is -1 when no
  // row is hit.
  int HitTest(CPoint pt, UINT* flags = nullptr) const;
  // Also fills iSubItem, so it tells the column, where HitTest finds only the row.
  int SubItemHitTest(LVHITTESTINFO* info) { return static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(info))); }
  int GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX)); }
  // Counts only rows that fit entirely. With top index 20 and 10 per page, rows 20 to 29 are fully
  // visible if the list is long enough, and a cut-off row may follow.
  int GetCountPerPage() const { return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE)); }
  BOOL EnsureVisible(int index, BOOL partial_ok) { return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), partial_ok)); }
  // The size is a distance in pixels from the present position, not a target; negative values
  // scroll back.
  BOOL Scroll(CSize size) { return static_cast<BOOL>(SendMessage(LVM_SCROLL, static_cast<WPARAM>(size.cx), size.cy)); }
  // Both ends are included. The rows are only marked for repainting, which happens with the next
  // WM_PAINT.
  BOOL RedrawItems(int first, int last) { return static_cast<BOOL>(SendMessage(LVM_REDRAWITEMS, static_cast<WPARAM>(first), last)); }
  BOOL Update(int index) { return static_cast<BOOL>(SendMessage(LVM_UPDATE, static_cast<WPARAM>(index))); }
  BOOL GetViewRect(LPRECT rc) const { return static_cast<BOOL>(SendMessage(LVM_GETVIEWRECT, 0, reinterpret_cast<LPARAM>(rc))); }
  // Measures the bare text; a column of exactly this width cuts it off, so add some padding.
  int GetStringWidth(LPCSTR text) const { return static_cast<int>(SendMessage(LVM_GETSTRINGWIDTH, 0, reinterpret_cast<LPARAM>(text))); }

  // Columns.
  int InsertColumn(int index, const LVCOLUMN* column) { return static_cast<int>(SendMessage(LVM_INSERTCOLUMN, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(column))); }
  int InsertColumn(int index, LPCSTR heading, int format = LVCFMT_LEFT, int width = -1, int sub = -1);
  BOOL DeleteColumn(int index) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(index))); }
  BOOL GetColumn(int index, LVCOLUMN* column) const { return static_cast<BOOL>(SendMessage(LVM_GETCOLUMN, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(column))); }
  BOOL SetColumn(int index, const LVCOLUMN* column) { return static_cast<BOOL>(SendMessage(LVM_SETCOLUMN, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(column))); }
  int GetColumnWidth(int index) const { return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(index))); }
  // The width travels in the low word, so LVSCW_AUTOSIZE (-1) arrives as 0xFFFF and is -1 again
  // only when read as a signed 16-bit value.
  BOOL SetColumnWidth(int index, int cx) { return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(index), MAKELPARAM(static_cast<WORD>(cx), 0))); }
  BOOL GetColumnOrderArray(int* order, int count = -1);
  BOOL SetColumnOrderArray(int count, int* order) { return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNORDERARRAY, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(order))); }
  // The answer may be the header_ member of this object, so do not delete it or keep it longer
  // than the list.
  CHeaderCtrl* GetHeaderCtrl() const;

  // Looks.
  DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
  // The zero mask makes style replace the whole set. To add one style, combine it with
  // GetExtendedStyle() first. The answer is the previous set.
  DWORD SetExtendedStyle(DWORD style) { return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style))); }
  CImageList* SetImageList(CImageList* list, int which);
  // Answers the bare handle, which remains with its owner; do not destroy it.
  HIMAGELIST GetImageList(int which) const { return reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(which))); }
  COLORREF GetBkColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETBKCOLOR)); }
  BOOL SetBkColor(COLORREF c) { return static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(c))); }
  COLORREF GetTextColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETTEXTCOLOR)); }
  BOOL SetTextColor(COLORREF c) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(c))); }
  COLORREF GetTextBkColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETTEXTBKCOLOR)); }
  // Separate from SetBkColor, which colours the area behind the rows. CLR_NONE lets that area show
  // through behind the text.
  BOOL SetTextBkColor(COLORREF c) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(c))); }

  // Owner-drawn lists (LVS_OWNERDRAWFIXED) draw their rows here.
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  // Works like the header's version: the reflected WM_DRAWITEM ends in DrawItem, and an override
  // should forward what it leaves alone.
  BOOL OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) override;

 private:
  // Stands for the header when no object of the header's own is attached
  // to it (it is never attached itself).
  mutable CHeaderCtrl header_;
};
