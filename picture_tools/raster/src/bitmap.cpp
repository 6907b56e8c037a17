/*
 * Allocates pixel storage within the picture limits, reads and writes single pixels in packed and
 * byte formats, and converts between formats. Converted builds a new bitmap from the source's
 * colours or indices, and turns to ReduceColors when an indexed target cannot hold the source as
 * it is. The palette is kept apart from the pixels: sizing and clearing leave it alone, so whoever
 * fills an indexed bitmap sets it too. Create reports a bad size or lack of memory as an error,
 * where SetSize throws.
 */
#include "picture_tools/bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "picture_tools/palette.h"

namespace pqz {

plat::Status CheckPictureSize(std::int64_t width, std::int64_t height, std::string_view what) {
  auto fail = [&](const std::string& why) {
    return plat::MakeError(ERROR_INVALID_DATA, std::string(what) + ": " + std::to_string(width) + " x " +
                                                   std::to_string(height) + " pixels " + why);
  };
  if (width < 1 || height < 1) return fail("(a side below 1)");
  if (width > kMaxSide || height > kMaxSide) return fail("(a side above " + std::to_string(kMaxSide) + ")");
  // Both sides are known to be positive and at most kMaxSide here, so no negative value is turned
  // into a huge unsigned one.
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels)
    return fail("(more than " + std::to_string(kMaxPixels) + " pixels)");
  return {};
}

void Bitmap::SetSize(int width, int height, PixelFormat format) {
  // A side of zero or less asks for an empty bitmap and is no error, but the format is still taken
  // over.
  if (width <= 0 || height <= 0) {
    Clear();
    format_ = format;
    return;
  }
  if (!CheckPictureSize(width, height, "bitmap")) throw std::length_error("bitmap size past the limits");
  // Old pixels are not kept; all become zero, which is index 0, black, or black with alpha 0. The
  // members change only after this allocation, so a bad_alloc leaves the old width, height and
  // format.
  pixels_.assign(StrideOf(width, format) * static_cast<std::size_t>(height), 0);
  width_ = width;
  height_ = height;
  format_ = format;
}

plat::Status Bitmap::Create(int width, int height, PixelFormat format) {
  if (width <= 0 || height <= 0) {
    Clear();
    format_ = format;
    return {};
  }
  // Checked before SetSize so that its length_error cannot be thrown from here.
  PLAT_TRY(CheckPictureSize(width, height, "bitmap"));
  try {
    SetSize(width, height, format);
  } catch (const std::bad_alloc&) {
    return plat::MakeError(ERROR_NOT_ENOUGH_MEMORY, "bitmap: " + std::to_string(width) + " x " +
                                                        std::to_string(height) + " does not fit in memory");
  }
  return {};
}

// Keeps the top left part at its place without scaling; added area is zero. The work is done in a
// second bitmap, so an error leaves this one unchanged.
plat::Status Bitmap::ResizeKeep(int width, int height) {
  if (width == width_ && height == height_) return {};
  Bitmap out;
  out.palette_ = palette_;
  PLAT_TRY(out.Create(width, height, format_));
  const int rows = std::min(height, height_);
  const int cols = std::min(width, width_);
  const int bpp = BitsPerPixel(format_);
  for (int y = 0; y < rows; ++y) {
    if (bpp >= 8) {
      std::memcpy(out.Row(y), Row(y), static_cast<std::size_t>(cols) * (bpp / 8));
    } else {
      // Packed pixels are moved singly so that the unused bits of a row's last byte stay zero:
      // cutting Index1 from 10 to 5 pixels by bytes would carry over pixels 5 to 7.
      for (int x = 0; x < cols; ++x) out.SetIndex(x, y, IndexAt(x, y));
    }
  }
  *this = std::move(out);
  return {};
}

void Bitmap::Clear() {
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<std::uint8_t>().swap(pixels_);
  width_ = 0;
  height_ = 0;
}

// The leftmost pixel sits in the highest bits: x = 10 in Index1 is byte 1, shifted right by 5; x =
// 5 in Index4 is the low half of byte 2. x and y are not checked. For Rgb24 and Rgba32 the result
// is just the red byte.
int Bitmap::IndexAt(int x, int y) const {
  const std::uint8_t* r = Row(y);
  switch (format_) {
    case PixelFormat::Index1: return (r[x >> 3] >> (7 - (x & 7))) & 1;
    case PixelFormat::Index4: return (x & 1) ? (r[x >> 1] & 0x0F) : (r[x >> 1] >> 4);
    default: return r[x * BytesPerPixel(format_)];
  }
}

// The index is cut to the format's depth, so 17 stored in Index4 becomes 1; the other pixels in
// the same byte are preserved.
void Bitmap::SetIndex(int x, int y, int index) {
  std::uint8_t* r = Row(y);
  switch (format_) {
    case PixelFormat::Index1: {
      const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
      r[x >> 3] = static_cast<std::uint8_t>((index & 1) ? (r[x >> 3] | bit) : (r[x >> 3] & ~bit));
      break;
    }
    case PixelFormat::Index4: {
      std::uint8_t& b = r[x >> 1];
      b = (x & 1) ? static_cast<std::uint8_t>((b & 0xF0) | (index & 0x0F))
                  : static_cast<std::uint8_t>((b & 0x0F) | ((index & 0x0F) << 4));
      break;
    }
    default: r[x * BytesPerPixel(format_)] = static_cast<std::uint8_t>(index); break;
  }
}

Rgb Bitmap::ColorAt(int x, int y) const {
  const std::uint8_t* r = Row(y);
  switch (format_) {
    case PixelFormat::Gray8: return Rgb{r[x], r[x], r[x]};
    case PixelFormat::Rgb24: return Rgb{r[3 * x], r[3 * x + 1], r[3 * x + 2]};
    case PixelFormat::Rgba32: return Rgb{r[4 * x], r[4 * x + 1], r[4 * x + 2]};
    default: {
      const int i = IndexAt(x, y);
      // A pixel may hold an index past the end of a short palette; it gets the default colour
      // instead of a read out of bounds.
      return i < static_cast<int>(palette_.size()) ? palette_[static_cast<std::size_t>(i)] : Rgb{};
    }
  }
}

Palette GrayPalette(int entries) {
  Palette p(static_cast<std::size_t>(entries));
  for (int i = 0; i < entries; ++i) {
    // Spreads the grays evenly from 0 to 255: 16 entries step by 17. With 256 entries each index
    // equals its gray. The test keeps a single entry from dividing by zero.
    const auto v = static_cast<std::uint8_t>(entries > 1 ? i * 255 / (entries - 1) : 0);
    p[static_cast<std::size_t>(i)] = Rgb{v, v, v};
  }
  return p;
}

Palette BlackWhitePalette() { return Palette{Rgb{0, 0, 0}, Rgb{255, 255, 255}}; }

namespace {

// Writes the colours of src into an Rgb24 bitmap of the same size.
void ToRgb24(const Bitmap& src, Bitmap& out) {
  for (int y = 0; y < src.height(); ++y) {
    std::uint8_t* o = out.Row(y);
    const std::uint8_t* s = src.Row(y);
    switch (src.format()) {
      // Copies the whole stride, which relies on out having the same width and format.
      case PixelFormat::Rgb24: std::memcpy(o, s, src.stride()); break;
      case PixelFormat::Rgba32:
        for (int x = 0; x < src.width(); ++x) std::memcpy(o + 3 * x, s + 4 * x, 3);
        break;
      case PixelFormat::Gray8:
        for (int x = 0; x < src.width(); ++x) o[3 * x] = o[3 * x + 1] = o[3 * x + 2] = s[x];
        break;
      default:
        for (int x = 0; x < src.width(); ++x) {
          const Rgb c = src.ColorAt(x, y);
          o[3 * x] = c.r;
          o[3 * x + 1] = c.g;
          o[3 * x + 2] = c.b;
        }
        break;
    }
  }
}

bool PaletteFits(const Bitmap& src, PixelFormat to) {
  if (!IsIndexed(src.format())) return false;
  if (src.palette().size() <= static_cast<std::size_t>(PaletteCapacity(to))) return true;
  // A larger palette still fits when every index in use is below the capacity.
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x)
      if (src.IndexAt(x, y) >= PaletteCapacity(to)) return false;
  return true;
}

}  // namespace

plat::Result<Bitmap> Converted(const Bitmap& src, PixelFormat to) {
  Bitmap out;
  if (src.format() == to) {
    out = src;
    return out;
  }
  PLAT_TRY(out.Create(src.width(), src.height(), to));
  // An empty source gives an empty bitmap in the new format, with no palette set.
  if (src.empty()) return out;
  const int w = src.width(), h = src.height();
  switch (to) {
    case PixelFormat::Rgb24:
      ToRgb24(src, out);
      break;
    case PixelFormat::Rgba32:
      for (int y = 0; y < h; ++y) {
        std::uint8_t* o = out.Row(y);
        for (int x = 0; x < w; ++x) {
          const Rgb c = src.ColorAt(x, y);
          o[4 * x] = c.r;
          o[4 * x + 1] = c.g;
          o[4 * x + 2] = c.b;
          // Sources here have no alpha, as Rgba32 to Rgba32 was returned as a plain copy above, so
          // every pixel is opaque.
          o[4 * x + 3] = 255;
        }
      }
      break;
    case PixelFormat::Gray8:
      for (int y = 0; y < h; ++y) {
        std::uint8_t* o = out.Row(y);
        for (int x = 0; x < w; ++x) {
          const Rgb c = src.ColorAt(x, y);
          o[x] = Luma(c.r, c.g, c.b);
        }
      }
      break;
    case PixelFormat::Index1:
      out.set_palette(BlackWhitePalette());
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const Rgb c = src.ColorAt(x, y);
          out.SetIndex(x, y, Luma(c.r, c.g, c.b) >= 128 ? 1 : 0);
        }
      break;
    case PixelFormat::Index4:
    case PixelFormat::Index8:
      // Keeping the indices preserves the palette's order, so an index noted elsewhere, such as a
      // transparent one, still names the same colour.
      if (PaletteFits(src, to)) {
        Palette p = src.palette();
        // Cuts only entries no pixel uses; PaletteFits has just checked that.
        if (p.size() > static_cast<std::size_t>(PaletteCapacity(to))) p.resize(static_cast<std::size_t>(PaletteCapacity(to)));
        out.set_palette(std::move(p));
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) out.SetIndex(x, y, src.IndexAt(x, y));
      } else if (src.format() == PixelFormat::Gray8 && to == PixelFormat::Index8) {
        out.set_palette(GrayPalette(256));
        // Gray bytes serve directly as indices because entry i of the 256-gray palette is gray i.
        for (int y = 0; y < h; ++y) std::memcpy(out.Row(y), src.Row(y), static_cast<std::size_t>(w));
      } else {
        Bitmap rgb;
        PLAT_TRY(rgb.Create(w, h, PixelFormat::Rgb24));
        ToRgb24(src, rgb);
        auto reduced = ReduceColors(rgb, PaletteCapacity(to), Dither::None);
        if (!reduced) return reduced.take_error();
        // ReduceColors returns Index8 even when limited to fewer colours, so an Index4 target
        // still has to be packed below.
        if (to == PixelFormat::Index8) return reduced;
        out.set_palette(reduced->palette());
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) out.SetIndex(x, y, reduced->IndexAt(x, y));
      }
      break;
  }
  return out;
}

// bm is replaced only after the conversion succeeded; on an error it keeps its pixels and format.
plat::Status ConvertInPlace(Bitmap& bm, PixelFormat to) {
  if (bm.format() == to) return {};
  auto r = Converted(bm, to);
  if (!r) return r.take_error();
  bm = std::move(r.value());
  return {};
}

}  // namespace pqz
