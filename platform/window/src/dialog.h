// Dialog windows' bookkeeping shared by the dialog manager's files.
#pragma once
#include "controls.h"

namespace plat::win {

struct DialogInfo {
  HFONT font = nullptr;
  bool own_font = false;
  int base_x = 6, base_y = 13;  // pixels of 4 horizontal and 8 vertical dialog units
  HWND focus = nullptr;         // the control that had the focus last
  int def_id = IDOK;
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
};

// The dialog's bookkeeping; nullptr for a window that is not a dialog.
DialogInfo* DialogOf(HWND dlg);
// Moves the focus to ctl inside the dialog: the default push button
// follows it, and an edit reached by the keyboard gets its text selected.
void FocusDialogControl(HWND dlg, HWND ctl, bool select_text);

}  // namespace plat::win
