// The deblocking post-filter: both modes on crafted edges with the values
// worked out by hand, the differences between the two edge directions, and
// the filter running on a copy so that the reference stays unfiltered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>
#include <vector>

#include "dsp.h"
#include "handmade.h"
#include "postfilter.h"

namespace {

using mp4v::Dsp;

// A 12 x 16 area: the edge's samples s0-s9 run along one direction; the
// window s1-s8 starts at (row 2, column 4).
struct Area {
  uint8_t px[12 * 16];
  uint8_t* window() { return px + 2 * 16 + 4; }
};

// Four rows (a vertical edge) or eight columns (a horizontal edge), all with
// the samples s0..s9.
Area Lines(const std::vector<int>& s, bool across_rows) {
  Area a;
  std::memset(a.px, 0, sizeof a.px);
  for (int line = 0; line < 8; ++line)
    for (int k = 0; k < 10; ++k) {
      const int along = k - 1;  // from s1
      uint8_t& p = across_rows ? a.px[(2 + line) * 16 + 4 + along] : a.px[(2 + along) * 16 + 4 + line];
      p = static_cast<uint8_t>(s[static_cast<size_t>(k)]);
    }
  return a;
}

std::vector<int> Window(Area& a, bool across_rows, int line) {
  std::vector<int> w;
  for (int k = 0; k < 8; ++k) w.push_back(across_rows ? a.px[(2 + line) * 16 + 4 + k] : a.px[(2 + k) * 16 + 4 + line]);
  return w;
}

struct EdgeCase {
  const char* name;
  bool vertical_edge;        // filtering along rows
  std::vector<int> samples;  // s0..s9
  int q;
  std::vector<int> want;  // s1..s8 afterwards
};

// Test names, not bytes, in gtest's messages.
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

std::vector<EdgeCase> Cases() {
  const std::vector<int> step = {100, 100, 100, 100, 100, 104, 104, 104, 104, 104};
  const std::vector<int> step_far_left = {96, 100, 100, 100, 100, 104, 104, 104, 104, 104};
  const std::vector<int> texture = {10, 10, 13, 10, 10, 30, 30, 33, 30, 30};
  const std::vector<int> smoothed = {100, 101, 101, 102, 103, 103, 104, 104};
  return {
      // DC offset: 24 of 28 pairs flat (vertical) / 48 of 56 (horizontal).
      // Window (p0 = s0 = 100, p9 = s9 = 104) smoothed with 1 1 2 2 4 2 2 1 1 / 16:
      // s1 = (100 * 15 + 104 + 8) >> 4 = 100, s2 = (1400 + 208 + 8) >> 4 = 101, ...
      {"dc_offset_vertical_edge", true, step, 4, smoothed},
      {"dc_offset_horizontal_edge", false, step, 4, smoothed},
      // |s1 - s8| = 4: vertical edges need it below 2q, horizontal ones at most 2q.
      {"dc_offset_vertical_edge_needs_less_than_2q", true, step, 2, {100, 100, 100, 100, 104, 104, 104, 104}},
      {"dc_offset_horizontal_edge_allows_2q", false, step, 2, smoothed},
      // s0 differs from s1 by 4 = q: a vertical edge replaces it by s1 (the
      // result as above), a horizontal one keeps it: s1 = (96 * 6 + 100 * 9 +
      // 104 + 8) >> 4 = 99, ..., s4 = (96 + 100 * 9 + 104 * 6 + 8) >> 4 = 101.
      {"outside_sample_vertical_edge", true, step_far_left, 4, smoothed},
      {"outside_sample_horizontal_edge", false, step_far_left, 4, {99, 100, 101, 101, 103, 103, 104, 104}},
      // Default mode (2 flat pairs per line): a0 = 60, a1 = -15, a2 = 15, so
      // d = (5 * (60 - 15) + 32) >> 6 = 4, within |a - b| / 2 = 10.
      {"default_vertical_edge", true, texture, 10, {10, 13, 10, 14, 26, 30, 33, 30}},
      {"default_horizontal_edge", false, texture, 10, {10, 13, 10, 14, 26, 30, 33, 30}},
      // |a0| = 60 is not below 8q = 56: nothing moves.
      {"default_needs_a0_below_8q", true, texture, 7, {10, 13, 10, 10, 30, 30, 33, 30}},
  };
}

class Mp4vDecoderPostFilter : public testing::TestWithParam<EdgeCase> {};

TEST_P(Mp4vDecoderPostFilter, CraftedEdge) {
  const EdgeCase& c = GetParam();
  for (const Dsp* dsp : {&mp4v::PortableDsp(), mp4v::Avx2Dsp()}) {
    if (!dsp) continue;
    SCOPED_TRACE(dsp->name);
    Area a = Lines(c.samples, c.vertical_edge);
    if (c.vertical_edge)
      dsp->deblock_vertical8(a.window(), 16, c.q);
    else
      dsp->deblock_horizontal(a.window(), 16, c.q);
    for (int line = 0; line < 8; ++line) EXPECT_EQ(Window(a, c.vertical_edge, line), c.want) << "line " << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Edges, Mp4vDecoderPostFilter, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<EdgeCase>& i) { return std::string(i.param.name); });

TEST(Mp4vDecoderPostFilterModes, VerticalEdgeGroupsDecideAlone) {
  // Rows 0-3 flat (DC offset), rows 4-7 textured (default mode).
  Area a;
  std::memset(a.px, 0, sizeof a.px);
  const int flat[10] = {100, 100, 100, 100, 100, 104, 104, 104, 104, 104};
  const int rough[10] = {10, 10, 13, 10, 10, 30, 30, 33, 30, 30};
  for (int r = 0; r < 8; ++r)
    for (int k = 0; k < 10; ++k) a.px[(2 + r) * 16 + 3 + k] = static_cast<uint8_t>(r < 4 ? flat[k] : rough[k]);
  Area b = a;
  mp4v::PortableDsp().deblock_vertical8(a.window(), 16, 10);
  EXPECT_EQ(Window(a, true, 0), (std::vector<int>{100, 101, 101, 102, 103, 103, 104, 104}));
  EXPECT_EQ(Window(a, true, 7), (std::vector<int>{10, 13, 10, 14, 26, 30, 33, 30}));
  if (const Dsp* fast = mp4v::Avx2Dsp()) {
    fast->deblock_vertical8(b.window(), 16, 10);
    EXPECT_EQ(std::memcmp(a.px, b.px, sizeof a.px), 0);
  }
}

// The filter over whole pictures follows the four-row order: copy four rows,
// filter their vertical edges, then the horizontal edge four rows above the
// copy when it lies on a multiple of 8. Written out here step by step with
// the single-edge filters, against the decoder's (eight-row) driver with both
// kernel sets, on blocky pictures whose chroma height is not a multiple of 8.
void FourRowOrder(const mp4v::Plane& src, const mp4v::Plane& dst, const uint8_t* quant, int mb_cols, int shift) {
  for (int r = 0; r < dst.height; r += 4) {
    const int n = std::min(4, dst.height - r);
    for (int i = 0; i < n; ++i) std::memcpy(dst.data + (r + i) * dst.stride, src.data + (r + i) * src.stride, dst.width);
    if (n == 4)
      for (int x = 8; x + 4 < dst.width; x += 8)
        mp4v::FilterVerticalEdge(dst.data + r * dst.stride + x - 4, dst.stride,
                                 quant[(r >> shift) * mb_cols + (x >> shift)]);
    const int y = r - 4;
    if (y >= 8 && y % 8 == 0 && y + 4 < dst.height)
      for (int x = 0; x + 8 <= dst.width; x += 8)
        mp4v::FilterHorizontalEdge(dst.data + (y - 4) * dst.stride + x, dst.stride,
                                   quant[(y >> shift) * mb_cols + (x >> shift)]);
  }
}

TEST(Mp4vDecoderPostFilterModes, FourRowOrderOverWholePictures) {
  mp4v_test::EncoderOptions o;
  o.width = 200;
  o.height = 120;
  o.frames = 4;
  o.bit_rate = 40000;
  mp4v_test::Stream s;
  ASSERT_EQ(mp4v_test::EncodeStream(o, &s), "");
  mp4v::Decoder d;
  ASSERT_EQ(d.Init(Mp4vDecoderInit{200, 120, 0, 1}), 0);
  const mp4v_test::Decoded decoded = mp4v_test::DecodeStream(d, s);
  const int w = 200, h = 120, cols = 13, rows = 8;
  std::mt19937 rng(5);
  std::vector<uint8_t> quant(cols * rows);
  for (auto& q : quant) q = static_cast<uint8_t>(1 + rng() % 31);
  for (const auto& picture : decoded.pictures) {
    std::vector<uint8_t> frame = picture;
    auto plane = [](uint8_t* p, int pw, int ph) { return mp4v::Plane{p, pw, pw, ph, pw, ph, 0}; };
    const mp4v::Picture src{plane(frame.data(), w, h), plane(frame.data() + w * h, w / 2, h / 2),
                            plane(frame.data() + w * h * 5 / 4, w / 2, h / 2)};
    std::vector<uint8_t> want(frame.size()), got(frame.size());
    const mp4v::Picture literal{plane(want.data(), w, h), plane(want.data() + w * h, w / 2, h / 2),
                                plane(want.data() + w * h * 5 / 4, w / 2, h / 2)};
    FourRowOrder(src.y, literal.y, quant.data(), cols, 4);
    FourRowOrder(src.cb, literal.cb, quant.data(), cols, 3);
    FourRowOrder(src.cr, literal.cr, quant.data(), cols, 3);
    EXPECT_NE(want, frame) << "the filter changed something";
    for (const Dsp* dsp : {&mp4v::PortableDsp(), mp4v::Avx2Dsp()}) {
      if (!dsp) continue;
      std::fill(got.begin(), got.end(), 0);
      const mp4v::Picture out{plane(got.data(), w, h), plane(got.data() + w * h, w / 2, h / 2),
                              plane(got.data() + w * h * 5 / 4, w / 2, h / 2)};
      mp4v::PostFilter(*dsp, src, out, quant.data(), cols, 63);
      EXPECT_EQ(got, want) << dsp->name;
    }
  }
}

// With the filter on, the pictures shown are filtered but the reference is
// not: switching it off before the last frame gives that frame exactly as a
// decoder that never filtered.
TEST(Mp4vDecoderPostFilterModes, ReferenceStaysUnfiltered) {
  mp4v_test::EncoderOptions o;
  o.frames = 12;
  mp4v_test::Stream s;
  ASSERT_EQ(mp4v_test::EncodeStream(o, &s), "");
  mp4v::Decoder plain, filtering;
  ASSERT_EQ(plain.Init(Mp4vDecoderInit{176, 144, 0, 1}), 0);
  ASSERT_EQ(filtering.Init(Mp4vDecoderInit{176, 144, 0, 1}), 0);
  ASSERT_EQ(filtering.SetPostProc(55), 0);
  const mp4v_test::Decoded want = mp4v_test::DecodeStream(plain, s);
  std::vector<uint8_t> out(176 * 144 * 3 / 2);
  Mp4vDecoderFrame vol{nullptr, s.vol.data(), static_cast<int32_t>(s.vol.size()), 1, 176};
  ASSERT_EQ(filtering.Decode(vol), 0);
  int differing = 0;
  for (size_t i = 0; i < s.frames.size(); ++i) {
    if (i + 1 == s.frames.size()) {
      ASSERT_EQ(filtering.SetPostProc(0), 0);
    }
    Mp4vDecoderFrame f{out.data(), s.frames[i].data(), static_cast<int32_t>(s.frames[i].size()), 1, 176};
    ASSERT_EQ(filtering.Decode(f), 0);
    if (i + 1 < s.frames.size()) differing += out != want.pictures[i];
  }
  EXPECT_GT(differing, 0) << "the filter changed the pictures it showed";
  EXPECT_EQ(out, want.pictures.back());
}

}  // namespace
