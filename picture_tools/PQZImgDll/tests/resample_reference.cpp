// Built with -ffp-contract=off, as the library's stretch is.
#include "resample_reference.h"

#include <cmath>
#include <vector>

namespace pqztest {
namespace {

// The index is already folded into the source row, so both passes read pixels without a bounds
// check. The weights are not normalised to sum to one.
struct Contrib {
  int pixel;
  float weight;
};

std::vector<std::vector<Contrib>> Lists(int dst, int src, pqzimg::FilterFunction filter, float support) {
  float scale;
  const bool single = dst == 1 && src > 1;
  // Enlarging and reducing map last index to last index: for 101 to 17, scale is 16 / 100, so
  // column 16 centres on 6.25 * 16 = 100. A one-pixel source would divide by zero there and takes
  // the plain ratio.
  if (src == 1) scale = static_cast<float>(dst) / static_cast<float>(src);
  else if (single) scale = 1.0f / static_cast<float>(src);
  else scale = static_cast<float>(dst - 1) / static_cast<float>(src - 1);
  std::vector<std::vector<Contrib>> out(static_cast<std::size_t>(dst));
  for (int i = 0; i < dst; ++i) {
    // With one output pixel there is no index to scale, so it centres on the middle: 0.5 for two
    // source pixels.
    const float center = single ? static_cast<float>(src - 1) / 2.0f : static_cast<float>(i) / scale;
    float w;
    if (scale >= 1.0f) w = support;
    else w = support / scale;
    const float s = 1.0f / scale;
    const int left = static_cast<int>(std::floor(center - w)), right = static_cast<int>(std::ceil(center + w));
    for (int j = left; j <= right; ++j) {
      const float weight = scale >= 1.0f ? filter(center - static_cast<float>(j)) : filter((center - static_cast<float>(j)) / s) / s;
      if (weight == 0.0f) continue;
      // The left edge mirrors around pixel 0 (-1 reads 1), while the right repeats the last pixel
      // first (10 of 10 reads 9). The clamps below catch reflections that overshoot a short row.
      int n = j < 0 ? -j : j >= src ? 2 * src - j - 1 : j;
      if (n < 0) n = 0;
      if (n > src - 1) n = src - 1;
      out[static_cast<std::size_t>(i)].push_back({n, weight});
    }
  }
  return out;
}

std::uint8_t ToByte(float v) {
  if (v > 255.0f) return 255;
  if (v < 0.0f) return 0;
  return static_cast<std::uint8_t>(std::nearbyint(v));
}

}  // namespace

pqz::Bitmap ReferenceStretch(const pqz::Bitmap& src, int dw, int dh, pqzimg::FilterFunction filter, float support) {
  const int sw = src.width(), sh = src.height();
  pqz::Bitmap work(dw, sh, pqz::PixelFormat::Rgb24), dst(dw, dh, pqz::PixelFormat::Rgb24);
  const auto h = Lists(dw, sw, filter, support);
  for (int y = 0; y < sh; ++y)
    for (int i = 0; i < dw; ++i)
      for (int b = 0; b < 3; ++b) {
        // The sum runs in list order, because float addition gives other bytes in another order.
        float sum = 0.0f;
        for (const Contrib& c : h[static_cast<std::size_t>(i)]) sum = sum + c.weight * static_cast<float>(src.Row(y)[3 * c.pixel + b]);
        // Rounding to bytes between the passes is part of the result.
        work.Row(y)[3 * i + b] = ToByte(sum);
      }
  const auto v = Lists(dh, sh, filter, support);
  for (int i = 0; i < dw; ++i)
    for (int k = 0; k < dh; ++k)
      for (int b = 0; b < 3; ++b) {
        float sum = 0.0f;
        for (const Contrib& c : v[static_cast<std::size_t>(k)]) sum = sum + c.weight * static_cast<float>(work.Row(c.pixel)[3 * i + b]);
        dst.Row(k)[3 * i + b] = ToByte(sum);
      }
  return dst;
}

}  // namespace pqztest
