// The loops of the pixel kernels, one row at a time, written so that the
// compiler vectorises them. Compiled twice: in pixel_kernels.cpp for every
// processor, and in pixel_kernels_avx2.cpp with AVX2 for the processors
// that have it; both give the same bytes (integer arithmetic, and single
// precision without fused multiply-add). Every function has internal
// linkage, so that each file keeps the code it was compiled to.
#pragma once
#include <algorithm>
#include <cstdint>
#include "pixel_kernels.h"

namespace vortane::rows {

static inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Horizontal dot products: out[i] = sum of the table's weights times in[first[i] + k].
static inline void FilterScalar(const WeightTable& t, const int16_t* in, int32_t* out) {
  const int16_t* w = t.weights.data();
  const int taps = t.taps;
  for (int i = 0; i < t.dst; ++i, w += taps) {
    const int16_t* p = in + t.first[static_cast<size_t>(i)];
    int32_t s = 0;
    for (int k = 0; k < taps; ++k) s += w[k] * p[k];
    out[i] = s;
  }
}

static inline void Deinterleave3(const BYTE* p, int n, int16_t* a, int16_t* b, int16_t* c) {
  for (int x = 0; x < n; ++x) {
    a[x] = p[3 * x];
    b[x] = p[3 * x + 1];
    c[x] = p[3 * x + 2];
  }
}

// RGB results: the sum divided by 16384 (truncated) and limited to 0..255.
static inline void Interleave3Rgb(const int32_t* a, const int32_t* b, const int32_t* c, int n, BYTE* out) {
  for (int x = 0; x < n; ++x) {
    out[3 * x] = static_cast<BYTE>(Clamp255(a[x] >> 14));
    out[3 * x + 1] = static_cast<BYTE>(Clamp255(b[x] >> 14));
    out[3 * x + 2] = static_cast<BYTE>(Clamp255(c[x] >> 14));
  }
}

// YUY2: luma and the two chroma samples of each pixel pair apart.
static inline void UnpackYuy2(const BYTE* p, int width, int16_t* y, int16_t* u, int16_t* v) {
  for (int x = 0; x < width; ++x) y[x] = p[2 * x];
  for (int x = 0; x < width / 2; ++x) {
    u[x] = p[4 * x + 1];
    v[x] = p[4 * x + 3];
  }
}

// YUY2 results: rounded, divided by 16384 and limited to 0..255.
static inline void PackYuy2(const int32_t* y, const int32_t* u, const int32_t* v, int width, BYTE* out) {
  for (int x = 0; x < width; ++x) out[2 * x] = static_cast<BYTE>(Clamp255((y[x] + 8192) >> 14));
  for (int x = 0; x < width / 2; ++x) {
    out[4 * x + 1] = static_cast<BYTE>(Clamp255((u[x] + 8192) >> 14));
    out[4 * x + 3] = static_cast<BYTE>(Clamp255((v[x] + 8192) >> 14));
  }
}

// One output row of the vertical pass: the weighted sum of `taps` source rows.
static inline void VerticalRow(const BYTE* rows, size_t stride, const int16_t* w, int taps, int n, int32_t* acc, BYTE* out) {
  const int w0 = w[0];
  for (int x = 0; x < n; ++x) acc[x] = w0 * rows[x];
  for (int k = 1; k < taps; ++k) {
    const BYTE* r = rows + static_cast<size_t>(k) * stride;
    const int wk = w[k];
    for (int x = 0; x < n; ++x) acc[x] += wk * r[x];
  }
  for (int x = 0; x < n; ++x) out[x] = static_cast<BYTE>(Clamp255(acc[x] >> 14));
}

// The colours of one RGB row (step 3 or 4 bytes a pixel): Y into y, and U
// and V of every pixel into u and v, in single precision.
template <int Step>
static inline void RgbRow(const BYTE* p, int n, BYTE* y, int16_t* u, int16_t* v) {
  for (int x = 0; x < n; ++x) {
    const int bi = p[Step * x], gi = p[Step * x + 1], ri = p[Step * x + 2];
    const float b = static_cast<float>(bi), g = static_cast<float>(gi), r = static_cast<float>(ri);
    float yf = 0.299f * r + 0.587f * g + 0.114f * b;
    float uf = static_cast<float>(bi >> 1) - 0.1684f * r - 0.3316f * g + 128.0f;
    float vf = static_cast<float>(ri >> 1) - 0.4187f * g - 0.0813f * b + 128.0f;
    yf = std::min(std::max(yf, 0.0f), 255.0f);
    uf = std::min(std::max(uf, 0.0f), 255.0f);
    vf = std::min(std::max(vf, 0.0f), 255.0f);
    y[x] = static_cast<BYTE>(static_cast<int>(yf));
    u[x] = static_cast<int16_t>(static_cast<int>(uf));
    v[x] = static_cast<int16_t>(static_cast<int>(vf));
  }
}

// The chroma of each 2 x 2 block: the sum of its four values shifted right by 2.
static inline void ChromaRow(const int16_t* a, const int16_t* b, int half, BYTE* out) {
  for (int x = 0; x < half; ++x) out[x] = static_cast<BYTE>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]) >> 2);
}

// One row of I420 to 24-bit pixels with the BT.601 inverse matrix in 16.16.
static inline void YuvRow(const BYTE* y, const BYTE* u, const BYTE* v, int width, int32_t* cb, int32_t* cr, BYTE* out) {
  for (int x = 0; x < width / 2; ++x) {
    cb[2 * x] = cb[2 * x + 1] = u[x] - 128;
    cr[2 * x] = cr[2 * x + 1] = v[x] - 128;
  }
  for (int x = 0; x < width; ++x) {
    const int l = y[x] * 76309 - 1220944 + 32768;
    out[3 * x] = static_cast<BYTE>(Clamp255((l + 132201 * cb[x]) >> 16));
    out[3 * x + 1] = static_cast<BYTE>(Clamp255((l - 25675 * cb[x] - 53279 * cr[x]) >> 16));
    out[3 * x + 2] = static_cast<BYTE>(Clamp255((l + 104597 * cr[x]) >> 16));
  }
}

}  // namespace vortane::rows
