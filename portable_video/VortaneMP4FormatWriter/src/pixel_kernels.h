// The pixel kernels under the frame converter: a separable cubic resampler
// for packed YUY2 and 24-bit RGB pictures, YUY2 to I420, RGB to I420, the
// processor check that picks these kernels over the converter's portable
// paths, and an aligned allocator for the resampler's tables.
//
// Picture layouts: RGB24 is blue, green, red per pixel, rows as given by a
// stride (a DIB row is width * 3 rounded up to 4 bytes); YUY2 is Y0 U Y1 V per
// pixel pair; I420 is a Y plane of width * height bytes, then U and V planes
// of (width / 2) * (height / 2) bytes, top-down, rows without padding.
//
// All functions are pure or work on one object; a Resampler is used by one
// thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "plat/types.h"

namespace vortane {

// Aligned allocation: the alignment is rounded up to a power of two of at
// least 4; the block is over-allocated by that much and the allocation's own
// address is kept just before the returned one. Null when memory runs out.
void* AlignedAlloc(size_t size, size_t alignment);
void AlignedFree(void* block);

// True when the processor offers the instructions the fast kernels were
// written for (MMX on x86); false elsewhere.
bool ProcessorHasFastKernels();

// Resampling weights from src samples to dst samples: for every output
// position the first source sample and `taps` weights in 14-bit fixed point
// that add up to exactly 16384. The filter is cubic convolution (a = -0.75)
// with support 2, widened by src / dst when shrinking.
struct WeightTable {
  int src = 0, dst = 0, taps = 0;
  std::vector<int> first;       // dst entries
  std::vector<int16_t> weights; // dst * taps entries
  // The same weights with taps rounded up to a multiple of 8 (zeros added),
  // for kernels that take 8 at a time; they read up to 7 samples past the
  // last tap, so their input carries that much slack.
  int padded_taps = 0;
  std::vector<int16_t> padded;
};
WeightTable MakeWeights(int src, int dst);

// The row loops in one instruction set. Every set gives the same bytes.
struct RowKernels {
  const char* name;
  void (*filter)(const WeightTable& t, const int16_t* in, int32_t* out);
  void (*deinterleave3)(const BYTE* p, int n, int16_t* a, int16_t* b, int16_t* c);
  void (*interleave3_rgb)(const int32_t* a, const int32_t* b, const int32_t* c, int n, BYTE* out);
  void (*unpack_yuy2)(const BYTE* p, int width, int16_t* y, int16_t* u, int16_t* v);
  void (*pack_yuy2)(const int32_t* y, const int32_t* u, const int32_t* v, int width, BYTE* out);
  void (*vertical)(const BYTE* rows, size_t stride, const int16_t* w, int taps, int n, int32_t* acc, BYTE* out);
  void (*rgb_row3)(const BYTE* p, int n, BYTE* y, int16_t* u, int16_t* v);
  void (*rgb_row4)(const BYTE* p, int n, BYTE* y, int16_t* u, int16_t* v);
  void (*chroma)(const int16_t* a, const int16_t* b, int half, BYTE* out);
  void (*yuv_row)(const BYTE* y, const BYTE* u, const BYTE* v, int width, int32_t* cb, int32_t* cr, BYTE* out);
};
// Plain C++ for every processor.
const RowKernels& PortableRowKernels();
// AVX2 (x86-64 processors that have it); null elsewhere.
const RowKernels* Avx2RowKernels();
// The fastest set the processor runs.
const RowKernels& BestRowKernels();

class Resampler {
 public:
  enum class Format { Yuy2, Rgb24 };
  Resampler() = default;
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Sets the sizes (all at least 1); tables exist only along a dimension
  // whose size changes.
  void SetUp(Format format, int src_width, int src_height, int dst_width, int dst_height);
  void Release();
  void SetKernels(const RowKernels& k) { k_ = &k; }
  bool horizontal() const { return !h_luma_.first.empty(); }
  bool vertical() const { return !v_.first.empty(); }

  // Scales a YUY2 picture (rows of src_width * 2 bytes). Answers the picture
  // holding the result: src itself when no pass ran, else a buffer of the
  // resampler with rows of dst_width * 2 bytes. The source is never written.
  const BYTE* ScaleYuy2(const BYTE* src);
  // Scales an RGB24 picture whose rows are src_stride bytes apart. Answers the
  // result and its stride (src and src_stride when no pass ran; otherwise
  // dst_width * 3). The source is never written.
  const BYTE* ScaleRgb24(const BYTE* src, int src_stride, int* out_stride);

 private:
  void HorizontalYuy2(const BYTE* src, BYTE* dst);
  void HorizontalRgb(const BYTE* src, int src_stride, BYTE* dst);
  // Rows of `row_bytes` bytes, src rows `src_stride` apart, dst rows packed.
  void Vertical(const BYTE* src, int src_stride, int row_bytes, BYTE* dst);

  const RowKernels* k_ = &BestRowKernels();
  Format format_ = Format::Rgb24;
  int sw_ = 0, sh_ = 0, dw_ = 0, dh_ = 0;
  WeightTable h_luma_, h_chroma_, v_;
  std::vector<BYTE> work_, result_;
  std::vector<int16_t> unpacked_;  // three planes of the source width, with slack
  std::vector<int32_t> acc_;       // three rows of the destination width
};

// YUY2 (rows of width * 2 bytes) to I420: luma copied, the chroma of every
// even row used for that row and the next. Answers width * height * 3 / 2.
int Yuy2ToI420(BYTE* dst, const BYTE* src, int width, int height);

// Bottom-up RGB (the first source row is the picture's last) to I420 with
// Y = 0.299 R + 0.587 G + 0.114 B, U = (B >> 1) - 0.1684 R - 0.3316 G + 128,
// V = (R >> 1) - 0.4187 G - 0.0813 B + 128 in single precision, each limited
// to 0..255 and truncated, the chroma of each 2 x 2 block the sum of its four
// values shifted right by 2. bits_per_pixel is 24 or 32; rows are src_stride
// bytes apart. Answers 0, 1 when width or height is odd (nothing written).
int RgbToI420(const BYTE* src, int src_stride, BYTE* dst, int width, int height, int bits_per_pixel,
              const RowKernels& k = BestRowKernels());

}  // namespace vortane
