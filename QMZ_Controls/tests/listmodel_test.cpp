// The report list's model (column types, layouts, rows, cells) and its
// sorting (keys by cell type, column clicks, the search reordering, the
// current-play row kept by key).
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "QMZ_Controls/QMZ_ListCtrl.h"
#include "skinlist_fixture.h"

namespace {

using namespace QMZ::Controls;

constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_ALIGNLEFT | LVS_OWNERDATA;

// A list as the suite's panes make one: window, layout, header columns.
struct Made {
  // Declared before the list, so the parent window is destroyed after its child.
  sltest::Host host;
  QMZ_ListCtrl list;
  // Adds no rows; tests insert their own. The argument goes on to Init_ListType, where 1 gives the
  // library layout without column type 18.
  explicit Made(QMZ_LIST_TYPE layout, int arg = 0) {
    list.Create(kListStyle, CRect(0, 0, 580, 380), &host, 10);
    list.Init_ListType(layout, arg);
    for (int i = 0; i < list.GetColumnItemCount(); ++i) {
      auto item = list.GetColumnItem(i);
      list.InsertColumn(i, item.title, LVCFMT_LEFT, item.width);
    }
  }
  // Entry r is the text of row r, so the result shows the order from the top. Cells without text
  // give an empty string.
  std::vector<std::string> Column(int column) {
    std::vector<std::string> out;
    for (int r = 0; r < list.GetRowCount(); ++r) out.push_back(list.GetCellText(r, column).str());
    return out;
  }
  // A key stays with its row when rows move, so this list shows what a sort did: keys 0, 1, 2 read
  // as 2, 0, 1 mean that the last row went to the top.
  std::vector<UINT> Keys() {
    std::vector<UINT> out;
    for (int r = 0; r < list.GetRowCount(); ++r) out.push_back(list.GetFieldKey(r));
    return out;
  }
  // InsertField appends, so the new row is at GetRowCount() - 1. The column must be a plain text
  // column, because SetCell ignores a type that does not match.
  void AddText(UINT key, int column, const char* text) {
    list.InsertField(key);
    list.SetCell(list.GetRowCount() - 1, column, CELLTYPE_TEXT, const_cast<char*>(text), 0);
  }
};

// These are the layout's column type numbers, such as 1 or 43, and not the CELLTYPE values that
// say how a cell is stored.
std::vector<int> TypesOf(QMZ_ListCtrl& l) {
  std::vector<int> out;
  for (int i = 0; i < l.GetColumnItemCount(); ++i) out.push_back(l.GetColTypeFromColIndex(i));
  return out;
}

TEST(ListModel, ANewListHasNoLayout) {
  ASSERT_TRUE(sltest::LoadEnglish());
  QMZ_ListCtrl list;
  EXPECT_EQ(list.GetListType(), QMZ_LIST_TYPE_NONE);
  EXPECT_EQ(list.GetColumnItemCount(), 0);
  // Column types start at 1; 0 is what GetColTypeFromColIndex returns when there is no such
  // column.
  for (int t = 1; t <= QMZ_LIST_COLUMNTYPE_COUNT; ++t) EXPECT_EQ(list.GetColIndexFromColType(t), -1);
  EXPECT_EQ(list.GetCurPlayIndex(), -1);
  // Rows made before a layout have no cells.
  list.InsertField(3);
  // This list has no window, so the row count comes from the model and not from the list view.
  EXPECT_EQ(list.GetRowCount(), 1);
  EXPECT_EQ(list.GetCell(0, 0), 0);
  EXPECT_EQ(list.GetCellText(0, 0).str(), "");
}

TEST(ListModel, LayoutsBuildTheirColumns) {
  ASSERT_TRUE(sltest::LoadEnglish());
  // The two library rows differ in one place: argument 1 leaves out type 18, so the types after it
  // move one position to the left.
  struct Case {
    QMZ_LIST_TYPE layout;
    int arg;
    std::vector<int> types;
  } cases[] = {
      {QMZ_LIST_LIBRARY, 0, {1, 3, 5, 7, 13, 15, 16, 18, 20, 31, 42, 43}},
      {QMZ_LIST_LIBRARY, 1, {1, 3, 5, 7, 13, 15, 16, 20, 31, 42, 43}},
      {QMZ_LIST_DEVICE, 0, {21, 22, 23}},
      {QMZ_LIST_LYRICS_SEARCH, 0, {28, 29, 30}},
      {QMZ_LIST_REPORT, 0, {31}},
      {QMZ_LIST_MS_ALBUM, 0, {1, 2, 5, 6, 8, 14, 16, 17}},
      {QMZ_LIST_MS_SONGS, 0, {1, 2, 5, 6, 8, 12, 14, 16, 17}},
      {QMZ_LIST_MS_FAVORATESONGS, 0, {1, 2, 4, 5, 6, 8, 12, 14, 16, 17}},
      {QMZ_LIST_MS_DOWNLOADING, 0, {24, 25, 26, 27}},
      {QMZ_LIST_LS_LECTLIST1, 0, {32, 33, 34, 35, 36}},
      {QMZ_LIST_LS_LECTLIST2, 0, {32, 33, 37}},
      {QMZ_LIST_LS_LECTURE, 0, {32, 33, 35, 39}},
      {QMZ_LIST_LS_DOWNLOADING, 0, {24, 25, 27}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << c.layout << " arg " << c.arg);
    // No window is created, which shows that layouts are built in the model alone.
    QMZ_ListCtrl list;
    EXPECT_EQ(list.Init_ListType(c.layout, c.arg), 0);
    EXPECT_EQ(list.GetListType(), c.layout);
    EXPECT_EQ(TypesOf(list), c.types);
    // Building the same layout again gives the same columns, not twice as many.
    EXPECT_EQ(list.Init_ListType(c.layout, c.arg), 0);
    EXPECT_EQ(TypesOf(list), c.types);
    for (std::size_t i = 0; i < c.types.size(); ++i) {
      // The two lookups must undo each other: type to position here, position to type in TypesOf.
      EXPECT_EQ(list.GetColIndexFromColType(c.types[i]), static_cast<int>(i));
      EXPECT_EQ(list.GetFieldAttr(static_cast<int>(i))->type, list.GetColumnItem(static_cast<int>(i)).type);
    }
  }
  QMZ_ListCtrl lib;
  lib.Init_ListType(QMZ_LIST_LIBRARY, 0);
  // Type 18 is the eighth entry of the full library layout, so its zero-based position is 7.
  EXPECT_EQ(lib.GetColIndexFromColType(18), 7);
  // Two-strip columns take their counts from the table; others keep 5 and 5.
  EXPECT_EQ(lib.GetFieldAttr(1)->image_count1, 14);
  EXPECT_EQ(lib.GetFieldAttr(1)->image_count2, 2);
  EXPECT_EQ(lib.GetFieldAttr(0)->image_count1, 5);
  EXPECT_EQ(lib.GetColTypeFromColIndex(-1), 0);
  // The library layout has 12 columns, 0 to 11, so 12 is the first bad index. GetColumnItem throws
  // on it, while GetColTypeFromColIndex above answers a bad index with 0.
  EXPECT_THROW(lib.GetColumnItem(12), std::out_of_range);
  EXPECT_THROW(lib.GetColumnItem(-1), std::out_of_range);

  QMZ_ListCtrl bad;
  // An unknown layout is refused with an error code and leaves the list without columns, as if it
  // had never been initialised.
  EXPECT_EQ(bad.Init_ListType(static_cast<QMZ_LIST_TYPE>(15)), static_cast<long>(E_NOINTERFACE));
  EXPECT_EQ(bad.GetColumnItemCount(), 0);
  EXPECT_EQ(bad.GetColIndexFromColType(1), -1);
}

TEST(ListModel, ColumnItemsComeFromTheTable) {
  ASSERT_TRUE(sltest::LoadEnglish());
  QMZ_ListCtrl dev;
  dev.Init_ListType(QMZ_LIST_DEVICE);
  auto item = dev.GetColumnItem(0);
  EXPECT_EQ(item.width, 150);
  EXPECT_EQ(item.min_width, 50);
  EXPECT_EQ(item.type, CELLTYPE_IMAGE_TEXT);
  ASSERT_EQ(item.images.size(), 1u);
  EXPECT_EQ(item.images[0].id, 21621u);
  EXPECT_EQ(item.images[0].count, 4);
  QMZ_ListCtrl lib;
  lib.Init_ListType(QMZ_LIST_LIBRARY, 0);
  auto check = lib.GetColumnItem(0), state = lib.GetColumnItem(1), title = lib.GetColumnItem(2);
  EXPECT_EQ(check.title.str(), "");
  EXPECT_EQ(state.width, 44);
  // The width of 44 is below the minimum of 45. Both come back as they are; the width is not
  // raised to the minimum.
  EXPECT_EQ(state.min_width, 45);
  EXPECT_FALSE(title.title.IsEmpty()) << "the title string comes from the language library";
  QMZ_ListCtrl lyr;
  lyr.Init_ListType(QMZ_LIST_LYRICS_SEARCH);
  EXPECT_EQ(lyr.GetColumnItem(0).title.str(), "No.");
}

TEST(ListModel, NewRowsAndCells) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Made m(QMZ_LIST_MS_SONGS);  // 1 check+number, 2 image, 5 text, 6 text, 8 text+button, ...
  QMZ_ListCtrl& l = m.list;
  l.InsertField(7);
  EXPECT_EQ(l.GetItemCount(), 1) << "the list view holds the count";
  EXPECT_EQ(l.GetFieldKey(0), 7u);
  EXPECT_EQ(l.IsEnableField(0), 1);
  EXPECT_EQ(l.GetCellText(0, 0).str(), "") << "a check box with a number has no text";
  // A new image cell starts at -1, the state for which the renderer draws nothing.
  EXPECT_EQ(l.GetCellImageStatus(0, 1), -1);
  EXPECT_EQ(l.GetCellText(0, 2).str(), "");
  EXPECT_EQ(l.GetCellImageStatus(0, 2), STATUS_IMAGE_NONE) << "not an image cell";
  Made lyr(QMZ_LIST_LYRICS_SEARCH);
  lyr.list.InsertField(7);
  // A number cell also starts at -1, but it has a text form, so a row that was never filled in
  // reads as "-1".
  EXPECT_EQ(lyr.list.GetCellText(0, 0).str(), "-1");

  // The cases run in order on one row and build on each other: the wrong type on the image cell
  // still expects state 2, which the image case before it stored.
  struct Case {
    const char* name;
    int row, column;
    _CELLTYPE type;
    int number;
    const char* text;
    UINT extra;
    std::string want_text;
    int want_image;  // GetCellImageStatus
    int want_btn;    // GetCellBtnStatus
  } cases[] = {
      {"text", 0, 2, CELLTYPE_TEXT, 0, "Song", 0, "Song", STATUS_IMAGE_NONE, 0},
      {"text with button", 0, 4, CELLTYPE_TEXT_BTN, 0, "0.99", 3, "0.99", STATUS_IMAGE_NONE, 3},
      {"image", 0, 1, CELLTYPE_IMAGE, 2, nullptr, 0, "", 2, 0},
      {"a wrong type changes nothing", 0, 3, CELLTYPE_NUMBER, 99, nullptr, 0, "", STATUS_IMAGE_NONE, 0},
      {"a wrong type on an image cell", 0, 1, CELLTYPE_NUMBER, 5, nullptr, 0, "", 2, 0},
      {"a row past the end", 1, 2, CELLTYPE_TEXT, 0, "x", 0, "", STATUS_IMAGE_NONE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetCell takes an untyped pointer and reads it according to the cell type: characters for the
    // text types, an int for the number and image types. A case without a text passes the address
    // of its number.
    void* data = c.text ? static_cast<void*>(const_cast<char*>(c.text)) : static_cast<void*>(const_cast<int*>(&c.number));
    l.SetCell(c.row, c.column, c.type, data, c.extra);
    EXPECT_EQ(l.GetCellText(c.row, c.column).str(), c.want_text);
    EXPECT_EQ(l.GetCellImageStatus(c.row, c.column), c.want_image);
    EXPECT_EQ(l.GetCellBtnStatus(c.row, c.column), c.want_btn);
  }
  // Check box with a number: the number and the check word.
  int n = 12;
  l.SetCell(0, 0, CELLTYPE_CHECKBOXNUM, &n, 1);
  // GetCellPtr gives the stored cell, and the cast is valid because column 0 of this layout holds
  // a check box with a number.
  auto* cb = static_cast<_CELL_CHECKBOXNUM*>(l.GetCellPtr(0, 0)->value);
  EXPECT_EQ(cb->number, 12);
  EXPECT_EQ(cb->check, 1);
}

TEST(ListModel, TwoImageCellShowsItsSecondImageOnlyWithExtraOne) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Made m(QMZ_LIST_LIBRARY);  // column 1: two images
  for (UINT extra : {0u, 2u, 1u}) {
    SCOPED_TRACE(extra);
    // Each value starts with a fresh row, so a second image turned on earlier cannot show up in
    // the next round.
    m.list.DeleteAllItem();
    m.list.InsertField(1);
    int s = 3;
    m.list.SetCell(0, 1, CELLTYPE_DOUBLE_IMAGE, &s, extra);
    auto* v = static_cast<_CELL_DOUBLE_IMAGE*>(m.list.GetCellPtr(0, 1)->value);
    EXPECT_EQ(v->status1, 3);
    // The second image is on at 0 and off at -1. An extra of 2 counts as off, so the value is
    // compared with 1 and not taken as true or false.
    EXPECT_EQ(v->status2, extra == 1 ? 0 : -1);
  }
}

TEST(ListModel, RowsByPositionAndByKey) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Made m(QMZ_LIST_DEVICE);
  QMZ_ListCtrl& l = m.list;
  // Keys need not be unique. Key 20 is used twice to show which row a lookup by key finds.
  for (UINT k : {10u, 20u, 20u, 30u}) l.InsertField(k);
  // Rows outside 0 to 3 give 0xFFFFFFFF instead of an error, so that value cannot serve as a real
  // key.
  EXPECT_EQ(l.GetFieldKey(-5), 0xFFFFFFFFu);
  EXPECT_EQ(l.GetFieldKey(4), 0xFFFFFFFFu);
  EXPECT_EQ(l.FindRowFromFieldKey(99), -1);
  EXPECT_EQ(l.FindRowFromFieldKey(20), 1) << "the first of two rows with the key";
  EXPECT_EQ(l.FindRowFromField(l.GetItemField(3)), 3);
  EXPECT_EQ(l.FindRowFromField(nullptr), -1);
  // Row 9 does not exist; the call returns 0 and changes no key, as the key list below confirms.
  EXPECT_EQ(l.SetFieldKey(9, 1), 0);
  EXPECT_EQ(l.SetEnableField(2, 0), 1);
  EXPECT_EQ(l.IsEnableField(2), 0);
  EXPECT_EQ(l.IsEnableField(9), 0);
  EXPECT_EQ(l.DeleteItem(4), 0) << "one past the last row";
  EXPECT_EQ(l.DeleteItem(-1), 0);
  EXPECT_EQ(m.Keys(), (std::vector<UINT>{10, 20, 20, 30}));
  // Deletion goes by position, so one of the two rows with key 20 remains and the rows below move
  // up. The list view's own count has to follow, which is checked next.
  EXPECT_EQ(l.DeleteItem(1), 1);
  EXPECT_EQ(m.Keys(), (std::vector<UINT>{10, 20, 30}));
  EXPECT_EQ(l.GetItemCount(), 3);
  EXPECT_EQ(l.UpdateList(-1), S_OK);
  l.DeleteAllItem();
  EXPECT_EQ(l.GetRowCount(), 0);
  // Model and list view are emptied together; a count left behind in the view would make it ask
  // for rows that are gone.
  EXPECT_EQ(l.GetItemCount(), 0);
  EXPECT_EQ(l.GetItemField(0), nullptr);
}

// The value is the leading number times its unit in steps of 1024, with the case of the unit
// ignored. 3.5 MB is 3.5 * 1048576 = 3670016, and 1.9 MB is 1992294.4, of which the fraction is
// lost. An unknown unit leaves the number as it is, and a text without a number gives 0. The
// result needs 64 bits: 2 GB is one more than a signed 32-bit integer can hold.
TEST(ListSort, SizeAndTextKeys) {
  struct Case {
    const char* text;
    std::int64_t value;
  } cases[] = {
      {"700 KB", 700 * 1024LL},
      {"3.5 MB", 3670016},
      {"1.9 MB", 1992294},
      {"1500 kb", 1536000},
      {"2 GB", 2147483648LL},
      {"12", 12},
      {"  4 songs", 4},
      {"Yesterday", 0},
      {"", 0},
      {"-3 MB", -3145728},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(QMZ_ListCtrl::TextSortValue(c.text), c.value);
  }
  EXPECT_EQ(QMZ_ListCtrl::CompareTextNoCase("abc", "ABC"), 0);
  // By plain character codes "Banana" would come first, since capitals have lower codes than small
  // letters.
  EXPECT_LT(QMZ_ListCtrl::CompareTextNoCase("apple", "Banana"), 0);
  // Letters outside ASCII must be folded as well, not just A to Z.
  EXPECT_EQ(QMZ_ListCtrl::CompareTextNoCase("Émile", "émile"), 0);
}

TEST(ListSort, ColumnClicksSortTheRows) {
  ASSERT_TRUE(sltest::LoadEnglish());
  struct Step {
    const char* name;
    int column;
    int direction;
    std::vector<std::string> want;  // texts of the sorted column from the top
  };
  // In the second case "b", "A" and "c" have no number and count as 0, while "1.0 mb" and "1 MB"
  // are both 1048576. The zeros come first, and ties are settled by text: A, b, c, then "1 MB"
  // before "1.0 mb" because a space sorts before a full stop.
  struct Case {
    const char* name;
    QMZ_LIST_TYPE layout;
    int column;
    std::vector<const char*> texts;
    std::vector<Step> steps;
  } cases[] = {
      {"sizes by their byte counts",
       QMZ_LIST_LIBRARY,
       4,
       {"2 GB", "700 KB", "3.5 MB", "1.9 MB", "1500 KB"},
       {{"first click ascending", 4, 1, {"700 KB", "1500 KB", "1.9 MB", "3.5 MB", "2 GB"}},
        {"second descending", 4, 2, {"2 GB", "3.5 MB", "1.9 MB", "1500 KB", "700 KB"}},
        {"third ascending again", 4, 1, {"700 KB", "1500 KB", "1.9 MB", "3.5 MB", "2 GB"}}}},
      {"equal values by the case-blind texts",
       QMZ_LIST_LIBRARY,
       2,
       {"b", "1.0 mb", "A", "1 MB", "c"},
       {{"ascending", 2, 1, {"A", "b", "c", "1 MB", "1.0 mb"}}}},
      {"a device list's first column sorts descending first",
       QMZ_LIST_DEVICE,
       0,
       {"beta", "Alpha", "gamma"},
       {{"first click on column 0", 0, 2, {"gamma", "beta", "Alpha"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Made m(c.layout);
    // Taken from the column itself, so the same loop fills text columns and the device list's
    // image and text column.
    _CELLTYPE t = m.list.GetFieldAttr(c.column)->type;
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
      m.list.InsertField(static_cast<UINT>(100 + i));
      m.list.SetCell(static_cast<int>(i), c.column, t, const_cast<char*>(c.texts[i]), 0);
    }
    // The steps share one list, since the direction of a click depends on the clicks before it.
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.name);
      // This is the notification a list view sends its parent when a header item is clicked; iItem
      // is -1 because no row is involved. It goes to the host, so the way back from parent to list
      // is tested too. SendMessage returns after it has been handled, so the result can be read at
      // once.
      NMLISTVIEW nm{};
      nm.hdr.hwndFrom = m.list.m_hWnd;
      nm.hdr.idFrom = 10;
      nm.hdr.code = LVN_COLUMNCLICK;
      nm.iItem = -1;
      nm.iSubItem = s.column;
      m.host.SendMessage(WM_NOTIFY, 10, reinterpret_cast<LPARAM>(&nm));
      EXPECT_EQ(m.list.GetSortType(), s.direction);
      EXPECT_EQ(m.list.GetSortColumn(), s.column);
      EXPECT_EQ(m.Column(c.column), s.want);
    }
  }
}

TEST(ListSort, EqualKeysKeepTheirOrderAndRowsAreRenumbered) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Made m(QMZ_LIST_LIBRARY);
  // Rows 1 and 3 hold "A" and rows 0, 2 and 4 hold "B". A stable ascending sort gives 1, 3, 0, 2,
  // 4. Descending swaps the groups but keeps the order inside them, so it is not the ascending
  // result reversed.
  const char* artists[] = {"B", "A", "B", "A", "B"};
  for (int i = 0; i < 5; ++i) {
    m.AddText(static_cast<UINT>(i), 4, artists[i]);
    // The numbers start as 50 down to 46, so finding 1 to 5 after the sort proves that they were
    // rewritten by position and did not travel with the rows.
    int n = 50 - i;
    m.list.SetCell(i, 0, CELLTYPE_CHECKBOXNUM, &n, 0);
  }
  m.list.SetSortType(SORT_ASCENDING);
  EXPECT_EQ(m.list.SortByColumn(4), 1);
  EXPECT_EQ(m.Keys(), (std::vector<UINT>{1, 3, 0, 2, 4}));
  for (int r = 0; r < 5; ++r)
    EXPECT_EQ(static_cast<_CELL_CHECKBOXNUM*>(m.list.GetCellPtr(r, 0)->value)->number, r + 1);
  EXPECT_EQ(m.list.SortByColumn(4), 1);  // descending: B rows first, each group in order
  EXPECT_EQ(m.Keys(), (std::vector<UINT>{0, 2, 4, 1, 3}));

  // A device list keeps its first column's texts.
  Made dev(QMZ_LIST_DEVICE);
  for (const char* t : {"x", "a"}) {
    dev.list.InsertField(0);
    dev.list.SetCell(dev.list.GetRowCount() - 1, 0, CELLTYPE_IMAGE_TEXT, const_cast<char*>(t), 0);
  }
  // A first sort on column 0 runs descending, so "x" stays above "a". What matters is that both
  // texts survive where other layouts get a row number.
  dev.list.SortByColumn(0);
  EXPECT_EQ(dev.Column(0), (std::vector<std::string>{"x", "a"}));
}

TEST(ListSort, RefusedColumnsStillTurnTheDirection) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Made m(QMZ_LIST_LYRICS_SEARCH);  // column 0: numbers
  for (int i = 0; i < 3; ++i) {
    m.list.InsertField(static_cast<UINT>(i));
    int n = 3 - i;
    m.list.SetCell(i, 0, CELLTYPE_NUMBER, &n, 0);
  }
  // A null row list is refused with 0.
  EXPECT_EQ(m.list.SortList(nullptr, 0, CELLTYPE_NUMBER), 0);
  // A number column cannot be sorted: the call returns 0 and the rows stay put. Sort column and
  // direction are updated all the same, so a caller cannot conclude from GetSortType that rows
  // were moved.
  EXPECT_EQ(m.list.SortByColumn(0), 0);
  EXPECT_EQ(m.list.GetSortType(), SORT_DESCENDING);
  EXPECT_EQ(m.list.GetSortColumn(), 0);
  EXPECT_EQ(m.Keys(), (std::vector<UINT>{0, 1, 2}));
}

TEST(ListSort, SelectionAndCurrentPlayTravelWithTheirRows) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Made m(QMZ_LIST_LIBRARY);
  const char* titles[] = {"d", "b", "e", "a", "c"};
  for (int i = 0; i < 5; ++i) m.AddText(static_cast<UINT>(40 + i), 2, titles[i]);
  m.list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);  // "d"
  m.list.SetItemState(4, LVIS_SELECTED, LVIS_SELECTED);  // "c"
  // The mark is set by row but held by key. That is why the row position asked for after the sort
  // is 4, the new place of "e", and not the old 2.
  EXPECT_EQ(m.list.SetCellImageStatus(2, 1, STATUS_IMAGE_CURPLAY), 1);  // "e", key 42
  EXPECT_EQ(m.list.GetCurPlayKey(), 42u);
  m.list.SetSortType(SORT_NONE);
  m.list.SortByColumn(2);  // ascending: a b c d e
  EXPECT_EQ(m.Column(2), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(m.list.GetCurPlayIndex(), 4);
  std::vector<int> selected;
  // Starting at -1 includes row 0 in the search, and a result of -1 ends the loop.
  for (int r = m.list.GetNextItem(-1, LVNI_SELECTED); r >= 0; r = m.list.GetNextItem(r, LVNI_SELECTED))
    selected.push_back(r);
  // "c" moves from row 4 to 2 and "d" from row 0 to 3, so the selection follows the rows and not
  // the positions.
  EXPECT_EQ(selected, (std::vector<int>{2, 3}));
  // Any other state but "none" clears the mark, on any cell.
  EXPECT_EQ(m.list.SetCellImageStatus(0, 1, STATUS_IMAGE_NONE), 0);
  EXPECT_EQ(m.list.GetCurPlayIndex(), 4);
  // Column 2 holds text, so there is no image state to set in it, yet the current-play mark is
  // cleared.
  m.list.SetCellImageStatus(1, 2, 1);
  EXPECT_EQ(m.list.GetCurPlayIndex(), -1);
}

TEST(ListSort, SearchReorderingPutsTheMatchesFirst) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Made m(QMZ_LIST_LIBRARY);
  const char* titles[] = {"Blue", "red", "Dark Red", "green", "RED alert"};
  for (int i = 0; i < 5; ++i) m.AddText(static_cast<UINT>(i), 2, titles[i]);
  m.list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
  m.list.SetItemState(4, LVIS_SELECTED, LVIS_SELECTED);
  // The match ignores case and may lie anywhere in the text, so "RED" finds "red", "Dark Red" and
  // "RED alert". The list's own rows are passed in and reordered in place.
  EXPECT_EQ(m.list.SortSelectList(m.list.GetFieldList(), 2, "RED"), 1);
  EXPECT_EQ(m.Column(2), (std::vector<std::string>{"red", "Dark Red", "RED alert", "Blue", "green"}))
      << "matches first, each group in its order";
  // The reordering numbers the rows anew from 1, just as a column sort does.
  for (int r = 0; r < 5; ++r)
    EXPECT_EQ(static_cast<_CELL_CHECKBOXNUM*>(m.list.GetCellPtr(r, 0)->value)->number, r + 1);
  std::vector<int> selected;
  for (int r = m.list.GetNextItem(-1, LVNI_SELECTED); r >= 0; r = m.list.GetNextItem(r, LVNI_SELECTED))
    selected.push_back(r);
  // Unlike a column sort, this does not keep the selection with its rows. "green" and "RED alert"
  // were selected; afterwards it is "red" and "Dark Red", the first two rows.
  EXPECT_EQ(selected, (std::vector<int>{0, 1})) << "as many rows from the top as were selected";
  // Without a row list the call still returns 1, whereas SortList answers a null list with 0.
  EXPECT_EQ(m.list.SortSelectList(nullptr, 2, "x"), 1);
}

}  // namespace
