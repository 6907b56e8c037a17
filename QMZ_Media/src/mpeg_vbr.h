// The length of an MPEG audio stream as its first frame announces it: the
// Xing or Info header (written by LAME and most encoders) or the VBRI header,
// looked for in the first frame after the ID3v2 tag, however large the tag.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace QMZ::Media {

struct MpegStreamLength {
  bool variable = false;        // a Xing or VBRI header (an Info header marks a constant bit rate)
  std::uint64_t frames = 0;     // audio frames the header counts
  std::uint64_t bytes = 0;      // bytes of audio it counts; 0 when it does not say
  int sample_rate = 0;          // Hz
  int samples_per_frame = 0;
  double Seconds() const { return sample_rate ? double(frames) * samples_per_frame / sample_rate : 0.0; }
};

// Looks at the first valid frame header at or after audio_start (a few
// kilobytes of zero padding or junk in front of it are skipped). Nothing
// when there is no such frame or it carries no header with a frame count.
std::optional<MpegStreamLength> ReadMpegStreamLength(const std::string& path, std::uint64_t audio_start);
// The same through the cached blocks of a file already open.
class FileBlocks;
std::optional<MpegStreamLength> ReadMpegStreamLength(FileBlocks& file, std::uint64_t audio_start);

}  // namespace QMZ::Media
