// Between the raster core's bitmaps and the drawing layer's: a 24-bit DIB
// section of some rows of a bitmap, and a bitmap of a drawing-layer bitmap.
#pragma once
#include "picture_tools/bitmap.h"
#include "plat/gdi_types.h"
#include "plat/result.h"

namespace pqzimg {

// A 24-bit DIB section holding rows [first, first + rows) of the bitmap; the
// caller deletes it. Null on failure.
HBITMAP ToDibSection(const pqz::Bitmap& bitmap, int first, int rows);
// The pixels of a 24- or 32-bit drawing-layer bitmap as Rgb24.
plat::Result<pqz::Bitmap> FromGdiBitmap(HBITMAP bitmap);
// Copies rows [first, first + rows) of the bitmap onto the DC at (x, y).
bool BlitRows(HDC dc, int x, int y, const pqz::Bitmap& bitmap, int first, int rows);

}  // namespace pqzimg
