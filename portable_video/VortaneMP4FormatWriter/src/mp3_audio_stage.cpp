/*
 * Turns PCM of any sample length into single MP3 frames through two queues: input is collected
 * until a whole block can be encoded, and the encoder's bytes are collected until a whole frame
 * can go to the sink. Start has to succeed first, as input is ignored without an encoder. Both
 * queues are drained within the call that fills them, apart from a partial block and a partial
 * frame.
 */
#include "mp3_audio_stage.h"
#include <lame/lame.h>
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include "plat/debug.h"
#include "plat/text.h"

namespace vortane {

using plat::Log;
using plat::LogF;
using plat::LogLevel;

namespace {

constexpr char kComponent[] = "vortane.audio";
// LAME's worst case for one call of 1152 samples: 1.25 * 1152 + 7200.
constexpr size_t kLameOutBytes = 8640;

// Takes LAME's own messages; failures are reported through the returned status and the log
// instead.
void Quiet(const char*, va_list) {}

}  // namespace

Mp3AudioStage::Mp3AudioStage(RecordSink* sink) : sink_(sink) {
  pcm_.Allocate(kPcmQueueBytes);
  block_.assign(kPcmBlockBytes, 0);
  out_.assign(kLameOutBytes, 0);
}

Mp3AudioStage::~Mp3AudioStage() { Shutdown(); }

void Mp3AudioStage::Shutdown() {
  if (!lame_) return;
  // The encoder's flush and the queued remainder are not part of the file.
  std::vector<BYTE> flush(kLameOutBytes);
  lame_encode_flush(lame_, flush.data(), static_cast<int>(flush.size()));
  lame_close(lame_);
  lame_ = nullptr;
}

plat::Status Mp3AudioStage::Start() {
  // The old encoder goes before the settings are checked, so a refused Start leaves the stage
  // stopped.
  Shutdown();
  audio_time_ = 0;
  option_ = 1;
  pcm_.Reset();
  if (sample_rate_ != 32000 && sample_rate_ != 44100 && sample_rate_ != 48000)
    return plat::MakeError(ERROR_INVALID_PARAMETER,
                           plat::Format("MP3 stage: %d Hz is not an MPEG-1 Layer III rate (32000, 44100, 48000)",
                                        sample_rate_));
  lame_global_flags* g = lame_init();
  if (!g) return plat::MakeError(ERROR_NOT_ENOUGH_MEMORY, "MP3 stage: LAME could not start");
  lame_set_errorf(g, Quiet);
  lame_set_debugf(g, Quiet);
  lame_set_msgf(g, Quiet);
  lame_set_in_samplerate(g, sample_rate_);
  lame_set_out_samplerate(g, sample_rate_);
  lame_set_num_channels(g, 2);
  lame_set_mode(g, JOINT_STEREO);
  lame_set_VBR(g, vbr_off);
  lame_set_brate(g, bit_rate_);
  lame_set_error_protection(g, 0);
  lame_set_copyright(g, 0);
  lame_set_original(g, 0);
  lame_set_extension(g, 0);
  lame_set_bWriteVbrTag(g, 0);
  // LAME may settle on another bit rate than the one asked for, so the result is compared;
  // frame_size_ would otherwise not match the frames.
  if (lame_init_params(g) < 0 || lame_get_brate(g) != bit_rate_ || lame_get_version(g) != 1) {
    lame_close(g);
    return plat::MakeError(ERROR_INVALID_PARAMETER,
                           plat::Format("MP3 stage: LAME refuses %d kbit/s at %d Hz", bit_rate_, sample_rate_));
  }
  lame_ = g;
  frame_size_ = static_cast<int>(static_cast<long long>(bit_rate_) * 1000 * 1152 / sample_rate_ / 8);
  // Room for a burst of frames from one call, which the stage then takes out.
  mp3_.Allocate(static_cast<size_t>(frame_size_ + 1) * 5 + kLameOutBytes);
  // The extra byte is for padded frames.
  frame_.assign(static_cast<size_t>(frame_size_) + 1, 0);
  return plat::Status();
}

void Mp3AudioStage::ResetGapCounters() {
  received_ = 0;
  expected_ = 0;
}

void Mp3AudioStage::AddSample(const BYTE* data, size_t length, REFERENCE_TIME t) {
  if (!lame_) return;
  std::vector<std::pair<const BYTE*, size_t>> pieces;
  if (sample_rate_ == 44100) {
    received_ += length;
    // Four bytes per sample frame at 44100 Hz make 176400 bytes a second; only whole seconds of t
    // count.
    expected_ = static_cast<uint64_t>(t < 0 ? 0 : t / UNITS) * 176400;
    // At 2 seconds 352800 bytes are expected. With 340000 received, this sample included, the
    // shortfall exceeds a block, so up to 4608 bytes from the sample's start are queued ahead of
    // it. One call adds at most one such piece, and a long gap closes over several calls.
    if (expected_ > received_ + kPcmBlockBytes) {
      const size_t extra = std::min(length, kPcmBlockBytes);
      pieces.emplace_back(data, extra);
      received_ += extra;
    }
  }
  pieces.emplace_back(data, length);
  for (auto [p, n] : pieces) {
    // Whatever does not fit waits until whole blocks have been taken out.
    while (n > 0) {
      // After the inner loop less than one block is left in the queue, so the next Put finds room
      // and the loop ends.
      const size_t kept = pcm_.Put(p, n);
      p += kept;
      n -= kept;
      while (pcm_.Count() >= kPcmBlockBytes) EncodeBlock(t);
    }
  }
}

void Mp3AudioStage::EncodeBlock(REFERENCE_TIME t) {
  if (pcm_.Take(block_.data(), kPcmBlockBytes) != kPcmBlockBytes) return;
  // LAME buffers input, so 0 bytes is a normal answer and not an error.
  const int n = lame_encode_buffer_interleaved(lame_, reinterpret_cast<short*>(block_.data()), 1152, out_.data(),
                                               static_cast<int>(out_.size()));
  if (n > 0) {
    const size_t kept = mp3_.Put(out_.data(), static_cast<size_t>(n));
    if (kept != static_cast<size_t>(n))
      LogF(LogLevel::Error, kComponent, "MP3 stage: %zu encoded bytes found no room", static_cast<size_t>(n) - kept);
  } else if (n < 0) {
    LogF(LogLevel::Error, kComponent, "MP3 stage: LAME failed to encode a block (%d)", n);
  }
  // Frames carry the time of the sample being added, even when their block began with data of an
  // earlier one.
  EmitFrames(t);
  audio_time_ = t;
}

void Mp3AudioStage::EmitFrames(REFERENCE_TIME t) {
  const size_t f = static_cast<size_t>(frame_size_);
  for (;;) {
    BYTE head[4];
    // Peek leaves the header in the queue, so an incomplete frame can wait for the next block.
    if (!mp3_.Peek(head, 4)) return;
    // A frame header starts with eleven set bits.
    if (head[0] != 0xFF || (head[1] & 0xE0) != 0xE0) {
      // Out of step with the frames: drop bytes up to the next frame header.
      LogF(LogLevel::Error, kComponent, "MP3 stage: the encoder's output lost its frame alignment");
      BYTE skip;
      mp3_.Take(&skip, 1);
      continue;
    }
    // The padding bit lengthens a frame by one byte, for example from 417 to 418; ignoring it
    // would lose the alignment.
    const size_t len = f + ((head[2] & 0x02) ? 1 : 0);
    if (mp3_.Count() < len) return;
    mp3_.Take(frame_.data(), len);
    sink_->AppendAudioRecord(frame_.data(), static_cast<uint32_t>(len), static_cast<uint64_t>(t));
  }
}

}  // namespace vortane
