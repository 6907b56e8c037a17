// The portable-video reader: opens one portable-video file at a time and hands
// out its header record, decoded video frames as bottom-up 24-bit BGR pictures
// and decoded audio frames as 16-bit PCM.
//
// The exports work on one process-wide reader. Order: Init, then GetHeader,
// then any number of GetVideo, GetAudio and FindAudioIndex calls, then
// Destroy. One GetVideo (video thread, or the window thread while the video
// thread is paused) may run alongside one GetAudio (sound thread); Init and
// Destroy come alone. A GetVideo or GetAudio failure closes the reader once
// the other stream's call in progress has left: later reads answer -1 and
// Destroy still removes the reader.
//
// Files: kind 1, word-swapped with the header record first; kind 2, plain
// MP4 ("mdat" first, then "ftyp" and "moov"); kind 3, MP4 ending in the
// 88-byte header record.
#pragma once
#include <cstdint>

#define VT_PMP_API extern "C" __attribute__((visibility("default")))

// The 88-byte header record at the end of a portable-video file: 22
// little-endian 32-bit words. Stored in files: the layout may not change.
struct _MP4FileHeader {
  uint32_t magic;               //  0 "VOR "
  uint32_t version;             //  4 3: audio frames stored as byte-reversed words
  uint32_t video_coding;        //  8 "MP4V"
  uint32_t width;               // 12 pixels
  uint32_t height;              // 16 pixels
  uint32_t frame_rate;          // 20 frames per second
  uint32_t video_frames;        // 24 entries of the video index
  uint32_t reserved0;           // 28
  uint32_t video_bytes;         // 32
  uint32_t vol_length;          // 36 video object layer header, bytes
  uint32_t vol_offset;          // 40 its file offset
  uint32_t video_index_half;    // 44
  uint32_t video_index_offset;  // 48
  uint32_t audio_coding;        // 52 "MP3 "
  uint32_t bits_per_sample;     // 56
  uint32_t sample_rate;         // 60
  uint32_t channels;            // 64
  uint32_t audio_frames;        // 68 entries of the audio index
  uint32_t reserved1;           // 72
  uint32_t audio_bytes;         // 76
  uint32_t audio_index_half;    // 80
  uint32_t audio_index_offset;  // 84
};
static_assert(sizeof(_MP4FileHeader) == 88);

// Opens the file (path in UTF-8, at most 259 bytes). Destroys a reader left
// from an earlier Init first. 0 when open; -1 when the file is missing,
// unreadable or not a readable portable-video file.
VT_PMP_API int fnVT_PMP_Play_Init(const char* path);
// Copies the header record. For a plain MP4 file (kind 2) the record is
// filled from the file's boxes. 0; -1 without a reader.
VT_PMP_API int fnVT_PMP_Play_GetHeader(_MP4FileHeader* header);
// Decodes video frame `frame` (from 0) into rgb (width x height x 3 bytes,
// bottom row first, blue, green, red). 0 when handed to the decoder; -1 when
// the frame cannot be read or is not a valid frame (the reader then closes,
// except for a frame number outside a plain MP4 file's table); 0x80004005
// while the decoder is not configured. The first call feeds the decoder the
// file's 24 VOL bytes first.
VT_PMP_API int fnVT_PMP_Play_GetVideo(unsigned char* rgb, int frame);
// Decodes audio frame `frame` (from 0) into pcm (at least 4608 bytes; 16-bit
// samples, channels interleaved). Positive when decoded; 0 or less when not
// (a frame that cannot be read closes the reader; a frame without an MP3
// header does not).
VT_PMP_API int fnVT_PMP_Play_GetAudio(unsigned char* pcm, int frame);
// The audio frame to continue with after showing video frame `video_frame`;
// -1 when there is none.
VT_PMP_API int fnVT_PMP_Play_FindAudioIndex(int video_frame);
// Closes the file and removes the reader. 0, also without a reader.
VT_PMP_API int fnVT_PMP_Play_Destroy(void);
