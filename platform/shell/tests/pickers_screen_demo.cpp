// The open picker and the folder browser on a real X screen through the
// SDL back end, over a small tree of folders made in the temporary folder:
// each is screenshot and checked by its pixels while a second thread
// watches it, then cancelled by a click through the X server.
//   pickers_screen_demo <screenshot.png>
// Run it under Xvfb with QMZ_DISPLAY=sdl. It writes <name>-open.png and
// <name>-folder.png, exits 0 when every check holds and prints each failed
// check otherwise.
#include <stdlib.h>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "plat/commdlg.h"
#include "plat/display.h"
#include "plat/file.h"
#include "plat/gdi.h"
#include "plat/listview.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/resource.h"
#include "plat/thread.h"
#include "plat/window.h"
#include "plat/windlg.h"
#include "plat/winsys.h"
// Last: Xlib defines macros (Status, ...) that would clash with our names.
#include "screen_demo.h"

namespace {

using screendemo::Check;
using screendemo::Hex;
using screendemo::ClickAt;
using screendemo::Expect;

HWND WaitForWindow(const char* title, int id) {
  std::uint64_t end = plat::GetTickCount64() + 8000;
  while (plat::GetTickCount64() < end) {
    for (HWND w = FindWindowEx(nullptr, nullptr, nullptr, title); w; w = FindWindowEx(nullptr, w, nullptr, title))
      if (IsWindowVisible(w) && GetDlgItem(w, id)) return w;
    plat::Sleep(20);
  }
  return nullptr;
}

POINT OnScreen(HWND w, int x, int y) {
  POINT p{x, y};
  ClientToScreen(w, &p);
  return p;
}

// A pixel the painted picker shows.
struct Pixel {
  POINT at;
  COLORREF want;
  std::string what;
};

// Watches a picker from another thread: waits for it and for the screen to
// show the pixels it is expected to paint (at most 20 s), takes the
// screenshot, runs the checks and clicks Cancel through X.
void Watch(const char* title, int id, const std::string& png,
           const std::function<std::vector<Pixel>(HWND)>& pixels,
           const std::function<void(HWND)>& checks) {
  Display* d = XOpenDisplay(nullptr);
  HWND dlg = WaitForWindow(title, id);
  Check(dlg != nullptr, std::string("the picker \"") + title + "\" shows");
  if (!d || !dlg) {
    if (dlg) PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);
    if (d) XCloseDisplay(d);
    return;
  }
  const std::vector<Pixel> painted = pixels(dlg);
  XScreenShot s;
  const std::uint64_t end = plat::GetTickCount64() + 20000;
  for (;;) {
    s.Grab(d);
    bool all = true;
    for (const Pixel& p : painted) all = all && s.At(p.at.x, p.at.y) == p.want;
    if (all || plat::GetTickCount64() > end) break;
    plat::Sleep(20);
  }
  s.Save(png);
  for (const Pixel& p : painted) Expect(s, p.at, p.want, p.what);
  checks(dlg);
  RECT cr{};
  HWND cancel = GetDlgItem(dlg, IDCANCEL);
  GetClientRect(cancel, &cr);
  POINT c = OnScreen(cancel, cr.right / 2, cr.bottom / 2);
  ClickAt(d, c);
  XCloseDisplay(d);
}

}  // namespace

int main(int argc, char** argv) {
  std::string shot = argc > 1 ? argv[1] : "screenshot.png";
  std::string base = shot.substr(0, shot.rfind('.'));
  screendemo::PrepareScreen();
  // The tree: a home folder with a desktop, music with an album and songs.
  auto made = plat::UniqueTempFolder("pickers");
  if (!made) {
    std::printf("FAILED: no temporary folder\n");
    return 1;
  }
  std::string home = plat::Join(*made, "home"), music = plat::Join(home, "Music");
  for (const char* d : {"Desktop", "Music/Albums", "Music/Live", "Documents"})
    (void)plat::CreateFolders(plat::Join(home, d));
  for (const char* f : {"Blue Morning.mp3", "Harbour Lights.ogg", "cover.jpg", "notes.txt"})
    (void)plat::WriteFileAtomic(plat::Join(music, f), "x");
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  screendemo::UseEnglishResources();

  // The open picker in the music folder, songs only.
  std::thread open_hand([&] {
    Watch(
        "Add songs", 1120, base + "-open.png",
        [&](HWND dlg) {
          HWND list = GetDlgItem(dlg, 1120);
          RECT icon{};
          icon.left = LVIR_ICON;
          SendMessage(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&icon));
          RECT face{};
          GetClientRect(dlg, &face);
          return std::vector<Pixel>{
              {OnScreen(list, icon.left + 8, icon.top + 9), RGB(0xF2, 0xC7, 0x5C), "the first folder's icon"},
              {OnScreen(dlg, 3, face.bottom - 3), GetSysColor(COLOR_3DFACE), "the picker's face"}};
        },
        [&](HWND dlg) {
          Check(DisplayBackendName() == "sdl", "the SDL back end is in use (got " + DisplayBackendName() + ")");
          Check(SendMessage(GetDlgItem(dlg, 1120), LVM_GETITEMCOUNT, 0, 0) == 4,
                "Albums, Live and the two songs are listed");
        });
  });
  char buf[4096] = {};
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrTitle = "Add songs";
  ofn.lpstrFilter = "All supported types\0*.mp3;*.ogg;*.wma;*.wav;*.asf\0Playlist Files (*.m3u;*.pls)\0*.m3u;*.pls\0";
  ofn.lpstrInitialDir = music.c_str();
  ofn.lpstrFile = buf;
  ofn.nMaxFile = sizeof buf;
  ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  Check(!GetOpenFileName(&ofn), "Cancel answers FALSE");
  Check(CommDlgExtendedError() == 0, "a cancel is no error");
  open_hand.join();

  // The folder browser with its edit, status text and new-folder button.
  std::thread folder_hand([&] {
    Watch(
        "Browse For Folder", 14147, base + "-folder.png",
        [&](HWND dlg) {
          HWND tree = GetDlgItem(dlg, 14147);
          RECT tr{};
          GetClientRect(tree, &tr);
          return std::vector<Pixel>{
              {OnScreen(tree, tr.right - 4, tr.bottom - 4), GetSysColor(COLOR_WINDOW), "the tree's inside"}};
        },
        [&](HWND dlg) {
          HWND edit = GetDlgItem(dlg, 14149);
          Check(GetWindowTextString(edit) == "Music", "Music is selected: " + GetWindowTextString(edit));
        });
  });
  BROWSEINFO bi{};
  char name[260] = {};
  bi.pszDisplayName = name;
  bi.lpszTitle = "Choose the folder to add";
  bi.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_STATUSTEXT | BIF_RETURNONLYFSDIRS;
  bi.lParam = reinterpret_cast<LPARAM>(music.c_str());
  bi.lpfn = [](HWND dlg, UINT msg, LPARAM, LPARAM data) -> int {
    if (msg == BFFM_INITIALIZED) {
      SendMessage(dlg, BFFM_SETSTATUSTEXT, 0, reinterpret_cast<LPARAM>("Songs in it are added."));
      SendMessage(dlg, BFFM_SETSELECTION, TRUE, data);
    }
    return 0;
  };
  LPITEMIDLIST chosen = SHBrowseForFolder(&bi);
  Check(chosen == nullptr, "Cancel answers no folder");
  ILFree(chosen);
  folder_hand.join();

  (void)plat::DeleteFolderTree(*made);
  return screendemo::Finish("pickers_screen_demo");
}
