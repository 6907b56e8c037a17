// Scalar pieces shared by both kernel sets: the transform's constant
// matrices and the per-pixel loops the vector kernels use for their tails.
#pragma once
#include <cstdint>

#include "dsp.h"

namespace mp4v {

// The first index is the frequency and the second the sample position. Only positions 0 to 3 are
// needed by a kernel that uses the even and odd symmetry.
struct IdctMatrices {
  int32_t row[8][8];  // [u][x]
  int32_t col[8][8];  // [v][y]
};

// scale[k] = cos(k pi/16) / 2 at the matrix's scale; the DC term's c(0)/2
// equals cos(4 pi/16) / 2.
constexpr int32_t CosineTerm(const int32_t* scale, int u, int x) {
  if (u == 0) return scale[4];
  // Angles count in steps of pi/16, so 32 is a full turn, and the branches fold k back into the
  // first quadrant. For u = 3, x = 2, k is 15 and the result is -scale[1].
  const int k = ((2 * x + 1) * u) % 32;
  if (k <= 8) return scale[k];
  if (k <= 16) return -scale[16 - k];
  if (k <= 24) return -scale[k - 16];
  return scale[32 - k];
}

constexpr IdctMatrices MakeIdctMatrices() {
  IdctMatrices m{};
  for (int u = 0; u < 8; ++u)
    for (int x = 0; x < 8; ++x) m.row[u][x] = CosineTerm(kIdctRow, u, x);
  // The two passes have separate scales, so row and col are not interchangeable.
  for (int v = 0; v < 8; ++v)
    for (int y = 0; y < 8; ++y) m.col[v][y] = CosineTerm(kIdctCol, v, y);
  return m;
}
inline constexpr IdctMatrices kIdct = MakeIdctMatrices();

inline int Sat16(int x) { return x < -32768 ? -32768 : x > 32767 ? 32767 : x; }
inline uint8_t Clip8(int x) { return static_cast<uint8_t>(x < 0 ? 0 : x > 255 ? 255 : x); }

// Chroma has half the horizontal resolution: pixels 2 and 3 both use u[1] and v[1]. The fourth
// byte is written as 0, not left as it was.
inline void RowBgra32Scalar(uint8_t* d, const uint8_t* y, const uint8_t* u, const uint8_t* v, int n) {
  for (int i = 0; i < n; ++i) {
    const Bgr c = YuvToBgr(y[i], u[i >> 1], v[i >> 1]);
    d[4 * i] = c.b;
    d[4 * i + 1] = c.g;
    d[4 * i + 2] = c.r;
    d[4 * i + 3] = 0;
  }
}
inline void RowBgr24Scalar(uint8_t* d, const uint8_t* y, const uint8_t* u, const uint8_t* v, int n) {
  for (int i = 0; i < n; ++i) {
    const Bgr c = YuvToBgr(y[i], u[i >> 1], v[i >> 1]);
    d[3 * i] = c.b;
    d[3 * i + 1] = c.g;
    d[3 * i + 2] = c.r;
  }
}
inline void RowRgb555Scalar(uint8_t* d, const uint8_t* y, const uint8_t* u, const uint8_t* v, int n) {
  for (int i = 0; i < n; ++i) {
    const Bgr c = YuvToBgr(y[i], u[i >> 1], v[i >> 1]);
    // Each channel keeps its top five bits, and the low byte is stored first. Red 255, green 128,
    // blue 8 gives 0x7E01, stored as 01 7E.
    const unsigned w = (c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3);
    d[2 * i] = static_cast<uint8_t>(w);
    d[2 * i + 1] = static_cast<uint8_t>(w >> 8);
  }
}
// Pixels go out in pairs that share one chroma sample. With n = 5 the last pass reads y[5] and
// writes bytes 8 to 11, so both buffers need room for an even count.
inline void RowYuyvScalar(uint8_t* d, const uint8_t* y, const uint8_t* u, const uint8_t* v, int n) {
  for (int i = 0; i < n; i += 2) {
    d[2 * i] = y[i];
    d[2 * i + 1] = u[i >> 1];
    d[2 * i + 2] = y[i + 1];
    d[2 * i + 3] = v[i >> 1];
  }
}
// The same pairing applies here, with chroma in the even bytes and luma in the odd ones.
inline void RowUyvyScalar(uint8_t* d, const uint8_t* y, const uint8_t* u, const uint8_t* v, int n) {
  for (int i = 0; i < n; i += 2) {
    d[2 * i] = u[i >> 1];
    d[2 * i + 1] = y[i];
    d[2 * i + 2] = v[i >> 1];
    d[2 * i + 3] = y[i + 1];
  }
}

}  // namespace mp4v
