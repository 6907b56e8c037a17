// Row-order work the two report lists share: putting records back in a new
// order, moving the rows that match a text to the top, numbering rows, and
// keeping the selected records selected while the rows move.
#include <unordered_map>
#include "list_common.h"

namespace QMZ::Controls::list_detail {

void RewriteRows(CPtrList* rows, const std::vector<void*>& order) {
  std::size_t i = 0;
  for (POSITION p = rows->GetHeadPosition(); p && i < order.size(); ++i) {
    POSITION here = p;
    rows->GetNext(p);
    rows->SetAt(here, order[i]);
  }
}

std::vector<void*> MatchesFirst(CPtrList* rows, UINT column, const std::wstring& needle) {
  std::vector<void*> hits, misses;
  for (POSITION p = rows->GetHeadPosition(); p;) {
    auto* f = static_cast<_ITEM_FIELD*>(rows->GetNext(p));
    const _CELL* c = f && column < static_cast<UINT>(f->cell_count) ? &f->cells[column] : nullptr;
    (FoldedText(CellTextOf(c)).find(needle) != std::wstring::npos ? hits : misses).push_back(f);
  }
  hits.insert(hits.end(), misses.begin(), misses.end());
  return hits;
}

void NumberRows(CPtrList& rows) {
  int i = 0;
  for (POSITION p = rows.GetHeadPosition(); p; ++i) {
    auto* f = static_cast<_ITEM_FIELD*>(rows.GetNext(p));
    if (f->cell_count <= 0 || !f->cells[0].value) continue;
    // The first word of the cell: the number of a number cell, of a check
    // box with a number and of a number with a check box.
    *static_cast<int*>(f->cells[0].value) = i + 1;
  }
}

KeptSelection KeptSelection::Take(CListCtrl& list, const CPtrList& rows) {
  KeptSelection k;
  if (list.GetSafeHwnd())
    for (int r = list.GetNextItem(-1, LVNI_SELECTED); r >= 0; r = list.GetNextItem(r, LVNI_SELECTED)) {
      k.rows.push_back(r);
      k.records.push_back(rows.GetAtIndex(r));
    }
  return k;
}

void KeptSelection::Restore(CListCtrl& list, CPtrList& rows, UINT mask) const {
  std::unordered_map<void*, int> where;
  if (!records.empty()) {
    int i = 0;
    for (POSITION p = rows.GetHeadPosition(); p; ++i) where[rows.GetNext(p)] = i;
  }
  for (int r : this->rows) list.SetItemState(r, 0, mask);
  for (void* rec : records) list.SetItemState(where[rec], LVIS_SELECTED, mask);
}

void SelectFirstRows(CListCtrl& list, UINT mask) {
  std::vector<int> selected;
  for (int r = list.GetNextItem(-1, LVNI_SELECTED); r >= 0; r = list.GetNextItem(r, LVNI_SELECTED)) selected.push_back(r);
  for (int r : selected) list.SetItemState(r, 0, mask);
  for (std::size_t k = 0; k < selected.size(); ++k) list.SetItemState(static_cast<int>(k), LVIS_SELECTED, mask);
}

}  // namespace QMZ::Controls::list_detail
