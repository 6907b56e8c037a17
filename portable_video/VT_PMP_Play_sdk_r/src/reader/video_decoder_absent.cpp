// Built when the library has no MPEG-4 Part 2 decoder: frames are still read
// and checked, but no picture is decoded.
#include "reader/video_binding.h"

namespace pvread {
namespace {
int32_t NoVideoDecoder(void*, int32_t, void*, void*) { return -1; }
}  // namespace

VideoControl BuiltInVideoControl() { return &NoVideoDecoder; }
bool VideoDecoderBuiltIn() { return false; }

}  // namespace pvread
