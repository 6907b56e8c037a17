// CWnd's calls on its window and its default message handlers.
#include <algorithm>
#include <map>
#include <memory>
#include "plat/fw/app.h"
#include "plat/fw/controls.h"
#include "plat/fw/dc.h"
#include "plat/fw/dialog.h"

// Forwards CWnd calls to the window functions for m_hWnd and supplies the base message handlers.
// Handles that come back are wrapped by FromHandle, so those pointers may be temporaries that
// vanish at the next idle cleanup. The base map routes just these three messages; other messages
// without a derived entry go to the default procedure directly. Most base handlers exist for
// derived ones to call, and they reach Default, which passes on the current message unchanged.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
  ON_WM_NCDESTROY()
  ON_WM_DRAWITEM()
  ON_WM_MEASUREITEM()
END_MESSAGE_MAP()

// ---- relations ---------------------------------------------------------------

CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
// Returns the former parent. A null parent makes the desktop the new one.
CWnd* CWnd::SetParent(CWnd* parent) { return FromHandle(::SetParent(m_hWnd, parent ? parent->m_hWnd : nullptr)); }
CWnd* CWnd::GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }
// For a top-level window this index sets the owner, the window it stays above, and not a parent.
void CWnd::SetOwner(CWnd* owner) { ::SetWindowLongPtr(m_hWnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner ? owner->m_hWnd : nullptr)); }
// Follows owners as well as parents, so a dialog's control leads to the main window behind the
// dialog and not just to the dialog.
CWnd* CWnd::GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOTOWNER)); }
CWnd* CWnd::GetWindow(UINT relation) const { return FromHandle(::GetWindow(m_hWnd, relation)); }
CWnd* CWnd::GetTopWindow() const { return FromHandle(::GetTopWindow(m_hWnd)); }
CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
// Gives the bare handle, without making a temporary object.
void CWnd::GetDlgItem(int id, HWND* out) const { *out = ::GetDlgItem(m_hWnd, id); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
int CWnd::SetDlgCtrlID(int id) { return static_cast<int>(::SetWindowLongPtr(m_hWnd, GWLP_ID, id)); }
BOOL CWnd::IsChild(const CWnd* w) const { return w ? ::IsChild(m_hWnd, w->m_hWnd) : FALSE; }
CWnd* CWnd::ChildWindowFromPoint(POINT p) const { return FromHandle(::ChildWindowFromPoint(m_hWnd, p)); }
CWnd* CWnd::WindowFromPoint(POINT p) { return FromHandle(::WindowFromPoint(p)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
CWnd* CWnd::GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }
CWnd* CWnd::GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }
CWnd* CWnd::FindWindow(LPCSTR class_name, LPCSTR window_name) { return FromHandle(::FindWindow(class_name, window_name)); }
CWnd* CWnd::GetNextDlgTabItem(CWnd* ctl, BOOL previous) const {
  return FromHandle(::GetNextDlgTabItem(m_hWnd, ctl ? ctl->m_hWnd : nullptr, previous));
}
CWnd* CWnd::GetNextDlgGroupItem(CWnd* ctl, BOOL previous) const {
  return FromHandle(::GetNextDlgGroupItem(m_hWnd, ctl ? ctl->m_hWnd : nullptr, previous));
}

// Each child gets the message before its own descendants. With permanent_only, a child without an
// object is skipped but its children are still visited.
void CWnd::SendMessageToDescendants(UINT message, WPARAM wp, LPARAM lp, BOOL deep, BOOL permanent_only) {
  for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    if (!permanent_only || FromHandlePermanent(c)) ::SendMessage(c, message, wp, lp);
    if (deep && ::GetWindow(c, GW_CHILD)) {
      // A borrowed wrapper on the stack, outside the handle map; its handle is let go below before
      // the destructor runs.
      CWnd child(c);
      child.SendMessageToDescendants(message, wp, lp, deep, permanent_only);
      child.m_hWnd = nullptr;
    }
  }
}

// ---- state and geometry ----------------------------------------------------------

DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_EXSTYLE)); }

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swp_flags) {
  // Removal comes first, so a bit in both arguments ends up set: style 6 with remove 2 and add 1
  // gives 5.
  DWORD s = GetStyle(), n = (s & ~remove) | add;
  // With nothing to change, swp_flags are not applied either.
  if (s == n) return FALSE;
  ::SetWindowLongPtr(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(static_cast<LONG>(n)));
  // Frame styles are cached by the system until a SetWindowPos with SWP_FRAMECHANGED; the fixed
  // flags keep size, position, order and activation as they were.
  if (swp_flags)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swp_flags);
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swp_flags) {
  // Same order as in ModifyStyle: a bit named in both arguments stays set.
  DWORD s = GetExStyle(), n = (s & ~remove) | add;
  if (s == n) return FALSE;
  ::SetWindowLongPtr(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(static_cast<LONG>(n)));
  if (swp_flags)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swp_flags);
  return TRUE;
}

void CWnd::SetWindowText(LPCSTR text) { ::SetWindowText(m_hWnd, text); }
int CWnd::GetWindowText(LPSTR buf, int max) const { return ::GetWindowText(m_hWnd, buf, max); }
void CWnd::GetWindowText(CString& out) const { out = ::GetWindowTextString(m_hWnd); }
int CWnd::GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
void CWnd::GetWindowRect(LPRECT rc) const { ::GetWindowRect(m_hWnd, rc); }
void CWnd::GetClientRect(LPRECT rc) const { ::GetClientRect(m_hWnd, rc); }
void CWnd::ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
// A RECT is laid out as two points, so both corners are converted in one call; the null window
// stands for the screen.
void CWnd::ClientToScreen(LPRECT rc) const { ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(rc), 2); }
void CWnd::ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
void CWnd::ScreenToClient(LPRECT rc) const { ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(rc), 2); }
void CWnd::MapWindowPoints(CWnd* to, LPPOINT pts, UINT count) const {
  ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, pts, count);
}
void CWnd::MapWindowPoints(CWnd* to, LPRECT rc) const {
  ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, reinterpret_cast<POINT*>(rc), 2);
}
void CWnd::MoveWindow(int x, int y, int cx, int cy, BOOL repaint) { ::MoveWindow(m_hWnd, x, y, cx, cy, repaint); }
void CWnd::MoveWindow(LPCRECT rc, BOOL repaint) {
  ::MoveWindow(m_hWnd, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, repaint);
}
// A null window means the top of the Z order (HWND_TOP) unless flags hold SWP_NOZORDER.
BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags) {
  HWND a = after ? after->m_hWnd : nullptr;
  return ::SetWindowPos(m_hWnd, a, x, y, cx, cy, flags);
}
BOOL CWnd::ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
// Returns whether the window was disabled before, not whether the call succeeded.
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
BOOL CWnd::IsZoomed() const { return ::IsZoomed(m_hWnd); }
void CWnd::BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
CWnd* CWnd::SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
// Returns the window that had the focus before, or null.
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
// After a successful call the system owns the region, so the caller must not use or delete it.
int CWnd::SetWindowRgn(HRGN rgn, BOOL redraw) { return ::SetWindowRgn(m_hWnd, rgn, redraw); }
int CWnd::GetWindowRgn(HRGN rgn) const { return ::GetWindowRgn(m_hWnd, rgn); }

// Centres a child within its parent's client area, and any other window over the alternate, its
// owner or the work area. Size and Z order are kept.
void CWnd::CenterWindow(CWnd* alternate) {
  RECT wr;
  GetWindowRect(&wr);
  int w = wr.right - wr.left, h = wr.bottom - wr.top;
  RECT work;
  ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  RECT area = work;
  bool child = (GetStyle() & WS_CHILD) != 0;
  HWND center_on = alternate ? alternate->m_hWnd : (child ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER));
  if (child) {
    HWND parent = ::GetParent(m_hWnd);
    ::GetClientRect(parent, &area);
    // A child is placed in its parent's client coordinates, so the alternate's screen rectangle is
    // converted to those first.
    if (alternate && alternate->m_hWnd != parent) {
      ::GetWindowRect(alternate->m_hWnd, &area);
      ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&area), 2);
    }
    ::SetWindowPos(m_hWnd, nullptr, area.left + (area.right - area.left - w) / 2,
                   area.top + (area.bottom - area.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  // A hidden or minimized window gives no useful position, so the work area is used instead.
  if (center_on && ::IsWindowVisible(center_on) && !::IsIconic(center_on)) ::GetWindowRect(center_on, &area);
  // An area from 100 to 500 and a width of 200 give 100 + (400 - 200) / 2 = 200.
  int x = area.left + (area.right - area.left - w) / 2;
  int y = area.top + (area.bottom - area.top - h) / 2;
  // Kept on the screen's work area.
  x = std::max<int>(work.left, std::min<int>(x, work.right - w));
  // The top limit is applied last, so a window taller than the work area keeps its title bar
  // visible: with a work area of 0 to 1080 and height 1200, min gives at most -120 and max brings
  // it to 0.
  y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
  ::SendMessage(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

CFont* CWnd::GetFont() const {
  // The window's font as a temporary object of this thread.
  thread_local std::map<HFONT, std::unique_ptr<CFont>> fonts;
  auto f = reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0));
  // The window answers null when it uses the system font.
  if (!f) return nullptr;
  // One object per font handle and thread, so repeated calls return the same pointer.
  auto& slot = fonts[f];
  if (!slot) {
    slot = std::make_unique<CFont>();
    slot->m_hObject = f;
  }
  return slot.get();
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) {
  // Falls back to the application's name; if that is missing too, null leaves the title to the
  // system.
  if (!caption) caption = AfxGetApp() && AfxGetApp()->m_pszAppName ? AfxGetApp()->m_pszAppName : nullptr;
  return ::MessageBox(m_hWnd, text, caption, type);
}

// ---- painting ------------------------------------------------------------------------

void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::InvalidateRect(LPCRECT rc, BOOL erase) { ::InvalidateRect(m_hWnd, rc, erase); }
void CWnd::InvalidateRgn(HRGN rgn, BOOL erase) {
  RECT box;
  // Invalidates the region's bounding box, which can be larger than the region. A null region or a
  // failed query invalidates the whole client area.
  if (rgn && GetRgnBox(rgn, &box) != ERROR)
    ::InvalidateRect(m_hWnd, &box, erase);
  else
    ::InvalidateRect(m_hWnd, nullptr, erase);
}
void CWnd::ValidateRect(LPCRECT rc) { ::ValidateRect(m_hWnd, rc); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
BOOL CWnd::RedrawWindow(LPCRECT rc, HRGN rgn, UINT flags) { return ::RedrawWindow(m_hWnd, rc, rgn, flags); }
// Pair with ReleaseDC on the same window; the returned object is a wrapper for the handle.
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
int CWnd::ReleaseDC(CDC* dc) {
  if (!dc) return 0;
  HDC h = dc->m_hDC;
  dc->m_hDC = nullptr;  // the temporary object no longer stands for it
  return ::ReleaseDC(m_hWnd, h);
}
// Marks the update region as painted and has to be matched by EndPaint with the same structure.
CDC* CWnd::BeginPaint(PAINTSTRUCT* ps) { return CDC::FromHandle(::BeginPaint(m_hWnd, ps)); }
void CWnd::EndPaint(PAINTSTRUCT* ps) { ::EndPaint(m_hWnd, ps); }

CPoint CWnd::GetCaretPos() {
  POINT p{};
  ::GetCaretPos(&p);
  return CPoint(p);
}

BOOL CWnd::GetScrollInfo(int bar, LPSCROLLINFO si, UINT mask) {
  // Both fields are set here, so the caller only chooses mask; the other fields count as far as
  // mask asks for them.
  si->cbSize = sizeof *si;
  si->fMask = mask;
  return ::GetScrollInfo(m_hWnd, bar, si);
}

// The highest position the thumb can reach, as the last page has to fit: a maximum of 99 with a
// page of 10 gives 90.
int CWnd::GetScrollLimit(int bar) {
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
  if (!::GetScrollInfo(m_hWnd, bar, &si)) return 0;
  // The cast to int lets a page of 0 become -1 and then 0, where unsigned arithmetic would wrap.
  return si.nMax - std::max<int>(static_cast<int>(si.nPage) - 1, 0);
}

// Expects the group's ids to run upwards without foreign controls in between; 0 means none is
// checked.
int CWnd::GetCheckedRadioButton(int first, int last) const {
  for (int id = first; id <= last; ++id)
    if (::IsDlgButtonChecked(m_hWnd, id)) return id;
  return 0;
}

int CWnd::GetDlgItemText(int id, CString& out) const {
  HWND c = ::GetDlgItem(m_hWnd, id);
  // A missing control empties out and gives length 0, the same as a control without text.
  out = c ? ::GetWindowTextString(c) : std::string();
  return out.GetLength();
}

// ---- default handlers ----------------------------------------------------------------

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }

// The order matters: Default still needs the handle and the earlier procedure, and PostNcDestroy
// may delete the object. Once detached, AfxWndProc finds no entry and does not finish the object a
// second time.
void CWnd::OnNcDestroy() {
  Default();
  Detach();
  PostNcDestroy();
}

// The system's default painting validates the update region; an override that neither calls this
// nor uses BeginPaint keeps getting WM_PAINT.
void CWnd::OnPaint() { Default(); }
void CWnd::OnNcPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
// With the system default behind it, this is what produces WM_CONTEXTMENU, so an override that
// skips it gets no context menu message.
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
// The system default hands an unused wheel turn to the parent window.
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnMouseHover(UINT, CPoint) { Default(); }
void CWnd::OnMouseLeave() { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
void CWnd::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) { Default(); }
void CWnd::OnNcMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnNcRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnNcRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
// Alt key combinations such as Alt+F4 are carried out by the system default, so an override should
// pass on what it does not use.
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT dis) {
  // Menu items are not offered to a control by ChildOf, so they arrive here. Whatever MenuDrawItem
  // declines goes to the default, as do control items that the control itself did not draw.
  if (dis && dis->CtlType == ODT_MENU && fw::MenuDrawItem(dis)) return;
  Default();
}
void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT mis) {
  // The same split for sizes: menu items go to the menu code first, the rest to the default.
  if (mis && mis->CtlType == ODT_MENU && fw::MenuMeasureItem(mis)) return;
  Default();
}
BOOL CWnd::OnCopyData(CWnd*, COPYDATASTRUCT*) { return static_cast<BOOL>(Default()); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnActivateApp(BOOL, DWORD) { Default(); }
BOOL CWnd::OnNcActivate(BOOL) { return static_cast<BOOL>(Default()); }
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }
// The system default destroys the window, so an override keeps it open by not calling this.
void CWnd::OnClose() { Default(); }
// Moving, sizing, minimizing and closing from the system menu happen in the default; a command not
// passed on is suppressed.
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
LRESULT CWnd::OnMenuChar(UINT, UINT, CMenu*) { return Default(); }
void CWnd::OnMenuSelect(UINT, UINT, HMENU) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnWindowPosChanging(WINDOWPOS*) { Default(); }
// The system default sends WM_SIZE and WM_MOVE from here, so an override that skips it also
// silences OnSize and OnMove.
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnParentNotify(UINT, LPARAM) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
void CWnd::OnSettingChange(UINT, LPCSTR) { Default(); }
BOOL CWnd::OnDeviceChange(UINT, DWORD_PTR) { return static_cast<BOOL>(Default()); }
