// A stand-in for the music-video maker's caption library: it records every
// call, and draws a caption by whitening the first luma row of the picture
// from 1000 ms on. Built a second time without Set_Caption_Style, to show
// that a library lacking one function draws nothing.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#define CAPTION_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::mutex g_mutex;
std::string g_calls;
int g_next_slot = 3;

void Record(const std::string& call) {
  std::lock_guard<std::mutex> g(g_mutex);
  g_calls += call + "\n";
}
}  // namespace

CAPTION_EXPORT const char* FakeCaption_Calls() {
  static std::string copy;
  std::lock_guard<std::mutex> g(g_mutex);
  copy = g_calls;
  return copy.c_str();
}

CAPTION_EXPORT void FakeCaption_Clear() {
  std::lock_guard<std::mutex> g(g_mutex);
  g_calls.clear();
}

CAPTION_EXPORT int Open_Caption(int slot, const char* movie) {
  Record("Open " + std::to_string(slot) + " " + (movie ? movie : ""));
  if (movie && std::strstr(movie, "nosub")) return -1;
  return g_next_slot++;
}

CAPTION_EXPORT int Start_Caption(int slot, int a, int b) {
  Record("Start " + std::to_string(slot) + " " + std::to_string(a) + " " + std::to_string(b));
  return 1;
}

#ifndef FAKE_CAPTION_WITHOUT_STYLE
CAPTION_EXPORT int Set_Caption_Style(int slot, int width, int height, const char* project) {
  Record("Style " + std::to_string(slot) + " " + std::to_string(width) + "x" + std::to_string(height) + " " +
         (project ? project : ""));
  return 1;
}
#endif

CAPTION_EXPORT int16_t Write_Caption(int slot, void* frame, int width, int height, uint32_t time, int mode) {
  Record("Write " + std::to_string(slot) + " " + std::to_string(width) + "x" + std::to_string(height) + " " +
         std::to_string(time) + " " + std::to_string(mode));
  if (time < 1000) return 0;
  std::memset(frame, 255, static_cast<size_t>(width));
  (void)height;
  return 1;
}

CAPTION_EXPORT int Close_Caption(int slot) {
  Record("Close " + std::to_string(slot));
  return 0;
}
