// The resampler's weights and passes and the colour conversions.
#include <gtest/gtest.h>
#include <cstdint>
#include <numeric>
#include <random>
#include "pixel_kernels.h"
#include "writer_test_util.h"

namespace {

using vortane::MakeWeights;

// In each row the weights add up to 16384. Position 10 of 176 -> 352 has its centre at 10.5 / 2 -
// 0.5 = 4.75, so its four taps start at 3 and the largest weight, 14400, falls on source sample 5.
// Position 10 of 352 -> 176 is centred at 20.5, and samples 20 and 21 share the top weight of
// 7200.
TEST(PixelKernels, WeightTablesOfTheKnownPositions) {
  struct Case {
    int src, dst, taps, position, first;
    std::vector<int> weights;
  } cases[] = {
      {176, 352, 4, 0, 0, {18618, -2234, 0, 0}},
      {176, 352, 4, 10, 3, {-575, 4287, 14400, -1728}},
      {352, 176, 8, 10, 17, {-287, -864, 2143, 7200, 7200, 2144, -864, -288}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.src << " -> " << c.dst << " position " << c.position);
    auto t = MakeWeights(c.src, c.dst);
    ASSERT_EQ(t.taps, c.taps);
    EXPECT_EQ(t.first[static_cast<size_t>(c.position)], c.first);
    // The weights lie position after position, taps values each: position 10 with 8 taps is
    // entries 80 to 87.
    std::vector<int> w(t.weights.begin() + c.position * t.taps, t.weights.begin() + (c.position + 1) * t.taps);
    EXPECT_EQ(w, c.weights);
  }
}

TEST(PixelKernels, EveryPositionsWeightsAddUpAndStayInside) {
  // The pairs cover enlarging, mild and strong reduction (720 to 16 is 45 to 1) and an odd source
  // width, where rounding and the clamping at the edges are hardest.
  for (auto [src, dst] : {std::pair{176, 352}, {352, 176}, {640, 320}, {640, 176}, {320, 240}, {37, 16}, {720, 16}}) {
    SCOPED_TRACE(::testing::Message() << src << " -> " << dst);
    auto t = MakeWeights(src, dst);
    for (int i = 0; i < dst; ++i) {
      int sum = 0;
      for (int k = 0; k < t.taps; ++k) sum += t.weights[static_cast<size_t>(i * t.taps + k)];
      // The sum must be exact, not close: it is the fixed-point 1.0, and one unit more or less
      // would shift the level of a flat area.
      ASSERT_EQ(sum, 16384) << i;
      ASSERT_GE(t.first[static_cast<size_t>(i)], 0);
      // A position uses taps samples in a row from first, so this bound together with the one
      // above keeps the reads within the source. At 352 -> 176 position 10 ends at 17 + 8 = 25.
      ASSERT_LE(t.first[static_cast<size_t>(i)] + t.taps, src) << i;
    }
  }
}

TEST(PixelKernels, EqualSizesNeedNoTablesAndGiveTheSourceBack) {
  vortane::Resampler r;
  r.SetUp(vortane::Resampler::Format::Rgb24, 176, 144, 176, 144);
  EXPECT_FALSE(r.horizontal());
  EXPECT_FALSE(r.vertical());
  std::vector<BYTE> src(528 * 144, 9);
  int stride = 0;
  // With nothing to scale, the result is the source pointer itself, so the caller must keep the
  // source alive as long as it uses the result.
  EXPECT_EQ(r.ScaleRgb24(src.data(), 528, &stride), src.data());
  EXPECT_EQ(stride, 528);
  // The same object is set up again, with another format and a new height alone: each direction is
  // decided by itself, and nothing of the first set-up may linger.
  r.SetUp(vortane::Resampler::Format::Yuy2, 176, 144, 176, 100);
  EXPECT_FALSE(r.horizontal());
  EXPECT_TRUE(r.vertical());
}

// A flat picture stays flat through both passes, every byte written (rows
// whose length is not a multiple of 4 included), and the source is neither
// written nor read past its end.
TEST(PixelKernels, FlatPicturesStayFlatAndTheSourceIsOnlyRead) {
  struct Case {
    vortane::Resampler::Format f;
    int sw, sh, dw, dh;
  } cases[] = {
      {vortane::Resampler::Format::Rgb24, 350, 250, 174, 142},  // rows of 522 bytes out
      {vortane::Resampler::Format::Rgb24, 642, 480, 320, 240},
      {vortane::Resampler::Format::Yuy2, 322, 240, 178, 144},
      {vortane::Resampler::Format::Yuy2, 640, 360, 320, 240},
  };
  for (const Case& c : cases) {
    const bool rgb = c.f == vortane::Resampler::Format::Rgb24;
    SCOPED_TRACE(::testing::Message() << (rgb ? "RGB " : "YUY2 ") << c.sw << "x" << c.sh);
    // RGB rows are padded to whole 4-byte words: 350 pixels are 1050 bytes in a stride of 1052.
    // YUY2 takes two bytes a pixel and has no padding here.
    const int stride = rgb ? ((c.sw * 3 + 3) & ~3) : c.sw * 2;
    wtest::GuardedBuffer src(static_cast<size_t>(stride) * static_cast<size_t>(c.sh));
    const int used = rgb ? c.sw * 3 : c.sw * 2;
    for (int y = 0; y < c.sh; ++y) {
      BYTE* row = src.data() + static_cast<size_t>(y) * static_cast<size_t>(stride);
      // Each channel has its own level (40, 110, 180 for RGB; 200 luma and 90 chroma for YUY2), so
      // a tap that mixes channels shows. The padding holds 0xEE, which would disturb the flat
      // result if it were taken for a pixel.
      for (int x = 0; x < stride; ++x)
        row[x] = x >= used ? 0xEE : rgb ? static_cast<BYTE>(40 + x % 3 * 70) : (x % 2 ? 90 : 200);
    }
    // This has to come after the fill; from here on a write to the source is an error.
    src.ReadOnly();
    vortane::Resampler r;
    r.SetUp(c.f, c.sw, c.sh, c.dw, c.dh);
    int out_stride = 0;
    const BYTE* out = rgb ? r.ScaleRgb24(src.data(), stride, &out_stride) : r.ScaleYuy2(src.data());
    const int row = rgb ? c.dw * 3 : c.dw * 2;
    for (int y = 0; y < c.dh; ++y) {
      for (int x = 0; x < row; ++x) {
        const BYTE want = rgb ? static_cast<BYTE>(40 + x % 3 * 70) : (x % 2 ? 90 : 200);
        // The output rows are indexed without padding: row y of the 174-pixel picture starts at
        // byte 522 * y.
        ASSERT_EQ(out[y * row + x], want) << "row " << y << " byte " << x;
      }
    }
  }
}

// The output is the luma plane, then U, then V. The chroma 1, 3 and 2, 4 comes from row 0, while
// the 5 to 8 of row 1 is dropped rather than averaged in.
TEST(PixelKernels, Yuy2ToI420TakesTheChromaOfEvenRows) {
  const int w = 4, h = 2;
  const BYTE src[] = {10, 1, 11, 2, 12, 3, 13, 4,  // row 0: Y0 U Y1 V
                      20, 5, 21, 6, 22, 7, 23, 8};
  std::vector<BYTE> dst(w * h * 3 / 2);
  // The return value is the size of the I420 picture in bytes: 4 * 2 * 3 / 2 = 12.
  EXPECT_EQ(vortane::Yuy2ToI420(dst.data(), src, w, h), 12);
  EXPECT_EQ(dst, (std::vector<BYTE>{10, 11, 12, 13, 20, 21, 22, 23, 1, 3, 2, 4}));
}

TEST(PixelKernels, RgbToI420ReadsBottomUpRows) {
  // Two rows of two pixels: the first source row is the picture's last.
  // Bottom row: red, red; top row: blue, blue (bytes blue, green, red).
  // Rows of 6 bytes padded to 8.
  const BYTE src[] = {0, 0, 255, 0, 0, 255, 0xEE, 0xEE,  //
                      255, 0, 0, 255, 0, 0, 0xEE, 0xEE};
  std::vector<BYTE> dst(6);
  ASSERT_EQ(vortane::RgbToI420(src, 8, dst.data(), 2, 2, 24), 0);
  // The luma weights of blue and red are about 0.114 and 0.299, which gives 29 and 76 for a full
  // 255. Blue comes first although it is the second source row, which proves the turn.
  EXPECT_EQ(dst[0], 29);  // top row: blue
  EXPECT_EQ(dst[1], 29);
  EXPECT_EQ(dst[2], 76);  // bottom row: red
  EXPECT_EQ(dst[3], 76);
  // Chroma of the block: the mean of blue (255, 107) and red (85, 255).
  EXPECT_EQ(dst[4], (255 + 255 + 85 + 85) >> 2);
  // The sum is 724, and shifted right by 2 it gives 181.
  EXPECT_EQ(dst[5], (107 + 107 + 255 + 255) >> 2);
  // Odd widths and heights are refused with 1, as the chroma planes hold one value per 2 x 2
  // block. The refusal must come before any pixel is touched, because dst has room for just 6
  // bytes.
  EXPECT_EQ(vortane::RgbToI420(src, 8, dst.data(), 175, 2, 24), 1);
  EXPECT_EQ(vortane::RgbToI420(src, 8, dst.data(), 2, 3, 24), 1);
}

// The AVX2 row kernels, where the processor has them, give the bytes of the
// portable ones on random pictures.
TEST(PixelKernels, EveryKernelSetGivesTheSameBytes) {
  const vortane::RowKernels* wide = vortane::Avx2RowKernels();
  if (!wide) GTEST_SKIP() << "no AVX2 on this processor";
  const vortane::RowKernels& portable = vortane::PortableRowKernels();
  // The fixed seed gives the same pictures in each run, so a difference can be reproduced.
  std::mt19937 rng(11);
  auto noise = [&](size_t n) {
    std::vector<BYTE> v(n);
    for (auto& b : v) b = static_cast<BYTE>(rng());
    return v;
  };
  struct Case {
    vortane::Resampler::Format f;
    int sw, sh, dw, dh;
  } cases[] = {
      {vortane::Resampler::Format::Rgb24, 640, 480, 320, 240}, {vortane::Resampler::Format::Rgb24, 350, 250, 174, 142},
      {vortane::Resampler::Format::Rgb24, 176, 144, 352, 288}, {vortane::Resampler::Format::Yuy2, 640, 480, 176, 144},
      {vortane::Resampler::Format::Yuy2, 322, 240, 178, 144},  {vortane::Resampler::Format::Yuy2, 720, 96, 16, 16},
  };
  for (const Case& c : cases) {
    const bool rgb = c.f == vortane::Resampler::Format::Rgb24;
    SCOPED_TRACE(::testing::Message() << (rgb ? "RGB " : "YUY2 ") << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
    const int stride = rgb ? (c.sw * 3 + 3) & ~3 : c.sw * 2;
    auto src = noise(static_cast<size_t>(stride * c.sh));
    std::vector<BYTE> results[2];
    for (int k = 0; k < 2; ++k) {
      vortane::Resampler r;
      r.SetKernels(k ? *wide : portable);
      r.SetUp(c.f, c.sw, c.sh, c.dw, c.dh);
      int out_stride = 0;
      const BYTE* out = rgb ? r.ScaleRgb24(src.data(), stride, &out_stride) : r.ScaleYuy2(src.data());
      // The bytes are copied out here because out may point into r, which is gone at the end of
      // this pass.
      results[k].assign(out, out + static_cast<size_t>(c.dw * c.dh * (rgb ? 3 : 2)));
    }
    EXPECT_EQ(results[0], results[1]);
  }
  for (int bits : {24, 32}) {
    SCOPED_TRACE(bits);
    // A width of 322 leaves 2 pixels over after whole groups of 32, so the ends of rows are
    // compared too. At 24 bits the 966 bytes of a row are padded to 968.
    const int w = 322, h = 240, stride = (w * bits / 8 + 3) & ~3;
    auto src = noise(static_cast<size_t>(stride * h));
    std::vector<BYTE> a(w * h * 3 / 2), b(a.size());
    ASSERT_EQ(vortane::RgbToI420(src.data(), stride, a.data(), w, h, bits, portable), 0);
    ASSERT_EQ(vortane::RgbToI420(src.data(), stride, b.data(), w, h, bits, *wide), 0);
    EXPECT_EQ(a, b);
  }
  auto yuv = noise(322 * 3 / 2);
  std::vector<int32_t> chroma(2 * 322 + 2);
  std::vector<BYTE> a(322 * 3), b(322 * 3);
  portable.yuv_row(yuv.data(), yuv.data() + 322, yuv.data() + 322 + 161, 322, chroma.data(), chroma.data() + 323, a.data());
  wide->yuv_row(yuv.data(), yuv.data() + 322, yuv.data() + 322 + 161, 322, chroma.data(), chroma.data() + 323, b.data());
  EXPECT_EQ(a, b);
}

TEST(PixelKernels, AlignedBlocks) {
  for (size_t align : {0u, 3u, 4u, 16u, 100u, 128u}) {
    void* p = vortane::AlignedAlloc(1000, align);
    ASSERT_NE(p, nullptr);
    // The alignment asked for is rounded up to a power of two of at least 4: 0 and 3 give 4, and
    // 100 gives 128.
    size_t want = 4;
    while (want < align) want <<= 1;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % want, 0u) << align;
    // The full 1000 bytes must be usable, whatever the allocation sets aside for the alignment.
    std::memset(p, 1, 1000);
    vortane::AlignedFree(p);
  }
  // Freeing null must be accepted and do nothing.
  vortane::AlignedFree(nullptr);
#if defined(__x86_64__)
  EXPECT_TRUE(vortane::ProcessorHasFastKernels());
#endif
}

}  // namespace
