// Helpers for the item dialogs' tests: a modal dialog run on this thread
// while a script thread plays the user, the message boxes it meets, a data
// and settings folder per test, and golden images.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "QMZ_Controls/QMZ_MessageBox.h"
#include "dialog_test_util.h"
#include "golden_util.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/window_input.h"
#include "png_util.h"

namespace itemtest {

using dlgtest::Res;
using dlgtest::WaitFor;

// A data folder (lyrics folder included) and a settings folder of the
// test's own: the cases run in parallel processes.
class ItemDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = plat::UniqueTempFolder("itemdlg");
    ASSERT_TRUE(d.ok());
    dir = *d;
    ::setenv("QMZ_DATA_DIR", P("data").c_str(), 1);
    ::setenv("QMZ_CONFIG_DIR", P("config").c_str(), 1);
    ASSERT_TRUE(plat::CreateFolders(P("data")).ok());
    ASSERT_TRUE(plat::CreateFolders(P("config")).ok());
    plat::SetResourceHandle(dlgtest::English());
  }
  void TearDown() override {
    plat::SetResourceHandle(dlgtest::English());
    (void)plat::DeleteFolderTree(dir);
  }
  std::string P(const std::string& name) const { return plat::Join(dir, name); }
  static std::string Fixture(const std::string& script) { return std::string(QMZ_TEST_SOURCE_DIR) + "/tools/" + script; }
  static std::string ReadAll(const std::string& path) {
    auto bytes = plat::ReadFile(path);
    return bytes.ok() ? *bytes : std::string();
  }
  std::string dir;
};

// Runs dialog() (which shows a modal dialog whose window window() answers)
// while script runs on its own thread once that window is visible; the
// dialog's result. A script that returns without closing the dialog leaves
// it to the test's own timeout.
template <typename Dialog, typename Window>
INT_PTR RunModal(Dialog&& dialog, Window&& window, const std::function<void(HWND)>& script) {
  std::atomic<bool> returned{false};
  std::thread user([&] {
    HWND w = nullptr;
    WaitFor([&] {
      w = window();
      return returned.load() || (w && ::IsWindowVisible(w));
    });
    if (!returned && script) script(w);
  });
  const INT_PTR result = dialog();
  returned = true;
  user.join();
  return result;
}

// Presses a button of the dialog as a click would (BN_CLICKED from it).
inline void Click(HWND dialog, int id) {
  ::PostMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

inline void Key(UINT vk) {
  plat::input::Key(vk, true);
  plat::input::Key(vk, false);
}

// The message box that comes up over the window: its lines, then it is
// answered with Enter. "" when none came.
inline std::string AnswerBox(HWND over) {
  HWND box = nullptr;
  if (!WaitFor([&] {
        box = ::GetForegroundWindow();
        return box && box != over && ::IsWindowVisible(box) &&
               dynamic_cast<QMZ::Controls::QMZ_MessageBox*>(CWnd::FromHandlePermanent(box));
      }))
    return std::string();
  std::string text;
  dlgtest::WaitFor([] { return false; }, 100);  // laid out and painted
  if (auto* mb = dynamic_cast<QMZ::Controls::QMZ_MessageBox*>(CWnd::FromHandlePermanent(box)))
    for (const CString& line : mb->GetLines()) text += (text.empty() ? "" : " ") + std::string(line);
  Key(VK_RETURN);
  WaitFor([&] { return !::IsWindow(box) || !::IsWindowVisible(box); });
  return text;
}

inline std::string Text(HWND dialog, int id) { return ::GetWindowTextString(::GetDlgItem(dialog, id)); }

using dlgtest::ExpectGolden;

}  // namespace itemtest
