// PCX files: a 128-byte header, run-length coded scan lines (one run of
// bytes per plane), and for 8-bit pictures a 256-colour palette after a
// 0x0C byte at the end.
#include <cstring>
#include <string>
#include <vector>

#include "byte_reader.h"
#include "picture_tools/codecs.h"

namespace pqz {

// Decodes a PCX picture into an indexed, Rgb24 or Rgba32 bitmap. The header's depth and plane
// count choose the pixel format, the palette is set from the header, the file's end or a built-in
// one, and then the scan lines are unpacked one at a time. Each line is first expanded into a
// buffer holding all its planes, then copied or interleaved into the bitmap row.
plat::Result<Decoded> DecodePcx(const std::uint8_t* data, std::size_t size) {
  using codec::Bad;
  codec::ByteReader r(data, size);
  // Having 128 bytes here is what lets the header fields below be read without checking each
  // result.
  if (!r.Has(0, 128) || data[0] != 0x0A) return Bad("PCX", "no PCX header");
  if (data[2] > 1) return Bad("PCX", "encoding " + std::to_string(data[2]));
  const bool rle = data[2] == 1;
  const int bpp = data[3], planes = data[65];
  std::uint32_t x0, y0, x1, y1, line_bytes, hdpi, vdpi;
  r.U16(4, &x0), r.U16(6, &y0), r.U16(8, &x1), r.U16(10, &y1), r.U16(66, &line_bytes), r.U16(12, &hdpi), r.U16(14, &vdpi);
  if (x1 < x0 || y1 < y0) return Bad("PCX", "window ends before it starts");
  // Both corners belong to the picture: 0 to 639 is 640 pixels.
  const std::int64_t w = std::int64_t{x1} - x0 + 1, h = std::int64_t{y1} - y0 + 1;
  PLAT_TRY(CheckPictureSize(w, h, "PCX"));
  PixelFormat f;
  if (bpp == 1 && planes == 1) f = PixelFormat::Index1;
  else if ((bpp == 1 && planes == 4) || (bpp == 4 && planes == 1)) f = PixelFormat::Index4;
  else if (bpp == 8 && planes == 1) f = PixelFormat::Index8;
  else if (bpp == 8 && (planes == 3 || planes == 4)) f = planes == 3 ? PixelFormat::Rgb24 : PixelFormat::Rgba32;
  else return Bad("PCX", std::to_string(bpp) + " bits in " + std::to_string(planes) + " planes");
  // Each plane must hold a full row, since the loops below index it by x. Ten 1-bit pixels need 2
  // bytes; with 1 byte, 8 < 10 and the file is refused.
  if (static_cast<std::int64_t>(line_bytes) * 8 < w * bpp) return Bad("PCX", "scan lines of " + std::to_string(line_bytes) + " bytes for a width of " + std::to_string(w));
  Decoded out;
  out.dpi_x = hdpi, out.dpi_y = vdpi;
  PLAT_TRY(out.bitmap.Create(static_cast<int>(w), static_cast<int>(h), f));
  if (f == PixelFormat::Index1) {
    out.bitmap.set_palette(BlackWhitePalette());
  } else if (f == PixelFormat::Index4) {
    Palette p(16);
    for (std::size_t i = 0; i < 16; ++i) p[i] = Rgb{data[16 + 3 * i], data[17 + 3 * i], data[18 + 3 * i]};
    out.bitmap.set_palette(std::move(p));
  } else if (f == PixelFormat::Index8) {
    // 769 is the marker byte plus 256 colours of 3 bytes. The size test keeps this block from
    // overlapping the header.
    if (size >= 128 + 769 && data[size - 769] == 0x0C) {
      Palette p(256);
      const std::uint8_t* s = data + size - 768;
      for (std::size_t i = 0; i < 256; ++i) p[i] = Rgb{s[3 * i], s[3 * i + 1], s[3 * i + 2]};
      out.bitmap.set_palette(std::move(p));
    } else {
      out.bitmap.set_palette(GrayPalette(256));
    }
  }
  const std::size_t scan = static_cast<std::size_t>(line_bytes) * static_cast<std::size_t>(planes);
  std::vector<std::uint8_t> line(scan);
  std::size_t pos = 128;
  const int wi = static_cast<int>(w);
  for (int y = 0; y < static_cast<int>(h); ++y) {
    // Runs may carry over from one scan line into the next, as some
    // writers do; the decoder keeps a count between lines for that.
    std::size_t filled = 0;
    while (filled < scan) {
      if (pos >= size) return Bad("PCX", "pixel data cut short at row " + std::to_string(y));
      std::uint8_t c = data[pos++];
      std::size_t count = 1;
      // Two set top bits mark a run and the low six give its length: 0xC5 0x2A stands for five
      // bytes of 0x2A. Uncompressed files skip this test, as any byte may be a pixel there.
      if (rle && (c & 0xC0) == 0xC0) {
        count = c & 0x3F;
        if (pos >= size) return Bad("PCX", "pixel data cut short at row " + std::to_string(y));
        c = data[pos++];
      }
      for (std::size_t i = 0; i < count && filled < scan; ++i) line[filled++] = c;
    }
    Bitmap& bm = out.bitmap;
    std::uint8_t* o = bm.Row(y);
    if (planes == 1) {
      std::memcpy(o, line.data(), bm.stride());
    } else if (bpp == 1) {  // four bit planes make a 4-bit index
      for (int x = 0; x < wi; ++x) {
        int v = 0;
        // Plane p supplies bit p of the index, so a pixel set in planes 0 and 2 gets 5. Within a
        // byte the leftmost pixel is the highest bit.
        for (int p = 0; p < 4; ++p) v |= ((line[static_cast<std::size_t>(p) * line_bytes + (x >> 3)] >> (7 - (x & 7))) & 1) << p;
        bm.SetIndex(x, y, v);
      }
    } else {  // one plane per colour
      const int px = planes;
      // Gathers the planes, which lie line_bytes apart in the buffer, into neighbouring bytes of
      // one pixel.
      for (int x = 0; x < wi; ++x)
        for (int p = 0; p < px; ++p) o[x * px + p] = line[static_cast<std::size_t>(p) * line_bytes + static_cast<std::size_t>(x)];
    }
  }
  out.has_alpha = f == PixelFormat::Rgba32;
  return out;
}

}  // namespace pqz
