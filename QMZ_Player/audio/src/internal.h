// Inside of the audio library: sources, channels and the library state.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>
#include "audio/audio.h"
#include "dsp.h"

namespace qaudio {

constexpr int kRate = 44100;

// Sets the calling thread's error code; returns the given failure value.
void SetError(int code);
template <typename T>
T Fail(int code, T value) {
  SetError(code);
  return value;
}

// A decoder: interleaved stereo float frames at 44,100 Hz.
// Used by one thread at a time, except Interrupt, which any thread may call.
class Source {
 public:
  virtual ~Source() = default;
  // Up to `frames` frames; 0 at the end; -1 on a read error (the source then
  // counts as ended).
  virtual long Read(float* out, long frames) = 0;
  // Moves to an output frame; false when the source cannot seek there.
  virtual bool Seek(std::int64_t frame) = 0;
  // Length in frames, -1 when unknown.
  virtual std::int64_t LengthFrames() const = 0;
  // Makes a blocking Read or Seek give up soon (the stream is being freed).
  virtual void Interrupt() {}
  virtual bool IsNetwork() const { return false; }
  // Sync data for BASS_SYNC_CD_ERROR after a read error (the sector).
  virtual BASS_DWORD ErrorData() const { return 0; }
  virtual bool IsCd() const { return false; }
};

// Opens a file or address with the decoders; *error gets the library's error
// code on failure. wma: true for the Windows Media opener, which alone takes
// Windows Media files.
std::unique_ptr<Source> OpenMediaSource(const std::string& location, bool network, bool wma, int* error);
std::unique_ptr<Source> OpenCdSource(BASS_DWORD drive, BASS_DWORD track, int* error);

// A ring of interleaved stereo frames.
class FrameRing {
 public:
  explicit FrameRing(long capacity) : buf_(static_cast<size_t>(capacity) * 2), cap_(capacity) {}
  long size() const { return count_; }
  long space() const { return cap_ - count_; }
  void clear() { rd_ = wr_ = count_ = 0; }
  void Write(const float* in, long frames);
  void Read(float* out, long frames);

 private:
  std::vector<float> buf_;
  long cap_, rd_ = 0, wr_ = 0, count_ = 0;
};

struct Fx {
  HFX handle;
  int priority;
  PeakingBand band;
};

struct Sync {
  HSYNC handle;
  BASS_DWORD type;  // without BASS_SYNC_ONETIME
  bool onetime;
  SYNCPROC* proc;
  void* user;
};

struct Channel {
  HSTREAM handle = 0;
  bool decode = false;
  bool float_out = false;
  std::unique_ptr<Source> src;
  std::int64_t length = -1;  // frames

  std::mutex m;  // guards everything below
  std::condition_variable cv;
  BASS_DWORD state = BASS_ACTIVE_STOPPED;
  bool ended = false;   // the end was reached (and reported)
  bool read_failed = false;  // decoding channels: the source failed; the channel has ended
  bool quit = false;    // being freed
  std::int64_t pos = 0;  // frame position of the next frame played or pulled
  int volume = 100;
  int pan = 0;
  std::vector<std::unique_ptr<Fx>> fx;  // highest priority first
  std::vector<Sync> syncs;

  // Played (or pulled) frames, post-effects, for the FFT: a ring of mono.
  static constexpr int kHistory = 8192;
  std::vector<float> history = std::vector<float>(kHistory, 0.0f);
  int history_pos = 0;

  // Playback channels: the decoder thread fills the ring.
  std::thread feeder;
  FrameRing ring{32768};
  bool src_eof = false;
  bool src_error = false;
  std::int64_t seek_target = -1;   // pending seek for the feeder
  std::uint64_t seek_request = 0, seek_done = 0;
  bool seek_ok = false;

  std::vector<float> scratch;  // decoded frames on their way to 16-bit
  void PushHistory(const float* lr, long frames);
  void ApplyFx(float* lr, long frames);
};

// Queues the syncs of `type` of a channel for the sync thread. Call with ch.m held.
void QueueSyncs(Channel& ch, BASS_DWORD type, BASS_DWORD data);

}  // namespace qaudio

namespace qaudio {
// Makes a channel of a source (a feeder thread for playback channels) and
// returns its handle; 0 with the error set when a playback channel is asked
// for before BASS_Init.
HSTREAM AddStream(std::unique_ptr<Source> src, BASS_DWORD flags);
bool PlaybackReady();
// A handle that no other object of the library has.
BASS_DWORD NewHandle();
}  // namespace qaudio
