// The video and the sound thread read at once; a bad audio frame closes the
// reader only after the video call in progress has left it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "VT_PMP_Play_sdk_r/VT_PMP_Play_sdk_r.h"
#include "reader_fixture.h"

namespace {

// Two threads share one open reader. The video thread loops over frames until a call returns
// non-zero, and the sound thread stops at the first result of 0 or below, so both loops end only
// if the damaged frame ends reading for both.
TEST(PortableVideoReaderThreads, BadAudioFrameClosesTheReaderAfterTheVideoCallLeaves) {
  pvtest::VideoRecorder recorder;
  // Slow decodes make it likely that a video call is in progress when the audio failure arrives,
  // which is the overlap under test.
  recorder.SetDecodeDelayMicroseconds(3000);
  const pvtest::Media& m = pvtest::SharedMedia();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    pvtest::PvFile f = pvtest::BuildPortableVideo(m.video, m.mp3, m.audio, pvtest::PvSpec{});
    // Rounds damage frames 30, 37 and 44, so the failure meets the video loop at different points.
    const int bad = 30 + 7 * round;
    // Index entries take 8 bytes with the size in the second four, so frame 30's size lies at
    // audio_index + 244.
    pvtest::PutLe32(f.bytes, f.audio_index + 8 * static_cast<size_t>(bad) + 4, 0);  // size 0
    ASSERT_EQ(fnVT_PMP_Play_Init(pvtest::WriteTemp("threads.qvx", f.bytes).c_str()), 0);
    recorder.Clear();
    std::atomic<int> videos{0};
    auto video = std::async(std::launch::async, [&] {
      std::vector<unsigned char> rgb(176 * 144 * 3);
      for (int n = 0;; n = (n + 1) % 30) {
        if (fnVT_PMP_Play_GetVideo(rgb.data(), n) != 0) return;
        ++videos;
      }
    });
    auto audio = std::async(std::launch::async, [&] {
      std::vector<unsigned char> pcm(4608);
      for (int n = 0;; ++n) {
        if (fnVT_PMP_Play_GetAudio(pcm.data(), n) <= 0) return n;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a sound buffer's pace
      }
    });
    ASSERT_EQ(audio.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    ASSERT_EQ(video.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // The sound thread returns the index that failed, so equality also proves that every earlier
    // frame was read.
    EXPECT_EQ(audio.get(), bad);
    EXPECT_GT(videos.load(), 0);
    EXPECT_FALSE(recorder.ReleasedDuringDecode());
    const std::vector<pvtest::VideoCall> calls = recorder.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().option, MP4VDEC_RELEASE);
    EXPECT_EQ(fnVT_PMP_Play_Destroy(), 0);
  }
}

}  // namespace
