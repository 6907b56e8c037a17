// The vector kernels, built with -mavx2 and used only on processors that
// have it. Each computes exactly what its portable twin computes.
#include <immintrin.h>

#include <cstring>

#include "dsp.h"
#include "dsp_scalar.h"

namespace mp4v {
namespace {

// Pairs of transform constants for _mm256_madd_epi16. row[p]: lane x holds
// (A[2p][x], A[2p+1][x]). col[y][p]: the pair of B[.][y] for the rows the
// column pass multiplies together: (0, 2), (4, 6), (1, 3), (5, 7).
struct PairTables {
  int16_t row[4][16];
  int16_t col[4][4][2];
};
constexpr PairTables MakePairTables() {
  PairTables t{};
  for (int p = 0; p < 4; ++p)
    for (int x = 0; x < 8; ++x) {
      t.row[p][2 * x] = static_cast<int16_t>(kIdct.row[2 * p][x]);
      t.row[p][2 * x + 1] = static_cast<int16_t>(kIdct.row[2 * p + 1][x]);
    }
  constexpr int rows[4][2] = {{0, 2}, {4, 6}, {1, 3}, {5, 7}};
  for (int y = 0; y < 4; ++y)
    for (int p = 0; p < 4; ++p) {
      t.col[y][p][0] = static_cast<int16_t>(kIdct.col[rows[p][0]][y]);
      t.col[y][p][1] = static_cast<int16_t>(kIdct.col[rows[p][1]][y]);
    }
  return t;
}
alignas(32) constexpr PairTables kPairs = MakePairTables();

inline __m256i Pair(int16_t a, int16_t b) {
  return _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(a) | static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16));
}

// Interleaves the saturated 16-bit values of two rows of 32-bit samples:
// lane x becomes (a[x], b[x]).
inline __m256i Interleave(__m256i a, __m256i b) {
  const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,  //
                                         0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
  return _mm256_shuffle_epi8(_mm256_packs_epi32(a, b), order);
}

// Rows y and y + 1 as 16-bit values: [row y | row y + 1].
inline __m256i Rows(__m256i a, __m256i b) {
  return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
}

// out[0..7]: the eight output rows as 16-bit pairs [row 0|1], [2|3], [4|5], [6|7].
inline void Idct(int16_t* blk, unsigned mask, __m256i out[4]) {
  __m256i g[8];
  const __m256i k0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairs.row[0]));
  const __m256i k1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairs.row[1]));
  const __m256i k2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairs.row[2]));
  const __m256i k3 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairs.row[3]));
  const __m256i round1 = _mm256_set1_epi32(1 << 12);
  const __m128i zero = _mm_setzero_si128();
  for (int v = 0; v < 8; ++v) {
    if (!(mask >> v & 1)) {
      g[v] = _mm256_setzero_si256();
      continue;
    }
    int16_t* row = blk + 8 * v;
    int32_t w[4];
    std::memcpy(w, row, 16);
    __m256i s = _mm256_madd_epi16(_mm256_set1_epi32(w[0]), k0);
    s = _mm256_add_epi32(s, _mm256_madd_epi16(_mm256_set1_epi32(w[1]), k1));
    s = _mm256_add_epi32(s, _mm256_madd_epi16(_mm256_set1_epi32(w[2]), k2));
    s = _mm256_add_epi32(s, _mm256_madd_epi16(_mm256_set1_epi32(w[3]), k3));
    g[v] = _mm256_srai_epi32(_mm256_add_epi32(s, round1), 13);
    _mm_store_si128(reinterpret_cast<__m128i*>(row), zero);
  }
  const __m256i p02 = Interleave(g[0], g[2]);
  const __m256i p46 = Interleave(g[4], g[6]);
  const __m256i p13 = Interleave(g[1], g[3]);
  const __m256i p57 = Interleave(g[5], g[7]);
  const __m256i round2 = _mm256_set1_epi32(1 << 16);
  __m256i r[8];
  for (int y = 0; y < 4; ++y) {
    const auto& c = kPairs.col[y];
    __m256i e = _mm256_add_epi32(_mm256_madd_epi16(p02, Pair(c[0][0], c[0][1])),
                                 _mm256_madd_epi16(p46, Pair(c[1][0], c[1][1])));
    e = _mm256_add_epi32(e, round2);
    const __m256i o = _mm256_add_epi32(_mm256_madd_epi16(p13, Pair(c[2][0], c[2][1])),
                                       _mm256_madd_epi16(p57, Pair(c[3][0], c[3][1])));
    r[y] = _mm256_srai_epi32(_mm256_add_epi32(e, o), 17);
    r[7 - y] = _mm256_srai_epi32(_mm256_sub_epi32(e, o), 17);
  }
  out[0] = Rows(r[0], r[1]);
  out[1] = Rows(r[2], r[3]);
  out[2] = Rows(r[4], r[5]);
  out[3] = Rows(r[6], r[7]);
}

// Stores two rows of 16-bit samples [row a | row b], clipped to bytes.
inline void StoreRows(uint8_t* a, uint8_t* b, __m256i rows) {
  const __m256i bytes = _mm256_packus_epi16(rows, rows);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(a), _mm256_castsi256_si128(bytes));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(b), _mm256_extracti128_si256(bytes, 1));
}

inline __m256i LoadRows(const uint8_t* a, const uint8_t* b) {
  const __m128i ra = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a));
  const __m128i rb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b));
  return _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(ra, rb));
}

void IdctPut(uint8_t* dst, ptrdiff_t stride, int16_t* blk, unsigned mask) {
  __m256i out[4];
  Idct(blk, mask, out);
  for (int i = 0; i < 4; ++i) StoreRows(dst + 2 * i * stride, dst + (2 * i + 1) * stride, out[i]);
}

void IdctAdd(uint8_t* dst, ptrdiff_t stride, int16_t* blk, unsigned mask) {
  __m256i out[4];
  Idct(blk, mask, out);
  for (int i = 0; i < 4; ++i) {
    uint8_t* a = dst + 2 * i * stride;
    uint8_t* b = a + stride;
    StoreRows(a, b, _mm256_adds_epi16(out[i], LoadRows(a, b)));
  }
}

void DcPut(uint8_t* dst, ptrdiff_t stride, int value) {
  const __m128i c = _mm_set1_epi8(static_cast<char>(Clip8(value)));
  for (int y = 0; y < 8; ++y, dst += stride) _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), c);
}

void DcAdd(uint8_t* dst, ptrdiff_t stride, int value) {
  const int mag = value < 0 ? -value : value;
  const __m128i c = _mm_set1_epi8(static_cast<char>(mag > 255 ? 255 : mag));
  for (int y = 0; y < 8; ++y, dst += stride) {
    const __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), value < 0 ? _mm_subs_epu8(p, c) : _mm_adds_epu8(p, c));
  }
}

// Loads and stores of 16 or 8 bytes.
template <int W>
inline __m128i Load(const uint8_t* p) {
  if constexpr (W == 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  else return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
template <int W>
inline void Store(uint8_t* p, __m128i v) {
  if constexpr (W == 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  else _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

// (a + b + 1 - R) >> 1 per byte.
template <int R>
inline __m128i Average(__m128i a, __m128i b) {
  const __m128i up = _mm_avg_epu8(a, b);
  if constexpr (R == 0) return up;
  else return _mm_sub_epi8(up, _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

template <int W, int R, int Mode>
void Pred(uint8_t* dst, ptrdiff_t ds, const uint8_t* src, ptrdiff_t ss, int h) {
  if constexpr (Mode == 0) {
    for (int y = 0; y < h; ++y, dst += ds, src += ss) Store<W>(dst, Load<W>(src));
  } else if constexpr (Mode == 1) {
    for (int y = 0; y < h; ++y, dst += ds, src += ss) Store<W>(dst, Average<R>(Load<W>(src), Load<W>(src + 1)));
  } else if constexpr (Mode == 2) {
    __m128i above = Load<W>(src);
    for (int y = 0; y < h; ++y, dst += ds, src += ss) {
      const __m128i below = Load<W>(src + ss);
      Store<W>(dst, Average<R>(above, below));
      above = below;
    }
  } else if constexpr (W == 16) {
    const __m256i bias = _mm256_set1_epi16(2 - R);
    auto pair_sum = [](const uint8_t* p) {
      return _mm256_add_epi16(_mm256_cvtepu8_epi16(Load<16>(p)), _mm256_cvtepu8_epi16(Load<16>(p + 1)));
    };
    __m256i above = pair_sum(src);
    for (int y = 0; y < h; ++y, dst += ds, src += ss) {
      const __m256i below = pair_sum(src + ss);
      const __m256i sum = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(above, below), bias), 2);
      const __m256i packed = _mm256_packus_epi16(sum, sum);
      Store<16>(dst, _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08)));
      above = below;
    }
  } else {
    const __m128i bias = _mm_set1_epi16(2 - R);
    auto pair_sum = [](const uint8_t* p) {
      return _mm_add_epi16(_mm_cvtepu8_epi16(Load<8>(p)), _mm_cvtepu8_epi16(Load<8>(p + 1)));
    };
    __m128i above = pair_sum(src);
    for (int y = 0; y < h; ++y, dst += ds, src += ss) {
      const __m128i below = pair_sum(src + ss);
      const __m128i sum = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(above, below), bias), 2);
      Store<8>(dst, _mm_packus_epi16(sum, sum));
      above = below;
    }
  }
}

// Colour conversion of 16 pixels: blue, green and red as 16-bit values.
struct Colours {
  __m256i b, g, r;
};
inline Colours Convert16(const uint8_t* y, const uint8_t* u, const uint8_t* v) {
  const __m128i u8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u));
  const __m128i v8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v));
  const __m256i yy = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)));
  const __m256i uu = _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(u8, u8));
  const __m256i vv = _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(v8, v8));
  const __m256i luma = _mm256_mulhi_epi16(
      _mm256_slli_epi16(_mm256_max_epi16(_mm256_sub_epi16(yy, _mm256_set1_epi16(16)), _mm256_setzero_si256()), 3),
      _mm256_set1_epi16(9576));
  const __m256i cb = _mm256_slli_epi16(_mm256_sub_epi16(uu, _mm256_set1_epi16(128)), 3);
  const __m256i cr = _mm256_slli_epi16(_mm256_sub_epi16(vv, _mm256_set1_epi16(128)), 3);
  Colours c;
  c.r = _mm256_adds_epi16(luma, _mm256_mulhi_epi16(cr, _mm256_set1_epi16(13123)));
  c.g = _mm256_adds_epi16(_mm256_adds_epi16(luma, _mm256_mulhi_epi16(cb, _mm256_set1_epi16(-3218))),
                          _mm256_mulhi_epi16(cr, _mm256_set1_epi16(-6686)));
  c.b = _mm256_adds_epi16(luma, _mm256_mulhi_epi16(cb, _mm256_set1_epi16(16591)));
  return c;
}

void RowBgr24(uint8_t* d, const uint8_t* y, const uint8_t* u, const uint8_t* v, int n) {
  // Per 128-bit lane (8 pixels): bg = B0..7 G0..7, rr = R0..7 R0..7; output
  // byte j is component j % 3 of pixel j / 3.
  const __m256i bg_lo = _mm256_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5,  //
                                         0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5);
  const __m256i r_lo = _mm256_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1,  //
                                        -1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
  const __m256i bg_hi = _mm256_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                         13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i r_hi = _mm256_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                        -1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
  int i = 0;
  for (; i + 16 <= n; i += 16, d += 48) {
    const Colours c = Convert16(y + i, u + i / 2, v + i / 2);
    const __m256i bg = _mm256_packus_epi16(c.b, c.g);
    const __m256i rr = _mm256_packus_epi16(c.r, c.r);
    const __m256i lo = _mm256_or_si256(_mm256_shuffle_epi8(bg, bg_lo), _mm256_shuffle_epi8(rr, r_lo));
    const __m256i hi = _mm256_or_si256(_mm256_shuffle_epi8(bg, bg_hi), _mm256_shuffle_epi8(rr, r_hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(lo));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm256_castsi256_si128(hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 24), _mm256_extracti128_si256(lo, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 40), _mm256_extracti128_si256(hi, 1));
  }
  RowBgr24Scalar(d, y + i, u + i / 2, v + i / 2, n - i);
}

void RowBgra32(uint8_t* d, const uint8_t* y, const uint8_t* u, const uint8_t* v, int n) {
  int i = 0;
  for (; i + 16 <= n; i += 16, d += 64) {
    const Colours c = Convert16(y + i, u + i / 2, v + i / 2);
    const __m256i bg = _mm256_packus_epi16(c.b, c.g);                        // lane: B0..7 G0..7
    const __m256i r0 = _mm256_packus_epi16(c.r, _mm256_setzero_si256());     // lane: R0..7 0..0
    const __m256i bgbg = _mm256_unpacklo_epi8(bg, _mm256_srli_si256(bg, 8));  // B0 G0 B1 G1 ...
    const __m256i r0r0 = _mm256_unpacklo_epi8(r0, _mm256_srli_si256(r0, 8));  // R0 0 R1 0 ...
    const __m256i lo = _mm256_unpacklo_epi16(bgbg, r0r0);                      // pixels 0-3 | 8-11
    const __m256i hi = _mm256_unpackhi_epi16(bgbg, r0r0);                      // pixels 4-7 | 12-15
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  RowBgra32Scalar(d, y + i, u + i / 2, v + i / 2, n - i);
}

void RowRgb555(uint8_t* d, const uint8_t* y, const uint8_t* u, const uint8_t* v, int n) {
  int i = 0;
  const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(255);
  for (; i + 16 <= n; i += 16, d += 32) {
    const Colours c = Convert16(y + i, u + i / 2, v + i / 2);
    const auto five = [&](__m256i x) { return _mm256_srli_epi16(_mm256_min_epi16(_mm256_max_epi16(x, zero), top), 3); };
    const __m256i w = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(five(c.r), 10), _mm256_slli_epi16(five(c.g), 5)),
                                      five(c.b));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), w);
  }
  RowRgb555Scalar(d, y + i, u + i / 2, v + i / 2, n - i);
}

template <bool kYFirst>
void RowPacked(uint8_t* d, const uint8_t* y, const uint8_t* u, const uint8_t* v, int n) {
  int i = 0;
  for (; i + 16 <= n; i += 16, d += 32) {
    const __m128i yy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i));
    const __m128i uv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + i / 2)),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + i / 2)));
    const __m128i a = kYFirst ? _mm_unpacklo_epi8(yy, uv) : _mm_unpacklo_epi8(uv, yy);
    const __m128i b = kYFirst ? _mm_unpackhi_epi8(yy, uv) : _mm_unpackhi_epi8(uv, yy);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), b);
  }
  if (kYFirst) RowYuyvScalar(d, y + i, u + i / 2, v + i / 2, n - i);
  else RowUyvyScalar(d, y + i, u + i / 2, v + i / 2, n - i);
}

constexpr Dsp MakeAvx2() {
  Dsp d{};
  d.name = "avx2";
  d.idct_put = IdctPut;
  d.idct_add = IdctAdd;
  d.dc_put = DcPut;
  d.dc_add = DcAdd;
  d.pred[0][0][0] = Pred<16, 0, 0>;
  d.pred[0][0][1] = Pred<16, 0, 1>;
  d.pred[0][0][2] = Pred<16, 0, 2>;
  d.pred[0][0][3] = Pred<16, 0, 3>;
  d.pred[0][1][0] = Pred<16, 1, 0>;
  d.pred[0][1][1] = Pred<16, 1, 1>;
  d.pred[0][1][2] = Pred<16, 1, 2>;
  d.pred[0][1][3] = Pred<16, 1, 3>;
  d.pred[1][0][0] = Pred<8, 0, 0>;
  d.pred[1][0][1] = Pred<8, 0, 1>;
  d.pred[1][0][2] = Pred<8, 0, 2>;
  d.pred[1][0][3] = Pred<8, 0, 3>;
  d.pred[1][1][0] = Pred<8, 1, 0>;
  d.pred[1][1][1] = Pred<8, 1, 1>;
  d.pred[1][1][2] = Pred<8, 1, 2>;
  d.pred[1][1][3] = Pred<8, 1, 3>;
  d.row_bgra32 = RowBgra32;
  d.row_bgr24 = RowBgr24;
  d.row_rgb555 = RowRgb555;
  d.row_yuyv = RowPacked<true>;
  d.row_uyvy = RowPacked<false>;
  return d;
}

constexpr Dsp kAvx2 = MakeAvx2();

}  // namespace

const Dsp* Avx2Dsp() { return __builtin_cpu_supports("avx2") ? &kAvx2 : nullptr; }

}  // namespace mp4v
