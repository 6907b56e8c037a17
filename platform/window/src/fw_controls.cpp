// The typed control wrappers.
#include <cstring>
#include "plat/fw/controls.h"

// Gives each standard control a CWnd class of its own. Create passes the control's window class on
// to CWnd, and the other calls pack their arguments into messages or system calls for the
// control's window, which holds the actual state; that window must therefore exist first.
// Owner-draw requests that a control sends to its parent come back through OnChildNotify, which
// hands them to virtual methods such as DrawItem.
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

BOOL CStatic::Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_STATIC, text, style, rect, parent, id);
}

BOOL CStatic::OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) {
  // The static type is a number inside SS_TYPEMASK, not a flag bit, so it is masked and then
  // compared.
  if (message == WM_DRAWITEM && (GetStyle() & SS_TYPEMASK) == SS_OWNERDRAW) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lp));
    *result = TRUE;
    return TRUE;
  }
  return CWnd::OnChildNotify(message, wp, lp, result);
}

BOOL CButton::Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_BUTTON, text, style, rect, parent, id);
}

BOOL CButton::OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) {
  // Reflected entries first; an owner-drawn button without one draws itself.
  if (ReflectChildNotify(message, wp, lp, result)) return TRUE;
  if (message == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lp));
    *result = TRUE;
    return TRUE;
  }
  return FALSE;
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_EDIT, nullptr, style, rect, parent, id);
}

// Uses the pointer arguments because EM_GETSEL's packed return value has only 16 bits for each
// end.
void CEdit::GetSel(int& start, int& end) const {
  DWORD a = 0, b = 0;
  SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  start = static_cast<int>(a);
  end = static_cast<int>(b);
}

// Sign extension keeps -1 intact in the wider WPARAM: by the message's rules 0 to -1 selects
// everything and a start of -1 removes the selection. EM_SETSEL does not scroll, hence the second
// message.
void CEdit::SetSel(int start, int end, BOOL no_scroll) {
  SendMessage(EM_SETSEL, static_cast<WPARAM>(static_cast<INT_PTR>(start)), end);
  if (!no_scroll) SendMessage(EM_SCROLLCARET);
}

// EM_GETLINE reads the buffer's size from its first two bytes, so the buffer must hold at least a
// WORD, and a max of 70000 is sent as 65535. The message's contract promises no terminating zero:
// use the returned count.
int CEdit::GetLine(int line, LPSTR buf, int max) const {
  if (!buf || max < 2) return 0;
  WORD size = static_cast<WORD>(std::min(max, 0xFFFF));
  std::memcpy(buf, &size, sizeof size);
  return static_cast<int>(SendMessage(EM_GETLINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(buf)));
}

// Each half is a signed 16-bit number. A character scrolled 5 pixels above the top arrives as
// 0xFFFB, which would read as 65531 without the cast to short.
CPoint CEdit::PosFromChar(UINT ch) const {
  LRESULT r = SendMessage(EM_POSFROMCHAR, ch);
  return CPoint(static_cast<short>(LOWORD(r)), static_cast<short>(HIWORD(r)));
}

BOOL CRichEditCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(RICHEDIT_CLASS, nullptr, style, rect, parent, id);
}

void CRichEditCtrl::SetSel(long start, long end) {
  CHARRANGE cr{static_cast<LONG>(start), static_cast<LONG>(end)};
  SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&cr));
}

void CRichEditCtrl::GetSel(long& start, long& end) const {
  CHARRANGE cr{0, 0};
  SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr));
  start = cr.cpMin;
  end = cr.cpMax;
}

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_LISTBOX, nullptr, style, rect, parent, id);
}

// A negative length, the answer for a bad index, empties out. LB_GETTEXT also writes a terminating
// zero that n does not count; CString's buffer has room for it.
void CListBox::GetText(int index, CString& out) const {
  int n = GetTextLen(index);
  if (n < 0) {
    out.Empty();
    return;
  }
  char* buf = out.GetBufferSetLength(n);
  SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buf));
  out.ReleaseBuffer(n);
}

// The answer packs the item index into the low word and a flag for a point outside the list into
// the high word, so the index has only 16 bits.
UINT CListBox::ItemFromPoint(CPoint p, BOOL& outside) const {
  LRESULT r = SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
  outside = HIWORD(r) ? TRUE : FALSE;
  return LOWORD(r);
}

namespace {
// Owner-draw messages a list or combo box sent to its parent, handed to
// the control's own virtual calls.
template <class C>
BOOL OwnerDrawNotify(C* c, UINT message, LPARAM lp, LRESULT* result) {
  switch (message) {
    case WM_DRAWITEM: c->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lp)); *result = TRUE; return TRUE;
    case WM_MEASUREITEM: c->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lp)); *result = TRUE; return TRUE;
    // The result here is the sort order itself (-1, 0 or 1), not a mere sign that the message was
    // handled.
    case WM_COMPAREITEM: *result = c->CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lp)); return TRUE;
    case WM_DELETEITEM: c->DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lp)); *result = TRUE; return TRUE;
  }
  return FALSE;
}
}  // namespace

BOOL CListBox::OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) {
  // A reflected handler in the control's own message map wins over the virtual calls. Without the
  // owner-draw styles those calls are not made at all.
  if (ReflectChildNotify(message, wp, lp, result)) return TRUE;
  if (GetStyle() & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) return OwnerDrawNotify(this, message, lp, result);
  return FALSE;
}

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_COMBOBOX, nullptr, style, rect, parent, id);
}

// Works like CListBox::GetText: a bad index gives empty text, and n leaves out the terminator.
void CComboBox::GetLBText(int index, CString& out) const {
  int n = GetLBTextLen(index);
  if (n < 0) {
    out.Empty();
    return;
  }
  char* buf = out.GetBufferSetLength(n);
  SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buf));
  out.ReleaseBuffer(n);
}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) {
  if (ReflectChildNotify(message, wp, lp, result)) return TRUE;
  if (GetStyle() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) return OwnerDrawNotify(this, message, lp, result);
  return FALSE;
}

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_SCROLLBAR, nullptr, style, rect, parent, id);
}

// Sets the size and mask itself, so the caller needs to prepare nothing. SB_CTL is right because
// m_hWnd is the scroll bar, not a window that has one.
BOOL CScrollBar::GetScrollInfo(LPSCROLLINFO si, UINT mask) {
  si->cbSize = sizeof *si;
  si->fMask = mask;
  return ::GetScrollInfo(m_hWnd, SB_CTL, si);
}

int CScrollBar::GetScrollLimit() { return CWnd::GetScrollLimit(SB_CTL); }

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(PROGRESS_CLASS, nullptr, style, rect, parent, id);
}

// PBM_GETRANGE's return value gives only one limit, so both are read from the structure.
void CProgressCtrl::GetRange(int& lo, int& hi) const {
  PBRANGE r{0, 0};
  SendMessage(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&r));
  lo = r.iLow;
  hi = r.iHigh;
}

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(TRACKBAR_CLASS, nullptr, style, rect, parent, id);
}

// The tip is a popup owned by the parent's top-level window, not a child of the parent, so the
// parent's edges do not clip it.
BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
  HWND owner = parent ? ::GetAncestor(parent->m_hWnd, GA_ROOT) : nullptr;
  return CWnd::CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, TOOLTIPS_CLASS, nullptr, WS_POPUP | style, 0, 0, 0, 0, owner,
                        nullptr);
}

namespace {
// Builds the window and id pair by which a tool is found. With id 7 the tool is an area of wnd and
// uId is 7; with id 0 it is the window itself, uId is its handle and TTF_IDISHWND says so.
TOOLINFO Tool(CWnd* wnd, UINT_PTR id) {
  TOOLINFO ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = wnd ? wnd->m_hWnd : nullptr;
  ti.uId = id ? id : reinterpret_cast<UINT_PTR>(ti.hwnd);
  ti.uFlags = id ? 0 : TTF_IDISHWND;
  return ti;
}
}  // namespace

BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCSTR text, LPCRECT rect, UINT_PTR id) {
  TOOLINFO ti = Tool(wnd, id);
  if (rect) {
    ti.rect = *rect;
    // A given rectangle makes the tool an area, so uId must no longer be read as a window handle.
    ti.uFlags &= ~TTF_IDISHWND;
    if (!id) ti.uId = 0;
  } else if (wnd) {
    ::GetClientRect(wnd->m_hWnd, &ti.rect);
  }
  // The member is not const because TTM_GETTEXT writes through it; TTM_ADDTOOL only reads the
  // text.
  ti.lpszText = const_cast<LPSTR>(text);
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR id) {
  TOOLINFO ti = Tool(wnd, id);
  SendMessage(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(LPCSTR text, CWnd* wnd, UINT_PTR id) {
  TOOLINFO ti = Tool(wnd, id);
  ti.lpszText = const_cast<LPSTR>(text);
  SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::GetText(CString& out, CWnd* wnd, UINT_PTR id) const {
  TOOLINFO ti = Tool(wnd, id);
  // Holds 1023 bytes and the terminator. Zeroed, so out becomes empty if the control writes
  // nothing.
  char buf[1024] = {};
  ti.lpszText = buf;
  SendMessage(TTM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(&ti));
  out = buf;
}

void CToolTipCtrl::SetToolRect(CWnd* wnd, UINT_PTR id, LPCRECT rect) {
  TOOLINFO ti = Tool(wnd, id);
  // With a null rect the empty one from Tool is sent.
  if (rect) ti.rect = *rect;
  SendMessage(TTM_NEWTOOLRECT, 0, reinterpret_cast<LPARAM>(&ti));
}
