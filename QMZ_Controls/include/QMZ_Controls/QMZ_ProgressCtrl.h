// A progress bar in three flat colours: background, a one-pixel border and
// the filled part. The filled part of a horizontal bar runs from left + 1 to
// (pos - min) * (right - 1 - (left + 1)) / (max - min) (computed in floating
// point, truncated); a vertical bar fills from the bottom. Setters answer
// HRESULTs. Threads: the window's thread.
#pragma once
#include "plat/framework.h"

namespace QMZ::Controls {

class QMZ_ProgressCtrl : public CProgressCtrl {
 public:
  static constexpr COLORREF c_clrBorder = 0x4D2B24;
  static constexpr COLORREF c_clrBackground = 0xA89D93;
  static constexpr COLORREF c_clrProgress = 0xFFEBAD;

  explicit QMZ_ProgressCtrl(int vertical = 0);
  ~QMZ_ProgressCtrl() override;

  long SetRange(int min, int max);
  long GetRange(int& min, int& max) const;
  long SetPos(int pos);
  int GetPos() const { return m_nPos; }
  long SetColors(COLORREF progress, COLORREF background, COLORREF border);

 protected:
  long CreatePens();
  long DeletePens();
  CRect GetProgressRect(const CRect& client) const;
  long Draw(CDC* dc);
  long DrawHorizontalBar(CDC* dc, const CRect& client);
  long DrawVerticalBar(CDC* dc, const CRect& client);
  long DrawBorder(CDC* dc, const CRect& client);

  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  void Repaint();

  COLORREF m_clrBorder = c_clrBorder;
  COLORREF m_clrBackground = c_clrBackground;
  COLORREF m_clrProgress = c_clrProgress;
  CPen m_penBorder;
  CPen m_penBackground;
  CPen m_penProgress;
  int m_bVertical = 0;
  int m_nMin = 0;
  int m_nMax = 100;
  int m_nPos = 0;
};

}  // namespace QMZ::Controls
