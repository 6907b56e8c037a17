// The decoder's inner loops: inverse transform, prediction, colour rows.
// Two sets exist: portable C++ (dsp_portable.cpp) and one with SSE2/AVX2
// intrinsics (dsp_avx2.cpp) chosen at run time on processors with AVX2. Both
// compute exactly the same results; the tests hold them to that.
#pragma once
#include <cstddef>
#include <cstdint>

namespace mp4v {

// A coefficient block: 64 16-bit values in raster order (row v, the
// vertical frequency, at [8v, 8v + 8)), 32-byte aligned.
// The inverse DCT (16-bit fixed point, rows then columns):
//   G[v][x]   = sat16((sum_u X[v][u] * A[u][x] + 2^11) >> 12)
//   out[y][x] = sat16((sum_v G[v][x] * B[v][y] + 2^17) >> 18)
// with A = round(2^16 * c(u)/2 * cos((2x+1)u pi/16)) and B likewise at 2^14,
// so G carries 4 fractional bits. Inputs must lie in -2048..2047; the sums
// then fit 32 bits. These are the constants at the scale of A (index k =
// cos(k pi/16) / 2; k = 0 is unused), and of B.
inline constexpr int32_t kIdctRow[8] = {0, 32138, 30274, 27246, 23170, 18205, 12540, 6393};
inline constexpr int32_t kIdctCol[8] = {0, 8035, 7568, 6811, 5793, 4551, 3135, 1598};
inline constexpr int kIdctRowShift = 12, kIdctColShift = 18;
// The value every sample of a block gets whose only coefficient is the DC d.
constexpr int IdctDcValue(int d) {
  int g = (d * kIdctRow[4] + (1 << (kIdctRowShift - 1))) >> kIdctRowShift;
  g = g < -32768 ? -32768 : g > 32767 ? 32767 : g;
  int r = (g * kIdctCol[4] + (1 << (kIdctColShift - 1))) >> kIdctColShift;
  return r < -32768 ? -32768 : r > 32767 ? 32767 : r;
}

struct Dsp {
  const char* name;
  // Inverse transform of blk (rows marked in row_mask, bit v for row v; the
  // others are zero), written clipped to 0-255 (put) or added to dst and
  // clipped (add), 8 x 8 at dst with stride. Leaves blk all zero.
  void (*idct_put)(uint8_t* dst, ptrdiff_t stride, int16_t* blk, unsigned row_mask);
  void (*idct_add)(uint8_t* dst, ptrdiff_t stride, int16_t* blk, unsigned row_mask);
  // 8 x 8 of the constant value (put) or dst + value (add), clipped to 0-255.
  void (*dc_put)(uint8_t* dst, ptrdiff_t stride, int value);
  void (*dc_add)(uint8_t* dst, ptrdiff_t stride, int value);
  // Prediction of a 16 (index 0) or 8 (index 1) wide block of h rows from src,
  // [rounding type][half-sample position: bit 0 horizontal, bit 1 vertical].
  // Half-way samples are (a + b + 1 - r) >> 1, in both directions
  // (a + b + c + d + 2 - r) >> 2.
  void (*pred[2][2][4])(uint8_t* dst, ptrdiff_t dst_stride, const uint8_t* src, ptrdiff_t src_stride, int h);
  // Converts n pixels (n even) of one picture row; u and v hold n / 2 samples.
  void (*row_bgra32)(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v, int n);
  void (*row_bgr24)(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v, int n);
  void (*row_rgb555)(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v, int n);
  void (*row_yuyv)(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v, int n);
  void (*row_uyvy)(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v, int n);
  // The post-filter on one block edge (postfilter.h): across a horizontal
  // edge over 8 columns, and across a vertical edge over 8 rows (two groups
  // of four, each deciding its own mode).
  void (*deblock_horizontal)(uint8_t* line, ptrdiff_t stride, int q);
  void (*deblock_vertical8)(uint8_t* line, ptrdiff_t stride, int q);
};

const Dsp& PortableDsp();
// The portable inverse transform's samples before clipping (for tests).
void IdctPortable(int16_t* blk, unsigned row_mask, int out[8][8]);
// nullptr when the processor lacks AVX2.
const Dsp* Avx2Dsp();

// The colour arithmetic of formats 2-4 for one pixel, 16-bit as the kernels
// do it: multiplications keep the upper 16 bits of the 32-bit product.
struct Bgr {
  uint8_t b, g, r;
};
inline Bgr YuvToBgr(int y, int cb, int cr) {
  const auto hi = [](int a, int b) { return (a * b) >> 16; };
  const auto sat = [](int x) { return x < -32768 ? -32768 : x > 32767 ? 32767 : x; };
  const auto clip = [](int x) { return static_cast<uint8_t>(x < 0 ? 0 : x > 255 ? 255 : x); };
  const int yy = hi(8 * (y > 16 ? y - 16 : 0), 9576);
  const int u = 8 * (cb - 128), v = 8 * (cr - 128);
  const int r = sat(yy + hi(v, 13123));
  const int g = sat(sat(yy + hi(u, -3218)) + hi(v, -6686));
  const int b = sat(yy + hi(u, 16591));
  return Bgr{clip(b), clip(g), clip(r)};
}

}  // namespace mp4v
