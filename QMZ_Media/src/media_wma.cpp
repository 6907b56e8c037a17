// Windows Media audio and ASF items: codec list and header attributes.
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <new>

#include "QMZ_Media/QMZ_MediaKinds.h"
#include "QMZ_Media/QMZ_MediaString.h"
#include "asf_editor.h"
#include "plat/file.h"
#include "write_check.h"
#include "plat/path.h"
#include "plat/text.h"

namespace QMZ::Media {

namespace {

// These are the 16 bytes as they stand on disk, so IsCorrectAsfGUID can compare them with memcmp
// and no byte swapping.
constexpr BYTE kAsfHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                     0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

// Builds the number from the highest usable byte down, so v holds it little-endian. It reads the
// smaller of length and bytes: {0x34, 0x12} with length 2 and bytes 4 gives 0x1234. A length of 0
// gives 0 without touching v, and bytes past the wanted width are ignored.
std::uint64_t LeValue(const BYTE* v, DWORD length, int bytes) {
  std::uint64_t out = 0;
  for (int i = (static_cast<int>(length) < bytes ? static_cast<int>(length) : bytes) - 1; i >= 0; --i)
    out = (out << 8) | v[i];
  return out;
}

// A count that has no name here gives an empty string, so ReadTag leaves the channel text empty
// for it.
std::string ChannelText(WORD channels) {
  switch (channels) {
    case 1: return "mono";
    case 2: return "stereo";
    case 6: return "5.1 channel";
    case 8: return "7.1 channel";
    default: return std::string();
  }
}

// The inverse of LeValue: 258 in 2 bytes becomes 02 01. Higher bytes that do not fit are cut off,
// and bytes must not exceed 8, or the shift would pass the width of v.
std::vector<BYTE> LeBytes(std::uint64_t v, int bytes) {
  std::vector<BYTE> out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
  return out;
}

}  // namespace

QMZ_MediaWMA::QMZ_MediaWMA() { m_eMediaType = QMZ_MEDIATYPE_WMA; }

// The read is made here and not left to the base constructor, because while that one runs the
// object is not yet a QMZ_MediaWMA and an override of this class would not be reached.
QMZ_MediaWMA::QMZ_MediaWMA(const char* path, bool readNow) : QMZ_Media(path, readNow) {
  m_eFileType = GetFileType(m_strFilePath.c_str());
  m_eMediaType = QMZ_MEDIATYPE_WMA;
  if (readNow) Read();
}

QMZ_MediaWMA::~QMZ_MediaWMA() = default;

// The default title is set even when ReadTag fails, so an unreadable file still goes through
// SetDefaultTitle; only m_bValid and the result tell the two cases apart.
HRESULT QMZ_MediaWMA::Read() {
  HRESULT hr = ReadTag(m_strFilePath.c_str());
  if (m_strTitle.empty()) SetDefaultTitle();
  m_bValid = hr >= 0;
  return hr;
}

// Fills the fields in a fixed order: codec entries first, then the stream format for what they
// left open, then the attributes, and the real file size last. The first failure ends the read,
// and fields set before it keep their new values.
HRESULT QMZ_MediaWMA::ReadTag(const char* path) {
  AsfEditor editor;
  HRESULT hr = editor.Open(path);
  if (hr < 0) return hr;
  for (const AsfCodecEntry& e : editor.Codecs()) {
    const WMT_CODEC_INFO_TYPE type =
        e.type == 1 ? WMT_CODECINFO_VIDEO : (e.type == 2 ? WMT_CODECINFO_AUDIO : WMT_CODECINFO_UNKNOWN);
    hr = SetWMACodecInfo(e.name, e.description, type);
    if (hr < 0) return hr;
  }
  // The codec entry's description gives the sample rate and the channels
  // when the encoder wrote them there; others (ffmpeg's among them) leave it
  // empty, and the audio stream's own format says.
  if (const auto& audio = editor.AudioFormat()) {
    // Only a gap is filled: a rate already known from the codec entry stands. The upper limit
    // keeps the value inside a positive int.
    if (m_nSampleRate == 0 && audio->sample_rate <= 0x7FFFFFFFu) m_nSampleRate = static_cast<int>(audio->sample_rate);
    if (m_strChannel.empty()) m_strChannel = ChannelText(audio->channels);
  }
  // This loop must come before the file size is taken below, because a FileSize attribute also
  // writes m_ulFileSize and the later value wins.
  for (const AsfAttribute& a : editor.Attributes()) {
    hr = ReadWMAInfoParam(a.name, static_cast<WMT_ATTR_DATATYPE>(a.type), a.value.data(),
                          static_cast<DWORD>(a.value.size()));
    if (hr < 0) return hr;
  }
  // The header's own count goes stale when a tagger grows the header
  // without mending it: the file's size is what the file says.
  if (auto size = plat::FileSize(path)) m_ulFileSize = static_cast<unsigned long>(*size);
  return S_OK;
}

// Called by ReadTag once for each codec entry. With several audio entries the last one's name,
// rate and channels stand; an entry of unknown type changes nothing.
HRESULT QMZ_MediaWMA::SetWMACodecInfo(const std::u16string& name, const std::u16string& description,
                                      WMT_CODEC_INFO_TYPE type) {
  const std::string narrowName = plat::Utf16ToUtf8Lossy(name);
  if (type == WMT_CODECINFO_VIDEO) {
    m_strVideoCodec = narrowName;
  } else if (type == WMT_CODECINFO_AUDIO) {
    m_strAudioCodec = narrowName;
    StringSplitter pieces;
    pieces.Split(plat::Utf16ToUtf8Lossy(description).c_str(), ",", false);
    // The description gives the rate in kHz: a piece "44 kHz" is read as 44 and stored as 44000.
    // Text that does not start with a number gives 0, which lets ReadTag take the rate from the
    // stream format instead.
    m_nSampleRate = static_cast<int>(std::atol(TrimString(pieces.GetAt(1), " ").c_str()) * 1000);
    m_strChannel = TrimString(pieces.GetAt(2), " ");
  }
  return S_OK;
}

// Sends one attribute to the field it belongs to, with the conversion chosen by the type of that
// field. Names are compared exactly, including case.
HRESULT QMZ_MediaWMA::ReadWMAInfoParam(const std::u16string& name, WMT_ATTR_DATATYPE type, const BYTE* value,
                                       DWORD length) {
  struct TextField {
    const char16_t* name;
    std::string QMZ_MediaWMA::*field;
  };
  // The member pointers let one loop fill every plain text field. UpdateTag writes these same
  // names, so a field added here needs an item there too if edits to it are to be saved.
  static const TextField kTexts[] = {
      {u"Title", &QMZ_MediaWMA::m_strTitle},         {u"Author", &QMZ_MediaWMA::m_strArtist},
      {u"WM/AlbumTitle", &QMZ_MediaWMA::m_strAlbum}, {u"WM/Genre", &QMZ_MediaWMA::m_strGenre},
      {u"WM/Year", &QMZ_MediaWMA::m_strYear},        {u"Description", &QMZ_MediaWMA::m_strComment},
      {u"WM/Composer", &QMZ_MediaWMA::m_strComposer}, {u"Copyright", &QMZ_MediaWMA::m_strCopyright},
      {u"URL", &QMZ_MediaWMA::m_strURL},             {u"WM/EncodedBy", &QMZ_MediaWMA::m_strEncodedBy},
  };
  if (name == u"Duration") {
    ULONGLONG units = 0;
    HRESULT hr = ReadAttribItem(type, value, length, units);
    // Duration counts units of 100 nanoseconds, 10000000 to the second, and the fraction is
    // dropped: 1234567890 becomes 123 seconds.
    if (hr >= 0) m_nDuration = static_cast<int>(units / 10000000ull);
    return hr;
  }
  if (name == u"Bitrate") return ReadAttribItem(type, value, length, m_nBitRate);
  if (name == u"FileSize") {
    ULONGLONG size = 0;
    HRESULT hr = ReadAttribItem(type, value, length, size);
    if (hr >= 0) m_ulFileSize = static_cast<unsigned long>(size);
    return hr;
  }
  if (name == u"WM/TrackNumber") return ReadAttribItem(type, value, length, m_nTrackNumber);
  for (const auto& t : kTexts)
    if (name == t.name) return ReadAttribItem(type, value, length, this->*t.field);
  // An unknown name counts as success, because an error here would make ReadTag give up on the
  // attributes after it.
  return S_OK;
}

// Turns a value of any of the five handled types into text. A DWORD is shown as signed, so
// 0xFFFFFFFF becomes "-1", while QWORD and WORD are unsigned. For a type it does not handle, out
// keeps its old content.
HRESULT QMZ_MediaWMA::ReadAttribItem(WMT_ATTR_DATATYPE type, const BYTE* value, DWORD length, std::string& out) {
  if (!value) return E_INVALIDARG;
  switch (type) {
    case WMT_TYPE_DWORD: out = std::to_string(static_cast<std::int32_t>(LeValue(value, length, 4))); return S_OK;
    case WMT_TYPE_STRING: out = ByteToString(value, length); return S_OK;
    case WMT_TYPE_BOOL: out.assign(1, LeValue(value, length, 4) == 1 ? '1' : '0'); return S_OK;
    case WMT_TYPE_QWORD: out = std::to_string(LeValue(value, length, 8)); return S_OK;
    case WMT_TYPE_WORD: out = std::to_string(LeValue(value, length, 2)); return S_OK;
    default: return E_INVALIDARG;
  }
}

// Here a DWORD stays unsigned, unlike in the text overload. A string is read by atoll, which stops
// at the first character that is not part of the number and gives 0 when there is none at the
// start.
HRESULT QMZ_MediaWMA::ReadAttribItem(WMT_ATTR_DATATYPE type, const BYTE* value, DWORD length, ULONGLONG& out) {
  if (!value) return E_INVALIDARG;
  switch (type) {
    case WMT_TYPE_DWORD: out = LeValue(value, length, 4); return S_OK;
    case WMT_TYPE_STRING: out = static_cast<ULONGLONG>(std::atoll(ByteToString(value, length).c_str())); return S_OK;
    case WMT_TYPE_BOOL: out = LeValue(value, length, 4) == 1 ? 1 : 0; return S_OK;
    case WMT_TYPE_QWORD: out = LeValue(value, length, 8); return S_OK;
    case WMT_TYPE_WORD: out = LeValue(value, length, 2); return S_OK;
    default: return E_INVALIDARG;
  }
}

// Strings are parsed straight to int, so a track "5/12" gives 5. Other types go through the
// ULONGLONG overload and keep the low 32 bits: 0xFFFFFFFF becomes -1. On failure out is unchanged.
HRESULT QMZ_MediaWMA::ReadAttribItem(WMT_ATTR_DATATYPE type, const BYTE* value, DWORD length, int& out) {
  if (type == WMT_TYPE_STRING) {
    if (!value) return E_INVALIDARG;
    out = std::atoi(ByteToString(value, length).c_str());
    return S_OK;
  }
  ULONGLONG v = 0;
  HRESULT hr = ReadAttribItem(type, value, length, v);
  if (hr >= 0) out = static_cast<int>(static_cast<std::uint32_t>(v));
  return hr;
}

// Decodes UTF-16LE up to the first zero character or the end of the data; an odd last byte is
// ignored. If the conversion to UTF-8 fails, the result is empty, not partial.
std::string QMZ_MediaWMA::ByteToString(const BYTE* value, DWORD length) {
  if (!value) return std::string();
  std::u16string text;
  for (DWORD i = 0; i + 1 < length; i += 2) {
    const char16_t c = static_cast<char16_t>(value[i] | (value[i + 1] << 8));
    if (c == 0) break;
    // A byte order mark is dropped only at the very start; further on the same code unit is kept
    // as text.
    if (i == 0 && (c == 0xFEFF || c == 0xFFFE)) continue;
    text.push_back(c);
  }
  auto narrow = plat::Utf16ToUtf8(text);
  return narrow ? *narrow : std::string();
}

// Reads 16 bytes without knowing how many there are, so the caller must make sure of them first,
// as AsfHeaderSize does.
HRESULT QMZ_MediaWMA::IsCorrectAsfGUID(const BYTE* bytes) {
  if (!bytes) return E_FAIL;
  return std::memcmp(bytes, kAsfHeaderGuid, 16) == 0 ? S_OK : E_FAIL;
}

namespace {

// The size of the header object from the first 24 bytes of an ASF file.
bool AsfHeaderSize(const std::vector<std::uint8_t>& bytes, std::uint64_t* size) {
  // The 24 bytes are the 16 of the GUID and the 8 of the size behind it. The length test has to
  // come first, since it guards both reads.
  if (bytes.size() < 24 || QMZ_MediaWMA::IsCorrectAsfGUID(bytes.data()) < 0) return false;
  *size = LeValue(bytes.data() + 16, 8, 8);
  // The upper bound matters to the callers: AsfHeaderMerge uses the size as an offset into the
  // same buffer, and a larger one would run past its end.
  return *size >= 30 && *size <= bytes.size();
}

}  // namespace

// Without a target nothing is written, and the call only tells whether the source starts with a
// complete ASF header.
HRESULT QMZ_MediaWMA::AsfHeaderExtract(const char* source, const char* target) {
  if (!source) return E_FAIL;
  auto bytes = plat::ReadFileBytes(source);
  std::uint64_t size = 0;
  if (!bytes || !AsfHeaderSize(*bytes, &size)) return E_FAIL;
  if (!target) return S_OK;
  // Takes 104 bytes beyond the header, or as many as there are: a header of 5000 gives 5104 bytes
  // from a large file, but 5050 from a file of 5050 bytes.
  const size_t take = static_cast<size_t>(std::min<std::uint64_t>(size + 104, bytes->size()));
  if (auto st = plat::WriteFileAtomic(target, bytes->data(), take); !st) return ErrorHr(st.error());
  return S_OK;
}

// Joins the header object of one file to everything behind the header object of the other. Both
// inputs are in memory before the target is written. A header of 6000 put in place of one of 5000
// makes a file of 100000 bytes 1000 longer.
HRESULT QMZ_MediaWMA::AsfHeaderMerge(const char* dataFile, const char* headerFile, const char* target) {
  if (!dataFile || !headerFile || !target || !*dataFile || !*headerFile || !*target) return E_FAIL;
  auto header = plat::ReadFileBytes(headerFile);
  auto data = plat::ReadFileBytes(dataFile);
  std::uint64_t headerSize = 0, dataHeaderSize = 0;
  if (!header || !data || !AsfHeaderSize(*header, &headerSize) || !AsfHeaderSize(*data, &dataHeaderSize)) return E_FAIL;
  // Only the header object itself is copied, so the extra bytes that AsfHeaderExtract adds behind
  // it do not get into the result.
  std::vector<std::uint8_t> out(header->begin(), header->begin() + static_cast<long>(headerSize));
  out.insert(out.end(), data->begin() + static_cast<long>(dataHeaderSize), data->end());
  if (auto st = plat::WriteFileAtomic(target, out.data(), out.size()); !st) return ErrorHr(st.error());
  return S_OK;
}

std::string QMZ_MediaWMA::GetHeaderFilePath() {
  plat::SplitPathParts parts = plat::SplitPath(m_strFilePath);
  return parts.drive + parts.dir + parts.fname + ".header";
}

HRESULT QMZ_MediaWMA::Update() {
  if (!get_Editable()) return E_FAIL;
  return UpdateTag(m_strFilePath.c_str());
}

// Compares this item with a fresh read of the file, puts the differences into one editor and
// flushes once at the end. The fresh read also passes through SetDefaultTitle, so both titles
// being compared were filled by the same rules.
HRESULT QMZ_MediaWMA::UpdateTag(const char* path) {
  if (HRESULT writable = CheckWritable(path); writable < 0) return writable;
  AsfEditor editor;
  HRESULT hr = editor.Open(path);
  if (hr < 0) return hr;
  // Only what differs from the file as it is now is written; every other
  // attribute stays as the file holds it.
  QMZ_MediaWMA stored(path, true);

  // Sets one attribute from a text, converted to the type the file keeps it in.
  auto set = [&](const char16_t* name, WMT_ATTR_DATATYPE wanted, const std::string& text) -> HRESULT {
    // Starts as the type for a new attribute; an existing one supplies its own. ASF_E_NOTFOUND is
    // therefore a normal answer, and any other failure ends the update.
    WORD type = static_cast<WORD>(wanted);
    HRESULT found = editor.GetAttributeType(name, &type);
    if (found < 0 && found != ASF_E_NOTFOUND) return found;
    if (text.empty()) {
      // An emptied field takes its attribute away; a missing one adds nothing.
      if (found >= 0) editor.RemoveAttribute(name);
      return S_OK;
    }
    std::vector<BYTE> value;
    // Keeping the stored type means a year held as a DWORD stays one: "1999" is written as CF 07
    // 00 00. Text without a leading number becomes 0 in the numeric types.
    switch (type) {
      case WMT_TYPE_DWORD:
      case WMT_TYPE_BOOL: value = LeBytes(static_cast<std::uint32_t>(std::atoi(text.c_str())), 4); break;
      case WMT_TYPE_QWORD: value = LeBytes(static_cast<std::uint64_t>(std::atoll(text.c_str())), 8); break;
      case WMT_TYPE_WORD: value = LeBytes(static_cast<std::uint16_t>(std::atoi(text.c_str())), 2); break;
      case WMT_TYPE_STRING: {
        auto wide = plat::Utf8ToUtf16(text);
        if (!wide) return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
        // Each UTF-16 unit goes out low byte first, the order ByteToString reads, and two zero
        // bytes after the loop end the string.
        for (char16_t c : *wide) {
          value.push_back(static_cast<BYTE>(c));
          value.push_back(static_cast<BYTE>(c >> 8));
        }
        value.push_back(0);
        value.push_back(0);
        break;
      }
      default:
        return S_OK;  // a binary or GUID value is not made from text: it stays as it is
    }
    return editor.SetAttribute(name, type, value);
  };

  const std::string track = std::to_string(m_nTrackNumber);  // the whole number
  // A number below 1 is never written, so clearing the track in the item leaves the file's track
  // attributes as they are.
  const bool trackChanged = m_nTrackNumber >= 1 && m_nTrackNumber != stored.m_nTrackNumber;
  // The items point at the texts and do not copy them, so track has to be a named string that
  // lives as long as the table.
  struct Item {
    const char16_t* name;
    WMT_ATTR_DATATYPE type;
    const std::string* text;
    bool changed;
  } const items[] = {
      {u"Title", WMT_TYPE_STRING, &m_strTitle, m_strTitle != stored.m_strTitle},
      {u"Author", WMT_TYPE_STRING, &m_strArtist, m_strArtist != stored.m_strArtist},
      {u"WM/AlbumTitle", WMT_TYPE_STRING, &m_strAlbum, m_strAlbum != stored.m_strAlbum},
      {u"WM/Genre", WMT_TYPE_STRING, &m_strGenre, m_strGenre != stored.m_strGenre},
      {u"WM/Year", WMT_TYPE_STRING, &m_strYear, m_strYear != stored.m_strYear},
      {u"Description", WMT_TYPE_STRING, &m_strComment, m_strComment != stored.m_strComment},
      {u"WM/Composer", WMT_TYPE_STRING, &m_strComposer, m_strComposer != stored.m_strComposer},
      {u"WM/TrackNumber", WMT_TYPE_DWORD, &track, trackChanged},
      {u"WM/Track", WMT_TYPE_STRING, &track, trackChanged},
      {u"Copyright", WMT_TYPE_STRING, &m_strCopyright, m_strCopyright != stored.m_strCopyright},
      {u"URL", WMT_TYPE_STRING, &m_strURL, m_strURL != stored.m_strURL},
      {u"WM/EncodedBy", WMT_TYPE_STRING, &m_strEncodedBy, m_strEncodedBy != stored.m_strEncodedBy},
  };
  bool changed = false;
  for (const Item& item : items) {
    if (!item.changed) continue;
    hr = set(item.name, item.type, *item.text);
    if (hr < 0) return hr;  // nothing is written: the file keeps its old attributes
    changed = true;
  }
  // With no differences the file is not rewritten at all.
  return changed ? editor.Flush() : S_OK;
}

// Without reread the copy takes the fields as they are in memory, including edits not yet saved;
// with it the base class does the work. The caller owns the new object, and hr may be null.
QMZ_Media* QMZ_MediaWMA::get_Clone(bool reread, HRESULT* hr) {
  if (reread) return QMZ_Media::get_Clone(true, hr);
  if (hr) *hr = S_OK;
  return new (std::nothrow) QMZ_MediaWMA(*this);
}

}  // namespace QMZ::Media
