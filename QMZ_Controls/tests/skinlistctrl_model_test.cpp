// The skinned report list's model: its layouts, blank rows, cells, the
// current-play row and sorting, without a window.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_Controls/QMZ_Skin_ListCtrl.h"
#include "skinlist_fixture.h"

namespace {

using namespace QMZ::Controls;

// Reads the current resource library, so LoadEnglish() has to succeed before a case table that
// calls this is built.
std::string Res(UINT id) { return QMZ_MessageBox::QMZ_GetResString(id); }

// Walks the columns from left to right, so a type's place in the result is its column index.
std::vector<int> TypesOf(QMZ_Skin_ListCtrl& l) {
  std::vector<int> out;
  for (int i = 0; i < l.GetColumnCount(); ++i) out.push_back(l.GetColTypeFromColIndex(i));
  return out;
}

TEST(SkinListLayouts, EachLayoutHasItsColumns) {
  ASSERT_TRUE(sltest::LoadEnglish());
  // In each list the value is a column type and its place is the column index: in the playlist
  // layout type 5 stands at index 2, in the album layout too, but in the favourites layout at
  // index 3.
  struct Case {
    QMZC_SKINLIST_TYPE type;
    std::vector<int> columns;
  } cases[] = {
      {QMZC_SKINLIST_PLAYLIST, {1, 3, 5, 7, 10, 12, 13, 16}},
      {QMZC_SKINLIST_DEVICE, {17, 18, 19}},
      {QMZC_SKINLIST_MS_ALBUM, {1, 2, 5, 6, 8, 11, 13, 14}},
      {QMZC_SKINLIST_MS_SONGS, {1, 2, 5, 6, 8, 9, 11, 13, 14}},
      {QMZC_SKINLIST_MS_BASKETSONGS, {1, 2, 5, 6, 8, 9, 11, 13, 14}},
      {QMZC_SKINLIST_MS_FAVORATESONGS, {1, 2, 4, 5, 6, 8, 9, 11, 13, 14}},
      {QMZC_SKINLIST_MS_CHARGEDSONGS, {1, 2, 5, 6, 8, 9, 11, 13, 14}},
      {QMZC_SKINLIST_MS_DOWNLOADING, {20, 21, 22}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // A new list for each case, so no column left by an earlier layout can pass for one of this
    // layout.
    QMZ_Skin_ListCtrl l;
    EXPECT_EQ(l.Init_SkinListType(c.type), 0);
    EXPECT_EQ(l.GetSkinListType(), c.type);
    EXPECT_EQ(TypesOf(l), c.columns);
    // Building it again gives the same columns, not twice as many.
    EXPECT_EQ(l.Init_SkinListType(c.type), 0);
    EXPECT_EQ(TypesOf(l), c.columns);
    // The reverse lookup can be checked this way because no type occurs twice in a layout. For the
    // device layout, type 18 must give index 1.
    for (std::size_t i = 0; i < c.columns.size(); ++i)
      EXPECT_EQ(l.GetColIndexFromColType(c.columns[i]), static_cast<int>(i));
  }
}

TEST(SkinListLayouts, ColumnItemsAndRefusals) {
  ASSERT_TRUE(sltest::LoadEnglish());
  QMZ_Skin_ListCtrl l;
  // Gives the list a known layout first, so that the refused call below can be seen to leave both
  // the type and the eight columns as they were.
  ASSERT_EQ(l.Init_SkinListType(QMZC_SKINLIST_MS_ALBUM), 0);
  // A value past the last layout changes nothing.
  EXPECT_EQ(l.Init_SkinListType(static_cast<QMZC_SKINLIST_TYPE>(9)), E_NOINTERFACE);
  EXPECT_EQ(l.GetSkinListType(), QMZC_SKINLIST_MS_ALBUM);
  EXPECT_EQ(l.GetColumnCount(), 8);

  // The album layout ends with a column type without entry: zero wide, no values.
  auto last = l.GetColumnItem(7);
  EXPECT_EQ(last.width, 0);
  EXPECT_EQ(last.type, SKINLIST_CELL_NONE);
  EXPECT_TRUE(last.title.IsEmpty());
  l.InsertField(1);
  // The row exists, so the 0 comes from the column: column 7 is SKINLIST_CELL_NONE and has nothing
  // to hand out, while column 2 of the same row answers 1.
  EXPECT_EQ(l.GetCell(0, 7), 0);
  EXPECT_EQ(l.GetCell(0, 2), 1);
  // Two ways to miss: an index one past the eight columns throws, while a type the layout lacks (3
  // belongs to the playlist) gives -1. Callers have to test for the -1 themselves.
  EXPECT_THROW(l.GetColumnItem(8), std::out_of_range);
  EXPECT_EQ(l.GetColIndexFromColType(3), -1);

  // Each pair in images is an image's resource number and its count of frames, in the order in
  // which the column item holds them.
  struct Case {
    QMZC_SKINLIST_TYPE layout;
    int column, width;
    QMZ_SKINLIST_CELLTYPE cell;
    std::string title;
    std::vector<std::pair<UINT, int>> images;
  } cases[] = {
      {QMZC_SKINLIST_PLAYLIST, 0, 45, SKINLIST_CELL_NUMCHECKBOX, "No.", {{21322, 2}}},
      {QMZC_SKINLIST_PLAYLIST, 1, 50, SKINLIST_CELL_DOUBLE_IMAGE, Res(1252), {{21323, 14}, {21325, 2}}},
      {QMZC_SKINLIST_MS_FAVORATESONGS, 2, 50, SKINLIST_CELL_IMAGE_NUM, Res(1253), {{21324, 4}}},
      {QMZC_SKINLIST_DEVICE, 0, 98, SKINLIST_CELL_IMAGE_TEXT, Res(1254), {{21621, 4}}},
      {QMZC_SKINLIST_DEVICE, 2, 42, SKINLIST_CELL_TEXT, "Date", {}},
      {QMZC_SKINLIST_MS_DOWNLOADING, 0, 150, SKINLIST_CELL_TEXT, Res(1261), {}},
      {QMZC_SKINLIST_MS_DOWNLOADING, 1, 80, SKINLIST_CELL_TEXT, Res(1262), {}},
      {QMZC_SKINLIST_MS_DOWNLOADING, 2, 80, SKINLIST_CELL_TEXT, Res(1263), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << c.layout << " column " << c.column);
    QMZ_Skin_ListCtrl k;
    k.Init_SkinListType(c.layout);
    auto item = k.GetColumnItem(c.column);
    EXPECT_EQ(item.width, c.width);
    EXPECT_EQ(item.type, c.cell);
    EXPECT_EQ(std::string(item.title), c.title);
    // Has to stop the test on a mismatch, because the loop below indexes item.images by the
    // expected count.
    ASSERT_EQ(item.images.size(), c.images.size());
    for (std::size_t i = 0; i < c.images.size(); ++i) {
      EXPECT_EQ(item.images[i].id, c.images[i].first);
      EXPECT_EQ(item.images[i].frames, c.images[i].second);
    }
    // With two images the frame counts must also reach the field attributes, the first image's in
    // image_count1 and the second's in image_count2: 14 and 2 for the playlist's column 1.
    if (c.images.size() == 2) {
      EXPECT_EQ(k.GetFieldAttr(c.column)->image_count1, c.images[0].second);
      EXPECT_EQ(k.GetFieldAttr(c.column)->image_count2, c.images[1].second);
    }
  }
}

// The favourites layout: 0 number and check box, 1 state image, 2 image
// and number, 3 title, 4 to 7 texts with a button, 8 text, 9 no values.
struct Favourites : QMZ_Skin_ListCtrl {
  // Sets the layout while constructing, so each test calls LoadEnglish() before it declares one.
  Favourites() { Init_SkinListType(QMZC_SKINLIST_MS_FAVORATESONGS); }
  // Counts on InsertField() appending: the new row is then the last, at GetRowCount() - 1. Only
  // the title in column 3 is filled in, the other cells stay blank.
  void Add(UINT key, const char* title) {
    InsertField(key);
    int row = GetRowCount() - 1;
    SetCell(row, 3, SKINLIST_CELL_TEXT, const_cast<char*>(title), 0);
  }
};

TEST(SkinListCells, BlankRowsAndWhatEachTypeStores) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Favourites l;
  l.InsertField(7);
  // A blank row.
  EXPECT_EQ(l.GetCellText(0, 0), CString(""));  // a number with a check box has no text
  // A cell's value is an untyped pointer, so the cast has to match the column's cell type. A blank
  // number is -1 and not 0, whereas the image-and-number cell below starts out as "0".
  EXPECT_EQ(static_cast<_CELL_NUMCHECKBOX*>(l.GetItemField(0)->cells[0].value)->number, -1);
  EXPECT_EQ(l.GetCellImageStatus(0, 1), -1);
  EXPECT_EQ(l.GetCellText(0, 2), CString("0"));
  EXPECT_EQ(l.GetCellBtnStatus(0, 4), SKINLIST_BTN_NORMAL);

  // When text is null the address of number is passed to SetCell() instead. What extra means
  // depends on the type: the button's state for a text with a button, the check mark for a number
  // with a check box.
  struct Case {
    const char* name;
    int column;
    QMZ_SKINLIST_CELLTYPE type;
    int number;
    const char* text;
    UINT extra;
    CString want_text;
    int want_state;  // image state or button state, -99 to skip
  } cases[] = {
      {"image", 1, SKINLIST_CELL_IMAGE, 3, nullptr, 0, "", 3},
      {"image and number", 2, SKINLIST_CELL_IMAGE_NUM, -12, nullptr, 0, "-12", -99},
      {"text", 3, SKINLIST_CELL_TEXT, 0, "Blue Hour", 0, "Blue Hour", -99},
      {"text and button", 4, SKINLIST_CELL_TEXT_BTN, 0, "Mira Sol", 4, "Mira Sol", 4},
      {"a different type changes nothing", 3, SKINLIST_CELL_TEXT_BTN, 0, "Other", 2, "Blue Hour", -99},
      {"number and check box", 0, SKINLIST_CELL_NUMCHECKBOX, 5, nullptr, 1, "", -99},
  };
  // The cases all write to row 0 and build on each other: the one with a different type expects
  // the "Blue Hour" that the text case left in column 3. Reordering them breaks that.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.text)
      l.SetCell(0, c.column, c.type, const_cast<char*>(c.text), c.extra);
    else
      l.SetCell(0, c.column, c.type, const_cast<int*>(&c.number), c.extra);
    EXPECT_EQ(l.GetCellText(0, c.column), c.want_text);
    if (c.want_state != -99) {
      int got = c.type == SKINLIST_CELL_IMAGE ? l.GetCellImageStatus(0, c.column) : l.GetCellBtnStatus(0, c.column);
      EXPECT_EQ(got, c.want_state);
    }
  }
  // Looks at what the last case stored: 5 came through the value pointer, 1 through extra.
  auto* nc = static_cast<_CELL_NUMCHECKBOX*>(l.GetItemField(0)->cells[0].value);
  EXPECT_EQ(nc->number, 5);
  EXPECT_EQ(nc->check, 1);
  EXPECT_EQ(l.GetCellImageStatus(0, 3), STATUS_IMAGE_NONE);  // not an image cell
  // The return value tells whether the cell has a button to set: column 3 is plain text and gives
  // 0, column 4 gives 1.
  EXPECT_EQ(l.SetCellBtnStatus(0, 3, SKINLIST_BTN_ON), 0);
  EXPECT_EQ(l.SetCellBtnStatus(0, 4, SKINLIST_BTN_ON), 1);
  // Rows that do not exist.
  EXPECT_EQ(l.GetCellText(5, 3), CString(""));
  // A row that does not exist answers with the largest UINT as its key, and the setters on such a
  // row return 0. A key nobody holds gives row -1.
  EXPECT_EQ(l.GetFieldKey(5), 0xFFFFFFFFu);
  EXPECT_EQ(l.SetFieldKey(5, 1), 0);
  EXPECT_EQ(l.DeleteItem(5), 0);
  EXPECT_EQ(l.FindRowFromFieldKey(99), -1);
  EXPECT_EQ(l.FindRowFromFieldKey(7), 0);
}

TEST(SkinListCells, CurrentPlayRowIsHeldByKey) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Favourites l;
  const char* titles[] = {"delta", "Alpha", "charlie", "bravo"};
  // Keys run from 100 to 103, so a key cannot be mistaken for a row index.
  for (UINT k = 0; k < 4; ++k) l.Add(100 + k, titles[k]);
  // A text cell: no image to set, but the row becomes the current-play row.
  EXPECT_EQ(l.SetCellImageStatus(2, 3, STATUS_IMAGE_CURPLAY), 0);
  EXPECT_EQ(l.GetCurPlayIndex(), 2);
  // Column 1 is an image cell, so this time the state is stored and 1 comes back. Row 0 also takes
  // over from row 2 as the current-play row, by its key 100.
  EXPECT_EQ(l.SetCellImageStatus(0, 1, STATUS_IMAGE_CURPLAY), 1);
  EXPECT_EQ(l.GetCurPlayKey(), 100u);
  EXPECT_EQ(l.SortByColumn(3), 1);  // by title, ascending
  // The order is now Alpha, bravo, charlie, delta. Key 100 is "delta", which went from row 0 to
  // row 3, and the index is found again from the key.
  EXPECT_EQ(l.GetCurPlayIndex(), 3);
  // Another state ends the current-play row.
  EXPECT_EQ(l.SetCellImageStatus(1, 1, 0), 1);
  EXPECT_EQ(l.GetCurPlayIndex(), -1);
}

TEST(SkinListSort, DirectionsRenumberingAndStability) {
  ASSERT_TRUE(sltest::LoadEnglish());
  auto titles = [](QMZ_Skin_ListCtrl& l) {
    std::vector<std::string> out;
    for (int r = 0; r < l.GetRowCount(); ++r) out.push_back(std::string(l.GetCellText(r, 3)));
    return out;
  };
  auto numbers = [](QMZ_Skin_ListCtrl& l) {
    std::vector<int> out;
    for (int r = 0; r < l.GetRowCount(); ++r)
      out.push_back(static_cast<_CELL_NUMCHECKBOX*>(l.GetItemField(static_cast<UINT>(r))->cells[0].value)->number);
    return out;
  };
  Favourites l;
  const char* t[] = {"delta", "Alpha", "charlie", "alpha", "Bravo"};
  for (UINT k = 0; k < 5; ++k) l.Add(k, t[k]);
  // Numbers the rows 50 down to 46, values that renumbering from 1 cannot produce, so the check
  // after the sort shows that they were rewritten.
  for (int r = 0; r < 5; ++r) {
    int n = 50 - r;
    l.SetCell(r, 0, SKINLIST_CELL_NUMCHECKBOX, &n, 0);
  }
  // Another column's first click sorts ascending, case-blind, equal keys in order.
  EXPECT_EQ(l.SortByColumn(3), 1);
  EXPECT_EQ(l.GetSortDirection(), 1);
  EXPECT_EQ(titles(l), (std::vector<std::string>{"Alpha", "alpha", "Bravo", "charlie", "delta"}));
  EXPECT_EQ(numbers(l), (std::vector<int>{1, 2, 3, 4, 5}));  // the "No." column renumbered
  EXPECT_EQ(l.SortByColumn(3), 1);
  EXPECT_EQ(l.GetSortDirection(), 2);
  // Descending does not simply reverse the list: "Alpha" still stands before "alpha", because
  // equal keys keep the order they had.
  EXPECT_EQ(titles(l), (std::vector<std::string>{"delta", "charlie", "Bravo", "Alpha", "alpha"}));
  // Column 0's first click sorts descending and does not renumber.
  EXPECT_EQ(l.SortByColumn(0), 1);
  EXPECT_EQ(l.GetSortDirection(), 2);
  // The title sort just before numbered the rows delta 1, charlie 2, Bravo 3, Alpha 4, alpha 5.
  // Descending by those numbers gives 5 to 1 and puts "alpha" first. Renumbering here would have
  // wiped out the very order that was asked for.
  EXPECT_EQ(numbers(l), (std::vector<int>{5, 4, 3, 2, 1}));
  EXPECT_EQ(titles(l), (std::vector<std::string>{"alpha", "Alpha", "Bravo", "charlie", "delta"}));

  // Number and check-box cells never sort.
  EXPECT_EQ(l.SortList(l.GetFieldList(), 0, SKINLIST_CELL_NUMBER), 0);
  EXPECT_EQ(l.SortList(l.GetFieldList(), 0, SKINLIST_CELL_CHECKBOX), 0);

  // The image-and-number column: negative below image state 2.
  Favourites m;
  int nums[] = {3, 9, 1};
  for (UINT k = 0; k < 3; ++k) {
    m.Add(k, "x");
    m.SetCell(static_cast<int>(k), 2, SKINLIST_CELL_IMAGE_NUM, &nums[k], 0);
  }
  static_cast<_CELL_IMAGE_NUM*>(m.GetItemField(1)->cells[2].value)->marker = 2;  // 9 counts as 9, the others negated
  // The sort keys are -3, 9 and -1 for rows 0, 1 and 2, so ascending gives the row keys 0, 2, 1.
  // Sorting by the plain numbers 3, 9, 1 would give 2, 0, 1.
  EXPECT_EQ(m.SortByColumn(2), 1);
  EXPECT_EQ(m.GetFieldKey(0), 0u);  // -3
  EXPECT_EQ(m.GetFieldKey(1), 2u);  // -1
  EXPECT_EQ(m.GetFieldKey(2), 1u);  // 9
}

TEST(SkinListSort, SearchMovesMatchesToTheFront) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Favourites l;
  const char* t[] = {"One Love", "Two Steps", "Lovely Day", "Four"};
  for (UINT k = 0; k < 4; ++k) l.Add(k, t[k]);
  // The search ignores case and matches inside the text: "One Love" (key 0) and "Lovely Day" (key
  // 2) come first, and both the matches and the rest keep their own order.
  EXPECT_EQ(l.SortSelectList(l.GetFieldList(), 3, "LOVE"), 1);
  std::vector<UINT> keys;
  for (int r = 0; r < 4; ++r) keys.push_back(l.GetFieldKey(r));
  EXPECT_EQ(keys, (std::vector<UINT>{0, 2, 1, 3}));
  // The rows were added without numbers, so the 4 in the last row shows that the search renumbers
  // as well.
  EXPECT_EQ(static_cast<_CELL_NUMCHECKBOX*>(l.GetItemField(3)->cells[0].value)->number, 4);
}

TEST(SkinListSort, ManyRowsSortQuickly) {
  ASSERT_TRUE(sltest::LoadEnglish());
  // The rows of a big library: a sort that walked the rows for every key
  // would not finish here.
  Favourites l;
  char buf[32];
  for (UINT k = 0; k < 100000; ++k) {
    // 7919 shares no factor with 100000, so k * 7919 modulo 100000 hits each number from 0 to
    // 99999 once, in mixed order. The largest product, 791,892,081, fits a 32-bit UINT. Five
    // padded digits make text order equal number order, which is what the checks on the first and
    // last row rely on.
    std::snprintf(buf, sizeof buf, "Song %05u", (k * 7919u) % 100000u);
    l.Add(k, buf);
  }
  EXPECT_EQ(l.SortByColumn(3), 1);
  EXPECT_EQ(l.GetCellText(0, 3), CString("Song 00000"));
  EXPECT_EQ(l.GetCellText(99999, 3), CString("Song 99999"));
}

}  // namespace
