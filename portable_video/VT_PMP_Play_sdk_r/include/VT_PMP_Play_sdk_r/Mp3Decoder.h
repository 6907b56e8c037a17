// The MPEG-1/2/2.5 Layer III audio decoder's flat entry points.
//
// The decoding state is process-wide: every handle drives the same stream, so
// one stream is decoded at a time and one thread at a time may call FindFrame
// and DecodeFrame. A handle only carries the format of the last frame header
// found. Calling order: Create, Init, then for every frame FindFrame followed
// by DecodeFrame on the same data, Free at the end. Init starts a new stream;
// it is the only way to clear the first-header lock and the bit reservoir.
#pragma once

#define MP3DEC_API extern "C" __attribute__((visibility("default")))

struct Mp3Decoder {
  int sample_rate;  // Hz, of the last frame header found
  int channels;     // 1 or 2
};

// A new handle with rate and channels 0; null when memory is short.
MP3DEC_API Mp3Decoder* Mp3DecoderCreate(void);
// Resets the stream: frame count 0, lock off, rate 44100, empty reservoir and
// filter histories. Returns 0 (-1 only when memory for the decoder is short).
MP3DEC_API int Mp3DecoderInit(Mp3Decoder* handle);
// Searches data for the next usable frame header. Returns the frame's length
// without its padding byte less the 4 header bytes, and the offset of the
// byte after the header in *offset; 4 when the stream's first header is not
// Layer III; -1 when none was found. A positive result updates the handle's
// rate and channels. A leading ID3v2 tag on the first frame is passed over.
MP3DEC_API int Mp3DecoderFindFrame(Mp3Decoder* handle, const unsigned char* data, int length, int* offset);
// Decodes the frame found last from data (starting at the offset FindFrame
// reported) with the remaining length into pcm: 16-bit samples, channels
// interleaved; 1152 samples per channel for MPEG-1, 576 otherwise. Returns
// the value FindFrame returned and the number of samples (per channel times
// channels) in *samples; 0 with no samples when length is 0 or less or the
// data does not hold the frame.
MP3DEC_API int Mp3DecoderDecodeFrame(Mp3Decoder* handle, const unsigned char* data, int length, short* pcm,
                                     int* samples);
// Frees the handle; nothing happens for null.
MP3DEC_API void Mp3DecoderFree(Mp3Decoder* handle);
