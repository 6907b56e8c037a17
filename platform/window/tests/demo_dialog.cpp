// The demonstration dialog and menu (see demo_dialog.h).
#include "demo_dialog.h"
#include <cstring>
#include "plat/gdi.h"
#include "plat/winctrl.h"
#include "plat/winsys.h"

namespace demo {
namespace {

// Describes a dialog as data, creates it and fills its controls, and builds a popup menu and a
// tooltip to show with it. Create() passes the result of Template() to the dialog manager with
// Proc as the procedure, and Proc gives the controls their contents at WM_INITDIALOG, before the
// window is shown. Menu() stands on its own, while ShowTip() needs the window from Create(). The
// bitmap below is the only state kept between calls: it is made on first use, then handed to each
// later dialog.
HBITMAP g_picture = nullptr;

// A 16 x 16 picture: four coloured squares.
HBITMAP Picture() {
  if (g_picture) return g_picture;
  // With no initial bits the contents are undefined, so the loop must cover all 256 pixels; four 8
  // x 8 squares do.
  g_picture = CreateBitmap(16, 16, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, g_picture);
  const COLORREF colours[4] = {RGB(220, 40, 40), RGB(40, 160, 40), RGB(40, 80, 220), RGB(240, 200, 0)};
  for (int i = 0; i < 4; ++i) {
    HBRUSH b = CreateSolidBrush(colours[i]);
    // i % 2 is the column and i / 2 the row: i = 3 gives (8, 8)-(16, 16), the yellow square.
    // FillRect leaves out the right and bottom edges, so neighbours do not overlap.
    RECT r{(i % 2) * 8, (i / 2) * 8, (i % 2) * 8 + 8, (i / 2) * 8 + 8};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  // A bitmap can be selected into only one DC at a time, so it is released here before the static
  // control draws it.
  SelectObject(dc, old);
  DeleteDC(dc);
  return g_picture;
}

// Appends one control. The order of the calls matters: it becomes the tab order and decides which
// controls a WS_GROUP covers.
void Add(plat::DialogTemplate& t, UINT id, const char* kind, int x, int y, int cx, int cy, DWORD style,
         const char* text = "") {
  t.controls.push_back(plat::DialogControl{id, kind, x, y, cx, cy, style | WS_CHILD | WS_VISIBLE, text});
}

}  // namespace

// Positions and sizes are in dialog units, which scale with the template's font. The right column
// ends at 170 + 146 = 316, leaving 8 units of margin in the width of 324.
plat::DialogTemplate Template() {
  plat::DialogTemplate t;
  t.id = 9900;
  t.cx = 324;
  t.cy = 200;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.caption = "Every control";
  t.font_size = 9;
  t.font_face = "DejaVu Sans";
  const DWORD tab = WS_TABSTOP;
  // A label takes no focus; its mnemonic passes it on to the next control, so each label must come
  // directly before its edit.
  Add(t, kNameLabel, "static", 8, 10, 40, 10, SS_LEFT, "&Name:");
  Add(t, kName, "edit", 50, 8, 110, 14, tab | WS_BORDER | ES_AUTOHSCROLL, "Quil Studio");
  Add(t, kPasswordLabel, "static", 8, 28, 40, 10, SS_LEFT, "&Password:");
  Add(t, kPassword, "edit", 50, 26, 110, 14, tab | WS_BORDER | ES_AUTOHSCROLL | ES_PASSWORD, "secret");
  Add(t, kOptions, "button", 8, 44, 152, 58, BS_GROUPBOX, "Options");
  Add(t, kShuffle, "button", 16, 56, 64, 12, tab | BS_AUTOCHECKBOX, "&Shuffle");
  Add(t, kRepeat, "button", 16, 70, 64, 12, tab | BS_AUTO3STATE, "&Repeat");
  // WS_GROUP opens the radio group and kHigh joins it by lacking the flag. The WS_GROUP on
  // kOwnerDrawn closes it again.
  Add(t, kLow, "button", 88, 56, 64, 12, tab | WS_GROUP | BS_AUTORADIOBUTTON, "&Low");
  Add(t, kHigh, "button", 88, 70, 64, 12, BS_AUTORADIOBUTTON, "&High");
  Add(t, kOwnerDrawn, "button", 16, 84, 64, 14, tab | WS_GROUP | BS_OWNERDRAW, "Owner");
  Add(t, kPicture, "static", 88, 84, 16, 16, SS_BITMAP);
  // ES_WANTRETURN makes Enter start a new line here instead of pressing the default button.
  Add(t, kNotes, "edit", 8, 106, 152, 40, tab | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN);
  Add(t, kRich, "richedit", 8, 150, 152, 20, tab | WS_BORDER | ES_AUTOHSCROLL, "Rich edit");
  Add(t, kList, "listbox", 170, 8, 70, 58, tab | WS_BORDER | WS_VSCROLL | LBS_NOTIFY);
  // The height of a drop-down combo box counts its opened list, so the 80 units here do not
  // collide with the next box at y = 28.
  Add(t, kFormat, "combobox", 248, 8, 68, 80, tab | CBS_DROPDOWNLIST);
  Add(t, kGenre, "combobox", 248, 28, 68, 80, tab | CBS_DROPDOWN | CBS_SORT);
  Add(t, kProgress, "msctls_progress32", 170, 72, 146, 10, 0);
  Add(t, kVolume, "msctls_trackbar32", 170, 88, 146, 18, tab | TBS_AUTOTICKS | TBS_BOTH);
  Add(t, kBalance, "scrollbar", 170, 112, 146, 10, tab | SBS_HORZ);
  Add(t, kDisabled, "button", 158, 178, 50, 14, tab | WS_DISABLED, "Disabled");
  Add(t, IDOK, "button", 212, 178, 50, 14, tab | BS_DEFPUSHBUTTON, "OK");
  Add(t, IDCANCEL, "button", 266, 178, 50, 14, tab, "Cancel");
  return t;
}

INT_PTR Proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      CheckDlgButton(dlg, kShuffle, BST_CHECKED);
      CheckDlgButton(dlg, kRepeat, BST_INDETERMINATE);
      // Checks kHigh and clears the rest of the id range, which works because kLow and kHigh are
      // consecutive.
      CheckRadioButton(dlg, kLow, kHigh, kHigh);
      SendDlgItemMessage(dlg, kPicture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(Picture()));
      SetDlgItemText(dlg, kNotes, "First line\r\nSecond line\r\nThird line\r\nFourth line\r\nFifth line");
      CHARFORMAT cf{};
      cf.cbSize = sizeof cf;
      // Only members named in dwMask are applied; without CFM_BOLD the effect would be ignored.
      cf.dwMask = CFM_BOLD;
      cf.dwEffects = CFE_BOLD;
      SendDlgItemMessage(dlg, kRich, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&cf));
      for (const char* s : {"Rock", "Jazz", "Pop", "Blues", "Folk", "Soul", "Funk"})
        SendDlgItemMessage(dlg, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      // The list is unsorted, so index 2 is the third string added, "Pop".
      SendDlgItemMessage(dlg, kList, LB_SETCURSEL, 2, 0);
      for (const char* s : {"MP3", "OGG", "WMA"}) SendDlgItemMessage(dlg, kFormat, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      SendDlgItemMessage(dlg, kFormat, CB_SETCURSEL, 1, 0);
      for (const char* s : {"Ballad", "Dance", "Trot"}) SendDlgItemMessage(dlg, kGenre, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      // "K-pop" is not in the list; CBS_DROPDOWN has an edit field that accepts it all the same.
      SetDlgItemText(dlg, kGenre, "K-pop");
      SendDlgItemMessage(dlg, kProgress, PBM_SETRANGE32, 0, 100);
      SendDlgItemMessage(dlg, kProgress, PBM_SETPOS, 60, 0);
      SendDlgItemMessage(dlg, kVolume, TBM_SETRANGE, FALSE, MAKELONG(0, 100));
      SendDlgItemMessage(dlg, kVolume, TBM_SETTICFREQ, 10, 0);
      SendDlgItemMessage(dlg, kVolume, TBM_SETPOS, TRUE, 30);
      // Range 0 to 100, page 20, position 40. A page of 20 limits the position to 100 - 20 + 1 =
      // 81.
      SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 20, 40, 0};
      SetScrollInfo(GetDlgItem(dlg, kBalance), SB_CTL, &si, TRUE);
      return TRUE;
    }
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      if (!dis || dis->CtlID != kOwnerDrawn) return FALSE;
      bool pushed = (dis->itemState & ODS_SELECTED) != 0;
      HBRUSH b = CreateSolidBrush(pushed ? RGB(120, 40, 140) : RGB(170, 90, 190));
      FillRect(dis->hDC, &dis->rcItem, b);
      DeleteObject(b);
      SetBkMode(dis->hDC, TRANSPARENT);
      SetTextColor(dis->hDC, RGB(255, 255, 255));
      RECT r = dis->rcItem;
      DrawText(dis->hDC, "Owner", 5, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
        // The dialog is modeless, so it is destroyed directly; EndDialog is for modal ones.
        DestroyWindow(dlg);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

HWND Create(int x, int y) {
  plat::DialogTemplate t = Template();
  HWND dlg = CreateDialogIndirectParam(t, nullptr, Proc, 0);
  if (!dlg) return nullptr;
  // Moved while still hidden, so it never appears elsewhere first. The flags make the zero size
  // and the null z-order handle count for nothing.
  SetWindowPos(dlg, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(dlg, SW_SHOW);
  UpdateWindow(dlg);
  return dlg;
}

HMENU Menu() {
  HMENU more = CreatePopupMenu();
  AppendMenu(more, MF_STRING, kMore, "&Lyrics...");
  AppendMenu(more, MF_STRING, kMore + 1, "&Tags...");
  HMENU m = CreatePopupMenu();
  AppendMenu(m, MF_STRING, kOpen, "&Open...\tCtrl+O");
  AppendMenu(m, MF_STRING, kSave, "&Save\tCtrl+S");
  SetMenuDefaultItem(m, kOpen, FALSE);
  AppendMenu(m, MF_SEPARATOR, 0, nullptr);
  AppendMenu(m, MF_STRING | MF_CHECKED, kShuffleItem, "S&huffle");
  AppendMenu(m, MF_STRING, kRepeatAll, "Repeat &all");
  // A range of a single item: it gets the radio bullet instead of a check mark.
  CheckMenuRadioItem(m, kRepeatAll, kRepeatAll, kRepeatAll, MF_BYCOMMAND);
  AppendMenu(m, MF_STRING | MF_GRAYED, kLocked, "Locked");
  // The submenu now belongs to m, so destroying m destroys both.
  AppendMenu(m, MF_POPUP, reinterpret_cast<UINT_PTR>(more), "&More");
  return m;
}

HWND ShowTip(HWND dlg, int x, int y) {
  HWND tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP, 0, 0, 0, 0, dlg, nullptr, nullptr, nullptr);
  if (!tip) return nullptr;
  TOOLINFO ti{};
  ti.cbSize = sizeof ti;
  // A tracking tip appears only on TTM_TRACKACTIVATE, hence the order: add the tool, set the
  // position, activate. The pair hwnd and uId names the tool in both messages that carry ti.
  ti.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  ti.hwnd = dlg;
  ti.uId = 1;
  ti.lpszText = const_cast<LPSTR>("Volume: 30%");
  SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
  SendMessage(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(x, y));
  SendMessage(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
  return tip;
}

}  // namespace demo
