/*
 * Checks the resampler from its parts up to whole pictures: filter values, byte rounding and
 * contributor lists first, then complete stretches. The stretches are held to three standards: the
 * unchanged source at equal size, the scalar reference byte for byte, and Pillow's output within a
 * noise limit. StretchResample takes the target size from the destination bitmap and may convert
 * the source in place, so expectations that depend on the source are taken before the call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "picture_fixtures.h"
#include "resample.h"
#include "resample_reference.h"

namespace {

using namespace pqzimg;

TEST(Filters, TableAndValuesAtTheEdges) {
  const char* names[] = {"Box", "Triangle", "Hermite", "Bell", "B-Spline", "Lanczos3", "Mitchell"};
  // These values are exact in binary floating point, so the table can be compared with plain
  // equality.
  const float supports[] = {0.5f, 1.0f, 1.0f, 1.5f, 2.0f, 3.0f, 2.0f};
  for (int i = 0; i < 7; ++i) {
    EXPECT_STREQ(ResampleFilterTable[i].name, names[i]);
    EXPECT_EQ(ResampleFilterTable[i].support, supports[i]);
  }
  // The box is half open: -0.5 gives 0 and 0.5 gives 1, so a sample halfway between two pixels is
  // not counted twice. The triangle is 1 - |x|, hence 0.75 at -0.25.
  struct Case {
    FilterFunction f;
    float x, expected;
  } cases[] = {
      {BoxFilter, -0.5f, 0.0f},      {BoxFilter, 0.5f, 1.0f},           {BoxFilter, 0.0f, 1.0f},
      {BoxFilter, 0.51f, 0.0f},      {TriangleFilter, -0.25f, 0.75f},   {TriangleFilter, 1.0f, 0.0f},
      {HermiteFilter, 0.0f, 1.0f},   {HermiteFilter, 0.5f, 0.5f},       {HermiteFilter, 1.0f, 0.0f},
      {BellFilter, 0.0f, 0.75f},     {BellFilter, 1.0f, 0.125f},        {BellFilter, -1.5f, 0.0f},
      {BSplineFilter, 0.0f, 2.0f / 3}, {BSplineFilter, 1.0f, 1.0f / 6}, {BSplineFilter, 2.0f, 0.0f},
      {SinC, 0.0f, 1.0f},            {SinC, 0.5f, static_cast<float>(2 / M_PI)},
      {Lanczos3Filter, 0.0f, 1.0f},  {Lanczos3Filter, 3.0f, 0.0f},      {Lanczos3Filter, -4.0f, 0.0f},
      {MitchellFilter, 0.0f, 16.0f / 18}, {MitchellFilter, 1.0f, 1.0f / 18}, {MitchellFilter, 2.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x));
    EXPECT_NEAR(c.f(c.x), c.expected, 1e-6);
  }
  // Lanczos3 vanishes at the other integers up to single-precision error.
  for (int k = 1; k < 3; ++k) EXPECT_NEAR(Lanczos3Filter(static_cast<float>(k)), 0.0f, 1e-7);
}

TEST(Filters, SumsRoundToBytesTiesToEven) {
  // Halves go to the even neighbour, so 126.5 gives 126 but 127.5 gives 128. Sums outside the byte
  // range are clamped, not wrapped: 300 gives 255 and -0.3 gives 0.
  struct Case {
    float sum;
    int byte;
  } cases[] = {{255.6f, 255}, {-0.3f, 0}, {127.5f, 128}, {126.5f, 126}, {0.5f, 0}, {1.5f, 2}, {254.5f, 254}, {300.0f, 255}};
  for (const Case& c : cases) EXPECT_EQ(RoundToByte(c.sum), c.byte) << c.sum;
}

TEST(Contributors, MirroredThenClampedIntoTheRow) {
  // Same size: column 0 reaches -2 and -1, column 9 reaches 10 and 11.
  const auto lists = BuildContributors(10, 10, Lanczos3Filter, 3.0f);
  // Keeps order and duplicates, since a mirrored pixel is listed again with its own weight. At
  // column 0 the positions -2, -1, 0, 1, 2 read 2, 1, 0, 1, 2; the positions at distance 3 have
  // zero weight and drop out.
  auto pixels = [](const ContributorList& l) {
    std::vector<int> p;
    for (const Contributor& c : l) p.push_back(c.pixel);
    return p;
  };
  EXPECT_EQ(pixels(lists[0]), (std::vector<int>{2, 1, 0, 1, 2}));
  EXPECT_EQ(pixels(lists[9]), (std::vector<int>{7, 8, 9, 9, 8}));
  // A one-pixel source: every contributor, -3 included, reads pixel 0.
  for (const ContributorList& l : BuildContributors(4, 1, Lanczos3Filter, 3.0f))
    for (const Contributor& c : l) EXPECT_EQ(c.pixel, 0);
  // A two-pixel source reduced to one: the middle, inside the row.
  const auto middle = BuildContributors(1, 2, TriangleFilter, 1.0f);
  // An empty list would let the range checks below pass without testing anything.
  ASSERT_FALSE(middle[0].empty());
  for (const Contributor& c : middle[0]) {
    EXPECT_GE(c.pixel, 0);
    EXPECT_LE(c.pixel, 1);
  }
}

TEST(Stretch, SameSizeWithLanczosKeepsEveryPixel) {
  pqz::Bitmap src = pqztest::PhotoLike(31, 17);
  // A copy is needed because the stretch receives the source as a changeable bitmap. At equal size
  // every centre falls on a whole pixel, so the neighbours' weights are nearly zero and rounding
  // restores each byte.
  const pqz::Bitmap original = src;
  pqz::Bitmap dst(31, 17, pqz::PixelFormat::Rgb24);
  ASSERT_TRUE(StretchResample(src, dst, Lanczos3Filter, 3.0f));
  EXPECT_EQ(dst, original);
}

TEST(Stretch, SourceSwitchedTo24BitsAndEmptyInputsRefused) {
  pqz::Bitmap gray(8, 6, pqz::PixelFormat::Gray8);
  pqz::Bitmap dst(4, 3, pqz::PixelFormat::Gray8);
  ASSERT_TRUE(StretchResample(gray, dst, TriangleFilter, 1.0f));
  EXPECT_EQ(gray.format(), pqz::PixelFormat::Rgb24);
  EXPECT_EQ(dst.format(), pqz::PixelFormat::Rgb24);
  pqz::Bitmap empty, none;
  EXPECT_FALSE(StretchResample(empty, dst, TriangleFilter, 1.0f));
  EXPECT_FALSE(StretchResample(gray, none, TriangleFilter, 1.0f));
}

// The fast path gives the plain form's bytes for every filter, enlarging
// and reducing, with odd sizes and one-pixel sides.
TEST(Stretch, FastPathEqualsThePlainFormForEveryFilter) {
  // The sizes also reach the special branches: 53 to 1 uses the middle of the row, a width of 1 to
  // 5 has no source interval to scale by, and 64 to 64 runs at scale 1.
  struct Size {
    int sw, sh, dw, dh;
  } sizes[] = {{37, 23, 101, 59}, {101, 59, 17, 11}, {53, 41, 1, 7}, {1, 9, 5, 3},
               {64, 64, 64, 64},  {300, 7, 97, 2},   {5, 130, 9, 67}, {2, 2, 1, 1}};
  for (const ResampleFilter& f : ResampleFilterTable) {
    for (const Size& s : sizes) {
      SCOPED_TRACE(std::string(f.name) + " " + std::to_string(s.sw) + "x" + std::to_string(s.sh) + " -> " +
                   std::to_string(s.dw) + "x" + std::to_string(s.dh));
      pqz::Bitmap src = pqztest::PhotoLike(s.sw, s.sh, 7);
      // Computed before the stretch, which has write access to the same source.
      const pqz::Bitmap expected = pqztest::ReferenceStretch(src, s.dw, s.dh, f.filter, f.support);
      pqz::Bitmap dst(s.dw, s.dh, pqz::PixelFormat::Rgb24);
      ASSERT_TRUE(StretchResample(src, dst, f.filter, f.support));
      EXPECT_EQ(dst, expected);
    }
  }
}

// Against Pillow's Lanczos, an independent resampler: the two place the
// samples slightly differently (corners against centres), so they agree
// closely but not exactly.
TEST(Stretch, CloseToPillowsLanczos) {
  const std::string dir = pqztest::TempDir("pillow");
  pqz::Bitmap src = pqztest::PhotoLike(600, 400, 3);
  pqztest::WritePpm(src, dir + "/in.ppm");
  ASSERT_TRUE(pqztest::Python(R"(
import sys
from PIL import Image
Image.open(sys.argv[1]).resize((200, 134), Image.LANCZOS).save(sys.argv[2])
)", {dir + "/in.ppm", dir + "/out.ppm"}));
  const pqz::Bitmap theirs = pqztest::ReadPpm(dir + "/out.ppm");
  // Both sides get the same explicit size, since 400 * 200 / 600 is 133.3 and each could otherwise
  // round in its own way.
  pqz::Bitmap ours(200, 134, pqz::PixelFormat::Rgb24);
  ASSERT_TRUE(StretchResample(src, ours, Lanczos3Filter, 3.0f));
  const double psnr = pqztest::Psnr(ours, theirs);
  RecordProperty("psnr_vs_pillow", std::to_string(psnr));
  EXPECT_GT(psnr, 30.0);
}

}  // namespace
