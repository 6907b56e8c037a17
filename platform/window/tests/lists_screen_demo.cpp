// The list view, its header, a header of its own and the tree view in a
// dialog on a real X screen through the SDL back end, checked by
// screenshots of the screen and by clicks sent through the X server.
//   lists_screen_demo <screenshot.png>
// Run it under Xvfb with QMZ_DISPLAY=sdl. It writes the screenshot after
// the clicks (and <name>-initial.png before them), exits 0 when every check
// holds and prints each failed check otherwise.
#include <cstdio>
#include <cstring>
#include <string>
#include "lists_demo.h"
#include "plat/display.h"
#include "plat/gdi.h"
#include "plat/listview.h"
#include "plat/thread.h"
#include "plat/treeview.h"
#include "plat/window.h"
#include "plat/winsys.h"
// Last: Xlib defines macros (Status, ...) that would clash with our names.
#include "screen_demo.h"

namespace {

using screendemo::Check;
using screendemo::Hex;
using screendemo::ClickAt;
using screendemo::Expect;
using screendemo::Pump;

constexpr int kX = 60, kY = 50;  // where the dialog shows

POINT OnScreen(HWND w, int x, int y) {
  POINT p{x, y};
  ClientToScreen(w, &p);
  return p;
}

void ClickX(Display* xd, POINT p) {
  ClickAt(xd, p);
  Pump(400);
}

RECT RowRect(HWND list, int row) {
  RECT r{};
  r.left = LVIR_BOUNDS;
  SendMessage(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
  return r;
}

RECT LabelRect(HWND tree, HTREEITEM item) {
  RECT r{};
  std::memcpy(static_cast<void*>(&r), &item, sizeof item);  // the item goes in, its rectangle comes back
  if (!SendMessage(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r))) return RECT{};
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::string shot = argc > 1 ? argv[1] : "screenshot.png";
  std::string base = shot.substr(0, shot.rfind('.'));
  Display* xd = screendemo::OpenScreen();
  if (!xd) return 1;
  HWND dlg = listsdemo::Create(kX, kY);
  Check(dlg != nullptr, "the dialog was made from its template");
  if (!dlg) return 1;
  Pump(800);
  Check(DisplayBackendName() == "sdl", "the SDL back end is in use (got " + DisplayBackendName() + ")");
  HWND list = GetDlgItem(dlg, listsdemo::kSongs), header = GetDlgItem(dlg, listsdemo::kHeader),
       tree = GetDlgItem(dlg, listsdemo::kTree);
  HWND list_header = reinterpret_cast<HWND>(SendMessage(list, LVM_GETHEADER, 0, 0));

  XScreenShot s;
  s.Grab(xd);
  s.Save(base + "-initial.png");
  // What the screen shows before any click.
  RECT dropped = RowRect(list, listsdemo::kDropped);
  Expect(s, OnScreen(list, dropped.right - 6, (dropped.top + dropped.bottom) / 2), GetSysColor(COLOR_HIGHLIGHT),
         "the drop-highlighted row");
  RECT plain = RowRect(list, listsdemo::kDropped + 1);
  Expect(s, OnScreen(list, plain.right - 6, (plain.top + plain.bottom) / 2), GetSysColor(COLOR_WINDOW),
         "a plain row");
  RECT hr{};
  SendMessage(header, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&hr));
  Expect(s, OnScreen(header, hr.right - 20, hr.top + 3), GetSysColor(COLOR_WINDOW), "the header's face");
  RECT pictures = LabelRect(tree, listsdemo::TreeItem(dlg, "Pictures"));
  Expect(s, OnScreen(tree, pictures.right - 3, (pictures.top + pictures.bottom) / 2), GetSysColor(COLOR_HIGHLIGHT),
         "the tree's drop-highlighted item");
  Expect(s, POINT{kX - 5, kY + 40}, RGB(0, 0, 0), "outside the dialog");

  // A click on a row selects it and tells the dialog.
  RECT six = RowRect(list, 6);
  ClickX(xd, OnScreen(list, six.left + 60, (six.top + six.bottom) / 2));
  listsdemo::Heard heard = listsdemo::Notices();
  Check(heard.row_clicks == 1 && heard.last_row == 6, "NM_CLICK on row 6 (heard " +
                                                          std::to_string(heard.row_clicks) + ", row " +
                                                          std::to_string(heard.last_row) + ")");
  Check(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) == 6, "row 6 is selected");
  Pump(200);
  s.Grab(xd);
  Expect(s, OnScreen(list, six.right - 6, (six.top + six.bottom) / 2), GetSysColor(COLOR_HIGHLIGHT),
         "the clicked row, selected in the focused list");
  RECT one = RowRect(list, listsdemo::kSelected);
  Expect(s, OnScreen(list, one.right - 6, (one.top + one.bottom) / 2), GetSysColor(COLOR_WINDOW),
         "the row selected before, no longer");
  // A click on the list's header: the column click.
  RECT artist{};
  SendMessage(list_header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&artist));
  ClickX(xd, OnScreen(list_header, (artist.left + artist.right) / 2, (artist.top + artist.bottom) / 2));
  heard = listsdemo::Notices();
  Check(heard.column_clicks == 1 && heard.last_column == 1, "LVN_COLUMNCLICK on Artist");
  // A click on the button of Videos opens it.
  HTREEITEM videos = listsdemo::TreeItem(dlg, "Videos");
  RECT vr = LabelRect(tree, videos);
  POINT button{-1, (vr.top + vr.bottom) / 2};
  for (int x = 0; x < vr.left; ++x) {
    TVHITTESTINFO hit{};
    hit.pt = POINT{x, button.y};
    SendMessage(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    if (hit.hItem == videos && (hit.flags & TVHT_ONITEMBUTTON)) {
      button.x = x + 2;
      break;
    }
  }
  Check(button.x >= 0, "Videos has a button");
  const int expanded_before = listsdemo::Notices().expanded;
  if (button.x >= 0) ClickX(xd, OnScreen(tree, button.x, button.y));
  Check(listsdemo::Notices().expanded == expanded_before + 1, "TVN_ITEMEXPANDED heard");
  RECT concerts = LabelRect(tree, listsdemo::TreeItem(dlg, "Concerts"));
  Check(concerts.bottom > concerts.top, "Concerts shows under Videos");

  Pump(300);
  s.Grab(xd);
  s.Save(shot);
  // The tree has the focus now: the list's selection shows without it.
  Expect(s, OnScreen(list, six.right - 6, (six.top + six.bottom) / 2), GetSysColor(COLOR_3DFACE),
         "the list's selection without the focus");
  RECT cr = LabelRect(tree, listsdemo::TreeItem(dlg, "Concerts"));
  Expect(s, OnScreen(tree, cr.right - 3, (cr.top + cr.bottom) / 2), GetSysColor(COLOR_WINDOW), "Concerts' label");

  DestroyWindow(dlg);
  Pump(100);
  XCloseDisplay(xd);
  return screendemo::Finish("lists_screen_demo");
}
