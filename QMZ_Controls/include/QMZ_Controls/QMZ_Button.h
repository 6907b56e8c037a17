// An image button with four separate images: normal, pressed, hover
// (optional) and disabled (optional). Style 0 shows the pressed image while
// pushed; style 1 also tracks hover. Create and load operations answer 1
// or 0. The button keeps the size of its normal image. Threads: the
// window's thread.
#pragma once
#include "QMZ_Controls/QMZ_Control.h"
#include "plat/framework.h"

namespace QMZ::Controls {

class QMZ_Button : public CButton, public QMZ_Control {
 public:
  enum QMZ_BUTTON_STYLE { QMZ_BUTTON_PUSH = 0, QMZ_BUTTON_HOVER = 1 };

  QMZ_Button();
  ~QMZ_Button() override;

  // Normal and pressed are required; hover and disabled are loaded only when
  // given (non-null / non-zero). 1 when every image asked for loaded.
  int SetBitmap(const char* normal, const char* pressed, const char* hover, const char* disabled);
  int SetBitmap(UINT normal, UINT pressed, UINT hover, UINT disabled);
  int SetBitmap_DLL(UINT normal, UINT pressed, UINT hover, UINT disabled);
  // Style 0 needs the normal and pressed images, style 1 also the hover
  // image; the window ("QMZ_Buton") has the normal image's size.
  int CreateButton(UINT id, int x, int y, CWnd* parent, QMZ_BUTTON_STYLE style);
  void SetTrans(COLORREF key);
  long SetTooltipText(const char* text, int activate);
  long ActivateTooltip(int activate);

  BOOL PreTranslateMessage(MSG* msg) override;
  void DrawItem(LPDRAWITEMSTRUCT dis) override;

 protected:
  void PreSubclassWindow() override;
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnMouseMove(UINT flags, CPoint p);
  afx_msg void OnMouseHover(UINT flags, CPoint p);
  afx_msg void OnMouseLeave();
  DECLARE_MESSAGE_MAP()

 private:
  enum { kNormal, kPressed, kHover, kDisabled, kCount };
  int Load(int slot, const char* file);
  int Load(int slot, UINT id);

  QMZ_MemBm* m_pImage[kCount] = {};
  QMZ_BUTTON_STYLE m_Style = QMZ_BUTTON_PUSH;
  int m_bHover = 0;
  CRect m_rcButton;
  CToolTipCtrl m_ToolTip;
};

}  // namespace QMZ::Controls
