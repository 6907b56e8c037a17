// The demonstration dialog of the window tests: a template dialog with
// every control of the layer in a typical state, and a popup menu with
// every kind of item. The headless golden-image test and the dialog test
// program on a real screen both show it.
#pragma once
#include "plat/windlg.h"
#include "plat/winmenu.h"

namespace demo {

enum : UINT {
  kName = 101, kPassword, kOptions, kShuffle, kRepeat, kLow, kHigh, kOwnerDrawn, kPicture, kNotes, kRich,
  kList, kFormat, kGenre, kProgress, kVolume, kBalance, kDisabled, kNameLabel, kPasswordLabel
};
enum : UINT { kOpen = 31005, kSave = 31006, kShuffleItem = 32312, kRepeatAll = 32311, kLocked = 32313, kMore = 32320 };

plat::DialogTemplate Template();
// The dialog's procedure: fills the controls at WM_INITDIALOG and draws the
// owner-drawn button.
INT_PTR Proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
// A modeless dialog at (x, y) on the screen, shown.
HWND Create(int x, int y);
// The popup menu (the caller destroys it).
HMENU Menu();
// A tracking tooltip over the dialog, shown at screen point (x, y).
HWND ShowTip(HWND dlg, int x, int y);

}  // namespace demo
