// Handles, selection, stock objects, threads, BMP and PNG files.
#include <gtest/gtest.h>
#include <cstring>
#include <thread>
#include "gdi_test_util.h"
#include "plat/file.h"

using gdi_test::Surface;

namespace {

// One DC is carried through the whole test, so the order matters: its first bitmap is read, a
// 32-bit one is selected and then deleted while still selected, and the DC itself goes last.
TEST(Objects, SelectionAndDeletion) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAP bm;
  HGDIOBJ first = GetCurrentObject(dc, OBJ_BITMAP);
  ASSERT_EQ(GetObject(first, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmBitsPixel, 1) << "a fresh memory DC holds a monochrome bitmap";
  // The DC still holds its first, 1-bit bitmap here, so a compatible bitmap is 1-bit too. The same
  // call after the 32-bit bitmap is selected gives 32 bits: the depth follows the selected bitmap.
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
  // The handle is dead at once and has no type, although the drawing below still reaches the
  // pixels through the DC.
  EXPECT_EQ(GetObjectType(colour), 0u);
  EXPECT_TRUE(PatBlt(dc, 0, 0, 4, 4, WHITENESS));
  EXPECT_EQ(GetPixel(dc, 3, 3), RGB(255, 255, 255));
  EXPECT_FALSE(DeleteObject(colour)) << "a stale handle";
  // Deleting a stock object reports success but does nothing, so code may delete any brush without
  // asking where it came from.
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), OBJ_BRUSH) << "stock objects survive";
  SelectObject(dc, old);
  DeleteObject(mono);
  DeleteObject(compat);
  EXPECT_TRUE(DeleteDC(dc));
  // The handle went stale with the first call, so a second delete fails, and so does drawing with
  // it as both target and source.
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, dc, 0, 0, SRCCOPY));
}

// Eight threads of 300 rounds create and delete 2400 objects of each kind. Nothing is compared:
// the test passes when all threads finish without a crash or a hang.
TEST(Objects, CreateAndDeleteFromManyThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 300; ++i) {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bm = CreateBitmap(8, 8, 1, 32, nullptr);
        // The mask keeps red within a byte once i passes 255: round 256 gives 0 and round 299
        // gives 43.
        HBRUSH br = CreateSolidBrush(RGB(i & 255, 0, 0));
        // The width runs from 1 to 7, so the region is never empty.
        HRGN rg = CreateRectRgn(0, 0, i % 7 + 1, 3);
        HGDIOBJ old = SelectObject(dc, bm);
        RECT r{0, 0, 8, 8};
        FillRect(dc, &r, br);
        // The first bitmap goes back before the deletes, so bm is no longer selected when it is
        // deleted.
        SelectObject(dc, old);
        DeleteObject(rg);
        DeleteObject(br);
        DeleteObject(bm);
        DeleteDC(dc);
      }
    });
  // Destroying a std::thread that was not joined ends the program, so the joins must come before
  // the vector goes out of scope.
  for (auto& t : threads) t.join();
  SUCCEED();
}

// The state is saved before the changes, so restoring must bring back the defaults of a new DC: a
// white background colour and a viewport origin at 0.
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
  // An assert, because *folder below may only be read when the call succeeded.
  ASSERT_TRUE(folder.ok());
  Surface s(3, 2);
  // Six different colours make a wrong order visible: with red and blue swapped, (0,0) would read
  // blue, and with the rows upside down it would read black.
  s.Paint({"rgb", "kwm"}, {{'r', RGB(255, 0, 0)},
                           {'g', RGB(0, 255, 0)},
                           {'b', RGB(0, 0, 255)},
                           {'k', 0},
                           {'w', RGB(255, 255, 255)},
                           {'m', RGB(255, 0, 255)}});
  std::string bmp = *folder + "/a.bmp";
  ASSERT_TRUE(plat::gdi::SaveBitmapBmp(s.bitmap(), bmp).ok());
  // With LR_LOADFROMFILE the name is a path, and the zero sizes keep the size stored in the file.
  HBITMAP back = static_cast<HBITMAP>(LoadImage(nullptr, bmp.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  ASSERT_NE(back, nullptr);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(plat::gdi::BitmapPixel(back, x, y), s.At(x, y)) << x << "," << y;
  DeleteObject(back);

  std::string png = *folder + "/a.png";
  ASSERT_TRUE(plat::gdi::SaveBitmapPng(s.bitmap(), png).ok());
  auto bytes = plat::ReadFileBytes(png);
  ASSERT_TRUE(bytes.ok());
  // The PNG signature alone is 8 bytes, so a longer file holds more than that. Its second byte is
  // the letter P.
  ASSERT_GT(bytes->size(), 8u);
  EXPECT_EQ((*bytes)[1], 'P');

  // Malformed files are refused with a reason.
  const std::vector<std::string> bad = {"", "BM", std::string("BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18),
                                        std::string(54, 'B')};
  // The cases are no bytes at all, the two magic letters alone, a header that stops after 18
  // bytes, and 54 bytes, the length of both BMP headers, filled with one letter. The third string
  // is given its length because it holds zero bytes.
  for (const std::string& b : bad) {
    std::string why;
    EXPECT_EQ(plat::gdi::LoadBmpFromMemory(b.data(), b.size(), &why), nullptr);
    EXPECT_FALSE(why.empty());
  }
  plat::DeleteFolderTree(*folder).ok();
}

}  // namespace

namespace {

TEST(Bits, MonochromeRowsDibRowsAndBitmapBits) {
  // Two rows of 10 pixels, rows padded to 16 bits: 1100000001 / 0011111110.
  const unsigned char mono[] = {0xC0, 0x40, 0x3F, 0x80};
  // The highest bit is the leftmost pixel and a set bit is white. 0xC0 0x40 sets pixels 0, 1 and 9
  // of the first row; 0x3F 0x80 sets pixels 2 to 8 of the second.
  HBITMAP m = CreateBitmap(10, 2, 1, 1, mono);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(plat::gdi::BitmapPixel(m, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(plat::gdi::BitmapPixel(m, 2, 0), 0u);
  EXPECT_EQ(plat::gdi::BitmapPixel(m, 9, 0), RGB(255, 255, 255));
  EXPECT_EQ(plat::gdi::BitmapPixel(m, 0, 1), 0u);
  EXPECT_EQ(plat::gdi::BitmapPixel(m, 8, 1), RGB(255, 255, 255));
  unsigned char back[4] = {};
  // Ten pixels take two bytes a row, so two rows make 4 bytes, in the same layout that went in.
  EXPECT_EQ(GetBitmapBits(m, sizeof back, back), 4);
  EXPECT_EQ(std::memcmp(back, mono, 4), 0);
  DeleteObject(m);

  // 24-bit rows out and in, bottom-up and top-down.
  Surface s(2, 2);
  s.Paint({"ab", "cd"}, {{'a', RGB(1, 2, 3)}, {'b', RGB(4, 5, 6)}, {'c', RGB(7, 8, 9)}, {'d', RGB(10, 11, 12)}});
  BITMAPINFO bi{};
  bi.bmiHeader.biWidth = 2;
  bi.bmiHeader.biHeight = 2;
  bi.bmiHeader.biBitCount = 24;
  // Two pixels of 3 bytes make 6, padded to a multiple of four: 8 bytes a row, 16 for both.
  unsigned char rows[16] = {};
  ASSERT_EQ(GetDIBits(s.dc(), s.bitmap(), 0, 2, rows, &bi, DIB_RGB_COLORS), 2);
  // The positive height puts the bottom row first, so byte 0 is the blue of 'c', 9, and byte 8 is
  // the blue of 'a', 3.
  EXPECT_EQ(rows[0], 9) << "bottom row first, blue first";
  EXPECT_EQ(rows[8], 3) << "rows padded to 8 bytes";
  // The buffer still starts with the 'c' row. A negative height makes that the top row, so the
  // picture comes back flipped and (0,0) gets 'c' with its blue changed to 200.
  bi.bmiHeader.biHeight = -2;
  rows[0] = 200;  // top-left blue
  ASSERT_EQ(SetDIBits(s.dc(), s.bitmap(), 0, 2, rows, &bi, DIB_RGB_COLORS), 2);
  EXPECT_EQ(s.At(0, 0), RGB(7, 8, 200)) << "top-down: the first row is the top row";
}

TEST(Shapes, FramesInversionAndRegions) {
  const std::map<char, COLORREF> pal{{'.', RGB(255, 255, 255)}, {'k', 0}};
  Surface s(5, 4);
  s.Fill(RGB(255, 255, 255));
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  RECT r{0, 0, 4, 3};
  FrameRect(s.dc(), &r, black);
  EXPECT_TRUE(gdi_test::PixelsAre(s, {"kkkk.", "k..k.", "kkkk.", "....."}, pal));
  // The rectangle covers row 1 over the full width, so "k..k." turns into ".kk.k" and the other
  // rows stay.
  RECT inv{0, 1, 5, 2};
  InvertRect(s.dc(), &inv);
  EXPECT_TRUE(gdi_test::PixelsAre(s, {"kkkk.", ".kk.k", "kkkk."}, pal));
  s.Fill(RGB(255, 255, 255));
  HRGN l = CreateRectRgn(0, 0, 3, 4);
  HRGN corner = CreateRectRgn(0, 0, 1, 1);
  // The target is also the first source. The result is the 3 x 4 block without its top-left pixel.
  CombineRgn(l, l, corner, RGN_DIFF);
  // Only pixels with a side on the outside are framed. (1,1) touches the missing corner just
  // diagonally and stays white.
  FrameRgn(s.dc(), l, black, 1, 1);
  EXPECT_TRUE(gdi_test::PixelsAre(s, {".kk..", "k.k..", "k.k..", "kkk.."}, pal));
  s.Fill(RGB(255, 255, 255));
  FillRgn(s.dc(), l, black);
  EXPECT_TRUE(gdi_test::PixelsAre(s, {".kk..", "kkk..", "kkk..", "kkk.."}, pal));
  DeleteObject(l);
  DeleteObject(corner);
}

// Six threads draw with one shared font, each on a surface of its own. Every thread must measure
// the same width, whatever the others do at that moment.
TEST(Objects, TextFromManyThreads) {
  LOGFONT lf;
  lf.lfHeight = -11;
  std::strcpy(lf.lfFaceName, "DejaVu Sans");
  HFONT shared = CreateFontIndirect(&lf);
  std::vector<std::thread> threads;
  std::vector<int> widths(6);
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      Surface s(80, 20);
      HGDIOBJ old = SelectObject(s.dc(), shared);
      for (int i = 0; i < 50; ++i) {
        RECT r{0, 0, 80, 20};
        DrawText(s.dc(), "Quil 퀼 Studio", -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS);
      }
      SIZE size;
      GetTextExtentPoint32(s.dc(), "Quil 퀼 Studio", -1, &size);
      // Each thread writes only its own element, so the vector needs no lock. The index is
      // captured by value because the loop goes on changing t.
      widths[t] = size.cx;
      SelectObject(s.dc(), old);
    });
  // The joins come before the widths are read and before the shared font is deleted.
  for (auto& t : threads) t.join();
  for (int w : widths) EXPECT_EQ(w, widths[0]);
  DeleteObject(shared);
}

}  // namespace
