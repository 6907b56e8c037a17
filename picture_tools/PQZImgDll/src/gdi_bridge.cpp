/*
 * Converts between top-down RGB bitmaps and GDI bitmaps, whose colour bytes run blue, green, red,
 * so both directions swap the first and third byte of a pixel. BlitRows goes through ToDibSection
 * and relies on its check of the row range. GDI handles are released by hand here, on the failure
 * paths too.
 */
#include "gdi_bridge.h"

#include "plat/gdi.h"
#include "plat/gdi_surface.h"

namespace pqzimg {

HBITMAP ToDibSection(const pqz::Bitmap& bitmap, int first, int rows) {
  if (bitmap.empty() || rows <= 0 || first < 0 || first + rows > bitmap.height()) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biWidth = bitmap.width();
  // A negative height makes the DIB top-down, so its row y is bitmap row first + y; a positive one
  // would turn the picture upside down.
  info.bmiHeader.biHeight = -rows;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = plat::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  plat::gdi::PixelView view;
  if (!dib || !plat::gdi::GetPixels(dib, &view)) {
    if (dib) plat::DeleteObject(dib);
    return nullptr;
  }
  for (int y = 0; y < rows; ++y) {
    std::uint8_t* o = view.row(y);
    // Rgb24 rows are read straight from memory; other formats need ColorAt to work out each
    // pixel's colour.
    if (bitmap.format() == pqz::PixelFormat::Rgb24) {
      const std::uint8_t* s = bitmap.Row(first + y);
      for (int x = 0; x < bitmap.width(); ++x, s += 3, o += 3) o[0] = s[2], o[1] = s[1], o[2] = s[0];
    } else {
      for (int x = 0; x < bitmap.width(); ++x, o += 3) {
        const pqz::Rgb c = bitmap.ColorAt(x, first + y);
        o[0] = c.b, o[1] = c.g, o[2] = c.r;
      }
    }
  }
  return dib;
}

plat::Result<pqz::Bitmap> FromGdiBitmap(HBITMAP bitmap) {
  plat::gdi::PixelView view;
  if (!plat::gdi::GetPixels(bitmap, &view) || (view.bits_per_pixel != 24 && view.bits_per_pixel != 32))
    return plat::MakeError(ERROR_INVALID_PARAMETER, "drawing-layer bitmap: not a colour bitmap");
  pqz::Bitmap out;
  PLAT_TRY(out.Create(view.width, view.height, pqz::PixelFormat::Rgb24));
  // 3 or 4 bytes: the fourth byte of a 32-bit pixel is stepped over and lost.
  const int step = view.bits_per_pixel / 8;
  for (int y = 0; y < view.height; ++y) {
    const std::uint8_t* s = view.row(y);
    std::uint8_t* o = out.Row(y);
    for (int x = 0; x < view.width; ++x, s += step, o += 3) o[0] = s[2], o[1] = s[1], o[2] = s[0];
  }
  return out;
}

bool BlitRows(HDC dc, int x, int y, const pqz::Bitmap& bitmap, int first, int rows) {
  HBITMAP dib = ToDibSection(bitmap, first, rows);
  if (!dib) return false;
  HDC mem = plat::CreateCompatibleDC(dc);
  HGDIOBJ old = plat::SelectObject(mem, dib);
  const BOOL ok = plat::BitBlt(dc, x, y, bitmap.width(), rows, mem, 0, 0, SRCCOPY);
  // GDI does not delete a bitmap still selected into a DC, so the old one goes back first and the
  // DIB is deleted last.
  plat::SelectObject(mem, old);
  plat::DeleteDC(mem);
  plat::DeleteObject(dib);
  return ok != FALSE;
}

}  // namespace pqzimg
