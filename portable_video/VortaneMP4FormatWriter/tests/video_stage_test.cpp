// The video stage's slots, with a fake encoder that tells which picture it
// was given (the first luma byte) and a sink that keeps the records.
#include <gtest/gtest.h>
#include "video_stage.h"
#include "writer_test_util.h"

namespace {

struct Records final : vortane::RecordSink {
  std::vector<std::vector<BYTE>> frames;
  std::vector<uint64_t> times;
  HRESULT AppendVideoRecord(const BYTE* d, uint32_t n, uint64_t t) override {
    frames.emplace_back(d, d + n);
    times.push_back(t);
    return S_OK;
  }
  HRESULT AppendAudioRecord(const BYTE*, uint32_t, uint64_t) override { return S_OK; }
  // The picture each record was made from (its first luma byte before the curve).
  std::vector<int> Pictures() const {
    std::vector<int> out;
    const BYTE* curve = vortane::LumaCurve();
    for (auto& f : frames) {
      int v = -1;
      for (int x = 0; x < 256; ++x)
        if (curve[x] == f[4]) {
          v = x;
          break;
        }
      out.push_back(v);
    }
    return out;
  }
};

struct Rig {
  wtest::FakeEncoder::Log log;
  Records records;
  vortane::VideoStage stage{&records, wtest::FakeEncoderFactory(&log)};
  explicit Rig(int fps = 15, int rotation = 0) {
    stage.SetOutputSize(32, 32);
    stage.SetFramesPerSecond(fps);
    stage.SetRotation(rotation);
    stage.SetInputFormat(32, 32, MEDIASUBTYPE_I420);
    EXPECT_TRUE(stage.Start().ok());
  }
  // A picture whose luma is all `v`.
  void Feed(int v, REFERENCE_TIME t, bool seekable = true, REFERENCE_TIME start = -1) {
    std::vector<BYTE> pic(32 * 32 * 3 / 2, 128);
    std::fill(pic.begin(), pic.begin() + 32 * 32, static_cast<BYTE>(v));
    stage.ProcessSample(pic.data(), t, seekable, start);
  }
};

TEST(VideoStage, FifteenInFifteenOutFillsOneSlotPerSample) {
  Rig r;
  for (int k = 0; k < 20; ++k) r.Feed(k + 1, k * 666666);
  // The first sample is held for slot 0 and replaced by the second.
  std::vector<int> want;
  for (int k = 1; k < 20; ++k) want.push_back(k + 1);
  EXPECT_EQ(r.records.Pictures(), want);
  EXPECT_EQ(r.stage.frame_index(), 19);
}

TEST(VideoStage, ThirtyInFifteenOutKeepsTheSampleNearestEachSlot) {
  Rig r;
  for (int k = 0; k < 20; ++k) r.Feed(k + 1, k * 333333);
  std::vector<int> want;
  for (int k = 1; k < 20; k += 2) want.push_back(k + 1);
  EXPECT_EQ(r.records.Pictures(), want);
}

TEST(VideoStage, FiveInFifteenOutRepeatsTheHeldPicture) {
  Rig r;
  for (int k = 0; k < 4; ++k) r.Feed(10 * (k + 1), k * 2000000);
  EXPECT_EQ(r.records.Pictures(), (std::vector<int>{10, 10, 20, 20, 20, 30, 30, 30, 40}));
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(r.records.times[i], 2000000u);
}

TEST(VideoStage, ALateFirstSampleFollowsBlackRepeats) {
  Rig r;
  r.Feed(200, 2 * UNITS);
  const auto p = r.records.Pictures();
  ASSERT_EQ(p.size(), 30u);
  for (int i = 0; i < 29; ++i) EXPECT_EQ(p[static_cast<size_t>(i)], 0) << i;
  EXPECT_EQ(p[29], 200);
}

TEST(VideoStage, AnUnknownRotationMakesNoFramesButMovesOn) {
  Rig r(15, 45);
  for (int k = 0; k < 10; ++k) r.Feed(50, k * 666666);
  EXPECT_TRUE(r.records.frames.empty());
  EXPECT_EQ(r.stage.current_time(), 9 * 666666);
}

TEST(VideoStage, TheVolIsKeptApartAndPaddedTo24) {
  Rig r;
  for (int k = 0; k < 8; ++k) r.Feed(k + 1, k * 666666);
  ASSERT_EQ(r.stage.vol().size(), 24u);
  EXPECT_EQ(r.stage.vol()[0], 0);
  EXPECT_EQ(r.stage.vol()[7], 0x20);
  EXPECT_EQ(r.stage.vol()[20], 0x5A);  // the 21 bytes of the header ...
  EXPECT_EQ(r.stage.vol()[21], 0xFF);  // ... and FF FF FF
  EXPECT_EQ(r.stage.vol()[23], 0xFF);
  ASSERT_EQ(r.records.frames.size(), 7u);
  // No record carries the header; each starts with the VOP start code.
  for (auto& f : r.records.frames) {
    EXPECT_EQ(f[3], 0xB6);
    EXPECT_EQ(f.size() % 4, 0u);
  }
  // The fake frames are 40, 41, 42, 43 bytes long; each is padded to whole
  // words with FF (four bytes, FF FF FF 00, when it is whole words already):
  // the first four (slots 0-3) end in 00, the later ones in FF unless their
  // padding is four bytes; none ends in FF FF FF FF.
  const std::vector<size_t> lens = {40, 41, 42, 43, 40, 41, 42};
  for (size_t i = 0; i < r.records.frames.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& f = r.records.frames[i];
    EXPECT_EQ(f.size(), lens[i] % 4 ? (lens[i] + 3) / 4 * 4 : lens[i] + 4);
    EXPECT_EQ(f.back(), i < 4 || lens[i] % 4 == 0 ? 0x00 : 0xFF);
    EXPECT_EQ(f[lens[i]], i < 4 && lens[i] % 4 == 3 ? 0x00 : 0xFF);  // the first padding byte
  }
}

TEST(VideoStage, AVolLongerThanTheFileHoldsIsAFailure) {
  Rig r;
  r.log.header_length = 30;
  ASSERT_TRUE(r.stage.Start().ok());
  r.Feed(1, 0);
  r.Feed(2, 666666);
  EXPECT_FALSE(r.stage.failure().ok());
  EXPECT_TRUE(r.records.frames.empty());
}

TEST(VideoStage, SlotsBeforeTheStartTimeCountButAreNotEncoded) {
  Rig r;
  r.stage.SetStartTime(10 * UNITS);
  EXPECT_EQ(r.stage.start_offset_index(), 150);
  ASSERT_TRUE(r.stage.Start().ok());
  for (int k = 0; k < 160; ++k) r.Feed((k % 250) + 1, k * 666666, false, 10 * UNITS);
  // Samples up to 10 s make no records; the first record is the first sample after 10 s.
  ASSERT_FALSE(r.records.frames.empty());
  EXPECT_GT(r.records.times.front(), static_cast<uint64_t>(10 * UNITS));
  EXPECT_EQ(r.records.times.front(), 151u * 666666);
  EXPECT_EQ(r.stage.frame_index(), 159);
}

TEST(VideoStage, FillUpRepeatsTheHeldPictureToTheAudiosEnd) {
  Rig r;
  for (int k = 0; k <= 180; ++k) r.Feed(k % 200 + 1, static_cast<REFERENCE_TIME>(k) * UNITS / 15);
  ASSERT_EQ(r.stage.frame_index(), 180);
  const size_t before = r.records.frames.size();
  r.stage.FillUpTo(124000000);  // 12.4 s
  EXPECT_EQ(r.records.frames.size() - before, 7u);  // slots 180 to 186
  for (size_t i = before; i < r.records.frames.size(); ++i) EXPECT_EQ(r.records.times[i], 124000000u);
  EXPECT_EQ(r.stage.current_time(), 124000000);
  EXPECT_EQ(r.stage.frame_index(), 187);
}

// Times beyond 2^32 units (429 s): the held picture is chosen by the real distance.
TEST(VideoStage, HeldPictureDistancesAreSixtyFourBit) {
  Rig r;
  const REFERENCE_TIME wrap = REFERENCE_TIME{1} << 32;
  r.Feed(10, wrap - 300);  // fills slots up to 6442; the next slot is 6443 at wrap + 366037
  ASSERT_EQ(r.stage.frame_index(), 6443);
  r.Feed(20, wrap - 100);  // no slot due: nearer the next slot, so it is held
  const size_t before = r.records.frames.size();
  r.Feed(30, wrap + 366037 + 2 * 666666);
  const auto p = r.records.Pictures();
  ASSERT_GT(p.size(), before + 1);
  EXPECT_EQ(p[before], 20);
}

TEST(VideoStage, StartPassesTheEncoderSettings) {
  Rig r(25);
  r.stage.SetQuantizer(4);
  ASSERT_TRUE(r.stage.Start().ok());
  const auto& s = r.log.inits.back();
  EXPECT_EQ(s.width, 32);
  EXPECT_EQ(s.frame_rate, 25);
  EXPECT_EQ(s.rate_control_period, 25);
  EXPECT_EQ(s.bit_rate, 350000);
  EXPECT_EQ(s.min_quantizer, 4);
  EXPECT_EQ(s.max_quantizer, 6);
  EXPECT_EQ(s.search_range, 16);
}

}  // namespace
