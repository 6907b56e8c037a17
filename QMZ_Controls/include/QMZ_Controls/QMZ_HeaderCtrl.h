// The header of the report list: paints itself from three skin pieces (a
// left edge, the background and a right edge), centres each title in its
// title font and colour, draws a check box over the check column and the
// sort arrows that SetSortIcon asks for, and keeps every column at least as
// wide as its column type's minimum while the user drags a divider.
//
// Threads: the list's own thread.
#pragma once
#include "QMZ_Controls/QMZ_Bitmap.h"
#include "QMZ_Controls/QMZ_Control.h"
#include "plat/framework.h"

namespace QMZ::Controls {

class QMZ_ListCtrl;

class QMZ_HeaderCtrl : public CHeaderCtrl, public QMZ_Control {
  DECLARE_DYNAMIC(QMZ_HeaderCtrl)

 public:
  struct _HEADERINFO {
    UINT left_id = 21327;     // the piece at each column's left edge
    UINT back_id = 21328;     // the background
    UINT right_id = 21326;    // the piece at each column's right edge
    UINT sort_id = 8512;      // strip: unused, ascending, descending
    UINT checkbox_id = 21331; // strip: unticked, ticked
    COLORREF title_color = 0;
    int size = 21;            // 22: a 14-point title font, else 13 points
  };

  QMZ_HeaderCtrl();
  ~QMZ_HeaderCtrl() override;

  void SetListCtrl(QMZ_ListCtrl* list) { m_pList = list; }
  long SetHeaderInfo(const _HEADERINFO& info);
  // Reloads the five bitmaps by their ids; E_FAIL at the first that fails.
  virtual long Reload();
  bool GetNoChecked() const { return m_bChecked; }
  void SetNoChecked(bool checked);
  long ResetState();
  // The check box over the check column; empty without items, list or check column.
  CRect GetCheckBoxRect();
  void DrawNormal(CDC* dc);
  void DrawCheckBox(CDC* dc);
  void DrawArrow(CDC* dc, int item);
  // Owner drawing of an item draws nothing: the header paints itself.
  void DrawItem(LPDRAWITEMSTRUCT) override {}
  const _HEADERINFO& GetHeaderInfo() const { return m_Info; }
  int GetPressedColumn() const { return m_nPressed; }
  // The titles' font: 13 high, 12 where the user's language is Korean or
  // Traditional Chinese.
  const CFont& GetTitleFont() const { return m_fontTitle; }

 protected:
  long LoadNormalImages(UINT left, UINT back, UINT right);
  long LoadUpDownImages(UINT id);
  long LoadCheckBoxImages(UINT id);
  long SetTitleColor(COLORREF c);
  void PreSubclassWindow() override;

  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnLButtonDown(UINT flags, CPoint p);
  afx_msg void OnLButtonUp(UINT flags, CPoint p);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint p);
  DECLARE_MESSAGE_MAP()

 private:
  long InitFont();
  int CheckColumn();

  QMZ_Bitmap m_bmNormal[3];
  QMZ_Bitmap m_bmSort;
  QMZ_Bitmap m_bmCheck;
  QMZ_ListCtrl* m_pList = nullptr;
  CFont m_fontTitle;
  CFont m_fontWindow;
  COLORREF m_clrTitle = 0;
  bool m_bChecked = false;
  int m_nPressed = -1;
  int m_nMinWidth = 0;
  CPoint m_ptPress;
  _HEADERINFO m_Info;
};

}  // namespace QMZ::Controls
