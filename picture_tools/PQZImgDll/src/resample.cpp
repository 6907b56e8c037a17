// Built with -ffp-contract=off: every product and every sum is rounded to
// single precision on its own, as the plain form of the stretch does.
#include "resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace pqzimg {

// ---- filters ------------------------------------------------------------------

float BoxFilter(float x) { return x > -0.5f && x <= 0.5f ? 1.0f : 0.0f; }

float TriangleFilter(float x) {
  if (x < 0) x = -x;
  return x < 1.0f ? 1.0f - x : 0.0f;
}

float HermiteFilter(float x) {
  if (x < 0) x = -x;
  if (x >= 1.0f) return 0.0f;
  const double d = x;
  return static_cast<float>((2.0 * d - 3.0) * d * d + 1.0);
}

float BellFilter(float x) {
  if (x < 0) x = -x;
  if (x < 0.5f) {
    const float tt = x * x;
    return static_cast<float>(0.75 - tt);
  }
  if (x < 1.5f) {
    const double t = x - 1.5;
    return static_cast<float>(0.5 * t * t);
  }
  return 0.0f;
}

float BSplineFilter(float x) {
  if (x < 0) x = -x;
  if (x < 1.0f) {
    const float tt = x * x;
    return static_cast<float>(0.5 * tt * x - tt + 2.0 / 3.0);
  }
  if (x < 2.0f) {
    const double t = 2.0 - x;
    return static_cast<float>(t * t * t / 6.0);
  }
  return 0.0f;
}

float SinC(float x) {
  if (x == 0.0f) return 1.0f;
  const double px = x * 3.14159265358979323846;
  return static_cast<float>(std::sin(px) / px);
}

float Lanczos3Filter(float x) {
  if (x < 0) x = -x;
  if (x >= 3.0f) return 0.0f;
  const float a = SinC(x);
  const float b = SinC(x / 3.0f);
  return static_cast<float>(static_cast<double>(a) * b);
}

float MitchellFilter(float x) {
  constexpr double B = 1.0 / 3.0, C = 1.0 / 3.0;
  if (x < 0) x = -x;
  const float tt = x * x;
  if (x < 1.0f) {
    const double v = (12 - 9 * B - 6 * C) * (static_cast<double>(tt) * x) + (-18 + 12 * B + 6 * C) * tt + (6 - 2 * B);
    return static_cast<float>(v / 6.0);
  }
  if (x < 2.0f) {
    const double v = (-B - 6 * C) * (static_cast<double>(tt) * x) + (6 * B + 30 * C) * tt + (-12 * B - 48 * C) * x +
                     (8 * B + 24 * C);
    return static_cast<float>(v / 6.0);
  }
  return 0.0f;
}

const ResampleFilter ResampleFilterTable[7] = {
    {"Box", BoxFilter, 0.5f},          {"Triangle", TriangleFilter, 1.0f}, {"Hermite", HermiteFilter, 1.0f},
    {"Bell", BellFilter, 1.5f},        {"B-Spline", BSplineFilter, 2.0f},  {"Lanczos3", Lanczos3Filter, 3.0f},
    {"Mitchell", MitchellFilter, 2.0f},
};

// ---- contributors -----------------------------------------------------------------

std::vector<ContributorList> BuildContributors(int dst_size, int src_size, FilterFunction filter, float support) {
  std::vector<ContributorList> lists(static_cast<std::size_t>(std::max(dst_size, 0)));
  if (dst_size <= 0 || src_size <= 0) return lists;
  float scale;
  // A single destination pixel maps to the middle of the source (the corner
  // rule below would divide by zero).
  const bool single = dst_size == 1 && src_size > 1;
  if (src_size == 1) scale = static_cast<float>(dst_size) / static_cast<float>(src_size);
  else if (single) scale = 1.0f / static_cast<float>(src_size);
  else scale = static_cast<float>(dst_size - 1) / static_cast<float>(src_size - 1);
  const bool enlarge = scale >= 1.0f;
  const float width = enlarge ? support : support / scale;
  const float s = 1.0f / scale;
  for (int i = 0; i < dst_size; ++i) {
    const float center = single ? static_cast<float>(src_size - 1) / 2.0f : static_cast<float>(i) / scale;
    const float left = std::floor(center - width);
    const float right = std::ceil(center + width);
    ContributorList& list = lists[static_cast<std::size_t>(i)];
    list.reserve(static_cast<std::size_t>(std::max(0.0f, 2.0f * width + 1.0f)));
    for (float jf = left; jf <= right; jf += 1.0f) {
      const float d = center - jf;
      const float weight = enlarge ? filter(d) : filter(d / s) / s;
      if (weight == 0.0f) continue;
      int j = static_cast<int>(jf);
      if (j < 0) j = -j;
      else if (j >= src_size) j = 2 * src_size - j - 1;
      j = std::clamp(j, 0, src_size - 1);
      list.push_back(Contributor{j, weight});
    }
  }
  return lists;
}

// ---- the stretch --------------------------------------------------------------------

namespace {

// out[k] = the rounded sum, over the list in order, of weight x the byte at
// base + pixel x stride + k, for k < n. Independent sums side by side: the
// compiler turns the inner loops into vector code across k.
__attribute__((target_clones("avx2", "default")))
void WeightedSums(const Contributor* list, std::size_t count, const std::uint8_t* base, std::size_t stride,
                  float* __restrict acc, std::uint8_t* __restrict out, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) acc[k] = 0.0f;
  for (std::size_t c = 0; c < count; ++c) {
    const std::uint8_t* __restrict src = base + static_cast<std::size_t>(list[c].pixel) * stride;
    const float w = list[c].weight;
    for (std::size_t k = 0; k < n; ++k) acc[k] = acc[k] + w * static_cast<float>(src[k]);
  }
  for (std::size_t k = 0; k < n; ++k) {
    float v = acc[k];
    v = v > 255.0f ? 255.0f : v;
    v = v > 0.0f ? v : 0.0f;
    const float r = (v + 8388608.0f) - 8388608.0f;
    out[k] = static_cast<std::uint8_t>(static_cast<int>(r));
  }
}

constexpr int kStripRows = 64;

}  // namespace

plat::Status StretchResample(pqz::Bitmap& source, pqz::Bitmap& destination, FilterFunction filter, float support) {
  const int dw = destination.width(), dh = destination.height();
  const int sw = source.width(), sh = source.height();
  if (dw <= 0 || dh <= 0) return plat::MakeError(ERROR_INVALID_PARAMETER, "stretch: the destination has no size");
  if (sw <= 0 || sh <= 0) return plat::MakeError(ERROR_INVALID_PARAMETER, "stretch: the source is empty");
  PLAT_TRY(pqz::ConvertInPlace(source, pqz::PixelFormat::Rgb24));
  pqz::Bitmap work, out;
  PLAT_TRY(work.Create(dw, sh, pqz::PixelFormat::Rgb24));
  PLAT_TRY(out.Create(dw, dh, pqz::PixelFormat::Rgb24));
  try {
    // First pass, across: strips of rows are turned on their side so that
    // each destination column is a run of sums over whole source columns.
    {
      const std::vector<ContributorList> lists = BuildContributors(dw, sw, filter, support);
      const std::size_t n_max = static_cast<std::size_t>(kStripRows) * 3;
      std::vector<std::uint8_t> side(static_cast<std::size_t>(sw) * n_max);
      std::vector<float> acc(n_max);
      std::vector<std::uint8_t> column(n_max);
      for (int y0 = 0; y0 < sh; y0 += kStripRows) {
        const int rows = std::min(kStripRows, sh - y0);
        const std::size_t n = static_cast<std::size_t>(rows) * 3;
        for (int r = 0; r < rows; ++r) {
          const std::uint8_t* s = source.Row(y0 + r);
          std::uint8_t* t = side.data() + static_cast<std::size_t>(r) * 3;
          for (int j = 0; j < sw; ++j, s += 3, t += n) t[0] = s[0], t[1] = s[1], t[2] = s[2];
        }
        for (int i = 0; i < dw; ++i) {
          const ContributorList& l = lists[static_cast<std::size_t>(i)];
          WeightedSums(l.data(), l.size(), side.data(), n, acc.data(), column.data(), n);
          for (int r = 0; r < rows; ++r) std::memcpy(work.Row(y0 + r) + 3 * i, column.data() + 3 * r, 3);
        }
      }
    }
    // Second pass, down: each destination row is a run of sums over whole
    // work rows.
    {
      const std::vector<ContributorList> lists = BuildContributors(dh, sh, filter, support);
      const std::size_t n = static_cast<std::size_t>(dw) * 3;
      std::vector<float> acc(n);
      for (int k = 0; k < dh; ++k) {
        const ContributorList& l = lists[static_cast<std::size_t>(k)];
        WeightedSums(l.data(), l.size(), work.data(), work.stride(), acc.data(), out.Row(k), n);
      }
    }
  } catch (const std::bad_alloc&) {
    return plat::MakeError(ERROR_NOT_ENOUGH_MEMORY, "stretch: " + std::to_string(sw) + " x " + std::to_string(sh) +
                                                        " to " + std::to_string(dw) + " x " + std::to_string(dh) +
                                                        " does not fit in memory");
  }
  destination = std::move(out);
  return {};
}

}  // namespace pqzimg
