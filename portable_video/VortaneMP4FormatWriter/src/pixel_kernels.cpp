#include "pixel_kernels.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vortane {

namespace {

inline BYTE Clamp255(int v) { return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Cubic convolution with a = -0.75, support 2.
double Cubic(double x) {
  x = std::fabs(x);
  if (x < 1) return 1.25 * x * x * x - 2.25 * x * x + 1;
  if (x < 2) return -0.75 * x * x * x + 3.75 * x * x - 6 * x + 3;
  return 0;
}

// Horizontal pass over one row of samples: out[i] = sum of weights times
// in[first + k], for `taps` known at compile time where it pays.
template <int Taps>
inline int Dot(const int16_t* w, const int16_t* in, int taps) {
  int s = 0;
  const int n = Taps > 0 ? Taps : taps;
  for (int k = 0; k < n; ++k) s += w[k] * in[k];
  return s;
}

template <int Taps>
void FilterRow(const WeightTable& t, const int16_t* in, int32_t* out) {
  const int16_t* w = t.weights.data();
  for (int i = 0; i < t.dst; ++i, w += t.taps) out[i] = Dot<Taps>(w, in + t.first[static_cast<size_t>(i)], t.taps);
}

void FilterRowAny(const WeightTable& t, const int16_t* in, int32_t* out) {
  switch (t.taps) {
    case 4: FilterRow<4>(t, in, out); break;
    case 8: FilterRow<8>(t, in, out); break;
    default: FilterRow<0>(t, in, out); break;
  }
}

// RGB: the three colours of a pixel share the weights.
template <int Taps>
void FilterRgbRow(const WeightTable& t, const BYTE* in, BYTE* out) {
  const int16_t* w = t.weights.data();
  const int n = Taps > 0 ? Taps : t.taps;
  for (int i = 0; i < t.dst; ++i, w += t.taps) {
    const BYTE* p = in + 3 * t.first[static_cast<size_t>(i)];
    int b = 0, g = 0, r = 0;
    for (int k = 0; k < n; ++k) {
      b += w[k] * p[3 * k];
      g += w[k] * p[3 * k + 1];
      r += w[k] * p[3 * k + 2];
    }
    // Division by 16384 truncates toward zero; anything below 0 becomes 0.
    out[3 * i] = Clamp255(b / 16384);
    out[3 * i + 1] = Clamp255(g / 16384);
    out[3 * i + 2] = Clamp255(r / 16384);
  }
}

}  // namespace

void* AlignedAlloc(size_t size, size_t alignment) {
  size_t a = 4;
  while (a < alignment) a <<= 1;
  void* raw = std::malloc(size + a + sizeof(void*));
  if (!raw) return nullptr;
  uintptr_t base = reinterpret_cast<uintptr_t>(raw) + sizeof(void*);
  uintptr_t aligned = (base + a - 1) & ~static_cast<uintptr_t>(a - 1);
  std::memcpy(reinterpret_cast<void*>(aligned - sizeof(void*)), &raw, sizeof(void*));
  return reinterpret_cast<void*>(aligned);
}

void AlignedFree(void* block) {
  if (!block) return;
  void* raw = nullptr;
  std::memcpy(&raw, static_cast<BYTE*>(block) - sizeof(void*), sizeof(void*));
  std::free(raw);
}

bool ProcessorHasFastKernels() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("mmx");
#else
  return false;
#endif
}

WeightTable MakeWeights(int src, int dst) {
  WeightTable t;
  t.src = src;
  t.dst = dst;
  if (src <= 0 || dst <= 0) return t;
  const double support = 2.0;
  const double g = std::min(static_cast<double>(dst) / src, 1.0);
  t.taps = static_cast<int>(std::ceil(2 * support / g));
  // A picture narrower than the filter: the taps cannot outnumber the samples.
  t.taps = std::min(t.taps, src);
  t.first.resize(static_cast<size_t>(dst));
  t.weights.resize(static_cast<size_t>(dst) * static_cast<size_t>(t.taps));
  std::vector<double> raw(static_cast<size_t>(t.taps));
  for (int i = 0; i < dst; ++i) {
    const double c = static_cast<double>(src - dst) / (2.0 * dst) + static_cast<double>(i) * src / dst;
    const int last = std::min(src - 1, static_cast<int>(std::trunc(c + support / g)));
    const int first = std::max(0, last - t.taps + 1);
    double sum = 0;
    for (int k = 0; k < t.taps; ++k) {
      raw[static_cast<size_t>(k)] = Cubic(g * (first + k - c));
      sum += raw[static_cast<size_t>(k)];
    }
    t.first[static_cast<size_t>(i)] = first;
    double running = 0;
    for (int k = 0; k < t.taps; ++k) {
      const double before = running / sum;
      running += raw[static_cast<size_t>(k)];
      const double after = running / sum;
      const int w = static_cast<int>(std::trunc(16384 * after + 0.5)) - static_cast<int>(std::trunc(16384 * before + 0.5));
      t.weights[static_cast<size_t>(i) * static_cast<size_t>(t.taps) + static_cast<size_t>(k)] = static_cast<int16_t>(w);
    }
  }
  return t;
}

void Resampler::SetUp(Format format, int src_width, int src_height, int dst_width, int dst_height) {
  Release();
  format_ = format;
  sw_ = src_width;
  sh_ = src_height;
  dw_ = dst_width;
  dh_ = dst_height;
  if (sw_ != dw_) {
    h_luma_ = MakeWeights(sw_, dw_);
    if (format_ == Format::Yuy2) h_chroma_ = MakeWeights(sw_ / 2, dw_ / 2);
  }
  if (sh_ != dh_) v_ = MakeWeights(sh_, dh_);
  const int bpp = format_ == Format::Yuy2 ? 2 : 3;
  work_.assign(static_cast<size_t>(dw_) * static_cast<size_t>(sh_) * bpp, 0);
  result_.assign(static_cast<size_t>(dw_) * static_cast<size_t>(dh_) * bpp, 0);
  unpacked_.assign(static_cast<size_t>(sw_) * 2 + 16, 0);
  acc_.assign(static_cast<size_t>(std::max(dw_, sw_)) * 3 + 16, 0);
}

void Resampler::Release() {
  h_luma_ = WeightTable{};
  h_chroma_ = WeightTable{};
  v_ = WeightTable{};
}

const BYTE* Resampler::ScaleYuy2(const BYTE* src) {
  const BYTE* cur = src;
  int stride = sw_ * 2;
  if (horizontal()) {
    HorizontalYuy2(src, work_.data());
    cur = work_.data();
    stride = dw_ * 2;
  }
  if (vertical()) {
    Vertical(cur, stride, dw_ * 2, result_.data());
    cur = result_.data();
  }
  return cur;
}

const BYTE* Resampler::ScaleRgb24(const BYTE* src, int src_stride, int* out_stride) {
  const BYTE* cur = src;
  int stride = src_stride;
  if (horizontal()) {
    HorizontalRgb(src, src_stride, work_.data());
    cur = work_.data();
    stride = dw_ * 3;
  }
  if (vertical()) {
    Vertical(cur, stride, dw_ * 3, result_.data());
    cur = result_.data();
    stride = dw_ * 3;
  }
  *out_stride = stride;
  return cur;
}

void Resampler::HorizontalYuy2(const BYTE* src, BYTE* dst) {
  const int half_in = sw_ / 2, half_out = dw_ / 2;
  int16_t* y = unpacked_.data();
  int16_t* u = y + sw_;
  int16_t* v = u + half_in;
  int32_t* ys = acc_.data();
  int32_t* us = ys + dw_;
  int32_t* vs = us + half_out;
  for (int row = 0; row < sh_; ++row) {
    const BYTE* in = src + static_cast<size_t>(row) * static_cast<size_t>(sw_) * 2;
    for (int x = 0; x < sw_; ++x) y[x] = in[2 * x];
    for (int x = 0; x < half_in; ++x) {
      u[x] = in[4 * x + 1];
      v[x] = in[4 * x + 3];
    }
    FilterRowAny(h_luma_, y, ys);
    FilterRowAny(h_chroma_, u, us);
    FilterRowAny(h_chroma_, v, vs);
    BYTE* out = dst + static_cast<size_t>(row) * static_cast<size_t>(dw_) * 2;
    for (int x = 0; x < dw_; ++x) out[2 * x] = Clamp255((ys[x] + 8192) >> 14);
    for (int x = 0; x < half_out; ++x) {
      out[4 * x + 1] = Clamp255((us[x] + 8192) >> 14);
      out[4 * x + 3] = Clamp255((vs[x] + 8192) >> 14);
    }
  }
}

void Resampler::HorizontalRgb(const BYTE* src, int src_stride, BYTE* dst) {
  for (int row = 0; row < sh_; ++row) {
    const BYTE* in = src + static_cast<size_t>(row) * static_cast<size_t>(src_stride);
    BYTE* out = dst + static_cast<size_t>(row) * static_cast<size_t>(dw_) * 3;
    switch (h_luma_.taps) {
      case 4: FilterRgbRow<4>(h_luma_, in, out); break;
      case 8: FilterRgbRow<8>(h_luma_, in, out); break;
      default: FilterRgbRow<0>(h_luma_, in, out); break;
    }
  }
}

void Resampler::Vertical(const BYTE* src, int src_stride, int row_bytes, BYTE* dst) {
  int32_t* acc = acc_.data();
  const int16_t* w = v_.weights.data();
  for (int j = 0; j < dh_; ++j, w += v_.taps) {
    const BYTE* rows = src + static_cast<size_t>(v_.first[static_cast<size_t>(j)]) * static_cast<size_t>(src_stride);
    const int w0 = w[0];
    for (int x = 0; x < row_bytes; ++x) acc[x] = w0 * rows[x];
    for (int k = 1; k < v_.taps; ++k) {
      const BYTE* r = rows + static_cast<size_t>(k) * static_cast<size_t>(src_stride);
      const int wk = w[k];
      for (int x = 0; x < row_bytes; ++x) acc[x] += wk * r[x];
    }
    BYTE* out = dst + static_cast<size_t>(j) * static_cast<size_t>(row_bytes);
    // Every byte of the row is written, the tail past the last group of 4 too.
    for (int x = 0; x < row_bytes; ++x) {
      const int v = acc[x] >> 14;
      out[x] = static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  }
}

int Yuy2ToI420(BYTE* dst, const BYTE* src, int width, int height) {
  BYTE* y = dst;
  BYTE* u = dst + width * height;
  BYTE* v = u + (width / 2) * (height / 2);
  for (int row = 0; row < height; ++row) {
    const BYTE* in = src + static_cast<size_t>(row) * static_cast<size_t>(width) * 2;
    BYTE* yo = y + static_cast<size_t>(row) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x) yo[x] = in[2 * x];
    if ((row & 1) == 0 && row / 2 < height / 2) {
      BYTE* uo = u + static_cast<size_t>(row / 2) * static_cast<size_t>(width / 2);
      BYTE* vo = v + static_cast<size_t>(row / 2) * static_cast<size_t>(width / 2);
      for (int x = 0; x < width / 2; ++x) {
        uo[x] = in[4 * x + 1];
        vo[x] = in[4 * x + 3];
      }
    }
  }
  return width * height * 3 / 2;
}

int RgbToI420(const BYTE* src, int src_stride, BYTE* dst, int width, int height, int bits_per_pixel) {
  if ((width & 1) || (height & 1)) return 1;
  const int step = bits_per_pixel == 32 ? 4 : 3;
  BYTE* yp = dst;
  BYTE* up = dst + width * height;
  BYTE* vp = up + (width / 2) * (height / 2);
  for (int pair = 0; pair < height / 2; ++pair) {
    // Output rows 2 * pair and 2 * pair + 1 come from the rows counted from
    // the end of the bottom-up source.
    const BYTE* rows[2] = {src + static_cast<size_t>(height - 1 - 2 * pair) * static_cast<size_t>(src_stride),
                           src + static_cast<size_t>(height - 2 - 2 * pair) * static_cast<size_t>(src_stride)};
    BYTE* yrow[2] = {yp + static_cast<size_t>(2 * pair) * static_cast<size_t>(width),
                     yp + static_cast<size_t>(2 * pair + 1) * static_cast<size_t>(width)};
    BYTE* uo = up + static_cast<size_t>(pair) * static_cast<size_t>(width / 2);
    BYTE* vo = vp + static_cast<size_t>(pair) * static_cast<size_t>(width / 2);
    for (int x = 0; x < width; x += 2) {
      int us = 0, vs = 0;
      for (int r = 0; r < 2; ++r) {
        for (int d = 0; d < 2; ++d) {
          const BYTE* p = rows[r] + (x + d) * step;
          const int b = p[0], g = p[1], rr = p[2];
          float yf = 0.299f * static_cast<float>(rr) + 0.587f * static_cast<float>(g) + 0.114f * static_cast<float>(b);
          float uf = static_cast<float>(b >> 1) - 0.1684f * static_cast<float>(rr) - 0.3316f * static_cast<float>(g) + 128.0f;
          float vf = static_cast<float>(rr >> 1) - 0.4187f * static_cast<float>(g) - 0.0813f * static_cast<float>(b) + 128.0f;
          yf = std::min(std::max(yf, 0.0f), 255.0f);
          uf = std::min(std::max(uf, 0.0f), 255.0f);
          vf = std::min(std::max(vf, 0.0f), 255.0f);
          yrow[r][x + d] = static_cast<BYTE>(static_cast<int>(yf));
          us += static_cast<int>(uf);
          vs += static_cast<int>(vf);
        }
      }
      uo[x / 2] = static_cast<BYTE>(us >> 2);
      vo[x / 2] = static_cast<BYTE>(vs >> 2);
    }
  }
  return 0;
}

}  // namespace vortane
