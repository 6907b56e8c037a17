// The entry point of the MPEG-4 Part 2 video decoder as the reader calls it.
// The decoder keeps one process-wide state; the handle is ignored and calls
// must not overlap. Records hold 32-bit integers and pointers in this order.
#pragma once
#include <cstdint>

enum Mp4vDecoderOption : int32_t {
  MP4VDEC_DECODE = 0,             // Mp4vDecoderFrame: decode a VOL and/or a VOP
  MP4VDEC_INIT = 0x8000,          // Mp4vDecoderInit: size, colour depth, output format
  MP4VDEC_RELEASE = 0x10000,      // no parameters
  MP4VDEC_SET_POSTPROC = 0x20000,  // Mp4vDecoderPostProc
  MP4VDEC_SET_OUTPUT = 0x40000,   // Mp4vDecoderInit (output format only)
  MP4VDEC_GET_SIZE = 0x80000,     // Mp4vDecoderFrame (data, length); width and height to result
};

struct Mp4vDecoderInit {
  int32_t width;
  int32_t height;
  int32_t colour_depth;
  int32_t output_format;
};

struct Mp4vDecoderFrame {
  uint8_t* output;
  const uint8_t* data;
  int32_t length;
  int32_t render;
  int32_t stride;
};

struct Mp4vDecoderPostProc {
  int32_t level;  // 0 to 100
};

// Returns 0 on success; a nonzero value when the stream is outside what the
// decoder supports or memory is short.
extern "C" int32_t Mp4vDecoderControl(void* handle, int32_t option, void* parameters, void* result);
