/*
 * Assembles EMF and WMF files in memory as little-endian bytes. The builder calls append records
 * in playing order and return the builder, so they chain; Bytes() then adds the header and the
 * closing record. It works on copies, so it can be called again after more records. The EMF
 * builder keeps its records apart because the header needs their number, while the WMF builder
 * appends straight to one body. Nothing checks parameters, so a test can also write odd records.
 */
#include "metafile_builder.h"

#include <cmath>
#include <cstring>

namespace pqztest {
namespace {

// Keeps the low 32 bits, lowest byte first. The wide parameter takes sizes and sign-extended
// negatives alike: -1 becomes four 0xFF bytes.
void Put32(std::vector<std::uint8_t>& o, std::uint64_t v) {
  for (int i = 0; i < 4; ++i) o.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& o, std::uint64_t v) {
  o.push_back(static_cast<std::uint8_t>(v));
  o.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

EmfBuilder::EmfBuilder(int width, int height, int handles) : width_(width), height_(height), handles_(handles) {}

// EMF records must be a multiple of 4 bytes long, so 5 bytes of data grow to 8. Bytes() adds the
// type and size fields.
EmfBuilder& EmfBuilder::Raw(std::uint32_t type, std::vector<std::uint8_t> data) {
  data.resize((data.size() + 3) / 4 * 4, 0);
  records_.emplace_back(type, std::move(data));
  return *this;
}

// The 64-bit values let a list mix negative numbers with unsigned ones above 0x7FFFFFFF; both keep
// their 32-bit pattern.
EmfBuilder& EmfBuilder::Ints(std::uint32_t type, std::initializer_list<std::int64_t> values) {
  std::vector<std::uint8_t> d;
  for (std::int64_t v : values) Put32(d, static_cast<std::uint64_t>(v));
  return Raw(type, std::move(d));
}

EmfBuilder& EmfBuilder::Points(std::uint32_t type, std::initializer_list<std::int32_t> xy) {
  std::vector<std::uint8_t> d(16, 0);
  // The count is in points, so six numbers give 3. The list must hold whole x, y pairs.
  Put32(d, xy.size() / 2);
  for (std::int32_t v : xy) Put32(d, static_cast<std::uint32_t>(v));
  return Raw(type, std::move(d));
}

EmfBuilder& EmfBuilder::Font(std::uint32_t index, std::int32_t height, std::int32_t weight, bool italic,
                             const std::u16string& face) {
  std::vector<std::uint8_t> d;
  Put32(d, index);
  Put32(d, static_cast<std::uint32_t>(height));
  Put32(d, 0);
  Put32(d, 0);
  Put32(d, 0);
  Put32(d, static_cast<std::uint32_t>(weight));
  d.push_back(italic ? 1 : 0);
  for (int i = 0; i < 7; ++i) d.push_back(0);
  // The face field has a fixed 32 UTF-16 units. Shorter names are padded with zeros; one of 32 or
  // more is cut and has no terminating zero.
  for (std::size_t i = 0; i < 32; ++i) Put16(d, i < face.size() ? face[i] : 0);
  return Raw(82, std::move(d));
}

EmfBuilder& EmfBuilder::Text(std::int32_t x, std::int32_t y, const std::u16string& text, std::uint32_t options) {
  std::vector<std::uint8_t> d(16, 0);
  Put32(d, 1);  // compatible graphics mode
  Put32(d, 0);
  Put32(d, 0);
  Put32(d, static_cast<std::uint32_t>(x));
  Put32(d, static_cast<std::uint32_t>(y));
  // Counted in UTF-16 units, so a surrogate pair counts as two. With an odd count Raw() adds
  // padding, which this number keeps out of the text.
  Put32(d, text.size());
  // Offset of the text from the record's start: 8 bytes of type and size plus the 68 bytes of
  // fixed fields. Adding a field here changes it.
  Put32(d, 8 + 68);
  Put32(d, options);
  for (int i = 0; i < 4; ++i) Put32(d, 0);
  Put32(d, 0);  // no spacing array
  for (char16_t c : text) Put16(d, c);
  return Raw(84, std::move(d));
}

EmfBuilder& EmfBuilder::Dib24(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, int dib_w, int dib_h,
                              const std::vector<std::uint32_t>& rgb) {
  std::vector<std::uint8_t> bmi;
  Put32(bmi, 40);
  Put32(bmi, static_cast<std::uint32_t>(dib_w));
  Put32(bmi, static_cast<std::uint32_t>(dib_h));
  Put16(bmi, 1);
  Put16(bmi, 24);
  for (int i = 0; i < 6; ++i) Put32(bmi, 0);
  std::vector<std::uint8_t> bits;
  // DIB rows are padded to 4 bytes: 3 pixels take 9 bytes, stored as 12.
  const int stride = (dib_w * 3 + 3) / 4 * 4;
  // A positive height means bottom-up, so the last row of rgb goes first. rgb must hold dib_w *
  // dib_h values.
  for (int row = dib_h - 1; row >= 0; --row) {
    const std::size_t start = bits.size();
    for (int col = 0; col < dib_w; ++col) {
      const std::uint32_t c = rgb[static_cast<std::size_t>(row * dib_w + col)];
      // The low byte comes first because DIB pixels are stored blue, green, red: 0x112233 becomes
      // 33 22 11.
      bits.push_back(static_cast<std::uint8_t>(c));
      bits.push_back(static_cast<std::uint8_t>(c >> 8));
      bits.push_back(static_cast<std::uint8_t>(c >> 16));
    }
    bits.resize(start + static_cast<std::size_t>(stride), 0);
  }
  std::vector<std::uint8_t> d(16, 0);
  // Offsets count from the record's start: 8 bytes of type and size, 16 of bounds and these 14
  // values of 4 bytes make 80. The 40-byte bitmap header sits there and the pixels follow at 120.
  for (std::int64_t v : {std::int64_t{x}, std::int64_t{y}, std::int64_t{0}, std::int64_t{0}, std::int64_t{dib_w},
                         std::int64_t{dib_h}, std::int64_t{80}, static_cast<std::int64_t>(bmi.size()),
                         static_cast<std::int64_t>(80 + bmi.size()), static_cast<std::int64_t>(bits.size()),
                         std::int64_t{0}, std::int64_t{0x00CC0020}, std::int64_t{w}, std::int64_t{h}})
    Put32(d, static_cast<std::uint64_t>(v));
  d.insert(d.end(), bmi.begin(), bmi.end());
  d.insert(d.end(), bits.begin(), bits.end());
  return Raw(81, std::move(d));
}

std::vector<std::uint8_t> EmfBuilder::Bytes() const {
  std::vector<std::uint8_t> body;
  for (const auto& [type, data] : records_) {
    Put32(body, type);
    Put32(body, 8 + data.size());
    body.insert(body.end(), data.begin(), data.end());
  }
  // Micrometres at 96 dpi: 96 pixels give 25400, which the header's millimetre fields round to 25.
  const auto um = [](int px) { return static_cast<std::uint32_t>(std::lround(px * 25400.0 / 96.0)); };
  std::vector<std::uint8_t> out;
  Put32(out, 1);
  Put32(out, 108);
  for (int v : {0, 0, width_ - 1, height_ - 1}) Put32(out, static_cast<std::uint32_t>(v));
  for (long v : {0L, 0L, std::lround(width_ * 2540.0 / 96.0), std::lround(height_ * 2540.0 / 96.0)})
    Put32(out, static_cast<std::uint32_t>(v));
  Put32(out, 0x464D4520);
  Put32(out, 0x10000);
  // The size and the record count both include the 108-byte header and the 20-byte closing record,
  // hence + 2 below.
  Put32(out, 108 + body.size() + 20);
  Put32(out, records_.size() + 2);
  Put16(out, static_cast<std::uint32_t>(handles_));
  Put16(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, static_cast<std::uint32_t>(width_));
  Put32(out, static_cast<std::uint32_t>(height_));
  Put32(out, (um(width_) + 500) / 1000);
  Put32(out, (um(height_) + 500) / 1000);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, um(width_));
  Put32(out, um(height_));
  out.insert(out.end(), body.begin(), body.end());
  // The closing record repeats its own size in its last word, so the two 20s must agree.
  for (std::uint32_t v : {14u, 20u, 0u, 16u, 20u}) Put32(out, v);
  return out;
}

WmfBuilder::WmfBuilder(int box_w, int box_h, int inch, int objects) : w_(box_w), h_(box_h), inch_(inch), objects_(objects) {}

WmfBuilder& WmfBuilder::RecordBytes(std::uint16_t function, std::initializer_list<std::int32_t> words,
                                    const std::vector<std::uint8_t>& tail) {
  // WMF sizes count 16-bit words: 3 for the size and function, then the parameters and the tail
  // rounded up. Two parameters and a 5-byte tail give 3 + 2 + 3 = 8 words, or 16 bytes with the
  // padding.
  Put32(body_, 3 + words.size() + (tail.size() + 1) / 2);
  Put16(body_, function);
  for (std::int32_t w : words) Put16(body_, static_cast<std::uint32_t>(w));
  body_.insert(body_.end(), tail.begin(), tail.end());
  if (tail.size() % 2) body_.push_back(0);
  return *this;
}

WmfBuilder& WmfBuilder::Record(std::uint16_t function, std::initializer_list<std::int32_t> words) {
  return RecordBytes(function, words, {});
}

std::vector<std::uint8_t> WmfBuilder::Bytes() const {
  std::vector<std::uint8_t> out;
  Put32(out, 0x9AC6CDD7);
  Put16(out, 0);
  for (int v : {0, 0, w_, h_}) Put16(out, static_cast<std::uint32_t>(v));
  Put16(out, static_cast<std::uint32_t>(inch_));
  Put32(out, 0);
  std::uint16_t sum = 0;
  // The checksum is the XOR of the ten words before it, so it must be taken before anything else
  // is appended.
  for (std::size_t i = 0; i < out.size(); i += 2) sum ^= static_cast<std::uint16_t>(out[i] | out[i + 1] << 8);
  Put16(out, sum);
  std::vector<std::uint8_t> body = body_;
  Put32(body, 3);
  Put16(body, 0);
  Put16(out, 1);
  Put16(out, 9);
  Put16(out, 0x300);
  // The length covers the 18-byte standard header and the records, but not the placeable header in
  // front. Padded records keep the division exact.
  Put32(out, (18 + body.size()) / 2);
  Put16(out, static_cast<std::uint32_t>(objects_));
  Put32(out, 100);
  Put16(out, 0);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace pqztest
