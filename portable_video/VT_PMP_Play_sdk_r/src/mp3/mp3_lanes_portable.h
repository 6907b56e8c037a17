// Eight 32-bit lanes in plain C++: the arithmetic of the hybrid filter bank and
// the synthesis, exactly as mp3_lanes_avx2.h does it, for any processor.
// Sums wrap around (only streams built to overflow get there); products are
// taken at 64 bits and shifted, so both back ends agree bit for bit.
#pragma once
#include <cstdint>

namespace mp3::lanes_portable {

struct V {
  int32_t l[8];
};
// A Q30 coefficient, the same in every lane.
struct Coef {
  int32_t c;
};
// A vector prepared for 64-bit multiply-accumulate.
struct Pair {
  V v;
};
// Eight 64-bit accumulators.
struct Acc {
  int64_t l[8];
};

inline V Load(const int32_t* p) {
  V r;
  for (int i = 0; i < 8; ++i) r.l[i] = p[i];
  return r;
}
inline void Store(int32_t* p, const V& v) {
  for (int i = 0; i < 8; ++i) p[i] = v.l[i];
}
inline V Zero() { return V{}; }
inline Coef MakeCoef(int32_t c) { return Coef{c}; }
inline V Add(const V& a, const V& b) {
  V r;
  for (int i = 0; i < 8; ++i) r.l[i] = static_cast<int32_t>(static_cast<uint32_t>(a.l[i]) + static_cast<uint32_t>(b.l[i]));
  return r;
}
inline V Sub(const V& a, const V& b) {
  V r;
  for (int i = 0; i < 8; ++i) r.l[i] = static_cast<int32_t>(static_cast<uint32_t>(a.l[i]) - static_cast<uint32_t>(b.l[i]));
  return r;
}
inline V Neg(const V& a) { return Sub(Zero(), a); }
// floor(x * c / 2^30), kept to 32 bits.
inline V Mul(const V& x, Coef c) {
  V r;
  for (int i = 0; i < 8; ++i) r.l[i] = static_cast<int32_t>((static_cast<int64_t>(x.l[i]) * c.c) >> 30);
  return r;
}
// Lane by lane with Q30 coefficients in c.
inline V MulLanes(const V& x, const V& c) {
  V r;
  for (int i = 0; i < 8; ++i) r.l[i] = static_cast<int32_t>((static_cast<int64_t>(x.l[i]) * c.l[i]) >> 30);
  return r;
}
template <int n>
inline V Sar(const V& a) {
  V r;
  for (int i = 0; i < 8; ++i) r.l[i] = a.l[i] >> n;
  return r;
}
// Lanes whose mask is -1 are negated, lanes whose mask is 0 kept.
inline V NegMasked(const V& a, const V& mask) {
  V r;
  for (int i = 0; i < 8; ++i)
    r.l[i] = static_cast<int32_t>((static_cast<uint32_t>(a.l[i]) ^ static_cast<uint32_t>(mask.l[i])) -
                                  static_cast<uint32_t>(mask.l[i]));
  return r;
}
// Lanes whose mask is -1 from a, the others from b.
inline V Select(const V& mask, const V& a, const V& b) {
  V r;
  for (int i = 0; i < 8; ++i) r.l[i] = mask.l[i] ? a.l[i] : b.l[i];
  return r;
}

inline Pair MakePair(const V& v) { return Pair{v}; }
inline Acc AccInit(int64_t v) {
  Acc a;
  for (int i = 0; i < 8; ++i) a.l[i] = v;
  return a;
}
// acc += x * d, d a 32-bit integer.
inline void Mac(Acc& acc, const Pair& x, Coef d) {
  for (int i = 0; i < 8; ++i) acc.l[i] += static_cast<int64_t>(x.v.l[i]) * d.c;
}
// floor(acc / 2^24); |acc| stays below 2^55, so the quotient fits.
inline V Quotient24(const Acc& acc) {
  V r;
  for (int i = 0; i < 8; ++i) r.l[i] = static_cast<int32_t>(acc.l[i] >> 24);
  return r;
}
// out[k] lane t = src[t * stride + k], t and k from 0 to 7.
inline void LoadTransposed(const int32_t* src, int stride, V* out) {
  for (int k = 0; k < 8; ++k)
    for (int t = 0; t < 8; ++t) out[k].l[t] = src[t * stride + k];
}
// dst[t * 32 + j] = r[j] lane t saturated to 16 bits, t from 0 to 7, j from 0 to 31.
inline void StoreTransposedPcm(const V* r, int16_t* dst) {
  for (int t = 0; t < 8; ++t)
    for (int j = 0; j < 32; ++j) {
      const int32_t v = r[j].l[t];
      dst[t * 32 + j] = static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
    }
}

}  // namespace mp3::lanes_portable
