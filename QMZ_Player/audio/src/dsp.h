// Signal processing of the audio library: the parametric equalizer band
// (a peaking biquad on interleaved stereo) and the FFT magnitudes.
#pragma once
#include <cstdint>
#include <vector>

namespace qaudio {

// One peaking-EQ band: gain in dB around a centre, bandwidth in semitones.
// Works on interleaved stereo float frames in place. A band at 0 dB passes
// the signal through unchanged and costs nothing.
class PeakingBand;
void ProcessBands(PeakingBand* const* bands, int count, float* lr, long frames);

// A band's biquad coefficients and its state (left, right).
struct BandState {
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  float z1[2] = {0, 0}, z2[2] = {0, 0};
};

// The pipeline over interleaved stereo for 1..32 bands, in two builds: 4 lanes
// (SSE2, every x86-64) and 8 lanes (AVX2 with FMA, chosen at run time).
void RunBands4(BandState* const* bands, int count, float* lr, long frames);
void RunBands8(BandState* const* bands, int count, float* lr, long frames);

class PeakingBand {
 public:
  void Set(float center_hz, float bandwidth_semitones, float gain_db, double sample_rate);
  void Process(float* lr, long frames);
  void Reset();
  float center() const { return center_; }
  float bandwidth() const { return bandwidth_; }
  float gain() const { return gain_; }

 private:
  friend void ProcessBands(PeakingBand* const* bands, int count, float* lr, long frames);
  float center_ = 1000.0f, bandwidth_ = 12.0f, gain_ = 0.0f;
  bool active_ = false;
  BandState s_;
};

// Runs several bands (in order) over the same block of interleaved stereo.
// The bands work as a pipeline: at each step band b filters frame t - b, so
// that all bands and both channels run side by side in vector registers.
void ProcessBands(PeakingBand* const* bands, int count, float* lr, long frames);

// Magnitudes of an n-point FFT (n a power of two, 256..8192) of the mono
// mix of the last n frames of interleaved stereo `frames` (oldest first),
// with a Hann window: n/2 values, scaled so that a full-scale sine gives
// about 1.0 in its bin.
void FftMagnitudes(const float* mono, int n, float* out);

}  // namespace qaudio
