// Picture file formats on their libraries (libpng, giflib, libtiff) or our
// own code (BMP, Targa, PCX, icons). Every decoder works on bytes in memory,
// checks each size it reads against the data and the picture limits of
// bitmap.h before sizing a buffer, and answers a bad file with an error
// saying what it found; nothing prints and nothing aborts. Encoders build the
// whole file in memory, so callers write it through a temporary file and a
// rename. Thread-safe: every call uses its own library objects.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "picture_tools/bitmap.h"
#include "plat/result.h"

namespace pqz {

struct Decoded {
  Bitmap bitmap;
  int transparent_index = -1;  // indexed pictures: the index that is see-through
  bool has_alpha = false;      // Rgba32 whose alpha is meaningful
  double dpi_x = 0;            // resolution recorded in the file; 0 when none
  double dpi_y = 0;
};

using Bytes = std::vector<std::uint8_t>;

// BMP: 1, 4 and 8 bits (palette and depth kept), 16 bits (as Rgb24), 24 and
// 32 bits; uncompressed, RLE4, RLE8 and bit fields; OS/2 and Windows headers.
plat::Result<Decoded> DecodeBmp(const std::uint8_t* data, std::size_t size);
// PNG: palettes of 8 bits or fewer become Index8, gray Gray8, colour Rgb24;
// any transparency makes Rgba32 with has_alpha.
plat::Result<Decoded> DecodePng(const std::uint8_t* data, std::size_t size);
// GIF: the first picture, drawn on the logical screen (Index8 with the
// global or local palette; transparent_index when it has one).
plat::Result<Decoded> DecodeGif(const std::uint8_t* data, std::size_t size);
// Targa: colour-mapped, true-colour and gray, plain or run-length coded.
plat::Result<Decoded> DecodeTga(const std::uint8_t* data, std::size_t size);
// PCX: 1, 4 (planes or packed), 8 (with its palette) and 24 bits.
plat::Result<Decoded> DecodePcx(const std::uint8_t* data, std::size_t size);
// Icon: the first image (BMP or PNG inside), as Rgba32 with its mask.
plat::Result<Decoded> DecodeIco(const std::uint8_t* data, std::size_t size);

// TIFF format values of a page, by what its pixels are.
enum TiffFormat : int {
  kTiffBlackWhite = 0,
  kTiffGray4 = 1,
  kTiffGray8 = 2,
  kTiffPalette4 = 3,
  kTiffPalette8 = 4,
  kTiffTrueColor = 5,
};
struct TiffPage {
  Decoded picture;
  int page_count = 0;
  int format = kTiffTrueColor;
};
// Page page (1-based) of a TIFF file: 1 bit as Index1 (0 black), 4 and 8
// bits as indexed or gray, anything else through libtiff's RGBA reader as
// Rgb24, or Rgba32 when it has an alpha channel.
plat::Result<TiffPage> DecodeTiff(const std::uint8_t* data, std::size_t size, int page);

plat::Result<Bytes> EncodeBmp(const Bitmap& bitmap);
// Indexed bitmaps keep their palette; other pictures are reduced to an
// optimised palette of at most 256 colours with Burkes error diffusion.
plat::Result<Bytes> EncodeGif(const Bitmap& bitmap);
// Indexed and gray bitmaps as colour-mapped or gray pictures, others as
// 24-bit (32-bit with alpha) true colour; uncompressed, bottom-up.
plat::Result<Bytes> EncodeTga(const Bitmap& bitmap);

enum class TiffCompression { None, PackBits, Group4, Jpeg };
struct TiffWriteOptions {
  double dpi = 72;
  TiffCompression compression = TiffCompression::PackBits;
  int jpeg_quality = 75;
};
// One page. Group 4 needs a 1-bit picture and JPEG a gray or colour one
// (others are converted); palettes are kept.
plat::Result<Bytes> EncodeTiff(const Bitmap& bitmap, const TiffWriteOptions& options);

}  // namespace pqz
