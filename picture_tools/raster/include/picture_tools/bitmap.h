// An uncompressed picture in memory: rows top-down, no padding between rows.
// Rgb24 stores R, G, B bytes per pixel; Gray8 one byte per pixel.
// Not thread-safe; one owner at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pqz {

enum class PixelFormat : std::uint8_t { Gray8 = 1, Rgb24 = 3 };

constexpr int BytesPerPixel(PixelFormat f) { return static_cast<int>(f); }

class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(int width, int height, PixelFormat format) { SetSize(width, height, format); }

  // Sizes the bitmap (pixels become 0). Width or height 0 gives an empty
  // bitmap. Throws std::bad_alloc when the pixels do not fit in memory.
  void SetSize(int width, int height, PixelFormat format);
  // Frees the pixels; the bitmap becomes 0 x 0.
  void Clear();

  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const { return format_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  std::size_t stride() const { return static_cast<std::size_t>(width_) * BytesPerPixel(format_); }

  std::uint8_t* Row(int y) { return pixels_.data() + stride() * static_cast<std::size_t>(y); }
  const std::uint8_t* Row(int y) const { return pixels_.data() + stride() * static_cast<std::size_t>(y); }
  std::uint8_t* data() { return pixels_.data(); }
  const std::uint8_t* data() const { return pixels_.data(); }

  friend bool operator==(const Bitmap& a, const Bitmap& b) = default;

 private:
  int width_ = 0;
  int height_ = 0;
  PixelFormat format_ = PixelFormat::Rgb24;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace pqz
