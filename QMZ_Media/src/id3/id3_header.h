// The ID3v2 tag header at the start of a file.
#pragma once
#include <cstdint>

namespace QMZ::Media {

// The size of the ID3v2 tag (without its 10-byte header) from the first 10
// bytes of a file: the four size bytes as 7-bit groups (their high bits
// masked). 0 when the bytes do not begin with an ID3v2 header.
inline std::uint32_t Id3v2TagSize(const unsigned char head[10]) {
  if (head[0] != 'I' || head[1] != 'D' || head[2] != '3' || head[3] == 0xFF) return 0;
  return ((std::uint32_t(head[6] & 0x7F) * 128 + (head[7] & 0x7F)) * 128 + (head[8] & 0x7F)) * 128 + (head[9] & 0x7F);
}

}  // namespace QMZ::Media
