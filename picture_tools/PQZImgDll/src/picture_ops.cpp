/*
 * Does the pixel work behind drawing, flipping, turning and shrinking pictures. PictureToBitmap
 * brings a picture of any kind to one bitmap, then hands it to the clipboard or, once
 * CheckWritable agrees, to a BMP file. The quarter turns build a second bitmap and move it over
 * the caller's at the end, while FlipRect and MakeMonochrome change the pixels where they lie.
 * FitToJpeg runs the banded reducer on the shared DrawBusy flag, which is why it depends on the
 * export lock.
 */
#include "picture_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "draw.h"
#include "gdi_bridge.h"
#include "helpers.h"
#include "metafile_render.h"
#include "module_state.h"
#include "picture_tools/codecs.h"
#include "plat/clipboard.h"
#include "plat/file.h"
#include "plat/gdi.h"

namespace pqzimg {
namespace {

// The picture's pixels with see-through parts put on white, as Rgb24.
plat::Result<pqz::Bitmap> OnWhite(const pqz::Decoded& d) {
  // The converted copy has no index or alpha left to test, so the loop reads see-through pixels
  // from d.bitmap and writes only to the copy.
  auto rgb = pqz::Converted(d.bitmap, pqz::PixelFormat::Rgb24);
  if (!rgb) return rgb.take_error();
  pqz::Bitmap& out = *rgb;
  for (int y = 0; y < out.height(); ++y) {
    std::uint8_t* o = out.Row(y);
    for (int x = 0; x < out.width(); ++x, o += 3) {
      if (d.transparent_index >= 0 && pqz::IsIndexed(d.bitmap.format())) {
        if (d.bitmap.IndexAt(x, y) == d.transparent_index) o[0] = o[1] = o[2] = 255;
      } else if (d.has_alpha && d.bitmap.format() == pqz::PixelFormat::Rgba32) {
        const int a = d.bitmap.Row(y)[4 * x + 3];
        // Blends with white by alpha; the 127 rounds the division to nearest. A value of 100 at
        // alpha 128 gives (12800 + 32385 + 127) / 255 = 177, alpha 0 gives 255 and alpha 255 keeps
        // the value.
        for (int c = 0; c < 3; ++c) o[c] = static_cast<std::uint8_t>((o[c] * a + 255 * (255 - a) + 127) / 255);
      }
    }
  }
  return rgb;
}

pqz::PixelFormat TiffTargetFormat(int format) {
  switch (format) {
    case pqz::kTiffBlackWhite: return pqz::PixelFormat::Index1;
    case pqz::kTiffGray4:
    case pqz::kTiffPalette4: return pqz::PixelFormat::Index4;
    case pqz::kTiffGray8:
    case pqz::kTiffPalette8: return pqz::PixelFormat::Index8;
    default: return pqz::PixelFormat::Rgb24;
  }
}

}  // namespace

std::uint16_t PictureDpi(const pqz::Picture& picture) {
  if (picture.kind() != pqz::GraphicKind::Tiff) return 1;
  const double dpi = picture.decoded().dpi_x;
  // Written as a negated test so that a NaN resolution is refused along with zero and negative
  // ones; the upper bound keeps the rounded value within 16 bits.
  if (!(dpi > 0) || dpi > 65535) return 0;
  return static_cast<std::uint16_t>(std::lround(dpi));
}

void MakeMonochrome(pqz::Bitmap& bitmap) {
  if (bitmap.format() != pqz::PixelFormat::Index1) {
    (void)pqz::ConvertInPlace(bitmap, pqz::PixelFormat::Index1);
    return;
  }
  // Keep the look: an index becomes 1 where its colour is light.
  const pqz::Palette& p = bitmap.palette();
  auto light = [&](int i) {
    // An index beyond a short or empty palette is taken as in a plain black and white picture: 0
    // dark, 1 light.
    if (i >= static_cast<int>(p.size())) return i == 1;
    const pqz::Rgb c = p[static_cast<std::size_t>(i)];
    return pqz::Luma(c.r, c.g, c.b) >= 128;
  };
  const bool l0 = light(0), l1 = light(1);
  // With 0 dark and 1 light the bits already suit the new palette and are left alone. With a white
  // 0 and a black 1 every bit is turned over; with two light colours every bit becomes 1.
  if (l0 || !l1)
    for (int y = 0; y < bitmap.height(); ++y)
      for (int x = 0; x < bitmap.width(); ++x) bitmap.SetIndex(x, y, bitmap.IndexAt(x, y) ? l1 : l0);
  bitmap.set_palette(pqz::BlackWhitePalette());
}

void MatchScreenDepth(pqz::Bitmap& bitmap) {
  const int depth = ScreenColorDepth();
  const pqz::PixelFormat f = depth == 8 ? pqz::PixelFormat::Index8
                             : depth == 16 || depth == 24 ? pqz::PixelFormat::Rgb24
                                                          : pqz::PixelFormat::Rgba32;
  (void)pqz::ConvertInPlace(bitmap, f);
}

plat::Status PictureToBitmap(pqz::Picture& picture, pqz::Bitmap& target, std::string_view destination) {
  switch (picture.kind()) {
    case pqz::GraphicKind::Empty:
      return plat::MakeError(ERROR_INVALID_PARAMETER, "no picture to draw");
    case pqz::GraphicKind::Bitmap:
      target = picture.bitmap();
      break;
    case pqz::GraphicKind::Jpeg: {
      auto bm = picture.jpeg()->GetBitmap();
      if (!bm) return bm.take_error();
      target = **bm;
      break;
    }
    default: {
      // Read before target is overwritten. A 1-bit target has the last word: it overrides even the
      // format a TIFF page would choose for itself.
      const bool was_mono = target.format() == pqz::PixelFormat::Index1;
      pqz::PixelFormat f = target.format();
      if (picture.kind() == pqz::GraphicKind::Tiff) f = TiffTargetFormat(picture.tiff_format());
      if (was_mono) f = pqz::PixelFormat::Index1;
      const pqz::Decoded& d = picture.decoded();
      pqz::Bitmap drawn;
      if (const pqz::Metafile* mf = picture.metafile()) {
        // On white, at the metafile's size.
        auto r = RenderMetafile(*mf, picture.width(), picture.height());
        if (!r) return r.take_error();
        drawn = std::move(r.value());
      } else if (picture.transparent()) {
        auto white = OnWhite(d);
        if (!white) return white.take_error();
        drawn = std::move(white.value());
      } else {
        // A copy, since the conversion below works in place and must not alter the picture's own
        // decoded pixels.
        drawn = d.bitmap;
      }
      PLAT_TRY(pqz::ConvertInPlace(drawn, f));
      // A source that was already 1-bit may carry other colours or have them the other way round,
      // so its palette is put in order too.
      if (f == pqz::PixelFormat::Index1) MakeMonochrome(drawn);
      target = std::move(drawn);
      break;
    }
  }
  // The target is complete from here on, so a failure below concerns only the clipboard or the
  // file.
  if (destination.empty()) return {};
  if (destination == "CLIPBOARD") {
    HBITMAP bm = ToDibSection(target, 0, target.height());
    const bool ok = bm && plat::display::SetClipboardPicture(bm);
    if (bm) plat::DeleteObject(bm);
    if (!ok) return plat::MakeError(ERROR_INVALID_DATA, "the picture could not be put on the clipboard");
    return {};
  }
  PLAT_TRY(CheckWritable(destination));
  auto bytes = pqz::EncodeBmp(target);
  if (!bytes) return bytes.take_error();
  return plat::WriteFileAtomic(destination, bytes->data(), bytes->size());
}

void FlipRect(bool vertically, bool horizontally, pqz::Bitmap& bitmap, RECT rect) {
  // The right and bottom edges are exclusive. Clipping comes first because the swaps below address
  // pixels without any check of their own.
  const int left = std::max<int>(0, rect.left), right = std::min<int>(bitmap.width(), rect.right);
  const int top = std::max<int>(0, rect.top), bottom = std::min<int>(bitmap.height(), rect.bottom);
  if (left >= right || top >= bottom) return;
  const int bpp = pqz::BytesPerPixel(bitmap.format());
  if (horizontally) {
    for (int y = top; y < bottom; ++y) {
      std::uint8_t* row = bitmap.Row(y);
      // The ends walk towards each other and a middle column stays put: for left 2 and right 7,
      // columns 2 and 6 then 3 and 5 are swapped, and 4 is untouched.
      for (int a = left, b = right - 1; a < b; ++a, --b) {
        // A bpp of 0 marks pixels that cannot be moved as whole bytes; those go through IndexAt
        // and SetIndex, and both must be read before either is written.
        if (bpp) {
          std::swap_ranges(row + a * bpp, row + (a + 1) * bpp, row + b * bpp);
        } else {
          const int ia = bitmap.IndexAt(a, y), ib = bitmap.IndexAt(b, y);
          bitmap.SetIndex(a, y, ib);
          bitmap.SetIndex(b, y, ia);
        }
      }
    }
  }
  if (vertically) {
    for (int a = top, b = bottom - 1; a < b; ++a, --b) {
      if (bpp) {
        std::swap_ranges(bitmap.Row(a) + left * bpp, bitmap.Row(a) + right * bpp, bitmap.Row(b) + left * bpp);
      } else {
        for (int x = left; x < right; ++x) {
          const int ia = bitmap.IndexAt(x, a), ib = bitmap.IndexAt(x, b);
          bitmap.SetIndex(x, a, ib);
          bitmap.SetIndex(x, b, ia);
        }
      }
    }
  }
}

plat::Status Rotate90Color(pqz::Bitmap& picture, bool left, ProgressBar* progress) {
  const int W = picture.width(), H = picture.height();
  if (progress) progress->SetMax(W);
  PLAT_TRY(pqz::ConvertInPlace(picture, pqz::PixelFormat::Rgb24));
  pqz::Bitmap out;
  PLAT_TRY(out.Create(H, W, pqz::PixelFormat::Rgb24));
  for (int y = 0; y < W; ++y) {
    if (progress && y % 100 == 0) progress->SetPosition(y);
    std::uint8_t* o = out.Row(y);
    if (left) {
      // Output row y is source column W - 1 - y read downwards, so the source's top right pixel
      // lands at the top left.
      const std::size_t col = static_cast<std::size_t>(W - 1 - y) * 3;
      for (int x = 0; x < H; ++x, o += 3) std::memcpy(o, picture.Row(x) + col, 3);
    } else {
      // Output row y is source column y read upwards, so the source's bottom left pixel lands at
      // the top left.
      const std::size_t col = static_cast<std::size_t>(y) * 3;
      for (int x = 0; x < H; ++x, o += 3) std::memcpy(o, picture.Row(H - 1 - x) + col, 3);
    }
  }
  if (progress) progress->SetPosition(W);
  picture = std::move(out);
  return {};
}

plat::Status Rotate90Gray(pqz::Bitmap& picture, bool left, ProgressBar* progress) {
  // Kept for the conversion back at the end. A true-colour picture also passes through gray here,
  // so it returns in its own format but without its colours.
  const pqz::PixelFormat original = picture.format();
  const int W = picture.width(), H = picture.height();
  if (progress) progress->SetMax(H);
  // The turn works on one byte a pixel: indices (palette kept) or gray.
  const pqz::PixelFormat work_format = original == pqz::PixelFormat::Gray8 || !pqz::IsIndexed(original)
                                           ? pqz::PixelFormat::Gray8
                                           : pqz::PixelFormat::Index8;
  auto src_r = pqz::Converted(picture, work_format);
  if (!src_r) return src_r.take_error();
  const pqz::Bitmap& src = *src_r;
  // The background is white: 255 in gray, the lightest palette entry else.
  std::uint8_t bg = 255;
  if (work_format == pqz::PixelFormat::Index8) {
    // Starts below any possible sum so that even an all-black palette yields an entry; on a tie
    // the first one wins.
    int best = -1;
    for (std::size_t i = 0; i < src.palette().size(); ++i) {
      const pqz::Rgb c = src.palette()[i];
      const int l = c.r + c.g + c.b;
      if (l > best) best = l, bg = static_cast<std::uint8_t>(i);
    }
  }
  pqz::Bitmap out;
  out.set_palette(src.palette());
  PLAT_TRY(out.Create(H, W, work_format));
  // The result starts as all background, which lets the loop skip every background pixel. The
  // result has W rows, hence stride times W.
  std::fill(out.data(), out.data() + out.stride() * static_cast<std::size_t>(W), bg);
  std::uint64_t run8;
  std::memset(&run8, bg, sizeof run8);
  for (int v = 0; v < H; ++v) {
    if (progress && v % 100 == 0) progress->SetPosition(v);
    const std::uint8_t* row = src.Row(v);
    for (int c = 0; c < W; ++c) {
      // Tests eight pixels at once, only at multiples of 8 and only while eight remain: with W =
      // 20 it looks at 0 and 8, and the last four go one by one. The loop's own increment makes
      // the step of 7 into 8.
      if ((c & 7) == 0 && W - c >= 8 && std::memcmp(row + c, &run8, 8) == 0) {
        c += 7;
        continue;
      }
      if (row[c] == bg) continue;
      // Source pixel (c, v) goes to row W - 1 - c, column v for a left turn, and to row c, column
      // H - 1 - v for a right one.
      if (left) out.Row(W - 1 - c)[v] = row[c];
      else out.Row(c)[H - 1 - v] = row[c];
    }
  }
  if (progress) progress->SetPosition(H);
  if (original != work_format) PLAT_TRY(pqz::ConvertInPlace(out, original));
  picture = std::move(out);
  return {};
}

plat::Result<pqz::Bitmap> StretchDraw(const pqz::Bitmap& source, int w, int h) {
  if (w <= 0 || h <= 0 || source.empty()) return plat::MakeError(ERROR_INVALID_PARAMETER, "stretch: empty picture or size");
  PLAT_TRY(pqz::CheckPictureSize(w, h, "stretch"));
  HBITMAP src = ToDibSection(source, 0, source.height());
  BITMAPINFO info{};
  info.bmiHeader.biWidth = w;
  // A negative height asks for a top-down bitmap, whose first row in memory is the top one.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  HBITMAP dst = plat::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
  // Holds the error from the start, so a missing surface or a failed stretch returns it without
  // further handling.
  plat::Result<pqz::Bitmap> out = plat::MakeError(ERROR_NOT_ENOUGH_MEMORY, "stretch: no drawing surface");
  if (src && dst) {
    HDC sdc = plat::CreateCompatibleDC(nullptr), ddc = plat::CreateCompatibleDC(nullptr);
    HGDIOBJ so = plat::SelectObject(sdc, src), dso = plat::SelectObject(ddc, dst);
    plat::SetStretchBltMode(ddc, HALFTONE);
    const BOOL ok = plat::StretchBlt(ddc, 0, 0, w, h, sdc, 0, 0, source.width(), source.height(), SRCCOPY);
    // The old objects go back first: GDI does not delete a bitmap while it is selected into a
    // device context.
    plat::SelectObject(sdc, so);
    plat::SelectObject(ddc, dso);
    plat::DeleteDC(sdc);
    plat::DeleteDC(ddc);
    if (ok) out = FromGdiBitmap(dst);
  }
  if (src) plat::DeleteObject(src);
  if (dst) plat::DeleteObject(dst);
  return out;
}

plat::Status CheckWritable(std::string_view path) {
  const DWORD a = plat::GetFileAttributes(path);
  // The value for a missing file has all bits set, the read-only bit among them, so it must be
  // tested first or a new file would be refused.
  if (a == plat::INVALID_FILE_ATTRIBUTES || !(a & plat::FILE_ATTRIBUTE_READONLY)) return {};
  const std::string text = std::string(path) + " is read-only; it was not replaced.";
  Notice(text, "PQZImgDll");
  return plat::MakeError(ERROR_ACCESS_DENIED, text);
}

plat::Status FitToJpeg(const pqz::Bitmap& bitmap, pqz::JpegImage& jpeg, int w, int h, bool keep_aspect) {
  // Clearing the flag tells a banded draw still under way to stop; the same flag is then lent to
  // the draw below.
  DrawBusy = 0;
  const int W = bitmap.width(), H = bitmap.height();
  if (W <= 0 || H <= 0 || w <= 0 || h <= 0) return plat::MakeError(ERROR_INVALID_PARAMETER, "fit: empty picture or size");
  if (keep_aspect) {
    // The side with the smaller ratio decides and the other is recomputed: 4000 x 3000 into 800 x
    // 800 compares 0.2 with 0.267, keeps w at 800 and sets h to 600.
    if (static_cast<double>(w) / W > static_cast<double>(h) / H) w = plat::MulDiv(W, h, H);
    else h = plat::MulDiv(H, w, W);
  }
  pqz::Bitmap small;
  DrawBanded(nullptr, bitmap, small, 1, true, false, &DrawBusy, RECT{0, 0, w, h});
  DrawBusy = 0;
  if (small.empty()) return plat::MakeError(ERROR_INVALID_DATA, "fit: the picture could not be reduced");
  jpeg.Assign(std::move(small));
  return {};
}

}  // namespace pqzimg
