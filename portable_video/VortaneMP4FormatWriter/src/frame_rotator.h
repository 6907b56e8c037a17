// Rotation and mirroring: the frame converter makes a work picture of the
// output size (or of the swapped size for quarter turns), and every luma and
// chroma sample of it is written, turned or mirrored, into the output
// picture (I420, W wide and H tall). One thread at a time.
#pragma once
#include <vector>
#include "frame_converter.h"

namespace vortane {

class VideoFrameRotator {
 public:
  void SetOutputSize(int width, int height);
  // Allocates the work picture for the output size.
  void Allocate();

  // Converts src with conv (set up for the work picture's size) and writes it
  // into dst turned by angle (0, 90, 180, 270) with or without a mirror.
  // Angle 0 without a mirror and any other angle produce nothing (0).
  // Answers the bytes produced.
  int Turn(BYTE* dst, const BYTE* src, VideoFrameConverter& conv, int angle, bool mirror);

 private:
  int w_ = 176, h_ = 144;
  std::vector<BYTE> work_;
};

// The code the video stage uses for a rotation code configured for a
// top-down RGB source, whose rows the converter reads upside down: the
// configured turn after a top-to-bottom mirror. Codes that produce nothing
// stay as they are.
int TopDownRotationCode(int code);

}  // namespace vortane
