// The metafile model: sizes, the EMF reader with its record checks, the
// EMF writer and the picture tool's own recording of a bitmap.
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "picture_tools/codecs.h"
#include "picture_tools/emf_records.h"
#include "picture_tools/metafile.h"

namespace pqz {
namespace {

using emr::View;

plat::Error Bad(const std::string& what) { return plat::MakeError(ERROR_INVALID_DATA, "EMF: " + what); }

// Converts at 96 pixels and 2540 hundredths of a millimetre to the inch: 2540 gives 96, and 2646
// gives 100. A reversed or empty extent gives 0, and large values stop at INT_MAX because
// converting an out-of-range double to int is undefined.
int PixelsOf(std::int64_t hundredths_mm) {
  const double px = std::round(static_cast<double>(hundredths_mm) * 96.0 / 2540.0);
  return px <= 0 ? 0 : px >= INT_MAX ? INT_MAX : static_cast<int>(px);
}

// The inverse of PixelsOf: 100 pixels are 2645.83, rounded to 2646, which PixelsOf turns back into
// 100.
std::int32_t HundredthsOf(int pixels) {
  return static_cast<std::int32_t>(std::lround(static_cast<double>(pixels) * 2540.0 / 96.0));
}

// A count of items of item_size bytes starting at pos must fit the record.
bool Fits(const View& v, std::uint64_t pos, std::uint64_t count, std::uint64_t item_size) {
  // The limit on count keeps the product within 64 bits for the small item sizes used here, so a
  // huge count cannot wrap round to one that fits.
  return count <= (std::uint64_t{1} << 32) && v.Has(pos, count * item_size);
}

// An (offset, size) pair of a bitmap part; offsets count from the record's
// start, 8 bytes before the data.
bool PartFits(const View& v, std::uint32_t off, std::uint32_t cb, std::size_t fixed) {
  // Size 0 means the part is absent, whatever its offset says.
  if (cb == 0) return true;
  // The part must start after the fixed fields: with 68 fixed bytes the lowest offset is 76. This
  // also keeps the subtraction below from wrapping.
  if (off < 8 + fixed) return false;
  return v.Has(off - 8u, cb);
}

}  // namespace

// Widened before subtracting, since the difference of two 32-bit edges can exceed 32 bits.
int Metafile::width() const { return PixelsOf(static_cast<std::int64_t>(frame.right) - frame.left); }
int Metafile::height() const { return PixelsOf(static_cast<std::int64_t>(frame.bottom) - frame.top); }

void Metafile::SetSize(int w, int h) {
  // The frame is in hundredths of a millimetre, the bounds in pixels with the last one included: a
  // width of 100 gives a right edge of 2646 here and 99 below.
  frame = RectL{0, 0, HundredthsOf(w), HundredthsOf(h)};
  bounds = RectL{0, 0, std::max(w, 1) - 1, std::max(h, 1) - 1};
}

// Checks that the counts and offsets of a record stay inside its data, for records read from a
// file and for those converted from the older format. Positions count from the data, 8 bytes after
// the record's start. A case first calls need for the fixed part; the helpers then read their
// fields without looking at the result, so they must not run before it.
plat::Status CheckMetaRecord(const MetaRecord& r, std::uint32_t handles) {
  const View v(r);
  const std::string name = "record type " + std::to_string(r.type);
  // The sizes in the message include the 8 bytes of type and size, which the data does not hold.
  auto need = [&](std::size_t n) -> plat::Status {
    if (v.size() < n)
      return Bad(name + " of " + std::to_string(v.size() + 8) + " bytes, at least " + std::to_string(n + 8) +
                 " expected");
    return {};
  };
  // Object indices: 0 is the metafile itself; stock objects only where a
  // record may select one.
  auto object = [&](std::size_t pos, bool stock_allowed) -> plat::Status {
    std::uint32_t i = 0;
    v.U32(pos, &i);
    // A stock object is built in and has no entry in the table.
    if (stock_allowed && (i & emr::kStockBit)) return {};
    // The handle count includes entry 0, so a count of 3 allows the indices 1 and 2.
    if (i == 0 || i >= handles)
      return Bad(name + ": object index " + std::to_string(i) + " outside the table of " + std::to_string(handles));
    return {};
  };
  // Checks a point count at count_pos against the array at first. The extra bytes are for the
  // drawing records that carry a type byte for each point: 10 small points then need 10 * (4 + 1)
  // = 50 bytes.
  auto points = [&](std::size_t count_pos, std::size_t first, std::size_t point_size, std::size_t extra_per_point) -> plat::Status {
    std::uint32_t n = 0;
    v.U32(count_pos, &n);
    if (!Fits(v, first, n, point_size + extra_per_point))
      return Bad(name + ": " + std::to_string(n) + " points do not fit");
    return {};
  };
  // The layout is the polygon count at 16, the total point count at 20, the list of counts from
  // 24, then the points. Two polygons of 3 and 4 small points have counts at 24 to 31 and points
  // at 32 to 59.
  auto poly_poly = [&](std::size_t point_size) -> plat::Status {
    std::uint32_t polys = 0, n = 0;
    v.U32(16, &polys);
    v.U32(20, &n);
    if (!Fits(v, 24, polys, 4)) return Bad(name + ": " + std::to_string(polys) + " polygon counts do not fit");
    const std::uint64_t pts = 24 + std::uint64_t{polys} * 4;
    if (!Fits(v, pts, n, point_size)) return Bad(name + ": " + std::to_string(n) + " points do not fit");
    // Summed in 64 bits, so that large counts cannot wrap to a small total. A sum below the stated
    // total passes.
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < polys; ++i) {
      std::uint32_t c = 0;
      v.U32(24 + std::size_t{i} * 4, &c);
      sum += c;
    }
    if (sum > n) return Bad(name + ": the polygons name " + std::to_string(sum) + " of " + std::to_string(n) + " points");
    return {};
  };
  auto region = [&](std::size_t cb_pos, std::size_t data_pos) -> plat::Status {
    std::uint32_t cb = 0;
    v.U32(cb_pos, &cb);
    if (!v.Has(data_pos, cb)) return Bad(name + ": region data of " + std::to_string(cb) + " bytes does not fit");
    // No region data at all is valid; a clipping record without a region uses this.
    if (cb == 0) return {};
    std::uint32_t header = 0, count = 0;
    // Region data is a header of at least 32 bytes, with its rectangle count at byte 8, and then
    // 16 bytes a rectangle: two rectangles need 64. Fits tests against the whole record, the last
    // comparison against the size the region itself states.
    if (cb < 32 || !v.U32(data_pos, &header) || header < 32 || header > cb || !v.U32(data_pos + 8, &count) ||
        !Fits(v, data_pos + header, count, 16) || std::uint64_t{header} + std::uint64_t{count} * 16 > cb)
      return Bad(name + ": region data of " + std::to_string(cb) + " bytes holds no valid rectangle list");
    return {};
  };
  // Reads four values from position at: offset and size of the bitmap header, then offset and size
  // of the bits.
  auto dib = [&](std::size_t at, std::size_t fixed) -> plat::Status {
    std::uint32_t off_bmi = 0, cb_bmi = 0, off_bits = 0, cb_bits = 0;
    v.U32(at, &off_bmi);
    v.U32(at + 4, &cb_bmi);
    v.U32(at + 8, &off_bits);
    v.U32(at + 12, &cb_bits);
    if (!PartFits(v, off_bmi, cb_bmi, fixed)) return Bad(name + ": bitmap header outside the record");
    if (!PartFits(v, off_bits, cb_bits, fixed)) return Bad(name + ": bitmap bits outside the record");
    if (cb_bmi != 0) {
      std::uint32_t hs = 0;
      // The header opens with its own size. It must reach the 12 bytes of the smallest kind and
      // may not claim more than the part holds.
      if (cb_bmi < 12 || !v.U32(off_bmi - 8u, &hs) || hs < 12 || hs > cb_bmi)
        return Bad(name + ": bitmap header of " + std::to_string(cb_bmi) + " bytes");
    }
    return {};
  };
  // Here at is the start of a text description: character count at +8, string offset at +12,
  // options at +16 and spacing offset at +36.
  auto text = [&](std::size_t at, std::size_t char_size) -> plat::Status {
    std::uint32_t n = 0, off = 0, options = 0, off_dx = 0;
    v.U32(at + 8, &n);
    v.U32(at + 12, &off);
    v.U32(at + 16, &options);
    v.U32(at + 36, &off_dx);
    // An offset below 8 is refused first, because the unsigned subtraction would wrap.
    if (n > 0 && (off < 8 || !Fits(v, off - 8u, n, char_size)))
      return Bad(name + ": " + std::to_string(n) + " characters outside the record");
    if (off_dx != 0 && n > 0) {
      // With this option a character has a vertical step beside the horizontal one, so 8 bytes and
      // not 4.
      const std::uint64_t per = (options & emr::kEtoPdy) ? 8 : 4;
      if (off_dx < 8 || !Fits(v, off_dx - 8u, n, per)) return Bad(name + ": spacing array outside the record");
    }
    return {};
  };

  using namespace emr;
  switch (r.type) {
    case kHeader:
    case kEof:
      // WriteEmf adds the header and the end record itself, so neither may stand in the list.
      return Bad(name + " inside the record list");
    case kPolyBezier: case kPolygon: case kPolyline: case kPolyBezierTo: case kPolylineTo:
      PLAT_TRY(need(20));
      return points(16, 20, 8, 0);
    case kPolyBezier16: case kPolygon16: case kPolyline16: case kPolyBezierTo16: case kPolylineTo16:
      PLAT_TRY(need(20));
      return points(16, 20, 4, 0);
    case kPolyDraw:
      PLAT_TRY(need(20));
      return points(16, 20, 8, 1);
    case kPolyDraw16:
      PLAT_TRY(need(20));
      return points(16, 20, 4, 1);
    case kPolyPolyline: case kPolyPolygon:
      PLAT_TRY(need(24));
      return poly_poly(8);
    case kPolyPolyline16: case kPolyPolygon16:
      PLAT_TRY(need(24));
      return poly_poly(4);
    case kSetWindowExtEx: case kSetWindowOrgEx: case kSetViewportExtEx: case kSetViewportOrgEx:
    case kSetBrushOrgEx: case kOffsetClipRgn: case kMoveToEx: case kLineTo:
      return need(8);
    case kSetPixelV: return need(12);
    case kSetMapperFlags: case kSetMapMode: case kSetBkMode: case kSetPolyFillMode: case kSetRop2:
    case kSetStretchBltMode: case kSetTextAlign: case kSetTextColor: case kSetBkColor: case kRestoreDc:
    case kSetArcDirection: case kSetMiterLimit: case kSelectClipPath: case kSetIcmMode:
      return need(4);
    case kSetColorAdjustment: return need(24);
    case kExcludeClipRect: case kIntersectClipRect: case kEllipse: case kRectangle:
    case kFillPath: case kStrokeAndFillPath: case kStrokePath:
      return need(16);
    case kScaleViewportExtEx: case kScaleWindowExtEx: return need(16);
    case kSetWorldTransform: return need(24);
    case kModifyWorldTransform: return need(28);
    case kSelectObject: PLAT_TRY(need(4)); return object(0, true);
    case kDeleteObject: PLAT_TRY(need(4)); return object(0, false);
    case kSelectPalette: PLAT_TRY(need(4)); return object(0, true);
    case kCreatePen: PLAT_TRY(need(20)); return object(0, false);
    case kCreateBrushIndirect: PLAT_TRY(need(16)); return object(0, false);
    case kAngleArc: return need(20);
    case kRoundRect: return need(24);
    case kArc: case kChord: case kPie: case kArcTo: return need(32);
    case kCreatePalette: {
      PLAT_TRY(need(8));
      PLAT_TRY(object(0, false));
      std::uint32_t n = 0;
      // The count is a 16-bit word after the index and a version word, unlike the 32-bit count of
      // the record below.
      v.U16(6, &n);
      if (!Fits(v, 8, n, 4)) return Bad(name + ": " + std::to_string(n) + " palette entries do not fit");
      return {};
    }
    case kSetPaletteEntries: {
      PLAT_TRY(need(12));
      PLAT_TRY(object(0, false));
      std::uint32_t n = 0;
      v.U32(8, &n);
      if (!Fits(v, 12, n, 4)) return Bad(name + ": " + std::to_string(n) + " palette entries do not fit");
      return {};
    }
    case kResizePalette: PLAT_TRY(need(8)); return object(0, false);
    case kExtFloodFill: return need(16);
    case kGdiComment: {
      PLAT_TRY(need(4));
      std::uint32_t n = 0;
      v.U32(0, &n);
      if (!v.Has(4, n)) return Bad(name + ": comment of " + std::to_string(n) + " bytes does not fit");
      return {};
    }
    case kFillRgn: PLAT_TRY(need(24)); PLAT_TRY(object(20, false)); return region(16, 24);
    // The frame's stroke width and height lie at 24 to 31, between the brush index and the region,
    // so its region starts 8 bytes later than a fill's.
    case kFrameRgn: PLAT_TRY(need(32)); PLAT_TRY(object(20, false)); return region(16, 32);
    case kInvertRgn: case kPaintRgn: PLAT_TRY(need(20)); return region(16, 20);
    case kExtSelectClipRgn: PLAT_TRY(need(8)); return region(0, 8);
    case kBitBlt: PLAT_TRY(need(kBitBltFixed)); return dib(76, kBitBltFixed);
    case kStretchBlt: PLAT_TRY(need(kStretchBltFixed)); return dib(76, kStretchBltFixed);
    // Carries two bitmaps, the source and the mask, with a set of offsets for each.
    case kMaskBlt: PLAT_TRY(need(120)); PLAT_TRY(dib(76, 120)); return dib(104, 120);
    case kPlgBlt: PLAT_TRY(need(132)); PLAT_TRY(dib(88, 132)); return dib(116, 132);
    case kSetDiBitsToDevice: PLAT_TRY(need(68)); return dib(40, 68);
    case kStretchDiBits: PLAT_TRY(need(kStretchDiBitsFixed)); return dib(40, kStretchDiBitsFixed);
    case kExtCreateFontIndirectW: PLAT_TRY(need(4 + kLogFontW)); return object(0, false);
    case kExtTextOutA: PLAT_TRY(need(kExtTextOutFixed)); return text(28, 1);
    case kExtTextOutW: PLAT_TRY(need(kExtTextOutFixed)); return text(28, 2);
    case kPolyTextOutA: case kPolyTextOutW: {
      PLAT_TRY(need(32));
      std::uint32_t n = 0;
      v.U32(28, &n);
      if (!Fits(v, 32, n, kEmrText)) return Bad(name + ": " + std::to_string(n) + " texts do not fit");
      // A text has its own string and spacing offsets, so that room for the descriptions proves
      // nothing about the strings.
      for (std::uint32_t i = 0; i < n; ++i) PLAT_TRY(text(32 + std::size_t{i} * kEmrText, r.type == kPolyTextOutW ? 2 : 1));
      return {};
    }
    case kCreateMonoBrush: case kCreateDibPatternBrushPt:
      PLAT_TRY(need(24));
      PLAT_TRY(object(0, false));
      return dib(8, 24);
    case kExtCreatePen: {
      PLAT_TRY(need(44));
      PLAT_TRY(object(0, false));
      std::uint32_t n = 0;
      v.U32(40, &n);
      if (!Fits(v, 44, n, 4)) return Bad(name + ": " + std::to_string(n) + " dash entries do not fit");
      return dib(4, 44);
    }
    case kCreateColorSpace: PLAT_TRY(need(4)); return object(0, false);
    case kSetColorSpace: case kDeleteColorSpace: return need(4);
    default:
      return {};  // kept, not drawn
  }
}

plat::Result<Metafile> Metafile::Read(const std::uint8_t* data, std::size_t size) {
  // The little-endian bytes of the placeable key 0x9AC6CDD7. Data without it goes to ReadEmf,
  // whose header tests reject what is neither format.
  if (size >= 4 && data[0] == 0xD7 && data[1] == 0xCD && data[2] == 0xC6 && data[3] == 0x9A) return ReadWmf(data, size);
  return ReadEmf(data, size);
}

plat::Result<Metafile> Metafile::ReadEmf(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxMetafileBytes) return Bad(std::to_string(size) + " bytes is larger than a metafile may be");
  const View f(data, size);
  std::uint32_t type = 0, hsize = 0, signature = 0;
  if (!f.U32(0, &type) || !f.U32(4, &hsize) || type != emr::kHeader) return Bad("no header record");
  // With at least 88 bytes inside the file, the fixed fields below can be read without testing
  // each result.
  if (hsize < 88 || hsize % 4 != 0 || hsize > size) return Bad("header record of " + std::to_string(hsize) + " bytes");
  if (!f.U32(40, &signature) || signature != 0x464D4520u) return Bad("no \" EMF\" signature");
  Metafile m;
  m.enhanced = true;
  std::uint32_t handles = 0, n_desc = 0, off_desc = 0;
  f.Rect(8, &m.bounds);
  f.Rect(24, &m.frame);
  f.U16(56, &handles);
  f.U32(60, &n_desc);
  f.U32(64, &off_desc);
  SizeL mm;
  f.I32(72, &m.device.cx);
  f.I32(76, &m.device.cy);
  f.I32(80, &mm.cx);
  f.I32(84, &mm.cy);
  m.micrometers = SizeL{0, 0};
  // The limit of 1000000 millimetres keeps the product with 1000 within 32 bits.
  if (mm.cx > 0 && mm.cy > 0 && mm.cx <= 1000000 && mm.cy <= 1000000) m.micrometers = SizeL{mm.cx * 1000, mm.cy * 1000};
  // A header this long also states the size in micrometres, which replaces the coarser millimetres
  // if both values are positive.
  if (hsize >= 108) {
    SizeL um;
    f.I32(100, &um.cx);
    f.I32(104, &um.cy);
    if (um.cx > 0 && um.cy > 0) m.micrometers = um;
  }
  // Catches a device with no usable size from either source. The upper limit is for micrometres
  // taken straight from the file; it also leaves room for the 500 that WriteEmf adds when
  // rounding.
  if (m.device.cx <= 0 || m.device.cy <= 0 || m.micrometers.cx <= 0 || m.micrometers.cy <= 0 ||
      m.micrometers.cx > 1000000000 || m.micrometers.cy > 1000000000)
    return Bad("reference device of " + std::to_string(m.device.cx) + " x " + std::to_string(m.device.cy) +
               " pixels, " + std::to_string(m.micrometers.cx) + " x " + std::to_string(m.micrometers.cy) + " micrometres");
  if (handles == 0) return Bad("handle count 0 (entry 0 is the metafile itself)");
  m.handles = static_cast<std::uint16_t>(handles);
  if (n_desc > 0) {
    // The text must end within the header, not just within the file: 10 characters at offset 108
    // need a header of 128 bytes.
    if (off_desc < 88 || !Fits(f, off_desc, n_desc, 2) || off_desc + std::uint64_t{n_desc} * 2 > hsize)
      return Bad("description of " + std::to_string(n_desc) + " characters outside the header");
    for (std::uint32_t i = 0; i < n_desc; ++i) {
      std::uint32_t c = 0;
      f.U16(off_desc + std::size_t{i} * 2, &c);
      m.description.push_back(static_cast<char16_t>(c));
    }
  }
  std::size_t pos = hsize;
  // The header is record 0, so counting starts at 1. The walk goes by the record sizes alone and
  // stops at the end record; the totals in the header are not consulted.
  for (std::size_t index = 1;; ++index) {
    std::uint32_t t = 0, s = 0;
    if (!f.U32(pos, &t) || !f.U32(pos + 4, &s))
      return Bad("the records end at byte " + std::to_string(pos) + " without an end-of-file record");
    // A size of at least 8 makes pos advance; a size of 0 would repeat the same record for ever.
    if (s < 8 || s % 4 != 0 || !f.Has(pos, s))
      return Bad("record " + std::to_string(index) + " (type " + std::to_string(t) + ") at byte " +
                 std::to_string(pos) + " has a size of " + std::to_string(s) + " bytes, " +
                 std::to_string(size - pos) + " are left");
    if (t == emr::kEof) break;
    MetaRecord r;
    r.type = t;
    // Type and size are left out of the data, which is why offsets stored in a record are 8 more
    // than positions in it.
    r.data.assign(data + pos + 8, data + pos + s);
    auto st = CheckMetaRecord(r, m.handles);
    // Drops the inner message's 5-character "EMF: ", as Bad puts it in front again.
    if (!st) return Bad("record " + std::to_string(index) + " at byte " + std::to_string(pos) + ": " + st.error().message.substr(5));
    m.records.push_back(std::move(r));
    pos += s;
  }
  return m;
}

plat::Result<std::vector<std::uint8_t>> Metafile::Write() const { return enhanced ? WriteEmf() : WriteWmf(); }

plat::Result<std::vector<std::uint8_t>> Metafile::WriteEmf() const {
  // The size is worked out first because the header states it: 108 bytes of header, the
  // description padded to 4 bytes, 20 for the end record, and 8 plus padded data for each record.
  // Five characters take 10 bytes, padded to 12. The sum must match what is appended below.
  std::uint64_t total = 108 + (description.size() * 2 + 3) / 4 * 4 + 20;
  for (const MetaRecord& r : records) total += 8 + (r.data.size() + 3) / 4 * 4;
  if (total > kMaxMetafileBytes) return Bad("the records come to " + std::to_string(total) + " bytes, too many to write");
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(total));
  const std::uint32_t desc_bytes = static_cast<std::uint32_t>((description.size() * 2 + 3) / 4 * 4);
  emr::Put32(out, emr::kHeader);
  emr::Put32(out, 108 + desc_bytes);
  for (const RectL* r : {&bounds, &frame}) {
    emr::Put32(out, static_cast<std::uint32_t>(r->left));
    emr::Put32(out, static_cast<std::uint32_t>(r->top));
    emr::Put32(out, static_cast<std::uint32_t>(r->right));
    emr::Put32(out, static_cast<std::uint32_t>(r->bottom));
  }
  emr::Put32(out, 0x464D4520u);
  emr::Put32(out, 0x00010000u);
  emr::Put32(out, static_cast<std::uint32_t>(total));
  // The two extra are the header and the end record.
  emr::Put32(out, static_cast<std::uint32_t>(records.size() + 2));
  emr::Put16(out, handles);
  emr::Put16(out, 0);
  emr::Put32(out, static_cast<std::uint32_t>(description.size()));
  emr::Put32(out, description.empty() ? 0 : 108);
  emr::Put32(out, 0);  // palette entries
  emr::Put32(out, static_cast<std::uint32_t>(device.cx));
  emr::Put32(out, static_cast<std::uint32_t>(device.cy));
  // Rounded to whole millimetres, so 26458 micrometres become 26; the exact values follow further
  // down.
  emr::Put32(out, static_cast<std::uint32_t>((micrometers.cx + 500) / 1000));
  emr::Put32(out, static_cast<std::uint32_t>((micrometers.cy + 500) / 1000));
  emr::Put32(out, 0);  // no pixel format
  emr::Put32(out, 0);
  emr::Put32(out, 0);  // no OpenGL
  emr::Put32(out, static_cast<std::uint32_t>(micrometers.cx));
  emr::Put32(out, static_cast<std::uint32_t>(micrometers.cy));
  for (char16_t c : description) emr::Put16(out, c);
  out.resize(out.size() + desc_bytes - description.size() * 2, 0);
  for (const MetaRecord& r : records) {
    // Data of 6 bytes is written as 8, and the stated size includes the padding, so reading the
    // file back gives the longer data.
    const std::size_t padded = (r.data.size() + 3) / 4 * 4;
    emr::Put32(out, r.type);
    emr::Put32(out, static_cast<std::uint32_t>(8 + padded));
    out.insert(out.end(), r.data.begin(), r.data.end());
    out.resize(out.size() + padded - r.data.size(), 0);
  }
  emr::Put32(out, emr::kEof);
  emr::Put32(out, 20);
  emr::Put32(out, 0);   // palette entries
  emr::Put32(out, 16);  // where they would be
  emr::Put32(out, 20);  // this record's size, repeated
  return out;
}

// Encodes the bitmap as a BMP file and wraps everything after its 14-byte file header in a single
// stretch record.
plat::Result<Metafile> Metafile::FromBitmap(const Bitmap& bitmap, bool enhanced) {
  auto bmp = EncodeBmp(bitmap);
  if (!bmp) return bmp.take_error();
  const std::vector<std::uint8_t>& file = *bmp;
  // Bytes 10 to 13 hold the offset of the bits. What lies between byte 14 and there is the header
  // with any colours: an offset of 54 leaves 40 bytes.
  const std::uint32_t bits_at = static_cast<std::uint32_t>(file[10] | file[11] << 8 | file[12] << 16 | file[13] << 24);
  const std::uint32_t cb_bmi = bits_at - 14;
  const std::uint32_t cb_bits = static_cast<std::uint32_t>(file.size() - bits_at);
  const int w = bitmap.width(), h = bitmap.height();
  MetaRecord r;
  r.type = emr::kStretchDiBits;
  auto& d = r.data;
  // The record's bounds include the last pixel, hence the minus 1.
  for (std::uint32_t v : {0u, 0u, static_cast<std::uint32_t>(w - 1), static_cast<std::uint32_t>(h - 1)}) emr::Put32(d, v);
  emr::Put32(d, 0);  // destination x, y
  emr::Put32(d, 0);
  emr::Put32(d, 0);  // source x, y, width, height
  emr::Put32(d, 0);
  emr::Put32(d, static_cast<std::uint32_t>(w));
  emr::Put32(d, static_cast<std::uint32_t>(h));
  // Offsets count from the record's start, so the 8 bytes of type and size are added to the fixed
  // part.
  emr::Put32(d, 8 + emr::kStretchDiBitsFixed);
  emr::Put32(d, cb_bmi);
  emr::Put32(d, 8 + emr::kStretchDiBitsFixed + cb_bmi);
  emr::Put32(d, cb_bits);
  emr::Put32(d, emr::kDibRgbColors);
  emr::Put32(d, emr::kSrcCopy);
  emr::Put32(d, static_cast<std::uint32_t>(w));
  emr::Put32(d, static_cast<std::uint32_t>(h));
  d.insert(d.end(), file.begin() + 14, file.end());
  d.resize((d.size() + 3) / 4 * 4, 0);
  Metafile m;
  m.enhanced = enhanced;
  // The reference device is the picture itself at 96 dpi, so one device
  // unit is one of the bitmap's pixels.
  m.device = SizeL{w, h};
  // At 25400 micrometres an inch, a width of 96 pixels gives 25400.
  m.micrometers = SizeL{static_cast<std::int32_t>(std::lround(w * 25400.0 / 96.0)),
                        static_cast<std::int32_t>(std::lround(h * 25400.0 / 96.0))};
  m.SetSize(w, h);
  m.records.push_back(std::move(r));
  return m;
}

}  // namespace pqz
