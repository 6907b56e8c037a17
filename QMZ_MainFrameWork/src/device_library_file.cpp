// The companion song database image (see QMZ_DeviceLibraryFile.h).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "QMZ_DeviceLibraryFile.h"
#include "device_db_format.h"
#include "plat/debug.h"
#include "plat/file.h"

namespace QMZ::Main {

using namespace devdb;

namespace {

// Limits on the texts, in code page 949 bytes.
constexpr std::size_t kMaxPath = 300;
constexpr std::size_t kMaxTitle = 200;
constexpr std::size_t kMaxArtist = 300;
constexpr std::size_t kMaxAlbum = 100;
constexpr std::size_t kMaxGenre = 50;

constexpr char16_t kTitleLine[] = u"QuilStudio database file Version 1.0\r\n";
// Counts the text with its line break but without the terminating zero, which is why the assertion
// subtracts 1.
constexpr std::uint32_t kTitleUnits = 38;
static_assert(sizeof(kTitleLine) / 2 - 1 == kTitleUnits);

// Drops any first character followed by a colon, so "C:\Music\a.mp3" is stored and looked up as
// "\Music\a.mp3".
std::string_view WithoutDrive(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  return path;
}

// The key a path is found under: the text as it comes back from the file,
// ASCII letters in lower case.
std::string KeyOf(std::string_view path) {
  std::string key;
  bool ascii = true;
  for (char c : path) ascii &= static_cast<unsigned char>(c) < 0x80;
  // A path that is not plain ASCII makes the round trip through UTF-16, so invalid bytes turn into
  // U+FFFD here just as they do in a stored path read back by PathOf. Without it the two keys
  // would differ.
  key = ascii ? std::string(path) : FromUnits(ToUnits(path));
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return key;
}

// Writes exactly FieldBytes(text.size()) bytes and returns the position after them, where the next
// field starts. Three units take 4 + 6 bytes and two blanks, 12 in all. The caller must have made
// sure of the room.
std::uint8_t* PutField(std::uint8_t* at, const std::u16string& text) {
  PutU32(at, static_cast<std::uint32_t>(text.size()));
  at += 4;
  for (char16_t u : text) {
    *at++ = static_cast<std::uint8_t>(u >> 8);
    *at++ = static_cast<std::uint8_t>(u);
  }
  if (text.size() % 2) {
    *at++ = kBlank;
    *at++ = kBlank;
  }
  return at;
}

}  // namespace

QMZ_DeviceLibraryFile::QMZ_DeviceLibraryFile() : m_pImage(new std::uint8_t[kImageSize]) { Reset(); }

QMZ_DeviceLibraryFile::~QMZ_DeviceLibraryFile() = default;

// Builds an empty database: blanks everywhere, which also leaves each offset entry equal to
// kBlankEntry, then the title and the header numbers. The map is cleared with the image because
// its indexes refer to the records there.
void QMZ_DeviceLibraryFile::Reset() {
  std::uint8_t* p = m_pImage.get();
  std::memset(p, kBlank, kImageSize);
  PutU32(p, kTitleUnits);
  for (std::uint32_t i = 0; i < kTitleUnits; ++i) PutU16(p + 4 + 2 * i, kTitleLine[i]);
  PutU32(p + 96, kHeaderSize);
  PutU32(p + 100, kMaxRecords);
  PutU32(p + kCountField, 0);
  PutU32(p + 108, kRecordArea);
  PutU32(p + kUsedField, 0);
  m_Map.clear();
}

// Count and used size live only in the image header, so whatever changes the records must write
// them back there.
std::uint32_t QMZ_DeviceLibraryFile::Count() const { return GetU32(m_pImage.get() + kCountField); }
std::uint32_t QMZ_DeviceLibraryFile::Used() const { return GetU32(m_pImage.get() + kUsedField); }
// The result is relative to the record area. `index` must be below Count(), as entries past it
// hold blanks instead of an offset.
std::uint32_t QMZ_DeviceLibraryFile::Offset(std::uint32_t index) const {
  return GetU32(m_pImage.get() + kOffsetTable + 4 * index);
}
int QMZ_DeviceLibraryFile::GetCount() const { return static_cast<int>(Count()); }
std::uint32_t QMZ_DeviceLibraryFile::FileSize() const { return kRecordBase + Used(); }

std::string QMZ_DeviceLibraryFile::PathOf(std::uint32_t index) const {
  const auto fields = RecordFields(m_pImage.get() + kRecordBase + Offset(index));
  return FromUnits(fields[kPath].Text());
}

// Appends the record, replacing one with the same key, so a replaced song moves to the last index.
// Returns 0 with the image unchanged if a text is too long or there is no room.
int QMZ_DeviceLibraryFile::AddRecord(const QMZ_DeviceSongRecord& record, std::string_view playerPath) {
  const std::string_view stored = WithoutDrive(playerPath.empty() ? std::string_view(record.strPath) : playerPath);
  if (Cp949Length(stored) > kMaxPath || Cp949Length(record.strTitle) > kMaxTitle ||
      Cp949Length(record.strArtist) > kMaxArtist || Cp949Length(record.strAlbum) > kMaxAlbum ||
      Cp949Length(record.strGenre) > kMaxGenre)
    return 0;
  const std::u16string texts[kFieldCount] = {ToUnits(stored), ToUnits(record.strArtist), ToUnits(record.strAlbum),
                                             ToUnits(record.strGenre), ToUnits(record.strTitle)};
  std::uint32_t size = kRecordHead;
  for (const auto& t : texts) size += FieldBytes(static_cast<std::uint32_t>(t.size()));

  // Room is judged as it will be once a record of the same path is gone, so
  // a refused record never costs the one it would have replaced.
  const std::string key = KeyOf(stored);
  const auto found = m_Map.find(key);
  const int existing = found == m_Map.end() ? -1 : found->second;
  std::uint32_t count = Count(), used = Used();
  if (existing >= 0) {
    const std::uint32_t e = static_cast<std::uint32_t>(existing);
    const std::uint32_t end = e + 1 < count ? Offset(e + 1) : used;
    // Only the local copies shrink here. They become the values that DeleteRecord will leave in
    // the header, and the write below relies on that match.
    used -= end - Offset(e);
    --count;
  }
  // With 10,000 records stored, a new path is refused, but a replacement still fits because its
  // old record is already taken off the count.
  if (count >= kMaxRecords || used + size > kRecordArea) return 0;
  // Has to run before the write: it slides later records down, which frees the space at `used`
  // where the new one goes.
  if (existing >= 0) DeleteRecord(existing);

  std::uint8_t* p = m_pImage.get();
  std::uint8_t* at = p + kRecordBase + used;
  at[0] = 0x01;
  at[1] = 0x00;
  // The size fits 16 bits. Each unit costs at least one byte of the limits above, so the texts
  // total at most 950 units, or 1,900 bytes plus counts and padding.
  PutU16(at + 2, static_cast<std::uint16_t>(size));
  at += kRecordHead;
  for (const auto& t : texts) at = PutField(at, t);
  PutU32(p + kOffsetTable + 4 * count, used);
  PutU32(p + kUsedField, used + size);
  PutU32(p + kCountField, count + 1);
  m_Map[key] = static_cast<int>(count);
  return 1;
}

int QMZ_DeviceLibraryFile::GetRecord(int index, QMZ_DeviceSongRecord* record) const {
  if (index < 0 || static_cast<std::uint32_t>(index) >= Count() || !record) return 0;
  const auto fields = RecordFields(m_pImage.get() + kRecordBase + Offset(static_cast<std::uint32_t>(index)));
  record->strPath = FromUnits(fields[kPath].Text());
  record->strArtist = FromUnits(fields[kArtist].Text());
  record->strAlbum = FromUnits(fields[kAlbum].Text());
  record->strGenre = FromUnits(fields[kGenre].Text());
  record->strTitle = FromUnits(fields[kTitle].Text());
  return 1;
}

// Returns -1 for an unknown path. An index found here can go stale with the next add, delete or
// load, since records are renumbered.
int QMZ_DeviceLibraryFile::FindRecord(std::string_view path) const {
  const auto it = m_Map.find(KeyOf(WithoutDrive(path)));
  return it == m_Map.end() ? -1 : it->second;
}

// Closes the gap so that the records stay back to back. With offsets 0, 40 and 100 and 160 bytes
// used, deleting index 1 removes 60 bytes: the third record moves to offset 40 as index 1, and 100
// bytes remain used.
int QMZ_DeviceLibraryFile::DeleteRecord(int index) {
  const std::uint32_t count = Count();
  if (index < 0 || static_cast<std::uint32_t>(index) >= count) return 0;
  const std::uint32_t i = static_cast<std::uint32_t>(index);
  // Read before the move below overwrites the record, because the path is still needed to find its
  // map entry.
  const std::string path = PathOf(i);
  std::uint8_t* p = m_pImage.get();
  const std::uint32_t used = Used();
  const std::uint32_t offset = Offset(i);
  const std::uint32_t size = (i + 1 < count ? Offset(i + 1) : used) - offset;
  if (i + 1 < count) {
    std::memmove(p + kRecordBase + offset, p + kRecordBase + offset + size, used - offset - size);
    // Goes upward so that each offset is read before the next round overwrites its entry.
    for (std::uint32_t j = i + 1; j < count; ++j) PutU32(p + kOffsetTable + 4 * (j - 1), Offset(j) - size);
  }
  PutU32(p + kUsedField, used - size);
  PutU32(p + kOffsetTable + 4 * (count - 1), kBlankEntry);
  PutU32(p + kCountField, count - 1);
  const auto it = m_Map.find(KeyOf(path));
  if (it != m_Map.end() && it->second == index) m_Map.erase(it);
  // The records behind the deleted one have moved down by one place, so their map entries follow.
  for (auto& entry : m_Map)
    if (entry.second > index) --entry.second;
  return 1;
}

// Takes each listed path as a record if one has that key, and otherwise as a folder. Doomed
// records are only marked at first, so the indexes in the map stay valid for the whole search.
void QMZ_DeviceLibraryFile::RemoveRecords(const std::vector<std::string>& paths) {
  const std::uint32_t count = Count();
  std::vector<bool> doomed(count, false);
  bool any = false;
  for (const auto& listed : paths) {
    const std::string key = KeyOf(WithoutDrive(listed));
    const auto it = m_Map.find(key);
    if (it != m_Map.end()) {
      doomed[static_cast<std::uint32_t>(it->second)] = any = true;
      continue;
    }
    // A folder: every record below it.
    const std::string prefix = key + "\\";
    // The trailing backslash keeps "\music" from matching "\music2\a.mp3". A bare drive such as
    // "C:" leaves an empty key, whose prefix matches every path that begins with a backslash.
    for (const auto& [path, index] : m_Map)
      if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0)
        doomed[static_cast<std::uint32_t>(index)] = any = true;
  }
  if (!any) return;
  // One pass: the kept records move down over the gaps, as deleting the
  // doomed ones one by one from the last would leave them.
  std::uint8_t* p = m_pImage.get();
  const std::uint32_t used = Used();
  std::vector<int> renumber(count, -1);
  std::uint32_t kept = 0, at = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Offsets are read from the table while it is being rewritten. This works because `kept` never
    // exceeds `i`, so the entries for `i + 1` and beyond are still the old ones.
    const std::uint32_t offset = Offset(i);
    const std::uint32_t size = (i + 1 < count ? Offset(i + 1) : used) - offset;
    if (doomed[i]) continue;
    if (at != offset) std::memmove(p + kRecordBase + at, p + kRecordBase + offset, size);
    PutU32(p + kOffsetTable + 4 * kept, at);
    // Maps old indexes to new ones: with index 1 of four doomed, the table becomes 0, -1, 1, 2.
    // The -1 left for a doomed record tells the last loop to erase its map entry.
    renumber[i] = static_cast<int>(kept++);
    at += size;
  }
  for (std::uint32_t i = kept; i < count; ++i) PutU32(p + kOffsetTable + 4 * i, kBlankEntry);
  PutU32(p + kUsedField, at);
  PutU32(p + kCountField, kept);
  for (auto it = m_Map.begin(); it != m_Map.end();) {
    const int to = renumber[static_cast<std::uint32_t>(it->second)];
    if (to < 0) {
      it = m_Map.erase(it);
    } else {
      it->second = to;
      ++it;
    }
  }
}

// Each step runs only if the one before succeeded, so the log shows the first failure. Only the
// header, the offset table and the used records are written, 40,256 bytes for an empty database.
int QMZ_DeviceLibraryFile::Save(const std::string& path) const {
  plat::AtomicFile file;
  plat::Status st = file.Open(path);
  if (st) st = file.Write(m_pImage.get(), FileSize());
  if (st) st = file.Commit();
  if (!st) {
    plat::Log(plat::LogLevel::Warn, "devdb", "cannot save the song database: " + st.error().message);
    return 0;
  }
  return 1;
}

// Reads straight into the live image. A file that cannot be opened leaves the current contents
// alone, but any later failure ends in Reset and an empty database.
int QMZ_DeviceLibraryFile::Load(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::uint8_t* p = m_pImage.get();
  // A file holds only the used part of the record area, so without this the records of an earlier
  // load would remain behind the new ones.
  std::memset(p + kRecordBase, kBlank, kRecordArea);
  std::size_t got = 0;
  bool failed = false;
  // A read may return less than asked, so it is repeated until the image is full or the file ends.
  while (got < kImageSize) {
    const ssize_t n = ::read(fd, p + got, kImageSize - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (failed || got < kRecordBase) {
    plat::LogF(plat::LogLevel::Warn, "devdb", "%s: %s", path.c_str(),
               failed ? "cannot be read" : "shorter than the header and offset table");
    Reset();
    return 0;
  }
  auto spans = CheckCompanion(p, p + kRecordBase, got - kRecordBase);
  if (!spans) {
    plat::LogF(plat::LogLevel::Warn, "devdb", "%s: %s", path.c_str(), spans.error().message.c_str());
    Reset();
    return 0;
  }
  m_Map.clear();
  for (std::uint32_t i = 0; i < spans->size(); ++i) {
    // The map holds one index for each key, so a second record with the same path, ASCII case
    // aside, makes the whole file unacceptable.
    if (!m_Map.emplace(KeyOf(PathOf(i)), static_cast<int>(i)).second) {
      plat::LogF(plat::LogLevel::Warn, "devdb", "%s: two records hold the path %s", path.c_str(), PathOf(i).c_str());
      Reset();
      return 0;
    }
  }
  return 1;
}

void QMZ_DeviceLibraryFile::CopyFrom(const QMZ_DeviceLibraryFile& other) {
  // memcpy must not be given overlapping ranges, which copying an object onto itself would do.
  if (&other == this) return;
  std::memcpy(m_pImage.get(), other.m_pImage.get(), kImageSize);
  m_Map = other.m_Map;
}

}  // namespace QMZ::Main
