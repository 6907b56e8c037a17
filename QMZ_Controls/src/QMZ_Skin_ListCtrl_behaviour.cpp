// The skinned report list's answers to the mouse, the keyboard, its header
// and its bars, and the dragging of rows to the drop windows.
#include <algorithm>
#include "QMZ_Controls/QMZ_Skin_ListCtrl.h"
#include "list_common.h"

namespace QMZ::Controls {

using namespace list_detail;

namespace {

// Numbers of the messages the list sends out. Button, image and double clicks carry the row in
// wParam and the column in lParam; a check click carries the row and the new check state. A row
// click and the Delete key carry nothing. The context menu carries the point. The two drop
// messages go to the parent of the drop window, not to the parent of the list.
constexpr UINT kBtnClick = 38024;
constexpr UINT kDblClick = 38025;
constexpr UINT kCheckClick = 38026;
constexpr UINT kImgClick = 38027;
constexpr UINT kRowClick = 38028;
constexpr UINT kDropTree = 38035;
constexpr UINT kDropDevice = 38036;
constexpr UINT kDeleteKey = 38044;
constexpr UINT kContextMenu = 38054;
constexpr int kBar = 12;      // thickness of both bars and length of their arrows
constexpr int kThumb = 41;    // the thumb's length before the first layout

}  // namespace

BEGIN_MESSAGE_MAP(QMZ_Skin_ListCtrl, CListCtrl)
  ON_WM_MEASUREITEM_REFLECT()
  ON_NOTIFY_REFLECT(NM_CLICK, &QMZ_Skin_ListCtrl::OnNMClick)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_NCCALCSIZE()
  ON_WM_NCPAINT()
  ON_WM_MOUSEWHEEL()
  ON_NOTIFY_REFLECT(LVN_COLUMNCLICK, &QMZ_Skin_ListCtrl::OnLvnColumnclick)
  ON_WM_CREATE()
  ON_WM_MOUSEMOVE()
  ON_NOTIFY_REFLECT(NM_DBLCLK, &QMZ_Skin_ListCtrl::OnNMDblclk)
  ON_NOTIFY_REFLECT(LVN_BEGINDRAG, &QMZ_Skin_ListCtrl::OnLvnBegindrag)
  ON_WM_KEYDOWN()
  ON_WM_RBUTTONDOWN()
  ON_WM_ERASEBKGND()
  ON_WM_CTLCOLOR_REFLECT()
  ON_WM_SETCURSOR()
END_MESSAGE_MAP()

void QMZ_Skin_ListCtrl::MeasureItem(LPMEASUREITEMSTRUCT mis) {
  // The list view asks for this height when it is created and again when it handles
  // WM_WINDOWPOSCHANGED, which is why Init() sends that message by hand.
  if (mis) mis->itemHeight = 20;
}

// A list attached to an existing control gets no WM_CREATE, so the header is taken over here. For
// a list made by Create() the header does not exist yet at this point, and OnCreate() does it
// instead. The test of m_ctrlHeader.m_hWnd keeps the header from being subclassed twice.
void QMZ_Skin_ListCtrl::PreSubclassWindow() {
  CListCtrl::PreSubclassWindow();
  CHeaderCtrl* h = GetHeaderCtrl();
  if (h && h->m_hWnd && !m_ctrlHeader.m_hWnd) {
    // The header learns its list before it is subclassed, so the list is known by the time
    // messages start to reach it.
    m_ctrlHeader.SetListCtrl(this);
    m_ctrlHeader.SubclassWindow(h->m_hWnd);
  }
}

int QMZ_Skin_ListCtrl::OnCreate(LPCREATESTRUCT cs) {
  if (CListCtrl::OnCreate(cs) == -1) return -1;
  CHeaderCtrl* h = GetHeaderCtrl();
  if (h && h->m_hWnd && !m_ctrlHeader.m_hWnd) {
    m_ctrlHeader.SetListCtrl(this);
    m_ctrlHeader.SubclassWindow(h->m_hWnd);
  }
  return 0;
}

// Posting lets the mouse or key handler finish before the parent acts, so the parent may delete
// rows in its answer. A row number in the message is the one that held when it was posted, and
// rows may have moved since.
void QMZ_Skin_ListCtrl::Post(UINT msg, WPARAM wp, LPARAM lp) {
  if (CWnd* parent = GetParent()) parent->PostMessage(msg, wp, lp);
}

// ---- the bars ----

void QMZ_Skin_ListCtrl::PlaceBars(bool create) {
  CWnd* parent = GetParent();
  if (!m_hWnd || !parent) return;
  CRect w;
  GetWindowRect(&w);
  // The bars are children of the parent and lie just outside the list, so the list's rectangle is
  // needed in the parent's client coordinates. A list at (0, 0, 300, 200) gets its horizontal bar
  // at (0, 200, 300, 212), with the track from x = 12 to 288 and the thumb from 12 to 53. Its
  // vertical bar lies at (300, 0, 312, 200). The parent must leave those 12 pixels free on the
  // right and below.
  parent->ScreenToClient(&w);
  const int L = w.left, T = w.top, R = w.right, B = w.bottom;
  CRect hw(L, B, R, B + kBar), hs(L + kBar, B, R - kBar, B + kBar), hb(L, B, L + kBar, B + kBar),
      he(R - kBar, B, R, B + kBar), ht(L + kBar, B, L + kBar + kThumb, B + kBar);
  CRect vw(R, T, R + kBar, B), vs(R, T + kBar, R + kBar, B - kBar), vb(R, T, R + kBar, T + kBar),
      ve(R, B - kBar, R + kBar, B), vt(R, T + kBar, R + kBar, T + kBar + kThumb);
  if (!create) {
    m_sbHorz.MoveScrollBar(hw, hs, hb, he, ht);
    m_sbVert.MoveScrollBar(vw, vs, vb, ve, vt);
    return;
  }
  m_sbHorz.CreateScrollBar(0, 4000, parent, hw, hs, hb, he, ht);
  m_sbHorz.LoadImages_Dll(21412, 21401, 21402, 21403, 21409, 21405);
  m_sbHorz.SetMessageWnd(this);
  m_sbVert.CreateScrollBar(1, 4001, parent, vw, vs, vb, ve, vt);
  m_sbVert.LoadImages_Dll(21411, 21406, 21407, 21408, 21404, 21410);
  m_sbVert.SetMessageWnd(this);
}

// Needs the list's window and its parent. The bars come first, because UpdateScrollBarPosition()
// returns at once while either bar has no window.
void QMZ_Skin_ListCtrl::Init() {
  if (!m_hWnd) return;
  PlaceBars(true);
  m_nScrollBarWidth = kBar;
  m_nScrollBarHeight = kBar;
  SetExtendedStyle(LVS_EX_FULLROWSELECT);
  m_nHideScrollBar = SB_BOTH;
  // Asks the list view for the row height again.
  CRect rc;
  GetWindowRect(&rc);
  WINDOWPOS wp{};
  wp.hwnd = m_hWnd;
  wp.cx = rc.Width();
  wp.cy = rc.Height();
  // SWP_NOSIZE is left out on purpose: the list view then takes the message for a resize, though
  // the size is the current one, and sends the measure request that ends in MeasureItem().
  wp.flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
  SendMessage(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  // SWP_FRAMECHANGED forces a WM_NCCALCSIZE, and OnNcCalcSize() is where the list view's own bars
  // are removed. m_nHideScrollBar must therefore be set before this call.
  SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  UpdateScrollBarPosition(0);
}

// The arguments are ignored: PlaceBars() reads the list's present rectangle, so call this after
// the list has been moved or resized.
void QMZ_Skin_ListCtrl::SetScrollBarSize(CRect, int, int) { PlaceBars(false); }

// Copies the state of the list view's hidden bars to the skinned ones. Mode 0 copies range and
// position, 1 the range alone, 2 the position alone.
void QMZ_Skin_ListCtrl::UpdateScrollBarPosition(int mode) {
  if (!m_hWnd || !m_sbHorz.m_hWnd || !m_sbVert.m_hWnd) return;
  // GetScrollLimit() gives the last position the bar can reach, not the raw maximum: a range of 0
  // to 99 with a page of 10 gives 90.
  int hmax = GetScrollLimit(SB_HORZ), vmax = GetScrollLimit(SB_VERT);
  int hpos = GetScrollPos(SB_HORZ), vpos = GetScrollPos(SB_VERT);
  if (mode == 0 || mode == 1) {
    m_sbHorz.SetRangeMax(hmax, TRUE);
    m_sbVert.SetRangeMax(vmax, TRUE);
  }
  if (mode == 0 || mode == 2) {
    m_sbHorz.SetPos(hpos);
    m_sbVert.SetPos(vpos);
  }
  // A bar refuses a maximum below its position: once the position is
  // down, the shrunken range is taken too.
  if (mode == 0) {
    // Say a bar stands at 80 of 100 and the list shrinks to a limit of 30. The first
    // SetRangeMax(30) is refused, SetPos() brings the position down to 30 or less, and this second
    // call succeeds.
    if (m_sbHorz.GetRangeMax() != hmax) m_sbHorz.SetRangeMax(hmax, TRUE);
    if (m_sbVert.GetRangeMax() != vmax) m_sbVert.SetRangeMax(vmax, TRUE);
  }
}

// The bars are windows of their own beside the list, so disabling the list would not disable them.
// The result is 0 whether or not the windows exist.
long QMZ_Skin_ListCtrl::EnableService(bool enable) {
  if (m_sbVert.m_hWnd) m_sbVert.EnableService(enable);
  if (m_sbHorz.m_hWnd) m_sbHorz.EnableService(enable);
  if (m_hWnd) EnableWindow(enable);
  return 0;
}

// The list view keeps its own bars (and their state, which the skinned bars
// copy) but never shows them.
void QMZ_Skin_ListCtrl::OnNcCalcSize(BOOL calc, NCCALCSIZE_PARAMS* params) {
  int bars = m_nHideScrollBar;
  if (bars == SB_HORZ || bars == SB_VERT || bars == SB_BOTH) {
    // The styles have to go before the base class works out the client area; otherwise it would
    // reserve room for the hidden bars.
    ModifyStyle(WS_HSCROLL | WS_VSCROLL, 0);
    ::EnableScrollBar(m_hWnd, bars, ESB_DISABLE_BOTH);
    ::ShowScrollBar(m_hWnd, bars, FALSE);
  }
  CListCtrl::OnNcCalcSize(calc, params);
}

// The base class is not called, so the list view's own frame and bars are not painted. The message
// serves as a sign that the scroll state may have changed.
void QMZ_Skin_ListCtrl::OnNcPaint() { UpdateScrollBarPosition(0); }

// One notch scrolls the list once, by the list view's own wheel handling;
// the bars then follow it.
BOOL QMZ_Skin_ListCtrl::OnMouseWheel(UINT flags, short delta, CPoint p) {
  BOOL r = CListCtrl::OnMouseWheel(flags, delta, p);
  UpdateScrollBarPosition(0);
  return r;
}

BOOL QMZ_Skin_ListCtrl::OnEraseBkgnd(CDC* dc) {
  CRect rc;
  GetClientRect(&rc);
  // The header paints itself: the white stays below it.
  if (m_ctrlHeader.m_hWnd && m_ctrlHeader.IsWindowVisible()) {
    // The header's rectangle arrives in screen coordinates and must be mapped before it is
    // compared with the client area. With a hidden header the white starts at the top of the
    // client area.
    CRect h;
    m_ctrlHeader.GetWindowRect(&h);
    ScreenToClient(&h);
    rc.top = std::max(rc.top, h.bottom);
  }
  if (dc) dc->FillSolidRect(&rc, RGB(255, 255, 255));
  return FALSE;
}

// A stock brush belongs to the system, so nobody has to delete it.
HBRUSH QMZ_Skin_ListCtrl::CtlColor(CDC*, UINT) { return static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)); }

// ---- redrawing ----

long QMZ_Skin_ListCtrl::RedrawVisibleRange() {
  if (!m_hWnd) return E_FAIL;
  // GetCountPerPage() counts fully visible rows, so the range runs one row further to take in a
  // row cut off at the bottom. With top row 10 and 8 rows per page, rows 10 to 18 are marked.
  // RedrawItems() just invalidates; the painting follows later.
  int top = GetTopIndex();
  return RedrawItems(top, top + GetCountPerPage()) ? S_OK : E_FAIL;
}

// A row of 0 or more redraws that row, a negative one the visible range. The bars are brought up
// to date after a successful redraw, so a failure leaves them as they were.
long QMZ_Skin_ListCtrl::UpdateList(int row) {
  if (!m_hWnd) return E_FAIL;
  BOOL ok = row >= 0 ? RedrawItems(row, row) : RedrawVisibleRange() == S_OK;
  if (!ok) return E_FAIL;
  UpdateScrollBarPosition(0);
  return 0;
}

// Works on the selected rows, whether they are in view or not, and returns E_FAIL when nothing is
// selected.
long QMZ_Skin_ListCtrl::RedrawVisibleItems() {
  if (!m_hWnd) return E_FAIL;
  int n = 0;
  for (int r = GetNextItem(-1, LVNI_SELECTED); r >= 0; r = GetNextItem(r, LVNI_SELECTED), ++n) RedrawItems(r, r);
  return n ? 0 : E_FAIL;
}

// With Shift a whole span of rows may change, so the entire client area is invalidated. With Ctrl
// the clicked row may just have lost its selection and would be missed by RedrawVisibleItems(), so
// its strip is invalidated as well. A plain click changes the selection itself.
long QMZ_Skin_ListCtrl::RedrawLBtnDownItem(int row, UINT flags) {
  if (!m_hWnd) return 0;
  if (flags & MK_SHIFT) {
    Invalidate(FALSE);
  } else if (flags & MK_CONTROL) {
    RedrawVisibleItems();
    CRect b, client;
    GetClientRect(&client);
    if (GetItemRect(row, &b, LVIR_BOUNDS)) {
      CRect strip(0, b.top, client.right, b.bottom);
      InvalidateRect(&strip, FALSE);
    }
  } else {
    int top = GetTopIndex(), last = top + GetCountPerPage();
    // Clearing the selection of row r does not upset the walk, because the next search starts from
    // the index r and not from its state.
    for (int r = GetNextItem(-1, LVNI_SELECTED); r >= 0; r = GetNextItem(r, LVNI_SELECTED))
      if (r >= top && r <= last) {
        SetItemState(r, 0, LVIS_SELECTED);
        RedrawItems(r, r);
      }
    SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  return 0;
}

// Changes no button. The result tells whether the layout's number is at most that of
// QMZC_SKINLIST_MS_CHARGEDSONGS.
long QMZ_Skin_ListCtrl::UpdateBtnState() { return m_nSkinListType <= QMZC_SKINLIST_MS_CHARGEDSONGS ? 0 : E_FAIL; }

// Adds the row to the selection; in a list that allows several selected rows the others stay
// selected.
void QMZ_Skin_ListCtrl::SetSelectedItem(int row) {
  if (m_hWnd) SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
}

UINT QMZ_Skin_ListCtrl::GetSelectItemCnt() const { return m_hWnd ? GetSelectedCount() : 0; }

int QMZ_Skin_ListCtrl::GetItemSelected(UINT row) const {
  return m_hWnd && (GetItemState(static_cast<int>(row), LVIS_SELECTED) & LVIS_SELECTED) ? 1 : 0;
}

// ---- clicks ----

int QMZ_Skin_ListCtrl::HitTest_CheckBox(const POINT& p, int& checked) {
  // This is more than a test: a hit flips the cell's check flag and returns the new state in
  // checked. The whole cell counts, not just the drawn box, and the types of column and cell must
  // agree.
  LVHITTESTINFO hit{p, 0, -1, -1};
  if (!m_hWnd || SubItemHitTest(&hit) < 0 || hit.iItem < 0) return 0;
  _CELL* c = CellAt(hit.iItem, hit.iSubItem);
  CRect cell;
  // For column 0 LVIR_BOUNDS is the whole row, so it is iSubItem from the hit test that tells the
  // columns apart.
  if (!c || !c->value || !GetSubItemRect(hit.iItem, hit.iSubItem, LVIR_BOUNDS, cell) || !cell.PtInRect(p)) return 0;
  int* flag = nullptr;
  switch (ColumnCellType(hit.iSubItem)) {
    case SKINLIST_CELL_CHECKBOX:
      if (c->type == CELLTYPE_CHECKBOX) flag = &static_cast<_CELL_CHECKBOX*>(c->value)->check;
      break;
    case SKINLIST_CELL_NUMCHECKBOX:
      if (c->type == CELLTYPE_NUMCHECKBOX) flag = &static_cast<_CELL_NUMCHECKBOX*>(c->value)->check;
      break;
    default: break;
  }
  if (!flag) return 0;
  *flag = *flag ? 0 : 1;
  checked = *flag;
  return 1;
}

int QMZ_Skin_ListCtrl::HitTest_Button(const POINT& p) {
  LVHITTESTINFO hit{p, 0, -1, -1};
  if (!m_hWnd || SubItemHitTest(&hit) < 0 || hit.iItem < 0) return 0;
  _CELL* c = CellAt(hit.iItem, hit.iSubItem);
  // A valid cell column is also a valid index into m_pFieldAttr, as rows are built with
  // m_nFieldCount cells and BuildLayout() frees them before it replaces the columns.
  if (!c || !c->value || c->type != m_pFieldAttr[hit.iSubItem].type) return 0;
  return PressCellButton(*c, p, m_nDoubleBtnClickIndex);
}

void QMZ_Skin_ListCtrl::OnLButtonDown(UINT flags, CPoint p) {
  m_bLButtonDown = true;
  LVHITTESTINFO hit{p, 0, -1, -1};
  // A press where there is no row keeps the selection.
  if (SubItemHitTest(&hit) < 0 || hit.iItem < 0) return;
  // A press on a check box does not reach the base class, which would otherwise take the focus.
  SetFocus();
  int checked = 0;
  if (HitTest_CheckBox(p, checked)) {
    // The check box is the row's selection.
    if (GetItemSelected(static_cast<UINT>(hit.iItem)))
      SetItemState(hit.iItem, 0, LVIS_SELECTED);
    else
      SetItemState(hit.iItem, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // The press ends here and is kept from the list view, whose own handling would make the
    // clicked row the sole selection and so undo the other checks.
    Post(kCheckClick, static_cast<WPARAM>(hit.iItem), checked);
    RedrawItems(hit.iItem, hit.iItem);
    return;
  }
  CListCtrl::OnLButtonDown(flags, p);
}

void QMZ_Skin_ListCtrl::OnNMClick(NMHDR* nm, LRESULT* result) {
  *result = 0;
  auto* a = reinterpret_cast<NMITEMACTIVATE*>(nm);
  m_nSelectedItem = a->iItem;
  if (a->iItem == -1) return;
  // Posted messages keep their order, so the parent learns of the row click before any check,
  // image or button message of the same click.
  Post(kRowClick, 0, 0);
  int checked = 0;
  if (HitTest_CheckBox(a->ptAction, checked)) Post(kCheckClick, static_cast<WPARAM>(a->iItem), checked);
  if (HitTest_Button(a->ptAction)) {
    // The column's type picks the message: the two image types send kImgClick, the three button
    // types kBtnClick. Other types send nothing.
    QMZ_SKINLIST_CELLTYPE t = ColumnCellType(a->iSubItem);
    if (t == SKINLIST_CELL_IMAGE || t == SKINLIST_CELL_DOUBLE_IMAGE)
      Post(kImgClick, static_cast<WPARAM>(a->iItem), a->iSubItem);
    else if (t == SKINLIST_CELL_TEXT_BTN || t == SKINLIST_CELL_TEXT_DOUBLE_BTN || t == SKINLIST_CELL_BUTTON)
      Post(kBtnClick, static_cast<WPARAM>(a->iItem), a->iSubItem);
  }
}

void QMZ_Skin_ListCtrl::OnNMDblclk(NMHDR* nm, LRESULT* result) {
  *result = 0;
  if (GetRowCount() == 0) return;
  auto* a = reinterpret_cast<NMITEMACTIVATE*>(nm);
  m_nSelectedItem = a->iItem;
  if (a->iItem != -1) Post(kDblClick, static_cast<WPARAM>(a->iItem), a->iSubItem);
}

void QMZ_Skin_ListCtrl::OnRButtonDown(UINT flags, CPoint p) {
  LVHITTESTINFO hit{p, 0, -1, -1};
  m_nSelectedItem = SubItemHitTest(&hit) >= 0 ? hit.iItem : -1;
  // The point is in the list's client coordinates; the parent must map it to the screen before it
  // opens a menu there.
  Post(kContextMenu, static_cast<WPARAM>(p.x), p.y);
  CListCtrl::OnRButtonDown(flags, p);
}

void QMZ_Skin_ListCtrl::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
  // The key is just reported. Removing rows is left to the parent.
  if (ch == VK_DELETE) Post(kDeleteKey, 0, 0);
  CListCtrl::OnKeyDown(ch, repeat, flags);
}

void QMZ_Skin_ListCtrl::OnLvnColumnclick(NMHDR* nm, LRESULT* result) {
  *result = 0;
  SortByColumn(reinterpret_cast<NMLISTVIEW*>(nm)->iSubItem);
}

// ---- drag and drop ----

void QMZ_Skin_ListCtrl::SetDropTargetWnd(HWND tree, HWND device) {
  m_hDropTreeWnd = tree;
  m_hDropDeviceWnd = device;
}

void QMZ_Skin_ListCtrl::OnLvnBegindrag(NMHDR*, LRESULT* result) {
  *result = 0;
  // Rows of the device list cannot be dragged.
  if (m_nSkinListType == QMZC_SKINLIST_DEVICE) return;
  CollectSelectedRows(*this, m_arrDragItems);
  // Nothing is remembered from an earlier drag.
  m_hDropHoverWnd = nullptr;
  m_hDropHoverTreeItem = nullptr;
  m_nDropHoverRow = -1;
  ShowDragCursor();
  m_bDragging = true;
  // With the capture, the moves and the release arrive here even while the pointer is over the
  // tree or the device window.
  SetCapture();
}

// The drag cursor stays while the rows are dragged.
BOOL QMZ_Skin_ListCtrl::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
  if (m_bDragging) {
    ShowDragCursor();
    return TRUE;
  }
  return CListCtrl::OnSetCursor(wnd, hit, message);
}

void QMZ_Skin_ListCtrl::OnMouseMove(UINT flags, CPoint p) {
  if (m_bDragging) {
    // During the capture p stays relative to this list and may be negative or beyond its size.
    // Finding the window and the tree item below the pointer takes screen coordinates.
    POINT screen = p;
    ClientToScreen(&screen);
    HWND under = ::WindowFromPoint(screen);
    m_hDropHoverWnd = under;
    if (WithinWindow(under, m_hDropTreeWnd)) {
      HTREEITEM item = TreeItemAt(m_hDropTreeWnd, screen);
      TreeDropHighlight(m_hDropTreeWnd, item);
      m_hDropHoverTreeItem = item;
    } else {
      // Off the tree: nothing there may take the rows.
      if (m_hDropHoverTreeItem) TreeDropHighlight(m_hDropTreeWnd, nullptr);
      m_hDropHoverTreeItem = nullptr;
      if (under == m_hWnd) {
        LVHITTESTINFO hit{p, 0, -1, -1};
        m_nDropHoverRow = SubItemHitTest(&hit) >= 0 ? hit.iItem : -1;
      }
    }
  }
  CListCtrl::OnMouseMove(flags, p);
}

void QMZ_Skin_ListCtrl::OnLButtonUp(UINT flags, CPoint p) {
  if (m_bDragging) {
    ReleaseCapture();
    m_bDragging = false;
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    POINT screen = p;
    ClientToScreen(&screen);
    HWND under = ::WindowFromPoint(screen);
    if (under == m_hWnd) {
      if (m_nDropHoverRow >= 0) SetItemState(m_nDropHoverRow, 0, LVIS_DROPHILITED);
    } else if (WithinWindow(under, m_hDropTreeWnd)) {
      TreeDropHighlight(m_hDropTreeWnd, nullptr);
      // The target is the item found by the last mouse move, not looked up again. A release over
      // the tree but off its items posts nothing.
      if (m_hDropHoverTreeItem)
        PostToWindow(::GetParent(m_hDropTreeWnd), kDropTree, reinterpret_cast<WPARAM>(m_hDropHoverTreeItem), 0);
    } else if (WithinWindow(under, m_hDropDeviceWnd)) {
      PostToWindow(::GetParent(m_hDropDeviceWnd), kDropDevice, static_cast<WPARAM>(m_nSkinListType), 0);
    }
    m_hDropHoverTreeItem = nullptr;
    m_nDropHoverRow = -1;
  }
  m_bLButtonDown = false;
  LVHITTESTINFO hit{p, 0, -1, -1};
  // Counterpart of OnLButtonDown(): a release where there is no row does not reach the list view
  // either.
  if (SubItemHitTest(&hit) >= 0 && hit.iItem >= 0) CListCtrl::OnLButtonUp(flags, p);
}

void QMZ_Skin_ListCtrl::SelectDropTarget(int row, int skip_row) {
  if (!m_hWnd) return;
  MarkDropRow(*this, row, skip_row);
  if (RedrawVisibleRange() == S_OK) UpdateScrollBarPosition(0);
}

CImageList* QMZ_Skin_ListCtrl::CreateDragImageEx(POINT* hotspot) { return BlankDragImage(*this, hotspot); }

}  // namespace QMZ::Controls
