/*
 * Scales packed YUY2 and RGB24 pictures with precomputed fixed-point weights, and turns YUY2 or
 * bottom-up RGB into planar I420. SetUp builds a weight table for each dimension that changes; the
 * scale calls then run the horizontal pass into work_ and the vertical pass into result_, skipping
 * a pass whose table is empty. The resampler and the RGB converter do their row arithmetic through
 * a RowKernels table, by default the one picked for the processor. SetUp has to come before
 * scaling, and a returned buffer keeps its picture only until the next scale or SetUp.
 */
#include "pixel_kernels.h"
#include "pixel_rows.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vortane {

namespace {

// Cubic convolution with a = -0.75, support 2.
double Cubic(double x) {
  x = std::fabs(x);
  // The two pieces meet at zero: at x = 1 this one gives 1.25 - 2.25 + 1 = 0, and the outer one
  // reaches 0 again at x = 2, so weights fade out without a jump.
  if (x < 1) return 1.25 * x * x * x - 2.25 * x * x + 1;
  if (x < 2) return -0.75 * x * x * x + 3.75 * x * x - 6 * x + 3;
  return 0;
}

// Slack behind each unpacked row for kernels that read 8 taps at a time.
constexpr size_t kSlack = 16;

// The entries are positional and must follow the field order of RowKernels. The two RgbRow entries
// have the same signature, so swapping them would still compile.
const RowKernels kPortable = {
    "portable",
    rows::FilterScalar,
    rows::Deinterleave3,
    rows::Interleave3Rgb,
    rows::UnpackYuy2,
    rows::PackYuy2,
    rows::VerticalRow,
    rows::RgbRow<3>,
    rows::RgbRow<4>,
    rows::ChromaRow,
    rows::YuvRow,
};

}  // namespace

void* AlignedAlloc(size_t size, size_t alignment) {
  // Rounds up to a power of two, as the mask below needs: 20 becomes 32.
  size_t a = 4;
  while (a < alignment) a <<= 1;
  // The extra a + sizeof(void*) bytes cover the worst rounding plus the saved address. With 8-byte
  // pointers, alignment 16 and raw at 0x1000, base is 0x1008, the block starts at 0x1010 and raw
  // is stored at 0x1008.
  void* raw = std::malloc(size + a + sizeof(void*));
  if (!raw) return nullptr;
  uintptr_t base = reinterpret_cast<uintptr_t>(raw) + sizeof(void*);
  uintptr_t aligned = (base + a - 1) & ~static_cast<uintptr_t>(a - 1);
  // Copied with memcpy because an alignment of 4 can leave this slot misaligned for an 8-byte
  // pointer.
  std::memcpy(reinterpret_cast<void*>(aligned - sizeof(void*)), &raw, sizeof(void*));
  return reinterpret_cast<void*>(aligned);
}

// Takes only blocks from AlignedAlloc, since it reads the malloc address stored just before the
// block; null is ignored.
void AlignedFree(void* block) {
  if (!block) return;
  void* raw = nullptr;
  std::memcpy(&raw, static_cast<BYTE*>(block) - sizeof(void*), sizeof(void*));
  std::free(raw);
}

// Independent of BestRowKernels, which tests for AVX2 by itself.
bool ProcessorHasFastKernels() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("mmx");
#else
  return false;
#endif
}

WeightTable MakeWeights(int src, int dst) {
  WeightTable t;
  t.src = src;
  t.dst = dst;
  if (src <= 0 || dst <= 0) return t;
  const double support = 2.0;
  // Below 1 only when shrinking; it stretches the filter over more source samples. For 16 to 8, g
  // is 0.5 and taps is 8.
  const double g = std::min(static_cast<double>(dst) / src, 1.0);
  t.taps = static_cast<int>(std::ceil(2 * support / g));
  // A picture narrower than the filter: the taps cannot outnumber the samples.
  t.taps = std::min(t.taps, src);
  t.first.resize(static_cast<size_t>(dst));
  t.weights.resize(static_cast<size_t>(dst) * static_cast<size_t>(t.taps));
  std::vector<double> raw(static_cast<size_t>(t.taps));
  for (int i = 0; i < dst; ++i) {
    // Centre of output sample i in source coordinates, equal to (i + 0.5) * src / dst - 0.5. For
    // 16 to 8 and i = 4 this is 8.5, so last is 12 and first is 5.
    const double c = static_cast<double>(src - dst) / (2.0 * dst) + static_cast<double>(i) * src / dst;
    const int last = std::min(src - 1, static_cast<int>(std::trunc(c + support / g)));
    // At the edges the window shifts inward instead of shrinking, so first + taps never exceeds
    // src and no tap reads outside the source.
    const int first = std::max(0, last - t.taps + 1);
    double sum = 0;
    for (int k = 0; k < t.taps; ++k) {
      raw[static_cast<size_t>(k)] = Cubic(g * (first + k - c));
      sum += raw[static_cast<size_t>(k)];
    }
    t.first[static_cast<size_t>(i)] = first;
    double running = 0;
    for (int k = 0; k < t.taps; ++k) {
      const double before = running / sum;
      running += raw[static_cast<size_t>(k)];
      const double after = running / sum;
      // Each weight is the difference of two rounded running sums, so rounding errors cancel and
      // the total is exactly 16384. For 8 to 12 and i = 4 the centre is 2.5, the rounded sums are
      // -1535, 8192, 17920 and 16384, and the weights are -1535, 9727, 9728 and -1536.
      const int w = static_cast<int>(std::trunc(16384 * after + 0.5)) - static_cast<int>(std::trunc(16384 * before + 0.5));
      t.weights[static_cast<size_t>(i) * static_cast<size_t>(t.taps) + static_cast<size_t>(k)] = static_cast<int16_t>(w);
    }
  }
  t.padded_taps = (t.taps + 7) / 8 * 8;
  t.padded.assign(static_cast<size_t>(dst) * static_cast<size_t>(t.padded_taps), 0);
  for (int i = 0; i < dst; ++i)
    for (int k = 0; k < t.taps; ++k)
      t.padded[static_cast<size_t>(i * t.padded_taps + k)] = t.weights[static_cast<size_t>(i * t.taps + k)];
  return t;
}

const RowKernels& PortableRowKernels() { return kPortable; }

const RowKernels& BestRowKernels() {
  // Chosen on the first call and kept for the life of the process.
  static const RowKernels* best = Avx2RowKernels() ? Avx2RowKernels() : &kPortable;
  return *best;
}

void Resampler::SetUp(Format format, int src_width, int src_height, int dst_width, int dst_height) {
  // Clears old tables first; otherwise a dimension that no longer changes would still be
  // resampled.
  Release();
  format_ = format;
  sw_ = src_width;
  sh_ = src_height;
  dw_ = dst_width;
  dh_ = dst_height;
  if (sw_ != dw_) {
    h_luma_ = MakeWeights(sw_, dw_);
    // YUY2 has one U and one V per pixel pair, so chroma needs its own table at half width.
    if (format_ == Format::Yuy2) h_chroma_ = MakeWeights(sw_ / 2, dw_ / 2);
  }
  if (sh_ != dh_) v_ = MakeWeights(sh_, dh_);
  const int bpp = format_ == Format::Yuy2 ? 2 : 3;
  // The horizontal pass runs first, so its output has the new width but still the source height.
  work_.assign(static_cast<size_t>(dw_) * static_cast<size_t>(sh_) * bpp, 0);
  result_.assign(static_cast<size_t>(dw_) * static_cast<size_t>(dh_) * bpp, 0);
  unpacked_.assign(3 * (static_cast<size_t>(sw_) + kSlack), 0);
  // Shared by both passes: three filtered rows for the horizontal one, or up to dw_ * 3 byte
  // columns for the vertical one.
  acc_.assign(3 * (static_cast<size_t>(std::max(dw_, sw_)) * 3 + kSlack), 0);
}

// Empty tables make horizontal() and vertical() false, so scaling then returns the source. The
// pixel buffers stay allocated.
void Resampler::Release() {
  h_luma_ = WeightTable{};
  h_chroma_ = WeightTable{};
  v_ = WeightTable{};
}

const BYTE* Resampler::ScaleYuy2(const BYTE* src) {
  const BYTE* cur = src;
  int stride = sw_ * 2;
  if (horizontal()) {
    HorizontalYuy2(src, work_.data());
    cur = work_.data();
    stride = dw_ * 2;
  }
  if (vertical()) {
    Vertical(cur, stride, dw_ * 2, result_.data());
    cur = result_.data();
  }
  return cur;
}

const BYTE* Resampler::ScaleRgb24(const BYTE* src, int src_stride, int* out_stride) {
  const BYTE* cur = src;
  int stride = src_stride;
  if (horizontal()) {
    HorizontalRgb(src, src_stride, work_.data());
    cur = work_.data();
    // Rows written by a pass are packed, without DIB padding: a width of 5 gives a stride of 15,
    // not 16.
    stride = dw_ * 3;
  }
  if (vertical()) {
    Vertical(cur, stride, dw_ * 3, result_.data());
    cur = result_.data();
    stride = dw_ * 3;
  }
  *out_stride = stride;
  return cur;
}

void Resampler::HorizontalYuy2(const BYTE* src, BYTE* dst) {
  const size_t plane = static_cast<size_t>(sw_) + kSlack;
  int16_t* y = unpacked_.data();
  int16_t* u = y + plane;
  int16_t* v = u + plane;
  int32_t* ys = acc_.data();
  int32_t* us = ys + dw_ + kSlack;
  int32_t* vs = us + dw_ + kSlack;
  for (int row = 0; row < sh_; ++row) {
    k_->unpack_yuy2(src + static_cast<size_t>(row) * static_cast<size_t>(sw_) * 2, sw_, y, u, v);
    // The filtered sums still carry the 14-bit weight scale; they are turned into bytes only when
    // the row is packed.
    k_->filter(h_luma_, y, ys);
    k_->filter(h_chroma_, u, us);
    k_->filter(h_chroma_, v, vs);
    k_->pack_yuy2(ys, us, vs, dw_, dst + static_cast<size_t>(row) * static_cast<size_t>(dw_) * 2);
  }
}

void Resampler::HorizontalRgb(const BYTE* src, int src_stride, BYTE* dst) {
  const size_t plane = static_cast<size_t>(sw_) + kSlack;
  int16_t* b = unpacked_.data();
  int16_t* g = b + plane;
  int16_t* r = g + plane;
  int32_t* bs = acc_.data();
  int32_t* gs = bs + dw_ + kSlack;
  int32_t* rs = gs + dw_ + kSlack;
  for (int row = 0; row < sh_; ++row) {
    k_->deinterleave3(src + static_cast<size_t>(row) * static_cast<size_t>(src_stride), sw_, b, g, r);
    k_->filter(h_luma_, b, bs);
    k_->filter(h_luma_, g, gs);
    k_->filter(h_luma_, r, rs);
    k_->interleave3_rgb(bs, gs, rs, dw_, dst + static_cast<size_t>(row) * static_cast<size_t>(dw_) * 3);
  }
}

void Resampler::Vertical(const BYTE* src, int src_stride, int row_bytes, BYTE* dst) {
  const int16_t* w = v_.weights.data();
  // Every byte of a row is written, the tail past the last group of 4 too.
  for (int j = 0; j < dh_; ++j, w += v_.taps) {
    // The weights advance by taps per output row, in step with first, which names the topmost
    // source row that the kernel blends.
    const BYTE* rows = src + static_cast<size_t>(v_.first[static_cast<size_t>(j)]) * static_cast<size_t>(src_stride);
    k_->vertical(rows, static_cast<size_t>(src_stride), w, v_.taps, row_bytes, acc_.data(),
                 dst + static_cast<size_t>(j) * static_cast<size_t>(row_bytes));
  }
}

int Yuy2ToI420(BYTE* dst, const BYTE* src, int width, int height) {
  BYTE* y = dst;
  BYTE* u = dst + width * height;
  BYTE* v = u + (width / 2) * (height / 2);
  for (int row = 0; row < height; ++row) {
    const BYTE* in = src + static_cast<size_t>(row) * static_cast<size_t>(width) * 2;
    BYTE* yo = y + static_cast<size_t>(row) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x) yo[x] = in[2 * x];
    // Chroma comes from even rows only. The second test matters for odd heights: with height 5,
    // row 4 would be a third chroma row, but the planes hold two.
    if ((row & 1) == 0 && row / 2 < height / 2) {
      BYTE* uo = u + static_cast<size_t>(row / 2) * static_cast<size_t>(width / 2);
      BYTE* vo = v + static_cast<size_t>(row / 2) * static_cast<size_t>(width / 2);
      for (int x = 0; x < width / 2; ++x) {
        uo[x] = in[4 * x + 1];
        vo[x] = in[4 * x + 3];
      }
    }
  }
  return width * height * 3 / 2;
}

int RgbToI420(const BYTE* src, int src_stride, BYTE* dst, int width, int height, int bits_per_pixel,
              const RowKernels& k) {
  if ((width & 1) || (height & 1)) return 1;
  BYTE* yp = dst;
  BYTE* up = dst + width * height;
  BYTE* vp = up + (width / 2) * (height / 2);
  // Two rows each of full-width U and V, kept until both rows of a pair are done so that chroma
  // can combine 2 x 2 blocks.
  std::vector<int16_t> chroma(4 * static_cast<size_t>(width));
  int16_t* u[2] = {chroma.data(), chroma.data() + width};
  int16_t* v[2] = {chroma.data() + 2 * width, chroma.data() + 3 * width};
  for (int pair = 0; pair < height / 2; ++pair) {
    for (int r = 0; r < 2; ++r) {
      // Output row 2 * pair + r comes from the rows counted from the end of
      // the bottom-up source.
      const BYTE* in = src + static_cast<size_t>(height - 1 - 2 * pair - r) * static_cast<size_t>(src_stride);
      BYTE* y = yp + static_cast<size_t>(2 * pair + r) * static_cast<size_t>(width);
      // Any depth other than 32 is read as 3 bytes per pixel.
      if (bits_per_pixel == 32) k.rgb_row4(in, width, y, u[r], v[r]);
      else k.rgb_row3(in, width, y, u[r], v[r]);
    }
    k.chroma(u[0], u[1], width / 2, up + static_cast<size_t>(pair) * static_cast<size_t>(width / 2));
    k.chroma(v[0], v[1], width / 2, vp + static_cast<size_t>(pair) * static_cast<size_t>(width / 2));
  }
  return 0;
}

}  // namespace vortane
