// The picture object: format sniffing, the decoder table and drawing.
#include "plat/picture.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "picture_codecs.h"
#include "plat/gdi_surface.h"

namespace plat::gdi {

// Turns picture bytes in memory into a shared const object that owns a bitmap, and draws it
// scaled, mirrored or blended. The leading bytes pick one decoder, which fills a canvas; Decode
// then moves the bitmap from the canvas into the Picture, whose destructor deletes it. Drawing
// runs from Draw through Render, which turns HIMETRIC units into pixels, to DrawPart, which
// chooses between a plain stretch and an alpha blend. Null data is an unknown format, and a
// signature is compared only when the size covers its bytes.
PictureFormat SniffPicture(const void* data, std::size_t size) {
  const auto* b = static_cast<const std::uint8_t*>(data);
  if (!b) return PictureFormat::kUnknown;
  if (size >= 2 && b[0] == 'B' && b[1] == 'M') return PictureFormat::kBmp;
  if (size >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return PictureFormat::kJpeg;
  static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::memcmp(b, kPng, 8) == 0) return PictureFormat::kPng;
  if (size >= 3 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F') return PictureFormat::kGif;
  return PictureFormat::kUnknown;
}

namespace codec {

// The side check comes first, so the product and the casts to int below work on values already
// bounded by kMaxSide. The pixel count has its own limit because two permitted sides can still
// multiply to too much memory.
Result<Canvas> NewCanvas(std::int64_t width, std::int64_t height, const char* format) {
  if (width <= 0 || height <= 0 || width > Picture::kMaxSide || height > Picture::kMaxSide)
    return MakeError(ERROR_INVALID_DATA, std::string(format) + " picture of " + std::to_string(width) + " x " +
                                             std::to_string(height) + " pixels: each side must be 1 to " +
                                             std::to_string(Picture::kMaxSide));
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > Picture::kMaxPixels)
    return MakeError(ERROR_NOT_ENOUGH_MEMORY, std::string(format) + " picture of " + std::to_string(width) + " x " +
                                                  std::to_string(height) + " pixels is larger than " +
                                                  std::to_string(Picture::kMaxPixels) + " pixels");
  Canvas c;
  c.bitmap = CreateBitmap(static_cast<int>(width), static_cast<int>(height), 1, 32, nullptr);
  if (!c.bitmap || !GetPixels(c.bitmap, &c.view)) {
    if (c.bitmap) DeleteObject(c.bitmap);
    return MakeError(ERROR_NOT_ENOUGH_MEMORY, std::string("no memory for a ") + format + " picture of " +
                                                  std::to_string(width) + " x " + std::to_string(height) + " pixels");
  }
  return c;
}

// Clearing the source's handle leaves one owner, so the bitmap is not deleted twice.
Canvas::Canvas(Canvas&& o) noexcept : bitmap(o.bitmap), view(o.view) { o.bitmap = nullptr; }
Canvas::~Canvas() {
  if (bitmap) DeleteObject(bitmap);
}
// The caller must delete the returned bitmap. The view still points at its pixels but no longer
// keeps them alive.
HBITMAP Canvas::Release() {
  HBITMAP b = bitmap;
  bitmap = nullptr;
  return b;
}

}  // namespace codec

Result<std::shared_ptr<const Picture>> Picture::Decode(const void* data, std::size_t size) {
  const auto* b = static_cast<const std::uint8_t*>(data);
  PictureFormat f = SniffPicture(data, size);
  auto decode = [&]() -> Result<codec::Decoded> {
    switch (f) {
      case PictureFormat::kJpeg: return codec::DecodeJpeg(b, size);
      case PictureFormat::kPng: return codec::DecodePng(b, size);
      case PictureFormat::kGif: return codec::DecodeGif(b, size);
      case PictureFormat::kBmp: return codec::DecodeBmp(b, size);
      // Leaves the switch for the error below; null data ends here too.
      case PictureFormat::kUnknown: break;
    }
    return MakeError(ERROR_INVALID_DATA,
                     "not a JPEG, PNG, GIF or BMP picture (" + std::to_string(size) + " bytes, no known signature)");
  };
  Result<codec::Decoded> d = decode();
  if (!d) return d.take_error();
  int w = d->canvas.view.width, h = d->canvas.view.height;
  // Release empties the canvas, so when d is destroyed the bitmap stays with the Picture.
  return std::shared_ptr<const Picture>(new Picture(d->canvas.Release(), w, h, d->has_alpha, f));
}

Picture::Picture(HBITMAP bitmap, int width, int height, bool has_alpha, PictureFormat format)
    : bitmap_(bitmap), width_(width), height_(height), has_alpha_(has_alpha), format_(format) {}

Picture::~Picture() {
  if (bitmap_) DeleteObject(bitmap_);
}

// The source starts at the top edge, which is the full height in upward-running HIMETRIC, and its
// height is negative because it extends downward. Render turns this into row 0 and a positive
// pixel height.
BOOL Picture::Draw(HDC dc, int x, int y, int cx, int cy) const {
  return Render(dc, x, y, cx, cy, 0, himetric_height(), himetric_width(), -himetric_height());
}

namespace {

// A source part in pixels: left, top and signed extents (negative mirrors).
struct SourcePart {
  int x = 0, y = 0, w = 0, h = 0;
};

// Pixels of a HIMETRIC coordinate along a side of `px` pixels and `hm` units.
double ToPixels(LONG v, int px, LONG hm) { return hm ? static_cast<double>(v) * px / hm : 0.0; }

// Draws the mirrored or clipped cases through an upright copy of the part,
// so that AlphaBlend (which takes no negative extents) can blend it.
BOOL BlendThroughCopy(HDC dc, int x, int y, int cx, int cy, HDC src, const SourcePart& s) {
  int w = std::abs(s.w), h = std::abs(s.h);
  HDC tmp = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateBitmap(w, h, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(tmp, bm);
  // The copy keeps the alpha bytes: StretchBlt of 32-bit pixels copies all four.
  BOOL ok = StretchBlt(tmp, 0, 0, w, h, src, s.x, s.y, s.w, s.h, SRCCOPY);
  // Constant alpha 255 leaves the per-pixel alpha as the only weight; AC_SRC_ALPHA expects the
  // premultiplied colours that the decoders store.
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  if (ok) ok = AlphaBlend(dc, x, y, cx, cy, tmp, 0, 0, w, h, bf);
  SelectObject(tmp, old);
  DeleteObject(bm);
  DeleteDC(tmp);
  return ok;
}

}  // namespace

BOOL Picture::Render(HDC dc, int x, int y, int cx, int cy, LONG xsrc, LONG ysrc, LONG cxsrc, LONG cysrc) const {
  if (!dc || !bitmap_) return FALSE;
  if (cxsrc == 0 || cysrc == 0) return TRUE;
  LONG hmw = himetric_width(), hmh = himetric_height();
  // HIMETRIC runs up from the bottom edge; pixel rows run down from the top.
  double left = ToPixels(xsrc, width_, hmw);
  // With 100 rows and a height of 2646 units, ysrc 2646 gives row 0 and ysrc 1323 gives row 50; a
  // cysrc of -1323 becomes a height of +50.
  double top = height_ - ToPixels(ysrc, height_, hmh);
  double w = ToPixels(cxsrc, width_, hmw);
  double h = -ToPixels(cysrc, height_, hmh);
  // Start and extent are rounded separately: a start of 0.5 and a width of 0.5 both become 1. A
  // part can thus end one pixel past the bitmap, which DrawPart handles for alpha pictures through
  // the copy.
  return DrawPart(dc, x, y, cx, cy, static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)),
                  static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)));
}

BOOL Picture::DrawPart(HDC dc, int x, int y, int cx, int cy, int sx, int sy, int sw, int sh) const {
  if (!dc || !bitmap_) return FALSE;
  if (cx == 0 || cy == 0 || sw == 0 || sh == 0) return TRUE;
  SourcePart s{sx, sy, sw, sh};
  HDC mem = CreateCompatibleDC(nullptr);
  if (!mem) return FALSE;
  HGDIOBJ old = SelectObject(mem, bitmap_);
  BOOL ok;
  // Without alpha no blend is needed, and StretchBlt mirrors negative extents itself.
  if (!has_alpha_) {
    ok = StretchBlt(dc, x, y, cx, cy, mem, s.x, s.y, s.w, s.h, SRCCOPY);
  } else {
    bool upright = s.w > 0 && s.h > 0 && cx > 0 && cy > 0;
    bool inside = s.x >= 0 && s.y >= 0 && s.x + s.w <= width_ && s.y + s.h <= height_;
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    if (upright && inside) {
      ok = AlphaBlend(dc, x, y, cx, cy, mem, s.x, s.y, s.w, s.h, bf);
    } else {
      // Mirror the destination's negative extents into the source part.
      if (cx < 0) {
        // With x 100 and cx -40 the target covers 60 to 100, so x becomes 60 and cx 40. A source
        // part starting at 10 with width 20 becomes start 30 with width -20: the same pixels, read
        // from right to left.
        x += cx;
        cx = -cx;
        s.x += s.w;
        s.w = -s.w;
      }
      if (cy < 0) {
        y += cy;
        cy = -cy;
        s.y += s.h;
        s.h = -s.h;
      }
      ok = BlendThroughCopy(dc, x, y, cx, cy, mem, s);
    }
  }
  SelectObject(mem, old);
  DeleteDC(mem);
  return ok;
}

}  // namespace plat::gdi
