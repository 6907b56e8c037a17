// What the companion song database of a B-series player looks like on disk,
// shared by the in-memory image (QMZ_DeviceLibraryFile) and the builder of
// the browsing database, which both read files that come from the player.
//
// Every number is big-endian and every text UTF-16 big-endian. The file: a
// 256-byte header, an offset table of 10,000 u32 entries, then the record
// area (at 40,256) of which only the used part is written. A record: 0x01,
// 0x00, u16 size, then five text fields (path, artist, album, genre,
// title), each a u32 unit count and the units, padded with two blanks to a
// multiple of four bytes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plat/result.h"

namespace QMZ::Main::devdb {

// Values that reach the file as they stand.
constexpr std::uint32_t kHeaderSize = 256;
constexpr std::uint32_t kMaxRecords = 10000;
constexpr std::uint32_t kOffsetTable = 256;
constexpr std::uint32_t kRecordBase = kHeaderSize + 4 * kMaxRecords;  // 40,256
constexpr std::uint32_t kRecordArea = 5120000;
constexpr std::uint32_t kImageSize = kRecordBase + kRecordArea;       // 5,160,256
constexpr std::uint32_t kCountField = 104;
constexpr std::uint32_t kUsedField = 112;
constexpr std::uint32_t kBlankEntry = 0x20202020;
constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint32_t kRecordHead = 4;   // 0x01, 0x00, u16 size
constexpr std::uint32_t kMinRecord = 24;   // the head and five empty fields

// Field order in a record.
enum Field { kPath = 0, kArtist = 1, kAlbum = 2, kGenre = 3, kTitle = 4, kFieldCount = 5 };

inline std::uint32_t GetU32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline std::uint16_t GetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline void PutU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}
inline void PutU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

// Bytes a text of n units takes in a record: its count, its units, and the
// padding to a multiple of four.
constexpr std::uint32_t FieldBytes(std::uint32_t units) { return 4 + ((2 * units + 3) & ~3u); }

// One text field of a record as it lies in the image: its unit count and
// its first unit.
struct FieldView {
  const std::uint8_t* units = nullptr;
  std::uint32_t count = 0;
  std::u16string Text() const;
  // The first `limit` units only.
  std::u16string Text(std::uint32_t limit) const;
};

// Where each record of an image lies, relative to the record area.
struct RecordSpan {
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

// Checks the header and offset table of a companion image against the
// bytes that follow it (`area`, the record area as read from the file):
// a count of at most 10,000; the used count within the record area and the
// bytes read; offsets that start at 0, rise, and lie in the used area; the
// records covering it back to back; each record long enough for its head
// and its five fields, each text inside its record, and the size in its
// head equal to its extent (a record the player marked as deleted, bytes 1
// to 3 0xFF, keeps its extent and texts but not its size). On success the
// records' extents in order; otherwise an error that says what was wrong.
plat::Result<std::vector<RecordSpan>> CheckCompanion(const std::uint8_t* header, const std::uint8_t* area,
                                                     std::size_t area_bytes);

// The five fields of a record already checked by CheckCompanion.
std::array<FieldView, kFieldCount> RecordFields(const std::uint8_t* record);

// Whether the player marked the record as deleted (bytes 1 to 3 all 0xFF).
inline bool MarkedDeleted(const std::uint8_t* record) {
  return record[1] == 0xFF && record[2] == 0xFF && record[3] == 0xFF;
}

// The first `limit` bytes of a file (all of a shorter one).
plat::Result<std::vector<std::uint8_t>> ReadAtMost(const std::string& path, std::size_t limit);

// Text conversions of the image. UTF-8 in (invalid bytes become U+FFFD),
// UTF-8 out (unpaired surrogates become U+FFFD).
std::u16string ToUnits(std::string_view utf8);
std::string FromUnits(std::u16string_view units);

// The length of a text as the code page 949 counts it: one byte for each
// ASCII character, two for every other one (two in CP949, and two for a
// character that CP949 lacks).
std::size_t Cp949Length(std::string_view utf8);

}  // namespace QMZ::Main::devdb
