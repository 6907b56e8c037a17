// BMP files: the 14-byte file header, then an OS/2 (12-byte) or Windows
// (40-byte and longer) info header, the palette and the rows (bottom-up
// unless the height is negative, each padded to 4 bytes).
#include <algorithm>
#include <cstring>
#include <string>

#include "byte_reader.h"
#include "picture_tools/codecs.h"

namespace pqz {
namespace {

using codec::Bad;
using codec::ByteReader;

// Turns BMP bytes into a Decoded picture and a Bitmap back into BMP bytes. DecodeBmp has
// ReadHeader fill a Header, checks size, depth and compression against each other, and only then
// reads pixels. Up to 8 bits a pixel it builds an indexed bitmap, with DecodeRle handling the
// run-length forms; 24-bit rows are copied with red and blue swapped, and 16- and 32-bit pixels go
// through one Mask per channel. File positions come from the input, so each area is checked
// through ByteReader before a raw pointer is used on it. EncodeBmp writes uncompressed data with a
// 40-byte info header.
constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

// Fields keep these defaults where the header has no such field: a 12-byte header leaves
// compression at kRgb and colors_used at 0, which DecodeBmp reads as a full palette.
struct Header {
  std::uint32_t offset = 0, header_size = 0, bpp = 0, compression = kRgb, colors_used = 0;
  std::int32_t width = 0, height = 0, ppm_x = 0, ppm_y = 0;
  // Order is red, green, blue, alpha; DecodeBmp relies on it when it builds its Mask objects.
  std::uint32_t masks[4] = {0, 0, 0, 0};
  bool has_alpha_mask = false;
};

// Position and width of a colour mask, for scaling its value to 8 bits.
struct Mask {
  std::uint32_t mask = 0;
  int shift = 0, bits = 0;
  // Finds the lowest set bit, then counts the ones from there up: 0x03E0 gives shift 5 and bits 5.
  // The early return matters, because the search for a set bit would not end on a zero mask.
  explicit Mask(std::uint32_t m) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
  }
  // Scales with rounding so that the largest field value becomes 255. With 5 bits max is 31, and a
  // value of 16 gives (16 * 255 + 15) / 31 = 132. An absent channel has no bits and yields 0,
  // which also avoids dividing by zero.
  std::uint8_t Get(std::uint32_t v) const {
    if (!bits) return 0;
    const std::uint32_t x = (v & mask) >> shift;
    // Shifting a 32-bit value by 32 is undefined, so a mask of the full width gets its maximum
    // spelled out.
    const std::uint32_t max = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    return static_cast<std::uint8_t>((static_cast<std::uint64_t>(x) * 255 + max / 2) / max);
  }
};

// Positions are counted from the start of the file, so a field at offset n of the info header is
// read at 14 + n. Only the layout is checked here; DecodeBmp judges the depth, size and
// compression.
plat::Status ReadHeader(const ByteReader& r, Header* h) {
  std::uint32_t magic = 0;
  if (!r.U16(0, &magic) || magic != 0x4D42) return Bad("BMP", "no \"BM\" signature");
  if (!r.U32(10, &h->offset) || !r.U32(14, &h->header_size)) return Bad("BMP", "file header cut short");
  if (h->header_size == 12) {
    std::uint32_t w, hh, planes, bpp;
    if (!r.U16(18, &w) || !r.U16(20, &hh) || !r.U16(22, &planes) || !r.U16(24, &bpp))
      return Bad("BMP", "OS/2 header cut short");
    h->width = static_cast<std::int32_t>(w);
    // The 16-bit height is taken as signed, so 0xFFFF becomes -1 and means top-down here too. The
    // width stays unsigned.
    h->height = static_cast<std::int32_t>(static_cast<std::int16_t>(hh));
    h->bpp = bpp;
    return {};
  }
  if (h->header_size < 40 || h->header_size > 1024) return Bad("BMP", "info header of " + std::to_string(h->header_size) + " bytes");
  std::uint32_t planes, bpp;
  if (!r.S32(18, &h->width) || !r.S32(22, &h->height) || !r.U16(26, &planes) || !r.U16(28, &bpp) ||
      !r.U32(30, &h->compression) || !r.S32(38, &h->ppm_x) || !r.S32(42, &h->ppm_y) || !r.U32(46, &h->colors_used))
    return Bad("BMP", "info header cut short");
  h->bpp = bpp;
  if (h->compression == kBitFields || h->compression == 6 /* alpha bit fields */) {
    // Masks follow a 40-byte header, or sit inside a longer one.
    const int count = h->compression == 6 || h->header_size >= 56 ? 4 : 3;
    // The first mask lies at 54 = 14 + 40 whether it follows a 40-byte header or is part of a
    // longer one, so one loop serves both.
    for (int i = 0; i < count; ++i)
      if (!r.U32(54 + 4 * static_cast<std::size_t>(i), &h->masks[i])) return Bad("BMP", "colour masks cut short");
    h->has_alpha_mask = count == 4 && h->masks[3] != 0;
    // Value 6 is folded into kBitFields so that later code has a single case to test;
    // has_alpha_mask keeps the difference.
    h->compression = kBitFields;
  } else if (h->header_size >= 56 && (bpp == 16 || bpp == 32)) {
    // A long header can name an alpha mask without using bit fields. It is the fourth mask, at 54
    // + 12 = 66; the colour masks are ignored here, as DecodeBmp supplies the defaults.
    if (r.U32(66, &h->masks[3]) && h->masks[3]) h->has_alpha_mask = true;
  }
  return {};
}

// Decodes RLE8 or RLE4 data into an indexed bitmap stored bottom-up.
plat::Status DecodeRle(const ByteReader& r, std::size_t pos, bool four, Bitmap& bm, bool bottom_up) {
  const int w = bm.width(), h = bm.height();
  int x = 0, line = 0;
  // Pixels outside the bitmap are dropped, but x still advances. A run that is too long therefore
  // does not wrap; only an end-of-line code or a delta changes the line.
  auto put = [&](int index) {
    if (x < w && line < h) bm.SetIndex(x, bottom_up ? h - 1 - line : line, index);
    ++x;
  };
  std::uint32_t a, b;
  // Also ends once the last line has been closed, so the end-of-picture code may be absent.
  while (line < h) {
    if (!r.U8(pos, &a) || !r.U8(pos + 1, &b)) return Bad("BMP", "run-length data cut short");
    pos += 2;
    if (a > 0) {
      // In RLE4 one byte holds two indices that alternate, high half first: a = 3 with b = 0x5A
      // draws 5, 10, 5.
      for (std::uint32_t i = 0; i < a; ++i) put(four ? static_cast<int>((i & 1) ? b & 0x0F : b >> 4) : static_cast<int>(b));
      continue;
    }
    if (b == 0) {  // end of line
      x = 0;
      ++line;
    } else if (b == 1) {  // end of picture
      break;
    } else if (b == 2) {  // delta
      std::uint32_t dx, dy;
      if (!r.U8(pos, &dx) || !r.U8(pos + 1, &dy)) return Bad("BMP", "run-length delta cut short");
      pos += 2;
      // A delta moves the position right and onward in lines without drawing. It may leave the
      // picture, in which case put ignores what follows or the loop stops.
      x += static_cast<int>(dx);
      line += static_cast<int>(dy);
    } else {  // b literal pixels, padded to a 16-bit boundary
      // Five RLE4 pixels take (5 + 1) / 2 = 3 bytes, and the padding added below moves pos on by
      // 4.
      const std::size_t bytes = four ? (b + 1) / 2 : b;
      if (!r.Has(pos, bytes)) return Bad("BMP", "run-length literal cut short");
      for (std::uint32_t i = 0; i < b; ++i) {
        const std::uint8_t v = r.data()[pos + (four ? i / 2 : i)];
        put(four ? ((i & 1) ? v & 0x0F : v >> 4) : v);
      }
      pos += bytes + (bytes & 1);
    }
  }
  return {};
}

}  // namespace

plat::Result<Decoded> DecodeBmp(const std::uint8_t* data, std::size_t size) {
  ByteReader r(data, size);
  Header h;
  PLAT_TRY(ReadHeader(r, &h));
  const bool bottom_up = h.height > 0;
  // Negated in 64 bits because the lowest 32-bit height, -2147483648, has no positive 32-bit
  // counterpart.
  const std::int64_t width = h.width, height = h.height < 0 ? -static_cast<std::int64_t>(h.height) : h.height;
  PLAT_TRY(CheckPictureSize(width, height, "BMP"));
  const std::uint32_t bpp = h.bpp;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return Bad("BMP", std::to_string(bpp) + " bits a pixel");
  const bool rle = h.compression == kRle8 || h.compression == kRle4;
  if (h.compression != kRgb && h.compression != kBitFields && !rle)
    return Bad("BMP", "compression " + std::to_string(h.compression) + " (uncompressed, RLE and bit fields are read)");
  if ((h.compression == kRle8 && bpp != 8) || (h.compression == kRle4 && bpp != 4) ||
      (h.compression == kBitFields && bpp != 16 && bpp != 32))
    return Bad("BMP", "compression " + std::to_string(h.compression) + " with " + std::to_string(bpp) + " bits a pixel");
  if (rle && !bottom_up) return Bad("BMP", "run-length data in a top-down picture");

  Decoded out;
  // The file counts pixels per metre, and an inch is 0.0254 m: 2835 becomes about 72 dpi. Zero or
  // negative values leave the default in place.
  if (h.ppm_x > 0) out.dpi_x = h.ppm_x * 0.0254;
  if (h.ppm_y > 0) out.dpi_y = h.ppm_y * 0.0254;
  const int w = static_cast<int>(width), hh = static_cast<int>(height);

  if (bpp <= 8) {
    const std::uint32_t cap = 1u << bpp;
    std::uint32_t entries = h.colors_used ? h.colors_used : cap;
    if (entries > 256) return Bad("BMP", std::to_string(entries) + " palette entries");
    const std::size_t entry_size = h.header_size == 12 ? 3 : 4;
    const std::size_t pal_pos = 14 + h.header_size + (h.compression == kBitFields ? 12 : 0);
    if (!r.Has(pal_pos, entries * entry_size)) return Bad("BMP", "palette cut short");
    Palette pal(entries);
    for (std::uint32_t i = 0; i < entries; ++i) {
      const std::uint8_t* p = data + pal_pos + i * entry_size;
      pal[i] = Rgb{p[2], p[1], p[0]};
    }
    const PixelFormat f = bpp == 1 ? PixelFormat::Index1 : bpp == 4 ? PixelFormat::Index4 : PixelFormat::Index8;
    PLAT_TRY(out.bitmap.Create(w, hh, f));
    // A file may list more colours than the depth can address. All are read, then a 4-bit picture
    // with 256 entries keeps the first 16.
    if (pal.size() > cap) pal.resize(cap);
    out.bitmap.set_palette(std::move(pal));
    if (rle) {
      if (h.offset >= size) return Bad("BMP", "pixel data offset past the end of the file");
      PLAT_TRY(DecodeRle(r, h.offset, h.compression == kRle4, out.bitmap, bottom_up));
      return out;
    }
  }

  // Rounds the row up to whole 32-bit units. Five 24-bit pixels are 120 bits, so row_bytes is 16
  // while last_row is 15.
  const std::size_t row_bytes = ((static_cast<std::size_t>(w) * bpp + 31) / 32) * 4;
  // The last row needs only its pixels, not its padding.
  const std::size_t last_row = (static_cast<std::size_t>(w) * bpp + 7) / 8;
  if (!r.Has(h.offset, row_bytes * static_cast<std::size_t>(hh - 1) + last_row))
    return Bad("BMP", "pixel data cut short (" + std::to_string(size) + " bytes for " + std::to_string(w) + " x " +
                          std::to_string(hh) + " at " + std::to_string(bpp) + " bits)");
  // Maps a top-down row number to its place in the file, so the loops below need not care about
  // row order. Valid for rows 0 to hh - 1, which the check above has covered.
  auto src_row = [&](int y) {
    return data + h.offset + row_bytes * static_cast<std::size_t>(bottom_up ? hh - 1 - y : y);
  };

  if (bpp <= 8) {
    for (int y = 0; y < hh; ++y) std::memcpy(out.bitmap.Row(y), src_row(y), out.bitmap.stride());
    return out;
  }
  if (bpp == 24) {
    PLAT_TRY(out.bitmap.Create(w, hh, PixelFormat::Rgb24));
    for (int y = 0; y < hh; ++y) {
      const std::uint8_t* s = src_row(y);
      std::uint8_t* o = out.bitmap.Row(y);
      for (int x = 0; x < w; ++x, s += 3, o += 3) o[0] = s[2], o[1] = s[1], o[2] = s[0];
    }
    return out;
  }
  // 16 and 32 bits: bit fields, or the defaults (5-5-5; 8-8-8).
  std::uint32_t masks[4] = {h.masks[0], h.masks[1], h.masks[2], h.masks[3]};
  if (h.compression != kBitFields) {
    if (bpp == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    else masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF;
  }
  const Mask mr(masks[0]), mg(masks[1]), mb(masks[2]), ma(masks[3]);
  // Without an alpha mask the fourth byte of a 32-bit pixel is not taken as opacity, and the
  // picture comes out opaque.
  const bool alpha = bpp == 32 && h.has_alpha_mask;
  out.has_alpha = alpha;
  PLAT_TRY(out.bitmap.Create(w, hh, bpp == 32 ? PixelFormat::Rgba32 : PixelFormat::Rgb24));
  const int op = bpp == 32 ? 4 : 3;
  for (int y = 0; y < hh; ++y) {
    const std::uint8_t* s = src_row(y);
    std::uint8_t* o = out.bitmap.Row(y);
    for (int x = 0; x < w; ++x, o += op) {
      std::uint32_t v;
      if (bpp == 16) {
        v = static_cast<std::uint32_t>(s[0] | s[1] << 8);
        s += 2;
      } else {
        v = static_cast<std::uint32_t>(s[0]) | static_cast<std::uint32_t>(s[1]) << 8 |
            static_cast<std::uint32_t>(s[2]) << 16 | static_cast<std::uint32_t>(s[3]) << 24;
        s += 4;
      }
      o[0] = mr.Get(v), o[1] = mg.Get(v), o[2] = mb.Get(v);
      if (op == 4) o[3] = alpha ? ma.Get(v) : 255;
    }
  }
  return out;
}

plat::Result<Bytes> EncodeBmp(const Bitmap& source) {
  if (source.empty()) return plat::MakeError(ERROR_INVALID_PARAMETER, "BMP: the bitmap is empty");
  const Bitmap* bm = &source;
  Bitmap indexed;
  // Eight-bit BMP pixels are palette indices, so grey is converted to Index8 to gain a palette. bm
  // then points at the local copy, which must outlive the writing below.
  if (source.format() == PixelFormat::Gray8) {
    auto c = Converted(source, PixelFormat::Index8);
    if (!c) return c.take_error();
    indexed = std::move(c.value());
    bm = &indexed;
  }
  const int bpp = bm->bits_per_pixel();
  const int w = bm->width(), h = bm->height();
  const std::size_t row_bytes = ((static_cast<std::size_t>(w) * bpp + 31) / 32) * 4;
  const std::size_t colors = IsIndexed(bm->format()) ? static_cast<std::size_t>(PaletteCapacity(bm->format())) : 0;
  const std::size_t offset = 14 + 40 + colors * 4;
  const std::size_t total = offset + row_bytes * static_cast<std::size_t>(h);
  // The size and offset fields are 32 bits wide, so a larger total could not be stored.
  if (total > 0xFFFFFFFFu) return plat::MakeError(ERROR_INVALID_PARAMETER, "BMP: the picture is too large for the format");
  Bytes out;
  out.reserve(total);
  out.push_back('B');
  out.push_back('M');
  codec::PutLE(out, static_cast<std::uint32_t>(total), 4);
  codec::PutLE(out, 0, 4);
  codec::PutLE(out, static_cast<std::uint32_t>(offset), 4);
  codec::PutLE(out, 40, 4);
  codec::PutLE(out, static_cast<std::uint32_t>(w), 4);
  codec::PutLE(out, static_cast<std::uint32_t>(h), 4);  // bottom-up
  codec::PutLE(out, 1, 2);
  codec::PutLE(out, static_cast<std::uint32_t>(bpp), 2);
  codec::PutLE(out, kRgb, 4);
  codec::PutLE(out, static_cast<std::uint32_t>(row_bytes * static_cast<std::size_t>(h)), 4);
  codec::PutLE(out, 0, 4);
  codec::PutLE(out, 0, 4);
  codec::PutLE(out, static_cast<std::uint32_t>(colors), 4);
  codec::PutLE(out, 0, 4);
  for (std::size_t i = 0; i < colors; ++i) {
    // The header announces a full palette, so entries the bitmap lacks are filled with a default
    // Rgb; otherwise the pixels would not start at offset.
    const Rgb c = i < bm->palette().size() ? bm->palette()[i] : Rgb{};
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
  // Last row first, to match the positive height written above.
  for (int y = h - 1; y >= 0; --y) {
    const std::uint8_t* s = bm->Row(y);
    const std::size_t start = out.size();
    if (bpp == 24) {
      for (int x = 0; x < w; ++x, s += 3) out.insert(out.end(), {s[2], s[1], s[0]});
    } else if (bpp == 32) {
      for (int x = 0; x < w; ++x, s += 4) out.insert(out.end(), {s[2], s[1], s[0], s[3]});
    } else {
      out.insert(out.end(), s, s + bm->stride());
    }
    // Pads the row with zeros to row_bytes, measured from start because the pixel branches append
    // differing amounts.
    out.resize(start + row_bytes, 0);
  }
  return out;
}

}  // namespace pqz
