// What the video and portable-video items need of the main program: the
// conversion control's module handles, which the main window holds.
//
// The main window answers the question "which binding do you hold?" (its
// message 5442, WM_QMZ_GET_VIDEO_CONVERTER). The media library asks it
// through a hook that the main program installs once, at start-up, with
// QMZ_SetVideoConverterQuery. Until a hook is installed, or while the hook
// answers null, video items read no stream properties and their Read answers 0.
//
// The hook is called from whatever thread reads a video item and its answer
// is used at once; a hook that forwards to the window thread must not be
// called from that thread while it waits for a worker. The binding object
// and the module handles stay owned by the main program: the media library
// never frees them.
#pragma once
#include <cstdint>

#include "QMZ_Media/QMZ_Media.h"

namespace QMZ::Media {

constexpr unsigned WM_QMZ_GET_VIDEO_CONVERTER = 5442;

struct QMZ_VideoConverterBinding {
  void* hFilmshiftDll = nullptr;  // module handle of FilmshiftDll; null when loading failed
  void* hKW_AVI = nullptr;        // module handle of KW_AVI; null when loading failed
};

// Answers the main window's binding, or null while it has none.
using QMZ_VideoConverterQuery = QMZ_VideoConverterBinding* (*)();

// Installs (or, with null, removes) the main-window query. Thread-safe.
QMZ_MEDIA_API void QMZ_SetVideoConverterQuery(QMZ_VideoConverterQuery query);

// The conversion control's file-information record, as GetMotionPictureFileInfo
// fills it (the control includes this header for its own definition).
struct MotionPictureFileInfo {
  char szVideoCodec[100];
  int nMicroSecPerFrame;
  int nDuration;  // seconds
  int nVideoBitRate;
  std::uint16_t wWidth;
  std::uint16_t wHeight;
  char szAudioCodec[100];
  int nAudioBitRate;
  int nSampleRate;
};

// The conversion control's exports (C linkage), as the media library binds them.
extern "C" {
using PFN_GetMotionPictureFileInfo = int (*)(char* path, MotionPictureFileInfo* info);
// Copies the model mark text, zero-terminated, into model.
using PFN_GetMarkModelTypeMotionPictureFile = int (*)(const char* path, char* model);
using PFN_InitializeFilmshiftDll = int (*)(void* owner);
using PFN_ConvertFile = int (*)(char* source, char* target, char* model, const char* extra);
using PFN_GetTranscodingPos = std::int64_t (*)();
using PFN_StopTranscoding = int (*)();
using PFN_SetMarkModelTypeMotionPictureFile = int (*)();
using PFN_kw_Check_AVICodec = int (*)();
}

}  // namespace QMZ::Media
