// The inner loops: the inverse transform's accuracy (the IEEE 1180
// procedure against a double-precision transform), the tables of
// dequantisation and DC scaling, and the vector kernels held to the portable
// ones sample for sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "dsp.h"
#include "postfilter.h"
#include "scan_tables.h"

namespace mp4v {
namespace {

// cos((2n + 1) k pi / 16) * c(k) / 2: the orthonormal 8-point basis.
struct Basis {
  double b[8][8];  // [k][n]
  Basis() {
    // Row k = 0 is scaled by sqrt(1/8), about 0.354, and the others by 0.5, which makes the rows
    // orthonormal. That is why one table serves both directions: the forward transform sums over n
    // and the inverse sums over k.
    for (int k = 0; k < 8; ++k)
      for (int n = 0; n < 8; ++n) b[k][n] = (k ? 0.5 : std::sqrt(0.125)) * std::cos((2 * n + 1) * k * M_PI / 16);
  }
};
// Built on the first call and shared afterwards, so both transforms work from identical cosines
// and their rounding cannot drift apart.
const Basis& TheBasis() {
  static const Basis basis;
  return basis;
}

// The exact inverse transform in double precision, rows then columns.
void ReferenceIdct(const int16_t in[64], double out[64]) {
  const auto& b = TheBasis().b;
  double rows[8][8];  // [v][x]
  for (int v = 0; v < 8; ++v)
    for (int x = 0; x < 8; ++x) {
      double s = 0;
      // Nothing is rounded between the two passes. A lone DC of 8 gives 8 * 0.354 * 0.354 = 1 at
      // each position.
      for (int u = 0; u < 8; ++u) s += in[v * 8 + u] * b[u][x];
      rows[v][x] = s;
    }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      double s = 0;
      for (int v = 0; v < 8; ++v) s += rows[v][x] * b[v][y];
      out[y * 8 + x] = s;
    }
}

// Projects the samples on the same basis, rows first and then columns, and rounds once at the very
// end.
void ForwardDct(const int pixels[64], int16_t out[64]) {
  const auto& b = TheBasis().b;
  double rows[8][8];  // [y][u]
  for (int y = 0; y < 8; ++y)
    for (int u = 0; u < 8; ++u) {
      double s = 0;
      for (int x = 0; x < 8; ++x) s += pixels[y * 8 + x] * b[u][x];
      rows[y][u] = s;
    }
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) {
      double s = 0;
      for (int y = 0; y < 8; ++y) s += rows[y][u] * b[v][y];
      // The clamp keeps coefficients in the 12-bit range the inverse is tested on. A flat block of
      // 300 has a DC of 300 * 8 = 2400, which is stored as 2047.
      out[v * 8 + u] = static_cast<int16_t>(std::clamp(std::round(s), -2048.0, 2047.0));
    }
}

// Bit r is set when row r holds a nonzero coefficient, the form the inverse transforms take as a
// hint. A single coefficient at index 17 lies in row 2 and gives mask 4.
unsigned RowMask(const int16_t blk[64]) {
  unsigned m = 0;
  for (int i = 0; i < 64; ++i)
    if (blk[i]) m |= 1u << (i / 8);
  return m;
}

// low is a magnitude, negated where the samples are drawn. A sign of -1 flips each sample
// afterwards, so {256, 255, -1} covers -255..256.
struct Range {
  int low, high, sign;
};

// IEEE 1180: 10,000 blocks of random samples in [-low, high], transformed
// forward exactly and rounded; our inverse against the exact one, both
// rounded and clipped to -256..255.
TEST(Mp4vDecoderDsp, InverseTransformMeetsIeee1180) {
  const Range ranges[] = {{256, 255, 1}, {5, 5, 1}, {300, 300, 1}, {256, 255, -1}, {5, 5, -1}, {300, 300, -1}};
  for (const Range& r : ranges) {
    SCOPED_TRACE(testing::Message() << "range -" << r.low << ".." << r.high << " sign " << r.sign);
    // Seeding afresh for each range makes a run with sign -1 use the exact negatives of the
    // samples in its sign 1 partner, so a bias towards one sign shows up.
    std::mt19937 rng(1180);
    std::uniform_int_distribution<int> sample(-r.low, r.high);
    // Both sums are kept per position over the whole run, since an error that is tiny on average
    // may still gather in one corner of the block.
    double err[64] = {}, sq[64] = {};
    int peak = 0;
    constexpr int kBlocks = 10000;
    for (int b = 0; b < kBlocks; ++b) {
      int pixels[64];
      for (int& p : pixels) p = sample(rng) * r.sign;
      alignas(32) int16_t coef[64];
      ForwardDct(pixels, coef);
      double exact[64];
      ReferenceIdct(coef, exact);
      int ours[8][8];
      IdctPortable(coef, RowMask(coef), ours);
      for (int i = 0; i < 64; ++i) {
        // Rounding and clipping come before the comparison, so e is a whole number and differences
        // beyond the clip range do not count.
        const int want = static_cast<int>(std::clamp(std::round(exact[i]), -256.0, 255.0));
        const int got = std::clamp(ours[i / 8][i % 8], -256, 255);
        const int e = got - want;
        peak = std::max(peak, std::abs(e));
        err[i] += e;
        sq[i] += e * e;
      }
    }
    double omse = 0, ome = 0;
    for (int i = 0; i < 64; ++i) {
      // Over 10,000 blocks this allows a summed squared error of 600 at one position, and the next
      // check a net error of 150 either way.
      EXPECT_LE(sq[i] / kBlocks, 0.06) << "position " << i;
      EXPECT_LE(std::fabs(err[i] / kBlocks), 0.015) << "position " << i;
      omse += sq[i];
      ome += err[i];
    }
    EXPECT_LE(peak, 1);
    // The overall limits are tighter than those per position: 0.02 over 640,000 samples is a
    // summed squared error of 12,800, and 0.0015 is a net error of 960.
    EXPECT_LE(omse / (64.0 * kBlocks), 0.02);
    EXPECT_LE(std::fabs(ome / (64.0 * kBlocks)), 0.0015);
    std::printf("range -%d..%d sign %d: peak %d, overall mean square error %.4f, mean error %.5f\n", r.low, r.high,
                r.sign, peak, omse / (64.0 * kBlocks), ome / (64.0 * kBlocks));
  }
  // The mask claims eight busy rows for an empty block. A mask that claims too much must not
  // change the result, which stays zero.
  alignas(32) int16_t zero[64] = {};
  int out[8][8];
  IdctPortable(zero, 0xFF, out);
  for (auto& row : out)
    for (int v : row) EXPECT_EQ(v, 0);
}

TEST(Mp4vDecoderDsp, DcOnlyValueMatchesTheFullTransform) {
  // The step of 7 divides the span of 4095 exactly, 585 times, so the loop hits both -2048 and
  // 2047.
  for (int d = -2048; d <= 2047; d += 7) {
    alignas(32) int16_t blk[64] = {};
    blk[0] = static_cast<int16_t>(d);
    int out[8][8];
    IdctPortable(blk, 1, out);
    for (auto& row : out)
      for (int v : row) ASSERT_EQ(v, IdctDcValue(d)) << d;
  }
}

TEST(Mp4vDecoderDsp, DequantisationAndDcScaler) {
  struct Q {
    int level, q, want;
  };
  // The magnitude is q * (2 * |level| + 1), less 1 when q is even, and the sign goes on last: -3
  // at 4 gives -(4 * 7 - 1) = -27. The two cases with level 2000 check the clip to -2048..2047.
  const Q cases[] = {
      {0, 5, 0}, {1, 5, 15}, {-2, 5, -25}, {1, 4, 11},       {-3, 4, -27},
      {1, 1, 3}, {1, 2, 5},  {2, 31, 155}, {2000, 31, 2047}, {-2000, 31, -2048},
  };
  for (const Q& c : cases) EXPECT_EQ(Dequantise(c.level, c.q), c.want) << c.level << " at " << c.q;
  // Indexed by quantiser, with entry 0 a filler that the loop skips. Luma is 8 up to 4, 2q up to
  // 8, q + 8 up to 24 and 2q - 16 beyond, so 25 gives 34.
  const int luma[32] = {0,  8,  8,  8,  8,  10, 12, 14, 16, 17, 18, 19, 20, 21, 22, 23,
                        24, 25, 26, 27, 28, 29, 30, 31, 32, 34, 36, 38, 40, 42, 44, 46};
  // Chroma is 8 up to 4, (q + 13) / 2 rounded down up to 24 and q - 6 beyond, so 6 gives 9 and 25
  // gives 19.
  const int chroma[32] = {0,  8,  8,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14,
                          14, 15, 15, 16, 16, 17, 17, 18, 18, 19, 20, 21, 22, 23, 24, 25};
  for (int q = 1; q < 32; ++q) {
    EXPECT_EQ(DcScaler(q, true), luma[q]) << q;
    EXPECT_EQ(DcScaler(q, false), chroma[q]) << q;
  }
}

// The vector kernels against the portable ones.
class Mp4vDecoderKernels : public testing::Test {
 protected:
  // Skipping here keeps the test body from running, so the tests may dereference fast_ without a
  // check.
  void SetUp() override {
    fast_ = Avx2Dsp();
    if (!fast_) GTEST_SKIP() << "no AVX2 on this processor";
  }
  const Dsp& slow_ = PortableDsp();
  const Dsp* fast_ = nullptr;
  // gtest builds a new fixture for each test, so each starts from this seed and its data does not
  // depend on which tests ran before.
  std::mt19937 rng_{42};
};

TEST_F(Mp4vDecoderKernels, InverseTransformPutAndAdd) {
  std::uniform_int_distribution<int> small(-60, 60), big(-2048, 2047), pick(0, 63), count(1, 20);
  for (int trial = 0; trial < 20000; ++trial) {
    alignas(32) int16_t a[64] = {}, b[64];
    const bool extreme = trial % 10 == 0;
    // Positions may repeat, in which case the later value replaces the earlier, so a block holds
    // at most 20 coefficients here. One trial in ten uses the full range to provoke saturation.
    for (int n = count(rng_); n > 0; --n) a[pick(rng_)] = static_cast<int16_t>(extreme ? big(rng_) : small(rng_));
    if (trial % 3 == 0) a[0] = static_cast<int16_t>(big(rng_));
    std::memcpy(b, a, sizeof a);
    // The mask has to be taken before either kernel runs, because they clear the block they are
    // given; the second copy exists for the same reason.
    const unsigned mask = RowMask(a);
    // The stride is twice the block width, so the comparison also covers eight columns to the
    // right that neither kernel should touch.
    uint8_t pa[8 * 16], pb[8 * 16];
    for (int i = 0; i < 8 * 16; ++i) pa[i] = pb[i] = static_cast<uint8_t>(rng_());
    if (trial & 1) {
      slow_.idct_add(pa, 16, a, mask);
      fast_->idct_add(pb, 16, b, mask);
    } else {
      slow_.idct_put(pa, 16, a, mask);
      fast_->idct_put(pb, 16, b, mask);
    }
    ASSERT_EQ(std::memcmp(pa, pb, sizeof pa), 0) << "trial " << trial;
    for (int i = 0; i < 64; ++i) ASSERT_EQ(b[i], 0) << "the block is left zero";
  }
  // The outer values do not fit in 16 bits: 40000 cut to int16_t would become -25536 and darken
  // the block instead of saturating it.
  for (int v : {-40000, -300, -1, 0, 1, 77, 300, 40000}) {
    uint8_t pa[8 * 8], pb[8 * 8];
    for (int i = 0; i < 64; ++i) pa[i] = pb[i] = static_cast<uint8_t>(i * 4);
    slow_.dc_add(pa, 8, v);
    fast_->dc_add(pb, 8, v);
    EXPECT_EQ(std::memcmp(pa, pb, 64), 0) << v;
    slow_.dc_put(pa, 8, v);
    fast_->dc_put(pb, 8, v);
    EXPECT_EQ(std::memcmp(pa, pb, 64), 0) << v;
  }
}

TEST_F(Mp4vDecoderKernels, Prediction) {
  std::vector<uint8_t> src(40 * 40);
  for (auto& v : src) v = static_cast<uint8_t>(rng_());
  for (int size = 0; size < 2; ++size)
    for (int rnd = 0; rnd < 2; ++rnd)
      for (int mode = 0; mode < 4; ++mode) {
        const int w = size ? 8 : 16;
        uint8_t a[16 * 24], b[16 * 24];
        std::memset(a, 7, sizeof a);
        std::memset(b, 7, sizeof b);
        // The source starts at row 1, column 1 of the 40 x 40 area, which leaves room for
        // interpolation to read beyond the block. Destination columns from w to 23 keep the fill
        // value 7 unless a kernel overruns.
        slow_.pred[size][rnd][mode](a, 24, src.data() + 41, 40, w);
        fast_->pred[size][rnd][mode](b, 24, src.data() + 41, 40, w);
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << "width " << w << " rounding " << rnd << " mode " << mode;
      }
}

TEST_F(Mp4vDecoderKernels, ColourRows) {
  std::vector<uint8_t> y(722), u(361), v(361);
  for (auto& s : y) s = static_cast<uint8_t>(rng_());
  for (auto& s : u) s = static_cast<uint8_t>(rng_());
  for (auto& s : v) s = static_cast<uint8_t>(rng_());
  // Puts the extremes of luma and chroma in the first pixels, where the RGB conversions have to
  // clamp.
  y[0] = 0, y[1] = 255, u[0] = 0, v[0] = 255;
  using Row = void (*)(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int);
  // Each entry is a pointer to a member that is itself a function pointer, so one loop can pick
  // the same row function from both tables.
  const std::pair<Row Dsp::*, int> rows[] = {
      {&Dsp::row_bgra32, 4}, {&Dsp::row_bgr24, 3}, {&Dsp::row_rgb555, 2}, {&Dsp::row_yuyv, 2}, {&Dsp::row_uyvy, 2}};
  for (const auto& [row, bpp] : rows) {
    // The widths fall below, on and just past multiples of 16, so the leftover pixels after the
    // vector loop are tested too.
    for (int n : {2, 8, 14, 16, 18, 30, 32, 176, 200, 720}) {
      std::vector<uint8_t> a(static_cast<size_t>(n * bpp + 8), 0xAA), b = a;
      (slow_.*row)(a.data(), y.data(), u.data(), v.data(), n);
      (fast_->*row)(b.data(), y.data(), u.data(), v.data(), n);
      EXPECT_EQ(a, b) << bpp << " bytes per pixel, " << n << " pixels";
      // Equality alone would pass if both versions wrote the same bytes beyond the row, so the
      // guard bytes are checked as well.
      for (int i = n * bpp; i < n * bpp + 8; ++i) EXPECT_EQ(b[i], 0xAA) << "nothing past the row";
    }
  }
}

// Random edges, and edges made flat enough for the DC-offset mode.
TEST_F(Mp4vDecoderKernels, Deblocking) {
  std::uniform_int_distribution<int> q_of(1, 31), base(0, 255), jitter(-2, 2), noise(0, 255);
  for (int trial = 0; trial < 20000; ++trial) {
    uint8_t a[12 * 16], b[12 * 16];
    // Kind 0 is noise, kind 1 a level with jitter of 2 either way, and kind 2 adds a step of 3
    // from column 8. Since 2 and 3 share no factor, both filters meet each kind within six trials.
    const int kind = trial % 3, level = base(rng_);
    for (int i = 0; i < 12 * 16; ++i) {
      int v = kind == 0 ? noise(rng_) : level + jitter(rng_) + (kind == 2 && (i % 16) >= 8 ? 3 : 0);
      a[i] = b[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
    const int q = q_of(rng_);
    if (trial & 1) {
      slow_.deblock_horizontal(a + 2 * 16 + 4, 16, q);
      fast_->deblock_horizontal(b + 2 * 16 + 4, 16, q);
    } else {
      slow_.deblock_vertical8(a + 2 * 16 + 4, 16, q);
      fast_->deblock_vertical8(b + 2 * 16 + 4, 16, q);
    }
    ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << "trial " << trial << " q " << q;
  }
}

}  // namespace
}  // namespace mp4v
