// Resizing one picture file (the work behind ResizeImage and
// ResizeImageFrame) and turning one file a quarter (RotateImage).
// Call under the export lock.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pqzimg {

struct ResizeRequest {
  std::string source, destination;
  int width = 0, height = 0;  // ResizeImage: the box; ResizeImageFrame: the frame
  int quality = 0;            // as passed: 0 means 95 on the JPEG path
  int round_to = 0;
  bool frame = false;         // ResizeImageFrame's fit, crop and name trimming
  bool keep_ratio = false;    // ResizeImage
  bool swap_upright = false;  // ResizeImageFrame
  int thumb_width = 0, thumb_height = 0;
  bool thumb_keeps_ratio = true;
};

// 1 the destination was written, 0 resizing or writing failed, -1 the
// source could not be opened.
int ResizeOneFile(const ResizeRequest& request);

// Turns the file a quarter (counter-clockwise for direction 3) and writes
// it back under its name. False when nothing was written (a multi-page
// TIFF is refused: writing back its first page alone would lose the rest).
bool RotateOneFile(std::string_view file_name, int direction, int quality);

// The new JPEG data, told that its colours are YCbCr: an Adobe segment
// (transform 1) goes right after its first quantisation table, where it
// survives the metadata tool's head replacement and outranks an Adobe
// segment of a CMYK source's head. Unchanged when no table is found.
void MarkYCbCr(std::string& jpeg);

}  // namespace pqzimg
