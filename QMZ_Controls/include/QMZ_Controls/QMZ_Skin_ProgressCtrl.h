// The suite's progress bar: a background picture stretched over the control
// and a row (or, vertical, a column filled from the bottom) of element
// pictures that light up one after another as the position grows.
//
// With the range [min, max] and `count` elements, position p lights
// (p - min) * count / (max - min) + 0.5 elements, truncated; a position
// outside the range lights none. Element i (1..count) sits at
// ((i - 1) * w + 3, 3) horizontally and at (3, (count - i) * h + 3)
// vertically. Setters answer HRESULTs. Threads: the window's thread.
#pragma once
#include "QMZ_Controls/QMZ_Bitmap.h"
#include "plat/framework.h"

namespace QMZ::Controls {

class QMZ_Skin_ProgressCtrl : public CStatic, public QMZ_Control {
 public:
  static constexpr int c_nLeftMargin = 3;
  static constexpr int c_nTopMargin = 3;
  static constexpr int c_nRightMargin = 3;
  static constexpr int c_nBottomMargin = 3;
  static constexpr int c_nElementMargin = 0;

  explicit QMZ_Skin_ProgressCtrl(int vertical = 0);
  ~QMZ_Skin_ProgressCtrl() override;

  // Background and element pictures: by id through the control's skin
  // loader (both id forms) or from files. E_INVALIDARG for a missing id or
  // name; a picture that cannot be loaded is left undrawn.
  long SetBitmap_DLL(UINT background, UINT element);
  long SetBitmap(UINT background, UINT element);
  long SetBitmap(const char* background, const char* element);
  long SetProgressCtrlInfo(int element_width, int element_height, int count);
  CSize GetProgresSize() const { return m_szProgress; }
  static CSize GetProgressCtrlSize(bool vertical, int element_width, int element_height, int count);
  long SetRange(int min, int max);
  long GetRange(int& min, int& max) const;
  long SetPos(int pos);
  int GetPos() const { return m_nPos; }

 protected:
  CRect GetElementRect(bool vertical, int index) const;
  // Elements lit at pos; -1 for an empty range or a position outside it.
  int GetElementIndexFromPos(int pos) const;
  long Draw(CDC* dc);
  long DrawBackground(CDC* dc, const CRect& client);
  long DrawElement(CDC* dc, int index);
  long DrawHorizontalBar(CDC* dc, const CRect& client);
  long DrawVerticalBar(CDC* dc, const CRect& client);
  long DrawBorder(CDC* dc);
  long Init();

  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  void Repaint();

  CSize m_szProgress{0, 0};
  int m_nElementWidth = 8;
  int m_nElementHeight = 9;
  int m_nElementCount = 30;
  int m_bVertical = 0;
  int m_nMin = 0;
  int m_nMax = 100;
  int m_nPos = 0;
  QMZ_Bitmap* m_pBackground = nullptr;
  QMZ_Bitmap* m_pElement = nullptr;
};

}  // namespace QMZ::Controls
