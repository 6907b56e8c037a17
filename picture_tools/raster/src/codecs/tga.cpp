// Targa files: an 18-byte header, an identification field, an optional
// colour map and the pixels, plain or run-length coded, bottom-up unless the
// descriptor says top-down.
#include <cstring>
#include <string>

#include "byte_reader.h"
#include "picture_tools/codecs.h"

namespace pqz {
namespace {

using codec::Bad;

// One pixel of the file in the given depth, as R, G, B, A.
void Unpack(const std::uint8_t* p, int bits, std::uint8_t rgba[4]) {
  // The file keeps colour channels in the order blue, green, red, so the cases for 24 and 32 bits
  // swap the first and third byte.
  switch (bits) {
    case 8: rgba[0] = rgba[1] = rgba[2] = p[0], rgba[3] = 255; break;
    case 15:
    case 16: {
      // Two little-endian bytes hold five bits a channel with red on top. Each channel is
      // stretched from 0..31 to 0..255, so 0x7C00 gives red 31 * 255 / 31 = 255 and no green or
      // blue. The top bit is ignored and the pixel is opaque.
      const int v = p[0] | p[1] << 8;
      rgba[0] = static_cast<std::uint8_t>(((v >> 10) & 31) * 255 / 31);
      rgba[1] = static_cast<std::uint8_t>(((v >> 5) & 31) * 255 / 31);
      rgba[2] = static_cast<std::uint8_t>((v & 31) * 255 / 31);
      rgba[3] = 255;
      break;
    }
    case 24: rgba[0] = p[2], rgba[1] = p[1], rgba[2] = p[0], rgba[3] = 255; break;
    default: rgba[0] = p[2], rgba[1] = p[1], rgba[2] = p[0], rgba[3] = p[3]; break;
  }
}

}  // namespace

plat::Result<Decoded> DecodeTga(const std::uint8_t* data, std::size_t size) {
  codec::ByteReader r(data, size);
  // The header bytes below are read straight from data, so this check has to come first.
  if (!r.Has(0, 18)) return Bad("Targa", "header cut short");
  const int id_len = data[0], cmap_type = data[1], type = data[2];
  std::uint32_t cmap_first, cmap_len, w, h;
  r.U16(3, &cmap_first), r.U16(5, &cmap_len), r.U16(12, &w), r.U16(14, &h);
  const int cmap_bits = data[7], bits = data[16], desc = data[17];
  // Types 9 to 11 are the run-length forms of 1 to 3; type 10 gives base 2, true colour. Type 8 is
  // not taken as run-length, keeps base 8 and is refused.
  const bool rle = type >= 9 && type <= 11;
  const int base = rle ? type - 8 : type;
  if (base < 1 || base > 3 || cmap_type > 1) return Bad("Targa", "picture type " + std::to_string(type));
  PLAT_TRY(CheckPictureSize(w, h, "Targa"));
  if (base == 1 && (bits != 8 || cmap_type != 1)) return Bad("Targa", "colour-mapped picture with " + std::to_string(bits) + " bits an index");
  if (base == 2 && bits != 15 && bits != 16 && bits != 24 && bits != 32) return Bad("Targa", std::to_string(bits) + " bits a pixel");
  if (base == 3 && bits != 8) return Bad("Targa", "gray picture with " + std::to_string(bits) + " bits a pixel");
  std::size_t pos = 18 + static_cast<std::size_t>(id_len);
  Decoded out;
  Palette pal;
  if (cmap_type == 1) {
    if (cmap_bits != 15 && cmap_bits != 16 && cmap_bits != 24 && cmap_bits != 32) return Bad("Targa", "colour map of " + std::to_string(cmap_bits) + " bits");
    // Rounds up to whole bytes: 15 bits give 22 / 8 = 2, 24 bits give 31 / 8 = 3.
    const std::size_t entry = static_cast<std::size_t>((cmap_bits + 7) / 8);
    if (!r.Has(pos, entry * cmap_len)) return Bad("Targa", "colour map cut short");
    if (base == 1) {
      if (cmap_first + cmap_len > 256) return Bad("Targa", "colour map of " + std::to_string(cmap_first + cmap_len) + " entries");
      // The map may start at a later index. With first 16 and length 4 the palette gets 20
      // entries, and 0 to 15 keep the default colour.
      pal.assign(cmap_first + cmap_len, Rgb{});
      for (std::uint32_t i = 0; i < cmap_len; ++i) {
        std::uint8_t c[4];
        Unpack(data + pos + i * entry, cmap_bits, c);
        pal[cmap_first + i] = Rgb{c[0], c[1], c[2]};
      }
    }
    // A true-colour or gray file may carry a map too; its colours are not used, but its bytes must
    // be stepped over to reach the pixels.
    pos += entry * cmap_len;
  }
  const PixelFormat f = base == 1 ? PixelFormat::Index8 : base == 3 ? PixelFormat::Gray8
                        : bits == 32 ? PixelFormat::Rgba32 : PixelFormat::Rgb24;
  PLAT_TRY(out.bitmap.Create(static_cast<int>(w), static_cast<int>(h), f));
  if (base == 1) out.bitmap.set_palette(std::move(pal));
  // The low four descriptor bits count the alpha bits. When they are 0, the fourth byte has no
  // meaning as alpha.
  out.has_alpha = f == PixelFormat::Rgba32 && (desc & 15) != 0;
  const bool top_down = desc & 0x20, right_left = desc & 0x10;
  const std::size_t in_px = static_cast<std::size_t>((bits + 7) / 8);
  const int out_px = BytesPerPixel(f);
  const std::uint64_t total = static_cast<std::uint64_t>(w) * h;
  // Plain data is measured once here, so the copying loop needs no checks of its own. Run-length
  // data is checked packet by packet.
  if (!rle && !r.Has(pos, in_px * total)) return Bad("Targa", "pixel data cut short");
  std::uint64_t n = 0;
  // Places the next pixel of the stream, with n counting across the whole picture. In a 4 x 3
  // bottom-up picture, n = 1 gives x0 = 1, y0 = 0 and lands in row 2. A picture of zero area has
  // total 0, so the division by w is not reached.
  auto put = [&](const std::uint8_t* p) {
    const int x0 = static_cast<int>(n % w), y0 = static_cast<int>(n / w);
    const int x = right_left ? static_cast<int>(w) - 1 - x0 : x0;
    const int y = top_down ? y0 : static_cast<int>(h) - 1 - y0;
    std::uint8_t* o = out.bitmap.Row(y) + static_cast<std::size_t>(x) * out_px;
    if (out_px == 1) {
      o[0] = p[0];
    } else {
      std::uint8_t c[4];
      Unpack(p, bits, c);
      std::memcpy(o, c, static_cast<std::size_t>(out_px));
      if (out_px == 4 && !out.has_alpha) o[3] = 255;
    }
    ++n;
  };
  if (!rle) {
    for (std::uint64_t i = 0; i < total; ++i) put(data + pos + i * in_px);
    return out;
  }
  while (n < total) {
    std::uint32_t head;
    if (!r.U8(pos++, &head)) return Bad("Targa", "run-length data cut short");
    // A head of 0x83 means one pixel repeated 4 times, 0x02 means 3 pixels that follow one by one.
    const std::uint32_t count = (head & 0x7F) + 1;
    if (head & 0x80) {
      if (!r.Has(pos, in_px)) return Bad("Targa", "run-length data cut short");
      // Runs may cross from one row to the next, since n ignores row ends; a run that passes the
      // end of the picture is cut off.
      for (std::uint32_t i = 0; i < count && n < total; ++i) put(data + pos);
      pos += in_px;
    } else {
      if (!r.Has(pos, in_px * count)) return Bad("Targa", "run-length data cut short");
      for (std::uint32_t i = 0; i < count && n < total; ++i) put(data + pos + i * in_px);
      pos += in_px * count;
    }
  }
  return out;
}

plat::Result<Bytes> EncodeTga(const Bitmap& source) {
  if (source.empty()) return plat::MakeError(ERROR_INVALID_PARAMETER, "Targa: the bitmap is empty");
  // Width and height are 16-bit fields in the header.
  if (source.width() > 65535 || source.height() > 65535) return plat::MakeError(ERROR_INVALID_PARAMETER, "Targa: the picture is too large");
  // Indexed sources of fewer bits are widened to one byte an index, the depth DecodeTga accepts
  // for colour-mapped files.
  const bool indexed = IsIndexed(source.format());
  Bitmap bm;
  auto c = Converted(source, indexed ? PixelFormat::Index8 : source.format());
  if (!c) return c.take_error();
  bm = std::move(c.value());
  const int w = bm.width(), h = bm.height();
  const bool gray = bm.format() == PixelFormat::Gray8, alpha = bm.format() == PixelFormat::Rgba32;
  const int bits = indexed || gray ? 8 : alpha ? 32 : 24;
  Bytes out;
  const std::size_t cmap_len = indexed ? bm.palette().size() : 0;
  out.insert(out.end(), {0, static_cast<std::uint8_t>(indexed ? 1 : 0), static_cast<std::uint8_t>(indexed ? 1 : gray ? 3 : 2)});
  codec::PutLE(out, 0, 2);
  codec::PutLE(out, static_cast<std::uint32_t>(cmap_len), 2);
  out.push_back(indexed ? 24 : 0);
  codec::PutLE(out, 0, 4);
  codec::PutLE(out, static_cast<std::uint32_t>(w), 2);
  codec::PutLE(out, static_cast<std::uint32_t>(h), 2);
  out.push_back(static_cast<std::uint8_t>(bits));
  // The 8 states eight alpha bits, which DecodeTga needs to see before it keeps the fourth byte.
  out.push_back(alpha ? 8 : 0);  // bottom-up, left to right
  for (std::size_t i = 0; i < cmap_len; ++i) out.insert(out.end(), {bm.palette()[i].b, bm.palette()[i].g, bm.palette()[i].r});
  for (int y = h - 1; y >= 0; --y) {
    const std::uint8_t* s = bm.Row(y);
    if (bits == 8) {
      // Takes w bytes, not the stride, so no row padding gets into the file.
      out.insert(out.end(), s, s + w);
    } else {
      const int px = bits / 8;
      for (int x = 0; x < w; ++x, s += px) {
        out.insert(out.end(), {s[2], s[1], s[0]});
        if (px == 4) out.push_back(s[3]);
      }
    }
  }
  return out;
}

}  // namespace pqz
