// Two edits of the suite's forms. QMZ_Edit draws a two-pixel sunken border
// of its own (grey above and left, white below and right) and answers its
// colour request with fixed colours and an 8-point font of resource string
// 1240's face. QMZ_EditEx sits over a background picture and draws its text
// transparently, single line and vertically centred, in the text colour set.
// Setters with a result answer 1 / 0. Threads: the window's thread.
#pragma once
#include "QMZ_Controls/QMZ_Control.h"
#include "plat/framework.h"

namespace QMZ::Controls {

class QMZ_Edit : public CEdit, public QMZ_Control {
 public:
  QMZ_Edit();
  ~QMZ_Edit() override;

  void SetTextColor(COLORREF color) { m_clrText = color; }
  // A solid background brush of the colour (none before: the parent's
  // answer to the colour request applies).
  void SetBackgroundColor(COLORREF color);

 protected:
  afx_msg void OnNcPaint();
  afx_msg HBRUSH CtlColor(CDC* dc, UINT ctl_color);
  DECLARE_MESSAGE_MAP()

 private:
  CPen m_penGray;
  CPen m_penWhite;
  CFont m_Font;
  CBrush m_brBackground;
  COLORREF m_clrText = 0;
  COLORREF m_clrBackground = 0xFFFFFF;
};

class QMZ_EditEx : public CEdit, public QMZ_Control {
 public:
  QMZ_EditEx();
  ~QMZ_EditEx() override;

  int SetBitmap_DLL(UINT id);
  int SetBitmap(UINT id);
  int SetBitmap(const char* file);
  // A visible child edit at (x, y) of the background picture's size; 0
  // without a picture.
  int CreateEditEx(UINT id, int x, int y, CWnd* parent);
  void SetBackgroundColor(COLORREF color);
  void SetTextColor(COLORREF color) { m_clrText = color; }

 protected:
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnLButtonDown(UINT flags, CPoint p);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint p);
  afx_msg HBRUSH CtlColor(CDC* dc, UINT ctl_color);
  DECLARE_MESSAGE_MAP()

 private:
  void SetImage(QMZ_MemBm* image);

  QMZ_MemBm* m_pBackground = nullptr;
  CFont m_Font;
  CBrush m_brBackground;
  COLORREF m_clrBackground = 0xFFFFFF;
  COLORREF m_clrText = 0;
  CRect m_rcText;
};

}  // namespace QMZ::Controls
