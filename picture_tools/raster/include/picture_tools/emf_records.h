// The enhanced-metafile record types and the constants their fields take,
// and a bounds-checked view of one record's bytes. Offsets given to the
// view count from the start of MetaRecord::data (8 bytes after the
// record's start in the file).
#pragma once
#include <cstdint>
#include <cstring>
#include "picture_tools/metafile.h"

namespace pqz::emr {

// The values are the type numbers stored in the file, so they cannot be renumbered. The numbering
// has gaps (69, 102, 103 and others), so a record can carry a type with no name here and a switch
// over it needs a default.
enum Type : std::uint32_t {
  kHeader = 1, kPolyBezier = 2, kPolygon = 3, kPolyline = 4, kPolyBezierTo = 5, kPolylineTo = 6,
  kPolyPolyline = 7, kPolyPolygon = 8, kSetWindowExtEx = 9, kSetWindowOrgEx = 10, kSetViewportExtEx = 11,
  kSetViewportOrgEx = 12, kSetBrushOrgEx = 13, kEof = 14, kSetPixelV = 15, kSetMapperFlags = 16,
  kSetMapMode = 17, kSetBkMode = 18, kSetPolyFillMode = 19, kSetRop2 = 20, kSetStretchBltMode = 21,
  kSetTextAlign = 22, kSetColorAdjustment = 23, kSetTextColor = 24, kSetBkColor = 25, kOffsetClipRgn = 26,
  kMoveToEx = 27, kSetMetaRgn = 28, kExcludeClipRect = 29, kIntersectClipRect = 30, kScaleViewportExtEx = 31,
  kScaleWindowExtEx = 32, kSaveDc = 33, kRestoreDc = 34, kSetWorldTransform = 35, kModifyWorldTransform = 36,
  kSelectObject = 37, kCreatePen = 38, kCreateBrushIndirect = 39, kDeleteObject = 40, kAngleArc = 41,
  kEllipse = 42, kRectangle = 43, kRoundRect = 44, kArc = 45, kChord = 46, kPie = 47, kSelectPalette = 48,
  kCreatePalette = 49, kSetPaletteEntries = 50, kResizePalette = 51, kRealizePalette = 52, kExtFloodFill = 53,
  kLineTo = 54, kArcTo = 55, kPolyDraw = 56, kSetArcDirection = 57, kSetMiterLimit = 58, kBeginPath = 59,
  kEndPath = 60, kCloseFigure = 61, kFillPath = 62, kStrokeAndFillPath = 63, kStrokePath = 64,
  kFlattenPath = 65, kWidenPath = 66, kSelectClipPath = 67, kAbortPath = 68, kGdiComment = 70, kFillRgn = 71,
  kFrameRgn = 72, kInvertRgn = 73, kPaintRgn = 74, kExtSelectClipRgn = 75, kBitBlt = 76, kStretchBlt = 77,
  kMaskBlt = 78, kPlgBlt = 79, kSetDiBitsToDevice = 80, kStretchDiBits = 81, kExtCreateFontIndirectW = 82,
  kExtTextOutA = 83, kExtTextOutW = 84, kPolyBezier16 = 85, kPolygon16 = 86, kPolyline16 = 87,
  kPolyBezierTo16 = 88, kPolylineTo16 = 89, kPolyPolyline16 = 90, kPolyPolygon16 = 91, kPolyDraw16 = 92,
  kCreateMonoBrush = 93, kCreateDibPatternBrushPt = 94, kExtCreatePen = 95, kPolyTextOutA = 96,
  kPolyTextOutW = 97, kSetIcmMode = 98, kCreateColorSpace = 99, kSetColorSpace = 100, kDeleteColorSpace = 101,
  kPixelFormat = 104, kAlphaBlend = 114, kTransparentBlt = 116, kGradientFill = 118,
};

// Object indices with this bit name stock objects.
constexpr std::uint32_t kStockBit = 0x80000000u;
// These are the low bits of a stock object index and mean nothing without kStockBit: 0x80000007 is
// kBlackPen, while a plain 7 is entry 7 of the metafile's own object table.
enum Stock : std::uint32_t {
  kWhiteBrush = 0, kLtGrayBrush = 1, kGrayBrush = 2, kDkGrayBrush = 3, kBlackBrush = 4, kNullBrush = 5,
  kWhitePen = 6, kBlackPen = 7, kNullPen = 8, kOemFixedFont = 10, kAnsiFixedFont = 11, kAnsiVarFont = 12,
  kSystemFont = 13, kDeviceDefaultFont = 14, kDefaultPalette = 15, kSystemFixedFont = 16, kDefaultGuiFont = 17,
  kDcBrush = 18, kDcPen = 19,
};

// The modes up to kMmTwips have a fixed unit; kMmIsotropic and kMmAnisotropic take their scale
// from the window and viewport extents, so those records matter only with them.
enum MapMode : std::uint32_t {
  kMmText = 1, kMmLoMetric = 2, kMmHiMetric = 3, kMmLoEnglish = 4, kMmHiEnglish = 5, kMmTwips = 6,
  kMmIsotropic = 7, kMmAnisotropic = 8,
};

constexpr std::uint32_t kSrcCopy = 0x00CC0020u;
constexpr std::uint32_t kDibRgbColors = 0;
// Bits of one options field, to be tested with &. With kEtoPdy the spacing array holds an x and a
// y step for each character, so it is twice as long.
constexpr std::uint32_t kEtoOpaque = 0x0002, kEtoClipped = 0x0004, kEtoGlyphIndex = 0x0010, kEtoPdy = 0x2000;
constexpr std::uint32_t kEtoIgnoreLanguage = 0x1000;
// The mask cuts the pen type out of a style word that also holds dash, cap and join bits:
// 0x00010200 & kPsCosmeticMask is 0x00010000, a geometric pen.
constexpr std::uint32_t kPsCosmeticMask = 0x000F0000u, kPsGeometric = 0x00010000u;

// Sizes of the fixed parts (after type and size) of the records whose
// layouts carry offsets.
constexpr std::size_t kLogFontW = 92;
// 8 + 4 + 4 + 4 + 16 + 4 bytes, in the order listed.
constexpr std::size_t kEmrText = 40;           // reference, count, offsets, options, rectangle, offDx
// The 28 bytes before the text part are the bounds (16), the graphics mode (4) and two scale
// floats (8). The sum is 68, so text right after the fixed part has file offset 76.
constexpr std::size_t kExtTextOutFixed = 28 + kEmrText;
constexpr std::size_t kStretchDiBitsFixed = 72;
constexpr std::size_t kBitBltFixed = 92;
// The kBitBlt layout plus the source width and height, 8 bytes at its end.
constexpr std::size_t kStretchBltFixed = 100;

// Little-endian reads from a record's data; false past the end.
class View {
 public:
  // The view keeps only a pointer and a length, so the record must outlive it and its data must
  // not be resized meanwhile.
  explicit View(const MetaRecord& r) : d_(r.data.data()), n_(r.data.size()) {}
  View(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
  std::size_t size() const { return n_; }
  const std::uint8_t* data() const { return d_; }
  // Subtracting after the first test avoids pos + count, which could wrap around for values taken
  // from a file. With n_ = 12, pos 8 and count 8 fail because only 4 bytes are left; pos 12 with
  // count 0 passes.
  bool Has(std::uint64_t pos, std::uint64_t count) const { return pos <= n_ && count <= n_ - pos; }
  // Bytes are put together one by one, so pos needs no alignment and the host's byte order does
  // not matter. On failure *v is left untouched, and the readers built on this one keep to that.
  bool U32(std::size_t pos, std::uint32_t* v) const {
    if (!Has(pos, 4)) return false;
    *v = static_cast<std::uint32_t>(d_[pos]) | static_cast<std::uint32_t>(d_[pos + 1]) << 8 |
         static_cast<std::uint32_t>(d_[pos + 2]) << 16 | static_cast<std::uint32_t>(d_[pos + 3]) << 24;
    return true;
  }
  bool I32(std::size_t pos, std::int32_t* v) const {
    std::uint32_t u;
    if (!U32(pos, &u)) return false;
    *v = static_cast<std::int32_t>(u);
    return true;
  }
  // The value is widened without a sign: bytes FE FF give 65534 here and -2 from I16.
  bool U16(std::size_t pos, std::uint32_t* v) const {
    if (!Has(pos, 2)) return false;
    *v = static_cast<std::uint32_t>(d_[pos] | d_[pos + 1] << 8);
    return true;
  }
  bool I16(std::size_t pos, std::int32_t* v) const {
    std::uint32_t u;
    if (!U16(pos, &u)) return false;
    *v = static_cast<std::int16_t>(u);
    return true;
  }
  bool F32(std::size_t pos, float* v) const {
    std::uint32_t u;
    if (!U32(pos, &u)) return false;
    // Copies the bits without converting the number, so a NaN or an infinity in the record reaches
    // the caller as such.
    std::memcpy(v, &u, 4);
    return true;
  }
  // Stops at the first side that does not fit, so after a failure r may be partly overwritten.
  bool Rect(std::size_t pos, RectL* r) const {
    return I32(pos, &r->left) && I32(pos + 4, &r->top) && I32(pos + 8, &r->right) && I32(pos + 12, &r->bottom);
  }

 private:
  const std::uint8_t* d_;
  std::size_t n_;
};

// Appends little-endian values.
inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Keeps the low 16 bits and drops the rest silently, so the caller checks the range; a negative
// coordinate cast to unsigned comes out right, -2 as FE FF.
inline void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void PutF32(std::vector<std::uint8_t>& out, float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  Put32(out, u);
}
// Overwrites four bytes already in out, for a value known only once later bytes are appended.
// Nothing is checked or grown: pos + 4 must not exceed out.size().
inline void Set32(std::vector<std::uint8_t>& out, std::size_t pos, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[pos + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace pqz::emr
