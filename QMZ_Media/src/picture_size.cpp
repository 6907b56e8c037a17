/*
 * Finds a picture's width and height from a few header bytes. ReadPictureSize measures the file,
 * reads up to 26 bytes into head and picks the format by its signature. BMP, GIF and PNG hold both
 * numbers within those bytes; JPEG and TIFF need a walk through the file, which Jpeg and Tiff do
 * with positioned reads through Reader. Every success ends in Store, which alone sets width and
 * height, so a refused picture leaves both as the caller passed them.
 */
#include "picture_size.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace QMZ::Media {

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

class Reader {
 public:
  // Borrows the handle; the unique_ptr in ReadPictureSize closes it and must outlive the Reader.
  explicit Reader(FILE* f) : f_(f) {}
  // Reads exactly n bytes at offset; false past the end.
  bool At(std::uint64_t offset, void* out, size_t n) {
    // Seeking past the end can succeed, so the short fread is what turns a wild offset from a
    // damaged header into false.
    if (fseeko(f_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(out, 1, n, f_) == n;
  }

 private:
  FILE* f_;
};

std::uint32_t Be16(const unsigned char* p) { return (p[0] << 8) | p[1]; }
std::uint32_t Be32(const unsigned char* p) { return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
std::uint32_t Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }

// Takes 64-bit values so that an unsigned field such as 0xFFFFFFFF is refused here instead of
// becoming a negative int.
bool Store(std::int64_t w, std::int64_t h, PictureSize* size) {
  if (w <= 0 || h <= 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
  size->width = static_cast<int>(w);
  size->height = static_cast<int>(h);
  return true;
}

bool Jpeg(Reader& r, std::uint64_t length, PictureSize* size) {
  std::uint64_t pos = 2;
  while (pos + 4 <= length) {
    unsigned char m[2];
    if (!r.At(pos, m, 2)) return false;
    if (m[0] != 0xFF) return false;
    if (m[1] == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    const unsigned marker = m[1];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
      pos += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return false;  // image data before any frame header
    unsigned char len[2];
    if (!r.At(pos + 2, len, 2)) return false;
    const std::uint32_t segment = Be16(len);
    if (segment < 2) return false;
    // C4, C8 and CC lie within the frame header range but are no frame headers, so they are
    // skipped like other segments.
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      unsigned char f[5];
      // Length (2), precision (1), height (2) and width (2) make the 7 bytes; height comes before
      // width.
      if (segment < 7 || !r.At(pos + 4, f, 5)) return false;
      return Store(Be16(f + 3), Be16(f + 1), size);
    }
    // The length counts its own two bytes but not the marker: a segment of 16 at pos 2 puts the
    // next marker at 20.
    pos += 2 + segment;
  }
  return false;
}

bool Tiff(Reader& r, bool little, PictureSize* size) {
  auto u16 = [little](const unsigned char* p) { return little ? Le16(p) : Be16(p); };
  auto u32 = [little](const unsigned char* p) { return little ? Le32(p) : Be32(p); };
  unsigned char b[4];
  if (!r.At(4, b, 4)) return false;
  const std::uint64_t ifd = u32(b);
  unsigned char cnt[2];
  if (!r.At(ifd, cnt, 2)) return false;
  const unsigned count = u16(cnt);
  // -1 means not found yet; a tag that never turns up leaves it, and Store then refuses the
  // picture.
  std::int64_t w = -1, h = -1;
  for (unsigned i = 0; i < count && (w < 0 || h < 0); ++i) {
    unsigned char e[12];
    if (!r.At(ifd + 2 + 12ull * i, e, 12)) return false;
    const unsigned tag = u16(e), type = u16(e + 2);
    std::int64_t value;
    // A 16-bit value fills the first two bytes of the four-byte field in either byte order.
    if (type == 3) value = u16(e + 8);
    else if (type == 4) value = u32(e + 8);
    else continue;
    if (tag == 256) w = value;
    if (tag == 257) h = value;
  }
  return Store(w, h, size);
}

}  // namespace

bool ReadPictureSize(const std::string& path, PictureSize* size, std::string* error) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    *error = std::strerror(errno);
    return false;
  }
  if (fseeko(file.get(), 0, SEEK_END) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  const off_t end = ftello(file.get());
  size->length = end > 0 ? static_cast<std::uint64_t>(end) : 0;
  Reader r(file.get());
  unsigned char head[26] = {};
  const size_t got = size->length < sizeof head ? static_cast<size_t>(size->length) : sizeof head;
  if (got < 10 || !r.At(0, head, got)) {
    *error = "file too short for a picture";
    return false;
  }
  bool ok = false;
  if (head[0] == 0xFF && head[1] == 0xD8) {
    ok = Jpeg(r, size->length, size);
  } else if (head[0] == 'B' && head[1] == 'M' && got >= 26) {
    const std::uint32_t dib = Le32(head + 14);
    if (dib == 12) ok = Store(Le16(head + 18), Le16(head + 20), size);
    else if (dib >= 40) {
      const std::int32_t h = static_cast<std::int32_t>(Le32(head + 22));
      // A negative height marks rows stored top-down. Negating in 64 bits turns -2147483648 into
      // 2147483648, which Store refuses.
      ok = Store(static_cast<std::int32_t>(Le32(head + 18)), h < 0 ? -static_cast<std::int64_t>(h) : h, size);
    }
  } else if (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0) {
    ok = Store(Le16(head + 6), Le16(head + 8), size);
  } else if (got >= 24 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(head + 12, "IHDR", 4) == 0) {
    ok = Store(Be32(head + 16), Be32(head + 20), size);
  } else if (std::memcmp(head, "II*\0", 4) == 0) {
    ok = Tiff(r, true, size);
  } else if (std::memcmp(head, "MM\0*", 4) == 0) {
    ok = Tiff(r, false, size);
  } else {
    *error = "not a JPEG, BMP, GIF, PNG or TIFF picture";
    return false;
  }
  if (!ok) *error = "damaged picture header";
  return ok;
}

}  // namespace QMZ::Media
