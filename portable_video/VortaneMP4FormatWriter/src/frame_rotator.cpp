/*
 * Turns or mirrors a picture by having the converter fill a work picture and then moving each
 * sample to its new place, plane by plane. The output size and the work picture must be set before
 * Turn, and the converter must already produce the work picture's size, which has width and height
 * swapped for quarter turns. The translation of rotation codes stands apart and keeps no state.
 */
#include "frame_rotator.h"

namespace vortane {

namespace {

// Maps one plane of the work picture (rows x cols) into dst (W = ow wide,
// H = oh tall) with the destination (row, column) of work sample (i, j).
template <typename F>
void MapPlane(const BYTE* work, int rows, int cols, BYTE* dst, int ow, F dest) {
  for (int i = 0; i < rows; ++i) {
    const BYTE* in = work + static_cast<size_t>(i) * static_cast<size_t>(cols);
    for (int j = 0; j < cols; ++j) {
      auto [r, c] = dest(i, j);
      dst[static_cast<size_t>(r) * static_cast<size_t>(ow) + static_cast<size_t>(c)] = in[j];
    }
  }
}

struct Pos {
  int r, c;
};

// Each case gives the destination of work sample (i, j). At 90 degrees without a mirror and w =
// 176, sample (0, 0) goes to row 0, column 175: the top left corner moves to the top right, a
// clockwise turn.
void MapAll(const BYTE* work, BYTE* dst, int W, int H, bool quarter, int angle, bool mirror) {
  for (int plane = 0; plane < 3; ++plane) {
    const int w = plane == 0 ? W : W / 2;
    const int h = plane == 0 ? H : H / 2;
    // Work and output planes start at the same offsets, since swapping width and height leaves
    // each plane's area unchanged.
    const size_t offset = plane == 0 ? 0
                                     : static_cast<size_t>(W) * static_cast<size_t>(H) +
                                           static_cast<size_t>(plane - 1) * static_cast<size_t>(W / 2) * static_cast<size_t>(H / 2);
    const int rows = quarter ? w : h;
    const int cols = quarter ? h : w;
    const BYTE* in = work + offset;
    BYTE* out = dst + offset;
    if (angle == 0) MapPlane(in, rows, cols, out, w, [&](int i, int j) { return Pos{i, w - 1 - j}; });
    else if (angle == 90 && !mirror) MapPlane(in, rows, cols, out, w, [&](int i, int j) { return Pos{j, w - 1 - i}; });
    else if (angle == 90) MapPlane(in, rows, cols, out, w, [&](int i, int j) { return Pos{h - 1 - j, w - 1 - i}; });
    else if (angle == 180 && !mirror) MapPlane(in, rows, cols, out, w, [&](int i, int j) { return Pos{h - 1 - i, w - 1 - j}; });
    else if (angle == 180) MapPlane(in, rows, cols, out, w, [&](int i, int j) { return Pos{h - 1 - i, j}; });
    else if (angle == 270 && !mirror) MapPlane(in, rows, cols, out, w, [&](int i, int j) { return Pos{h - 1 - j, i}; });
    else MapPlane(in, rows, cols, out, w, [&](int i, int j) { return Pos{j, i}; });
  }
}

}  // namespace

void VideoFrameRotator::SetOutputSize(int width, int height) {
  // The work picture keeps its earlier size until Allocate runs; Turn allocates it by itself only
  // while it is empty.
  w_ = width;
  h_ = height;
}

void VideoFrameRotator::Allocate() {
  work_.assign(static_cast<size_t>(w_) * static_cast<size_t>(h_) + 2 * static_cast<size_t>(w_ / 2) * static_cast<size_t>(h_ / 2), 0);
}

int VideoFrameRotator::Turn(BYTE* dst, const BYTE* src, VideoFrameConverter& conv, int angle, bool mirror) {
  const bool valid = (angle == 0 && mirror) || angle == 90 || angle == 180 || angle == 270;
  if (!valid) return 0;
  const bool quarter = angle == 90 || angle == 270;
  // The converter must have been set up for the work picture's size.
  if (conv.output_width() != (quarter ? h_ : w_) || conv.output_height() != (quarter ? w_ : h_)) return 0;
  if (work_.empty()) Allocate();
  const int n = conv.Convert(work_.data(), src);
  // dst is untouched up to here, so a failed conversion leaves the output picture as it was.
  if (n <= 0) return n;
  MapAll(work_.data(), dst, w_, h_, quarter, angle, mirror);
  return n;
}

// Applying the table twice gives the first code back, as two top-to-bottom mirrors cancel out: 90
// becomes -270, and -270 becomes 90.
int TopDownRotationCode(int code) {
  switch (code) {
    case 0: return -180;
    case -1: return 180;
    case 90: return -270;
    case -90: return 270;
    case 180: return -1;
    case -180: return 0;
    case 270: return -90;
    case -270: return 90;
    default: return code;
  }
}

}  // namespace vortane
