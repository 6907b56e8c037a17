// The image button: one strip of two to five state cells (0 normal, 1 hover,
// 2 pressed, 3 selected, 4 disabled), a latched "selected" state, hover
// tracking and a tooltip. Clicks reach the parent as BN_CLICKED; a double
// click acts as two clicks when the thread's loop pre-translates messages
// (the framework's loops do).
//
// Create and load operations answer 1 or 0. The button keeps the size of
// one cell. Threads: the window's thread.
#pragma once
#include "QMZ_Controls/QMZ_Control.h"
#include "plat/framework.h"

namespace QMZ::Controls {

class QMZ_ButtonEx : public CButton, public QMZ_Control {
 public:
  // How many cells the strip holds: s_ImgCnt[style].
  enum QMZ_BUTTONEX_STYLE {
    QMZ_BUTTONEX_2IMG = 0,        // normal, pressed
    QMZ_BUTTONEX_3IMG = 1,        // normal, (unused), pressed
    QMZ_BUTTONEX_3IMG_HOVER = 2,  // normal, hover, pressed
    QMZ_BUTTONEX_4IMG_HOVER = 3,  // normal, hover, pressed, selected
    QMZ_BUTTONEX_5IMG_HOVER = 4,  // normal, hover, pressed, selected, disabled
  };
  static const int s_ImgCnt[5];

  QMZ_ButtonEx();
  ~QMZ_ButtonEx() override;

  // The strip by bitmap id through the mixin's skin loader (both forms), or
  // from a bitmap file.
  int SetBitmap_DLL(UINT id);
  int SetBitmap(UINT id);
  int SetBitmap(const char* file);
  // 0 without a strip. The size is one cell of the strip for the style (the
  // cells side by side with option 1, stacked otherwise); a child window with
  // the text "QMZ_ButonEx" at (x, y), shown.
  int CreateButtonEx(UINT id, int x, int y, CWnd* parent, QMZ_BUTTONEX_STYLE style, QMZ_IMG_OPTION option);
  // Sets the selected flag and repaints without erasing; 1.
  int SetSelected(int selected);
  int GetSelected() const { return m_bSelected; }
  // Hover tracking on (1) or off.
  void SetOverEvent(int on) { m_bOverEvent = on; }
  void SetTrans(COLORREF key);
  long SetTooltipText(const char* text, int activate);
  long ActivateTooltip(int activate);

  BOOL PreTranslateMessage(MSG* msg) override;
  void DrawItem(LPDRAWITEMSTRUCT dis) override;

  // The cell chosen at the last paint.
  int GetImageIndex() const { return m_nImgIndex; }

 protected:
  void PreSubclassWindow() override;
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnMouseMove(UINT flags, CPoint p);
  afx_msg void OnMouseHover(UINT flags, CPoint p);
  afx_msg void OnMouseLeave();
  afx_msg void OnLButtonDown(UINT flags, CPoint p);
  DECLARE_MESSAGE_MAP()

 private:
  void SetStrip(QMZ_MemBm* strip);

  int m_bOverEvent = 1;
  BOOL m_bTracking = FALSE;  // the answer of the last mouse-tracking request
  int m_bHover = 0;
  int m_bSelected = 0;
  CRect m_rcButton;
  QMZ_MemBm* m_pBitmap = nullptr;
  QMZ_IMG_OPTION m_ImgOption = QMZ_IMG_HORZ;
  int m_nImgIndex = 0;
  QMZ_BUTTONEX_STYLE m_Style = QMZ_BUTTONEX_5IMG_HOVER;
  CToolTipCtrl m_ToolTip;
};

}  // namespace QMZ::Controls
