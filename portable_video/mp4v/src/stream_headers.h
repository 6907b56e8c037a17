// The video object layer (VOL) and VOP headers of ISO/IEC 14496-2, and the
// start codes around them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bit_reader.h"

namespace mp4v {

inline constexpr uint32_t kVopStartCode = 0x1B6;
inline constexpr uint32_t kUserDataStartCode = 0x1B2;

// The VOL fields the decoder uses; defaults are those in force before any VOL.
struct Vol {
  int verid = 1;
  int shape = 0;  // 0 rectangular
  int time_resolution = 30;
  int time_bits = 5;  // bits of vop_time_increment
  int width = 0, height = 0;
  bool interlaced = false;
  bool obmc_disable = true;
  int sprite_enable = 0;
  int quant_precision = 5;
  int bits_per_pixel = 8;
  int quant_type = 0;
  bool quarter_sample = false;
  bool complexity_estimation_disable = true;
  bool resync_marker_disable = true;
  bool data_partitioned = false;
  bool newpred = false;
  bool reduced_resolution = false;
  bool scalability = false;
};

struct Vop {
  int coding_type = 0;  // 0 I, 1 P, 2 B, 3 S
  bool coded = false;
  int rounding = 0;
  int intra_dc_threshold = 0;  // intra_dc_vlc_thr, 0-7
  int quant = 1;
  int fcode = 1;
};

// Whether the data at byte offset `at` begins with a video object start code
// (00 00 01 00 to 00 00 01 1F).
bool IsVideoObjectStart(const uint8_t* data, size_t size, size_t at);

// The byte offset of the first start code prefix 00 00 01 at or after `at`,
// or size when there is none.
size_t FindStartCode(const uint8_t* data, size_t size, size_t at);

// On a refusal the parsers point *why (when given) at a text naming the field.
//
// Parses a video object start code and the VOL that follows it, with the
// reader at the video object start code (or, with layer_only, a VOL whose
// start code comes without one). Returns an MP4VDEC_ result:
// MP4VDEC_E_CORRUPT when the VOL start code does not follow or a field is
// impossible, MP4VDEC_E_UNSUPPORTED for a VOL outside the supported subset
// (non-rectangular shape, data partitioning, scalability, NEWPRED, reduced
// resolution). The reader is left after the VOL's last field.
int ParseVol(BitReader& br, bool layer_only, Vol* vol, const char** why = nullptr);

// Parses a VOP header with the reader after the VOP start code. Returns an
// MP4VDEC_ result: MP4VDEC_E_UNSUPPORTED for B- and S-VOPs and for VOL
// settings the decoder does not take (interlace, complexity estimation,
// OBMC, quarter samples), MP4VDEC_E_CORRUPT for impossible fields.
int ParseVop(BitReader& br, const Vol& vol, Vop* vop, const char** why = nullptr);

}  // namespace mp4v
