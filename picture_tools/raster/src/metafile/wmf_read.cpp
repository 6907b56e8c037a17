// Placeable Windows metafiles, read into enhanced-metafile records.
//
// The placeable header's box (in units of 1/inch inch) becomes the frame:
// the records start with an anisotropic mapping of the box onto the
// picture at 96 dpi, so the file's own window records draw into it. The
// file's viewport records are left out: the placeable header, not the
// records, says where the picture goes, as players of these files do.
// Objects go to the lowest free slot of the object table as in the file;
// slot i becomes object index i + 1. Region objects have no enhanced
// object: their uses carry the rectangles. Texts are 8-bit in the code
// page of the selected font's character set (Korean fonts: CP949, others:
// Windows-1252) and become UTF-16.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "picture_tools/emf_records.h"
#include "picture_tools/metafile.h"
#include "plat/text.h"

namespace pqz {
namespace {

using emr::Put16;
using emr::Put32;

plat::Error Bad(const std::string& what) { return plat::MakeError(ERROR_INVALID_DATA, "WMF: " + what); }

// Windows-1252 bytes 0x80..0x9F; the rest are Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr int kHangulCharset = 129;

// Holds the 64-bit window sums and products below within the 32 bits a record can store.
std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// An entry of the file's object table. A deleted object leaves its slot in place as free, so the
// numbers of the others do not shift. The charset matters for fonts, the rectangles for regions.
struct Slot {
  enum Kind { kFree, kPen, kBrush, kFont, kPalette, kRegion, kOther } kind = kFree;
  int charset = 0;
  std::vector<RectL> rects;  // regions
};

// Converts one file in one pass. Run reads the headers, emits the starting map, then sets at_,
// func_ and words_ for each record and calls Record. The parameter readers depend on these three,
// so they work just while a record is current. Output gathers in m_, which Run moves out at the
// end; a converter therefore serves for one call.
class Converter {
 public:
  Converter(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
  plat::Result<Metafile> Run();

 private:
  // Parameter i (16-bit words after the record's function) of the record
  // being read; false past its end.
  bool P(std::size_t i, std::int32_t* v) const {
    // Parameters begin 6 bytes into the record, after a 4-byte size and the 2-byte function.
    if (i >= words_) return false;
    *v = static_cast<std::int16_t>(d_[at_ + 6 + 2 * i] | d_[at_ + 7 + 2 * i] << 8);
    return true;
  }
  // The word is signed: 0xFFFF reads as -1. Past the end the result is 0.
  std::int32_t Q(std::size_t i) const {  // read after a checked Need
    std::int32_t v = 0;
    P(i, &v);
    return v;
  }
  // The same word without its sign, for counts and indices: 0xFFFF is 65535 here.
  std::uint32_t U(std::size_t i) const { return static_cast<std::uint16_t>(Q(i)); }
  // The low word comes first: 0x5678 then 0x1234 give 0x12345678.
  std::uint32_t U32(std::size_t i) const { return U(i) | U(i + 1) << 16; }
  // Does no range check; the caller compares with BytesFrom or calls Need before reading through
  // it.
  const std::uint8_t* Bytes(std::size_t word) const { return d_ + at_ + 6 + 2 * word; }
  // Tests before subtracting, so that a start past the end gives 0 and not a wrapped, huge number.
  std::size_t BytesFrom(std::size_t word) const { return word >= words_ ? 0 : (words_ - word) * 2; }
  plat::Status Need(std::size_t words) const {
    if (words_ < words)
      return Bad(What() + " has " + std::to_string(words_) + " parameter words, " + std::to_string(words) + " expected");
    return {};
  }
  std::string What() const {
    return "record " + std::to_string(index_) + " (function 0x" + plat::Format("%04X", func_) + ") at byte " +
           std::to_string(at_);
  }

  void Emit(std::uint32_t type, std::vector<std::uint8_t> data) {
    m_.records.push_back(MetaRecord{type, std::move(data)});
  }
  void EmitInts(std::uint32_t type, std::initializer_list<std::int32_t> values) {
    std::vector<std::uint8_t> d;
    for (std::int32_t v : values) Put32(d, static_cast<std::uint32_t>(v));
    Emit(type, std::move(d));
  }
  // Takes the lowest free slot, because later records name objects by the numbers that rule gives:
  // with slots 0 to 2 in use, deleting 1 and creating a pen puts the pen at 1. The result counts
  // from 0; records store it plus 1. Growing the table can move the slots, so a pointer from
  // SlotAt must not be kept across this call.
  plat::Result<std::uint32_t> NewSlot(Slot::Kind kind, int charset = 0) {
    std::size_t i = 0;
    while (i < slots_.size() && slots_[i].kind != Slot::kFree) ++i;
    if (i == slots_.size()) {
      // Run stores the slot count plus 1 in 16 bits, and this limit keeps it there.
      if (slots_.size() >= 65534) return Bad(What() + ": more than 65534 objects at once");
      slots_.emplace_back();
    }
    slots_[i].kind = kind;
    slots_[i].charset = charset;
    // A reused slot must not inherit the rectangles of an earlier region.
    slots_[i].rects.clear();
    return static_cast<std::uint32_t>(i);
  }
  // The slot named by parameter i; null (and the record skipped) when it is
  // empty, an error past the table.
  plat::Result<Slot*> SlotAt(std::size_t param) {
    const std::uint32_t i = U(param);
    if (i >= slots_.size()) {
      // A slot within the declared count that no object has reached yet counts as empty. With 5
      // declared and 2 in use, number 4 skips the record and number 7 is an error.
      if (i < declared_objects_) return static_cast<Slot*>(nullptr);
      return Bad(What() + ": object " + std::to_string(i) + " outside the table of " +
                 std::to_string(std::max<std::size_t>(slots_.size(), declared_objects_)));
    }
    if (slots_[i].kind == Slot::kFree) return static_cast<Slot*>(nullptr);
    return &slots_[i];
  }

  std::u16string Text(const std::uint8_t* s, std::size_t n, std::vector<std::size_t>* starts) const;
  plat::Result<std::vector<std::uint8_t>> RegionData(const std::vector<RectL>& rects) const;
  plat::Status Dib(std::size_t first_word, std::vector<std::uint8_t>* bmi, std::vector<std::uint8_t>* bits) const;
  plat::Status Record();
  plat::Status TextRecord(bool extended);
  plat::Status PolyRecord(std::uint32_t type);
  plat::Status PolyPolygon();
  plat::Status Blit(bool stretch, bool with_dib);
  plat::Status StretchDib();
  plat::Status SetDibToDev();
  plat::Status Font();
  plat::Status Region();
  void ClipToRegion(const Slot* region);

  // Borrowed: the caller's buffer must outlive the converter.
  const std::uint8_t* d_;
  std::size_t n_;
  std::size_t at_ = 0, words_ = 0, index_ = 0;
  std::uint32_t func_ = 0;
  // The object count stated by the metafile header, used to tell an empty slot from a wrong
  // number.
  std::size_t declared_objects_ = 0;
  // Grows but does not shrink, so its size is also the highest number of slots needed.
  std::vector<Slot> slots_;
  // Character set of the font last selected, which decides how Text reads bytes.
  int font_charset_ = 0;
  // Slot of the selected palette, or -1. The records that change palette entries name no palette
  // and act on this one.
  int palette_ = -1;
  // Window origin and extent as the file sets them, for OFFSETWINDOWORG and
  // SCALEWINDOWEXT, which the enhanced records have no relative form of.
  struct Window {
    std::int32_t ox = 0, oy = 0, ex = 1, ey = 1;
  } window_;
  // Window states put aside by the save record, newest last, for the restore record to bring back.
  std::vector<Window> saved_;
  Metafile m_;
};

// Turns 8-bit text into UTF-16 and, if asked, notes the byte at which each output unit starts. In
// a Korean font the bytes B0 A1 41 give two units with starts 0 and 2, which lets TextRecord join
// the spacing of both bytes of a character.
std::u16string Converter::Text(const std::uint8_t* s, std::size_t n, std::vector<std::size_t>* starts) const {
  std::u16string out;
  for (std::size_t i = 0; i < n;) {
    if (starts) starts->push_back(i);
    const std::uint8_t b = s[i];
    // A possible first byte of a pair needs a second one inside the text. If the pair does not
    // convert, the first byte alone is taken below and reading goes on at the next.
    if (font_charset_ == kHangulCharset && b >= 0x81 && b <= 0xFE && i + 1 < n) {
      auto u8 = plat::Cp949ToUtf8(std::string_view(reinterpret_cast<const char*>(s + i), 2));
      if (u8) {
        auto u16 = plat::Utf8ToUtf16(*u8);
        // Just one unit is accepted, which keeps the output and the list of starts equally long.
        if (u16 && u16->size() == 1) {
          out += *u16;
          i += 2;
          continue;
        }
      }
    }
    // From 0xA0 up, and below 0x80, the byte is its own code; between them the table is used, so
    // 0x80 becomes 0x20AC.
    out.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b));
    ++i;
  }
  return out;
}

// Builds the block that the region check in CheckMetaRecord expects: 32 bytes of header, then 16
// for each rectangle, so 64 bytes for two. The header's box encloses them all and stays zero for
// an empty list.
plat::Result<std::vector<std::uint8_t>> Converter::RegionData(const std::vector<RectL>& rects) const {
  std::vector<std::uint8_t> d;
  RectL box{0, 0, 0, 0};
  if (!rects.empty()) {
    // Starts from a real rectangle, since starting from zeros would stretch the box to the origin.
    box = rects[0];
    for (const RectL& r : rects) {
      box.left = std::min(box.left, r.left);
      box.top = std::min(box.top, r.top);
      box.right = std::max(box.right, r.right);
      box.bottom = std::max(box.bottom, r.bottom);
    }
  }
  Put32(d, 32);
  Put32(d, 1);  // rectangles
  Put32(d, static_cast<std::uint32_t>(rects.size()));
  Put32(d, static_cast<std::uint32_t>(rects.size() * 16));
  for (std::int32_t v : {box.left, box.top, box.right, box.bottom}) Put32(d, static_cast<std::uint32_t>(v));
  for (const RectL& r : rects)
    for (std::int32_t v : {r.left, r.top, r.right, r.bottom}) Put32(d, static_cast<std::uint32_t>(v));
  return d;
}

// A packed bitmap (header, colours, bits) from the given parameter word to
// the record's end, split into its header with colours and its bits.
plat::Status Converter::Dib(std::size_t first_word, std::vector<std::uint8_t>* bmi,
                            std::vector<std::uint8_t>* bits) const {
  const std::size_t avail = BytesFrom(first_word);
  const std::uint8_t* p = Bytes(first_word);
  emr::View v(p, avail);
  std::uint32_t hs = 0;
  // The header states its own size, which must lie within what is left of the record.
  if (!v.U32(0, &hs) || hs < 12 || hs > avail) return Bad(What() + ": bitmap header of " + std::to_string(hs) + " bytes");
  std::uint32_t bpp = 0, compression = 0, used = 0;
  std::uint64_t colors_bytes = 0;
  // The 12-byte header has its depth at byte 10 and colours of 3 bytes: 4 bits a pixel mean 16 * 3
  // = 48 bytes.
  if (hs == 12) {
    v.U16(10, &bpp);
    colors_bytes = bpp <= 8 ? (std::uint64_t{1} << bpp) * 3 : 0;
  } else {
    if (hs < 40) return Bad(What() + ": bitmap header of " + std::to_string(hs) + " bytes");
    v.U16(14, &bpp);
    v.U32(16, &compression);
    v.U32(32, &used);
    // A colour count of 0 stands for the full table at 8 bits or less, and for none above: 8 bits
    // a pixel give 256 entries, 1024 bytes.
    const std::uint64_t n = used ? used : bpp <= 8 ? (std::uint64_t{1} << bpp) : 0;
    // Compression 3 puts three 4-byte colour masks after a 40-byte header; longer headers hold
    // them inside.
    colors_bytes = n * 4 + (compression == 3 && hs == 40 ? 12 : 0);
  }
  if (bpp > 32 || hs + colors_bytes > avail)
    return Bad(What() + ": bitmap colours of " + std::to_string(colors_bytes) + " bytes do not fit");
  const std::size_t cb = static_cast<std::size_t>(hs + colors_bytes);
  bmi->assign(p, p + cb);
  // The bits run to the record's end, so any padding of the record comes along.
  bits->assign(p + cb, p + avail);
  return {};
}

// For polygons and polylines, which share one layout: a count, then x and y pairs. The enhanced
// 16-bit records use the same pairs, so they are copied in order.
plat::Status Converter::PolyRecord(std::uint32_t type) {
  PLAT_TRY(Need(1));
  const std::uint32_t n = U(0);
  if (BytesFrom(1) < std::size_t{n} * 4) return Bad(What() + ": " + std::to_string(n) + " points do not fit");
  std::vector<std::uint8_t> d(16, 0);  // bounds
  Put32(d, n);
  for (std::uint32_t i = 0; i < n; ++i) {
    // The 16 bits pass through unchanged, so a negative coordinate keeps its value: -5 is 0xFFFB
    // on both sides.
    Put16(d, U(1 + 2 * i));
    Put16(d, U(2 + 2 * i));
  }
  Emit(type, std::move(d));
  return {};
}

plat::Status Converter::PolyPolygon() {
  PLAT_TRY(Need(1));
  const std::uint32_t polys = U(0);
  // The list of counts must be present before it is summed.
  PLAT_TRY(Need(1 + std::size_t{polys}));
  // Up to 65535 counts of up to 65535 points need more than 32 bits. The test below bounds the sum
  // by the record before it is narrowed.
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < polys; ++i) total += U(1 + i);
  if (BytesFrom(1 + polys) < total * 4) return Bad(What() + ": " + std::to_string(total) + " points do not fit");
  std::vector<std::uint8_t> d(16, 0);
  Put32(d, polys);
  Put32(d, static_cast<std::uint32_t>(total));
  for (std::uint32_t i = 0; i < polys; ++i) Put32(d, U(1 + i));
  for (std::uint64_t i = 0; i < total; ++i) {
    // The points follow the counts: with two polygons the first x is word 3.
    Put16(d, U(1 + polys + 2 * i));
    Put16(d, U(2 + polys + 2 * i));
  }
  Emit(emr::kPolyPolygon16, std::move(d));
  return {};
}

// The two text records order their parts differently. The plain one has count, string, y, x; the
// extended one has y, x, count, options, perhaps a rectangle, then the string and perhaps spacing.
// Both come out as one wide-character record.
plat::Status Converter::TextRecord(bool extended) {
  std::int32_t x = 0, y = 0;
  std::uint32_t count = 0, options = 0;
  std::size_t str_word = 0;
  RectL rect;
  if (!extended) {
    PLAT_TRY(Need(1));
    count = U(0);
    str_word = 1;
    // The string fills whole words: 5 characters take 3, so y is word 4 and x is word 5.
    const std::size_t after = 1 + (count + 1) / 2;
    PLAT_TRY(Need(after + 2));
    y = Q(after);
    x = Q(after + 1);
  } else {
    PLAT_TRY(Need(4));
    y = Q(0);
    x = Q(1);
    count = U(2);
    options = U(3);
    str_word = 4;
    // The rectangle is there just for these two options, which moves the string from word 4 to
    // word 8.
    if (options & (emr::kEtoOpaque | emr::kEtoClipped)) {
      PLAT_TRY(Need(8));
      rect = RectL{Q(4), Q(5), Q(6), Q(7)};
      str_word = 8;
    }
  }
  if (BytesFrom(str_word) < count) return Bad(What() + ": " + std::to_string(count) + " characters do not fit");
  std::vector<std::size_t> starts;
  const std::u16string text = Text(Bytes(str_word), count, &starts);
  // Spacing: one value a byte; a character of two bytes takes both.
  std::vector<std::int32_t> dx;
  const std::size_t dx_word = str_word + (count + 1) / 2;
  // Spacing is optional. It counts as present if there is a full set of one word a byte; otherwise
  // dx stays empty and the record gets offset 0.
  if (extended && count > 0 && BytesFrom(dx_word) >= std::size_t{count} * 2) {
    for (std::size_t c = 0; c < starts.size(); ++c) {
      const std::size_t end = c + 1 < starts.size() ? starts[c + 1] : count;
      std::int32_t sum = 0;
      // A two-byte character with steps of 6 and 6 gets a single step of 12.
      for (std::size_t b = starts[c]; b < end; ++b) sum += Q(dx_word + b);
      dx.push_back(sum);
    }
  }
  std::vector<std::uint8_t> d(16, 0);  // bounds
  Put32(d, 1);                         // compatible graphics mode
  emr::PutF32(d, 0);
  emr::PutF32(d, 0);
  Put32(d, static_cast<std::uint32_t>(x));
  Put32(d, static_cast<std::uint32_t>(y));
  // Counts UTF-16 units, not the file's bytes; dx, when filled, has the same length.
  Put32(d, static_cast<std::uint32_t>(text.size()));
  const std::uint32_t off_string = 8 + emr::kExtTextOutFixed;
  // Padded to 4 bytes so that the spacing behind it is aligned: 5 units take 10 bytes and the
  // spacing starts 12 after the string.
  const std::uint32_t str_bytes = static_cast<std::uint32_t>((text.size() * 2 + 3) / 4 * 4);
  Put32(d, off_string);
  // The option for vertical steps is cleared because dx holds horizontal ones alone; with it set,
  // the check would expect 8 bytes a character.
  Put32(d, options & ~emr::kEtoPdy);
  for (std::int32_t v : {rect.left, rect.top, rect.right, rect.bottom}) Put32(d, static_cast<std::uint32_t>(v));
  Put32(d, dx.empty() ? 0 : off_string + str_bytes);
  for (char16_t c : text) Put16(d, c);
  d.resize(emr::kExtTextOutFixed + str_bytes, 0);
  for (std::int32_t v : dx) Put32(d, static_cast<std::uint32_t>(v));
  Emit(emr::kExtTextOutW, std::move(d));
  return {};
}

plat::Status Converter::Blit(bool stretch, bool with_dib) {
  // Parameters after the raster operation, in file order:
  //   stretch: src h, src w, src y, src x, dst h, dst w, dst y, dst x
  //   plain:   src y, src x, h, w, dst y, dst x
  // The forms without a bitmap have one more (reserved) word before the
  // destination size.
  const std::size_t fixed = stretch ? 10 : 8;
  // Without a bitmap this comes to 11 words stretched and 9 plain, the same numbers by which
  // Record tells the forms apart.
  PLAT_TRY(Need(fixed + (with_dib ? 0 : 1)));
  const std::uint32_t rop = U32(0);
  std::int32_t sx, sy, sw, sh, dx, dy, dw, dh;
  std::size_t k = 2;
  if (stretch) {
    sh = Q(k++), sw = Q(k++), sy = Q(k++), sx = Q(k++);
    if (!with_dib) ++k;
    dh = Q(k++), dw = Q(k++), dy = Q(k++), dx = Q(k++);
  } else {
    sy = Q(k++), sx = Q(k++);
    if (!with_dib) ++k;
    dh = Q(k++), dw = Q(k++), dy = Q(k++), dx = Q(k++);
    // The plain form has one size for both sides, so the stretch record written below copies it at
    // full scale.
    sw = dw, sh = dh;
  }
  std::vector<std::uint8_t> bmi, bits;
  // By now k is past the last parameter, at word 10 or 8, where the bitmap starts.
  if (with_dib) PLAT_TRY(Dib(k, &bmi, &bits));
  std::vector<std::uint8_t> d(16, 0);
  for (std::int32_t v : {dx, dy, dw, dh}) Put32(d, static_cast<std::uint32_t>(v));
  Put32(d, rop);
  Put32(d, static_cast<std::uint32_t>(sx));
  Put32(d, static_cast<std::uint32_t>(sy));
  // The identity transform: source coordinates are used as they are.
  for (float f : {1.f, 0.f, 0.f, 1.f, 0.f, 0.f}) emr::PutF32(d, f);
  Put32(d, 0xFFFFFF);  // source background
  Put32(d, emr::kDibRgbColors);
  const std::uint32_t off_bmi = 8 + emr::kStretchBltFixed;
  // With no bitmap all four values are 0, which the record check reads as absent parts.
  Put32(d, bmi.empty() ? 0 : off_bmi);
  Put32(d, static_cast<std::uint32_t>(bmi.size()));
  Put32(d, bits.empty() ? 0 : off_bmi + static_cast<std::uint32_t>(bmi.size()));
  Put32(d, static_cast<std::uint32_t>(bits.size()));
  Put32(d, static_cast<std::uint32_t>(sw));
  Put32(d, static_cast<std::uint32_t>(sh));
  d.insert(d.end(), bmi.begin(), bmi.end());
  d.insert(d.end(), bits.begin(), bits.end());
  d.resize((d.size() + 3) / 4 * 4, 0);
  Emit(emr::kStretchBlt, std::move(d));
  return {};
}

plat::Status Converter::StretchDib() {
  // The fixed parameters are words 0 to 10, so that the packed bitmap starts at word 11.
  PLAT_TRY(Need(11));
  const std::uint32_t rop = U32(0);
  const std::uint32_t usage = U(2);
  const std::int32_t sh = Q(3), sw = Q(4), sy = Q(5), sx = Q(6), dh = Q(7), dw = Q(8), dy = Q(9), dx = Q(10);
  std::vector<std::uint8_t> bmi, bits;
  PLAT_TRY(Dib(11, &bmi, &bits));
  std::vector<std::uint8_t> d(16, 0);
  // The destination size is missing here because this record keeps it at the very end, after the
  // raster operation.
  for (std::int32_t v : {dx, dy, sx, sy, sw, sh}) Put32(d, static_cast<std::uint32_t>(v));
  const std::uint32_t off_bmi = 8 + emr::kStretchDiBitsFixed;
  Put32(d, off_bmi);
  Put32(d, static_cast<std::uint32_t>(bmi.size()));
  // The bits follow the header directly: their offset is the header's offset plus its length.
  Put32(d, off_bmi + static_cast<std::uint32_t>(bmi.size()));
  Put32(d, static_cast<std::uint32_t>(bits.size()));
  Put32(d, usage);
  Put32(d, rop);
  Put32(d, static_cast<std::uint32_t>(dw));
  Put32(d, static_cast<std::uint32_t>(dh));
  d.insert(d.end(), bmi.begin(), bmi.end());
  d.insert(d.end(), bits.begin(), bits.end());
  d.resize((d.size() + 3) / 4 * 4, 0);
  Emit(emr::kStretchDiBits, std::move(d));
  return {};
}

plat::Status Converter::SetDibToDev() {
  PLAT_TRY(Need(9));
  const std::uint32_t usage = U(0), scans = U(1), start = U(2);
  const std::int32_t sy = Q(3), sx = Q(4), h = Q(5), w = Q(6), dy = Q(7), dx = Q(8);
  std::vector<std::uint8_t> bmi, bits;
  PLAT_TRY(Dib(9, &bmi, &bits));
  std::vector<std::uint8_t> d(16, 0);
  for (std::int32_t v : {dx, dy, sx, sy, w, h}) Put32(d, static_cast<std::uint32_t>(v));
  // This record has 68 fixed bytes, the same number CheckMetaRecord demands, plus 8 for type and
  // size.
  const std::uint32_t off_bmi = 8 + 68;
  Put32(d, off_bmi);
  Put32(d, static_cast<std::uint32_t>(bmi.size()));
  Put32(d, off_bmi + static_cast<std::uint32_t>(bmi.size()));
  Put32(d, static_cast<std::uint32_t>(bits.size()));
  Put32(d, usage);
  // The file has the scan count before the first scan; the enhanced record wants them the other
  // way round.
  Put32(d, start);
  Put32(d, scans);
  d.insert(d.end(), bmi.begin(), bmi.end());
  d.insert(d.end(), bits.begin(), bits.end());
  d.resize((d.size() + 3) / 4 * 4, 0);
  Emit(emr::kSetDiBitsToDevice, std::move(d));
  return {};
}

plat::Status Converter::Font() {
  PLAT_TRY(Need(9));  // five sizes, eight single bytes
  // Words 5 to 8 hold eight single bytes, with the character set as the fourth.
  const std::uint8_t* b = Bytes(5);
  const int charset = b[3];
  // The face name: up to 32 bytes, ended by a zero or by the record.
  const std::size_t avail = std::min<std::size_t>(BytesFrom(9), 32);
  const std::uint8_t* face = Bytes(9);
  std::size_t len = 0;
  while (len < avail && face[len]) ++len;
  const int saved = font_charset_;
  // The face name is in the new font's own character set, but creating a font does not select it,
  // so the current set is put back after decoding.
  font_charset_ = charset;
  std::u16string name = Text(face, len, nullptr);
  font_charset_ = saved;
  // Leaves the last of the 32 units for the closing zero.
  if (name.size() > 31) name.resize(31);
  auto slot = NewSlot(Slot::kFont, charset);
  if (!slot) return slot.take_error();
  std::vector<std::uint8_t> d;
  Put32(d, *slot + 1);
  // The five sizes are 16-bit in the file and are widened with their sign, which a negative height
  // needs.
  for (int i = 0; i < 5; ++i) Put32(d, static_cast<std::uint32_t>(Q(static_cast<std::size_t>(i))));
  d.insert(d.end(), b, b + 8);
  for (std::size_t i = 0; i < 32; ++i) Put16(d, i < name.size() ? name[i] : 0);
  Emit(emr::kExtCreateFontIndirectW, std::move(d));
  return {};
}

// A region object: a header of 10 words (next in chain, object type,
// object count, region size, scan count, maximum scan, bounding box), then
// scans of (count, top, bottom, count / 2 pairs of left and right, count).
plat::Status Converter::Region() {
  PLAT_TRY(Need(11));
  const std::uint32_t scans = U(5);
  std::vector<RectL> rects;
  // Scans begin at word 11, after the header.
  std::size_t w = 11;
  for (std::uint32_t s = 0; s < scans; ++s) {
    PLAT_TRY(Need(w + 3));
    const std::uint32_t count = U(w);
    const std::int32_t top = Q(w + 1), bottom = Q(w + 2);
    // Covers the x values and the repeated count before either is used.
    PLAT_TRY(Need(w + 3 + count + 1));
    // A pair of x values makes one rectangle between the scan's top and bottom, so a count of 4
    // gives two.
    for (std::uint32_t i = 0; i + 1 < count; i += 2) rects.push_back(RectL{Q(w + 3 + i), top, Q(w + 4 + i), bottom});
    // Three words before the x values and one after: a scan with count 4 takes 8 words.
    w += 4 + count;
  }
  // The region takes a slot though no record is emitted for it, because the numbers of later
  // objects depend on it.
  auto slot = NewSlot(Slot::kRegion);
  if (!slot) return slot.take_error();
  slots_[*slot].rects = std::move(rects);
  return {};
}

void Converter::ClipToRegion(const Slot* region) {
  // Back to no clipping, then the region's box: the enhanced records take a
  // clipping region in device units, which a logical region becomes only
  // through the page mapping, so the region's outline box stands for it.
  std::vector<std::uint8_t> d;
  // The reset has to come first: the intersect record below can only narrow the clipping already
  // in force.
  Put32(d, 0);
  Put32(d, 5);  // RGN_COPY with no region: no clipping
  Emit(emr::kExtSelectClipRgn, std::move(d));
  if (!region || region->rects.empty()) return;
  // Rectangles (0, 0, 10, 10) and (20, 5, 30, 15) become the box (0, 0, 30, 15), so the gap
  // between them is drawn too.
  RectL box = region->rects[0];
  for (const RectL& r : region->rects) {
    box.left = std::min(box.left, r.left);
    box.top = std::min(box.top, r.top);
    box.right = std::max(box.right, r.right);
    box.bottom = std::max(box.bottom, r.bottom);
  }
  EmitInts(emr::kIntersectClipRect, {box.left, box.top, box.right, box.bottom});
}

// Handles the current record by its function code. Parameters are mostly stored last argument
// first, so pairs arrive as y, x and boxes as bottom, right, top, left, and are turned round on
// output. An error ends the whole conversion, while records that name an empty slot are skipped.
plat::Status Converter::Record() {
  switch (func_) {
    case 0x0201: PLAT_TRY(Need(2)); EmitInts(emr::kSetBkColor, {static_cast<std::int32_t>(U32(0))}); return {};
    case 0x0209: PLAT_TRY(Need(2)); EmitInts(emr::kSetTextColor, {static_cast<std::int32_t>(U32(0))}); return {};
    case 0x0102: PLAT_TRY(Need(1)); EmitInts(emr::kSetBkMode, {Q(0)}); return {};
    case 0x0103: PLAT_TRY(Need(1)); EmitInts(emr::kSetMapMode, {Q(0)}); return {};
    case 0x0104: PLAT_TRY(Need(1)); EmitInts(emr::kSetRop2, {Q(0)}); return {};
    case 0x0106: PLAT_TRY(Need(1)); EmitInts(emr::kSetPolyFillMode, {Q(0)}); return {};
    case 0x0107: PLAT_TRY(Need(1)); EmitInts(emr::kSetStretchBltMode, {Q(0)}); return {};
    case 0x012E: PLAT_TRY(Need(1)); EmitInts(emr::kSetTextAlign, {static_cast<std::int32_t>(U(0))}); return {};
    case 0x020B:
      PLAT_TRY(Need(2));
      // The window is remembered as well as emitted, since the relative records further down start
      // from it.
      window_.oy = Q(0), window_.ox = Q(1);
      EmitInts(emr::kSetWindowOrgEx, {window_.ox, window_.oy});
      return {};
    case 0x020C:
      PLAT_TRY(Need(2));
      window_.ey = Q(0), window_.ex = Q(1);
      EmitInts(emr::kSetWindowExtEx, {window_.ex, window_.ey});
      return {};
    case 0x020F:
      PLAT_TRY(Need(2));
      // Becomes an absolute origin: (10, 20) moved by x 3 and y 5 is emitted as (13, 25).
      window_.oy = Clamp32(std::int64_t{window_.oy} + Q(0)), window_.ox = Clamp32(std::int64_t{window_.ox} + Q(1));
      EmitInts(emr::kSetWindowOrgEx, {window_.ox, window_.oy});
      return {};
    case 0x0410: {
      PLAT_TRY(Need(4));
      const std::int32_t yd = Q(0), yn = Q(1), xd = Q(2), xn = Q(3);
      // A zero divisor would stop the program at the division, so the record has no effect.
      if (xd == 0 || yd == 0) return {};
      // Multiplies before dividing to keep precision: an extent of 1000 scaled by 3 / 2 gives
      // 1500.
      window_.ex = Clamp32(std::int64_t{window_.ex} * xn / xd), window_.ey = Clamp32(std::int64_t{window_.ey} * yn / yd);
      EmitInts(emr::kSetWindowExtEx, {window_.ex, window_.ey});
      return {};
    }
    case 0x020D: case 0x020E: case 0x0211: case 0x0412:
      return {};  // viewport: the placeable header decides (see the top of this file)
    case 0x0213: PLAT_TRY(Need(2)); EmitInts(emr::kLineTo, {Q(1), Q(0)}); return {};
    case 0x0214: PLAT_TRY(Need(2)); EmitInts(emr::kMoveToEx, {Q(1), Q(0)}); return {};
    case 0x0415: PLAT_TRY(Need(4)); EmitInts(emr::kExcludeClipRect, {Q(3), Q(2), Q(1), Q(0)}); return {};
    case 0x0416: PLAT_TRY(Need(4)); EmitInts(emr::kIntersectClipRect, {Q(3), Q(2), Q(1), Q(0)}); return {};
    case 0x0418: PLAT_TRY(Need(4)); EmitInts(emr::kEllipse, {Q(3), Q(2), Q(1), Q(0)}); return {};
    case 0x041B: PLAT_TRY(Need(4)); EmitInts(emr::kRectangle, {Q(3), Q(2), Q(1), Q(0)}); return {};
    case 0x061C: PLAT_TRY(Need(6)); EmitInts(emr::kRoundRect, {Q(5), Q(4), Q(3), Q(2), Q(1), Q(0)}); return {};
    case 0x0817: case 0x081A: case 0x0830: {
      PLAT_TRY(Need(8));
      const std::uint32_t t = func_ == 0x0817 ? emr::kArc : func_ == 0x081A ? emr::kPie : emr::kChord;
      EmitInts(t, {Q(7), Q(6), Q(5), Q(4), Q(3), Q(2), Q(1), Q(0)});
      return {};
    }
    case 0x061D: {  // PATBLT: a blit of the brush alone
      PLAT_TRY(Need(6));
      std::vector<std::uint8_t> d(16, 0);
      for (std::int32_t v : {Q(5), Q(4), Q(3), Q(2)}) Put32(d, static_cast<std::uint32_t>(v));
      Put32(d, U32(0));
      Put32(d, 0), Put32(d, 0);
      for (float f : {1.f, 0.f, 0.f, 1.f, 0.f, 0.f}) emr::PutF32(d, f);
      // Six zeros: the background colour, the colour usage and the offsets and sizes of a bitmap
      // that is not there.
      for (int i = 0; i < 6; ++i) Put32(d, 0);
      Emit(emr::kBitBlt, std::move(d));
      return {};
    }
    case 0x001E:
      // Kept in step with the save record emitted next.
      saved_.push_back(window_);
      Emit(emr::kSaveDc, {});
      return {};
    case 0x0127: {
      PLAT_TRY(Need(1));
      const std::int32_t rel = Q(0);
      // A negative value counts back from the newest state. With three saved, -2 brings back the
      // second and leaves one. Other values leave the window as it is, though the record still
      // goes out.
      const std::size_t levels = rel < 0 ? static_cast<std::size_t>(-rel) : 0;
      if (levels > 0 && levels <= saved_.size()) {
        window_ = saved_[saved_.size() - levels];
        saved_.resize(saved_.size() - levels);
      }
      EmitInts(emr::kRestoreDc, {rel});
      return {};
    }
    case 0x041F: PLAT_TRY(Need(4)); EmitInts(emr::kSetPixelV, {Q(3), Q(2), static_cast<std::int32_t>(U32(0))}); return {};
    case 0x0220: PLAT_TRY(Need(2)); EmitInts(emr::kOffsetClipRgn, {Q(1), Q(0)}); return {};
    // This older form has no fill mode, so 0 is written; the form below passes on the mode from
    // its word 0.
    case 0x0419: PLAT_TRY(Need(4)); EmitInts(emr::kExtFloodFill, {Q(3), Q(2), static_cast<std::int32_t>(U32(0)), 0}); return {};
    case 0x0548: PLAT_TRY(Need(5)); EmitInts(emr::kExtFloodFill, {Q(4), Q(3), static_cast<std::int32_t>(U32(1)), Q(0)}); return {};
    case 0x0521: return TextRecord(false);
    case 0x0A32: return TextRecord(true);
    case 0x0324: return PolyRecord(emr::kPolygon16);
    case 0x0325: return PolyRecord(emr::kPolyline16);
    case 0x0538: return PolyPolygon();
    // Nine words are the whole form without a bitmap, so anything longer carries one; for the
    // stretched form the number is 11.
    case 0x0940: return Blit(false, words_ > 9);
    case 0x0B41: return Blit(true, words_ > 11);
    case 0x0F43: return StretchDib();
    case 0x0D33: return SetDibToDev();
    case 0x02FA: {
      PLAT_TRY(Need(5));
      auto slot = NewSlot(Slot::kPen);
      if (!slot) return slot.take_error();
      // The pen width is a point in both formats. Its y, word 2, is skipped and written as 0.
      EmitInts(emr::kCreatePen, {static_cast<std::int32_t>(*slot + 1), static_cast<std::int32_t>(U(0)), Q(1), 0,
                                 static_cast<std::int32_t>(U32(3))});
      return {};
    }
    case 0x02FC: {
      PLAT_TRY(Need(4));
      auto slot = NewSlot(Slot::kBrush);
      if (!slot) return slot.take_error();
      EmitInts(emr::kCreateBrushIndirect, {static_cast<std::int32_t>(*slot + 1), static_cast<std::int32_t>(U(0)),
                                           static_cast<std::int32_t>(U32(1)), static_cast<std::int32_t>(U(3))});
      return {};
    }
    case 0x0142: {  // a pattern brush of a packed bitmap
      PLAT_TRY(Need(2));
      std::vector<std::uint8_t> bmi, bits;
      PLAT_TRY(Dib(2, &bmi, &bits));
      auto slot = NewSlot(Slot::kBrush);
      if (!slot) return slot.take_error();
      std::vector<std::uint8_t> d;
      Put32(d, *slot + 1);
      Put32(d, U(1));
      // The fixed part is 24 bytes, so with type and size the bitmap header starts at 32.
      Put32(d, 8 + 24);
      Put32(d, static_cast<std::uint32_t>(bmi.size()));
      Put32(d, 8 + 24 + static_cast<std::uint32_t>(bmi.size()));
      Put32(d, static_cast<std::uint32_t>(bits.size()));
      d.insert(d.end(), bmi.begin(), bmi.end());
      d.insert(d.end(), bits.begin(), bits.end());
      d.resize((d.size() + 3) / 4 * 4, 0);
      Emit(emr::kCreateDibPatternBrushPt, std::move(d));
      return {};
    }
    case 0x01F9: {  // a pattern brush of a device bitmap: drawn as no brush
      auto slot = NewSlot(Slot::kBrush);
      if (!slot) return slot.take_error();
      // Style 1 is the empty brush. It keeps the slot filled, so later objects get the numbers the
      // file expects.
      EmitInts(emr::kCreateBrushIndirect, {static_cast<std::int32_t>(*slot + 1), 1, 0, 0});
      return {};
    }
    case 0x02FB: return Font();
    case 0x00F7: {
      PLAT_TRY(Need(2));
      const std::uint32_t n = U(1);
      // An entry is 4 bytes in both formats, so the entries are copied whole once the count is
      // known to fit.
      if (BytesFrom(2) < std::size_t{n} * 4) return Bad(What() + ": " + std::to_string(n) + " palette entries do not fit");
      auto slot = NewSlot(Slot::kPalette);
      if (!slot) return slot.take_error();
      std::vector<std::uint8_t> d;
      Put32(d, *slot + 1);
      Put16(d, 0x300);
      Put16(d, n);
      d.insert(d.end(), Bytes(2), Bytes(2) + std::size_t{n} * 4);
      Emit(emr::kCreatePalette, std::move(d));
      return {};
    }
    case 0x0234: {
      PLAT_TRY(Need(1));
      auto s = SlotAt(0);
      if (!s) return s.take_error();
      // An empty slot or another kind of object leaves the selected palette as it was.
      if (!*s || (*s)->kind != Slot::kPalette) return {};
      palette_ = static_cast<int>(U(0));
      EmitInts(emr::kSelectPalette, {static_cast<std::int32_t>(U(0) + 1)});
      return {};
    }
    case 0x0035: Emit(emr::kRealizePalette, {}); return {};
    case 0x0037: {
      PLAT_TRY(Need(2));
      const std::uint32_t start = U(0), n = U(1);
      if (BytesFrom(2) < std::size_t{n} * 4) return Bad(What() + ": " + std::to_string(n) + " palette entries do not fit");
      // Without a selected palette there is nothing to change.
      if (palette_ < 0) return {};
      std::vector<std::uint8_t> d;
      Put32(d, static_cast<std::uint32_t>(palette_ + 1));
      Put32(d, start);
      Put32(d, n);
      d.insert(d.end(), Bytes(2), Bytes(2) + std::size_t{n} * 4);
      Emit(emr::kSetPaletteEntries, std::move(d));
      return {};
    }
    case 0x0139:
      PLAT_TRY(Need(1));
      if (palette_ >= 0) EmitInts(emr::kResizePalette, {palette_ + 1, Q(0)});
      return {};
    case 0x06FF: return Region();
    case 0x012D: {
      PLAT_TRY(Need(1));
      auto s = SlotAt(0);
      if (!s) return s.take_error();
      if (!*s) return {};
      // Selecting a region sets the clipping; it has no enhanced object that could be selected.
      if ((*s)->kind == Slot::kRegion) {
        ClipToRegion(*s);
        return {};
      }
      // Later texts are decoded by this character set.
      if ((*s)->kind == Slot::kFont) font_charset_ = (*s)->charset;
      EmitInts(emr::kSelectObject, {static_cast<std::int32_t>(U(0) + 1)});
      return {};
    }
    case 0x012C: {
      PLAT_TRY(Need(1));
      auto s = SlotAt(0);
      if (!s) return s.take_error();
      // An empty slot or an object that is no region just removes the clipping.
      ClipToRegion(*s && (*s)->kind == Slot::kRegion ? *s : nullptr);
      return {};
    }
    case 0x01F0: {
      PLAT_TRY(Need(1));
      auto s = SlotAt(0);
      if (!s) return s.take_error();
      if (!*s) return {};
      // Copied before the slot is freed, because the delete record is left out for regions, which
      // had no enhanced object.
      const Slot::Kind kind = (*s)->kind;
      (*s)->kind = Slot::kFree;
      (*s)->rects.clear();
      // Otherwise later palette changes would go to whatever object takes this slot next.
      if (static_cast<int>(U(0)) == palette_) palette_ = -1;
      if (kind != Slot::kRegion) EmitInts(emr::kDeleteObject, {static_cast<std::int32_t>(U(0) + 1)});
      return {};
    }
    case 0x0228: case 0x0429: case 0x012A: case 0x012B: {
      const bool with_brush = func_ == 0x0228 || func_ == 0x0429;
      // Framing needs region, brush and two stroke sizes; filling needs region and brush;
      // inverting and painting need the region alone.
      PLAT_TRY(Need(func_ == 0x0429 ? 4 : with_brush ? 2 : 1));
      auto region = SlotAt(0);
      if (!region) return region.take_error();
      if (!*region || (*region)->kind != Slot::kRegion) return {};
      std::int32_t brush = 0;
      if (with_brush) {
        auto b = SlotAt(1);
        if (!b) return b.take_error();
        // A fill or frame whose brush is missing is skipped, not drawn with another.
        if (!*b || (*b)->kind != Slot::kBrush) return {};
        brush = static_cast<std::int32_t>(U(1) + 1);
      }
      auto rgn = RegionData((*region)->rects);
      if (!rgn) return rgn.take_error();
      std::vector<std::uint8_t> d(16, 0);
      // The size lands at byte 16 and the brush, if there is one, at 20. The region then starts at
      // 20, 24 or 32, where CheckMetaRecord looks for it.
      Put32(d, static_cast<std::uint32_t>(rgn->size()));
      if (with_brush) Put32(d, static_cast<std::uint32_t>(brush));
      if (func_ == 0x0429) {
        Put32(d, static_cast<std::uint32_t>(Q(3)));  // stroke width, height
        Put32(d, static_cast<std::uint32_t>(Q(2)));
      }
      d.insert(d.end(), rgn->begin(), rgn->end());
      const std::uint32_t t = func_ == 0x0228 ? emr::kFillRgn : func_ == 0x0429 ? emr::kFrameRgn
                              : func_ == 0x012A ? emr::kInvertRgn : emr::kPaintRgn;
      Emit(t, std::move(d));
      return {};
    }
    default:
      return {};  // escapes, text spacing, layout, device bitmaps: nothing drawn
  }
}

plat::Result<Metafile> Converter::Run() {
  if (n_ > kMaxMetafileBytes) return Bad(std::to_string(n_) + " bytes is larger than a metafile may be");
  emr::View f(d_, n_);
  std::uint32_t key = 0, hs = 0, inch = 0, objects = 0;
  std::int32_t l, t, r, b;
  if (!f.U32(0, &key) || key != 0x9AC6CDD7u) return Bad("no placeable header");
  if (!f.I16(6, &l) || !f.I16(8, &t) || !f.I16(10, &r) || !f.I16(12, &b) || !f.U16(14, &inch))
    return Bad("placeable header cut short");
  // A zero unit count would be a divisor below, and equal edges give no extent to map. Reversed
  // edges are accepted.
  if (inch == 0 || r == l || b == t)
    return Bad("box " + std::to_string(r - l) + " x " + std::to_string(b - t) + " at " + std::to_string(inch) +
               " units an inch");
  // The metafile header follows the 22 bytes of the placeable one. Its length must be 9 words, and
  // its object count is at byte 10.
  if (!f.U16(22 + 2, &hs) || hs != 9) return Bad("metafile header of " + std::to_string(hs) + " words");
  if (!f.U16(22 + 10, &objects)) return Bad("metafile header cut short");
  declared_objects_ = objects;
  // A box 1440 units wide at 1440 an inch gives 96 pixels. The absolute value handles a reversed
  // box, and very small ones become 1 pixel.
  const int pw = std::max(1, static_cast<int>(std::lround(std::abs(r - l) * 96.0 / inch)));
  const int ph = std::max(1, static_cast<int>(std::lround(std::abs(b - t) * 96.0 / inch)));
  m_.enhanced = false;
  m_.device = SizeL{pw, ph};
  m_.micrometers = SizeL{static_cast<std::int32_t>(std::lround(pw * 25400.0 / 96.0)),
                         static_cast<std::int32_t>(std::lround(ph * 25400.0 / 96.0))};
  m_.SetSize(pw, ph);
  // The map mode comes first, since GDI ignores window and viewport extents in its fixed modes.
  EmitInts(emr::kSetMapMode, {emr::kMmAnisotropic});
  EmitInts(emr::kSetWindowOrgEx, {l, t});
  // The extents keep their sign, so a reversed box stays mirrored.
  EmitInts(emr::kSetWindowExtEx, {r - l, b - t});
  EmitInts(emr::kSetViewportOrgEx, {0, 0});
  EmitInts(emr::kSetViewportExtEx, {pw, ph});
  // The same values as just emitted, so that a relative window record at the start of the file
  // works from them.
  window_ = Window{l, t, r - l, b - t};
  // Records start at byte 40, after both headers.
  std::size_t pos = 22 + 18;
  for (index_ = 1;; ++index_) {
    std::uint32_t size = 0, func = 0;
    if (!f.U32(pos, &size) || !f.U16(pos + 4, &func))
      return Bad("the records end at byte " + std::to_string(pos) + " without an end record");
    // Sizes are in words and include the 3 of size and function. The lower limit makes pos advance
    // and keeps words_ from wrapping.
    if (size < 3 || !f.Has(pos, std::uint64_t{size} * 2))
      return Bad("record " + std::to_string(index_) + " at byte " + std::to_string(pos) + " has a size of " +
                 std::to_string(size) + " words, " + std::to_string(n_ - pos) + " bytes are left");
    if (func == 0) break;
    at_ = pos;
    func_ = func;
    words_ = size - 3;
    PLAT_TRY(Record());
    pos += std::size_t{size} * 2;
  }
  // Set after the last record, when the table has its full size; the extra one is entry 0.
  m_.handles = static_cast<std::uint16_t>(slots_.size() + 1);
  for (const MetaRecord& rec : m_.records) {
    // The checks wait until here because the object indices are tested against the final handle
    // count.
    auto st = CheckMetaRecord(rec, m_.handles);
    if (!st) return Bad("converted " + st.error().message);
  }
  return std::move(m_);
}

}  // namespace

plat::Result<Metafile> Metafile::ReadWmf(const std::uint8_t* data, std::size_t size) {
  Converter c(data, size);
  return c.Run();
}

}  // namespace pqz
