// The portable kernels: plain C++ that states the arithmetic; the vector
// kernels must match it exactly.
#include <cstring>

#include "dsp.h"
#include "dsp_scalar.h"
#include "postfilter.h"

namespace mp4v {

// Each 1-D pass splits into the even and the odd frequencies: output k and
// 7 - k share both sums, the odd one with the sign flipped. Zero rows add
// nothing and are skipped.
void IdctPortable(int16_t* blk, unsigned row_mask, int out[8][8]) {
  // The zero fill matters: rows absent from row_mask are never written here, yet the column pass
  // below reads all eight.
  int g[8][8] = {};
  for (int v = 0; v < 8; ++v) {
    if (!(row_mask >> v & 1)) continue;
    const int16_t* x = blk + 8 * v;
    for (int k = 0; k < 4; ++k) {
      int even = 0, odd = 0;
      for (int u = 0; u < 8; u += 2) even += x[u] * kIdct.row[u][k];
      for (int u = 1; u < 8; u += 2) odd += x[u] * kIdct.row[u][k];
      // Adding half of the divisor before the shift rounds to nearest. Sat16 is part of the exact
      // arithmetic, so a vector kernel has to saturate at this same point, between the passes.
      g[v][k] = Sat16((even + odd + (1 << (kIdctRowShift - 1))) >> kIdctRowShift);
      g[v][7 - k] = Sat16((even - odd + (1 << (kIdctRowShift - 1))) >> kIdctRowShift);
    }
  }
  // Row k and row 7 - k are filled together, so k from 0 to 3 writes all 64 outputs and callers
  // can pass an uninitialised array.
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 8; ++i) {
      int even = 0, odd = 0;
      for (int v = 0; v < 8; v += 2) even += g[v][i] * kIdct.col[v][k];
      for (int v = 1; v < 8; v += 2) odd += g[v][i] * kIdct.col[v][k];
      out[k][i] = Sat16((even + odd + (1 << (kIdctColShift - 1))) >> kIdctColShift);
      out[7 - k][i] = Sat16((even - odd + (1 << (kIdctColShift - 1))) >> kIdctColShift);
    }
  }
  // The coefficient reader stores only the positions it decodes, so the block has to be all zero
  // again before the next one is read into it.
  std::memset(blk, 0, 64 * sizeof(int16_t));
}

namespace {

void IdctPut(uint8_t* dst, ptrdiff_t stride, int16_t* blk, unsigned row_mask) {
  int out[8][8];
  IdctPortable(blk, row_mask, out);
  for (int y = 0; y < 8; ++y, dst += stride)
    for (int x = 0; x < 8; ++x) dst[x] = Clip8(out[y][x]);
}

// The clip comes after the sum, because the residual is signed: 250 + 20 gives 255 and 5 - 20
// gives 0.
void IdctAdd(uint8_t* dst, ptrdiff_t stride, int16_t* blk, unsigned row_mask) {
  int out[8][8];
  IdctPortable(blk, row_mask, out);
  for (int y = 0; y < 8; ++y, dst += stride)
    for (int x = 0; x < 8; ++x) dst[x] = Clip8(dst[x] + out[y][x]);
}

// With only a DC term the transform is flat, so one value fills the 8 x 8 area. No block is passed
// in, which leaves clearing the coefficient to the caller.
void DcPut(uint8_t* dst, ptrdiff_t stride, int value) {
  const uint8_t c = Clip8(value);
  for (int y = 0; y < 8; ++y, dst += stride) std::memset(dst, c, 8);
}

void DcAdd(uint8_t* dst, ptrdiff_t stride, int value) {
  for (int y = 0; y < 8; ++y, dst += stride)
    for (int x = 0; x < 8; ++x) dst[x] = Clip8(dst[x] + value);
}

// W is the width, R the rounding control; bit 0 of Mode asks for a half sample to the right, bit 1
// for one downwards. Those modes read one column or row beyond the W x h area, so src needs that
// margin.
template <int W, int R, int Mode>
void Pred(uint8_t* dst, ptrdiff_t ds, const uint8_t* src, ptrdiff_t ss, int h) {
  for (int y = 0; y < h; ++y, dst += ds, src += ss) {
    for (int x = 0; x < W; ++x) {
      if constexpr (Mode == 0) {
        dst[x] = src[x];
      } else if constexpr (Mode == 1) {
        // R decides ties: samples 10 and 11 give 22 >> 1 = 11 with R = 0, but 21 >> 1 = 10 with R
        // = 1.
        dst[x] = static_cast<uint8_t>((src[x] + src[x + 1] + 1 - R) >> 1);
      } else if constexpr (Mode == 2) {
        dst[x] = static_cast<uint8_t>((src[x] + src[x + ss] + 1 - R) >> 1);
      } else {
        dst[x] = static_cast<uint8_t>((src[x] + src[x + 1] + src[x + ss] + src[x + ss + 1] + 2 - R) >> 2);
      }
    }
  }
}

// Eight lines are handled as two calls, the second starting four lines down.
void DeblockVertical8(uint8_t* line, ptrdiff_t stride, int q) {
  FilterVerticalEdge(line, stride, q);
  FilterVerticalEdge(line + 4 * stride, stride, q);
}

constexpr Dsp MakePortable() {
  Dsp d{};
  d.name = "portable";
  d.idct_put = IdctPut;
  d.idct_add = IdctAdd;
  d.dc_put = DcPut;
  d.dc_add = DcAdd;
  // The indices are size (0 for 16 wide, 1 for 8), rounding and mode, the order in which motion
  // compensation looks them up.
  d.pred[0][0][0] = Pred<16, 0, 0>;
  d.pred[0][0][1] = Pred<16, 0, 1>;
  d.pred[0][0][2] = Pred<16, 0, 2>;
  d.pred[0][0][3] = Pred<16, 0, 3>;
  d.pred[0][1][0] = Pred<16, 1, 0>;
  d.pred[0][1][1] = Pred<16, 1, 1>;
  d.pred[0][1][2] = Pred<16, 1, 2>;
  d.pred[0][1][3] = Pred<16, 1, 3>;
  d.pred[1][0][0] = Pred<8, 0, 0>;
  d.pred[1][0][1] = Pred<8, 0, 1>;
  d.pred[1][0][2] = Pred<8, 0, 2>;
  d.pred[1][0][3] = Pred<8, 0, 3>;
  d.pred[1][1][0] = Pred<8, 1, 0>;
  d.pred[1][1][1] = Pred<8, 1, 1>;
  d.pred[1][1][2] = Pred<8, 1, 2>;
  d.pred[1][1][3] = Pred<8, 1, 3>;
  d.row_bgra32 = RowBgra32Scalar;
  d.row_bgr24 = RowBgr24Scalar;
  d.row_rgb555 = RowRgb555Scalar;
  d.row_yuyv = RowYuyvScalar;
  d.row_uyvy = RowUyvyScalar;
  d.deblock_horizontal = FilterHorizontalEdge;
  d.deblock_vertical8 = DeblockVertical8;
  return d;
}

constexpr Dsp kPortable = MakePortable();

}  // namespace

const Dsp& PortableDsp() { return kPortable; }

}  // namespace mp4v
