// Test fixtures built at run time: EXIF blocks laid out from tag lists in
// either byte order, JPEG pictures encoded with libjpeg, and helpers that
// splice segments into them and list what a file holds.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testjpg {

using Bytes = std::vector<std::uint8_t>;

enum class Order { Intel, Motorola };

struct Entry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  Bytes data;  // the value bytes in the block's byte order; inline when <= 4
};

// Lays out a TIFF structure: header, IFD0 and its values, the Exif IFD and its
// values, IFD1 and its values, then the thumbnail. The pointer to the Exif
// IFD, the IFD0 -> IFD1 link and the thumbnail's offset and length entries are
// filled in by Build.
class TiffBuilder {
 public:
  explicit TiffBuilder(Order order) : order_(order) {}

  Entry Short(std::uint16_t tag, std::uint16_t v) const;
  Entry Long(std::uint16_t tag, std::uint32_t v) const;
  Entry Rational(std::uint16_t tag, std::uint32_t num, std::uint32_t den) const;
  Entry SRational(std::uint16_t tag, std::int32_t num, std::int32_t den) const;
  Entry Ascii(std::uint16_t tag, std::string_view text) const;  // adds the 0 byte
  Entry Undefined(std::uint16_t tag, Bytes data) const;

  std::vector<Entry> ifd0, exif, ifd1;
  Bytes thumbnail;
  bool thumbnail_in_ifd0 = false;  // 513/514 go to IFD0 instead of IFD1

  Bytes Build() const;
  Order order() const { return order_; }

  void Put16(Bytes& b, std::uint16_t v) const;
  void Put32(Bytes& b, std::uint32_t v) const;

 private:
  Order order_;
};

// FF E1, length, "Exif" 00 00, the TIFF block.
Bytes ExifSegment(const Bytes& tiff);
// FF <marker>, length, payload.
Bytes Segment(std::uint8_t marker, const Bytes& payload);
Bytes Segment(std::uint8_t marker, std::string_view payload);

// A colour (or gray) test picture encoded by libjpeg: SOI, JFIF APP0, DQT, ...
Bytes EncodeTestJpeg(int width, int height, bool progressive = false, bool gray = false, int quality = 85);
// SOI, [the base's APP0], the segments, then the base from its first DQT.
Bytes MakeJpeg(const Bytes& base, const std::vector<Bytes>& segments, bool keep_app0 = true);

struct SegmentInfo {
  std::uint8_t marker = 0;
  std::size_t pos = 0;     // of the FF byte
  std::size_t length = 0;  // the length field
  Bytes Whole(const Bytes& file) const {
    return Bytes(file.begin() + pos, file.begin() + pos + 2 + length);
  }
};
// The segments from SOI up to and including the first SOS.
std::vector<SegmentInfo> ListSegments(const Bytes& jpeg);
bool Contains(const Bytes& hay, const Bytes& needle);
std::size_t Find(const Bytes& hay, const Bytes& needle);  // npos when absent

std::uint16_t Get16(const Bytes& b, std::size_t pos, Order order);
std::uint32_t Get32(const Bytes& b, std::size_t pos, Order order);
// The position of the entry for tag in the IFD at ifd of a TIFF block in
// Intel order; throws when the IFD has no such entry.
std::size_t EntryAt(const Bytes& tiff, std::size_t ifd, std::uint16_t tag);

Bytes ReadAll(const std::string& path);
void WriteAll(const std::string& path, const Bytes& bytes);

// A private folder removed with everything in it at scope exit.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace testjpg
