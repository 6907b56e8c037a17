// The Layer III decoder: frame-header search with the first-header lock, the
// bit reservoir and the decoding of one frame into 16-bit PCM. All state of a
// stream lives in the object; the tables it uses are shared and read-only.
// Integer arithmetic throughout; nothing is allocated after construction.
// One thread at a time per object.
#pragma once
#include <cstdint>

#include "mp3/mp3_kernels.h"
#include "mp3/mp3_layer3.h"
#include "mp3/mp3_tables.h"

namespace mp3 {

struct FrameHeader {
  int version = 0;  // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5 (the reserved value is read as 2.5)
  int layer = 0;    // 1, 2, 3; 0 for the reserved value
  bool crc = false;
  int bitrate_index = 0;
  int bitrate = 0;  // kbit/s, 0 for free format
  int rate_index = 0;
  int sample_rate = 0;
  int padding = 0;
  int private_bit = 0;
  int mode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  int mode_extension = 0;
  int copyright = 0;
  int original = 0;
  int emphasis = 0;
  int channels = 0;
  int granules = 0;
  int samples_per_channel = 0;
  int frame_length = 0;  // bytes, without the padding byte
  int payload_length = 0;
};

class Decoder {
 public:
  enum class KernelChoice { kAutomatic, kPortable };
  explicit Decoder(KernelChoice choice = KernelChoice::kAutomatic);
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Starts a new stream: no lock, empty reservoir and histories, rate 44100.
  // The channel count keeps the last header's value (1 before any header).
  void Init();
  // Finds the next usable frame header in data. Returns the frame's length
  // without padding less the 4 header bytes, with the offset of the byte after
  // the header in *offset; 4 when the stream's first header is not Layer III
  // (offset untouched); -1 when no header was found (*offset: the length when
  // a leading ID3v2 tag fills the data, 1 when no sync was seen, the sync's
  // position when the header is cut off).
  int FindFrame(const uint8_t* data, int length, int* offset);
  // Decodes the frame found last from data (the bytes after its header).
  // Writes 16-bit samples, channels interleaved, the first granule before the
  // second; returns the value FindFrame returned, with the sample count
  // (per channel times channels) in *samples. Returns 0 with no samples when
  // length is 0 or less, when no header was found, or when the data does not
  // hold the whole frame.
  int DecodeFrame(const uint8_t* data, int length, int16_t* pcm, int* samples);

  int sample_rate() const { return rate_; }
  int channels() const { return channels_; }
  const FrameHeader& header() const { return header_; }
  const char* kernel_name() const { return kernels_->name; }

 private:
  static constexpr int kReservoirSize = 2048;
  static constexpr int kPadding = 64;

  bool ParseHeader(const uint8_t* p, FrameHeader* h) const;
  void DecodeGranules(const FrameLayout& layout, SideInfo& si, int total_bits);
  void AliasFirstBoundary(int32_t* xr) const;

  const Tables& tables_;
  const Kernels* kernels_;

  int frame_count_ = 0;
  bool locked_ = false;
  int lock_version_ = 0, lock_layer_ = 0, lock_rate_index_ = 0;
  bool lock_mono_ = false;
  bool have_header_ = false;
  FrameHeader header_;
  int rate_ = 0;
  int channels_ = 0;

  int reservoir_fill_ = 0;
  Scalefactors scalefactors_[2][2];  // [granule][channel]
  alignas(32) uint8_t reservoir_[kReservoirSize + kPadding];
  alignas(32) int32_t xr_[2][kXrSize];
  alignas(32) int32_t overlap_[2][18 * 32];
  alignas(32) int32_t hybrid_[2][36 * 32];
  alignas(32) int32_t history_[2][kHistorySize];
  alignas(32) int16_t planar_[2][36 * 32];
};

}  // namespace mp3
