// The update dialog's skinned controls: the owner-drawn button of three
// image strips with a caption (Yes, No) and the segmented progress bar.
// Both take their pictures from the program's own resources (skin_parts.h
// has the rules they draw by). Threads: the user-interface thread.
#pragma once
#include <string>

#include "plat/framework.h"
#include "skin_parts.h"

namespace QMZ::LiveUpdate {

class QMZ_LiveUpdate_Button : public CButton {
  DECLARE_DYNAMIC(QMZ_LiveUpdate_Button)

 public:
  QMZ_LiveUpdate_Button();
  ~QMZ_LiveUpdate_Button() override;

  // The three strips (middle required: E_INVALIDARG without it); style 0
  // has five images per strip (normal, hover, pressed, latched, disabled).
  HRESULT SetBitmaps(HINSTANCE resources, UINT middle, UINT left, UINT right, int style);
  // E_INVALIDARG without a text.
  HRESULT SetCaption(const char* text);
  // Lays the pieces out and makes the window (text "QMZ_ButonEx", child,
  // visible). E_FAIL without a middle strip or when the window cannot be
  // made.
  HRESULT Create(UINT id, const RECT& rect, CWnd* parent, int orientation);
  int GetDrawState() const { return m_nDrawState; }
  bool IsHovered() const { return m_bHover; }

 protected:
  void PreSubclassWindow() override;
  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  afx_msg void OnMouseMove(UINT flags, CPoint p);
  afx_msg void OnMouseHover(UINT flags, CPoint p);
  afx_msg void OnMouseLeave();
  afx_msg void OnKillFocus(CWnd* next);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint p);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnCaptureChanged(CWnd* wnd);
  DECLARE_MESSAGE_MAP()

 private:
  void SetHover(bool hover);

  QMZ_LiveUpdateImageStrip m_Left, m_Middle, m_Right;
  int m_nImageStyle = 0;
  int m_nImageCount = 5;
  std::string m_sCaption;
  CRect m_rcButton;
  int m_nDrawState = kBtnNormal;
  int m_nPrevDrawState = kBtnNormal;
  bool m_bHover = false;
  bool m_bLatched = false;  // never set in this program
  COLORREF m_clrCaption = 0x393939;
  HFONT m_hFont = nullptr;
};

class QMZ_LiveUpdate_ProgressCtrl : public CStatic {
  DECLARE_DYNAMIC(QMZ_LiveUpdate_ProgressCtrl)

 public:
  explicit QMZ_LiveUpdate_ProgressCtrl(bool vertical = false);

  HRESULT SetBitmaps(HINSTANCE resources, UINT background, UINT element);
  HRESULT SetElementLayout(int width, int height, int count);
  // E_INVALIDARG unless min < max.
  HRESULT SetRange(int min, int max);
  HRESULT SetPos(int pos);
  int GetPos() const { return m_nPos; }
  int GetWidth() const { return m_Layout.ControlSize().cx; }
  int GetHeight() const { return m_Layout.ControlSize().cy; }

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()

 private:
  void Repaint();

  QMZ_LiveUpdateProgressLayout m_Layout;
  int m_nMin = 0;
  int m_nMax = 100;
  int m_nPos = 0;
  QMZ_Bitmap m_Background;
  QMZ_Bitmap m_Element;
};

}  // namespace QMZ::LiveUpdate
