/*
 * Turns an encoded-size I420 picture into a small 24-bit one for display. SetUp prepares the
 * converter and the intermediate buffer, and it has to succeed before Render, which scales into
 * scaled_ and then hands that to I420ToRgb24 for the colour step.
 */
#include "preview_picture.h"

namespace vortane {

void I420ToRgb24(const BYTE* i420, int width, int height, BYTE* rgb) {
  const RowKernels& k = BestRowKernels();
  const BYTE* yp = i420;
  const BYTE* up = yp + static_cast<size_t>(width) * static_cast<size_t>(height);
  const BYTE* vp = up + static_cast<size_t>(width / 2) * static_cast<size_t>(height / 2);
  // Scratch for two chroma rows of width + 1 entries: blue difference first, red difference from
  // width + 1.
  std::vector<int32_t> chroma(2 * static_cast<size_t>(width) + 2);
  for (int row = 0; row < height; ++row) {
    k.yuv_row(yp + static_cast<size_t>(row) * static_cast<size_t>(width),
              up + static_cast<size_t>(row / 2) * static_cast<size_t>(width / 2),
              vp + static_cast<size_t>(row / 2) * static_cast<size_t>(width / 2), width, chroma.data(),
              chroma.data() + width + 1, rgb + static_cast<size_t>(row) * static_cast<size_t>(width) * 3);
  }
}

plat::Status PreviewPicture::SetUp(int picture_width, int picture_height, int preview_width, int preview_height) {
  // Cleared first, so that a failed SetUp also stops Render from using the earlier sizes.
  ready_ = false;
  conv_.SetInputSubtype(MEDIASUBTYPE_IYUV);
  conv_.SetWideScreen(false);
  conv_.SetSourceSize(picture_width, picture_height);
  conv_.SetOutputSize(preview_width, preview_height);
  plat::Status s = conv_.SetUp();
  if (!s) return s;
  pw_ = preview_width;
  ph_ = preview_height;
  scaled_.assign(static_cast<size_t>(pw_) * static_cast<size_t>(ph_) * 3 / 2 + 4, 0);
  ready_ = true;
  return s;
}

bool PreviewPicture::Render(const BYTE* i420, BYTE* rgb) {
  if (!ready_ || conv_.Convert(scaled_.data(), i420) <= 0) return false;
  I420ToRgb24(scaled_.data(), pw_, ph_, rgb);
  return true;
}

}  // namespace vortane
