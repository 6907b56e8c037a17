// Our decoder against references on streams LAME encodes here.
//
// Tolerance: the RMS difference from the reference's float output must stay
// below 1 LSB of 16-bit audio and no sample may differ by more than 4 LSB.
// Bit-exact equality is not expected: we round to 16 bits (alone worth
// 0.29 LSB RMS) after an integer filter bank, while libavcodec's default
// decoder and libmpg123 compute in floating point. The bound leaves room for
// that and for a reference's own rounding, and still catches every real
// fault (a wrong table entry or band shows as tens to thousands of LSB).
//
// The reference is libavcodec fed the same frames, except at 24000 Hz, where
// Debian's libavcodec disagrees with libmpg123 (and with us) by about 12 LSB
// RMS; there libmpg123 decides.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures/mp3_fixture.h"
#include "mp3/mp3_decoder.h"

using pvtest::Bytes;

namespace {

std::vector<int16_t> DecodeOurs(const Bytes& data, mp3::Decoder::KernelChoice kernels = mp3::Decoder::KernelChoice::kAutomatic) {
  mp3::Decoder d(kernels);
  std::vector<int16_t> out, pcm(4608);
  for (const pvtest::FrameRef& f : pvtest::SplitFrames(data)) {
    const uint8_t* p = data.data() + f.offset;
    int offset = 0, samples = 0;
    if (d.FindFrame(p, static_cast<int>(f.length), &offset) <= 0) continue;
    d.DecodeFrame(p + offset, static_cast<int>(f.length) - offset, pcm.data(), &samples);
    out.insert(out.end(), pcm.begin(), pcm.begin() + samples);
  }
  return out;
}

enum class Reference { kLibavcodec, kMpg123 };

struct AccuracyCase {
  const char* name;
  pvtest::Mp3Spec spec;
  Reference reference;
};

void ExpectClose(const char* name, const Bytes& data, Reference reference) {
  const std::vector<int16_t> ours = DecodeOurs(data);
  const std::vector<float> ref = reference == Reference::kLibavcodec
                                     ? pvtest::DecodeWithLibavcodec(data, pvtest::SplitFrames(data))
                                     : pvtest::DecodeWithMpg123(data);
  ASSERT_EQ(ours.size(), ref.size()) << name;
  const pvtest::Difference d = pvtest::Compare(ours, ref);
  std::printf("[ figures  ] %-36s vs %-10s rms %.3f LSB, max %.2f LSB over %zu samples\n", name,
              reference == Reference::kLibavcodec ? "libavcodec" : "mpg123", d.rms, d.max, d.compared);
  EXPECT_LT(d.rms, 1.0) << name;
  EXPECT_LE(d.max, 4.0) << name;
}

TEST(Mp3DecoderAccuracy, LameStreamsMatchTheReference) {
  const AccuracyCase cases[] = {
      {"MPEG-1 44100 joint 128 CBR", {44100, 2, 1, 128, false, 4}, Reference::kLibavcodec},
      {"MPEG-1 44100 joint VBR", {44100, 2, 1, 0, true, 4}, Reference::kLibavcodec},
      {"MPEG-1 44100 stereo 192 CBR", {44100, 2, 0, 192, false, 3}, Reference::kLibavcodec},
      {"MPEG-1 44100 mono 64 CBR", {44100, 1, 3, 64, false, 3}, Reference::kLibavcodec},
      {"MPEG-1 48000 joint 320 CBR", {48000, 2, 1, 320, false, 3}, Reference::kLibavcodec},
      {"MPEG-1 32000 joint 96 CBR with CRC", {32000, 2, 1, 96, false, 3, true}, Reference::kLibavcodec},
      {"MPEG-2 22050 joint 64 CBR", {22050, 2, 1, 64, false, 3}, Reference::kLibavcodec},
      {"MPEG-2 22050 joint VBR", {22050, 2, 1, 0, true, 3}, Reference::kLibavcodec},
      {"MPEG-2 16000 mono 32 CBR", {16000, 1, 3, 32, false, 3}, Reference::kLibavcodec},
      {"MPEG-2 24000 joint 64 CBR", {24000, 2, 1, 64, false, 3}, Reference::kMpg123},
      {"MPEG-2.5 11025 joint 32 CBR", {11025, 2, 1, 32, false, 3}, Reference::kLibavcodec},
      {"MPEG-2.5 12000 mono 24 CBR", {12000, 1, 3, 24, false, 3}, Reference::kLibavcodec},
      {"MPEG-2.5 8000 stereo 16 CBR", {8000, 2, 0, 16, false, 3}, Reference::kLibavcodec},
  };
  for (const AccuracyCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectClose(c.name, pvtest::EncodeMp3(c.spec), c.reference);
  }
}

// LAME writes no intensity stereo: the same bits with the mode extension
// switched run that path in both decoders.
TEST(Mp3DecoderAccuracy, IntensityStereoMatchesTheReference) {
  {
    Bytes data = pvtest::EncodeMp3({44100, 2, 1, 128, false, 4});
    pvtest::SwitchToIntensityStereo(data);
    ExpectClose("MPEG-1 44100 intensity + mid/side", data, Reference::kLibavcodec);
  }
  struct LsfCase {
    const char* name;
    pvtest::Mp3Spec spec;
    int scale;
  };
  const LsfCase lsf[] = {
      {"MPEG-2 22050 intensity scale 0", {22050, 2, 1, 64, false, 3}, 0},
      {"MPEG-2 16000 intensity scale 1", {16000, 2, 1, 48, false, 3}, 1},
      {"MPEG-2.5 11025 intensity scale 0", {11025, 2, 1, 32, false, 3}, 0},
  };
  for (const LsfCase& c : lsf) {
    SCOPED_TRACE(c.name);
    Bytes data = pvtest::EncodeMp3(c.spec);
    const int frames = pvtest::MakeLsfIntensityStereo(data, c.scale);
    EXPECT_GT(frames, 20);
    ExpectClose(c.name, data, Reference::kLibavcodec);
  }
}

// The portable kernels and the AVX2 ones compute the same integers.
TEST(Mp3DecoderAccuracy, PortableAndAvx2KernelsAgreeBitForBit) {
  mp3::Decoder probe;
  if (std::string(probe.kernel_name()) != "avx2") GTEST_SKIP() << "no AVX2 on this processor";
  std::vector<Bytes> streams = {
      pvtest::EncodeMp3({44100, 2, 1, 128, false, 3}),
      pvtest::EncodeMp3({22050, 1, 3, 32, false, 2}),
      pvtest::EncodeMp3({8000, 2, 0, 16, false, 2}),
  };
  streams.push_back(streams[0]);
  pvtest::SwitchToIntensityStereo(streams.back());
  for (size_t i = 0; i < streams.size(); ++i) {
    const std::vector<int16_t> fast = DecodeOurs(streams[i]);
    const std::vector<int16_t> portable = DecodeOurs(streams[i], mp3::Decoder::KernelChoice::kPortable);
    ASSERT_EQ(fast.size(), portable.size()) << "stream " << i;
    EXPECT_EQ(std::memcmp(fast.data(), portable.data(), fast.size() * 2), 0) << "stream " << i;
  }
}

}  // namespace
