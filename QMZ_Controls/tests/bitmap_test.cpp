// The skin bitmap: regions from pixels, scaled regions, the mask blit, loads.
#include <gtest/gtest.h>
#include <cstring>
#include "QMZ_Controls/QMZ_Bitmap.h"
#include "../../platform/gdi/tests/gdi_test_util.h"
#include "plat/file.h"
#include "plat/resource.h"

using gdi_test::Surface;
using QMZ::Controls::QMZ_Bitmap;

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);
// The tolerance is 0x10 in each colour channel and reaches upward from the key only. Green may run
// from 0x00 to 0x10, while red and blue are 0xFF in the key already and have to match exactly.
constexpr COLORREF kTol = 0x101010;

// A region holding exactly the given rectangles.
HRGN RegionOf(const std::vector<RECT>& rects) {
  // RGNDATA is a header followed directly by its rectangles, so both are copied into one buffer
  // back to back, and nCount has to agree with the number of rectangles copied. The region
  // returned belongs to the caller, who deletes it.
  std::vector<char> buf(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  RGNDATAHEADER h;
  h.nCount = static_cast<DWORD>(rects.size());
  std::memcpy(buf.data(), &h, sizeof h);
  std::memcpy(buf.data() + sizeof h, rects.data(), rects.size() * sizeof(RECT));
  return ExtCreateRegion(nullptr, static_cast<DWORD>(buf.size()), reinterpret_cast<RGNDATA*>(buf.data()));
}

TEST(BitmapRegion, KeyRangeAndTolerance) {
  struct Case {
    const char* name;
    COLORREF pixel;
    bool transparent;
  } cases[] = {
      {"key", kKey, true},
      {"green 0x10 is within the tolerance", RGB(0xFF, 0x10, 0xFF), true},
      {"green 0x11 is not", RGB(0xFF, 0x11, 0xFF), false},
      {"red 0xFE is below the key", RGB(0xFE, 0x00, 0xFF), false},
      {"blue 0xF0 is below the key", RGB(0xFF, 0x00, 0xF0), false},
      {"black", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the middle pixel of the row varies between cases. The region is therefore either empty
    // or exactly that pixel, (1,0)-(2,1), with right and bottom exclusive.
    Surface s(3, 1);
    s.Fill(kKey);
    SetPixel(s.dc(), 1, 0, c.pixel);
    HRGN r = QMZ_Bitmap::BitmapToRegion(s.bitmap(), kKey, kTol);
    ASSERT_NE(r, nullptr);
    HRGN want = c.transparent ? CreateRectRgn(0, 0, 0, 0) : CreateRectRgn(1, 0, 2, 1);
    EXPECT_TRUE(EqualRgn(r, want));
    DeleteObject(r);
    DeleteObject(want);
  }
}

TEST(BitmapRegion, WholeBitmapsAndManyRuns) {
  Surface key(4, 3), solid(4, 3);
  key.Fill(kKey);
  solid.Fill(RGB(1, 2, 3));
  HRGN r = QMZ_Bitmap::BitmapToRegion(key.bitmap(), kKey, kTol);
  RECT box;
  // A bitmap that is all key colour still gives a region, an empty one. A null result is kept for
  // a null bitmap, so callers can tell the two apart.
  EXPECT_EQ(GetRgnBox(r, &box), NULLREGION);
  DeleteObject(r);
  r = QMZ_Bitmap::BitmapToRegion(solid.bitmap(), kKey, kTol);
  HRGN full = CreateRectRgn(0, 0, 4, 3);
  EXPECT_TRUE(EqualRgn(r, full));
  DeleteObject(r);
  DeleteObject(full);
  EXPECT_EQ(QMZ_Bitmap::BitmapToRegion(nullptr, kKey, kTol), nullptr);

  // 120 x 60 with alternating key pixels: 60 runs a row, 3600 in all, more
  // than one batch of 2000.
  Surface big(120, 60);
  big.Fill(RGB(0, 0, 0));
  std::vector<RECT> runs;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 120; x += 2) {
      // Odd columns become key colour, which leaves a run one pixel wide at each even x. The runs
      // are listed row by row from left to right.
      SetPixel(big.dc(), x + 1, y, kKey);
      runs.push_back(RECT{x, y, x + 1, y + 1});
    }
  r = QMZ_Bitmap::BitmapToRegion(big.bitmap(), kKey, kTol);
  HRGN want = RegionOf(runs);
  EXPECT_TRUE(EqualRgn(r, want));
  DeleteObject(r);
  DeleteObject(want);
}

TEST(BitmapRegion, ScaledRegionOfTheBitmap) {
  Surface s(4, 2);
  s.Fill(kKey);
  SetPixel(s.dc(), 1, 0, 0);
  SetPixel(s.dc(), 2, 1, 0);
  QMZ_Bitmap bm;
  // The class gets a bitmap of its own, filled by the BitBlt below, because the one inside s
  // belongs to the Surface.
  bm.Attach(CreateBitmap(4, 2, 1, 32, nullptr));
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm.GetBitmapHandle());
  BitBlt(dc, 0, 0, 4, 2, s.dc(), 0, 0, SRCCOPY);
  // A bitmap can be selected into only one DC at a time, so it is taken out here before the class
  // works on it.
  SelectObject(dc, old);
  DeleteDC(dc);
  // A target width of zero or a negative height gives no region at all, not an empty one.
  EXPECT_EQ(bm.GetBitmapRegion(0, 4, kKey, kTol), nullptr);
  EXPECT_EQ(bm.GetBitmapRegion(8, -1, kKey, kTol), nullptr);
  HRGN doubled = bm.GetBitmapRegion(8, 4, kKey, kTol);
  // Going from 4 x 2 to 8 x 4 doubles both axes: pixel (1,0) becomes (2,0)-(4,2) and pixel (2,1)
  // becomes (4,2)-(6,4).
  HRGN want = RegionOf({{2, 0, 4, 2}, {4, 2, 6, 4}});
  EXPECT_TRUE(EqualRgn(doubled, want));
  DeleteObject(doubled);
  DeleteObject(want);
  // Each edge is scaled first and then moved: 1*3+10 = 13, 1*2+20 = 22, 2*3+10 = 16, 2*2+20 = 24.
  // The source region is kept in want because it remains the caller's to delete after the call.
  HRGN moved = QMZ_Bitmap::CreateStretchRgn(want = CreateRectRgn(1, 1, 2, 2), 3.0f, 2.0f, 10, 20);
  HRGN expect = CreateRectRgn(13, 22, 16, 24);
  EXPECT_TRUE(EqualRgn(moved, expect));
  DeleteObject(moved);
  DeleteObject(expect);
  DeleteObject(want);
}

TEST(BitmapBlit, MaskBlitMatchesTheSystemBlit) {
  const std::map<char, COLORREF> pal{{'m', kKey}, {'y', RGB(250, 250, 0)}, {'c', RGB(0, 200, 200)}};
  Surface src(3, 2);
  src.Paint({"myc", "cmy"}, pal);
  // The three sizes cover a plain copy, an enlargement and a reduction. At offset (1,1) the 6 x 4
  // copy ends exactly at the edge of the 7 x 5 surface, and row 0 and column 0 show whether
  // anything is drawn outside the target.
  for (auto [w, h] : {std::pair{3, 2}, std::pair{6, 4}, std::pair{2, 1}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    Surface a(7, 5), b(7, 5);
    a.Fill(RGB(9, 9, 9));
    b.Fill(RGB(9, 9, 9));
    EXPECT_EQ(QMZ_Bitmap::GdiTransparentBlt(a.dc(), 1, 1, w, h, src.dc(), 0, 0, 3, 2, kKey), 1);
    EXPECT_EQ(QMZ_Bitmap::TransparentBlt(b.dc(), 1, 1, w, h, src.dc(), 0, 0, 3, 2, kKey), 1);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) ASSERT_EQ(a.At(x, y), b.At(x, y)) << x << "," << y;
    // White is the background colour a DC starts with, so any colour set for the blit has to be
    // put back.
    EXPECT_EQ(GetBkColor(a.dc()), RGB(255, 255, 255)) << "colours restored";
  }
  Surface untouched(3, 2);
  untouched.Fill(RGB(9, 9, 9));
  // A negative source width is refused with 0, and the target keeps its pixels.
  EXPECT_EQ(QMZ_Bitmap::GdiTransparentBlt(untouched.dc(), 0, 0, 3, 2, src.dc(), 0, 0, -3, 2, kKey), 0);
  EXPECT_EQ(untouched.At(0, 0), RGB(9, 9, 9));
}

TEST(BitmapLoad, ByIdFromTheLanguageLibraryAndReload) {
  auto eng = plat::LoadResourceLibrary("QMZ_DllEng.dll");
  ASSERT_TRUE(eng.ok()) << eng.error().message;
  // Bitmaps are loaded by id from the library set here, so this comes before the first load.
  plat::SetResourceHandle(*eng);
  QMZ_Bitmap bm;
  EXPECT_EQ(bm.LoadBitmapA(23109), 1);
  EXPECT_EQ(bm.GetWidth(), 65);
  EXPECT_EQ(bm.GetHeight(), 14);
  EXPECT_EQ(bm.Reload(), S_OK);
  // The expected value is E_FAIL as a signed int, the answer to a null loader.
  EXPECT_EQ(bm.LoadBitmap_DLL(nullptr, 23109), static_cast<int>(0x80004005));
  QMZ::Skin::QMZ_SkinLoader other;
  EXPECT_EQ(bm.LoadBitmap_DLL(&other, 23120), 1);
  EXPECT_EQ(bm.GetWidth(), 10) << "a new picture's size is read afresh";
  // A failed load by id also drops the picture held before: the handle becomes null and Draw then
  // returns 0.
  EXPECT_EQ(bm.LoadBitmapA(65000), 0);
  EXPECT_EQ(bm.GetBitmapHandle(), nullptr);
  EXPECT_EQ(bm.Draw(nullptr, 0, 0), 0);

  // Drawing the frame corner leaves its magenta out; tiles cover the area.
  ASSERT_EQ(bm.LoadBitmapA(23120), 1);
  Surface dst(25, 30);
  dst.Fill(RGB(0, 128, 0));
  EXPECT_EQ(bm.DrawTransparent(dst.dc(), 0, 0), 1);
  EXPECT_EQ(dst.At(0, 0), RGB(0, 128, 0));
  EXPECT_EQ(dst.At(9, 20), plat::gdi::BitmapPixel(bm.GetBitmapHandle(), 9, 20));
  EXPECT_EQ(bm.DrawTiles(dst.dc(), 25, 30), 1);
  // The picture is 10 wide, so x = 24 falls in the third tile at column 24 - 20 = 4. Row 29 is
  // still in the first row of tiles.
  EXPECT_EQ(dst.At(24, 29), plat::gdi::BitmapPixel(bm.GetBitmapHandle(), 4, 29));
  // The handle is cleared before the library is freed, so later lookups do not go to a library
  // that is gone.
  plat::SetResourceHandle(nullptr);
  plat::FreeResourceLibrary(*eng);
}

TEST(BitmapLoad, FileLoadHasNoIdToReload) {
  auto folder = plat::UniqueTempFolder("bitmap");
  ASSERT_TRUE(folder.ok());
  Surface s(2, 2);
  std::string path = *folder + "/a.bmp";
  ASSERT_TRUE(plat::gdi::SaveBitmapBmp(s.bitmap(), path).ok());
  QMZ_Bitmap bm;
  EXPECT_EQ(bm.LoadBitmapFromFile(nullptr), 0);
  EXPECT_NE(bm.LoadBitmapFromFile(path.c_str()), 0);
  // Reload needs the resource id of an earlier load and a file has none, so it fails, but without
  // giving up the bitmap it holds.
  EXPECT_EQ(bm.Reload(), E_FAIL);
  EXPECT_NE(bm.GetBitmapHandle(), nullptr) << "the bitmap is kept";
  SIZE size = bm.GetSize();
  EXPECT_EQ(size.cx, 2);
  plat::DeleteFolderTree(*folder).ok();
}

}  // namespace
