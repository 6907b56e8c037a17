#pragma once
#include <gtest/gtest.h>
#include <chrono>
#include <functional>
#include <string>
#include <vector>
#include "../audio/tests/test_util.h"
#include "QMZ_Player/QMZ_Player.h"
#include "plat/window.h"

namespace qmz_player_test {

// The queue is the engine's, read under its lock as the engine's threads change it.
inline long Index(QMZ::Player::QMZ_Player& player) {
  QMZ::Player::QMZ_Player::Lock lock(player);
  return player.GetAutoPlaylist()->GetCurrentMediaIndex();
}
inline QMZ::Player::QMZP_PLAYSTATE State(QMZ::Player::QMZ_Player& player) { return player.GetPlayState(); }

using qaudio_test::TempDir;

struct Posted {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

// A window of the test thread that keeps what is posted to it.
class Receiver {
 public:
  Receiver() {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = plat::DefWindowProc;
    wc.lpszClassName = "QMZ_PlayerTestReceiver";
    plat::RegisterClassEx(&wc);  // already there in later cases of the process
    hwnd_ = plat::CreateWindowEx(0, "QMZ_PlayerTestReceiver", "receiver", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
  }
  ~Receiver() {
    if (hwnd_) plat::DestroyWindow(hwnd_);
  }
  HWND hwnd() const { return hwnd_; }

  // Takes in what has arrived; then waits (pumping) until pred holds or the timeout passes.
  bool PumpUntil(const std::function<bool()>& pred, int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      Drain();
      if (pred()) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      plat::WaitForMessage(10);
    }
  }
  void Drain() {
    MSG m{};
    while (plat::PeekMessage(&m, hwnd_, 0, 0, PM_REMOVE)) {
      log_.push_back(Posted{m.message, m.wParam, m.lParam});
      plat::DispatchMessage(&m);  // painting and the like are handled as usual
    }
  }
  // The wParams of every message msg received so far.
  std::vector<WPARAM> Params(UINT msg) const {
    std::vector<WPARAM> out;
    for (const auto& p : log_)
      if (p.msg == msg) out.push_back(p.wp);
    return out;
  }
  std::vector<Posted> Of(UINT msg) const {
    std::vector<Posted> out;
    for (const auto& p : log_)
      if (p.msg == msg) out.push_back(p);
    return out;
  }
  size_t Count(UINT msg) const { return Of(msg).size(); }
  void Clear() {
    Drain();
    log_.clear();
  }

 private:
  HWND hwnd_ = nullptr;
  std::vector<Posted> log_;
};

}  // namespace qmz_player_test
