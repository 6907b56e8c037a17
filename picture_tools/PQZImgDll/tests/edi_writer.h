// A writer of EDI containers for the tests, from the container's layout:
// page headers (72 bytes up to version 2, else 80), eight texts (1-byte
// lengths up to version 3, else 4), blocks A and B, the picture, trailing
// records; blocks and pictures stored as each version stores them. No
// program outside this system writes these containers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pqztest {

using Bytes = std::vector<std::uint8_t>;

struct EdiPageSpec {
  enum Kind { kJpeg, kBandedJpeg, kLzwBmp, kBzipBmp, kMetafile } kind = kJpeg;
  int version = 7;
  std::uint16_t page_count = 1;  // read from the first page only
  Bytes picture;                  // the whole JPEG, BMP or metafile file
  std::vector<Bytes> bands;       // banded pages: one whole JPEG file a band
  int band_width = 0, band_height = 0;
  std::string texts[8];           // stored as they are (CP949 for Korean)
  Bytes block_a, block_b;         // the blocks' content, before compression
  int trailing = 0;               // trailing records after the picture
  std::uint16_t dpi = 96, dpi2 = 0, metafile_w = 0, metafile_h = 0;
};

// The bytes a page stores for its picture (the JPEG without its fixed
// beginning, the compressed bitmap or metafile).
Bytes StoredPicture(const EdiPageSpec& page);
Bytes WriteEdi(const std::vector<EdiPageSpec>& pages);
// A tagged bzip2 block ("BZIP0001" and a stream of block size 9).
Bytes TaggedBzip(const Bytes& content);

}  // namespace pqztest
