/*
 * Turns an ASF header into editable fields and writes it back. Open reads the header and hands it
 * to Parse, which keeps the raw bytes of each object in m_objects and also decodes the kinds it
 * knows into fields and record lists. Attributes and GetAttributeType read those fields;
 * SetAttribute and RemoveAttribute change them in memory and raise a dirty flag for the object
 * concerned. Flush rebuilds the flagged objects, takes the others from their raw bytes and copies
 * the rest of the file behind them. Open must succeed before the other calls mean anything, and
 * since Parse appends to its lists, an editor serves one Open.
 */
#include "asf_editor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "asf_types.h"
#include "plat/file.h"
#include "write_check.h"

namespace QMZ::Media {

namespace {

// The identifiers are held in the byte order of the file, so they are compared with memcmp and
// written out as they stand.
constexpr BYTE kHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr BYTE kFilePropertiesGuid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11, 0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr BYTE kContentGuid[16] = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr BYTE kExtendedGuid[16] = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11, 0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
constexpr BYTE kCodecListGuid[16] = {0x40, 0x52, 0xD1, 0x86, 0x1D, 0x31, 0xD0, 0x11, 0xA3, 0xA4, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6};
constexpr BYTE kExtensionGuid[16] = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11, 0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr BYTE kMetadataGuid[16] = {0xEA, 0xCB, 0xF8, 0xC5, 0xAF, 0x5B, 0x77, 0x48, 0x84, 0x67, 0xAA, 0x8C, 0x44, 0xFA, 0x4C, 0xCA};
constexpr BYTE kLibraryGuid[16] = {0x94, 0x1C, 0x23, 0x44, 0x98, 0x94, 0xD1, 0x49, 0xA1, 0x41, 0x1D, 0x13, 0x4E, 0x45, 0x70, 0x54};
constexpr BYTE kStreamPropertiesGuid[16] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11, 0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr BYTE kAudioMediaGuid[16] = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11, 0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
// The file's number for a BOOL, which is four bytes in the Extended Content
// Description object and two in the Metadata objects.
constexpr WORD kFileBool = 2;

// The index of a name here is also the index of its field in m_content, which follows the order of
// the fields in the file; the two must stay in step.
constexpr const char16_t* kContentNames[5] = {u"Title", u"Author", u"Copyright", u"Description", u"Rating"};
// Limits the memory that a size field in the file can make Open allocate: 256 MiB, or 268,435,456
// bytes.
constexpr std::uint64_t kMaxHeader = 256ull << 20;

// A bounded little-endian reader over a byte range.
class Cursor {
 public:
  // Keeps only the pointer, so the bytes must outlive the cursor.
  Cursor(const BYTE* p, size_t n) : p_(p), n_(n) {}
  bool ok() const { return ok_; }
  size_t left() const { return ok_ ? n_ - pos_ : 0; }
  size_t pos() const { return pos_; }
  // Builds the number from the highest byte down: the bytes 34 12 give 0x12, then 0x1234. A read
  // past the end gives 0 and makes ok() false from then on, so callers can read several fields in
  // a row and check once.
  std::uint64_t Le(int bytes) {
    if (!Need(static_cast<size_t>(bytes))) return 0;
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p_[pos_ + static_cast<size_t>(i)];
    pos_ += static_cast<size_t>(bytes);
    return v;
  }
  std::vector<BYTE> Bytes(size_t n) {
    // The length is checked before the vector is made, so a huge length from the file allocates
    // nothing.
    if (!Need(n)) return {};
    std::vector<BYTE> out(p_ + pos_, p_ + pos_ + n);
    pos_ += n;
    return out;
  }
  // UTF-16LE text of n bytes; ends at the first zero character.
  std::u16string Text(size_t n) {
    // All n bytes are consumed even when the text ends early at a zero character; the cursor then
    // stands on the next field.
    std::vector<BYTE> b = Bytes(n);
    std::u16string s;
    for (size_t i = 0; i + 1 < b.size(); i += 2) {
      char16_t c = static_cast<char16_t>(b[i] | (b[i + 1] << 8));
      if (c == 0) break;
      s.push_back(c);
    }
    return s;
  }
  void Skip(size_t n) { Need(n) ? void(pos_ += n) : void(); }

 private:
  bool Need(size_t n) {
    // Comparing with the bytes that remain, instead of adding n to pos_, cannot wrap around for a
    // huge n. pos_ never exceeds n_, so the subtraction is sound too.
    if (!ok_ || n > n_ - pos_) ok_ = false;
    return ok_;
  }
  const BYTE* p_;
  size_t n_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Writes the low bytes first, so 0x1234 in two bytes becomes 34 12. Higher bytes are dropped
// without notice; the caller must make sure that the value fits.
void PutLe(std::vector<BYTE>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

void PutText(std::vector<BYTE>& out, const std::u16string& s) {  // with its terminator
  for (char16_t c : s) PutLe(out, c, 2);
  PutLe(out, 0, 2);
}

// Counts the terminator that PutText writes: "Title" takes (5 + 1) * 2 = 12 bytes.
size_t TextBytes(const std::u16string& s) { return (s.size() + 1) * 2; }

std::vector<BYTE> TextValue(const std::u16string& s) {
  std::vector<BYTE> v;
  PutText(v, s);
  return v;
}

// Stops at the first zero character or at the end of the bytes, so it takes values with or without
// a terminator. Passing the result to TextValue gives a value with exactly one.
std::u16string ValueText(const std::vector<BYTE>& v) {
  Cursor c(v.data(), v.size());
  return c.Text(v.size());
}

// Wraps the content in an object with the given identifier.
std::vector<BYTE> MakeObject(const BYTE guid[16], const std::vector<BYTE>& content) {
  std::vector<BYTE> out(guid, guid + 16);
  // The size field counts the 16 bytes of the identifier and its own 8 as well: 10 bytes of
  // content give 34.
  PutLe(out, content.size() + 24, 8);
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

bool IsGuid(const BYTE* a, const BYTE* b) { return std::memcmp(a, b, 16) == 0; }

// Names compared without regard to the case of ASCII letters.
bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Splits a run of objects; false when one of them does not fit.
bool SplitObjects(const BYTE* p, size_t n, size_t count, std::vector<std::pair<size_t, size_t>>* spans) {
  // The spans are offsets from p with their sizes; a count of 0 sets no limit. With n = 100 and a
  // first object of 60 bytes, the second starts at 60 and may take at most 40. Fewer than 24 bytes
  // left over at the end also count as damage.
  size_t pos = 0;
  while (pos < n && (count == 0 || spans->size() < count)) {
    if (n - pos < 24) return false;
    std::uint64_t size = 0;
    for (int i = 7; i >= 0; --i) size = (size << 8) | p[pos + 16 + static_cast<size_t>(i)];
    // A size below 24 could not hold the object's own header, and a size of 0 would keep the loop
    // at the same place forever.
    if (size < 24 || size > n - pos) return false;
    spans->emplace_back(pos, static_cast<size_t>(size));
    pos += static_cast<size_t>(size);
  }
  return true;
}

}  // namespace

HRESULT AsfEditor::Open(const std::string& path) {
  m_path = path;
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) return plat::HResultFromErrno(errno);
  // The fixed start of the header: 16 bytes of identifier, 8 of size, 4 of object count and 2
  // reserved bytes.
  BYTE head[30];
  if (std::fread(head, 1, 30, f.get()) != 30 || !IsGuid(head, kHeaderGuid)) return NS_E_INVALID_INPUT_FORMAT;
  Cursor c(head + 16, 14);
  m_headerSize = c.Le(8);
  // The object count is read past and not used: Parse walks to the end of the header, and Flush
  // writes the count of what it puts out.
  c.Le(4);
  std::memcpy(m_headerReserved, head + 28, 2);
  auto fileSize = plat::FileSize(path);
  // Must come before the buffer is made: a size below 30 would make the copy of head overrun it
  // and header.size() - 30 wrap around.
  if (!fileSize || m_headerSize < 30 || m_headerSize > *fileSize || m_headerSize > kMaxHeader)
    return NS_E_INVALID_INPUT_FORMAT;
  std::vector<BYTE> header(static_cast<size_t>(m_headerSize));
  std::memcpy(header.data(), head, 30);
  if (std::fread(header.data() + 30, 1, header.size() - 30, f.get()) != header.size() - 30)
    return NS_E_INVALID_INPUT_FORMAT;
  return Parse(header) ? S_OK : NS_E_INVALID_INPUT_FORMAT;
}

bool AsfEditor::Parse(const std::vector<BYTE>& header) {
  std::vector<std::pair<size_t, size_t>> spans;
  // The objects start after the 30 fixed bytes, so each offset in spans counts from there.
  if (!SplitObjects(header.data() + 30, header.size() - 30, 0, &spans)) return false;
  for (const auto& [off, size] : spans) {
    Object object;
    const BYTE* p = header.data() + 30 + off;
    std::memcpy(object.guid, p, 16);
    object.raw.assign(p, p + size);
    Cursor c(p + 24, size - 24);
    if (IsGuid(p, kFilePropertiesGuid)) {
      // Counted from the start of the object, the file size lies at 24 + 16 = 40, where Flush
      // patches it, the play duration at 64, the preroll at 80 and the bit rate at 100.
      c.Skip(16);
      m_fileSize = c.Le(8);
      c.Skip(16);
      m_playDuration = c.Le(8);
      c.Skip(8);
      m_preroll = c.Le(8);
      c.Skip(12);
      m_maxBitrate = static_cast<DWORD>(c.Le(4));
      if (!c.ok()) return false;
      m_hasFileProperties = true;
    } else if (IsGuid(p, kContentGuid)) {
      // All five lengths stand before the first text, so they are collected before any field is
      // read.
      size_t lengths[5];
      for (auto& l : lengths) l = static_cast<size_t>(c.Le(2));
      for (int i = 0; i < 5; ++i) m_content[i] = c.Bytes(lengths[i]);
      if (!c.ok()) return false;
      m_hasContent = true;
    } else if (IsGuid(p, kExtendedGuid)) {
      const size_t count = static_cast<size_t>(c.Le(2));
      for (size_t i = 0; i < count && c.ok(); ++i) {
        Record r;
        // Each record is name length, name, type, value length, value. The reads must stay in this
        // order, because each length is taken from the cursor just before the bytes it measures.
        r.name = c.Text(static_cast<size_t>(c.Le(2)));
        r.type = static_cast<WORD>(c.Le(2));
        r.value = c.Bytes(static_cast<size_t>(c.Le(2)));
        if (c.ok()) m_extended.push_back(std::move(r));
      }
      if (!c.ok()) return false;
      m_hasExtended = true;
    } else if (IsGuid(p, kCodecListGuid)) {
      c.Skip(16);
      const std::uint64_t count = c.Le(4);
      for (std::uint64_t i = 0; i < count && c.ok(); ++i) {
        AsfCodecEntry e;
        e.type = static_cast<WORD>(c.Le(2));
        // Name and description lengths count characters, so a 5 means 10 bytes; the length of the
        // block skipped after them counts bytes.
        e.name = c.Text(static_cast<size_t>(c.Le(2)) * 2);
        e.description = c.Text(static_cast<size_t>(c.Le(2)) * 2);
        c.Skip(static_cast<size_t>(c.Le(2)));
        if (c.ok()) m_codecs.push_back(std::move(e));
      }
      if (!c.ok()) return false;
    } else if (IsGuid(p, kStreamPropertiesGuid)) {
      // Answers nothing: a stream whose format cannot be read leaves m_audio empty and does not
      // make the file invalid.
      ParseStreamProperties(p + 24, size - 24);
    } else if (IsGuid(p, kExtensionGuid)) {
      // Taken before the push_back below, so it is the index this object is about to get. The
      // extension must also be parsed before object is moved away.
      m_extensionIndex = static_cast<int>(m_objects.size());
      if (!ParseHeaderExtension(object)) return false;
    }
    // Objects of unknown kinds are kept too, in file order, so that Flush can write them back in
    // their places.
    m_objects.push_back(std::move(object));
  }
  return true;
}

void AsfEditor::ParseStreamProperties(const BYTE* content, size_t size) {
  // The first audio format found stays. 54 is the fixed part of the content: 40 bytes up to the
  // type-specific length, 4 for that length and the 10 skipped below.
  if (m_audio || size < 54 || !IsGuid(content, kAudioMediaGuid)) return;
  Cursor c(content + 40, size - 40);
  const size_t typeSpecific = static_cast<size_t>(c.Le(4));
  c.Skip(4 + 2 + 4);  // error correction length, flags, reserved
  // 16 bytes are what the reads below consume: 2 + 2 + 4 + 4 + 2 + 2.
  if (!c.ok() || typeSpecific < 16 || typeSpecific > c.left()) return;
  AsfAudioFormat format;
  format.format_tag = static_cast<WORD>(c.Le(2));
  format.channels = static_cast<WORD>(c.Le(2));
  format.sample_rate = static_cast<DWORD>(c.Le(4));
  format.bytes_per_second = static_cast<DWORD>(c.Le(4));
  c.Skip(2);  // block alignment
  format.bits_per_sample = static_cast<WORD>(c.Le(2));
  if (c.ok()) m_audio = format;
}

bool AsfEditor::ParseHeaderExtension(const Object& object) {
  Cursor c(object.raw.data() + 24, object.raw.size() - 24);
  m_extensionReserved = c.Bytes(18);
  const std::uint64_t dataSize = c.Le(4);
  // Guards the raw pointer below, which has no bounds of its own. The data starts after 18
  // reserved bytes and a 4-byte size, hence the 22.
  if (!c.ok() || dataSize > c.left()) return false;
  const BYTE* data = object.raw.data() + 24 + 22;
  std::vector<std::pair<size_t, size_t>> spans;
  if (!SplitObjects(data, static_cast<size_t>(dataSize), 0, &spans)) return false;
  for (const auto& [off, size] : spans) {
    Object child;
    const BYTE* p = data + off;
    std::memcpy(child.guid, p, 16);
    child.raw.assign(p, p + size);
    const bool library = IsGuid(p, kLibraryGuid);
    if (library || IsGuid(p, kMetadataGuid)) {
      Cursor r(p + 24, size - 24);
      const size_t count = static_cast<size_t>(r.Le(2));
      auto& records = library ? m_library : m_metadata;
      for (size_t i = 0; i < count && r.ok(); ++i) {
        Record rec;
        rec.language = static_cast<WORD>(r.Le(2));
        rec.stream = static_cast<WORD>(r.Le(2));
        // Unlike in the Extended Content Description object, both lengths and the type stand
        // before the name, and the value length has four bytes.
        const size_t nameLen = static_cast<size_t>(r.Le(2));
        rec.type = static_cast<WORD>(r.Le(2));
        const size_t valueLen = static_cast<size_t>(r.Le(4));
        rec.name = r.Text(nameLen);
        rec.value = r.Bytes(valueLen);
        if (r.ok()) records.push_back(std::move(rec));
      }
      if (!r.ok()) return false;
    }
    m_extensionObjects.push_back(std::move(child));
  }
  return true;
}

std::vector<AsfAttribute> AsfEditor::Attributes() const {
  std::vector<AsfAttribute> out;
  auto add = [&](std::u16string name, WORD type, std::vector<BYTE> value) {
    out.push_back(AsfAttribute{std::move(name), type, std::move(value)});
  };
  if (m_hasFileProperties) {
    // The play duration includes the preroll, which is taken off: 50,000,000 units with a preroll
    // of 3,000 ms leave 20,000,000, or 2 seconds. A preroll that is longer gives 0 instead of
    // wrapping around.
    const std::uint64_t preroll = m_preroll * 10000;  // milliseconds to 100-ns units
    std::vector<BYTE> v;
    PutLe(v, m_playDuration > preroll ? m_playDuration - preroll : 0, 8);
    add(u"Duration", 4, v);
    v.clear();
    PutLe(v, m_maxBitrate, 4);
    add(u"Bitrate", 0, v);
    v.clear();
    PutLe(v, m_fileSize, 8);
    add(u"FileSize", 4, v);
  }
  // Once the object exists, all five names are listed, an empty field as a lone terminator.
  if (m_hasContent)
    for (int i = 0; i < 5; ++i) add(kContentNames[i], 1, TextValue(ValueText(m_content[i])));
  for (const Record& r : m_extended) add(r.name, AsfTypeFromFile(r.type), r.value);
  for (const Record& r : m_metadata)
    if (r.stream == 0) add(r.name, AsfTypeFromFile(r.type), r.value);
  for (const Record& r : m_library)
    if (r.stream == 0) add(r.name, AsfTypeFromFile(r.type), r.value);
  return out;
}

// Names must match exactly here, case included, unlike in SetAttribute. type is left untouched
// when nothing matches.
HRESULT AsfEditor::GetAttributeType(const std::u16string& name, WORD* type) const {
  for (const AsfAttribute& a : Attributes()) {
    if (a.name == name) {
      *type = a.type;
      return S_OK;
    }
  }
  return ASF_E_NOTFOUND;
}

bool AsfEditor::IsCopy(const Record& r, const std::u16string& name, bool fileRecord) {
  // Records of the Extended Content Description object carry no language or stream, so for them
  // the name alone decides.
  return (!fileRecord || (r.stream == 0 && r.language == 0)) && SameName(r.name, name);
}

HRESULT AsfEditor::SetAttribute(const std::u16string& name, WORD type, const std::vector<BYTE>& value) {
  // Every copy of the attribute gets the value (a copy stored with another
  // type goes), so that every reader sees it; nothing changes when one of
  // them cannot hold it.
  std::vector<BYTE> text;
  // This pass only checks and prepares, so that a refusal leaves the fields unchanged. The length
  // field has two bytes and the terminator counts: 32,766 characters take 65,534 bytes and fit,
  // 32,767 take 65,536 and do not.
  for (int i = 0; i < 5; ++i) {
    if (SameName(name, kContentNames[i])) {
      const std::u16string t = ValueText(value);
      if (TextBytes(t) > 0xFFFF) return E_INVALIDARG;
      text = TextValue(t);
    }
  }
  // A new record goes into the Extended Content Description object, whose name and value lengths
  // have two bytes. The same limit holds for values that end up in the Metadata objects.
  if (value.size() > 0xFFFF || TextBytes(name) > 0xFFFF) return E_INVALIDARG;
  bool found = false;
  for (int i = 0; i < 5; ++i) {
    if (SameName(name, kContentNames[i])) {
      m_content[i] = text;
      // A match here counts as found, so no second copy is added to m_extended. When the file has
      // no Content Description object, Flush appends one.
      m_hasContent = m_dirtyContent = found = true;
    }
  }
  auto update = [&](std::vector<Record>& records, bool& dirty, bool fileRecords) {
    for (auto it = records.begin(); it != records.end();) {
      if (!IsCopy(*it, name, fileRecords)) {
        ++it;
        continue;
      }
      dirty = true;
      // The type is compared in the attribute interface's numbers, as the record holds the file's.
      // If all copies go this way, found stays false and the attribute is added anew below.
      if (AsfTypeFromFile(it->type) != type) {
        it = records.erase(it);
        continue;
      }
      it->value = value;
      // A BOOL is two bytes in the Metadata objects, four elsewhere.
      if (fileRecords && it->type == kFileBool) it->value.resize(2);
      found = true;
      ++it;
    }
  };
  update(m_extended, m_dirtyExtended, false);
  update(m_metadata, m_dirtyMetadata, true);
  update(m_library, m_dirtyLibrary, true);
  if (!found) {
    m_extended.push_back(Record{0, 0, name, AsfTypeToFile(type), value});
    m_hasExtended = m_dirtyExtended = true;
  }
  return S_OK;
}

void AsfEditor::RemoveAttribute(const std::u16string& name) {
  for (int i = 0; i < 5; ++i) {
    // A field that is already empty raises no flag, so the object keeps its raw bytes in Flush.
    if (SameName(name, kContentNames[i]) && !m_content[i].empty()) {
      m_content[i].clear();
      m_dirtyContent = true;
    }
  }
  auto drop = [&](std::vector<Record>& records, bool& dirty, bool fileRecords) {
    const size_t before = records.size();
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&](const Record& r) { return IsCopy(r, name, fileRecords); }),
                  records.end());
    // Only a real removal raises the flag; an absent name leaves the list unmarked.
    if (records.size() != before) dirty = true;
  };
  drop(m_extended, m_dirtyExtended, false);
  drop(m_metadata, m_dirtyMetadata, true);
  drop(m_library, m_dirtyLibrary, true);
}

std::vector<BYTE> AsfEditor::BuildContentDescription() const {
  std::vector<BYTE> content;
  // Lengths count bytes as stored, and a removed field is written with length 0. They fit in two
  // bytes because Parse read them from such fields and SetAttribute checks new text.
  for (const auto& field : m_content) PutLe(content, field.size(), 2);
  for (const auto& field : m_content) content.insert(content.end(), field.begin(), field.end());
  return MakeObject(kContentGuid, content);
}

std::vector<BYTE> AsfEditor::BuildExtendedContent() const {
  std::vector<BYTE> content;
  PutLe(content, m_extended.size(), 2);
  for (const Record& r : m_extended) {
    // The name length includes the terminator that PutText adds on the next line; both must change
    // together.
    PutLe(content, TextBytes(r.name), 2);
    PutText(content, r.name);
    PutLe(content, r.type, 2);
    PutLe(content, r.value.size(), 2);
    content.insert(content.end(), r.value.begin(), r.value.end());
  }
  return MakeObject(kExtendedGuid, content);
}

std::vector<BYTE> AsfEditor::BuildMetadata(const BYTE guid[16], const std::vector<Record>& records, bool) const {
  std::vector<BYTE> content;
  PutLe(content, records.size(), 2);
  for (const Record& r : records) {
    PutLe(content, r.language, 2);
    PutLe(content, r.stream, 2);
    PutLe(content, TextBytes(r.name), 2);
    PutLe(content, r.type, 2);
    PutLe(content, r.value.size(), 4);
    PutText(content, r.name);
    content.insert(content.end(), r.value.begin(), r.value.end());
  }
  return MakeObject(guid, content);
}

std::vector<BYTE> AsfEditor::BuildHeaderExtension() const {
  std::vector<BYTE> data;
  // Edited lists replace their object in place. Nothing needs appending, because SetAttribute only
  // alters or erases records in these two lists and puts new ones in m_extended.
  for (const Object& child : m_extensionObjects) {
    if (m_dirtyMetadata && IsGuid(child.guid, kMetadataGuid)) {
      auto built = BuildMetadata(kMetadataGuid, m_metadata, false);
      data.insert(data.end(), built.begin(), built.end());
    } else if (m_dirtyLibrary && IsGuid(child.guid, kLibraryGuid)) {
      auto built = BuildMetadata(kLibraryGuid, m_library, true);
      data.insert(data.end(), built.begin(), built.end());
    } else {
      data.insert(data.end(), child.raw.begin(), child.raw.end());
    }
  }
  std::vector<BYTE> content = m_extensionReserved;
  // The size covers only the inner objects, without the 18 reserved bytes and the field itself, as
  // ParseHeaderExtension reads it.
  PutLe(content, data.size(), 4);
  content.insert(content.end(), data.begin(), data.end());
  return MakeObject(kExtensionGuid, content);
}

HRESULT AsfEditor::Flush() {
  std::vector<std::vector<BYTE>> objects;
  bool wroteContent = false, wroteExtended = false;
  int filePropertiesIndex = -1;
  for (size_t i = 0; i < m_objects.size(); ++i) {
    const Object& o = m_objects[i];
    if (m_dirtyContent && IsGuid(o.guid, kContentGuid)) {
      objects.push_back(BuildContentDescription());
      wroteContent = true;
    } else if (m_dirtyExtended && IsGuid(o.guid, kExtendedGuid)) {
      objects.push_back(BuildExtendedContent());
      wroteExtended = true;
    } else if ((m_dirtyMetadata || m_dirtyLibrary) && static_cast<int>(i) == m_extensionIndex) {
      objects.push_back(BuildHeaderExtension());
    } else {
      if (IsGuid(o.guid, kFilePropertiesGuid)) filePropertiesIndex = static_cast<int>(objects.size());
      objects.push_back(o.raw);
    }
  }
  // A flagged object that the file did not have yet goes to the end of the header.
  if (m_dirtyContent && !wroteContent) objects.push_back(BuildContentDescription());
  if (m_dirtyExtended && !wroteExtended) objects.push_back(BuildExtendedContent());

  std::vector<BYTE> header(kHeaderGuid, kHeaderGuid + 16);
  // The header's size includes its own 30 fixed bytes: two objects of 104 and 46 bytes give 180.
  size_t total = 30;
  for (const auto& o : objects) total += o.size();
  PutLe(header, total, 8);
  PutLe(header, objects.size(), 4);
  header.push_back(m_headerReserved[0]);
  header.push_back(m_headerReserved[1]);
  auto oldSize = plat::FileSize(m_path);
  if (!oldSize || *oldSize < m_headerSize) return E_FAIL;
  // Everything after the old header keeps its length. A file of 1,000,000 bytes whose header grows
  // from 5,000 to 5,200 becomes 1,000,200.
  const std::uint64_t newFileSize = total + (*oldSize - m_headerSize);
  if (filePropertiesIndex >= 0 && objects[static_cast<size_t>(filePropertiesIndex)].size() >= 48) {
    auto& fp = objects[static_cast<size_t>(filePropertiesIndex)];
    // Writes the new file size into the output copy; this has to happen before the objects are
    // joined to the header below. The size check above makes sure that bytes 40 to 47 exist.
    for (int i = 0; i < 8; ++i) fp[40 + static_cast<size_t>(i)] = static_cast<BYTE>(newFileSize >> (8 * i));
  }
  for (const auto& o : objects) header.insert(header.end(), o.begin(), o.end());

  std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(m_path.c_str(), "rb"), std::fclose);
  if (!in) return plat::HResultFromErrno(errno);
  // m_headerSize is the size of the old header, so copying begins at the first byte behind it,
  // however long the new one is.
  if (fseeko(in.get(), static_cast<off_t>(m_headerSize), SEEK_SET) != 0) return plat::HResultFromErrno(errno);
  plat::AtomicFile out;
  if (auto st = out.Open(m_path); !st) return ErrorHr(st.error());
  if (auto st = out.Write(header.data(), header.size()); !st) return ErrorHr(st.error());
  std::vector<BYTE> buffer(1 << 20);
  for (;;) {
    size_t got = std::fread(buffer.data(), 1, buffer.size(), in.get());
    if (got > 0) {
      if (auto st = out.Write(buffer.data(), got); !st) return ErrorHr(st.error());
    }
    // A short read means the end or an error. When the rest is an exact multiple of the buffer
    // size, one more pass reads 0 bytes and ends the loop.
    if (got < buffer.size()) break;
  }
  // Must stand before Commit: otherwise a read error would pass for the end of the file and a
  // cut-off copy would take its place.
  if (std::ferror(in.get())) return E_FAIL;
  in.reset();
  if (auto st = out.Commit(); !st) return ErrorHr(st.error());
  // Lets Attributes answer the new "FileSize" without another Open.
  m_fileSize = newFileSize;
  return S_OK;
}

}  // namespace QMZ::Media
