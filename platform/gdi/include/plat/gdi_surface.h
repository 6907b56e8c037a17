// What the drawing layer offers beyond the Windows calls: direct access to a
// bitmap's pixels (for the display back ends and for tests), BMP and PNG
// files, and the screen's size. All functions are thread-safe in the sense
// of gdi.h: a bitmap being drawn on by one thread must not be read by another.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "plat/gdi.h"
#include "plat/result.h"

namespace plat::gdi {

// A view of a bitmap's pixels. row(y) is row y counted from the top; a
// colour pixel is 4 bytes (blue, green, red, alpha) for 32 bits per pixel
// and 3 bytes for 24; monochrome bitmaps hold one byte (0 or 1) per pixel.
// Valid while the bitmap lives.
struct PixelView {
  int width = 0;
  int height = 0;
  int bits_per_pixel = 0;
  std::uint8_t* top = nullptr;
  std::ptrdiff_t stride = 0;  // bytes from one row to the next one down
  std::uint8_t* row(int y) const { return top + y * stride; }
};
bool GetPixels(HBITMAP bm, PixelView* view);

// The colour of one pixel of a bitmap (COLORREF), CLR_INVALID outside it.
COLORREF BitmapPixel(HBITMAP bm, int x, int y);

// A 32-bit bitmap decoded from the bytes of a BMP file; null for a file
// that is not a BMP this layer reads (1, 4, 8, 16, 24, 32 bits, BI_RGB or
// BI_BITFIELDS), with the reason in *why when given.
HBITMAP LoadBmpFromMemory(const void* data, std::size_t size, std::string* why = nullptr);
HBITMAP LoadBmpFile(std::string_view path, std::string* why = nullptr);

// A 24-bit BMP file of the bitmap, written atomically.
Status SaveBitmapBmp(HBITMAP bm, std::string_view path);
// An RGB PNG file of the bitmap, written atomically.
Status SaveBitmapPng(HBITMAP bm, std::string_view path);

// The font file the drawing layer draws a face with, for drawing text
// elsewhere (the picture tool's metafile renderer) with the same faces:
// family (UTF-8, empty for the default face) resolved through the system
// font configuration with weight and slant as CreateFontIndirect resolves
// it; with need, a face that holds that character (the fallback for
// characters a face lacks). embolden and oblique say that the file lacks
// the asked weight or slant, which the drawer then makes up. An empty path
// when no face is found.
struct FontFile {
  std::string path;
  int index = 0;
  bool embolden = false;
  bool oblique = false;
};
FontFile ResolveFontFile(std::string_view family, bool bold, bool italic, char32_t need = 0);

// The size of the screen surface that CreateScreenDC gives (default
// 1920x1080); the display back end sets it.
void SetScreenSize(int width, int height);

}  // namespace plat::gdi
