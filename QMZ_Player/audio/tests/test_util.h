#pragma once
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include "plat/file.h"

namespace qaudio_test {

// Tests play through SDL's silent "dummy" driver unless the developer
// chose another one (SDL_AUDIODRIVER=disk writes what is played to a file).
inline void UseTestAudioDriver() { setenv("SDL_AUDIODRIVER", "dummy", 0); }

// A private temporary folder removed at the end of the test.
class TempDir {
 public:
  TempDir() {
    auto r = plat::UniqueTempFolder("qmz_audio");
    if (r) path_ = *r;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Polls until pred is true or the timeout passes.
inline bool WaitFor(const std::function<bool()>& pred, int timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pred();
}

}  // namespace qaudio_test
