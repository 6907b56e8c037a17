// The flat exports: one process-wide reader.
#include <atomic>
#include <new>

#include "VT_PMP_Play_sdk_r/CVorPMPPlayer.h"
#include "VT_PMP_Play_sdk_r/VT_PMP_Play_sdk_r.h"

namespace {
// Init and Destroy come alone; the other exports only read the pointer.
std::atomic<CVorPMPPlayer*> g_reader{nullptr};

void DestroyReader() {
  CVorPMPPlayer* r = g_reader.exchange(nullptr);
  if (r) {
    r->VT_PMP_Play_Destroy();
    delete r;
  }
}
}  // namespace

VT_PMP_API int fnVT_PMP_Play_Init(const char* path) {
  // A reader left from an earlier Init goes first.
  DestroyReader();
  auto* r = new (std::nothrow) CVorPMPPlayer();
  if (!r) return -1;
  g_reader.store(r);
  return r->VT_PMP_Play_Init(path);
}

VT_PMP_API int fnVT_PMP_Play_GetHeader(_MP4FileHeader* header) {
  CVorPMPPlayer* r = g_reader.load();
  return r ? r->VT_PMP_Play_GetHeader(header) : -1;
}

VT_PMP_API int fnVT_PMP_Play_GetVideo(unsigned char* rgb, int frame) {
  CVorPMPPlayer* r = g_reader.load();
  return r ? r->VT_PMP_Play_GetVideo(rgb, frame) : -1;
}

VT_PMP_API int fnVT_PMP_Play_GetAudio(unsigned char* pcm, int frame) {
  CVorPMPPlayer* r = g_reader.load();
  return r ? r->VT_PMP_Play_GetAudio(pcm, frame) : -1;
}

VT_PMP_API int fnVT_PMP_Play_FindAudioIndex(int video_frame) {
  CVorPMPPlayer* r = g_reader.load();
  return r ? r->VT_PMP_Play_FindAudioIndex(video_frame) : -1;
}

VT_PMP_API int fnVT_PMP_Play_Destroy(void) {
  DestroyReader();
  return 0;
}
