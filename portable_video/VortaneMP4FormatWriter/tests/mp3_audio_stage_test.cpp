// The MP3 stage: frames cut from LAME's output, the gap filling at 44100 Hz,
// and samples larger than the queue.
#include <gtest/gtest.h>
#include <cmath>
#include "mp3_audio_stage.h"
#include "writer_test_util.h"

namespace {

// Collects what the stage hands on, with bytes copied and times kept at the same index, so that a
// test can look at the records after the stage has moved on. Video records are accepted and
// dropped.
struct Records final : vortane::RecordSink {
  std::vector<std::vector<BYTE>> frames;
  std::vector<uint64_t> times;
  HRESULT AppendVideoRecord(const BYTE*, uint32_t, uint64_t) override { return S_OK; }
  HRESULT AppendAudioRecord(const BYTE* d, uint32_t n, uint64_t t) override {
    frames.emplace_back(d, d + n);
    times.push_back(t);
    return S_OK;
  }
};

// Stereo 16-bit PCM of a 440 Hz tone.
std::vector<BYTE> Tone(size_t bytes, int rate) {
  // One stereo sample takes 4 bytes, with the same value left and right. A tail shorter than 4
  // bytes stays zero.
  std::vector<BYTE> pcm(bytes);
  for (size_t i = 0; i + 3 < bytes; i += 4) {
    const double t = static_cast<double>(i / 4) / rate;
    const int16_t v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * t));
    std::memcpy(&pcm[i], &v, 2);
    std::memcpy(&pcm[i + 2], &v, 2);
  }
  return pcm;
}

TEST(Mp3AudioStage, EveryRecordIsOneWholeFrame) {
  struct Case {
    int rate, kbps;
    // A frame holds 1152 samples, which gives 144 * bit rate / sample rate bytes: 144 * 128000 /
    // 44100 = 417.96, so frames of 417 and 418 bytes alternate to keep the average. At 48000 Hz
    // the result is exactly 384 and no padding is needed.
    size_t small, big;  // frame sizes: without and with padding
  } cases[] = {{44100, 128, 417, 418}, {48000, 128, 384, 384}, {32000, 128, 576, 576}, {44100, 192, 626, 627}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz " << c.kbps << " kbit/s");
    Records r;
    vortane::Mp3AudioStage stage(&r);
    stage.SetSampleRate(c.rate);
    stage.SetBitRate(c.kbps);
    ASSERT_TRUE(stage.Start().ok());
    EXPECT_EQ(static_cast<size_t>(stage.frame_size()), c.small);
    auto pcm = Tone(static_cast<size_t>(c.rate) * 4 * 3, c.rate);  // three seconds
    // Pieces of 4000 bytes do not match the 4608 bytes of a block, so blocks have to be put
    // together across calls.
    for (size_t at = 0; at < pcm.size(); at += 4000)
      stage.AddSample(pcm.data() + at, std::min<size_t>(4000, pcm.size() - at), static_cast<REFERENCE_TIME>(at / 4) * UNITS / c.rate);
    // Three seconds at 44100 Hz make 114 whole frames. Four are allowed to be absent for what the
    // encoder still holds back when the input stops.
    ASSERT_GT(r.frames.size(), 3u * c.rate / 1152 - 4);
    std::vector<BYTE> stream;
    for (auto& f : r.frames) {
      ASSERT_TRUE(f.size() == c.small || f.size() == c.big) << f.size();
      // Each record has to begin with the frame sync, eleven set bits; a cut at the wrong place
      // would put other data here.
      ASSERT_EQ(f[0], 0xFF);
      ASSERT_EQ(f[1] & 0xE0, 0xE0);
      // The padding bit in the third header byte must agree with the length, and must be clear
      // where both sizes are equal.
      EXPECT_EQ(f.size() == c.big && c.big != c.small, (f[2] & 0x02) != 0);
      stream.insert(stream.end(), f.begin(), f.end());
    }
    // ffmpeg reads the frames back to back without a word.
    const std::string path = wtest::TestFile(std::to_string(c.rate) + "_" + std::to_string(c.kbps) + ".mp3");
    ASSERT_TRUE(plat::WriteFileAtomic(path, stream.data(), stream.size()).ok());
    wtest::CommandResult d = wtest::RunCommand("ffmpeg -nostdin -v error -i " + qmz_test::ShellQuote(path) + " -f null -");
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.output, "");
  }
}

TEST(Mp3AudioStage, WholeBlocksAreEncodedAndTheRestWaits) {
  Records r;
  vortane::Mp3AudioStage stage(&r);
  ASSERT_TRUE(stage.Start().ok());
  auto pcm = Tone(10000, 44100);
  stage.AddSample(pcm.data(), pcm.size(), 5 * UNITS);
  EXPECT_EQ(stage.queued(), 784u);  // 10000 - 2 * 4608
  // The time is that of the sample just added. The records cut from it carry the same 5 seconds,
  // without an advance per frame.
  EXPECT_EQ(stage.audio_time(), 5 * UNITS);
  for (uint64_t t : r.times) EXPECT_EQ(t, static_cast<uint64_t>(5 * UNITS));
}

TEST(Mp3AudioStage, GapsAreFilledOnlyAt44100) {
  for (int rate : {44100, 48000}) {
    SCOPED_TRACE(rate);
    Records r;
    vortane::Mp3AudioStage stage(&r);
    stage.SetSampleRate(rate);
    ASSERT_TRUE(stage.Start().ok());
    stage.ResetGapCounters();
    auto pcm = Tone(500000, rate);
    // Time 0 and 500000 bytes set the starting point; the next sample claims to start at 3
    // seconds, later than the bytes received so far can account for.
    stage.AddSample(pcm.data(), pcm.size(), 0);
    auto more = Tone(4000, rate);
    stage.AddSample(more.data(), more.size(), 3 * UNITS);
    if (rate == 44100) {
      // Expected 529,200 > 504,000 + 4608: the sample goes in twice.
      EXPECT_EQ(stage.received(), 508000u);
      EXPECT_EQ(stage.queued(), 508000u % 4608);
    } else {
      // At 48000 Hz three seconds would be 576000 bytes, so the gap is there too, but the sample
      // goes in once: 504000 bytes leave 1728 waiting.
      EXPECT_EQ(stage.queued(), 504000u % 4608);
    }
  }
}

TEST(Mp3AudioStage, ASampleLargerThanTheQueueLosesNothing) {
  auto pcm = Tone(400000, 44100);  // three times the queue
  Records whole, pieces;
  vortane::Mp3AudioStage a(&whole), b(&pieces);
  ASSERT_TRUE(a.Start().ok());
  ASSERT_TRUE(b.Start().ok());
  a.AddSample(pcm.data(), pcm.size(), 0);
  // The second stage gets one block per call. Both use time 0 throughout, so no gap is filled and
  // the two encoders see the same bytes; 3712 remain at the end.
  for (size_t at = 0; at < pcm.size(); at += 4608) b.AddSample(pcm.data() + at, std::min<size_t>(4608, pcm.size() - at), 0);
  EXPECT_EQ(a.queued(), 400000u % 4608);
  ASSERT_EQ(whole.frames.size(), pieces.frames.size());
  EXPECT_EQ(whole.frames, pieces.frames);
}

TEST(Mp3AudioStage, RefusesRatesWithoutMpeg1Frames) {
  Records r;
  vortane::Mp3AudioStage stage(&r);
  // 22050 Hz belongs to MPEG-2, whose frames hold half as many samples. In the second try the rate
  // is good and the bit rate is not one that MP3 offers.
  stage.SetSampleRate(22050);
  EXPECT_FALSE(stage.Start().ok());
  stage.SetSampleRate(44100);
  stage.SetBitRate(333);
  EXPECT_FALSE(stage.Start().ok());
  EXPECT_FALSE(stage.started());
  auto pcm = Tone(9216, 44100);
  // Two full blocks on a stage that never started must produce no record.
  stage.AddSample(pcm.data(), pcm.size(), 0);
  EXPECT_TRUE(r.frames.empty());
}

}  // namespace
