#include "id3v2_frames.h"

#include <cstring>

#include "plat/text.h"

namespace QMZ::Media {

namespace {

bool IsUtf16(int encoding) { return encoding == 1 || encoding == 2; }

// The length of a text up to its terminator (one zero byte, or two on an
// even position for UTF-16).
size_t TextLength(const unsigned char* p, size_t n, int encoding) {
  if (IsUtf16(encoding)) {
    for (size_t i = 0; i + 1 < n; i += 2)
      if (p[i] == 0 && p[i + 1] == 0) return i;
    return n & ~size_t(1);
  }
  const void* z = std::memchr(p, 0, n);
  return z ? static_cast<size_t>(static_cast<const unsigned char*>(z) - p) : n;
}

size_t TerminatorSize(int encoding) { return IsUtf16(encoding) ? 2 : 1; }

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// The encoding new texts are written in: plain ASCII as Latin-1; any other
// text as UTF-8 in version 2.4 and as UTF-16 with a byte-order mark in 2.2
// and 2.3, the encodings those versions define.
int EncodingFor(int version, bool ascii) { return ascii ? 0 : version >= 4 ? 3 : 1; }

void PutEncoded(Id3Bytes& out, int encoding, std::string_view utf8, bool terminated) {
  if (encoding != 1) {
    out.insert(out.end(), utf8.begin(), utf8.end());
    if (terminated) out.push_back(0);
    return;
  }
  out.push_back(0xFF);  // little-endian byte-order mark
  out.push_back(0xFE);
  for (char16_t c : plat::Utf8ToUtf16Lossy(utf8)) {
    out.push_back(static_cast<unsigned char>(c));
    out.push_back(static_cast<unsigned char>(c >> 8));
  }
  if (terminated) out.insert(out.end(), {0, 0});
}

// The encoding a new text is written in, and the text in it.
int PutText(Id3Bytes& out, int version, std::string_view utf8, bool terminated) {
  const int encoding = EncodingFor(version, IsAscii(utf8));
  PutEncoded(out, encoding, utf8, terminated);
  return encoding;
}

std::string Language(std::string_view language) {
  std::string lang(language.substr(0, 3));
  lang.resize(3, ' ');
  return lang;
}

}  // namespace

std::string DecodeId3Text(const unsigned char* p, size_t n, int encoding) {
  if (IsUtf16(encoding)) {
    bool big = encoding == 2;
    std::u16string wide;
    size_t i = 0;
    if (n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
      big = p[0] == 0xFE;
      i = 2;
    }
    for (; i + 1 < n; i += 2) {
      const char16_t c = big ? char16_t((p[i] << 8) | p[i + 1]) : char16_t(p[i] | (p[i + 1] << 8));
      if (c == 0) break;
      wide.push_back(c);
    }
    return plat::Utf16ToUtf8Lossy(wide);
  }
  std::string bytes(reinterpret_cast<const char*>(p), n);
  if (const size_t z = bytes.find('\0'); z != std::string::npos) bytes.resize(z);
  if (encoding == 3 || plat::IsValidUtf8(bytes)) return bytes;
  // Old files of this suite hold Korean text in its legacy code page; other
  // single-byte text is Latin-1.
  if (auto korean = plat::Cp949ToUtf8(bytes)) return *korean;
  std::u16string wide;
  for (unsigned char c : bytes) wide.push_back(c);
  return plat::Utf16ToUtf8Lossy(wide);
}

std::optional<std::string> TextFrameText(const Id3Bytes& content) {
  if (content.empty() || content[0] > 3) return std::nullopt;
  return DecodeId3Text(content.data() + 1, content.size() - 1, content[0]);
}

std::string UrlFrameText(const Id3Bytes& content) { return DecodeId3Text(content.data(), content.size(), 0); }

std::optional<Id3Comment> CommentFrameValue(const Id3Bytes& content) {
  if (content.size() < 4 || content[0] > 3) return std::nullopt;
  const int encoding = content[0];
  Id3Comment c;
  c.language.assign(reinterpret_cast<const char*>(content.data() + 1), 3);
  size_t p = 4;
  const size_t descLen = TextLength(&content[p], content.size() - p, encoding);
  c.description = DecodeId3Text(&content[p], descLen, encoding);
  p += std::min(content.size() - p, descLen + TerminatorSize(encoding));
  c.text = DecodeId3Text(content.data() + p, content.size() - p, encoding);
  return c;
}

Id3Bytes MakeTextContent(int version, std::string_view utf8) {
  Id3Bytes out{0};
  out[0] = static_cast<unsigned char>(PutText(out, version, utf8, false));
  return out;
}

Id3Bytes MakeCommentContent(int version, std::string_view language, std::string_view utf8) {
  Id3Bytes out{0};
  const std::string lang = Language(language);
  out.insert(out.end(), lang.begin(), lang.end());
  // The (empty) description and the text share one encoding.
  const bool ascii = IsAscii(utf8);
  if (ascii) out.push_back(0);
  else if (version >= 4) out.push_back(0);
  else out.insert(out.end(), {0xFF, 0xFE, 0, 0});
  out[0] = static_cast<unsigned char>(PutText(out, version, utf8, false));
  return out;
}

}  // namespace QMZ::Media

namespace QMZ::Media {

Id3Bytes MakeUnsyncedLyricsContent(int version, std::string_view language, std::string_view utf8) {
  const int encoding = EncodingFor(version, IsAscii(utf8));
  Id3Bytes out{static_cast<unsigned char>(encoding)};
  const std::string lang = Language(language);
  out.insert(out.end(), lang.begin(), lang.end());
  PutEncoded(out, encoding, "", true);  // no description
  PutEncoded(out, encoding, utf8, false);
  return out;
}

Id3Bytes MakeSyncedLyricsContent(int version, std::string_view language, const std::vector<Id3TimedText>& lines) {
  bool ascii = true;
  for (const Id3TimedText& line : lines) ascii = ascii && IsAscii(line.text);
  const int encoding = EncodingFor(version, ascii);
  Id3Bytes out{static_cast<unsigned char>(encoding)};
  const std::string lang = Language(language);
  out.insert(out.end(), lang.begin(), lang.end());
  out.push_back(2);  // time stamps in milliseconds
  out.push_back(1);  // the content is lyrics
  PutEncoded(out, encoding, "", true);  // no description
  for (const Id3TimedText& line : lines) {
    PutEncoded(out, encoding, line.text, true);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(line.ms >> shift));
  }
  return out;
}

}  // namespace QMZ::Media
