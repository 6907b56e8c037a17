// Decoding files through decode-only streams: lengths, positions, spectrum,
// equalizer and the errors callers rely on.
#include <cmath>
#include <fstream>
#include <vector>
#include "audio/audio.h"
#include "sine_fixture.h"
#include "test_util.h"

using namespace qaudio_test;

namespace {

// 44100 frames * 2 channels * 2 bytes; holds for the 16-bit streams, not for those opened with
// BASS_SAMPLE_FLOAT.
constexpr double kBytesPerSecond = 176400.0;

// Picks the opener by extension, because each one refuses the other's container. The match is
// case-sensitive.
HSTREAM OpenDecode(const std::string& path, BASS_DWORD extra = 0) {
  bool wma = path.size() > 4 && path.compare(path.size() - 4, 4, ".wma") == 0;
  return wma ? BASS_WMA_StreamCreateFile(0, path.c_str(), 0, 0, BASS_STREAM_DECODE | extra)
             : BASS_StreamCreateFile(0, path.c_str(), 0, 0, BASS_STREAM_DECODE | extra);
}

// Starts at bin 1, so a constant offset in bin 0 can't win. On a tie the lower bin is kept.
int PeakBin(const float* fft, int bins) {
  int best = 1;
  for (int i = 1; i < bins; ++i)
    if (fft[i] > fft[best]) best = i;
  return best;
}

struct FormatCase {
  const char* ext;
  int frame;  // the codec's frame in samples: the tolerance of lengths
};
// Printed by name: gtest would otherwise dump the bytes, padding included.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.ext; }

class Formats : public ::testing::TestWithParam<FormatCase> {};

// Runs one stream through its whole life, in an order that matters: each position check depends on
// the reads and seeks before it.
TEST_P(Formats, LengthPositionSpectrumAndSeek) {
  const FormatCase c = GetParam();
  TempDir dir;
  const std::string path = dir / (std::string("sine.") + c.ext);
  const double seconds = 3.0, hz = 440.0;
  // The fixture returns an error text, and an empty one means success.
  ASSERT_EQ(WriteSineFile(path, c.ext, {hz}, seconds), "");

  HSTREAM s = OpenDecode(path);
  ASSERT_NE(s, 0u) << "error " << BASS_ErrorGetCode();
  // One 16-bit stereo frame takes 4 bytes, so the mp3 tolerance is 1152 * 4 = 4608 bytes.
  const double frame_bytes = c.frame * 4.0;
  BASS_QWORD len = BASS_StreamGetLength(s);
  // Three seconds are 529200 bytes. Lossy formats may miss that by up to one codec frame.
  EXPECT_NEAR(static_cast<double>(len), seconds * kBytesPerSecond, frame_bytes);
  EXPECT_NEAR(BASS_ChannelBytes2Seconds(s, len), seconds, c.frame / 44100.0);
  EXPECT_EQ(BASS_ChannelSeconds2Bytes(s, 1.0), 176400u);
  EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_PLAYING);

  // Half a second in, the spectrum's peak sits at the sine's bin.
  std::vector<char> buf(88200);
  ASSERT_EQ(BASS_ChannelGetData(s, buf.data(), 88200), 88200u);
  EXPECT_EQ(BASS_ChannelGetPosition(s), 88200u);
  std::vector<float> fft(1024);
  // A 2048-point transform gives 1024 magnitudes, and the return value counts their bytes: 1024 *
  // 4 = 4096.
  ASSERT_EQ(BASS_ChannelGetData(s, fft.data(), BASS_DATA_FFT2048), 4096u);
  // 440 * 2048 / 44100 is about 20.4, so bin 20 or 21 passes.
  EXPECT_NEAR(PeakBin(fft.data(), 1024), hz * 2048 / 44100, 1.0);
  // The tone falls between two bins, so part of its level spreads to the neighbours; hence the
  // wide tolerance around 0.5.
  EXPECT_NEAR(fft[static_cast<size_t>(PeakBin(fft.data(), 1024))], 0.5, 0.15);

  // Seek, then decode to the end: the rest adds up to the length.
  ASSERT_TRUE(BASS_ChannelSetPosition(s, BASS_ChannelSeconds2Bytes(s, 1.5)));
  // 1.5 seconds are 264600 bytes. The position must be right immediately after the seek, before
  // anything is decoded.
  EXPECT_EQ(BASS_ChannelGetPosition(s), 264600u);
  BASS_QWORD rest = 0;
  for (;;) {
    BASS_DWORD n = BASS_ChannelGetData(s, buf.data(), 46080);
    // The end shows as -1, not as a short count: the last block may be partial and still has to be
    // added.
    if (n == static_cast<BASS_DWORD>(-1)) break;
    rest += n;
  }
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
  // Shows that the seek landed where it claimed: starting too early or too late would change the
  // number of bytes left.
  EXPECT_NEAR(static_cast<double>(rest), 1.5 * kBytesPerSecond, frame_bytes);
  EXPECT_NEAR(static_cast<double>(BASS_ChannelGetPosition(s)), static_cast<double>(len), frame_bytes);
  EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_STOPPED);
  // One second past the end is refused rather than clamped.
  EXPECT_FALSE(BASS_ChannelSetPosition(s, len + 176400));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
  EXPECT_TRUE(BASS_StreamFree(s));
  // The first free retires the handle, so a second one reports an unknown handle and not success.
  EXPECT_FALSE(BASS_StreamFree(s));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

// WAV has no codec frame, so its length must be right to within one sample frame. The last
// argument names each case by its extension.
INSTANTIATE_TEST_SUITE_P(Audio, Formats,
                         ::testing::Values(FormatCase{"wav", 1}, FormatCase{"mp3", 1152}, FormatCase{"ogg", 2048},
                                           FormatCase{"wma", 2048}),
                         [](const auto& info) { return std::string(info.param.ext); });

// Reads from start to end without a seek, so encoder delay or padding counted wrongly in the
// length shows up as a difference. Two seconds are about 352800 bytes.
TEST(Decode, WholeFileMatchesLengthWithinAFrame) {
  TempDir dir;
  for (auto [ext, frame] : {std::pair{"mp3", 1152}, std::pair{"ogg", 2048}, std::pair{"wma", 2048}}) {
    SCOPED_TRACE(ext);
    const std::string path = dir / (std::string("whole.") + ext);
    ASSERT_EQ(WriteSineFile(path, ext, {1000.0}, 2.0), "");
    HSTREAM s = OpenDecode(path);
    ASSERT_NE(s, 0u);
    std::vector<char> buf(65536);
    BASS_QWORD total = 0;
    for (BASS_DWORD n; (n = BASS_ChannelGetData(s, buf.data(), 65536)) != static_cast<BASS_DWORD>(-1);) total += n;
    EXPECT_NEAR(static_cast<double>(total), static_cast<double>(BASS_StreamGetLength(s)), frame * 4.0);
    // Freed inside the loop, before the next format opens its own stream.
    BASS_StreamFree(s);
  }
}

TEST(Decode, FloatSamplesOnRequest) {
  TempDir dir;
  ASSERT_EQ(WriteSineFile(dir / "f.wav", "wav", {440.0}, 1.0), "");
  HSTREAM s = OpenDecode(dir / "f.wav", BASS_SAMPLE_FLOAT);
  ASSERT_NE(s, 0u);
  // Lengths are in the stream's own sample format: a float stereo frame takes 8 bytes, so one
  // second is 352800 bytes instead of 176400.
  EXPECT_EQ(BASS_StreamGetLength(s), 44100u * 8);
  std::vector<float> pcm(2000);
  // 8000 bytes are 2000 floats or 1000 frames, close to ten periods of 440 Hz, which is enough to
  // meet the sine's peak.
  ASSERT_EQ(BASS_ChannelGetData(s, pcm.data(), 8000), 8000u);
  float peak = 0;
  for (float v : pcm) peak = std::max(peak, std::fabs(v));
  EXPECT_NEAR(peak, 0.5f, 0.01f);
  BASS_StreamFree(s);
}

// A band at +12 dB raises its frequency by about 12 dB and leaves a far one alone.
TEST(Decode, EqualizerBandRaisesItsFrequencyOnly) {
  TempDir dir;
  const std::string path = dir / "two.wav";
  // Two tones at 0.1 each leave headroom: +12 dB raises one to about 0.4, and the sum of about 0.5
  // still doesn't clip.
  ASSERT_EQ(WriteSineFile(path, "wav", {1000.0, 12000.0}, 2.0, 0.1), "");
  // Opens a new stream for each run, so no filter state carries over. Returns the levels at 1000
  // Hz and 12000 Hz, in that order.
  auto measure = [&](float gain, bool with_fx) {
    HSTREAM s = OpenDecode(path);
    // EXPECT instead of ASSERT, because ASSERT returns without a value and can't be used in a
    // lambda that returns one.
    EXPECT_NE(s, 0u);
    if (with_fx) {
      HFX fx = BASS_ChannelSetFX(s, BASS_FX_PARAMEQ, 0);
      EXPECT_NE(fx, 0u);
      BASS_FXPARAMEQ p{1000.0f, 12.0f, gain};
      EXPECT_TRUE(BASS_FXSetParameters(fx, &p));
      // Starts zeroed, so a matching gain must have come from the effect and not from p.
      BASS_FXPARAMEQ back{};
      EXPECT_TRUE(BASS_FXGetParameters(fx, &back));
      EXPECT_EQ(back.fGain, gain);
    }
    std::vector<short> pcm(44100 * 2);
    EXPECT_EQ(BASS_ChannelGetData(s, pcm.data(), 176400), 176400u);
    // Skip the filter's settling time.
    const short* tail = pcm.data() + 2 * 22050;
    std::pair<double, double> levels{LevelDb(tail, 22050, 1000.0), LevelDb(tail, 22050, 12000.0)};
    BASS_StreamFree(s);
    return levels;
  };
  auto flat = measure(0, false);
  auto boosted = measure(12.0f, true);
  auto cut = measure(-12.0f, true);
  // An amplitude of 0.1 is -20 dB. This checks the measurement itself before the other runs are
  // compared with it.
  EXPECT_NEAR(flat.first, 20 * std::log10(0.1), 0.3);
  // Compared with the flat run instead of a fixed level, so any constant error in decoding or
  // measuring cancels out.
  EXPECT_NEAR(boosted.first - flat.first, 12.0, 0.5);
  EXPECT_NEAR(boosted.second - flat.second, 0.0, 0.5);
  EXPECT_NEAR(cut.first - flat.first, -12.0, 0.5);
}

// Removes the effect before the first read, so the audio must come out as if it had never been
// set.
TEST(Decode, EffectsCanBeRemoved) {
  TempDir dir;
  ASSERT_EQ(WriteSineFile(dir / "r.wav", "wav", {1000.0}, 1.0, 0.1), "");
  HSTREAM s = OpenDecode(dir / "r.wav");
  ASSERT_NE(s, 0u);
  HFX fx = BASS_ChannelSetFX(s, BASS_FX_PARAMEQ, 0);
  BASS_FXPARAMEQ p{1000.0f, 12.0f, 12.0f};
  ASSERT_TRUE(BASS_FXSetParameters(fx, &p));
  EXPECT_TRUE(BASS_ChannelRemoveFX(s, fx));
  // After removal the effect handle is dead for both calls: it can't be removed again or given new
  // parameters.
  EXPECT_FALSE(BASS_ChannelRemoveFX(s, fx));
  EXPECT_FALSE(BASS_FXSetParameters(fx, &p));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  std::vector<short> pcm(22050 * 2);
  ASSERT_EQ(BASS_ChannelGetData(s, pcm.data(), 88200), 88200u);
  // The removed band was set to +12 dB, so a leftover filter would show as about -8 dB instead of
  // -20 dB.
  EXPECT_NEAR(LevelDb(pcm.data(), 22050, 1000.0), 20 * std::log10(0.1), 0.3);
  EXPECT_EQ(BASS_ChannelSetFX(s, 99, 0), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLTYPE);
  // Same frequency and second value as before, so the gain of 40 is what gets refused.
  BASS_FXPARAMEQ bad{1000.0f, 12.0f, 40.0f};
  HFX fx2 = BASS_ChannelSetFX(s, BASS_FX_PARAMEQ, 0);
  EXPECT_FALSE(BASS_FXSetParameters(fx2, &bad));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
  BASS_StreamFree(s);
}

TEST(Decode, OpenErrors) {
  TempDir dir;
  ASSERT_EQ(WriteSineFile(dir / "a.mp3", "mp3", {440.0}, 0.5), "");
  ASSERT_EQ(WriteSineFile(dir / "a.wma", "wma", {440.0}, 0.5), "");
  // Readable but not audio: this must give a format error, unlike the missing file, which gives an
  // open error.
  std::ofstream(dir / "junk.mp3") << std::string(5000, 'x');
  // A tag whose UTF-16 text is the content encryption object's GUID marks the file protected.
  const std::string guid_text = "\xEB\x8F\xBB\xE2\x88\x91\xEB\xB4\xA3\xE1\x87\x92\xEB\x9E\xB4\xEA\x80\x80\xE5\x97\x89\xE6\xBB\xBC";
  ASSERT_EQ(WriteSineFile(dir / "locked.wma", "wma", {440.0}, 0.5, 0.3, {{"comment", guid_text}}), "");
  // The calls are stored as functions and run one by one in the loop, because each overwrites the
  // last error that the next check reads.
  struct Case {
    const char* what;
    std::function<HSTREAM()> open;
    int error;
  };
  // The lambdas below capture these strings by reference, so they have to outlive the table.
  const std::string missing = dir / "missing.mp3", junk = dir / "junk.mp3", mp3 = dir / "a.mp3", wma = dir / "a.wma",
                    locked = dir / "locked.wma";
  // The path with a colon is opened as a plain file name that doesn't exist, hence the open error.
  // The playback case relies on no output having been initialized in the test process.
  const Case cases[] = {
      {"missing file", [&] { return BASS_StreamCreateFile(0, missing.c_str(), 0, 0, BASS_STREAM_DECODE); }, BASS_ERROR_FILEOPEN},
      {"not audio", [&] { return BASS_StreamCreateFile(0, junk.c_str(), 0, 0, BASS_STREAM_DECODE); }, BASS_ERROR_FILEFORM},
      {"wma by the file opener", [&] { return BASS_StreamCreateFile(0, wma.c_str(), 0, 0, BASS_STREAM_DECODE); }, BASS_ERROR_FILEFORM},
      {"mp3 by the wma opener", [&] { return BASS_WMA_StreamCreateFile(0, mp3.c_str(), 0, 0, BASS_STREAM_DECODE); }, BASS_ERROR_FILEFORM},
      {"a path as address", [&] { return BASS_StreamCreateURL(mp3.c_str(), 0, BASS_STREAM_DECODE, nullptr, nullptr); }, BASS_ERROR_FILEOPEN},
      {"a path that looks like a protocol", [&] { return BASS_StreamCreateFile(0, "concat:a|b", 0, 0, BASS_STREAM_DECODE); }, BASS_ERROR_FILEOPEN},
      {"protected wma", [&] { return BASS_WMA_StreamCreateFile(0, locked.c_str(), 0, 0, BASS_STREAM_DECODE); }, BASS_ERROR_WMA_DRM},
      {"from memory", [&] { return BASS_StreamCreateFile(1, mp3.c_str(), 0, 0, BASS_STREAM_DECODE); }, BASS_ERROR_NOTAVAIL},
      {"playback before init", [&] { return BASS_StreamCreateFile(0, mp3.c_str(), 0, 0, 0); }, BASS_ERROR_INIT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.open(), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), c.error);
  }
  // An unknown handle also reads as stopped, so only the error code tells it from a stream that
  // has ended.
  EXPECT_EQ(BASS_ChannelIsActive(12345678), BASS_ACTIVE_STOPPED);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  EXPECT_EQ(BASS_ChannelGetPosition(12345678), static_cast<BASS_QWORD>(-1));
  EXPECT_EQ(BASS_GetVersion(), 0x00010002u);
}

// A stream opened for decoding is read by its caller and has no place in the output, so playing it
// fails with its own error code and not with a handle error.
TEST(Decode, DecodingChannelsCannotBePlayed) {
  TempDir dir;
  ASSERT_EQ(WriteSineFile(dir / "d.wav", "wav", {440.0}, 0.5), "");
  HSTREAM s = OpenDecode(dir / "d.wav");
  ASSERT_NE(s, 0u);
  EXPECT_FALSE(BASS_ChannelPlay(s, 1));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DECODE);
  BASS_StreamFree(s);
}

}  // namespace
