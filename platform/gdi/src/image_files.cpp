// BMP reading and writing, PNG writing.
#include <png.h>
#include <algorithm>
#include "gdi_internal.h"
#include "plat/file.h"
#include "plat/gdi_surface.h"

namespace plat::gdi {
namespace {

// Turns BMP bytes into a 32-bit bitmap, and writes bitmaps out as 24-bit BMP or RGB PNG. Loading
// tests header, masks, palette and pixel data against the byte count before using them, then
// converts row by row into 0xAARRGGBB pixels and gets a handle from AddBitmap. Both savers look up
// the handle, fetch rows through ReadSpan and build the whole file in a string. WriteFileAtomic is
// called only after encoding has finished, so a failed encode leaves the target path alone.
std::uint32_t U32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24); }
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
void Put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put16(std::string& s, std::uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}

HBITMAP Fail(std::string* why, const std::string& msg) {
  if (why) *why = msg;
  return nullptr;
}

// Position of the lowest set bit and the width of a channel mask.
void MaskShift(std::uint32_t mask, int* shift, int* bits) {
  *shift = 0;
  *bits = 0;
  // A zero mask has to stop here, since the first loop would never find a set bit. For 0x03E0 the
  // loops give shift 5 and width 5.
  if (!mask) return;
  while (!((mask >> *shift) & 1)) ++*shift;
  while (*shift + *bits < 32 && ((mask >> (*shift + *bits)) & 1)) ++*bits;
}
std::uint32_t Channel(std::uint32_t v, std::uint32_t mask, int shift, int bits) {
  if (!mask || !bits) return 0;
  std::uint32_t c = (v & mask) >> shift;
  std::uint32_t max = (bits >= 32) ? 0xFFFFFFFFu : ((1u << bits) - 1);
  // Scales to 0..255 with rounding. In a 5-bit channel 31 gives (7905 + 15) / 31 = 255 and 16
  // gives (4080 + 15) / 31 = 132.
  return (c * 255 + max / 2) / max;
}

}  // namespace

HBITMAP LoadBmpFromMemory(const void* data, std::size_t size, std::string* why) {
  const auto* b = static_cast<const std::uint8_t*>(data);
  if (!b || size < 14 + 12) return Fail(why, "file too short for a BMP header");
  if (b[0] != 'B' || b[1] != 'M') return Fail(why, "no 'BM' signature");
  std::uint32_t off = U32(b + 10);
  std::uint32_t hsize = U32(b + 14);
  if (hsize != 12 && hsize < 40) return Fail(why, "unknown BMP header size " + std::to_string(hsize));
  // Widened before the addition so that a huge header size can't wrap round and pass. The
  // fixed-offset field reads below rely on this check.
  if (14 + std::size_t{hsize} > size) return Fail(why, "BMP header runs past the end of the file");
  std::int64_t width, height;
  int bpp;
  std::uint32_t compression = 0, clr_used = 0;
  if (hsize == 12) {
    width = U16(b + 18);
    height = static_cast<std::int16_t>(U16(b + 20));
    bpp = U16(b + 24);
  } else {
    width = static_cast<std::int32_t>(U32(b + 18));
    height = static_cast<std::int32_t>(U32(b + 22));
    bpp = U16(b + 28);
    compression = U32(b + 30);
    clr_used = U32(b + 46);
  }
  // A positive height means the bottom row is stored first, a negative one the top row. This must
  // be noted before the sign is dropped.
  bool bottom_up = height > 0;
  if (height < 0) height = -height;
  if (width <= 0 || height <= 0 || width > 32768 || height > 32768)
    return Fail(why, "bad BMP size " + std::to_string(width) + "x" + std::to_string(height));
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return Fail(why, "unsupported BMP depth " + std::to_string(bpp));
  std::uint32_t masks[4] = {0, 0, 0, 0};
  if (compression == BI_BITFIELDS) {
    if (bpp != 16 && bpp != 32) return Fail(why, "bit fields need 16 or 32 bits per pixel");
    // A header of 52 bytes or more holds the masks itself, from its byte 40; a shorter one is
    // followed by them. For a 40-byte header both readings give offset 54.
    std::size_t mpos = 14 + (hsize >= 52 ? 40 : hsize);
    if (mpos + 12 > size) return Fail(why, "bit-field masks run past the end of the file");
    for (int i = 0; i < 3; ++i) masks[i] = U32(b + mpos + 4 * i);
    // Without an alpha mask masks[3] stays 0, and Channel then returns alpha 0.
    if (hsize >= 56) masks[3] = U32(b + 14 + 52);
  } else if (compression != BI_RGB) {
    return Fail(why, "compressed BMPs are not read (compression " + std::to_string(compression) + ")");
  } else if (bpp == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else if (bpp == 32) {
    masks[0] = 0x00FF0000;
    masks[1] = 0x0000FF00;
    masks[2] = 0x000000FF;
    masks[3] = 0xFF000000;
  }
  std::vector<Px> palette;
  if (bpp <= 8) {
    // A count of 0 means the full palette for the depth, such as 16 entries at 4 bits per pixel.
    std::size_t n = clr_used ? clr_used : (1u << bpp);
    if (n > 256) return Fail(why, "palette of " + std::to_string(n) + " colours");
    // The 12-byte header goes with 3-byte palette entries; otherwise there is a fourth byte, which
    // is skipped.
    std::size_t entry = hsize == 12 ? 3 : 4;
    std::size_t ppos = 14 + hsize;
    if (ppos + n * entry > size) return Fail(why, "palette runs past the end of the file");
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* e = b + ppos + i * entry;
      palette.push_back(e[0] | (e[1] << 8) | (static_cast<Px>(e[2]) << 16));
    }
  }
  // Rows are padded to 4 bytes. Five pixels at 24 bits make 120 bits, so the row takes (120 + 31)
  // / 32 * 4 = 16 bytes.
  std::size_t row = ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4;
  // off is tested first because size - off would wrap if off were larger.
  if (off > size || row * static_cast<std::size_t>(height) > size - off)
    return Fail(why, "pixel data runs past the end of the file");
  auto bm = NewBitmap(static_cast<int>(width), static_cast<int>(height), 32, false, false);
  if (!bm) return Fail(why, "out of memory");
  int sh[4], bits[4];
  for (int i = 0; i < 4; ++i) MaskShift(masks[i], &sh[i], &bits[i]);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* s = b + off + row * (bottom_up ? height - 1 - y : y);
    Px* d = reinterpret_cast<Px*>(bm->row(y));
    for (int x = 0; x < width; ++x) {
      Px v = 0;
      switch (bpp) {
        case 1:
        case 4:
        case 8: {
          int per = 8 / bpp;
          // The leftmost pixel sits in the highest bits of its byte. At 4 bits per pixel, x = 2
          // reads the upper half of s[1] and x = 3 the lower half.
          int idx = (s[x / per] >> ((per - 1 - x % per) * bpp)) & ((1 << bpp) - 1);
          // The palette may be shorter than the depth allows, so an index past its end gives 0
          // instead of reading beyond the vector.
          v = idx < static_cast<int>(palette.size()) ? palette[idx] : 0;
          break;
        }
        case 24:
          v = s[x * 3] | (s[x * 3 + 1] << 8) | (static_cast<Px>(s[x * 3 + 2]) << 16);
          break;
        case 16:
        case 32: {
          std::uint32_t raw = bpp == 16 ? U16(s + x * 2) : U32(s + x * 4);
          v = (Channel(raw, masks[0], sh[0], bits[0]) << 16) | (Channel(raw, masks[1], sh[1], bits[1]) << 8) |
              Channel(raw, masks[2], sh[2], bits[2]);
          if (bpp == 32) v |= Channel(raw, masks[3], sh[3], bits[3]) << 24;
          break;
        }
      }
      d[x] = v;
    }
  }
  return AddBitmap(std::move(bm));
}

HBITMAP LoadBmpFile(std::string_view path, std::string* why) {
  auto bytes = ReadFileBytes(path);
  if (!bytes) return Fail(why, bytes.error().message);
  std::string reason;
  HBITMAP h = LoadBmpFromMemory(bytes->data(), bytes->size(), &reason);
  if (!h && why) *why = std::string(path) + ": " + reason;
  return h;
}

Status SaveBitmapBmp(HBITMAP h, std::string_view path) {
  auto bm = FindBitmap(h);
  if (!bm) return MakeError(ERROR_INVALID_HANDLE, "SaveBitmapBmp: not a bitmap handle");
  std::size_t row = ((static_cast<std::size_t>(bm->width) * 24 + 31) / 32) * 4;
  std::size_t image = row * bm->height;
  std::string out;
  out.reserve(54 + image);
  out += "BM";
  Put32(out, static_cast<std::uint32_t>(54 + image));
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(bm->width));
  Put32(out, static_cast<std::uint32_t>(bm->height));
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, BI_RGB);
  Put32(out, static_cast<std::uint32_t>(image));
  Put32(out, 3780);
  Put32(out, 3780);
  Put32(out, 0);
  Put32(out, 0);
  std::vector<Px> span(bm->width);
  // The positive height in the header promises bottom-up order, so the last row is written first.
  for (int y = bm->height - 1; y >= 0; --y) {
    ReadSpan(*bm, 0, y, bm->width, span.data());
    std::size_t start = out.size();
    for (Px v : span) {
      out.push_back(static_cast<char>(v & 0xFF));
      out.push_back(static_cast<char>((v >> 8) & 0xFF));
      out.push_back(static_cast<char>((v >> 16) & 0xFF));
    }
    // Pads the row with zeros to the 4-byte boundary that the sizes in the header were computed
    // with.
    out.resize(start + row, '\0');
  }
  return WriteFileAtomic(path, out);
}

namespace {
void PngWrite(png_structp png, png_bytep data, png_size_t len) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), len);
}
void PngFlush(png_structp) {}
}  // namespace

Status SaveBitmapPng(HBITMAP h, std::string_view path) {
  auto bm = FindBitmap(h);
  if (!bm) return MakeError(ERROR_INVALID_HANDLE, "SaveBitmapPng: not a bitmap handle");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return MakeError(ERROR_NOT_ENOUGH_MEMORY, "SaveBitmapPng: libpng could not start");
  png_infop info = png_create_info_struct(png);
  std::string out;
  std::vector<std::uint8_t> rowbuf(static_cast<std::size_t>(bm->width) * 3);
  std::vector<Px> span(bm->width);
  // libpng reports errors by jumping back to this point. The string and vectors are built above it
  // so that they are alive on both paths and are destroyed normally by the return.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return MakeError(ERROR_INVALID_DATA, "SaveBitmapPng: libpng failed while encoding " + std::string(path));
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, bm->width, bm->height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < bm->height; ++y) {
    ReadSpan(*bm, 0, y, bm->width, span.data());
    for (int x = 0; x < bm->width; ++x) {
      // PNG wants red first, while the BMP writer emits blue first. The top byte of the pixel is
      // dropped in both.
      rowbuf[x * 3] = static_cast<std::uint8_t>(span[x] >> 16);
      rowbuf[x * 3 + 1] = static_cast<std::uint8_t>(span[x] >> 8);
      rowbuf[x * 3 + 2] = static_cast<std::uint8_t>(span[x]);
    }
    png_write_row(png, rowbuf.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return WriteFileAtomic(path, out);
}

}  // namespace plat::gdi
