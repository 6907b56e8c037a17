// The report list's drawing: row backgrounds by parity and selection, the
// text colour rule, and what the image and check-box renderers record.
#include <gtest/gtest.h>
#include "QMZ_Controls/QMZ_ListCtrl.h"
#include "skinlist_fixture.h"

namespace {

using namespace QMZ::Controls;

// LVS_OWNERDATA makes the list view keep a row count and no row texts, and LVS_OWNERDRAWFIXED
// hands the painting of rows to the program. The colours and rectangles checked below therefore
// come from the list class and not from the stock control.
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_ALIGNLEFT | LVS_OWNERDATA;

// Members are destroyed in reverse order, so the list goes before the host window that is its
// parent. Keep host declared first.
struct Drawn {
  sltest::Host host;
  QMZ_ListCtrl list;
  // The order matters: without a layout GetColumnItemCount is 0 and no column would be added, and
  // rows inserted before a layout get no cells. Keys run from 0 to rows - 1, equal to the row
  // positions.
  explicit Drawn(QMZ_LIST_TYPE layout, int rows) {
    list.Create(kListStyle, CRect(0, 0, 580, 380), &host, 10);
    list.Init_ListType(layout, 0);
    list.Init_Colors();
    for (int i = 0; i < list.GetColumnItemCount(); ++i) {
      auto item = list.GetColumnItem(i);
      list.InsertColumn(i, item.title, LVCFMT_LEFT, item.width);
    }
    for (int r = 0; r < rows; ++r) list.InsertField(static_cast<UINT>(r));
  }
  // Cells record their rectangles while they draw, so tests call this before they read pixels or
  // recorded values.
  void Paint() {
    list.Invalidate(FALSE);
    list.UpdateWindow();
    sltest::Pump();
  }
  CRect Label(int row, int column) {
    CRect r;
    list.GetSubItemRect(row, column, LVIR_LABEL, r);
    return r;
  }
  COLORREF At(int x, int y) { return sltest::ColorAt(list.m_hWnd, x, y); }
};

TEST(ListDraw, RowBackgroundsAndSelection) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Drawn d(QMZ_LIST_DEVICE, 4);
  // With equal parity colours the pixel checks below would pass even if the drawing ignored
  // parity, so the test stops here.
  ASSERT_NE(d.list.GetRowColor(0), d.list.GetRowColor(1)) << "the skin's even and odd colours differ";
  d.list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
  d.Paint();
  CRect client;
  d.list.GetClientRect(&client);
  struct Case {
    int row;
    int x;  // within the row
    COLORREF want;
  } cases[] = {
      {0, client.right - 3, d.list.GetRowColor(0)},  // past the columns: the parity colour
      {1, client.right - 3, d.list.GetRowColor(1)},
      {3, client.right - 3, d.list.GetRowColor(1)},
      {2, 230, d.list.GetRowColor(2)},  // inside the bounds of a selected row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    CRect b;
    ASSERT_TRUE(d.list.GetItemRect(c.row, &b, LVIR_BOUNDS));
    EXPECT_EQ(d.At(c.x, b.top + 1), c.want);
  }
  RECT entire{};
  // LVIR_BOUNDS ends with the last column, while this rectangle runs on to the right edge of the
  // client area.
  EXPECT_EQ(d.list.GetItemEntireRect(1, &entire), 1);
  EXPECT_EQ(entire.left, 0);
  EXPECT_EQ(entire.right, client.right);
  EXPECT_EQ(entire.bottom - entire.top, 20) << "rows are 20 pixels high";
}

TEST(ListDraw, CellsRecordWhereTheyDrewAndFollowTheSelection) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Drawn d(QMZ_LIST_MS_SONGS, 3);  // 0 check+number, 1 play state (14 images)
  int n = 5;
  // Both rows are given the opposite of their selection state, so painting has to change each
  // check word: row 0 from 1 to 0, row 1 from 0 to 1.
  d.list.SetCell(0, 0, CELLTYPE_CHECKBOXNUM, &n, 1);  // ticked by the caller, row not selected
  d.list.SetCell(1, 0, CELLTYPE_CHECKBOXNUM, &n, 0);
  d.list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  // A strip of 14 images has indexes 0 to 13, which makes 14 the first one past its end.
  int playing = 2, beyond = 14;
  d.list.SetCell(0, 1, CELLTYPE_IMAGE, &playing, 0);
  d.list.SetCell(1, 1, CELLTYPE_IMAGE, &beyond, 0);
  d.Paint();
  // The casts hold because this layout builds column 0 as check box with number and column 1 as
  // image. Both helpers read the model's cell, where the renderers leave what they drew.
  auto box = [&](int r) { return static_cast<_CELL_CHECKBOXNUM*>(d.list.GetCellPtr(r, 0)->value); };
  auto img = [&](int r) { return static_cast<_CELL_IMAGE*>(d.list.GetCellPtr(r, 1)->value); };
  EXPECT_EQ(box(0)->check, 0) << "the box shows the row's selection, not what was set";
  EXPECT_EQ(box(1)->check, 1);
  CRect label = d.Label(0, 0);
  EXPECT_EQ(box(0)->rc_box.left, label.left + 1);
  EXPECT_EQ(box(0)->rc_box.right - box(0)->rc_box.left, 13);
  CRect state = d.Label(0, 1);
  EXPECT_EQ(img(0)->rc_image.right - img(0)->rc_image.left, 16);
  // Both midpoints are halved as integers, so a column of odd width still compares equal: for a
  // width of 45 the image starts 14 in and its middle is 22, as is 45 / 2.
  EXPECT_EQ((img(0)->rc_image.left + img(0)->rc_image.right) / 2, (state.left + state.right) / 2) << "centred";
  EXPECT_EQ(img(1)->rc_image.right, 0) << "a state past the strip draws nothing";
  EXPECT_EQ(img(2)->rc_image.right, 0) << "state -1 draws nothing";
}

TEST(ListDraw, TextColours) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Drawn d(QMZ_LIST_LS_LECTLIST2, 3);  // 32 check, 33 text (black), 37 text (black, grey when disabled)
  Drawn songs(QMZ_LIST_MS_SONGS, 2);  // 5 black, 12 grey
  songs.list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  d.list.SetEnableField(1, 0);
  CClientDC dc(&d.list);
  // Columns are positions in the layout, not column types. The songs layout begins 1, 2, 5, 6, 8,
  // 12, so type 5 is column 2 and type 12 is column 5; the other layout is 32, 33, 37, so type 37
  // is column 2.
  struct Case {
    QMZ_ListCtrl* list;
    int row, column;
    COLORREF want;
  } cases[] = {
      {&songs.list, 0, 2, QMZ_ListCtrl::c_clrText},           // column type 5
      {&songs.list, 0, 5, QMZ_ListCtrl::c_clrTextTitle},      // column type 12
      {&songs.list, 1, 2, QMZ_ListCtrl::c_clrTextHighlight},  // selected
      {&d.list, 0, 2, QMZ_ListCtrl::c_clrText},               // type 37, enabled
      {&d.list, 1, 2, QMZ_ListCtrl::c_clrTextDisabled},       // type 37, disabled
  };
  // The using-declaration gives the member a public name here. The pointer taken through Peek
  // still has the type of a QMZ_ListCtrl member, so it can be called on a plain list and no Peek
  // object is made.
  struct Peek : QMZ_ListCtrl {
    using QMZ_ListCtrl::SetItemTextColor;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
    // The device context keeps the colour of the previous case. Neighbouring cases name different
    // constants, so a call that set nothing would not go unnoticed.
    EXPECT_EQ((c.list->*(&Peek::SetItemTextColor))(c.row, c.column, &dc), 0);
    EXPECT_EQ(dc.GetTextColor(), c.want);
  }
  // The list has three rows, so row 9 is refused with a different code from the one for a missing
  // device context.
  EXPECT_EQ((d.list.*(&Peek::SetItemTextColor))(9, 0, &dc), static_cast<long>(E_FAIL));
  EXPECT_EQ((d.list.*(&Peek::SetItemTextColor))(0, 0, nullptr), static_cast<long>(E_INVALIDARG));
}

}  // namespace
