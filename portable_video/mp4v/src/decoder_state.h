// The state of one decoder (see mp4v/Mp4vDecoder.h).
#pragma once
#include <cstdint>

#include "bit_reader.h"
#include "dsp.h"
#include "mp4v/Mp4vDecoder.h"
#include "picture.h"
#include "stream_headers.h"

namespace mp4v {

struct DecoderState {
  explicit DecoderState(const Dsp& kernels) : dsp(&kernels) {}

  const Dsp* dsp;
  Stores stores;
  bool configured = false;
  Vol vol;
  // False after a VOL was refused: VOPs are refused until a good VOL comes.
  bool vol_valid = true;
  int output_format = 0;  // 1-7; 0 while none was chosen
  uint32_t postfilter_mask = 0;
  uint32_t decoded = 0;
  Statistics stats;
  // Why the last DECODE was refused; whether that was logged (once until a
  // picture decodes again).
  const char* why = "";
  bool refusal_logged = false;
  alignas(32) int16_t block[64] = {};  // kept all zero between blocks
};

// Decodes the macroblocks of a VOP whose header was parsed, with the reader
// at the first macroblock, into stores.current (predicting from
// stores.reference). Returns an MP4VDEC_ result and on failure sets s.why;
// the current picture then holds a partial picture, the reference is
// untouched.
int DecodeMacroblocks(DecoderState& s, BitReader& br, const Vop& vop);

}  // namespace mp4v
