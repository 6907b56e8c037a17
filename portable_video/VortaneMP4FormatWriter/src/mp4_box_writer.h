// The portable-video file (".qvx"): an MP4 file with MPEG-4 Part 2 video and
// MPEG-1 Layer III audio, laid out as
//
//   mdat            the samples, back to back, from offset 8
//   ftyp            20 bytes: "isom", minor version 1, compatible "isom"
//   moov            iods, mvhd, the audio trak (id 2), the video trak (id 1)
//   skip            264 bytes: the slot of the model mark
//   free            the video index copy, the audio index copy (8-byte
//                   little-endian entries: offset, size) and the 88-byte
//                   extension record, which ends the file.
//
// Box fields are big-endian; the index copies and the record little-endian.
// Offsets and sizes are 32-bit: a file stays below 2^31 bytes.
//
// The Mp4BoxWriter keeps the index and time entries in unnamed temporary
// files while the samples are written, then writes the boxes and the record.
// One thread at a time (the filter's receive lock).
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "temp_files.h"

namespace vortane {

// The 88-byte extension record at the end of the file (all little-endian u32).
struct Mp4FileHeader {
  char magic[4];           // +0  "VOR "
  uint32_t version;        // +4  5
  char video_coding[4];    // +8  "MP4V"
  uint32_t width;          // +12 coded width (0 without video)
  uint32_t height;         // +16 coded height (0 without video)
  uint32_t frame_rate;     // +20 output frames per second
  uint32_t video_count;    // +24 video samples
  uint32_t reserved1;      // +28
  uint32_t video_bytes;    // +32 sum of the video sample sizes
  uint32_t config_length;  // +36 24
  uint32_t config_offset;  // +40 file offset of the 24 VOL bytes (0 without video)
  uint32_t video_index_half;   // +44 video index bytes / 2
  uint32_t video_index_offset; // +48
  char audio_coding[4];    // +52 "MP3 "
  uint32_t bits;           // +56 16
  uint32_t sample_rate;    // +60
  uint32_t channels;       // +64 2
  uint32_t audio_count;    // +68 audio samples
  uint32_t reserved2;      // +72
  uint32_t audio_bytes;    // +76
  uint32_t audio_index_half;   // +80
  uint32_t audio_index_offset; // +84
};
static_assert(sizeof(Mp4FileHeader) == 88);

// The length of the decoder configuration (the padded VOL) in the file.
constexpr int kVolBytes = 24;
// The largest file the 32-bit offsets allow.
constexpr uint64_t kMaxFileBytes = 0x7FFFFFFF;

class Mp4BoxWriter {
 public:
  // Opens the four index files in folder.
  plat::Status Create(const std::string& folder);
  void SetAudioParameters(int bit_rate_kbps, int sample_rate);
  void SetFrameSize(int width, int height) {
    frame_width_ = width;
    frame_height_ = height;
  }
  // The output frames per second, written into the record.
  void SetFrameRate(int fps) { frame_rate_ = fps; }
  // Takes the output file; samples are written from offset 8.
  void Attach(OutputFile* file);
  // Writes a sample at the current position and its index and time entries.
  plat::Status AddVideoSample(const BYTE* data, uint32_t size, uint64_t time_ms);
  plat::Status AddAudioSample(const BYTE* data, uint32_t size, uint64_t time_ms);
  // The decoder configuration (exactly kVolBytes bytes) and the coded size.
  void SetDecoderConfig(const BYTE* vol, int width, int height);
  // mdat header, ftyp, moov, skip.
  plat::Status WriteMetaFile(bool has_video);
  // free box with the index copies and the record.
  plat::Status WriteVorFormat();

  uint32_t video_count() const { return video_.count; }
  uint32_t audio_count() const { return audio_.count; }

 private:
  struct Track {
    UnnamedFile index, times;
    uint32_t count = 0;
    uint64_t bytes = 0;
    uint64_t last_time = 0;
  };
  plat::Status AddSample(Track& t, const BYTE* data, uint32_t size, uint64_t time_ms);
  plat::Result<std::vector<uint8_t>> Trak(bool video, uint64_t duration_ms, uint32_t now, bool v1,
                                          uint64_t* config_at, uint64_t trak_at);

  Track video_, audio_;
  OutputFile* file_ = nullptr;
  uint64_t pos_ = 8;
  int bit_rate_ = 128, sample_rate_ = 44100;
  int frame_width_ = 176, frame_height_ = 144, frame_rate_ = 15;
  int coded_width_ = 0, coded_height_ = 0;
  std::vector<BYTE> vol_;
  bool has_video_ = false;
  uint64_t config_offset_ = 0;
};

}  // namespace vortane
