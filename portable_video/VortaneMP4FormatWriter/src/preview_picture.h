// The preview picture: the latest output picture scaled to the preview size
// by a frame converter of its own (planar path) and turned into 24-bit
// pixels with the ITU-R BT.601 inverse matrix in 16.16 fixed point.
#pragma once
#include <vector>
#include "frame_converter.h"

namespace vortane {

// I420 (width x height) to 24-bit pixels (blue, green, red), rows of
// width * 3 bytes, the top row first.
void I420ToRgb24(const BYTE* i420, int width, int height, BYTE* rgb);

class PreviewPicture {
 public:
  // The output picture's size and the preview size; refuses sizes the
  // converter cannot scale.
  plat::Status SetUp(int picture_width, int picture_height, int preview_width, int preview_height);
  int width() const { return pw_; }
  int height() const { return ph_; }
  // Renders the I420 picture of the set-up size into rgb (width * height * 3
  // bytes). False before a successful SetUp.
  bool Render(const BYTE* i420, BYTE* rgb);

 private:
  VideoFrameConverter conv_;
  std::vector<BYTE> scaled_;
  int pw_ = 176, ph_ = 128;
  bool ready_ = false;
};

}  // namespace vortane
