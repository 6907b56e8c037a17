// The player-access library's jobs in the common progress dialog (see
// QMZ_CommonProgressHost.h).
#include <string>

#include "QMZ_CommonProgressHost.h"
#include "QMZ_Device/QMZ_DeviceHooks.h"
#include "QMZ_Library/QMZ_Dialog_CommonProgress.h"

namespace QMZ::Main {

namespace {

using QMZ::Device::ProgressProc;
using QMZ::Device::QMZ_ProgressDialog;
using QMZ::Dialog::QMZ_Dialog_CommonProgress;

// What the runner hands the dialog's worker: the library's job, its data
// and the owner it was asked for.
struct Job {
  ProgressProc proc;
  void* data;
  HWND owner;
};

// The running dialog as the library's jobs see it. Used on the dialog's
// worker thread only, while the dialog runs: every call stores or posts,
// none touches a window.
class CommonProgressAdapter final : public QMZ_ProgressDialog {
 public:
  CommonProgressAdapter(QMZ_Dialog_CommonProgress& dialog, const Job& job) : dialog_(dialog), job_(job) {}

  HWND GetSafeHwnd() override { return dialog_.GetSafeHwnd(); }
  HWND GetOwner() override { return job_.owner; }
  void* GetData() override { return job_.data; }
  void Hide() override { dialog_.Hide(); }
  void SetTitle(const std::string& title, bool repaint) override { dialog_.SetTitle(title.c_str(), repaint); }
  void SetMessage(const std::string& text) override { dialog_.SetMessage(text.c_str()); }
  void SetStatus(const std::string& text) override { dialog_.SetStatus(text.c_str()); }
  void SetProgressMax(int max) override { dialog_.SetProgressMax(max); }
  void SetProgressPos(int pos) override { dialog_.SetProgressPos(pos); }
  void EnableCancel(bool enable) override { dialog_.EnableCancel(enable ? 1 : 0); }
  void SetAutoClose(bool close) override { dialog_.SetAutoClose(close ? 1 : 0); }
  void Update() override { dialog_.Update(); }
  BOOL IsTerminated() override { return dialog_.IsTerminated() ? 1 : 0; }

 private:
  QMZ_Dialog_CommonProgress& dialog_;
  const Job& job_;
};

unsigned RunJob(QMZ_Dialog_CommonProgress* dialog) {
  const auto* job = static_cast<const Job*>(dialog->m_pData);
  if (!job || !job->proc) return 0;
  CommonProgressAdapter adapter(*dialog, *job);
  return job->proc(&adapter);
}

}  // namespace

void UseCommonProgressDialog() {
  QMZ::Device::SetProgressRunner([](HWND owner, ProgressProc proc, void* data) -> UINT {
    Job job{proc, data, owner};
    return QMZ_Dialog_CommonProgress::ShowThreadProgressDialog(owner ? CWnd::FromHandle(owner) : nullptr, &RunJob, &job);
  });
}

}  // namespace QMZ::Main
