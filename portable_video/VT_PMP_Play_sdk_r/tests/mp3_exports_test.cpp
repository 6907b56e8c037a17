// The flat entry points drive one process-wide stream.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "VT_PMP_Play_sdk_r/Mp3Decoder.h"
#include "fixtures/mp3_fixture.h"
#include "mp3/mp3_decoder.h"

namespace {

// Runs the exports and a decoder object side by side on the same frames. Both carry data over from
// frame to frame, so each must be fed every frame in order for the samples to stay equal.
TEST(Mp3DecoderExports, DecodesLikeADecoderObject) {
  const pvtest::Bytes data = pvtest::EncodeMp3({44100, 2, 1, 128, false, 2});
  const auto frames = pvtest::SplitFrames(data);
  Mp3Decoder* h = Mp3DecoderCreate();
  ASSERT_NE(h, nullptr);
  // The fields stay 0 until a search through this handle finds a frame.
  EXPECT_EQ(h->sample_rate, 0);
  EXPECT_EQ(h->channels, 0);
  ASSERT_EQ(Mp3DecoderInit(h), 0);
  mp3::Decoder direct;
  std::vector<short> a(2304);
  std::vector<int16_t> b(2304);
  for (const pvtest::FrameRef& f : frames) {
    const uint8_t* p = data.data() + f.offset;
    const int len = static_cast<int>(f.length);
    int oa = 0, ob = 0, sa = 0, sb = 0;
    const int ra = Mp3DecoderFindFrame(h, p, len, &oa);
    const int rb = direct.FindFrame(p, len, &ob);
    ASSERT_EQ(ra, rb);
    ASSERT_EQ(oa, ob);
    EXPECT_EQ(Mp3DecoderDecodeFrame(h, p + oa, len - oa, a.data(), &sa), ra);
    direct.DecodeFrame(p + ob, len - ob, b.data(), &sb);
    // 1152 samples for each of two channels, which also fills both buffers exactly.
    ASSERT_EQ(sa, 2304);
    ASSERT_EQ(std::memcmp(a.data(), b.data(), 2304 * 2), 0);
  }
  EXPECT_EQ(h->sample_rate, 44100);
  EXPECT_EQ(h->channels, 2);
  Mp3DecoderFree(h);
  Mp3DecoderFree(nullptr);
}

TEST(Mp3DecoderExports, HandlesShareTheStream) {
  const pvtest::Bytes stereo = pvtest::EncodeMp3({44100, 2, 1, 128, false, 0.5});
  const pvtest::Bytes mono = pvtest::EncodeMp3({44100, 1, 3, 64, false, 0.5});
  Mp3Decoder* first = Mp3DecoderCreate();
  Mp3Decoder* second = Mp3DecoderCreate();
  ASSERT_TRUE(first && second);
  // The stream outlives its handles, so a format locked by an earlier test has to be cleared
  // first.
  Mp3DecoderInit(first);
  int offset = 0;
  ASSERT_GT(Mp3DecoderFindFrame(first, stereo.data(), static_cast<int>(stereo.size()), &offset), 0);
  // The lock set through the first handle holds for the second.
  EXPECT_EQ(Mp3DecoderFindFrame(second, mono.data(), static_cast<int>(mono.size()), &offset), -1);
  // A failed search leaves the handle's fields alone: the stereo format found through the first
  // handle does not show here.
  EXPECT_EQ(second->channels, 0);
  // Init through either handle starts a new stream for both.
  Mp3DecoderInit(second);
  EXPECT_GT(Mp3DecoderFindFrame(first, mono.data(), static_cast<int>(mono.size()), &offset), 0);
  // The fields are filled in the handle that made the search, here with the mono format.
  EXPECT_EQ(first->channels, 1);
  Mp3DecoderFree(first);
  Mp3DecoderFree(second);
}

}  // namespace
