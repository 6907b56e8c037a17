/*
 * Tells the kind of a file by comparing its first bytes with known signatures, or by looking up
 * its extension in a table. For content, a Source is built over the file or the stream and
 * ByContent reads 20 bytes from it, with a second read for some JPEG files. The first matching
 * test decides, and no match gives kKindOther.
 */
#include "sniff.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>

#include "module_state.h"
#include "picture_tools/memory_stream.h"

namespace pqzimg {
namespace {

// The length of the longest signature tested, "(c) KSR Galmuri File"; a longer one would need a
// larger value.
constexpr std::size_t kHead = 20;

// Reads up to 20 bytes at pos; missing bytes read as 0. False when the
// source cannot be read at all.
class Source {
 public:
  Source(std::string_view name, pqz::MemoryStream* stream) : stream_(stream) {
    if (!name.empty()) {
      // O_NONBLOCK keeps the open from hanging on a pipe that has no writer.
      fd_ = ::open(std::string(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      stream_ = nullptr;
    }
  }
  ~Source() {
    if (fd_ >= 0) ::close(fd_);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  bool Read(std::uint64_t pos, std::uint8_t out[kHead]) {
    std::memset(out, 0, kHead);
    if (stream_) {
      stream_->Seek(pos);
      // A short stream leaves the zeros set above and still counts as read.
      stream_->Read(out, kHead);
      return true;
    }
    if (fd_ < 0) return false;
    const ssize_t n = ::pread(fd_, out, kHead, static_cast<off_t>(pos));
    return n >= 0;
  }

 private:
  int fd_ = -1;
  pqz::MemoryStream* stream_;
};

bool Is(const std::uint8_t* b, const char* text) { return std::memcmp(b, text, std::strlen(text)) == 0; }
bool Bytes(const std::uint8_t* b, std::initializer_list<int> v) {
  std::size_t i = 0;
  for (int x : v)
    if (b[i++] != x) return false;
  return true;
}

bool UpperIs(const std::uint8_t* b, const char* text) {
  for (std::size_t i = 0; text[i]; ++i)
    if (std::toupper(b[i]) != text[i]) return false;
  return true;
}

std::uint8_t ByContent(Source& src) {
  std::uint8_t b[kHead];
  if (!src.Read(0, b)) return kKindOther;
  if (Is(b, "EDI") && b[3] == 0) return kKindEdi;
  if (Bytes(b, {0xFF, 0xD8, 0xFF})) {
    if (b[3] == 0xE1) {
      // The segment after the EXIF block: its bytes 4.. read "Photo".
      const std::uint32_t length = static_cast<std::uint32_t>(b[4] << 8 | b[5]);
      std::uint8_t next[kHead];
      // The EXIF length counts from offset 4, so the next segment starts at 4 + length, and this
      // read starts behind its marker. With length 16 the marker is at 20, the read begins at 22,
      // and next + 2 is offset 24, where the segment's data starts.
      if (!src.Read(6 + static_cast<std::uint64_t>(length), next)) return kKindOther;
      return Is(next + 2, "Photo") ? kKindJpegPhotoshop : kKindJpeg;
    }
    return Is(b + 6, "Photo") ? kKindJpegPhotoshop : kKindJpeg;
  }
  if (Is(b, "GIF87a") || Is(b, "GIF89a")) return kKindGif;
  if (Bytes(b, {0xBA, 0xDA})) return 10;
  // The zero test keeps out plain text that happens to begin with "BM".
  if (Is(b, "BM") && (b[5] == 0 || b[6] == 0 || b[8] == 0)) return kKindBmp;
  if (Bytes(b, {'8', 'B', 'P', 'S', 0, 1, 0})) return kKindPsd;
  // With only one fixed byte to go by, the other header fields must also hold plausible values.
  if (b[0] == 0x0A && b[1] < 10 && b[2] < 2 && b[3] > 0 && b[3] < 32 && (b[8] || b[9]) && (b[10] || b[11])) return kKindPcx;
  if (Bytes(b, {0, 0, 1, 0, 1, 0})) return kKindIcon;
  if (Is(b, "MSCF")) return 18;
  if (UpperIs(b, "<HTML>") || Is(b, "<!DOCTYPE HTML")) return 14;
  if (Is(b, "AC1009") || Is(b, "AC101")) return 9;
  if (Bytes(b, {0xD7, 0xCD, 0xC6, 0x9A, 0, 0})) return kKindWmf;
  if (Bytes(b, {1, 0, 0, 0}) && (b[4] == 0x58 || b[4] == 0x6C) && b[5] == 0 && b[6] == 0) return kKindEmf;
  if (Bytes(b, {'I', 'I', '*', 0}) || Bytes(b, {'M', 'M', '*', 0}) || Bytes(b, {'M', 'M', 0, 0x2A})) return kKindTiff;
  if (Bytes(b, {0, 0, 0x0A, 0, 0, 0}) || Bytes(b, {0, 0, 2, 0, 0, 0}) || Bytes(b, {0, 1, 9, 0, 0, 0})) return kKindTarga;
  if (Bytes(b, {0x89, 'P', 'N', 'G', 0x0D})) return kKindPng;
  if (Bytes(b, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1})) return 19;
  if (Is(b, "HWP Document File V")) return 13;
  // "BRANTEL " and four Korean letters in the Korean code page.
  if (Bytes(b, {'B', 'R', 'A', 'N', 'T', 'E', 'L', ' ', 186, 167, 183, 206, 180, 220, 188, 214})) return 20;
  if (std::memcmp(b, "(c) KSR Galmuri File", 20) == 0) return 15;
  if (Is(b, "RIFF") && std::memcmp(b + 8, "CDXAfmt", 7) == 0) return 17;
  if (Is(b, "ID3") || Bytes(b, {0xFF, 0xFA}) || Bytes(b, {0xFF, 0xFB})) return 26;
  return kKindOther;
}

// Compares whole extensions, and a missing or unlisted one gives kKindOther. A JPEG name always
// gives 1, since kind 2 can be told only from the content.
std::uint8_t ByExtension(std::string_view name) {
  const std::string e = UpperExtension(name, 5);
  struct Entry {
    const char* ext;
    std::uint8_t kind;
  };
  static const Entry kTable[] = {
      {".EDI", 0},  {".JPG", 1},  {".JPEG", 1}, {".JPE", 1},  {".GIF", 3},  {".PCX", 4},  {".BMP", 5},
      {".WMF", 6},  {".EMF", 7},  {".ICO", 8},  {".DWG", 9},  {".TIF", 11}, {".TIFF", 11}, {".PSD", 12},
      {".HWP", 13}, {".DOC", 19}, {".XLS", 19}, {".PPT", 19}, {".GUL", 20}, {".TGA", 21}, {".PNG", 22},
      {".MP3", 26},
  };
  for (const Entry& x : kTable)
    if (e == x.ext) return x.kind;
  return kKindOther;
}

}  // namespace

std::uint8_t SniffFileKind(std::string_view file_name, pqz::MemoryStream* stream, bool by_content) {
  if (!by_content) return ByExtension(file_name);
  if (file_name.empty() && !stream) return kKindOther;
  Source src(file_name, stream);
  return ByContent(src);
}

}  // namespace pqzimg
