// The name dialog: a new folder on the player, a new name for a folder, a
// new playlist name. It keeps the user from typing characters a file name
// cannot hold. This class is the dialog's state and behaviour; the skinned
// window (template 9006: prompt 9000, edit 9001, OK, Cancel) is attached by
// the name-dialog runner (QMZ_DeviceHooks.h; UseSkinnedWindows sets the
// library's own) and feeds the edit box's text and typed characters through
// here.
// Calling order: construct, set label, title and value, DoModal; on IDOK
// read the value. One thread (the user-interface thread).
#pragma once
#include <string>

#include "plat/winuser.h"

namespace QMZ::Dialog {

class QMZ_Dialog_CreateFolder {
 public:
  explicit QMZ_Dialog_CreateFolder(HWND parent);
  virtual ~QMZ_Dialog_CreateFolder() = default;

  // The nine characters a name cannot hold.
  static bool IsForbiddenChar(unsigned ch);
  // Whether a character typed into the edit box, whose text is now
  // `current`, is swallowed.
  static bool SwallowsChar(const std::string& current, unsigned ch);

  INT_PTR DoModal();
  // Fills in the default title and prompt (strings 9238, 9239).
  virtual BOOL OnInitDialog();
  // A typed character: appended to the edit box unless swallowed; true
  // when it was swallowed.
  bool TypeChar(unsigned ch);
  // OK: an empty box does nothing, a name beginning with a dot is refused
  // with message 9235; otherwise the dialog ends with IDOK and m_strValue
  // holds the text. True when the dialog ended.
  virtual bool OnOK();
  virtual void OnCancel();

  std::string m_strLabel;
  std::string m_strValue;
  std::string m_strTitle;

  // The edit box's text (control 9001) while the dialog is open.
  std::string m_strEdit;
  HWND m_hWnd = nullptr;
  HWND m_hParent = nullptr;
  INT_PTR m_nEndCode = 0;
  bool m_bEnded = false;
};

}  // namespace QMZ::Dialog
