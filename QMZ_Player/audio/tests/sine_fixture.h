// Test and benchmark fixtures: audio files with sines of known frequencies,
// encoded at run time with FFmpeg's encoders.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace qaudio_test {

// Writes `seconds` of the sum of sines at `hz` (each of `amplitude`, full
// scale 1.0) at 44,100 Hz stereo as "mp3", "ogg", "wav" or "wma" to path.
// Returns an empty text on success, else what failed.
// tags: container metadata ("title", "genre", ...).
std::string WriteSineFile(const std::string& path, const std::string& format, std::vector<double> hz, double seconds,
                          double amplitude = 0.5, const std::map<std::string, std::string>& tags = {});

// Raw CD audio (16-bit little-endian stereo) of a sine, `sectors` sectors long.
std::vector<unsigned char> SineCdAudio(double hz, int sectors, double amplitude = 0.4);

// Level of frequency hz in interleaved 16-bit stereo PCM (left channel), in dB
// relative to full scale (Goertzel over the whole block).
double LevelDb(const short* pcm, long frames, double hz);

}  // namespace qaudio_test
