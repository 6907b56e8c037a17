// Raster operations and blits on small surfaces, against pixels computed by hand.
#include <gtest/gtest.h>
#include <cstring>
#include "gdi_test_util.h"

using gdi_test::PixelsAre;
using gdi_test::Surface;

namespace {

// Serves as the key colour in the mask and transparent copies below. Red and blue are equal, so
// its value is 0xFF00FF in COLORREF order and in blue-first pixel memory alike.
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = 0;

// One ternary raster operation with the pixel it must produce from the fixed destination, source
// and brush; name only labels a failure.
struct RopCase {
  const char* name;
  DWORD rop;
  COLORREF want;
};

// Destination 0x00F0F0, source 0x0F33CC, brush 0x5555AA (COLORREF values).
TEST(RasterOps, EachOperationGivesTheHandComputedPixel) {
  // The operations work bit by bit, so each byte can be checked alone. For MERGECOPY, source AND
  // brush: 0F & 55 = 05, 33 & 55 = 11, CC & AA = 88. For 0x220326, destination AND NOT source:
  // 00F0F0 & F0CC33 = 00C030.
  const RopCase cases[] = {
      {"SRCCOPY", SRCCOPY, 0x0F33CC},      {"SRCAND", SRCAND, 0x0030C0},
      {"SRCINVERT", SRCINVERT, 0x0FC33C},  {"SRCPAINT", SRCPAINT, 0x0FF3FC},
      {"DSTANDNOTSRC", 0x220326, 0x00C030}, {"NOTSRCCOPY", NOTSRCCOPY, 0xF0CC33},
      {"PATCOPY", PATCOPY, 0x5555AA},      {"PATINVERT", PATINVERT, 0x55A55A},
      {"DSTINVERT", DSTINVERT, 0xFF0F0F},  {"BLACKNESS", BLACKNESS, 0x000000},
      {"WHITENESS", WHITENESS, 0xFFFFFF},  {"MERGECOPY", MERGECOPY, 0x051188},
  };
  for (int bpp : {32, 24}) {
    for (const RopCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(bpp) + " bits");
      Surface dst(3, 2, bpp), src(3, 2, bpp);
      dst.Fill(0x00F0F0);
      src.Fill(0x0F33CC);
      HBRUSH brush = CreateSolidBrush(0x5555AA);
      // Operations that use a pattern take the brush selected in the destination DC, so it must be
      // in place before the blit.
      HGDIOBJ old = SelectObject(dst.dc(), brush);
      ASSERT_TRUE(BitBlt(dst.dc(), 1, 0, 2, 2, src.dc(), 0, 0, c.rop));
      // The old brush goes back first, because a GDI object should not be deleted while a DC still
      // has it selected.
      SelectObject(dst.dc(), old);
      DeleteObject(brush);
      // The blit covers columns 1 and 2, so column 0 must keep the fill. The next two checks take
      // opposite corners of the written 2x2 block.
      EXPECT_EQ(dst.At(0, 0), 0x00F0F0u) << "outside the blit";
      EXPECT_EQ(dst.At(1, 0), c.want);
      EXPECT_EQ(dst.At(2, 1), c.want);
    }
  }
}

TEST(RasterOps, ColourToMonochromeUsesSourceBackgroundAndBack) {
  Surface colour(3, 1), mask(3, 1, 1), back(3, 1);
  colour.Paint({"mrm"}, {{'m', kMagenta}, {'r', RGB(255, 0, 0)}});
  // Going to one bit per pixel, source pixels equal to the source DC's background colour become 1
  // (white) and others 0 (black), so "mrm" gives "wbw".
  SetBkColor(colour.dc(), kMagenta);
  ASSERT_TRUE(BitBlt(mask.dc(), 0, 0, 3, 1, colour.dc(), 0, 0, SRCCOPY));
  EXPECT_TRUE(PixelsAre(mask, {"wbw"}, {{'w', kWhite}, {'b', kBlack}}));
  // Monochrome into colour: 0 -> text colour, 1 -> background colour of the destination.
  SetTextColor(back.dc(), RGB(1, 2, 3));
  SetBkColor(back.dc(), RGB(9, 8, 7));
  ASSERT_TRUE(BitBlt(back.dc(), 0, 0, 3, 1, mask.dc(), 0, 0, SRCCOPY));
  EXPECT_TRUE(PixelsAre(back, {"btb"}, {{'b', RGB(9, 8, 7)}, {'t', RGB(1, 2, 3)}}));
}

// The mask sequence that draws a key-coloured image without TransparentBlt:
// the destination keeps its pixels where the image has the key colour.
TEST(RasterOps, MaskSequenceLeavesKeyPixelsOut) {
  const std::map<char, COLORREF> pal{{'m', kMagenta}, {'g', RGB(0, 200, 0)}, {'d', RGB(10, 20, 30)}};
  Surface image(4, 2), mask(4, 2, 1), dst(4, 2);
  image.Paint({"mggm", "gmmg"}, pal);
  dst.Fill(RGB(10, 20, 30));
  // The mask must be taken first, while the key pixels are still magenta; the next blit into image
  // wipes them out. Row "mggm" yields mask bits 1001.
  SetBkColor(image.dc(), kMagenta);
  ASSERT_TRUE(BitBlt(mask.dc(), 0, 0, 4, 2, image.dc(), 0, 0, SRCCOPY));
  // With these colours the mask expands to black on key pixels and white elsewhere, so the AND
  // blackens the key pixels of image and keeps the rest.
  SetBkColor(image.dc(), kBlack);
  SetTextColor(image.dc(), kWhite);
  ASSERT_TRUE(BitBlt(image.dc(), 0, 0, 4, 2, mask.dc(), 0, 0, SRCAND));
  // The colours are now the other way round: the AND keeps the destination under key pixels and
  // blackens it where the image will go.
  SetBkColor(dst.dc(), kWhite);
  SetTextColor(dst.dc(), kBlack);
  ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 4, 2, mask.dc(), 0, 0, SRCAND));
  // At each pixel one side is now black, so OR merges without mixing. Pixel 0 of row 0 is d | 0 =
  // d, and pixel 1 is 0 | g = g.
  ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 4, 2, image.dc(), 0, 0, SRCPAINT));
  EXPECT_TRUE(PixelsAre(dst, {"dggd", "gddg"}, pal));
}

TEST(Blit, ViewportOriginAndClipRectangleApply) {
  Surface src(2, 2), dst(5, 5);
  src.Fill(RGB(0, 0, 255));
  dst.Fill(kWhite);
  // The origin has to be set before the clip, since the clip rectangle is given in logical units
  // and converted with the origin in force at the call.
  SetViewportOrgEx(dst.dc(), 1, 1, nullptr);
  IntersectClipRect(dst.dc(), 0, 0, 3, 1);  // logical (0,0)-(3,1) = device (1,1)-(4,2)
  // Logical (1,0)-(3,2) is device (2,1)-(4,3). The clip admits only device row 1, which leaves
  // pixels (2,1) and (3,1).
  ASSERT_TRUE(BitBlt(dst.dc(), 1, 0, 2, 2, src.dc(), 0, 0, SRCCOPY));
  EXPECT_TRUE(PixelsAre(dst, {".....", "..bb.", ".....", "....."}, {{'.', kWhite}, {'b', RGB(0, 0, 255)}}));
}

TEST(Blit, OverlappingCopyOnOneSurfaceScrolls) {
  const std::map<char, COLORREF> pal{{'a', RGB(1, 0, 0)}, {'b', RGB(2, 0, 0)}, {'c', RGB(3, 0, 0)}};
  Surface s(3, 3);
  s.Paint({"aaa", "bbb", "ccc"}, pal);
  // Source rows 0-1 overlap target rows 1-2. Copying row 0 first would overwrite "bbb" before it
  // was read and give three rows of "aaa".
  ASSERT_TRUE(BitBlt(s.dc(), 0, 1, 3, 2, s.dc(), 0, 0, SRCCOPY));  // down by one
  EXPECT_TRUE(PixelsAre(s, {"aaa", "aaa", "bbb"}, pal));
  ASSERT_TRUE(BitBlt(s.dc(), 1, 0, 2, 3, s.dc(), 0, 0, SRCCOPY));  // right by one
  // Distinct pixels in row 0 make the copy direction visible: moving left must read b before c
  // replaces it. A right-to-left copy would give "ccc" instead of "bcc".
  s.Paint({"abc"}, pal);
  ASSERT_TRUE(BitBlt(s.dc(), 0, 0, 2, 1, s.dc(), 1, 0, SRCCOPY));  // left by one
  EXPECT_TRUE(PixelsAre(s, {"bcc"}, pal));
}

TEST(Blit, StretchDoublesAndHalves) {
  const std::map<char, COLORREF> pal{{'r', RGB(200, 0, 0)}, {'g', RGB(0, 100, 0)}, {'b', RGB(0, 0, 50)},
                                     {'w', kWhite}};
  Surface src(2, 2), big(4, 4);
  src.Paint({"rg", "bw"}, pal);
  ASSERT_TRUE(StretchBlt(big.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 2, 2, SRCCOPY));
  EXPECT_TRUE(PixelsAre(big, {"rrgg", "rrgg", "bbww", "bbww"}, pal));

  // Halftone shrinking averages each 2x2 block; plain shrinking picks pixels.
  Surface one(1, 1);
  // The stretch mode is a property of the destination DC, so it is set on one rather than on src.
  SetStretchBltMode(one.dc(), HALFTONE);
  ASSERT_TRUE(StretchBlt(one.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 2, 2, SRCCOPY));
  // (200+0+0+255)/4, (0+100+0+255)/4, (0+0+50+255)/4 rounded
  EXPECT_EQ(one.At(0, 0), RGB(114, 89, 76));
  SetStretchBltMode(one.dc(), COLORONCOLOR);
  ASSERT_TRUE(StretchBlt(one.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 2, 2, SRCCOPY));
  // White is the source pixel at (1,1), so the pixel picked for this 2:1 reduction is the bottom
  // right of the block.
  EXPECT_EQ(one.At(0, 0), kWhite);
}

TEST(Blit, StretchWithRasterOperationCombines) {
  Surface src(1, 1), dst(2, 1);
  src.Fill(RGB(0x0F, 0xF0, 0x00));
  dst.Fill(RGB(0xFF, 0x0F, 0x0F));
  // The single source pixel is stretched over both columns and then ANDed with each: 0F & FF = 0F,
  // F0 & 0F = 00, 00 & 0F = 00.
  ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 1, 1, SRCAND));
  EXPECT_EQ(dst.At(0, 0), RGB(0x0F, 0x00, 0x00));
  EXPECT_EQ(dst.At(1, 0), RGB(0x0F, 0x00, 0x00));
}

TEST(Blit, TransparentBltLeavesKeyColourOutAtAnySize) {
  const std::map<char, COLORREF> pal{{'m', kMagenta}, {'y', RGB(255, 255, 0)}, {'d', RGB(0, 0, 90)}};
  for (int bpp : {32, 24}) {
    SCOPED_TRACE(bpp);
    Surface src(2, 2, bpp), dst(4, 4, bpp);
    src.Paint({"my", "ym"}, pal);
    dst.Fill(RGB(0, 0, 90));
    ASSERT_TRUE(TransparentBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, 2, 2, kMagenta));
    EXPECT_TRUE(PixelsAre(dst, {"dydd", "yddd"}, pal));
    // The fill removes the yellow pixels of the first copy, which would otherwise show through
    // where the doubled image has the key colour.
    dst.Fill(RGB(0, 0, 90));
    ASSERT_TRUE(TransparentBlt(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 2, 2, kMagenta));
    EXPECT_TRUE(PixelsAre(dst, {"ddyy", "ddyy", "yydd", "yydd"}, pal));
  }
  Surface src(2, 2), dst(2, 2);
  // A negative source width is refused rather than mirrored. The next call fails because
  // (1,1)-(3,3) reaches beyond the 2x2 source.
  EXPECT_FALSE(TransparentBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, -2, 2, kMagenta));
  EXPECT_FALSE(TransparentBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 1, 1, 2, 2, kMagenta)) << "source part outside";
}

// Wide rows go through the vector path of the key-colour copy; the fourth
// byte of a pixel plays no part in the key comparison.
TEST(Blit, KeyColourCopyOfWideRowsAndStretches) {
  // 37 is no multiple of 4 or 8, so a path taking pixels in such groups also has a remainder to
  // handle at the row end.
  const int w = 37, h = 3;
  Surface src(w, h), dst(w, h), big(2 * w, 2 * h);
  plat::gdi::PixelView v;
  ASSERT_TRUE(plat::gdi::GetPixels(src.bitmap(), &v));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Pixels are 0x00RRGGBB here, with blue lowest. Since 7 leaves remainder 1 on division by 3,
      // key pixels fall where x + y is a multiple of 3. Adding x changes only blue, at most 0x30 +
      // 36 = 0x54, so no other pixel matches the key.
      std::uint32_t px = (x * 7 + y) % 3 == 0 ? 0x00FF00FFu : 0x00102030u + static_cast<std::uint32_t>(x);
      // This hits key and ordinary pixels alike: in row 0, x = 0 becomes 0x7FFF00FF and must still
      // be left out, while x = 5 is copied.
      if (x % 5 == 0) px |= 0x7F000000u;  // a stray alpha byte
      std::memcpy(v.row(y) + 4 * x, &px, 4);
    }
  dst.Fill(RGB(1, 1, 1));
  big.Fill(RGB(1, 1, 1));
  ASSERT_TRUE(TransparentBlt(dst.dc(), 0, 0, w, h, src.dc(), 0, 0, w, h, kMagenta));
  ASSERT_TRUE(TransparentBlt(big.dc(), 0, 0, 2 * w, 2 * h, src.dc(), 0, 0, w, h, kMagenta));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      COLORREF s = src.At(x, y);
      // The expected value is derived from the source through At, so this comparison relies on At
      // returning the colour without the fourth byte.
      COLORREF want = s == kMagenta ? RGB(1, 1, 1) : s;
      ASSERT_EQ(dst.At(x, y), want) << x << "," << y;
      // Source pixel (x, y) covers a 2x2 block in big; its lower right pixel is sampled, which
      // would expose a block that is only partly written.
      ASSERT_EQ(big.At(2 * x + 1, 2 * y + 1), want) << x << "," << y;
    }
}

TEST(Blit, AlphaBlendConstantAndPerPixel) {
  Surface src(1, 1), dst(1, 1);
  src.Fill(kWhite);
  dst.Fill(kBlack);
  // The third field is the constant alpha. White over black gives 255 * 128 / 255 = 128 in each
  // channel.
  BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
  ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 1, 1, half));
  EXPECT_EQ(dst.At(0, 0), RGB(128, 128, 128));

  // A premultiplied half-transparent red over blue.
  plat::gdi::PixelView v;
  // The bytes are written directly because a COLORREF carries no alpha. Red is 0x80, not 0xFF, as
  // premultiplied colour is already scaled by its alpha.
  ASSERT_TRUE(plat::gdi::GetPixels(src.bitmap(), &v));
  v.row(0)[0] = 0x00;  // blue
  v.row(0)[1] = 0x00;  // green
  v.row(0)[2] = 0x80;  // red
  v.row(0)[3] = 0x80;  // alpha
  dst.Fill(RGB(0, 0, 255));
  BLENDFUNCTION per_pixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 1, 1, per_pixel));
  // Red is added as it stands, 128; blue keeps 255 * (255 - 128) / 255 = 127.
  EXPECT_EQ(dst.At(0, 0), RGB(128, 0, 127));
}

// Colour and alpha bytes of each blend, as (blue, green, red, alpha), worked
// out from the blend rules: constant alpha only blends every byte, the alpha
// byte too; per-pixel alpha scales the premultiplied source by the constant
// and covers the destination by the scaled source alpha.
TEST(Blit, AlphaBlendBytesIncludingAlpha) {
  // In the half constant row the source scales to red 0x80 and alpha 0x80, and blue then keeps 255
  // * 127 / 255 = 0x7F. In the full constant row alpha is 0x80 + 0x7F = 0xFF.
  struct Case {
    const char* name;
    BYTE constant, format;
    std::uint8_t src[4], dst[4], want[4];
  } cases[] = {
      {"constant, opaque source over transparent", 128, 0, {0, 0, 0xFF, 0xFF}, {0xFF, 0, 0, 0}, {0x7F, 0, 0x80, 0x80}},
      {"constant, source alpha 0", 128, 0, {0, 0, 0xFF, 0}, {0, 0, 0, 0xFF}, {0, 0, 0x80, 0x7F}},
      {"constant 0 leaves the destination", 0, 0, {1, 2, 3, 4}, {9, 8, 7, 6}, {9, 8, 7, 6}},
      {"per pixel, full constant", 255, AC_SRC_ALPHA, {0, 0, 0x80, 0x80}, {0xFF, 0, 0, 0xFF}, {0x7F, 0, 0x80, 0xFF}},
      {"per pixel, half constant", 128, AC_SRC_ALPHA, {0, 0, 0xFF, 0xFF}, {0xFF, 0, 0, 0}, {0x7F, 0, 0x80, 0x80}},
      {"per pixel, transparent source", 255, AC_SRC_ALPHA, {0, 0, 0, 0}, {5, 6, 7, 8}, {5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface src(1, 1), dst(1, 1);
    plat::gdi::PixelView sv, dv;
    ASSERT_TRUE(plat::gdi::GetPixels(src.bitmap(), &sv));
    ASSERT_TRUE(plat::gdi::GetPixels(dst.bitmap(), &dv));
    std::memcpy(sv.row(0), c.src, 4);
    std::memcpy(dv.row(0), c.dst, 4);
    BLENDFUNCTION bf{AC_SRC_OVER, 0, c.constant, c.format};
    ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 1, 1, bf));
    // dv was obtained before the blend and is read after it, so the view must still point at the
    // pixels that AlphaBlend wrote.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dv.row(0)[i], c.want[i]) << "byte " << i;
  }
}

TEST(Blit, AlphaBlendRefusals) {
  Surface src(2, 2), dst(2, 2), src24(2, 2, 24), wide(4, 1);
  BLENDFUNCTION per_pixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  BLENDFUNCTION constant{AC_SRC_OVER, 0, 128, 0};
  EXPECT_TRUE(AlphaBlend(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, 2, 2, per_pixel));
  EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 2, 2, src24.dc(), 0, 0, 2, 2, per_pixel)) << "per-pixel alpha needs 32 bits";
  EXPECT_TRUE(AlphaBlend(dst.dc(), 0, 0, 2, 2, src24.dc(), 0, 0, 2, 2, constant));
  EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 2, 2, src.dc(), 1, 0, 2, 2, constant)) << "source part outside";
  EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, -2, 2, src.dc(), 0, 0, 2, 2, constant)) << "mirroring";
  // Source columns 0-1 and target columns 1-2 share column 1. In the next call the target starts
  // at column 2, so the two parts only touch, which is allowed.
  EXPECT_FALSE(AlphaBlend(wide.dc(), 1, 0, 2, 1, wide.dc(), 0, 0, 2, 1, constant)) << "overlap on one surface";
  EXPECT_TRUE(AlphaBlend(wide.dc(), 2, 0, 2, 1, wide.dc(), 0, 0, 2, 1, constant)) << "apart on one surface";
}

TEST(Brush, PatternFollowsBrushOrigin) {
  const std::map<char, COLORREF> pal{{'a', RGB(10, 0, 0)}, {'b', RGB(20, 0, 0)}};
  Surface pat(2, 1), dst(4, 2);
  pat.Paint({"ab"}, pal);
  HBRUSH brush = CreatePatternBrush(pat.bitmap());
  ASSERT_NE(brush, nullptr);
  RECT r{0, 0, 4, 1};
  FillRect(dst.dc(), &r, brush);
  // The origin changes between the fills, so only the second shifts. Column x then takes pattern
  // column (x - 1) mod 2, and column 0 starts with b.
  SetBrushOrgEx(dst.dc(), 1, 0, nullptr);
  RECT r2{0, 1, 4, 2};
  FillRect(dst.dc(), &r2, brush);
  EXPECT_TRUE(PixelsAre(dst, {"abab", "baba"}, pal));
  DeleteObject(brush);
}

TEST(Pen, LinesRectanglesAndNotXor) {
  const std::map<char, COLORREF> pal{{'.', kWhite}, {'k', kBlack}, {'g', RGB(0, 255, 0)}};
  Surface s(5, 4);
  s.Fill(kWhite);
  HPEN dotted = CreatePen(PS_DOT, 1, kBlack);
  HGDIOBJ old_pen = SelectObject(s.dc(), dotted);
  SetBkMode(s.dc(), TRANSPARENT);
  MoveToEx(s.dc(), 0, 0, nullptr);
  // LineTo leaves out its end point, so x = 5 is needed to reach column 4.
  LineTo(s.dc(), 5, 0);
  EXPECT_TRUE(PixelsAre(s, {"k.k.k"}, pal));
  SelectObject(s.dc(), old_pen);
  DeleteObject(dotted);

  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  HGDIOBJ old_brush = SelectObject(s.dc(), green);
  // The outline comes from the DC's original pen, restored above. Right and bottom edges are
  // exclusive: columns 0-3 and rows 1-3 are drawn, leaving two green pixels inside.
  Rectangle(s.dc(), 0, 1, 4, 4);
  EXPECT_TRUE(PixelsAre(s, {"k.k.k", "kkkk.", "kggk.", "kkkk."}, pal));
  SelectObject(s.dc(), old_brush);
  DeleteObject(green);

  // Drawing twice with R2_NOTXORPEN and a white pen inverts, then restores.
  HPEN white = CreatePen(PS_SOLID, 1, kWhite);
  old_pen = SelectObject(s.dc(), white);
  // The result is NOT (pen XOR pixel): a white pen returns the pixel unchanged, a black one
  // inverts it, turning green (0,255,0) into (255,0,255).
  SetROP2(s.dc(), R2_NOTXORPEN);
  MoveToEx(s.dc(), 0, 2, nullptr);
  LineTo(s.dc(), 5, 2);
  EXPECT_TRUE(PixelsAre(s, {"k.k.k", "kkkk.", "kggk."}, pal)) << "white pen with NOTXOR keeps the pixels";
  SelectObject(s.dc(), old_pen);
  DeleteObject(white);
  HPEN black = CreatePen(PS_SOLID, 1, kBlack);
  old_pen = SelectObject(s.dc(), black);
  // This starts at (5,2), where the previous LineTo ended, and runs back to column 1; column 0 is
  // the excluded end point.
  LineTo(s.dc(), 0, 2);
  EXPECT_EQ(s.At(1, 2), RGB(255, 0, 255)) << "black pen with NOTXOR inverts green";
  // The position is now (0,2), so without this move the next line would have no length and restore
  // nothing.
  MoveToEx(s.dc(), 5, 2, nullptr);
  LineTo(s.dc(), 0, 2);
  EXPECT_EQ(s.At(1, 2), RGB(0, 255, 0)) << "and a second pass restores it";
  SelectObject(s.dc(), old_pen);
  DeleteObject(black);
}

TEST(Blit, DibSectionRowsAreBottomUp) {
  BITMAPINFO bi{};
  bi.bmiHeader.biWidth = 2;
  // A positive height asks for a bottom-up bitmap; a negative one would put the top row first in
  // memory.
  bi.bmiHeader.biHeight = 2;
  bi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  auto* b = static_cast<unsigned char*>(bits);
  // Pixel bytes run blue, green, red, so offset 2 is the red of the first pixel. The check also
  // relies on the new section's other bytes being zero.
  b[2] = 0xFF;  // first row in memory is the bottom row: red at (0, 1)
  EXPECT_EQ(plat::gdi::BitmapPixel(dib, 0, 1), RGB(255, 0, 0));
  DIBSECTION ds;
  ASSERT_EQ(GetObject(dib, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmWidthBytes, 8);  // 6 bytes padded to 8
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 24);
  // The memory behind bits belongs to the bitmap, so b must not be used after this.
  DeleteObject(dib);
}

}  // namespace
