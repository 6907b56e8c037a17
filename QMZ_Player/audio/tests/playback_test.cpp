// Playback through the sound device (SDL's dummy driver in tests): states,
// positions, attributes and syncs on the library's own thread.
#include <atomic>
#include <thread>
#include <vector>
#include "audio/audio.h"
#include "sine_fixture.h"
#include "test_util.h"

using namespace qaudio_test;

namespace {

// Every test gets an open output and two one-second files: 440 Hz as WAV and 880 Hz as Ogg Vorbis.
// TearDown closes the output before dir_ is destroyed, so the folder goes only after the library
// has been shut down.
class Playback : public ::testing::Test {
 protected:
  void SetUp() override {
    // The driver is chosen through an environment variable, so it has to be set before BASS_Init
    // opens the device.
    UseTestAudioDriver();
    ASSERT_TRUE(BASS_Init(1, 44100, 0, nullptr)) << "error " << BASS_ErrorGetCode();
    ASSERT_EQ(WriteSineFile(dir_ / "one.wav", "wav", {440.0}, 1.0), "");
    ASSERT_EQ(WriteSineFile(dir_ / "two.ogg", "ogg", {880.0}, 1.0), "");
  }
  void TearDown() override { BASS_Free(); }
  TempDir dir_;
};

// Shared between the sync thread, which writes it in OnEnd, and the test thread, which polls it.
// The atomics allow that; next_path is a plain string and so has to be set before the channel
// plays.
struct SyncLog {
  std::atomic<int> ends{0};
  std::atomic<std::thread::id> thread{};
  std::atomic<HSTREAM> next{0};
  std::string next_path;
};

// Runs at the end of a stream and gets its SyncLog through user. Only the first call with a
// next_path swaps streams, because ends is still 0 then.
void OnEnd(HSYNC, BASS_DWORD channel, BASS_DWORD, void* user) {
  auto* log = static_cast<SyncLog*>(user);
  log->thread = std::this_thread::get_id();
  // A sync may call back into the library: free its stream and start the next.
  if (!log->next_path.empty() && log->ends == 0) {
    BASS_StreamFree(channel);
    HSTREAM n = BASS_StreamCreateFile(0, log->next_path.c_str(), 0, 0, 0);
    BASS_ChannelPlay(n, 1);
    log->next = n;
  }
  // Counted last: a test that sees the new value can rely on thread and next being stored already.
  ++log->ends;
}

TEST_F(Playback, InitInfoAndSecondInit) {
  BASS_INFO info{};
  info.size = sizeof(info);
  ASSERT_TRUE(BASS_GetInfo(&info));
  EXPECT_GT(info.dsver, 7u);
  EXPECT_EQ(info.freq, 44100u);
  EXPECT_FALSE(BASS_Init(1, 44100, 0, nullptr));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
  // The caller states the structure's size. The full sizeof was accepted above, and a claim of 20
  // bytes has to be refused.
  BASS_INFO small{};
  small.size = 20;
  EXPECT_FALSE(BASS_GetInfo(&small));
}

TEST_F(Playback, PlaysToTheEndAndSyncsOnItsOwnThread) {
  const std::string one = dir_ / "one.wav";
  HSTREAM s = BASS_StreamCreateFile(0, one.c_str(), 0, 0, 0);
  ASSERT_NE(s, 0u);
  SyncLog log;
  ASSERT_NE(BASS_ChannelSetSync(s, BASS_SYNC_END, 0, OnEnd, &log), 0u);
  EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_STOPPED);
  ASSERT_TRUE(BASS_ChannelPlay(s, 1));
  EXPECT_TRUE(WaitFor([&] { return BASS_ChannelGetPosition(s) > 0; }, 2000));
  // Tests for "not stopped" rather than "playing", so any other active state passes too.
  EXPECT_NE(BASS_ChannelIsActive(s), BASS_ACTIVE_STOPPED);
  ASSERT_TRUE(WaitFor([&] { return log.ends == 1; }, 5000));
  EXPECT_NE(log.thread.load(), std::this_thread::get_id());
  EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_STOPPED);
  EXPECT_EQ(BASS_ChannelGetPosition(s), BASS_StreamGetLength(s));
  // Restart plays it again from the start.
  ASSERT_TRUE(BASS_ChannelPlay(s, 1));
  // One second is 44100 frames of 4 bytes, or 176400 bytes. The position was at that end before,
  // so a value under 88200 shows that the restart went back.
  EXPECT_LT(BASS_ChannelGetPosition(s), 176400u / 2);
  // The sync was set without BASS_SYNC_ONETIME, so it has to fire again for the second run.
  ASSERT_TRUE(WaitFor([&] { return log.ends == 2; }, 5000));
  EXPECT_TRUE(BASS_StreamFree(s));
}

TEST_F(Playback, SyncMayFreeItsStreamAndStartAnother) {
  const std::string one = dir_ / "one.wav";
  HSTREAM s = BASS_StreamCreateFile(0, one.c_str(), 0, 0, 0);
  ASSERT_NE(s, 0u);
  SyncLog log;
  log.next_path = dir_ / "two.ogg";
  ASSERT_NE(BASS_ChannelSetSync(s, BASS_SYNC_END | BASS_SYNC_ONETIME, 0, OnEnd, &log), 0u);
  ASSERT_TRUE(BASS_ChannelPlay(s, 0));
  // The sync has returned once it counted its call.
  ASSERT_TRUE(WaitFor([&] { return log.ends == 1; }, 5000));
  // A freed handle also reads as stopped. Only the error code on the next line tells it from a
  // stream that has merely ended, so no other library call may come between.
  EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_STOPPED);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);  // freed by the sync
  HSTREAM n = log.next;
  EXPECT_TRUE(WaitFor([&] { return BASS_ChannelGetPosition(n) > 0; }, 2000));
  // The spectrum of the playing stream shows its sine.
  std::vector<float> fft(1024);
  // 4 * 2048 bytes are 2048 stereo 16-bit frames, enough to fill the 2048-point transform with
  // sound.
  ASSERT_TRUE(WaitFor([&] { return BASS_ChannelGetPosition(n) > 4 * 2048; }, 2000));
  ASSERT_EQ(BASS_ChannelGetData(n, fft.data(), BASS_DATA_FFT2048), 4096u);
  // The search starts at bin 1, which leaves out the constant component in bin 0. Bins are 44100 /
  // 2048 Hz apart, so 880 Hz falls at 40.87 and the peak has to be bin 40 or 41.
  int peak = 1;
  for (int i = 1; i < 1024; ++i)
    if (fft[static_cast<size_t>(i)] > fft[static_cast<size_t>(peak)]) peak = i;
  EXPECT_NEAR(peak, 880.0 * 2048 / 44100, 1.0);
  EXPECT_TRUE(BASS_StreamFree(n));
}

TEST_F(Playback, PauseResumeStopAndPosition) {
  const std::string one = dir_ / "one.wav";
  HSTREAM s = BASS_StreamCreateFile(0, one.c_str(), 0, 0, 0);
  ASSERT_NE(s, 0u);
  EXPECT_FALSE(BASS_ChannelPause(s));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOPLAY);
  ASSERT_TRUE(BASS_ChannelPlay(s, 0));
  ASSERT_TRUE(BASS_ChannelPause(s));
  EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_PAUSED);
  // The position is read after the pause and has to be the same 100 ms later; the resumed stream
  // must then move beyond it.
  BASS_QWORD at = BASS_ChannelGetPosition(s);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(BASS_ChannelGetPosition(s), at);
  ASSERT_TRUE(BASS_ChannelPlay(s, 0));
  EXPECT_TRUE(WaitFor([&] { return BASS_ChannelGetPosition(s) > at; }, 2000));
  ASSERT_TRUE(BASS_ChannelSetPosition(s, 88200));
  BASS_QWORD pos = BASS_ChannelGetPosition(s);
  // 88200 bytes is half a second in. The upper bound leaves another half second for sound played
  // between the two calls.
  EXPECT_GE(pos, 88200u);
  EXPECT_LT(pos, 88200u + 176400u / 2);
  ASSERT_TRUE(BASS_ChannelStop(s));
  EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_STOPPED);
  BASS_StreamFree(s);
}

// A file stream is never reported stalled: it starts, and goes on after a
// seek, from data already decoded, and its last short buffer is no stall.
// (The engine takes a playing channel for a playing item.)
TEST_F(Playback, FileStreamsDoNotStall) {
  const std::string two = dir_ / "two.ogg";
  for (int round = 0; round < 3; ++round) {
    HSTREAM s = BASS_StreamCreateFile(0, two.c_str(), 0, 0, 0);
    ASSERT_NE(s, 0u);
    int stalled = 0;
    // Looks at the state about every half millisecond and counts stalls. It returns early once the
    // stream stops, so ms is only an upper limit.
    auto watch = [&](int ms) {
      auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      while (std::chrono::steady_clock::now() < end && BASS_ChannelIsActive(s) != BASS_ACTIVE_STOPPED) {
        if (BASS_ChannelIsActive(s) == BASS_ACTIVE_STALLED) ++stalled;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    };
    ASSERT_TRUE(BASS_ChannelPlay(s, 1));
    watch(60);
    // The seeks go to 0.2 s, 0.5 s and back to 0.1 s, covering jumps in both directions while the
    // stream plays.
    for (BASS_QWORD pos : {BASS_QWORD{35280}, BASS_QWORD{88200}, BASS_QWORD{17640}}) {
      ASSERT_TRUE(BASS_ChannelSetPosition(s, pos));
      watch(60);
    }
    watch(3000);
    EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(stalled, 0) << "round " << round;
    BASS_StreamFree(s);
  }
}

TEST_F(Playback, VolumeAndPan) {
  const std::string one = dir_ / "one.wav";
  HSTREAM s = BASS_StreamCreateFile(0, one.c_str(), 0, 0, 0);
  ASSERT_NE(s, 0u);
  BASS_DWORD freq = 0, vol = 0;
  // Starts at a value other than the expected 0, so the check below proves that the call wrote it.
  int pan = 1;
  ASSERT_TRUE(BASS_ChannelGetAttributes(s, &freq, &vol, &pan));
  EXPECT_EQ(freq, 44100u);
  EXPECT_EQ(vol, 100u);
  EXPECT_EQ(pan, 0);
  // -1 leaves frequency and volume alone, but it is a valid pan. Pan therefore needs a value
  // outside -100 to 100, here -101, to mean "keep".
  ASSERT_TRUE(BASS_ChannelSetAttributes(s, -1, 50, -101));  // pan kept
  ASSERT_TRUE(BASS_ChannelSetAttributes(s, -1, -1, -40));   // volume kept
  ASSERT_TRUE(BASS_ChannelGetAttributes(s, nullptr, &vol, &pan));
  EXPECT_EQ(vol, 50u);
  EXPECT_EQ(pan, -40);
  EXPECT_FALSE(BASS_ChannelSetAttributes(s, -1, 101, 0));
  EXPECT_FALSE(BASS_ChannelSetAttributes(s, -1, 50, 120));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
  BASS_StreamFree(s);
}

// Uses no fixture because it opens and closes the output itself. The second round shows that
// BASS_Init works after BASS_Free, and the last lines that freeing without an open output fails.
TEST(PlaybackLifetime, FreeStopsStreamsAndInitWorksAgain) {
  UseTestAudioDriver();
  TempDir dir;
  ASSERT_EQ(WriteSineFile(dir / "x.wav", "wav", {440.0}, 1.0), "");
  const std::string x = dir / "x.wav";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr));
    BASS_INFO info{};
    info.size = sizeof(info);
    ASSERT_TRUE(BASS_GetInfo(&info));
    HSTREAM s = BASS_StreamCreateFile(0, x.c_str(), 0, 0, 0);
    ASSERT_NE(s, 0u);
    HSTREAM d = BASS_StreamCreateFile(0, x.c_str(), 0, 0, BASS_STREAM_DECODE);
    ASSERT_TRUE(BASS_ChannelPlay(s, 0));
    ASSERT_TRUE(BASS_Free());
    // The playing stream was never freed by the test: BASS_Free took it along, so its handle is
    // now unknown.
    EXPECT_FALSE(BASS_ChannelIsActive(s));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    // Decoding channels outlive the output.
    char buf[4096];
    EXPECT_EQ(BASS_ChannelGetData(d, buf, sizeof buf), sizeof buf);
    BASS_StreamFree(d);
  }
  EXPECT_FALSE(BASS_Free());
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
}

}  // namespace
