// The suite's drop-down list: a child window painted with a skin picture, a
// drop button (an image button of five cells) at its right end, and a popup
// menu listing the items, the selected one checked. Item i has the command
// id 20000 + its index when added; ids stay within the 16-bit command range,
// so a combo holds at most 45,536 items (AddString refuses more).
//
// Every new selection, made in code (SetCurSel) or chosen from the list,
// is sent to the parent as WM_QMZ_COMBO_SELCHANGE (wParam the combo's
// window, lParam the index). Threads: the window's thread.
#pragma once
#include <vector>
#include "QMZ_Controls/QMZ_Bitmap.h"
#include "QMZ_Controls/QMZ_ButtonEx.h"
#include "plat/framework.h"

namespace QMZ::Controls {

constexpr UINT WM_QMZ_COMBO_SELCHANGE = 40124;

class QMZ_ComboBoxMenu {
 public:
  class QMZ_ComboBoxMenuItem {
   public:
    QMZ_ComboBoxMenuItem() = default;
    QMZ_ComboBoxMenuItem(const char* text, UINT id) : m_strText(text ? text : ""), m_nID(id) {}
    QMZ_ComboBoxMenuItem(const QMZ_ComboBoxMenuItem&) = default;
    QMZ_ComboBoxMenuItem& operator=(const QMZ_ComboBoxMenuItem&) = default;

    CString m_strText;
    UINT m_nID = 0;
  };

  static constexpr UINT c_nFirstID = 20000;
  static constexpr UINT c_nLastID = 0xFFFF;

  QMZ_ComboBoxMenu();
  virtual ~QMZ_ComboBoxMenu();

  std::vector<QMZ_ComboBoxMenuItem> m_Items;
  int m_nSel = -1;
  HWND m_hOwner = nullptr;
};

class QMZ_ComboBox : public CWnd {
 public:
  static constexpr UINT c_nButtonID = 1000;

  QMZ_ComboBox();
  ~QMZ_ComboBox() override;

  // The window at (x, y) of the background picture's size and its drop
  // button; 0 when the window or the button cannot be made (the window
  // then stays).
  BOOL Create_ComboBox(int x, int y, CWnd* parent, UINT background_id, UINT button_id, UINT control_id);
  // Appends an item; nothing for a null text or when its id would leave the
  // command range.
  void AddString(const char* text);
  // Removes every item; no selection. The shown text stays.
  void ResetContent();
  int GetCurSel() const { return m_Menu.m_nSel; }
  // The item's text; out unchanged for an index out of range.
  void GetText(int index, CString& out) const;
  // Selects, shows, repaints and tells the parent; the index, or -1 (and
  // nothing changes) when out of range.
  int SetCurSel(int index);
  int GetCount() const { return static_cast<int>(m_Menu.m_Items.size()); }
  const CString& GetShownText() const { return m_strText; }
  virtual long Reload() { return 0; }

  BOOL PreTranslateMessage(MSG* msg) override { return CWnd::PreTranslateMessage(msg); }

 protected:
  afx_msg void OnMenuItemClicked(UINT id);
  afx_msg void OnComboBtnClick();
  afx_msg void OnLButtonDown(UINT flags, CPoint p);
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  void ShowComboBoxList();

  CRect m_rcButton;
  CRect m_rcWindow;
  QMZ_ButtonEx m_Button;
  QMZ_Bitmap* m_pBackground = nullptr;
  CFont m_Font;
  int m_nSel = -1;
  CString m_strText;
  QMZ_ComboBoxMenu m_Menu;
};

}  // namespace QMZ::Controls
