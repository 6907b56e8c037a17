// The metafile renderer on byte streams built here, record by record, drawn
// one device unit a pixel so that every expected pixel is worked out by
// hand; and on drawings written by the office suite's drawing program.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "metafile_builder.h"
#include "metafile_render.h"
#include "picture_fixtures.h"
#include "picture_tools/emf_records.h"
#include "picture_tools/picture.h"

namespace {

using namespace pqz::emr;
using pqztest::EmfBuilder;
using pqztest::WmfBuilder;
using Bytes = std::vector<std::uint8_t>;

// Colours here are 0xRRGGBB, as At() returns them, while the records want red in the low byte.
// They go through Ref() on the way in: kRed, 0xFF0000, is written as 0x0000FF.
constexpr std::uint32_t kWhite = 0xFFFFFF, kBlack = 0, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// COLORREF of an RGB value.
std::int64_t Ref(std::uint32_t rgb) { return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16; }

std::uint32_t At(const pqz::Bitmap& b, int x, int y) {
  const pqz::Rgb c = b.ColorAt(x, y);
  return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

// Draws at the metafile's own size, so coordinates in the tests are pixels. A failed read or
// drawing is recorded as a test failure and gives an empty bitmap, which callers must test for
// before they look at pixels; Check() does so itself.
pqz::Bitmap Render(const Bytes& file) {
  auto m = pqz::Metafile::Read(file.data(), file.size());
  EXPECT_TRUE(m) << (m ? "" : m.error().message);
  if (!m) return {};
  auto b = pqzimg::RenderMetafile(*m, m->width(), m->height());
  EXPECT_TRUE(b) << (b ? "" : b.error().message);
  return b ? std::move(b.value()) : pqz::Bitmap();
}

struct Expect {
  int x, y;
  std::uint32_t rgb;
};

// The assertion on an empty bitmap leaves only this function, not the test that called it, so the
// blocks after it still run.
void Check(const pqz::Bitmap& b, std::initializer_list<Expect> expected) {
  ASSERT_FALSE(b.empty());
  for (const Expect& e : expected)
    EXPECT_EQ(At(b, e.x, e.y), e.rgb) << "pixel (" << e.x << ", " << e.y << ")";
}

// A solid brush of the colour in slot i, selected, and the null pen.
void SolidNoPen(EmfBuilder& b, int slot, std::uint32_t rgb) {
  b.Ints(kCreateBrushIndirect, {slot, 0, Ref(rgb), 0});
  b.Ints(kSelectObject, {slot});
  // The high bit marks a stock object instead of a slot of the file's own table. The null pen
  // matters to the expected pixels: without an outline a box loses its last column and row.
  b.Ints(kSelectObject, {0x80000000LL | kNullPen});
}

TEST(MetafileRender, ShapesFollowTheDrawingLayersPixelRules) {
  {
    SCOPED_TRACE("a rectangle without a pen fills its box less the right and bottom edges' pixel");
    EmfBuilder b(20, 20, 2);
    SolidNoPen(b, 1, kRed);
    // The box ends before x = 10 and y = 8, so its last pixels would be 9 and 7; without a pen the
    // fill stops one earlier, at 8 and 6.
    b.Ints(kRectangle, {2, 2, 10, 8});
    Check(Render(b.Bytes()), {{2, 2, kRed}, {8, 6, kRed}, {9, 6, kWhite}, {8, 7, kWhite}, {1, 2, kWhite}, {2, 1, kWhite}});
  }
  {
    SCOPED_TRACE("with a one-pixel pen the outline takes the box's first and last pixels");
    EmfBuilder b(20, 20, 2);
    b.Ints(kCreateBrushIndirect, {1, 0, Ref(kGreen), 0});
    b.Ints(kSelectObject, {1});
    // The same box as above, now with the default black pen: the outline lies on columns 2 and 9
    // and rows 2 and 7, which leaves 3 .. 8 by 3 .. 6 to the brush.
    b.Ints(kRectangle, {2, 2, 10, 8});
    Check(Render(b.Bytes()), {{2, 5, kBlack}, {9, 5, kBlack}, {5, 2, kBlack}, {5, 7, kBlack}, {5, 5, kGreen},
                              {3, 3, kGreen}, {8, 6, kGreen}, {10, 5, kWhite}, {5, 8, kWhite}, {1, 5, kWhite}});
  }
  {
    SCOPED_TRACE("a polyline lights the row of its points; a polygon fills inside its points");
    EmfBuilder b(20, 20, 2);
    b.Points(kPolyline, {0, 15, 19, 15});
    SolidNoPen(b, 1, kBlue);
    // The polygon's right and bottom edges are not filled: corners at 12 and 18 across and 2 and 8
    // down light columns 12 .. 17 and rows 2 .. 7.
    b.Points(kPolygon, {12, 2, 18, 2, 18, 8, 12, 8});
    Check(Render(b.Bytes()), {{5, 15, kBlack}, {0, 15, kBlack}, {19, 15, kBlack}, {5, 14, kWhite}, {5, 16, kWhite},
                              {12, 2, kBlue}, {17, 7, kBlue}, {18, 7, kWhite}, {17, 8, kWhite}, {11, 2, kWhite}});
  }
  {
    SCOPED_TRACE("16-bit points and poly-polygons");
    EmfBuilder b(20, 20, 2);
    SolidNoPen(b, 1, kRed);
    // The 16 zero bytes stand where the record keeps its bounding rectangle; the counts and points
    // must follow it in this order.
    std::vector<std::uint8_t> d(16, 0);
    for (std::uint32_t v : {2u, 8u, 4u, 4u}) pqz::emr::Put32(d, v);  // 2 polygons, 8 points, 4 and 4
    for (int xy : {0, 0, 4, 0, 4, 4, 0, 4, 10, 10, 14, 10, 14, 14, 10, 14}) pqz::emr::Put16(d, static_cast<std::uint32_t>(xy));
    b.Raw(kPolyPolygon16, d);
    Check(Render(b.Bytes()), {{0, 0, kRed}, {3, 3, kRed}, {4, 4, kWhite}, {10, 10, kRed}, {13, 13, kRed}, {7, 7, kWhite}});
  }
  {
    SCOPED_TRACE("an ellipse fills its middle, not its box's corners");
    EmfBuilder b(20, 20, 2);
    SolidNoPen(b, 1, kGreen);
    b.Ints(kEllipse, {0, 0, 20, 20});
    Check(Render(b.Bytes()), {{10, 10, kGreen}, {1, 10, kGreen}, {10, 1, kGreen}, {0, 0, kWhite}, {19, 19, kWhite}, {1, 18, kWhite}});
  }
}

TEST(MetafileRender, MappingWorldTransformsAndSavedStates) {
  {
    SCOPED_TRACE("an anisotropic window of 100 x 100 units on 20 x 20 pixels");
    EmfBuilder b(20, 20, 2);
    b.Ints(kSetMapMode, {kMmAnisotropic});
    b.Ints(kSetWindowExtEx, {100, 100});
    b.Ints(kSetViewportExtEx, {20, 20});
    // Device x is (x + 50) * 20 / 100, so -40 falls on 2 and 0 on 10; y has no offset, so 10 falls
    // on 2 and 50 on 10. The null pen then ends the fill at 8.
    b.Ints(kSetWindowOrgEx, {-50, 0});
    SolidNoPen(b, 1, kRed);
    b.Ints(kRectangle, {-40, 10, 0, 50});  // device (2, 2) .. (10, 10)
    Check(Render(b.Bytes()), {{2, 2, kRed}, {8, 8, kRed}, {9, 8, kWhite}, {1, 2, kWhite}});
  }
  {
    SCOPED_TRACE("a world transform moves by (5, 3); a saved state brings the brush back");
    EmfBuilder b(20, 20, 3);
    SolidNoPen(b, 1, kRed);
    // The state is saved before the blue brush and the transform are set, so one restore has to
    // undo both: the last rectangle must be red and must stay at (12, 12).
    b.Ints(kSaveDc, {});
    b.Ints(kCreateBrushIndirect, {2, 0, Ref(kBlue), 0});
    b.Ints(kSelectObject, {2});
    std::vector<std::uint8_t> x;
    // The six floats are the 2 x 2 matrix, here the identity, and then the shift in x and y.
    for (float f : {1.f, 0.f, 0.f, 1.f, 5.f, 3.f}) pqz::emr::PutF32(x, f);
    b.Raw(kSetWorldTransform, x);
    b.Ints(kRectangle, {0, 0, 5, 5});  // blue at (5, 3) .. (8, 6)
    b.Ints(kRestoreDc, {-1});
    b.Ints(kRectangle, {12, 12, 17, 17});  // red again, not moved
    Check(Render(b.Bytes()), {{5, 3, kBlue}, {8, 6, kBlue}, {4, 3, kWhite}, {12, 12, kRed}, {15, 15, kRed}, {16, 16, kWhite}});
  }
  {
    SCOPED_TRACE("a metric mapping: 0.1 mm units, y up from the viewport origin");
    EmfBuilder b(20, 20, 2);
    b.Ints(kSetMapMode, {kMmLoMetric});
    b.Ints(kSetViewportOrgEx, {0, 20});
    SolidNoPen(b, 1, kGreen);
    // 96 dpi: 1 mm = 3.78 pixels; (0, 0) .. (26.5 mm, 26.5 mm) upwards covers all.
    b.Ints(kRectangle, {0, 0, 265, 265});
    // Row 19 stays white although the box starts at the bottom of the page: its lower edge maps to
    // y = 20, and without a pen the last row, 19, is left out.
    Check(Render(b.Bytes()), {{0, 18, kGreen}, {10, 10, kGreen}, {18, 1, kGreen}, {0, 19, kWhite}});
  }
}

TEST(MetafileRender, ClippingRegionsAndPaths) {
  {
    SCOPED_TRACE("an intersected rectangle, then an excluded one");
    EmfBuilder b(20, 20, 2);
    SolidNoPen(b, 1, kRed);
    b.Ints(kIntersectClipRect, {0, 0, 10, 20});
    b.Ints(kExcludeClipRect, {0, 0, 5, 5});
    // The box is 21 wide and high so that, less the column and row lost without a pen, it still
    // covers all 20 x 20 pixels. White pixels are then due to clipping alone.
    b.Ints(kRectangle, {0, 0, 21, 21});
    Check(Render(b.Bytes()), {{9, 9, kRed}, {5, 0, kRed}, {4, 4, kWhite}, {10, 9, kWhite}, {4, 5, kRed}});
  }
  {
    SCOPED_TRACE("a device region selected, then no clipping again");
    EmfBuilder b(20, 20, 2);
    SolidNoPen(b, 1, kBlue);
    std::vector<std::uint8_t> d;
    // The record holds the size of the region data (48 bytes), the mode (5, replace), then a
    // 32-byte header and one 16-byte rectangle. The header repeats the bounds, (2, 2) to (6, 6),
    // so those four numbers appear twice; right and bottom are exclusive.
    for (std::uint32_t v : {48u, 5u, 32u, 1u, 1u, 16u, 2u, 2u, 6u, 6u, 2u, 2u, 6u, 6u}) pqz::emr::Put32(d, v);
    b.Raw(kExtSelectClipRgn, d);
    b.Ints(kRectangle, {0, 0, 21, 21});
    // A data size of 0 with the replace mode removes the clipping. Without this the second
    // rectangle, at (15, 15), would fall outside the region and leave nothing.
    b.Ints(kExtSelectClipRgn, {0, 5});
    b.Ints(kRectangle, {15, 15, 21, 21});
    Check(Render(b.Bytes()), {{2, 2, kBlue}, {5, 5, kBlue}, {6, 6, kWhite}, {1, 1, kWhite}, {16, 16, kBlue}});
  }
  {
    SCOPED_TRACE("a path filled, and a path that clips");
    EmfBuilder b(20, 20, 2);
    SolidNoPen(b, 1, kGreen);
    b.Ints(kBeginPath, {});
    b.Ints(kMoveToEx, {0, 0});
    b.Ints(kLineTo, {8, 0});
    b.Ints(kLineTo, {8, 8});
    b.Ints(kLineTo, {0, 8});
    b.Ints(kCloseFigure, {});
    b.Ints(kEndPath, {});
    b.Ints(kFillPath, {0, 0, 8, 8});
    b.Ints(kBeginPath, {});
    // Between the begin and end records a shape is added to the path and not drawn. It shows only
    // as the clip for the larger rectangle that follows, whose pixels at (11, 11) and (17, 17)
    // must stay white.
    b.Ints(kRectangle, {12, 12, 16, 16});
    b.Ints(kEndPath, {});
    b.Ints(kSelectClipPath, {5});
    b.Ints(kRectangle, {10, 10, 21, 21});
    Check(Render(b.Bytes()), {{0, 0, kGreen}, {7, 7, kGreen}, {8, 8, kWhite}, {12, 12, kGreen}, {14, 14, kGreen},
                              {11, 11, kWhite}, {17, 17, kWhite}});
  }
}

TEST(MetafileRender, PensBrushesAndBitmaps) {
  {
    SCOPED_TRACE("a geometric pen of 3 units; a hatched brush");
    EmfBuilder b(20, 20, 3);
    b.Ints(kCreatePen, {1, 0, 3, 0, Ref(kBlue)});
    b.Ints(kSelectObject, {1});
    b.Points(kPolyline, {0, 3, 19, 3});  // rows 2 .. 4
    b.Ints(kCreateBrushIndirect, {2, 2, Ref(kRed), 0});  // horizontal hatch
    b.Ints(kSelectObject, {2});
    // The blue pen is still selected at this point; unless the null pen replaces it, it would
    // outline the hatched box.
    b.Ints(kSelectObject, {0x80000000LL | kNullPen});
    b.Ints(kSetBkMode, {1});  // transparent: the hatch's gaps show through
    b.Ints(kRectangle, {0, 8, 21, 17});
    Check(Render(b.Bytes()), {{5, 2, kBlue}, {5, 3, kBlue}, {5, 4, kBlue}, {5, 1, kWhite}, {5, 5, kWhite},
                              {5, 11, kRed}, {5, 12, kWhite}, {5, 10, kWhite}});
  }
  {
    SCOPED_TRACE("a bitmap of 2 x 1 pixels stretched onto 4 x 2");
    EmfBuilder b(10, 10);
    // The order is target x, y, width and height, then source width and height. Each source pixel
    // covers 2 x 2: red takes columns 1 and 2, green 3 and 4, both on rows 1 and 2.
    b.Dib24(1, 1, 4, 2, 2, 1, {kRed, kGreen});
    Check(Render(b.Bytes()), {{1, 1, kRed}, {2, 2, kRed}, {3, 1, kGreen}, {4, 2, kGreen}, {5, 1, kWhite}, {1, 3, kWhite}, {0, 0, kWhite}});
  }
}

// Dark pixels: those whose green channel (white background, black text) is low.
int DarkIn(const pqz::Bitmap& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += b.ColorAt(x, y).g < 128;
  return n;
}

TEST(MetafileRender, TextThroughTheDrawingLayersFonts) {
  EmfBuilder b(60, 30, 2);
  // A negative height asks for the size of the characters themselves, without the internal leading
  // that a positive one includes.
  b.Font(1, -20, 700, false, u"DejaVu Sans");
  b.Ints(kSelectObject, {1});
  // The transparent background keeps the text cells unpainted, so the dark pixels counted below
  // come from the letters alone.
  b.Ints(kSetBkMode, {1});
  b.Text(5, 5, u"HI");  // top-aligned at (5, 5)
  const pqz::Bitmap p = Render(b.Bytes());
  ASSERT_FALSE(p.empty());
  EXPECT_GT(DarkIn(p, 5, 5, 40, 28), 60) << "the letters are drawn";
  EXPECT_EQ(DarkIn(p, 0, 0, 60, 5), 0) << "nothing above the top";
  EXPECT_EQ(DarkIn(p, 0, 0, 5, 30), 0) << "nothing left of the reference point";
  EXPECT_EQ(DarkIn(p, 42, 0, 60, 30), 0) << "two letters of 20 pixels end before x = 42";

  // Right-aligned on a baseline, in the opaque mode: the cells' background.
  EmfBuilder r(60, 30, 2);
  r.Font(1, -20, 400, false, u"DejaVu Sans");
  r.Ints(kSelectObject, {1});
  // 2 aligns to the right and 24 to the baseline, so (55, 25) is the right end of the text on its
  // baseline. No background mode is set, which leaves the default, opaque.
  r.Ints(kSetTextAlign, {2 | 24});
  r.Ints(kSetBkColor, {Ref(kBlue)});
  r.Text(55, 25, u"HI");
  const pqz::Bitmap q = Render(r.Bytes());
  ASSERT_FALSE(q.empty());
  EXPECT_EQ(At(q, 54, 24), kBlue) << "cell background left of the reference point";
  EXPECT_EQ(At(q, 57, 24), kWhite) << "nothing right of it";
  EXPECT_EQ(At(q, 10, 24), kWhite) << "nor far left";
}

// The size follows from 96 pixels an inch: 200 / 960 * 96 = 20 and 100 / 960 * 96 = 10.
TEST(MetafileRender, PlaceableWindowsMetafilesMapTheirBox) {
  // A box of 200 x 100 at 960 units an inch: 20 x 10 pixels.
  WmfBuilder w(200, 100, 960, 2);
  // Windows metafile parameters are 16-bit words, so the colour is split into a low and a high
  // half; for red, 0x0000FF, these are 0xFF and 0.
  w.Record(0x02FC, {0, static_cast<std::int32_t>(Ref(kRed) & 0xFFFF), static_cast<std::int32_t>(Ref(kRed) >> 16), 0});
  // Objects take the lowest free slot as they are created, so the brush is 0 and the pen is 1.
  // Swapping the two creation records would change what each selection picks.
  w.Record(0x012D, {0});
  w.Record(0x02FA, {5, 0, 0, 0, 0});  // null pen
  w.Record(0x012D, {1});
  // 100 of the 200 units are 10 pixels, and without a pen the fill ends at column 8 and row 8.
  w.Record(0x041B, {100, 100, 0, 0});  // bottom, right, top, left: the left half
  const pqz::Bitmap p = Render(w.Bytes());
  ASSERT_EQ(p.width(), 20);
  ASSERT_EQ(p.height(), 10);
  Check(p, {{0, 0, kRed}, {8, 8, kRed}, {9, 5, kWhite}, {15, 5, kWhite}});
}

TEST(MetafileRender, DrawingsOfTheOfficeSuite) {
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100' viewBox='0 0 200 100'>"
      "<rect x='0' y='0' width='100' height='100' fill='#ff0000'/>"
      "<ellipse cx='150' cy='50' rx='40' ry='30' fill='#0000ff'/>"
      "<text x='10' y='70' font-family='DejaVu Sans' font-size='50' font-weight='bold' fill='#ffffff'>Hi</text></svg>";
  pqz::Bitmap drawn[2];
  int k = 0;
  for (const char* format : {"emf", "wmf"}) {
    SCOPED_TRACE(format);
    const std::string path = pqztest::OfficeDrawing(svg, format);
    ASSERT_FALSE(path.empty());
    const pqz::Bitmap p = Render(pqztest::ReadBytes(path));
    ASSERT_FALSE(p.empty());
    const int w = p.width(), h = p.height();
    // Red left half (away from the text), blue ellipse middle, white right corners.
    EXPECT_EQ(At(p, w / 20, h / 10), kRed);
    EXPECT_EQ(At(p, w * 3 / 4, h / 2), kBlue);
    EXPECT_EQ(At(p, w - 2, 1), kWhite);
    EXPECT_EQ(At(p, w - 2, h - 2), kWhite);
    // White letters on the red half.
    int white = 0;
    // The scanned area, from w / 20 to 9w / 20 across, lies wholly inside the red half, so white
    // pixels there can only belong to the letters.
    for (int y = h / 4; y < h * 3 / 4; ++y)
      for (int x = w / 20; x < w * 9 / 20; ++x) white += At(p, x, y) == kWhite;
    EXPECT_GT(white, 100);
    drawn[k++] = p;
  }
  // The two files draw the shapes alike. (Their letters differ: the
  // Windows metafile asks for a character width as large as the height,
  // which widens the letters as the platform's fonts do.)
  ASSERT_EQ(drawn[0].width(), drawn[1].width());
  ASSERT_EQ(drawn[0].height(), drawn[1].height());
  int differ = 0;
  // Only the right half is compared, starting two columns past the middle so that the red edge,
  // which may fall a pixel apart, does not count. A pixel counts once if one channel or more
  // differs by over 96.
  for (int y = 0; y < drawn[0].height(); ++y)
    for (int x = drawn[0].width() / 2 + 2; x < drawn[0].width(); ++x) {
      const pqz::Rgb a = drawn[0].ColorAt(x, y), b = drawn[1].ColorAt(x, y);
      differ += std::abs(a.r - b.r) > 96 || std::abs(a.g - b.g) > 96 || std::abs(a.b - b.b) > 96;
    }
  EXPECT_LT(differ, drawn[0].height()) << "at most edge pixels of the ellipse differ";
}

// A limit on the area alone would not do: 40000 x 1 is only 40000 pixels and is refused, while
// 8000 x 8000, 64 million pixels, is drawn.
TEST(MetafileRender, SizesAreBounded) {
  auto m = pqz::Metafile::FromBitmap(pqz::Bitmap(2, 2, pqz::PixelFormat::Rgb24), true);
  ASSERT_TRUE(m);
  EXPECT_FALSE(pqzimg::RenderMetafile(*m, 30000, 30000));
  EXPECT_FALSE(pqzimg::RenderMetafile(*m, 40000, 1));
  EXPECT_FALSE(pqzimg::RenderMetafile(*m, 0, 10));
  EXPECT_TRUE(pqzimg::RenderMetafile(*m, 8000, 8000));
}

}  // namespace

namespace {

// Metafiles that survive reading after fixed-seed corruptions are drawn
// without harm; every truncation is refused and leaves a picture as it was.
TEST(MetafileRender, DamagedFilesAreRefusedOrDrawnWithoutHarm) {
  EmfBuilder b(30, 20, 4);
  b.Ints(kCreatePen, {1, 1, 2, 0, 0x0000FF});
  b.Ints(kSelectObject, {1});
  b.Ints(kCreateBrushIndirect, {2, 2, 0x00FF00, 3});
  b.Ints(kSelectObject, {2});
  b.Ints(kSaveDc, {});
  b.Ints(kSetMapMode, {kMmAnisotropic});
  b.Ints(kSetWindowExtEx, {60, 40});
  b.Ints(kSetViewportExtEx, {30, 20});
  b.Ints(kIntersectClipRect, {0, 0, 50, 30});
  b.Ints(kRoundRect, {2, 2, 40, 30, 8, 8});
  b.Ints(kPie, {0, 0, 30, 30, 30, 0, 0, 30});
  b.Points(kPolyBezier, {0, 0, 10, 30, 20, -10, 30, 20});
  b.Ints(kBeginPath, {});
  b.Ints(kArcTo, {5, 5, 25, 25, 25, 15, 5, 15});
  b.Ints(kEndPath, {});
  b.Ints(kStrokeAndFillPath, {0, 0, 1, 1});
  // Restoring brings back pixel units and drops the clip, so the text and the bitmap that follow
  // are placed on the 30 x 20 page directly.
  b.Ints(kRestoreDc, {-1});
  b.Font(3, -10, 400, true, u"DejaVu Serif");
  b.Ints(kSelectObject, {3});
  b.Text(1, 1, u"Ok\u00e9\ud55c");
  b.Dib24(20, 10, 6, 4, 3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0, 0xFFFFFF, 0x808080});
  const Bytes emf = b.Bytes();
  WmfBuilder w(600, 400, 1440, 2);
  w.Record(0x02FA, {0, 2, 0, 0xFF, 0});
  w.Record(0x012D, {0});
  w.Record(0x0418, {300, 400, 10, 10});
  w.Record(0x0538, {2, 3, 3, 0, 0, 100, 0, 50, 80, 200, 200, 300, 200, 250, 300});
  w.RecordBytes(0x0A32, {30, 20, 2, 0}, {'O', 'k', 10, 0, 10, 0});
  const Bytes wmf = w.Bytes();
  for (const Bytes& file : {emf, wmf}) {
    ASSERT_FALSE(Render(file).empty());
    // n stops one short of the full size, so each length tried is a true truncation, the empty
    // file included.
    for (std::size_t n = 0; n < file.size(); ++n) {
      pqz::Picture p;
      // A bitmap is put in first so that a failed load which had already cleared or replaced the
      // picture would show in kind().
      p.Assign(pqz::Bitmap(2, 2, pqz::PixelFormat::Rgb24));
      EXPECT_FALSE(p.LoadGraphicFromBytes(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n)),
                                          pqz::GraphicKind::Metafile));
      EXPECT_EQ(p.kind(), pqz::GraphicKind::Bitmap) << "cut at " << n << ": the picture keeps what it had";
    }
    // The generator is seeded again for each file, so a failing round can be repeated without the
    // other file.
    std::mt19937 rng(77);
    int drawn = 0;
    for (int i = 0; i < 400; ++i) {
      Bytes bad = file;
      for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] = static_cast<std::uint8_t>(rng());
      auto m = pqz::Metafile::Read(bad.data(), bad.size());
      if (!m) continue;
      // The size is fixed at 30 x 20 and not taken from the file, since a damaged header may claim
      // a huge page.
      auto r = pqzimg::RenderMetafile(*m, 30, 20);
      EXPECT_TRUE(r);
      ++drawn;
    }
    // Refused files are skipped, so this makes sure that enough damaged ones, more than 50 of 400,
    // reached the renderer.
    EXPECT_GT(drawn, 50);
  }
}

}  // namespace
