// The walk through a plain MP4 file's boxes (kind 2): an "mdat" box at offset
// 0 whose size leads to a 20-byte "ftyp" box, then "moov". The first two
// tracks found in "moov" are used, the first as audio and the second as
// video whatever their handlers say; sample i of a track is chunk i.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pvread {

struct TrackTables {
  std::vector<uint32_t> chunk_offsets;  // stco
  std::vector<uint32_t> sample_sizes;   // stsz
  std::vector<uint32_t> times;          // stts: sample count, delta, ...
  std::vector<uint32_t> chunks;         // stsc: first chunk, samples per chunk, description, ... (unused)
  uint32_t timescale = 0;               // mdhd
  char entry[5] = {};                   // the first sample entry's type
  // Samples that have both an offset and a size.
  size_t count() const { return chunk_offsets.size() < sample_sizes.size() ? chunk_offsets.size() : sample_sizes.size(); }
};

struct Mp4Walk {
  int tracks = 0;
  TrackTables audio;  // the first track found
  TrackTables video;  // the second
  // From the "mp4v" entry: picture size and the first 24 bytes of its
  // decoder-specific information (the VOL).
  bool has_mp4v = false;
  uint16_t width = 0, height = 0;
  unsigned char vol[24] = {};
  bool has_vol = false;
  uint32_t mp4v_frame_rate = 0;  // from that track's sample times, rounded
  // From the "mp4a" entry.
  bool has_mp4a = false;
  uint16_t channels = 0, sample_bits = 0, sample_rate = 0;
};

enum class WalkResult { kOk, kFewerThanTwoTracks, kBadFile };

// Walks the file open as fd (size bytes). On kBadFile, *why says what was
// wrong.
WalkResult WalkPlainMp4(int fd, uint64_t size, Mp4Walk* walk, std::string* why);

}  // namespace pvread
