// The common progress dialog, headless: the job runs on its worker thread
// under the modal dialog on this thread, and a script thread plays the user
// (keys) or the copier (WM_COPYDATA records).
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "QMZ_Library/QMZ_Dialog_CommonProgress.h"
#include "dialog_test_util.h"
#include "golden_util.h"
#include "plat/window_input.h"
#include "plat/locations.h"
#include "png_util.h"

namespace {

using QMZ::Dialog::QMZ_COPYDATA_PROGRESS;
using QMZ::Dialog::QMZ_Dialog_CommonProgress;
using namespace dlgtest;

constexpr UINT kCancelText = 5200, kCloseText = 1251;

// One run: the job and the script, each a function of the dialog window.
struct JobRun {
  std::function<unsigned(QMZ_Dialog_CommonProgress*)> job;
  std::function<void(HWND)> script;  // on its own thread, once the dialog is up
  std::atomic<HWND> window{nullptr};
  std::atomic<bool> jobRan{false};
  std::atomic<bool> jobEnded{false};
};

unsigned RunJob(QMZ_Dialog_CommonProgress* dialog) {
  auto* run = static_cast<JobRun*>(dialog->m_pData);
  run->window = dialog->GetSafeHwnd();
  run->jobRan = true;
  struct Ended {
    JobRun* run;
    ~Ended() { run->jobEnded = true; }
  } ended{run};
  return run->job(dialog);
}

unsigned Show(JobRun& run) {
  std::atomic<bool> returned{false};
  std::thread script([&] {
    WaitFor([&] { return returned.load() || (run.window.load() && ::IsWindowVisible(run.window.load())); });
    if (run.script && !returned) run.script(run.window.load());
  });
  const unsigned result = QMZ_Dialog_CommonProgress::ShowThreadProgressDialog(nullptr, RunJob, &run);
  returned = true;
  script.join();
  return result;
}

// 0 clicks the dialog's button with the mouse; else presses the key.
void Press(UINT vk, HWND dialog = nullptr) {
  if (vk == 0 && dialog) {
    RECT r{};
    ::GetWindowRect(::GetDlgItem(dialog, IDCANCEL), &r);
    plat::input::Click(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    return;
  }
  plat::input::Key(vk, true);
  plat::input::Key(vk, false);
}

// The dialog's skinned bar, as it shows now.
QMZ::Controls::QMZ_Skin_ProgressCtrl* Bar(HWND bar) {
  return dynamic_cast<QMZ::Controls::QMZ_Skin_ProgressCtrl*>(CWnd::FromHandlePermanent(bar));
}

std::string ButtonText(HWND dialog) { return ::GetWindowTextString(::GetDlgItem(dialog, IDCANCEL)); }

class CommonProgress : public EnglishLibrary {};

// The ends of a job: who closes the dialog and what the caller gets.
TEST_F(CommonProgress, JobEnds) {
  struct Case {
    const char* name;
    int autoClose;
    int enableCancel;
    bool throws;
    // What the script does once the job has ended ("" nothing: the dialog
    // must close by itself).
    UINT key;
    unsigned result;
  };
  const Case cases[] = {
      {"returns at once, stays open with Close", 0, 1, false, VK_RETURN, 7},
      {"auto-close closes by itself", 1, 1, false, 0, 7},
      {"a job that throws gives 0 and stays open", 0, 1, true, VK_ESCAPE, 0},
      // The button is the way out once the job has ended, enabled or not
      // while it ran.
      {"auto-close, the button never enabled", 1, 0, false, 0, 7},
      {"Close works, the button never enabled", 0, 0, false, VK_RETURN, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobRun run;
    std::atomic<int> failures{0};
    std::string button;
    run.job = [&](QMZ_Dialog_CommonProgress* d) -> unsigned {
      d->EnableCancel(c.enableCancel);
      d->SetAutoClose(c.autoClose);
      if (c.throws) throw std::runtime_error("the disk went away");
      return 7;
    };
    run.script = [&](HWND dlg) {
      if (!c.key) return;
      if (!WaitFor([&] { return ButtonText(dlg) == Res(kCloseText); })) failures++;
      button = ButtonText(dlg);
      ::SetFocus(::GetDlgItem(dlg, IDCANCEL));
      Press(c.key);
    };
    EXPECT_EQ(Show(run), c.result);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(run.jobRan.load());
    if (c.key) {
      EXPECT_EQ(button, Res(kCloseText));
    }
  }
}

// A cancel while the job runs: with auto-close the dialog ends at once and
// the caller still waits for the job; without it the dialog stays until the
// job has seen the cancel and the button is pressed again, keeping the
// cancel text.
TEST_F(CommonProgress, CancelWhileTheJobRuns) {
  struct Case {
    const char* name;
    int autoClose;
    UINT key;
  };
  const Case cases[] = {
      {"auto-close, the button", 1, 0},
      {"auto-close, Esc", 1, VK_ESCAPE},
      {"no auto-close, the button", 0, 0},
      {"no auto-close, Esc", 0, VK_ESCAPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobRun run;
    std::atomic<int> failures{0};
    std::atomic<bool> sawCancel{false};
    std::atomic<bool> windowGoneBeforeJobEnded{false};
    std::string buttonAfterJob;
    run.job = [&](QMZ_Dialog_CommonProgress* d) -> unsigned {
      d->EnableCancel(1);
      d->SetAutoClose(c.autoClose);
      d->Update();
      if (!WaitFor([&] { return d->IsTerminated() == 1; })) return 1;
      sawCancel = true;
      // A job that takes a moment to stop: the caller waits for it.
      plat::Sleep(150);
      windowGoneBeforeJobEnded = !::IsWindow(run.window.load());
      return 5;
    };
    run.script = [&](HWND dlg) {
      if (!WaitFor([&] { return ::IsWindowEnabled(::GetDlgItem(dlg, IDCANCEL)) != FALSE; })) failures++;
      ::SetFocus(::GetDlgItem(dlg, IDCANCEL));
      Press(c.key, dlg);
      if (c.autoClose) return;
      if (!WaitFor([&] { return run.jobEnded.load(); })) failures++;
      plat::Sleep(100);
      if (!::IsWindow(dlg)) failures++;
      buttonAfterJob = ButtonText(dlg);
      // The worker may still be winding down after the job's return.
      if (!PressUntilGone(dlg, [&] { Press(c.key, dlg); })) failures++;
    };
    EXPECT_EQ(Show(run), 5u);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(sawCancel.load());
    EXPECT_TRUE(run.jobEnded.load());
    if (c.autoClose) {
      EXPECT_TRUE(windowGoneBeforeJobEnded.load());
    } else {
      EXPECT_EQ(buttonAfterJob, Res(kCancelText));
    }
  }
}

// The worker stores; only a refresh shows. However many refreshes the job
// asks for while the dialog is busy, one is pending.
TEST_F(CommonProgress, TheJobStoresAndOneRefreshShows) {
  JobRun run;
  std::atomic<int> failures{0};
  // (The title the frame draws shows in the golden images below.)
  std::string beforeUpdate, afterUpdate, status;
  int pos = -1, lo = -1, hi = -1;
  std::atomic<int> refreshesWhileBusy{-1};
  run.job = [&](QMZ_Dialog_CommonProgress* d) -> unsigned {
    HWND dlg = d->GetSafeHwnd();
    HWND message = ::GetDlgItem(dlg, QMZ_Dialog_CommonProgress::IDC_MESSAGE);
    d->SetMessage("Reading : one.mp3");
    d->SetStatus("1 / 4");
    d->SetProgressMax(4);
    d->SetProgressPos(1);
    d->SetTitle("Updating");  // the title waits for the refresh it asks for
    plat::Sleep(100);
    // Nothing but SetTitle asked for a refresh: its refresh shows all.
    afterUpdate = ::GetWindowTextString(message);
    // Keep the dialog's thread busy while the job asks for many refreshes.
    std::atomic<bool> busy{true};
    CountingHook counter(dlg, WM_USER);
    ::PostMessage(dlg, WM_APP, 0, reinterpret_cast<LPARAM>(&busy));
    WaitFor([&] { return counter.Busy(); });
    for (int i = 0; i < 1000; ++i) {
      d->SetProgressPos(i % 4);
      d->Update();
    }
    counter.Release();
    WaitFor([&] { return !busy.load(); });
    plat::Sleep(100);
    refreshesWhileBusy = counter.Count();
    d->SetProgressPos(3);
    d->SetStatus("3 / 4");
    beforeUpdate = ::GetWindowTextString(::GetDlgItem(dlg, QMZ_Dialog_CommonProgress::IDC_STATUS));
    d->Update();
    if (!WaitFor([&] { return ::GetWindowTextString(::GetDlgItem(dlg, QMZ_Dialog_CommonProgress::IDC_STATUS)) == "3 / 4"; }))
      failures++;
    HWND bar = ::GetDlgItem(dlg, QMZ_Dialog_CommonProgress::IDC_PROGRESS);
    if (auto* shown = Bar(bar)) {
      pos = shown->GetPos();
      shown->GetRange(lo, hi);
    }
    d->SetAutoClose(1);
    return 1;
  };
  EXPECT_EQ(Show(run), 1u);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(afterUpdate, "Reading : one.mp3");
  EXPECT_EQ(beforeUpdate, "1 / 4");
  EXPECT_EQ(refreshesWhileBusy.load(), 1);
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 4);
}

// A dialog that cannot come up (its template missing): the caller gets 0
// at once and the job never runs.
TEST_F(CommonProgress, MissingTemplateEndsTheWaitAndRunsNoJob) {
  ScopedLibrary empty("strings.txt", "5200 Cancel\n");
  JobRun run;
  run.job = [](QMZ_Dialog_CommonProgress*) -> unsigned { return 9; };
  const auto start = plat::GetTickCount64();
  EXPECT_EQ(Show(run), 0u);
  EXPECT_FALSE(run.jobRan.load());
  EXPECT_LT(plat::GetTickCount64() - start, 3000u);
}

// ---- the copier's records ----

QMZ_COPYDATA_PROGRESS Record(std::uint32_t code, std::uint32_t value, const char* name, const char* dest = "") {
  QMZ_COPYDATA_PROGRESS r{};
  r.code = code;
  r.value = value;
  std::strncpy(r.text, name, 259);
  std::strncpy(r.text + 260, dest, 259);
  return r;
}

LRESULT SendRecord(HWND dlg, const void* data, DWORD size, ULONG_PTR kind = 0) {
  COPYDATASTRUCT cds{kind, size, const_cast<void*>(data)};
  return ::SendMessage(dlg, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

// The copier's job: the dialog is up and auto-close set, as the device
// library does it; the records come from a thread of the copier's.
TEST_F(CommonProgress, CopierRecords) {
  struct Case {
    const char* name;
    LONG_PTR total;  // the window's user data
    std::vector<QMZ_COPYDATA_PROGRESS> records;
    std::string message, status;
    int pos;
    bool closes;
  };
  const std::string transfer = Res(9211), deleting = Res(9203);
  const Case cases[] = {
      {"5001 searching", 5, {Record(5002, 2, "a.jpg"), Record(5001, 0, "")}, "Now searching...", "", 0, false},
      {"5002 a file starts", 5, {Record(5002, 2, "holiday.jpg", "/media/player/DCIM")}, transfer + " : holiday.jpg",
       ResFormat(9241, {2, 5}), 0, false},
      {"5003 the source deleted", 5, {Record(5003, 0, "holiday.jpg")}, deleting + " : holiday.jpg", "", 0, false},
      {"5004 changes nothing", 5, {Record(5002, 1, "a.jpg"), Record(5004, 0, "x")}, transfer + " : a.jpg",
       ResFormat(9241, {1, 5}), 0, false},
      {"5005 changes only the bar", 5, {Record(5002, 1, "a.jpg"), Record(5005, 40, "x")}, transfer + " : a.jpg",
       ResFormat(9241, {1, 5}), 40, false},
      {"5006 the last file closes", 3, {Record(5002, 3, "c.jpg"), Record(5006, 0, "")}, Res(3326), "", 0, true},
      {"5006 an earlier file only says so", 3, {Record(5002, 2, "b.jpg"), Record(5006, 0, "")}, Res(3326), "", 0,
       false},
      {"an unknown code empties the texts", 3, {Record(5002, 2, "b.jpg"), Record(4999, 0, "x")}, "", "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobRun run;
    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    std::string message, status;
    int pos = -1;
    bool closed = false;
    run.job = [&](QMZ_Dialog_CommonProgress* d) -> unsigned {
      d->EnableCancel(1);
      d->SetAutoClose(1);
      d->Update();
      ::SetWindowLongPtr(d->GetSafeHwnd(), GWLP_USERDATA, c.total);
      WaitFor([&] { return done.load(); });
      return 1;
    };
    run.script = [&](HWND dlg) {
      for (const auto& r : c.records) SendRecord(dlg, &r, sizeof r);
      closed = WaitFor([&] { return !::IsWindow(dlg); }, c.closes ? 5000 : 300);
      if (!closed) {
        message = ::GetWindowTextString(::GetDlgItem(dlg, QMZ_Dialog_CommonProgress::IDC_MESSAGE));
        status = ::GetWindowTextString(::GetDlgItem(dlg, QMZ_Dialog_CommonProgress::IDC_STATUS));
        if (auto* bar = Bar(::GetDlgItem(dlg, QMZ_Dialog_CommonProgress::IDC_PROGRESS))) pos = bar->GetPos();
        ::PostMessage(dlg, WM_CLOSE, 0, 0);
      }
      done = true;
    };
    EXPECT_EQ(Show(run), 1u);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(closed, c.closes);
    if (!c.closes) {
      EXPECT_EQ(message, c.message);
      EXPECT_EQ(status, c.status);
      EXPECT_EQ(pos, c.pos);
    }
  }
}

// Records of another kind or size are not read: nothing changes.
TEST_F(CommonProgress, ForeignRecordsAreIgnored) {
  struct Case {
    const char* name;
    ULONG_PTR kind;
    DWORD size;
  };
  const Case cases[] = {
      {"short", 0, 8},
      {"one byte short", 0, sizeof(QMZ_COPYDATA_PROGRESS) - 1},
      {"oversized", 0, 4096},
      {"another kind", 1, sizeof(QMZ_COPYDATA_PROGRESS)},
      {"no data", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobRun run;
    std::atomic<bool> done{false};
    std::string message;
    LRESULT answer = -1;
    run.job = [&](QMZ_Dialog_CommonProgress* d) -> unsigned {
      d->SetAutoClose(1);
      d->SetMessage("before");
      d->Update();
      WaitFor([&] { return done.load(); });
      return 1;
    };
    run.script = [&](HWND dlg) {
      HWND line = ::GetDlgItem(dlg, QMZ_Dialog_CommonProgress::IDC_MESSAGE);
      WaitFor([&] { return ::GetWindowTextString(line) == "before"; });
      std::vector<unsigned char> bytes(std::max<DWORD>(c.size, 8), 0);
      const std::uint32_t code = 5001;
      std::memcpy(bytes.data(), &code, 4);
      answer = SendRecord(dlg, c.size ? bytes.data() : nullptr, c.size, c.kind);
      message = ::GetWindowTextString(line);
      ::PostMessage(dlg, WM_CLOSE, 0, 0);
      done = true;
    };
    EXPECT_EQ(Show(run), 1u);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(message, "before");
  }
}

// Record 5007: the message box over the dialog, then the texts.
TEST_F(CommonProgress, NoFileRecordAsksFirst) {
  JobRun run;
  std::atomic<bool> done{false};
  std::string boxText, message;
  run.job = [&](QMZ_Dialog_CommonProgress* d) -> unsigned {
    d->SetAutoClose(1);
    WaitFor([&] { return done.load(); });
    return 1;
  };
  run.script = [&](HWND dlg) {
    std::thread copier([&] {
      auto r = Record(5007, 0, "");
      SendRecord(dlg, &r, sizeof r);
    });
    HWND box = nullptr;
    WaitFor([&] {
      box = ::GetForegroundWindow();
      return box && box != dlg && ::IsWindowVisible(box);
    });
    boxText = WindowTexts(box);
    Press(VK_RETURN);
    copier.join();
    message = ::GetWindowTextString(::GetDlgItem(dlg, QMZ_Dialog_CommonProgress::IDC_MESSAGE));
    ::PostMessage(dlg, WM_CLOSE, 0, 0);
    done = true;
  };
  EXPECT_EQ(Show(run), 1u);
  EXPECT_NE(boxText.find(Res(9282)), std::string::npos) << boxText;
  EXPECT_EQ(message, "No File!");
}

}  // namespace

// ---- the look, against the golden images in golden/ ----
// The images depend on the fonts fontconfig finds (DejaVu Sans, Nanum for
// Hangul). To accept a changed look, run with QMZ_UPDATE_GOLDEN=1 and look
// at the new images.

namespace {

using dlgtest::ExpectGolden;

// A refresh of ten songs at its third, in one language, and at its end.
void LooksMidJobAndAtTheEnd(const std::string& midName, const char* endName) {
  JobRun run;
  std::atomic<bool> shot{false}, ended{false};
  run.job = [&](QMZ_Dialog_CommonProgress* d) -> unsigned {
    d->SetTitle(Res(5244).c_str());
    d->EnableCancel(1);
    d->SetProgressMax(10);
    d->SetMessage(ResFormat("%s : %s", {Res(5237), "Sunday Morning - The Quiet Band.mp3"}).c_str());
    d->SetStatus(ResFormat(5245, {3, 10}).c_str());
    d->SetProgressPos(3);
    d->Update();
    WaitFor([&] { return shot.load(); });
    d->SetProgressPos(10);
    d->SetMessage(Res(5246).c_str());
    d->SetStatus(ResFormat(5239, {10}).c_str());
    d->Update();
    return 1;
  };
  run.script = [&](HWND dlg) {
    HWND status = ::GetDlgItem(dlg, QMZ_Dialog_CommonProgress::IDC_STATUS);
    WaitFor([&] { return ::GetWindowTextString(status) == ResFormat(5245, {3, 10}); });
    ::SetFocus(nullptr);
    ExpectGolden(dlg, midName);
    shot = true;
    WaitFor([&] { return ButtonText(dlg) == Res(kCloseText); });
    if (endName) {
      ::SetFocus(nullptr);
      ExpectGolden(dlg, endName);
    }
    ::PostMessage(dlg, WM_CLOSE, 0, 0);
    ended = true;
  };
  EXPECT_EQ(Show(run), 1u);
}

TEST_F(CommonProgress, Looks) {
  LooksMidJobAndAtTheEnd("CommonProgress_MidJob", "CommonProgress_End");
  plat::SetResourceHandle(Korean());
  LooksMidJobAndAtTheEnd("CommonProgress_MidJobKorean", nullptr);
}

}  // namespace
