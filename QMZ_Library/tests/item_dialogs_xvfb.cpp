// The lyrics, options, about, overwrite and device information dialogs on a
// real X screen through the SDL back end: each is shown, screenshot, and
// answered by clicks through the X server.
//   item_dialogs_xvfb <song.mp3> <screenshot.png>
// The lyrics folder (Lyrics/ of the data folder) holds the test's LRC files.
// Run it under Xvfb with QMZ_DISPLAY=sdl; exits 0 when every check holds and
// prints each failed check otherwise.
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "QMZ_Library/QMZ_Dialog_Lyric.h"
#include "QMZ_Library/QMZ_Dialog_SmallPopups.h"
#include "QMZ_Library/QMZ_Dialog_ToolConfig.h"
#include "plat/display.h"
#include "plat/listview.h"
#include "plat/resource.h"
#include "plat/thread.h"
#include "plat/window.h"
// Last: Xlib defines macros (Status, ...) that would clash with our names.
#include "screen_demo.h"

namespace {

using namespace QMZ::Dialog;

using screendemo::Check;
using screendemo::WaitFor;

Display* g_x = nullptr;
std::string g_base;


void ClickAt(int x, int y) { screendemo::ClickAt(g_x, POINT{x, y}); }

void ClickControl(HWND dialog, int id) {
  RECT r{};
  ::GetWindowRect(::GetDlgItem(dialog, id), &r);
  ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Shows the dialog with run(); once its window is up it is screenshot as
// <base>-<name>.png and handed to act.
INT_PTR Show(const std::string& name, const std::function<INT_PTR()>& run, const std::function<HWND()>& window,
             const std::function<void(HWND)>& act) {
  std::atomic<bool> returned{false};
  std::thread user([&] {
    HWND w = nullptr;
    const bool shown = WaitFor([&] {
      w = window();
      return returned.load() || (w && ::IsWindowVisible(w));
    });
    Check(shown && !returned, name + " shows");
    if (returned || !w) return;
    // Where the dialog centred itself: the screen window follows it once mapped.
    plat::Sleep(300);
    // Shot once the frame is painted apart from the contents.
    RECT frame{};
    ::GetWindowRect(w, &frame);
    bool drawn = false;
    for (int i = 0; i < 30 && !drawn; ++i) {
      plat::Sleep(200);
      XScreenShot s;
      s.Grab(g_x);
      drawn = s.At(frame.left + 4, frame.top + 20) != s.At(frame.left + 40, frame.top + 90);
      if (drawn || i == 29) s.Save(g_base + "-" + name + ".png");
    }
    Check(drawn, name + ": the frame is drawn apart from the contents");
    act(w);
    // A dialog that the clicks did not end is reported and cancelled.
    if (!WaitFor([&] { return returned.load() || !::IsWindow(w); }, 10000)) {
      Check(false, name + " ends after its clicks");
      ::PostMessage(w, WM_COMMAND, IDCANCEL, 0);
    }
  });
  const INT_PTR result = run();
  returned = true;
  user.join();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string song = argv[1];
  // The screenshots are <base>-<dialog>.png beside the path given.
  g_base = argv[2];
  if (g_base.size() > 4 && g_base.compare(g_base.size() - 4, 4, ".png") == 0) g_base.resize(g_base.size() - 4);
  g_x = screendemo::StartSkinnedScreen();
  if (!g_x) return 1;

  {
    QMZ_Dialog_LyricPopup popup(nullptr);
    popup.m_strName = "Night Train.mp3";
    popup.m_strLyrics = "Lights go by\nThe night train sings\nAnd I sing along";
    const INT_PTR r = Show("LyricPopup", [&] { return popup.DoModal(); }, [&] { return popup.GetSafeHwnd(); },
                           [&](HWND w) { ClickControl(w, IDOK); });
    Check(r == IDOK, "the lyrics popup ends with OK");
  }
  {
    QMZ_Dialog_LyricSearch search(nullptr);
    search.m_strPath = song.c_str();
    search.m_strArtist = "Ana Blue";
    search.m_nDuration = 125;
    int rows = 0;
    std::string view;
    const INT_PTR r = Show("LyricSearch", [&] { return search.DoModal(); }, [&] { return search.GetSafeHwnd(); },
                           [&](HWND w) {
      ClickControl(w, QMZ_Dialog_LyricSearch::IDC_SEARCH);
      HWND list = ::GetDlgItem(w, QMZ_Dialog_LyricSearch::IDC_LIST);
      WaitFor([&] { return ::SendMessage(list, LVM_GETITEMCOUNT, 0, 0) == 2; });
      rows = static_cast<int>(::SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
      RECT item{LVIR_BOUNDS, 0, 0, 0};
      ::SendMessage(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
      POINT p{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
      ::ClientToScreen(list, &p);
      ClickAt(p.x, p.y);
      WaitFor([&] { return !::GetWindowTextString(::GetDlgItem(w, QMZ_Dialog_LyricSearch::IDC_VIEW)).empty(); });
      view = ::GetWindowTextString(::GetDlgItem(w, QMZ_Dialog_LyricSearch::IDC_VIEW));
      plat::Sleep(300);
      XScreenShot s;
      s.Grab(g_x);
      s.Save(g_base + "-LyricSearch-found.png");
      ClickControl(w, IDCANCEL);
    });
    Check(rows == 2, "the search lists both candidates (" + std::to_string(rows) + ")");
    Check(view == "Lights go by\nThe night train sings", "a clicked row shows its lyrics (" + view + ")");
    Check(r == IDCANCEL, "the search ends with Cancel");
  }
  {
    QMZ_Dialog_ToolConfig options(QMZ_Dialog_ToolConfig::IDD, nullptr);
    const INT_PTR r = Show("ToolConfig", [&] { return options.DoModal(); }, [&] { return options.GetSafeHwnd(); },
                           [&](HWND w) { ClickControl(w, IDCANCEL); });
    Check(r == IDCANCEL, "the options end with Cancel");
  }
  {
    QMZ_Dialog_HelpAbout about(nullptr);
    std::string version;
    const INT_PTR r = Show("HelpAbout", [&] { return about.DoModal(); }, [&] { return about.GetSafeHwnd(); },
                           [&](HWND w) {
      version = ::GetWindowTextString(::GetDlgItem(w, QMZ_Dialog_HelpAbout::IDC_VERSION));
      ClickControl(w, IDOK);
    });
    Check(r == IDOK, "the about box ends with OK");
    Check(version.find('_') != std::string::npos && version.find('.') == std::string::npos,
          "the version shows with underscores (" + version + ")");
  }
  {
    QMZ_Dialog_OverPopup question(nullptr);
    question.m_strText = "\"Night Train.mp3\" is already in the music folder. Overwrite it?";
    const INT_PTR r = Show("OverPopup", [&] { return question.DoModal(); }, [&] { return question.GetSafeHwnd(); },
                           [&](HWND w) { ClickControl(w, QMZ_Dialog_OverPopup::IDC_ALL); });
    Check(r == IDOK && question.m_bAllOver == 1 && question.m_bOneOver == 0, "All files answers IDOK with its flag");
  }
  {
    QMZ_Dialog_DeviceInfoPopup info(nullptr);
    std::string text;
    for (int i = 1; i <= 40; ++i) text += "Line " + std::to_string(i) + ": model N-" + std::to_string(100 + i) + "\n";
    info.SetDeviceInfo(text.c_str());
    int top = -1;
    const INT_PTR r = Show("DeviceInfoPopup", [&] { return info.DoModal(); }, [&] { return info.GetSafeHwnd(); },
                           [&](HWND w) {
      RECT bar{};
      ::GetWindowRect(::GetDlgItem(w, static_cast<int>(QMZ_Dialog_DeviceInfoPopup::IDC_SCROLLBAR)), &bar);
      for (int i = 0; i < 3; ++i) {
        ClickAt((bar.left + bar.right) / 2, bar.bottom - 5);
        plat::Sleep(150);
      }
      WaitFor([&] { return info.GetTopLine() == 3; }, 3000);
      top = info.GetTopLine();
      plat::Sleep(300);
      XScreenShot s;
      s.Grab(g_x);
      s.Save(g_base + "-DeviceInfoPopup-scrolled.png");
      ClickControl(w, IDOK);
    });
    Check(top == 3, "three clicks on the lower arrow scroll three lines (" + std::to_string(top) + ")");
    Check(r == IDOK, "the device information ends with OK");
  }
  Check(DisplayBackendName() == "sdl", "the SDL back end is in use (got " + DisplayBackendName() + ")");
  return screendemo::Finish("item_dialogs_xvfb");
}
