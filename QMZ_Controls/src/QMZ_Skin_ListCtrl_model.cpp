// The skinned report list's model: its column-type table, its eight
// layouts, rows, cells and sorting.
#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_Controls/QMZ_Skin_ListCtrl.h"
#include "list_common.h"
#include "plat/debug.h"

namespace QMZ::Controls {

using namespace list_detail;

namespace {

using Item = QMZ_Skin_ListCtrl_ColumnItem;

// One row of the column-type table: a title id of 0 takes the literal.
struct TypeRow {
  int type, width;
  QMZ_SKINLIST_CELLTYPE cell;
  UINT title_id;
  const char* literal;
  // Each image pairs a bitmap's resource id with its number of frames, by which StripsOf() divides
  // the bitmap's width. A wrong count cuts the frames in the wrong places.
  std::vector<Item::Image> images;
};

const std::vector<TypeRow>& TypeTable() {
  static const std::vector<TypeRow> rows = {
      {1, 45, SKINLIST_CELL_NUMCHECKBOX, 0, "No.", {{21322, 2}}},
      // The play-state strip is the one the other report list draws: 14 frames.
      {2, 40, SKINLIST_CELL_IMAGE, 1252, nullptr, {{21323, 14}}},
      {3, 50, SKINLIST_CELL_DOUBLE_IMAGE, 1252, nullptr, {{21323, 14}, {21325, 2}}},
      {4, 50, SKINLIST_CELL_IMAGE_NUM, 1253, nullptr, {{21324, 4}}},
      {5, 210, SKINLIST_CELL_TEXT, 1254, nullptr, {}},
      {6, 95, SKINLIST_CELL_TEXT_BTN, 1255, nullptr, {{21317, 5}}},
      {7, 95, SKINLIST_CELL_TEXT, 1255, nullptr, {}},
      {8, 55, SKINLIST_CELL_TEXT_BTN, 1256, nullptr, {{21313, 5}}},
      {9, 145, SKINLIST_CELL_TEXT_BTN, 1257, nullptr, {{21317, 5}}},
      {10, 145, SKINLIST_CELL_TEXT, 1257, nullptr, {}},
      {11, 90, SKINLIST_CELL_TEXT_BTN, 1258, nullptr, {{21317, 5}}},
      {12, 90, SKINLIST_CELL_TEXT, 1258, nullptr, {}},
      {13, 60, SKINLIST_CELL_TEXT, 1259, nullptr, {}},
      {16, 35, SKINLIST_CELL_TEXT, 1260, nullptr, {}},
      {17, 98, SKINLIST_CELL_IMAGE_TEXT, 1254, nullptr, {{21621, 4}}},
      {18, 50, SKINLIST_CELL_TEXT, 1262, nullptr, {}},
      {19, 42, SKINLIST_CELL_TEXT, 0, "Date", {}},
      {20, 150, SKINLIST_CELL_TEXT, 1261, nullptr, {}},
      {21, 80, SKINLIST_CELL_TEXT, 1262, nullptr, {}},
      {22, 80, SKINLIST_CELL_TEXT, 1263, nullptr, {}},
  };
  return rows;
}

// The index is the number of the QMZC_SKINLIST_TYPE value, so the order of the lists must follow
// that enumeration. There is no range check here; Init_SkinListType() and the Init_ methods pass
// named values.
const std::vector<QMZC_SKINLIST_COLUMNTYPE>& LayoutColumns(int layout) {
  static const std::vector<QMZC_SKINLIST_COLUMNTYPE> layouts[8] = {
      {1, 3, 5, 7, 10, 12, 13, 16},
      {17, 18, 19},
      {1, 2, 5, 6, 8, 11, 13, 14},
      {1, 2, 5, 6, 8, 9, 11, 13, 14},
      {1, 2, 5, 6, 8, 9, 11, 13, 14},
      {1, 2, 4, 5, 6, 8, 9, 11, 13, 14},
      {1, 2, 5, 6, 8, 9, 11, 13, 14},
      {20, 21, 22},
  };
  return layouts[layout];
}

// This list's cell types are the library's, but for the button (10 here).
_CELLTYPE Stored(QMZ_SKINLIST_CELLTYPE t) {
  // The button is tested first because its number differs between the two enumerations. The other
  // types share their numbers and are cast, and anything outside the range becomes CELLTYPE_NONE.
  if (t == SKINLIST_CELL_BUTTON) return CELLTYPE_BUTTON;
  return t >= SKINLIST_CELL_NUMBER && t <= SKINLIST_CELL_NUMCHECKBOX ? static_cast<_CELLTYPE>(t) : CELLTYPE_NONE;
}

// The inverse of Stored(), with the same exception for the button.
QMZ_SKINLIST_CELLTYPE Given(_CELLTYPE t) {
  if (t == CELLTYPE_BUTTON) return SKINLIST_CELL_BUTTON;
  return t >= CELLTYPE_NUMBER && t <= CELLTYPE_NUMCHECKBOX ? static_cast<QMZ_SKINLIST_CELLTYPE>(t) : SKINLIST_CELL_NONE;
}

}  // namespace

// The drop windows are shared by the lists of this class: SetDropTargetWnd() on one list sets them
// for the others too.
HWND QMZ_Skin_ListCtrl::m_hDropTreeWnd = nullptr;
HWND QMZ_Skin_ListCtrl::m_hDropDeviceWnd = nullptr;

IMPLEMENT_DYNAMIC(QMZ_Skin_ListCtrl, CListCtrl)

QMZ_Skin_ListCtrl::QMZ_Skin_ListCtrl() {
  m_ctrlHeader.LoadNormalImages(21327, 21328, 21326);
  m_ctrlHeader.LoadUpDownImages(21310, 21309);
  InitFieldColType();
}

QMZ_Skin_ListCtrl::~QMZ_Skin_ListCtrl() {
  FreeRows();
  FreeFieldAttrs();
  // The bars are children of the parent, not of the list, so they would outlive the list and still
  // hold it as their message window.
  if (m_sbHorz.m_hWnd) m_sbHorz.DestroyWindow();
  if (m_sbVert.m_hWnd) m_sbVert.DestroyWindow();
}

void QMZ_Skin_ListCtrl::InitFieldColType() {
  // Starting from an empty map lets this be called again. The titles are read from the resources
  // here and stay as they are until the next call.
  m_mapColumnItem.clear();
  for (const TypeRow& r : TypeTable()) {
    Item item;
    item.width = r.width;
    item.type = r.cell;
    item.title = r.title_id ? CString(QMZ_MessageBox::QMZ_GetResString(r.title_id)) : CString(r.literal);
    item.images = r.images;
    m_mapColumnItem[r.type] = item;
  }
}

// ---- layouts ----

long QMZ_Skin_ListCtrl::Init_SkinListType(QMZC_SKINLIST_TYPE type) {
  switch (type) {
    case QMZC_SKINLIST_PLAYLIST: return Init_PlayListCtrl();
    case QMZC_SKINLIST_DEVICE: return Init_DeviceListCtrl();
    case QMZC_SKINLIST_MS_ALBUM: return Init_MS_AlbumListCtrl();
    case QMZC_SKINLIST_MS_SONGS: return Init_MS_SongsListCtrl();
    case QMZC_SKINLIST_MS_BASKETSONGS: return Init_MS_BasketSongsListCtrl();
    case QMZC_SKINLIST_MS_FAVORATESONGS: return Init_MS_FavorateSongsListCtrl();
    case QMZC_SKINLIST_MS_CHARGEDSONGS: return Init_MS_ChargedSongsListCtrl();
    case QMZC_SKINLIST_MS_DOWNLOADING: return Init_MS_DownloadingListCtrl();
    // A value outside the eight layouts builds nothing and leaves the present layout, with its
    // rows, in place.
    default: return E_NOINTERFACE;
  }
}

long QMZ_Skin_ListCtrl::Init_PlayListCtrl() { return BuildLayout(QMZC_SKINLIST_PLAYLIST); }
long QMZ_Skin_ListCtrl::Init_DeviceListCtrl() { return BuildLayout(QMZC_SKINLIST_DEVICE); }
long QMZ_Skin_ListCtrl::Init_MS_AlbumListCtrl() { return BuildLayout(QMZC_SKINLIST_MS_ALBUM); }
long QMZ_Skin_ListCtrl::Init_MS_SongsListCtrl() { return BuildLayout(QMZC_SKINLIST_MS_SONGS); }
long QMZ_Skin_ListCtrl::Init_MS_BasketSongsListCtrl() { return BuildLayout(QMZC_SKINLIST_MS_BASKETSONGS); }
long QMZ_Skin_ListCtrl::Init_MS_FavorateSongsListCtrl() { return BuildLayout(QMZC_SKINLIST_MS_FAVORATESONGS); }
long QMZ_Skin_ListCtrl::Init_MS_ChargedSongsListCtrl() { return BuildLayout(QMZC_SKINLIST_MS_CHARGEDSONGS); }
long QMZ_Skin_ListCtrl::Init_MS_DownloadingListCtrl() { return BuildLayout(QMZC_SKINLIST_MS_DOWNLOADING); }

// The layout's column list is replaced, not appended to, so building a
// layout again gives the same columns.
long QMZ_Skin_ListCtrl::BuildLayout(QMZC_SKINLIST_TYPE type) {
  m_nSkinListType = type;
  const auto& columns = LayoutColumns(type);
  m_vecColumnTypes[type] = columns;
  int n = static_cast<int>(columns.size());
  // The rows go before the columns are replaced. Their cells were made for the old columns, and
  // drawing and hit tests pair cell and column by index.
  DeleteAllItem_Ctrl();
  CreateField(n);
  for (int i = 0; i < n; ++i) {
    auto it = m_mapColumnItem.find(columns[static_cast<std::size_t>(i)]);
    // A type without an entry, such as 14, which has no row in TypeTable(), gets a default item.
    // The column is still set up, so column numbers stay in step with the layout.
    Item item = it != m_mapColumnItem.end() ? it->second : Item();
    AddFieldAttr(i, item);
    if (item.images.size() == 2) SetCellImageCount(i, item.images[0].frames, item.images[1].frames);
  }
  return 0;
}

// Finds the first column of that type, or -1 if the layout has none or no layout is set. In a
// layout starting 1, 3, 5, type 5 is column 2.
int QMZ_Skin_ListCtrl::GetColIndexFromColType(QMZC_SKINLIST_COLUMNTYPE type) const {
  if (m_nSkinListType < 0 || m_nSkinListType >= QMZC_SKINLIST_NONE) return -1;
  const auto& cols = m_vecColumnTypes[m_nSkinListType];
  auto it = std::find(cols.begin(), cols.end(), type);
  return it == cols.end() ? -1 : static_cast<int>(it - cols.begin());
}

// Throws std::out_of_range for a column outside the layout or when no layout is set, and
// GetColumnItem() passes that on. Code that may meet extra columns should use DrawnType().
QMZC_SKINLIST_COLUMNTYPE QMZ_Skin_ListCtrl::GetColTypeFromColIndex(int column) const {
  if (m_nSkinListType < 0 || m_nSkinListType >= QMZC_SKINLIST_NONE || column < 0)
    throw std::out_of_range("no such column in the layout");
  return m_vecColumnTypes[m_nSkinListType].at(static_cast<std::size_t>(column));
}

QMZ_Skin_ListCtrl_ColumnItem QMZ_Skin_ListCtrl::GetColumnItem(int column) const {
  auto it = m_mapColumnItem.find(GetColTypeFromColIndex(column));
  return it != m_mapColumnItem.end() ? it->second : Item();
}

QMZ_SKINLIST_CELLTYPE QMZ_Skin_ListCtrl::ColumnCellType(int column) const {
  return column >= 0 && column < m_nFieldCount ? Given(m_pFieldAttr[column].type) : SKINLIST_CELL_NONE;
}

int QMZ_Skin_ListCtrl::CreateField(int count) {
  // A count of 0 or less is refused before anything is freed, so the present columns survive it.
  if (count <= 0) return 0;
  FreeFieldAttrs();
  m_pFieldAttr = new _FIELD_ATTR[static_cast<std::size_t>(count)];
  m_nFieldCount = count;
  return 1;
}

// Each attribute owns its bitmaps. Pointer and count are reset together, so a second call finds
// nothing to free.
void QMZ_Skin_ListCtrl::FreeFieldAttrs() {
  for (int i = 0; i < m_nFieldCount; ++i)
    for (QMZ_Bitmap* b : m_pFieldAttr[i].bitmaps) delete b;
  delete[] m_pFieldAttr;
  m_pFieldAttr = nullptr;
  m_nFieldCount = 0;
}

int QMZ_Skin_ListCtrl::AddFieldAttr(int column, QMZ_SKINLIST_CELLTYPE type, UINT* ids, int count) {
  if (column < 0 || column >= m_nFieldCount) return 0;
  _FIELD_ATTR& a = m_pFieldAttr[column];
  a.type = Stored(type);
  // Without ids just the type changes and the bitmaps already there are kept; with ids they are
  // deleted and replaced.
  if (count > 0 && ids) {
    for (QMZ_Bitmap* b : a.bitmaps) delete b;
    a.bitmaps.clear();
    for (int i = 0; i < count; ++i) {
      auto* b = new QMZ_Bitmap();
      b->LoadBitmapA(ids[i]);
      // The entry is kept even if loading failed, so that positions still match the ids. The
      // drawing code checks the handle.
      a.bitmaps.push_back(b);
    }
  }
  return 1;
}

int QMZ_Skin_ListCtrl::AddFieldAttr(int column, QMZ_Skin_ListCtrl_ColumnItem item) {
  std::vector<UINT> ids;
  for (const auto& im : item.images) ids.push_back(im.id);
  return AddFieldAttr(column, item.type, ids.data(), static_cast<int>(ids.size()));
}

int QMZ_Skin_ListCtrl::SetFieldTextAlign(int column, TEXT_ALIGN align) {
  if (column < 0 || column >= m_nFieldCount) return 0;
  m_pFieldAttr[column].align = align;
  return 1;
}

void QMZ_Skin_ListCtrl::SetCellImageCount(int column, int count1, int count2) {
  if (column < 0 || column >= m_nFieldCount) return;
  m_pFieldAttr[column].image_count1 = count1;
  m_pFieldAttr[column].image_count2 = count2;
}

const _FIELD_ATTR* QMZ_Skin_ListCtrl::GetFieldAttr(int column) const {
  return column >= 0 && column < m_nFieldCount ? &m_pFieldAttr[column] : nullptr;
}

// ---- rows ----

void QMZ_Skin_ListCtrl::CreateField_Blank(_ITEM_FIELD* f) {
  if (!f) return;
  // The row remembers its own cell count, so DeleteField() and CellAt() stay within its array even
  // if m_nFieldCount changes later.
  f->cell_count = m_nFieldCount;
  f->cells = m_nFieldCount > 0 ? new _CELL[static_cast<std::size_t>(m_nFieldCount)] : nullptr;
  for (int i = 0; i < m_nFieldCount; ++i) {
    f->cells[i].type = m_pFieldAttr[i].type;
    f->cells[i].value = NewCellValue(m_pFieldAttr[i].type);
  }
}

void QMZ_Skin_ListCtrl::DeleteField(_ITEM_FIELD* f) {
  if (!f) return;
  for (int i = 0; i < f->cell_count; ++i) FreeCellValue(f->cells[i]);
  delete[] f->cells;
  f->cells = nullptr;
  f->cell_count = 0;
}

void QMZ_Skin_ListCtrl::InsertField(UINT key) {
  auto* f = new _ITEM_FIELD();
  f->key = key;
  CreateField_Blank(f);
  m_listItems.AddTail(f);
  // The list view holds just the number of rows; their contents live in m_listItems. The flags
  // keep an insertion from repainting the whole list or scrolling it, which matters when many rows
  // are added in a loop.
  if (m_hWnd) SetItemCountEx(GetRowCount(), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
}

int QMZ_Skin_ListCtrl::DeleteItem(int row) {
  POSITION pos = row < 0 ? nullptr : m_listItems.FindIndex(row);
  if (!pos) return 0;
  auto* f = static_cast<_ITEM_FIELD*>(m_listItems.GetAt(pos));
  m_listItems.RemoveAt(pos);
  DeleteField(f);
  delete f;
  if (m_hWnd) {
    // The count is lowered before the redraw, so the list view does not ask for a row past the new
    // end.
    SetItemCount(GetRowCount());
    UpdateList(-1);
  }
  return 1;
}

void QMZ_Skin_ListCtrl::FreeRows() {
  while (!m_listItems.IsEmpty()) {
    auto* f = static_cast<_ITEM_FIELD*>(m_listItems.RemoveHead());
    DeleteField(f);
    delete f;
  }
}

// Empties the list but keeps its columns, unlike DeleteAllItem_Ctrl(). The sort state and the
// current-play key are cleared too, as they describe rows that are gone.
void QMZ_Skin_ListCtrl::DeleteAllItem() {
  FreeRows();
  m_nSortColumn = -1;
  m_nSortDirection = 0;
  m_nCurPlayKey = static_cast<UINT>(-1);
  if (!m_hWnd) return;
  SetItemCount(0);
  if (RedrawVisibleRange() == S_OK) UpdateScrollBarPosition(0);
}

// Frees the columns as well, so the list has none until CreateField() is called, as BuildLayout()
// does straight afterwards.
void QMZ_Skin_ListCtrl::DeleteAllItem_Ctrl() {
  FreeRows();
  FreeFieldAttrs();
  m_nSortColumn = -1;
  m_nSortDirection = 0;
  m_nCurPlayKey = static_cast<UINT>(-1);
  if (m_hWnd) SetItemCountEx(0, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
}

_ITEM_FIELD* QMZ_Skin_ListCtrl::GetItemField(UINT row) const {
  // A negative row turned into UINT lands in the upper half, -1 as 4294967295 for instance, and is
  // refused here.
  if (row > static_cast<UINT>(INT32_MAX)) return nullptr;
  return static_cast<_ITEM_FIELD*>(m_listItems.GetAtIndex(static_cast<INT_PTR>(row)));
}

int QMZ_Skin_ListCtrl::SetFieldKey(int row, UINT key) {
  _ITEM_FIELD* f = row < 0 ? nullptr : GetItemField(static_cast<UINT>(row));
  if (!f) return 0;
  f->key = key;
  return 1;
}

UINT QMZ_Skin_ListCtrl::GetFieldKey(int row) const {
  _ITEM_FIELD* f = row < 0 ? nullptr : GetItemField(static_cast<UINT>(row));
  // This value stands for no row, and m_nCurPlayKey uses it in the same way. A row given it as its
  // key could not be told from a missing one.
  return f ? f->key : 0xFFFFFFFFu;
}

int QMZ_Skin_ListCtrl::FindRowFromFieldKey(UINT key) const {
  // While the list view exists, the search stays within the rows it knows of, so the result is a
  // valid index in both it and the model. Of several rows with the same key the first is returned.
  int limit = m_hWnd ? std::min(GetItemCount(), GetRowCount()) : GetRowCount();
  int i = 0;
  for (POSITION p = m_listItems.GetHeadPosition(); p && i < limit; ++i)
    if (static_cast<const _ITEM_FIELD*>(m_listItems.GetNext(p))->key == key) return i;
  return -1;
}

// ---- cells ----

_CELL* QMZ_Skin_ListCtrl::CellAt(int row, int column) const {
  // The pointer leads into the row's own array and is valid until that row is deleted. Null stands
  // for a row or column that does not exist.
  _ITEM_FIELD* f = row < 0 ? nullptr : GetItemField(static_cast<UINT>(row));
  if (!f || column < 0 || column >= f->cell_count) return nullptr;
  return &f->cells[column];
}

int QMZ_Skin_ListCtrl::GetCell(int row, int column) const {
  const _CELL* c = CellAt(row, column);
  return c && c->value ? 1 : 0;
}

void QMZ_Skin_ListCtrl::SetCell(int row, int column, QMZ_SKINLIST_CELLTYPE type, void* value, UINT extra) {
  _CELL* c = CellAt(row, column);
  if (!c || !c->value) return;
  // value is an untyped pointer that StoreCell() has to read by the cell's type, so a caller with
  // a different type in mind is refused and logged. Storing does not redraw; UpdateList() does
  // that.
  if (c->type != Stored(type)) {
    plat::LogF(plat::LogLevel::Warn, "QMZ_Skin_ListCtrl", "SetCell(%d, %d): type %d given for a cell of type %d",
               row, column, static_cast<int>(type), static_cast<int>(Given(c->type)));
    return;
  }
  StoreCell(*c, value, extra);
}

CString QMZ_Skin_ListCtrl::GetCellText(int row, int column) const {
  const _CELL* c = CellAt(row, column);
  return c ? CellDisplayText(*c) : CString();
}

STATUS_IMAGE QMZ_Skin_ListCtrl::GetCellImageStatus(int row, int column) const {
  const _CELL* c = CellAt(row, column);
  if (!c || !c->value || c->type != CELLTYPE_IMAGE) return STATUS_IMAGE_NONE;
  return static_cast<const _CELL_IMAGE*>(c->value)->status;
}

int QMZ_Skin_ListCtrl::SetCellImageStatus(int row, int column, STATUS_IMAGE state) {
  _ITEM_FIELD* f = row < 0 ? nullptr : GetItemField(static_cast<UINT>(row));
  if (!f) return 0;
  // The current-play row is held by its key, whatever the cell's type.
  m_nCurPlayKey = state == STATUS_IMAGE_CURPLAY ? f->key : static_cast<UINT>(-1);
  // The key above is already changed by now, so a result of 0 from here on means that the cell
  // took no state, not that nothing happened.
  _CELL* c = CellAt(row, column);
  if (!c || !c->value) return 0;
  RECT rc{};
  if (c->type == CELLTYPE_IMAGE) {
    auto* v = static_cast<_CELL_IMAGE*>(c->value);
    v->status = state;
    rc = v->rc_image;
  } else if (c->type == CELLTYPE_DOUBLE_IMAGE) {
    auto* v = static_cast<_CELL_DOUBLE_IMAGE*>(c->value);
    v->status1 = state;
    rc = v->rc_image1;
  } else {
    return 0;
  }
  // Just the area where the image was last drawn is invalidated, so the rest of the row does not
  // flicker.
  if (m_hWnd) InvalidateRect(&rc, FALSE);
  return 1;
}

QMZ_SKINLIST_BTNSTATUS QMZ_Skin_ListCtrl::GetCellBtnStatus(int row, int column) const {
  const _CELL* c = CellAt(row, column);
  if (!c || !c->value) return SKINLIST_BTN_NORMAL;
  if (c->type == CELLTYPE_TEXT_BTN)
    return static_cast<QMZ_SKINLIST_BTNSTATUS>(static_cast<const _CELL_TEXT_BTN*>(c->value)->btn_status);
  if (c->type == CELLTYPE_BUTTON)
    return static_cast<QMZ_SKINLIST_BTNSTATUS>(static_cast<const _CELL_BUTTON*>(c->value)->btn_status);
  return SKINLIST_BTN_NORMAL;
}

// Takes cells with a single button; cells with two buttons and other types return 0 unchanged.
// Nothing is redrawn, so the new state shows when the row is next painted.
int QMZ_Skin_ListCtrl::SetCellBtnStatus(int row, int column, QMZ_SKINLIST_BTNSTATUS state) {
  _CELL* c = CellAt(row, column);
  if (!c || !c->value) return 0;
  if (c->type == CELLTYPE_TEXT_BTN) {
    static_cast<_CELL_TEXT_BTN*>(c->value)->btn_status = state;
    return 1;
  }
  if (c->type == CELLTYPE_BUTTON) {
    static_cast<_CELL_BUTTON*>(c->value)->btn_status = state;
    return 1;
  }
  return 0;
}

// ---- sorting ----

namespace {

// A row with its sort key worked out beforehand. Text is turned into its collation key once per
// row, not at each comparison. Just one of value and text is filled, depending on the column's
// type.
struct Keyed {
  void* row;
  std::int32_t value;
  std::wstring text;
};

}  // namespace

int QMZ_Skin_ListCtrl::SortList(CPtrList* rows, UINT column, QMZ_SKINLIST_CELLTYPE type) {
  // Returns 0 for columns that cannot be sorted: plain numbers, check boxes and columns without a
  // known type. A direction other than 1 or 2 returns 1 and leaves the order alone.
  if (!rows || type == SKINLIST_CELL_NUMBER || type == SKINLIST_CELL_CHECKBOX || Stored(type) == CELLTYPE_NONE) return 0;
  int d = m_nSortDirection;
  if (d != 1 && d != 2) return 1;
  const bool text = IsTextType(Stored(type));
  std::vector<Keyed> keyed;
  keyed.reserve(static_cast<std::size_t>(rows->GetCount()));
  for (POSITION p = rows->GetHeadPosition(); p;) {
    auto* f = static_cast<_ITEM_FIELD*>(rows->GetNext(p));
    // A row too short for this column still gets an entry, with a null cell for its key, so that
    // no row is lost when the list is rewritten.
    const _CELL* c = f && column < static_cast<UINT>(f->cell_count) ? &f->cells[column] : nullptr;
    Keyed k{f, 0, {}};
    if (text)
      k.text = TextCollationKey(CellTextOf(c));
    else
      k.value = CellIntKey(c);
    keyed.push_back(std::move(k));
  }
  auto less = [text](const Keyed& a, const Keyed& b) { return text ? a.text < b.text : a.value < b.value; };
  SortKeyedRows(rows, keyed, d == 1, less);
  return 1;
}

void QMZ_Skin_ListCtrl::Renumber() {
  if (m_nFieldCount <= 0) return;
  // Renumbers when the first column is one of the two number types; other layouts have no running
  // number to keep.
  _CELLTYPE t = m_pFieldAttr[0].type;
  if (t != CELLTYPE_NUMBER && t != CELLTYPE_NUMCHECKBOX) return;
  NumberRows(m_listItems);
}

int QMZ_Skin_ListCtrl::SortByColumn(int column) {
  if (column < 0 || column >= m_nFieldCount) return 0;
  // The same column again turns the direction round, while a new column starts with 1, or with 2
  // if it is column 0. Three clicks on column 3 give 1, 2, 1; on column 0 they give 2, 1, 2.
  if (column == m_nSortColumn) {
    m_nSortDirection = m_nSortDirection == 1 ? 2 : 1;
  } else {
    m_nSortColumn = column;
    m_nSortDirection = column == 0 ? 2 : 1;
  }
  // The list view keeps its selection by index, so the selected rows must be noted before the sort
  // and selected again at their new places after it.
  KeptSelection kept = KeptSelection::Take(*this, m_listItems);
  QMZ_SKINLIST_CELLTYPE type = ColumnCellType(column);
  if (!SortList(&m_listItems, static_cast<UINT>(column), type)) return 0;
  // After a sort by the number column itself the numbers must stay: rows now reading 3, 2, 1 would
  // be rewritten to 1, 2, 3 and the sort would no longer show. The device list is not renumbered
  // either.
  if (m_nSkinListType != QMZC_SKINLIST_DEVICE && type != SKINLIST_CELL_NUMCHECKBOX) Renumber();
  if (!m_hWnd) return 1;
  kept.Restore(*this, m_listItems, LVIS_SELECTED);
  RedrawVisibleRange();
  return 1;
}

int QMZ_Skin_ListCtrl::SortSelectList(CPtrList* rows, UINT column, CString text) {
  if (!rows) return 1;
  // The text is folded once, before the rows are searched. MatchesFirst() then works out the new
  // order and RewriteRows() puts it into the list.
  std::wstring needle = FoldedText(text);
  RewriteRows(rows, MatchesFirst(rows, column, needle));
  // Must follow the rewriting, since the numbers go by the new order. The sort column and
  // direction are left untouched, so the next header click carries on from them.
  if (m_nSkinListType != QMZC_SKINLIST_DEVICE) Renumber();
  if (!m_hWnd) return 1;
  SelectFirstRows(*this, LVIS_SELECTED);
  RedrawVisibleRange();
  return 1;
}

}  // namespace QMZ::Controls
