// The report list's answers to the mouse, the keyboard and its header.
#include "QMZ_Controls/QMZ_ListCtrl.h"
#include "list_common.h"

namespace QMZ::Controls {

using namespace list_detail;

BEGIN_MESSAGE_MAP(QMZ_ListCtrl, QMZ_ScrollBarT<CListCtrl>)
  ON_WM_MEASUREITEM_REFLECT()
  ON_WM_KEYDOWN()
  ON_WM_CREATE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_RBUTTONDOWN()
  ON_WM_NCHITTEST()
  ON_NOTIFY_REFLECT(NM_CLICK, &QMZ_ListCtrl::OnNMClick)
  ON_NOTIFY_REFLECT(NM_DBLCLK, &QMZ_ListCtrl::OnNMDblclk)
  ON_NOTIFY_REFLECT(LVN_COLUMNCLICK, &QMZ_ListCtrl::OnLvnColumnclick)
  ON_NOTIFY_REFLECT(LVN_BEGINDRAG, &QMZ_ListCtrl::OnLvnBegindrag)
  ON_WM_MOUSEMOVE()
  ON_WM_SETCURSOR()
END_MESSAGE_MAP()

void QMZ_ListCtrl::MeasureItem(LPMEASUREITEMSTRUCT mis) {
  if (mis) mis->itemHeight = 20;
}

// Keys are swallowed: these lists have no keyboard navigation or selection.
void QMZ_ListCtrl::OnKeyDown(UINT, UINT, UINT) {}

int QMZ_ListCtrl::OnCreate(LPCREATESTRUCT cs) {
  if (QMZ_ScrollBarT<CListCtrl>::OnCreate(cs) == -1) return -1;
  Init_HeaderCtrl();
  // A zero mask applies the value to all extended styles, so full row select replaces whatever was
  // set before.
  SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
  return 0;
}

// The header is subclassed once; later calls only renew the colours. The list pointer and header
// info go in before SubclassWindow, because the header picks its font from that info while being
// subclassed.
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

// Each item's format is read, changed and written back, so alignment and other flags survive.
// Arrows on the other columns are cleared, leaving at most one; a column out of range or SORT_NONE
// leaves none.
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

// When the first column is a check column, a click is tested against the header's box, then
// against that column, and only then sorts. The cursor position is asked for because this
// notification carries no click point.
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
        // Other handlers post 38028 with a row and a column; -1 for both means the change was not
        // to a single cell.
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

namespace list_detail {

// Returns 1 when p falls on a button or image of the cell, and flips the button's state as it does
// so. pair_index tells which of two was hit, 0 or 1, and is -1 for a miss on the paired and image
// types. Single buttons leave it alone.
int PressCellButton(_CELL& c, POINT p, int& pair_index) {
  switch (c.type) {
    case CELLTYPE_TEXT_BTN:
    case CELLTYPE_BUTTON: {
      int& st = c.type == CELLTYPE_TEXT_BTN ? static_cast<_CELL_TEXT_BTN*>(c.value)->btn_status
                                            : static_cast<_CELL_BUTTON*>(c.value)->btn_status;
      const RECT& r = c.type == CELLTYPE_TEXT_BTN ? static_cast<_CELL_TEXT_BTN*>(c.value)->rc_btn
                                                  : static_cast<_CELL_BUTTON*>(c.value)->rc_btn;
      if (!InRect(r, p) || st == QMZ_LIST_BTN_DISABLED) return 0;
      // A button at 0 becomes checked, and any other enabled state goes back to normal.
      st = st == 0 ? QMZ_LIST_BTN_CHECKED : QMZ_LIST_BTN_NORMAL;
      return 1;
    }
    case CELLTYPE_TEXT_DOUBLE_BTN: {
      auto* v = static_cast<_CELL_TEXT_DOUBLE_BTN*>(c.value);
      if (InRect(v->rc_btn1, p)) {
        v->btn1_status = v->btn1_status == 0 ? 1 : 0;
        pair_index = 0;
        return 1;
      }
      if (InRect(v->rc_btn2, p)) {
        v->btn2_status = v->btn2_status == 0 ? 1 : 0;
        pair_index = 1;
        return 1;
      }
      pair_index = -1;
      return 0;
    }
    // Images have no state to flip, so only the hit is reported.
    case CELLTYPE_IMAGE:
      if (InRect(static_cast<_CELL_IMAGE*>(c.value)->rc_image, p)) return 1;
      pair_index = -1;
      return 0;
    case CELLTYPE_DOUBLE_IMAGE: {
      auto* v = static_cast<_CELL_DOUBLE_IMAGE*>(c.value);
      // Where the two images overlap, the first one wins.
      pair_index = InRect(v->rc_image1, p) ? 0 : InRect(v->rc_image2, p) ? 1 : -1;
      return pair_index >= 0 ? 1 : 0;
    }
    default: return 0;
  }
}

}  // namespace list_detail

void QMZ_ListCtrl::Post(UINT msg, WPARAM wp, LPARAM lp) {
  // Posted, so the parent reacts after the current mouse message is finished. Without a parent the
  // message is dropped.
  if (CWnd* parent = GetParent()) parent->PostMessage(msg, wp, lp);
}

// More than a test: on a hit it flips the stored check and returns the new value in state. On a
// miss state is untouched. The point has to lie over an item and inside the given cell.
int QMZ_ListCtrl::HitTest_CheckBox(const POINT& p, int row, int column, int& state) {
  LVHITTESTINFO hit{p, 0, -1, -1};
  if (!m_hWnd || SubItemHitTest(&hit) < 0 || hit.iItem < 0) return 0;
  _CELL* c = GetCellPtr(row, column);
  CRect cell;
  if (!c || !c->value || column < 0 || column >= m_nFieldCount || !GetSubItemRect(row, column, LVIR_BOUNDS, cell) ||
      !cell.PtInRect(p))
    return 0;
  int* word = nullptr;
  switch (m_pFieldAttr[column].type) {
    case CELLTYPE_CHECKBOX: word = &static_cast<_CELL_CHECKBOX*>(c->value)->check; break;
    case CELLTYPE_NUMCHECKBOX:
    // Both number and check box types share one struct.
    case CELLTYPE_CHECKBOXNUM: word = &static_cast<_CELL_NUMCHECKBOX*>(c->value)->check; break;
    default: return 0;
  }
  // The pointer was cast by the column's type, so the cell must have that same type before it is
  // written through.
  if (c->type != m_pFieldAttr[column].type) return 0;
  *word = *word == 0 ? 1 : 0;
  state = *word;
  return 1;
}

int QMZ_ListCtrl::HitTest_Button(const POINT& p, int row, int column) {
  LVHITTESTINFO hit{p, 0, -1, -1};
  if (!m_hWnd || SubItemHitTest(&hit) < 0 || hit.iItem < 0) return 0;
  _CELL* c = GetCellPtr(row, column);
  if (!c || !c->value || column < 0 || column >= m_nFieldCount || c->type != m_pFieldAttr[column].type) return 0;
  // m_nDblClickIndex remembers which half of a paired cell was pressed.
  return PressCellButton(*c, p, m_nDblClickIndex);
}

void QMZ_ListCtrl::SetSelectedItem(int row, bool select) {
  if (!m_hWnd) return;
  if (select)
    SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  else
    SetItemState(row, 0, LVIS_SELECTED);
}

// Does from code what a click on the header's box does when ticking it. Nothing is posted if the
// box is already ticked.
void QMZ_ListCtrl::SetSelectAll() {
  if (m_Header.GetNoChecked()) return;
  m_Header.SetNoChecked(true);
  SelectAll(true);
  Post(38029, 1, 0);
  Post(38028, static_cast<WPARAM>(-1), static_cast<LPARAM>(-1));
}

// Returns the last clicked row, not the list's own selection state, and pulls it back in range: a
// stored 7 in a list of 5 rows becomes 4, and an empty list gives -1.
int QMZ_ListCtrl::GetSelectedItem() {
  int n = m_hWnd ? GetItemCount() : 0;
  if (m_nLastClickRow >= n) m_nLastClickRow = n - 1;
  return m_nLastClickRow;
}

void QMZ_ListCtrl::OnLButtonDown(UINT flags, CPoint p) {
  m_bLButtonDown = true;
  LVHITTESTINFO hit{p, 0, -1, -1};
  if (SubItemHitTest(&hit) >= 0 && hit.iItem >= 0) {
    SetFocus();
    int state = 0;
    if (HitTest_CheckBox(p, hit.iItem, hit.iSubItem, state)) {
      // A check box adds its row to, or takes it from, the selection alone.
      m_nLastClickRow = hit.iItem;
      if (GetItemSelected(static_cast<UINT>(hit.iItem))) {
        SetItemState(hit.iItem, 0, LVIS_SELECTED | LVIS_FOCUSED);
        // With one row out, not every row is selected any more. Adding a row does not tick the
        // header again.
        m_Header.SetNoChecked(false);
      } else {
        SetItemState(hit.iItem, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      }
      RedrawItems(hit.iItem, hit.iItem);
      Post(38028, static_cast<WPARAM>(hit.iItem), hit.iSubItem);
      // The base handler is skipped, so the list view neither replaces the selection nor reports a
      // click. OnNMClick also calls HitTest_CheckBox and would flip the check back.
      return;
    }
  }
  QMZ_ScrollBarT<CListCtrl>::OnLButtonDown(flags, p);
  // An ordinary press changes the selection, so the header's box no longer holds.
  m_Header.SetNoChecked(false);
}

void QMZ_ListCtrl::OnLButtonUp(UINT flags, CPoint p) {
  m_bLButtonDown = false;
  if (m_bDragging) {
    Drop(p);
    // The release goes to the list view only over one of its cells.
    LVHITTESTINFO hit{p, 0, -1, -1};
    if (SubItemHitTest(&hit) < 0 || hit.iItem < 0) return;
  }
  QMZ_ScrollBarT<CListCtrl>::OnLButtonUp(flags, p);
}

// A press outside the rows is reported as well, with -1 for row and column. 40224 is sent and so
// handled first; the two posted messages follow later.
void QMZ_ListCtrl::OnRButtonDown(UINT flags, CPoint p) {
  SetFocus();
  LVHITTESTINFO hit{p, 0, -1, -1};
  int row = SubItemHitTest(&hit) >= 0 ? hit.iItem : -1;
  int column = row >= 0 ? hit.iSubItem : -1;
  m_nLastClickRow = row;
  QMZ_ScrollBarT<CListCtrl>::OnRButtonDown(flags, p);
  if (CWnd* parent = GetParent()) {
    parent->SendMessage(40224, 2, 0);
    parent->PostMessage(38032, static_cast<WPARAM>(row), column);
    parent->PostMessage(38054, 0, 0);
  }
}

// Used to track the hovered cell, since Windows asks for a hit test before it delivers mouse
// messages. The point is in screen coordinates and must be converted. The answer itself is left to
// the default handler.
LRESULT QMZ_ListCtrl::OnNcHitTest(CPoint p) {
  POINT c = p;
  ScreenToClient(&c);
  LVHITTESTINFO hit{c, 0, -1, -1};
  if (SubItemHitTest(&hit) >= 0 && hit.iItem >= 0) {
    m_nHoverRow = hit.iItem;
    m_nHoverColumn = hit.iSubItem;
  } else {
    m_nHoverRow = m_nHoverColumn = -1;
  }
  return static_cast<LRESULT>(Default());
}

void QMZ_ListCtrl::OnNMClick(NMHDR* nm, LRESULT* result) {
  *result = 0;
  auto* a = reinterpret_cast<NMITEMACTIVATE*>(nm);
  m_nLastClickRow = a->iItem;
  // Posted before the row check, so the parent also hears of clicks on empty space, with row -1.
  Post(38028, static_cast<WPARAM>(a->iItem), a->iSubItem);
  if (a->iItem < 0) return;
  int state = 0;
  if (HitTest_CheckBox(a->ptAction, a->iItem, a->iSubItem, state))
    Post(38026, static_cast<WPARAM>(a->iItem), state);
  if (HitTest_Button(a->ptAction, a->iItem, a->iSubItem)) {
    int t = a->iSubItem >= 0 && a->iSubItem < m_nFieldCount ? m_pFieldAttr[a->iSubItem].type : -1;
    // These range checks depend on the enumerators' order: a type placed between the two ends
    // would be reported as an image, or as a button below.
    if (t >= CELLTYPE_IMAGE && t <= CELLTYPE_DOUBLE_IMAGE)
      Post(38027, static_cast<WPARAM>(a->iItem), a->iSubItem);
    else if (t >= CELLTYPE_TEXT_BTN && t <= CELLTYPE_BUTTON)
      Post(38024, static_cast<WPARAM>(a->iItem), a->iSubItem);
  }
}

void QMZ_ListCtrl::OnNMDblclk(NMHDR* nm, LRESULT* result) {
  *result = 0;
  if (GetRowCount() == 0) return;
  auto* a = reinterpret_cast<NMITEMACTIVATE*>(nm);
  m_nLastClickRow = a->iItem;
  // A double click off the rows still updates the last clicked row but is not reported.
  if (a->iItem != -1) Post(38025, static_cast<WPARAM>(a->iItem), a->iSubItem);
}

}  // namespace QMZ::Controls
