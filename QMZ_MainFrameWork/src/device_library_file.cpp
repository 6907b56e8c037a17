// The companion song database image (see QMZ_DeviceLibraryFile.h).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>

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
constexpr std::uint32_t kTitleUnits = 38;
static_assert(sizeof(kTitleLine) / 2 - 1 == kTitleUnits);

std::string_view WithoutDrive(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  return path;
}

unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Fold(static_cast<unsigned char>(s[i])) != Fold(static_cast<unsigned char>(prefix[i]))) return false;
  return true;
}

// The key a path is found under: the text as it comes back from the file.
std::string KeyOf(std::string_view path) {
  for (char c : path)
    if (static_cast<unsigned char>(c) >= 0x80) return FromUnits(ToUnits(path));
  return std::string(path);
}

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

bool QMZ_DeviceLibraryFile::NoCaseLess::operator()(std::string_view a, std::string_view b) const {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = Fold(static_cast<unsigned char>(a[i]));
    const unsigned char y = Fold(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

QMZ_DeviceLibraryFile::QMZ_DeviceLibraryFile() : m_pImage(new std::uint8_t[kImageSize]) { Reset(); }

QMZ_DeviceLibraryFile::~QMZ_DeviceLibraryFile() = default;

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

std::uint32_t QMZ_DeviceLibraryFile::Count() const { return GetU32(m_pImage.get() + kCountField); }
std::uint32_t QMZ_DeviceLibraryFile::Used() const { return GetU32(m_pImage.get() + kUsedField); }
std::uint32_t QMZ_DeviceLibraryFile::Offset(std::uint32_t index) const {
  return GetU32(m_pImage.get() + kOffsetTable + 4 * index);
}
int QMZ_DeviceLibraryFile::GetCount() const { return static_cast<int>(Count()); }
std::uint32_t QMZ_DeviceLibraryFile::FileSize() const { return kRecordBase + Used(); }

std::string QMZ_DeviceLibraryFile::PathOf(std::uint32_t index) const {
  const auto fields = RecordFields(m_pImage.get() + kRecordBase + Offset(index));
  return FromUnits(fields[kPath].Text());
}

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
  const int existing = FindRecord(key);
  std::uint32_t count = Count(), used = Used();
  if (existing >= 0) {
    const std::uint32_t e = static_cast<std::uint32_t>(existing);
    const std::uint32_t end = e + 1 < count ? Offset(e + 1) : used;
    used -= end - Offset(e);
    --count;
  }
  if (count >= kMaxRecords || used + size > kRecordArea) return 0;
  if (existing >= 0) DeleteRecord(existing);

  std::uint8_t* p = m_pImage.get();
  std::uint8_t* at = p + kRecordBase + used;
  at[0] = 0x01;
  at[1] = 0x00;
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

int QMZ_DeviceLibraryFile::FindRecord(std::string_view path) const {
  const auto it = m_Map.find(WithoutDrive(path));
  return it == m_Map.end() ? -1 : it->second;
}

int QMZ_DeviceLibraryFile::DeleteRecord(int index) {
  const std::uint32_t count = Count();
  if (index < 0 || static_cast<std::uint32_t>(index) >= count) return 0;
  const std::uint32_t i = static_cast<std::uint32_t>(index);
  const std::string path = PathOf(i);
  std::uint8_t* p = m_pImage.get();
  const std::uint32_t used = Used();
  const std::uint32_t offset = Offset(i);
  const std::uint32_t size = (i + 1 < count ? Offset(i + 1) : used) - offset;
  if (i + 1 < count) {
    std::memmove(p + kRecordBase + offset, p + kRecordBase + offset + size, used - offset - size);
    for (std::uint32_t j = i + 1; j < count; ++j) PutU32(p + kOffsetTable + 4 * (j - 1), Offset(j) - size);
  }
  PutU32(p + kUsedField, used - size);
  PutU32(p + kOffsetTable + 4 * (count - 1), kBlankEntry);
  PutU32(p + kCountField, count - 1);
  const auto it = m_Map.find(path);
  if (it != m_Map.end() && it->second == index) m_Map.erase(it);
  for (auto& entry : m_Map)
    if (entry.second > index) --entry.second;
  return 1;
}

void QMZ_DeviceLibraryFile::RemoveRecords(const std::vector<std::string>& paths) {
  std::set<int, std::greater<int>> doomed;
  for (const auto& listed : paths) {
    const std::string_view path = WithoutDrive(listed);
    const auto it = m_Map.find(path);
    if (it != m_Map.end()) {
      doomed.insert(it->second);
      continue;
    }
    const std::string prefix = std::string(path) + "\\";
    for (auto f = m_Map.lower_bound(prefix); f != m_Map.end() && StartsWithNoCase(f->first, prefix); ++f)
      doomed.insert(f->second);
  }
  for (int index : doomed) DeleteRecord(index);
}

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

int QMZ_DeviceLibraryFile::Load(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::uint8_t* p = m_pImage.get();
  std::memset(p + kRecordBase, kBlank, kRecordArea);
  std::size_t got = 0;
  bool failed = false;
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
    if (!m_Map.emplace(PathOf(i), static_cast<int>(i)).second) {
      plat::LogF(plat::LogLevel::Warn, "devdb", "%s: two records hold the path %s", path.c_str(), PathOf(i).c_str());
      Reset();
      return 0;
    }
  }
  return 1;
}

void QMZ_DeviceLibraryFile::CopyFrom(const QMZ_DeviceLibraryFile& other) {
  if (&other == this) return;
  std::memcpy(m_pImage.get(), other.m_pImage.get(), kImageSize);
  m_Map = other.m_Map;
}

}  // namespace QMZ::Main
