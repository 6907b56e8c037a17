// The off-screen surface: drawing lands on the target at the rectangle,
// in the target's coordinates, only when the surface goes.
#include <gtest/gtest.h>
#include "../../platform/gdi/tests/gdi_test_util.h"
#include "QMZ_Controls/QMZ_MemDC.h"

using gdi_test::Surface;
using QMZ::Controls::QMZ_MemDC;

namespace {

TEST(MemDC, CopiesToTheRectangleWhenDestroyed) {
  Surface target(40, 30);
  target.Fill(RGB(0, 0, 255));
  CDC dc;
  dc.Attach(target.dc());
  RECT area{10, 5, 30, 25};
  {
    QMZ_MemDC mem(&dc, &area);
    ASSERT_TRUE(mem.IsMemDC());
    mem.FillSolidRect(10, 5, 20, 20, RGB(255, 0, 0));  // the whole area, in target coordinates
    mem.FillSolidRect(12, 7, 2, 2, RGB(0, 255, 0));
    EXPECT_EQ(target.At(15, 15), RGB(0, 0, 255)) << "nothing reaches the target before the end";
  }
  dc.Detach();
  EXPECT_EQ(target.At(15, 15), RGB(255, 0, 0));
  EXPECT_EQ(target.At(12, 7), RGB(0, 255, 0));
  EXPECT_EQ(target.At(13, 8), RGB(0, 255, 0));
  EXPECT_EQ(target.At(9, 15), RGB(0, 0, 255)) << "outside the rectangle stays";
  EXPECT_EQ(target.At(30, 15), RGB(0, 0, 255));
  EXPECT_EQ(target.At(15, 25), RGB(0, 0, 255));
}

TEST(MemDC, EmptyRectangleDrawsStraightOnTheTarget) {
  Surface target(10, 10);
  target.Fill(RGB(0, 0, 0));
  RECT empty{3, 3, 3, 3};
  {
    QMZ_MemDC mem(target.dc(), &empty);
    EXPECT_FALSE(mem.IsMemDC());
    mem.SetPixel(1, 1, RGB(9, 9, 9));
  }
  EXPECT_EQ(target.At(1, 1), RGB(9, 9, 9));
}

}  // namespace
