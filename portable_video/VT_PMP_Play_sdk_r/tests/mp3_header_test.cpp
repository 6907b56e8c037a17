// Frame-header search and the edges of frame decoding.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fixtures/mp3_fixture.h"
#include "mp3/mp3_decoder.h"

using pvtest::Bytes;

namespace {

// A frame: 4 header bytes, then zeros up to the frame length.
Bytes Frame(uint8_t b1, uint8_t b2, uint8_t b3, int length) {
  // length must be at least 4, as the header bytes are written without a check.
  Bytes f(static_cast<size_t>(length), 0);
  f[0] = 0xFF;
  f[1] = b1;
  f[2] = b2;
  f[3] = b3;
  return f;
}

// b1 and b2 are the second and third header bytes; payload is the answer expected from FindFrame.
struct LengthCase {
  const char* name;
  uint8_t b1, b2;
  int payload;
};

TEST(Mp3DecoderHeader, PayloadLengthIsFrameLengthWithoutPaddingLessHeader) {
  // MPEG-1: 144 * 128000 / 44100 = 417 rounded down, less 4 gives 413; the padded header gets the
  // same answer although its frame is a byte longer. The lower rates use 72 in place of 144: 72 *
  // 64000 / 22050 = 208, less 4 gives 204.
  const LengthCase cases[] = {
      {"MPEG-1 128 kbit/s 44100 Hz", 0xFB, 0x90, 413},
      {"MPEG-1 128 kbit/s 44100 Hz padded", 0xFB, 0x92, 413},
      {"MPEG-1 320 kbit/s 48000 Hz", 0xFB, 0xE4, 956},
      {"MPEG-2 64 kbit/s 22050 Hz", 0xF3, 0x80, 204},
      {"MPEG-2.5 8 kbit/s 8000 Hz", 0xE3, 0x18, 68},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    mp3::Decoder d;
    Bytes f = Frame(c.b1, c.b2, 0x40, 1000);
    // A value no search answers, so an offset left unwritten is noticed.
    int offset = -7;
    EXPECT_EQ(d.FindFrame(f.data(), static_cast<int>(f.size()), &offset), c.payload);
    EXPECT_EQ(offset, 4);
  }
}

TEST(Mp3DecoderHeader, Id3TagIsPassedOverOnTheFirstFrame) {
  mp3::Decoder d;
  Bytes data(110, 0);
  std::memcpy(data.data(), "ID3\x03\x00\x00", 6);
  // The tag size is stored in 7-bit bytes. 100 fits into the last one, so the tag takes 110 bytes,
  // the length of data at this point.
  data[9] = 100;  // syncsafe size 100, plus the 10-byte header
  data[40] = 0xFF;  // a sync inside the tag must not count
  data[41] = 0xFB;
  data[42] = 0x90;
  const Bytes f = Frame(0xFB, 0x90, 0x40, 417);
  data.insert(data.end(), f.begin(), f.end());
  int offset = 0;
  EXPECT_EQ(d.FindFrame(data.data(), static_cast<int>(data.size()), &offset), 413);
  // 110 bytes of tag and 4 of header: offset points at the payload, not at the sync.
  EXPECT_EQ(offset, 114);

  // A tag longer than the data: the whole length is consumed, nothing found.
  mp3::Decoder e;
  // The cut keeps the false sync at 40, so this also shows that it is not reported when the tag
  // runs past the data.
  Bytes cut(data.begin(), data.begin() + 60);
  EXPECT_EQ(e.FindFrame(cut.data(), static_cast<int>(cut.size()), &offset), -1);
  EXPECT_EQ(offset, 60);
}

TEST(Mp3DecoderHeader, FirstHeaderLocksTheFormat) {
  mp3::Decoder d;
  const Bytes stereo = Frame(0xFB, 0x90, 0x40, 417);
  // The top two bits of the last byte give the channel mode: 0xC0 is mono, 0x40 joint stereo. In
  // the next header 0x94 in place of 0x90 changes the sample rate from 44100 to 48000 Hz.
  const Bytes mono = Frame(0xFB, 0x90, 0xC0, 417);
  const Bytes other_rate = Frame(0xFB, 0x94, 0x40, 417);
  int offset = 0;
  ASSERT_EQ(d.FindFrame(stereo.data(), static_cast<int>(stereo.size()), &offset), 413);
  EXPECT_EQ(d.channels(), 2);
  EXPECT_EQ(d.FindFrame(mono.data(), static_cast<int>(mono.size()), &offset), -1);
  EXPECT_EQ(d.FindFrame(other_rate.data(), static_cast<int>(other_rate.size()), &offset), -1);
  // Searches that fail leave the locked format as it was.
  EXPECT_EQ(d.channels(), 2);
  EXPECT_EQ(d.sample_rate(), 44100);
  // A mismatching header is skipped, the next matching one found.
  Bytes both = mono;
  both.insert(both.end(), stereo.begin(), stereo.end());
  EXPECT_EQ(d.FindFrame(both.data(), static_cast<int>(both.size()), &offset), 413);
  EXPECT_EQ(offset, 417 + 4);
  // Init clears the lock.
  d.Init();
  EXPECT_EQ(d.FindFrame(mono.data(), static_cast<int>(mono.size()), &offset), 413);
  EXPECT_EQ(d.channels(), 1);
}

TEST(Mp3DecoderHeader, NotFoundCases) {
  struct Case {
    const char* name;
    Bytes data;
    int offset;
  };
  Bytes garbage(50, 0x12);
  Bytes incomplete(10, 0);
  incomplete[5] = 0xFF;
  incomplete[6] = 0xFB;  // only 3 bytes follow the second header byte
  // Bitrate index 0: the header gives no bitrate, so no frame length can be worked out from it.
  Bytes free_format = Frame(0xFB, 0x00, 0x40, 100);
  Bytes forbidden_rate = Frame(0xFB, 0xF0, 0x40, 100);
  Bytes reserved_rate = Frame(0xFB, 0x9C, 0x40, 100);
  // The offset after a failure differs by case: 5 for the cut-off header is the place of its 0xFF,
  // so a caller can keep the bytes from there and add more data, while free format is passed over
  // with its 4 header bytes.
  const Case cases[] = {
      {"fewer than 5 bytes", Bytes{0xFF, 0xFB, 0x90, 0x40}, 1},
      {"no sync", garbage, 1},
      {"header cut off", incomplete, 5},
      {"free format", free_format, 4},
      {"bitrate index 15", forbidden_rate, 1},
      {"reserved sample rate", reserved_rate, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mp3::Decoder d;
    int offset = -7;
    EXPECT_EQ(d.FindFrame(c.data.data(), static_cast<int>(c.data.size()), &offset), -1);
    EXPECT_EQ(offset, c.offset);
  }
}

TEST(Mp3DecoderHeader, FirstHeaderOfAnotherLayerAnswersFour) {
  mp3::Decoder d;
  const Bytes layer2 = Frame(0xFD, 0x94, 0xC0, 500);  // MPEG-1 Layer II, 48000 Hz, mono
  int offset = -7;
  EXPECT_EQ(d.FindFrame(layer2.data(), static_cast<int>(layer2.size()), &offset), 4);
  // With the answer 4 the offset is not written, so callers must test for 4 before they use it.
  // The format fields are set all the same.
  EXPECT_EQ(offset, -7);
  EXPECT_EQ(d.sample_rate(), 48000);
  EXPECT_EQ(d.channels(), 1);
  // Decoding after it writes nothing.
  std::vector<int16_t> pcm(4608);
  int samples = -1;
  EXPECT_EQ(d.DecodeFrame(layer2.data() + 4, 496, pcm.data(), &samples), 0);
  EXPECT_EQ(samples, 0);
}

// Real frames: decoded sample counts, and data that does not hold a frame.
TEST(Mp3DecoderFrame, SampleCountsAndShortData) {
  struct Case {
    const char* name;
    pvtest::Mp3Spec spec;
    int samples;
  };
  const Case cases[] = {
      {"MPEG-1 stereo", {44100, 2, 1, 128, false, 0.5}, 2304},
      {"MPEG-1 mono", {44100, 1, 3, 64, false, 0.5}, 1152},
      {"MPEG-2 stereo", {22050, 2, 1, 64, false, 0.5}, 1152},
      {"MPEG-2.5 mono", {8000, 1, 3, 16, false, 0.5}, 576},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes data = pvtest::EncodeMp3(c.spec);
    const auto frames = pvtest::SplitFrames(data);
    ASSERT_GT(frames.size(), 3u);
    // One decoder for each case, since the four formats would shut each other out through the
    // lock.
    mp3::Decoder d;
    std::vector<int16_t> pcm(4608);
    const uint8_t* f = data.data() + frames[0].offset;
    const int len = static_cast<int>(frames[0].length);
    int offset = 0, samples = -1;
    const int found = d.FindFrame(f, len, &offset);
    ASSERT_GT(found, 0);
    EXPECT_EQ(d.DecodeFrame(f + offset, len - offset, pcm.data(), &samples), found);
    // MPEG-1 gives 1152 samples a channel, the lower rates 576: 2304 is 1152 * 2, and 1152 is
    // either one MPEG-1 channel or two MPEG-2 ones.
    EXPECT_EQ(samples, c.samples);
    // The same frame cut short: nothing decoded.
    ASSERT_GT(d.FindFrame(f, len, &offset), 0);
    // samples still holds the count of the good decode here, so the 0 expected below proves that a
    // refused frame resets it.
    EXPECT_EQ(d.DecodeFrame(f + offset, len - offset - 1, pcm.data(), &samples), 0);
    EXPECT_EQ(samples, 0);
    EXPECT_EQ(d.DecodeFrame(f + offset, 0, pcm.data(), &samples), 0);
    EXPECT_EQ(samples, 0);
  }
}

TEST(Mp3DecoderFrame, NothingDecodesBeforeAHeaderIsFound) {
  mp3::Decoder d;
  std::vector<uint8_t> data(500, 0x55);
  std::vector<int16_t> pcm(4608);
  int samples = -1;
  EXPECT_EQ(d.DecodeFrame(data.data(), 500, pcm.data(), &samples), 0);
  EXPECT_EQ(samples, 0);
}

// Starting in the middle of a stream, main_data_begin points before any
// data the decoder has: the frame is decoded from its own bytes.
TEST(Mp3DecoderFrame, JumpIntoTheMiddleOfAStream) {
  // Two seconds are about 76 frames of 1152 samples, which leaves plenty after the jump to frame
  // 30.
  const Bytes data = pvtest::EncodeMp3({44100, 2, 1, 128, false, 2});
  const auto frames = pvtest::SplitFrames(data);
  ASSERT_GT(frames.size(), 40u);
  mp3::Decoder d;
  std::vector<int16_t> pcm(4608);
  int decoded = 0;
  for (size_t i = 30; i < frames.size(); ++i) {
    const uint8_t* f = data.data() + frames[i].offset;
    int offset = 0, samples = 0;
    ASSERT_GT(d.FindFrame(f, static_cast<int>(frames[i].length), &offset), 0);
    d.DecodeFrame(f + offset, static_cast<int>(frames[i].length) - offset, pcm.data(), &samples);
    decoded += samples > 0;
  }
  // Every frame from the 30th on gave samples, including the first ones, whose earlier data the
  // decoder has not seen.
  EXPECT_EQ(decoded, static_cast<int>(frames.size() - 30));
}

}  // namespace
