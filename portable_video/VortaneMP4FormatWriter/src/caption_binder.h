// Captions burnt into the video: the caption library "KW_PVTR" of the
// music-video maker is loaded by its full path from the caption folder given
// by the transcoder (the program's folder when none is given) and driven
// through its five caption functions. A missing library, a missing function
// or a refused subtitle file switches the captions off; the conversion goes
// on without them.
//
// Open runs on the thread that sets the filter's properties, Start and Write
// on the video streaming thread; the transcoder sets the captions before the
// graph runs. A loaded library stays loaded while any binder uses it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "plat/types.h"

namespace vortane {

struct CaptionLibrary;

class SubtitleManager {
 public:
  SubtitleManager() = default;
  ~SubtitleManager();
  SubtitleManager(const SubtitleManager&) = delete;
  SubtitleManager& operator=(const SubtitleManager&) = delete;

  // Binds the library in folder and opens a caption slot for the movie. A
  // width or height of 0 and a null text keep the earlier value; an open
  // slot is closed first. True when a slot is open.
  bool Open(const char* folder, const char* movie, const char* project, int width, int height);
  // Starts the slot's captions for pictures of the given size (the video
  // stage's output picture) and sets their style; false when no slot is open.
  bool Start(int picture_width, int picture_height);
  // Draws the captions due at time_ms into the I420 picture, in place.
  bool Write(BYTE* i420, uint32_t time_ms);
  void Close();
  // -99 nothing opened yet, -1 the library could not be bound, -2 the
  // library refused the movie, otherwise the slot.
  int slot() const { return slot_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  std::shared_ptr<CaptionLibrary> lib_;
  int slot_ = -99;
  bool started_ = false;
  int width_ = 160, height_ = 128;
  std::string project_, movie_, folder_;
};

}  // namespace vortane
