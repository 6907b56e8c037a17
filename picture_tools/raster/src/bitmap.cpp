#include "picture_tools/bitmap.h"

#include <new>

namespace pqz {

void Bitmap::SetSize(int width, int height, PixelFormat format) {
  if (width <= 0 || height <= 0) {
    Clear();
    format_ = format;
    return;
  }
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                            static_cast<std::size_t>(BytesPerPixel(format));
  pixels_.assign(bytes, 0);
  width_ = width;
  height_ = height;
  format_ = format;
}

void Bitmap::Clear() {
  std::vector<std::uint8_t>().swap(pixels_);
  width_ = 0;
  height_ = 0;
}

}  // namespace pqz
