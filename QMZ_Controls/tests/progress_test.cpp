// The two progress bars: which elements a position lights, where they sit,
// the sizes, empty ranges, and what the bars show on screen.
#include <gtest/gtest.h>
#include "QMZ_Controls/QMZ_ProgressCtrl.h"
#include "QMZ_Controls/QMZ_Skin_ProgressCtrl.h"
#include "controls_fixture.h"

namespace {

using namespace ctltest;
using QMZ::Controls::QMZ_ProgressCtrl;
using QMZ::Controls::QMZ_Skin_ProgressCtrl;

// The using declarations make the inherited element functions public, so the tests can call them
// without a window.
class Bar : public QMZ_Skin_ProgressCtrl {
 public:
  explicit Bar(int vertical = 0) : QMZ_Skin_ProgressCtrl(vertical) {}
  using QMZ_Skin_ProgressCtrl::GetElementIndexFromPos;
  using QMZ_Skin_ProgressCtrl::GetElementRect;
};

// The two colours differ in every channel, so one pixel tells a lit element from bare background.
constexpr COLORREF kBack = RGB(40, 40, 40);
constexpr COLORREF kLit = RGB(250, 200, 20);

// The lit count is the position's share of the range times 30, plus 0.5, truncated: 49 of 100
// gives 14.7 + 0.5 = 15.2, so 15, while 1 of 100 gives 0.8, so 0. A position outside the range
// gives -1, which differs from 0 for a valid position that lights nothing.
TEST(SkinProgress, LitElementsForPositions) {
  struct Case {
    int min, max, pos, lit;
  } cases[] = {
      {0, 100, 50, 15}, {0, 100, 49, 15},  // 14.7 + 0.5 truncated
      {0, 100, 1, 0},   {0, 100, 0, 0},    {0, 100, 100, 30}, {0, 100, 101, -1},
      {0, 100, -1, -1}, {10, 20, 15, 15},  {10, 20, 9, -1},
  };
  for (const Case& c : cases) {
    // A new bar for each case starts from the default count of 30, because SetProgressCtrlInfo is
    // not called here.
    Bar bar;
    ASSERT_EQ(bar.SetRange(c.min, c.max), S_OK);
    EXPECT_EQ(bar.GetElementIndexFromPos(c.pos), c.lit) << c.min << ".." << c.max << " at " << c.pos;
  }
}

// Each size is the elements plus a margin of 3 on every side: across is 30 * 8 + 6 = 246 by 9 + 6
// = 15, down is 8 + 6 = 14 by 30 * 9 + 6 = 276.
TEST(SkinProgress, SizesAndElementRectangles) {
  Bar across(0), down(1);
  EXPECT_EQ(across.GetProgresSize(), CSize(0, 0));
  across.SetProgressCtrlInfo(8, 9, 30);
  down.SetProgressCtrlInfo(8, 9, 30);
  EXPECT_EQ(across.GetProgresSize(), CSize(246, 15));
  EXPECT_EQ(down.GetProgresSize(), CSize(14, 276));
  EXPECT_EQ(QMZ_Skin_ProgressCtrl::GetProgressCtrlSize(true, 8, 9, 0), CSize(0, 0));
  EXPECT_EQ(QMZ_Skin_ProgressCtrl::GetProgressCtrlSize(false, 8, 9, -2), CSize(0, 0));

  // Indexes count from 1. Vertical elements count up from the bottom, so element 1 has its top at
  // 3 + 29 * 9 = 264 and element 30 at 3. Indexes 0 and 31 give an empty rectangle.
  struct Case {
    bool vertical;
    int index;
    CRect rect;
  } cases[] = {
      {true, 1, CRect(3, 264, 11, 273)}, {true, 30, CRect(3, 3, 11, 12)},   {false, 1, CRect(3, 3, 11, 12)},
      {false, 30, CRect(235, 3, 243, 12)}, {false, 0, CRect(0, 0, 0, 0)}, {true, 31, CRect(0, 0, 0, 0)},
  };
  // The orientation is an argument here, so one bar answers for both directions.
  for (const Case& c : cases)
    EXPECT_EQ(down.GetElementRect(c.vertical, c.index), c.rect) << c.vertical << " element " << c.index;
}

TEST(SkinProgress, EmptyRangesAndMissingArgumentsAreRefused) {
  Bar bar;
  EXPECT_EQ(bar.SetRange(5, 5), E_INVALIDARG);
  EXPECT_EQ(bar.SetRange(9, 2), E_INVALIDARG);
  // The values start at -1 so that 0 and 100 can only come from GetRange, which proves the refused
  // calls left the default range alone.
  int lo = -1, hi = -1;
  bar.GetRange(lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 100);
  EXPECT_EQ(bar.SetBitmap_DLL(0, 23136), E_INVALIDARG);
  EXPECT_EQ(bar.SetBitmap(23124, 0u), E_INVALIDARG);
  EXPECT_EQ(bar.SetBitmap("", "x.bmp"), E_INVALIDARG);
  EXPECT_EQ(bar.SetBitmap(static_cast<const char*>(nullptr), "x.bmp"), E_INVALIDARG);
  EXPECT_EQ(bar.SetPos(-40), S_OK) << "any position is stored";
  EXPECT_EQ(bar.GetPos(), -40);
}

TEST(SkinProgress, ShowsLitElementsFromTheLeftAndFromTheBottom) {
  // One bitmap of 246 x 276 is wide enough for the bar across and tall enough for the bar down.
  const std::string back = WriteStrip("pback", 246, 276, {kBack});
  const std::string lit = WriteStrip("plit", 8, 9, {kLit});
  Host host(100, 100, 400, 320);
  Bar across(0), down(1);
  for (Bar* b : {&across, &down}) {
    ASSERT_EQ(b->SetBitmap(back.c_str(), lit.c_str()), S_OK);
    b->SetProgressCtrlInfo(8, 9, 30);
  }
  ASSERT_TRUE(across.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 256, 25), &host, 1));
  ASSERT_TRUE(down.Create("", WS_CHILD | WS_VISIBLE, CRect(300, 10, 314, 286), &host, 2));
  struct Case {
    int pos;
    // Position 101 has the index -1, which shows on screen as no lit element.
    int lit;
  } cases[] = {{50, 15}, {1, 0}, {100, 30}, {101, 0}};
  for (const Case& c : cases) {
    across.SetPos(c.pos);
    down.SetPos(c.pos);
    Settle();
    for (int i = 1; i <= 30; ++i) {
      const COLORREF want = i <= c.lit ? kLit : kBack;
      const CRect a = across.GetElementRect(false, i), d = down.GetElementRect(true, i);
      EXPECT_EQ(ColorAt(across, a.left + 4, a.top + 4), want) << "across, pos " << c.pos << " element " << i;
      EXPECT_EQ(ColorAt(down, d.left + 4, d.top + 4), want) << "down, pos " << c.pos << " element " << i;
    }
    // The point (1, 1) lies inside the 3 pixel margin, where no element reaches at any position.
    EXPECT_EQ(ColorAt(across, 1, 1), kBack) << "the margin shows the background";
  }
}

TEST(FlatProgress, FillsInFloatingPointAndRefusesEmptyRanges) {
  Host host(100, 100, 300, 200);
  QMZ_ProgressCtrl across(0), down(1);
  ASSERT_TRUE(across.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 113, 30), &host, 1));  // 103 x 20
  ASSERT_TRUE(down.Create(WS_CHILD | WS_VISIBLE, CRect(150, 10, 170, 113), &host, 2));  // 20 x 103
  // The refused range comes first, so the accepted one after it shows that the bar still works.
  EXPECT_EQ(across.SetRange(3, 3), E_INVALIDARG);
  EXPECT_EQ(across.SetRange(0, 3), S_OK);
  EXPECT_EQ(down.SetRange(0, 3), S_OK);
  across.SetPos(1);  // 1 * 101 / 3 = 33.67 -> right edge 33
  down.SetPos(1);    // top = 102 - 1 * 101 / 3 = 68.33 -> 68
  Settle();
  EXPECT_EQ(ColorAt(across, 0, 5), QMZ_ProgressCtrl::c_clrBorder);
  EXPECT_EQ(ColorAt(across, 102, 19), QMZ_ProgressCtrl::c_clrBorder);
  EXPECT_EQ(ColorAt(across, 1, 5), QMZ_ProgressCtrl::c_clrProgress);
  // The right edge 33 is exclusive: column 32 is the last one filled and 33 is background.
  EXPECT_EQ(ColorAt(across, 32, 5), QMZ_ProgressCtrl::c_clrProgress);
  EXPECT_EQ(ColorAt(across, 33, 5), QMZ_ProgressCtrl::c_clrBackground);
  EXPECT_EQ(ColorAt(down, 5, 101), QMZ_ProgressCtrl::c_clrProgress);
  // Row 68 is what needs floating point: whole-number division would give 102 - 33 = 69 and leave
  // this row in the background colour.
  EXPECT_EQ(ColorAt(down, 5, 68), QMZ_ProgressCtrl::c_clrProgress);
  EXPECT_EQ(ColorAt(down, 5, 67), QMZ_ProgressCtrl::c_clrBackground);

  // The order is progress, background, border, as the three pixels below confirm.
  across.SetColors(RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9));
  across.Invalidate(FALSE);  // new colours show at the next paint
  Settle();
  EXPECT_EQ(ColorAt(across, 0, 5), RGB(7, 8, 9));
  EXPECT_EQ(ColorAt(across, 10, 5), RGB(1, 2, 3));
  EXPECT_EQ(ColorAt(across, 50, 5), RGB(4, 5, 6));
}

}  // namespace
