// The library file "user.dat": little-endian, no padding. After a fixed
// 75-byte header block and the version come tagged sections; each tag is a
// carriage return and three ASCII characters. Strings are a u32 byte count
// and that many bytes of UTF-8 text, without a terminator.
#pragma once
#include <cstdint>
#include <cstring>

namespace QMZ::Library::userdat {

// 18 + 23 + 33 + 1 bytes; the reader compares all 75.
inline constexpr char kHeader[] =
    "Korvel, CO. Ltd [ http://www.korvel.co.kr ] - Data File Format( Type 1 )\r\n";
inline constexpr size_t kHeaderSize = 75;
static_assert(sizeof(kHeader) == kHeaderSize, "the header block is 75 bytes with its zero");

inline constexpr std::uint32_t kVersion = 0x100;

inline constexpr std::uint32_t kTagHD = 0x3E44480D;  // CR "HD>": end of header
inline constexpr std::uint32_t kTagLB = 0x3E424C0D;  // CR "LB>": library section
inline constexpr std::uint32_t kTagLI = 0x3E494C0D;  // CR "LI>": one item
inline constexpr std::uint32_t kTagPS = 0x3E53500D;  // CR "PS>": playlist section
inline constexpr std::uint32_t kTagPL = 0x3E4C500D;  // CR "PL>": one playlist
inline constexpr std::uint32_t kTagPI = 0x3E49500D;  // CR "PI>": one entry
inline constexpr std::uint32_t kTagED = 0x3E44450D;  // CR "ED>": end of data

}  // namespace QMZ::Library::userdat
