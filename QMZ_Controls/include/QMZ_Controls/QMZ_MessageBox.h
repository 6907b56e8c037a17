// The suite's message box: a modal skinned popup with a caption, one or
// more lines of text and one or two caption buttons, sized to its text. It
// also carries the resource string accessor every part of the suite uses.
//
// Styles and answers (the buttons' control ids are their answers):
//   0 or 8001  OK (string 9237)                   1
//   1 or 8002  OK, Cancel (9237, 5200)            1, 2
//   4 or 8004  Yes, No (1249, 1250)               6, 7
//   8005       one button (1251)                  1
//   any other  no button; the close button answers 2
// The close button and Esc answer 2.
//
// Text: split at every CR and LF with blank lines dropped; each line's width
// is measured with the screen DC's default font, less 50; the widest,
// clamped to 300..500, is the text width; a single line wider than that is
// word-wrapped over as many 23-pixel lines as it needs. The box is text
// width + 30 wide and lines x 23 + 134 high. The message font is 12 pixels
// high when the user's language is Korean (1042) or Traditional Chinese
// (1028), else 14.
//
// Threads: Show may be called on any thread, with or without an owner; the
// box runs a modal loop on the calling thread (with no owner it takes the
// program's main window as its owner, as every dialog does). An object is
// used on one thread.
#pragma once
#include <string>
#include <vector>
#include "QMZ_Controls/QMZ_Skin_Popup.h"

namespace QMZ::Controls {

class QMZ_MessageBox : public QMZ_Skin_Popup {
  DECLARE_DYNAMIC(QMZ_MessageBox)

 public:
  // The string resource with that id through the resource chain (the
  // loaded language library first). A missing id gives "" and writes
  // "[QuilStudio] Resource string not found : <id>(0x<ID>)" to the debug output.
  static std::string QMZ_GetResString(UINT id);

  // Shows the box modally; the pressed button's answer (-1 when the box
  // cannot be shown). A null caption shows "Brantel Media Studio".
  static UINT Show(CWnd* parent, const char* text, const char* caption, UINT type, UINT icon);
  static UINT Show(HWND parent, const char* text, const char* caption, UINT type, UINT icon);

  explicit QMZ_MessageBox(CWnd* parent = nullptr);
  // A box of another template: its message type is the template id, its
  // widest text 400 and its popup rectangle the popup's (600 x 400).
  QMZ_MessageBox(UINT template_id, CWnd* parent);
  ~QMZ_MessageBox() override;

  long SetMessageType(UINT type);
  long SetIconType(UINT type);
  long SetText(CString text);

  // What the layout gave.
  int GetLineCount() const { return m_nLineCount; }
  int GetTextWidth() const { return m_nTextWidth; }
  bool GetWrap() const { return m_bWrap; }
  const std::vector<CString>& GetLines() const { return m_Lines; }
  const LOGFONT& GetMessageFont() const { return m_lfMessage; }

  static constexpr int c_ButtonCount = 5;
  static const UINT s_ButtonID[c_ButtonCount];      // 1, 2, 6, 7, 1
  static const UINT s_ButtonString[c_ButtonCount];  // 9237, 5200, 1249, 1250, 1251
  enum { BTN_OK = 0, BTN_CANCEL, BTN_YES, BTN_NO, BTN_SINGLE };
  QMZ_Skin_Button* GetButton(int index) const { return m_pButton[index]; }

 protected:
  long InitFont() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange*) override {}

  afx_msg LRESULT OnNcHitTest(CPoint p);
  afx_msg void OnPaint();
  afx_msg void OnYes();
  afx_msg void OnNo();
  DECLARE_MESSAGE_MAP()

 private:
  virtual long Init();
  virtual long InitButton();
  virtual long ShowButton();
  virtual long MoveButton();
  virtual long DrawMessage(CDC* dc);
  virtual long DrawIcon(CDC* dc);
  // The buttons the message type shows, in order (none, one or two).
  std::vector<int> VisibleButtons() const;

  QMZ_Skin_Button* m_pButton[c_ButtonCount] = {};
  RECT m_rcButton1 = {};
  RECT m_rcButton2 = {};
  UINT m_nFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_EXTERNALLEADING | DT_NOPREFIX;
  CString m_strText;
  RECT m_rcText = {};
  bool m_bWrap = false;
  std::vector<CString> m_Lines;
  UINT m_nMessageType = 8001;
  UINT m_nIconType = 0;
  QMZ_Bitmap m_bmIcon;
  RECT m_rcIcon = {15, 40, 15, 40};
  int m_nMaxTextWidth = 500;
  int m_nMinTextWidth = 300;
  int m_nLineCount = 1;
  int m_nLineHeight = 23;
  int m_nTextWidth = 400;
  LOGFONT m_lfMessage{};
};

}  // namespace QMZ::Controls
