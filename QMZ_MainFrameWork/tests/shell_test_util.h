// Helpers of the shell tests: a bounded message pump, and golden images of
// headless renders (tests/golden/<name>.png, compared pixel for pixel; run
// with QMZ_UPDATE_GOLDEN=1 to accept a changed look, then look at it).
#pragma once
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "plat/thread.h"
#include "plat/window.h"

namespace shelltest {

// Serves messages until done() holds or ms pass; whether done() held.
inline bool PumpUntil(const std::function<bool()>& done, DWORD ms = 5000) {
  const auto end = plat::GetTickCount64() + ms;
  for (;;) {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
      if (done()) return true;
    }
    if (done()) return true;
    if (plat::GetTickCount64() >= end) return false;
    plat::WaitForMessage(10);
  }
}

// Serves what is waiting, paints included.
inline void Settle() {
  PumpUntil([] {
    MSG m;
    return !PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
  }, 3000);
}

inline bool ReadPng(const std::string& path, int* w, int* h, std::vector<unsigned char>* rgb) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGB;
  rgb->resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgb->data(), 0, nullptr)) return false;
  *w = static_cast<int>(img.width);
  *h = static_cast<int>(img.height);
  return true;
}

// Compares a PNG the test saved with golden/<name>.png.
inline void ExpectPngLooksLike(const std::string& actual, const std::string& name) {
  const std::string golden = std::string(QMZ_TEST_SOURCE_DIR) + "/tests/golden/" + name + ".png";
  if (const char* up = std::getenv("QMZ_UPDATE_GOLDEN"); up && *up == '1') {
    std::filesystem::create_directories(std::string(QMZ_TEST_SOURCE_DIR) + "/tests/golden");
    std::filesystem::copy_file(actual, golden, std::filesystem::copy_options::overwrite_existing);
    return;
  }
  int gw = 0, gh = 0, aw = 0, ah = 0;
  std::vector<unsigned char> g, a;
  ASSERT_TRUE(ReadPng(golden, &gw, &gh, &g)) << "no golden image " << golden << "; the render is " << actual;
  ASSERT_TRUE(ReadPng(actual, &aw, &ah, &a));
  ASSERT_EQ(aw, gw) << name << "; the render is " << actual;
  ASSERT_EQ(ah, gh) << name << "; the render is " << actual;
  int differ = 0, first = -1;
  for (int i = 0; i < aw * ah; ++i)
    if (a[3 * i] != g[3 * i] || a[3 * i + 1] != g[3 * i + 1] || a[3 * i + 2] != g[3 * i + 2])
      if (differ++ == 0) first = i;
  EXPECT_EQ(differ, 0) << name << ": pixels differ from " << golden << ", the first at " << first % aw << ","
                       << first / aw << "; the render is " << actual;
}

inline std::string RenderPath(const std::string& name) {
  const std::string dir = std::filesystem::temp_directory_path() / ("qmz-shell-render-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir + "/" + name + ".png";
}

inline void ExpectLooksLike(HWND w, const std::string& name) {
  const std::string actual = RenderPath(name);
  ASSERT_TRUE(plat::SaveWindowPng(w, actual).ok());
  ExpectPngLooksLike(actual, name);
}

}  // namespace shelltest
