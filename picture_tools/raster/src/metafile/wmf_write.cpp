// Placeable Windows metafiles from the records the picture tool records: a
// 96-dpi box of the picture's size, a window of the same size, and the
// records that have a Windows-metafile form (bitmaps stretched to the
// device, the mapping and state records). Coordinates are 16-bit there;
// anything larger, and any other record, is refused.
#include <string>

#include "picture_tools/emf_records.h"
#include "picture_tools/metafile.h"

namespace pqz {
namespace {

using emr::Put16;
using emr::Put32;

plat::Error Bad(const std::string& what) { return plat::MakeError(ERROR_INVALID_DATA, "WMF: " + what); }

// Takes 64 bits so that an int or a 32-bit field widens before the test and cannot wrap into
// range.
bool Fits16(std::int64_t v) { return v >= -32768 && v <= 32767; }

// Gathers the records in body_ and puts both headers in front only at the end, because they hold
// the total size and the size of the largest record.
class Writer {
 public:
  // Sizes count 16-bit words: two for the size itself, one for the function, then the parameters
  // and the tail. A window origin with two parameters is 5 words, or 10 bytes. An odd tail is
  // rounded up here and padded below, so the next record starts on a word.
  void Record(std::uint16_t func, const std::vector<std::int32_t>& words, const std::vector<std::uint8_t>& tail = {}) {
    const std::size_t size_words = 3 + words.size() + (tail.size() + 1) / 2;
    Put32(body_, static_cast<std::uint32_t>(size_words));
    Put16(body_, func);
    for (std::int32_t w : words) Put16(body_, static_cast<std::uint32_t>(w));
    body_.insert(body_.end(), tail.begin(), tail.end());
    if (tail.size() % 2) body_.push_back(0);
    max_record_ = std::max(max_record_, size_words);
  }
  // Call once, last: it appends the end record to body_, and that record counts towards the total
  // size.
  std::vector<std::uint8_t> Finish(int w, int h) {
    Record(0, {});  // end
    std::vector<std::uint8_t> out;
    Put32(out, 0x9AC6CDD7u);
    Put16(out, 0);  // handle
    for (int v : {0, 0, w, h}) Put16(out, static_cast<std::uint32_t>(v));
    Put16(out, 96);  // units an inch
    Put32(out, 0);
    std::uint16_t sum = 0;
    // The checksum is the XOR of the ten 16-bit words written so far, low byte first, so it has to
    // be taken before anything else is appended.
    for (std::size_t i = 0; i < out.size(); i += 2) sum ^= static_cast<std::uint16_t>(out[i] | out[i + 1] << 8);
    Put16(out, sum);
    Put16(out, 1);  // in memory
    Put16(out, 9);  // header words
    Put16(out, 0x0300);
    // The size covers the 18-byte header and the records, but not the 22-byte placeable header.
    // With only the two window records and the end record it is (18 + 10 + 10 + 6) / 2 = 22 words.
    Put32(out, static_cast<std::uint32_t>((18 + body_.size()) / 2));
    Put16(out, 0);  // objects
    Put32(out, static_cast<std::uint32_t>(max_record_));
    Put16(out, 0);
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

 private:
  std::vector<std::uint8_t> body_;
  // Starts at the size of a record without parameters, the smallest there is.
  std::size_t max_record_ = 3;
};

}  // namespace

// Translates the records in order and stops at the first one it cannot express, so the caller gets
// a whole file or an error.
plat::Result<std::vector<std::uint8_t>> Metafile::WriteWmf() const {
  const int w = width(), h = height();
  if (w < 1 || h < 1 || !Fits16(w) || !Fits16(h))
    return Bad("a picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels does not fit 16-bit coordinates");
  std::uint64_t total = 0;
  // The extra 64 bytes a record make a long list of empty records count towards the limit too.
  for (const MetaRecord& r : records) total += r.data.size() + 64;
  if (total > kMaxMetafileBytes) return Bad("the records come to " + std::to_string(total) + " bytes, too many to write");
  Writer out;
  // Written before the picture's own records, so a recorded window origin or extent replaces these
  // defaults.
  out.Record(0x020B, {0, 0});  // window origin (y, x)
  out.Record(0x020C, {h, w});  // window extent (y, x)
  for (std::size_t i = 0; i < records.size(); ++i) {
    const MetaRecord& r = records[i];
    const emr::View v(r);
    auto refuse = [&](const std::string& why) {
      return Bad("record " + std::to_string(i + 1) + " (type " + std::to_string(r.type) + "): " + why);
    };
    std::int32_t a = 0, b = 0;
    std::uint32_t u = 0;
    switch (r.type) {
      case emr::kSetMapMode: case emr::kSetBkMode: case emr::kSetStretchBltMode: case emr::kSetPolyFillMode:
      case emr::kSetRop2: case emr::kSetTextAlign: {
        if (!v.U32(0, &u)) return refuse("cut short");
        const std::uint16_t func = r.type == emr::kSetMapMode ? 0x0103 : r.type == emr::kSetBkMode ? 0x0102
                                   : r.type == emr::kSetStretchBltMode ? 0x0107 : r.type == emr::kSetPolyFillMode ? 0x0106
                                   : r.type == emr::kSetRop2 ? 0x0104 : 0x012E;
        // These records carry one 16-bit parameter, so only the low word of the value goes out.
        out.Record(func, {static_cast<std::int32_t>(u & 0xFFFF)});
        break;
      }
      case emr::kSetTextColor: case emr::kSetBkColor:
        if (!v.U32(0, &u)) return refuse("cut short");
        // A colour takes two words, low one first: 0x00332211 becomes 0x2211, then 0x0033.
        out.Record(r.type == emr::kSetTextColor ? 0x0209 : 0x0201,
                   {static_cast<std::int32_t>(u & 0xFFFF), static_cast<std::int32_t>(u >> 16)});
        break;
      case emr::kSetWindowOrgEx: case emr::kSetWindowExtEx: case emr::kSetViewportOrgEx: case emr::kSetViewportExtEx: {
        if (!v.I32(0, &a) || !v.I32(4, &b)) return refuse("cut short");
        if (!Fits16(a) || !Fits16(b)) return refuse("coordinates beyond 16 bits");
        const std::uint16_t func = r.type == emr::kSetWindowOrgEx ? 0x020B : r.type == emr::kSetWindowExtEx ? 0x020C
                                   : r.type == emr::kSetViewportOrgEx ? 0x020D : 0x020E;
        // The enhanced record holds x then y; the Windows-metafile form wants y first.
        out.Record(func, {b, a});
        break;
      }
      case emr::kSaveDc: out.Record(0x001E, {}); break;
      case emr::kRestoreDc:
        if (!v.I32(0, &a) || !Fits16(a)) return refuse("level beyond 16 bits");
        out.Record(0x0127, {a});
        break;
      case emr::kGdiComment: break;  // comments belong to the enhanced form
      case emr::kStretchDiBits: {
        std::int32_t f[8];  // x, y, src x, src y, src w, src h (16..36), dst w, dst h (64, 68)
        std::uint32_t off_bmi = 0, cb_bmi = 0, off_bits = 0, cb_bits = 0, usage = 0, rop = 0;
        bool ok = true;
        for (int k = 0; k < 6; ++k) ok = ok && v.I32(16 + 4 * static_cast<std::size_t>(k), &f[k]);
        ok = ok && v.I32(64, &f[6]) && v.I32(68, &f[7]) && v.U32(40, &off_bmi) && v.U32(44, &cb_bmi) &&
             v.U32(48, &off_bits) && v.U32(52, &cb_bits) && v.U32(56, &usage) && v.U32(60, &rop);
        if (!ok) return refuse("cut short");
        for (std::int32_t x : f)
          if (!Fits16(x)) return refuse("coordinates beyond 16 bits");
        // Offsets count from the start of the record, while the view starts after its 8-byte
        // header: offset 80 is byte 72 of the view. An offset below 8 would wrap in the unsigned
        // subtraction. The copies below use raw pointers and rely on these checks.
        if (cb_bmi == 0 || off_bmi < 8 || off_bits < 8 || !v.Has(off_bmi - 8u, cb_bmi) || !v.Has(off_bits - 8u, cb_bits))
          return refuse("no bitmap");
        // Header and bits may lie apart in the enhanced record, but here they must follow each
        // other directly.
        std::vector<std::uint8_t> dib(v.data() + off_bmi - 8, v.data() + off_bmi - 8 + cb_bmi);
        dib.insert(dib.end(), v.data() + off_bits - 8, v.data() + off_bits - 8 + cb_bits);
        // Parameters run in reverse order of the drawing call: raster operation (low word first),
        // usage, source height, width, y, x, then the same four for the destination.
        out.Record(0x0F43,
                   {static_cast<std::int32_t>(rop & 0xFFFF), static_cast<std::int32_t>(rop >> 16),
                    static_cast<std::int32_t>(usage & 0xFFFF), f[5], f[4], f[3], f[2], f[7], f[6], f[1], f[0]},
                   dib);
        break;
      }
      default:
        // Refusing the whole picture avoids a file that silently lacks part of the drawing.
        return refuse("has no Windows-metafile form here");
    }
  }
  return out.Finish(w, h);
}

}  // namespace pqz
