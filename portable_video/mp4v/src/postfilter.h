// The deblocking post-filter (ISO/IEC 14496-2 Annex F, in the variant this
// decoder specifies), run on a copy so that the reference stays unfiltered.
#pragma once
#include <cstdint>

#include "dsp.h"
#include "picture.h"

namespace mp4v {

// Mask bits: luma across vertical block edges, luma across horizontal edges,
// chroma across vertical edges, chroma across horizontal edges.
inline constexpr uint32_t kFilterLumaVertical = 1, kFilterLumaHorizontal = 2;
inline constexpr uint32_t kFilterChromaVertical = 4, kFilterChromaHorizontal = 8;

// Level 0 off; 1-9 mask 1, 10-19 3, 20-29 19, 30-39 23, 40-49 31, 50-100 63.
uint32_t PostFilterMask(int level);

// Copies src into dst (planes of the picture's size) four rows at a time,
// filtering as it goes: after each copy the vertical edges of those rows,
// then the horizontal edge four rows above the copy when it lies on a
// multiple of 8 (at least 8). Luma first, then Cb, then Cr. The filter's
// strength comes from the quantiser of the macroblock right of (below) the
// edge: mb_quant has mb_cols entries per macroblock row.
void PostFilter(const Dsp& dsp, const Picture& src, const Picture& dst, const uint8_t* mb_quant, int mb_cols,
                uint32_t mask);

// The filters on one edge, portable (the vector kernels match them); q is
// the edge's quantiser.
// Across a vertical edge: four rows `next` apart, each window line[0..7] of
// its row with line[-1] and line[8] outside.
void FilterVerticalEdge(uint8_t* line, ptrdiff_t next, int q);
// Across a horizontal edge: eight columns, each window line[k * stride],
// k = 0..7, with k = -1 and 8 outside.
void FilterHorizontalEdge(uint8_t* line, ptrdiff_t stride, int q);

}  // namespace mp4v
