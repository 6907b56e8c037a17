/*
 * Builds EXIF blocks, JPEG segments and whole pictures as byte vectors, and takes such bytes apart
 * again for checks. The entry makers encode values in the builder's byte order, Build lays the
 * entries out as a TIFF block, ExifSegment wraps that block, and MakeJpeg splices segments into a
 * base picture from EncodeTestJpeg. Build settles the offsets from IfdSize before it writes a
 * byte, so the sizes counted there and the bytes written later have to agree, padding included.
 */
#include "tests/exif_builder.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "picture_tools/jpeg_codec.h"
#include "plat/file.h"

namespace testjpg {

void TiffBuilder::Put16(Bytes& b, std::uint16_t v) const {
  if (order_ == Order::Intel) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  } else {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
  }
}

void TiffBuilder::Put32(Bytes& b, std::uint32_t v) const {
  for (int i = 0; i < 4; ++i) {
    // For v = 8, Intel shifts by 0, 8, 16, 24 and gives 08 00 00 00; Motorola shifts by 24, 16, 8,
    // 0 and gives 00 00 00 08.
    const int shift = order_ == Order::Intel ? 8 * i : 8 * (3 - i);
    b.push_back(static_cast<std::uint8_t>(v >> shift));
  }
}

Entry TiffBuilder::Short(std::uint16_t tag, std::uint16_t v) const {
  Entry e{tag, 3, 1, {}};
  Put16(e.data, v);
  return e;
}

Entry TiffBuilder::Long(std::uint16_t tag, std::uint32_t v) const {
  Entry e{tag, 4, 1, {}};
  Put32(e.data, v);
  return e;
}

Entry TiffBuilder::Rational(std::uint16_t tag, std::uint32_t num, std::uint32_t den) const {
  Entry e{tag, 5, 1, {}};
  Put32(e.data, num);
  Put32(e.data, den);
  return e;
}

Entry TiffBuilder::SRational(std::uint16_t tag, std::int32_t num, std::int32_t den) const {
  Entry e{tag, 10, 1, {}};
  // The cast keeps the two's complement bits, so -1 is stored as FF FF FF FF in either order.
  Put32(e.data, static_cast<std::uint32_t>(num));
  Put32(e.data, static_cast<std::uint32_t>(den));
  return e;
}

Entry TiffBuilder::Ascii(std::uint16_t tag, std::string_view text) const {
  // The count includes the terminating 0: "Maker" has count 6 and is therefore stored out of line,
  // while a text of up to three characters stays inline.
  Entry e{tag, 2, static_cast<std::uint32_t>(text.size() + 1), Bytes(text.begin(), text.end())};
  e.data.push_back(0);
  return e;
}

Entry TiffBuilder::Undefined(std::uint16_t tag, Bytes data) const {
  return Entry{tag, 7, static_cast<std::uint32_t>(data.size()), std::move(data)};
}

namespace {

// Counts the value bytes that do not fit in an entry's four-byte field, each value rounded up to
// an even length. A 5-byte value adds 6. write_ifd pads the same way, and a change to one needs
// the same change in the other.
std::size_t OutOfLine(const std::vector<Entry>& entries) {
  std::size_t n = 0;
  for (const Entry& e : entries)
    if (e.data.size() > 4) n += e.data.size() + (e.data.size() & 1);
  return n;
}

// Entry count, 12 bytes per entry, the link to the next IFD, then the outside values. One Short
// and one Rational take 2 + 24 + 4 + 8 = 38 bytes.
std::size_t IfdSize(const std::vector<Entry>& entries) { return 2 + 12 * entries.size() + 4 + OutOfLine(entries); }

}  // namespace

Bytes TiffBuilder::Build() const {
  // Works on copies, so the builder's lists never receive the pointer entries and Build can be
  // called again after a change.
  std::vector<Entry> i0 = ifd0, ex = exif, i1 = ifd1;
  const bool has_exif = !ex.empty();
  const bool has_thumb = !thumbnail.empty();
  std::vector<Entry>& thumb_ifd = thumbnail_in_ifd0 ? i0 : i1;
  // The zero is a placeholder. The entry has to exist before the sizes are computed, because it
  // adds 12 bytes to IFD0 and moves everything behind it.
  if (has_exif) i0.push_back(Long(34665, 0));
  if (has_thumb) {
    thumb_ifd.push_back(Long(513, 0));
    thumb_ifd.push_back(Long(514, static_cast<std::uint32_t>(thumbnail.size())));
  }
  // TIFF wants the entries of an IFD in ascending tag order. The stable sort keeps entries with
  // equal tags in the order the test added them.
  auto by_tag = [](const Entry& a, const Entry& b) { return a.tag < b.tag; };
  std::stable_sort(i0.begin(), i0.end(), by_tag);
  std::stable_sort(ex.begin(), ex.end(), by_tag);
  std::stable_sort(i1.begin(), i1.end(), by_tag);

  const std::uint32_t ifd0_at = 8;
  const std::uint32_t exif_at = ifd0_at + static_cast<std::uint32_t>(IfdSize(i0));
  // An absent IFD takes no room, so its offset equals that of the next part. With 38 bytes in IFD0
  // and no Exif IFD, exif_at and ifd1_at are both 46.
  const std::uint32_t ifd1_at = exif_at + (has_exif ? static_cast<std::uint32_t>(IfdSize(ex)) : 0);
  const bool has_ifd1 = !i1.empty();
  const std::uint32_t thumb_at = ifd1_at + (has_ifd1 ? static_cast<std::uint32_t>(IfdSize(i1)) : 0);
  // Replaces a four-byte value with another four-byte value, so the offsets computed above stay
  // right.
  auto patch = [&](std::vector<Entry>& v, std::uint16_t tag, std::uint32_t value) {
    for (Entry& e : v)
      if (e.tag == tag && e.data.size() == 4) {
        e.data.clear();
        Put32(e.data, value);
      }
  };
  if (has_exif) patch(i0, 34665, exif_at);
  if (has_thumb) patch(thumb_ifd, 513, thumb_at);

  Bytes out;
  if (order_ == Order::Intel) out = {'I', 'I', 0x2A, 0};
  else out = {'M', 'M', 0, 0x2A};
  Put32(out, ifd0_at);
  auto write_ifd = [&](const std::vector<Entry>& v, std::uint32_t at, std::uint32_t next) {
    Put16(out, static_cast<std::uint16_t>(v.size()));
    // Outside values start right behind this IFD's link field. Offsets count from the start of the
    // TIFF header, which is also index 0 of out.
    std::uint32_t data_at = at + 2 + 12 * static_cast<std::uint32_t>(v.size()) + 4;
    Bytes data;
    for (const Entry& e : v) {
      Put16(out, e.tag);
      Put16(out, e.type);
      Put32(out, e.count);
      if (e.data.size() <= 4) {
        Bytes inl = e.data;
        // Short values sit at the front of the field whatever the byte order: a Short of 6 in
        // Motorola order becomes 00 06 00 00.
        inl.resize(4, 0);
        out.insert(out.end(), inl.begin(), inl.end());
      } else {
        Put32(out, data_at + static_cast<std::uint32_t>(data.size()));
        data.insert(data.end(), e.data.begin(), e.data.end());
        if (e.data.size() & 1) data.push_back(0);
      }
    }
    Put32(out, next);
    out.insert(out.end(), data.begin(), data.end());
  };
  // The IFDs and the thumbnail must be written in the order in which their offsets were computed.
  // A next link of 0 ends the chain.
  write_ifd(i0, ifd0_at, has_ifd1 ? ifd1_at : 0);
  if (has_exif) write_ifd(ex, exif_at, 0);
  if (has_ifd1) write_ifd(i1, ifd1_at, 0);
  out.insert(out.end(), thumbnail.begin(), thumbnail.end());
  return out;
}

Bytes Segment(std::uint8_t marker, const Bytes& payload) {
  // The length field counts its own two bytes but not the marker, so a 5-byte payload gives 7 and
  // the longest payload allowed is 65533 bytes.
  const std::size_t len = payload.size() + 2;
  if (len > 0xFFFF) throw std::length_error("segment too long for a test fixture");
  Bytes s;
  s.reserve(len + 2);
  for (std::uint8_t b : {std::uint8_t{0xFF}, marker, static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(len)})
    s.push_back(b);
  s.insert(s.end(), payload.begin(), payload.end());
  return s;
}

Bytes Segment(std::uint8_t marker, std::string_view payload) {
  return Segment(marker, Bytes(payload.begin(), payload.end()));
}

Bytes ExifSegment(const Bytes& tiff) {
  Bytes payload = {'E', 'x', 'i', 'f', 0, 0};
  payload.insert(payload.end(), tiff.begin(), tiff.end());
  return Segment(0xE1, payload);
}

Bytes EncodeTestJpeg(int width, int height, bool progressive, bool gray, int quality) {
  pqz::Bitmap bmp(width, height, gray ? pqz::PixelFormat::Gray8 : pqz::PixelFormat::Rgb24);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bmp.Row(y);
    for (int x = 0; x < width; ++x) {
      if (gray) {
        // Ramps from 0 at the left edge to 255 at the right. The max keeps a picture one pixel
        // wide from dividing by zero.
        row[x] = static_cast<std::uint8_t>((x * 255) / std::max(1, width - 1));
      } else {
        row[3 * x] = static_cast<std::uint8_t>((x * 255) / std::max(1, width - 1));
        row[3 * x + 1] = static_cast<std::uint8_t>((y * 255) / std::max(1, height - 1));
        row[3 * x + 2] = static_cast<std::uint8_t>(((x + y) * 7) & 0xFF);
      }
    }
  }
  auto r = pqz::EncodeJpeg(bmp, pqz::JpegEncodeOptions{quality, false, progressive});
  if (!r) throw std::runtime_error(r.error().message);
  return std::move(r.value());
}

std::vector<SegmentInfo> ListSegments(const Bytes& j) {
  std::vector<SegmentInfo> out;
  // Starts behind the two SOI bytes. Each step adds 2 for the marker to the length field, so an
  // APP0 at 2 with length 16 leads to position 20.
  std::size_t pos = 2;
  while (pos + 4 <= j.size()) {
    SegmentInfo s{j[pos + 1], pos, static_cast<std::size_t>(j[pos + 2] << 8 | j[pos + 3])};
    out.push_back(s);
    // Tested after the push, so that SOS itself is in the list. Behind SOS comes entropy-coded
    // data, which has no length fields to follow.
    if (j[pos] != 0xFF || s.marker == 0xDA) break;
    pos += 2 + s.length;
  }
  return out;
}

Bytes MakeJpeg(const Bytes& base, const std::vector<Bytes>& segments, bool keep_app0) {
  Bytes out = {0xFF, 0xD8};
  // Zero can stand for "not found" because ListSegments starts at position 2. Segments of the base
  // ahead of DQT, other than a kept APP0, are left out of the result.
  std::size_t dqt = 0;
  for (const SegmentInfo& s : ListSegments(base)) {
    if (s.marker == 0xE0 && keep_app0) {
      Bytes whole = s.Whole(base);
      out.insert(out.end(), whole.begin(), whole.end());
    }
    if (s.marker == 0xDB) {
      dqt = s.pos;
      break;
    }
  }
  if (dqt == 0) throw std::runtime_error("base picture without DQT");
  for (const Bytes& seg : segments) out.insert(out.end(), seg.begin(), seg.end());
  out.insert(out.end(), base.begin() + dqt, base.end());
  return out;
}

std::size_t Find(const Bytes& hay, const Bytes& needle) {
  auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
  return it == hay.end() ? std::string::npos : static_cast<std::size_t>(it - hay.begin());
}

bool Contains(const Bytes& hay, const Bytes& needle) { return Find(hay, needle) != std::string::npos; }

std::uint16_t Get16(const Bytes& b, std::size_t p, Order o) {
  // at() throws std::out_of_range when a position lies outside the block, so a bad offset ends the
  // test instead of reading stray memory.
  return o == Order::Intel ? static_cast<std::uint16_t>(b.at(p) | b.at(p + 1) << 8)
                           : static_cast<std::uint16_t>(b.at(p) << 8 | b.at(p + 1));
}

std::uint32_t Get32(const Bytes& b, std::size_t p, Order o) {
  return o == Order::Intel ? (std::uint32_t{Get16(b, p + 2, o)} << 16 | Get16(b, p, o))
                           : (std::uint32_t{Get16(b, p, o)} << 16 | Get16(b, p + 2, o));
}

std::size_t EntryAt(const Bytes& tiff, std::size_t ifd, std::uint16_t tag) {
  const std::uint16_t n = Get16(tiff, ifd, Order::Intel);
  // Entry i starts at ifd + 2 + 12 * i: with the IFD at 8, the third entry is at 34.
  for (std::size_t i = 0; i < n; ++i)
    if (Get16(tiff, ifd + 2 + 12 * i, Order::Intel) == tag) return ifd + 2 + 12 * i;
  throw std::runtime_error("tag not in IFD");
}

// A file that cannot be opened gives an empty vector, not an exception.
Bytes ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

TempDir::TempDir() {
  auto r = plat::UniqueTempFolder("pqzjpg-test");
  if (!r) throw std::runtime_error(r.error().message);
  path_ = r.value();
}

TempDir::~TempDir() { (void)plat::DeleteFolderTree(path_); }

}  // namespace testjpg
