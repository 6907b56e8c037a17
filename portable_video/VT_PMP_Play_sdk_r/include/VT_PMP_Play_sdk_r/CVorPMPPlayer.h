// The portable-video reader behind the flat exports of VT_PMP_Play_sdk_r.h.
//
// Threads: Init and Destroy run alone. Afterwards one GetVideo (video thread,
// or the window thread while the video thread is paused) may run alongside
// one GetAudio (sound thread), and FindAudioIndex and GetHeader alongside
// either. Every positioned read of the file happens under io_mutex_; a
// failure on one stream closes the reader once every other call in progress
// has left (state_mutex_ guards the count of calls and the open flag).
#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "VT_PMP_Play_sdk_r/VT_PMP_Play_sdk_r.h"

struct Mp3Decoder;
namespace pvread {
struct Mp4Walk;
}

class __attribute__((visibility("default"))) CVorPMPPlayer {
 public:
  // File kinds.
  enum { kWordSwapped = 1, kPlainMp4 = 2, kMarkedMp4 = 3 };

  CVorPMPPlayer();
  // Closes what VT_PMP_Play_Destroy has not.
  ~CVorPMPPlayer();
  CVorPMPPlayer(const CVorPMPPlayer&) = delete;
  CVorPMPPlayer& operator=(const CVorPMPPlayer&) = delete;

  // The operations of the flat exports (same results).
  int VT_PMP_Play_Init(const char* path);
  int VT_PMP_Play_Destroy();
  int VT_PMP_Play_GetHeader(_MP4FileHeader* header);
  int VT_PMP_Play_GetVideo(unsigned char* rgb, int frame);
  int VT_PMP_Play_GetAudio(unsigned char* pcm, int frame);
  int VT_PMP_Play_FindAudioIndex(int video_frame);
  // Copies the file's video object layer header into vol (24 bytes): 0, or
  // -1 when the file names none or it cannot be read.
  int VT_PMP_Play_GetVOL(unsigned char* vol);

  int kind() const { return kind_; }

 protected:
  // 0 when both handles are open and the file readable; -1 otherwise.
  int OpenSelectFile();
  // 1 when the header record (at the start of a kind-1 file, at the end of
  // the others) carries its three tags; 0 otherwise.
  int CheckFileHeader();
  // 0, or -1 when nothing was open.
  int CloseSelectFile();
  // Size of index entry `frame`; -1 when outside the index or unreadable.
  int GetVorVideoSize(int frame);
  int GetVorAudioSize(int frame);
  // Reads index entry `frame`'s bytes (size as GetVor*Size gave it) into
  // buffer: the size, or -1 when the entry lies outside the file, is above
  // 32767 bytes or cannot be read.
  int GetVorVideoFrame(unsigned char* buffer, int size, int frame);
  int GetVorAudioFrame(unsigned char* buffer, int size, int frame);
  // Plain MP4: reads sample `frame` (chunk `frame`) into buffer (capacity
  // bytes): its size, or -1 when outside the tables, too large or unreadable.
  int GetMp4VideoFrame(unsigned char* buffer, int capacity, int frame);
  int GetMp4AudioFrame(unsigned char* buffer, int capacity, int frame);

 private:
  class Call;

  int IndexSize(uint32_t table_offset, uint32_t count, int frame);
  int IndexFrame(uint32_t table_offset, uint32_t count, unsigned char* buffer, int size, int frame);
  int Mp4Frame(const void* tables, unsigned char* buffer, int capacity, int frame);
  bool ReadAt(int fd, uint64_t offset, void* buffer, size_t size);
  int FillPlainHeader();
  void ConfigureVideo(int width, int height);
  void ReleaseVideo();
  int HandToVideo(unsigned char* rgb, const unsigned char* data, int length);
  // Closes the reader after a failed read once every other call in progress
  // has left; -1.
  int FailAndClose();
  void CloseAll();

  std::string path_;
  int kind_ = 0;
  int data_fd_ = -1;   // VOL and frame data
  int index_fd_ = -1;  // header record, index entries, file size
  uint64_t file_size_ = 0;
  bool first_frame_ = true;
  Mp3Decoder* audio_ = nullptr;
  int video_width_ = 0;  // configured width, 0 while unconfigured
  bool video_configured_ = false;
  _MP4FileHeader header_{};
  std::unique_ptr<pvread::Mp4Walk> walk_;  // plain MP4 files
  std::vector<unsigned char> mp4_video_buffer_;

  std::mutex io_mutex_;
  std::mutex state_mutex_;
  std::condition_variable state_changed_;
  int calls_ = 0;        // calls in progress
  bool open_ = false;
  bool closing_ = false;
};
