// The skinned button's states and pieces and the progress bar's fill, on
// the program's own bitmaps.
#include <gtest/gtest.h>

#include "plat/path.h"
#include "plat/resource.h"
#include "skin_parts.h"

namespace {

using namespace QMZ::LiveUpdate;

class LiveUpdateSkin : public testing::Test {
 protected:
  void SetUp() override {
    auto lib = plat::LoadResourceLibrary(plat::Join(QMZ_TEST_PROGRAM_DIR, "QMZ_LiveUpdate_res"));
    ASSERT_TRUE(lib) << lib.error().message;
    res_ = *lib;
  }
  // googletest calls this even when an assertion in SetUp failed, which is why res_ starts as
  // null.
  void TearDown() override { plat::FreeResourceLibrary(res_); }
  HINSTANCE res_ = nullptr;
};

TEST_F(LiveUpdateSkin, ChoosesTheButtonsDrawState) {
  // The cases fix the precedence: disabled wins over everything, latched wins over selected, and
  // pressed needs selected and hovered together. A button held down with the mouse moved off it
  // therefore draws as normal. A bm_state of 104 suppresses the hover look.
  struct Case {
    bool selected, disabled, hovered, latched;
    unsigned bm_state;
    int want;
  } cases[] = {
      {false, false, false, false, 0, kBtnNormal},  {false, false, true, false, 0, kBtnHover},
      {false, false, true, false, 104, kBtnNormal}, {false, false, false, true, 0, kBtnLatched},
      {true, false, true, false, 0, kBtnPressed},   {true, false, false, false, 0, kBtnNormal},
      {true, false, false, true, 0, kBtnLatched},   {true, true, true, false, 0, kBtnDisabled},
      {false, true, false, false, 0, kBtnDisabled},
  };
  for (const Case& c : cases) {
    // The flags print as digits, so a failing row reads like "0010 104".
    SCOPED_TRACE(testing::Message() << c.selected << c.disabled << c.hovered << c.latched << " " << c.bm_state);
    EXPECT_EQ(ButtonDrawState(c.selected, c.disabled, c.hovered, c.latched, c.bm_state), c.want);
  }
}

TEST_F(LiveUpdateSkin, LaysTheButtonsPiecesOut) {
  QMZ_LiveUpdateImageStrip left, middle, right;
  // The last argument is the number of images in the strip: the bitmap is 20 pixels wide, so 5
  // images side by side are 4 pixels each.
  ASSERT_TRUE(left.Load(res_, 133, 5));
  ASSERT_TRUE(middle.Load(res_, 132, 5));
  ASSERT_TRUE(right.Load(res_, 131, 5));
  for (auto* s : {&left, &middle, &right}) s->Divide(QMZ_LiveUpdateImageStrip::kHorizontal);
  EXPECT_EQ(left.ImageSize().cx, 4);
  EXPECT_EQ(left.ImageSize().cy, 22);
  EXPECT_EQ(middle.ImageSize().cx, 1);
  // The end pieces keep their 4 pixels and the middle gets the rest: 50 - 4 - 4 = 42, from x 4 to
  // 46, although its image is only 1 pixel wide.
  LayoutButtonPieces(50, 22, left, middle, right);
  auto same = [](const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  EXPECT_TRUE(same(left.m_rcPiece, RECT{0, 0, 4, 22}));
  EXPECT_TRUE(same(middle.m_rcPiece, RECT{4, 0, 46, 22}));
  EXPECT_TRUE(same(right.m_rcPiece, RECT{46, 0, 50, 22}));
  // Images count from 0, so number 3 starts at 3 * 4 = 12. Number 9 is held to the last one, 4,
  // which starts at 16.
  EXPECT_TRUE(same(left.ImageRect(3), RECT{12, 0, 16, 22}));
  EXPECT_TRUE(same(left.ImageRect(9), RECT{16, 0, 20, 22})) << "past the count: the last image";

  QMZ_LiveUpdateImageStrip no_left, no_right;
  // Strips that were never loaded count as having no width.
  LayoutButtonPieces(60, 22, no_left, middle, no_right);
  EXPECT_TRUE(same(middle.m_rcPiece, RECT{0, 0, 60, 22})) << "the middle takes the whole width";

  QMZ_LiveUpdateImageStrip stacked;
  // The same 20 by 22 bitmap is now cut into two images one above the other, each 22 / 2 = 11
  // high.
  ASSERT_TRUE(stacked.Load(res_, 133, 2));
  stacked.Divide(QMZ_LiveUpdateImageStrip::kVertical);
  EXPECT_EQ(stacked.ImageSize().cx, 20);
  EXPECT_EQ(stacked.ImageSize().cy, 11);
  EXPECT_TRUE(same(stacked.ImageRect(1), RECT{0, 11, 20, 22}));
  EXPECT_FALSE(QMZ_LiveUpdateImageStrip().Load(res_, 4242, 5));
}

TEST_F(LiveUpdateSkin, FillsTheProgressBar) {
  // The share of the range is scaled to the element count and rounded: 15 in 10..20 is half, so 15
  // of 30; 2 of 100 gives 0.86, so 1 of 43. A position outside the range fills nothing instead of
  // being clamped, and so does an empty range.
  struct Case {
    int min, max, pos, count, want;
  } cases[] = {
      {0, 100, 50, 43, 22},  // 21.5 rounds up
      {0, 100, 0, 43, 0},   {0, 100, 100, 43, 43}, {0, 100, 101, 43, 0}, {0, 100, -1, 43, 0},
      {10, 20, 15, 30, 15}, {5, 5, 5, 30, 0},      {0, 100, 1, 43, 0},    {0, 100, 2, 43, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " at " << c.pos << " of " << c.count);
    EXPECT_EQ(ProgressFilledCount(c.min, c.max, c.pos, c.count), c.want);
  }
  // Elements are 8 wide and 9 high with a border of 3 on each side: 43 * 8 + 6 = 350 and 9 + 6 =
  // 15. They count from 1, so element 43 ends at 3 + 43 * 8 = 347.
  QMZ_LiveUpdateProgressLayout lying{8, 9, 43, false};
  EXPECT_EQ(lying.ControlSize().cx, 350);
  EXPECT_EQ(lying.ControlSize().cy, 15);
  EXPECT_EQ(lying.ElementRect(1).left, 3);
  EXPECT_EQ(lying.ElementRect(43).right, 347);
  // Standing, the elements keep their 8 by 9 size and are stacked: the width is 8 + 6 = 14 and the
  // height 30 * 9 + 6 = 276. Element 1 ends at 276 - 3 = 273.
  QMZ_LiveUpdateProgressLayout standing{8, 9, 30, true};
  EXPECT_EQ(standing.ControlSize().cx, 14);
  EXPECT_EQ(standing.ControlSize().cy, 276);
  EXPECT_EQ(standing.ElementRect(1).bottom, 273) << "a standing bar fills from the bottom";
  EXPECT_EQ(standing.ElementRect(30).top, 3);
  // Without elements the width is 0, not the 6 pixels of the two borders.
  EXPECT_EQ((QMZ_LiveUpdateProgressLayout{8, 9, 0, false}.ControlSize().cx), 0);
}

TEST_F(LiveUpdateSkin, DrawsFilledElementsOverTheTrack) {
  QMZ_Bitmap track, element;
  ASSERT_TRUE(track.Load(res_, 138));
  ASSERT_TRUE(element.Load(res_, 137));
  const QMZ_LiveUpdateProgressLayout layout{8, 9, 43, false};
  const SIZE size = layout.ControlSize();
  HDC screen = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateBitmap(size.cx, size.cy, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(screen, target);
  // Position 50 fills 22 of the 43 elements, so the edge to look at lies between elements 22 and
  // 23.
  DrawProgress(screen, size, track, element, layout, 0, 100, 50);
  // Element 22 starts at 3 + 21 * 8 = 171. Sampling 2 pixels in gives the same place within the
  // element as x = 5 does in element 1, so the two colours can be compared.
  const COLORREF fill_top = GetPixel(screen, 3 + 21 * 8 + 2, 3);  // element 22
  const COLORREF empty = GetPixel(screen, 3 + 22 * 8 + 2, 3);    // element 23
  EXPECT_EQ(fill_top, GetPixel(screen, 5, 3)) << "every filled element looks alike";
  EXPECT_NE(fill_top, empty);
  EXPECT_EQ(empty, RGB(255, 255, 255)) << "the track shows where nothing is filled";
  EXPECT_EQ(GetPixel(screen, 0, 0), RGB(0x97, 0xA5, 0xBA)) << "the track's frame";
  // The old bitmap goes back first, since GDI does not delete a bitmap that is still selected into
  // a device context.
  SelectObject(screen, old);
  DeleteObject(target);
  DeleteDC(screen);
}

TEST_F(LiveUpdateSkin, ShapesTheWindowByTheBackground) {
  QMZ_Bitmap background;
  ASSERT_TRUE(background.Load(res_, 139));
  EXPECT_EQ(background.GetWidth(), 420);
  EXPECT_EQ(background.GetHeight(), 260);
  HRGN shape = background.GetBitmapRegion(QMZ_Bitmap::kKey, 0x101010);
  ASSERT_NE(shape, nullptr);
  RECT box{};
  // The box only gives the outer bounds. It still spans the full 420 by 260 because the edges
  // between the corners remain, so the cut corner needs the point tests below.
  GetRgnBox(shape, &box);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 420);
  EXPECT_EQ(box.bottom, 260);
  EXPECT_FALSE(PtInRegion(shape, 0, 0)) << "the rounded corner is cut away";
  EXPECT_TRUE(PtInRegion(shape, 210, 130));
  EXPECT_TRUE(PtInRegion(shape, 0, 130));
  // The region belongs to the caller, who has to delete it.
  DeleteObject(shape);
  EXPECT_EQ(QMZ_Bitmap::BitmapToRegion(nullptr, QMZ_Bitmap::kKey, 0), nullptr);
}

}  // namespace
