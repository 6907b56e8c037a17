// The row kernels built for processors with AVX2 (this file is compiled with
// -mavx2): the loops of pixel_rows.h, which the compiler vectorises, and the
// horizontal filter with 16-bit multiply-adds, eight taps at a time.
#include <immintrin.h>
#include "pixel_rows.h"

namespace vortane {

namespace {

// Computes one weighted sum per output position, in three stages of falling width. With 8 taps and
// dst = 15, the first loop does positions 0 to 7, the second 8 to 11 and the scalar loop 12 to 14.
// The vector loops may read up to 7 samples past the last tap; the padded weights there are zero,
// so the values don't matter, but the memory must be readable.
void FilterAvx2(const WeightTable& t, const int16_t* in, int32_t* out) {
  const int taps = t.padded_taps;
  const int16_t* w = t.padded.data();
  const int* first = t.first.data();
  int i = 0;
  if (taps == 8) {
    // Two positions a register: their 16 weights lie side by side.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (; i + 8 <= t.dst; i += 8) {
      __m256i acc[4];
      for (int q = 0; q < 4; ++q) {
        const int a = i + 2 * q;
        const __m256i x = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + first[a + 1]),
                                              reinterpret_cast<const __m128i*>(in + first[a]));
        // The low half holds position a and the high half a + 1, each as four partial sums.
        acc[q] = _mm256_madd_epi16(x, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + static_cast<size_t>(a) * 8)));
      }
      // Horizontal adds stay within 128-bit halves, so the sums come out as positions 0, 2, 4, 6,
      // 1, 3, 5, 7; the permutation restores ascending order.
      const __m256i h = _mm256_hadd_epi32(_mm256_hadd_epi32(acc[0], acc[1]), _mm256_hadd_epi32(acc[2], acc[3]));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permutevar8x32_epi32(h, order));
    }
  }
  // Handles every longer filter as well as what the 8-tap loop left over; taps is a multiple of 8
  // here.
  for (; i + 4 <= t.dst; i += 4) {
    __m128i acc[4];
    for (int q = 0; q < 4; ++q) {
      const int16_t* p = in + first[i + q];
      const int16_t* wq = w + static_cast<size_t>(i + q) * static_cast<size_t>(taps);
      __m128i a = _mm_setzero_si128();
      for (int k = 0; k < taps; k += 8)
        a = _mm_add_epi32(a, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(wq + k))));
      acc[q] = a;
    }
    const __m128i s = _mm_hadd_epi32(_mm_hadd_epi32(acc[0], acc[1]), _mm_hadd_epi32(acc[2], acc[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), s);
  }
  for (; i < t.dst; ++i) {
    const int16_t* p = in + first[i];
    // Uses the unpadded weights, so it reads exactly t.taps samples.
    const int16_t* wq = t.weights.data() + static_cast<size_t>(i) * static_cast<size_t>(t.taps);
    int32_t s = 0;
    for (int k = 0; k < t.taps; ++k) s += wq[k] * p[k];
    out[i] = s;
  }
}

// Differs from the portable table only in its name and filter entry; the order must match
// RowKernels.
const RowKernels kAvx2 = {
    "avx2",
    FilterAvx2,
    rows::Deinterleave3,
    rows::Interleave3Rgb,
    rows::UnpackYuy2,
    rows::PackYuy2,
    rows::VerticalRow,
    rows::RgbRow<3>,
    rows::RgbRow<4>,
    rows::ChromaRow,
    rows::YuvRow,
};

}  // namespace

const RowKernels* Avx2RowKernels() {
  // The processor is queried once, on the first call.
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return available ? &kAvx2 : nullptr;
}

}  // namespace vortane
