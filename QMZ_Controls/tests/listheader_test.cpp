// The report list's skinned header: the check box over the check column,
// sort arrows from SetSortIcon, ResetState, and the check box that selects
// every row.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "QMZ_Controls/QMZ_ListCtrl.h"
#include "skinlist_fixture.h"

namespace {

using namespace QMZ::Controls;

constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_ALIGNLEFT | LVS_OWNERDATA;

// The host is declared before the list so that it outlives it; members are destroyed in reverse
// order.
struct Listed {
  sltest::Host host;
  QMZ_ListCtrl list;
  // The layout comes before the columns it describes, and the columns before the rows. The update
  // and pump at the end let the window settle before a test asks the header for rectangles or
  // pixels.
  explicit Listed(QMZ_LIST_TYPE layout, int rows = 5) {
    list.Create(kListStyle, CRect(0, 0, 580, 300), &host, 10);
    list.Init_ListType(layout, 0);
    for (int i = 0; i < list.GetColumnItemCount(); ++i) {
      auto item = list.GetColumnItem(i);
      list.InsertColumn(i, item.title, LVCFMT_LEFT, item.width);
    }
    for (int r = 0; r < rows; ++r) list.InsertField(static_cast<UINT>(r));
    list.UpdateWindow();
    sltest::Pump();
  }
  // A reference to the list's own header, so changes made through it act on the live control.
  QMZ_HeaderCtrl& H() { return list.GetSkinHeader(); }
};

// The pixels of the check mark's colour inside a rectangle of the header.
int BluePixels(HWND h, const CRect& r) {
  // The comparison is exact, so blended shades at the edge of the mark do not count. Right and
  // bottom are exclusive, as in any CRect, and the coordinates are relative to the window passed
  // in.
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += sltest::ColorAt(h, x, y) == RGB(0x2F, 0x62, 0xB0);
  return n;
}

TEST(ListHeader, CheckBoxOnlyOverACheckColumn) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Listed lib(QMZ_LIST_LIBRARY);
  ASSERT_TRUE(lib.H().m_hWnd) << "the list view's header is skinned at creation";
  CRect box = lib.H().GetCheckBoxRect(), item;
  lib.H().GetItemRect(0, &item);
  EXPECT_EQ(box.Width(), 13);
  // The division drops a half pixel, so a spare pixel falls on the right: in an item 30 wide the
  // box starts 8 in and leaves 9 after it.
  EXPECT_EQ(box.left, item.left + (item.Width() - 13) / 2) << "centred in the check column's item";
  // Ticked, the box shows the strip's second image (its blue check).
  lib.H().SetNoChecked(true);
  // UpdateWindow paints just what is already marked invalid, so this step relies on SetNoChecked
  // to ask for the repaint.
  lib.H().UpdateWindow();
  sltest::Pump();
  // A minimum is used instead of an exact count, so the test does not depend on the precise shape
  // of the mark. The unticked box below must have none of that colour.
  EXPECT_GT(BluePixels(lib.H().m_hWnd, box), 5);
  lib.H().SetNoChecked(false);
  lib.H().UpdateWindow();
  sltest::Pump();
  EXPECT_EQ(BluePixels(lib.H().m_hWnd, box), 0);

  // The device layout has column types 21, 22 and 23 and no check column, so the rectangle is
  // empty.
  Listed dev(QMZ_LIST_DEVICE);
  EXPECT_TRUE(dev.H().GetCheckBoxRect().IsRectEmpty());
}

TEST(ListHeader, SortIconsAndReset) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Listed l(QMZ_LIST_LIBRARY);
  // The mask drops alignment and string flags from the item's format, so a column without an arrow
  // gives 0.
  auto fmt = [&](int i) {
    HDITEM hd{};
    hd.mask = HDI_FORMAT;
    l.H().GetItem(i, &hd);
    return hd.fmt & (HDF_SORTUP | HDF_SORTDOWN);
  };
  EXPECT_EQ(l.list.SetSortIcon(2, SORT_DESCENDING), 0);
  for (int i = 0; i < l.H().GetItemCount(); ++i) EXPECT_EQ(fmt(i), i == 2 ? HDF_SORTDOWN : 0) << i;
  // One arrow exists at a time: setting it on column 3 also takes it off column 2.
  l.list.SetSortIcon(3, SORT_ASCENDING);
  EXPECT_EQ(fmt(2), 0);
  EXPECT_EQ(fmt(3), HDF_SORTUP);
  // Ticked beforehand so that ResetState has something to clear; otherwise the check after it
  // would pass without any work done.
  l.H().SetNoChecked(true);
  EXPECT_EQ(l.list.ResetState(), 0);
  for (int i = 0; i < l.H().GetItemCount(); ++i) EXPECT_EQ(fmt(i), 0) << i;
  EXPECT_FALSE(l.H().GetNoChecked());
  QMZ_ListCtrl windowless;
  EXPECT_EQ(windowless.SetSortIcon(0, SORT_ASCENDING), static_cast<long>(E_FAIL));
}

TEST(ListHeader, TheCheckBoxSelectsEveryRowAndTheCheckColumnDoesNotSort) {
  ASSERT_TRUE(sltest::LoadEnglish());
  // Fifty rows do not fit in a list 300 pixels high, so the count of 50 selected rows includes
  // ones out of view.
  Listed l(QMZ_LIST_LIBRARY, 50);
  CRect box = l.H().GetCheckBoxRect();
  POINT p = sltest::ScreenOf(l.H().m_hWnd, box.CenterPoint().x, box.CenterPoint().y);
  sltest::Press(p);
  sltest::Release(p);
  sltest::Pump();
  EXPECT_TRUE(l.H().GetNoChecked());
  EXPECT_EQ(l.list.GetSelectedCount(), 50u);
  // The order is part of the contract with the host: the column click, 38029, arrives before
  // 38028.
  auto posted = l.host.Between(38028, 38029);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].msg, 38029u);
  EXPECT_EQ(posted[0].wp, 1u) << "the check column's type";
  EXPECT_EQ(posted[1].msg, 38028u);
  // WPARAM is unsigned, so the value is cast back before it is compared with -1.
  EXPECT_EQ(static_cast<int>(posted[1].wp), -1);
  EXPECT_EQ(l.list.GetSortType(), SORT_NONE) << "the check column does not sort";
  sltest::PumpFor(::GetDoubleClickTime() + 100);  // not a double click, which the header swallows
  sltest::Press(p);
  sltest::Release(p);
  sltest::Pump();
  EXPECT_FALSE(l.H().GetNoChecked());
  EXPECT_EQ(l.list.GetSelectedCount(), 0u);
  // Removing every row unticks the box.
  l.H().SetNoChecked(true);
  l.list.DeleteAllItem();
  EXPECT_FALSE(l.H().GetNoChecked());
}

TEST(ListHeader, TitlesAreAPointSmallerInKoreanAndTraditionalChinese) {
  ASSERT_TRUE(sltest::LoadEnglish());
  const char* saved = std::getenv("LC_ALL");
  // A later setenv may invalidate the pointer from getenv, so the text is copied before the loop.
  // Afterwards the pointer serves just to tell whether the variable was set.
  std::string keep = saved ? saved : "";
  struct Case {
    const char* locale;
    LONG height;
  } cases[] = {{"ko_KR.UTF-8", 12}, {"zh_TW.UTF-8", 12}, {"zh_CN.UTF-8", 13}, {"en_GB.UTF-8", 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    setenv("LC_ALL", c.locale, 1);
    // The header is built after the locale is set and anew for each case, so a font made for the
    // previous locale cannot be reused.
    QMZ_HeaderCtrl header;
    LOGFONT lf{};
    ASSERT_GT(header.GetTitleFont().GetLogFont(&lf), 0);
    EXPECT_EQ(lf.lfHeight, c.height);
  }
  // An unset variable is removed again instead of being left empty, because the two are different
  // states for code that reads it.
  if (saved)
    setenv("LC_ALL", keep.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

}  // namespace
