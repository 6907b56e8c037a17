// Metafile byte streams built by hand for the tests, record by record, in
// the published layouts: enhanced metafiles (EMF) and placeable Windows
// metafiles (WMF).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace pqztest {

class EmfBuilder {
 public:
  // A header for a picture of width x height pixels whose reference device
  // is the picture itself at 96 dpi (one device unit = one pixel).
  EmfBuilder(int width, int height, int handles = 1);
  // A record of 32-bit values.
  EmfBuilder& Ints(std::uint32_t type, std::initializer_list<std::int64_t> values);
  // A record of raw parameter bytes (padded to 4).
  EmfBuilder& Raw(std::uint32_t type, std::vector<std::uint8_t> data);
  // Polygon-like records: bounds, count, 32-bit points.
  EmfBuilder& Points(std::uint32_t type, std::initializer_list<std::int32_t> xy);
  // EXTCREATEFONTINDIRECTW: height, weight, italic, face.
  EmfBuilder& Font(std::uint32_t index, std::int32_t height, std::int32_t weight, bool italic, const std::u16string& face);
  // EXTTEXTOUTW at (x, y), options, no spacing array.
  EmfBuilder& Text(std::int32_t x, std::int32_t y, const std::u16string& text, std::uint32_t options = 0);
  // STRETCHDIBITS of a 24-bit bottom-up DIB with the given top-down rows of
  // (r, g, b) pixels, drawn into (x, y, w, h).
  EmfBuilder& Dib24(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, int dib_w, int dib_h,
                    const std::vector<std::uint32_t>& rgb);
  std::vector<std::uint8_t> Bytes() const;
  std::size_t record_count() const { return records_.size(); }

 private:
  int width_, height_, handles_;
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> records_;
};

class WmfBuilder {
 public:
  // A placeable header with the box (0, 0, box_w, box_h) at inch units an inch.
  WmfBuilder(int box_w, int box_h, int inch, int objects);
  // A record of 16-bit parameters, as they stand in the file.
  WmfBuilder& Record(std::uint16_t function, std::initializer_list<std::int32_t> words);
  WmfBuilder& RecordBytes(std::uint16_t function, std::initializer_list<std::int32_t> words,
                          const std::vector<std::uint8_t>& tail);
  std::vector<std::uint8_t> Bytes() const;

 private:
  int w_, h_, inch_, objects_;
  std::vector<std::uint8_t> body_;
};

}  // namespace pqztest
