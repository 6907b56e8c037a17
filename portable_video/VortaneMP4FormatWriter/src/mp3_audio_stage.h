// The MP3 audio stage: 16-bit stereo PCM from "Audio In" is queued, cut into
// blocks of 4608 bytes (1152 samples per channel, one MP3 frame's worth),
// encoded by LAME at a constant bit rate (joint stereo, no CRC, no Xing
// frame), and the encoder's output is cut into single MP3 frames, each one
// record of the audio stream file. At 44100 Hz gaps in the incoming audio
// are filled by repeating data so that the audio keeps pace with its times.
//
// Runs on the audio streaming thread under the filter's receive lock;
// audio_time may be read from any thread.
#pragma once
#include <atomic>
#include <vector>
#include "byte_ring_queue.h"
#include "plat/media_types.h"
#include "plat/result.h"
#include "record_sink.h"

struct lame_global_struct;

namespace vortane {

constexpr size_t kPcmBlockBytes = 4608;
constexpr size_t kPcmQueueBytes = 132608;

class Mp3AudioStage {
 public:
  explicit Mp3AudioStage(RecordSink* sink);
  ~Mp3AudioStage();
  Mp3AudioStage(const Mp3AudioStage&) = delete;
  Mp3AudioStage& operator=(const Mp3AudioStage&) = delete;

  void SetBitRate(int kbps) { bit_rate_ = kbps; }
  void SetSampleRate(int hz) { sample_rate_ = hz; }
  void SetOption(int value) { option_ = value; }
  int bit_rate() const { return bit_rate_; }
  int sample_rate() const { return sample_rate_; }
  bool started() const { return lame_ != nullptr; }

  // A new encoder stream with the current settings; empties both queues.
  // Refuses sample rates other than 32000, 44100 and 48000 Hz and bit rates
  // LAME does not offer at them.
  plat::Status Start();
  // Resets the gap-filling counters (at Run and at the first audio sample).
  void ResetGapCounters();
  // Queues one input sample (start time t) and encodes every whole block;
  // nothing is dropped, however large the sample.
  void AddSample(const BYTE* data, size_t length, REFERENCE_TIME t);
  // The start time of the sample whose data was encoded last.
  REFERENCE_TIME audio_time() const { return audio_time_.load(); }
  // trunc(bit rate * 1000 * 1152 / sample rate / 8): 417 at 128 kbit/s and 44100 Hz.
  int frame_size() const { return frame_size_; }
  // PCM bytes waiting for a whole block, and bytes counted by the gap filling.
  size_t queued() const { return pcm_.Count(); }
  uint64_t received() const { return received_; }

 private:
  void Shutdown();
  void EncodeBlock(REFERENCE_TIME t);
  // Takes every whole MP3 frame out of the MP3 queue and appends it.
  void EmitFrames(REFERENCE_TIME t);

  RecordSink* sink_;
  int bit_rate_ = 128;
  int sample_rate_ = 44100;
  int option_ = 1;
  lame_global_struct* lame_ = nullptr;
  int frame_size_ = 0;
  ByteRingQueue pcm_, mp3_;
  std::vector<BYTE> block_, out_, frame_;
  uint64_t received_ = 0, expected_ = 0;
  std::atomic<REFERENCE_TIME> audio_time_{0};
};

}  // namespace vortane
