// Streams written by hand for the syntax the encoder never writes: VOLs with
// chosen fields, VOPs that are not coded, intra VOPs with a chosen
// intra_dc_vlc_thr, and helpers that decode whole streams.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mp4v/Mp4vDecoder.h"
#include "mpeg4_fixture.h"

namespace mp4v_test {

struct VolFields {
  int width = 48, height = 32;
  int verid = 0;  // 0: no object layer identifier (version 1)
  int aspect = 1, par_width = 0, par_height = 0;
  bool control = false, vbv = false;
  int shape = 0;
  int resolution = 30;
  bool fixed_rate = false;
  bool interlaced = false, obmc_disable = true;
  int sprite = 0;
  int quant_type = 0;
  bool quarter_sample = false;
  bool estimation_disable = true;
  bool resync_disable = true, data_partitioned = false;
  bool newpred = false, reduced_resolution = false;
  bool scalability = false;
};

// A video object start code and a VOL with these fields, stuffed to a byte.
std::vector<uint8_t> MakeVol(const VolFields& f);

// The bits of vop_time_increment for a resolution.
int TimeBits(int resolution);

// A VOP header with vop_coded 0.
std::vector<uint8_t> MakeNotCodedVop(int coding_type, int time_bits);

// An intra VOP of whole macroblocks, every block coded. Each block has a DC
// differential (coded with the DC code or, when intra_dc_vlc_thr says so, as
// the first coefficient: then it must not be 0) and (run, level) pairs in
// zigzag order written with the third escape; a macroblock may change the
// quantiser (dquant index 0-3, or -1).
struct IntraBlock {
  int dc_diff = 0;
  std::vector<std::pair<int, int>> ac;  // at least one
};
struct IntraMacroblock {
  int dquant = -1;
  IntraBlock blocks[6];
};
std::vector<uint8_t> MakeIntraVop(int time_bits, int quant, int dc_threshold, const std::vector<IntraMacroblock>& mbs);

// Decodes a stream (the VOL handed alone first, as the reader does) to
// `format`; results[i] is frame i's result, pictures[i] the output after it.
struct Decoded {
  int vol_result = 0;
  std::vector<int> results;
  std::vector<std::vector<uint8_t>> pictures;
};
Decoded DecodeStream(mp4v::Decoder& d, const Stream& s, int format = MP4VDEC_FORMAT_YUV420);

// Bytes a picture of w x h takes in format 1-7 (with stride = w).
size_t OutputBytes(int format, int w, int h);

}  // namespace mp4v_test
