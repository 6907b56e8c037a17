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
  // Sixteen values fill one 256-bit register, so each row[p] starts on a 32-byte boundary as long
  // as the whole table does.
  int16_t row[4][16];
  // Four output rows are enough: B[v][7 - y] equals B[v][y] for even v and its negative for odd v,
  // so Idct derives rows 4-7 from the same products.
  int16_t col[4][4][2];
};
constexpr PairTables MakePairTables() {
  PairTables t{};
  for (int p = 0; p < 4; ++p)
    for (int x = 0; x < 8; ++x) {
      t.row[p][2 * x] = static_cast<int16_t>(kIdct.row[2 * p][x]);
      t.row[p][2 * x + 1] = static_cast<int16_t>(kIdct.row[2 * p + 1][x]);
    }
  // Even rows come first and odd rows last, which lets Idct sum the two halves separately. The
  // order must match p02, p46, p13 and p57 there.
  constexpr int rows[4][2] = {{0, 2}, {4, 6}, {1, 3}, {5, 7}};
  for (int y = 0; y < 4; ++y)
    for (int p = 0; p < 4; ++p) {
      t.col[y][p][0] = static_cast<int16_t>(kIdct.col[rows[p][0]][y]);
      t.col[y][p][1] = static_cast<int16_t>(kIdct.col[rows[p][1]][y]);
    }
  return t;
}
// The alignment is required by the aligned loads in Idct.
alignas(32) constexpr PairTables kPairs = MakePairTables();

inline __m256i Pair(int16_t a, int16_t b) {
  // The 16-bit cast of a stops its sign from spreading into b's half: a = -1, b = 2 gives
  // 0x0002FFFF.
  return _mm256_set1_epi32(
      static_cast<int32_t>(static_cast<uint16_t>(a) | static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16));
}

// Interleaves the saturated 16-bit values of two rows of 32-bit samples:
// lane x becomes (a[x], b[x]).
inline __m256i Interleave(__m256i a, __m256i b) {
  // The pack works per 128-bit lane and yields a0-a3 b0-b3 in the lower one and a4-a7 b4-b7 in the
  // upper one. The shuffle then alternates them within each lane, so no value has to cross over.
  // The pack's saturation is also the sat16 of the row pass.
  const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,  //
                                         0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
  return _mm256_shuffle_epi8(_mm256_packs_epi32(a, b), order);
}

// Rows y and y + 1 as 16-bit values: [row y | row y + 1].
inline __m256i Rows(__m256i a, __m256i b) { return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8); }

// out[0..7]: the eight output rows as 16-bit pairs [row 0|1], [2|3], [4|5], [6|7].
inline void Idct(int16_t* blk, unsigned mask, __m256i out[4]) {
  __m256i g[8];
  const __m256i k0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairs.row[0]));
  const __m256i k1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairs.row[1]));
  const __m256i k2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairs.row[2]));
  const __m256i k3 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairs.row[3]));
  const __m256i round1 = _mm256_set1_epi32(1 << (kIdctRowShift - 1));
  const __m128i zero = _mm_setzero_si128();
  for (int v = 0; v < 8; ++v) {
    // A zero row would give (0 + 2^11) >> 12 = 0 anyway, so skipping it changes nothing. It needs
    // no clearing either, but a nonzero row missing from the mask would be ignored and left in the
    // block.
    if (!(mask >> v & 1)) {
      g[v] = _mm256_setzero_si256();
      continue;
    }
    int16_t* row = blk + 8 * v;
    int32_t w[4];
    // Each 32-bit word now holds two neighbouring coefficients, the even index in its low half, in
    // the same order as the table pairs. Broadcasting word p and multiplying by row[p] gives that
    // pair's share for all eight x at once, and four such shares make the full sum.
    std::memcpy(w, row, 16);
    __m256i s = _mm256_madd_epi16(_mm256_set1_epi32(w[0]), k0);
    s = _mm256_add_epi32(s, _mm256_madd_epi16(_mm256_set1_epi32(w[1]), k1));
    s = _mm256_add_epi32(s, _mm256_madd_epi16(_mm256_set1_epi32(w[2]), k2));
    s = _mm256_add_epi32(s, _mm256_madd_epi16(_mm256_set1_epi32(w[3]), k3));
    // For a lone DC of 100: 100 * 23170 = 2317000, plus 2048, shifted by 12, is 566. The column
    // pass makes it 566 * 5793 = 3278838, plus 131072, shifted by 18, which is 13.
    g[v] = _mm256_srai_epi32(_mm256_add_epi32(s, round1), kIdctRowShift);
    // Cleared once the coefficients are copied out, so the caller gets the block back all zero and
    // can reuse it directly.
    _mm_store_si128(reinterpret_cast<__m128i*>(row), zero);
  }
  const __m256i p02 = Interleave(g[0], g[2]);
  const __m256i p46 = Interleave(g[4], g[6]);
  const __m256i p13 = Interleave(g[1], g[3]);
  const __m256i p57 = Interleave(g[5], g[7]);
  const __m256i round2 = _mm256_set1_epi32(1 << (kIdctColShift - 1));
  __m256i r[8];
  for (int y = 0; y < 4; ++y) {
    const auto& c = kPairs.col[y];
    __m256i e = _mm256_add_epi32(_mm256_madd_epi16(p02, Pair(c[0][0], c[0][1])),
                                 _mm256_madd_epi16(p46, Pair(c[1][0], c[1][1])));
    // Rounding is added to the even half alone, because both e + o and e - o contain that half
    // exactly once.
    e = _mm256_add_epi32(e, round2);
    const __m256i o = _mm256_add_epi32(_mm256_madd_epi16(p13, Pair(c[2][0], c[2][1])),
                                       _mm256_madd_epi16(p57, Pair(c[3][0], c[3][1])));
    r[y] = _mm256_srai_epi32(_mm256_add_epi32(e, o), kIdctColShift);
    // The mirrored row differs only in the sign of the odd half.
    r[7 - y] = _mm256_srai_epi32(_mm256_sub_epi32(e, o), kIdctColShift);
  }
  // Rows repeats the per-lane pack and then reorders the 64-bit quarters as 0, 2, 1, 3, which
  // brings the two halves of each row back together.
  out[0] = Rows(r[0], r[1]);
  out[1] = Rows(r[2], r[3]);
  out[2] = Rows(r[4], r[5]);
  out[3] = Rows(r[6], r[7]);
}

// Stores two rows of 16-bit samples [row a | row b], clipped to bytes.
inline void StoreRows(uint8_t* a, uint8_t* b, __m256i rows) {
  // Packing the register with itself puts each row's eight bytes at the bottom of its own lane,
  // where the two stores pick them up. Unsigned saturation does the clipping to 0-255.
  const __m256i bytes = _mm256_packus_epi16(rows, rows);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(a), _mm256_castsi256_si128(bytes));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(b), _mm256_extracti128_si256(bytes, 1));
}

inline __m256i LoadRows(const uint8_t* a, const uint8_t* b) {
  const __m128i ra = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a));
  const __m128i rb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b));
  // Row a lands in the lower lane and row b in the upper, the same layout as the output of Idct.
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
    // The saturating add keeps a residual near 32767 from wrapping to negative, which would turn a
    // white sample black.
    StoreRows(a, b, _mm256_adds_epi16(out[i], LoadRows(a, b)));
  }
}

void DcPut(uint8_t* dst, ptrdiff_t stride, int value) {
  const __m128i c = _mm_set1_epi8(static_cast<char>(Clip8(value)));
  for (int y = 0; y < 8; ++y, dst += stride) _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), c);
}

void DcAdd(uint8_t* dst, ptrdiff_t stride, int value) {
  // Bytes have no signed saturating step to an unsigned range, so the sign selects between
  // unsigned add and subtract, each of which clips by itself. Capping at 255 loses nothing, as a
  // step that large already reaches 0 or 255; uncapped, -300 would be cut to a byte of 44.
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
  // The 8-byte form touches no memory beyond the block's width and leaves the upper half of the
  // register zero.
  if constexpr (W == 16)
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  else
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
template <int W>
inline void Store(uint8_t* p, __m128i v) {
  if constexpr (W == 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  else
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

// (a + b + 1 - R) >> 1 per byte.
template <int R>
inline __m128i Average(__m128i a, __m128i b) {
  // The instruction rounds up, which is the R = 0 result. For R = 1 the excess is taken off where
  // the sum is odd, that is where the lowest bits differ: 4 and 7 average to 6 and become 5, while
  // 4 and 6 stay at 5.
  const __m128i up = _mm_avg_epu8(a, b);
  if constexpr (R == 0)
    return up;
  else
    return _mm_sub_epi8(up, _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// Mode is the half-sample position of Dsp::pred. Horizontal modes read one column to the right of
// the block and vertical modes one row below it, so src must be readable over W + 1 columns and h
// + 1 rows in mode 3.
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
      // The lower row serves as the upper one of the next step, so each source row is loaded once.
      above = below;
    }
  } else if constexpr (W == 16) {
    // Four samples plus the bias reach at most 1022, so 16 bits are enough. Samples 1, 2, 2, 1 sum
    // to 6 and give 8 >> 2 = 2 with R = 0, but 7 >> 2 = 1 with R = 1.
    const __m256i bias = _mm256_set1_epi16(2 - R);
    auto pair_sum = [](const uint8_t* p) {
      return _mm256_add_epi16(_mm256_cvtepu8_epi16(Load<16>(p)), _mm256_cvtepu8_epi16(Load<16>(p + 1)));
    };
    __m256i above = pair_sum(src);
    for (int y = 0; y < h; ++y, dst += ds, src += ss) {
      const __m256i below = pair_sum(src + ss);
      const __m256i sum = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(above, below), bias), 2);
      const __m256i packed = _mm256_packus_epi16(sum, sum);
      // The pack leaves the wanted bytes in quarters 0 and 2, one per lane; 0x08 moves them side
      // by side.
      Store<16>(dst, _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08)));
      above = below;
    }
  } else {
    // Eight 16-bit sums fit one 128-bit register, so this width needs no lane repair after
    // packing.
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
  // Signed and not yet clipped to 0-255; each row function clips in its own way.
  __m256i b, g, r;
};
inline Colours Convert16(const uint8_t* y, const uint8_t* u, const uint8_t* v) {
  const __m128i u8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u));
  const __m128i v8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v));
  const __m256i yy = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)));
  // Every chroma sample is doubled, u0 u0 u1 u1 and so on, because it serves two neighbouring
  // pixels.
  const __m256i uu = _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(u8, u8));
  const __m256i vv = _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(v8, v8));
  // The high-half multiply matches the >> 16 of YuvToBgr. For y = 235: 219 * 8 = 1752, times 9576
  // is 16777152, whose upper half is 255. Luma below 16 is raised to 0 first.
  const __m256i luma = _mm256_mulhi_epi16(
      _mm256_slli_epi16(_mm256_max_epi16(_mm256_sub_epi16(yy, _mm256_set1_epi16(16)), _mm256_setzero_si256()), 3),
      _mm256_set1_epi16(9576));
  // Centred on 128 and scaled by 8, the chroma lies in -1024..1016. A cr of 228 gives 800, and 800
  // * 13123 >> 16 adds 160 to red.
  const __m256i cb = _mm256_slli_epi16(_mm256_sub_epi16(uu, _mm256_set1_epi16(128)), 3);
  const __m256i cr = _mm256_slli_epi16(_mm256_sub_epi16(vv, _mm256_set1_epi16(128)), 3);
  Colours c;
  c.r = _mm256_adds_epi16(luma, _mm256_mulhi_epi16(cr, _mm256_set1_epi16(13123)));
  // Two saturating steps in the same order as in YuvToBgr, with the cb part first.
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
  // An index of -1 produces a zero byte, so the blue-green and red shuffles leave gaps for each
  // other and can be merged with OR. The 24 bytes of a lane split into 16 and 8: pixel 5 has its
  // blue at byte 15 of the first part, and its green and red open the second.
  const __m256i r_lo = _mm256_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1,  //
                                        -1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
  const __m256i bg_hi = _mm256_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                         13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i r_hi = _mm256_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                        -1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
  int i = 0;
  for (; i + 16 <= n; i += 16, d += 48) {
    const Colours c = Convert16(y + i, u + i / 2, v + i / 2);
    // Unsigned packing clips the colours to 0-255.
    const __m256i bg = _mm256_packus_epi16(c.b, c.g);
    const __m256i rr = _mm256_packus_epi16(c.r, c.r);
    const __m256i lo = _mm256_or_si256(_mm256_shuffle_epi8(bg, bg_lo), _mm256_shuffle_epi8(rr, r_lo));
    const __m256i hi = _mm256_or_si256(_mm256_shuffle_epi8(bg, bg_hi), _mm256_shuffle_epi8(rr, r_hi));
    // Stores of 16, 8, 16 and 8 bytes cover the 48 bytes of 16 pixels exactly, so nothing is
    // written past the last pixel.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(lo));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm256_castsi256_si128(hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 24), _mm256_extracti128_si256(lo, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 40), _mm256_extracti128_si256(hi, 1));
  }
  // The scalar twin finishes the remaining 0 to 14 pixels. Since i is a multiple of 16, i / 2 is
  // the exact chroma position.
  RowBgr24Scalar(d, y + i, u + i / 2, v + i / 2, n - i);
}

void RowBgra32(uint8_t* d, const uint8_t* y, const uint8_t* u, const uint8_t* v, int n) {
  int i = 0;
  for (; i + 16 <= n; i += 16, d += 64) {
    const Colours c = Convert16(y + i, u + i / 2, v + i / 2);
    const __m256i bg = _mm256_packus_epi16(c.b, c.g);                         // lane: B0..7 G0..7
    // The zero half becomes the fourth byte of every pixel.
    const __m256i r0 = _mm256_packus_epi16(c.r, _mm256_setzero_si256());      // lane: R0..7 0..0
    const __m256i bgbg = _mm256_unpacklo_epi8(bg, _mm256_srli_si256(bg, 8));  // B0 G0 B1 G1 ...
    const __m256i r0r0 = _mm256_unpacklo_epi8(r0, _mm256_srli_si256(r0, 8));  // R0 0 R1 0 ...
    const __m256i lo = _mm256_unpacklo_epi16(bgbg, r0r0);                     // pixels 0-3 | 8-11
    const __m256i hi = _mm256_unpackhi_epi16(bgbg, r0r0);                     // pixels 4-7 | 12-15
    // Unpacking worked per lane, so lo and hi each hold two separate runs of four pixels. 0x20
    // joins the lower lanes into pixels 0-7 and 0x31 the upper ones into pixels 8-15.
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
    // Clamping must come before the shift: it is a logical shift, and a negative colour would turn
    // into a large positive one.
    const auto five = [&](__m256i x) { return _mm256_srli_epi16(_mm256_min_epi16(_mm256_max_epi16(x, zero), top), 3); };
    // Red occupies bits 10-14, green 5-9 and blue 0-4, with the top bit zero. Red 255, green 128,
    // blue 0 become 31 << 10 | 16 << 5 = 0x7E00.
    const __m256i w =
        _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(five(c.r), 10), _mm256_slli_epi16(five(c.g), 5)), five(c.b));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), w);
  }
  RowRgb555Scalar(d, y + i, u + i / 2, v + i / 2, n - i);
}

// Only reorders bytes, with no colour arithmetic. Two pixels share four bytes: y0 u0 y1 v0 when
// kYFirst is set, otherwise u0 y0 v0 y1.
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
  if (kYFirst)
    RowYuyvScalar(d, y + i, u + i / 2, v + i / 2, n - i);
  else
    RowUyvyScalar(d, y + i, u + i / 2, v + i / 2, n - i);
}

// The post-filter on eight lines at once, one line per 16-bit lane: s[0..9]
// are the samples s0-s9 across the edge. Lanes in `dc` take the DC-offset
// smoothing, lanes in `def` the default mode; the others keep their samples.
// A sample outside the window stands in for the ones beyond it when it
// differs from the window's end sample by less than `outside`. out[0..7] are
// the new s1-s8.
inline void DeblockLines(const __m128i s[10], __m128i dc, __m128i def, int q, int outside, __m128i out[8]) {
  const auto select = [](__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
  };
  const __m128i lim = _mm_set1_epi16(static_cast<short>(outside));
  // Strict comparison: a difference equal to `outside` already falls back to the end sample.
  const __m128i p0 = select(_mm_cmpgt_epi16(lim, _mm_abs_epi16(_mm_sub_epi16(s[0], s[1]))), s[0], s[1]);
  const __m128i p9 = select(_mm_cmpgt_epi16(lim, _mm_abs_epi16(_mm_sub_epi16(s[9], s[8]))), s[9], s[8]);
  __m128i e[16];
  for (int k = 0; k < 4; ++k) e[k] = p0;
  for (int k = 1; k <= 8; ++k) e[k + 3] = s[k];
  for (int k = 12; k < 16; ++k) e[k] = p9;
  const __m128i eight = _mm_set1_epi16(8);
  for (int n = 1; n <= 8; ++n) {
    const __m128i* w = e + n - 1;
    // The weights are 1 1 2 2 4 2 2 1 1. They add up to 16, so a flat area keeps its value, and
    // the largest sum, 16 * 255 + 8 = 4088, fits 16 bits.
    __m128i sum = _mm_add_epi16(_mm_add_epi16(w[0], w[1]), _mm_add_epi16(w[7], w[8]));
    sum = _mm_add_epi16(sum, _mm_slli_epi16(_mm_add_epi16(_mm_add_epi16(w[2], w[3]), _mm_add_epi16(w[5], w[6])), 1));
    sum = _mm_add_epi16(sum, _mm_slli_epi16(w[4], 2));
    // The window reads the original samples, not earlier outputs. Lanes outside `dc` get s[n]
    // back, which the default mode below then builds on.
    out[n - 1] = select(dc, _mm_srli_epi16(_mm_add_epi16(sum, eight), 4), s[n]);
  }
  // Default mode: a = s4, b = s5.
  const __m128i two = _mm_set1_epi16(2), five = _mm_set1_epi16(5);
  // Computes 2 * (x1 - x4) - 5 * (x2 - x3). Its magnitude stays within 1785, so the later
  // multiplication by 5 still fits 16 bits.
  const auto energy = [&](__m128i x1, __m128i x2, __m128i x3, __m128i x4) {
    return _mm_sub_epi16(_mm_mullo_epi16(_mm_sub_epi16(x1, x4), two), _mm_mullo_epi16(_mm_sub_epi16(x2, x3), five));
  };
  // a0 straddles the edge, while a1 and a2 measure each side by itself. Activity found on both
  // sides lowers the correction, since the smaller of the two is subtracted.
  const __m128i a0 = energy(s[3], s[4], s[5], s[6]);
  const __m128i a1 = energy(s[1], s[2], s[3], s[4]);
  const __m128i a2 = energy(s[5], s[6], s[7], s[8]);
  const __m128i abs_a0 = _mm_abs_epi16(a0);
  const __m128i m = _mm_min_epi16(_mm_abs_epi16(a1), _mm_abs_epi16(a2));
  const __m128i diff = _mm_sub_epi16(s[4], s[5]);
  __m128i d = _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(abs_a0, m), five), _mm_set1_epi16(32)), 6);
  // Limited to half the step across the edge, so the two samples can meet but not cross.
  d = _mm_min_epi16(d, _mm_srli_epi16(_mm_abs_epi16(diff), 1));
  const __m128i zero = _mm_setzero_si128();
  const __m128i same_sign = _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi16(a0, zero), _mm_cmpgt_epi16(diff, zero)),
                                         _mm_and_si128(_mm_cmpgt_epi16(zero, a0), _mm_cmpgt_epi16(zero, diff)));
  // For s1-s4 = 100 and s5-s8 = 110, a0 is 30, a1 and a2 are 0, and diff is -10. Then d = (150 +
  // 32) >> 6 = 2, below the limit of 5. The signs of a0 and diff are opposite, so with q of 4 or
  // more (8q > 30) the samples become 102 and 108.
  __m128i apply = _mm_and_si128(def, _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<short>(8 * q)), abs_a0));
  apply = _mm_andnot_si128(_mm_or_si128(same_sign, _mm_cmpeq_epi16(diff, zero)), apply);
  apply = _mm_and_si128(apply, _mm_cmpgt_epi16(d, zero));
  const __m128i step = _mm_sign_epi16(_mm_and_si128(d, apply), diff);  // toward each other
  // Default mode changes just the two samples next to the edge.
  out[3] = select(def, _mm_sub_epi16(s[4], step), out[3]);
  out[4] = select(def, _mm_add_epi16(s[5], step), out[4]);
}

// Number of lanes (per group of lanes summed by `sum`) whose neighbouring
// samples s[k], s[k+1] (k = 1..7) differ by at most 1, as 16-bit counts.
inline __m128i FlatPairs(const __m128i s[10]) {
  const __m128i two = _mm_set1_epi16(2);
  __m128i count = _mm_setzero_si128();
  // A true comparison is -1 per lane, so subtracting it counts up by one. A lane can reach 7.
  for (int k = 1; k < 8; ++k)
    count = _mm_sub_epi16(count, _mm_cmpgt_epi16(two, _mm_abs_epi16(_mm_sub_epi16(s[k], s[k + 1]))));
  return count;
}

void DeblockHorizontal(uint8_t* line, ptrdiff_t stride, int q) {
  __m128i s[10];
  // line points at s1, so s0 is the row above it and the edge lies between rows 3 and 4 counted
  // from line.
  for (int k = 0; k < 10; ++k)
    s[k] = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + (k - 1) * stride)));
  const __m128i per_lane = FlatPairs(s);
  // Adds up all eight lanes into the lowest one. The eight columns share one decision here: more
  // than 32 of their 56 pairs must be flat.
  __m128i total = _mm_madd_epi16(per_lane, _mm_set1_epi16(1));
  total = _mm_add_epi32(total, _mm_shuffle_epi32(total, 0x4E));
  total = _mm_add_epi32(total, _mm_shuffle_epi32(total, 0xB1));
  const bool smooth = _mm_cvtsi128_si32(total) > 32;
  __m128i dc = _mm_setzero_si128(), def = _mm_set1_epi16(-1);
  if (smooth) {
    const __m128i far =
        _mm_cmpgt_epi16(_mm_abs_epi16(_mm_sub_epi16(s[1], s[8])), _mm_set1_epi16(static_cast<short>(2 * q)));
    // A smooth block with even one column stepping by more than 2q is left as it is; it does not
    // fall back to the default mode.
    if (_mm_movemask_epi8(far)) return;
    dc = def;
    def = _mm_setzero_si128();
  }
  __m128i out[8];
  // Passing q + 1 lets a difference of exactly q still count as close, whereas the vertical filter
  // passes q and excludes it. The two are not interchangeable.
  DeblockLines(s, dc, def, q, q + 1, out);
  for (int k = 0; k < 8; ++k)
    _mm_storel_epi64(reinterpret_cast<__m128i*>(line + k * stride), _mm_packus_epi16(out[k], out[k]));
}

void DeblockVertical8(uint8_t* line, ptrdiff_t stride, int q) {
  // Rows 0-7, samples s0-s9 from line[-1]: transpose to one column per register.
  __m128i r[8];
  // Sixteen bytes are read per row although ten are used, so line - 1 to line + 14 must be
  // readable in all eight rows.
  for (int i = 0; i < 8; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line - 1 + i * stride));
  // Interleaving by bytes, then 16-bit and 32-bit units, gathers equal columns: cols[k] ends up
  // with s[2k] of rows 0-7 in its lower half and s[2k + 1] in its upper half.
  const __m128i t0 = _mm_unpacklo_epi8(r[0], r[1]), t1 = _mm_unpacklo_epi8(r[2], r[3]);
  const __m128i t2 = _mm_unpacklo_epi8(r[4], r[5]), t3 = _mm_unpacklo_epi8(r[6], r[7]);
  const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
  const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
  const __m128i cols[4] = {_mm_unpacklo_epi32(u0, u2), _mm_unpackhi_epi32(u0, u2), _mm_unpacklo_epi32(u1, u3),
                           _mm_unpackhi_epi32(u1, u3)};
  // Samples s8 and s9 sit in bytes 8 and 9, beyond the reach of the low unpacks, so they take a
  // shorter path through the high halves.
  const __m128i h0 = _mm_unpacklo_epi16(_mm_unpackhi_epi8(r[0], r[1]), _mm_unpackhi_epi8(r[2], r[3]));
  const __m128i h1 = _mm_unpacklo_epi16(_mm_unpackhi_epi8(r[4], r[5]), _mm_unpackhi_epi8(r[6], r[7]));
  const __m128i c89 = _mm_unpacklo_epi32(h0, h1);
  const __m128i zero = _mm_setzero_si128();
  __m128i s[10];
  for (int k = 0; k < 4; ++k) {
    s[2 * k] = _mm_unpacklo_epi8(cols[k], zero);
    s[2 * k + 1] = _mm_unpackhi_epi8(cols[k], zero);
  }
  s[8] = _mm_unpacklo_epi8(c89, zero);
  s[9] = _mm_unpackhi_epi8(c89, zero);

  // Each group of four rows decides its mode: at least 12 flat pairs and
  // |s1 - s8| < 2q in its first row for the DC offset, else the default.
  __m128i groups = _mm_madd_epi16(FlatPairs(s), _mm_set1_epi16(1));  // [r0+r1, r2+r3, r4+r5, r6+r7]
  groups = _mm_add_epi32(groups, _mm_shuffle_epi32(groups, 0xB1));   // [A, A, B, B]
  const int count_a = _mm_cvtsi128_si32(groups), count_b = _mm_extract_epi32(groups, 2);
  // The byte mask has two bits per row, so row 0 is tested with bit 0 and row 4, the first of the
  // second group, with bit 8.
  const int close = _mm_movemask_epi8(
      _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<short>(2 * q)), _mm_abs_epi16(_mm_sub_epi16(s[1], s[8]))));
  const bool smooth_a = count_a >= 12, smooth_b = count_b >= 12;
  // A smooth group whose ends are too far apart gets neither mask and keeps its samples, even if
  // the other group is filtered.
  const short dc_a = smooth_a && (close & 1) ? -1 : 0, dc_b = smooth_b && (close & 0x100) ? -1 : 0;
  const short def_a = smooth_a ? 0 : -1, def_b = smooth_b ? 0 : -1;
  if (!dc_a && !dc_b && !def_a && !def_b) return;
  const __m128i dc = _mm_setr_epi16(dc_a, dc_a, dc_a, dc_a, dc_b, dc_b, dc_b, dc_b);
  const __m128i def = _mm_setr_epi16(def_a, def_a, def_a, def_a, def_b, def_b, def_b, def_b);
  __m128i out[8];
  DeblockLines(s, dc, def, q, q, out);

  // Back to rows: column k's bytes, then the same transpose.
  __m128i c[8];
  for (int k = 0; k < 8; ++k) c[k] = _mm_packus_epi16(out[k], out[k]);
  const __m128i v0 = _mm_unpacklo_epi8(c[0], c[1]), v1 = _mm_unpacklo_epi8(c[2], c[3]);
  const __m128i v2 = _mm_unpacklo_epi8(c[4], c[5]), v3 = _mm_unpacklo_epi8(c[6], c[7]);
  const __m128i w0 = _mm_unpacklo_epi16(v0, v1), w1 = _mm_unpackhi_epi16(v0, v1);
  const __m128i w2 = _mm_unpacklo_epi16(v2, v3), w3 = _mm_unpackhi_epi16(v2, v3);
  const __m128i rows[4] = {_mm_unpacklo_epi32(w0, w2), _mm_unpackhi_epi32(w0, w2), _mm_unpacklo_epi32(w1, w3),
                           _mm_unpackhi_epi32(w1, w3)};
  // Each register holds two finished rows of s1-s8. The outer samples s0 and s9 are read but not
  // written.
  for (int k = 0; k < 4; ++k) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(line + 2 * k * stride), rows[k]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(line + (2 * k + 1) * stride), _mm_unpackhi_epi64(rows[k], rows[k]));
  }
}

// The pred indices mirror the template arguments: width (0 for 16, 1 for 8), rounding type,
// half-sample position. An entry left out here would stay a null pointer, because d starts zeroed.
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
  d.deblock_horizontal = DeblockHorizontal;
  d.deblock_vertical8 = DeblockVertical8;
  return d;
}

// Built at compile time, so the table is usable even before dynamic initialisation has run.
constexpr Dsp kAvx2 = MakeAvx2();

}  // namespace

// The table is handed out only after the processor check; on nullptr ChooseKernels falls back to
// the portable set.
const Dsp* Avx2Dsp() {
  __builtin_cpu_init();  // we may run before the library's constructors
  return __builtin_cpu_supports("avx2") ? &kAvx2 : nullptr;
}

}  // namespace mp4v
