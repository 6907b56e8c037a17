// The progress sink of one object transfer (private to the library; the
// tests reach it).
#pragma once
#include <atomic>
#include <cstdint>

#include "QMZ_Device/QMZ_Device.h"
#include "QMZ_Device/QMZ_TransDialog.h"
#include "plat/device.h"
#include "plat/window.h"

namespace QMZ::Device {

// The progress sink of one file: reports to the transfer dialog (message
// 5474's record) or to the notify window (5431), and stops the transfer when
// the dialog or the folder's owner says so.
class QMZ_WMDM_Progress : public plat::device::TransferObserver {
 public:
  QMZ_WMDM_Progress(QMZ_TransDialog* dialog, HWND notify, const std::atomic<bool>* stop)
      : dialog_(dialog), notify_(notify), stop_(stop) {}
  void Cancel() { cancel_ = true; }

  bool Begin(std::uint64_t estimate) override {
    if (!Check()) return false;
    estimate_ = estimate;
    current_ = 0;
    Report(1, 0);
    return true;
  }
  bool Progress(std::uint64_t done) override {
    if (!Check()) return false;
    current_ = done;
    Report(3, estimate_ ? static_cast<LPARAM>(done * 100 / estimate_) : 0);
    return true;
  }
  bool End() override {
    if (!Check()) return false;
    current_ = estimate_;
    Report(2, 100);
    return true;
  }

 private:
  bool Check() {
    if (cancel_ || (stop_ && stop_->load())) return false;
    if (dialog_) {
      QMZ_TRANSDIALOG_PROGRESS ask = Record(100);
      if (dialog_->OnTransProgress(&ask) == 0) return false;
    }
    return true;
  }
  // The record carries 32-bit counts: large files are scaled down together.
  QMZ_TRANSDIALOG_PROGRESS Record(int type) const {
    std::uint64_t cur = current_, total = estimate_;
    while (total > 0xFFFFFFFFu) {
      cur >>= 10;
      total >>= 10;
    }
    return QMZ_TRANSDIALOG_PROGRESS{type, static_cast<DWORD>(cur), static_cast<DWORD>(total)};
  }
  void Report(int type, LPARAM percent) {
    if (dialog_) {
      const QMZ_TRANSDIALOG_PROGRESS r = Record(type);
      dialog_->OnTransProgress(&r);
    } else if (notify_) {
      plat::PostMessage(notify_, WM_QMZ_TRANSFER_PROGRESS, 0, percent);
    }
  }

  QMZ_TransDialog* dialog_;
  HWND notify_;
  const std::atomic<bool>* stop_;
  bool cancel_ = false;
  std::uint64_t estimate_ = 0, current_ = 0;
};

}  // namespace QMZ::Device
