// The flat entry points drive one process-wide decoder object, created with
// the first handle and freed with the last.
#include <mutex>
#include <new>

#include "VT_PMP_Play_sdk_r/Mp3Decoder.h"
#include "mp3/mp3_decoder.h"

namespace {

// One decoder serves all handles; a handle itself holds only a rate and a channel count. The mutex
// covers making, counting and freeing the decoder, not the decoding calls, so callers must keep
// those to one thread at a time.
struct Shared {
  std::mutex mutex;  // guards stream and handles
  mp3::Decoder* stream = nullptr;
  int handles = 0;
};

Shared& State() {
  static Shared shared;
  return shared;
}

// The process-wide stream, made when missing; null when memory is short.
mp3::Decoder* Stream() {
  Shared& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.stream) s.stream = new (std::nothrow) mp3::Decoder();
  return s.stream;
}

}  // namespace

// Makes the decoder inline: Stream() would lock the same mutex again, and it is not recursive.
MP3DEC_API Mp3Decoder* Mp3DecoderCreate(void) {
  Shared& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.stream) {
    s.stream = new (std::nothrow) mp3::Decoder();
    if (!s.stream) return nullptr;
  }
  auto* handle = new (std::nothrow) Mp3Decoder{0, 0};
  if (handle) ++s.handles;
  return handle;
}

// Restarts the shared stream, so it affects every handle.
MP3DEC_API int Mp3DecoderInit(Mp3Decoder*) {
  mp3::Decoder* d = Stream();
  if (!d) return -1;
  d->Init();
  return 0;
}

MP3DEC_API int Mp3DecoderFindFrame(Mp3Decoder* handle, const unsigned char* data, int length, int* offset) {
  mp3::Decoder* d = Stream();
  if (!d || !data || !offset) return -1;
  const int r = d->FindFrame(data, length, offset);
  // A result of 4 for a stream of another layer also lands here, with that header's rate and
  // channels.
  if (r > 0 && handle) {
    handle->sample_rate = d->sample_rate();
    handle->channels = d->channels();
  }
  return r;
}

MP3DEC_API int Mp3DecoderDecodeFrame(Mp3Decoder*, const unsigned char* data, int length, short* pcm, int* samples) {
  int dummy = 0;
  if (!samples) samples = &dummy;
  *samples = 0;
  mp3::Decoder* d = Stream();
  if (!d || !data || !pcm) return 0;
  return d->DecodeFrame(data, length, pcm, samples);
}

MP3DEC_API void Mp3DecoderFree(Mp3Decoder* handle) {
  if (!handle) return;
  Shared& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  delete handle;
  // Freeing the last handle drops all stream state; the next call that needs a decoder makes a new
  // one.
  if (s.handles > 0 && --s.handles == 0) {
    delete s.stream;
    s.stream = nullptr;
  }
}
