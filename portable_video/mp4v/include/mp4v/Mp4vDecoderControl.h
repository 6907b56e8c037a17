// The MPEG-4 Part 2 video decoder's flat entry point, as the portable-video
// reader calls it: one function, an option, a parameter record and a result.
//
// The decoder takes the rectangular, progressive I- and P-VOPs of the Simple
// profile (ISO/IEC 14496-2) with H.263 quantisation and turns them into
// pictures in one of seven pixel formats, with an optional deblocking filter.
// Streams outside that subset (B- and S-VOPs, quarter-sample, OBMC, video
// packets, data partitioning, scalability, interlace, matrix quantisation,
// shapes other than rectangular) are refused with a nonzero result.
//
// Threads: the process-wide entry point drives one decoder; its calls must
// not overlap (the reader serialises them). Each mp4v::Decoder (Mp4vDecoder.h)
// is independent.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Options of Mp4vDecoderControl. Every value not listed decodes.
enum {
  MP4VDEC_DECODE = 0,
  MP4VDEC_INIT = 0x8000,
  MP4VDEC_RELEASE = 0x10000,
  MP4VDEC_SET_POSTPROC = 0x20000,
  MP4VDEC_SET_OUTPUT = 0x40000,
  MP4VDEC_GET_SIZE = 0x80000,
};

// Results. 0 is success; SET_POSTPROC answers MP4VDEC_E_ARGUMENT (2) for a
// level outside 0-100.
enum {
  MP4VDEC_OK = 0,
  MP4VDEC_E_MEMORY = 1,       // INIT: the stores could not be allocated
  MP4VDEC_E_ARGUMENT = 2,     // a missing record, a bad size, level, length or stride
  MP4VDEC_E_STATE = 3,        // DECODE before INIT, or rendering with no output format chosen
  MP4VDEC_E_UNSUPPORTED = 4,  // the stream is outside the supported subset
  MP4VDEC_E_CORRUPT = 5,      // the data is damaged or cut short
  MP4VDEC_E_SIZE = 6,         // the VOL's picture size differs from INIT's
};

// Output formats (INIT with colour depth 0, and SET_OUTPUT).
//  1  planar YUV 4:2:0, top row first: luma rows of width bytes at a pitch of
//     stride bytes; Cb stride x height bytes in, Cr stride x height x 5 / 4
//     bytes in, each height / 2 rows of width / 2 bytes at a pitch of stride / 2.
//  2  32-bit blue, green, red, 0; rows of width x 4 bytes; bottom row first.
//  3  24-bit blue, green, red; rows of width x 3 bytes; bottom row first.
//  4  16-bit little-endian words, red in bits 14-10, green 9-5, blue 4-0;
//     rows of width x 2 bytes; bottom row first.
//  5  16-bit little-endian words, red in bits 15-11, green in 10-6, bit 5
//     zero, blue in 4-0; rows of width x 2 bytes; top row first. Red comes
//     from Cr with the coefficient 13123, blue from Cb with 16591, green as in
//     formats 2-4; 13-bit fixed point, truncated toward zero.
//  6  packed 4:2:2 Y0 Cb Y1 Cr; rows of width x 2 bytes, each followed by
//     stride - width bytes left untouched; top row first.
//  7  packed 4:2:2 Cb Y0 Cr Y1; rows as format 6.
// Colour depth at INIT: 32 gives format 2, 16 format 4, any other nonzero
// depth format 3, 0 the format field (1-7; other values keep the last choice).
enum {
  MP4VDEC_FORMAT_YUV420 = 1,
  MP4VDEC_FORMAT_BGRA32 = 2,
  MP4VDEC_FORMAT_BGR24 = 3,
  MP4VDEC_FORMAT_RGB555 = 4,
  MP4VDEC_FORMAT_RGB565X = 5,
  MP4VDEC_FORMAT_YUYV = 6,
  MP4VDEC_FORMAT_UYVY = 7,
};

// MP4VDEC_INIT (all four fields) and MP4VDEC_SET_OUTPUT (output_format only).
// Width and height must be even, at most 720 x 576 (45 x 36 macroblocks).
typedef struct Mp4vDecoderInit {
  int32_t width;
  int32_t height;
  int32_t colour_depth;
  int32_t output_format;
} Mp4vDecoderInit;

// MP4VDEC_DECODE; MP4VDEC_GET_SIZE reads only data and length.
typedef struct Mp4vDecoderFrame {
  uint8_t* output;      // the picture, laid out as the output format says
  const uint8_t* data;  // a VOL and/or one VOP
  int32_t length;       // bytes of data
  int32_t render;       // nonzero: write the decoded picture to output
  int32_t stride;       // formats 1, 6 and 7: see above; at least the width
} Mp4vDecoderFrame;

// MP4VDEC_SET_POSTPROC: 0 switches the deblocking filter off, 1-100 set its strength.
typedef struct Mp4vDecoderPostProc {
  int32_t level;
} Mp4vDecoderPostProc;

// MP4VDEC_GET_SIZE writes the VOL's picture size through the result argument.
typedef struct Mp4vDecoderSize {
  int32_t width;
  int32_t height;
} Mp4vDecoderSize;

// Drives the process-wide decoder. handle is ignored. params points to the
// option's record (none for RELEASE); result is used by GET_SIZE only.
// A DECODE that fails leaves the reference picture and the output untouched.
__attribute__((visibility("default"))) int32_t Mp4vDecoderControl(void* handle, int32_t option, void* params,
                                                                  void* result);

#ifdef __cplusplus
}
#endif
