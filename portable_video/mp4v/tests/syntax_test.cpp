// Stream syntax beyond what the writer's encoder produces: streams outside
// the supported subset are refused, macroblock stuffing, intra_dc_vlc_thr,
// headers ahead of the VOP, and VOLs written by hand.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "handmade.h"
#include "mp4v/Mp4vDecoder.h"

namespace {

using mp4v_test::BitWriter;
using mp4v_test::Decoded;
using mp4v_test::EncoderOptions;
using mp4v_test::Stream;
using mp4v_test::VolFields;

Stream Encode(EncoderOptions o) {
  Stream s;
  EXPECT_EQ(mp4v_test::EncodeStream(o, &s), "");
  return s;
}

EncoderOptions Qcif(int frames) {
  EncoderOptions o;
  o.frames = frames;
  return o;
}

Decoded DecodeWith(const Stream& s, int format = 1) {
  mp4v::Decoder d;
  EXPECT_EQ(d.Init(Mp4vDecoderInit{s.width, s.height, 0, format}), 0);
  return mp4v_test::DecodeStream(d, s, format);
}

VolFields QcifVol() {
  VolFields f;
  f.width = 176;
  f.height = 144;
  return f;
}

// A hand-written VOL in place of the encoder's decodes its VOPs the same.
TEST(Mp4vDecoderSyntax, HandWrittenVolDecodesTheEncodersVops) {
  Stream s = Encode(Qcif(6));
  const Decoded want = DecodeWith(s);
  for (VolFields f : {QcifVol(), [] {
                        VolFields v = QcifVol();
                        v.verid = 2;
                        v.control = v.vbv = true;
                        v.aspect = 15;
                        v.par_width = 12;
                        v.par_height = 11;
                        v.fixed_rate = true;
                        return v;
                      }()}) {
    Stream t = s;
    t.vol = mp4v_test::MakeVol(f);
    const Decoded got = DecodeWith(t);
    ASSERT_EQ(got.vol_result, 0);
    for (size_t i = 0; i < s.frames.size(); ++i) {
      EXPECT_EQ(got.results[i], 0);
      EXPECT_EQ(got.pictures[i], want.pictures[i]) << "frame " << i;
    }
  }
}

struct Refusal {
  const char* name;
  std::function<Stream()> make;
  // Whether DECODE of frame i (by its coding type and size) must be refused,
  // or -1 when the VOL itself is.
  int vol_result;
};

// Test names, not bytes, in gtest's messages.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

Stream WithVol(VolFields f, int frames = 3) {
  Stream s = Encode(Qcif(frames));
  s.vol = mp4v_test::MakeVol(f);
  return s;
}

std::vector<Refusal> Refusals() {
  return {
      {"b_vops",
       [] {
         EncoderOptions o = Qcif(12);
         o.b_frames = 2;
         return Encode(o);
       },
       0},
      {"quarter_sample",
       [] {
         EncoderOptions o = Qcif(4);
         o.qpel = true;
         return Encode(o);
       },
       0},
      {"interlaced",
       [] {
         EncoderOptions o = Qcif(4);
         o.interlaced = true;
         return Encode(o);
       },
       0},
      {"matrix_quantisation",
       [] {
         EncoderOptions o = Qcif(4);
         o.mpeg_quant = true;
         return Encode(o);
       },
       0},
      {"video_packets",
       [] {
         EncoderOptions o = Qcif(4);
         o.packet_size = 300;
         return Encode(o);
       },
       0},
      {"data_partitioning",
       [] {
         EncoderOptions o = Qcif(3);
         o.data_partitioning = true;
         return Encode(o);
       },
       MP4VDEC_E_UNSUPPORTED},
      {"obmc",
       [] {
         VolFields f = QcifVol();
         f.obmc_disable = false;
         return WithVol(f);
       },
       0},
      {"complexity_estimation",
       [] {
         VolFields f = QcifVol();
         f.estimation_disable = false;
         return WithVol(f);
       },
       0},
      {"s_vops",
       [] {
         VolFields f = QcifVol();
         f.verid = 2;
         f.sprite = 2;
         Stream s = WithVol(f);
         for (auto& frame : s.frames) frame[4] |= 0xC0;  // vop_coding_type 3
         return s;
       },
       0},
      {"binary_shape",
       [] {
         VolFields f = QcifVol();
         f.shape = 1;
         return WithVol(f);
       },
       MP4VDEC_E_UNSUPPORTED},
      {"newpred",
       [] {
         VolFields f = QcifVol();
         f.verid = 2;
         f.newpred = true;
         return WithVol(f);
       },
       MP4VDEC_E_UNSUPPORTED},
      {"reduced_resolution",
       [] {
         VolFields f = QcifVol();
         f.verid = 2;
         f.reduced_resolution = true;
         return WithVol(f);
       },
       MP4VDEC_E_UNSUPPORTED},
      {"scalability",
       [] {
         VolFields f = QcifVol();
         f.scalability = true;
         return WithVol(f);
       },
       MP4VDEC_E_UNSUPPORTED},
      {"user_data_after_vol",
       [] {
         Stream s = Encode(Qcif(3));
         s.vol.insert(s.vol.end(), {0, 0, 1, 0xB2, 'q', 'm', 'z'});
         return s;
       },
       MP4VDEC_E_UNSUPPORTED},
      {"vo_without_vol",
       [] {
         Stream s = Encode(Qcif(3));
         s.vol = {0, 0, 1, 0, 0, 0, 1, 0xB6};
         return s;
       },
       MP4VDEC_E_CORRUPT},
  };
}

class Mp4vDecoderRefusals : public testing::TestWithParam<Refusal> {};

// Streams outside the subset answer nonzero instead of giving pictures, and
// leave the output as it was.
TEST_P(Mp4vDecoderRefusals, AnswerNonzeroAndLeaveTheOutput) {
  const Stream s = GetParam().make();
  ASSERT_FALSE(s.frames.empty());
  mp4v::Decoder d;
  ASSERT_EQ(d.Init(Mp4vDecoderInit{s.width, s.height, 0, 1}), 0);
  Mp4vDecoderFrame vol{nullptr, s.vol.data(), static_cast<int32_t>(s.vol.size()), 1, s.width};
  EXPECT_EQ(d.Decode(vol), GetParam().vol_result);
  std::vector<uint8_t> out(static_cast<size_t>(s.width) * s.height * 3 / 2);
  int refused = 0;
  for (size_t i = 0; i < s.frames.size(); ++i) {
    const std::vector<uint8_t> before = out;
    Mp4vDecoderFrame f{out.data(), s.frames[i].data(), static_cast<int32_t>(s.frames[i].size()), 1, s.width};
    const int r = d.Decode(f);
    if (r) {
      ++refused;
      EXPECT_EQ(out, before) << "frame " << i;
    }
    mp4v_test::VopHeader h;
    if (mp4v_test::ParseVopHeader(s.frames[i], 5, &h) && h.coding_type >= 2) {
      EXPECT_NE(r, 0) << "frame " << i;
    }
  }
  EXPECT_GT(refused, 0);
  if (GetParam().vol_result) {
    EXPECT_EQ(refused, static_cast<int>(s.frames.size())) << "every VOP of a refused VOL";
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, Mp4vDecoderRefusals, testing::ValuesIn(Refusals()),
                         [](const testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

// Stuffing codes ahead of a macroblock change nothing: inserted before the
// first macroblock of every VOP (two in I-VOPs; one after a not_coded 0 in
// P-VOPs, which is read again after it).
TEST(Mp4vDecoderSyntax, MacroblockStuffing) {
  const Stream s = Encode(Qcif(8));
  const Decoded want = DecodeWith(s);
  Stream stuffed = s;
  for (auto& frame : stuffed.frames) {
    mp4v_test::VopHeader h;
    ASSERT_TRUE(mp4v_test::ParseVopHeader(frame, 5, &h));
    BitWriter w;
    mp4v_test::CopyBits(frame, 0, h.macroblocks_at, &w);
    w.PutBits(h.coding_type == 0 ? "000000001000000001" : "0000000001");
    mp4v_test::CopyBits(frame, h.macroblocks_at, frame.size() * 8, &w);
    frame = w.bytes();
  }
  const Decoded got = DecodeWith(stuffed);
  for (size_t i = 0; i < s.frames.size(); ++i) {
    ASSERT_EQ(got.results[i], 0) << "frame " << i;
    EXPECT_EQ(got.pictures[i], want.pictures[i]) << "frame " << i;
  }
}

// The writer's padding: the VOL and every frame padded with FF bytes to a
// multiple of 4, the first four frames ending in a 00 byte (four bytes FF FF
// FF 00 when already aligned), as the reader hands them over.
TEST(Mp4vDecoderSyntax, WriterPadding) {
  const Stream s = Encode(Qcif(8));
  const Decoded want = DecodeWith(s);
  Stream padded = s;
  do padded.vol.push_back(0xFF);
  while (padded.vol.size() % 4);
  for (size_t i = 0; i < padded.frames.size(); ++i) {
    auto& f = padded.frames[i];
    if (i < 4) {
      do f.push_back(0xFF);
      while (f.size() % 4);
      f.back() = 0;
    } else {
      while (f.size() % 4) f.push_back(0xFF);
    }
  }
  const Decoded got = DecodeWith(padded);
  EXPECT_EQ(got.vol_result, 0);
  for (size_t i = 0; i < s.frames.size(); ++i) {
    ASSERT_EQ(got.results[i], 0) << "frame " << i;
    EXPECT_EQ(got.pictures[i], want.pictures[i]) << "frame " << i;
  }
}

// Headers ahead of the VOP: a visual object sequence and visual object
// before the VOL, group-of-VOP headers before key frames.
TEST(Mp4vDecoderSyntax, HeadersAheadOfTheVop) {
  EncoderOptions o = Qcif(20);
  o.keep_gov = true;
  Stream with_gov = Encode(o);
  const Stream plain = Encode(Qcif(20));
  const Decoded want = DecodeWith(plain);
  const std::vector<uint8_t> sequence = {0, 0, 1, 0xB0, 0x01, 0, 0, 1, 0xB5, 0x09};
  with_gov.vol.insert(with_gov.vol.begin(), sequence.begin(), sequence.end());
  const Decoded got = DecodeWith(with_gov);
  EXPECT_EQ(got.vol_result, 0);
  for (size_t i = 0; i < plain.frames.size(); ++i) {
    ASSERT_EQ(got.results[i], 0) << "frame " << i;
    EXPECT_EQ(got.pictures[i], want.pictures[i]) << "frame " << i;
  }
}

// intra_dc_vlc_thr above 0: the DC coded as the first coefficient once the
// running quantiser (the one before a macroblock's change) reaches the
// threshold. Our pictures against libavcodec's.
TEST(Mp4vDecoderSyntax, IntraDcVlcThreshold) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> dc(-3, 3), level(-4, 4), run(0, 6);
  for (int threshold : {0, 1, 3, 7}) {
    SCOPED_TRACE(testing::Message() << "intra_dc_vlc_thr " << threshold);
    Stream s;
    s.width = 64;
    s.height = 32;
    VolFields f;
    f.width = 64;
    f.height = 32;
    s.vol = mp4v_test::MakeVol(f);
    for (int quant : {10, 14}) {
      std::vector<mp4v_test::IntraMacroblock> mbs(8);
      for (size_t m = 0; m < mbs.size(); ++m) {
        mbs[m].dquant = m % 3 == 1 ? static_cast<int>(m % 4) : -1;
        for (auto& b : mbs[m].blocks) {
          do b.dc_diff = dc(rng);
          while (b.dc_diff == 0);
          b.ac.clear();
          for (int k = 0, pos = 1; k < 3 && pos < 60; ++k) {
            const int r = run(rng);
            int l = level(rng);
            if (!l) l = 1;
            b.ac.push_back({r, l});
            pos += r + 1;
          }
        }
      }
      s.frames.push_back(mp4v_test::MakeIntraVop(5, quant, threshold, mbs));
    }
    std::vector<mp4v_test::Yuv> reference;
    ASSERT_EQ(mp4v_test::DecodeReference(s, &reference), "");
    ASSERT_EQ(reference.size(), s.frames.size());
    const Decoded got = DecodeWith(s);
    for (size_t i = 0; i < s.frames.size(); ++i) {
      ASSERT_EQ(got.results[i], 0) << "frame " << i;
      const uint8_t* p = got.pictures[i].data();
      const size_t ly = 64 * 32;
      EXPECT_GE(mp4v_test::Psnr(p, reference[i].y.data(), ly), 50) << "frame " << i;
      EXPECT_GE(mp4v_test::Psnr(p + ly, reference[i].u.data(), ly / 4), 50) << "frame " << i;
      EXPECT_GE(mp4v_test::Psnr(p + ly * 5 / 4, reference[i].v.data(), ly / 4), 50) << "frame " << i;
    }
  }
}

}  // namespace
