#include "dsp.h"
#include <cmath>
#include <complex>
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
  b0_ = (1.0 + alpha * a) / a0;
  b1_ = (-2.0 * std::cos(w0)) / a0;
  b2_ = (1.0 - alpha * a) / a0;
  a1_ = b1_;
  a2_ = (1.0 - alpha / a) / a0;
}

void PeakingBand::Reset() {
  z1_[0] = z1_[1] = z2_[0] = z2_[1] = 0;
}

void PeakingBand::Process(float* lr, long frames) {
  PeakingBand* self = this;
  ProcessBands(&self, 1, lr, frames);
}

void ProcessBands(PeakingBand* const* bands, int count, float* lr, long frames) {
  // Only bands with a gain take part.
  PeakingBand* active[32];
  int n = 0;
  for (int i = 0; i < count && n < 32; ++i)
    if (bands[i]->active_) active[n++] = bands[i];
  if (n == 0) return;
  for (long f = 0; f < frames; ++f) {
    double l = lr[2 * f], r = lr[2 * f + 1];
    for (int b = 0; b < n; ++b) {
      PeakingBand& q = *active[b];
      // Transposed direct form II, both channels side by side.
      const double yl = q.b0_ * l + q.z1_[0];
      const double yr = q.b0_ * r + q.z1_[1];
      q.z1_[0] = q.b1_ * l - q.a1_ * yl + q.z2_[0];
      q.z1_[1] = q.b1_ * r - q.a1_ * yr + q.z2_[1];
      q.z2_[0] = q.b2_ * l - q.a2_ * yl;
      q.z2_[1] = q.b2_ * r - q.a2_ * yr;
      l = yl;
      r = yr;
    }
    lr[2 * f] = static_cast<float>(l);
    lr[2 * f + 1] = static_cast<float>(r);
  }
  // Keep the states out of the denormal range after silence.
  for (int b = 0; b < n; ++b)
    for (int c = 0; c < 2; ++c) {
      if (std::fabs(active[b]->z1_[c]) < 1e-20) active[b]->z1_[c] = 0;
      if (std::fabs(active[b]->z2_[c]) < 1e-20) active[b]->z2_[c] = 0;
    }
}

namespace {

struct FftTables {
  int n = 0;
  std::vector<std::complex<float>> twiddle;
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
    t.twiddle.resize(n / 2);
    for (int k = 0; k < n / 2; ++k) t.twiddle[k] = std::polar(1.0f, static_cast<float>(-2.0 * M_PI * k / n));
    int bits = 0;
    while ((1 << bits) < n) ++bits;
    t.bitrev.resize(n);
    for (int i = 0; i < n; ++i) {
      int r = 0;
      for (int b = 0; b < bits; ++b)
        if (i & (1 << b)) r |= 1 << (bits - 1 - b);
      t.bitrev[i] = r;
    }
    t.window.resize(n);
    for (int i = 0; i < n; ++i) t.window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / (n - 1)));
  });
  return tables[slot];
}

}  // namespace

void FftMagnitudes(const float* mono, int n, float* out) {
  const FftTables& t = Tables(n);
  std::vector<std::complex<float>> x(n);
  for (int i = 0; i < n; ++i) x[t.bitrev[i]] = std::complex<float>(mono[i] * t.window[i], 0.0f);
  for (int len = 2; len <= n; len <<= 1) {
    const int half = len / 2, step = n / len;
    for (int start = 0; start < n; start += len)
      for (int k = 0; k < half; ++k) {
        const std::complex<float> w = t.twiddle[k * step] * x[start + k + half];
        x[start + k + half] = x[start + k] - w;
        x[start + k] += w;
      }
  }
  // The Hann window's sum is n/2; a sine of amplitude A then gives A at its bin.
  const float scale = 4.0f / static_cast<float>(n);
  for (int k = 0; k < n / 2; ++k) out[k] = std::abs(x[k]) * scale;
}

}  // namespace qaudio
