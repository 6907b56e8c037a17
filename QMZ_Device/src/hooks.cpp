// The hooks through which the library shows things, and their headless
// defaults (see QMZ_DeviceHooks.h).
#include <atomic>
#include <cstring>
#include <mutex>

#include "QMZ_Device/QMZ_DeviceHooks.h"
#include "QMZ_Device/QMZ_Dialog_CreateFolder.h"
#include "QMZ_Device/QMZ_TransDialog.h"
#include "QMZ_Media/QMZ_Lyrics.h"
#include "hooks_internal.h"
#include "plat/debug.h"
#include "plat/thread.h"
#include "plat/window.h"

namespace QMZ::Device {

namespace {

struct Hooks {
  std::mutex m;
  MessageBoxHook message_box;
  TransDialogRunner trans_dialog;
  NameDialogRunner name_dialog;
  ProgressRunner progress;
  LyricsConverter lyrics;
};

Hooks& TheHooks() {
  static auto* hooks = new Hooks();  // read from any thread until exit
  return *hooks;
}

template <typename T>
T Get(T Hooks::*member) {
  std::lock_guard lock(TheHooks().m);
  return TheHooks().*member;
}

template <typename T>
void Set(T Hooks::*member, T value) {
  std::lock_guard lock(TheHooks().m);
  TheHooks().*member = std::move(value);
}

// The photo copier's record (WM_COPYDATA, dwData 0, cbData 528).
struct CopyRecord {
  std::uint32_t code;
  std::uint32_t value;
  char text[520];
};
static_assert(sizeof(CopyRecord) == 528, "the copier's record is 528 bytes");

constexpr const char* kSinkClass = "QMZ_DeviceProgressSink";
constexpr const char* kSinkProp = "QMZ_DeviceProgress";

// A progress dialog without a window of its own: the job's texts go to the
// log; a message-only window of the calling thread takes the copier's
// records and ends the dialog on the last file's 5006.
class HeadlessProgress : public QMZ_ProgressDialog {
 public:
  HeadlessProgress(HWND owner, void* data) : owner_(owner), data_(data) {
    static std::once_flag once;
    std::call_once(once, [] {
      WNDCLASS wc {};
      wc.lpfnWndProc = &HeadlessProgress::Proc;
      wc.lpszClassName = kSinkClass;
      plat::RegisterClass(&wc);
    });
    hwnd_ = plat::CreateWindowEx(0, kSinkClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (hwnd_) plat::SetProp(hwnd_, kSinkProp, this);
  }
  ~HeadlessProgress() override {
    if (hwnd_) {
      plat::RemoveProp(hwnd_, kSinkProp);
      plat::DestroyWindow(hwnd_);
    }
  }
  HWND GetSafeHwnd() override { return hwnd_; }
  HWND GetOwner() override { return owner_; }
  void* GetData() override { return data_; }
  void Hide() override {}
  void SetTitle(const std::string& t, bool) override { plat::Log(plat::LogLevel::Debug, "device", "progress: " + t); }
  void SetMessage(const std::string& t) override { plat::Log(plat::LogLevel::Debug, "device", "progress: " + t); }
  void SetStatus(const std::string& t) override { plat::Log(plat::LogLevel::Debug, "device", "progress: " + t); }
  void SetProgressMax(int) override {}
  void SetProgressPos(int) override {}
  void EnableCancel(bool) override {}
  void SetAutoClose(bool) override {}
  void Update() override {}
  // Without a user to cancel, the dialog also ends once the copier has
  // been quiet for a second after a 5006: its thread has ended (after a
  // failed copy its last 5006 does not carry the total).
  BOOL IsTerminated() override {
    if (terminated_) return 1;
    const std::uint64_t last = last_5006_;
    return last && plat::GetTickCount64() - last > 1000 && last == last_record_;
  }
  void End() { terminated_ = true; }

 private:
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COPYDATA) {
      auto* self = static_cast<HeadlessProgress*>(plat::GetProp(hwnd, kSinkProp));
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      if (!self || !cds || cds->dwData != 0 || cds->cbData != sizeof(CopyRecord) || !cds->lpData) return 0;
      CopyRecord rec;
      std::memcpy(&rec, cds->lpData, sizeof rec);
      const std::uint64_t now = plat::GetTickCount64();
      self->last_record_ = now;
      self->last_5006_ = rec.code == 5006 ? now : 0;
      if (rec.code == 5002) self->current_ = rec.value;
      if (rec.code == 5006 &&
          static_cast<LONG_PTR>(self->current_) == plat::GetWindowLongPtr(hwnd, GWLP_USERDATA))
        self->terminated_ = true;
      return 1;
    }
    return plat::DefWindowProc(hwnd, msg, wp, lp);
  }

  HWND owner_;
  void* data_;
  HWND hwnd_ = nullptr;
  std::uint32_t current_ = 0;  // the window's thread only
  std::atomic<bool> terminated_{false};
  std::atomic<std::uint64_t> last_record_{0};  // when the last record came
  std::atomic<std::uint64_t> last_5006_{0};    // when the last record came, if it was a 5006
};

void PumpOnce() {
  MSG msg;
  while (plat::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    plat::TranslateMessage(&msg);
    plat::DispatchMessage(&msg);
  }
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) { Set(&Hooks::message_box, std::move(hook)); }

int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type, UINT icon) {
  if (auto hook = Get(&Hooks::message_box)) return hook(owner, text, caption, type, icon);
  plat::Log(plat::LogLevel::Info, "device", "message: " + (caption.empty() ? "" : caption + ": ") + text);
  if (type == QMZ_MB_YESNO || type == 8004) return QMZ_IDNO;
  if (type == QMZ_MB_OKCANCEL) return QMZ_IDCANCEL;
  return QMZ_IDOK;
}

void SetTransDialogRunner(TransDialogRunner runner) { Set(&Hooks::trans_dialog, std::move(runner)); }

INT_PTR RunTransDialog(QMZ_TransDialog& dialog) {
  if (auto runner = Get(&Hooks::trans_dialog)) return runner(dialog);
  return RunTransDialogHeadless(dialog);
}

INT_PTR RunTransDialogHeadless(QMZ_TransDialog& dialog) {
  dialog.OnInitDialog();
  // No window: serve whatever the calling thread is sent while the worker runs.
  while (!dialog.WaitEnded(10)) PumpOnce();
  return dialog.GetEndCode();
}

void SetNameDialogRunner(NameDialogRunner runner) { Set(&Hooks::name_dialog, std::move(runner)); }

INT_PTR RunNameDialog(QMZ::Dialog::QMZ_Dialog_CreateFolder& dialog) {
  if (auto runner = Get(&Hooks::name_dialog)) return runner(dialog);
  return QMZ_IDCANCEL;
}

void SetProgressRunner(ProgressRunner runner) { Set(&Hooks::progress, std::move(runner)); }

UINT RunProgressDialog(HWND owner, ProgressProc proc, void* data) {
  if (auto runner = Get(&Hooks::progress)) return runner(owner, proc, data);
  HeadlessProgress dialog(owner, data);
  plat::Thread worker;
  if (!worker.Create([&] { return static_cast<DWORD>(proc(&dialog)); }, false)) return 0;
  while (worker.Wait(10) == plat::WAIT_TIMEOUT) PumpOnce();
  PumpOnce();
  dialog.End();
  return worker.exit_code();
}

void SetLyricsConverter(LyricsConverter converter) { Set(&Hooks::lyrics, std::move(converter)); }

int ConvertLyrics(unsigned char* block, int length, int type, unsigned char* out, int* out_length,
                  const char* model, const char* settings) {
  if (auto hook = Get(&Hooks::lyrics)) return hook(block, length, type, out, out_length, model, settings);
  // The process-wide converter, made by the first folder and kept for the
  // life of the process.
  static QMZ::Lyrics::QMZ_LyricsLDB* converter = QMZ::Lyrics::QMZ_LyricsLDB::Instance();
  if (!converter) return -1;
  return converter->LDB_LyricsConvert(block, length, type, out, out_length, model, settings);
}

}  // namespace QMZ::Device
