// Reading: the marker walk, the three IFD readers, the comment and the
// thumbnail. Every read is checked against the file's size, and values that
// IFD entries point at must lie inside the EXIF segment, so a hostile file can
// neither make us read past an end nor size a buffer beyond 64 KiB. The
// thumbnail alone may lie outside the segment; its buffer is bounded by the
// file's size.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "jpeg_markers.h"
#include "pqz_exif.h"

namespace pqzjpg {

TPQZExif::TPQZExif() : version_("1.15") { Reset(); }

void TPQZExif::Reset() {
  walk_ = MarkerWalk{};
  ifd0_offset_ = 0;
  ifd0_read_ = false;
  ifd0_count_ = 0;
  ifd1_offset_ = 0;
  ifd1_count_ = 0;
  entry513_pos_ = entry514_pos_ = entry270_pos_ = 0;
  shorts_.clear();
  longs_.clear();
  doubles_.clear();
  texts_.clear();
  shorts_[258] = 8;                    // bits per sample
  shorts_[tag::kOrientation] = 1;
  shorts_[277] = 3;                    // samples per pixel
  shorts_[531] = 1;                    // YCbCr positioning
  doubles_[tag::kXResolution] = 72.0;
  doubles_[tag::kYResolution] = 72.0;
  shorts_[tag::kResolutionUnit] = 2;   // inches
  shorts_[41492] = 2;                  // subject location
  shorts_[41728] = 3;                  // file source
  shorts_[41729] = 1;                  // scene type
}

std::uint16_t TPQZExif::Get16(const std::uint8_t* p) const {
  return walk_.order == ByteOrder::Intel ? static_cast<std::uint16_t>(p[0] | p[1] << 8)
                                         : static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

std::uint32_t TPQZExif::Get32(const std::uint8_t* p) const {
  const std::uint32_t b0 = p[0], b1 = p[1], b2 = p[2], b3 = p[3];
  return walk_.order == ByteOrder::Intel ? (b0 | b1 << 8 | b2 << 16 | b3 << 24) : (b0 << 24 | b1 << 16 | b2 << 8 | b3);
}

int TPQZExif::OpenAndParse(std::string_view file_name) {
  Reset();
  if (!file_.Open(file_name)) return kCannotOpen;
  return Parse();
}

int TPQZExif::LoadFile(std::string_view file_name) {
  const int code = OpenAndParse(file_name);
  Close();
  return code;
}

MarkerWalk TPQZExif::WalkMarkers() {
  MarkerWalk w;
  w.order = walk_.order;
  const std::uint64_t size = file_.size();
  std::uint64_t pos = 2;
  while (pos < size) {
    std::uint8_t h[4];
    if (!file_.ReadAt(pos, h, 4)) break;  // a truncated header ends the walk
    const std::uint16_t marker = BE16(h);
    const std::uint16_t length = marker == 0 ? 0 : BE16(h + 2);
    const std::uint64_t data = pos + 4;
    switch (marker) {
      case kAPP0:
        w.head_end = NextSegment(pos, marker, length);
        break;
      case kAPP1: {
        // Only an APP1 that carries EXIF counts; XMP and other APP1 segments
        // are passed over like any other segment.
        std::uint8_t id[8];
        if (!w.has_app1 && length >= 8 && file_.ReadAt(data, id, 8) && std::memcmp(id, "Exif\0", 5) == 0) {
          w.has_app1 = true;
          w.app1_pos = pos;
          w.app1_length = length;
          w.head_end = w.app1_end();
          w.tiff_base = data + 6;
          if (id[6] == 'I' && id[7] == 'I') w.order = ByteOrder::Intel;
          else if (id[6] == 'M' && id[7] == 'M') w.order = ByteOrder::Motorola;
        }
        break;
      }
      case kSOF0:
      case kSOF2: {
        std::uint8_t f[5];
        if (length >= 9 && file_.ReadAt(data, f, 5)) {
          w.height = BE16(f + 1);
          w.width = BE16(f + 3);
        }
        break;
      }
      case kAPP13:
        w.app13 = true;
        break;
      case kDQT:
        if (w.first_dqt == 0) w.first_dqt = pos;
        break;
      case kCOM: {
        std::string text(length >= 2 ? length - 2u : 0u, '\0');
        if (!file_.ReadAt(data, text.data(), text.size())) return w;  // cut off inside the comment
        w.has_com = true;
        w.com_pos = pos;
        w.com_length = length;
        w.com_text = std::move(text);
        break;
      }
      default:
        break;
    }
    pos = NextSegment(pos, marker, length);
    if (marker == kSOS) break;
  }
  return w;
}

void TPQZExif::WalkFile(std::string_view file_name) {
  Reset();
  std::uint8_t soi[2];
  if (file_.Open(file_name) && file_.ReadAt(0, soi, 2) && soi[0] == 0xFF && soi[1] == 0xD8) walk_ = WalkMarkers();
  Close();
}

int TPQZExif::Parse() {
  Reset();
  std::uint8_t soi[2];
  if (!file_.ReadAt(0, soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8) return kNotJpeg;
  walk_ = WalkMarkers();
  if (!walk_.has_app1) return kNoExif;

  std::uint8_t b[4];
  if (!file_.ReadAt(walk_.app1_pos + 14, b, 4)) return kCannotOpen;
  ifd0_offset_ = Get32(b);
  // The offsets are TIFF offsets compared with a file position; a valid one
  // is always far below it.
  const std::uint64_t limit = walk_.app1_pos + walk_.app1_length;
  auto usable = [limit](std::uint32_t offset) { return offset != 0 && offset < limit; };
  if (usable(ifd0_offset_)) ParseIfd(Ifd::Ifd0, ifd0_offset_);
  if (usable(Long(tag::kExifIfd))) ParseIfd(Ifd::Exif, Long(tag::kExifIfd));
  if (usable(ifd1_offset_)) ParseIfd(Ifd::Ifd1, ifd1_offset_);
  return kOk;
}

void TPQZExif::ParseIfd(Ifd ifd, std::uint32_t offset) {
  std::uint64_t pos = walk_.tiff_base + offset;
  std::uint8_t c[2];
  if (!file_.ReadAt(pos, c, 2)) return;
  const std::uint16_t count = Get16(c);
  if (ifd == Ifd::Ifd0) {
    ifd0_count_ = count;
    ifd0_read_ = true;
  } else if (ifd == Ifd::Ifd1) {
    ifd1_count_ = count;
  }
  pos += 2;
  for (unsigned i = 0; i < count; ++i, pos += 12) {
    std::uint8_t e[12];
    if (!file_.ReadAt(pos, e, 12)) return;
    const std::uint16_t tag = Get16(e);
    TagKind kind;
    if (!FindTagRule(ifd, tag, &kind)) continue;
    // A value that cannot be read ends this IFD; what was read so far stays.
    if (!StoreValue(ifd, tag, kind, Get32(e + 4), e + 8, pos)) return;
  }
  if (ifd == Ifd::Ifd0) {
    std::uint8_t link[4];
    if (file_.ReadAt(pos, link, 4)) ifd1_offset_ = Get32(link);
  }
}

bool TPQZExif::ReadValueBytes(std::uint64_t tiff_offset, std::size_t n, void* out) {
  const std::uint64_t start = walk_.tiff_base + tiff_offset;
  const std::uint64_t end = std::min<std::uint64_t>(walk_.app1_end(), file_.size());
  if (start > end || n > end - start) return false;
  return file_.ReadAt(start, out, n);
}

bool TPQZExif::StoreValue(Ifd ifd, std::uint16_t tag, TagKind kind, std::uint32_t count, const std::uint8_t value[4],
                          std::uint64_t entry_pos) {
  const std::uint32_t key = ValueKey(ifd, tag);
  switch (kind) {
    case TagKind::Short:
      shorts_[key] = Get16(value);
      break;
    case TagKind::LowShort:
      shorts_[key] = static_cast<std::uint16_t>(Get32(value) & 0xFFFFu);
      break;
    case TagKind::Long:
      longs_[key] = Get32(value);
      break;
    case TagKind::Rational:
    case TagKind::SRational: {
      std::uint8_t r[8];
      if (!ReadValueBytes(Get32(value), 8, r)) return false;
      const std::uint32_t num = Get32(r), den = Get32(r + 4);
      if (den == 0) break;  // keeps the default
      doubles_[key] = kind == TagKind::Rational
                          ? static_cast<double>(num) / static_cast<double>(den)
                          : static_cast<double>(static_cast<std::int32_t>(num)) /
                                static_cast<double>(static_cast<std::int32_t>(den));
      break;
    }
    case TagKind::Text:
    case TagKind::Text8: {
      const std::uint32_t n = kind == TagKind::Text8 ? std::min<std::uint32_t>(count, 8) : count;
      if (count <= 4) {
        texts_[key].assign(reinterpret_cast<const char*>(value), n);
        break;
      }
      // Bounded by the EXIF segment before anything is allocated.
      const std::uint64_t start = walk_.tiff_base + Get32(value);
      if (start > walk_.app1_end() || n > walk_.app1_end() - start) return false;
      std::string text(n, '\0');
      if (!ReadValueBytes(Get32(value), n, text.data())) return false;
      texts_[key] = std::move(text);
      break;
    }
    case TagKind::Version4:
      texts_[key].assign(reinterpret_cast<const char*>(value), 4);
      break;
  }
  if (tag == tag::kThumbnailOffset) entry513_pos_ = entry_pos;
  if (tag == tag::kThumbnailLength) entry514_pos_ = entry_pos;
  if (tag == tag::kImageDescription) entry270_pos_ = entry_pos;
  return true;
}

std::uint16_t TPQZExif::Short(std::uint16_t t, Ifd ifd) const {
  auto it = shorts_.find(ValueKey(ifd, t));
  return it == shorts_.end() ? 0 : it->second;
}

std::uint32_t TPQZExif::Long(std::uint16_t t, Ifd ifd) const {
  auto it = longs_.find(ValueKey(ifd, t));
  return it == longs_.end() ? 0 : it->second;
}

double TPQZExif::Double(std::uint16_t t, Ifd ifd) const {
  auto it = doubles_.find(ValueKey(ifd, t));
  return it == doubles_.end() ? 0.0 : it->second;
}

const std::string& TPQZExif::Text(std::uint16_t t) const {
  static const std::string* const empty = new std::string();
  auto it = texts_.find(t);
  return it == texts_.end() ? *empty : it->second;
}

// APEX values: the aperture value is log2(F^2), so F = sqrt(2)^Av; the base is
// the rounded constant the callers have always seen.
double TPQZExif::ApertureFNumber() const { return std::pow(1.4142, Double(tag::kAperture)); }
double TPQZExif::MaxApertureFNumber() const { return std::pow(1.4142, Double(tag::kMaxAperture)); }
double TPQZExif::ShutterSpeedRate() const { return std::pow(2.0, Double(tag::kShutterSpeed)); }

bool TPQZExif::HasThumbnail() const { return thumbnail_offset() != 0 && thumbnail_length() != 0; }

std::unique_ptr<pqz::JpegImage> TPQZExif::LoadThumbnail(std::uint32_t offset, std::uint32_t length) {
  // The buffer is sized by the thumbnail's length, cut at the end of the file.
  const std::uint64_t start = walk_.tiff_base + offset;
  if (start >= file_.size()) return nullptr;
  const std::uint64_t n = std::min<std::uint64_t>(length, file_.size() - start);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
  if (!file_.ReadAt(start, bytes.data(), bytes.size())) return nullptr;
  auto picture = std::make_unique<pqz::JpegImage>();
  if (!picture->LoadFromBytes(std::move(bytes))) return nullptr;
  return picture;
}

std::unique_ptr<pqz::JpegImage> TPQZExif::ReadThumbnail(std::string_view file_name) {
  std::unique_ptr<pqz::JpegImage> picture;
  OpenAndParse(file_name);
  if (HasThumbnail()) picture = LoadThumbnail(thumbnail_offset(), thumbnail_length());
  Close();
  return picture;
}

std::unique_ptr<pqz::JpegImage> TPQZExif::ReadThumbnailAndSize(std::string_view file_name) {
  // The parse never stops half-way with an error of its own: whatever it
  // found (frame size, APP13, a thumbnail) stays readable.
  return ReadThumbnail(file_name);
}

std::string TPQZExif::ReadComment(std::string_view file_name) {
  SourceFile f;
  if (!f.Open(file_name)) return {};
  std::uint8_t h[4];
  if (!f.ReadAt(0, h, 2) || h[0] != 0xFF || h[1] != 0xD8) return {};
  std::uint64_t pos = 2;
  while (pos < f.size()) {
    if (!f.ReadAt(pos, h, 4)) break;
    const std::uint16_t marker = BE16(h);
    const std::uint16_t length = marker == 0 ? 0 : BE16(h + 2);
    if (marker == kCOM) {
      std::string text(length >= 2 ? length - 2u : 0u, '\0');
      if (!f.ReadAt(pos + 4, text.data(), text.size())) return {};
      return text;
    }
    if (marker == kSOS) break;
    pos = NextSegment(pos, marker, length);
  }
  return {};
}

}  // namespace pqzjpg
