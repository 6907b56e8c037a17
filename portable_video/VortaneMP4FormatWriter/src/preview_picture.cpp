#include "preview_picture.h"

namespace vortane {

namespace {

constexpr int kCrv = 104597;  // 1.596: red from V
constexpr int kCbu = 132201;  // 2.017: blue from U
constexpr int kCgu = 25675;   // 0.392: green from U
constexpr int kCgv = 53279;   // 0.813: green from V

inline BYTE Clamp(int v) { return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

void I420ToRgb24(const BYTE* i420, int width, int height, BYTE* rgb) {
  const BYTE* yp = i420;
  const BYTE* up = yp + static_cast<size_t>(width) * static_cast<size_t>(height);
  const BYTE* vp = up + static_cast<size_t>(width / 2) * static_cast<size_t>(height / 2);
  for (int row = 0; row < height; ++row) {
    const BYTE* y = yp + static_cast<size_t>(row) * static_cast<size_t>(width);
    const BYTE* u = up + static_cast<size_t>(row / 2) * static_cast<size_t>(width / 2);
    const BYTE* v = vp + static_cast<size_t>(row / 2) * static_cast<size_t>(width / 2);
    BYTE* out = rgb + static_cast<size_t>(row) * static_cast<size_t>(width) * 3;
    for (int x = 0; x < width; ++x) {
      const int cb = u[x / 2] - 128, cr = v[x / 2] - 128;
      const int l = y[x] * 76309 - 1220944 + 32768;
      out[3 * x] = Clamp((l + kCbu * cb) >> 16);
      out[3 * x + 1] = Clamp((l - kCgu * cb - kCgv * cr) >> 16);
      out[3 * x + 2] = Clamp((l + kCrv * cr) >> 16);
    }
  }
}

plat::Status PreviewPicture::SetUp(int picture_width, int picture_height, int preview_width, int preview_height) {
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
