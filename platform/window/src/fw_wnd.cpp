// CWnd's core: the handle map, attaching at creation (a WH_CBT hook of the
// creating thread) and by subclassing, the window procedure that runs the
// message maps, reflection to child controls, pre-translation and modal
// loops.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include "plat/debug.h"
#include "plat/text.h"
#include "plat/thread.h"
#include "plat/fw/menu.h"
#include "plat/fw/app.h"
#include "plat/fw/controls.h"
#include "plat/fw/dc.h"
#include "plat/fw/dialog.h"
#include "fw_internal.h"

namespace fw {
// Ties CWnd objects to window handles and brings each window's messages to them. Creation goes
// through a thread hook that attaches the object and installs AfxWndProc before the first message;
// subclassing does the same for an existing window. AfxWndProc finds the object in a process-wide
// map, and WindowProc tries commands, notifications, reflection and the message map before the
// window's earlier procedure. Per-thread state holds the current message, the object being created
// and temporary wrappers. Modal loops pump messages on the same thread and drop those wrappers
// when idle.
struct WndAccess {
  static void Setup(CWnd* w, WNDPROC old) {
    if (old != &AfxWndProc) w->m_pfnSuper = old;
    w->PreSubclassWindow();
  }
  static void Finish(CWnd* w) {
    w->Detach();
    w->PostNcDestroy();
  }
};
}  // namespace fw

namespace {

// One object at most per handle, shared by the threads of the process. The mutex is not recursive,
// so code holding it must not call FromHandlePermanent.
struct PermanentMap {
  std::mutex m;
  std::unordered_map<HWND, CWnd*> map;
};

PermanentMap& Perm() {
  // Allocated once and not deleted, so CWnd objects destroyed during static teardown still find
  // the map.
  static auto* p = new PermanentMap;
  return *p;
}

LRESULT CbtHook(int code, WPARAM wp, LPARAM lp);

struct ThreadState {
  MSG current{};              // the message AfxWndProc is handling now
  CWnd* creating = nullptr;   // the object whose window is being made
  HHOOK cbt = nullptr;
  // Wrappers made by FromHandle for handles without a permanent object; they are not in the
  // permanent map and do not own their windows.
  std::map<HWND, std::unique_ptr<CWnd>> temps;
  ~ThreadState() {
    if (cbt) UnhookWindowsHookEx(cbt);
  }
};

ThreadState& TS() {
  thread_local ThreadState ts;
  return ts;
}

}  // namespace

// Attaching a window as it is made: runs before its first message.
namespace {
LRESULT CbtHook(int code, WPARAM wp, LPARAM lp) {
  ThreadState& ts = TS();
  if (code == HCBT_CREATEWND && ts.creating) {
    CWnd* w = ts.creating;
    // Cleared before anything else runs, so that child windows created while this one is being
    // made are not attached to the same object.
    ts.creating = nullptr;
    HWND h = reinterpret_cast<HWND>(wp);
    // Has to come before the procedure is swapped, as AfxWndProc finds the object through the map.
    w->Attach(h);
    auto old = reinterpret_cast<WNDPROC>(SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    fw::WndAccess::Setup(w, old);
  }
  return CallNextHookEx(ts.cbt, code, wp, lp);
}

}  // namespace

void fw::HookCreate(CWnd* w) {
  ThreadState& ts = TS();
  // Installed once per thread and kept until the thread's state is destroyed; with no object
  // waiting it just passes calls on.
  if (!ts.cbt) ts.cbt = SetWindowsHookEx(WH_CBT, &CbtHook, nullptr, plat::GetCurrentThreadId());
  ts.creating = w;
}

// Detaches an object whose window did not come about.
void fw::UnhookCreate(CWnd* w, HWND made) {
  ThreadState& ts = TS();
  // Still set if creation failed before the hook ran; left there, it would claim the next window
  // this thread makes.
  if (ts.creating == w) ts.creating = nullptr;
  // Covers a window that was attached and then vanished with the object still holding its handle.
  if (!made && w->m_hWnd && !IsWindow(w->m_hWnd)) w->Detach();
}

namespace {
// Thrown by CDataExchange::Fail and caught in UpdateData, to leave DoDataExchange from any depth.
struct Failure {};

}  // namespace

namespace fw {
CWnd* WndOf(HWND h) { return CWnd::FromHandle(h); }
CWnd* WndOf(WPARAM h) { return CWnd::FromHandle(reinterpret_cast<HWND>(h)); }
CWnd* WndOf(LPARAM h) { return CWnd::FromHandle(reinterpret_cast<HWND>(h)); }
CDC* DcOf(HDC h) { return CDC::FromHandle(h); }
CScrollBar* ScrollBarOf(HWND h) { return h ? static_cast<CScrollBar*>(CWnd::FromHandle(h)) : nullptr; }
}  // namespace fw

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

CWnd::CWnd() = default;
// Wraps the handle without entering it in the map, so the destructor does not touch the window.
CWnd::CWnd(HWND h) : m_hWnd(h) {}

// Acts only for the object the map names as the handle's owner; temporaries and borrowed wrappers
// fall through.
CWnd::~CWnd() {
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
    // The object goes before its window: the window goes on without it.
    HWND h = m_hWnd;
    // If someone subclassed the window later, their procedure stays in place, and AfxWndProc, when
    // reached with no object, uses ::DefWindowProc.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtr(h, GWLP_WNDPROC)) == &AfxWndProc)
      SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper ? m_pfnSuper : &::DefWindowProc));
    // Detached before the window is destroyed, so that the messages of its destruction do not
    // reach an object already half gone.
    Detach();
    // A window can be destroyed only by the thread that created it.
    if (plat::GetWindowThreadProcessId(h, nullptr) == plat::GetCurrentThreadId()) ::DestroyWindow(h);
  }
}

CWnd* CWnd::FromHandlePermanent(HWND h) {
  if (!h) return nullptr;
  std::lock_guard lk(Perm().m);
  auto it = Perm().map.find(h);
  return it == Perm().map.end() ? nullptr : it->second;
}

// Returns the permanent object if there is one, else this thread's temporary for the handle. A
// temporary lives until DeleteTempMap, so the pointer must not be kept across messages.
CWnd* CWnd::FromHandle(HWND h) {
  if (!h) return nullptr;
  if (CWnd* w = FromHandlePermanent(h)) return w;
  auto& slot = TS().temps[h];
  if (!slot) slot = std::make_unique<CWnd>(h);
  return slot.get();
}

void CWnd::DeleteTempMap() {
  // The temporaries' windows are not theirs: they are let go, not destroyed.
  for (auto& [h, w] : TS().temps) w->m_hWnd = nullptr;
  TS().temps.clear();
}

BOOL CWnd::Attach(HWND h) {
  if (!h || m_hWnd) return FALSE;
  {
    // The test and the insertion share one lock, so two objects cannot both claim the handle.
    std::lock_guard lk(Perm().m);
    if (Perm().map.count(h)) return FALSE;
    Perm().map[h] = this;
  }
  m_hWnd = h;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) {
    std::lock_guard lk(Perm().m);
    auto it = Perm().map.find(h);
    // A wrapper that merely borrows the handle must not remove the entry of its owner.
    if (it != Perm().map.end() && it->second == this) Perm().map.erase(it);
  }
  m_hWnd = nullptr;
  return h;
}

// Returns a class name built from the arguments, so equal arguments share one class: a style of 11
// gives a name starting with "QmzWnd:b:".
LPCSTR AfxRegisterWndClass(UINT class_style, HCURSOR cursor, HBRUSH background, HICON icon) {
  static std::mutex mu;
  static auto* names = new std::set<std::string>;
  std::string name = plat::Format("QmzWnd:%x:%p:%p:%p", class_style, static_cast<void*>(cursor),
                                  static_cast<void*>(background), static_cast<void*>(icon));
  // Held through registration, so two threads asking for the same class do not both register it.
  std::lock_guard lk(mu);
  auto it = names->find(name);
  if (it != names->end()) return it->c_str();
  WNDCLASSEX wc{};
  wc.cbSize = sizeof wc;
  wc.style = class_style;
  // The class needs no procedure of its own, because the creation hook replaces it with AfxWndProc
  // and keeps this one in m_pfnSuper.
  wc.lpfnWndProc = &::DefWindowProc;
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.hIcon = icon;
  wc.lpszClassName = name.c_str();
  RegisterClassEx(&wc);
  // The pointer goes into the set's own copy, which is not moved by later insertions; the local
  // name dies here.
  return names->insert(name).first->c_str();
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass)
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ::LoadCursor(nullptr, IDC_ARROW));
  return TRUE;
}

BOOL CWnd::CreateEx(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y, int cx, int cy,
                    HWND parent, HMENU id_or_menu, LPVOID param) {
  if (m_hWnd) return FALSE;
  CREATESTRUCT cs{};
  cs.dwExStyle = ex_style;
  cs.lpszClass = class_name;
  cs.lpszName = window_name;
  cs.style = static_cast<LONG>(style);
  cs.x = x;
  cs.y = y;
  cs.cx = cx;
  cs.cy = cy;
  cs.hwndParent = parent;
  cs.hMenu = id_or_menu;
  cs.lpCreateParams = param;
  // An override may change cs, and the changed values are the ones used below. A refusal still
  // ends in PostNcDestroy, so an object that deletes itself there is released too.
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  fw::HookCreate(this);
  HWND h = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx,
                            cs.cy, cs.hwndParent, cs.hMenu, nullptr, cs.lpCreateParams);
  fw::UnhookCreate(this, h);
  return h != nullptr;
}

BOOL CWnd::CreateEx(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id, LPVOID param) {
  // Corners become a size, so left 10 and right 110 give a width of 100. For a child window the
  // menu argument carries the control id.
  return CreateEx(ex_style, class_name, window_name, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::Create(LPCSTR class_name, LPCSTR window_name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  CCreateContext*) {
  return CreateEx(0, class_name, window_name, style | WS_CHILD, rect, parent, id);
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  // PostNcDestroy runs inside this call and may delete the object, so no member is used
  // afterwards.
  return ::DestroyWindow(m_hWnd);
}

void CWnd::PreSubclassWindow() {}
// The last call for a window's object, made after it is detached; an override may delete the
// object here.
void CWnd::PostNcDestroy() {}

BOOL CWnd::SubclassWindow(HWND h) {
  // Fails if this object already has a window or the handle already has an object.
  if (!Attach(h)) return FALSE;
  PreSubclassWindow();
  auto old = reinterpret_cast<WNDPROC>(SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  // Storing AfxWndProc as its own predecessor would make DefWindowProc call it without end.
  if (old != &AfxWndProc) m_pfnSuper = old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (!parent) return FALSE;
  HWND h = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
  return h ? SubclassWindow(h) : FALSE;
}

// Gives the window its earlier procedure back and returns the handle; the window lives on without
// the object.
HWND CWnd::UnsubclassWindow() {
  if (!m_hWnd) return nullptr;
  SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper ? m_pfnSuper : &::DefWindowProc));
  m_pfnSuper = nullptr;
  return Detach();
}

LRESULT AfxWndProc(HWND h, UINT message, WPARAM wp, LPARAM lp) {
  CWnd* w = CWnd::FromHandlePermanent(h);
  if (!w) return ::DefWindowProc(h, message, wp, lp);
  ThreadState& ts = TS();
  // A handler can send further messages, which come through here again. Restoring the saved one
  // lets Default in the outer handler still see its own message.
  MSG saved = ts.current;
  ts.current = MSG{h, message, wp, lp, 0, {}};
  LRESULT r = w->WindowProc(message, wp, lp);
  // The object may already be deleted at this point, so w is only compared with the map's entry
  // and used just when that entry still names it.
  if (message == WM_NCDESTROY && CWnd::FromHandlePermanent(h) == w) {
    // A class that handled WM_NCDESTROY without its base: detach anyway.
    fw::WndAccess::Finish(w);
  }
  ts.current = saved;
  return r;
}

const MSG* CWnd::GetCurrentMessage() { return &TS().current; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wp, LPARAM lp) {
  LRESULT r = 0;
  // The window's earlier procedure gets the message only when no handler took it.
  if (!OnWndMsg(message, wp, lp, &r)) r = DefWindowProc(message, wp, lp);
  return r;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wp, LPARAM lp) {
  if (m_pfnSuper) return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wp, lp);
  return ::DefWindowProc(m_hWnd, message, wp, lp);
}

// Passes on the message as it arrived, so changes a handler makes to its decoded arguments have no
// effect here.
LRESULT CWnd::Default() {
  const MSG& m = TS().current;
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

namespace {

// The control a message is about, when it is one a parent offers to the
// control first.
HWND ChildOf(HWND self, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
    case WM_HSCROLL: case WM_VSCROLL:
      // A window's standard scroll bars send a null handle, which yields no child.
      return reinterpret_cast<HWND>(lp) != self ? reinterpret_cast<HWND>(lp) : nullptr;
    case WM_DRAWITEM: {
      auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      // For a menu item hwndItem holds a menu handle, not a window.
      return d && d->CtlType != ODT_MENU ? d->hwndItem : nullptr;
    }
    case WM_MEASUREITEM: {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      // This message names no window, so the control is looked up by its id in wp.
      return m && m->CtlType != ODT_MENU ? ::GetDlgItem(self, static_cast<int>(wp)) : nullptr;
    }
    case WM_DELETEITEM:
      return lp ? reinterpret_cast<DELETEITEMSTRUCT*>(lp)->hwndItem : nullptr;
    case WM_COMPAREITEM:
      return lp ? reinterpret_cast<COMPAREITEMSTRUCT*>(lp)->hwndItem : nullptr;
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
      return reinterpret_cast<HWND>(lp);
  }
  return nullptr;
}

}  // namespace

// Returns TRUE with *result set when a handler took the message. FALSE sends it on to the default
// procedure.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) {
  LRESULT r = 0;
  if (message == WM_COMMAND) {
    if (!OnCommand(wp, lp)) return FALSE;
    *result = 1;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    auto* nm = reinterpret_cast<NMHDR*>(lp);
    if (!nm || !OnNotify(wp, lp, &r)) return FALSE;
    *result = r;
    return TRUE;
  }
  // The control is offered its own drawing, colour and scroll messages first; the parent's map is
  // tried when it declines.
  if (HWND child = ChildOf(m_hWnd, message, wp, lp); child && ReflectLastMsg(child, message, wp, lp, &r)) {
    *result = r;
    return TRUE;
  }
  fw::Msg m{message, wp, lp, 0, nullptr};
  if (DispatchEntry(message, 0, 0, m, &r)) {
    *result = r;
    return TRUE;
  }
  return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wp, LPARAM lp) {
  UINT id = LOWORD(wp);
  auto ctl = reinterpret_cast<HWND>(lp);
  int code = HIWORD(wp);
  if (ctl) {
    LRESULT r = 0;
    if (ReflectLastMsg(ctl, WM_COMMAND, wp, lp, &r)) return TRUE;
  } else {
    // Menus send code 0 and accelerators 1; one common code lets the same map entry serve both.
    code = CN_COMMAND;  // a menu or an accelerator
  }
  return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lp, LRESULT* result) {
  auto* nm = reinterpret_cast<NMHDR*>(lp);
  if (nm->hwndFrom && ReflectLastMsg(nm->hwndFrom, WM_NOTIFY, nm->idFrom, lp, result)) return TRUE;
  AFX_NOTIFY n{result, nm};
  // Puts WM_NOTIFY in the high word so these codes cannot collide with WM_COMMAND codes: NM_CLICK
  // (-2) becomes 0x004EFFFE.
  return OnCmdMsg(static_cast<UINT>(nm->idFrom), static_cast<int>(MAKELONG(static_cast<WORD>(nm->code), WM_NOTIFY)), &n,
                  nullptr);
}

BOOL CWnd::ReflectLastMsg(HWND child, UINT message, WPARAM wp, LPARAM lp, LRESULT* result) {
  // Only a permanent object can have handlers of its own, so no temporary is made for the child.
  CWnd* c = FromHandlePermanent(child);
  return c ? c->OnChildNotify(message, wp, lp, result) : FALSE;
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) {
  return ReflectChildNotify(message, wp, lp, result);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) {
  LRESULT r = 0;
  switch (message) {
    case WM_COMMAND: {
      fw::Msg m{WM_REFLECT_BASE + WM_COMMAND, wp, lp, LOWORD(wp), nullptr};
      return DispatchEntry(WM_REFLECT_BASE + WM_COMMAND, HIWORD(wp), 0, m, &r);
    }
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lp);
      if (!nm) return FALSE;
      fw::Msg m{WM_REFLECT_BASE + WM_NOTIFY, wp, lp, static_cast<UINT>(nm->idFrom), result};
      return DispatchEntry(WM_REFLECT_BASE + WM_NOTIFY, nm->code, 0, m, &r);
    }
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC: {
      fw::Msg m{message, wp, lp, 0, nullptr};
      // All seven colour messages share one map entry; m keeps the original number, so a handler
      // can tell them apart.
      if (!DispatchEntry(WM_REFLECT_CTLCOLOR, 0, 0, m, &r)) return FALSE;
      *result = r;
      return TRUE;
    }
    case WM_DRAWITEM: case WM_MEASUREITEM: case WM_DELETEITEM: case WM_COMPAREITEM:
    case WM_VKEYTOITEM: case WM_CHARTOITEM: case WM_HSCROLL: case WM_VSCROLL: case WM_PARENTNOTIFY: {
      fw::Msg m{message, wp, lp, 0, nullptr};
      // The offset keeps a control's handler for its own reflected message separate from one for
      // the same message sent by its children.
      if (!DispatchEntry(WM_REFLECT_BASE + message, 0, 0, m, &r)) return FALSE;
      *result = r;
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Offers the message to the target window first and then to each parent, up to and including stop.
// Windows without a permanent object are passed over.
BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
  for (HWND h = msg->hwnd; h; h = ::GetAncestor(h, GA_PARENT)) {
    CWnd* w = FromHandlePermanent(h);
    if (w && w->PreTranslateMessage(msg)) return TRUE;
    if (h == stop) break;
  }
  return FALSE;
}

BOOL AfxPreTranslateMessage(MSG* msg) {
  if (CWinThread* t = AfxGetThread()) return t->PreTranslateMessage(msg);
  if (!msg->hwnd) return FALSE;
  return CWnd::WalkPreTranslateTree(::GetAncestor(msg->hwnd, GA_ROOT), msg);
}

BOOL AfxPumpMessage() {
  if (CWinThread* t = AfxGetThread()) return t->PumpMessage();
  MSG m;
  if (!::GetMessage(&m, nullptr, 0, 0)) {
    // Kept so that RunModalLoop can post the quit again with the same code.
    fw::SetLastQuitCode(static_cast<int>(m.wParam));
    return FALSE;
  }
  if (!AfxPreTranslateMessage(&m)) {
    ::TranslateMessage(&m);
    ::DispatchMessage(&m);
  }
  return TRUE;
}

int CWnd::RunModalLoop(DWORD flags) {
  m_nFlags |= WF_MODALLOOP | WF_CONTINUEMODAL;
  bool shown = !(flags & MLF_SHOWONIDLE) || (GetStyle() & WS_VISIBLE);
  // A local copy, because Detach clears m_hWnd when the window is destroyed inside the loop.
  HWND self = m_hWnd;
  HWND owner = ::GetParent(self);
  bool idle_told = false;
  MSG m;
  while (m_nFlags & WF_CONTINUEMODAL) {
    // Only looks; AfxPumpMessage takes the message out.
    if (!::PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!shown) {
        ShowWindow(SW_SHOWNORMAL);
        UpdateWindow();
        shown = true;
        // Showing the window can bring new messages, so the queue is checked again before going
        // idle.
        continue;
      }
      // The owner is told once per idle spell; a handled message resets the flag.
      if (!idle_told && owner && !(flags & MLF_NOIDLEMSG)) {
        ::SendMessage(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(self));
        idle_told = true;
      }
      CWnd::DeleteTempMap();
      CDC::DeleteTempMap();
      CMenu::DeleteTempMap();
      // The WM_ENTERIDLE handler may have ended the loop, and waiting now could block with nothing
      // left to do.
      if (!(m_nFlags & WF_CONTINUEMODAL)) break;
      ::WaitMessage();
      continue;
    }
    if (!AfxPumpMessage()) {
      // The quit is for the loops outside this one.
      ::PostQuitMessage(fw::LastQuitCode());
      m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
      return -1;
    }
    if (!::IsWindow(self)) {
      m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
      return m_nModalResult;
    }
    idle_told = false;
  }
  m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
  return m_nModalResult;
}

BOOL CWnd::ContinueModal() { return (m_nFlags & WF_CONTINUEMODAL) != 0; }

void CWnd::EndModalLoop(int result) {
  // Stored before the flag is cleared, as the loop returns it on its way out.
  m_nModalResult = result;
  if (m_nFlags & WF_CONTINUEMODAL) {
    m_nFlags &= ~WF_CONTINUEMODAL;
    ::PostMessage(m_hWnd, WM_NULL, 0, 0);  // wakes the loop
  }
}

BOOL CWnd::UpdateData(BOOL save_and_validate) {
  CDataExchange dx(this, save_and_validate);
  // Only a failed exchange is caught; other exceptions pass through. Values moved before the
  // failure stay moved.
  try {
    DoDataExchange(&dx);
  } catch (const Failure&) {
    return FALSE;
  }
  return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

// Brings the user back to the control that failed, with the text of an edit control selected from
// 0 to the end, and then abandons the rest of the exchange.
[[noreturn]] void CDataExchange::Fail() {
  if (m_hWndLastControl) {
    ::SetFocus(m_hWndLastControl);
    if (m_bEditLastControl) ::SendMessage(m_hWndLastControl, EM_SETSEL, 0, -1);
  }
  throw Failure{};
}
