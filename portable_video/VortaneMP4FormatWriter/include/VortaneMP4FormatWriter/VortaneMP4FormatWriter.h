// The portable-video writer filter: a sink of the media pipeline (see
// <plat/media.h>) with the input pins "Video In" (RGB24, or one requested
// YUY2 or YV12 format) and "Audio In" (16-bit stereo PCM at one rate). It
// converts the pictures (size, rotation, frame rate, captions), encodes
// MPEG-4 Part 2 video and MP3 audio, and writes a portable-video file
// (".qvx") when both streams have ended, the graph stops, the source stalls
// or the disk runs short.
//
// Created in-process by its class id through the COM layer (module
// "VortaneMP4FormatWriter"); it answers IBaseFilter, IFileSinkFilter and
// IVortaneMP4FormatWriter.
//
// The owner window hears of every end, by posted message:
//   WM_STOPTRANSCODEING   wParam 0: the file is complete;
//                         wParam 1: the file is complete but cut short (the
//                           graph was stopped before the streams ended, the
//                           source stalled, or the disk ran short or full);
//                         otherwise wParam is the HRESULT (below 0) of the
//                           failure, and no file was left under the name.
//   WM_DISKFULLTRANSCODING  posted before the file is finished because the
//                         output's or the temporary folder's file system is
//                         short of space; wParam packs "%c:\" of the output
//                         name's first character into four bytes.
//
// Threads: the property interface, IFileSinkFilter and the state changes
// come from the controlling thread; samples come on the source's streaming
// threads. get_PropGetCurPos and get_PropGetPreveiwBmp may be called while
// the graph runs.
#pragma once
#include "plat/com.h"
#include "plat/media_types.h"

constexpr CLSID CLSID_VortaneMP4FormatWriter = {0x907A647E, 0x9A05, 0x4F4F, {0x95, 0x07, 0xA8, 0xBD, 0x8F, 0xAF, 0x5B, 0xD1}};
constexpr IID IID_IVortaneMP4FormatWriter = {0x0911FEF4, 0xF534, 0x4D5E, {0x81, 0xF9, 0xFB, 0x0A, 0x19, 0x92, 0x5F, 0x3F}};

constexpr UINT WM_STOPTRANSCODEING = 0x8003;
constexpr UINT WM_DISKFULLTRANSCODING = 0x8008;

// The property interface, in its slot order. Setters answer S_OK unless
// noted; every set-up value is given before the graph runs.
struct IVortaneMP4FormatWriter : IUnknown {
  // 0: the latest output picture scaled to the preview size as 24-bit pixels
  // (rows of width * 3 bytes, top row first) into rgb, which holds preview
  // width * height * 3 bytes; width and height receive the preview size,
  // flip 1 for a top-down source. E_POINTER for a null argument.
  virtual HRESULT get_PropGetPreveiwBmp(BYTE* rgb, int* width, int* height, int* flip) = 0;
  // 1: a non-zero end (100-ns units) replaces the end time; bState 1 says the
  // source was positioned at the start time (sample times begin at 0).
  virtual HRESULT put_PropSetEndTime(LONGLONG end, int bState) = 0;
  // 2: the start time (100-ns units); also sets the output rate to 15.
  virtual HRESULT put_PropSetStartTime(LONGLONG start) = 0;
  // 3: letterbox wide sources (default 1).
  virtual HRESULT put_PropSetWideScreen(int flag) = 0;
  // 4: the one sample rate "Audio In" accepts (32000, 44100 or 48000; default 44100).
  virtual HRESULT put_PropSetAudioSamplingFreq(int hz) = 0;
  // 5: stored, no effect.
  virtual HRESULT put_PropSetFilterFlag(int value) = 0;
  // 6: quantiser bounds q .. q + 2 (default 2).
  virtual HRESULT put_PropSetQValue(int q) = 0;
  // 7: 0, 90, 180, 270; -90, -180, -270 turn and mirror; -1 mirrors only.
  // Any other code produces no video frames.
  virtual HRESULT put_PropSetRotate(int code) = 0;
  // 8: the position in whole seconds; also the stall watchdog (a source
  // silent for more than 5 s ends the conversion).
  virtual HRESULT get_PropGetCurPos(int* seconds) = 0;
  // 9: stored, no effect.
  virtual HRESULT put_PropSetAudioOption(int value) = 0;
  // 10: the output picture size (default 176 x 144); E_INVALIDARG unless both
  // are even and between 16 and 4096.
  virtual HRESULT put_PropPutFrameSize(int width, int height) = 0;
  // 11: the source's frame rate (values at or below 1 ignored); informative.
  virtual HRESULT put_PropSetFrameRate(float fps) = 0;
  // 12: stored, no effect.
  virtual HRESULT put_PropSetCrop(int left, int top, int right, int bottom) = 0;
  // 13: the window that hears of the end.
  virtual HRESULT put_PropSetOwnerWindow(HWND window) = 0;
  // 14: output frames per second (default 15); E_INVALIDARG outside 1 .. 60.
  virtual HRESULT put_PropSetVideFrameNum(int fps) = 0;
  // 15: MP3 bit rate in kbit/s (default 128).
  virtual HRESULT put_PropSetAudioBitrate(int kbps) = 0;
  // 16: "YV12" or "YUY2" lets "Video In" accept that format besides RGB24;
  // "RV24" keeps small RGB24 inputs' own size as the preview size.
  virtual HRESULT put_PropSetVideoSubtype(DWORD* fourcc) = 0;
  // 17: captions: the folder holding the caption library, the movie whose
  // subtitles are drawn, the project file with the caption style, and the
  // picture size the captions are laid out for.
  virtual HRESULT put_PropSetCaptionInfo(const char* caption_folder, const char* caption_file,
                                         const char* project, int width, int height) = 0;

 protected:
  ~IVortaneMP4FormatWriter() = default;
};
