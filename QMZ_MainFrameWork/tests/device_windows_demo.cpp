// The player windows on a real X screen through the SDL back end: the
// transfer dialog, the name dialog and the song-database popup side by side,
// driven by keys and clicks sent through the X server, checked by
// screenshots of the screen.
//   device_windows_demo <screenshot.png>
// Run it under Xvfb with QMZ_DISPLAY=sdl. It writes the screenshot of the
// three windows (and <name>-cancelled.png after the clicks), exits 0 when
// every check holds and prints each failed check otherwise.
#include <cstdio>
#include <string>

#include "QMZ_Device/src/device_windows.h"
#include "QMZ_DeviceLibraryProgress.h"
#include "QMZ_Device_B7Library_Dlg.h"
#include "plat/display.h"
#include "plat/resource.h"
#include "plat/thread.h"
// Last: Xlib defines macros (Status, ...) that would clash with our names.
#include "platform/display/tests/screen_demo.h"
#include <X11/keysym.h>

namespace {

using screendemo::Check;
using screendemo::Hex;
using screendemo::Expect;
using screendemo::ClickAt;
using screendemo::TypeKey;

void Pump(int ms) { screendemo::Pump(ms, AfxPreTranslateMessage); }

// A point of a child control on the screen; negative values count from the
// right or bottom.
POINT At(HWND dlg, int id, int x, int y) {
  HWND c = ::GetDlgItem(dlg, id);
  RECT rc{};
  ::GetClientRect(c, &rc);
  POINT p{x < 0 ? rc.right + x : x, y < 0 ? rc.bottom + y : y};
  ::ClientToScreen(c, &p);
  return p;
}

POINT CentreOf(HWND dlg, int id) {
  RECT r{};
  ::GetWindowRect(::GetDlgItem(dlg, id), &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

std::string TextOf(HWND dlg, int id) {
  char buf[256] = {};
  ::GetDlgItemText(dlg, id, buf, sizeof buf);
  return buf;
}

void Place(CWnd& w, int x, int y) {
  RECT r;
  w.GetWindowRect(&r);
  w.MoveWindow(x, y, r.right - r.left, r.bottom - r.top, TRUE);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string shot = argc > 1 ? argv[1] : "screenshot.png";
  const std::string base = shot.substr(0, shot.rfind('.'));
  Display* xd = screendemo::StartSkinnedScreen();
  if (!xd) return 1;

  using QMZ::Device::QMZ_TransDialog;
  using QMZ::Device::TransDialogWindow;
  using QMZ::Dialog::CreateFolderWindow;
  using QMZ::Dialog::QMZ_Dialog_CreateFolder;
  using QMZ::Main::QMZ_Device_B7Library_Dlg;
  using QMZ::Main::QMZ_DeviceLibraryProgress;

  QMZ_TransDialog transfer(nullptr);
  transfer.SetMessage("Sending: Song one.mp3");
  transfer.SetStatus("File 1 of 2");
  TransDialogWindow trans_window(transfer, nullptr);
  Check(trans_window.Create(TransDialogWindow::kTemplate, nullptr), "the transfer dialog was made");
  transfer.SetPercent(40);

  QMZ_Dialog_CreateFolder name(nullptr);
  CreateFolderWindow name_window(name, nullptr);
  Check(name_window.Create(CreateFolderWindow::kTemplate, nullptr), "the name dialog was made");

  QMZ_DeviceLibraryProgress progress("Rebuilding the Player's Song Database");
  progress.SetItem("Track 07 - Song seven.mp3");
  progress.SetCount("7 songs");
  progress.SetPosition(60);
  QMZ_Device_B7Library_Dlg library_window(progress, nullptr);
  Check(library_window.Create(QMZ_Device_B7Library_Dlg::kTemplate, nullptr), "the song-database popup was made");
  if (screendemo::g_failures) return 1;

  Place(trans_window, 20, 20);
  Place(name_window, 540, 20);
  Place(library_window, 20, 280);
  for (CWnd* w : {static_cast<CWnd*>(&trans_window), static_cast<CWnd*>(&name_window),
                  static_cast<CWnd*>(&library_window)})
    w->ShowWindow(SW_SHOW);
  Pump(800);
  Check(plat::DisplayBackendName() == "sdl", "the SDL back end is in use (got " + plat::DisplayBackendName() + ")");

  // Keys typed over the name dialog through the X server: the slash and a
  // leading dot never reach the box.
  name_window.SetActiveWindow();
  ::SetFocus(::GetDlgItem(name_window.m_hWnd, CreateFolderWindow::kEditID));
  POINT edit = At(name_window.m_hWnd, CreateFolderWindow::kEditID, 20, 5);
  XTestFakeMotionEvent(xd, -1, edit.x, edit.y, 0);
  XFlush(xd);
  Pump(200);
  for (KeySym k : {XK_period, XK_a, XK_slash, XK_b, XK_period, XK_c}) {
    TypeKey(xd, k);
    Pump(60);
  }
  Pump(300);
  Check(TextOf(name_window.m_hWnd, CreateFolderWindow::kEditID) == "ab.c",
        "typed \".a/b.c\", the box holds \"" + TextOf(name_window.m_hWnd, CreateFolderWindow::kEditID) + "\"");

  XScreenShot s;
  s.Grab(xd);
  s.Save(shot);
  // What the screen shows of each window.
  Expect(s, At(trans_window.m_hWnd, TransDialogWindow::kProgressID, 4, 3), RGB(0x7F, 0xA7, 0xE0),
         "the transfer bar's first element");
  Expect(s, At(trans_window.m_hWnd, TransDialogWindow::kProgressID, -5, 7), RGB(0xE4, 0xE8, 0xEE),
         "the transfer bar's empty end");
  Expect(s, At(library_window.m_hWnd, QMZ_Device_B7Library_Dlg::kProgressID, 4, 3), RGB(0x7F, 0xA7, 0xE0),
         "the song-database bar's first element");
  Expect(s, At(library_window.m_hWnd, QMZ_Device_B7Library_Dlg::kProgressID, -5, 7), RGB(0xE4, 0xE8, 0xEE),
         "the song-database bar's empty end");
  RECT lr;
  library_window.GetWindowRect(&lr);
  Check(lr.right - lr.left == 410 && lr.bottom - lr.top == 180, "the song-database popup is 410 x 180");
  Expect(s, POINT{lr.left + 60, lr.top + 12}, RGB(0x33, 0x42, 0x5A), "the song-database popup's title bar");
  Expect(s, At(name_window.m_hWnd, CreateFolderWindow::kEditID, -4, -4), RGB(0xFF, 0xFF, 0xFF), "the name box");

  // Cancel clicked through the X server: the copy and the rescan are asked
  // to stop, and both windows stay until their workers close them.
  ClickAt(xd, CentreOf(trans_window.m_hWnd, IDCANCEL));
  Pump(300);
  ClickAt(xd, CentreOf(library_window.m_hWnd, QMZ_Device_B7Library_Dlg::kCancelID));
  Pump(300);
  Check(transfer.GetReady() == 0, "Cancel asked the copy to stop");
  Check(progress.IsCancelled(), "Cancel asked the rescan to stop");
  Check(trans_window.IsWindowVisible() && library_window.IsWindowVisible(), "both stay open until the workers stop");
  s.Grab(xd);
  s.Save(base + "-cancelled.png");

  transfer.SetAutoClose(1);
  transfer.SendCloseMessage();
  progress.Close();
  Pump(300);
  Check(!trans_window.IsWindowVisible() && !library_window.IsWindowVisible(), "the workers' close ends them");

  trans_window.DestroyWindow();
  name_window.DestroyWindow();
  library_window.DestroyWindow();
  Pump(100);
  XCloseDisplay(xd);
  return screendemo::Finish("device_windows_demo");
}
