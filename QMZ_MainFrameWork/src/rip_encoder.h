// The encoders of the ripping window: 44,100 Hz 16-bit stereo PCM in, one
// MP3 (LAME), Windows Media Audio (the audio library's encoder) or Ogg
// Vorbis (libvorbisenc) file out.
//
// A file is written under a temporary name beside its target and renamed
// into place by Finish() only when every byte of it was written, so a
// failed or stopped encode never leaves a partial file, nor harms a file of
// the same name that was there before.
//
// Threads: an encoder is used by one thread at a time (the ripping window
// opens it, its worker encodes, the window finishes it after the worker
// has ended).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qmz_rip {

enum Format { kFormatMp3 = 0, kFormatWma = 1, kFormatOgg = 2 };

// "mp3", "wma", "ogg"; "" for another format.
const char* FormatExtension(int format);

class RipEncoder {
 public:
  virtual ~RipEncoder() = default;
  // Encodes frames of interleaved 16-bit stereo. false when the encoder or
  // a write failed (a full disk); the file is then lost, and Finish fails.
  virtual bool Encode(const std::int16_t* pcm, std::size_t frames) = 0;
  // Ends the stream, writes what is left and renames the file into place.
  // false (the file removed) when anything could not be written.
  virtual bool Finish() = 0;
  // Drops the file (nothing is left on disk).
  virtual void Abort() = 0;
  // Why the last call failed, for the log.
  const std::string& error() const { return error_; }

 protected:
  std::string error_;
};

// Opens an encoder writing target. format: kFormat*; rate_code: the bit
// rate in kbit/s (MP3, WMA; Ogg below 1000: managed bit rate), or for Ogg
// 1000 + quality (0..10). nullptr with *error set when it cannot start.
std::unique_ptr<RipEncoder> OpenRipEncoder(int format, int rate_code, const std::string& target, std::string* error);

}  // namespace qmz_rip
