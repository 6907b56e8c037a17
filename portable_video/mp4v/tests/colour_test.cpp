// The seven output formats: the fixed-point colour arithmetic on the cases
// worked out by hand, and every format's layout checked against the planar
// picture of the same frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dsp.h"
#include "handmade.h"
#include "output.h"

namespace {

using mp4v_test::Decoded;
using mp4v_test::Stream;

TEST(Mp4vDecoderColour, FixedPointCases) {
  struct Case {
    int y, cb, cr;
    int b, g, r;
  };
  const Case cases[] = {
      {16, 128, 128, 0, 0, 0},         // black
      {235, 128, 128, 255, 255, 255},  // white: y = 255
      {0, 128, 128, 0, 0, 0},          // below 16 counts as 16
      {10, 200, 60, 145, 26, 0},       // ... also with colour: as Y = 16
      {16, 200, 60, 145, 26, 0},
      {128, 128, 255, 130, 26, 255},   // R = 130 + 203 = 333, clamped; G = 130 - 104
      {128, 255, 128, 255, 80, 130},   // B = 130 + 257 = 387, clamped; G = 130 + floor(-49.9)
  };
  for (const Case& c : cases) {
    const mp4v::Bgr p = mp4v::YuvToBgr(c.y, c.cb, c.cr);
    EXPECT_EQ(p.b, c.b) << c.y << "," << c.cb << "," << c.cr;
    EXPECT_EQ(p.g, c.g) << c.y << "," << c.cb << "," << c.cr;
    EXPECT_EQ(p.r, c.r) << c.y << "," << c.cb << "," << c.cr;
  }
}

TEST(Mp4vDecoderColour, Format5Words) {
  // 13-bit fixed point, truncated toward zero, upper 5 bits of each
  // component: red (from Cr) in 15-11, green in 10-6, blue (from Cb) in 4-0.
  EXPECT_EQ(mp4v::Rgb565xPixel(16, 128, 128), 0x0000);
  EXPECT_EQ(mp4v::Rgb565xPixel(235, 128, 128), 0xFFDF);  // 31, 31, 31 with bit 5 clear
  EXPECT_EQ(mp4v::Rgb565xPixel(0, 128, 128), 0x0000);    // Y - 16 is not clamped, the result is
  // Y 128, Cr 255: red (1072512 + 1666621) / 8192 = 334 -> 255, green
  // (1072512 - 849122) / 8192 = 27, blue 1072512 / 8192 = 130.
  EXPECT_EQ(mp4v::Rgb565xPixel(128, 128, 255), (31 << 11) | (27 >> 3) << 6 | (130 >> 3));
  // Y 128, Cb 0: blue (1072512 - 2123648) / 8192 = -128.3 -> 0, green
  // (1072512 + 411904) / 8192 = 181.2.
  EXPECT_EQ(mp4v::Rgb565xPixel(128, 0, 128), (130 >> 3) << 11 | (181 >> 3) << 6 | 0);
}

// Every format from the same decoded frames, against the planar picture.
TEST(Mp4vDecoderColour, FormatLayouts) {
  mp4v_test::EncoderOptions o;
  o.width = 186;  // not a multiple of 8 (nor 16): every pixel of every row is written
  o.height = 120;
  o.frames = 3;
  Stream s;
  ASSERT_EQ(mp4v_test::EncodeStream(o, &s), "");
  const int w = 186, h = 120, cw = 93;
  std::vector<Decoded> by_format(8);
  for (int format = 1; format <= 7; ++format) {
    mp4v::Decoder d;
    ASSERT_EQ(d.Init(Mp4vDecoderInit{w, h, 0, format}), 0);
    by_format[format] = mp4v_test::DecodeStream(d, s, format);
    for (int r : by_format[format].results) ASSERT_EQ(r, 0);
  }
  for (size_t f = 0; f < s.frames.size(); ++f) {
    SCOPED_TRACE(testing::Message() << "frame " << f);
    const uint8_t* y = by_format[1].pictures[f].data();
    const uint8_t* cb = y + w * h;
    const uint8_t* cr = y + w * h * 5 / 4;
    for (int row = 0; row < h; ++row) {
      for (int x = 0; x < w; ++x) {
        const int Y = y[row * w + x], U = cb[(row / 2) * cw + x / 2], V = cr[(row / 2) * cw + x / 2];
        const mp4v::Bgr c = mp4v::YuvToBgr(Y, U, V);
        const size_t up = static_cast<size_t>(h - 1 - row) * w + x;  // bottom-up position
        const size_t down = static_cast<size_t>(row) * w + x;
        const uint8_t* bgra = &by_format[2].pictures[f][up * 4];
        ASSERT_TRUE(bgra[0] == c.b && bgra[1] == c.g && bgra[2] == c.r && bgra[3] == 0) << row << "," << x;
        const uint8_t* bgr = &by_format[3].pictures[f][up * 3];
        ASSERT_TRUE(bgr[0] == c.b && bgr[1] == c.g && bgr[2] == c.r) << row << "," << x;
        const uint8_t* w555 = &by_format[4].pictures[f][up * 2];
        ASSERT_EQ(w555[0] | w555[1] << 8, (c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3)) << row << "," << x;
        const uint8_t* w5 = &by_format[5].pictures[f][down * 2];
        ASSERT_EQ(w5[0] | w5[1] << 8, mp4v::Rgb565xPixel(Y, U, V)) << row << "," << x;
        const uint8_t* yuyv = &by_format[6].pictures[f][down * 2];
        const uint8_t* uyvy = &by_format[7].pictures[f][down * 2];
        ASSERT_EQ(yuyv[0], Y);
        ASSERT_EQ(yuyv[1], x % 2 ? V : U);
        ASSERT_EQ(uyvy[0], x % 2 ? V : U);
        ASSERT_EQ(uyvy[1], Y);
      }
    }
  }
}

// Formats 1, 6 and 7 with a stride above the width leave the bytes between
// rows as they were.
TEST(Mp4vDecoderColour, StrideGapsUntouched) {
  mp4v_test::EncoderOptions o;
  o.frames = 2;
  Stream s;
  ASSERT_EQ(mp4v_test::EncodeStream(o, &s), "");
  const int w = 176, h = 144, stride = 200;
  for (int format : {1, 6, 7}) {
    SCOPED_TRACE(testing::Message() << "format " << format);
    mp4v::Decoder tight, wide;
    ASSERT_EQ(tight.Init(Mp4vDecoderInit{w, h, 0, format}), 0);
    ASSERT_EQ(wide.Init(Mp4vDecoderInit{w, h, 0, format}), 0);
    const Decoded want = mp4v_test::DecodeStream(tight, s, format);
    std::vector<uint8_t> out(static_cast<size_t>(stride) * h * 2 + 64, 0xEE);
    Mp4vDecoderFrame vol{nullptr, s.vol.data(), static_cast<int32_t>(s.vol.size()), 1, stride};
    ASSERT_EQ(wide.Decode(vol), 0);
    Mp4vDecoderFrame f{out.data(), s.frames[0].data(), static_cast<int32_t>(s.frames[0].size()), 1, stride};
    ASSERT_EQ(wide.Decode(f), 0);
    const uint8_t* tight_out = want.pictures[0].data();
    if (format == 1) {
      for (int r = 0; r < h; ++r) {
        ASSERT_EQ(std::memcmp(&out[r * stride], tight_out + r * w, w), 0) << r;
        for (int x = w; x < stride; ++x) ASSERT_EQ(out[r * stride + x], 0xEE);
      }
      for (int plane = 0; plane < 2; ++plane) {
        const uint8_t* got = out.data() + stride * h + plane * (stride * h / 4);
        const uint8_t* exp = tight_out + w * h + plane * (w * h / 4);
        for (int r = 0; r < h / 2; ++r) {
          ASSERT_EQ(std::memcmp(got + r * (stride / 2), exp + r * (w / 2), w / 2), 0) << r;
          for (int x = w / 2; x < stride / 2; ++x) ASSERT_EQ(got[r * (stride / 2) + x], 0xEE);
        }
      }
    } else {
      const int pitch = 2 * w + (stride - w);
      for (int r = 0; r < h; ++r) {
        ASSERT_EQ(std::memcmp(&out[r * pitch], tight_out + r * 2 * w, 2 * w), 0) << r;
        for (int x = 2 * w; x < pitch; ++x) ASSERT_EQ(out[r * pitch + x], 0xEE);
      }
    }
  }
}

}  // namespace
