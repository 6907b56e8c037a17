// Internal entry points of the hooks.
#pragma once

namespace QMZ::Device {

// The lyrics converter in use (the host's, or the lyrics kit's); -1 when
// there is none.
int ConvertLyrics(unsigned char* block, int length, int type, unsigned char* out, int* out_length,
                  const char* model, const char* settings);

}  // namespace QMZ::Device
