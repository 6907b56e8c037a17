// The frame converter: turns one picture of the video input (I420, IYUV,
// YV12, YUY2, YVYU, UYVY or 24-bit RGB) into an I420 picture of the output
// size, with a bilinear scaler of its own, an optional letterbox for sources
// clearly wider than the output's shape, and the resampling kernels of
// pixel_kernels.h as the fast path for shrinking YUY2 and RGB pictures.
//
// RGB input is a bottom-up DIB (rows of width * 3 rounded up to 4 bytes).
// The converter never writes into its source and never reads outside it.
// One thread at a time (the filter's receive lock).
#pragma once
#include <vector>
#include "pixel_kernels.h"
#include "plat/media_types.h"
#include "plat/result.h"

namespace vortane {

class VideoFrameConverter {
 public:
  VideoFrameConverter() = default;
  VideoFrameConverter(const VideoFrameConverter&) = delete;
  VideoFrameConverter& operator=(const VideoFrameConverter&) = delete;

  void SetInputSubtype(const GUID& subtype) { subtype_ = subtype; }
  // A negative height (a top-down RGB picture) counts as its absolute value.
  void SetSourceSize(int width, int height);
  void SetOutputSize(int width, int height);
  void SetWideScreen(bool on) { wide_ = on; }
  // Off: the portable paths run even where the fast kernels could (tests).
  void SetFastPathAllowed(bool allowed) { fast_allowed_ = allowed; }

  // Works out the letterbox and the path and allocates every buffer. Refuses
  // sizes below 16, odd output sizes and odd source sizes of YUV input.
  plat::Status SetUp();
  bool ready() const { return ready_; }

  // Converts src (a whole picture of the input subtype at the source size)
  // into dst (output width * height * 3 / 2 bytes). Answers the bytes
  // produced, or 0 when nothing was (not set up, an unknown subtype).
  int Convert(BYTE* dst, const BYTE* src);

  int source_width() const { return sw_; }
  int source_height() const { return sh_; }
  int output_width() const { return ow_; }
  int output_height() const { return oh_; }
  bool letterbox() const { return letterbox_; }
  int picture_height() const { return hp_; }  // letterboxed picture height
  bool fast_path() const { return fast_; }
  float scale_percent() const { return scale_percent_; }

 private:
  struct Steps {
    std::vector<int> a, b, g;  // source index, next index, weight 0..16, per output sample
  };
  struct PlaneScaler {
    int sw = 0, sh = 0, dw = 0, dh = 0;
    Steps rows, cols;
  };
  // The planar scale from (sw, sh) to (dw, dh), the steps taken from the
  // full picture sizes.
  void PrepareScale(int sw, int sh, int dw, int dh);
  void ScalePlane(const PlaneScaler& p, const BYTE* src, BYTE* dst);
  // An I420 picture of the source size into dst at the scale's target size.
  void Scale420(const BYTE* src, BYTE* dst);
  // dst = the output picture, with the picture of the output width and the
  // letterbox height centred in black.
  void PlaceLetterbox(BYTE* dst, const BYTE* picture);
  int ConvertPlanar(BYTE* dst, const BYTE* src, bool swap_chroma);
  int ConvertPacked(BYTE* dst, const BYTE* src);
  int ConvertRgb(BYTE* dst, const BYTE* src);
  // The 4:2:0 picture of the source or the letterboxed one into dst.
  int Finish420(BYTE* dst, const BYTE* src420, bool allow_letterbox);

  GUID subtype_ = MEDIASUBTYPE_I420;
  int sw_ = 320, sh_ = 240, ow_ = 176, oh_ = 144;
  bool wide_ = false;
  bool fast_allowed_ = true;
  bool ready_ = false;
  float scale_percent_ = 0;
  bool letterbox_ = false;
  int hp_ = 0;
  bool fast_ = false;
  PlaneScaler luma_, chroma_;
  Resampler resampler_;
  std::vector<BYTE> scratch_;   // a 4:2:0 picture of the source size
  std::vector<BYTE> scaled_;    // the picture of the output width and letterbox height
  std::vector<BYTE> rgb_;       // the nearest-neighbour RGB picture
  std::vector<int> columns_;    // its source byte offset of every column
  std::vector<int32_t> column_; // the vertical pass of one plane
};

}  // namespace vortane
