// A window on the test's thread that records the download engine's reports
// (and any other message) in order, with an optional hook that answers them
// and can act inside the handler, and a bounded message pump.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plat/thread.h"
#include "plat/window.h"

namespace httpdowntest {

struct Report {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

class ReportWindow {
 public:
  // hook: answers a message (nullopt: 0) and may call the engine meanwhile.
  using Hook = std::function<std::optional<LRESULT>(UINT, WPARAM, LPARAM)>;

  ReportWindow() {
    static const bool registered = [] {
      WNDCLASSEX wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &ReportWindow::Proc;
      wc.lpszClassName = "QmzReportWindow";
      return plat::RegisterClassEx(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    hwnd_ = plat::CreateWindowEx(0, "QmzReportWindow", "reports", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                 this);
    EXPECT_NE(hwnd_, nullptr);
  }
  ~ReportWindow() {
    if (hwnd_) plat::DestroyWindow(hwnd_);
  }
  ReportWindow(const ReportWindow&) = delete;
  ReportWindow& operator=(const ReportWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  void SetHook(Hook hook) { hook_ = std::move(hook); }
  const std::vector<Report>& reports() const { return reports_; }
  void Clear() { reports_.clear(); }

  // The engine's message numbers in arrival order (14025..14031 only).
  std::vector<UINT> Sequence() const {
    std::vector<UINT> out;
    for (const Report& r : reports_)
      if (r.msg >= 14025 && r.msg <= 14031) out.push_back(r.msg);
    return out;
  }
  std::vector<Report> Of(UINT msg) const {
    std::vector<Report> out;
    for (const Report& r : reports_)
      if (r.msg == msg) out.push_back(r);
    return out;
  }
  int Count(UINT msg) const { return static_cast<int>(Of(msg).size()); }
  bool Has(UINT msg) const { return Count(msg) > 0; }
  // The last of 14026, 14027, 14028 arrived.
  bool Ended() const { return Has(14026) || Has(14027) || Has(14028); }

  // Dispatches messages of this thread until done() or ms pass.
  static bool PumpUntil(const std::function<bool()>& done, DWORD ms = 10000) {
    const std::uint64_t end = plat::GetTickCount64() + ms;
    MSG m;
    for (;;) {
      while (plat::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        plat::TranslateMessage(&m);
        plat::DispatchMessage(&m);
        if (done()) return true;
      }
      if (done()) return true;
      if (plat::GetTickCount64() >= end) return false;
      plat::WaitForMessage(10);
    }
  }

 private:
  static LRESULT Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
      plat::SetWindowLongPtr(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<ReportWindow*>(plat::GetWindowLongPtr(h, GWLP_USERDATA));
    if (self && msg >= WM_USER) {
      self->reports_.push_back({msg, wp, lp});
      if (self->hook_) {
        if (auto answer = self->hook_(msg, wp, lp)) return *answer;
      }
      return 0;
    }
    return plat::DefWindowProc(h, msg, wp, lp);
  }

  HWND hwnd_ = nullptr;
  Hook hook_;
  std::vector<Report> reports_;
};

}  // namespace httpdowntest
