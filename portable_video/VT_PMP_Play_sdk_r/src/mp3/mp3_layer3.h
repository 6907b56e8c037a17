// Layer III granule decoding up to the spectrum: side information, scale
// factors, Huffman decoding with requantisation, and stereo processing.
#pragma once
#include <cstdint>

#include "mp3/mp3_bits.h"
#include "mp3/mp3_tables.h"

namespace mp3 {

struct GranuleInfo {
  int part2_3_length = 0;
  int big_values = 0;
  int global_gain = 0;
  int scalefac_compress = 0;
  int block_type = 0;  // 0 normal, 1 start, 2 short, 3 stop
  bool mixed = false;
  int table_select[3] = {};
  int subblock_gain[3] = {};
  int region1_start = 0;  // lines, already limited to big_values * 2
  int region2_start = 0;
  int preflag = 0;
  int scalefac_scale = 0;
  int count1table_select = 0;
  // Band layout: long bands below long_end, short bands from short_start.
  int long_end = 22;
  int short_start = 13;
};

struct SideInfo {
  int main_data_begin = 0;
  int scfsi[2] = {};
  GranuleInfo gr[2][2];  // [granule][channel]
};

// What the frame header says about the layout of a frame.
struct FrameLayout {
  bool mpeg1 = true;
  int channels = 2;
  int rate_index = 0;  // 0..8
  int mode = 0;
  int mode_extension = 0;
};

// Side information of the frame from p (its size is SideInfoSize()).
int SideInfoSize(const FrameLayout& f);
void ReadSideInfo(const FrameLayout& f, const uint8_t* p, const RateTables& rt, SideInfo* si);

// Scale factors in the flat layout: long bands 0..long_end-1, then three per
// short band from short_start (window minor). slen_of[i] is the length of
// factor i as coded (for intensity positions of MPEG-2 streams).
struct Scalefactors {
  uint8_t sf[40];
  uint8_t slen[40];
};
void ReadScalefactorsMpeg1(BitReader& br, const GranuleInfo& g, int scfsi, bool reuse, const Scalefactors& first,
                           Scalefactors* out);
void ReadScalefactorsLsf(BitReader& br, GranuleInfo& g, bool intensity_right, Scalefactors* out);

// Huffman decoding and requantisation of one granule and channel into xr
// (row/column layout, cleared here). Reads up to end_bit. gain_adjust is
// added to global_gain. Returns 1 + the highest subband holding a nonzero
// line (0 when silent).
int DecodeSpectrum(const Tables& t, const RateTables& rt, BitReader& br, int end_bit, const GranuleInfo& g,
                   const Scalefactors& sf, int gain_adjust, int32_t* xr);

// Which map places decoded line i of this granule.
const uint16_t* LineMap(const RateTables& rt, const GranuleInfo& g);

// Joint-stereo processing of one granule on both channels' spectra; updates
// the subband limits.
void JointStereo(const Tables& t, const FrameLayout& f, const GranuleInfo g[2], const Scalefactors& right_sf,
                 int32_t* xr0, int32_t* xr1, int limit[2]);

}  // namespace mp3
