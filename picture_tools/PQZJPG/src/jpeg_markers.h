// JPEG marker codes and the segment step shared by the walks.
#pragma once
#include <cstdint>

namespace pqzjpg {

constexpr std::uint16_t kSOF0 = 0xFFC0;
constexpr std::uint16_t kSOF2 = 0xFFC2;
constexpr std::uint16_t kDQT = 0xFFDB;
constexpr std::uint16_t kSOS = 0xFFDA;
constexpr std::uint16_t kAPP0 = 0xFFE0;
constexpr std::uint16_t kAPP1 = 0xFFE1;
constexpr std::uint16_t kAPP13 = 0xFFED;
constexpr std::uint16_t kCOM = 0xFFFE;

inline std::uint16_t BE16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

// Any start-of-frame marker (SOF0..SOF15 without DHT, JPG and DAC).
constexpr bool IsFrameHeader(std::uint16_t m) {
  return m >= 0xFFC0 && m <= 0xFFCF && m != 0xFFC4 && m != 0xFFC8 && m != 0xFFCC;
}

// The walks move from a segment header at pos to the next one: past the
// marker and the length's count of bytes. Two zero bytes in place of a marker
// count as a segment of length 0, which moves on by 2 bytes. A fill byte (FF
// followed by FF) may stand before any marker; the walk steps over it by one
// byte. Every step moves forward, so no file can make a walk loop.
constexpr std::uint16_t kFill = 0xFFFF;
constexpr std::uint64_t NextSegment(std::uint64_t pos, std::uint16_t marker, std::uint16_t length) {
  if (marker == kFill) return pos + 1;
  return pos + 2 + (marker == 0 ? 0 : length);
}

}  // namespace pqzjpg
