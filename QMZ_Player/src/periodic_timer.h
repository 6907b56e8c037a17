// A periodic timer on a thread of its own (the multimedia timer of the
// engine and the spectrum view). Start and Kill may come from any thread,
// the timer's own callback included; the thread lives until the timer is
// destroyed, which must not happen on the timer's thread.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace QMZ::Player {

class PeriodicTimer {
 public:
  explicit PeriodicTimer(std::function<void()> tick) : tick_(std::move(tick)) {}
  ~PeriodicTimer() { Shutdown(); }
  // Ends the thread after a running tick; Start does nothing afterwards.
  // Not on the timer's own thread.
  void Shutdown() {
    {
      std::lock_guard<std::mutex> lock(m_);
      quit_ = true;
      active_ = false;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;

  // (Re)starts: the first tick comes one period from now.
  void Start(int period_ms) {
    std::lock_guard<std::mutex> lock(m_);
    period_ = std::chrono::milliseconds(period_ms);
    next_ = std::chrono::steady_clock::now() + period_;
    if (quit_) return;
    active_ = true;
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    cv_.notify_all();
  }
  // No tick starts after this returns (one already running may finish).
  void Kill() {
    std::lock_guard<std::mutex> lock(m_);
    active_ = false;
    cv_.notify_all();
  }
  bool running() {
    std::lock_guard<std::mutex> lock(m_);
    return active_;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(m_);
    while (!quit_) {
      if (!active_) {
        cv_.wait(lock);
        continue;
      }
      if (cv_.wait_until(lock, next_) == std::cv_status::no_timeout) continue;  // woken: look again
      if (!active_ || quit_ || std::chrono::steady_clock::now() < next_) continue;
      next_ += period_;
      if (next_ < std::chrono::steady_clock::now()) next_ = std::chrono::steady_clock::now() + period_;
      lock.unlock();
      tick_();
      lock.lock();
    }
  }

  std::function<void()> tick_;
  std::mutex m_;
  std::condition_variable cv_;
  std::thread thread_;
  std::chrono::milliseconds period_{200};
  std::chrono::steady_clock::time_point next_;
  bool active_ = false;
  bool quit_ = false;
};

}  // namespace QMZ::Player
