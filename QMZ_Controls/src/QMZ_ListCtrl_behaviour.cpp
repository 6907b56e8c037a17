// The report list's answers to the mouse, the keyboard and its header.
#include "QMZ_Controls/QMZ_ListCtrl.h"

namespace QMZ::Controls {

BEGIN_MESSAGE_MAP(QMZ_ListCtrl, QMZ_ScrollBarT<CListCtrl>)
  ON_WM_MEASUREITEM_REFLECT()
  ON_WM_KEYDOWN()
  ON_WM_CREATE()
  ON_NOTIFY_REFLECT(LVN_COLUMNCLICK, &QMZ_ListCtrl::OnLvnColumnclick)
END_MESSAGE_MAP()

void QMZ_ListCtrl::MeasureItem(LPMEASUREITEMSTRUCT mis) {
  if (mis) mis->itemHeight = 20;
}

// Keys are swallowed: these lists have no keyboard navigation or selection.
void QMZ_ListCtrl::OnKeyDown(UINT, UINT, UINT) {}

int QMZ_ListCtrl::OnCreate(LPCREATESTRUCT cs) {
  int r = QMZ_ScrollBarT<CListCtrl>::OnCreate(cs);
  Init_HeaderCtrl();
  return r;
}

long QMZ_ListCtrl::Init_HeaderCtrl() {
  CHeaderCtrl* h = GetHeaderCtrl();
  if (h && h->m_hWnd && !m_Header.m_hWnd) {
    m_Header.SetListCtrl(this);
    m_Header.SetHeaderInfo(m_HeaderInfo);
    m_Header.SubclassWindow(h->m_hWnd);
  }
  Init_Colors();
  return 0;
}

long QMZ_ListCtrl::SetSortIcon(UINT column, int type) {
  if (!m_Header.m_hWnd) return E_FAIL;
  for (int i = 0, n = m_Header.GetItemCount(); i < n; ++i) {
    HDITEM hd{};
    hd.mask = HDI_FORMAT;
    m_Header.GetItem(i, &hd);
    hd.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
    if (static_cast<UINT>(i) == column) {
      if (type == SORT_ASCENDING) hd.fmt |= HDF_SORTUP;
      if (type == SORT_DESCENDING) hd.fmt |= HDF_SORTDOWN;
    }
    m_Header.SetItem(i, &hd);
  }
  m_Header.Invalidate(FALSE);
  return 0;
}

long QMZ_ListCtrl::ResetState() {
  for (int i = 0, n = m_Header.m_hWnd ? m_Header.GetItemCount() : 0; i < n; ++i)
    SetSortIcon(static_cast<UINT>(i), SORT_NONE);
  return m_Header.ResetState();
}

void QMZ_ListCtrl::SelectAll(bool select) {
  if (!m_hWnd) return;
  // -1: every row at once (one state change for the whole list).
  SetItemState(-1, select ? LVIS_SELECTED : 0u, LVIS_SELECTED);
  Invalidate(FALSE);
}

void QMZ_ListCtrl::OnLvnColumnclick(NMHDR* nm, LRESULT* result) {
  *result = 0;
  auto* lv = reinterpret_cast<NMLISTVIEW*>(nm);
  int column = lv->iSubItem;
  QMZ_LIST_COLUMNTYPE first = GetColumnItemCount() > 0 ? GetColTypeFromColIndex(0) : 0;
  if (first == 1 || first == 32) {
    POINT p{};
    ::GetCursorPos(&p);
    CRect box, item0;
    if (m_Header.m_hWnd) {
      m_Header.ScreenToClient(&p);
      box = m_Header.GetCheckBoxRect();
      m_Header.GetItemRect(0, &item0);
    }
    // The header's check box selects or deselects every row.
    if (box.PtInRect(p)) {
      bool checked = !m_Header.GetNoChecked();
      m_Header.SetNoChecked(checked);
      SelectAll(checked);
      if (CWnd* parent = GetParent()) {
        parent->PostMessage(38029, static_cast<WPARAM>(first), 0);
        parent->PostMessage(38028, static_cast<WPARAM>(-1), static_cast<LPARAM>(-1));
      }
      return;
    }
    // The check column does not sort.
    if (item0.PtInRect(p) || column == 0) return;
  }
  if (GetStyle() & LVS_NOSORTHEADER) return;
  SortByColumn(column);
}

}  // namespace QMZ::Controls
