// The MPEG-4 Part 2 decoder linked into the library.
#include "mp4v/Mp4vDecoderControl.h"
#include "reader/video_binding.h"

namespace pvread {

VideoControl BuiltInVideoControl() { return &Mp4vDecoderControl; }

}  // namespace pvread
