/*
 * Converts a picture with half-size chroma into the caller's pixel layout. The switch on format
 * picks a walker, which copies the planes, hands each row to a kernel from the Dsp table, or
 * builds pixels one at a time with Rgb565xPixel. The walkers own row order, output pitch and the
 * choice of chroma row, so a kernel sees just one row and its width. The caller must supply room
 * in out for all the rows.
 */
#include "output.h"

#include <cstring>

namespace mp4v {
namespace {

using RowKernel = void (*)(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int);

// Formats 2-4: rows of width * bytes_per_pixel, bottom row first.
void WriteBottomUp(RowKernel row, int bytes_per_pixel, const Picture& p, uint8_t* out) {
  const int w = p.y.width, h = p.y.height;
  const size_t pitch = static_cast<size_t>(w) * static_cast<size_t>(bytes_per_pixel);
  for (int i = 0; i < h; ++i) {
    // With h = 576 the first output row takes luma row 575 and chroma row 287; two neighbouring
    // luma rows share a chroma row through r >> 1.
    const int r = h - 1 - i;
    row(out + pitch * static_cast<size_t>(i), p.y.data + r * p.y.stride, p.cb.data + (r >> 1) * p.cb.stride,
        p.cr.data + (r >> 1) * p.cr.stride, w);
  }
}

void WritePlanar(const Picture& p, uint8_t* out, int stride) {
  const int w = p.y.width, h = p.y.height;
  const size_t s = static_cast<size_t>(stride);
  for (int r = 0; r < h; ++r) std::memcpy(out + s * r, p.y.data + r * p.y.stride, static_cast<size_t>(w));
  uint8_t* cb = out + s * static_cast<size_t>(h);
  // Cb takes s / 2 * h / 2 bytes, a quarter of the luma area, so Cr starts at 5/4 of it: s = 720
  // and h = 576 give Cb at 414720 and Cr at 518400.
  uint8_t* cr = out + s * static_cast<size_t>(h) * 5 / 4;
  for (int r = 0; r < h / 2; ++r) {
    std::memcpy(cb + s / 2 * r, p.cb.data + r * p.cb.stride, static_cast<size_t>(w / 2));
    std::memcpy(cr + s / 2 * r, p.cr.data + r * p.cr.stride, static_cast<size_t>(w / 2));
  }
}

// Formats 6 and 7: rows of width * 2 bytes followed by stride - width bytes
// left as they are.
void WritePacked(RowKernel row, const Picture& p, uint8_t* out, int stride) {
  const int w = p.y.width, h = p.y.height;
  // For w = 176 and stride = 192 this is 352 + 16 = 368 bytes, not 2 * 192.
  const size_t pitch = static_cast<size_t>(w) * 2 + static_cast<size_t>(stride - w);
  for (int r = 0; r < h; ++r)
    row(out + pitch * r, p.y.data + r * p.y.stride, p.cb.data + (r >> 1) * p.cb.stride,
        p.cr.data + (r >> 1) * p.cr.stride, w);
}

void WriteRgb565x(const Picture& p, uint8_t* out) {
  const int w = p.y.width, h = p.y.height;
  for (int r = 0; r < h; ++r) {
    const uint8_t* y = p.y.data + r * p.y.stride;
    const uint8_t* cb = p.cb.data + (r >> 1) * p.cb.stride;
    const uint8_t* cr = p.cr.data + (r >> 1) * p.cr.stride;
    // Rows are packed at 2 * w bytes; the stride given to WriteOutput plays no part in this
    // format.
    uint8_t* d = out + static_cast<size_t>(w) * 2 * r;
    for (int x = 0; x < w; ++x) {
      const uint16_t v = Rgb565xPixel(y[x], cb[x >> 1], cr[x >> 1]);
      d[2 * x] = static_cast<uint8_t>(v);
      d[2 * x + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
}

}  // namespace

uint16_t Rgb565xPixel(int y, int cb, int cr) {
  // Fixed point with 8192 as 1.0. For y = 235 and neutral chroma, 219 * 9576 / 8192 truncates to
  // 255; y = 16 gives 0.
  const int luma = (y - 16) * 9576, u = cb - 128, v = cr - 128;
  const auto component = [](int sum) {
    const int c = sum / 8192;  // toward zero
    return c < 0 ? 0 : c > 255 ? 255 : c;
  };
  const int r = component(luma + 13123 * v);
  const int g = component(luma - 3218 * u - 6686 * v);
  const int b = component(luma + 16591 * u);
  // Each component keeps its top five bits. Green sits in bits 6-10 and bit 5 stays 0, so white is
  // 0xFFDF.
  return static_cast<uint16_t>((r >> 3) << 11 | (g >> 3) << 6 | (b >> 3));
}

void WriteOutput(const Dsp& dsp, int format, const Picture& p, uint8_t* out, int stride) {
  switch (format) {
    case 1:
      WritePlanar(p, out, stride);
      break;
    case 2:
      WriteBottomUp(dsp.row_bgra32, 4, p, out);
      break;
    case 3:
      WriteBottomUp(dsp.row_bgr24, 3, p, out);
      break;
    case 4:
      WriteBottomUp(dsp.row_rgb555, 2, p, out);
      break;
    case 5:
      WriteRgb565x(p, out);
      break;
    case 6:
      WritePacked(dsp.row_yuyv, p, out, stride);
      break;
    case 7:
      WritePacked(dsp.row_uyvy, p, out, stride);
      break;
    // Another format number leaves out untouched and reports nothing.
    default:
      break;
  }
}

}  // namespace mp4v
