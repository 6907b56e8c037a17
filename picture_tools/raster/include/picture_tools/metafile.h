// A metafile picture: a list of drawing records in the enhanced-metafile
// (EMF) layout, whatever file it came from. Placeable Windows metafiles
// (WMF) are turned into the same records when they are read, so one
// renderer draws both kinds (PQZImgDll's metafile renderer, on cairo).
//
// Reading checks every record against what is there: sizes, counts of
// points, polygons, rectangles and characters, offsets and sizes of bitmap
// headers, bits, texts and spacing arrays, and every object index against
// the header's handle count. A file that fails any check is refused with
// an error naming the record and the field; nothing is read out of bounds.
//
// Writing: EMF writes any record list. WMF writes the records the picture
// tool records (a bitmap drawn at (0, 0), the mapping records) and refuses
// others, naming them.
//
// Sizes: the frame is kept in 0.01 mm; width() and height() are the frame
// in pixels at 96 dots per inch. The reference device (the "device" that
// the records' device units belong to) is kept with its size in pixels and
// in micrometres.
// Not thread-safe; one owner at a time.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "picture_tools/bitmap.h"
#include "plat/result.h"

namespace pqz {

struct RectL {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const RectL&, const RectL&) = default;
};
struct SizeL {
  std::int32_t cx = 0, cy = 0;
  friend bool operator==(const SizeL&, const SizeL&) = default;
};

// One record: its EMF type and the bytes after the 8-byte type and size
// (a multiple of 4 bytes). Offsets inside records (bitmaps, texts) count
// from the record's start, as in the file: data offset = offset - 8.
struct MetaRecord {
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  friend bool operator==(const MetaRecord&, const MetaRecord&) = default;
};

// Metafiles larger than this (as files or as record lists) are refused.
constexpr std::uint64_t kMaxMetafileBytes = std::uint64_t{1} << 28;

class Metafile {
 public:
  // Enhanced (EMF) or Windows (WMF); only decides the format written.
  bool enhanced = true;
  RectL bounds;                         // reference-device pixels, inclusive
  RectL frame;                          // 0.01 mm
  SizeL device{1920, 1080};             // reference device in pixels
  SizeL micrometers{508000, 285750};    // and in micrometres (96 dpi)
  std::uint16_t handles = 1;            // object table size, entry 0 reserved
  std::u16string description;
  // Every record between the header and the end-of-file record.
  std::vector<MetaRecord> records;

  bool empty() const { return records.empty() && frame == RectL{}; }
  void Clear() { *this = Metafile(); }
  // The frame in pixels at 96 dpi.
  int width() const;
  int height() const;
  // Sets the frame to (0, 0) .. width x height pixels at 96 dpi.
  void SetSize(int width, int height);

  // EMF or placeable WMF, by their signatures.
  static plat::Result<Metafile> Read(const std::uint8_t* data, std::size_t size);
  static plat::Result<Metafile> ReadEmf(const std::uint8_t* data, std::size_t size);
  static plat::Result<Metafile> ReadWmf(const std::uint8_t* data, std::size_t size);
  // EMF when enhanced, else placeable WMF.
  plat::Result<std::vector<std::uint8_t>> Write() const;
  plat::Result<std::vector<std::uint8_t>> WriteEmf() const;
  plat::Result<std::vector<std::uint8_t>> WriteWmf() const;

  // What the picture tool records: the bitmap drawn at (0, 0) at its size,
  // on a frame of the bitmap's size at 96 dpi.
  static plat::Result<Metafile> FromBitmap(const Bitmap& bitmap, bool enhanced);

  friend bool operator==(const Metafile&, const Metafile&) = default;
};

// Checks one record's layout against its size and the handle count:
// ERROR_INVALID_DATA naming the field that does not fit.
plat::Status CheckMetaRecord(const MetaRecord& record, std::uint32_t handles);

}  // namespace pqz
