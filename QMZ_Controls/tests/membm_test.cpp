// The memory bitmap: copies, plain, stretched, key-colour, alpha and tiled drawing.
#include <gtest/gtest.h>
#include <random>
#include "QMZ_Controls/QMZ_MemBm.h"
#include "../../platform/gdi/tests/gdi_test_util.h"
#include "plat/file.h"
#include "plat/resource.h"

using gdi_test::PixelsAre;
using gdi_test::Surface;
using QMZ::Controls::QMZ_MemBm;

namespace {

// Exercises the memory bitmap by drawing into off-screen surfaces and comparing pixels.
// RandomPicture supplies the contents from a fixed seed, so a failing case can be repeated. The
// key-colour test sets DrawTrans against the system's TransparentBlt, while the other drawing
// tests compare with pixels of the source or with colours worked out by hand. Whether an object
// holds a bitmap is read through operator!, since the result of a Create call alone does not tell.
constexpr COLORREF kKey = RGB(255, 0, 255);

// A memory bitmap holding a w x h picture whose pixels are random colours,
// about a third of them the key colour.
QMZ_MemBm RandomPicture(int w, int h, unsigned seed) {
  QMZ_MemBm bm;
  EXPECT_TRUE(bm.Create(nullptr, nullptr, 0, 0, w, h, BLACKNESS));
  std::mt19937 rng(seed);
  // Red and blue stop at 199, so a random colour cannot turn out to be the key (255, 0, 255) by
  // chance.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      SetPixel(bm, x, y, rng() % 3 == 0 ? kKey : RGB(rng() % 200, rng() % 256, rng() % 200));
  return bm;
}

TEST(MemBm, EmptyCopiesAndOwnership) {
  QMZ_MemBm empty;
  QMZ_MemBm copy;
  // Copying from an empty bitmap counts as success, yet the copy stays empty.
  EXPECT_TRUE(copy.Create(empty, SRCCOPY));
  EXPECT_TRUE(!copy);

  auto* source = new QMZ_MemBm(RandomPicture(3, 2, 1));
  QMZ_MemBm kept(*source);
  COLORREF before = GetPixel(kept, 2, 1);
  delete source;  // the copy owns its own bitmap
  Surface dst(3, 2);
  kept.Draw(dst.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(dst.At(2, 1), before);
  // An assignment that released its own bitmap before copying would leave kept empty here.
  kept = kept;
  EXPECT_FALSE(!kept) << "self-assignment keeps the bitmap";
  QMZ_MemBm assigned;
  assigned = kept;
  EXPECT_EQ(assigned.GetWidth(), 3);
  EXPECT_EQ(assigned.GetBpp(), 32);
  EXPECT_TRUE(assigned.Create(empty, SRCCOPY)) << "a created object answers at once";
  EXPECT_FALSE(!assigned);

  QMZ_MemBm none;
  EXPECT_FALSE(none.Create_DLL(nullptr));
  EXPECT_FALSE(none.CreateAttachBitmap(nullptr, nullptr));
  EXPECT_TRUE(!none);
  // The 7 is a marker: a size of 0 must be refused before anything is written through the pointer.
  DWORD code = 7;
  EXPECT_EQ(none.GetOSVersion(&code, 0), E_INVALIDARG);
  EXPECT_EQ(code, 7u);
}

TEST(MemBm, DrawStretchesOnlyWhenSizesDiffer) {
  QMZ_MemBm bm = RandomPicture(2, 2, 2);
  Surface dst(4, 4);
  SetStretchBltMode(dst.dc(), BLACKONWHITE);
  bm.Draw(dst.dc(), 0, 0, 2, 2, SRCCOPY, HALFTONE);
  EXPECT_EQ(dst.At(1, 1), GetPixel(bm, 1, 1));
  EXPECT_EQ(GetStretchBltMode(dst.dc()), BLACKONWHITE);
  // Doubling 2 x 2 to 4 x 4 repeats pixels, so target (3, 3) comes from source 3 * 2 / 4 = 1 on
  // both axes. COLORONCOLOR does not blend neighbours, which lets the test ask for an exact
  // colour.
  bm.Draw(dst.dc(), 0, 0, 4, 4, SRCCOPY, COLORONCOLOR);
  EXPECT_EQ(dst.At(3, 3), GetPixel(bm, 1, 1));
  EXPECT_EQ(GetStretchBltMode(dst.dc()), BLACKONWHITE) << "restored after stretching";
}

TEST(MemBm, KeyColourNeverReachesTheTarget) {
  struct Case {
    int sw, sh, w, h;
  } cases[] = {{5, 3, 5, 3}, {5, 3, 11, 7}, {7, 5, 3, 2}, {4, 4, 9, 3}, {6, 2, 6, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " + std::to_string(c.w) + "x" +
                 std::to_string(c.h));
    QMZ_MemBm bm = RandomPicture(c.sw, c.sh, c.sw * 31 + c.w);
    // The surfaces are two pixels larger than the drawing, which starts at (1, 1), so a pixel
    // written past any side shows up in the comparison.
    Surface viaMemBm(c.w + 2, c.h + 2), viaSystem(c.w + 2, c.h + 2);
    viaMemBm.Fill(RGB(10, 20, 30));
    viaSystem.Fill(RGB(10, 20, 30));
    bm.DrawTrans(viaMemBm.dc(), 1, 1, c.w, c.h, 0, 0, c.sw, c.sh, kKey);
    TransparentBlt(viaSystem.dc(), 1, 1, c.w, c.h, bm, 0, 0, c.sw, c.sh, kKey);
    for (int y = 0; y < c.h + 2; ++y)
      for (int x = 0; x < c.w + 2; ++x) {
        ASSERT_NE(viaMemBm.At(x, y), kKey) << x << "," << y;
        ASSERT_EQ(viaMemBm.At(x, y), viaSystem.At(x, y)) << x << "," << y;
      }
  }
}

TEST(MemBm, FillAlignsThePatternAndAlphaBlends) {
  const std::map<char, COLORREF> pal{{'a', RGB(10, 0, 0)}, {'b', RGB(20, 0, 0)}, {'.', RGB(255, 255, 255)}};
  QMZ_MemBm tile;
  ASSERT_TRUE(tile.Create(nullptr, nullptr, 0, 0, 2, 1, BLACKNESS));
  SetPixel(tile, 0, 0, pal.at('a'));
  SetPixel(tile, 1, 0, pal.at('b'));
  Surface dst(5, 2);
  dst.Fill(RGB(255, 255, 255));
  // Aligned, the pattern starts at the rectangle's left edge, so x = 1 gets 'a'. Unaligned, it
  // counts from the surface's origin, so x = 1 gets the second pixel, 'b'.
  tile.Fill(dst.dc(), 1, 0, 4, 1, true, PATCOPY);
  tile.Fill(dst.dc(), 1, 1, 4, 1, false, PATCOPY);
  EXPECT_TRUE(PixelsAre(dst, {".abab", ".baba"}, pal));
  POINT org;
  GetBrushOrgEx(dst.dc(), &org);
  EXPECT_EQ(org.x, 0) << "brush origin restored";

  Surface half(1, 1);
  half.Fill(0);
  QMZ_MemBm white;
  ASSERT_TRUE(white.Create(nullptr, nullptr, 0, 0, 1, 1, WHITENESS));
  // White at a constant alpha of 128 over black gives 255 * 128 / 255 = 128 in each channel.
  white.DrawAlpha(half.dc(), 0, 0, 1, 1, BLENDFUNCTION{AC_SRC_OVER, 0, 128, 0});
  EXPECT_EQ(half.At(0, 0), RGB(128, 128, 128));
}

TEST(MemBm, LoadsABitmapResourceFromAGivenLibrary) {
  auto eng = plat::LoadResourceLibrary("QMZ_DllEng.dll");
  ASSERT_TRUE(eng.ok()) << eng.error().message;
  QMZ_MemBm strip(*eng, 23109u);
  ASSERT_FALSE(!strip);
  EXPECT_EQ(strip.GetWidth(), 65);
  EXPECT_EQ(strip.GetHeight(), 14);
  QMZ_MemBm missing(*eng, 64000u);
  EXPECT_TRUE(!missing);
  plat::FreeResourceLibrary(*eng);
}

TEST(MemBm, LoadsAFile) {
  auto folder = plat::UniqueTempFolder("membm");
  ASSERT_TRUE(folder.ok());
  QMZ_MemBm pic = RandomPicture(4, 3, 9);
  std::string path = *folder + "/p.bmp";
  // The object converts to a device context, so the bitmap handle is fetched as the one selected
  // into it.
  ASSERT_TRUE(plat::gdi::SaveBitmapBmp(static_cast<HBITMAP>(GetCurrentObject(pic, OBJ_BITMAP)), path).ok());
  QMZ_MemBm loaded(nullptr, path.c_str());
  ASSERT_FALSE(!loaded);
  EXPECT_EQ(loaded.GetWidth(), 4);
  EXPECT_EQ(GetPixel(loaded, 3, 2), GetPixel(pic, 3, 2));
  QMZ_MemBm missing(nullptr, (*folder + "/none.bmp").c_str());
  EXPECT_TRUE(!missing);
  plat::DeleteFolderTree(*folder).ok();
}

}  // namespace
