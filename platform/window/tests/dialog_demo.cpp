// The dialog with every control and an open popup menu on a real X screen
// through the SDL back end, checked by screenshots of the screen and by
// input sent through the X server.
//   dialog_demo <screenshot.png>
// Run it under Xvfb with QMZ_DISPLAY=sdl. It writes the screenshot with the
// menu open (and <name>-dialog.png before the menu opens), exits 0 when
// every check holds and prints each failed check otherwise.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include "demo_dialog.h"
#include "plat/display.h"
#include "plat/gdi.h"
#include "plat/gdi_surface.h"
#include "plat/thread.h"
#include "plat/window.h"
#include "plat/winctrl.h"
#include "plat/winsys.h"
// Last: Xlib defines macros (Status, ...) that would clash with our names.
#include "screen_demo.h"

namespace {

using screendemo::Check;
using screendemo::Hex;
using screendemo::ClickAt;
using screendemo::Expect;
using screendemo::Pump;

constexpr int kX = 40, kY = 40;      // where the dialog shows
constexpr int kMenuX = 520, kMenuY = 120;

using Shot = XScreenShot;

// A point of a control: its client point (x, y) on the screen; negative
// values count from the right or bottom.
POINT At(HWND dlg, int id, int x, int y) {
  HWND c = GetDlgItem(dlg, id);
  RECT rc{};
  GetClientRect(c, &rc);
  POINT p{x < 0 ? rc.right + x : x, y < 0 ? rc.bottom + y : y};
  ClientToScreen(c, &p);
  return p;
}

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

}  // namespace

int main(int argc, char** argv) {
  std::string shot = argc > 1 ? argv[1] : "screenshot.png";
  std::string base = shot.substr(0, shot.rfind('.'));
  Display* xd = screendemo::OpenScreen();
  if (!xd) return 1;
  HWND dlg = demo::Create(kX, kY);
  Check(dlg != nullptr, "the dialog was made from its template");
  if (!dlg) return 1;
  RECT dr;
  GetWindowRect(dlg, &dr);
  HWND tip = demo::ShowTip(dlg, dr.left + 360, dr.top + 270);
  Pump(800);
  Check(DisplayBackendName() == "sdl", "the SDL back end is in use (got " + DisplayBackendName() + ")");

  Shot s;
  s.Grab(xd);
  s.Save(base + "-dialog.png");
  Shot before;
  before.Grab(xd);
  // The controls as the screen shows them.
  RECT client;
  GetClientRect(dlg, &client);
  POINT face{0, 0};
  ClientToScreen(dlg, &face);
  Expect(s, POINT{face.x + 3, face.y + client.bottom - 3}, GetSysColor(COLOR_3DFACE), "the dialog's face");
  Expect(s, At(dlg, demo::kName, -4, 4), GetSysColor(COLOR_WINDOW), "the name edit's inside");
  RECT item;
  SendDlgItemMessage(dlg, demo::kList, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
  Expect(s, At(dlg, demo::kList, item.right - 4, (item.top + item.bottom) / 2), GetSysColor(COLOR_HIGHLIGHT),
         "the list box's selected item");
  Expect(s, At(dlg, demo::kProgress, 3, 4), GetSysColor(COLOR_HIGHLIGHT), "the progress bar's first block");
  Expect(s, At(dlg, demo::kProgress, -4, 4), GetSysColor(COLOR_3DFACE), "the progress bar's empty end");
  Expect(s, At(dlg, demo::kOwnerDrawn, 3, 3), RGB(170, 90, 190), "the owner-drawn button");
  Expect(s, At(dlg, demo::kPicture, 3, 3), RGB(220, 40, 40), "the picture's first square");
  Expect(s, At(dlg, demo::kPicture, 12, 12), RGB(240, 200, 0), "the picture's last square");
  RECT tr;
  GetWindowRect(tip, &tr);
  Expect(s, POINT{tr.left + 2, tr.top + 2}, GetSysColor(COLOR_INFOBK), "the tooltip");
  Expect(s, POINT{dr.left - 5, dr.top + 50}, RGB(0, 0, 0), "outside the dialog");

  // A click through the X server checks a box.
  POINT box = At(dlg, demo::kShuffle, 6, 6);
  Check(IsDlgButtonChecked(dlg, demo::kShuffle) == BST_CHECKED, "Shuffle starts checked");
  ClickAt(xd, box);
  Pump(400);
  Check(IsDlgButtonChecked(dlg, demo::kShuffle) == BST_UNCHECKED, "a click through the X server unchecked Shuffle");

  // The popup menu: opened here, watched and driven from another thread
  // (the menu loop runs on this one), which takes the screenshot while the
  // pointer is over an item and then chooses it.
  HMENU menu = demo::Menu();
  std::atomic<bool> finished{false};
  POINT hot{};  // written by the other thread before it ends
  std::thread hand([&] {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
      Check(false, "a second X connection");
      finished = true;
      return;
    }
    RECT save{}, open{};
    std::uint64_t end = plat::GetTickCount64() + 5000;
    while (!GetMenuItemRect(nullptr, menu, 1, &save) && plat::GetTickCount64() < end) plat::Sleep(10);
    GetMenuItemRect(nullptr, menu, 0, &open);
    Check(save.bottom > save.top, "the menu shows");
    plat::Sleep(300);
    POINT p = Centre(save);
    hot = p;
    XTestFakeMotionEvent(d, -1, p.x, p.y, 0);
    XFlush(d);
    plat::Sleep(500);
    Shot m;
    m.Grab(d);
    m.Save(shot);
    Check(open.left >= kMenuX && open.left < kMenuX + 8 && open.top >= kMenuY && open.top < kMenuY + 8,
          "the menu's first item is at its point");
    Expect(m, POINT{save.right - 6, p.y}, GetSysColor(COLOR_HIGHLIGHT), "the item under the pointer");
    Expect(m, POINT{open.right - 6, (open.top + open.bottom) / 2}, GetSysColor(COLOR_MENU), "the item beside it");
    Expect(m, POINT{open.left - 3, open.top}, GetSysColor(COLOR_3DSHADOW), "the menu's frame");
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
    XCloseDisplay(d);
    finished = true;
  });
  BOOL chosen = TrackPopupMenu(menu, TPM_RETURNCMD, kMenuX, kMenuY, 0, dlg, nullptr);
  std::uint64_t end = plat::GetTickCount64() + 10000;
  while (!finished && plat::GetTickCount64() < end) Pump(20);
  hand.join();
  Check(chosen == static_cast<BOOL>(demo::kSave), "the click chose Save (got " + std::to_string(chosen) + ")");
  DestroyMenu(menu);
  Pump(300);
  s.Grab(xd);
  Check(s.At(hot.x, hot.y) == before.At(hot.x, hot.y), "the dialog shows again where the menu was");

  DestroyWindow(tip);
  DestroyWindow(dlg);
  Pump(100);
  XCloseDisplay(xd);
  return screendemo::Finish("dialog_demo");
}
