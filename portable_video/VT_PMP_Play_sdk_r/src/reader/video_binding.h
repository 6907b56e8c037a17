// Which video decoder entry point the reader calls. The library is built with
// the MPEG-4 decoder when it is available; without it a stand-in answers
// every call with "not available" and decodes nothing. Tests may put their
// own entry point in to see what the decoder is handed.
#pragma once
#include <cstdint>

namespace pvread {

using VideoControl = int32_t (*)(void* handle, int32_t option, void* parameters, void* result);

// The entry point in use. Any thread.
VideoControl CurrentVideoControl();
// Replaces it; null restores the built-in one. Call while no reader is open.
void SetVideoControl(VideoControl control);
// The built-in entry point: the linked MPEG-4 decoder.
VideoControl BuiltInVideoControl();

}  // namespace pvread
