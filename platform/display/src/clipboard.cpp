/*
 * Keeps one picture in process memory as tightly packed 32-bit rows. Putting a picture converts
 * the caller's pixels into a new buffer first and takes the lock only to swap it in; taking one
 * builds a fresh bitmap under the same lock. An empty buffer means there is no picture.
 */
#include "plat/clipboard.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "plat/gdi.h"
#include "plat/gdi_surface.h"

namespace plat::display {
namespace {

struct Stored {
  std::mutex mutex;
  int width = 0, height = 0;
  std::vector<std::uint8_t> bgra;  // rows top-down; guarded by mutex
};

Stored& Clip() {
  // Never deleted, so it stays usable while other static objects are being destroyed at exit.
  static auto* s = new Stored;
  return *s;
}

}  // namespace

bool SetClipboardPicture(HBITMAP bitmap) {
  gdi::PixelView v;
  if (!gdi::GetPixels(bitmap, &v) || (v.bits_per_pixel != 24 && v.bits_per_pixel != 32)) return false;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(v.width) * v.height * 4);
  const int step = v.bits_per_pixel / 8;
  for (int y = 0; y < v.height; ++y) {
    const std::uint8_t* s = v.row(y);
    std::uint8_t* o = px.data() + static_cast<std::size_t>(y) * v.width * 4;
    // A 24-bit source has no alpha, so its pixels are stored opaque (255).
    for (int x = 0; x < v.width; ++x, s += step, o += 4) o[0] = s[0], o[1] = s[1], o[2] = s[2], o[3] = step == 4 ? s[3] : 255;
  }
  Stored& c = Clip();
  std::lock_guard lock(c.mutex);
  c.width = v.width;
  c.height = v.height;
  c.bgra = std::move(px);
  return true;
}

HBITMAP GetClipboardPicture() {
  Stored& c = Clip();
  std::lock_guard lock(c.mutex);
  if (c.bgra.empty()) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biWidth = c.width;
  // A negative height asks for a top-down bitmap, matching the stored row order.
  info.bmiHeader.biHeight = -c.height;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HBITMAP bm = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
  gdi::PixelView v;
  if (!bm || !gdi::GetPixels(bm, &v)) {
    if (bm) DeleteObject(bm);
    return nullptr;
  }
  for (int y = 0; y < c.height; ++y) std::memcpy(v.row(y), c.bgra.data() + static_cast<std::size_t>(y) * c.width * 4, static_cast<std::size_t>(c.width) * 4);
  return bm;
}

void EmptyClipboardPicture() {
  Stored& c = Clip();
  std::lock_guard lock(c.mutex);
  c.bgra.clear();
  c.width = c.height = 0;
}

}  // namespace plat::display
