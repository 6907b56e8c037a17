// The equalizer pipelines (4 and 8 lanes) against a plain cascade of biquads.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>
#include "src/dsp.h"

namespace {

using qaudio::BandState;

void Reference(std::vector<BandState>& bands, std::vector<float>& lr) {
  for (size_t f = 0; f < lr.size() / 2; ++f)
    for (int c = 0; c < 2; ++c) {
      // The same operations in the same order, one band after the other (the
      // wide build may fuse multiply and add, hence a small tolerance).
      float x = lr[2 * f + static_cast<size_t>(c)];
      for (auto& q : bands) {
        const float y = q.b0 * x + q.z1[c];
        q.z1[c] = q.b1 * x - q.a1 * y + q.z2[c];
        q.z2[c] = q.b2 * x - q.a2 * y;
        x = y;
      }
      lr[2 * f + static_cast<size_t>(c)] = x;
    }
}

TEST(EqualizerPipeline, BothWidthsMatchAPlainCascade) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
  const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  for (int count : {1, 2, 3, 5, 8, 10, 13}) {
    // Blocks of several sizes, shorter and longer than the pipeline, one after another.
    for (auto run : {qaudio::RunBands4, qaudio::RunBands8}) {
      if (run == qaudio::RunBands8 && !wide) continue;
      SCOPED_TRACE(::testing::Message() << count << " bands, " << (run == qaudio::RunBands4 ? 4 : 8) << " lanes");
      std::vector<BandState> ours(static_cast<size_t>(count)), ref;
      for (int b = 0; b < count; ++b) {
        // Peaking filters as the equalizer makes them (80 Hz to 16 kHz, +-12 dB).
        BandState& q = ours[static_cast<size_t>(b)];
        const double f0 = std::min(80.0 * std::pow(1.75, b), 16000.0), gain = (b % 2 ? -12.0 : 12.0);
        const double A = std::pow(10.0, gain / 40.0), w0 = 2 * M_PI * f0 / 44100.0, sw = std::sin(w0);
        const double alpha = sw * std::sinh(std::log(2.0) / 2.0 * 1.0 * w0 / sw), a0 = 1 + alpha / A;
        q.b0 = static_cast<float>((1 + alpha * A) / a0);
        q.b1 = static_cast<float>(-2 * std::cos(w0) / a0);
        q.b2 = static_cast<float>((1 - alpha * A) / a0);
        q.a1 = q.b1;
        q.a2 = static_cast<float>((1 - alpha / A) / a0);
      }
      ref = ours;
      std::vector<BandState*> ptrs;
      for (auto& s : ours) ptrs.push_back(&s);
      for (long block : {1L, 3L, 17L, 4096L, 5L}) {
        std::vector<float> a(static_cast<size_t>(block) * 2);
        for (auto& v : a) v = noise(gen);
        std::vector<float> b = a;
        run(ptrs.data(), count, a.data(), block);
        Reference(ref, b);
        for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-4f * (1.0f + std::fabs(b[i]))) << "sample " << i << " of block " << block;
      }
    }
  }
}

}  // namespace
