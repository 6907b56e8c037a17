// CWnd: a framework object attached to a window. Its window procedure runs
// the class's message map (the most derived class first, each handler
// free to call its base's), then the window's own procedure (the class's,
// or the one the window had before it was subclassed).
//
// Attaching: Create/CreateEx make a window already attached (the object
// sees WM_NCCREATE and WM_CREATE); SubclassWindow and SubclassDlgItem
// attach an existing window (PreSubclassWindow runs first); Attach only
// records the handle. The handle map answers FromHandle: the attached
// object, or a temporary CWnd that lives until the thread's message loop is
// next idle. After WM_NCDESTROY the object is detached and PostNcDestroy
// runs (an object that owns itself deletes itself there).
//
// Reflection: WM_COMMAND and WM_NOTIFY from a control, WM_CTLCOLOR*,
// WM_DRAWITEM, WM_MEASUREITEM, WM_COMPAREITEM, WM_DELETEITEM and
// WM_HSCROLL/WM_VSCROLL of a scroll-bar control are offered first to the
// control's own object (OnChildNotify: its ON_*_REFLECT entries, or the
// owner-draw calls of the typed controls); only what it does not take goes
// to the parent's map.
//
// Keys: the thread's message loops (CWinThread::PumpMessage, modal loops)
// give every message to PreTranslateMessage of the objects from the target
// window up to its top-level window before translating and dispatching it.
//
// Threads: an object is used on its window's thread; the handle map is
// locked, so FromHandlePermanent may be asked from any thread.
#pragma once
#include "plat/fw/cmdtarget.h"
#include "plat/fw/string.h"

class CDC;
class CFont;
namespace fw {
struct WndAccess;
}
class CMenu;
class CScrollBar;
struct CCreateContext;
class CDataExchange;

class CWnd : public CCmdTarget {
  DECLARE_DYNCREATE(CWnd)

 public:
  CWnd();
  explicit CWnd(HWND h);
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  operator HWND() const { return m_hWnd; }  // NOLINT
  HWND GetSafeHwnd() const { return m_hWnd; }
  bool operator==(const CWnd& o) const { return m_hWnd == o.m_hWnd; }
  bool operator!=(const CWnd& o) const { return m_hWnd != o.m_hWnd; }

  // The handle map.
  static CWnd* FromHandle(HWND h);
  static CWnd* FromHandlePermanent(HWND h);
  // Frees the calling thread's temporary objects (the loops call it when idle).
  static void DeleteTempMap();
  BOOL Attach(HWND h);
  HWND Detach();

  // Creation.
  virtual BOOL Create(LPCSTR class_name, LPCSTR window_name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                      CCreateContext* context = nullptr);
  virtual BOOL CreateEx(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y, int cx,
                        int cy, HWND parent, HMENU id_or_menu, LPVOID param = nullptr);
  virtual BOOL CreateEx(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, const RECT& rect,
                        CWnd* parent, UINT id, LPVOID param = nullptr);
  virtual BOOL DestroyWindow();
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
  BOOL SubclassWindow(HWND h);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();

  // Messages.
  virtual LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wp, LPARAM lp);
  virtual BOOL OnWndMsg(UINT message, WPARAM wp, LPARAM lp, LRESULT* result);
  virtual BOOL OnCommand(WPARAM wp, LPARAM lp);
  virtual BOOL OnNotify(WPARAM wp, LPARAM lp, LRESULT* result);
  virtual BOOL OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result);
  virtual BOOL PreTranslateMessage(MSG* msg);
  // Calls PreTranslateMessage of the objects from msg's window up through
  // its parents, stopping after stop; TRUE when one took the message.
  static BOOL WalkPreTranslateTree(HWND stop, MSG* msg);
  // The default processing of the message being handled now.
  LRESULT Default();
  static const MSG* GetCurrentMessage();
  LRESULT SendMessage(UINT message, WPARAM wp = 0, LPARAM lp = 0) const { return ::SendMessage(m_hWnd, message, wp, lp); }
  BOOL PostMessage(UINT message, WPARAM wp = 0, LPARAM lp = 0) const { return ::PostMessage(m_hWnd, message, wp, lp); }
  void SendMessageToDescendants(UINT message, WPARAM wp = 0, LPARAM lp = 0, BOOL deep = TRUE, BOOL permanent_only = FALSE);

  // Modal loops (CDialog::DoModal runs one).
  int RunModalLoop(DWORD flags = 0);
  virtual BOOL ContinueModal();
  virtual void EndModalLoop(int result);

  // Data exchange (CDialog's; any window may use it).
  BOOL UpdateData(BOOL save_and_validate = TRUE);
  virtual void DoDataExchange(CDataExchange* dx);

  // Relations.
  CWnd* GetParent() const;
  CWnd* SetParent(CWnd* parent);
  CWnd* GetOwner() const;
  void SetOwner(CWnd* owner);
  CWnd* GetTopLevelParent() const;
  CWnd* GetWindow(UINT relation) const;
  CWnd* GetNextWindow(UINT relation = GW_HWNDNEXT) const { return GetWindow(relation); }
  CWnd* GetTopWindow() const;
  CWnd* GetDlgItem(int id) const;
  void GetDlgItem(int id, HWND* out) const;
  int GetDlgCtrlID() const;
  int SetDlgCtrlID(int id);
  BOOL IsChild(const CWnd* w) const;
  CWnd* ChildWindowFromPoint(POINT p) const;
  static CWnd* WindowFromPoint(POINT p);
  static CWnd* GetFocus();
  static CWnd* GetActiveWindow();
  static CWnd* GetForegroundWindow();
  static CWnd* GetCapture();
  static CWnd* GetDesktopWindow();
  static CWnd* FindWindow(LPCSTR class_name, LPCSTR window_name);

  // State and geometry.
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT swp_flags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT swp_flags = 0);
  void SetWindowText(LPCSTR text);
  int GetWindowText(LPSTR buf, int max) const;
  void GetWindowText(CString& out) const;
  int GetWindowTextLength() const;
  void GetWindowRect(LPRECT rc) const;
  void GetClientRect(LPRECT rc) const;
  void ClientToScreen(LPPOINT p) const;
  void ClientToScreen(LPRECT rc) const;
  void ScreenToClient(LPPOINT p) const;
  void ScreenToClient(LPRECT rc) const;
  void MapWindowPoints(CWnd* to, LPPOINT pts, UINT count) const;
  void MapWindowPoints(CWnd* to, LPRECT rc) const;
  void MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE);
  void MoveWindow(LPCRECT rc, BOOL repaint = TRUE);
  BOOL SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags);
  BOOL ShowWindow(int cmd);
  BOOL IsWindowVisible() const;
  BOOL IsWindowEnabled() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsIconic() const;
  BOOL IsZoomed() const;
  void BringWindowToTop();
  CWnd* SetActiveWindow();
  BOOL SetForegroundWindow();
  CWnd* SetFocus();
  CWnd* SetCapture();
  void CenterWindow(CWnd* alternate = nullptr);
  int SetWindowRgn(HRGN rgn, BOOL redraw);
  int GetWindowRgn(HRGN rgn) const;
  BOOL SetProp(LPCSTR name, HANDLE value) { return ::SetProp(m_hWnd, name, value); }
  HANDLE GetProp(LPCSTR name) const { return ::GetProp(m_hWnd, name); }
  HANDLE RemoveProp(LPCSTR name) { return ::RemoveProp(m_hWnd, name); }
  void SetFont(CFont* font, BOOL redraw = TRUE);
  CFont* GetFont() const;
  int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);

  // Painting.
  void Invalidate(BOOL erase = TRUE);
  void InvalidateRect(LPCRECT rc, BOOL erase = TRUE);
  void InvalidateRgn(HRGN rgn, BOOL erase = TRUE);
  void ValidateRect(LPCRECT rc);
  void UpdateWindow();
  BOOL RedrawWindow(LPCRECT rc = nullptr, HRGN rgn = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  CDC* GetDC();
  CDC* GetWindowDC();
  int ReleaseDC(CDC* dc);
  CDC* BeginPaint(PAINTSTRUCT* ps);
  void EndPaint(PAINTSTRUCT* ps);

  // Timers, carets, scroll bars.
  UINT_PTR SetTimer(UINT_PTR id, UINT ms, TIMERPROC proc = nullptr) { return ::SetTimer(m_hWnd, id, ms, proc); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  void CreateSolidCaret(int w, int h) { ::CreateCaret(m_hWnd, nullptr, w, h); }
  void CreateGrayCaret(int w, int h) { ::CreateCaret(m_hWnd, reinterpret_cast<HBITMAP>(1), w, h); }
  void ShowCaret() { ::ShowCaret(m_hWnd); }
  void HideCaret() { ::HideCaret(m_hWnd); }
  static void SetCaretPos(POINT p) { ::SetCaretPos(p.x, p.y); }
  static CPoint GetCaretPos();
  int SetScrollPos(int bar, int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, bar, pos, redraw); }
  int GetScrollPos(int bar) const { return ::GetScrollPos(m_hWnd, bar); }
  void SetScrollRange(int bar, int min, int max, BOOL redraw = TRUE) { ::SetScrollRange(m_hWnd, bar, min, max, redraw); }
  void GetScrollRange(int bar, int* min, int* max) const { ::GetScrollRange(m_hWnd, bar, min, max); }
  BOOL SetScrollInfo(int bar, LPSCROLLINFO si, BOOL redraw = TRUE) { return ::SetScrollInfo(m_hWnd, bar, si, redraw); }
  BOOL GetScrollInfo(int bar, LPSCROLLINFO si, UINT mask = SIF_ALL);
  int GetScrollLimit(int bar);
  void ShowScrollBar(UINT bar, BOOL show = TRUE) { ::ShowScrollBar(m_hWnd, static_cast<int>(bar), show); }
  BOOL EnableScrollBar(int bar, UINT arrows = ESB_ENABLE_BOTH) { return ::EnableScrollBar(m_hWnd, bar, arrows); }
  void ScrollWindow(int dx, int dy, LPCRECT scroll = nullptr, LPCRECT clip = nullptr) { ::ScrollWindow(m_hWnd, dx, dy, scroll, clip); }

  // Dialog items.
  void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
  UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
  void CheckRadioButton(int first, int last, int check) { ::CheckRadioButton(m_hWnd, first, last, check); }
  int GetCheckedRadioButton(int first, int last) const;
  void SetDlgItemText(int id, LPCSTR text) { ::SetDlgItemText(m_hWnd, id, text); }
  int GetDlgItemText(int id, LPSTR buf, int max) const { return static_cast<int>(::GetDlgItemText(m_hWnd, id, buf, max)); }
  int GetDlgItemText(int id, CString& out) const;
  void SetDlgItemInt(int id, UINT value, BOOL is_signed = TRUE) { ::SetDlgItemInt(m_hWnd, id, value, is_signed); }
  UINT GetDlgItemInt(int id, BOOL* ok = nullptr, BOOL is_signed = TRUE) const { return ::GetDlgItemInt(m_hWnd, id, ok, is_signed); }
  LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wp = 0, LPARAM lp = 0) const {
    return ::SendDlgItemMessage(m_hWnd, id, message, wp, lp);
  }
  CWnd* GetNextDlgTabItem(CWnd* ctl, BOOL previous = FALSE) const;
  CWnd* GetNextDlgGroupItem(CWnd* ctl, BOOL previous = FALSE) const;

 protected:
  // Called when a window is attached by SubclassWindow or created by
  // Create/CreateEx, before any message of it reaches the object.
  virtual void PreSubclassWindow();
  // After WM_NCDESTROY, once the object is detached.
  virtual void PostNcDestroy();
  // The default window procedure of the class the window had (the message
  // goes on to it when the map does not take it).
  WNDPROC m_pfnSuper = nullptr;
  int m_nModalResult = 0;
  UINT m_nFlags = 0;

  // Offers a message a child sent to the child's own object first.
  static BOOL ReflectLastMsg(HWND child, UINT message, WPARAM wp, LPARAM lp, LRESULT* result);
  // Runs this control's reflected entries for a message it sent its parent.
  BOOL ReflectChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result);

  // The default handlers: each runs the default processing.
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnDestroy();
  afx_msg void OnNcDestroy();
  afx_msg void OnPaint();
  afx_msg void OnNcPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnMove(int x, int y);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnMouseMove(UINT flags, CPoint p);
  afx_msg void OnLButtonDown(UINT flags, CPoint p);
  afx_msg void OnLButtonUp(UINT flags, CPoint p);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint p);
  afx_msg void OnRButtonDown(UINT flags, CPoint p);
  afx_msg void OnRButtonUp(UINT flags, CPoint p);
  afx_msg void OnRButtonDblClk(UINT flags, CPoint p);
  afx_msg void OnMButtonDown(UINT flags, CPoint p);
  afx_msg void OnMButtonUp(UINT flags, CPoint p);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint p);
  afx_msg void OnMouseHover(UINT flags, CPoint p);
  afx_msg void OnMouseLeave();
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  afx_msg LRESULT OnNcHitTest(CPoint p);
  afx_msg void OnNcCalcSize(BOOL calc_valid, NCCALCSIZE_PARAMS* params);
  afx_msg void OnNcMouseMove(UINT hit, CPoint p);
  afx_msg void OnNcLButtonDown(UINT hit, CPoint p);
  afx_msg void OnNcLButtonUp(UINT hit, CPoint p);
  afx_msg void OnNcLButtonDblClk(UINT hit, CPoint p);
  afx_msg void OnNcRButtonDown(UINT hit, CPoint p);
  afx_msg void OnNcRButtonUp(UINT hit, CPoint p);
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnKeyUp(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnSysKeyDown(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnSysKeyUp(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnSysChar(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnSetFocus(CWnd* old);
  afx_msg void OnKillFocus(CWnd* next);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT dis);
  afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis);
  afx_msg BOOL OnCopyData(CWnd* from, COPYDATASTRUCT* data);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
  afx_msg void OnActivateApp(BOOL active, DWORD thread_id);
  afx_msg BOOL OnNcActivate(BOOL active);
  afx_msg int OnMouseActivate(CWnd* top, UINT hit, UINT message);
  afx_msg void OnClose();
  afx_msg void OnSysCommand(UINT id, LPARAM lp);
  afx_msg void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sys_menu);
  afx_msg LRESULT OnMenuChar(UINT ch, UINT flags, CMenu* menu);
  afx_msg void OnMenuSelect(UINT item, UINT flags, HMENU menu);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
  afx_msg void OnWindowPosChanging(WINDOWPOS* pos);
  afx_msg void OnWindowPosChanged(WINDOWPOS* pos);
  afx_msg void OnCaptureChanged(CWnd* wnd);
  afx_msg void OnParentNotify(UINT message, LPARAM lp);
  afx_msg void OnEnable(BOOL enable);
  afx_msg void OnContextMenu(CWnd* wnd, CPoint p);
  afx_msg UINT OnGetDlgCode();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnSettingChange(UINT flags, LPCSTR section);
  afx_msg BOOL OnDeviceChange(UINT event, DWORD_PTR data);

  DECLARE_MESSAGE_MAP()

  friend LRESULT AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  friend struct fw::WndAccess;
};

// The window procedure of every window with a framework object.
LRESULT AfxWndProc(HWND h, UINT message, WPARAM wp, LPARAM lp);
// A window class (made once per distinct set of values) whose procedure is
// the default one: for Create with a class of the framework's own.
LPCSTR AfxRegisterWndClass(UINT class_style, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                           HICON icon = nullptr);
// Gives a message to the calling thread's pre-translation (CWinThread's, or
// the walk up the window's parents when the thread has no CWinThread).
BOOL AfxPreTranslateMessage(MSG* msg);
// Takes one message from the queue and pre-translates, translates and
// dispatches it; FALSE on WM_QUIT (which it leaves for the caller).
BOOL AfxPumpMessage();

// Flags of CWnd::m_nFlags and RunModalLoop.
constexpr UINT WF_MODALLOOP = 0x0004;
constexpr UINT WF_CONTINUEMODAL = 0x0008;
constexpr DWORD MLF_NOIDLEMSG = 0x0001;
constexpr DWORD MLF_NOKICKIDLE = 0x0002;
constexpr DWORD MLF_SHOWONIDLE = 0x0004;
