// The report list's model: the column-type table, the layouts, rows and cells.
#include <stdexcept>
#include "QMZ_Controls/QMZ_ListCtrl.h"
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "plat/debug.h"
#include "list_common.h"

namespace QMZ::Controls {

namespace {

using Item = QMZ_ListCtrl::QMZ_ListCtrl_ColumnItem;

// One row of the column-type table: a title id of 0 takes the literal.
struct TypeRow {
  // The type number is the key by which layouts refer to this row and by which m_mapColType stores
  // it.
  int type, width, min_width;
  _CELLTYPE cell;
  UINT title_id;
  // Null in the rows that have a title id, which is why InitFieldColType looks at the id first.
  const char* literal;
  // Bitmap ids with the number of images in each bitmap. Their order matters, since the renderers
  // pick strips by position.
  std::vector<Item::Strip> strips;
};

// Built on the first call and shared by all lists. A type used in a layout needs a row here, or
// BuildLayout throws when it looks the type up.
const std::vector<TypeRow>& TypeTable() {
  static const std::vector<TypeRow> rows = {
      {1, 40, 40, CELLTYPE_CHECKBOXNUM, 0, "", {{21322, 2}}},
      {2, 40, 40, CELLTYPE_IMAGE, 1252, nullptr, {{21323, 14}}},
      {3, 44, 45, CELLTYPE_DOUBLE_IMAGE, 1252, nullptr, {{21323, 14}, {21325, 2}}},
      {4, 50, 50, CELLTYPE_IMAGE_NUM, 1253, nullptr, {{8539, 5}}},
      {5, 190, 100, CELLTYPE_TEXT, 1254, nullptr, {}},
      {6, 95, 60, CELLTYPE_TEXT, 1255, nullptr, {}},
      {7, 80, 60, CELLTYPE_TEXT, 1255, nullptr, {}},
      {8, 50, 50, CELLTYPE_TEXT_BTN, 1256, nullptr, {{21313, 5}}},
      {9, 30, 30, CELLTYPE_IMAGE, 1301, nullptr, {{21313, 5}}},
      {10, 30, 30, CELLTYPE_IMAGE, 1302, nullptr, {{21312, 5}}},
      {11, 30, 30, CELLTYPE_IMAGE, 1303, nullptr, {{21314, 5}}},
      {12, 145, 80, CELLTYPE_TEXT, 1257, nullptr, {}},
      {13, 90, 60, CELLTYPE_TEXT, 1257, nullptr, {}},
      {14, 90, 80, CELLTYPE_TEXT, 1258, nullptr, {}},
      {15, 60, 60, CELLTYPE_TEXT, 1258, nullptr, {}},
      {16, 80, 70, CELLTYPE_TEXT, 1259, nullptr, {}},
      {17, 80, 70, CELLTYPE_IMAGE, 1305, nullptr, {{21315, 5}, {21330, 5}}},
      {18, 80, 70, CELLTYPE_IMAGE, 1305, nullptr, {{21315, 5}, {21330, 5}, {21315, 5}}},
      {19, 50, 50, CELLTYPE_IMAGE, 1304, nullptr, {{21322, 5}}},
      {20, 45, 45, CELLTYPE_TEXT, 1260, nullptr, {}},
      {21, 150, 50, CELLTYPE_IMAGE_TEXT, 1261, nullptr, {{21621, 4}}},
      {22, 50, 40, CELLTYPE_TEXT, 1262, nullptr, {}},
      {23, 42, 30, CELLTYPE_TEXT, 1309, nullptr, {}},
      {24, 170, 100, CELLTYPE_TEXT, 1261, nullptr, {}},
      {25, 60, 40, CELLTYPE_TEXT, 1262, nullptr, {}},
      {26, 56, 40, CELLTYPE_TEXT, 1310, nullptr, {}},
      {27, 80, 60, CELLTYPE_TEXT, 1263, nullptr, {}},
      {28, 35, 35, CELLTYPE_NUMBER, 0, "No.", {}},
      {29, 60, 50, CELLTYPE_TEXT, 1255, nullptr, {}},
      {30, 200, 150, CELLTYPE_TEXT, 1300, nullptr, {}},
      {31, 190, 100, CELLTYPE_TEXT, 1261, nullptr, {}},
      {32, 35, 35, CELLTYPE_CHECKBOXNUM, 0, "", {{21322, 2}}},
      {33, 350, 200, CELLTYPE_TEXT, 9275, nullptr, {}},
      {34, 100, 100, CELLTYPE_TEXT, 1306, nullptr, {}},
      {35, 150, 100, CELLTYPE_TEXT, 9276, nullptr, {}},
      {36, 60, 60, CELLTYPE_TEXT, 1312, nullptr, {}},
      {37, 100, 100, CELLTYPE_TEXT, 1309, nullptr, {}},
      {38, 400, 150, CELLTYPE_TEXT, 1314, nullptr, {}},
      {39, 150, 80, CELLTYPE_TEXT, 1308, nullptr, {}},
      {40, 30, 30, CELLTYPE_IMAGE, 0, "mp3", {{21314, 5}}},
      {41, 30, 30, CELLTYPE_IMAGE, 0, "pdf", {{21314, 5}}},
      {42, 100, 60, CELLTYPE_TEXT, 1308, nullptr, {}},
      {43, 100, 60, CELLTYPE_TEXT, 1324, nullptr, {}},
  };
  return rows;
}

// The column types of each layout, in display order (layout 0 with the lyrics column).
const std::vector<QMZ_LIST_COLUMNTYPE>& LayoutColumns(int layout) {
  // The rows are indexed by layout number, so their order must follow the QMZ_LIST_TYPE values.
  // Moving a type within a row moves the column and changes what GetColIndexFromColType returns.
  static const std::vector<QMZ_LIST_COLUMNTYPE> layouts[QMZ_LIST_TYPE_COUNT] = {
      {1, 3, 5, 7, 13, 15, 16, 18, 20, 31, 42, 43},
      {21, 22, 23},
      {28, 29, 30},
      {31},
      {1, 2, 5, 6, 8, 14, 16, 17},
      {1, 2, 5, 6, 8, 12, 14, 16, 17},
      {1, 2, 5, 6, 8, 12, 14, 16, 17},
      {1, 2, 4, 5, 6, 8, 12, 14, 16, 17},
      {1, 2, 5, 6, 8, 12, 14, 16, 17},
      {24, 25, 26, 27},
      {32, 33, 34, 35, 36},
      {32, 33, 37},
      {32, 33, 35, 39},
      {24, 25, 27},
  };
  // The index is not checked; the callers pass the enum constants.
  return layouts[layout];
}

// A null pointer reads as 0, and as an empty string in TextAt, so StoreCell can be called without
// data to blank a value.
int IntAt(const void* data) { return data ? *static_cast<const int*>(data) : 0; }
const char* TextAt(const void* data) { return data ? static_cast<const char*>(data) : ""; }

}  // namespace

namespace list_detail {

// Allocates the value object that belongs to a cell type. StoreCell, FreeCellValue and
// CellDisplayText cast the untyped pointer back by the same type, so a new type needs a matching
// case in each of them. An unknown type yields null, which those functions accept.
void* NewCellValue(_CELLTYPE type) {
  switch (type) {
    // A number cell starts at -1, and CellDisplayText shows that as "-1" until a value is stored.
    case CELLTYPE_NUMBER: return new int(-1);
    case CELLTYPE_TEXT: return new CString();
    case CELLTYPE_TEXT_BTN: return new _CELL_TEXT_BTN();
    case CELLTYPE_TEXT_DOUBLE_BTN: return new _CELL_TEXT_DOUBLE_BTN();
    case CELLTYPE_IMAGE: return new _CELL_IMAGE();
    case CELLTYPE_IMAGE_NUM: return new _CELL_IMAGE_NUM();
    case CELLTYPE_IMAGE_TEXT: return new _CELL_IMAGE_TEXT();
    case CELLTYPE_DOUBLE_IMAGE: return new _CELL_DOUBLE_IMAGE();
    case CELLTYPE_CHECKBOX: return new _CELL_CHECKBOX();
    case CELLTYPE_NUMCHECKBOX:
    // Both number-and-box types share one structure; they differ in which side the renderers put
    // the box.
    case CELLTYPE_CHECKBOXNUM: return new _CELL_NUMCHECKBOX();
    case CELLTYPE_BUTTON: return new _CELL_BUTTON();
    default: return nullptr;
  }
}

// Deleting through the real type is required, because deleting a void pointer would run no
// destructor and is undefined.
void FreeCellValue(_CELL& c) {
  switch (c.type) {
    case CELLTYPE_NUMBER: delete static_cast<int*>(c.value); break;
    case CELLTYPE_TEXT: delete static_cast<CString*>(c.value); break;
    case CELLTYPE_TEXT_BTN: delete static_cast<_CELL_TEXT_BTN*>(c.value); break;
    case CELLTYPE_TEXT_DOUBLE_BTN: delete static_cast<_CELL_TEXT_DOUBLE_BTN*>(c.value); break;
    case CELLTYPE_IMAGE: delete static_cast<_CELL_IMAGE*>(c.value); break;
    case CELLTYPE_IMAGE_NUM: delete static_cast<_CELL_IMAGE_NUM*>(c.value); break;
    case CELLTYPE_IMAGE_TEXT: delete static_cast<_CELL_IMAGE_TEXT*>(c.value); break;
    case CELLTYPE_DOUBLE_IMAGE: delete static_cast<_CELL_DOUBLE_IMAGE*>(c.value); break;
    case CELLTYPE_CHECKBOX: delete static_cast<_CELL_CHECKBOX*>(c.value); break;
    case CELLTYPE_NUMCHECKBOX:
    case CELLTYPE_CHECKBOXNUM: delete static_cast<_CELL_NUMCHECKBOX*>(c.value); break;
    case CELLTYPE_BUTTON: delete static_cast<_CELL_BUTTON*>(c.value); break;
    default: break;
  }
  // The null makes a second call harmless and lets the other functions see that the value is gone.
  c.value = nullptr;
}

// Writes into the existing value object. The data must point to an int or to a zero-terminated
// string, according to the cell's type, and strings are copied. The extra argument is the status
// of a text button or image text, the check of a numbered box and the switch for a second image;
// other types ignore it.
void StoreCell(_CELL& cell, void* data, UINT extra) {
  _CELL* c = &cell;
  if (!c->value) return;
  switch (c->type) {
    case CELLTYPE_NUMBER: *static_cast<int*>(c->value) = IntAt(data); break;
    case CELLTYPE_IMAGE: static_cast<_CELL_IMAGE*>(c->value)->status = IntAt(data); break;
    case CELLTYPE_IMAGE_NUM: static_cast<_CELL_IMAGE_NUM*>(c->value)->number = IntAt(data); break;
    case CELLTYPE_CHECKBOX: static_cast<_CELL_CHECKBOX*>(c->value)->check = IntAt(data); break;
    case CELLTYPE_BUTTON: static_cast<_CELL_BUTTON*>(c->value)->btn_status = IntAt(data); break;
    case CELLTYPE_TEXT: *static_cast<CString*>(c->value) = TextAt(data); break;
    case CELLTYPE_TEXT_DOUBLE_BTN: static_cast<_CELL_TEXT_DOUBLE_BTN*>(c->value)->text = TextAt(data); break;
    case CELLTYPE_TEXT_BTN: {
      auto* v = static_cast<_CELL_TEXT_BTN*>(c->value);
      v->text = TextAt(data);
      v->btn_status = static_cast<int>(extra);
      break;
    }
    case CELLTYPE_IMAGE_TEXT: {
      auto* v = static_cast<_CELL_IMAGE_TEXT*>(c->value);
      v->text = TextAt(data);
      v->status = static_cast<int>(extra);
      break;
    }
    case CELLTYPE_DOUBLE_IMAGE: {
      auto* v = static_cast<_CELL_DOUBLE_IMAGE*>(c->value);
      v->status1 = IntAt(data);
      // An extra of 1 makes the second image visible. Any other value leaves status2 as it was, so
      // this call cannot hide an image already shown.
      if (extra == 1) v->status2 = 0;
      break;
    }
    case CELLTYPE_NUMCHECKBOX:
    case CELLTYPE_CHECKBOXNUM: {
      auto* v = static_cast<_CELL_NUMCHECKBOX*>(c->value);
      v->number = IntAt(data);
      v->check = static_cast<int>(extra);
      break;
    }
    default: break;
  }
}

// Numbers are turned into text and strings are copied. Plain images, check boxes and buttons give
// an empty string, and so do the numbered check boxes although they hold a number.
CString CellDisplayText(const _CELL& cell) {
  const _CELL* c = &cell;
  if (!c->value) return CString();
  switch (c->type) {
    case CELLTYPE_NUMBER: return CString(std::to_string(*static_cast<const int*>(c->value)));
    case CELLTYPE_IMAGE_NUM: return CString(std::to_string(static_cast<const _CELL_IMAGE_NUM*>(c->value)->number));
    case CELLTYPE_TEXT: return *static_cast<const CString*>(c->value);
    case CELLTYPE_TEXT_BTN: return static_cast<const _CELL_TEXT_BTN*>(c->value)->text;
    case CELLTYPE_TEXT_DOUBLE_BTN: return static_cast<const _CELL_TEXT_DOUBLE_BTN*>(c->value)->text;
    case CELLTYPE_IMAGE_TEXT: return static_cast<const _CELL_IMAGE_TEXT*>(c->value)->text;
    default: return CString();
  }
}

}  // namespace list_detail

IMPLEMENT_DYNAMIC(QMZ_ListCtrl, CListCtrl)

QMZ_ListCtrl::QMZ_ListCtrl() { InitFieldColType(); }

QMZ_ListCtrl::~QMZ_ListCtrl() {
  // The list holds untyped pointers and frees none of them, so each row's cells and then the row
  // itself are deleted by hand.
  while (!m_listField.IsEmpty()) {
    auto* f = static_cast<_ITEM_FIELD*>(m_listField.RemoveHead());
    DeleteField(f);
    delete f;
  }
  FreeFieldAttrs();
}

// Fills the map from the type table and looks the titles up in the resources at this moment. The
// map is cleared first, so running it again replaces the entries.
void QMZ_ListCtrl::InitFieldColType() {
  m_mapColType.clear();
  for (const TypeRow& r : TypeTable()) {
    Item item;
    item.width = r.width;
    item.min_width = r.min_width;
    item.type = r.cell;
    item.title = r.title_id ? CString(QMZ_MessageBox::QMZ_GetResString(r.title_id)) : CString(r.literal);
    item.images = r.strips;
    m_mapColType[r.type] = item;
  }
}

// ---- layouts ----

long QMZ_ListCtrl::Init_ListType(QMZ_LIST_TYPE type, int arg) {
  // The type is stored before the switch, so an unhandled value stays in m_nListType after
  // E_NOINTERFACE. The column lookups check its range for that reason.
  m_nListType = type;
  switch (type) {
    case QMZ_LIST_LIBRARY: return Init_Library(arg);
    case QMZ_LIST_DEVICE: return Init_Device();
    case QMZ_LIST_LYRICS_SEARCH: return Init_Lyrics_Search();
    case QMZ_LIST_REPORT: return Init_Report();
    case QMZ_LIST_MS_ALBUM: return Init_MS_Album();
    case QMZ_LIST_MS_SONGS: return Init_MS_Songs();
    case QMZ_LIST_MS_BASKETSONGS: return Init_MS_BasketSongs();
    case QMZ_LIST_MS_FAVORATESONGS: return Init_MS_FavorateSongs();
    case QMZ_LIST_MS_CHARGEDSONGS: return Init_MS_ChargedSongs();
    case QMZ_LIST_MS_DOWNLOADING: return Init_MS_Downloading();
    case QMZ_LIST_LS_LECTLIST1: return Init_LS_LectList1();
    case QMZ_LIST_LS_LECTLIST2: return Init_LS_LectList2();
    case QMZ_LIST_LS_LECTURE: return Init_LS_Lecture();
    case QMZ_LIST_LS_DOWNLOADING: return Init_LS_Downloading();
    default: return E_NOINTERFACE;
  }
}

// Builds the library with all twelve columns when arg is 0, and without type 18 for any other
// value.
long QMZ_ListCtrl::Init_Library(int arg) {
  std::vector<QMZ_LIST_COLUMNTYPE> cols;
  for (QMZ_LIST_COLUMNTYPE t : LayoutColumns(QMZ_LIST_LIBRARY))
    if (t != 18 || arg == 0) cols.push_back(t);
  return BuildLayout(QMZ_LIST_LIBRARY, cols);
}
// This and the following Init_ methods take their row of the layout table unchanged; only the
// library filters its columns.
long QMZ_ListCtrl::Init_Device() { return BuildLayout(QMZ_LIST_DEVICE, LayoutColumns(QMZ_LIST_DEVICE)); }
long QMZ_ListCtrl::Init_Lyrics_Search() {
  return BuildLayout(QMZ_LIST_LYRICS_SEARCH, LayoutColumns(QMZ_LIST_LYRICS_SEARCH));
}
long QMZ_ListCtrl::Init_Report() { return BuildLayout(QMZ_LIST_REPORT, LayoutColumns(QMZ_LIST_REPORT)); }
long QMZ_ListCtrl::Init_MS_Album() { return BuildLayout(QMZ_LIST_MS_ALBUM, LayoutColumns(QMZ_LIST_MS_ALBUM)); }
long QMZ_ListCtrl::Init_MS_Songs() { return BuildLayout(QMZ_LIST_MS_SONGS, LayoutColumns(QMZ_LIST_MS_SONGS)); }
long QMZ_ListCtrl::Init_MS_BasketSongs() {
  return BuildLayout(QMZ_LIST_MS_BASKETSONGS, LayoutColumns(QMZ_LIST_MS_BASKETSONGS));
}
long QMZ_ListCtrl::Init_MS_FavorateSongs() {
  return BuildLayout(QMZ_LIST_MS_FAVORATESONGS, LayoutColumns(QMZ_LIST_MS_FAVORATESONGS));
}
long QMZ_ListCtrl::Init_MS_ChargedSongs() {
  return BuildLayout(QMZ_LIST_MS_CHARGEDSONGS, LayoutColumns(QMZ_LIST_MS_CHARGEDSONGS));
}
long QMZ_ListCtrl::Init_MS_Downloading() {
  return BuildLayout(QMZ_LIST_MS_DOWNLOADING, LayoutColumns(QMZ_LIST_MS_DOWNLOADING));
}
long QMZ_ListCtrl::Init_LS_LectList1() {
  return BuildLayout(QMZ_LIST_LS_LECTLIST1, LayoutColumns(QMZ_LIST_LS_LECTLIST1));
}
long QMZ_ListCtrl::Init_LS_LectList2() {
  return BuildLayout(QMZ_LIST_LS_LECTLIST2, LayoutColumns(QMZ_LIST_LS_LECTLIST2));
}
long QMZ_ListCtrl::Init_LS_Lecture() { return BuildLayout(QMZ_LIST_LS_LECTURE, LayoutColumns(QMZ_LIST_LS_LECTURE)); }
long QMZ_ListCtrl::Init_LS_Downloading() {
  return BuildLayout(QMZ_LIST_LS_DOWNLOADING, LayoutColumns(QMZ_LIST_LS_DOWNLOADING));
}

// The layout's column list is replaced, not appended to, so building a
// layout again gives the same columns.
long QMZ_ListCtrl::BuildLayout(QMZ_LIST_TYPE type, const std::vector<QMZ_LIST_COLUMNTYPE>& columns) {
  // Switches the list to a new set of columns. The type and the column list are set first, because
  // the column lookups read both. All rows are lost, and alignments set with SetFieldTextAlign
  // have to be set again, since the field attributes are created anew.
  m_nListType = type;
  m_vecLayout[type] = columns;
  int n = static_cast<int>(columns.size());
  // Existing rows hold cells of the old types and count, so they must go before the new fields are
  // made.
  DeleteAllItem_Ctrl();
  CreateField(n);
  for (int i = 0; i < n; ++i) {
    const Item& item = m_mapColType.at(columns[static_cast<std::size_t>(i)]);
    AddFieldAttr(i, item);
    // Only types with exactly two strips record their counts this way, such as type 3 with 14 and
    // 2. The renderers take the counts from the table entry.
    if (item.images.size() == 2) SetCellImageCount(i, item.images[0].count, item.images[1].count);
  }
  return 0;
}

// Searches the layout as it was built, so the answer depends on dropped columns: type 20 is at
// index 8 in the full library and at 7 without type 18. It returns -1 if the type is absent or no
// valid layout is set.
int QMZ_ListCtrl::GetColIndexFromColType(QMZ_LIST_COLUMNTYPE type) const {
  if (m_nListType < 0 || m_nListType >= QMZ_LIST_TYPE_COUNT) return -1;
  const auto& cols = m_vecLayout[m_nListType];
  for (std::size_t i = 0; i < cols.size(); ++i)
    if (cols[i] == type) return static_cast<int>(i);
  return -1;
}

// A negative index gives 0, which is no type in the table. An index past the last column throws,
// so callers test it against m_nFieldCount first.
QMZ_LIST_COLUMNTYPE QMZ_ListCtrl::GetColTypeFromColIndex(int index) const {
  if (index < 0) return 0;
  if (m_nListType < 0 || m_nListType >= QMZ_LIST_TYPE_COUNT) throw std::out_of_range("no layout");
  return m_vecLayout[m_nListType].at(static_cast<std::size_t>(index));
}

// Returns a copy, so changing it does not affect the list. A negative index throws here, where
// GetColTypeFromColIndex would return 0.
QMZ_ListCtrl::QMZ_ListCtrl_ColumnItem QMZ_ListCtrl::GetColumnItem(int index) const {
  if (index < 0) throw std::out_of_range("negative column");
  return m_mapColType.at(GetColTypeFromColIndex(index));
}

int QMZ_ListCtrl::CreateField(int count) {
  // A count of zero or less leaves the present fields as they are.
  if (count <= 0) return 0;
  FreeFieldAttrs();
  // The array and m_nFieldCount must change together, as the loops over the fields trust the
  // count.
  m_pFieldAttr = new _FIELD_ATTR[static_cast<std::size_t>(count)];
  m_nFieldCount = count;
  return 1;
}

// The field array owns its bitmaps, so they are deleted before the array. Count and pointer are
// reset, so a second call does nothing.
void QMZ_ListCtrl::FreeFieldAttrs() {
  for (int i = 0; i < m_nFieldCount; ++i)
    for (QMZ_Bitmap* b : m_pFieldAttr[i].bitmaps) delete b;
  delete[] m_pFieldAttr;
  m_pFieldAttr = nullptr;
  m_nFieldCount = 0;
}

// Gives a column its cell type and, if n is above zero, replaces its bitmaps. With n at 0 the
// current bitmaps stay. Cells of existing rows keep the type they were made with.
int QMZ_ListCtrl::AddFieldAttr(int column, _CELLTYPE type, UINT* ids, int n) {
  if (column < 0 || column >= m_nFieldCount) return 0;
  _FIELD_ATTR& a = m_pFieldAttr[column];
  a.type = type;
  if (n > 0) {
    for (QMZ_Bitmap* b : a.bitmaps) delete b;
    a.bitmaps.clear();
    for (int i = 0; i < n; ++i) {
      auto* b = new QMZ_Bitmap();
      b->LoadBitmap_DLL(&m_SkinLoader, ids[i]);
      // The bitmap is added whether or not it loaded, which keeps its position equal to the
      // table's; StripsOf tests the handle later.
      a.bitmaps.push_back(b);
    }
  }
  return 1;
}

// Passes only the bitmap ids on. The image counts stay in the table entry, where StripsOf reads
// them.
int QMZ_ListCtrl::AddFieldAttr(int column, const QMZ_ListCtrl_ColumnItem& item) {
  std::vector<UINT> ids;
  for (const auto& s : item.images) ids.push_back(s.id);
  return AddFieldAttr(column, item.type, ids.data(), static_cast<int>(ids.size()));
}

int QMZ_ListCtrl::SetFieldTextAlign(int column, TEXT_ALIGN align) {
  if (column < 0 || column >= m_nFieldCount) return 0;
  m_pFieldAttr[column].align = align;
  return 1;
}

void QMZ_ListCtrl::SetCellImageCount(int column, int count1, int count2) {
  if (column < 0 || column >= m_nFieldCount) return;
  m_pFieldAttr[column].image_count1 = count1;
  m_pFieldAttr[column].image_count2 = count2;
}

const _FIELD_ATTR* QMZ_ListCtrl::GetFieldAttr(int column) const {
  return column >= 0 && column < m_nFieldCount ? &m_pFieldAttr[column] : nullptr;
}

// ---- rows ----

void QMZ_ListCtrl::CreateField_Blank(_ITEM_FIELD* f) {
  if (!f) return;
  // Each row remembers its own cell count, so lookups and freeing stay right if the field count
  // changes later.
  f->cell_count = m_nFieldCount;
  f->cells = m_nFieldCount > 0 ? new _CELL[static_cast<std::size_t>(m_nFieldCount)] : nullptr;
  for (int i = 0; i < m_nFieldCount; ++i) {
    f->cells[i].type = m_pFieldAttr[i].type;
    // The type and the value are set from the same field, which is what makes the later casts by
    // type valid.
    f->cells[i].value = list_detail::NewCellValue(m_pFieldAttr[i].type);
  }
}

// Adds a blank row at the end, so with three rows present the new one has index 3. The key is not
// checked for duplicates; FindRowFromFieldKey returns the first match.
void QMZ_ListCtrl::InsertField(UINT key) {
  auto* f = new _ITEM_FIELD();
  f->key = key;
  CreateField_Blank(f);
  m_listField.AddTail(f);
  // The flags keep the control from repainting and scrolling at each insert, so a caller can add
  // many rows and then call UpdateList once.
  if (m_hWnd) SetItemCountEx(GetRowCount(), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
}

// Frees the cells but not the row object itself, which the caller must delete. The reset fields
// make a second call do nothing.
void QMZ_ListCtrl::DeleteField(_ITEM_FIELD* f) {
  if (!f) return;
  for (int i = 0; i < f->cell_count; ++i) list_detail::FreeCellValue(f->cells[i]);
  delete[] f->cells;
  f->cells = nullptr;
  f->cell_count = 0;
}

int QMZ_ListCtrl::DeleteItem(int row) {
  POSITION pos = m_listField.FindIndex(row);
  // A row past the end has no position and is reported as 0.
  if (!pos) return 0;
  auto* f = static_cast<_ITEM_FIELD*>(m_listField.GetAt(pos));
  // The row leaves the list before it is freed, so the list never holds a dangling pointer.
  m_listField.RemoveAt(pos);
  DeleteField(f);
  delete f;
  if (m_hWnd) {
    // The control's count follows the model before the scroll bars are set up, since they should
    // reflect the shorter list.
    SetItemCount(GetRowCount());
    SetupScrollBars();
    Invalidate(FALSE);
  }
  return 1;
}

// Empties the list but keeps its columns, and forgets the current-play key and the sort order.
// DeleteAllItem_Ctrl also removes the columns.
void QMZ_ListCtrl::DeleteAllItem() {
  while (!m_listField.IsEmpty()) {
    auto* f = static_cast<_ITEM_FIELD*>(m_listField.RemoveHead());
    DeleteField(f);
    delete f;
  }
  m_nCurPlayKey = static_cast<UINT>(-1);
  m_nSortColumn = -1;
  m_nSortType = SORT_NONE;
  // The header check is reset only if the first column is type 1, a numbered check box. The
  // conditional index keeps a type past the last layout from reading outside m_vecLayout before
  // the range test further on is reached.
  if (m_nFieldCount > 0 && m_vecLayout[m_nListType < QMZ_LIST_TYPE_COUNT ? m_nListType : 0].size() > 0 &&
      m_nListType < QMZ_LIST_TYPE_COUNT && m_vecLayout[m_nListType][0] == 1)
    m_Header.SetNoChecked(false);
  if (m_hWnd) {
    SetItemCount(0);
    SetupScrollBars();
    Invalidate(FALSE);
  }
}

// Used by BuildLayout before new columns are made: it frees the fields as well as the rows and
// sets the count to zero without a repaint or new scroll bars.
void QMZ_ListCtrl::DeleteAllItem_Ctrl() {
  while (!m_listField.IsEmpty()) {
    auto* f = static_cast<_ITEM_FIELD*>(m_listField.RemoveHead());
    DeleteField(f);
    delete f;
  }
  FreeFieldAttrs();
  m_nCurPlayKey = static_cast<UINT>(-1);
  m_nSortColumn = -1;
  m_nSortType = SORT_NONE;
  if (m_hWnd) SetItemCountEx(0, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
}

_ITEM_FIELD* QMZ_ListCtrl::GetItemField(UINT row) const {
  // Rejects negative rows that were converted to unsigned: -1 arrives as 4294967295.
  if (row > static_cast<UINT>(INT32_MAX)) return nullptr;
  return static_cast<_ITEM_FIELD*>(m_listField.GetAtIndex(static_cast<INT_PTR>(row)));
}

// Walks the list from the head and compares pointers, so the cost grows with the row count; a
// field not in the list gives -1.
int QMZ_ListCtrl::FindRowFromField(_ITEM_FIELD* field) const {
  int i = 0;
  for (POSITION p = m_listField.GetHeadPosition(); p; ++i)
    if (m_listField.GetNext(p) == field) return i;
  return -1;
}

int QMZ_ListCtrl::FindRowFromFieldKey(UINT key) const {
  // With a window, the search stops at the smaller of the control's and the model's counts, so the
  // index returned is one the control already knows.
  int limit = m_hWnd ? std::min(GetItemCount(), GetRowCount()) : GetRowCount();
  int i = 0;
  for (POSITION p = m_listField.GetHeadPosition(); p && i < limit; ++i)
    if (static_cast<const _ITEM_FIELD*>(m_listField.GetNext(p))->key == key) return i;
  return -1;
}

int QMZ_ListCtrl::SetFieldKey(int row, UINT key) {
  _ITEM_FIELD* f = row < 0 ? nullptr : GetItemField(static_cast<UINT>(row));
  if (!f) return 0;
  f->key = key;
  return 1;
}

UINT QMZ_ListCtrl::GetFieldKey(int row) const {
  _ITEM_FIELD* f = row < 0 ? nullptr : GetItemField(static_cast<UINT>(row));
  // A missing row gives the same value that m_nCurPlayKey uses for no row, so that value should
  // not serve as a real key.
  return f ? f->key : static_cast<UINT>(-1);
}

// Changes the flag only. The new text colour of a type 37 cell shows at the next paint, which
// UpdateList can request.
int QMZ_ListCtrl::SetEnableField(int row, int enabled) {
  _ITEM_FIELD* f = row < 0 ? nullptr : GetItemField(static_cast<UINT>(row));
  if (!f) return 0;
  f->enabled = enabled;
  return 1;
}

int QMZ_ListCtrl::IsEnableField(int row) const {
  _ITEM_FIELD* f = row < 0 ? nullptr : GetItemField(static_cast<UINT>(row));
  // A missing row reads as disabled.
  return f ? f->enabled : 0;
}

// A negative row redraws the whole list, any other just that row. It fails when there is no window
// yet.
long QMZ_ListCtrl::UpdateList(int row) {
  if (!m_hWnd) return E_FAIL;
  SetupScrollBars();
  BOOL ok = row < 0 ? RedrawItems(0, std::max(0, GetItemCount() - 1)) : RedrawItems(row, row);
  return ok ? S_OK : E_FAIL;
}

// ---- cells ----

_CELL* QMZ_ListCtrl::GetCellPtr(int row, int column) const {
  _ITEM_FIELD* f = row < 0 ? nullptr : GetItemField(static_cast<UINT>(row));
  // The bound is the row's own cell count, not the list's current field count.
  if (!f || column < 0 || column >= f->cell_count) return nullptr;
  return &f->cells[column];
}

// Stores a value without repainting; the caller redraws through UpdateList. A cell that does not
// exist is skipped silently.
void QMZ_ListCtrl::SetCell(int row, int column, _CELLTYPE type, void* data, UINT extra) {
  _CELL* c = GetCellPtr(row, column);
  if (!c || !c->value) return;
  // StoreCell reads the data by the cell's type, so a string given for a number cell would be read
  // as an int. A mismatch is logged and the old value stays.
  if (c->type != type) {
    plat::LogF(plat::LogLevel::Warn, "QMZ_ListCtrl", "SetCell(%d, %d): type %d given for a cell of type %d", row,
               column, static_cast<int>(type), static_cast<int>(c->type));
    return;
  }
  list_detail::StoreCell(*c, data, extra);
}

// Tells only whether the cell exists and has a value object; the contents are not returned.
int QMZ_ListCtrl::GetCell(int row, int column) const {
  const _CELL* c = GetCellPtr(row, column);
  return c && c->value ? 1 : 0;
}

CString QMZ_ListCtrl::GetCellText(int row, int column) const {
  const _CELL* c = GetCellPtr(row, column);
  if (!c || !c->value) return CString();
  return list_detail::CellDisplayText(*c);
}

STATUS_IMAGE QMZ_ListCtrl::GetCellImageStatus(int row, int column) const {
  const _CELL* c = GetCellPtr(row, column);
  // Double images count as none here, although SetCellImageStatus can set their first status.
  if (!c || !c->value || c->type != CELLTYPE_IMAGE) return STATUS_IMAGE_NONE;
  return static_cast<const _CELL_IMAGE*>(c->value)->status;
}

// Any accepted status other than current-play resets m_nCurPlayKey, even if a different row held
// it. To move the mark from row 2 to row 5, set row 2 to its plain status first and then row 5 to
// current-play; the reverse order would clear the key again.
int QMZ_ListCtrl::SetCellImageStatus(int row, int column, STATUS_IMAGE status) {
  if (status == STATUS_IMAGE_NONE) return 0;
  _ITEM_FIELD* f = row < 0 ? nullptr : GetItemField(static_cast<UINT>(row));
  if (!f) return 0;
  // The current-play row is held by its key, whatever the cell's type.
  m_nCurPlayKey = status == STATUS_IMAGE_CURPLAY ? f->key : static_cast<UINT>(-1);
  _CELL* c = GetCellPtr(row, column);
  if (!c || !c->value) return 0;
  // Receives the place where the renderer last drew the image, so just that area is repainted.
  RECT rc{};
  if (c->type == CELLTYPE_IMAGE) {
    auto* v = static_cast<_CELL_IMAGE*>(c->value);
    v->status = status;
    rc = v->rc_image;
  } else if (c->type == CELLTYPE_DOUBLE_IMAGE) {
    auto* v = static_cast<_CELL_DOUBLE_IMAGE*>(c->value);
    v->status1 = status;
    rc = v->rc_image1;
  } else {
    // The key has already been updated at this point, so 0 means that no image was changed, not
    // that the call had no effect.
    return 0;
  }
  if (m_hWnd) InvalidateRect(&rc, FALSE);
  return 1;
}

// Reads the status of the two single-button types. A cell with two buttons has a status for each
// and reports normal here, as do missing cells.
QMZ_LIST_BTN_STATUS QMZ_ListCtrl::GetCellBtnStatus(int row, int column) const {
  const _CELL* c = GetCellPtr(row, column);
  if (!c || !c->value) return QMZ_LIST_BTN_NORMAL;
  if (c->type == CELLTYPE_TEXT_BTN)
    return static_cast<QMZ_LIST_BTN_STATUS>(static_cast<const _CELL_TEXT_BTN*>(c->value)->btn_status);
  if (c->type == CELLTYPE_BUTTON)
    return static_cast<QMZ_LIST_BTN_STATUS>(static_cast<const _CELL_BUTTON*>(c->value)->btn_status);
  return QMZ_LIST_BTN_NORMAL;
}

// Returns 1 if the status was stored. It does not repaint, so the caller has to redraw the row for
// the new image to appear.
int QMZ_ListCtrl::SetCellBtnStatus(int row, int column, QMZ_LIST_BTN_STATUS status) {
  _CELL* c = GetCellPtr(row, column);
  if (!c || !c->value) return 0;
  if (c->type == CELLTYPE_TEXT_BTN) {
    static_cast<_CELL_TEXT_BTN*>(c->value)->btn_status = status;
    return 1;
  }
  if (c->type == CELLTYPE_BUTTON) {
    static_cast<_CELL_BUTTON*>(c->value)->btn_status = status;
    return 1;
  }
  return 0;
}

}  // namespace QMZ::Controls
