// Eight 32-bit lanes in AVX2 registers: the same operations, with the same
// results, as mp3_lanes_portable.h. Only for translation units built with
// AVX2 enabled.
#pragma once
#include <immintrin.h>
#include <cstdint>

namespace mp3::lanes_avx2 {

struct V {
  __m256i v;
};
struct Coef {
  __m256i c;  // the coefficient in the low half of every 64-bit lane
};
// The AVX2 signed 32-by-32 multiply reads only the low half of each 64-bit lane, so odd lanes must
// be moved down before they can be multiplied.
struct Pair {
  __m256i even;  // lanes 0, 2, 4, 6 in the low halves
  __m256i odd;   // lanes 1, 3, 5, 7 moved to the low halves
};
// Eight 64-bit sums do not fit one register; they are split by lane parity in the same way as
// Pair.
struct Acc {
  __m256i even, odd;
};

// Uses the unaligned load, so p needs no 32-byte alignment.
inline V Load(const int32_t* p) { return V{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))}; }
inline void Store(int32_t* p, const V& v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v.v); }
inline V Zero() { return V{_mm256_setzero_si256()}; }
inline Coef MakeCoef(int32_t c) { return Coef{_mm256_set1_epi32(c)}; }
inline V Add(const V& a, const V& b) { return V{_mm256_add_epi32(a.v, b.v)}; }
inline V Sub(const V& a, const V& b) { return V{_mm256_sub_epi32(a.v, b.v)}; }
inline V Neg(const V& a) { return Sub(Zero(), a); }
// Each half keeps bits 30 to 61 of its products. Even lanes shift right by 30; odd lanes shift
// left by 2, which puts bit 30 at bit 32, where the blend takes it. Logical shifts will do, as the
// bits above are dropped. With c = 2^29 (0.5), x = 3 gives 1 and x = -3 gives -2.
inline V Mul(const V& x, Coef c) {
  __m256i e = _mm256_mul_epi32(x.v, c.c);
  __m256i o = _mm256_mul_epi32(_mm256_srli_epi64(x.v, 32), c.c);
  return V{_mm256_blend_epi32(_mm256_srli_epi64(e, 30), _mm256_slli_epi64(o, 2), 0xAA)};
}
inline V MulLanes(const V& x, const V& c) {
  __m256i e = _mm256_mul_epi32(x.v, c.v);
  __m256i o = _mm256_mul_epi32(_mm256_srli_epi64(x.v, 32), _mm256_srli_epi64(c.v, 32));
  return V{_mm256_blend_epi32(_mm256_srli_epi64(e, 30), _mm256_slli_epi64(o, 2), 0xAA)};
}
// The shift count is an immediate operand, hence a template parameter.
template <int n>
inline V Sar(const V& a) {
  return V{_mm256_srai_epi32(a.v, n)};
}
// With mask -1, xor gives the complement and subtracting -1 adds one: 5 becomes -6, then -5.
inline V NegMasked(const V& a, const V& mask) { return V{_mm256_sub_epi32(_mm256_xor_si256(a.v, mask.v), mask.v)}; }
// The blend looks at the top bit of each byte, so a mask lane must be all ones or all zeros to
// match the portable version.
inline V Select(const V& mask, const V& a, const V& b) { return V{_mm256_blendv_epi8(b.v, a.v, mask.v)}; }

// Split once, a vector can go through several Mac calls without repeating the shift.
inline Pair MakePair(const V& v) { return Pair{v.v, _mm256_srli_epi64(v.v, 32)}; }
inline Acc AccInit(int64_t v) { return Acc{_mm256_set1_epi64x(v), _mm256_set1_epi64x(v)}; }
inline void Mac(Acc& acc, const Pair& x, Coef d) {
  acc.even = _mm256_add_epi64(acc.even, _mm256_mul_epi32(x.even, d.c));
  acc.odd = _mm256_add_epi64(acc.odd, _mm256_mul_epi32(x.odd, d.c));
}
// Odd sums shift left by 8 so that bit 24 lands at bit 32, the bottom of the odd lane.
inline V Quotient24(const Acc& acc) {
  // Bits 24..55 of each sum: the whole quotient, as |acc| < 2^55.
  return V{_mm256_blend_epi32(_mm256_srli_epi64(acc.even, 24), _mm256_slli_epi64(acc.odd, 8), 0xAA)};
}

// Transposes eight rows of eight lanes.
inline void Transpose8(const __m256i* r, __m256i* out) {
  // The unpacks work inside each 128-bit half. After two rounds u0 holds column 0 of rows 0 to 3
  // in its low half and column 4 in its high half; the permutes then join low halves (0x20) and
  // high halves (0x31) with those of rows 4 to 7.
  const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
  const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
  const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
  const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
  const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
  const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
  const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
  const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
  out[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
  out[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
  out[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
  out[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
  out[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
  out[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
  out[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
  out[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

inline void LoadTransposed(const int32_t* src, int stride, V* out) {
  __m256i rows[8], cols[8];
  for (int t = 0; t < 8; ++t) rows[t] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + t * stride));
  Transpose8(rows, cols);
  for (int k = 0; k < 8; ++k) out[k].v = cols[k];
}

// Takes 32 vectors in four blocks of eight and writes 256 samples, 32 for each lane.
inline void StoreTransposedPcm(const V* r, int16_t* dst) {
  __m256i cols[4][8];
  for (int b = 0; b < 4; ++b) {
    __m256i rows[8];
    for (int j = 0; j < 8; ++j) rows[j] = r[8 * b + j].v;
    Transpose8(rows, cols[b]);
  }
  for (int t = 0; t < 8; ++t) {
    // The pack saturates (40000 becomes 32767) but interleaves its inputs by 128-bit halves; 0xD8
    // swaps the middle quarters to restore the order.
    const __m256i lo = _mm256_permute4x64_epi64(_mm256_packs_epi32(cols[0][t], cols[1][t]), 0xD8);
    const __m256i hi = _mm256_permute4x64_epi64(_mm256_packs_epi32(cols[2][t], cols[3][t]), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + t * 32), lo);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + t * 32 + 16), hi);
  }
}

}  // namespace mp3::lanes_avx2
