// Check boxes and option buttons: an image and the window text beside it
// (in the default interface font, 3 pixels right of the image). The plain
// forms take separate images (unchecked, checked, disabled), the Ex forms one
// strip. A click toggles a check box (QMZ_CheckBox also sends its message
// to the parent: wParam the new state, lParam 0) or checks an option and
// unchecks the options of its dialog group; the parent gets BN_CLICKED as
// well. Control ids: 5500 + message, 5600 + id, 5700 + id, 5800 + id (ids
// below 100 for the last three). Create and load operations answer 1 or 0;
// each control keeps the size given to its create call. Threads: the
// window's thread.
#pragma once
#include "QMZ_Controls/QMZ_Control.h"
#include "plat/framework.h"

namespace QMZ::Controls {

class QMZ_CheckBox : public CButton, public QMZ_Control {
 public:
  QMZ_CheckBox();
  ~QMZ_CheckBox() override;

  // Unchecked and checked required, disabled optional (null / 0); ids go
  // through the mixin's skin loader.
  int SetBitmap(const char* unchecked, const char* checked, const char* disabled);
  int SetBitmap(UINT unchecked, UINT checked, UINT disabled);
  // Needs the unchecked and checked images; the control id is 5500 + message.
  int Create_MCrossCheckBox(UINT message, int x, int y, int w, int h, CWnd* parent);
  int IsChecked() const { return m_bChecked; }
  void SetCheckBox(int checked) { m_bChecked = checked ? 1 : 0; }
  void SetTrans(COLORREF key);
  void DrawItem(LPDRAWITEMSTRUCT dis) override;

 protected:
  void PreSubclassWindow() override;
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnClicked();
  DECLARE_MESSAGE_MAP()

 private:
  QMZ_MemBm* m_pImage[3] = {};  // unchecked, checked, disabled
  int m_bChecked = 0;
  UINT m_nMessage = 0;
  CRect m_rcButton;
};

class QMZ_CheckBoxEx : public CButton, public QMZ_Control {
 public:
  // The strip holds style + 1 cells: unchecked, checked, disabled.
  enum QMZ_CHECKBOXEX_STYLE { QMZ_CHECKBOXEX_1IMG = 0, QMZ_CHECKBOXEX_2IMG = 1, QMZ_CHECKBOXEX_3IMG = 2 };

  QMZ_CheckBoxEx();
  ~QMZ_CheckBoxEx() override;

  int SetBitmap(const char* file);
  int SetBitmap(UINT id);
  // Needs the strip and id below 100; the control id is 5600 + id.
  int Create_MCrossCheckBoxEx(UINT id, int x, int y, int w, int h, CWnd* parent, QMZ_CHECKBOXEX_STYLE style,
                              QMZ_IMG_OPTION option);
  int IsChecked() const { return m_bChecked; }
  void SetCheckBox(int checked) { m_bChecked = checked ? 1 : 0; }
  void SetTrans(COLORREF key);
  void DrawItem(LPDRAWITEMSTRUCT dis) override;

 protected:
  void PreSubclassWindow() override;
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnClicked();
  DECLARE_MESSAGE_MAP()

 private:
  QMZ_MemBm* m_pStrip = nullptr;
  int m_bChecked = 0;
  QMZ_CHECKBOXEX_STYLE m_Style = QMZ_CHECKBOXEX_2IMG;
  QMZ_IMG_OPTION m_ImgOption = QMZ_IMG_HORZ;
  CRect m_rcButton;
};

class QMZ_Option : public CButton, public QMZ_Control {
 public:
  QMZ_Option();
  ~QMZ_Option() override;

  int SetBitmap(const char* unchecked, const char* checked, const char* disabled);
  int SetBitmap(UINT unchecked, UINT checked, UINT disabled);
  // Needs the unchecked and checked images and id below 100; the control id
  // is 5700 + id.
  int Create_MCrossOption(UINT id, int x, int y, int w, int h, CWnd* parent);
  int IsChecked() const { return m_bChecked; }
  void SetCheckBox(int checked) { m_bChecked = checked ? 1 : 0; }
  void SetTrans(COLORREF key);
  void DrawItem(LPDRAWITEMSTRUCT dis) override;

 protected:
  void PreSubclassWindow() override;
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnClicked();
  DECLARE_MESSAGE_MAP()

 private:
  QMZ_MemBm* m_pImage[3] = {};
  int m_bChecked = 0;
  CRect m_rcButton;
};

class QMZ_OptionEx : public CButton, public QMZ_Control {
 public:
  enum QMZ_OPTIONEX_STYLE { QMZ_OPTIONEX_1IMG = 0, QMZ_OPTIONEX_2IMG = 1, QMZ_OPTIONEX_3IMG = 2 };

  QMZ_OptionEx();
  ~QMZ_OptionEx() override;

  int SetBitmap(const char* file);
  int SetBitmap(UINT id);
  // Needs the strip and id below 100; the control id is 5800 + id.
  int Create_MCrossOptionEx(UINT id, int x, int y, int w, int h, CWnd* parent, QMZ_OPTIONEX_STYLE style,
                            QMZ_IMG_OPTION option);
  int IsChecked() const { return m_bChecked; }
  void SetCheckBox(int checked) { m_bChecked = checked ? 1 : 0; }
  void SetTrans(COLORREF key);
  void DrawItem(LPDRAWITEMSTRUCT dis) override;

 protected:
  void PreSubclassWindow() override;
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnClicked();
  DECLARE_MESSAGE_MAP()

 private:
  QMZ_MemBm* m_pStrip = nullptr;
  int m_bChecked = 0;
  QMZ_OPTIONEX_STYLE m_Style = QMZ_OPTIONEX_2IMG;
  QMZ_IMG_OPTION m_ImgOption = QMZ_IMG_HORZ;
  CRect m_rcButton;
};

}  // namespace QMZ::Controls
