/*
 * Lays out the decoder's working memory as one 64-byte aligned block and gives it its starting
 * contents. Allocate adds up the sizes of all the pieces, obtains the block, then moves a cursor
 * through it, handing each piece to a plane or table pointer. Those pointers own nothing: they are
 * valid just as long as Stores::memory holds the block. ExtendBorders has to run after the decoded
 * area of a picture is final, since it copies edge samples outward.
 */
#include "picture.h"

#include <cstring>
#include <new>

namespace mp4v {
namespace {

// The chroma margin is half the luma one, matching the half-size chroma planes.
constexpr int kLumaMargin = 32;
constexpr int kChromaMargin = 16;

// Rounds up to a multiple of 64 (1 gives 64, 65 gives 128), so a cursor that starts aligned stays
// aligned for the next piece.
size_t Align(size_t n) { return (n + 63) & ~size_t{63}; }

// Bytes of a plane for a picture of w x h whose decoded area is aw x ah.
size_t PlaneBytes(int aw, int ah, int margin) {
  return Align(static_cast<size_t>(aw + 2 * margin) * static_cast<size_t>(ah + 2 * margin));
}

Plane CarvePlane(uint8_t*& cursor, int w, int h, int aw, int ah, int margin) {
  Plane p;
  p.stride = aw + 2 * margin;
  p.width = w;
  p.height = h;
  p.coded_width = aw;
  p.coded_height = ah;
  p.margin = margin;
  // Skips margin whole rows and then margin samples. For aw = 176 and margin 32 the stride is 240
  // and data lies 32 * 240 + 32 = 7712 bytes into the piece, so negative rows and columns down to
  // -margin are valid.
  p.data = cursor + static_cast<ptrdiff_t>(margin) * p.stride + margin;
  cursor += PlaneBytes(aw, ah, margin);
  return p;
}

// Flat planes get 16 bytes of slack: the post-filter's vector loads read up
// to 6 bytes past a row's end.
size_t FlatBytes(int w, int h) { return Align(static_cast<size_t>(w) * static_cast<size_t>(h) + 16); }

Plane CarveFlat(uint8_t*& cursor, int w, int h) {
  Plane p;
  p.stride = w;
  p.width = p.coded_width = w;
  p.height = p.coded_height = h;
  p.data = cursor;
  cursor += FlatBytes(w, h);
  return p;
}

template <typename T>
T* Carve(uint8_t*& cursor, size_t count) {
  T* p = reinterpret_cast<T*>(cursor);
  cursor += Align(count * sizeof(T));
  return p;
}

void ExtendPlane(const Plane& p) {
  const int m = p.margin, w = p.coded_width, h = p.coded_height;
  // The side margins must be filled first: the loop below copies whole rows, margins included, and
  // that is what puts the corner sample into the corners.
  for (int y = 0; y < h; ++y) {
    uint8_t* row = p.data + y * p.stride;
    std::memset(row - m, row[0], static_cast<size_t>(m));
    std::memset(row + w, row[w - 1], static_cast<size_t>(m));
  }
  const size_t span = static_cast<size_t>(w + 2 * m);
  const uint8_t* first = p.data - m;
  const uint8_t* last = p.data + (h - 1) * p.stride - m;
  for (int y = 1; y <= m; ++y) {
    std::memcpy(p.data - y * p.stride - m, first, span);
    std::memcpy(p.data + (h - 1 + y) * p.stride - m, last, span);
  }
}

void FillPlane(const Plane& p, uint8_t value) {
  for (int y = -p.margin; y < p.coded_height + p.margin; ++y)
    std::memset(p.data + y * p.stride - p.margin, value, static_cast<size_t>(p.coded_width + 2 * p.margin));
}

}  // namespace

bool Stores::Allocate(int w, int h) {
  Free();
  // Rounds up to whole macroblocks: 180 x 100 gives 12 x 7 macroblocks and a decoded area of 192 x
  // 112.
  const int cols = (w + 15) / 16, rows = (h + 15) / 16;
  const int aw = cols * 16, ah = rows * 16;
  const ptrdiff_t luma_pred_stride = 2 * cols + 1, chroma_pred_stride = cols + 1;
  const size_t luma_pred = static_cast<size_t>(luma_pred_stride) * static_cast<size_t>(2 * rows + 1);
  const size_t chroma_pred = static_cast<size_t>(chroma_pred_stride) * static_cast<size_t>(rows + 1);
  const size_t picture = PlaneBytes(aw, ah, kLumaMargin) + 2 * PlaneBytes(aw / 2, ah / 2, kChromaMargin);
  // This sum must match the carving below piece by piece. A store added or resized in one place
  // and not the other would let the cursor run past the block.
  const size_t bytes = 2 * picture + FlatBytes(w, h) + 2 * FlatBytes(w / 2, h / 2) +
                       Align(static_cast<size_t>(cols) * rows) +
                       Align(sizeof(MotionVector) * 4 * static_cast<size_t>(cols) * rows) +
                       Align(sizeof(BlockPrediction) * luma_pred) + 2 * Align(sizeof(BlockPrediction) * chroma_pred);
  void* raw = nullptr;
  // Free has already emptied the stores, and no field is set before this point, so a failure
  // leaves them empty.
  if (posix_memalign(&raw, 64, bytes) != 0) return false;
  memory.reset(static_cast<uint8_t*>(raw));
  uint8_t* cursor = memory.get();
  width = w;
  height = h;
  mb_cols = cols;
  mb_rows = rows;
  for (Picture* p : {&current, &reference}) {
    p->y = CarvePlane(cursor, w, h, aw, ah, kLumaMargin);
    p->cb = CarvePlane(cursor, w / 2, h / 2, aw / 2, ah / 2, kChromaMargin);
    p->cr = CarvePlane(cursor, w / 2, h / 2, aw / 2, ah / 2, kChromaMargin);
  }
  filtered.y = CarveFlat(cursor, w, h);
  filtered.cb = CarveFlat(cursor, w / 2, h / 2);
  filtered.cr = CarveFlat(cursor, w / 2, h / 2);
  mb_quant = Carve<uint8_t>(cursor, static_cast<size_t>(cols) * rows);
  mv = Carve<MotionVector>(cursor, 4 * static_cast<size_t>(cols) * rows);
  pred_luma = Carve<BlockPrediction>(cursor, luma_pred);
  pred_cb = Carve<BlockPrediction>(cursor, chroma_pred);
  pred_cr = Carve<BlockPrediction>(cursor, chroma_pred);
  pred_luma_stride = luma_pred_stride;
  pred_chroma_stride = chroma_pred_stride;
  // The block comes uninitialised, so each table is given a start value; 1 is the lowest valid
  // quantiser.
  std::memset(mb_quant, 1, static_cast<size_t>(cols) * rows);
  std::memset(mv, 0, sizeof(MotionVector) * 4 * static_cast<size_t>(cols) * rows);
  ClearPicture(current);
  ClearPicture(reference);
  // Needs mb_rows, the strides and the table pointers set above.
  ResetPrediction(*this);
  return true;
}

void Stores::Free() {
  // The assignment that follows clears the raw pointers and sizes too, so none is left pointing
  // into the released block.
  memory.reset();
  *this = Stores{};
}

void ExtendBorders(const Picture& p) {
  ExtendPlane(p.y);
  ExtendPlane(p.cb);
  ExtendPlane(p.cr);
}

void ClearPicture(const Picture& p) {
  FillPlane(p.y, 16);
  FillPlane(p.cb, 128);
  FillPlane(p.cr, 128);
}

void ResetPrediction(Stores& s) {
  const BlockPrediction reset{1024, 1, {}, {}};
  // The counts include the border row and column, so blocks on the top and left edges find reset
  // neighbours there.
  const size_t luma = static_cast<size_t>(s.pred_luma_stride) * static_cast<size_t>(2 * s.mb_rows + 1);
  const size_t chroma = static_cast<size_t>(s.pred_chroma_stride) * static_cast<size_t>(s.mb_rows + 1);
  for (size_t i = 0; i < luma; ++i) s.pred_luma[i] = reset;
  for (size_t i = 0; i < chroma; ++i) s.pred_cb[i] = s.pred_cr[i] = reset;
}

}  // namespace mp4v
