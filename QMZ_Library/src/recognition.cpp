// Audio recognition of one file through the audio library's decoders.
#include "QMZ_Library/QMZ_Recognition.h"

#include <vector>

#include "QMZ_Media/QMZ_Media.h"
#include "audio/audio.h"

namespace QMZ::Library {

// Decodes the file in blocks and feeds them to the recognizer until it answers 1, answers below 0,
// or the data runs out. Only an answer of 1 returns true, and result is written in that case
// alone.
bool RecognizeAudioFile(plat::cddb::Recognizer* recognizer, std::string* result, const char* path) {
  using QMZ::Media::QMZ_Media;
  if (!recognizer || !result || !path) return false;
  // The path is used as given: a file name may hold any character here.
  const auto kind = QMZ_Media::GetFileType(path);
  const bool decodable = (kind >= QMZ::Media::QMZ_FILETYPE_MP3 && kind <= QMZ::Media::QMZ_FILETYPE_WAV) ||
                         kind == QMZ::Media::QMZ_FILETYPE_WMA || kind == QMZ::Media::QMZ_FILETYPE_ASF;
  if (!decodable) return false;
  // The WMA decoder is tried first and the general one is the fallback for whatever it refuses.
  HSTREAM stream = BASS_WMA_StreamCreateFile(0, path, 0, 0, BASS_STREAM_DECODE);
  if (!stream) stream = BASS_StreamCreateFile(0, path, 0, 0, BASS_STREAM_DECODE);
  if (!stream) return false;
  int answer = 0;
  if (recognizer->Begin(44100, 16, 2)) {
    std::vector<char> buffer(176444);
    while (BASS_ChannelIsActive(stream)) {
      // One block is one second of sound: 44100 samples of 2 channels at 2 bytes give 176400
      // bytes.
      const BASS_DWORD n = BASS_ChannelGetData(stream, buffer.data(), 176400);
      if (n == static_cast<BASS_DWORD>(-1)) break;
      answer = recognizer->Feed(buffer.data(), n);
      if (answer == 1) {
        *result = recognizer->Fingerprint();
        break;
      }
      if (answer < 0) break;
    }
  }
  // Reached on every way out of the loop, and also when Begin refuses, so an opened stream is
  // always released.
  BASS_ChannelStop(stream);
  BASS_StreamFree(stream);
  return answer == 1;
}

}  // namespace QMZ::Library
