// The process-wide entry point: one decoder for the whole process, as the
// portable-video reader expects. Its calls must not overlap.
#include "mp4v/Mp4vDecoder.h"
#include "mp4v/Mp4vDecoderControl.h"

namespace {

mp4v::Decoder& ProcessDecoder() {
  static mp4v::Decoder decoder;  // made on first use
  return decoder;
}

}  // namespace

extern "C" int32_t Mp4vDecoderControl(void* /*handle*/, int32_t option, void* params, void* result) {
  return ProcessDecoder().Control(option, params, result);
}
