// TPQZExif: reads the metadata of a JPEG file without decoding its picture
// (marker walk, EXIF IFD0 / Exif IFD / IFD1, comment, thumbnail) and rewrites
// the file's metadata (thumbnail, comment, image data under the old head).
//
// One object serves one exported call on the caller's thread. Every rewrite
// builds the complete new file in memory and replaces the old one through a
// temporary file and a rename, so a failure leaves the old file as it was.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "exif_tags.h"
#include "picture_tools/jpeg_image.h"
#include "picture_tools/memory_stream.h"
#include "plat/result.h"
#include "source_file.h"

namespace pqzjpg {

// Result codes of the tool's operations (values reach the callers).
enum : int {
  kOk = 0,
  kCannotOpen = 1,
  kNotJpeg = 2,
  kNoExif = 3,
  kNoThumbnail = 4,
  kNothingDone = 5,
  kOtherError = 255,
};

enum class ByteOrder : std::uint8_t { Intel = 0, Motorola = 1 };

// What the marker walk found. Positions are file offsets.
struct MarkerWalk {
  bool has_app1 = false;          // an APP1 segment that holds EXIF
  std::uint64_t app1_pos = 0;     // its marker
  std::uint32_t app1_length = 0;  // its length field as stored
  std::uint64_t tiff_base = 0;    // the TIFF header inside it
  ByteOrder order = ByteOrder::Intel;
  std::uint64_t head_end = 0;     // past the last APP0 or the EXIF APP1, whichever came last
  std::uint64_t first_dqt = 0;    // 0: none before the first scan
  bool has_com = false;
  std::uint64_t com_pos = 0;      // the last COM before the first scan
  std::uint16_t com_length = 0;
  std::string com_text;           // its length - 2 bytes, as stored
  std::uint16_t width = 0;        // from the last SOF0/SOF2
  std::uint16_t height = 0;
  bool app13 = false;

  // Just past the EXIF APP1 segment (marker + 2 + length).
  std::uint64_t app1_end() const { return app1_pos + 2 + app1_length; }
};

class TPQZExif {
 public:
  TPQZExif();
  ~TPQZExif() = default;
  TPQZExif(const TPQZExif&) = delete;
  TPQZExif& operator=(const TPQZExif&) = delete;

  // --- reading -------------------------------------------------------------
  // Opens the file and parses it; the file stays open. 0 parsed with EXIF,
  // 1 cannot open or read, 2 not a JPEG, 3 a JPEG without EXIF.
  int OpenAndParse(std::string_view file_name);
  // OpenAndParse, then closes the file.
  int LoadFile(std::string_view file_name);
  int Parse();
  void Close() { file_.Close(); }

  bool HasThumbnail() const;
  // The thumbnail's bytes as a JPEG picture; null when they are not one.
  std::unique_ptr<pqz::JpegImage> LoadThumbnail(std::uint32_t offset, std::uint32_t length);
  std::unique_ptr<pqz::JpegImage> ReadThumbnail(std::string_view file_name);
  // As ReadThumbnail; the frame size and the APP13 flag stay readable.
  std::unique_ptr<pqz::JpegImage> ReadThumbnailAndSize(std::string_view file_name);
  // The first comment of the file, as stored; empty on any error.
  std::string ReadComment(std::string_view file_name);
  // Walks the segments of the open file from position 2.
  MarkerWalk WalkMarkers();
  // Opens the file and, when it starts with SOI, walks its segments (no IFD
  // is read); the file is closed again. The results are in walk().
  void WalkFile(std::string_view file_name);

  std::string_view OrientationText() const { return OrientationName(Short(tag::kOrientation)); }
  std::string_view ResolutionUnitText() const { return ResolutionUnitName(Short(tag::kResolutionUnit)); }
  std::string_view MeteringModeText() const { return MeteringModeName(Short(tag::kMeteringMode)); }
  std::string_view FlashText() const { return FlashName(Short(tag::kFlash)); }
  std::string_view ExposureModeText() const { return ExposureModeName(Short(tag::kExposureMode)); }
  std::string_view WhiteBalanceText() const { return WhiteBalanceName(Short(tag::kWhiteBalance)); }
  std::string_view ContrastText() const { return ContrastName(Short(tag::kContrast)); }
  std::string_view SaturationText() const { return SaturationName(Short(tag::kSaturation)); }
  std::string_view SharpnessText() const { return SharpnessName(Short(tag::kSharpness)); }
  double ApertureFNumber() const;
  double MaxApertureFNumber() const;
  double ShutterSpeedRate() const;

  // Parsed values by tag (IFD1's own resolution fields under Ifd::Ifd1);
  // 0 or empty when absent and without a default.
  std::uint16_t Short(std::uint16_t tag, Ifd ifd = Ifd::Ifd0) const;
  std::uint32_t Long(std::uint16_t tag, Ifd ifd = Ifd::Ifd0) const;
  double Double(std::uint16_t tag, Ifd ifd = Ifd::Ifd0) const;
  const std::string& Text(std::uint16_t tag) const;

  const MarkerWalk& walk() const { return walk_; }
  std::uint32_t thumbnail_offset() const { return Long(tag::kThumbnailOffset); }
  std::uint32_t thumbnail_length() const { return Long(tag::kThumbnailLength); }

  // --- writing -------------------------------------------------------------
  // 0 written; 1 cannot open; 2 not a JPEG; 5 no picture, or the write failed
  // (the file is then unchanged); 255 any other parse result.
  int WriteThumbnail(std::string_view file_name, pqz::JpegImage* picture);
  // 0 removed; 4 no thumbnail; 5 the thumbnail cannot be located for removal.
  // An error while copying or saving comes back as an error.
  plat::Result<int> DeleteThumbnail(std::string_view file_name);
  // Writes or replaces the comment; failures leave the file unchanged.
  void WriteComment(std::string_view file_name, std::string_view text);
  // 0 written with a thumbnail; 1 source cannot be opened; 2 source is not a
  // JPEG; 5 written without a thumbnail; 255 nothing written.
  int ReplaceImageData(std::string_view source_name, std::string_view dest_name, const pqz::MemoryStream& data,
                       pqz::JpegImage* thumbnail);

  // Room that the 16-bit segment lengths leave.
  static constexpr std::size_t kMaxSegmentLength = 65535;
  static constexpr std::size_t kMaxCommentLength = kMaxSegmentLength - 3;

 private:
  void Reset();
  void ParseIfd(Ifd ifd, std::uint32_t offset);
  bool ReadValueBytes(std::uint64_t tiff_offset, std::size_t n, void* out);
  bool StoreValue(Ifd ifd, std::uint16_t tag, TagKind kind, std::uint32_t count, const std::uint8_t value[4],
                  std::uint64_t entry_pos);
  std::uint16_t Get16(const std::uint8_t* p) const;
  std::uint32_t Get32(const std::uint8_t* p) const;
  void Put16(pqz::MemoryStream& o, std::uint64_t pos, std::uint16_t v) const;
  void Put32(pqz::MemoryStream& o, std::uint64_t pos, std::uint32_t v) const;
  void PutEntry(pqz::MemoryStream& o, std::uint16_t tag, std::uint16_t type, std::uint32_t value) const;

  plat::Status RewriteExifWithThumbnail(std::string_view file_name, const std::vector<std::uint8_t>& thumb);
  plat::Status BuildExifWithThumbnail(std::string_view file_name, const std::vector<std::uint8_t>& thumb);
  // True when the Exif or GPS IFD that IFD0 points at starts in the file
  // range [from, to): a write that cuts or moves that range would lose it.
  bool SubIfdIn(std::uint64_t from, std::uint64_t to) const;
  plat::Status CopyFromFile(pqz::MemoryStream& o, std::uint64_t from, std::uint64_t count);
  plat::Status SaveOver(std::string_view file_name, const pqz::MemoryStream& o);

  SourceFile file_;
  std::string version_;
  MarkerWalk walk_;
  std::uint32_t ifd0_offset_ = 0;
  bool ifd0_read_ = false;
  std::uint16_t ifd0_count_ = 0;
  std::uint32_t ifd1_offset_ = 0;
  std::uint16_t ifd1_count_ = 0;
  std::uint64_t entry513_pos_ = 0;
  std::uint64_t entry514_pos_ = 0;
  std::uint64_t entry270_pos_ = 0;
  std::map<std::uint32_t, std::uint16_t> shorts_;
  std::map<std::uint32_t, std::uint32_t> longs_;
  std::map<std::uint32_t, double> doubles_;
  std::map<std::uint32_t, std::string> texts_;
};

}  // namespace pqzjpg
