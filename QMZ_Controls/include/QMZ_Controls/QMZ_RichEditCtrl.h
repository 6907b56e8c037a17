// A read-mostly rich edit: plain text in one font (9 points, the face of
// resource string 1240) with 30 twips before and after each paragraph,
// never scroll bars, and an optional hint text that vanishes at the first
// click or focus (SetText, then SetFirst(true)). Threads: the window's thread.
#pragma once
#include "plat/framework.h"

namespace QMZ::Controls {

class QMZ_RichEditCtrl : public CRichEditCtrl {
  DECLARE_DYNAMIC(QMZ_RichEditCtrl)

 public:
  QMZ_RichEditCtrl();
  ~QMZ_RichEditCtrl() override;

  // Formats, then replaces the whole content with text streamed in as plain
  // text; clears the first-use flag. False for null.
  bool SetText(const char* text);
  bool SetFontFormat();
  void SetFirst(bool first) { m_bFirst = first; }
  bool GetFirst() const { return m_bFirst; }

  // Stream callbacks. In: the cookie is a CString*; each call hands out up to
  // count bytes from its front and removes them. Out: appends to the
  // CString* cookie. Both answer 0.
  static DWORD StreamInCallback(DWORD_PTR cookie, BYTE* buffer, LONG count, LONG* done);
  static DWORD StreamOutCallback(DWORD_PTR cookie, BYTE* buffer, LONG count, LONG* done);

 protected:
  afx_msg void OnSetFocusReflect();
  afx_msg void OnLButtonDown(UINT flags, CPoint p);
  afx_msg void OnNcCalcSize(BOOL calc_valid, NCCALCSIZE_PARAMS* params);
  DECLARE_MESSAGE_MAP()

 private:
  void ClearHint();

  bool m_bFirst = true;
  LOGFONT m_lf{};
  COLORREF m_clrText = 0;
  int m_nFontSize = 9;
};

}  // namespace QMZ::Controls
