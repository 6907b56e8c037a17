// Built with -ffp-contract=off: every product and every sum is rounded to
// single precision on its own, as the plain form of the stretch does.
#include "resample.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>
#include <cstring>
#include <new>
#include <string>

namespace pqzimg {

// ---- filters ------------------------------------------------------------------

float BoxFilter(float x) { return x > -0.5f && x <= 0.5f ? 1.0f : 0.0f; }

// A tent: 1 at the centre, falling in a straight line to 0 at a distance of 1, which makes an
// enlargement a linear blend of neighbours.
float TriangleFilter(float x) {
  if (x < 0) x = -x;
  return x < 1.0f ? 1.0f - x : 0.0f;
}

// The curve 2d^3 - 3d^2 + 1 runs from 1 to 0 and is level at both ends; at 0.5 it gives 0.25 -
// 0.75 + 1 = 0.5.
float HermiteFilter(float x) {
  if (x < 0) x = -x;
  if (x >= 1.0f) return 0.0f;
  const double d = x;
  return static_cast<float>((2.0 * d - 3.0) * d * d + 1.0);
}

// Two parabolas that meet at 0.5, where 0.75 - 0.25 and 0.5 x 1 x 1 both give 0.5; the outer one
// reaches 0 at 1.5.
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

// Two cubics that meet at 1 with the value 1/6. The centre is only 2/3, so even a stretch to the
// same size softens the picture: each pixel is mixed from 1/6, 2/3 and 1/6.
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
  // The limit at 0 is 1; the formula itself would divide 0 by 0.
  if (x == 0.0f) return 1.0f;
  const double px = x * 3.14159265358979323846;
  return static_cast<float>(std::sin(px) / px);
}

// The sinc under a window three times as wide. It dips below zero, to about -0.135 at 1.5, so
// weighted sums can leave 0 to 255 and have to be clamped before they become bytes.
float Lanczos3Filter(float x) {
  if (x < 0) x = -x;
  if (x >= 3.0f) return 0.0f;
  const float a = SinC(x);
  const float b = SinC(x / 3.0f);
  return static_cast<float>(static_cast<double>(a) * b);
}

// With B and C at 1/3 the centre is 8/9 and the two cubics meet at 1 with 1/18. Beyond that the
// curve turns slightly negative, about -0.035 at 1.5.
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

// The last value of each entry is the distance beyond which its filter is zero. BuildContributors
// takes it as support; a smaller one would cut off weights that count.
const ResampleFilter ResampleFilterTable[7] = {
    {"Box", BoxFilter, 0.5f},          {"Triangle", TriangleFilter, 1.0f}, {"Hermite", HermiteFilter, 1.0f},
    {"Bell", BellFilter, 1.5f},        {"B-Spline", BSplineFilter, 2.0f},  {"Lanczos3", Lanczos3Filter, 3.0f},
    {"Mitchell", MitchellFilter, 2.0f},
};

// ---- contributors -----------------------------------------------------------------

std::vector<ContributorList> BuildContributors(int dst_size, int src_size, FilterFunction filter, float support) {
  // Works out, for each destination pixel, which source pixels feed it and with what weight. The
  // lists depend only on the sizes and the filter, so one set serves every row or every column of
  // a pass.
  std::vector<ContributorList> lists(static_cast<std::size_t>(std::max(dst_size, 0)));
  if (dst_size <= 0 || src_size <= 0) return lists;
  float scale;
  // A single destination pixel maps to the middle of the source (the corner
  // rule below would divide by zero).
  const bool single = dst_size == 1 && src_size > 1;
  // Corners map to corners: 9 pixels to 5 gives 4 / 8 = 0.5, so pixel 0 sits on source 0 and pixel
  // 4 on source 8. A source of one pixel needs its own rule, as the corner rule would divide by
  // zero.
  if (src_size == 1) scale = static_cast<float>(dst_size) / static_cast<float>(src_size);
  else if (single) scale = 1.0f / static_cast<float>(src_size);
  else scale = static_cast<float>(dst_size - 1) / static_cast<float>(src_size - 1);
  const bool enlarge = scale >= 1.0f;
  // A reduction widens the window so that no source pixel is skipped: support 1 at scale 0.5
  // reaches 2 pixels to each side.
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
      // When reducing, the filter is stretched by s and its height divided by s, which keeps the
      // sum of the weights near 1. The triangle at s = 2 gives 0.25, 0.5 and 0.25 at distances -1,
      // 0 and 1.
      const float weight = enlarge ? filter(d) : filter(d / s) / s;
      if (weight == 0.0f) continue;
      int j = static_cast<int>(jf);
      // Positions outside the source are folded back in: with 9 pixels, -1 becomes 1 and 9 becomes
      // 8. A pixel can therefore appear more than once in a list, and each entry adds its share.
      if (j < 0) j = -j;
      else if (j >= src_size) j = 2 * src_size - j - 1;
      // A window much wider than the source can still point outside after one fold: with 3 pixels,
      // -5 becomes 5 and is held at 2.
      j = std::clamp(j, 0, src_size - 1);
      list.push_back(Contributor{j, weight});
    }
  }
  return lists;
}

// ---- the stretch --------------------------------------------------------------------

namespace {

// out[k] = the rounded sum, over the list in order, of weight x the byte at
// base + pixel x stride + k, for k < n. Many independent sums side by side:
// each vector lane is one sum, so every lane adds its products in list
// order, each product and each sum rounded to single on its own.
using SumsFunction = void (*)(const Contributor*, std::size_t, const std::uint8_t*, std::size_t, std::uint8_t*,
                              std::size_t);

// The plain form, for what the vector forms leave at the end of a run.
void ScalarSums(const Contributor* list, std::size_t count, const std::uint8_t* base, std::size_t stride,
                std::uint8_t* out, std::size_t from, std::size_t n) {
  // Starts at from, where a vector form stopped. It adds in the same list order, so the sums do
  // not depend on which form handled a byte.
  for (std::size_t k = from; k < n; ++k) {
    float sum = 0.0f;
    for (std::size_t c = 0; c < count; ++c)
      sum = sum + list[c].weight * static_cast<float>(base[static_cast<std::size_t>(list[c].pixel) * stride + k]);
    out[k] = RoundToByte(sum);
  }
}

__attribute__((target("avx2"))) void SumsAvx2(const Contributor* list, std::size_t count, const std::uint8_t* base,
                                               std::size_t stride, std::uint8_t* out, std::size_t n) {
  const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(255.0f);
  // The packs below work within each 128-bit half, leaving the groups of four bytes as the low
  // halves of i0 to i3 followed by their high halves. This order interleaves them again into
  // ascending pixels.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  std::size_t k = 0;
  // Each step makes 32 sums in four registers of eight. The bound also keeps the two 16-byte loads
  // inside the n bytes of each source run.
  for (; k + 32 <= n; k += 32) {
    __m256 a0 = zero, a1 = zero, a2 = zero, a3 = zero;
    for (std::size_t c = 0; c < count; ++c) {
      const std::uint8_t* src = base + static_cast<std::size_t>(list[c].pixel) * stride + k;
      const __m256 w = _mm256_set1_ps(list[c].weight);
      const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
      const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
      a0 = _mm256_add_ps(a0, _mm256_mul_ps(w, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(lo))));
      // The widening takes only the lowest eight bytes, so the upper eight are shifted down first.
      a1 = _mm256_add_ps(a1, _mm256_mul_ps(w, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(lo, 8)))));
      a2 = _mm256_add_ps(a2, _mm256_mul_ps(w, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(hi))));
      a3 = _mm256_add_ps(a3, _mm256_mul_ps(w, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(hi, 8)))));
    }
    // Clamp, round to nearest even (the default rounding mode) and pack.
    const __m256i i0 = _mm256_cvtps_epi32(_mm256_min_ps(_mm256_max_ps(a0, zero), top));
    const __m256i i1 = _mm256_cvtps_epi32(_mm256_min_ps(_mm256_max_ps(a1, zero), top));
    const __m256i i2 = _mm256_cvtps_epi32(_mm256_min_ps(_mm256_max_ps(a2, zero), top));
    const __m256i i3 = _mm256_cvtps_epi32(_mm256_min_ps(_mm256_max_ps(a3, zero), top));
    const __m256i b = _mm256_packus_epi16(_mm256_packus_epi32(i0, i1), _mm256_packus_epi32(i2, i3));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_permutevar8x32_epi32(b, order));
  }
  // Finishes the bytes that do not fill a step: for n = 100 the loop covers 96 and leaves 4.
  ScalarSums(list, count, base, stride, out, k, n);
}

void SumsSse2(const Contributor* list, std::size_t count, const std::uint8_t* base, std::size_t stride,
              std::uint8_t* out, std::size_t n) {
  const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
  const __m128i z = _mm_setzero_si128();
  std::size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    __m128 a0 = zero, a1 = zero, a2 = zero, a3 = zero;
    for (std::size_t c = 0; c < count; ++c) {
      const std::uint8_t* src = base + static_cast<std::size_t>(list[c].pixel) * stride + k;
      const __m128 w = _mm_set1_ps(list[c].weight);
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
      // SSE2 has no direct widening from bytes to 32 bits, so the bytes are interleaved with zero
      // twice, first to 16 bits and then to 32.
      const __m128i l = _mm_unpacklo_epi8(v, z), h = _mm_unpackhi_epi8(v, z);
      a0 = _mm_add_ps(a0, _mm_mul_ps(w, _mm_cvtepi32_ps(_mm_unpacklo_epi16(l, z))));
      a1 = _mm_add_ps(a1, _mm_mul_ps(w, _mm_cvtepi32_ps(_mm_unpackhi_epi16(l, z))));
      a2 = _mm_add_ps(a2, _mm_mul_ps(w, _mm_cvtepi32_ps(_mm_unpacklo_epi16(h, z))));
      a3 = _mm_add_ps(a3, _mm_mul_ps(w, _mm_cvtepi32_ps(_mm_unpackhi_epi16(h, z))));
    }
    const __m128i i0 = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(a0, zero), top));
    const __m128i i1 = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(a1, zero), top));
    const __m128i i2 = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(a2, zero), top));
    const __m128i i3 = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(a3, zero), top));
    // Values are 0..255, so the signed packs cannot saturate.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(_mm_packs_epi32(i0, i1), _mm_packs_epi32(i2, i3)));
  }
  ScalarSums(list, count, base, stride, out, k, n);
}

// Only SumsAvx2 is built for AVX2, so it may be called only after the processor has been asked;
// otherwise it could stop on an unknown instruction.
SumsFunction ChooseSums() { return __builtin_cpu_supports("avx2") ? SumsAvx2 : SumsSse2; }

void WeightedSums(const Contributor* list, std::size_t count, const std::uint8_t* base, std::size_t stride,
                  std::uint8_t* out, std::size_t n) {
  // A local static is set once, on the first call, and C++ makes that setting safe between
  // threads.
  static const SumsFunction sums = ChooseSums();
  sums(list, count, base, stride, out, n);
}

// A multiple of 8, so only the last strip of a picture can end in a group of fewer than eight
// rows.
constexpr int kStripRows = 64;

}  // namespace

// Stretches in two passes, across into work and then down into out. The destination supplies the
// wanted size and is replaced only at the end, so a failure leaves it as it was; its old format is
// not kept, since the result is Rgb24. The source is converted in place and stays Rgb24 for the
// caller.
plat::Status StretchResample(pqz::Bitmap& source, pqz::Bitmap& destination, FilterFunction filter, float support) {
  const int dw = destination.width(), dh = destination.height();
  const int sw = source.width(), sh = source.height();
  if (dw <= 0 || dh <= 0) return plat::MakeError(ERROR_INVALID_PARAMETER, "stretch: the destination has no size");
  if (sw <= 0 || sh <= 0) return plat::MakeError(ERROR_INVALID_PARAMETER, "stretch: the source is empty");
  PLAT_TRY(pqz::ConvertInPlace(source, pqz::PixelFormat::Rgb24));
  pqz::Bitmap work, out;
  // As wide as the destination but as tall as the source, because only the widths have changed
  // after the first pass.
  PLAT_TRY(work.Create(dw, sh, pqz::PixelFormat::Rgb24));
  PLAT_TRY(out.Create(dw, dh, pqz::PixelFormat::Rgb24));
  try {
    // First pass, across: strips of rows are turned on their side so that
    // each destination column is a run of sums over whole source columns.
    {
      const std::vector<ContributorList> lists = BuildContributors(dw, sw, filter, support);
      const std::size_t n_max = static_cast<std::size_t>(kStripRows) * 3;
      // Columns are laid pitch bytes apart: a strip's rows and 4 bytes of
      // padding for the 4-byte moves.
      std::vector<std::uint8_t> side(static_cast<std::size_t>(sw) * (n_max + 4) + 4);
      std::vector<std::uint8_t> columns(static_cast<std::size_t>(dw) * (n_max + 4) + 4);
      for (int y0 = 0; y0 < sh; y0 += kStripRows) {
        // A height of 150 gives strips of 64, 64 and 22 rows, with n at 192, 192 and 66 bytes a
        // column.
        const int rows = std::min(kStripRows, sh - y0);
        const std::size_t n = static_cast<std::size_t>(rows) * 3, pitch = n + 4;
        // Eight rows at a time: each source column takes 24 adjacent bytes.
        // A pixel moves as 4 bytes; the fourth lands where the next pixel
        // (or the padding after a column) goes, and is overwritten.
        for (int r0 = 0; r0 < rows; r0 += 8) {
          const int rn = std::min(8, rows - r0);
          const std::uint8_t* s[8];
          for (int r = 0; r < rn; ++r) s[r] = source.Row(y0 + r0 + r);
          std::uint8_t* t = side.data() + static_cast<std::size_t>(r0) * 3;
          for (int j = 0; j < sw - 1; ++j, t += pitch)
            for (int r = 0; r < rn; ++r) std::memcpy(t + 3 * r, s[r] + 3 * j, 4);
          // The last pixel of a row moves as 3 bytes, since a 4-byte read there could run past the
          // end of the row.
          for (int r = 0; r < rn; ++r) std::memcpy(t + 3 * r, s[r] + 3 * (sw - 1), 3);
        }
        for (int i = 0; i < dw; ++i) {
          const ContributorList& l = lists[static_cast<std::size_t>(i)];
          // A contributor's pixel number selects a turned column here, so one call makes
          // destination column i for all rows of the strip.
          WeightedSums(l.data(), l.size(), side.data(), pitch, columns.data() + static_cast<std::size_t>(i) * pitch, n);
        }
        // Turns the finished columns back into rows, eight rows at a time as on the way in.
        for (int r0 = 0; r0 < rows; r0 += 8) {
          const int rn = std::min(8, rows - r0);
          std::uint8_t* o[8];
          for (int r = 0; r < rn; ++r) o[r] = work.Row(y0 + r0 + r);
          const std::uint8_t* c = columns.data() + static_cast<std::size_t>(r0) * 3;
          for (int i = 0; i < dw - 1; ++i, c += pitch)
            for (int r = 0; r < rn; ++r) std::memcpy(o[r] + 3 * i, c + 3 * r, 4);
          // Only 3 bytes again, so that nothing is written beyond the last pixel of a work row.
          for (int r = 0; r < rn; ++r) std::memcpy(o[r] + 3 * (dw - 1), c + 3 * r, 3);
        }
      }
    }
    // Second pass, down: each destination row is a run of sums over whole
    // work rows.
    {
      const std::vector<ContributorList> lists = BuildContributors(dh, sh, filter, support);
      const std::size_t n = static_cast<std::size_t>(dw) * 3;
      for (int k = 0; k < dh; ++k) {
        const ContributorList& l = lists[static_cast<std::size_t>(k)];
        // Here the pixel number selects a work row, hence the stride of work; n counts only the
        // pixel bytes and leaves out any padding at the row's end.
        WeightedSums(l.data(), l.size(), work.data(), work.stride(), out.Row(k), n);
      }
    }
  } catch (const std::bad_alloc&) {
    // The lists and strip buffers are vectors, which report a lack of memory by throwing; it is
    // turned into a status here so that callers meet one kind of error.
    return plat::MakeError(ERROR_NOT_ENOUGH_MEMORY, "stretch: " + std::to_string(sw) + " x " + std::to_string(sh) +
                                                        " to " + std::to_string(dw) + " x " + std::to_string(dh) +
                                                        " does not fit in memory");
  }
  destination = std::move(out);
  return {};
}

}  // namespace pqzimg
