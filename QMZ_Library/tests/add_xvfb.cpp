// A 2,000-song add on a real X screen through the SDL back end: the
// progress dialog shows its frame, texts and a lit bar, Cancel is clicked
// through the X server, and the library is as it was.
//   add_xvfb <folder> <screenshot.png>
// Run it under Xvfb with QMZ_DISPLAY=sdl; exits 0 when every check holds and
// prints each failed check otherwise.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "QMZ_Library/QMZ_Dialog_CommonProgress.h"
#include "QMZ_Library/QMZ_Library.h"
#include "jobs_common.h"
#include "library_test_util.h"
#include "plat/display.h"
#include "plat/gdi.h"
#include "plat/path.h"
#include "plat/resource.h"
#include "plat/thread.h"
#include "plat/window.h"
// Last: Xlib defines macros (Status, ...) that would clash with our names.
#include "screen_demo.h"

namespace {

using QMZ::Dialog::QMZ_Dialog_CommonProgress;
using namespace QMZ::Library;

using screendemo::Check;
using screendemo::ClickAt;
using screendemo::WaitFor;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string folder = argv[1], shot = argv[2];
  const std::string base = shot.substr(0, shot.rfind('.'));
  Display* xd = screendemo::StartSkinnedScreen();
  if (!xd) return 1;

  std::vector<std::string> paths;
  for (int i = 1; i <= 2000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "song%04d.%s", i, i % 2 ? "mp3" : "ogg");
    paths.push_back(plat::Join(folder, name));
  }
  QMZ_Manager m;
  const unsigned kept = m.InsertPlaylist("kept");
  m.InsertPlaylistItem(kept, paths[0].c_str(), nullptr);
  const unsigned target = m.InsertPlaylist("new songs");
  const std::string before = qmz_test::Snapshot(m);

  // The reads from the 600th on wait until the dialog has taken the Cancel
  // click, so that the screenshot finds the job under way (a third of the
  // songs read) and the add cannot finish before the cancel.
  std::atomic<bool> held{false}, go{false};
  SetBeforeReadHook([&](unsigned index) {
    if (index < 600) return;
    held = true;
    WaitFor([&] { return go.load(); }, 120000);
  });

  std::thread user([&] {
    // However this thread ends, the job goes on.
    struct LetGo {
      std::atomic<bool>& go;
      ~LetGo() { go = true; }
    } let_go{go};
    HWND dlg = nullptr;
    Check(WaitFor(
              [&] {
                HWND w = ::GetForegroundWindow();
                if (w && ::IsWindowVisible(w) && ::GetDlgItem(w, QMZ_Dialog_CommonProgress::IDC_STATUS)) dlg = w;
                return dlg != nullptr;
              },
              20000),
          "the progress dialog shows");
    if (!dlg) return;
    // Where the screenshot expects it, as the other screen tests place theirs.
    ::SetWindowPos(dlg, nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    HWND status = ::GetDlgItem(dlg, QMZ_Dialog_CommonProgress::IDC_STATUS);
    Check(WaitFor([&] { return ::GetWindowTextString(status).find(" / 2000") != std::string::npos; }, 20000),
          "the status counts the songs (" + ::GetWindowTextString(status) + ")");
    Check(WaitFor([&] { return held.load(); }, 60000), "the job reaches the 600th song");
    HWND message = ::GetDlgItem(dlg, QMZ_Dialog_CommonProgress::IDC_MESSAGE);
    Check(WaitFor([&] { return ::GetWindowTextString(message).rfind("Reading : song", 0) == 0; }, 20000),
          "the message names the song being read (" + ::GetWindowTextString(message) + ")");
    // The screen once the dialog has painted the songs read so far: both
    // lines of text, and the bar.
    RECT frame, bar, message_line, status_line;
    ::GetWindowRect(dlg, &frame);
    ::GetWindowRect(::GetDlgItem(dlg, QMZ_Dialog_CommonProgress::IDC_PROGRESS), &bar);
    ::GetWindowRect(message, &message_line);
    ::GetWindowRect(status, &status_line);
    XScreenShot s;
    auto written = [&](const RECT& r) {  // a pixel other than the line's background
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
          if (s.At(x, y) != s.At(r.left, r.top)) return true;
      return false;
    };
    bool lit = false, texts = false;
    WaitFor([&] {
      s.Grab(xd);
      lit = s.At(bar.left + 6, bar.top + 7) != s.At(bar.right - 6, bar.top + 7);
      texts = written(message_line) && written(status_line);
      return lit && texts;
    }, 20000);
    s.Save(shot);
    Check(lit, "the bar's first element is lit and its end is not");
    Check(texts, "the message and the status are painted");
    Check(s.At(frame.left + 4, frame.top + 20) != s.At(frame.left + 40, frame.top + 90),
          "the frame is drawn apart from the contents");
    Check(s.At(frame.left - 5, frame.top + 50) == RGB(0, 0, 0) || frame.left < 5, "outside the dialog is the screen");
    // Cancel, through the X server: the dialog takes it and stays while the
    // job, let go, sees it.
    RECT button;
    ::GetWindowRect(::GetDlgItem(dlg, IDCANCEL), &button);
    ClickAt(xd, POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2});
    auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(dlg));
    Check(dialog != nullptr, "the dialog is a progress dialog");
    Check(WaitFor(
              [&] {
                int terminated = 0;
                QMZ_Dialog_CommonProgress::WithRunning(dialog, [&](QMZ_Dialog_CommonProgress& d) {
                  terminated = d.IsTerminated();
                });
                return terminated != 0;
              },
              20000),
          "the dialog takes the cancel");
    Check(::IsWindow(dlg) != FALSE, "the dialog stays while the job sees the cancel");
    go = true;
    Check(WaitFor([&] { return ::GetWindowTextString(message).find("Cancelled") == 0; }, 20000),
          "the closing text says the add was cancelled (" + ::GetWindowTextString(message) + ")");
    plat::Sleep(300);  // for the picture only: the closing text painted
    XScreenShot after;
    after.Grab(xd);
    after.Save(base + "-cancelled.png");
    ClickAt(xd, POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2});
    Check(WaitFor([&] { return !::IsWindow(dlg); }, 10000), "a second click closes the dialog");
  });
  const int result = m.ShowPlaylist_AddFiles(nullptr, target, paths);
  user.join();
  SetBeforeReadHook(nullptr);
  Check(result == 0, "a cancelled add answers 0 (got " + std::to_string(result) + ")");
  Check(qmz_test::Snapshot(m) == before, "the library and playlists are as they were");
  Check(DisplayBackendName() == "sdl", "the SDL back end is in use (got " + DisplayBackendName() + ")");
  return screendemo::Finish("library_add_xvfb");
}
