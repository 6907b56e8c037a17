/*
 * Brings pictures of several pixel formats to one I420 picture, by a route that SetUp fixes
 * beforehand and Convert then follows for each picture. YV12 and packed input is first rearranged
 * into an I420 picture of the source size and scaled afterwards, unless a fast kernel shrinks the
 * YUY2 directly; RGB is resized first and turned into I420 last. SetUp has to run after any change
 * of size, subtype or wide-screen setting, because the step tables, the buffers and the fast path
 * are chosen from all of them together.
 */
#include "frame_converter.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "plat/text.h"

namespace vortane {

namespace {

bool IsPacked(const GUID& s) {
  return s == MEDIASUBTYPE_YUY2 || s == MEDIASUBTYPE_YVYU || s == MEDIASUBTYPE_UYVY;
}
bool IsPlanar(const GUID& s) { return s == MEDIASUBTYPE_I420 || s == MEDIASUBTYPE_IYUV || s == MEDIASUBTYPE_YV12; }

// Each chroma side is halved on its own before multiplying: 176x144 gives 25344 luma bytes and
// twice 6336 chroma bytes, 38016 in all.
size_t Pic420(int w, int h) { return static_cast<size_t>(w) * static_cast<size_t>(h) + 2 * static_cast<size_t>(w / 2) * static_cast<size_t>(h / 2); }

// Byte positions of the luma and chroma samples of one pixel pair.
struct PackedLayout {
  int y0, y1, u, v;
};
// Anything that is not YVYU or UYVY gets the YUY2 order, so callers test IsPacked first.
PackedLayout LayoutOf(const GUID& s) {
  if (s == MEDIASUBTYPE_YVYU) return {0, 2, 3, 1};
  if (s == MEDIASUBTYPE_UYVY) return {1, 3, 0, 2};
  return {0, 2, 1, 3};  // YUY2
}

}  // namespace

void VideoFrameConverter::SetSourceSize(int width, int height) {
  sw_ = width;
  sh_ = std::abs(height);
  // The tables and buffers still fit the old size, so Convert answers 0 until SetUp has run again.
  ready_ = false;
}

void VideoFrameConverter::SetOutputSize(int width, int height) {
  ow_ = width;
  oh_ = std::abs(height);
  ready_ = false;
}

plat::Status VideoFrameConverter::SetUp() {
  // Cleared before the checks, so that a refused size leaves the converter unusable instead of
  // running on old tables.
  ready_ = false;
  resampler_.Release();
  // PrepareScale divides by a sixteenth of the output size in whole numbers; an output side below
  // 16 would make that divisor zero.
  if (sw_ < 16 || sh_ < 16 || ow_ < 16 || oh_ < 16)
    return plat::MakeError(ERROR_INVALID_PARAMETER,
                           plat::Format("picture converter: %dx%d to %dx%d: sizes below 16 cannot be scaled", sw_, sh_,
                                        ow_, oh_));
  const bool yuv = IsPlanar(subtype_) || IsPacked(subtype_);
  // An odd source is accepted for RGB, since its chroma is made only after the resize to the even
  // output size.
  if ((ow_ & 1) || (oh_ & 1) || (yuv && ((sw_ & 1) || (sh_ & 1))))
    return plat::MakeError(ERROR_INVALID_PARAMETER,
                           plat::Format("picture converter: %dx%d to %dx%d: 4:2:0 pictures need even sizes", sw_, sh_,
                                        ow_, oh_));
  // The kernels are used for shrinking or equal sizes; growing in either direction takes the
  // portable path.
  fast_ = fast_allowed_ && ProcessorHasFastKernels() && ow_ <= sw_ && oh_ <= sh_;
  letterbox_ = false;
  hp_ = oh_;
  scale_percent_ = 0;
  if (wide_) {
    // 640x360 to 176x144 scales the width to 27.5% and the height to 40%; the whole percents
    // differ by 13, more than 10, so the picture is letterboxed.
    scale_percent_ = static_cast<float>(ow_) / static_cast<float>(sw_) * 100.0f;
    const double height_percent = static_cast<double>(oh_) / static_cast<double>(sh_) * 100.0;
    letterbox_ = std::trunc(height_percent) - std::trunc(static_cast<double>(scale_percent_)) > 10;
    if (letterbox_) {
      // The picture height follows the width's scale and is rounded up to a multiple of 16: 360
      // rows at 27.5% come to about 99 and become 112.
      int hp = static_cast<int>(std::trunc(static_cast<double>(sh_) * static_cast<double>(scale_percent_) *
                                           static_cast<double>(0.0099999998f)));
      if (hp % 16) hp += 16 - hp % 16;
      // The picture is at least 16 rows and never taller than the output.
      hp_ = std::clamp(hp, 16, oh_);
    }
  }
  // I420 and IYUV input ignore the letterbox, and RGB input is stretched.
  const bool boxed = letterbox_ && (IsPacked(subtype_) || subtype_ == MEDIASUBTYPE_YV12);
  // The scale ends at the letterbox height only where a later step adds the borders; all other
  // input fills the whole output height.
  const int th = boxed ? hp_ : oh_;
  PrepareScale(sw_, sh_, ow_, th);
  // I420 and IYUV are scaled straight from the source and need no scratch picture.
  scratch_.assign(IsPacked(subtype_) || subtype_ == MEDIASUBTYPE_YV12 ? Pic420(sw_, sh_) : 0, 0);
  scaled_.assign(boxed ? Pic420(ow_, hp_) : 0, 0);
  const bool rgb = !yuv;
  rgb_.assign(rgb ? static_cast<size_t>(ow_) * static_cast<size_t>(oh_) * 3 : 0, 0);
  columns_.resize(rgb ? static_cast<size_t>(ow_) : 0);
  // Source offsets are worked out once per column: from 640 to 176 wide, column 10 reads source
  // pixel 36, byte 108.
  for (size_t j = 0; j < columns_.size(); ++j)
    columns_[j] = static_cast<int>(static_cast<long long>(j) * sw_ / ow_) * 3;
  // These conditions must match the tests in ConvertPacked and ConvertRgb, which use the resampler
  // without asking whether it was set up.
  if (fast_ && subtype_ == MEDIASUBTYPE_YUY2) resampler_.SetUp(Resampler::Format::Yuy2, sw_, sh_, ow_, th);
  if (fast_ && rgb && !letterbox_) resampler_.SetUp(Resampler::Format::Rgb24, sw_, sh_, ow_, oh_);
  ready_ = true;
  return plat::Status();
}

// Positions advance by the ratio of the two sizes in sixteenths. From 320 to 176 the ratio is 20
// to 11, so output sample 1 lies at 20/11: source index 1, remainder 9, weight (5 + 144) / 11 = 13
// sixteenths towards index 2.
void VideoFrameConverter::PrepareScale(int sw, int sh, int dw, int dh) {
  const int sw16 = sw / 16, sh16 = sh / 16, dw16 = dw / 16, dh16 = dh / 16;
  auto steps = [](int src, int dst, int s16, int d16) {
    Steps st;
    st.a.resize(static_cast<size_t>(dst));
    st.b.resize(static_cast<size_t>(dst));
    st.g.resize(static_cast<size_t>(dst));
    for (int j = 0; j < dst; ++j) {
      const long long s = static_cast<long long>(j) * s16;
      // Indices stay inside the plane whatever the sizes.
      const int a = static_cast<int>(std::min<long long>(s / d16, src - 1));
      st.a[static_cast<size_t>(j)] = a;
      // The last source sample has no successor and is blended with itself.
      st.b[static_cast<size_t>(j)] = a < src - 1 ? a + 1 : a;
      st.g[static_cast<size_t>(j)] = static_cast<int>((d16 / 2 + (s % d16) * 16) / d16);
    }
    return st;
  };
  luma_ = PlaneScaler{sw, sh, dw, dh, steps(sh, dh, sh16, dh16), steps(sw, dw, sw16, dw16)};
  // The chroma planes take the full picture's sixteenths, so chroma moves at the same ratio as
  // luma.
  chroma_ = PlaneScaler{sw / 2, sh / 2, dw / 2, dh / 2, steps(sh / 2, dh / 2, sh16, dh16), steps(sw / 2, dw / 2, sw16, dw16)};
  // One row of the luma width also holds the narrower chroma rows.
  column_.assign(static_cast<size_t>(sw) + 16, 0);
}

// For each output row, two source rows are blended into column_, then neighbouring columns of that
// result are blended into the output. Planes are read and written without row padding.
void VideoFrameConverter::ScalePlane(const PlaneScaler& p, const BYTE* src, BYTE* dst) {
  int32_t* col = column_.data();
  for (int j = 0; j < p.dh; ++j) {
    const BYTE* r0 = src + static_cast<size_t>(p.rows.a[static_cast<size_t>(j)]) * static_cast<size_t>(p.sw);
    const BYTE* r1 = src + static_cast<size_t>(p.rows.b[static_cast<size_t>(j)]) * static_cast<size_t>(p.sw);
    const int g = p.rows.g[static_cast<size_t>(j)];
    for (int x = 0; x < p.sw; ++x) col[x] = r0[x] * (16 - g) + g * r1[x];
    BYTE* out = dst + static_cast<size_t>(j) * static_cast<size_t>(p.dw);
    for (int n = 0; n < p.dw; ++n) {
      const int h = p.cols.g[static_cast<size_t>(n)];
      // Both passes have weights adding up to 16, so the sum is scaled by 256; 128 rounds it. The
      // largest value, 255 * 256 + 128, still shifts down to 255.
      const int v = (col[p.cols.a[static_cast<size_t>(n)]] * (16 - h) + h * col[p.cols.b[static_cast<size_t>(n)]] + 128) >> 8;
      out[n] = static_cast<BYTE>(v & 0xFF);
    }
  }
}

void VideoFrameConverter::Scale420(const BYTE* src, BYTE* dst) {
  // Plane starts come from the scaler's sizes, not from the output size, because the target may be
  // the shorter letterbox picture.
  const BYTE* u = src + static_cast<size_t>(luma_.sw) * static_cast<size_t>(luma_.sh);
  const BYTE* v = u + static_cast<size_t>(chroma_.sw) * static_cast<size_t>(chroma_.sh);
  BYTE* du = dst + static_cast<size_t>(luma_.dw) * static_cast<size_t>(luma_.dh);
  BYTE* dv = du + static_cast<size_t>(chroma_.dw) * static_cast<size_t>(chroma_.dh);
  ScalePlane(luma_, src, dst);
  ScalePlane(chroma_, u, du);
  ScalePlane(chroma_, v, dv);
}

void VideoFrameConverter::PlaceLetterbox(BYTE* dst, const BYTE* picture) {
  const size_t luma = static_cast<size_t>(ow_) * static_cast<size_t>(oh_);
  const size_t chroma = static_cast<size_t>(ow_ / 2) * static_cast<size_t>(oh_ / 2);
  // Luma 0 with chroma 128 is black; zeroed chroma would show as green.
  std::memset(dst, 0, luma);
  std::memset(dst + luma, 128, 2 * chroma);
  // With 144 output rows and a picture of 112, the picture starts at luma row 16 and chroma row 8.
  const int rows = (oh_ - hp_) / 2;
  const size_t pic_luma = static_cast<size_t>(ow_) * static_cast<size_t>(hp_);
  const size_t pic_chroma = static_cast<size_t>(ow_ / 2) * static_cast<size_t>(hp_ / 2);
  std::memcpy(dst + static_cast<size_t>(ow_) * static_cast<size_t>(rows), picture, pic_luma);
  const size_t chroma_offset = static_cast<size_t>(ow_ / 2) * static_cast<size_t>(rows / 2);
  std::memcpy(dst + luma + chroma_offset, picture + pic_luma, pic_chroma);
  std::memcpy(dst + luma + chroma + chroma_offset, picture + pic_luma + pic_chroma, pic_chroma);
}

// Input passed with allow_letterbox false was prepared for the full output height and has no
// scaled_ buffer, so the flag must agree with SetUp's choice.
int VideoFrameConverter::Finish420(BYTE* dst, const BYTE* src420, bool allow_letterbox) {
  if (allow_letterbox && letterbox_) {
    Scale420(src420, scaled_.data());
    PlaceLetterbox(dst, scaled_.data());
  } else if (sw_ == ow_ && sh_ == oh_) {
    std::memcpy(dst, src420, Pic420(ow_, oh_));
  } else {
    Scale420(src420, dst);
  }
  return static_cast<int>(Pic420(ow_, oh_));
}

int VideoFrameConverter::ConvertPlanar(BYTE* dst, const BYTE* src, bool swap_chroma) {
  if (!swap_chroma) return Finish420(dst, src, false);
  // YV12 holds V before U: the scratch picture puts them in I420 order.
  const size_t luma = static_cast<size_t>(sw_) * static_cast<size_t>(sh_);
  const size_t chroma = static_cast<size_t>(sw_ / 2) * static_cast<size_t>(sh_ / 2);
  std::memcpy(scratch_.data(), src, luma);
  std::memcpy(scratch_.data() + luma, src + luma + chroma, chroma);
  std::memcpy(scratch_.data() + luma + chroma, src + luma, chroma);
  return Finish420(dst, scratch_.data(), true);
}

int VideoFrameConverter::ConvertPacked(BYTE* dst, const BYTE* src) {
  // The kernel's picture is still YUY2, already at the output width and the letterbox or full
  // height; it is converted before any borders are added.
  if (fast_ && subtype_ == MEDIASUBTYPE_YUY2) {
    const BYTE* scaled = resampler_.ScaleYuy2(src);
    if (letterbox_) {
      Yuy2ToI420(scaled_.data(), scaled, ow_, hp_);
      PlaceLetterbox(dst, scaled_.data());
    } else {
      Yuy2ToI420(dst, scaled, ow_, oh_);
    }
    return static_cast<int>(Pic420(ow_, oh_));
  }
  const PackedLayout l = LayoutOf(subtype_);
  BYTE* y = scratch_.data();
  BYTE* u = y + static_cast<size_t>(sw_) * static_cast<size_t>(sh_);
  BYTE* v = u + static_cast<size_t>(sw_ / 2) * static_cast<size_t>(sh_ / 2);
  for (int row = 0; row < sh_; ++row) {
    const BYTE* in = src + static_cast<size_t>(row) * static_cast<size_t>(sw_) * 2;
    BYTE* yo = y + static_cast<size_t>(row) * static_cast<size_t>(sw_);
    // Packed input has chroma on every row, I420 on every second one: even rows supply it and odd
    // rows' chroma is dropped without averaging.
    const bool keep_chroma = (row & 1) == 0;
    BYTE* uo = u + static_cast<size_t>(row / 2) * static_cast<size_t>(sw_ / 2);
    BYTE* vo = v + static_cast<size_t>(row / 2) * static_cast<size_t>(sw_ / 2);
    for (int x = 0; x < sw_ / 2; ++x) {
      const BYTE* p = in + 4 * x;
      yo[2 * x] = p[l.y0];
      yo[2 * x + 1] = p[l.y1];
      if (keep_chroma) {
        uo[x] = p[l.u];
        vo[x] = p[l.v];
      }
    }
  }
  return Finish420(dst, scratch_.data(), true);
}

int VideoFrameConverter::ConvertRgb(BYTE* dst, const BYTE* src) {
  // Rows are padded to 4 bytes: 175 pixels take 525 bytes and a stride of 528.
  const int stride = ((sw_ * 3) + 3) & ~3;
  if (fast_ && !letterbox_) {
    int out_stride = 0;
    const BYTE* scaled = resampler_.ScaleRgb24(src, stride, &out_stride);
    if (RgbToI420(scaled, out_stride, dst, ow_, oh_, 24) != 0) return 0;
    return static_cast<int>(Pic420(ow_, oh_));
  }
  // Nearest neighbour into a picture of its own: the source stays as it was.
  BYTE* out = rgb_.data();
  const int* column = columns_.data();
  for (int i = 0; i < oh_; ++i) {
    // The row index i * sh_ / oh_ stays below sh_ because i stays below oh_.
    const BYTE* in = src + static_cast<size_t>(static_cast<long long>(i) * sh_ / oh_) * static_cast<size_t>(stride);
    BYTE* o = out + static_cast<size_t>(i) * static_cast<size_t>(ow_) * 3;
    for (int j = 0; j < ow_; ++j) {
      const BYTE* p = in + column[j];
      o[3 * j] = p[0];
      o[3 * j + 1] = p[1];
      o[3 * j + 2] = p[2];
    }
  }
  // A failed colour conversion is answered as 0 bytes, like a converter that is not ready.
  if (RgbToI420(out, ow_ * 3, dst, ow_, oh_, 24) != 0) return 0;
  return static_cast<int>(Pic420(ow_, oh_));
}

// Subtypes that are neither planar nor packed are read as 24-bit RGB, so src must then hold padded
// rows of that layout.
int VideoFrameConverter::Convert(BYTE* dst, const BYTE* src) {
  if (!ready_ || !dst || !src) return 0;
  if (subtype_ == MEDIASUBTYPE_I420 || subtype_ == MEDIASUBTYPE_IYUV) return ConvertPlanar(dst, src, false);
  if (subtype_ == MEDIASUBTYPE_YV12) return ConvertPlanar(dst, src, true);
  if (IsPacked(subtype_)) return ConvertPacked(dst, src);
  return ConvertRgb(dst, src);
}

}  // namespace vortane
