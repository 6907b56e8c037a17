// Writing: thumbnail, comment and image data. Each operation parses the file,
// builds the complete new file in a memory stream from pieces of the old one
// and new bytes, closes the old file and replaces it through a temporary file
// and a rename. Positions come from the parse; where the file's layout is not
// the one an operation can rewrite (a thumbnail outside the EXIF segment, an
// IFD that was not read, an Exif or GPS IFD in the part a write cuts away),
// the operation refuses instead of guessing.
#include <algorithm>
#include <cstring>
#include <string>

#include "jpeg_markers.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "pqz_exif.h"

namespace pqzjpg {
namespace {

constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;
constexpr std::uint16_t kTypeRational = 5;
// The APP1 segment the tool builds for a file without EXIF, without its
// thumbnail: length field, "Exif" header, TIFF header, IFD0 with its two
// rationals, IFD1 with its two rationals.
constexpr std::uint64_t kBuiltHeadLength = 2 + 6 + 184;
// EXIF: an IFD1 thumbnail in JPEG form is marked with compression 6.
constexpr std::uint16_t kCompressionJpeg = 6;

plat::Error LayoutError(std::string_view file, std::string what) {
  return plat::MakeError(ERROR_INVALID_DATA, std::string(file) + ": " + std::move(what));
}

void WriteBE16(pqz::MemoryStream& o, std::uint16_t v) {
  const std::uint8_t b[2] = {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  o.Write(b, 2);
}

// The first DQT of a JPEG in memory, walking segment headers from offset 2;
// 0 when a scan or the end comes first.
std::size_t FindFirstDqt(const std::vector<std::uint8_t>& d) {
  std::uint64_t pos = 2;
  while (pos + 4 <= d.size()) {
    const std::uint16_t marker = BE16(d.data() + pos);
    const std::uint16_t length = marker == 0 ? 0 : BE16(d.data() + pos + 2);
    if (marker == kDQT) return static_cast<std::size_t>(pos);
    if (marker == kSOS) return 0;
    pos = NextSegment(pos, marker, length);
  }
  return 0;
}

// The head of the old file without its frame header: the new image data
// brings its own, and two would make the file unreadable.
std::vector<std::uint8_t> WithoutFrameHeaders(const std::vector<std::uint8_t>& head) {
  std::vector<std::uint8_t> out(head.begin(), head.begin() + std::min<std::size_t>(2, head.size()));
  std::size_t pos = 2;
  while (pos < head.size()) {
    if (pos + 4 > head.size()) {
      out.insert(out.end(), head.begin() + pos, head.end());
      break;
    }
    const std::uint16_t marker = BE16(head.data() + pos);
    const std::uint16_t length = marker == 0 ? 0 : BE16(head.data() + pos + 2);
    const std::size_t next = static_cast<std::size_t>(std::min<std::uint64_t>(NextSegment(pos, marker, length), head.size()));
    if (!IsFrameHeader(marker)) out.insert(out.end(), head.begin() + pos, head.begin() + next);
    pos = next;
  }
  return out;
}

}  // namespace

void TPQZExif::Put16(pqz::MemoryStream& o, std::uint64_t pos, std::uint16_t v) const {
  std::uint8_t b[2];
  if (walk_.order == ByteOrder::Intel) {
    b[0] = static_cast<std::uint8_t>(v);
    b[1] = static_cast<std::uint8_t>(v >> 8);
  } else {
    b[0] = static_cast<std::uint8_t>(v >> 8);
    b[1] = static_cast<std::uint8_t>(v);
  }
  o.Seek(pos);
  o.Write(b, 2);
}

void TPQZExif::Put32(pqz::MemoryStream& o, std::uint64_t pos, std::uint32_t v) const {
  std::uint8_t b[4];
  for (int i = 0; i < 4; ++i) {
    const int shift = walk_.order == ByteOrder::Intel ? 8 * i : 8 * (3 - i);
    b[i] = static_cast<std::uint8_t>(v >> shift);
  }
  o.Seek(pos);
  o.Write(b, 4);
}

// One IFD entry with a count of 1 at the stream's position. A SHORT value sits
// in the first two bytes of the value field, as TIFF readers expect in either
// byte order.
void TPQZExif::PutEntry(pqz::MemoryStream& o, std::uint16_t tag, std::uint16_t type, std::uint32_t value) const {
  const std::uint64_t at = o.position();
  Put16(o, at, tag);
  Put16(o, at + 2, type);
  Put32(o, at + 4, 1);
  if (type == kTypeShort) {
    Put16(o, at + 8, static_cast<std::uint16_t>(value));
    Put16(o, at + 10, 0);
  } else {
    Put32(o, at + 8, value);
  }
}

bool TPQZExif::SubIfdIn(std::uint64_t from, std::uint64_t to) const {
  for (std::uint16_t t : {tag::kExifIfd, tag::kGpsIfd}) {
    const std::uint32_t offset = Long(t);
    const std::uint64_t at = walk_.tiff_base + offset;
    if (offset != 0 && at >= from && at < to) return true;
  }
  return false;
}

plat::Status TPQZExif::CopyFromFile(pqz::MemoryStream& o, std::uint64_t from, std::uint64_t count) {
  if (from > file_.size() || count > file_.size() - from)
    return plat::MakeError(ERROR_INVALID_DATA, "copy of " + std::to_string(count) + " bytes at " +
                                                   std::to_string(from) + " runs past the end of the file (" +
                                                   std::to_string(file_.size()) + " bytes)");
  const std::size_t at = o.size();
  o.SetSize(at + static_cast<std::size_t>(count));
  if (!file_.ReadAt(from, o.data() + at, static_cast<std::size_t>(count)))
    return plat::MakeError(ERROR_INVALID_DATA, "read error at " + std::to_string(from));
  o.Seek(o.size());
  return {};
}

plat::Status TPQZExif::SaveOver(std::string_view file_name, const pqz::MemoryStream& o) {
  Close();
  return o.SaveToFile(file_name);
}

int TPQZExif::WriteThumbnail(std::string_view file_name, pqz::JpegImage* picture) {
  if (!picture) return kNothingDone;
  const int code = OpenAndParse(file_name);
  if (code == kCannotOpen || code == kNotJpeg) {
    Close();
    return code;
  }
  if (code != kOk && code != kNoExif) {
    Close();
    return kOtherError;
  }
  pqz::MemoryStream thumb;
  plat::Status st = picture->SaveToStream(thumb);
  if (st) st = code == kNoExif ? BuildExifWithThumbnail(file_name, thumb.bytes())
                               : RewriteExifWithThumbnail(file_name, thumb.bytes());
  Close();
  if (!st) {
    plat::Log(plat::LogLevel::Warn, "PQZJPG", "thumbnail not written: " + st.error().message);
    return kNothingDone;
  }
  return kOk;
}

plat::Status TPQZExif::RewriteExifWithThumbnail(std::string_view file_name, const std::vector<std::uint8_t>& thumb) {
  const MarkerWalk& w = walk_;
  const std::uint64_t length_pos = w.app1_pos + 2;
  const std::uint64_t app1_end = w.app1_end();
  const std::uint64_t n = thumb.size();
  pqz::MemoryStream o;
  std::uint64_t new_length = 0;
  if (HasThumbnail()) {
    // The new thumbnail takes the old one's place at the end of the segment.
    const std::uint64_t start = w.tiff_base + thumbnail_offset();
    if (entry514_pos_ == 0 || entry514_pos_ + 12 > start || start < w.tiff_base + 8 || start > app1_end)
      return LayoutError(file_name, "the thumbnail does not lie after its IFD inside the EXIF segment");
    if (SubIfdIn(start, app1_end))
      return LayoutError(file_name, "an IFD lies after the thumbnail inside the EXIF segment");
    new_length = start + n - length_pos;
    if (new_length > kMaxSegmentLength)
      return LayoutError(file_name, "a thumbnail of " + std::to_string(n) + " bytes makes the EXIF segment " +
                                        std::to_string(new_length) + " bytes long (at most 65535)");
    PLAT_TRY(CopyFromFile(o, 0, start));
    Put32(o, entry514_pos_ + 8, static_cast<std::uint32_t>(n));
    o.Seek(start);
    o.Write(thumb.data(), thumb.size());
  } else {
    // A new IFD1 with the thumbnail goes to the end of the EXIF segment and
    // IFD0's next-IFD link points at it.
    if (!ifd0_read_) return LayoutError(file_name, "IFD0 could not be read");
    const std::uint64_t link = w.tiff_base + ifd0_offset_ + 2 + 12ull * ifd0_count_;
    if (link + 4 > app1_end) return LayoutError(file_name, "IFD0 runs past the end of the EXIF segment");
    new_length = app1_end + 94 + n - length_pos;
    if (new_length > kMaxSegmentLength)
      return LayoutError(file_name, "a thumbnail of " + std::to_string(n) + " bytes makes the EXIF segment " +
                                        std::to_string(new_length) + " bytes long (at most 65535)");
    const auto x = static_cast<std::uint32_t>(app1_end - w.tiff_base);
    PLAT_TRY(CopyFromFile(o, 0, app1_end));
    Put32(o, link, x);
    o.Seek(app1_end);
    Put16(o, o.position(), 6);
    PutEntry(o, 259, kTypeShort, kCompressionJpeg);
    PutEntry(o, 282, kTypeRational, x + 78);
    PutEntry(o, 283, kTypeRational, x + 86);
    PutEntry(o, 296, kTypeShort, 1);
    PutEntry(o, 513, kTypeLong, x + 94);
    PutEntry(o, 514, kTypeLong, static_cast<std::uint32_t>(n));
    Put32(o, o.position(), 0);
    for (int i = 0; i < 2; ++i) {
      Put32(o, o.position(), 72);
      Put32(o, o.position(), 1);
    }
    o.Write(thumb.data(), thumb.size());
  }
  const std::uint64_t segment_end = o.position();
  o.Seek(length_pos);
  WriteBE16(o, static_cast<std::uint16_t>(new_length));
  o.Seek(segment_end);
  if (app1_end > file_.size()) return LayoutError(file_name, "the EXIF segment runs past the end of the file");
  PLAT_TRY(CopyFromFile(o, app1_end, file_.size() - app1_end));
  return SaveOver(file_name, o);
}

plat::Status TPQZExif::BuildExifWithThumbnail(std::string_view file_name, const std::vector<std::uint8_t>& thumb) {
  const std::uint64_t first_dqt = walk_.first_dqt;
  if (first_dqt == 0) return LayoutError(file_name, "no quantisation table before the first scan");
  const std::uint64_t n = thumb.size();
  if (n + kBuiltHeadLength > kMaxSegmentLength)
    return LayoutError(file_name, "a thumbnail of " + std::to_string(n) + " bytes does not fit in an EXIF segment");
  walk_.order = ByteOrder::Intel;
  pqz::MemoryStream o;
  const std::uint8_t soi_app1[4] = {0xFF, 0xD8, 0xFF, 0xE1};
  o.Write(soi_app1, 4);
  WriteBE16(o, static_cast<std::uint16_t>(n + kBuiltHeadLength));
  o.Write(std::string_view("Exif\0\0II\x2A\0\x08\0\0\0", 14));
  // IFD0 at TIFF offset 8; its rationals at 74 and 82; IFD1 at 90. IFD0
  // names no Exif IFD: a pointer to none (offset 0) is an invalid directory
  // to every reader.
  Put16(o, o.position(), 5);
  PutEntry(o, 274, kTypeShort, 1);
  PutEntry(o, 282, kTypeRational, 74);
  PutEntry(o, 283, kTypeRational, 82);
  PutEntry(o, 296, kTypeShort, 1);
  PutEntry(o, 531, kTypeShort, 1);
  Put32(o, o.position(), 90);
  for (int i = 0; i < 2; ++i) {
    Put32(o, o.position(), 72);
    Put32(o, o.position(), 1);
  }
  // IFD1 at 90; its rationals at 168 and 176; the thumbnail at 184.
  Put16(o, o.position(), 6);
  PutEntry(o, 259, kTypeShort, kCompressionJpeg);
  PutEntry(o, 282, kTypeRational, 168);
  PutEntry(o, 283, kTypeRational, 176);
  PutEntry(o, 296, kTypeShort, 1);
  PutEntry(o, 513, kTypeLong, 184);
  PutEntry(o, 514, kTypeLong, static_cast<std::uint32_t>(n));
  Put32(o, o.position(), 0);
  for (int i = 0; i < 2; ++i) {
    Put32(o, o.position(), 72);
    Put32(o, o.position(), 1);
  }
  o.Write(thumb.data(), thumb.size());
  // The old head follows without its APP0 segments: comments, ICC profiles,
  // IPTC and XMP stay.
  std::uint64_t pos = 2;
  while (pos < first_dqt) {
    std::uint8_t h[4];
    if (!file_.ReadAt(pos, h, 4)) return LayoutError(file_name, "segment header cut off");
    const std::uint16_t marker = BE16(h);
    const std::uint16_t length = marker == 0 ? 0 : BE16(h + 2);
    const std::uint64_t next = std::min(NextSegment(pos, marker, length), first_dqt);
    if (marker != kAPP0) PLAT_TRY(CopyFromFile(o, pos, next - pos));
    pos = next;
  }
  PLAT_TRY(CopyFromFile(o, first_dqt, file_.size() - first_dqt));
  return SaveOver(file_name, o);
}

plat::Result<int> TPQZExif::DeleteThumbnail(std::string_view file_name) {
  OpenAndParse(file_name);
  if (!HasThumbnail()) {
    Close();
    return kNoThumbnail;
  }
  const MarkerWalk w = walk_;
  const std::uint64_t app1_end = w.app1_end();
  const std::uint64_t start = w.tiff_base + thumbnail_offset();
  const std::uint64_t ifd0_link = w.tiff_base + ifd0_offset_ + 2 + 12ull * ifd0_count_;
  pqz::MemoryStream o;

  if (ifd0_offset_ < entry513_pos_ && entry513_pos_ < ifd0_link) {
    // The thumbnail is described in IFD0: cut its bytes and blank its entries.
    const std::uint64_t end = start + thumbnail_length();
    if (entry514_pos_ == 0 || std::max(entry513_pos_, entry514_pos_) + 12 > start || start < w.tiff_base + 8 ||
        end > app1_end || SubIfdIn(start, app1_end)) {
      Close();
      return kNothingDone;
    }
    PLAT_TRY(CopyFromFile(o, 0, start));
    PLAT_TRY(CopyFromFile(o, end, file_.size() - end));
    o.Seek(w.app1_pos + 2);
    WriteBE16(o, static_cast<std::uint16_t>(w.app1_length - thumbnail_length()));
    const std::uint8_t zeros[12] = {};
    o.Seek(entry513_pos_);
    o.Write(zeros, 12);
    o.Seek(entry514_pos_);
    o.Write(zeros, 12);
    PLAT_TRY(SaveOver(file_name, o));
    return kOk;
  }
  if (ifd1_offset_ != 0 && ifd1_offset_ < entry513_pos_) {
    // The thumbnail belongs to IFD1: IFD1 and all that follows it inside the
    // segment go, and IFD0 becomes the last IFD.
    const std::uint64_t ifd1 = w.tiff_base + ifd1_offset_;
    if (!ifd0_read_ || ifd0_link + 4 > ifd1 || ifd1 > app1_end || app1_end > file_.size() ||
        SubIfdIn(ifd1, app1_end)) {
      Close();
      return kNothingDone;
    }
    PLAT_TRY(CopyFromFile(o, 0, ifd1));
    PLAT_TRY(CopyFromFile(o, app1_end, file_.size() - app1_end));
    o.Seek(w.app1_pos + 2);
    WriteBE16(o, static_cast<std::uint16_t>(ifd1 - (w.app1_pos + 2)));
    Put32(o, ifd0_link, 0);
    PLAT_TRY(SaveOver(file_name, o));
    return kOk;
  }
  Close();
  return kNothingDone;
}

void TPQZExif::WriteComment(std::string_view file_name, std::string_view text) {
  if (text.size() > kMaxCommentLength) {
    plat::Log(plat::LogLevel::Warn, "PQZJPG",
              std::string(file_name) + ": a comment of " + std::to_string(text.size()) +
                  " bytes does not fit in a comment segment (at most 65532)");
    return;
  }
  Reset();
  if (!file_.Open(file_name)) return;
  std::uint8_t soi[2];
  if (!file_.ReadAt(0, soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8) {
    Close();
    return;
  }
  walk_ = WalkMarkers();
  // Without a comment the recorded text is empty, so an empty text changes
  // nothing either.
  if (walk_.com_text == text) {
    Close();
    return;
  }
  pqz::MemoryStream o;
  std::uint64_t rest = 0;
  plat::Status st;
  if (walk_.has_com && walk_.com_length >= 2) {
    st = CopyFromFile(o, 0, walk_.com_pos);
    rest = walk_.com_pos + 2 + walk_.com_length;
  } else if (!walk_.has_com && walk_.first_dqt != 0) {
    // The comment goes right before the first quantisation table.
    st = CopyFromFile(o, 0, walk_.first_dqt);
    rest = walk_.first_dqt;
  } else {
    st = LayoutError(file_name, "no place for a comment before the first scan");
  }
  if (st) {
    const std::uint8_t com[2] = {0xFF, 0xFE};
    o.Write(com, 2);
    WriteBE16(o, static_cast<std::uint16_t>(text.size() + 3));
    o.Write(text);
    o.WriteByte(0);
    st = rest <= file_.size() ? CopyFromFile(o, rest, file_.size() - rest)
                              : LayoutError(file_name, "the comment segment runs past the end of the file");
  }
  if (st) st = SaveOver(file_name, o);
  Close();
  if (!st) {
    plat::Log(plat::LogLevel::Warn, "PQZJPG", "comment not written: " + st.error().message);
    return;
  }
  walk_.com_text.assign(text);
  walk_.com_text.push_back('\0');
}

int TPQZExif::ReplaceImageData(std::string_view source_name, std::string_view dest_name,
                               const pqz::MemoryStream& data, pqz::JpegImage* thumbnail) {
  const std::vector<std::uint8_t>& fresh = data.bytes();
  std::string source(source_name);
  if (source.empty() || !plat::FileExists(source)) {
    source.assign(dest_name);
    if (auto st = data.SaveToFile(dest_name); !st) {
      plat::Log(plat::LogLevel::Warn, "PQZJPG", "picture not written: " + st.error().message);
      return kOtherError;
    }
  }
  int code = OpenAndParse(source);
  if (code == kCannotOpen || code == kNotJpeg) {
    Close();
    return code;
  }
  const std::size_t fresh_dqt = FindFirstDqt(fresh);
  if (fresh_dqt == 0 || walk_.first_dqt == 0) {
    Close();
    plat::Log(plat::LogLevel::Warn, "PQZJPG",
              std::string(fresh_dqt == 0 ? "the new picture data" : source) +
                  ": no quantisation table before the first scan; nothing written");
    return kOtherError;
  }
  // The old head (SOI, APP0, EXIF with its thumbnail, comment, ...) up to the
  // first DQT, then the new picture from its first DQT.
  pqz::MemoryStream head;
  if (!CopyFromFile(head, 0, walk_.first_dqt)) {
    Close();
    return kOtherError;
  }
  Close();
  pqz::MemoryStream o(WithoutFrameHeaders(head.bytes()));
  o.Seek(o.size());
  o.Write(fresh.data() + fresh_dqt, fresh.size() - fresh_dqt);
  if (auto st = o.SaveToFile(dest_name); !st) {
    plat::Log(plat::LogLevel::Warn, "PQZJPG", "picture not written: " + st.error().message);
    return kOtherError;
  }
  if (!thumbnail) return kNothingDone;

  code = OpenAndParse(dest_name);
  if (code != kOk && code != kNoExif) {
    Close();
    return code == kCannotOpen || code == kNotJpeg ? code : kOtherError;
  }
  pqz::MemoryStream thumb;
  plat::Status st = thumbnail->SaveToStream(thumb);
  if (st) st = code == kOk ? RewriteExifWithThumbnail(dest_name, thumb.bytes())
                           : BuildExifWithThumbnail(dest_name, thumb.bytes());
  Close();
  if (!st) {
    plat::Log(plat::LogLevel::Warn, "PQZJPG", "picture written without its thumbnail: " + st.error().message);
    return kNothingDone;
  }
  return kOk;
}

}  // namespace pqzjpg
