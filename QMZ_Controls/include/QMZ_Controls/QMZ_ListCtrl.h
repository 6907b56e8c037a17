// The suite's report list: an owner-data, owner-drawn list view whose rows
// live here as records of typed cells. Every column has a column type (its
// title, widths, cell type and image strips); a layout says which column
// types a list shows, in which order.
//
// The caller creates the window (WS_CHILD | WS_VISIBLE | LVS_REPORT |
// LVS_OWNERDRAWFIXED | LVS_ALIGNLEFT | LVS_OWNERDATA), calls Init_ListType
// once, inserts the header columns itself from GetColumnItem, adds rows with
// InsertField, fills them with SetCell and redraws with UpdateList.
//
// Rows are addressed by their position; the caller's key is the stable
// handle of a row (the current-play row is held by key and survives sorts).
// Row access by position takes constant time (the row list is indexed);
// sorting takes O(n log n) and keeps rows with equal keys in their order.
//
// Threads: the list's own thread.
#pragma once
#include <cstdint>
#include <map>
#include <vector>
#include "QMZ_Controls/QMZ_Bitmap.h"
#include "QMZ_Controls/QMZ_HeaderCtrl.h"
#include "QMZ_Controls/QMZ_ScrollBarT.h"
#include "plat/framework.h"

namespace QMZ::Controls {

// The layouts (QMZ_LIST_TYPE_NONE: a list before Init_ListType).
enum QMZ_LIST_TYPE {
  QMZ_LIST_LIBRARY = 0,
  QMZ_LIST_DEVICE = 1,
  QMZ_LIST_LYRICS_SEARCH = 2,
  QMZ_LIST_REPORT = 3,
  QMZ_LIST_MS_ALBUM = 4,
  QMZ_LIST_MS_SONGS = 5,
  QMZ_LIST_MS_BASKETSONGS = 6,
  QMZ_LIST_MS_FAVORATESONGS = 7,
  QMZ_LIST_MS_CHARGEDSONGS = 8,
  QMZ_LIST_MS_DOWNLOADING = 9,
  QMZ_LIST_LS_LECTLIST1 = 10,
  QMZ_LIST_LS_LECTLIST2 = 11,
  QMZ_LIST_LS_LECTURE = 12,
  QMZ_LIST_LS_DOWNLOADING = 13,
  QMZ_LIST_TYPE_NONE = 14,
};
constexpr int QMZ_LIST_TYPE_COUNT = 14;

// Column types 1 to 43 (the table in QMZ_ListCtrl_model.cpp).
using QMZ_LIST_COLUMNTYPE = int;
constexpr int QMZ_LIST_COLUMNTYPE_COUNT = 43;

enum _CELLTYPE {
  CELLTYPE_NONE = -1,
  CELLTYPE_NUMBER = 0,
  CELLTYPE_TEXT = 1,
  CELLTYPE_TEXT_BTN = 2,
  CELLTYPE_TEXT_DOUBLE_BTN = 3,
  CELLTYPE_IMAGE = 4,
  CELLTYPE_IMAGE_NUM = 5,
  CELLTYPE_IMAGE_TEXT = 6,
  CELLTYPE_DOUBLE_IMAGE = 7,
  CELLTYPE_CHECKBOX = 8,
  CELLTYPE_NUMCHECKBOX = 9,
  CELLTYPE_CHECKBOXNUM = 10,
  CELLTYPE_BUTTON = 11,
};

// Index of an image in its strip; 2 marks the current-play row in the
// play-state column; STATUS_IMAGE_NONE means none.
using STATUS_IMAGE = int;
constexpr STATUS_IMAGE STATUS_IMAGE_NONE = 14;
constexpr STATUS_IMAGE STATUS_IMAGE_CURPLAY = 2;

enum QMZ_LIST_BTN_STATUS {
  QMZ_LIST_BTN_NORMAL = 0,
  QMZ_LIST_BTN_OVER = 1,
  QMZ_LIST_BTN_PRESSED = 2,
  QMZ_LIST_BTN_CHECKED = 3,
  QMZ_LIST_BTN_DISABLED = 4,
};

enum TEXT_ALIGN { TEXT_ALIGN_LEFT = 0, TEXT_ALIGN_CENTER = 1, TEXT_ALIGN_RIGHT = 2 };

enum _SORTTYPE { SORT_NONE = 0, SORT_ASCENDING = 1, SORT_DESCENDING = 2 };

// Cell values (rectangles in list client coordinates, written by the
// cell's renderer each time it draws).
struct _CELL_TEXT_BTN {
  CString text;
  int btn_status = 0;
  RECT rc_btn{};
};
struct _CELL_TEXT_DOUBLE_BTN {
  CString text;
  int btn1_status = 0;
  int btn2_status = 0;
  RECT rc_btn1{};
  RECT rc_btn2{};
};
struct _CELL_IMAGE {
  int status = -1;
  RECT rc_image{};
};
struct _CELL_IMAGE_NUM {
  int number = 0;
  int marker = 0;
};
struct _CELL_IMAGE_TEXT {
  CString text;
  int status = 0;
};
struct _CELL_DOUBLE_IMAGE {
  int status1 = -1;
  int status2 = -1;
  RECT rc_image1{};
  RECT rc_image2{};
};
struct _CELL_CHECKBOX {
  int check = 0;
  RECT rc_box{};
};
struct _CELL_NUMCHECKBOX {
  int number = -1;
  int check = 0;
  RECT rc_box{};
};
using _CELL_CHECKBOXNUM = _CELL_NUMCHECKBOX;
struct _CELL_BUTTON {
  int btn_status = 0;
  RECT rc_btn{};
};

// One cell: its type and its value (null for a type outside 0 to 11).
struct _CELL {
  _CELLTYPE type = CELLTYPE_NONE;
  void* value = nullptr;
};

// One row.
struct _ITEM_FIELD {
  UINT key = 0;
  int enabled = 1;
  _CELL* cells = nullptr;
  int cell_count = 0;
};

// One column of the current layout.
struct _FIELD_ATTR {
  _CELLTYPE type = CELLTYPE_NONE;
  std::vector<QMZ_Bitmap*> bitmaps;  // owned
  int image_count1 = 5;
  int image_count2 = 5;
  TEXT_ALIGN align = TEXT_ALIGN_LEFT;
};

class QMZ_ListCtrl : public QMZ_ScrollBarT<CListCtrl> {
  DECLARE_DYNAMIC(QMZ_ListCtrl)

 public:
  // One entry of the column-type table.
  class QMZ_ListCtrl_ColumnItem {
   public:
    struct Strip {
      UINT id = 0;
      int count = 0;
    };
    int width = 0;
    int min_width = 0;
    _CELLTYPE type = CELLTYPE_NONE;
    CString title;
    std::vector<Strip> images;
  };

  static constexpr COLORREF c_clrText = 0x000000;
  static constexpr COLORREF c_clrTextTitle = 0x666666;
  static constexpr COLORREF c_clrTextHighlight = 0xFFFFFF;
  static constexpr COLORREF c_clrTextDisabled = 0x99A8AC;
  static constexpr COLORREF c_clrTransparent = 0xFF00FF;

  QMZ_ListCtrl();
  ~QMZ_ListCtrl() override;
  QMZ_ListCtrl(const QMZ_ListCtrl&) = delete;
  QMZ_ListCtrl& operator=(const QMZ_ListCtrl&) = delete;

  // ---- layouts ----
  void InitFieldColType();
  // Stores the layout and runs its builder (arg goes to Init_Library only);
  // E_NOINTERFACE for a value outside 0 to 13.
  long Init_ListType(QMZ_LIST_TYPE type, int arg = 0);
  // Layout 0; without the lyrics column (18) when arg is not 0.
  long Init_Library(int arg);
  long Init_Device();
  long Init_Lyrics_Search();
  long Init_Report();
  long Init_MS_Album();
  long Init_MS_Songs();
  long Init_MS_BasketSongs();
  long Init_MS_FavorateSongs();
  long Init_MS_ChargedSongs();
  long Init_MS_Downloading();
  long Init_LS_LectList1();
  long Init_LS_LectList2();
  long Init_LS_Lecture();
  long Init_LS_Downloading();
  QMZ_LIST_TYPE GetListType() const { return m_nListType; }
  int GetColumnItemCount() const { return m_nFieldCount; }
  int GetColIndexFromColType(QMZ_LIST_COLUMNTYPE type) const;
  // The column type at index; 0 for a negative index. An index past the
  // layout's columns throws std::out_of_range.
  QMZ_LIST_COLUMNTYPE GetColTypeFromColIndex(int index) const;
  // A copy of the table entry of the column at index; std::out_of_range for
  // an index outside the layout's columns.
  QMZ_ListCtrl_ColumnItem GetColumnItem(int index) const;
  int CreateField(int count);
  int AddFieldAttr(int column, _CELLTYPE type, UINT* ids, int n);
  int AddFieldAttr(int column, const QMZ_ListCtrl_ColumnItem& item);
  int SetFieldTextAlign(int column, TEXT_ALIGN align);
  void SetCellImageCount(int column, int count1, int count2);
  const _FIELD_ATTR* GetFieldAttr(int column) const;

  // ---- rows ----
  void InsertField(UINT key);
  void CreateField_Blank(_ITEM_FIELD* field);
  void DeleteField(_ITEM_FIELD* field);
  int DeleteItem(int row);
  void DeleteAllItem();
  void DeleteAllItem_Ctrl();
  _ITEM_FIELD* GetItemField(UINT row) const;
  int FindRowFromField(_ITEM_FIELD* field) const;
  int FindRowFromFieldKey(UINT key) const;
  int SetFieldKey(int row, UINT key);
  UINT GetFieldKey(int row) const;
  int SetEnableField(int row, int enabled);
  int IsEnableField(int row) const;
  long UpdateList(int row);
  int GetRowCount() const { return static_cast<int>(m_listField.GetCount()); }
  // The rows in display order (for SortList and SortSelectList).
  CPtrList* GetFieldList() { return &m_listField; }

  // ---- cells ----
  // Writes the cell's value; the type must be the cell's own (another type
  // changes nothing and is logged).
  void SetCell(int row, int column, _CELLTYPE type, void* data, UINT extra);
  int GetCell(int row, int column) const;
  CString GetCellText(int row, int column) const;
  STATUS_IMAGE GetCellImageStatus(int row, int column) const;
  int SetCellImageStatus(int row, int column, STATUS_IMAGE status);
  QMZ_LIST_BTN_STATUS GetCellBtnStatus(int row, int column) const;
  int SetCellBtnStatus(int row, int column, QMZ_LIST_BTN_STATUS status);
  // The cell record, null without one.
  _CELL* GetCellPtr(int row, int column) const;

  // ---- sorting and the current-play row ----
  // Sorts the row records by the column in the current direction; 1, or 0
  // without change for number and check-box columns and unknown types.
  int SortList(CPtrList* rows, UINT column, _CELLTYPE type);
  // Moves the rows whose text in the column contains text (case-blind) to
  // the front, keeping their order; renumbers and makes them the selection
  // as described in the .cpp; 1.
  int SortSelectList(CPtrList* rows, UINT column, CString text);
  // A column click's sort: new direction, SortList, renumbering and the
  // selection moved with its rows. 1 when rows moved.
  int SortByColumn(int column);
  int GetCurPlayIndex() const { return FindRowFromFieldKey(m_nCurPlayKey); }
  UINT GetCurPlayKey() const { return m_nCurPlayKey; }
  int GetSortType() const { return m_nSortType; }
  int GetSortColumn() const { return m_nSortColumn; }
  void SetSortType(int type) { m_nSortType = type; }

  // The sort key of a text: the leading decimal number (with its fraction)
  // times the unit (KB, MB, GB, case-blind), truncated to an integer; 0
  // for a text that does not start with a number.
  static std::int64_t TextSortValue(const char* text);
  // The user's locale's case-blind comparison: <0, 0, >0.
  static int CompareTextNoCase(const char* a, const char* b);

  // ---- the header ----
  // Takes effect when the window is made: set it before Create.
  long SetHeaderInfo(const QMZ_HeaderCtrl::_HEADERINFO& info) {
    m_HeaderInfo = info;
    return 0;
  }
  // Binds the skinned header to the list view's header window (at creation).
  long Init_HeaderCtrl();
  // The sort arrow of one column (1 up, 2 down, other: none); E_FAIL without a header.
  long SetSortIcon(UINT column, int type);
  // No arrows, the header's check box cleared.
  long ResetState();
  QMZ_HeaderCtrl& GetSkinHeader() { return m_Header; }
  // Selects (or deselects) every row.
  void SelectAll(bool select);

  // ---- clicks ----
  // Toggles the check word of a check-box cell under the point; 1 with the new state.
  int HitTest_CheckBox(const POINT& p, int row, int column, int& state);
  // A button or image of the cell under the point (buttons toggle); 1 on a hit.
  int HitTest_Button(const POINT& p, int row, int column);
  int GetDoubleBtnClick_Index() const { return m_nDblClickIndex; }
  void SetSelectedItem(int row, bool select);
  // Ticks the header's box and selects every row (nothing when it is ticked).
  void SetSelectAll();
  int GetSelectedItem();
  UINT GetSelectItemCnt() const { return m_hWnd ? GetSelectedCount() : 0; }
  int GetItemSelected(UINT row) const {
    return m_hWnd && (GetItemState(static_cast<int>(row), LVIS_SELECTED) & LVIS_SELECTED) ? 1 : 0;
  }
  long EnableService(bool enable) {
    if (m_hWnd) EnableWindow(enable);
    return 0;
  }
  int GetHoverRow() const { return m_nHoverRow; }
  int GetHoverColumn() const { return m_nHoverColumn; }

  // ---- dragging rows ----
  // The windows that take dropped rows, shared by every list of the
  // process: the playlist tree and a device window (a drop anywhere on it),
  // or the playlist tree, a device folder tree and a device file list.
  static void SetDropTargetWnd(HWND tree, HWND device);
  static void SetDropTargetWnd(HWND tree, HWND dir_tree, HWND file_list);
  // The rows being (or last) dragged, ascending; -1 outside them.
  int GetDragItemCount() const { return static_cast<int>(m_arrDragItems.GetSize()); }
  int GetDragItemIndex(int i) const { return i >= 0 && i < m_arrDragItems.GetSize() ? m_arrDragItems[i] : -1; }
  bool IsDragging() const { return m_bDragging; }
  HTREEITEM GetDropTreeItem() const { return m_hDropTreeItem; }
  // Gives target the drop highlight and takes it from every other row but
  // skip, then refreshes the bars and redraws.
  void SelectDropTarget(int target, int skip);
  // A blank drag image as large as the selected rows' first-column labels
  // (the caller owns it); hot gets the cursor relative to its corner. Null
  // without a selection or when it cannot be made.
  CImageList* CreateDragImageEx(POINT* hot);

  // ---- drawing ----
  // Draws the row the request names (its background, then each cell).
  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  void DrawItem(CDC* dc, LPDRAWITEMSTRUCT dis);
  // The row's background: 8601 for even rows, 8600 for odd ones across the
  // client width, 8602 over the bounds of a selected row.
  void DrawSelectItem(int row, int selected, CDC* dc);
  // Rows are 20 pixels high.
  afx_msg void MeasureItem(LPMEASUREITEMSTRUCT mis);
  // Fetches the four skin colours 8600-8603 through the skin loader; 0.
  long Init_Colors();
  // Colours, the bars' skin, then every column's bitmaps again; 0.
  long Reload() override;
  long UpdateBtnState();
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
  void DrawCheckBoxNum(int row, int column, _CELL_CHECKBOXNUM* v, CDC* dc);
  void DrawBtn(int row, int column, _CELL_BUTTON* v, CDC* dc);
  // Fills every odd visible row with 0xF7F7F7 (the list itself never does).
  void DrawFill(CDC* dc);
  // The row's bounds widened to the client width; 0 without them.
  int GetItemEntireRect(int row, RECT* out);
  COLORREF GetRowColor(int which) const { return which == 0 ? m_clrEven : which == 1 ? m_clrOdd : m_clrSelect; }

 protected:
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnLButtonDown(UINT flags, CPoint p);
  afx_msg void OnLButtonUp(UINT flags, CPoint p);
  afx_msg void OnRButtonDown(UINT flags, CPoint p);
  afx_msg LRESULT OnNcHitTest(CPoint p);
  afx_msg void OnNMClick(NMHDR* nm, LRESULT* result);
  afx_msg void OnNMDblclk(NMHDR* nm, LRESULT* result);
  void Post(UINT msg, WPARAM wp, LPARAM lp);
  afx_msg void OnLvnColumnclick(NMHDR* nm, LRESULT* result);
  afx_msg void OnLvnBegindrag(NMHDR* nm, LRESULT* result);
  afx_msg void OnMouseMove(UINT flags, CPoint p);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  DECLARE_MESSAGE_MAP()

  // The end of a drag at a client point: what is posted to whom.
  void Drop(CPoint p);

  // The first word of a row's column-0 cell becomes its position + 1 when
  // the layout's first column holds a number.
  void Renumber();
  long BuildLayout(QMZ_LIST_TYPE type, const std::vector<QMZ_LIST_COLUMNTYPE>& columns);
  void FreeFieldAttrs();
  long SetItemTextColor(int row, int column, CDC* dc);
  bool RowSelected(int row) const;
  CRect LabelRect(int row, int column) const;
  // The table entry of a column of the current layout (no copy).
  const QMZ_ListCtrl_ColumnItem& ColumnEntry(int column) const;
  // Column changes (widths, order, insertion, the header's notices) drop
  // the cached column rectangles.
  LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp) override;

  // While a row draws: its index, selection and bounds, and the label
  // rectangles of the columns relative to the row's bounds (kept between
  // rows while the columns stay as they are).
  struct DrawCache {
    int row = -1;
    bool selected = false;
    CRect bounds;
    bool columns_valid = false;
    int width = -1;
    std::vector<CRect> labels;
  };
  DrawCache m_draw;

 private:
  QMZ_LIST_BTN_STATUS GetButtonStatus(CRect button, int toggled, int disabled);

 protected:

  int m_nSortType = SORT_NONE;
  int m_nSortColumn = -1;
  CPtrList m_listField{10};
  int m_nLastClickRow = 0;
  _FIELD_ATTR* m_pFieldAttr = nullptr;
  int m_nFieldCount = 0;
  int m_nDblClickIndex = -1;
  QMZ_LIST_TYPE m_nListType = QMZ_LIST_TYPE_NONE;
  std::map<QMZ_LIST_COLUMNTYPE, QMZ_ListCtrl_ColumnItem> m_mapColType;
  std::vector<QMZ_LIST_COLUMNTYPE> m_vecLayout[QMZ_LIST_TYPE_COUNT];
  bool m_bLButtonDown = false;
  UINT m_nCurPlayKey = static_cast<UINT>(-1);
  int m_nHoverRow = 0;
  int m_nHoverColumn = 0;
  COLORREF m_clrOdd = 0;
  COLORREF m_clrEven = 0;
  COLORREF m_clrSelect = 0;
  COLORREF m_clrOther = 0;
  QMZ_HeaderCtrl m_Header;
  QMZ_HeaderCtrl::_HEADERINFO m_HeaderInfo;
  // Dragging: the rows, whether a drag is on, the window, tree item (and
  // its tree) and row last under the cursor.
  CArray<int, int> m_arrDragItems;
  bool m_bDragging = false;
  HWND m_hDragOverWnd = nullptr;
  HTREEITEM m_hDropTreeItem = nullptr;
  HWND m_hDropTreeItemOwner = nullptr;
  int m_nDropRow = -1;
  static HWND m_hDropTreeWnd;
  static HWND m_hDropDeviceWnd;
  static HWND m_hDropDeviceDirList;
  static HWND m_hDropDeviceFileList;
};

}  // namespace QMZ::Controls
