// Comparing a window with its golden image, pixel for pixel: the window is
// saved and compared with golden/<name>.png. The images depend on the fonts
// fontconfig finds (DejaVu Sans). To accept a changed look, run the test
// with QMZ_UPDATE_GOLDEN=1 and look at the new images.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "plat/gdi.h"
#include "plat/window.h"
#include "png_util.h"

#ifndef QMZ_GOLDEN_DIR
#error "QMZ_GOLDEN_DIR names the folder of the golden images"
#endif

namespace wintest {

// Saves the window and compares it with golden/<name>.png.
inline void ExpectLooksLike(HWND w, const std::string& name) {
  std::string dir = std::filesystem::temp_directory_path() / ("qmzgolden" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string actual = dir + "/" + name + ".png";
  ASSERT_TRUE(SaveWindowPng(w, actual).ok());
  std::string golden = std::string(QMZ_GOLDEN_DIR) + "/" + name + ".png";
  if (const char* up = std::getenv("QMZ_UPDATE_GOLDEN"); up && *up == '1') {
    std::filesystem::copy_file(actual, golden, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove_all(dir);
    return;
  }
  int gw = 0, gh = 0, aw = 0, ah = 0;
  std::vector<unsigned char> g, a;
  ASSERT_TRUE(ReadPng(golden, &gw, &gh, &g)) << "no golden image " << golden;
  ASSERT_TRUE(ReadPng(actual, &aw, &ah, &a));
  ASSERT_EQ(aw, gw) << name;
  ASSERT_EQ(ah, gh) << name;
  int differ = 0, first_x = -1, first_y = -1;
  for (int i = 0; i < aw * ah; ++i)
    if (a[3 * i] != g[3 * i] || a[3 * i + 1] != g[3 * i + 1] || a[3 * i + 2] != g[3 * i + 2]) {
      if (differ++ == 0) {
        first_x = i % aw;
        first_y = i / aw;
      }
    }
  if (differ == 0) {
    std::filesystem::remove_all(dir);
    return;
  }
  ADD_FAILURE() << name << ": " << differ << " pixels differ from " << golden << " (first at " << first_x << ","
                << first_y << "); the render is " << actual;
}

}  // namespace wintest
