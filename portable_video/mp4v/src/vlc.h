// Variable-length code tables of ISO/IEC 14496-2 Annex B as two-level lookup
// tables: the first `bits` bits index the primary table; codes longer than
// that continue in a sub-table named by the primary entry.
#pragma once
#include <cstdint>

#include "bit_reader.h"

namespace mp4v {

struct VlcEntry {
  int16_t value;  // the decoded value, or the sub-table's offset when len < 0
  int8_t len;     // code length in bits; 0 invalid code; < 0: -len sub-table bits
};

struct VlcTable {
  const VlcEntry* entries;
  int bits;
};

// Decodes one code; returns its value, or -1 for an invalid code (nothing is
// consumed then). The reader must hold at least as many bits as the longest code.
inline int DecodeVlc(BitReader& br, const VlcTable& t) {
  const uint64_t cache = br.cache();
  VlcEntry e = t.entries[cache >> (64 - t.bits)];
  if (e.len < 0) e = t.entries[e.value + ((cache << t.bits) >> (64 + e.len))];
  if (e.len == 0) return -1;
  br.Skip(e.len);
  return e.value;
}

// Macroblock type and chroma pattern: value = type * 4 + cbpc (types of the
// standard: 0 inter, 1 inter+q, 2 inter 4V, 3 intra, 4 intra+q); kStuffing
// for the stuffing code.
inline constexpr int kMcbpcStuffing = 255;
extern const VlcTable kMcbpcIntra;
extern const VlcTable kMcbpcInter;
// Luma coded-block pattern 0-15 as coded for intra macroblocks (bit 3 = block 0).
extern const VlcTable kCbpy;
// Motion vector data: value = its magnitude (0-32); a sign bit follows nonzero values.
extern const VlcTable kMvd;
// dct_dc_size_luminance / _chrominance: value = size 0-12.
extern const VlcTable kDcSizeLuma;
extern const VlcTable kDcSizeChroma;
// Transform coefficients: value = last << 11 | run << 5 | level, or kEscape.
// A sign bit follows every code except the escape.
inline constexpr int kTcoefEscape = 4095;
extern const VlcTable kTcoefIntra;
extern const VlcTable kTcoefInter;

// The largest level coded for (last, run) and the largest run for (last,
// level) in each coefficient table, for the first two escape modes; 0 where
// the table has no such code.
struct TcoefLimits {
  uint8_t max_level[2][64];
  uint8_t max_run[2][32];
};
extern const TcoefLimits kTcoefIntraLimits;
extern const TcoefLimits kTcoefInterLimits;

}  // namespace mp4v
