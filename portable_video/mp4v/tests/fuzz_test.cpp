// Damaged and random input: cut frames, flipped bits, overwritten spans,
// random VOLs and random data, through every output format with and without
// the post-filter. Every call answers 0 or one of the decoder's codes, never
// writes outside the output, and the good stream still decodes afterwards.
// Run under the address and undefined-behaviour sanitizers in the
// QMZ_SANITIZE build.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <vector>

#include "handmade.h"
#include "mp4v/Mp4vDecoder.h"

namespace {

using mp4v_test::Stream;

constexpr size_t kGuard = 64;

class Fuzzer {
 public:
  Fuzzer(const Stream& s, uint32_t seed) : s_(s), rng_(seed) {}

  // Decodes data with a fresh choice of format and filter level; the output
  // is sized exactly for the format, with a guard band after it.
  void Feed(mp4v::Decoder& d, const std::vector<uint8_t>& data) {
    const int format = 1 + static_cast<int>(rng_() % 7);
    Mp4vDecoderInit choice{0, 0, 0, format};
    d.Control(MP4VDEC_SET_OUTPUT, &choice, nullptr);
    Mp4vDecoderPostProc level{static_cast<int>(rng_() % 3) * 30};
    d.Control(MP4VDEC_SET_POSTPROC, &level, nullptr);
    const size_t bytes = mp4v_test::OutputBytes(format, s_.width, s_.height);
    std::vector<uint8_t> out(bytes + kGuard, 0x5A);
    Mp4vDecoderFrame f{out.data(), data.data(), static_cast<int32_t>(data.size()), 1, s_.width};
    const int r = d.Control(MP4VDEC_DECODE, &f, nullptr);
    ASSERT_GE(r, 0);
    ASSERT_LE(r, MP4VDEC_E_SIZE);
    for (size_t i = bytes; i < out.size(); ++i) ASSERT_EQ(out[i], 0x5A) << "written past the output";
    ++calls_;
    refused_ += r != 0;
  }

  std::vector<uint8_t> Mutate(const std::vector<uint8_t>& frame) {
    std::vector<uint8_t> m = frame;
    switch (rng_() % 5) {
      case 0:  // cut short
        m.resize(rng_() % (m.size() + 1));
        break;
      case 1:  // flipped bits
        for (int n = 1 + static_cast<int>(rng_() % 8); n > 0 && !m.empty(); --n)
          m[rng_() % m.size()] ^= 1 << (rng_() % 8);
        break;
      case 2:  // an overwritten span
        if (!m.empty()) {
          const size_t at = rng_() % m.size(), len = std::min<size_t>(m.size() - at, 1 + rng_() % 64);
          for (size_t i = 0; i < len; ++i) m[at + i] = static_cast<uint8_t>(rng_());
        }
        break;
      case 3:  // random bytes after a VOP start code
        m.assign({0, 0, 1, 0xB6});
        for (size_t n = rng_() % 2000; n > 0; --n) m.push_back(static_cast<uint8_t>(rng_()));
        break;
      default:  // flipped bits in the first bytes, where the headers are
        for (int n = 1 + static_cast<int>(rng_() % 3); n > 0 && !m.empty(); --n)
          m[rng_() % std::min<size_t>(m.size(), 12)] ^= 1 << (rng_() % 8);
        break;
    }
    return m;
  }

  std::vector<uint8_t> RandomVol() {
    std::vector<uint8_t> v = s_.vol;
    if (rng_() % 2) {
      for (int n = 1 + static_cast<int>(rng_() % 6); n > 0; --n) v[4 + rng_() % (v.size() - 4)] ^= 1 << (rng_() % 8);
    } else {
      v.assign({0, 0, 1, 0, 0, 0, 1, 0x20});
      for (int n = 0; n < 24; ++n) v.push_back(static_cast<uint8_t>(rng_()));
    }
    return v;
  }

  std::mt19937& rng() { return rng_; }
  int calls() const { return calls_; }
  int refused() const { return refused_; }

 private:
  const Stream& s_;
  std::mt19937 rng_;
  int calls_ = 0, refused_ = 0;
};

struct FuzzCase {
  const char* name;
  mp4v_test::EncoderOptions options;
};

// Test names, not bytes, in gtest's messages.
void PrintTo(const FuzzCase& c, std::ostream* os) { *os << c.name; }

std::vector<FuzzCase> Cases() {
  std::vector<FuzzCase> cases;
  mp4v_test::EncoderOptions qcif;
  qcif.frames = 16;
  cases.push_back({"qcif", qcif});
  mp4v_test::EncoderOptions odd;
  odd.width = 200;
  odd.height = 120;
  odd.frames = 16;
  odd.four_mv = true;
  odd.speed = 3;
  odd.me_range = 128;
  odd.ac_prediction = true;
  cases.push_back({"odd_size_fast_four_vectors", odd});
  mp4v_test::EncoderOptions tiny;
  tiny.width = 32;
  tiny.height = 16;
  tiny.frames = 16;
  tiny.speed = 4;
  tiny.ac_prediction = true;
  tiny.adaptive_quant = true;
  tiny.bit_rate = 60000;
  cases.push_back({"tiny", tiny});
  return cases;
}

class Mp4vDecoderFuzz : public testing::TestWithParam<FuzzCase> {};

TEST_P(Mp4vDecoderFuzz, DamagedInputAnswersAndLeavesNoTrace) {
  Stream s;
  ASSERT_EQ(mp4v_test::EncodeStream(GetParam().options, &s), "");
  mp4v::Decoder clean;
  ASSERT_EQ(clean.Init(Mp4vDecoderInit{s.width, s.height, 0, 1}), 0);
  const mp4v_test::Decoded want = mp4v_test::DecodeStream(clean, s);

  Fuzzer fuzz(s, 2024);
  mp4v::Decoder d;
  ASSERT_EQ(d.Init(Mp4vDecoderInit{s.width, s.height, 0, 1}), 0);
  for (int round = 0; round < 40; ++round) {
    fuzz.Feed(d, round % 5 == 0 ? fuzz.RandomVol() : s.vol);
    for (size_t i = 0; i < s.frames.size(); ++i) {
      fuzz.Feed(d, fuzz.rng()() % 3 ? s.frames[i] : fuzz.Mutate(s.frames[i]));
      if (HasFatalFailure()) return;
    }
  }
  // Entirely random data, some of it after a video object start code.
  for (int n = 0; n < 300; ++n) {
    std::vector<uint8_t> junk(fuzz.rng()() % 300);
    for (auto& b : junk) b = static_cast<uint8_t>(fuzz.rng()());
    if (n % 2 && junk.size() >= 4)
      junk[0] = 0, junk[1] = 0, junk[2] = 1, junk[3] = static_cast<uint8_t>(fuzz.rng()() % 0x30);
    fuzz.Feed(d, junk);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(fuzz.refused(), 0);
  std::printf("%s: %d calls, %d refused\n", GetParam().name, fuzz.calls(), fuzz.refused());

  // The good stream, from its VOL, decodes as it does in a fresh decoder.
  ASSERT_EQ(d.Init(Mp4vDecoderInit{s.width, s.height, 0, 1}), 0);
  const mp4v_test::Decoded again = mp4v_test::DecodeStream(d, s);
  for (size_t i = 0; i < s.frames.size(); ++i) {
    EXPECT_EQ(again.results[i], 0);
    EXPECT_EQ(again.pictures[i], want.pictures[i]) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, Mp4vDecoderFuzz, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<FuzzCase>& i) { return std::string(i.param.name); });

// Inputs that once went wrong, kept as a list.
TEST(Mp4vDecoderFuzzRegressions, KnownBadInputs) {
  mp4v::Decoder d;
  ASSERT_EQ(d.Init(Mp4vDecoderInit{32, 16, 0, 3}), 0);
  const std::vector<std::vector<uint8_t>> inputs = {
      {},
      {0, 0, 1},
      {0, 0, 1, 0xB6},
      {0, 0, 1, 0x00},
      {0, 0, 1, 0x20, 0xFF, 0xFF, 0xFF, 0xFF},
      {0, 0, 1, 0xB6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // a long modulo_time_base run, then the end
      {0, 0, 1, 0xB0, 0, 0, 1, 0xB3, 0, 0, 1, 0xB5},
  };
  std::vector<uint8_t> out(32 * 16 * 3);
  for (const auto& in : inputs) {
    Mp4vDecoderFrame f{out.data(), in.data(), static_cast<int32_t>(in.size()), 1, 32};
    const int r = d.Decode(f);
    EXPECT_TRUE(r >= 0 && r <= MP4VDEC_E_SIZE);
  }
}

}  // namespace
