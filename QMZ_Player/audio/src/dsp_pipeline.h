// The equalizer bands as a pipeline over interleaved stereo, for a vector of
// W floats (W/2 bands side by side, left and right each). At step t band b
// filters frame t - b, so every band and channel works at once; a frame
// leaves the last band depth = bands - 1 steps after it entered the first.
// Included by one file per instruction set; it defines one RunBandsW.
#pragma once
#include "dsp.h"

// Internal linkage in each including file: the two builds must never share
// a function through the linker.
namespace qaudio::pipeline {
namespace {

template <int W>
struct Lanes {
  typedef float F __attribute__((vector_size(W * 4)));
  typedef int I __attribute__((vector_size(W * 4)));
};

constexpr int kMaxBands = 32;

template <int W, int NV>
void Run(BandState* const* bands, int n, int nv_runtime, float* lr, long frames) {
  using F = typename Lanes<W>::F;
  using I = typename Lanes<W>::I;
  constexpr int kPerVector = W / 2;
  constexpr int kMaxVectors = kMaxBands / kPerVector;
  const int nv = NV > 0 ? NV : nv_runtime;
  F b0[kMaxVectors], b1[kMaxVectors], b2[kMaxVectors], a1[kMaxVectors], a2[kMaxVectors];
  F z1s[kMaxVectors], z2s[kMaxVectors], ys[kMaxVectors];
  I band_of_lane[kMaxVectors];
  for (int k = 0; k < nv; ++k) {
    for (int lane = 0; lane < W; ++lane) {
      const int b = k * kPerVector + lane / 2, c = lane % 2;
      const BandState* q = b < n ? bands[b] : nullptr;  // a missing band passes its input through
      b0[k][lane] = q ? q->b0 : 1.0f;
      b1[k][lane] = q ? q->b1 : 0.0f;
      b2[k][lane] = q ? q->b2 : 0.0f;
      a1[k][lane] = q ? q->a1 : 0.0f;
      a2[k][lane] = q ? q->a2 : 0.0f;
      z1s[k][lane] = q ? q->z1[c] : 0.0f;
      z2s[k][lane] = q ? q->z2[c] : 0.0f;
      band_of_lane[k][lane] = b;
      ys[k][lane] = 0.0f;
    }
  }
  // Each lane pair takes the output of the band before it: the previous
  // vector's last pair, then this vector's pairs moved up by one.
  I take;
  for (int lane = 0; lane < W; ++lane) take[lane] = W - 2 + lane;
  const long depth = static_cast<long>(nv) * kPerVector - 1;
  auto step = [&](long t, bool edge) __attribute__((always_inline)) {
    F carry = {};
    if (t < frames) {
      carry[W - 2] = lr[2 * t];
      carry[W - 1] = lr[2 * t + 1];
    }
    // From the last vector down, so that each still sees the previous step's outputs.
    for (int k = nv - 1; k >= 0; --k) {
      const F in = __builtin_shuffle(k ? ys[k - 1] : carry, ys[k], take);
      const F y = b0[k] * in + z1s[k];
      const F z1 = b1[k] * in - a1[k] * y + z2s[k];
      const F z2 = b2[k] * in - a2[k] * y;
      if (edge) {
        // Only lanes whose frame lies in the block move their state.
        const I frame = static_cast<int>(t) - band_of_lane[k];
        const I valid = (frame >= 0) & (frame < static_cast<int>(frames));
        z1s[k] = valid ? z1 : z1s[k];
        z2s[k] = valid ? z2 : z2s[k];
      } else {
        z1s[k] = z1;
        z2s[k] = z2;
      }
      ys[k] = y;
    }
    const long out = t - depth;
    if (out >= 0 && out < frames) {
      lr[2 * out] = ys[nv - 1][W - 2];
      lr[2 * out + 1] = ys[nv - 1][W - 1];
    }
  };
  const long last = frames + depth - 1;
  long t = 0;
  for (; t < (depth < last + 1 ? depth : last + 1); ++t) step(t, true);
  for (; t < frames; ++t) step(t, false);  // every lane busy: no masks
  for (; t <= last; ++t) step(t, true);
  // Store the states back, keeping them out of the denormal range after silence.
  for (int b = 0; b < n; ++b) {
    const int k = b / kPerVector, base = 2 * (b % kPerVector);
    for (int c = 0; c < 2; ++c) {
      const float z1 = z1s[k][base + c], z2 = z2s[k][base + c];
      bands[b]->z1[c] = __builtin_fabsf(z1) < 1e-20f ? 0.0f : z1;
      bands[b]->z2[c] = __builtin_fabsf(z2) < 1e-20f ? 0.0f : z2;
    }
  }
}

// Vector counts known at compile time keep the states in registers.
template <int W>
void RunBands(BandState* const* bands, int n, float* lr, long frames) {
  constexpr int kPerVector = W / 2;
  const int nv = (n + kPerVector - 1) / kPerVector;
  switch (nv) {
    case 1: Run<W, 1>(bands, n, nv, lr, frames); break;
    case 2: Run<W, 2>(bands, n, nv, lr, frames); break;
    case 3: Run<W, 3>(bands, n, nv, lr, frames); break;
    case 4: Run<W, 4>(bands, n, nv, lr, frames); break;
    case 5: Run<W, 5>(bands, n, nv, lr, frames); break;
    case 6: Run<W, 6>(bands, n, nv, lr, frames); break;
    default: Run<W, 0>(bands, n, nv, lr, frames); break;
  }
}

}  // namespace
}  // namespace qaudio::pipeline
