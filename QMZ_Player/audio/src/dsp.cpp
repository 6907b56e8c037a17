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
  s_.b0 = static_cast<float>((1.0 + alpha * a) / a0);
  s_.b1 = static_cast<float>((-2.0 * std::cos(w0)) / a0);
  s_.b2 = static_cast<float>((1.0 - alpha * a) / a0);
  s_.a1 = s_.b1;
  s_.a2 = static_cast<float>((1.0 - alpha / a) / a0);
}

void PeakingBand::Reset() {
  s_.z1[0] = s_.z1[1] = s_.z2[0] = s_.z2[1] = 0;
}

void PeakingBand::Process(float* lr, long frames) {
  PeakingBand* self = this;
  ProcessBands(&self, 1, lr, frames);
}

void ProcessBands(PeakingBand* const* bands, int count, float* lr, long frames) {
  // Only bands with a gain take part.
  BandState* active[32];
  int n = 0;
  for (int i = 0; i < count && n < 32; ++i)
    if (bands[i]->active_) active[n++] = &bands[i]->s_;
  if (n == 0 || frames <= 0) return;
  static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (wide) RunBands8(active, n, lr, frames);
  else RunBands4(active, n, lr, frames);
}

namespace {

struct FftTables {
  int n = 0;
  std::vector<float> cos_, sin_;  // e^(-2 pi i k / n), k < n/2
  // The twiddles of each stage of the n/2-point transform side by side, so
  // that a stage reads them in order: stage len starts at len/2 - 1.
  std::vector<float> stage_cos, stage_sin;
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
    const int h = n / 2;
    t.stage_cos.resize(static_cast<size_t>(h));
    t.stage_sin.resize(static_cast<size_t>(h));
    for (int len = 2; len <= h; len <<= 1)
      for (int k = 0; k < len / 2; ++k) {
        const size_t at = static_cast<size_t>(len / 2 - 1 + k), from = static_cast<size_t>(k * 2 * (h / len));
        t.stage_cos[at] = t.cos_[from];
        t.stage_sin[at] = t.sin_[from];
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
    const int half = len / 2;
    const float* wc = t.stage_cos.data() + half - 1;
    const float* ws = t.stage_sin.data() + half - 1;
    for (int start = 0; start < h; start += len) {
      float* ar = re + start;
      float* ai = im + start;
      float* br = re + start + half;
      float* bi = im + start + half;
      for (int k = 0; k < half; ++k) {
        const float wr = wc[k], wi = ws[k];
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
