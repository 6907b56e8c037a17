// The skinned slider: a trackbar drawn from three skin bitmaps (track,
// filled part, thumb), operated by mouse and keys; it reports as a standard
// trackbar by posting WM_HSCROLL (MAKEWPARAM(code, position), its window)
// to its parent. Used by the player bar (position, volume) and the video
// popup (position).
//
// Threads: the user-interface thread.
#pragma once
#include "QMZ_Controls/QMZ_MemBm.h"
#include "plat/framework.h"

namespace QMZ::Main {

class QMZ_SkinSlider : public CSliderCtrl {
 public:
  QMZ_SkinSlider();
  ~QMZ_SkinSlider() override;

  // false when a bitmap is missing; else the control, sized to the track
  // bitmap at (x, y), made with WS_CHILD | WS_VISIBLE | TBS_BOTH.
  bool CreateSkinSlider(int x, int y, CWnd* parent, UINT track_id, UINT fill_id, UINT thumb_id, UINT id);
  // The fill and the thumb are then drawn leaving this colour out.
  void SetTransparentColor(COLORREF key);
  void SetMargin(int margin) { m_nMargin = margin; }

  // Where the thumb is drawn for the current position.
  int ThumbXForPosition() const;
  // The position a pointer at client x asks for (min .. max + 1).
  int PositionFromX(int x) const;
  int GetThumbX() const { return m_nThumbX; }

 protected:
  void PreSubclassWindow() override;
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnLButtonDown(UINT flags, CPoint p);
  afx_msg void OnMouseMove(UINT flags, CPoint p);
  afx_msg void OnLButtonUp(UINT flags, CPoint p);
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnKeyUp(UINT ch, UINT repeat, UINT flags);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint p);
  DECLARE_MESSAGE_MAP()

 private:
  // Sets the position for a pointer at x; true when it changed.
  bool TrackTo(int x);
  void Notify(int code);

  BOOL m_bTrans = FALSE;
  COLORREF m_clrTrans = 0xFF00FF;
  int m_nMargin = 0;
  int m_nThumbW = 0, m_nThumbH = 0;
  int m_nTrackW = 0, m_nTrackH = 0;
  QMZ::Controls::QMZ_MemBm m_Thumb, m_Fill, m_Track;
  int m_nThumbX = 0;
  int m_nThumbY = 0;
  CRect m_rcCtrl;
  bool m_bDragging = false;
  bool m_bChanged = false;
};

}  // namespace QMZ::Main
