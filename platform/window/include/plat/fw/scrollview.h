// CScrollView: a window that draws a document larger than itself and
// scrolls it with its native bars. The document's size is set with
// SetScrollSizes (pixels: MM_TEXT); OnDraw draws it with the DC's origin
// moved by the scroll position, so it draws in document coordinates. Scroll
// messages, the wheel (three lines a notch) and resizing move the position
// within 0 .. size - client size; a bar shows while the document is wider
// (taller) than the client area.
//
// Threads: the window's own thread.
#pragma once
#include "plat/fw/dc.h"
#include "plat/fw/wnd.h"

constexpr int MM_TEXT = 1;

class CScrollView : public CWnd {
  DECLARE_DYNAMIC(CScrollView)

 public:
  CScrollView() = default;
  // A page and line of {0, 0}: a tenth of the document, and a tenth of that.
  static const SIZE sizeDefault;

  void SetScrollSizes(int map_mode, SIZE total, const SIZE& page = sizeDefault, const SIZE& line = sizeDefault);
  CPoint GetScrollPosition() const { return m_ptPos; }
  CSize GetTotalSize() const { return m_totalDev; }
  void GetDeviceScrollSizes(int& map_mode, SIZE& total, SIZE& page, SIZE& line) const;
  void ScrollToPosition(POINT pt);

  // Draws the document (the DC is prepared by OnPrepareDC).
  virtual void OnDraw(CDC* dc) = 0;
  virtual void OnPrepareDC(CDC* dc);
  // One scroll code (SB_*) of the horizontal bar in the low byte and of the
  // vertical bar in the high byte (0xFF: none); TRUE when the view moved.
  virtual BOOL OnScroll(UINT code, UINT pos, BOOL do_scroll = TRUE);
  virtual BOOL OnScrollBy(CSize size, BOOL do_scroll = TRUE);

 protected:
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint p);
  DECLARE_MESSAGE_MAP()

  void UpdateBars();

  int m_nMapMode = 0;  // 0 until SetScrollSizes
  CSize m_totalDev;
  CSize m_pageDev;
  CSize m_lineDev;
  CPoint m_ptPos;
};
