// The Windows Media encoder writes a file the decoder reads back.
#include <cmath>
#include <vector>
extern "C" {
#include <libavformat/avformat.h>
}
#include "audio/audio.h"
#include "sine_fixture.h"
#include "test_util.h"

using namespace qaudio_test;

namespace {

// Encodes a sine, decodes it through the library to check length and level, then opens the file
// with FFmpeg directly to check the title.
TEST(WmaEncode, WritesAFileTheDecoderReadsBack) {
  TempDir dir;
  const std::string path = dir / "out.wma";
  HWMENCODE e = BASS_WMA_EncodeOpenFile(44100, 2, 0x10000, 128000, path.c_str());
  ASSERT_NE(e, 0u) << BASS_ErrorGetCode();
  ASSERT_TRUE(BASS_WMA_EncodeSetTag(e, "Title", "Sine"));
  ASSERT_TRUE(BASS_WMA_EncodeSetTag(e, "Author", "Test"));
  // A null name and text end the tags, so the next one has to be refused.
  ASSERT_TRUE(BASS_WMA_EncodeSetTag(e, nullptr, nullptr));
  EXPECT_FALSE(BASS_WMA_EncodeSetTag(e, "Title", "late"));
  // Two seconds of a 1 kHz sine in uneven blocks, as a ripper would hand them.
  std::vector<short> pcm(2 * 44100 * 2);
  for (size_t f = 0; f < pcm.size() / 2; ++f)
    pcm[2 * f] = pcm[2 * f + 1] = static_cast<short>(std::lround(16000 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(f) / 44100)));
  size_t done = 0;
  // 11519 frames of 4 bytes each. The 352800 bytes go in as seven full blocks and a rest of 30268
  // bytes.
  const size_t block = 11519 * 4;
  while (done < pcm.size() * 2) {
    size_t n = std::min(block, pcm.size() * 2 - done);
    ASSERT_TRUE(BASS_WMA_EncodeWrite(e, reinterpret_cast<char*>(pcm.data()) + done, static_cast<BASS_DWORD>(n)));
    done += n;
  }
  ASSERT_TRUE(BASS_WMA_EncodeClose(e));
  // The first close gave up the handle, so a second one must fail.
  EXPECT_FALSE(BASS_WMA_EncodeClose(e));

  HSTREAM s = BASS_WMA_StreamCreateFile(0, path.c_str(), 0, 0, BASS_STREAM_DECODE);
  ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
  EXPECT_NEAR(BASS_ChannelBytes2Seconds(s, BASS_StreamGetLength(s)), 2.0, 0.1);
  std::vector<short> back(22050 * 2);
  ASSERT_EQ(BASS_ChannelGetData(s, back.data(), 88200), 88200u);
  // Skips the first quarter second, where the codec may still be settling, and measures the next
  // one, which holds exactly 250 periods. The expected level is about -6.2 dB, with 1.5 dB allowed
  // for lossy coding.
  EXPECT_NEAR(LevelDb(back.data() + 2 * 11025, 11025, 1000.0), 20 * std::log10(16000.0 / 32768), 1.5);
  BASS_StreamFree(s);

  AVFormatContext* fmt = nullptr;
  ASSERT_EQ(avformat_open_input(&fmt, path.c_str(), nullptr, nullptr), 0);
  AVDictionaryEntry* title = av_dict_get(fmt->metadata, "title", nullptr, 0);
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title->value, "Sine");
  avformat_close_input(&fmt);
}

// Covers zero channels, a folder that does not exist and an unknown handle. Each error code is
// read straight after the call that set it.
TEST(WmaEncode, RefusesBadArguments) {
  TempDir dir;
  const std::string path = dir / "x.wma";
  EXPECT_EQ(BASS_WMA_EncodeOpenFile(44100, 0, 0, 128000, path.c_str()), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
  EXPECT_EQ(BASS_WMA_EncodeOpenFile(44100, 2, 0, 128000, (dir / "no/such/folder/x.wma").c_str()), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_CREATE);
  EXPECT_FALSE(BASS_WMA_EncodeWrite(77777, "", 0));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

}  // namespace
