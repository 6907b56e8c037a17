// JPEG encoding and decoding on libjpeg. Bad or unsupported data comes back as
// an error naming what libjpeg found; nothing here aborts or prints.
// Thread-safe: every call uses its own libjpeg objects.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "picture_tools/bitmap.h"
#include "plat/result.h"

namespace pqz {

struct JpegInfo {
  int width = 0;
  int height = 0;
  int components = 0;  // 1 grayscale, 3 colour, 4 CMYK/YCCK
  bool progressive = false;
  bool cmyk = false;          // stored as CMYK or YCCK
  bool adobe_marker = false;  // an Adobe APP14 segment names the colour transform
  int adobe_transform = -1;   // 0 none (RGB/CMYK), 1 YCbCr, 2 YCCK; -1 without the segment
};

// Reads the header up to the first scan: size, components, coding.
plat::Result<JpegInfo> ReadJpegInfo(const std::uint8_t* data, std::size_t size);

// Decodes into Rgb24 (colour pictures) or Gray8 (grayscale pictures).
// scale_denom 1, 2, 4 or 8 decodes at that fraction of the full size through
// the DCT, which is much faster than decoding whole and shrinking. CMYK and
// YCCK pictures are turned into RGB (values stored inverted, as Adobe's
// programs write them, when an Adobe segment is present).
plat::Result<Bitmap> DecodeJpeg(const std::uint8_t* data, std::size_t size, int scale_denom = 1);

struct JpegEncodeOptions {
  int quality = 90;          // 1..100; values outside are clamped by libjpeg
  bool grayscale = false;    // write one component even for a colour bitmap
  bool progressive = false;
};

// Encodes a non-empty bitmap into a complete JPEG file image (SOI, JFIF APP0,
// tables, scans, EOI).
plat::Result<std::vector<std::uint8_t>> EncodeJpeg(const Bitmap& bitmap, const JpegEncodeOptions& options);

}  // namespace pqz
