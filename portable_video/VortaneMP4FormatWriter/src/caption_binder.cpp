/*
 * Binds a caption library at run time and draws a movie's subtitles into pictures through it. Open
 * loads or shares the library and obtains a slot, Start fixes the picture size and style, and
 * Write then draws at a given time. The slot number and started_ gate each step, so calls out of
 * that order return false without reaching the library. Binders using the same path share one
 * loaded copy.
 */
#include "caption_binder.h"
#include <map>
#include <mutex>
#include "plat/debug.h"
#include "plat/library.h"
#include "plat/path.h"

namespace vortane {

using plat::Log;
using plat::LogF;
using plat::LogLevel;

namespace {
constexpr char kComponent[] = "vortane.captions";
}

// The library and its five functions.
struct CaptionLibrary {
  plat::Library lib;
  int (*close_caption)(int) = nullptr;
  int (*open_caption)(int, const char*) = nullptr;
  int (*start_caption)(int, int, int) = nullptr;
  int (*set_style)(int, int, int, const char*) = nullptr;
  int16_t (*write_caption)(int, void*, int, int, uint32_t, int) = nullptr;
};

namespace {

// Libraries in use, by full path; the entry goes when the last binder lets go.
std::mutex g_mutex;
// The map is never destroyed, so it stays usable during program exit. Its weak pointers do not
// keep a library loaded; once the last binder lets go, lock() gives null and Bind loads again.
std::map<std::string, std::weak_ptr<CaptionLibrary>>& Loaded() {
  static auto* loaded = new std::map<std::string, std::weak_ptr<CaptionLibrary>>();
  return *loaded;
}

std::shared_ptr<CaptionLibrary> Bind(const std::string& folder) {
  const std::string path = folder.empty() ? plat::ProgramLibraryPath("KW_PVTR")
                                          : plat::Join(folder, plat::LibraryFileName("KW_PVTR"));
  // Held through the load as well, so two binders asking for one path at once end up with the same
  // copy.
  std::lock_guard<std::mutex> g(g_mutex);
  if (auto held = Loaded()[path].lock()) return held;
  auto c = std::make_shared<CaptionLibrary>();
  plat::Status s = c->lib.Load(path);
  if (!s) {
    LogF(LogLevel::Info, kComponent, "no captions: %s", s.error().message.c_str());
    return nullptr;
  }
  c->close_caption = c->lib.Function<int (*)(int)>("Close_Caption");
  c->open_caption = c->lib.Function<int (*)(int, const char*)>("Open_Caption");
  c->start_caption = c->lib.Function<int (*)(int, int, int)>("Start_Caption");
  c->set_style = c->lib.Function<int (*)(int, int, int, const char*)>("Set_Caption_Style");
  c->write_caption = c->lib.Function<int16_t (*)(int, void*, int, int, uint32_t, int)>("Write_Caption");
  // A library is accepted only with all five functions, so later calls need no null checks on the
  // pointers.
  if (!c->close_caption || !c->open_caption || !c->start_caption || !c->set_style || !c->write_caption) {
    LogF(LogLevel::Warn, kComponent, "no captions: '%s' lacks one of the five caption functions", path.c_str());
    return nullptr;
  }
  Loaded()[path] = c;
  return c;
}

}  // namespace

SubtitleManager::~SubtitleManager() { Close(); }

// A null string or zero size keeps the value from an earlier call. An open slot is closed before
// lib_ is dropped, because closing it needs the library.
bool SubtitleManager::Open(const char* folder, const char* movie, const char* project, int width, int height) {
  if (width) width_ = width;
  if (height) height_ = height;
  if (folder) folder_ = folder;
  if (movie) movie_ = movie;
  if (project) project_ = project;
  if (slot_ >= 0) Close();
  lib_.reset();
  slot_ = -99;
  started_ = false;
  lib_ = Bind(folder_);
  if (!lib_) {
    slot_ = -1;
    return false;
  }
  const int r = lib_->open_caption(-1, movie_.c_str());
  // Only the low 16 bits count, read as signed: 0xFFFF becomes -1, a failure, while 0x10003
  // becomes slot 3.
  slot_ = static_cast<int16_t>(r & 0xFFFF);
  if (slot_ < 0) {
    slot_ = -2;
    // With the slot negative, Close skips close_caption and just releases the library.
    Close();
    slot_ = -2;
    return false;
  }
  return true;
}

// Needs a successful Open. It returns true even when the library refuses the subtitles; the slot
// is then closed, so later Write calls return false.
bool SubtitleManager::Start(int picture_width, int picture_height) {
  if (slot_ < 0 || !lib_) return false;
  // The captions are laid out on the picture they are drawn into.
  width_ = picture_width;
  height_ = picture_height;
  // Zero means refusal here, and the style is set only after a successful start.
  if (lib_->start_caption(slot_, 0, 0) != 0) {
    lib_->set_style(slot_, width_, height_, project_.c_str());
    started_ = true;
  } else {
    LogF(LogLevel::Info, kComponent, "no captions: the caption library refused the subtitles of '%s'", movie_.c_str());
    Close();
  }
  return true;
}

bool SubtitleManager::Write(BYTE* i420, uint32_t time_ms) {
  if (slot_ < 0 || !lib_ || !started_) return false;
  lib_->write_caption(slot_, i420, width_, height_, time_ms, 1);
  return true;
}

// May be called repeatedly: the slot becomes -1 after its one close_caption, which must come
// before the library is released.
void SubtitleManager::Close() {
  if (slot_ >= 0 && lib_) {
    lib_->close_caption(slot_);
    slot_ = -1;
  }
  started_ = false;
  lib_.reset();
}

}  // namespace vortane
