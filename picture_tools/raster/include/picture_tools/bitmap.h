// An uncompressed picture in memory: rows top-down, each row starting on a
// byte, no padding beyond that.
//   Gray8   one byte of luminance a pixel
//   Rgb24   R, G, B
//   Rgba32  R, G, B, A (A 255 opaque)
//   Index1  palette indices, 8 pixels a byte, bit 7 the leftmost pixel
//   Index4  palette indices, 2 pixels a byte, the high nibble the leftmost
//   Index8  palette indices, one byte a pixel
// Indexed bitmaps carry a palette of up to 2, 16 or 256 colours; an index
// past the palette's end reads as black.
// Sides are limited to kMaxSide and the area to kMaxPixels: pictures come
// from files, and their sizes are checked before any buffer is sized.
// Not thread-safe; one owner at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>
#include "plat/result.h"

namespace pqz {

enum class PixelFormat : std::uint8_t {
  Gray8 = 1,
  Rgb24 = 3,
  Rgba32 = 4,
  Index1 = 11,
  Index4 = 14,
  Index8 = 18,
};

constexpr int BitsPerPixel(PixelFormat f) {
  switch (f) {
    case PixelFormat::Gray8: return 8;
    case PixelFormat::Rgb24: return 24;
    case PixelFormat::Rgba32: return 32;
    case PixelFormat::Index1: return 1;
    case PixelFormat::Index4: return 4;
    case PixelFormat::Index8: return 8;
  }
  return 0;
}
// Bytes a pixel for the byte-sized formats (Gray8, Rgb24, Rgba32, Index8); 0
// for Index1 and Index4.
constexpr int BytesPerPixel(PixelFormat f) { return BitsPerPixel(f) >= 8 ? BitsPerPixel(f) / 8 : 0; }
constexpr bool IsIndexed(PixelFormat f) {
  return f == PixelFormat::Index1 || f == PixelFormat::Index4 || f == PixelFormat::Index8;
}
constexpr int PaletteCapacity(PixelFormat f) { return IsIndexed(f) ? 1 << BitsPerPixel(f) : 0; }

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
using Palette = std::vector<Rgb>;

// Luminance as the suite computes it everywhere (ITU-R BT.601 weights).
constexpr std::uint8_t Luma(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint8_t>((r * 77 + g * 150 + b * 29 + 128) >> 8);
}

constexpr int kMaxSide = 32767;
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

// Fails (ERROR_INVALID_DATA, naming what) for a side below 1, a side above
// kMaxSide or an area above kMaxPixels.
plat::Status CheckPictureSize(std::int64_t width, std::int64_t height, std::string_view what);

class Bitmap {
 public:
  Bitmap() = default;
  // Throws std::length_error past the limits, std::bad_alloc without memory.
  Bitmap(int width, int height, PixelFormat format) { SetSize(width, height, format); }

  // Sizes the bitmap (pixels become 0, the palette is kept). Width or height
  // 0 gives an empty bitmap. Throws as the constructor.
  void SetSize(int width, int height, PixelFormat format);
  // As SetSize, but answers an error instead of throwing.
  plat::Status Create(int width, int height, PixelFormat format);
  // Changes the size keeping the top-left part; new pixels are 0.
  plat::Status ResizeKeep(int width, int height);
  // Frees the pixels; the bitmap becomes 0 x 0 (format and palette stay).
  void Clear();

  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const { return format_; }
  int bits_per_pixel() const { return BitsPerPixel(format_); }
  bool empty() const { return width_ == 0 || height_ == 0; }
  std::size_t stride() const { return StrideOf(width_, format_); }
  static std::size_t StrideOf(int width, PixelFormat f) {
    return (static_cast<std::size_t>(width) * BitsPerPixel(f) + 7) / 8;
  }

  std::uint8_t* Row(int y) { return pixels_.data() + stride() * static_cast<std::size_t>(y); }
  const std::uint8_t* Row(int y) const { return pixels_.data() + stride() * static_cast<std::size_t>(y); }
  std::uint8_t* data() { return pixels_.data(); }
  const std::uint8_t* data() const { return pixels_.data(); }

  const Palette& palette() const { return palette_; }
  void set_palette(Palette p) { palette_ = std::move(p); }

  // Index of an indexed pixel; inside the bitmap only.
  int IndexAt(int x, int y) const;
  void SetIndex(int x, int y, int index);
  // The colour of any pixel (alpha ignored); inside the bitmap only.
  Rgb ColorAt(int x, int y) const;

  friend bool operator==(const Bitmap& a, const Bitmap& b) = default;

 private:
  int width_ = 0;
  int height_ = 0;
  PixelFormat format_ = PixelFormat::Rgb24;
  std::vector<std::uint8_t> pixels_;
  Palette palette_;
};

Palette GrayPalette(int entries);             // entry i = (i, i, i) scaled to 0..255
Palette BlackWhitePalette();                  // 0 black, 1 white

// Converts to another format:
// - to Rgb24 / Rgba32: exact colours (alpha dropped / 255 added);
// - to Gray8: luminance;
// - to Index1: black and white palette, luminance below 128 black;
// - to Index4 / Index8 from an indexed bitmap whose palette fits: the same
//   indices and palette; from Gray8 to Index8: gray palette; otherwise the
//   colours are reduced to an optimised palette (see palette.h) without
//   error diffusion.
plat::Result<Bitmap> Converted(const Bitmap& src, PixelFormat to);
plat::Status ConvertInPlace(Bitmap& bm, PixelFormat to);

}  // namespace pqz
