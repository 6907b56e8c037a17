// Icon files: a directory of images, each a PNG file or a BMP without its
// file header (height doubled, colour rows followed by a 1-bit mask).
#include <cstring>
#include <string>
#include <vector>

#include "byte_reader.h"
#include "picture_tools/codecs.h"

namespace pqz {

// Decodes the first image listed in an icon directory to an Rgba32 bitmap; later entries are not
// looked at. A PNG image goes to DecodePng. Otherwise a BMP file is rebuilt in memory for
// DecodeBmp to decode the colours, after which alpha is set here from the fourth pixel bytes and
// the 1-bit mask. The directory's range is checked before the image pointer is formed, and the
// mask is read from the original image data, not from the rebuilt copy.
plat::Result<Decoded> DecodeIco(const std::uint8_t* data, std::size_t size) {
  using codec::Bad;
  codec::ByteReader r(data, size);
  std::uint32_t reserved, type, count, bytes, offset;
  if (!r.U16(0, &reserved) || !r.U16(2, &type) || !r.U16(4, &count) || reserved != 0 || type != 1)
    return Bad("icon", "no icon directory");
  if (count == 0) return Bad("icon", "the directory lists no image");
  if (!r.U32(6 + 8, &bytes) || !r.U32(6 + 12, &offset)) return Bad("icon", "directory cut short");
  // The minimum of 40 bytes also covers the 8-byte signature comparison below.
  if (!r.Has(offset, bytes) || bytes < 40) return Bad("icon", "image data outside the file");
  const std::uint8_t* img = data + offset;
  static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Decoded out;
  if (std::memcmp(img, kPng, 8) == 0) {
    auto png = DecodePng(img, bytes);
    if (!png) return png.take_error();
    out = std::move(png.value());
    PLAT_TRY(ConvertInPlace(out.bitmap, PixelFormat::Rgba32));
    out.has_alpha = true;
    return out;
  }
  // A BMP with its file header put back and the height halved.
  codec::ByteReader b(img, bytes);
  std::uint32_t header, bpp, used;
  std::int32_t w, h2;
  if (!b.U32(0, &header) || header < 40 || header > bytes || !b.S32(4, &w) || !b.S32(8, &h2) || !b.U16(14, &bpp) || !b.U32(32, &used))
    return Bad("icon", "image header cut short");
  // The stored height counts colour rows and mask rows together, so it must be even: 64 means a
  // picture 32 high.
  if (h2 <= 0 || (h2 & 1)) return Bad("icon", "image height " + std::to_string(h2));
  const std::int32_t h = h2 / 2;
  PLAT_TRY(CheckPictureSize(w, h, "icon"));
  const std::size_t colors = bpp <= 8 ? (used ? used : (std::size_t{1} << bpp)) : 0;
  if (colors > 256) return Bad("icon", std::to_string(colors) + " palette entries");
  const std::size_t xor_row = ((static_cast<std::size_t>(w) * bpp + 31) / 32) * 4;
  // Mask rows are padded to 4 bytes like colour rows: a width of 48 needs 6 bytes and takes 8.
  const std::size_t and_row = ((static_cast<std::size_t>(w) + 31) / 32) * 4;
  // Offset of the colour rows within img. A 40-byte header with 16 colours gives 40 + 64 = 104,
  // hence 118 in the rebuilt file.
  const std::size_t pixels = header + colors * 4;
  std::vector<std::uint8_t> bmp;
  bmp.reserve(14 + bytes);
  bmp.insert(bmp.end(), {'B', 'M'});
  codec::PutLE(bmp, static_cast<std::uint32_t>(14 + bytes), 4);
  codec::PutLE(bmp, 0, 4);
  codec::PutLE(bmp, static_cast<std::uint32_t>(14 + pixels), 4);
  bmp.insert(bmp.end(), img, img + bytes);
  const std::uint32_t half = static_cast<std::uint32_t>(h);
  // Overwrites the height field, 8 bytes into the info header, so that DecodeBmp does not take the
  // mask for picture rows.
  std::memcpy(bmp.data() + 14 + 8, &half, 4);  // little-endian hosts only, as the suite
  auto pic = DecodeBmp(bmp.data(), bmp.size());
  if (!pic) return plat::MakeError(ERROR_INVALID_DATA, "icon: " + pic.error().message);
  out = std::move(pic.value());
  PLAT_TRY(ConvertInPlace(out.bitmap, PixelFormat::Rgba32));
  // 32-bit images carry their own alpha in the fourth byte, unless it is
  // zero everywhere (older icons), when the mask decides.
  bool own_alpha = false;
  if (bpp == 32) {
    for (int y = 0; y < h; ++y) {
      // Stored bottom-up, hence h - 1 - y. DecodeBmp has succeeded on these same rows, so they lie
      // within img.
      const std::uint8_t* s = img + pixels + xor_row * static_cast<std::size_t>(h - 1 - y);
      std::uint8_t* o = out.bitmap.Row(y);
      for (int x = 0; x < w; ++x) {
        o[4 * x + 3] = s[4 * x + 3];
        own_alpha = own_alpha || s[4 * x + 3] != 0;
      }
    }
  }
  const std::size_t mask_pos = pixels + xor_row * static_cast<std::size_t>(h);
  // A missing or shortened mask is accepted; without own alpha the picture is then opaque.
  const bool has_mask = b.Has(mask_pos, and_row * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    std::uint8_t* o = out.bitmap.Row(y);
    const std::uint8_t* m = has_mask ? img + mask_pos + and_row * static_cast<std::size_t>(h - 1 - y) : nullptr;
    for (int x = 0; x < w; ++x) {
      // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
      const bool see_through = m && ((m[x >> 3] >> (7 - (x & 7))) & 1);
      if (!own_alpha) o[4 * x + 3] = see_through ? 0 : 255;
      else if (see_through) o[4 * x + 3] = 0;
    }
  }
  out.has_alpha = true;
  return out;
}

}  // namespace pqz
