// The list instance of QMZ_ScrollBarT: the vertical bar counts rows, the
// horizontal bar pixels, and scroll messages move the list with LVM_SCROLL.
#include "QMZ_ScrollBarT_impl.h"

namespace QMZ::Controls {

using List = QMZ_ScrollBarT<CListCtrl>;

namespace {

// The thumb's position as the kit tracks it: whole, where the message's
// high word holds only 16 bits (lists of more than 65,535 rows). The kit's
// value is taken only when its low 16 bits are the message's, so a message
// sent without a drag of the kit's thumb keeps its own position.
int TrackPos(HWND h, int bar, UINT given) {
  SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
  if (CoolSB_IsCoolScrollEnabled(h) && CoolSB_GetScrollInfo(h, bar, &si) &&
      (static_cast<UINT>(si.nTrackPos) & 0xFFFF) == (given & 0xFFFF))
    return si.nTrackPos;
  return static_cast<int>(given);
}

}  // namespace

template <>
long List::SetupScrollBars() {
  HWND h = m_hWnd;
  if (!h) return E_FAIL;
  if (m_nBarsKind == 1 || m_nBarsKind == 3) {
    m_nVCount = GetItemCount();
    m_nVPos = std::min(m_nVPos, m_nVCount);
    m_nVPage = GetCountPerPage();
    SCROLLINFO si{sizeof si, SIF_POS | SIF_PAGE | SIF_RANGE, 0, m_nVCount - 1,
                  static_cast<UINT>(std::max(m_nVPage, 0)), m_nVPos, 0};
    if (m_nVCount <= 1) si = SCROLLINFO{sizeof si, SIF_POS | SIF_PAGE | SIF_RANGE, 0, 0, 1, 0, 0};
    CoolSB_SetScrollInfo(h, SB_VERT, &si, TRUE);
  }
  if (m_nBarsKind == 0 || m_nBarsKind == 3) {
    SCROLLINFO own{sizeof own, SIF_RANGE, 0, 0, 0, 0, 0};
    ::GetScrollInfo(h, SB_HORZ, &own);
    m_nHMax = own.nMax <= 0 ? 1 : own.nMax;
    m_nHPos = std::min(m_nHPos, m_nHMax);
    RECT rc{};
    ::GetClientRect(h, &rc);
    m_nHPage = rc.right - rc.left;
    SCROLLINFO si{sizeof si, SIF_POS | SIF_PAGE | SIF_RANGE, 0, m_nHMax, static_cast<UINT>(std::max(m_nHPage, 0)),
                  m_nHPos, 0};
    CoolSB_SetScrollInfo(h, SB_HORZ, &si, TRUE);
  }
  return 0;
}

template <>
long List::UpdateScrollBars() {
  SetupScrollBars();
  PositionsFromControl(true, true);
  return 0;
}

template <>
BOOL List::EnsureVisible(int item, BOOL partial_ok) {
  BOOL r = static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), LOWORD(partial_ok)));
  UpdateScrollBars();
  return r;
}

template <>
void List::OnVScroll(UINT code, UINT pos, CScrollBar*) {
  int old = m_nVPos, p = old;
  switch (code) {
    case SB_LINEUP: p -= 1; break;
    case SB_LINEDOWN: p += 1; break;
    case SB_PAGEUP: p -= m_nVPage; break;
    case SB_PAGEDOWN: p += m_nVPage; break;
    case SB_THUMBTRACK: p = TrackPos(m_hWnd, SB_VERT, pos); break;
    case SB_TOP: p = 0; break;
    case SB_BOTTOM: p = m_nVCount - 1; break;
    default: break;
  }
  if (p < 0) p = 0;
  if (p > m_nVCount - m_nVPage) p = m_nVCount - m_nVPage;
  if (GetItemCount() > 0 && p != old) {
    CRect item;
    GetItemRect(0, &item, LVIR_BOUNDS);
    SendMessage(LVM_SCROLL, 0, static_cast<LPARAM>(p - old) * item.Height());
  }
  m_nVPos = p;
  CoolSB_SetScrollPos(m_hWnd, SB_VERT, p, TRUE);
}

template <>
void List::OnHScroll(UINT code, UINT pos, CScrollBar*) {
  int old = m_nHPos, p = old;
  switch (code) {
    case SB_LINELEFT: p -= 10; break;
    case SB_LINERIGHT: p += 10; break;
    case SB_PAGELEFT: p -= m_nHPage; break;
    case SB_PAGERIGHT: p += m_nHPage; break;
    case SB_THUMBTRACK: p = TrackPos(m_hWnd, SB_HORZ, pos); break;
    case SB_LEFT: p = 0; break;
    case SB_RIGHT: p = m_nHMax - 1; break;
    default: break;
  }
  if (p < 0) p = 0;
  if (p > m_nHMax - m_nHPage) p = m_nHMax - m_nHPage + 1;
  if (p != old) SendMessage(LVM_SCROLL, static_cast<WPARAM>(p - old), 0);
  m_nHPos = p;
  CoolSB_SetScrollPos(m_hWnd, SB_HORZ, p, TRUE);
}

template <>
BOOL List::OnMouseWheel(UINT flags, short delta, CPoint p) {
  int v = ::GetScrollPos(m_hWnd, SB_VERT), hz = ::GetScrollPos(m_hWnd, SB_HORZ);
  BOOL r = CListCtrl::OnMouseWheel(flags, delta, p);
  // The bars follow the list whether or not it reports the wheel as handled.
  if (r || v != ::GetScrollPos(m_hWnd, SB_VERT) || hz != ::GetScrollPos(m_hWnd, SB_HORZ))
    PositionsFromControl(true, true);
  return r;
}

template class QMZ_ScrollBarT<CListCtrl>;

}  // namespace QMZ::Controls
