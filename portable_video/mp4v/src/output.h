// Writing a decoded picture in one of the seven output formats
// (mp4v/Mp4vDecoderControl.h).
#pragma once
#include <cstdint>

#include "dsp.h"
#include "picture.h"

namespace mp4v {

// Writes p (width x height luma, half that chroma) to out in `format` (1-7).
// stride: the pitch of formats 1, 6 and 7 (at least the width).
void WriteOutput(const Dsp& dsp, int format, const Picture& p, uint8_t* out, int stride);

// One pixel of format 5: the 16-bit word.
uint16_t Rgb565xPixel(int y, int cb, int cr);

}  // namespace mp4v
