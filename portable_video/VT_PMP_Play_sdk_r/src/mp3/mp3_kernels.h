// The filter-bank stages of the decoder that run on eight lanes at a time:
// alias reduction, the IMDCT with windowing and overlap, and the polyphase
// synthesis. Two implementations with identical results: plain C++ for any
// processor and AVX2, chosen at run time.
#pragma once
#include <cstdint>

#include "mp3/mp3_tables.h"

namespace mp3 {

// How the subbands of one granule and channel are transformed.
struct HybridBlock {
  int block_type;  // 0 normal, 1 start, 2 short, 3 stop
  bool mixed;      // with block type 2: subbands 0 and 1 are long (type 0)
  int limit;       // subbands from here up hold zeros only
};

struct Kernels {
  const char* name;
  // Alias reduction across the boundaries below subband `limit` (1..32) of a
  // long-block spectrum in row/column layout.
  void (*alias)(const FilterConstants& f, int32_t* xr, int limit);
  // IMDCT, windowing, overlap-add and frequency inversion of one granule:
  // xr (row/column layout), overlap [18][32] (updated), out [18][32] slots by
  // subbands.
  void (*hybrid)(const FilterConstants& f, const int32_t* xr, const HybridBlock& block, int32_t* overlap,
                 int32_t* out);
  // Polyphase synthesis of `slots` (18 or 36) slots of one channel: in
  // [slots][32] subband samples, history [32][kHistoryStride] carried from
  // frame to frame; writes 32 * slots samples to out, in time order.
  void (*synthesis)(const FilterConstants& f, const int32_t* in, int slots, int32_t* history, int16_t* out);
};

inline constexpr int kHistoryStride = 56;  // 16 slots of history, 36 of the frame, padding
inline constexpr int kHistorySize = 32 * kHistoryStride;

const Kernels& PortableKernels();
// Null when the processor lacks AVX2.
const Kernels* Avx2Kernels();

}  // namespace mp3
