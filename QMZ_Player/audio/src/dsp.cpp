#include "dsp.h"
#include <algorithm>
#include <cmath>
#include <mutex>

namespace qaudio {

void PeakingBand::Set(float center_hz, float bandwidth_semitones, float gain_db, double sample_rate) {
  center_ = center_hz;
  bandwidth_ = bandwidth_semitones;
  gain_ = gain_db;
  active_ = std::fabs(gain_db) > 1e-4f && center_hz > 0 && bandwidth_semitones > 0;
  if (!active_) return;
  // Peaking filter after R. Bristow-Johnson's cookbook, bandwidth in octaves.
  const double nyquist_guard = sample_rate * 0.49;
  const double f0 = std::min(static_cast<double>(center_hz), nyquist_guard);
  const double a = std::pow(10.0, gain_db / 40.0);
  const double w0 = 2.0 * M_PI * f0 / sample_rate;
  const double octaves = bandwidth_semitones / 12.0;
  const double sw = std::sin(w0);
  const double alpha = sw * std::sinh(std::log(2.0) / 2.0 * octaves * w0 / sw);
  const double a0 = 1.0 + alpha / a;
  b0_ = static_cast<float>((1.0 + alpha * a) / a0);
  b1_ = static_cast<float>((-2.0 * std::cos(w0)) / a0);
  b2_ = static_cast<float>((1.0 - alpha * a) / a0);
  a1_ = b1_;
  a2_ = static_cast<float>((1.0 - alpha / a) / a0);
}

void PeakingBand::Reset() {
  z1_[0] = z1_[1] = z2_[0] = z2_[1] = 0;
}

void PeakingBand::Process(float* lr, long frames) {
  PeakingBand* self = this;
  ProcessBands(&self, 1, lr, frames);
}

namespace {
typedef float v4f __attribute__((vector_size(16)));
typedef int v4i __attribute__((vector_size(16)));
}  // namespace

namespace {

constexpr int kMaxVectors = 16;

// The band coefficients and states laid out for the pipeline: vector k holds
// band 2k in lanes 0-1 (left, right) and band 2k+1 in lanes 2-3; a missing
// last band passes its input through.
struct Pipeline {
  v4f b0[kMaxVectors], b1[kMaxVectors], b2[kMaxVectors], a1[kMaxVectors], a2[kMaxVectors];
  v4f z1[kMaxVectors], z2[kMaxVectors];
  v4i band_of_lane[kMaxVectors];
};

// NV vectors known at compile time keep the states in registers; NV = 0
// takes the count from nv_runtime.
template <int NV>
void RunPipeline(Pipeline& p, int nv_runtime, float* lr, long frames) {
  const int nv = NV > 0 ? NV : nv_runtime;
  const long depth = 2L * nv - 1;  // steps from a frame's entry to its exit
  v4f Z1[kMaxVectors], Z2[kMaxVectors], Y[kMaxVectors];
  for (int k = 0; k < nv; ++k) {
    Z1[k] = p.z1[k];
    Z2[k] = p.z2[k];
    Y[k] = v4f{0, 0, 0, 0};
  }
  const v4i take = {2, 3, 4, 5};  // lanes 2-3 of the first vector, 0-1 of the second
  auto step = [&](long t, bool edge) __attribute__((always_inline)) {
    v4f carry = {0, 0, 0, 0};
    if (t < frames) {
      carry[2] = lr[2 * t];
      carry[3] = lr[2 * t + 1];
    }
    // From the last band down, so that each band still sees the previous
    // step's output of the band before it.
    for (int k = nv - 1; k >= 0; --k) {
      const v4f in = __builtin_shuffle(k ? Y[k - 1] : carry, Y[k], take);
      const v4f y = p.b0[k] * in + Z1[k];
      const v4f z1 = p.b1[k] * in - p.a1[k] * y + Z2[k];
      const v4f z2 = p.b2[k] * in - p.a2[k] * y;
      if (edge) {
        // Only lanes whose frame lies in the block move their state.
        const v4i frame = v4i{0, 0, 0, 0} + static_cast<int>(t) - p.band_of_lane[k];
        const v4i valid = (frame >= 0) & (frame < static_cast<int>(frames));
        Z1[k] = valid ? z1 : Z1[k];
        Z2[k] = valid ? z2 : Z2[k];
      } else {
        Z1[k] = z1;
        Z2[k] = z2;
      }
      Y[k] = y;
    }
    const long out = t - depth;
    if (out >= 0 && out < frames) {
      lr[2 * out] = Y[nv - 1][2];
      lr[2 * out + 1] = Y[nv - 1][3];
    }
  };
  const long last = frames + depth - 1;
  long t = 0;
  for (; t < std::min(depth, last + 1); ++t) step(t, true);
  for (; t < frames; ++t) step(t, false);  // every lane busy: no masks
  for (; t <= last; ++t) step(t, true);
  for (int k = 0; k < nv; ++k) {
    p.z1[k] = Z1[k];
    p.z2[k] = Z2[k];
  }
}

}  // namespace

void ProcessBands(PeakingBand* const* bands, int count, float* lr, long frames) {
  // Only bands with a gain take part.
  PeakingBand* active[2 * kMaxVectors];
  int n = 0;
  for (int i = 0; i < count && n < 2 * kMaxVectors; ++i)
    if (bands[i]->active_) active[n++] = bands[i];
  if (n == 0 || frames <= 0) return;
  const int nv = (n + 1) / 2;
  Pipeline p;
  for (int k = 0; k < nv; ++k)
    for (int h = 0; h < 2; ++h) {
      const int b = 2 * k + h;
      PeakingBand* q = b < n ? active[b] : nullptr;
      for (int c = 0; c < 2; ++c) {
        const int lane = 2 * h + c;
        p.b0[k][lane] = q ? q->b0_ : 1.0f;
        p.b1[k][lane] = q ? q->b1_ : 0.0f;
        p.b2[k][lane] = q ? q->b2_ : 0.0f;
        p.a1[k][lane] = q ? q->a1_ : 0.0f;
        p.a2[k][lane] = q ? q->a2_ : 0.0f;
        p.z1[k][lane] = q ? q->z1_[c] : 0.0f;
        p.z2[k][lane] = q ? q->z2_[c] : 0.0f;
        p.band_of_lane[k][lane] = b;
      }
    }
  switch (nv) {
    case 1: RunPipeline<1>(p, nv, lr, frames); break;
    case 2: RunPipeline<2>(p, nv, lr, frames); break;
    case 3: RunPipeline<3>(p, nv, lr, frames); break;
    case 4: RunPipeline<4>(p, nv, lr, frames); break;
    case 5: RunPipeline<5>(p, nv, lr, frames); break;
    case 6: RunPipeline<6>(p, nv, lr, frames); break;
    default: RunPipeline<0>(p, nv, lr, frames); break;
  }
  // Store the states back, keeping them out of the denormal range after silence.
  for (int b = 0; b < n; ++b) {
    const int k = b / 2, h = b % 2;
    for (int c = 0; c < 2; ++c) {
      float z1 = p.z1[k][2 * h + c], z2 = p.z2[k][2 * h + c];
      active[b]->z1_[c] = std::fabs(z1) < 1e-20f ? 0.0f : z1;
      active[b]->z2_[c] = std::fabs(z2) < 1e-20f ? 0.0f : z2;
    }
  }
}

namespace {

struct FftTables {
  int n = 0;
  std::vector<float> cos_, sin_;  // e^(-2 pi i k / n), k < n/2
  std::vector<int> bitrev;
  std::vector<float> window;
};

const FftTables& Tables(int n) {
  static std::once_flag once[6];
  static FftTables tables[6];
  int slot = 0;
  while ((256 << slot) < n) ++slot;
  std::call_once(once[slot], [&] {
    FftTables& t = tables[slot];
    t.n = n;
    t.cos_.resize(static_cast<size_t>(n / 2));
    t.sin_.resize(static_cast<size_t>(n / 2));
    for (int k = 0; k < n / 2; ++k) {
      t.cos_[static_cast<size_t>(k)] = static_cast<float>(std::cos(2.0 * M_PI * k / n));
      t.sin_[static_cast<size_t>(k)] = static_cast<float>(-std::sin(2.0 * M_PI * k / n));
    }
    // Bit reversal for the half-size complex transform.
    int bits = 0;
    while ((1 << bits) < n / 2) ++bits;
    t.bitrev.resize(static_cast<size_t>(n / 2));
    for (int i = 0; i < n / 2; ++i) {
      int r = 0;
      for (int b = 0; b < bits; ++b)
        if (i & (1 << b)) r |= 1 << (bits - 1 - b);
      t.bitrev[static_cast<size_t>(i)] = r;
    }
    t.window.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
      t.window[static_cast<size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / (n - 1)));
  });
  return tables[slot];
}

}  // namespace

void FftMagnitudes(const float* mono, int n, float* out) {
  // The real input is transformed as n/2 complex values (even samples real,
  // odd ones imaginary), then split into the real transform's spectrum.
  const FftTables& t = Tables(n);
  const int h = n / 2;
  float re[4096], im[4096];
  for (int m = 0; m < h; ++m) {
    const int j = t.bitrev[static_cast<size_t>(m)];
    re[j] = mono[2 * m] * t.window[static_cast<size_t>(2 * m)];
    im[j] = mono[2 * m + 1] * t.window[static_cast<size_t>(2 * m + 1)];
  }
  for (int len = 2; len <= h; len <<= 1) {
    const int half = len / 2, step = 2 * (h / len);  // twiddles of the n-point table
    for (int start = 0; start < h; start += len) {
      float* ar = re + start;
      float* ai = im + start;
      float* br = re + start + half;
      float* bi = im + start + half;
      for (int k = 0; k < half; ++k) {
        const float wr = t.cos_[static_cast<size_t>(k * step)], wi = t.sin_[static_cast<size_t>(k * step)];
        const float xr = wr * br[k] - wi * bi[k];
        const float xi = wr * bi[k] + wi * br[k];
        br[k] = ar[k] - xr;
        bi[k] = ai[k] - xi;
        ar[k] += xr;
        ai[k] += xi;
      }
    }
  }
  // The Hann window's sum is n/2; a sine of amplitude A then gives A at its bin.
  const float scale = 4.0f / static_cast<float>(n);
  for (int k = 0; k < h; ++k) {
    const int c = k == 0 ? 0 : h - k;
    // Even part E = (Z[k] + conj Z[h-k]) / 2, odd part O = (Z[k] - conj Z[h-k]) / 2i.
    const float er = 0.5f * (re[k] + re[c]), ei = 0.5f * (im[k] - im[c]);
    const float or_ = 0.5f * (im[k] + im[c]), oi = -0.5f * (re[k] - re[c]);
    const float wr = t.cos_[static_cast<size_t>(k)], wi = t.sin_[static_cast<size_t>(k)];
    const float xr = er + wr * or_ - wi * oi;
    const float xi = ei + wr * oi + wi * or_;
    out[k] = std::sqrt(xr * xr + xi * xi) * scale;
  }
}

}  // namespace qaudio
