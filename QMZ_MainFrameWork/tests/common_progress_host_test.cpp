// The player-access library's long jobs in the common progress dialog: a
// job run through RunProgressDialog once the host has called
// UseCommonProgressDialog, headless, with a script thread that plays the
// user or the photo copier (its WM_COPYDATA records).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "QMZ_CommonProgressHost.h"
#include "QMZ_Controls/tests/controls_fixture.h"
#include "QMZ_Device/QMZ_DeviceHooks.h"
#include "QMZ_Library/QMZ_Dialog_CommonProgress.h"

namespace {

using QMZ::Device::QMZ_ProgressDialog;
using QMZ::Dialog::QMZ_COPYDATA_PROGRESS;
using QMZ::Dialog::QMZ_Dialog_CommonProgress;

bool WaitUntil(const std::function<bool()>& pred, DWORD ms = 10000) {
  const auto end = plat::GetTickCount64() + ms;
  while (!pred()) {
    if (plat::GetTickCount64() > end) return false;
    plat::Sleep(5);
  }
  return true;
}

// One job: what it does and what it saw.
struct JobRun {
  bool hide;  // hides the dialog, as the library's jobs do without an owner
  std::atomic<HWND> window{nullptr};
  void* data = nullptr;
  bool terminated = false;
};

// Shaped as the library's upload: the copier's total in the window's user
// data, then a wait for the dialog's end.
UINT Job(QMZ_ProgressDialog* dialog) {
  auto* run = static_cast<JobRun*>(dialog->GetData());
  run->data = run;
  if (run->hide) dialog->Hide();
  dialog->SetTitle("Sending to the player", true);
  dialog->SetMessage("holiday.jpg");
  dialog->SetStatus("1 of 2");
  dialog->SetProgressMax(2);
  dialog->SetProgressPos(1);
  dialog->EnableCancel(true);
  plat::SetWindowLongPtr(dialog->GetSafeHwnd(), GWLP_USERDATA, 2);
  dialog->Update();
  run->window = dialog->GetSafeHwnd();
  run->terminated = WaitUntil([&] { return dialog->IsTerminated() != 0; }, 20000);
  dialog->SetAutoClose(true);
  return 42;
}

// The running dialog's state; false once it has ended.
bool StateOf(HWND window, QMZ_Dialog_CommonProgress::State& state) {
  auto* dialog = dynamic_cast<QMZ_Dialog_CommonProgress*>(CWnd::FromHandlePermanent(window));
  return QMZ_Dialog_CommonProgress::WithRunning(dialog, [&](QMZ_Dialog_CommonProgress& d) { state = d.GetState(); });
}

LRESULT SendRecord(HWND window, std::uint32_t code, std::uint32_t value, const char* name) {
  QMZ_COPYDATA_PROGRESS record{};
  record.code = code;
  record.value = value;
  std::strncpy(record.text, name, 259);
  COPYDATASTRUCT cds{0, sizeof record, &record};
  return ::SendMessage(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

class CommonProgressHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ctltest::LoadEnglish());
    QMZ::Main::UseCommonProgressDialog();
  }
  void TearDown() override { QMZ::Device::SetProgressRunner(nullptr); }
};

// A shown job ends by the user's cancel; a hidden one by the copier's last
// record. Either way the job's setters and the copier's records reach the
// dialog and the job's result comes back.
TEST_F(CommonProgressHost, RunsTheJobInTheDialog) {
  struct Case {
    const char* name;
    bool hide;
  };
  const Case cases[] = {{"shown, cancelled by the user", false}, {"hidden, ended by the copier", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobRun run{c.hide};
    QMZ_Dialog_CommonProgress::State seen, after_record;
    bool visible = false, ended_by_record = false;
    std::thread script([&] {
      if (!WaitUntil([&] { return run.window.load() != nullptr; })) return;
      const HWND w = run.window.load();
      WaitUntil([&] { return StateOf(w, seen) && seen.ready; });
      // The modal loop shows the dialog once it is first idle, which comes
      // after the hide: the dialog must stay hidden after that too.
      if (c.hide) plat::Sleep(400);
      visible = WaitUntil([&] { return ::IsWindowVisible(w) != 0; }, c.hide ? 200 : 10000);
      StateOf(w, seen);
      SendRecord(w, QMZ::Dialog::QMZ_PROGRESS_FILE, 2, "beach.jpg");
      StateOf(w, after_record);
      if (c.hide) {
        SendRecord(w, QMZ::Dialog::QMZ_PROGRESS_DONE, 0, "");
        ended_by_record = WaitUntil([&] { return !StateOf(w, seen); });
      } else {
        ::PostMessage(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      }
    });
    const UINT result = QMZ::Device::RunProgressDialog(nullptr, &Job, &run);
    script.join();

    EXPECT_EQ(result, 42u);
    EXPECT_EQ(run.data, &run) << "the job's data";
    EXPECT_TRUE(run.terminated) << "the end reached IsTerminated";
    EXPECT_EQ(visible, !c.hide) << "shown unless the job hid it";
    EXPECT_EQ(seen.title, "Sending to the player");
    EXPECT_EQ(seen.max, 2);
    EXPECT_EQ(seen.cancelEnabled, 1);
    if (!c.hide) {
      EXPECT_EQ(seen.message, "holiday.jpg");
      EXPECT_EQ(seen.status, "1 of 2");
      EXPECT_EQ(seen.pos, 1);
    }
    EXPECT_EQ(after_record.currentFile, 2) << "the copier's record was counted";
    EXPECT_NE(after_record.message.find("beach.jpg"), std::string::npos);
    EXPECT_EQ(ended_by_record, c.hide);
  }
}

}  // namespace
