// The rich-edit instance of QMZ_ScrollBarT: its bars copy the control's
// own scroll information; scroll messages are kept, then the control
// scrolls itself.
#include "QMZ_ScrollBarT_impl.h"

namespace QMZ::Controls {

using Rich = QMZ_ScrollBarT<CRichEditCtrl>;

// The kit gets the control's own page and range, while the page kept for Step is the client size
// in pixels. A kept position beyond a shrunken range is lowered to its maximum.
template <>
long Rich::SetupScrollBars() {
  HWND h = m_hWnd;
  if (!h) return E_FAIL;
  SCROLLINFO v = scrollbar_detail::NativeInfo(h, SB_VERT);
  SCROLLINFO hz = scrollbar_detail::NativeInfo(h, SB_HORZ);
  RECT rc{};
  ::GetClientRect(h, &rc);
  m_nVCount = v.nMax;
  m_nVPos = std::min(m_nVPos, m_nVCount);
  m_nVPage = rc.bottom - rc.top;
  m_nHMax = std::max(hz.nMax, 0);
  m_nHPos = std::min(m_nHPos, m_nHMax);
  m_nHPage = rc.right - rc.left;
  if (m_nBarsKind == 1 || m_nBarsKind == 3) CoolSB_SetScrollInfo(h, SB_VERT, &v, TRUE);
  if (m_nBarsKind == 0 || m_nBarsKind == 3) CoolSB_SetScrollInfo(h, SB_HORZ, &hz, TRUE);
  return 0;
}

// SetupScrollBars merely caps the kept positions; PositionsFromControl then replaces them with the
// control's real ones, so it has to come second.
template <>
long Rich::UpdateScrollBars() {
  SetupScrollBars();
  PositionsFromControl(true, true);
  return 0;
}

template <>
BOOL Rich::EnsureVisible(int, BOOL) {
  return FALSE;
}

template <>
void Rich::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
  // The new position is worked out before the control scrolls, and that value, not one read back,
  // goes to the kit: 40 with SB_LINEDOWN gives 41.
  m_nVPos = scrollbar_detail::Step(m_nVPos, code, pos, 1, m_nVPage, m_nVCount);
  CRichEditCtrl::OnVScroll(code, pos, bar);
  CoolSB_SetScrollPos(m_hWnd, SB_VERT, m_nVPos, TRUE);
}

template <>
void Rich::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
  m_nHPos = scrollbar_detail::Step(m_nHPos, code, pos, 1, m_nHPage, m_nHMax);
  CRichEditCtrl::OnHScroll(code, pos, bar);
  CoolSB_SetScrollPos(m_hWnd, SB_HORZ, m_nHPos, TRUE);
}

// Must stay below the specialisations, since a member may not be specialised after it has been
// instantiated.
template class QMZ_ScrollBarT<CRichEditCtrl>;

}  // namespace QMZ::Controls
