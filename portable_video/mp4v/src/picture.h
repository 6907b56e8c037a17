// The decoder's memory: two picture stores with margins for motion vectors
// that point outside the picture, and the per-macroblock stores.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace mp4v {

// One plane. `data` points at the top-left sample. The decoded area is
// coded_width x coded_height (whole macroblocks); the picture shown is its
// top-left width x height. Around the decoded area the memory reaches
// `margin` samples on every side.
struct Plane {
  uint8_t* data = nullptr;
  ptrdiff_t stride = 0;
  int width = 0, height = 0;
  int coded_width = 0, coded_height = 0;
  int margin = 0;
};

struct Picture {
  Plane y, cb, cr;
};

// What intra prediction keeps of an 8 x 8 block: its DC (after scaling),
// its macroblock's quantiser and the first row and column of its quantised
// levels (positions 1-7).
struct BlockPrediction {
  int16_t dc;
  int16_t quant;
  int16_t row[7];
  int16_t col[7];
};

struct MotionVector {
  int16_t x, y;  // half samples
};

struct AlignedFree {
  void operator()(void* p) const { std::free(p); }
};

// Everything Init allocates, sized for a picture of mb_cols x mb_rows
// macroblocks (the picture cropped to width x height).
struct Stores {
  std::unique_ptr<uint8_t, AlignedFree> memory;
  int width = 0, height = 0;
  int mb_cols = 0, mb_rows = 0;
  Picture current, reference;
  Picture filtered;  // the post-filter's copy: width x height, no margins
  // Per macroblock of the current picture: the final quantiser.
  uint8_t* mb_quant = nullptr;
  // Per 8 x 8 luma block, (2 mb_cols) x (2 mb_rows): motion vectors of the
  // current picture.
  MotionVector* mv = nullptr;
  // Intra prediction per block with one block of border above and to the
  // left (reset values): luma (2 mb_cols + 1) x (2 mb_rows + 1), chroma
  // (mb_cols + 1) x (mb_rows + 1) each.
  BlockPrediction* pred_luma = nullptr;
  BlockPrediction* pred_cb = nullptr;
  BlockPrediction* pred_cr = nullptr;
  ptrdiff_t pred_luma_stride = 0, pred_chroma_stride = 0;

  // Allocates for width x height (even, at most 720 x 576); false when
  // memory is short (the stores are then empty).
  bool Allocate(int width, int height);
  void Free();
  bool allocated() const { return memory != nullptr; }
};

// Fills the margins of the picture's planes with copies of the border
// samples of the decoded area (the corners with the corner sample): the
// reference a vector pointing outside the picture reads.
void ExtendBorders(const Picture& p);

// Fills a picture with black.
void ClearPicture(const Picture& p);

// Resets every block's intra prediction to "not intra" (DC 1024, no levels).
void ResetPrediction(Stores& s);

}  // namespace mp4v
