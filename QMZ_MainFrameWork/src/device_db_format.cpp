// Checks and reads of the companion database format (see device_db_format.h).
#include "device_db_format.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "plat/text.h"

namespace QMZ::Main::devdb {

// Validates the binary image of a song database and turns its big-endian texts into strings.
// CheckCompanion walks the offset table and the five length-prefixed fields of each record; the
// spans it returns tell a caller where to point RecordFields, which does no checking of its own.
// The views from RecordFields point into the image, and Text decodes them on request. ReadAtMost
// supplies raw file bytes, and the remaining functions convert texts between UTF-8 and UTF-16 or
// measure them for length limits.
std::u16string FieldView::Text() const { return Text(count); }

std::u16string FieldView::Text(std::uint32_t limit) const {
  const std::uint32_t n = count < limit ? count : limit;
  std::u16string out(n, u'\0');
  for (std::uint32_t i = 0; i < n; ++i) out[i] = static_cast<char16_t>((units[2 * i] << 8) | units[2 * i + 1]);
  return out;
}

namespace {

plat::Error Bad(std::string what) {
  return plat::MakeError(ERROR_INVALID_DATA, "companion database: " + std::move(what));
}

}  // namespace

// `header` has to cover all 40,256 bytes in front of the record area, because the offset table is
// read through it too.
plat::Result<std::vector<RecordSpan>> CheckCompanion(const std::uint8_t* header, const std::uint8_t* area,
                                                     std::size_t area_bytes) {
  const std::uint32_t count = GetU32(header + kCountField);
  const std::uint32_t used = GetU32(header + kUsedField);
  // Bounds the count before it sizes the vector or indexes the offset table, which has room for
  // 10,000 entries.
  if (count > kMaxRecords)
    return Bad("record count " + std::to_string(count) + " is above " + std::to_string(kMaxRecords));
  if (used > kRecordArea) return Bad("used size " + std::to_string(used) + " is larger than the record area");
  if (used > area_bytes)
    return Bad("the file holds " + std::to_string(area_bytes) + " record bytes where the header declares " +
               std::to_string(used));
  if (count == 0) {
    if (used != 0) return Bad("no records but " + std::to_string(used) + " bytes used");
    return std::vector<RecordSpan>{};
  }
  std::vector<RecordSpan> spans(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t offset = GetU32(header + kOffsetTable + 4 * i);
    // The table stores no sizes: a record ends where the next begins, and the last ends at the
    // used size. Offsets 0 and 40 with 100 used bytes give records of 40 and 60 bytes.
    const std::uint32_t end = i + 1 < count ? GetU32(header + kOffsetTable + 4 * (i + 1)) : used;
    if (i == 0 && offset != 0) return Bad("the first record begins at " + std::to_string(offset) + ", not at 0");
    if (end <= offset || end > used)
      return Bad("record " + std::to_string(i) + " spans " + std::to_string(offset) + " to " + std::to_string(end) +
                 " of " + std::to_string(used) + " used bytes");
    const std::uint32_t size = end - offset;
    if (size < kMinRecord) return Bad("record " + std::to_string(i) + " is only " + std::to_string(size) + " bytes");
    const std::uint8_t* record = area + offset;
    if (!MarkedDeleted(record) && GetU16(record + 2) != size)
      return Bad("record " + std::to_string(i) + " declares " + std::to_string(GetU16(record + 2)) +
                 " bytes in a slot of " + std::to_string(size));
    std::uint32_t at = kRecordHead;
    for (int f = 0; f < kFieldCount; ++f) {
      if (size - at < 4) return Bad("record " + std::to_string(i) + " ends inside field " + std::to_string(f));
      // Held in 64 bits because doubling can overflow 32: a count of 0x80000000 would double to 0
      // and pass as an empty field of 4 bytes.
      const std::uint64_t units = GetU32(record + at);
      const std::uint64_t bytes = 4 + ((2 * units + 3) & ~std::uint64_t{3});
      if (bytes > size - at)
        return Bad("record " + std::to_string(i) + " field " + std::to_string(f) + " declares " +
                   std::to_string(units) + " units, more than its record holds");
      at += static_cast<std::uint32_t>(bytes);
    }
    spans[i] = {offset, size};
  }
  return spans;
}

// Walks the fields by their counts without any bounds check. A path of 3 units has its count at
// byte 4 and its units at 8, and takes 12 bytes, so the artist starts at 16. The views are good
// only while the record's bytes stay in place.
std::array<FieldView, kFieldCount> RecordFields(const std::uint8_t* record) {
  std::array<FieldView, kFieldCount> fields;
  std::uint32_t at = kRecordHead;
  for (auto& f : fields) {
    f.count = GetU32(record + at);
    f.units = record + at + 4;
    at += FieldBytes(f.count);
  }
  return fields;
}

plat::Result<std::vector<std::uint8_t>> ReadAtMost(const std::string& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // errno is copied at once, since building the message may change it.
    const int err = errno;
    return plat::MakeError(plat::Win32ErrorFromErrno(err), path + ": cannot be opened: " + std::strerror(err));
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t block[65536];
  while (bytes.size() < limit) {
    const ssize_t n = ::read(fd, block, std::min(sizeof block, limit - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return plat::MakeError(plat::Win32ErrorFromErrno(err), path + ": cannot be read: " + std::strerror(err));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), block, block + n);
  }
  ::close(fd);
  return bytes;
}

std::u16string ToUnits(std::string_view utf8) {
  bool ascii = true;
  for (char c : utf8) ascii &= static_cast<unsigned char>(c) < 0x80;
  // Each ASCII byte is one unit of the same value, so widening is enough; an empty text takes this
  // path too.
  if (ascii) return std::u16string(utf8.begin(), utf8.end());
  return plat::Utf8ToUtf16Lossy(utf8);
}

std::string FromUnits(std::u16string_view units) {
  bool ascii = true;
  for (char16_t c : units) ascii &= c < 0x80;
  if (ascii) {
    std::string out(units.size(), '\0');
    for (size_t i = 0; i < units.size(); ++i) out[i] = static_cast<char>(units[i]);
    return out;
  }
  return plat::Utf16ToUtf8Lossy(units);
}

std::size_t Cp949Length(std::string_view utf8) {
  std::size_t bytes = 0;
  bool ascii = true;
  for (char c : utf8) ascii &= static_cast<unsigned char>(c) < 0x80;
  if (ascii) return utf8.size();
  const std::u16string units = plat::Utf8ToUtf16Lossy(utf8);
  // Counts units rather than UTF-8 bytes: "A가" is four bytes of UTF-8 but gives 1 + 2 = 3.
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u < 0x80) {
      bytes += 1;
    } else {
      bytes += 2;
      // A character outside the basic plane is one character, two units.
      if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) ++i;
    }
  }
  return bytes;
}

}  // namespace QMZ::Main::devdb
