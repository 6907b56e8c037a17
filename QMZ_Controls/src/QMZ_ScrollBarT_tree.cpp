// The tree instance of QMZ_ScrollBarT: the tree scrolls itself; its bars
// copy the tree's own scroll information, read again each time.
#include "QMZ_ScrollBarT_impl.h"

namespace QMZ::Controls {

using Tree = QMZ_ScrollBarT<CTreeCtrl>;

namespace {

// The tree's own bar, its maximum 0 when the tree reports no page.
SCROLLINFO TreeInfo(HWND h, int bar) {
  SCROLLINFO si = scrollbar_detail::NativeInfo(h, bar);
  if (si.nPage == 0) si.nMax = 0;
  return si;
}

// While the kit's thumb is dragged, the tree reads the track position from
// its own bar: hand it the kit's first, so the tree follows the thumb.
void TrackToNative(HWND h, int bar, UINT code) {
  if (code != SB_THUMBTRACK && code != SB_THUMBPOSITION) return;
  if (!CoolSB_IsCoolScrollEnabled(h)) return;
  SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
  if (CoolSB_GetScrollInfo(h, bar, &si)) ::SetScrollPos(h, bar, si.nTrackPos, FALSE);
}

}  // namespace

template <>
long Tree::SetupScrollBars() {
  HWND h = m_hWnd;
  if (!h) return E_FAIL;
  if (m_nBarsKind == 0 || m_nBarsKind == 3) {
    SCROLLINFO si = TreeInfo(h, SB_HORZ);
    CoolSB_SetScrollInfo(h, SB_HORZ, &si, TRUE);
  }
  if (m_nBarsKind == 1 || m_nBarsKind == 3) {
    SCROLLINFO si = TreeInfo(h, SB_VERT);
    CoolSB_SetScrollInfo(h, SB_VERT, &si, TRUE);
  }
  return 0;
}

template <>
long Tree::UpdateScrollBars() {
  SetupScrollBars();
  PositionsFromControl(true, true);
  return 0;
}

// Rows of a tree are items, not indexes: nothing to make visible by number.
template <>
BOOL Tree::EnsureVisible(int, BOOL) {
  return FALSE;
}

template <>
void Tree::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
  TrackToNative(m_hWnd, SB_VERT, code);
  CTreeCtrl::OnVScroll(code, pos, bar);
  PositionsFromControl(false, true);
}

template <>
void Tree::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
  TrackToNative(m_hWnd, SB_HORZ, code);
  CTreeCtrl::OnHScroll(code, pos, bar);
  PositionsFromControl(true, false);
}

template class QMZ_ScrollBarT<CTreeCtrl>;

}  // namespace QMZ::Controls
