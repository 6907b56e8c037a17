// A JPEG picture: the compressed bytes as read or written, and the bitmap they
// decode to. Loading keeps the bytes and reads only the header; the pixels
// are decoded on first use. Assigning a bitmap drops the bytes; saving then
// encodes the bitmap with the picture's settings. Saving a picture that was
// loaded writes the loaded bytes unchanged.
// Objects of this class cross the boundary between the picture tool and the
// JPEG metadata tool; the side that creates one owns it.
// Not thread-safe; one owner at a time.
#pragma once
#include <cstdint>
#include <vector>
#include "picture_tools/bitmap.h"
#include "picture_tools/jpeg_codec.h"
#include "picture_tools/memory_stream.h"
#include "plat/result.h"

namespace pqz {

class JpegImage {
 public:
  // Reads the stream from its position to its end. Fails, leaving the picture
  // empty, when the bytes do not start a JPEG picture.
  plat::Status LoadFromStream(MemoryStream& stream);
  plat::Status LoadFromBytes(std::vector<std::uint8_t> bytes);
  // Writes the compressed bytes at the stream's position, encoding the bitmap
  // first when there are none. Fails for an empty picture.
  plat::Status SaveToStream(MemoryStream& stream);

  // Takes the pixels; the compressed bytes are dropped.
  void Assign(Bitmap bitmap);
  // The pixels, decoded at 1 / scale() of the full size when not yet decoded.
  plat::Result<const Bitmap*> GetBitmap();
  // Encodes the bitmap into compressed bytes now (SaveToStream does it too).
  plat::Status Compress();

  bool empty() const { return data_.empty() && bitmap_.empty(); }
  int width() const;
  int height() const;
  const std::vector<std::uint8_t>& data() const { return data_; }
  // The header of the compressed bytes (empty after Assign until Compress).
  const JpegInfo& info() const { return info_; }

  int quality = 90;          // for encoding
  bool grayscale = false;    // encode one component
  bool progressive = false;  // encode progressively
  int scale = 1;             // decode at 1/1, 1/2, 1/4 or 1/8

 private:
  std::vector<std::uint8_t> data_;
  JpegInfo info_;
  Bitmap bitmap_;
  bool decoded_ = false;
};

}  // namespace pqz
