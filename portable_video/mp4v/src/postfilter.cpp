#include "postfilter.h"

#include <cstdlib>
#include <cstring>

namespace mp4v {
namespace {

inline int Abs(int v) { return v < 0 ? -v : v; }

// The DC-offset smoothing of one line: s[0..9] are s0-s9; writes s1-s8.
// p0 and p9 stand in for the samples beyond the window.
inline void SmoothLine(int s[10], int p0, int p9, uint8_t out[8]) {
  int e[16];  // e[k] is position k - 3: p0 p0 p0 p0 s1 .. s8 p9 p9 p9 p9
  for (int k = 0; k < 4; ++k) e[k] = p0;
  for (int k = 1; k <= 8; ++k) e[k + 3] = s[k];
  for (int k = 12; k < 16; ++k) e[k] = p9;
  for (int n = 1; n <= 8; ++n) {
    const int* w = e + n - 1;  // w[0] is position n - 4
    const int v = (w[0] + w[1] + 2 * w[2] + 2 * w[3] + 4 * w[4] + 2 * w[5] + 2 * w[6] + w[7] + w[8] + 8) >> 4;
    out[n - 1] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
}

// The default mode on one line: moves a = s4 and b = s5 toward each other.
inline void DefaultLine(const int s[10], int q, int* a_out, int* b_out) {
  const int a = s[4], b = s[5];
  *a_out = a;
  *b_out = b;
  const int a0 = 2 * s[3] - 5 * s[4] + 5 * s[5] - 2 * s[6];
  if (Abs(a0) >= 8 * q || a == b) return;
  const int sign_a0 = (a0 > 0) - (a0 < 0), sign_ab = (a > b) - (a < b);
  if (sign_a0 == sign_ab) return;
  const int a1 = 2 * s[1] - 5 * s[2] + 5 * s[3] - 2 * s[4];
  const int a2 = 2 * s[5] - 5 * s[6] + 5 * s[7] - 2 * s[8];
  const int m = Abs(a1) < Abs(a2) ? Abs(a1) : Abs(a2);
  int d = (5 * (Abs(a0) - m) + 32) >> 6;
  const int limit = Abs(a - b) / 2;
  if (d > limit) d = limit;
  if (d <= 0) return;
  if (a > b) {
    *a_out = a - d;
    *b_out = b + d;
  } else {
    *a_out = a + d;
    *b_out = b - d;
  }
}

// The copy is made first: the filters read only rows the four-row order
// would have copied already. Vertical edges are filtered eight rows at a time
// (the rows are independent of each other), before the horizontal edge at
// the top of those rows, which reads down to their fifth row: the order of
// the four-row steps.
void FilterPlane(const Dsp& dsp, const Plane& src, const Plane& dst, const uint8_t* mb_quant, int mb_cols, int shift,
                 bool vertical, bool horizontal) {
  const ptrdiff_t stride = dst.stride;
  for (int r = 0; r < dst.height; ++r)
    std::memcpy(dst.data + r * stride, src.data + r * src.stride, static_cast<size_t>(dst.width));
  for (int r = 0; r < dst.height; r += 8) {
    const uint8_t* quant = mb_quant + (r >> shift) * mb_cols;
    if (vertical && r + 4 <= dst.height) {
      const bool both = r + 8 <= dst.height;
      for (int x = 8; x + 4 < dst.width; x += 8) {
        uint8_t* line = dst.data + r * stride + x - 4;
        if (both)
          dsp.deblock_vertical8(line, stride, quant[x >> shift]);
        else
          FilterVerticalEdge(line, stride, quant[x >> shift]);
      }
    }
    if (horizontal && r >= 8 && r + 4 < dst.height) {
      for (int x = 0; x + 8 <= dst.width; x += 8)
        dsp.deblock_horizontal(dst.data + (r - 4) * stride + x, stride, quant[x >> shift]);
    }
  }
}

}  // namespace

uint32_t PostFilterMask(int level) {
  if (level <= 0) return 0;
  if (level < 10) return 1;
  if (level < 20) return 3;
  if (level < 30) return 19;
  if (level < 40) return 23;
  if (level < 50) return 31;
  return 63;
}

void FilterVerticalEdge(uint8_t* line, ptrdiff_t next, int q) {
  // The window of each row is line[0..7]; line[-1] and line[8] lie outside.
  int flat = 0;
  for (int r = 0; r < 4; ++r) {
    const uint8_t* w = line + r * next;
    for (int i = 0; i < 7; ++i) flat += Abs(w[i] - w[i + 1]) <= 1;
  }
  if (flat >= 12) {
    if (Abs(line[0] - line[7]) >= 2 * q) return;
    for (int r = 0; r < 4; ++r) {
      uint8_t* w = line + r * next;
      int s[10];
      for (int i = 0; i < 10; ++i) s[i] = w[i - 1];
      const int p0 = Abs(s[0] - s[1]) < q ? s[0] : s[1];
      const int p9 = Abs(s[9] - s[8]) < q ? s[9] : s[8];
      SmoothLine(s, p0, p9, w);
    }
    return;
  }
  for (int r = 0; r < 4; ++r) {
    uint8_t* w = line + r * next;
    int s[10];
    for (int i = 0; i < 10; ++i) s[i] = w[i - 1];
    int a, b;
    DefaultLine(s, q, &a, &b);
    w[3] = static_cast<uint8_t>(a);
    w[4] = static_cast<uint8_t>(b);
  }
}

void FilterHorizontalEdge(uint8_t* line, ptrdiff_t stride, int q) {
  // Column c's window is line[c + k * stride], k = 0..7; k = -1 and 8 lie outside.
  int s[10][8];
  for (int k = 0; k < 10; ++k)
    for (int c = 0; c < 8; ++c) s[k][c] = line[(k - 1) * stride + c];
  int flat = 0;
  for (int k = 1; k < 8; ++k)
    for (int c = 0; c < 8; ++c) flat += Abs(s[k][c] - s[k + 1][c]) <= 1;
  if (flat > 32) {
    bool close = true;
    for (int c = 0; c < 8; ++c) close &= Abs(s[1][c] - s[8][c]) <= 2 * q;
    if (!close) return;
    for (int c = 0; c < 8; ++c) {
      int col[10];
      for (int k = 0; k < 10; ++k) col[k] = s[k][c];
      const int p0 = Abs(col[0] - col[1]) <= q ? col[0] : col[1];
      const int p9 = Abs(col[9] - col[8]) <= q ? col[9] : col[8];
      uint8_t out[8];
      SmoothLine(col, p0, p9, out);
      for (int k = 0; k < 8; ++k) line[k * stride + c] = out[k];
    }
    return;
  }
  for (int c = 0; c < 8; ++c) {
    int col[10];
    for (int k = 0; k < 10; ++k) col[k] = s[k][c];
    int a, b;
    DefaultLine(col, q, &a, &b);
    line[3 * stride + c] = static_cast<uint8_t>(a);
    line[4 * stride + c] = static_cast<uint8_t>(b);
  }
}

void PostFilter(const Dsp& dsp, const Picture& src, const Picture& dst, const uint8_t* mb_quant, int mb_cols,
                uint32_t mask) {
  FilterPlane(dsp, src.y, dst.y, mb_quant, mb_cols, 4, mask & kFilterLumaVertical, mask & kFilterLumaHorizontal);
  const bool cv = mask & kFilterChromaVertical, ch = mask & kFilterChromaHorizontal;
  FilterPlane(dsp, src.cb, dst.cb, mb_quant, mb_cols, 3, cv, ch);
  FilterPlane(dsp, src.cr, dst.cr, mb_quant, mb_cols, 3, cv, ch);
}

}  // namespace mp4v
