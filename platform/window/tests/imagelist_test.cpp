// Image lists: pictures cut from bitmaps, masks from a key colour or a mask
// bitmap, drawing transparent, blended, as a mask and with overlays.
#include <gtest/gtest.h>
#include "plat/gdi_surface.h"
#include "plat/imagelist.h"
#include "plat/winsys.h"

namespace {

// A 32-bit bitmap w x h filled by f(x, y).
template <class F>
HBITMAP MakeBitmap(int w, int h, F f) {
  HBITMAP bm = CreateBitmap(w, h, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel(dc, x, y, f(x, y));
  SelectObject(dc, old);
  DeleteDC(dc);
  return bm;
}

// A 10x10 canvas of grey to draw on.
struct Canvas {
  HBITMAP bm = MakeBitmap(10, 10, [](int, int) { return RGB(128, 128, 128); });
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  ~Canvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
  }
  COLORREF At(int x, int y) { return GetPixel(dc, x, y); }
};

constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

TEST(ImageList, PicturesCutFromAStripWithAKeyColour) {
  HIMAGELIST il = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 2, 2);
  ASSERT_TRUE(il);
  // Two pictures: red with a magenta corner, blue.
  HBITMAP strip = MakeBitmap(8, 4, [](int x, int y) { return x < 4 ? (x == 0 && y == 0 ? kKey : kRed) : kBlue; });
  EXPECT_EQ(ImageList_AddMasked(il, strip, kKey), 0);
  EXPECT_EQ(ImageList_GetImageCount(il), 2);
  int cx = 0, cy = 0;
  ASSERT_TRUE(ImageList_GetIconSize(il, &cx, &cy));
  EXPECT_EQ(cx, 4);
  EXPECT_EQ(cy, 4);

  Canvas c;
  ASSERT_TRUE(ImageList_Draw(il, 0, c.dc, 1, 1, ILD_TRANSPARENT));
  EXPECT_EQ(c.At(1, 1), RGB(128, 128, 128)) << "the key colour is left out";
  EXPECT_EQ(c.At(2, 1), kRed);
  EXPECT_EQ(c.At(5, 5), RGB(128, 128, 128)) << "nothing past the picture";
  ASSERT_TRUE(ImageList_Draw(il, 1, c.dc, 5, 5, ILD_NORMAL));
  EXPECT_EQ(c.At(8, 8), kBlue);
  // A background colour fills what the mask leaves out when drawn normally.
  ImageList_SetBkColor(il, RGB(0, 255, 0));
  ImageList_Draw(il, 0, c.dc, 1, 1, ILD_NORMAL);
  EXPECT_EQ(c.At(1, 1), RGB(0, 255, 0));
  ImageList_Draw(il, 0, c.dc, 1, 1, ILD_MASK);
  EXPECT_EQ(c.At(2, 2), RGB(0, 0, 0));
  EXPECT_EQ(c.At(1, 1), RGB(255, 255, 255));
  // Selected: mixed half and half with the highlight colour.
  ImageList_Draw(il, 1, c.dc, 5, 5, ILD_TRANSPARENT | ILD_SELECTED);
  COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
  COLORREF mixed = c.At(6, 6);
  EXPECT_NEAR(GetRValue(mixed), (0 + GetRValue(hl)) / 2, 1);
  EXPECT_NEAR(GetBValue(mixed), (255 + GetBValue(hl)) / 2, 1);
  EXPECT_FALSE(ImageList_Draw(il, 2, c.dc, 0, 0, ILD_NORMAL)) << "no such picture";
  DeleteObject(strip);
  ImageList_Destroy(il);
}

TEST(ImageList, MaskBitmapsOverlaysRemovalAndReplacement) {
  HIMAGELIST il = ImageList_Create(4, 4, ILC_COLOR24 | ILC_MASK, 1, 1);
  HBITMAP red = MakeBitmap(4, 4, [](int, int) { return kRed; });
  // The mask leaves out the left column.
  HBITMAP mask = CreateBitmap(4, 4, 1, 1, nullptr);
  {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, mask);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) SetPixel(dc, x, y, x == 0 ? RGB(255, 255, 255) : RGB(0, 0, 0));
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  EXPECT_EQ(ImageList_Add(il, red, mask), 0);
  // A small blue square as picture 1, made overlay 1.
  HBITMAP dot = MakeBitmap(4, 4, [](int x, int y) { return x >= 2 && y >= 2 ? kBlue : kKey; });
  EXPECT_EQ(ImageList_AddMasked(il, dot, kKey), 1);
  ASSERT_TRUE(ImageList_SetOverlayImage(il, 1, 1));
  EXPECT_FALSE(ImageList_SetOverlayImage(il, 1, 16));
  Canvas c;
  ImageList_Draw(il, 0, c.dc, 0, 0, ILD_TRANSPARENT | INDEXTOOVERLAYMASK(1));
  EXPECT_EQ(c.At(0, 0), RGB(128, 128, 128));
  EXPECT_EQ(c.At(1, 1), kRed);
  EXPECT_EQ(c.At(3, 3), kBlue) << "the overlay lies on top";
  // Replacing and removing.
  ASSERT_TRUE(ImageList_Replace(il, 0, dot, nullptr));
  ASSERT_TRUE(ImageList_Remove(il, 1));
  EXPECT_EQ(ImageList_GetImageCount(il), 1);
  Canvas c2;
  ImageList_Draw(il, 0, c2.dc, 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(c2.At(3, 3), kBlue);
  ASSERT_TRUE(ImageList_Remove(il, -1));
  EXPECT_EQ(ImageList_GetImageCount(il), 0);
  // A duplicate keeps its own pictures.
  ImageList_AddMasked(il, dot, kKey);
  HIMAGELIST copy = ImageList_Duplicate(il);
  ImageList_Remove(il, -1);
  EXPECT_EQ(ImageList_GetImageCount(copy), 1);
  ImageList_Destroy(copy);
  ImageList_Destroy(il);
  DeleteObject(red);
  DeleteObject(mask);
  DeleteObject(dot);
  EXPECT_FALSE(ImageList_Create(0, 4, ILC_MASK, 1, 1));
}

}  // namespace
