// The frame converter (paths, letterbox, bounds), the rotator and the
// preview colours.
#include <gtest/gtest.h>
#include <cstdlib>
#include "frame_converter.h"
#include "frame_rotator.h"
#include "plat/media.h"
#include "preview_picture.h"
#include "writer_test_util.h"

namespace {

using vortane::VideoFrameConverter;

// An I420 picture is one full luma plane and two chroma planes whose sides are halved and rounded
// down. For 176x144 that is 25344 + 2 * 88 * 72 = 38016 bytes, the count Convert is expected to
// return in the tests below.
size_t Pic(int w, int h) { return static_cast<size_t>(w * h + 2 * (w / 2) * (h / 2)); }

// Every setting goes in before SetUp, which is where a combination is accepted or refused. The
// status is returned rather than asserted, so that the refusal test can use the same helper. The
// fast argument only permits the fast path; fast_path() tells whether it was taken.
plat::Status Prepare(VideoFrameConverter& c, const GUID& sub, int sw, int sh, int ow, int oh, bool wide, bool fast = true) {
  c.SetInputSubtype(sub);
  c.SetSourceSize(sw, sh);
  c.SetOutputSize(ow, oh);
  c.SetWideScreen(wide);
  c.SetFastPathAllowed(fast);
  return c.SetUp();
}

// A packed 4:2:2 picture with flat luma and chroma.
std::vector<BYTE> Packed(const GUID& sub, int w, int h, BYTE y, BYTE u, BYTE v) {
  // Four bytes hold two pixels that share one U and one V, so the picture needs an even number of
  // pixels or the last group would run past the vector.
  std::vector<BYTE> p(static_cast<size_t>(w * h * 2));
  for (size_t i = 0; i < p.size(); i += 4) {
    BYTE* q = &p[i];
    if (sub == MEDIASUBTYPE_UYVY) {
      q[0] = u, q[1] = y, q[2] = v, q[3] = y;
    } else if (sub == MEDIASUBTYPE_YVYU) {
      q[0] = y, q[1] = v, q[2] = y, q[3] = u;
    } else {
      // A subtype other than UYVY and YVYU is laid out as YUY2.
      q[0] = y, q[1] = u, q[2] = y, q[3] = v;
    }
  }
  return p;
}

// At exactly half size each output pixel must equal one source pixel. Blending neighbours, or
// being off by one row or column, fails here because the luma pattern changes by 7 per column and
// by 3 per row.
TEST(VideoFrameConverter, HalvingYv12SamplesEveryOtherPixelAndPutsUBeforeV) {
  VideoFrameConverter c;
  ASSERT_TRUE(Prepare(c, MEDIASUBTYPE_YV12, 352, 288, 176, 144, false).ok());
  EXPECT_FALSE(c.letterbox());
  std::vector<BYTE> src(Pic(352, 288));
  for (int y = 0; y < 288; ++y)
    for (int x = 0; x < 352; ++x) src[static_cast<size_t>(y * 352 + x)] = static_cast<BYTE>((x * 7 + y * 3) & 0xFF);
  // The chroma planes of the 352x288 source are 176x144 each, so V fills the 25344 bytes after the
  // luma and U the 25344 bytes after that.
  const size_t luma = 352 * 288, chroma = 176 * 144;
  std::fill(src.begin() + luma, src.begin() + luma + chroma, 200);  // V comes first in YV12
  std::fill(src.begin() + luma + chroma, src.end(), 60);
  std::vector<BYTE> dst(Pic(176, 144));
  ASSERT_EQ(c.Convert(dst.data(), src.data()), 38016);
  // Output pixel (x, y) comes from source pixel (2x, 2y); for example (3, 1) is read at 2 * 352 +
  // 6 = 710.
  for (int y = 0; y < 144; ++y)
    for (int x = 0; x < 176; ++x)
      ASSERT_EQ(dst[static_cast<size_t>(y * 176 + x)], src[static_cast<size_t>(2 * y * 352 + 2 * x)]) << y << "," << x;
  // The output's U plane starts at 25344 and its V plane 6336 bytes later, at 31680. Finding 60
  // first and 200 second proves that the two planes changed places on the way from YV12 to I420.
  EXPECT_EQ(dst[176 * 144], 60);                 // U
  EXPECT_EQ(dst[176 * 144 + 88 * 72], 200);      // V
  EXPECT_EQ(dst.back(), 200);
}

// The same expectations hold for both paths, so a change to one of them that moves the bars or
// alters a bar's value shows up as a difference between the two traces.
TEST(VideoFrameConverter, LetterboxesWideSourcesOnBothPaths) {
  for (bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "fast" : "portable");
    VideoFrameConverter c;
    ASSERT_TRUE(Prepare(c, MEDIASUBTYPE_YUY2, 320, 180, 176, 144, true, fast).ok());
    EXPECT_EQ(c.fast_path(), fast);
    // The width decides the scale: 176 * 100 / 320 = 55 percent.
    EXPECT_FLOAT_EQ(c.scale_percent(), 55.0f);
    ASSERT_TRUE(c.letterbox());
    EXPECT_EQ(c.picture_height(), 112);  // 98 rounded up to 112
    auto src = Packed(MEDIASUBTYPE_YUY2, 320, 180, 200, 90, 160);
    // The output starts out filled with 7, a value that is expected nowhere, so a row that the
    // converter forgets to write cannot pass for a bar or for picture.
    std::vector<BYTE> dst(Pic(176, 144), 7);
    ASSERT_EQ(c.Convert(dst.data(), src.data()), 38016);
    for (int y = 0; y < 144; ++y) {
      // The 112 picture rows are centred in 144, which leaves bars of (144 - 112) / 2 = 16 rows:
      // picture in rows 16 to 127, luma 0 above and below.
      const BYTE want = (y >= 16 && y < 128) ? 200 : 0;
      for (int x = 0; x < 176; ++x) ASSERT_EQ(dst[static_cast<size_t>(y * 176 + x)], want) << y << "," << x;
    }
    const BYTE* u = dst.data() + 176 * 144;
    const BYTE* v = u + 88 * 72;
    for (int y = 0; y < 72; ++y) {
      // Chroma has half the rows, so the bars are 8 rows high here and the picture covers rows 8
      // to 63. The bars hold 128, the neutral chroma value; 0 would tint them.
      const bool picture = y >= 8 && y < 64;
      ASSERT_EQ(u[y * 88 + 40], picture ? 90 : 128) << y;
      ASSERT_EQ(v[y * 88 + 40], picture ? 160 : 128) << y;
    }
  }
}

// The decision compares the width and height scales in percent, and needs the wide-screen setting
// too. 320x180 to 176x144 gives 55 against 80, yet stays without bars when the setting is off.
// 640x360 to 320x240 gives 50 against about 67 and gets them.
TEST(VideoFrameConverter, LetterboxOnlyWhenClearlyWider) {
  struct Case {
    GUID sub;
    int sw, sh, ow, oh;
    bool wide, letterbox;
  } cases[] = {
      {MEDIASUBTYPE_YUY2, 320, 240, 176, 144, true, false},  // 60 - 55 = 5
      {MEDIASUBTYPE_YUY2, 320, 180, 176, 144, false, false},
      {MEDIASUBTYPE_YV12, 640, 360, 320, 240, true, true},
      {MEDIASUBTYPE_YUY2, 1280, 160, 176, 144, true, true},  // a very wide source: at least 16 rows
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.sw << "x" << k.sh);
    VideoFrameConverter c;
    ASSERT_TRUE(Prepare(c, k.sub, k.sw, k.sh, k.ow, k.oh, k.wide).ok());
    EXPECT_EQ(c.letterbox(), k.letterbox);
    if (k.letterbox) {
      // Whatever the source shape, the picture height is a multiple of 16 from 16 up to the output
      // height. The 1280x160 source scales by 13.75 percent to only 22 rows, which tests the low
      // end of that range.
      EXPECT_GE(c.picture_height(), 16);
      EXPECT_LE(c.picture_height(), k.oh);
      EXPECT_EQ(c.picture_height() % 16, 0);
    }
  }
}

// Wide screen is on, but equal sizes scale by 100 percent both ways, so no bars appear and all
// three planes must come through byte for byte.
TEST(VideoFrameConverter, EqualSizesCopyI420) {
  VideoFrameConverter c;
  ASSERT_TRUE(Prepare(c, MEDIASUBTYPE_I420, 176, 144, 176, 144, true).ok());
  std::vector<BYTE> src(Pic(176, 144));
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<BYTE>(i * 31);
  std::vector<BYTE> dst(src.size());
  ASSERT_EQ(c.Convert(dst.data(), src.data()), 38016);
  EXPECT_EQ(dst, src);
}

TEST(VideoFrameConverter, EveryPackedLayoutComesOutAsI420) {
  for (GUID sub : {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_YVYU, MEDIASUBTYPE_UYVY}) {
    SCOPED_TRACE(plat::media::SubtypeName(sub));
    VideoFrameConverter c;
    // The fast path is switched off so that the portable code has to handle each byte order
    // itself. Scales of 55 and 60 percent add no bars, so the samples checked below, in luma row 5
    // and chroma row 1, are picture.
    ASSERT_TRUE(Prepare(c, sub, 320, 240, 176, 144, true, false).ok());
    auto src = Packed(sub, 320, 240, 120, 70, 190);
    std::vector<BYTE> dst(Pic(176, 144));
    ASSERT_EQ(c.Convert(dst.data(), src.data()), 38016);
    // Y, U and V have three different values, so reading any of them from another's position in
    // the packed group gives a wrong number here.
    EXPECT_EQ(dst[1000], 120);
    EXPECT_EQ(dst[176 * 144 + 100], 70);
    EXPECT_EQ(dst[176 * 144 + 88 * 72 + 100], 190);
  }
}

// The cases are, in turn, a source only 8 pixels wide, an 8x8 output, an odd width in a packed
// 4:2:2 source, where pixels come in pairs, and an odd output width.
TEST(VideoFrameConverter, RefusesWhatItCannotScale) {
  struct Case {
    GUID sub;
    int sw, sh, ow, oh;
  } cases[] = {
      {MEDIASUBTYPE_I420, 8, 144, 176, 144}, {MEDIASUBTYPE_RGB24, 176, 144, 8, 8},
      {MEDIASUBTYPE_YUY2, 175, 144, 176, 144}, {MEDIASUBTYPE_RGB24, 320, 240, 177, 144},
  };
  for (const Case& k : cases) {
    VideoFrameConverter c;
    EXPECT_FALSE(Prepare(c, k.sub, k.sw, k.sh, k.ow, k.oh, false).ok()) << k.sw << "x" << k.sh << " -> " << k.ow;
    std::vector<BYTE> dst(Pic(176, 144)), src(200000);
    // After a refused SetUp, Convert must return 0 instead of working with half-made settings.
    EXPECT_EQ(c.Convert(dst.data(), src.data()), 0);
  }
  // An odd width and height are fine for an RGB24 source, since each of its pixels carries its own
  // colour; the same width of 175 is refused above for YUY2.
  VideoFrameConverter odd_rgb;
  EXPECT_TRUE(Prepare(odd_rgb, MEDIASUBTYPE_RGB24, 175, 143, 176, 144, false).ok());
}

// Whatever the sizes, the converter reads only its source (kept read-only
// and ending at an inaccessible page) and writes only its output.
TEST(VideoFrameConverter, StaysInsideItsPlanesWhateverTheSizes) {
  struct Case {
    GUID sub;
    int sw, sh, ow, oh;
    bool wide;
  } cases[] = {
      {MEDIASUBTYPE_I420, 100, 60, 24, 18, false},   {MEDIASUBTYPE_I420, 50, 40, 176, 144, false},
      {MEDIASUBTYPE_YV12, 720, 480, 16, 16, true},   {MEDIASUBTYPE_YV12, 34, 18, 320, 240, true},
      {MEDIASUBTYPE_YUY2, 170, 96, 176, 144, true},  {MEDIASUBTYPE_YUY2, 722, 130, 50, 130, true},
      {MEDIASUBTYPE_UYVY, 18, 200, 176, 144, true},  {MEDIASUBTYPE_RGB24, 171, 97, 176, 144, true},
      {MEDIASUBTYPE_RGB24, 641, 479, 320, 240, false}, {MEDIASUBTYPE_RGB24, 17, 17, 16, 16, false},
  };
  for (const Case& k : cases) {
    for (bool fast : {true, false}) {
      SCOPED_TRACE(::testing::Message() << plat::media::SubtypeName(k.sub) << " " << k.sw << "x" << k.sh << " -> "
                                        << k.ow << "x" << k.oh << (fast ? " fast" : " portable"));
      VideoFrameConverter c;
      ASSERT_TRUE(Prepare(c, k.sub, k.sw, k.sh, k.ow, k.oh, k.wide, fast).ok());
      // RGB24 rows are padded to a multiple of 4 bytes: 171 pixels take 513 bytes, stored as 516,
      // and 97 rows make 50052. The buffer must have exactly this size, because slack at its end
      // would hide a read beyond the picture.
      const int in = k.sub == MEDIASUBTYPE_RGB24 ? ((k.sw * 3 + 3) & ~3) * k.sh : plat::media::PictureBytes(k.sub, k.sw, k.sh);
      wtest::GuardedBuffer src(static_cast<size_t>(in));
      for (size_t i = 0; i < src.size(); ++i) src.data()[i] = static_cast<BYTE>(i * 13);
      std::vector<BYTE> before(src.data(), src.data() + src.size());
      // The protection can only come after the fill and the copy kept for comparison; from here on
      // a write to the source faults at once.
      src.ReadOnly();
      // The output is guarded as well and is exactly one I420 picture long, so it needs the same
      // exact size as the source.
      wtest::GuardedBuffer dst(Pic(k.ow, k.oh));
      ASSERT_EQ(c.Convert(dst.data(), src.data()), static_cast<int>(Pic(k.ow, k.oh)));
      ASSERT_EQ(std::vector<BYTE>(src.data(), src.data() + src.size()), before);
    }
  }
}

// RGB rows are DIB rows: the padding at each row's end is not picture.
TEST(VideoFrameConverter, RgbRowsUseTheDibStride) {
  for (bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "fast" : "portable");
    const int w = 170, h = 96, stride = 512;  // 510 bytes of pixels, 2 of padding
    // The padding bytes stay 0xFF, so code that treats them as pixels, or steps by 510 instead of
    // 512, brings in white and shifts each row against the one before.
    std::vector<BYTE> src(static_cast<size_t>(stride * h), 0xFF);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        BYTE* p = &src[static_cast<size_t>(y * stride + x * 3)];
        // All three channels are equal, so the result does not depend on the order in which blue,
        // green and red are weighted.
        p[0] = p[1] = p[2] = x < w / 2 ? 30 : 220;  // dark left half, light right half
      }
    VideoFrameConverter c;
    ASSERT_TRUE(Prepare(c, MEDIASUBTYPE_RGB24, w, h, 160, 96, false, fast).ok());
    std::vector<BYTE> dst(Pic(160, 96));
    ASSERT_GT(c.Convert(dst.data(), src.data()), 0);
    // Every row looks the same: no shear from a wrong stride.
    for (int y = 1; y < 96; ++y)
      for (int x = 0; x < 160; ++x) ASSERT_EQ(dst[static_cast<size_t>(y * 160 + x)], dst[static_cast<size_t>(x)]) << y << "," << x;
    // Columns 10 and 150 lie well inside the dark and light halves. The limits are loose because
    // only the side matters here, not the exact luma.
    EXPECT_LT(dst[10], 40);
    EXPECT_GT(dst[150], 200);
  }
}

// The rotator's seven modes on a picture whose every sample is unique.
TEST(VideoFrameRotator, EveryModeMapsTheWorkPictureAsTabled) {
  // Width and height differ, so code that mixes them up in a quarter turn lands on the wrong
  // sample.
  const int W = 32, H = 16;
  struct Case {
    int angle;
    bool mirror;
    bool quarter;
    // Destination (row, column) in a W x H plane of work sample (i, j).
    std::pair<int, int> (*dest)(int i, int j, int w, int h);
  } cases[] = {
      {0, true, false, [](int i, int j, int w, int) { return std::pair{i, w - 1 - j}; }},
      {90, false, true, [](int i, int j, int w, int) { return std::pair{j, w - 1 - i}; }},
      {90, true, true, [](int i, int j, int w, int h) { return std::pair{h - 1 - j, w - 1 - i}; }},
      {180, false, false, [](int i, int j, int w, int h) { return std::pair{h - 1 - i, w - 1 - j}; }},
      {180, true, false, [](int i, int j, int, int h) { return std::pair{h - 1 - i, j}; }},
      {270, false, true, [](int i, int j, int, int h) { return std::pair{h - 1 - j, i}; }},
      {270, true, true, [](int i, int j, int, int) { return std::pair{j, i}; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.angle << (k.mirror ? " mirrored" : ""));
    // For a quarter turn the work picture stands on its side, 16x32, and becomes 32x16 once
    // turned.
    const int ww = k.quarter ? H : W, wh = k.quarter ? W : H;  // the work picture
    VideoFrameConverter conv;
    // The converter maps equal I420 sizes one to one, so a misplaced sample below comes from the
    // rotator.
    ASSERT_TRUE(Prepare(conv, MEDIASUBTYPE_I420, ww, wh, ww, wh, false).ok());
    vortane::VideoFrameRotator rot;
    rot.SetOutputSize(W, H);
    rot.Allocate();
    std::vector<BYTE> work(Pic(ww, wh));
    // Values repeat every 251 samples. That is no multiple of a row length used here, so equal
    // values do not line up in neighbouring rows.
    for (size_t i = 0; i < work.size(); ++i) work[i] = static_cast<BYTE>(i % 251);
    std::vector<BYTE> dst(Pic(W, H), 0);
    ASSERT_EQ(rot.Turn(dst.data(), work.data(), conv, k.angle, k.mirror), static_cast<int>(Pic(W, H)));
    for (int plane = 0; plane < 3; ++plane) {
      const int w = plane ? W / 2 : W, h = plane ? H / 2 : H;
      // Rows and columns are those of the work plane, while w and h belong to the destination
      // plane; a quarter turn swaps them.
      const int rows = k.quarter ? w : h, cols = k.quarter ? h : w;
      // The planes start at 0, 512 and 640. A quarter turn leaves each plane's area unchanged, so
      // one offset serves both pictures.
      const size_t off = plane == 0 ? 0 : static_cast<size_t>(W * H + (plane - 1) * (W / 2) * (H / 2));
      for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
          // For 90 degrees, luma sample (5, 3) must arrive at row 3, column 32 - 1 - 5 = 26. That
          // compares dst[3 * 32 + 26] with work[5 * 16 + 3].
          auto [r, c] = k.dest(i, j, w, h);
          ASSERT_EQ(dst[off + static_cast<size_t>(r * w + c)], work[off + static_cast<size_t>(i * cols + j)])
              << "plane " << plane << " (" << i << "," << j << ")";
        }
    }
  }
  VideoFrameConverter conv;
  ASSERT_TRUE(Prepare(conv, MEDIASUBTYPE_I420, W, H, W, H, false).ok());
  vortane::VideoFrameRotator rot;
  rot.SetOutputSize(W, H);
  std::vector<BYTE> pic(Pic(W, H)), dst(Pic(W, H));
  // An angle outside the table gives 0, and so does no turn without mirroring. A caller with
  // nothing to turn has to call Convert directly, as the next test does for code 0.
  EXPECT_EQ(rot.Turn(dst.data(), pic.data(), conv, 45, false), 0);
  EXPECT_EQ(rot.Turn(dst.data(), pic.data(), conv, 0, false), 0);
}

// A top-down RGB source turned with the code the stage uses for it gives the
// same picture as the bottom-up source with the configured code.
TEST(VideoFrameRotator, TopDownSourcesComeOutTheRightWayUp) {
  // Rows map one to one (the output is as tall as the source), so both
  // orders sample the same rows and pair the same rows for the chroma.
  const int sw = 64, sh = 32, stride = sw * 3;
  // A row of 64 pixels takes 192 bytes, already a multiple of 4, so there is no padding to carry
  // along.
  std::vector<BYTE> bottom_up(static_cast<size_t>(stride * sh)), top_down(bottom_up.size());
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x)
      for (int c = 0; c < 3; ++c)
        bottom_up[static_cast<size_t>(y * stride + x * 3 + c)] = static_cast<BYTE>((x * 4 + y * 5 * (c + 1)) & 0xFF);
  // The same picture with its rows in reverse order: row 0 goes to row 31.
  for (int y = 0; y < sh; ++y)
    std::copy_n(&bottom_up[static_cast<size_t>(y * stride)], stride, &top_down[static_cast<size_t>((sh - 1 - y) * stride)]);
  // A code packs angle and mirroring into one number: the sign means mirrored and the size is the
  // angle. Mirroring alone has no angle to negate, so it is -1.
  auto convert = [&](const std::vector<BYTE>& src, int code) {
    const bool quarter = code == 90 || code == 270 || code == -90 || code == -270;
    const int W = 32, H = 32;
    VideoFrameConverter conv;
    // EXPECT is used because the lambda returns a value, and a failing ASSERT can only leave a
    // void function.
    EXPECT_TRUE(Prepare(conv, MEDIASUBTYPE_RGB24, sw, sh, quarter ? H : W, quarter ? W : H, false, false).ok());
    vortane::VideoFrameRotator rot;
    rot.SetOutputSize(W, H);
    rot.Allocate();
    std::vector<BYTE> out(Pic(W, H));
    int n = 0;
    if (code == 0) n = conv.Convert(out.data(), src.data());
    else if (code == -1) n = rot.Turn(out.data(), src.data(), conv, 0, true);
    else n = rot.Turn(out.data(), src.data(), conv, std::abs(code), code < 0);
    EXPECT_GT(n, 0) << code;
    return out;
  };
  for (int code : {0, -1, 90, -90, 180, -180, 270, -270}) {
    SCOPED_TRACE(code);
    // For code 0 the reversed rows have to be flipped back. In the mode table above the pure row
    // flip is 180 mirrored, so the top-down code for 0 has to act as -180.
    EXPECT_EQ(convert(top_down, vortane::TopDownRotationCode(code)), convert(bottom_up, code));
  }
  // A code that is not a known rotation comes back unchanged.
  EXPECT_EQ(vortane::TopDownRotationCode(45), 45);
}

TEST(PreviewPicture, Bt601Colours) {
  struct Case {
    BYTE y, u, v;
    BYTE b, g, r;
  } cases[] = {
      {128, 128, 128, 130, 130, 130}, {16, 128, 128, 0, 0, 0}, {235, 128, 128, 255, 255, 255},
      {81, 90, 240, 0, 0, 255},   // red
      {145, 54, 34, 0, 255, 0},   // green
      {41, 240, 110, 255, 0, 0},  // blue
  };
  // Luma runs from 16 to 235, so grey 128 becomes (128 - 16) * 255 / 219, about 130, and the two
  // ends become 0 and 255. The tolerance of 2 leaves room for rounding in the colour sums.
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << int(k.y) << "/" << int(k.u) << "/" << int(k.v));
    std::vector<BYTE> pic(Pic(16, 16));
    std::fill(pic.begin(), pic.begin() + 256, k.y);
    // A 16x16 picture has 256 luma bytes and then 64 bytes each of U and V, at 256 and 320.
    std::fill(pic.begin() + 256, pic.begin() + 320, k.u);
    std::fill(pic.begin() + 320, pic.end(), k.v);
    std::vector<BYTE> rgb(16 * 16 * 3);
    vortane::I420ToRgb24(pic.data(), 16, 16, rgb.data());
    EXPECT_NEAR(rgb[0], k.b, 2);
    EXPECT_NEAR(rgb[1], k.g, 2);
    EXPECT_NEAR(rgb[2], k.r, 2);
  }
}

TEST(PreviewPicture, ScalesTheOutputPictureToThePreviewSize) {
  vortane::PreviewPicture p;
  // A preview of 8x8 is refused; the same object can be set up again afterwards.
  EXPECT_FALSE(p.SetUp(176, 144, 8, 8).ok());
  ASSERT_TRUE(p.SetUp(320, 240, 176, 128).ok());
  std::vector<BYTE> pic(Pic(320, 240), 128);
  // Only luma is raised, in rows 0 to 119; the chroma stays at 128, so the whole picture remains
  // grey.
  std::fill(pic.begin(), pic.begin() + 320 * 120, 235);  // light upper half
  wtest::GuardedBuffer rgb(176 * 128 * 3);
  ASSERT_TRUE(p.Render(pic.data(), rgb.data()));
  EXPECT_EQ(rgb.data()[0], 255);                    // the top row first
  // This is the first byte of row 127, the last of the 128 rows. Dark grey here and white at 0
  // show that the rows run from top to bottom, not in bottom-up DIB order.
  EXPECT_EQ(rgb.data()[176 * 3 * 127], 130);         // the bottom row
  ASSERT_TRUE(p.SetUp(176, 144, 176, 144).ok());
  std::vector<BYTE> same(Pic(176, 144), 128);
  std::vector<BYTE> out(176 * 144 * 3);
  ASSERT_TRUE(p.Render(same.data(), out.data()));
  EXPECT_EQ(out[5000], 130);
}

}  // namespace
