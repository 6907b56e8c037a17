// Streams made at run time by libavcodec's mpeg4 encoder, decoded by us and
// by libavcodec: every plane of every picture agrees to at least 50 dB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "handmade.h"
#include "mp4v/Mp4vDecoder.h"
#include "mpeg4_fixture.h"

namespace {

using mp4v_test::EncoderOptions;
using mp4v_test::Stream;
using mp4v_test::Yuv;

// What Compare found. An empty error means that each frame decoded and had a reference picture to
// compare with. After a failure the other fields hold only what was gathered before it, and stats
// keeps its defaults.
struct Agreement {
  std::string error;
  mp4v::Statistics stats;
  // Lowest PSNR of each plane (Y, Cb, Cr) over the pictures. It starts at 99, the value Psnr gives
  // for equal planes, so a plane that matches throughout ends at 99.
  double worst[3] = {99, 99, 99};
  int pictures = 0;
};

// Decodes to format 1 and compares with libavcodec's pictures.
Agreement Compare(const Stream& stream, mp4v::Kernels kernels = mp4v::Kernels::kBest) {
  Agreement a;
  std::vector<Yuv> reference;
  // libavcodec decodes the entire stream first, so the loop below can pair its pictures with ours
  // by index. The pairing needs decoding order to equal display order, which holds while b_frames
  // is 0.
  a.error = mp4v_test::DecodeReference(stream, &reference);
  if (!a.error.empty()) return a;
  mp4v::Decoder d(kernels);
  const int w = stream.width, h = stream.height;
  if (d.Init(Mp4vDecoderInit{w, h, 0, MP4VDEC_FORMAT_YUV420}) != 0) {
    a.error = "INIT failed";
    return a;
  }
  // The headers go in on their own before the first VOP, with no output buffer because they yield
  // no picture.
  Mp4vDecoderFrame vol{nullptr, stream.vol.data(), static_cast<int32_t>(stream.vol.size()), 1, w};
  if (int r = d.Decode(vol)) {
    a.error = "VOL refused: " + std::to_string(r);
    return a;
  }
  // One buffer, overwritten by each frame: Y, then Cb, then Cr, tightly packed. At 176 x 144 that
  // is 25344 + 6336 + 6336 = 38016 bytes.
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3 / 2);
  for (size_t i = 0; i < stream.frames.size(); ++i) {
    Mp4vDecoderFrame f{out.data(), stream.frames[i].data(), static_cast<int32_t>(stream.frames[i].size()), 1, w};
    if (int r = d.Decode(f)) {
      a.error = "frame " + std::to_string(i) + " refused: " + std::to_string(r);
      return a;
    }
    if (i >= reference.size()) {
      a.error = "libavcodec gave fewer pictures";
      return a;
    }
    const Yuv& ref = reference[i];
    const size_t ly = static_cast<size_t>(w) * h, lc = ly / 4;
    const double p[3] = {mp4v_test::Psnr(out.data(), ref.y.data(), ly),
                         mp4v_test::Psnr(out.data() + ly, ref.u.data(), lc),
                         mp4v_test::Psnr(out.data() + ly + lc, ref.v.data(), lc)};
    // Keeping the minimum, not a mean, stops one bad picture from hiding among good ones.
    for (int k = 0; k < 3; ++k) a.worst[k] = std::min(a.worst[k], p[k]);
    ++a.pictures;
  }
  a.stats = d.statistics();
  return a;
}

// One stream to encode, with the features it must really contain. Cases() fills this by position,
// so a new field belongs at the end, with a default.
struct StreamCase {
  const char* name;
  EncoderOptions options;
  int need_fcode = 1;  // the largest f_code the stream must use
  bool need_four_vectors = false;
  bool need_quantiser_changes = false;  // and AC prediction across quantisers
};

// Test names, not bytes, in gtest's messages.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

// Intra macroblocks predict AC coefficients.
EncoderOptions WithAcPrediction(EncoderOptions o) {
  o.ac_prediction = true;
  return o;
}

EncoderOptions Options(int w, int h, int frames) {
  EncoderOptions o;
  o.width = w;
  o.height = h;
  o.frames = frames;
  return o;
}

std::vector<StreamCase> Cases() {
  std::vector<StreamCase> cases;
  cases.push_back({"qcif_writer_settings", Options(176, 144, 45)});
  cases.push_back({"qcif_ac_prediction", WithAcPrediction(Options(176, 144, 30))});
  EncoderOptions cif = Options(352, 288, 30);
  cif.four_mv = true;
  cases.push_back({"cif_four_vectors", WithAcPrediction(cif), 1, true});
  // Per-macroblock quantisers (dquant), so AC prediction crosses quantisers.
  // (libavcodec's own decoder conceals errors in its streams that combine
  // this with four vectors, so these cases keep them apart.)
  EncoderOptions aq = Options(320, 240, 30);
  aq.bit_rate = 300000;
  aq.adaptive_quant = true;
  cases.push_back({"adaptive_quantiser", WithAcPrediction(aq), 1, false, true});
  // Tripled speed makes long vectors and the wider search lets the encoder find them: f_code 3
  // reaches about 64 pixels, f_code 1 only about 16.
  EncoderOptions fast = Options(320, 240, 30);
  fast.speed = 3;
  fast.me_range = 128;
  cases.push_back({"fast_motion", fast, 3});
  EncoderOptions vga = Options(640, 480, 20);
  vga.bit_rate = 1500000;
  cases.push_back({"vga_1500k", vga});
  EncoderOptions pal = Options(720, 576, 16);
  pal.four_mv = true;
  pal.bit_rate = 2000000;
  cases.push_back({"pal_four_vectors", WithAcPrediction(pal), 1, true});
  // 200 / 16 = 12.5 and 120 / 16 = 7.5, so the stream codes 13 x 8 macroblocks and only half of
  // the last column and row is shown.
  EncoderOptions odd = Options(200, 120, 30);
  odd.four_mv = true;
  cases.push_back({"size_not_multiple_of_16", WithAcPrediction(odd), 1, true});
  // 120000 bit/s at 30 fps asks for about 4000 bits a picture, or 13 for each of the 300
  // macroblocks, against 33 in the adaptive_quantiser case.
  EncoderOptions coarse = Options(320, 240, 30);
  coarse.bit_rate = 120000;
  coarse.adaptive_quant = true;
  cases.push_back({"coarse_quantisers", WithAcPrediction(coarse), 1, false, true});
  EncoderOptions par = Options(352, 288, 15);
  par.sar_num = 3;  // an aspect the VOL codes as extended, after vol_control_parameters
  par.sar_den = 2;
  cases.push_back({"extended_pixel_aspect", par});
  return cases;
}

class Mp4vDecoderStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(Mp4vDecoderStreams, AgreesWithLibavcodec) {
  Stream stream;
  ASSERT_EQ(mp4v_test::EncodeStream(GetParam().options, &stream), "");
  // Both rounding types and the f_code the case is about are in the stream.
  int largest_fcode = 0, roundings = 0;
  for (const auto& f : stream.frames) {
    mp4v_test::VopHeader h;
    // The cases encode at 30 fps, whose time increments 0 to 29 fit in 5 bits. A case with another
    // fps may need another width.
    ASSERT_TRUE(mp4v_test::ParseVopHeader(f, 5, &h));
    largest_fcode = std::max(largest_fcode, h.fcode);
    // Rounding 0 sets bit 0 and rounding 1 sets bit 1, so 3 below means that P-VOPs (coding type
    // 1) used both.
    if (h.coding_type == 1) roundings |= 1 << h.rounding;
  }
  EXPECT_EQ(roundings, 3);
  EXPECT_GE(largest_fcode, GetParam().need_fcode);
  const Agreement a = Compare(stream);
  ASSERT_EQ(a.error, "");
  EXPECT_EQ(a.pictures, GetParam().options.frames);
  std::printf("%s: %d pictures, worst PSNR Y %.2f Cb %.2f Cr %.2f dB\n", GetParam().name, a.pictures, a.worst[0],
              a.worst[1], a.worst[2]);
  // Decoders may round the inverse DCT differently, so equality is not required. 50 dB allows a
  // mean squared error of about 0.65; a plane with every sample off by one gives 48.1 dB and
  // fails.
  for (int k = 0; k < 3; ++k) EXPECT_GE(a.worst[k], 50.0) << "plane " << k;
  std::printf("  intra in P-VOPs %u, four vectors %u, skipped %u, dquant %u, AC predicted %u, AC rescaled %u\n",
              a.stats.intra_in_p, a.stats.four_vectors, a.stats.skipped, a.stats.quantiser_changes,
              a.stats.ac_predicted, a.stats.ac_rescaled);
  // These come from the scene's patch of new content every 7 frames, so a case must run long
  // enough to show one in a P-VOP.
  EXPECT_GT(a.stats.intra_in_p, 0u);
  // Holds both ways: with the option off, a single predicted macroblock is a failure too.
  EXPECT_EQ(a.stats.ac_predicted > 0, GetParam().options.ac_prediction);
  if (GetParam().need_four_vectors) {
    EXPECT_GT(a.stats.four_vectors, 0u);
  }
  // Rescaling happens only during AC prediction, so a case that sets this flag must also go
  // through WithAcPrediction.
  if (GetParam().need_quantiser_changes) {
    EXPECT_GT(a.stats.quantiser_changes, 0u);
    EXPECT_GT(a.stats.ac_rescaled, 0u);
  }
}

// The portable kernels give the same pictures as the vector ones, through
// the post-filter and every conversion.
TEST(Mp4vDecoderKernelStreams, PortableKernelsGiveTheSamePictures) {
  // If the default choice is already the portable set, both decoders below would run the same code
  // and the comparison would prove nothing.
  if (mp4v::Decoder().kernel_name() == std::string("portable")) GTEST_SKIP() << "only the portable kernels here";
  EncoderOptions o = Options(200, 120, 20);
  o.four_mv = true;
  o.ac_prediction = true;
  o.speed = 2;
  o.me_range = 64;
  Stream stream;
  ASSERT_EQ(mp4v_test::EncodeStream(o, &stream), "");
  for (int format : {1, 2, 3, 4, 6, 7}) {
    for (int level : {0, 55, 25}) {
      SCOPED_TRACE(testing::Message() << "format " << format << " post-filter " << level);
      // New decoders for each combination, so no reference picture or filter setting carries over
      // from the previous one.
      mp4v::Decoder fast, slow(mp4v::Kernels::kPortable);
      for (mp4v::Decoder* d : {&fast, &slow}) {
        ASSERT_EQ(d->Init(Mp4vDecoderInit{200, 120, 0, format}), 0);
        ASSERT_EQ(d->SetPostProc(level), 0);
      }
      const mp4v_test::Decoded a = mp4v_test::DecodeStream(fast, stream, format);
      const mp4v_test::Decoded b = mp4v_test::DecodeStream(slow, stream, format);
      for (size_t i = 0; i < stream.frames.size(); ++i) {
        ASSERT_EQ(a.results[i], 0);
        // Exact equality, unlike the 50 dB above: kernel sets must be interchangeable, and a
        // one-off difference would spread through later P-VOPs.
        ASSERT_EQ(a.pictures[i], b.pictures[i]) << "frame " << i;
      }
    }
  }
}

// gtest accepts only letters, digits and underscores in these names and needs them unique, which
// binds the names in Cases().
INSTANTIATE_TEST_SUITE_P(Encoded, Mp4vDecoderStreams, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<StreamCase>& i) { return std::string(i.param.name); });

}  // namespace
