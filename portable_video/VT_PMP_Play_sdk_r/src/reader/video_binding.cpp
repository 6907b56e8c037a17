/*
 * Keeps one process-wide atomic function pointer; while it is null, lookups fall back to the
 * built-in entry point.
 */
#include "reader/video_binding.h"

#include <atomic>

namespace pvread {
namespace {
std::atomic<VideoControl> g_control{nullptr};
}

VideoControl CurrentVideoControl() {
  VideoControl c = g_control.load(std::memory_order_acquire);
  return c ? c : BuiltInVideoControl();
}

void SetVideoControl(VideoControl control) { g_control.store(control, std::memory_order_release); }

}  // namespace pvread
