// Built when the MPEG-4 Part 2 decoder is linked into the library.
#include "VT_PMP_Play_sdk_r/Mp4vDecoderControl.h"
#include "reader/video_binding.h"

namespace pvread {

VideoControl BuiltInVideoControl() { return &Mp4vDecoderControl; }
bool VideoDecoderBuiltIn() { return true; }

}  // namespace pvread
