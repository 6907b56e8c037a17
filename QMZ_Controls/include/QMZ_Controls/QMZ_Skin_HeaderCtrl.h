// The header of the skinned report list (QMZ_Skin_ListCtrl): paints itself
// from three skin pieces (a left edge, a stretched middle and a right edge)
// and centres each column's title in a 9-point font. A double click on a
// divider is swallowed, so it does not size the column.
//
// Threads: the list's own thread.
#pragma once
#include "QMZ_Controls/QMZ_Bitmap.h"
#include "plat/framework.h"

namespace QMZ::Controls {

class QMZ_Skin_ListCtrl;

class QMZ_Skin_HeaderCtrl : public CHeaderCtrl {
  DECLARE_DYNAMIC(QMZ_Skin_HeaderCtrl)

 public:
  QMZ_Skin_HeaderCtrl();
  ~QMZ_Skin_HeaderCtrl() override;

  // The three background pieces by resource id, stopping at the first that
  // does not load; 0.
  long LoadNormalImages(UINT left, UINT middle, UINT right);
  // The sort arrows by resource id, the same way; 0.
  long LoadUpDownImages(UINT up, UINT down);
  // From bitmap files: E_INVALIDARG for a null or empty path, else 0.
  long LoadNormalImages(const char* left, const char* middle, const char* right);
  long LoadUpDownImages(const char* up, const char* down);
  // Fills the kept font description (12 high, the face of string 1240); 0.
  long InitFont();
  void SetListCtrl(QMZ_Skin_ListCtrl* list) { m_pList = list; }
  QMZ_Skin_ListCtrl* GetListCtrl() const { return m_pList; }
  // Paints the whole header through an off-screen surface.
  void DrawNormal(CDC* dc);
  // The sort arrow of one item, by its HDF_SORTUP / HDF_SORTDOWN format
  // flag; nothing without a list. The header itself never calls it.
  void DrawArrow(CDC* dc, int item);
  // Owner drawing of an item draws nothing: the header paints itself.
  void DrawItem(LPDRAWITEMSTRUCT) override {}
  const LOGFONT& GetLogFont() const { return m_lf; }

 protected:
  void PreSubclassWindow() override;
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnLButtonDown(UINT flags, CPoint p);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint p);
  DECLARE_MESSAGE_MAP()

 private:
  QMZ_Bitmap m_bmNormal[3];  // left edge, middle, right edge
  QMZ_Bitmap m_bmUp;
  QMZ_Bitmap m_bmDown;
  QMZ_Skin_ListCtrl* m_pList = nullptr;
  LOGFONT m_lf{};
  CFont m_fontWindow;
};

}  // namespace QMZ::Controls
