// CScrollView: a document larger than the window, scrolled by the native bars.
#include "plat/fw/scrollview.h"
#include <algorithm>
#include "plat/winctrl.h"

IMPLEMENT_DYNAMIC(CScrollView, CWnd)

BEGIN_MESSAGE_MAP(CScrollView, CWnd)
  ON_WM_PAINT()
  ON_WM_SIZE()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
  ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

const SIZE CScrollView::sizeDefault = {0, 0};

void CScrollView::SetScrollSizes(int map_mode, SIZE total, const SIZE& page, const SIZE& line) {
  m_nMapMode = map_mode;
  // Negative sizes count as 0, which keeps the scroll limits below from going negative.
  m_totalDev = CSize(std::max<LONG>(total.cx, 0), std::max<LONG>(total.cy, 0));
  m_pageDev = page;
  // A zero page becomes a tenth of the total and a zero line a tenth of the page: a total of 1000
  // gives 100 and 10. Small totals can round to 0, so the scrolling code uses at least 1.
  if (m_pageDev.cx == 0) m_pageDev.cx = m_totalDev.cx / 10;
  if (m_pageDev.cy == 0) m_pageDev.cy = m_totalDev.cy / 10;
  m_lineDev = line;
  if (m_lineDev.cx == 0) m_lineDev.cx = m_pageDev.cx / 10;
  if (m_lineDev.cy == 0) m_lineDev.cy = m_pageDev.cy / 10;
  // The sizes may be set before the window exists. They are kept, and OnSize applies them later.
  if (m_hWnd) {
    UpdateBars();
    Invalidate(TRUE);
  }
}

void CScrollView::GetDeviceScrollSizes(int& map_mode, SIZE& total, SIZE& page, SIZE& line) const {
  map_mode = m_nMapMode;
  total = m_totalDev;
  page = m_pageDev;
  line = m_lineDev;
}

void CScrollView::UpdateBars() {
  if (!m_hWnd) return;
  // Showing one bar narrows the client area, which may call for the other.
  for (int pass = 0; pass < 3; ++pass) {
    CRect before;
    GetClientRect(&before);
    // The furthest position is total minus client: 1000 in a 300 window gives 700. The inner max
    // keeps the upper bound at 0 or more when all fits, as std::clamp needs ordered bounds.
    m_ptPos.x = std::clamp<LONG>(m_ptPos.x, 0, std::max<LONG>(0, m_totalDev.cx - before.Width()));
    m_ptPos.y = std::clamp<LONG>(m_ptPos.y, 0, std::max<LONG>(0, m_totalDev.cy - before.Height()));
    // The range is inclusive, hence the minus 1. With the page set to the client width, the bar's
    // own furthest position is 999 - 300 + 1 = 700, the same limit as above.
    SCROLLINFO h{sizeof h, SIF_RANGE | SIF_PAGE | SIF_POS, 0, m_totalDev.cx - 1, static_cast<UINT>(before.Width()),
                 m_ptPos.x, 0};
    SCROLLINFO v{sizeof v, SIF_RANGE | SIF_PAGE | SIF_POS, 0, m_totalDev.cy - 1, static_cast<UINT>(before.Height()),
                 m_ptPos.y, 0};
    ::SetScrollInfo(m_hWnd, SB_HORZ, &h, TRUE);
    ::SetScrollInfo(m_hWnd, SB_VERT, &v, TRUE);
    CRect after;
    GetClientRect(&after);
    // Unchanged client area means the bars have settled. The pass limit ends the loop if they keep
    // switching.
    if (after == before) break;
  }
}

void CScrollView::ScrollToPosition(POINT pt) {
  CRect rc;
  GetClientRect(&rc);
  CPoint to(std::clamp<LONG>(pt.x, 0, std::max<LONG>(0, m_totalDev.cx - rc.Width())),
            std::clamp<LONG>(pt.y, 0, std::max<LONG>(0, m_totalDev.cy - rc.Height())));
  // At the edge or on a repeated request nothing moves, so the bars and the window are left alone.
  if (to == m_ptPos) return;
  CSize d = to - m_ptPos;
  // The position is stored before the window scrolls, because painting the uncovered strip takes
  // its origin from it.
  m_ptPos = to;
  ::SetScrollPos(m_hWnd, SB_HORZ, m_ptPos.x, TRUE);
  ::SetScrollPos(m_hWnd, SB_VERT, m_ptPos.y, TRUE);
  // The content moves against the position: going from 100 to 130 shifts the pixels up by 30.
  ScrollWindow(-d.cx, -d.cy);
}

void CScrollView::OnPrepareDC(CDC* dc) {
  // Lets OnDraw use document coordinates: at position 480, a point at y 500 appears at y 20.
  if (dc) dc->SetViewportOrg(-m_ptPos.x, -m_ptPos.y);
}

BOOL CScrollView::OnScrollBy(CSize size, BOOL do_scroll) {
  CPoint old = m_ptPos;
  // A trial run: it applies the same limits as ScrollToPosition and only tells whether the view
  // would move.
  if (!do_scroll) {
    CRect rc;
    GetClientRect(&rc);
    CPoint to = m_ptPos + size;
    return std::clamp<LONG>(to.x, 0, std::max<LONG>(0, m_totalDev.cx - rc.Width())) != old.x ||
           std::clamp<LONG>(to.y, 0, std::max<LONG>(0, m_totalDev.cy - rc.Height())) != old.y;
  }
  ScrollToPosition(m_ptPos + size);
  return m_ptPos != old;
}

BOOL CScrollView::OnScroll(UINT code, UINT pos, BOOL do_scroll) {
  CRect rc;
  GetClientRect(&rc);
  auto step = [&](UINT c, int now, int line, int page, int total, int client, int track) {
    // Results may lie outside the document, such as a negative bottom when all fits. OnScrollBy
    // limits them.
    switch (c) {
      case SB_LINEUP: return now - line;
      case SB_LINEDOWN: return now + line;
      case SB_PAGEUP: return now - page;
      case SB_PAGEDOWN: return now + page;
      case SB_TOP: return 0;
      case SB_BOTTOM: return total - client;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: return track;
      default: return now;
    }
  };
  auto track = [&](int bar) {
    SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    // The position in the message has only 16 bits, so 70000 would arrive as 4464. The bar itself
    // gives the full value, and pos serves only if that query fails.
    return ::GetScrollInfo(m_hWnd, bar, &si) ? si.nTrackPos : static_cast<int>(pos);
  };
  CPoint to = m_ptPos;
  // The horizontal code is in the low byte and the vertical one in the next. 0xFF means no
  // movement on that axis: 0x03FF is a page down alone.
  UINT hc = code & 0xFF, vc = (code >> 8) & 0xFF;
  if (hc != 0xFF)
    to.x = step(hc, m_ptPos.x, std::max<LONG>(1, m_lineDev.cx), std::max<LONG>(1, m_pageDev.cx), m_totalDev.cx,
                rc.Width(), track(SB_HORZ));
  if (vc != 0xFF)
    to.y = step(vc, m_ptPos.y, std::max<LONG>(1, m_lineDev.cy), std::max<LONG>(1, m_pageDev.cy), m_totalDev.cy,
                rc.Height(), track(SB_VERT));
  return OnScrollBy(to - m_ptPos, do_scroll);
}

void CScrollView::OnPaint() {
  CPaintDC dc(this);
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

void CScrollView::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // A larger window can leave the position beyond the new limit. UpdateBars pulls it back as well
  // as resizing the thumbs.
  UpdateBars();
}

void CScrollView::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
  if (bar) return;  // a scroll-bar control of the view's own is not its bars
  OnScroll((code & 0xFF) | 0xFF00, pos);
}

void CScrollView::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
  if (bar) return;
  OnScroll(0xFF | ((code & 0xFF) << 8), pos);
}

BOOL CScrollView::OnMouseWheel(UINT, short delta, CPoint) {
  // One notch is 120: turning it forward gives -3 lines, which is up. A delta smaller than 40
  // rounds to 0, and FALSE reports it as not handled.
  int lines = -delta * 3 / WHEEL_DELTA;
  if (lines == 0) return FALSE;
  // Without a visible vertical bar, the wheel scrolls sideways.
  bool vertical = m_totalDev.cy > 0 && (GetStyle() & WS_VSCROLL);
  CSize by = vertical ? CSize(0, lines * std::max<LONG>(1, m_lineDev.cy)) : CSize(lines * std::max<LONG>(1, m_lineDev.cx), 0);
  return OnScrollBy(by);
}
