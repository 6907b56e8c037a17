// The lyrics kit's reader: finds synchronised lyrics (SYLT) and plain lyrics
// (USLT) in the ID3v2 tag at the head of a song and answers the line due at
// a play time. The kit keeps the lyrics of the last head it was given.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ldb_kit.h"
#include "plat/text.h"

#define LDB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Line {
  int time;  // units of 10 ms
  std::string text;
};

struct Lyrics {
  std::vector<Line> lines;  // ascending time
  std::string full;
  bool found = false;
  const char* kind = "";
};

std::mutex g_lock;                  // guards g_current
std::unique_ptr<Lyrics> g_current;  // made on first use, freed when the kit is unloaded

Lyrics& Current() {
  if (!g_current) g_current = std::make_unique<Lyrics>();
  return *g_current;
}

std::uint32_t SyncSafe(const unsigned char* p) {
  return ((p[0] & 0x7Fu) << 21) | ((p[1] & 0x7Fu) << 14) | ((p[2] & 0x7Fu) << 7) | (p[3] & 0x7Fu);
}
std::uint32_t Be32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::vector<unsigned char> Resync(const unsigned char* p, size_t n) {
  std::vector<unsigned char> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(p[i]);
    if (p[i] == 0xFF && i + 1 < n && p[i + 1] == 0x00) ++i;
  }
  return out;
}

// One text of the given ID3 encoding from [pos, end), ending at its
// terminator; pos moves past the terminator.
std::string ReadText(const std::vector<unsigned char>& d, size_t& pos, int encoding) {
  std::string out;
  if (encoding == 1 || encoding == 2) {
    bool big = encoding == 2;
    std::u16string wide;
    bool first = true;
    while (pos + 1 < d.size()) {
      char16_t c = big ? char16_t((d[pos] << 8) | d[pos + 1]) : char16_t(d[pos] | (d[pos + 1] << 8));
      pos += 2;
      if (c == 0) break;
      if (first && (c == 0xFEFF || c == 0xFFFE)) {
        big = c == 0xFFFE ? !big : big;
        first = false;
        continue;
      }
      first = false;
      wide.push_back(c);
    }
    return plat::Utf16ToUtf8Lossy(wide);
  }
  std::string bytes;
  while (pos < d.size() && d[pos] != 0) bytes.push_back(static_cast<char>(d[pos++]));
  if (pos < d.size()) ++pos;
  if (encoding == 3 || plat::IsValidUtf8(bytes)) return bytes;
  if (auto korean = plat::Cp949ToUtf8(bytes)) return *korean;
  std::u16string wide(bytes.begin(), bytes.end());
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<unsigned char>(bytes[i]);
  return plat::Utf16ToUtf8Lossy(wide);
}

std::string TrimBreaks(std::string s) {
  size_t a = s.find_first_not_of("\r\n");
  if (a == std::string::npos) return std::string();
  size_t b = s.find_last_not_of("\r\n");
  return s.substr(a, b - a + 1);
}

void ParseSylt(const std::vector<unsigned char>& d, Lyrics* out) {
  if (d.size() < 6) return;
  const int encoding = d[0];
  const int format = d[4];  // 1 MPEG frames, 2 milliseconds
  size_t pos = 6;
  ReadText(d, pos, encoding);  // content descriptor
  std::vector<Line> lines;
  while (pos < d.size()) {
    std::string text = ReadText(d, pos, encoding);
    if (pos + 4 > d.size()) break;
    std::uint32_t stamp = Be32(&d[pos]);
    pos += 4;
    // MPEG frame stamps are taken as frames of 1,152 samples at 44.1 kHz.
    std::uint64_t ms = format == 1 ? std::uint64_t(stamp) * 1152 * 1000 / 44100 : stamp;
    if (ms / 10 > 0x7FFFFFFF) continue;
    lines.push_back(Line{static_cast<int>(ms / 10), TrimBreaks(text)});
  }
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.time < b.time; });
  if (!lines.empty() && out->lines.empty()) out->lines = std::move(lines);
}

void ParseUslt(const std::vector<unsigned char>& d, Lyrics* out) {
  if (d.size() < 4 || !out->full.empty()) return;
  size_t pos = 4;
  ReadText(d, pos, d[0]);  // content descriptor
  out->full = ReadText(d, pos, d[0]);
}

// Parses the tag at head. The tag's frames are read no further than its
// declared size and the bytes the caller vouched for.
Lyrics Parse(const unsigned char* head, int length) {
  Lyrics result;
  if (!head || length < 10) return result;
  if (std::memcmp(head, "ID3", 3) != 0 || head[3] < 2 || head[3] > 4) return result;
  const int version = head[3];
  const unsigned flags = head[5];
  const size_t declared = SyncSafe(head + 6);
  const size_t available = static_cast<size_t>(length) + 256 - 10;
  const size_t size = std::min(declared, available);
  std::vector<unsigned char> tag(head + 10, head + 10 + size);
  if (version < 4 && (flags & 0x80)) tag = Resync(tag.data(), tag.size());
  size_t pos = 0;
  if (flags & 0x40 && version >= 3 && tag.size() >= 4) {  // extended header
    const size_t ext = version == 4 ? SyncSafe(tag.data()) : Be32(tag.data()) + 4;
    pos = ext;
  }
  const size_t idLen = version == 2 ? 3 : 4;
  const size_t headLen = version == 2 ? 6 : 10;
  while (pos + headLen <= tag.size()) {
    const unsigned char* f = &tag[pos];
    if (f[0] == 0) break;  // padding
    size_t frameSize;
    unsigned frameFlags = 0;
    if (version == 2) frameSize = (size_t(f[3]) << 16) | (f[4] << 8) | f[5];
    else if (version == 3) frameSize = Be32(f + 4), frameFlags = (f[8] << 8) | f[9];
    else frameSize = SyncSafe(f + 4), frameFlags = (f[8] << 8) | f[9];
    pos += headLen;
    if (frameSize > tag.size() - pos) break;
    const std::string id(reinterpret_cast<const char*>(f), idLen);
    std::vector<unsigned char> data(tag.begin() + static_cast<long>(pos), tag.begin() + static_cast<long>(pos + frameSize));
    pos += frameSize;
    bool skip = false;
    if (version == 3) skip = frameFlags & 0x00C0;  // compressed or encrypted
    if (version == 4) {
      skip = frameFlags & 0x000C;
      if (frameFlags & 0x0002) data = Resync(data.data(), data.size());
      if ((frameFlags & 0x0001) && data.size() >= 4) data.erase(data.begin(), data.begin() + 4);
    }
    if (skip) continue;
    if (id == "SYLT" || id == "SLT") ParseSylt(data, &result);
    else if (id == "USLT" || id == "ULT") ParseUslt(data, &result);
  }
  if (!result.lines.empty()) {
    result.kind = "SYLT";
    if (result.full.empty())
      for (const Line& l : result.lines) result.full += (result.full.empty() ? "" : "\n") + l.text;
  } else if (!result.full.empty()) {
    result.kind = "USLT";
  }
  result.found = !result.lines.empty() || !result.full.empty();
  return result;
}

void CopyBounded(char* out, size_t size, const std::string& text) {
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

}  // namespace

LDB_EXPORT int IsLyricsBuf(unsigned char* head, int length, int, char* out) {
  Lyrics l = Parse(head, length);
  if (out) CopyBounded(out, 32, l.kind);
  return l.found ? 1 : 0;
}

LDB_EXPORT int SetLDBLyrics(unsigned char* head, int length, int) {
  Lyrics l = Parse(head, length);
  std::lock_guard<std::mutex> lock(g_lock);
  Current() = std::move(l);
  return Current().found ? 1 : 0;
}

LDB_EXPORT int GetLDBFullLyrics(char* text) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (!text) return 0;
  CopyBounded(text, kLdbFullLyricsBufferSize, Current().full);
  return Current().found ? 1 : 0;
}

// The line due at time (10 ms units): the last line that started at or
// before it, or the first line before the first starts. -1 without timed lines.
LDB_EXPORT int GetLDBLyricsOneLine(int time, char* line, int* lineIndex) {
  std::lock_guard<std::mutex> lock(g_lock);
  const auto& lines = Current().lines;
  if (lines.empty()) return -1;
  auto it = std::upper_bound(lines.begin(), lines.end(), time, [](int t, const Line& l) { return t < l.time; });
  const size_t index = it == lines.begin() ? 0 : static_cast<size_t>(it - lines.begin()) - 1;
  if (line) CopyBounded(line, kLdbLineBufferSize, lines[index].text);
  if (lineIndex) *lineIndex = static_cast<int>(index);
  return static_cast<int>(index);
}

// No player formats are known to this kit: nothing is converted.
LDB_EXPORT int LyricsConvertToPlayer(unsigned char*, int, int, unsigned char*, int* targetLength, const char*,
                                     const char*) {
  if (targetLength) *targetLength = 0;
  return -1;
}
