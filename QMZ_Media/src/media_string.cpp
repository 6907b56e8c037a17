/*
 * Sorts paths into file and stream kinds by their text alone, and trims, counts, replaces, splits,
 * formats and converts strings. The path functions start from LowerTrimmed, so letter case and
 * outer blanks do not affect the result. The converters hand back a zero-terminated new[] buffer
 * that the caller releases with delete[], or a null pointer when the text does not convert.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "QMZ_Media/QMZ_MediaString.h"
#include "plat/text.h"

namespace QMZ::Media {

namespace {

// Only ASCII letters are folded, so the bytes of multi-byte UTF-8 characters pass through
// unchanged whatever the locale.
std::string LowerTrimmed(const char* path) {
  std::string s = path ? path : "";
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return TrimString(std::move(s), " \t");
}

struct ExtensionEntry {
  const char* ext;
  QMZ_FILETYPE type;
};

// Matched in this order; the first exact match wins.
constexpr ExtensionEntry kExtensions[] = {
    {"mp3", QMZ_FILETYPE_MP3}, {"mp2", QMZ_FILETYPE_MP2}, {"mp1", QMZ_FILETYPE_MP1},
    {"ogg", QMZ_FILETYPE_OGG}, {"wav", QMZ_FILETYPE_WAV}, {"mod", QMZ_FILETYPE_MOD},
    {"mo3", QMZ_FILETYPE_MO3}, {"wma", QMZ_FILETYPE_WMA}, {"asf", QMZ_FILETYPE_ASF},
    {"m3u", QMZ_FILETYPE_M3U}, {"pls", QMZ_FILETYPE_PLS}, {"asp", QMZ_FILETYPE_ASP},
    {"cda", QMZ_FILETYPE_CDA}, {"qvx", QMZ_FILETYPE_QVX}, {"avi", QMZ_FILETYPE_MPF},
    {"mpg", QMZ_FILETYPE_MPF}, {"wmv", QMZ_FILETYPE_MPF}, {"mpeg", QMZ_FILETYPE_MPF},
    {"jpg", QMZ_FILETYPE_SPF}, {"jpeg", QMZ_FILETYPE_SPF}, {"bmp", QMZ_FILETYPE_SPF},
    {"gif", QMZ_FILETYPE_SPF}, {"tif", QMZ_FILETYPE_SPF},
};

HRESULT LastTextError() { return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION); }

}  // namespace

// "Song.MP3 " gives "mp3". A text without any "." comes back whole, so a bare "mp3" also gives
// "mp3" and GetFileType accepts a plain extension.
std::string GetFileExtension(const char* path) {
  std::string s = LowerTrimmed(path);
  size_t dot = s.rfind('.');
  if (dot == std::string::npos) return s;
  std::string ext = s.substr(dot + 1);
  // A "." in a folder name: the file itself has no extension, so the path
  // is treated as one without any "." (its whole text, which names no kind).
  if (ext.find_first_of("\\/") != std::string::npos) return s;
  return ext;
}

// Gives an empty string when the path has no separator; "Music/Song.ogg" gives "song.ogg".
std::string GetLowerFileName(const char* path) {
  std::string s = LowerTrimmed(path);
  for (char& c : s)
    if (c == '/') c = '\\';
  size_t sep = s.rfind('\\');
  if (sep == std::string::npos) return std::string();
  return s.substr(sep + 1);
}

QMZ_FILETYPE QMZ_Media::GetFileType(const char* name) {
  if (!name) return QMZ_FILETYPE_UNKNOWN;
  std::string ext = GetFileExtension(name);
  for (const auto& e : kExtensions)
    if (ext == e.ext) return e.type;
  return QMZ_FILETYPE_UNKNOWN;
}

// 1 is an http address with a known extension other than pls, 4 any other http address, 2 mms or
// rtsp, and 0 everything else. An ending of "a.mp3" gives 1, but "a.mp3?id=7" gives 4, because the
// extension is then "mp3?id=7".
int GetStreamKind(const char* path) {
  if (!path) return 0;
  QMZ_FILETYPE type = QMZ_Media::GetFileType(path);
  std::string s = LowerTrimmed(path);
  if (s.find("http://") != std::string::npos)
    return (type != QMZ_FILETYPE_UNKNOWN && type != QMZ_FILETYPE_PLS) ? 1 : 4;
  if (s.find("mms://") != std::string::npos || s.find("rtsp://") != std::string::npos) return 2;
  return 0;
}

std::string TrimString(std::string text, const char* chars) {
  if (!chars) return text;
  size_t first = text.find_first_not_of(chars);
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(chars);
  return text.substr(first, last - first + 1);
}

// Overlapping matches count, as the search resumes one character after each hit: "aa" is found
// twice in "aaa".
int CountString(const std::string& text, const char* pattern) {
  if (!pattern || !*pattern) return 0;
  int n = 0;
  for (size_t pos = text.find(pattern); pos != std::string::npos; pos = text.find(pattern, pos + 1)) ++n;
  return n;
}

// Matches do not overlap and inserted text is not searched again, so a replacement may contain the
// pattern. Replacing "aa" with "b" in "aaa" gives "ba".
std::string ReplaceString(std::string text, const char* from, const char* to) {
  if (!from || !*from) return text;
  const std::string with = to ? to : "";
  const size_t flen = std::strlen(from);
  std::string out;
  size_t pos = 0;
  for (size_t hit = text.find(from); hit != std::string::npos; hit = text.find(from, pos)) {
    out.append(text, pos, hit - pos);
    out += with;
    pos = hit + flen;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

std::string FormatString(const char* format, ...) {
  if (!format) return std::string();
  char buffer[2048];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, ap);
  va_end(ap);
  // A negative count is a formatting error. A longer result is no error: it is cut to the 2047
  // bytes that fit before the terminator.
  if (n < 0) return std::string();
  return std::string(buffer);
}

// An empty text counts as digits; a sign or a blank does not.
bool IsDigitString(std::string text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

HRESULT AnsiToWide(const char* text, char16_t** out) {
  if (!text || !out) return E_INVALIDARG;
  *out = nullptr;
  auto wide = plat::Utf8ToUtf16(text);
  if (!wide) return LastTextError();
  char16_t* buf = new char16_t[wide->size() + 1];
  std::memcpy(buf, wide->data(), wide->size() * sizeof(char16_t));
  buf[wide->size()] = 0;
  *out = buf;
  return S_OK;
}

HRESULT WideToAnsi(const char16_t* text, char** out) {
  if (!text || !out) return E_INVALIDARG;
  *out = nullptr;
  auto narrow = plat::Utf16ToUtf8(std::u16string_view(text));
  if (!narrow) return LastTextError();
  char* buf = new char[narrow->size() + 1];
  // One byte beyond size() is copied to bring the terminator along.
  std::memcpy(buf, narrow->data(), narrow->size() + 1);
  *out = buf;
  return S_OK;
}

// The system code page is UTF-8, so both directions validate and copy.
static HRESULT CopyValidUtf8(const char* text, char** out) {
  if (!text || !out) return E_INVALIDARG;
  *out = nullptr;
  size_t n = std::strlen(text);
  // Checked before the allocation, so invalid text leaves the output null with nothing to release.
  if (!plat::IsValidUtf8(std::string_view(text, n))) return LastTextError();
  char* buf = new char[n + 1];
  std::memcpy(buf, text, n + 1);
  *out = buf;
  return S_OK;
}

HRESULT AnsiToUtf8(const char* text, char** out) { return CopyValidUtf8(text, out); }
HRESULT Utf8ToAnsi(const char* text, char** out) { return CopyValidUtf8(text, out); }

// Each character of delimiters separates on its own. "a,,b" split at "," gives three pieces, or
// two with skipEmpty; an empty text gives one empty piece, or none with skipEmpty. Null arguments
// return 0 and keep the pieces of the previous split.
int StringSplitter::Split(const char* text, const char* delimiters, bool skipEmpty) {
  if (!text || !delimiters) return 0;
  m_pieces.clear();
  std::string_view s(text);
  size_t pos = 0;
  for (;;) {
    size_t hit = s.find_first_of(delimiters, pos);
    std::string_view piece = s.substr(pos, hit == std::string_view::npos ? std::string_view::npos : hit - pos);
    if (!(skipEmpty && piece.empty())) m_pieces.emplace_back(piece);
    if (hit == std::string_view::npos) break;
    pos = hit + 1;
  }
  return static_cast<int>(m_pieces.size());
}

// An index out of range gives the same empty string as an empty piece, so callers tell them apart
// by the count from Split.
std::string StringSplitter::GetAt(int index) const {
  if (index < 0 || index >= static_cast<int>(m_pieces.size())) return std::string();
  return m_pieces[static_cast<size_t>(index)];
}

}  // namespace QMZ::Media
