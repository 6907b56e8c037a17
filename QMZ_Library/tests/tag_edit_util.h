// Helpers of the tag editor and file properties tests: songs other programs
// made, their tags as those programs read them back, a modal dialog played
// by a script thread (which also answers the message boxes on the way), a
// stand-in for the contents pane.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "QMZ_Controls/QMZ_MessageBox.h"
#include "dialog_test_util.h"
#include "golden_util.h"
#include "plat/file.h"
#include "plat/framework.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/window.h"
#include "qmz_outside_tools.h"

namespace tagtest {

using Tags = std::map<std::string, std::string>;

inline std::string Script(const std::string& name) { return std::string(QMZ_TEST_SOURCE_DIR) + "/tools/" + name; }
inline std::string MediaScript() { return std::string(QMZ_MEDIA_TEST_TOOLS) + "/media_fixture.py"; }

inline ::testing::AssertionResult Run(const std::string& line) {
  const qmz_test::CommandOutput r = qmz_test::RunCommand(line);
  if (r.status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << line << " failed (" << r.status << "): " << r.err;
}

inline std::string Py(const std::string& script, const std::vector<std::string>& args) {
  std::string line = std::string(qmz_test::kDebianPython) + " " + qmz_test::ShellQuote(script);
  for (const auto& a : args) line += " " + qmz_test::ShellQuote(a);
  return line;
}

// A cover picture made once per test program.
inline const std::string& Cover() {
  static const std::string path = [] {
    const std::string p = plat::Join(plat::TempFolder(), "qmztagcover" + std::to_string(::getpid()) + ".jpg");
    EXPECT_TRUE(Run(Py(MediaScript(), {"cover", p})));
    return p;
  }();
  return path;
}

// kind: mp3-23, mp3-24, ogg, wma (tools/tagedit_fixture.py).
inline ::testing::AssertionResult MakeSong(const std::string& kind, const std::string& path) {
  return Run(Py(Script("tagedit_fixture.py"), {"make", kind, path, Cover()}));
}

// Every tag of the file as mutagen and ffprobe read it, and the decoded audio.
inline Tags Dump(const std::string& path) {
  Tags tags;
  const qmz_test::CommandOutput r = qmz_test::RunCommand(Py(MediaScript(), {"dump", path}));
  EXPECT_EQ(r.status, 0) << "dump of " << path << ": " << r.err;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) tags[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return tags;
}

inline std::vector<std::string> ChangedKeys(const Tags& before, const Tags& after) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : before)
    if (auto it = after.find(key); it == after.end() || it->second != value) keys.push_back(key);
  for (const auto& [key, value] : after)
    if (!before.count(key)) keys.push_back(key);
  return keys;
}

inline std::string Value(const Tags& tags, const std::string& key) {
  auto it = tags.find(key);
  return it == tags.end() ? std::string() : it->second;
}

inline std::string Bytes(const std::string& path) {
  auto b = plat::ReadFile(path);
  return b.ok() ? *b : std::string();
}

// ---- a modal dialog played by a script thread ----

struct Box {
  std::string text, caption;
};

struct Played {
  INT_PTR result = -1;
  std::vector<Box> boxes;  // the message boxes answered, in order
  bool scriptRan = false;
};

// Runs call() on this thread while a script thread waits for a window that
// match accepts to show (answering message boxes with their first button),
// then runs script(window). The script ends the dialog (or the test fails
// on the time limit). played.result is what call answered.
inline Played PlayCall(const std::function<INT_PTR()>& call, const std::function<bool(CWnd*)>& match,
                       const std::function<void(HWND)>& script) {
  Played played;
  const DWORD me = plat::GetCurrentThreadId();
  std::atomic<bool> returned{false};
  std::thread player([&] {
    struct Found {
      const std::function<bool(CWnd*)>* match;
      HWND window = nullptr;
      HWND box = nullptr;
    };
    HWND window = nullptr;
    dlgtest::WaitFor([&] {
      Found f{&match};
      ::EnumThreadWindows(
          me,
          [](HWND h, LPARAM lp) -> BOOL {
            auto* found = reinterpret_cast<Found*>(lp);
            if (!::IsWindowVisible(h)) return TRUE;
            CWnd* w = CWnd::FromHandlePermanent(h);
            if (dynamic_cast<QMZ::Controls::QMZ_MessageBox*>(w)) found->box = h;
            else if (w && (*found->match)(w)) found->window = h;
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&f));
      if (f.box) {
        auto* box = dynamic_cast<QMZ::Controls::QMZ_MessageBox*>(CWnd::FromHandlePermanent(f.box));
        std::string text;
        for (const CString& line : box->GetLines()) text += (text.empty() ? "" : "\n") + line.str();
        played.boxes.push_back({text, box->GetTitle().str()});
        ::PostMessage(f.box, WM_COMMAND, IDOK, 0);
        dlgtest::WaitFor([&] { return !::IsWindow(f.box) || !::IsWindowVisible(f.box); }, 5000);
        return false;
      }
      window = f.window;
      return returned.load() || window != nullptr;
    }, 20000);
    if (window && !returned) {
      played.scriptRan = true;
      script(window);
    }
  });
  played.result = call();
  returned = true;
  player.join();
  return played;
}

inline Played PlayModal(CDialog& dialog, const std::function<void(HWND)>& script) {
  return PlayCall([&] { return dialog.DoModal(); }, [&](CWnd* w) { return w == &dialog; }, script);
}

inline std::string Text(HWND dlg, int id) { return ::GetWindowTextString(::GetDlgItem(dlg, id)); }
inline void Type(HWND dlg, int id, const std::string& text) { ::SetWindowText(::GetDlgItem(dlg, id), text.c_str()); }
inline void Click(HWND dlg, int id) {
  ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dlg, id)));
}

}  // namespace tagtest
