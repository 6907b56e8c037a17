// Helpers for the library's dialog tests: the English language library,
// a bounded wait, a library of a test's own, and a message counter.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>

#include "plat/file.h"
#include "plat/path.h"
#include "plat/resource.h"
#include "plat/thread.h"
#include "plat/window.h"
#include "plat/winsys.h"
#include "res_text.h"

namespace dlgtest {

inline bool WaitFor(const std::function<bool()>& pred, unsigned ms = 5000) {
  const auto end = plat::GetTickCount64() + ms;
  while (plat::GetTickCount64() < end) {
    if (pred()) return true;
    plat::Sleep(5);
  }
  return pred();
}

// Presses a dialog's way out until its window is gone. A progress dialog
// that was cancelled stays until its worker has ended and takes no press
// before that, and no window shows that moment (the button keeps its
// text): the user presses again, as a person would. False when the window
// still stands after 20 s.
inline bool PressUntilGone(HWND window, const std::function<void()>& press) {
  const auto end = plat::GetTickCount64() + 20000;
  while (::IsWindow(window)) {
    if (plat::GetTickCount64() > end) return false;
    press();
    WaitFor([&] { return !::IsWindow(window); }, 250);
  }
  return true;
}

inline std::string Res(UINT id) { return QMZ::Library::ResString(id); }
using QMZ::Library::ResFormat;

inline HINSTANCE English() {
  static HINSTANCE lib = [] {
    auto eng = plat::LoadResourceLibrary("QMZ_DllEng.dll");
    EXPECT_TRUE(eng.ok()) << eng.error().message;
    return eng.ok() ? *eng : HINSTANCE{};
  }();
  return lib;
}

inline HINSTANCE Korean() {
  static HINSTANCE lib = [] {
    auto kor = plat::LoadResourceLibrary("QMZ_DLLKor.dll");
    EXPECT_TRUE(kor.ok()) << kor.error().message;
    return kor.ok() ? *kor : HINSTANCE{};
  }();
  return lib;
}

// The English library is the one in use while a test runs.
class EnglishLibrary : public ::testing::Test {
 protected:
  void SetUp() override { plat::SetResourceHandle(English()); }
  void TearDown() override { plat::SetResourceHandle(English()); }
};

// A language library of the test's own (file name -> text), in use while
// the object lives.
class ScopedLibrary {
 public:
  ScopedLibrary(const std::string& file, const std::string& text) {
    auto folder = plat::UniqueTempFolder("qmzlib");
    EXPECT_TRUE(folder.ok());
    folder_ = *folder;
    EXPECT_TRUE(plat::WriteFileAtomic(plat::Join(folder_, file), text).ok());
    auto lib = plat::LoadResourceLibrary(folder_);
    EXPECT_TRUE(lib.ok());
    if (lib.ok()) {
      lib_ = *lib;
      plat::SetResourceHandle(lib_);
    }
  }
  ~ScopedLibrary() {
    plat::SetResourceHandle(English());
    if (lib_) plat::FreeResourceLibrary(lib_);
    (void)plat::DeleteFolderTree(folder_);
  }

 private:
  std::string folder_;
  HINSTANCE lib_{};
};

// Counts the messages of one kind that the window's thread takes from its
// queue for that window, and can keep that thread busy: a WM_APP posted to
// the window holds it until Release.
class CountingHook {
 public:
  CountingHook(HWND window, UINT message) : window_(window), message_(message) {
    Current() = this;
    hook_ = plat::SetWindowsHookEx(WH_GETMESSAGE, &Proc, nullptr, plat::GetWindowThreadProcessId(window, nullptr));
  }
  ~CountingHook() {
    Release();
    plat::UnhookWindowsHookEx(hook_);
    Current() = nullptr;
  }
  bool Busy() const { return busy_; }
  void Release() { released_ = true; }
  int Count() const { return count_; }

 private:
  static CountingHook*& Current() {
    static CountingHook* current = nullptr;
    return current;
  }
  static LRESULT Proc(int code, WPARAM wp, LPARAM lp) {
    CountingHook* self = Current();
    auto* msg = reinterpret_cast<MSG*>(lp);
    if (self && code == HC_ACTION && wp == PM_REMOVE && msg->hwnd == self->window_) {
      if (msg->message == self->message_) self->count_++;
      if (msg->message == WM_APP) {
        auto* busy = reinterpret_cast<std::atomic<bool>*>(msg->lParam);
        self->busy_ = true;
        while (!self->released_) plat::Sleep(2);
        *busy = false;
      }
    }
    return plat::CallNextHookEx(self ? self->hook_ : nullptr, code, wp, lp);
  }

  HWND window_;
  UINT message_;
  HHOOK hook_ = nullptr;
  std::atomic<int> count_{0};
  std::atomic<bool> busy_{false};
  std::atomic<bool> released_{false};
};

// The texts of a window and of its children, one a line.
inline std::string WindowTexts(HWND window) {
  std::string out = plat::GetWindowTextString(window) + "\n";
  for (HWND child = plat::GetWindow(window, GW_CHILD); child; child = plat::GetWindow(child, GW_HWNDNEXT))
    out += plat::GetWindowTextString(child) + "\n";
  return out;
}

}  // namespace dlgtest
