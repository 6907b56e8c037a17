// The second owner-drawn report list of the library, for any client: an
// owner-data list view whose rows live here as records of typed cells, with
// eight fixed layouts of its own, a skinned header (QMZ_Skin_HeaderCtrl)
// and two stand-alone skinned scroll bars (QMZ_Skin_ScrollBar) placed
// outside its window, below it and to its right, in place of the native
// bars.
//
// The owner creates the window (WS_CHILD | WS_VISIBLE | LVS_REPORT |
// LVS_OWNERDRAWFIXED | LVS_OWNERDATA), then calls Init (the bars),
// Init_SkinListType (the columns; the owner inserts the header columns
// from GetColumnItem), SetDropTargetWnd where rows may be dropped, and
// fills rows with InsertField and SetCell followed by UpdateList.
//
// Rows are addressed by their position (constant time); the caller's key
// is the stable handle of a row (the current-play row is held by key).
// Sorting takes O(n log n) and keeps rows with equal keys in their order.
//
// Messages posted to the parent: 38024 button, 38025 double click, 38026
// check box, 38027 image, 38028 row click (first), 38044 Delete key, 38054
// right press (x, y); to the drop windows' parents: 38035 (tree item) and
// 38036 (layout).
//
// Threads: the list's own thread. The two drop windows are shared by every
// skinned list of the process (the last SetDropTargetWnd wins).
#pragma once
#include <map>
#include <vector>
#include "QMZ_Controls/QMZ_Bitmap.h"
#include "QMZ_Controls/QMZ_ListCtrl.h"
#include "QMZ_Controls/QMZ_Skin_HeaderCtrl.h"
#include "QMZ_Controls/QMZ_Skin_ScrollBar.h"
#include "plat/framework.h"

namespace QMZ::Controls {

enum QMZC_SKINLIST_TYPE {
  QMZC_SKINLIST_PLAYLIST = 0,
  QMZC_SKINLIST_DEVICE = 1,
  QMZC_SKINLIST_MS_ALBUM = 2,
  QMZC_SKINLIST_MS_SONGS = 3,
  QMZC_SKINLIST_MS_BASKETSONGS = 4,
  QMZC_SKINLIST_MS_FAVORATESONGS = 5,
  QMZC_SKINLIST_MS_CHARGEDSONGS = 6,
  QMZC_SKINLIST_MS_DOWNLOADING = 7,
  QMZC_SKINLIST_NONE = 8,
};

// Column types 1 to 22 (14 and 15 have no entry).
using QMZC_SKINLIST_COLUMNTYPE = int;

enum QMZ_SKINLIST_CELLTYPE {
  SKINLIST_CELL_NONE = -1,
  SKINLIST_CELL_NUMBER = 0,
  SKINLIST_CELL_TEXT = 1,
  SKINLIST_CELL_TEXT_BTN = 2,
  SKINLIST_CELL_TEXT_DOUBLE_BTN = 3,
  SKINLIST_CELL_IMAGE = 4,
  SKINLIST_CELL_IMAGE_NUM = 5,
  SKINLIST_CELL_IMAGE_TEXT = 6,
  SKINLIST_CELL_DOUBLE_IMAGE = 7,
  SKINLIST_CELL_CHECKBOX = 8,
  SKINLIST_CELL_NUMCHECKBOX = 9,
  SKINLIST_CELL_BUTTON = 10,
};

enum QMZ_SKINLIST_BTNSTATUS {
  SKINLIST_BTN_NORMAL = 0,
  SKINLIST_BTN_HOVER = 1,
  SKINLIST_BTN_PRESSED = 2,
  SKINLIST_BTN_ON = 3,
  SKINLIST_BTN_DISABLED = 4,
};

// One entry of the column-type table (copyable; a default item has width
// 0, cell type -1, no title and no images).
class QMZ_Skin_ListCtrl_ColumnItem {
 public:
  struct Image {
    UINT id = 0;
    int frames = 0;
  };
  int width = 0;
  QMZ_SKINLIST_CELLTYPE type = SKINLIST_CELL_NONE;
  CString title;
  std::vector<Image> images;
};

// Rows are the library's row records (_ITEM_FIELD of QMZ_ListCtrl.h) with
// the cell values of QMZ_ListCtrl.h; a button cell (10 here) is stored as
// that list's CELLTYPE_BUTTON.
class QMZ_Skin_ListCtrl : public CListCtrl {
  DECLARE_DYNAMIC(QMZ_Skin_ListCtrl)

 public:
  static constexpr COLORREF c_clrTransparent = 0xFF00FF;
  static constexpr COLORREF c_clrTextTitle = 0x666666;
  static constexpr COLORREF c_clrTextHighlight = 0xFFFFFF;
  static constexpr COLORREF c_clrText = 0;
  static constexpr COLORREF c_clrOdd = 0xF7F7F7;
  static constexpr COLORREF c_clrEven = 0xFFFFFF;
  static constexpr COLORREF c_clrSelect = 0xB79076;

  QMZ_Skin_ListCtrl();
  ~QMZ_Skin_ListCtrl() override;
  QMZ_Skin_ListCtrl(const QMZ_Skin_ListCtrl&) = delete;
  QMZ_Skin_ListCtrl& operator=(const QMZ_Skin_ListCtrl&) = delete;

  // ---- layouts and columns ----
  // E_NOINTERFACE (nothing changed) above 7, else the layout's builder.
  long Init_SkinListType(QMZC_SKINLIST_TYPE type);
  long Init_PlayListCtrl();
  long Init_DeviceListCtrl();
  long Init_MS_AlbumListCtrl();
  long Init_MS_SongsListCtrl();
  long Init_MS_BasketSongsListCtrl();
  long Init_MS_FavorateSongsListCtrl();
  long Init_MS_ChargedSongsListCtrl();
  long Init_MS_DownloadingListCtrl();
  void InitFieldColType();
  // The item of the column at a position of the current layout (a default
  // item for a type without entry); std::out_of_range outside the layout.
  QMZ_Skin_ListCtrl_ColumnItem GetColumnItem(int column) const;
  int GetColIndexFromColType(QMZC_SKINLIST_COLUMNTYPE type) const;
  // std::out_of_range outside the layout.
  QMZC_SKINLIST_COLUMNTYPE GetColTypeFromColIndex(int column) const;
  QMZC_SKINLIST_TYPE GetSkinListType() const { return m_nSkinListType; }
  int GetColumnCount() const { return m_nFieldCount; }
  int CreateField(int count);
  int AddFieldAttr(int column, QMZ_SKINLIST_CELLTYPE type, UINT* ids, int count);
  int AddFieldAttr(int column, QMZ_Skin_ListCtrl_ColumnItem item);
  int SetFieldTextAlign(int column, TEXT_ALIGN align);
  void SetCellImageCount(int column, int count1, int count2);
  const _FIELD_ATTR* GetFieldAttr(int column) const;

  // ---- rows and cells ----
  void InsertField(UINT key);
  void CreateField_Blank(_ITEM_FIELD* field);
  void DeleteField(_ITEM_FIELD* field);
  int DeleteItem(int row);
  void DeleteAllItem();
  void DeleteAllItem_Ctrl();
  _ITEM_FIELD* GetItemField(UINT row) const;
  int GetRowCount() const { return static_cast<int>(m_listItems.GetCount()); }
  CPtrList* GetFieldList() { return &m_listItems; }
  int SetFieldKey(int row, UINT key);
  UINT GetFieldKey(int row) const;
  int FindRowFromFieldKey(UINT key) const;
  int GetCell(int row, int column) const;
  // Stores by the given type, which must be the cell's own (another type
  // changes nothing and is logged).
  void SetCell(int row, int column, QMZ_SKINLIST_CELLTYPE type, void* value, UINT extra);
  CString GetCellText(int row, int column) const;
  STATUS_IMAGE GetCellImageStatus(int row, int column) const;
  int SetCellImageStatus(int row, int column, STATUS_IMAGE state);
  int GetCurPlayIndex() const { return FindRowFromFieldKey(m_nCurPlayKey); }
  UINT GetCurPlayKey() const { return m_nCurPlayKey; }
  QMZ_SKINLIST_BTNSTATUS GetCellBtnStatus(int row, int column) const;
  int SetCellBtnStatus(int row, int column, QMZ_SKINLIST_BTNSTATUS state);
  int GetDoubleBtnClick_Index() const { return m_nDoubleBtnClickIndex; }
  int GetSelectedItem() const { return m_nSelectedItem; }
  void SetSelectedItem(int row);
  UINT GetSelectItemCnt() const;
  int GetItemSelected(UINT row) const;
  long UpdateList(int row);
  long RedrawVisibleItems();
  long RedrawLBtnDownItem(int row, UINT flags);
  long UpdateBtnState();
  int GetLogicalIndex(int) const { return -1; }

  // ---- sorting ----
  // Sorts the rows by the column in the current direction (ascending 1,
  // descending 2); 0 without change for number and check-box columns.
  int SortList(CPtrList* rows, UINT column, QMZ_SKINLIST_CELLTYPE type);
  // Moves the rows whose text in the column holds text (case-blind) to the
  // front in their order, renumbers, and selects as many rows from the top
  // as were selected; 1.
  int SortSelectList(CPtrList* rows, UINT column, CString text);
  // A column click's sort: the new direction, SortList, renumbering and
  // the selection moved with its rows; 1 when rows were sorted.
  int SortByColumn(int column);
  int GetSortColumn() const { return m_nSortColumn; }
  int GetSortDirection() const { return m_nSortDirection; }

  // ---- scroll bars and look ----
  // Makes the two bars beside the list (call once the list and its parent
  // exist) and hides the list view's own bars.
  void Init();
  void SetScrollBarSize(CRect rc, int width, int height);
  // 0: ranges and positions from the list view's own bars; 1: ranges; 2: positions.
  void UpdateScrollBarPosition(int mode);
  void HideScrollBars(int bars) { m_nHideScrollBar = bars; }
  void GetScrollBarSize(int& width, int& height) const {
    width = m_nScrollBarWidth;
    height = m_nScrollBarHeight;
  }
  long EnableService(bool enable);
  QMZ_Skin_ScrollBar& GetHorzBar() { return m_sbHorz; }
  QMZ_Skin_ScrollBar& GetVertBar() { return m_sbVert; }
  QMZ_Skin_HeaderCtrl& GetSkinHeader() { return m_ctrlHeader; }

  // ---- drawing ----
  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  void DrawItem(CDC* dc, LPDRAWITEMSTRUCT dis);
  void DrawSelectItem(int row, int selected, CDC* dc);
  void DrawFill(CDC* dc);
  long SetItemTextColor(int row, int column, CDC* dc);
  void DrawNum(int row, int column, int number, CDC* dc);
  void DrawTextA(int row, int column, CString& text, CDC* dc);
  void DrawTextBtn(int row, int column, _CELL_TEXT_BTN* v, CDC* dc);
  void DrawTextDoubleBtn(int row, int column, _CELL_TEXT_DOUBLE_BTN* v, CDC* dc);
  void DrawImage(int row, int column, _CELL_IMAGE* v, CDC* dc);
  void DrawImageNum(int row, int column, _CELL_IMAGE_NUM* v, CDC* dc);
  void DrawImageText(int row, int column, _CELL_IMAGE_TEXT* v, CDC* dc);
  void DrawDoubleImage(int row, int column, _CELL_DOUBLE_IMAGE* v, CDC* dc);
  void DrawCheckBox(int row, int column, _CELL_CHECKBOX* v, CDC* dc);
  void DrawNumCheckBox(int row, int column, _CELL_NUMCHECKBOX* v, CDC* dc);
  void DrawBtn(int row, int column, _CELL_BUTTON* v, CDC* dc);
  afx_msg void MeasureItem(LPMEASUREITEMSTRUCT mis);

  // ---- clicks ----
  // Flips the check box of the cell under the point; 1 with the new flag.
  int HitTest_CheckBox(const POINT& p, int& checked);
  // A button or image of the cell under the point (buttons toggle); 1 on a hit.
  int HitTest_Button(const POINT& p);

  // ---- drag and drop ----
  static void SetDropTargetWnd(HWND tree, HWND device);
  static HWND GetDropTreeWnd() { return m_hDropTreeWnd; }
  static HWND GetDropDeviceWnd() { return m_hDropDeviceWnd; }
  void SelectDropTarget(int row, int skip_row);
  // A blank drag image the size of the selected rows' labels (owned by the
  // caller); hotspot gets the cursor relative to its corner. Null when it
  // cannot be made.
  CImageList* CreateDragImageEx(POINT* hotspot);
  int GetDragItemCount() const { return static_cast<int>(m_arrDragItems.GetSize()); }
  int GetDragItemIndex(int i) const {
    return i >= 0 && i < m_arrDragItems.GetSize() ? m_arrDragItems[i] : -1;
  }
  bool IsDragging() const { return m_bDragging; }
  HTREEITEM GetDropHoverTreeItem() const { return m_hDropHoverTreeItem; }
  int GetDropHoverRow() const { return m_nDropHoverRow; }

 protected:
  void PreSubclassWindow() override;
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnNMClick(NMHDR* nm, LRESULT* result);
  afx_msg void OnNMDblclk(NMHDR* nm, LRESULT* result);
  afx_msg void OnLvnColumnclick(NMHDR* nm, LRESULT* result);
  afx_msg void OnLvnBegindrag(NMHDR* nm, LRESULT* result);
  afx_msg void OnLButtonDown(UINT flags, CPoint p);
  afx_msg void OnLButtonUp(UINT flags, CPoint p);
  afx_msg void OnRButtonDown(UINT flags, CPoint p);
  afx_msg void OnMouseMove(UINT flags, CPoint p);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint p);
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnNcCalcSize(BOOL calc, NCCALCSIZE_PARAMS* params);
  afx_msg void OnNcPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg HBRUSH CtlColor(CDC* dc, UINT ctl);
  DECLARE_MESSAGE_MAP()

  void Post(UINT msg, WPARAM wp, LPARAM lp);
  // Writes 1..n into column 0's number (number and number-check cells).
  void Renumber();
  long BuildLayout(QMZC_SKINLIST_TYPE type);
  void FreeFieldAttrs();
  void FreeRows();
  _CELL* CellAt(int row, int column) const;
  QMZ_SKINLIST_CELLTYPE ColumnCellType(int column) const;
  CRect LabelRect(int row, int column) const;
  bool RowSelected(int row) const;
  // The column type and item that drawing uses: 0 and a default item for a
  // column outside the layout (drawing never throws).
  QMZC_SKINLIST_COLUMNTYPE DrawnType(int column) const;
  QMZ_Skin_ListCtrl_ColumnItem DrawnItem(int column) const;
  void PlaceBars(bool create);
  long RedrawVisibleRange();

  CPtrList m_listItems{10};
  _FIELD_ATTR* m_pFieldAttr = nullptr;
  int m_nFieldCount = 0;
  QMZ_Skin_HeaderCtrl m_ctrlHeader;
  QMZ_Skin_ScrollBar m_sbHorz;
  QMZ_Skin_ScrollBar m_sbVert;
  int m_nScrollBarWidth = 0;
  int m_nScrollBarHeight = 0;
  int m_nHideScrollBar = -1;
  QMZC_SKINLIST_TYPE m_nSkinListType = QMZC_SKINLIST_NONE;
  std::map<QMZC_SKINLIST_COLUMNTYPE, QMZ_Skin_ListCtrl_ColumnItem> m_mapColumnItem;
  std::vector<QMZC_SKINLIST_COLUMNTYPE> m_vecColumnTypes[8];
  int m_nSortColumn = -1;
  int m_nSortDirection = 0;
  UINT m_nCurPlayKey = static_cast<UINT>(-1);
  int m_nDoubleBtnClickIndex = -1;
  int m_nSelectedItem = 0;
  bool m_bLButtonDown = false;
  bool m_bDragging = false;
  CArray<int, int> m_arrDragItems;
  HWND m_hDropHoverWnd = nullptr;
  HTREEITEM m_hDropHoverTreeItem = nullptr;
  int m_nDropHoverRow = -1;
  // While a row draws: its index, selection and bounds.
  int m_nDrawRow = -1;
  bool m_bDrawSelected = false;
  CRect m_rcDrawBounds;

  static HWND m_hDropTreeWnd;
  static HWND m_hDropDeviceWnd;
};

}  // namespace QMZ::Controls
