#include <gtest/gtest.h>

#include <string>

#include "draw.h"
#include "gdi_bridge.h"
#include "module_state.h"
#include "picture_fixtures.h"
#include "plat/gdi.h"
#include "plat/gdi_surface.h"
#include "plat/window.h"

namespace {

using namespace pqzimg;

pqz::Bitmap Flat(int w, int h, std::uint8_t v) {
  pqz::Bitmap b(w, h, pqz::PixelFormat::Rgb24);
  std::fill(b.data(), b.data() + b.stride() * static_cast<std::size_t>(h), v);
  return b;
}

TEST(BoxAverage, BlocksStepsAndEnlargements) {
  // 4 x 2 work into 2 x 1: each block is 2 x 2 pixels.
  pqz::Bitmap work(4, 2, pqz::PixelFormat::Rgb24);
  const std::uint8_t v[2][4] = {{10, 20, 30, 40}, {50, 60, 70, 81}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) work.Row(y)[3 * x] = work.Row(y)[3 * x + 1] = work.Row(y)[3 * x + 2] = v[y][x];
  pqz::Bitmap dest(2, 3, pqz::PixelFormat::Rgb24);
  std::uint8_t run = 1;
  BoxAverageRows24(work, dest, 1, 1, &run, 1);
  EXPECT_EQ(dest.Row(1)[0], (10 + 20 + 50 + 60) / 4);
  EXPECT_EQ(dest.Row(1)[3], (30 + 40 + 70 + 81) / 4);
  EXPECT_EQ(dest.Row(0)[0], 0) << "only the asked rows";
  // Step 2 takes every second sample: the top-left of each block.
  BoxAverageRows24(work, dest, 2, 2, &run, 1);
  EXPECT_EQ(dest.Row(2)[0], 10);
  EXPECT_EQ(dest.Row(2)[3], 30);
  // An enlargement leaves blocks without samples: the run ends there.
  pqz::Bitmap big(9, 5, pqz::PixelFormat::Rgb24);
  BoxAverageRows24(work, big, 0, 1, &run, 5);
  EXPECT_EQ(big.Row(4)[3 * 8], 0);
  // A cleared run flag writes nothing.
  pqz::Bitmap none(2, 1, pqz::PixelFormat::Rgb24);
  std::uint8_t stopped = 0;
  BoxAverageRows24(work, none, 0, 1, &stopped, 1);
  EXPECT_EQ(none.Row(0)[0], 0);
  // The 8-bit form on gray.
  pqz::Bitmap g(4, 3, pqz::PixelFormat::Gray8), gd(2, 1, pqz::PixelFormat::Gray8);
  for (int x = 0; x < 4; ++x) g.Row(0)[x] = g.Row(1)[x] = g.Row(2)[x] = static_cast<std::uint8_t>(40 * x);
  BoxAverageRows8(g, gd, 0, 1, &run, 1);
  EXPECT_EQ(gd.Row(0)[0], 20);
  EXPECT_EQ(gd.Row(0)[1], 100);
}

TEST(DrawBanded, ReducesInBandsOntoTheCanvas) {
  const pqz::Bitmap src = pqztest::PhotoLike(800, 600);
  BITMAPINFO info{};
  info.bmiHeader.biWidth = 300;
  info.bmiHeader.biHeight = -200;
  info.bmiHeader.biBitCount = 24;
  HBITMAP canvas_bm = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
  HDC canvas = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(canvas, canvas_bm);
  pqz::Bitmap dest;
  DrawBusy = 0;
  DrawBanded(canvas, src, dest, 1, true, false, &DrawBusy, RECT{10, 20, 210, 170});
  EXPECT_EQ(DrawBusy, 0);
  EXPECT_EQ(DrawIdle, 1);
  ASSERT_EQ(dest.width(), 200);
  ASSERT_EQ(dest.height(), 150);
  // A flat picture stays flat.
  pqz::Bitmap flat;
  DrawBanded(nullptr, Flat(300, 500, 90), flat, 1, false, false, &DrawBusy, RECT{0, 0, 70, 110});
  EXPECT_EQ(flat, Flat(70, 110, 90));
  // Every band reached the canvas at the rectangle's place.
  for (int y : {0, 37, 79, 80, 149})
    for (int x : {0, 99, 199}) {
      const pqz::Rgb c = dest.ColorAt(x, y);
      EXPECT_EQ(plat::gdi::BitmapPixel(canvas_bm, 10 + x, 20 + y), RGB(c.r, c.g, c.b)) << x << "," << y;
    }
  // Gray mode makes an 8-bit picture.
  DrawBanded(nullptr, src, dest, 1, false, true, &DrawBusy, RECT{0, 0, 40, 30});
  EXPECT_EQ(dest.format(), pqz::PixelFormat::Gray8);
  SelectObject(canvas, old);
  DeleteDC(canvas);
  DeleteObject(canvas_bm);
}

// A draw started by a message that a running draw dispatches stops the
// running one, which finds its flag cleared when control comes back.
struct Nested {
  pqz::Bitmap source = Flat(50, 400, 0);
  pqz::Bitmap dest;
  bool ran = false;
};
Nested* g_nested = nullptr;

LRESULT NestedProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP + 7 && g_nested) {
    DrawBanded(nullptr, g_nested->source, g_nested->dest, 1, true, false, &DrawBusy, RECT{0, 0, 25, 200});
    g_nested->ran = true;
    return 0;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

TEST(DrawBanded, ASecondDrawFromAPostedMessageStopsTheFirst) {
  WNDCLASS wc{};
  wc.lpfnWndProc = NestedProc;
  wc.lpszClassName = "PictureNestedDraw";
  ASSERT_TRUE(RegisterClass(&wc));
  HWND hwnd = CreateWindowEx(0, "PictureNestedDraw", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(hwnd);
  Nested nested;
  g_nested = &nested;
  const pqz::Bitmap first_source = Flat(60, 2000, 0);  // black: written rows are 0, the rest stays white
  pqz::Bitmap first;
  DrawBusy = 0;
  ASSERT_TRUE(PostMessage(hwnd, WM_APP + 7, 0, 0));
  DrawBanded(nullptr, first_source, first, 1, true, false, &DrawBusy, RECT{0, 0, 30, 1000});
  g_nested = nullptr;
  EXPECT_TRUE(nested.ran);
  // The second draw ran to its end.
  ASSERT_EQ(nested.dest.height(), 200);
  for (int y = 0; y < 200; ++y) ASSERT_EQ(nested.dest.Row(y)[0], 0) << y;
  // The first stopped after its first band of 20 rows.
  EXPECT_EQ(first.Row(0)[0], 0);
  EXPECT_EQ(first.Row(19)[0], 0);
  EXPECT_EQ(first.Row(20)[0], 255);
  EXPECT_EQ(first.Row(999)[0], 255);
  EXPECT_EQ(DrawBusy, 0);
  EXPECT_EQ(DrawIdle, 1);
  DestroyWindow(hwnd);
  UnregisterClass("PictureNestedDraw", nullptr);
}

// A 9 x 9 one-bit picture into one gray pixel: the block is the first 8
// rows and columns (the last row and column end the range).
pqz::Picture OneBit(int black) {
  pqz::Bitmap b(9, 9, pqz::PixelFormat::Index1);
  b.set_palette(pqz::BlackWhitePalette());
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) b.SetIndex(x, y, 1);
  for (int i = 0; i < black; ++i) b.SetIndex(i % 8, i / 8, 0);
  pqz::Picture p;
  p.Assign(std::move(b));
  return p;
}

TEST(ShrinkToBitmap, OneBitBlocksByTheirBlackCount) {
  struct Case {
    int black;
    int expected;  // 255: left unwritten (white)
  } cases[] = {{0, 255}, {7, 255}, {8, 223}, {32, 127}, {56, 31}, {57, 0}, {64, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.black);
    pqz::Picture p = OneBit(c.black);
    pqz::Bitmap dest;
    EXPECT_TRUE(ShrinkToBitmap(p, dest, RECT{0, 0, 1, 1}, 150));
    ASSERT_EQ(dest.format(), pqz::PixelFormat::Gray8);
    EXPECT_EQ(dest.Row(0)[0], c.expected);
  }
  // Quality 300 samples every second pixel: 16 samples, the 8 black ones in
  // the first row at even columns count 4.
  pqz::Picture p = OneBit(8);
  pqz::Bitmap dest;
  EXPECT_TRUE(ShrinkToBitmap(p, dest, RECT{0, 0, 1, 1}, 300));
  EXPECT_EQ(dest.Row(0)[0], (16 - 4) * 255 / 16);
  EXPECT_TRUE(ShrinkToBitmap(p, dest, RECT{0, 0, 1, 1}, 200));
  EXPECT_EQ(dest.Row(0)[0], 223) << "200 samples every pixel";
}

TEST(ShrinkToBitmap, ColourPicturesByTheStretch) {
  pqz::Picture p;
  p.Assign(Flat(90, 60, 140));
  pqz::Bitmap dest;
  EXPECT_FALSE(ShrinkToBitmap(p, dest, RECT{0, 0, 30, 20}, 150));
  EXPECT_EQ(dest, Flat(30, 20, 140));
}

}  // namespace
