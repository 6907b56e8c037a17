// The picture decoders behind plat::gdi::Picture::Decode. Each reads bytes in
// memory, checks every size it reads against the data and the picture limits
// before sizing a buffer, and answers a bad file with an error saying what
// it found. Thread-safe: every call uses its own library objects.
#pragma once
#include <cstddef>
#include <cstdint>
#include "plat/gdi_surface.h"
#include "plat/picture.h"
#include "plat/result.h"

namespace plat::gdi::codec {

// A 32-bit bitmap being filled, with its pixels in view; the bitmap is
// deleted with the canvas unless Release() takes it.
struct Canvas {
  Canvas() = default;
  Canvas(Canvas&& o) noexcept;
  Canvas& operator=(Canvas&&) = delete;
  ~Canvas();
  HBITMAP Release();
  HBITMAP bitmap = nullptr;
  PixelView view;
};
// A canvas of zeroed (transparent black) pixels; errors for sizes out of
// the picture limits, naming the format.
Result<Canvas> NewCanvas(std::int64_t width, std::int64_t height, const char* format);

struct Decoded {
  Canvas canvas;     // premultiplied blue, green, red, alpha
  bool has_alpha = false;
};

Result<Decoded> DecodeJpeg(const std::uint8_t* data, std::size_t size);
Result<Decoded> DecodePng(const std::uint8_t* data, std::size_t size);
Result<Decoded> DecodeGif(const std::uint8_t* data, std::size_t size);
Result<Decoded> DecodeBmp(const std::uint8_t* data, std::size_t size);

}  // namespace plat::gdi::codec
