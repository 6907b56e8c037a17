// The report list's answers to the mouse, the keyboard and its header.
#include "QMZ_Controls/QMZ_ListCtrl.h"

namespace QMZ::Controls {

BEGIN_MESSAGE_MAP(QMZ_ListCtrl, QMZ_ScrollBarT<CListCtrl>)
  ON_WM_MEASUREITEM_REFLECT()
  ON_WM_KEYDOWN()
  ON_NOTIFY_REFLECT(LVN_COLUMNCLICK, &QMZ_ListCtrl::OnLvnColumnclick)
END_MESSAGE_MAP()

void QMZ_ListCtrl::MeasureItem(LPMEASUREITEMSTRUCT mis) {
  if (mis) mis->itemHeight = 20;
}

// Keys are swallowed: these lists have no keyboard navigation or selection.
void QMZ_ListCtrl::OnKeyDown(UINT, UINT, UINT) {}

void QMZ_ListCtrl::OnLvnColumnclick(NMHDR* nm, LRESULT* result) {
  *result = 0;
  auto* lv = reinterpret_cast<NMLISTVIEW*>(nm);
  int column = lv->iSubItem;
  // The check-box column selects (its header's box); it does not sort.
  QMZ_LIST_COLUMNTYPE first = GetColumnItemCount() > 0 ? GetColTypeFromColIndex(0) : 0;
  if ((first == 1 || first == 32) && column == 0) return;
  if (GetStyle() & LVS_NOSORTHEADER) return;
  SortByColumn(column);
}

}  // namespace QMZ::Controls
