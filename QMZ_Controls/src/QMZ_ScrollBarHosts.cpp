// The framework windows whose bars a QMZ_ScrollBarHelper skins.
#include "QMZ_Controls/QMZ_ScrollBarHosts.h"
#include <algorithm>

namespace QMZ::Controls {

namespace {

// The kit's position of a bar from the control's own bar.
void KitFromControl(HWND h, int bar) { CoolSB_SetScrollPos(h, bar, ::GetScrollPos(h, bar), TRUE); }

// Both of the kit's bars from the control's own.
void KitFromControlBoth(HWND h) {
  KitFromControl(h, SB_HORZ);
  KitFromControl(h, SB_VERT);
}

// The two -1 positions make the helper read the window's own bars. InitScrollBars must have run
// first, as the helper takes the window and the kind from it.
void CopyNative(QMZ_ScrollBarHelper& helper) { helper.SetupScrollBars(-1, 0, 0, -1, 0, 0, FALSE); }

// The kit's bars on a control just made (create returned r), set up from
// the control's own; r again.
int InitCopyingNative(int r, HWND h, QMZ_ScrollBarHelper& helper) {
  // The control's own OnCreate has already run by now, as its result is the argument r.
  // InitScrollBars comes before CopyNative because it stores the window that is read there.
  helper.InitScrollBars(h, 12, 8, 3);
  CopyNative(helper);
  return r;
}

// While the kit's thumb is dragged, the control reads the track position
// from its own bar: hand it the kit's first.
void TrackToNative(HWND h, int bar, UINT code) {
  if (code != SB_THUMBTRACK && code != SB_THUMBPOSITION) return;
  SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
  // FALSE keeps the native bar from being redrawn; its position is changed just for the control to
  // read.
  if (CoolSB_IsCoolScrollEnabled(h) && CoolSB_GetScrollInfo(h, bar, &si)) ::SetScrollPos(h, bar, si.nTrackPos, FALSE);
}

LRESULT Draw(QMZ_ScrollBarHelper& helper, NMHDR* nm) {
  // The cast holds because the message maps send just NM_COOLSB_CUSTOMDRAW here, whose structure
  // must begin with the NMHDR.
  return helper.HandleCustomDraw(nm->code, reinterpret_cast<NMCSBCUSTOMDRAW*>(nm));
}

}  // namespace

// ---- scroll view ----

IMPLEMENT_DYNAMIC(QMZ_ScrollViewScrollBar, CScrollView)

BEGIN_MESSAGE_MAP(QMZ_ScrollViewScrollBar, CScrollView)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_NOTIFY_REFLECT(NM_COOLSB_CUSTOMDRAW, &QMZ_ScrollViewScrollBar::OnCoolSbCustomDraw)
END_MESSAGE_MAP()

int QMZ_ScrollViewScrollBar::OnCreate(LPCREATESTRUCT cs) {
  int r = CScrollView::OnCreate(cs);
  InitScrollBars(m_hWnd, 12, 8, 3);
  SetupScrollBars();
  return r;
}

// The base class goes first, since it adjusts the view's own scroll ranges to the new size, and
// those are what gets copied.
void QMZ_ScrollViewScrollBar::OnSize(UINT type, int cx, int cy) {
  CScrollView::OnSize(type, cx, cy);
  SetupScrollBars();
}

// Takes position and maximum from the view's own bars but uses the client size as the page. With a
// maximum of 999 and a client height of 300, the last position is 999 - 300 + 1 = 700. A bar that
// is not in use, or cannot be read, passes zeros, which leave it nothing to scroll.
long QMZ_ScrollViewScrollBar::SetupScrollBars() {
  if (!m_hWnd) return E_FAIL;
  CRect rc;
  GetClientRect(&rc);
  int kind = GetScrollBarsType();
  int v[3] = {0, 0, 0}, h[3] = {0, 0, 0};  // position, page, maximum
  SCROLLINFO si{sizeof si, SIF_POS | SIF_RANGE, 0, 0, 0, 0, 0};
  if ((kind == 1 || kind == 3) && ::GetScrollInfo(m_hWnd, SB_VERT, &si)) {
    v[0] = si.nPos;
    v[1] = rc.Height();
    v[2] = si.nMax;
  }
  // Starts from a fresh structure so no vertical value is carried into the horizontal query.
  si = SCROLLINFO{sizeof si, SIF_POS | SIF_RANGE, 0, 0, 0, 0, 0};
  if ((kind == 0 || kind == 3) && ::GetScrollInfo(m_hWnd, SB_HORZ, &si)) {
    h[0] = si.nPos;
    h[1] = rc.Width();
    h[2] = si.nMax;
  }
  // The qualified name is needed: the SetupScrollBars of this class, without parameters, hides the
  // helper's.
  QMZ_ScrollBarHelper::SetupScrollBars(h[0], h[1], h[2], v[0], v[1], v[2], FALSE);
  return 0;
}

void QMZ_ScrollViewScrollBar::OnCoolSbCustomDraw(NMHDR* nm, LRESULT* result) { *result = Draw(*this, nm); }

// ---- list box ----

IMPLEMENT_DYNAMIC(QMZ_ListBoxSB, CListBox)

BEGIN_MESSAGE_MAP(QMZ_ListBoxSB, CListBox)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_ERASEBKGND()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
  ON_WM_MOUSEWHEEL()
  ON_WM_KEYDOWN()
  ON_NOTIFY_REFLECT(NM_COOLSB_CUSTOMDRAW, &QMZ_ListBoxSB::OnCoolSbCustomDraw)
END_MESSAGE_MAP()

int QMZ_ListBoxSB::OnCreate(LPCREATESTRUCT cs) {
  int r = CListBox::OnCreate(cs);
  m_ScrollBar.InitScrollBars(m_hWnd, 12, 8, 3);
  SetupScrollBars();
  return r;
}

// A list box does not work out its horizontal extent from its strings, so the widest row is
// measured here and set as the extent. Each call measures every row, and the calls come on create,
// size and erase, so the cost grows with the list.
void QMZ_ListBoxSB::SetupScrollBars() {
  if (!m_hWnd) return;
  CClientDC dc(this);
  // Widths depend on the font, so the list's own is selected first. WM_GETFONT gives null when the
  // list uses the system font; old is then null too, and there is nothing to put back.
  HGDIOBJ old = dc.SelectObject(reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
  int widest = 0;
  for (int i = 0, n = GetCount(); i < n; ++i) {
    CString text;
    GetText(i, text);
    widest = std::max<int>(widest, dc.GetTextExtent(text).cx);
  }
  if (old) dc.SelectObject(old);
  // The list box repaints whenever its extent is set, and this runs on erase.
  if (GetHorizontalExtent() != widest) SetHorizontalExtent(widest);
  // This comes last because a new extent can change the native horizontal bar that is copied here.
  CopyNative(m_ScrollBar);
}

void QMZ_ListBoxSB::OnSize(UINT type, int cx, int cy) {
  CListBox::OnSize(type, cx, cy);
  SetupScrollBars();
}

// Adding or removing rows changes the range without a size message, but it does bring a repaint,
// so the bars are refreshed here as well.
BOOL QMZ_ListBoxSB::OnEraseBkgnd(CDC* dc) {
  BOOL r = CListBox::OnEraseBkgnd(dc);
  SetupScrollBars();
  return r;
}

// The list scrolls first and the kit then takes the position it ended at, so the list's own limits
// apply.
void QMZ_ListBoxSB::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
  CListBox::OnHScroll(code, pos, bar);
  KitFromControl(m_hWnd, SB_HORZ);
}

void QMZ_ListBoxSB::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
  CListBox::OnVScroll(code, pos, bar);
  KitFromControl(m_hWnd, SB_VERT);
}

BOOL QMZ_ListBoxSB::OnMouseWheel(UINT flags, short delta, CPoint p) {
  BOOL r = CListBox::OnMouseWheel(flags, delta, p);
  // The wheel may have moved either bar, so both positions are copied.
  KitFromControlBoth(m_hWnd);
  return r;
}

void QMZ_ListBoxSB::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
  CListBox::OnKeyDown(ch, repeat, flags);
  KitFromControlBoth(m_hWnd);
}

void QMZ_ListBoxSB::OnCoolSbCustomDraw(NMHDR* nm, LRESULT* result) { *result = Draw(m_ScrollBar, nm); }

// ---- list control ----

IMPLEMENT_DYNAMIC(QMZ_ListCtrlSB, CListCtrl)

BEGIN_MESSAGE_MAP(QMZ_ListCtrlSB, CListCtrl)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_ERASEBKGND()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
  ON_WM_MOUSEWHEEL()
  ON_WM_KEYDOWN()
  ON_NOTIFY_REFLECT(NM_COOLSB_CUSTOMDRAW, &QMZ_ListCtrlSB::OnCoolSbCustomDraw)
END_MESSAGE_MAP()

long QMZ_ListCtrlSB::Reload() { return E_FAIL; }

void QMZ_ListCtrlSB::SetupScrollBars() {
  if (m_hWnd) CopyNative(m_ScrollBar);
}

int QMZ_ListCtrlSB::OnCreate(LPCREATESTRUCT cs) {
  return InitCopyingNative(CListCtrl::OnCreate(cs), m_hWnd, m_ScrollBar);
}

// The list recalculates its own bars in the base call, so copying before it would show the old
// range.
void QMZ_ListCtrlSB::OnSize(UINT type, int cx, int cy) {
  CListCtrl::OnSize(type, cx, cy);
  CopyNative(m_ScrollBar);
}

BOOL QMZ_ListCtrlSB::OnEraseBkgnd(CDC* dc) {
  BOOL r = CListCtrl::OnEraseBkgnd(dc);
  CopyNative(m_ScrollBar);
  return r;
}

void QMZ_ListCtrlSB::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
  CListCtrl::OnHScroll(code, pos, bar);
  KitFromControl(m_hWnd, SB_HORZ);
}

void QMZ_ListCtrlSB::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
  CListCtrl::OnVScroll(code, pos, bar);
  KitFromControl(m_hWnd, SB_VERT);
}

BOOL QMZ_ListCtrlSB::OnMouseWheel(UINT flags, short delta, CPoint p) {
  // Both positions are noted before the base call, as there would be nothing to compare with
  // afterwards. If the vertical one goes from 10 to 13 while r is FALSE, the bars are still
  // updated.
  int v = ::GetScrollPos(m_hWnd, SB_VERT), hz = ::GetScrollPos(m_hWnd, SB_HORZ);
  BOOL r = CListCtrl::OnMouseWheel(flags, delta, p);
  // The bars follow the list whether or not it reports the wheel as handled.
  if (r || v != ::GetScrollPos(m_hWnd, SB_VERT) || hz != ::GetScrollPos(m_hWnd, SB_HORZ)) {
    KitFromControlBoth(m_hWnd);
  }
  return r;
}

void QMZ_ListCtrlSB::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
  CListCtrl::OnKeyDown(ch, repeat, flags);
  KitFromControlBoth(m_hWnd);
}

void QMZ_ListCtrlSB::OnCoolSbCustomDraw(NMHDR* nm, LRESULT* result) { *result = Draw(m_ScrollBar, nm); }

// ---- tree ----

IMPLEMENT_DYNAMIC(QMZ_TreeCtrlSB, CTreeCtrl)

BEGIN_MESSAGE_MAP(QMZ_TreeCtrlSB, CTreeCtrl)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_ERASEBKGND()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
  ON_WM_MOUSEWHEEL()
  ON_WM_KEYDOWN()
  ON_NOTIFY_REFLECT(NM_COOLSB_CUSTOMDRAW, &QMZ_TreeCtrlSB::OnCoolSbCustomDraw)
END_MESSAGE_MAP()

long QMZ_TreeCtrlSB::SetupScrollBars() {
  // Without a window there are no bars to read, and the caller is told so by E_FAIL.
  if (!m_hWnd) return E_FAIL;
  CopyNative(m_ScrollBar);
  return 0;
}

int QMZ_TreeCtrlSB::OnCreate(LPCREATESTRUCT cs) {
  return InitCopyingNative(CTreeCtrl::OnCreate(cs), m_hWnd, m_ScrollBar);
}

void QMZ_TreeCtrlSB::OnSize(UINT type, int cx, int cy) {
  CTreeCtrl::OnSize(type, cx, cy);
  CopyNative(m_ScrollBar);
}

// Expanding or collapsing a branch changes the range without resizing the tree; the repaint that
// follows brings the bars up to date.
BOOL QMZ_TreeCtrlSB::OnEraseBkgnd(CDC* dc) {
  BOOL r = CTreeCtrl::OnEraseBkgnd(dc);
  CopyNative(m_ScrollBar);
  return r;
}

// The three steps must keep this order. With the kit's thumb dragged to 40, the native bar is set
// to 40, the tree scrolls by reading it, and the kit then takes back the position the tree settled
// on.
void QMZ_TreeCtrlSB::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
  TrackToNative(m_hWnd, SB_HORZ, code);
  CTreeCtrl::OnHScroll(code, pos, bar);
  KitFromControl(m_hWnd, SB_HORZ);
}

void QMZ_TreeCtrlSB::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
  TrackToNative(m_hWnd, SB_VERT, code);
  CTreeCtrl::OnVScroll(code, pos, bar);
  KitFromControl(m_hWnd, SB_VERT);
}

BOOL QMZ_TreeCtrlSB::OnMouseWheel(UINT flags, short delta, CPoint p) {
  BOOL r = CTreeCtrl::OnMouseWheel(flags, delta, p);
  KitFromControlBoth(m_hWnd);
  return r;
}

// Arrow and page keys can scroll the tree while it moves the selection, so both bars are read
// again afterwards.
void QMZ_TreeCtrlSB::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
  CTreeCtrl::OnKeyDown(ch, repeat, flags);
  KitFromControlBoth(m_hWnd);
}

void QMZ_TreeCtrlSB::OnCoolSbCustomDraw(NMHDR* nm, LRESULT* result) { *result = Draw(m_ScrollBar, nm); }

}  // namespace QMZ::Controls
