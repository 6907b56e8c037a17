// Handles, selection, stock objects, threads, BMP and PNG files.
#include <gtest/gtest.h>
#include <thread>
#include "gdi_test_util.h"
#include "plat/file.h"

using gdi_test::Surface;

namespace {

TEST(Objects, SelectionAndDeletion) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAP bm;
  HGDIOBJ first = GetCurrentObject(dc, OBJ_BITMAP);
  ASSERT_EQ(GetObject(first, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmBitsPixel, 1) << "a fresh memory DC holds a monochrome bitmap";
  HBITMAP mono = CreateCompatibleBitmap(dc, 4, 4);
  GetObject(mono, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  HBITMAP colour = CreateBitmap(4, 4, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, colour);
  EXPECT_EQ(old, first);
  HBITMAP compat = CreateCompatibleBitmap(dc, 4, 4);
  GetObject(compat, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  // A deleted bitmap stays usable by the DC it is selected in.
  EXPECT_TRUE(DeleteObject(colour));
  EXPECT_EQ(GetObjectType(colour), 0u);
  EXPECT_TRUE(PatBlt(dc, 0, 0, 4, 4, WHITENESS));
  EXPECT_EQ(GetPixel(dc, 3, 3), RGB(255, 255, 255));
  EXPECT_FALSE(DeleteObject(colour)) << "a stale handle";
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), OBJ_BRUSH) << "stock objects survive";
  SelectObject(dc, old);
  DeleteObject(mono);
  DeleteObject(compat);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, dc, 0, 0, SRCCOPY));
}

TEST(Objects, CreateAndDeleteFromManyThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 300; ++i) {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bm = CreateBitmap(8, 8, 1, 32, nullptr);
        HBRUSH br = CreateSolidBrush(RGB(i & 255, 0, 0));
        HRGN rg = CreateRectRgn(0, 0, i % 7 + 1, 3);
        HGDIOBJ old = SelectObject(dc, bm);
        RECT r{0, 0, 8, 8};
        FillRect(dc, &r, br);
        SelectObject(dc, old);
        DeleteObject(rg);
        DeleteObject(br);
        DeleteObject(bm);
        DeleteDC(dc);
      }
    });
  for (auto& t : threads) t.join();
  SUCCEED();
}

TEST(Objects, SaveAndRestoreDc) {
  Surface s(2, 2);
  int saved = SaveDC(s.dc());
  SetBkColor(s.dc(), RGB(1, 2, 3));
  SetViewportOrgEx(s.dc(), 1, 1, nullptr);
  EXPECT_TRUE(RestoreDC(s.dc(), saved));
  EXPECT_EQ(GetBkColor(s.dc()), RGB(255, 255, 255));
  POINT org;
  GetViewportOrgEx(s.dc(), &org);
  EXPECT_EQ(org.x, 0);
}

TEST(Files, BmpRoundTripAndPngOutput) {
  auto folder = plat::UniqueTempFolder("gdi");
  ASSERT_TRUE(folder.ok());
  Surface s(3, 2);
  s.Paint({"rgb", "kwm"}, {{'r', RGB(255, 0, 0)},
                           {'g', RGB(0, 255, 0)},
                           {'b', RGB(0, 0, 255)},
                           {'k', 0},
                           {'w', RGB(255, 255, 255)},
                           {'m', RGB(255, 0, 255)}});
  std::string bmp = *folder + "/a.bmp";
  ASSERT_TRUE(plat::gdi::SaveBitmapBmp(s.bitmap(), bmp).ok());
  HBITMAP back = static_cast<HBITMAP>(LoadImage(nullptr, bmp.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  ASSERT_NE(back, nullptr);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(plat::gdi::BitmapPixel(back, x, y), s.At(x, y)) << x << "," << y;
  DeleteObject(back);

  std::string png = *folder + "/a.png";
  ASSERT_TRUE(plat::gdi::SaveBitmapPng(s.bitmap(), png).ok());
  auto bytes = plat::ReadFileBytes(png);
  ASSERT_TRUE(bytes.ok());
  ASSERT_GT(bytes->size(), 8u);
  EXPECT_EQ((*bytes)[1], 'P');

  // Malformed files are refused with a reason.
  const std::vector<std::string> bad = {"", "BM", std::string("BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18),
                                        std::string(54, 'B')};
  for (const std::string& b : bad) {
    std::string why;
    EXPECT_EQ(plat::gdi::LoadBmpFromMemory(b.data(), b.size(), &why), nullptr);
    EXPECT_FALSE(why.empty());
  }
  plat::DeleteFolderTree(*folder).ok();
}

}  // namespace
