// A stand-in for the update dialog: a hidden window on the test's thread
// that forwards the workers' messages to a dialog model and records what
// the model asks the dialog to show.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "dlg_model.h"
#include "plat/thread.h"
#include "plat/window.h"

namespace liveupdatetest {

// Lets tests drive the dialog model without a visible dialog. Window messages arrive through Proc,
// which records those from WM_USER up and hands them to the model; the model calls back into the
// view overrides, which store what they are told in public fields. Open starts the model and
// RunUntilEnded pumps messages until EndDialog was called. The window must be created on the
// thread that pumps, since PumpUntil reads that thread's queue.
class HeadlessView : public QMZ::LiveUpdate::QMZ_LiveUpdateView {
 public:
  HeadlessView() {
    // The static makes registration happen once per process, however many views are created;
    // registering the same class name again would fail.
    static const bool registered = [] {
      WNDCLASSEX wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &HeadlessView::Proc;
      wc.lpszClassName = "QmzLiveUpdateTestView";
      return plat::RegisterClassEx(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    hwnd_ = plat::CreateWindowEx(0, "QmzLiveUpdateTestView", "view", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, this);
    EXPECT_NE(hwnd_, nullptr);
    // Overrides the false that the member initialisers give, so a test starts with every box
    // ticked and enabled.
    ticked_.fill(true);
    enabled_.fill(true);
  }
  // The model goes first, while the view and window it refers to still exist. Messages that arrive
  // during DestroyWindow then find no model and take the default path.
  ~HeadlessView() override {
    model_.reset();
    if (hwnd_) plat::DestroyWindow(hwnd_);
  }
  // The window and the model both hold this object's address, so a copy would not be the one they
  // call.
  HeadlessView(const HeadlessView&) = delete;
  HeadlessView& operator=(const HeadlessView&) = delete;

  QMZ::LiveUpdate::QMZ_LiveUpdateDlgModel& Model() {
    if (!model_) model_ = std::make_unique<QMZ::LiveUpdate::QMZ_LiveUpdateDlgModel>(this);
    return *model_;
  }
  // The dialog's start: reads the lists, then decides by mode.
  void Open(int mode) {
    if (Model().ReadLists()) Model().Start(mode);
  }
  // Serves messages until the dialog ended (or ms pass); true when it did.
  bool RunUntilEnded(DWORD ms = 30000) {
    return PumpUntil([&] { return ended_; }, ms);
  }
  static bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
    const std::uint64_t end = plat::GetTickCount64() + ms;
    MSG m;
    for (;;) {
      while (plat::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        plat::TranslateMessage(&m);
        plat::DispatchMessage(&m);
        // Checked after each message, so the ones behind it stay queued once the condition holds.
        if (done()) return true;
      }
      if (done()) return true;
      // The deadline is looked at once the queue is empty, so a steady flow of messages can run
      // past ms.
      if (plat::GetTickCount64() >= end) return false;
      plat::WaitForMessage(10);
    }
  }

  // The view.
  HWND GetWindow() override { return hwnd_; }
  void EndDialog(int result) override {
    ended_ = true;
    result_ = result;
  }
  void ShowState(int state) override { states_.push_back(state); }
  void InvalidateText(int index) override { invalidated_.push_back(index); }
  // bar indexes the array directly and must be 0 or 1; the last percentage per bar is kept.
  void SetProgress(int bar, int percent) override { progress_[static_cast<std::size_t>(bar)] = percent; }
  void EnableCheckBox(int index, bool enable) override { enabled_[static_cast<std::size_t>(index)] = enable; }
  bool IsCheckBoxTicked(int index) override { return ticked_[static_cast<std::size_t>(index)]; }
  void EnableYes(bool enable) override { yes_enabled_ = enable; }

  bool ended_ = false;
  int result_ = 0;
  std::vector<int> states_;
  std::vector<int> invalidated_;
  std::array<int, 2> progress_{};
  std::array<bool, 3> enabled_{};
  std::array<bool, 3> ticked_{};
  bool yes_enabled_ = true;
  std::vector<UINT> messages_;

 private:
  static LRESULT Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // CreateWindowEx passes this as its last argument, and it is stored here so that later
    // messages find their view.
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
      plat::SetWindowLongPtr(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<HeadlessView*>(plat::GetWindowLongPtr(h, GWLP_USERDATA));
    if (self && self->model_ && msg >= WM_USER) {
      self->messages_.push_back(msg);
      return self->model_->OnMessage(msg, wp, lp);
    }
    return plat::DefWindowProc(h, msg, wp, lp);
  }

  HWND hwnd_ = nullptr;
  std::unique_ptr<QMZ::LiveUpdate::QMZ_LiveUpdateDlgModel> model_;
};

}  // namespace liveupdatetest
