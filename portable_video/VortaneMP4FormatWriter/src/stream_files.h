// The temporary stream files of one conversion: every encoded video frame
// and every MP3 frame is appended as a record (u32 length, u64 time, both
// little-endian, then the payload) to "vb.tmp" or "ab.tmp" while the graph
// runs; the finish interleaves them by time into the output through the
// Mp4BoxWriter. Nothing is buffered in memory while streaming.
// One thread at a time (the filter's receive lock).
#pragma once
#include <cstdint>
#include <string>
#include "mp4_box_writer.h"
#include "temp_files.h"

namespace vortane {

// The three MPEG-1 Layer III frames of silence (418 bytes each, 128 kbit/s,
// 44100 Hz, padded, joint stereo) that stand for a missing audio input:
// frame 1, frame 2, then frame 3 again and again.
void SilentFrame(int index, BYTE out[418]);

class StreamFiles {
 public:
  // Creates "vb.tmp" and then "ab.tmp" in folder.
  plat::Status Create(const std::string& folder);
  bool is_open() const { return video_.is_open() || audio_.is_open(); }
  // Appends a record. S_OK; S_FALSE (1) when that stream file is not open;
  // otherwise the HRESULT of the system error (0x80070070 for a full disk).
  HRESULT AppendVideo(const BYTE* data, uint32_t length, uint64_t time);
  HRESULT AppendAudio(const BYTE* data, uint32_t length, uint64_t time);
  // Payload bytes appended to both files.
  uint64_t total() const { return total_; }
  uint32_t video_records() const { return video_records_; }
  uint32_t audio_records() const { return audio_records_; }

  // Interleaves both files into the writer: the k-th video frame at
  // k * 1000 / frame_rate ms, the j-th audio frame (or silent frame when the
  // audio pin is not connected) at trunc(j * 1152000.0 / sample_rate) ms, a
  // video frame before audio of the same time, and nothing of either stream
  // after the first of the two has ended. Each MP3 frame is one sample.
  plat::Status Merge(Mp4BoxWriter& writer, bool video_received, bool audio_connected, int frame_rate,
                     int sample_rate);
  // Copies "ab.tmp" alone into the writer, each record one sample.
  plat::Status CopyAudio(Mp4BoxWriter& writer, int sample_rate);
  // Closes (and so deletes) both files.
  void Close();

 private:
  HRESULT Append(UnnamedFile& f, uint32_t& records, const BYTE* data, uint32_t length, uint64_t time);
  // Reads record `next` bytes in; false at the end of the file.
  static bool ReadRecord(const UnnamedFile& f, uint64_t* offset, std::vector<BYTE>* payload);

  UnnamedFile video_, audio_;
  uint64_t total_ = 0;
  uint32_t video_records_ = 0, audio_records_ = 0;
};

}  // namespace vortane
