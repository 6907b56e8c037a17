// What the reader tests share: one video stream and one MP3 stream made at
// test time, the PCM our decoder gives for each MP3 frame in order, files
// written to the test's temporary folder, and a video decoder stand-in that
// records what it is handed.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "mp4v/Mp4vDecoderControl.h"
#include "fixtures/mp3_fixture.h"
#include "fixtures/pv_writer.h"
#include "fixtures/video_fixture.h"

namespace pvtest {

struct Media {
  VideoStream video;        // 176 x 144, 15 fps, headers in the first frame
  Bytes mp3;                // 44100 Hz stereo, 128 kbit/s
  std::vector<FrameRef> audio;
  std::vector<std::vector<int16_t>> pcm;  // per MP3 frame, decoded in order from the first
};
// Made once per test program.
const Media& SharedMedia();

// Writes bytes to a new file in the test's temporary folder; returns its path.
std::string WriteTemp(const std::string& name, const Bytes& bytes);

// What the reader handed the video decoder, call by call.
struct VideoCall {
  int32_t option = 0;
  Mp4vDecoderInit init{};
  int32_t level = 0;
  Bytes data;
  void* output = nullptr;
  int32_t render = 0;
  int32_t stride = 0;
};

class VideoRecorder {
 public:
  // Puts the recording stand-in in place of the decoder; the destructor
  // restores the built-in one.
  VideoRecorder();
  ~VideoRecorder();
  std::vector<VideoCall> Calls();
  void Clear();
  // Each DECODE lasts this long (to make calls overlap in thread tests).
  void SetDecodeDelayMicroseconds(int us);
  // True when RELEASE arrived while a DECODE was still running.
  bool ReleasedDuringDecode();
};

}  // namespace pvtest
