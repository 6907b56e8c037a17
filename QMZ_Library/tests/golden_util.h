// Golden images of the library's windows: a window's render, taken once it
// stops changing, compared pixel for pixel with golden/<name>.png of this
// test folder. QMZ_UPDATE_GOLDEN=1 writes the golden instead.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/thread.h"
#include "plat/window.h"
#include "png_util.h"

namespace dlgtest {

// Returns void because the ASSERT macros need it; a failed one leaves only this function, so the
// calling script still runs on and can release its waiting job.
inline void ExpectGolden(HWND w, const std::string& name) {
  // The process id keeps test processes that run at the same time out of each other's renders.
  const std::string folder = plat::Join(plat::TempFolder(), "qmzgolden" + std::to_string(::getpid()));
  ASSERT_TRUE(plat::CreateFolders(folder).ok());
  const std::string actual = plat::Join(folder, name + ".png");
  std::vector<unsigned char> a, last;
  int aw = 0, ah = 0;
  // Settled means two successive readable captures have equal bytes; the first can't match, as
  // last is still empty. After 40 tries, at least 2 s, the latest capture is used even if still
  // changing.
  for (int i = 0; i < 40; ++i) {
    plat::Sleep(50);
    if (!plat::SaveWindowPng(w, actual).ok() || !wintest::ReadPng(actual, &aw, &ah, &a)) continue;
    if (a == last) break;
    last = a;
  }
  ASSERT_FALSE(a.empty());
  const std::string golden = std::string(QMZ_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
  if (const char* up = std::getenv("QMZ_UPDATE_GOLDEN"); up && *up == '1') {
    std::filesystem::create_directories(std::string(QMZ_TEST_SOURCE_DIR) + "/golden");
    std::filesystem::copy_file(actual, golden, std::filesystem::copy_options::overwrite_existing);
    return;
  }
  int gw = 0, gh = 0;
  std::vector<unsigned char> g;
  ASSERT_TRUE(wintest::ReadPng(golden, &gw, &gh, &g)) << "no golden image " << golden;
  // Both sizes must match before the loop below, which indexes g by a's length.
  ASSERT_EQ(aw, gw) << name;
  ASSERT_EQ(ah, gh) << name;
  int differ = 0;
  // Counts differing bytes, so one pixel can add more than one.
  for (size_t i = 0; i < a.size(); ++i) differ += a[i] != g[i];
  EXPECT_EQ(differ, 0) << name << " differs from " << golden << "; the render is " << actual;
  if (!differ) (void)plat::DeleteFolderTree(folder);
}

}  // namespace dlgtest
