// Message maps: each framework class lists the messages it handles in a
// table made with the macros below; a class's table chains to its base
// class's, so a message not handled by a class goes to its base's entry
// and finally to the window's default procedure. Handlers that call their
// base class's handler (CWnd::OnPaint(), ...) get the default processing of
// the message being handled.
//
//   class X : public CWnd {
//     afx_msg void OnPaint();
//     afx_msg void OnOk();
//     DECLARE_MESSAGE_MAP()
//   };
//   BEGIN_MESSAGE_MAP(X, CWnd)
//     ON_WM_PAINT()
//     ON_BN_CLICKED(IDOK, &X::OnOk)
//   END_MESSAGE_MAP()
//
// Entries: ON_WM_<message>() with the handler of the usual name and
// signature; ON_MESSAGE, ON_REGISTERED_MESSAGE, ON_THREAD_MESSAGE;
// ON_COMMAND[_EX|_RANGE], ON_CONTROL[_RANGE] and the ON_<control>N_<code>
// shorthands for WM_COMMAND; ON_NOTIFY[_EX|_RANGE] for WM_NOTIFY (codes are
// compared on their low 16 bits); and the reflected forms a control uses to
// handle what it sent its parent (ON_CONTROL_REFLECT[_EX],
// ON_NOTIFY_REFLECT[_EX], ON_WM_CTLCOLOR_REFLECT, ON_WM_HSCROLL_REFLECT,
// ON_WM_VSCROLL_REFLECT, ON_WM_DRAWITEM_REFLECT, ON_WM_MEASUREITEM_REFLECT).
#pragma once
#include "plat/fw/geometry.h"
#include "plat/windlg.h"
#include "plat/winsys.h"

// Pointers to these classes are used here without their definitions, so forward declarations are
// enough for the templates below. The cast in Self needs the complete handler class, but only when
// a thunk is instantiated, which happens where a map is written and the class has been defined.
class CCmdTarget;
class CWnd;
class CDC;
class CMenu;
class CScrollBar;

#define afx_msg

// Reflected messages: what a parent hands back to the child control that
// sent it, under WM_REFLECT_BASE + the message.
constexpr UINT WM_REFLECT_BASE = 0xBC00;
// This is 0xBC19, one number for the reflected form of the whole WM_CTLCOLOR family. It does not
// say which kind of control asked, so CtlColorReflect works that out from Msg::message instead.
constexpr UINT WM_REFLECT_CTLCOLOR = WM_REFLECT_BASE + 0x0019;
// These values are the distances of the WM_CTLCOLOR messages from WM_CTLCOLORMSGBOX, in the same
// order, and the colour thunks get them by subtraction. WM_CTLCOLORSTATIC is 0x0138 and
// WM_CTLCOLORMSGBOX is 0x0132, which gives 6, CTLCOLOR_STATIC. Changing a value here would break
// the match.
constexpr int CTLCOLOR_MSGBOX = 0;
constexpr int CTLCOLOR_EDIT = 1;
constexpr int CTLCOLOR_LISTBOX = 2;
constexpr int CTLCOLOR_BTN = 3;
constexpr int CTLCOLOR_DLG = 4;
constexpr int CTLCOLOR_SCROLLBAR = 5;
constexpr int CTLCOLOR_STATIC = 6;
// Menu commands carry 0 in the high word of WM_COMMAND's wParam. BN_CLICKED is 0 as well, so a
// button's click and a menu command with the same id look alike to the map.
constexpr int CN_COMMAND = 0;

namespace fw {

// One message as a handler's thunk sees it.
struct Msg {
  // CtlColor and CtlColorReflect subtract WM_CTLCOLORMSGBOX from this, so it must hold the
  // original WM_CTLCOLOR number even when the entry was found under WM_REFLECT_CTLCOLOR.
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  // The range and command or notify _EX thunks pass this on, which lets one handler serve several
  // ids and still know which one was meant.
  UINT id;           // the control or command id (WM_COMMAND, WM_NOTIFY)
  // The notify thunks return 0 themselves, so a handler's answer to WM_NOTIFY travels only through
  // this pointer. It must point at a real LRESULT whenever a notify entry is called.
  LRESULT* result;   // WM_NOTIFY's result
};
// Calls a handler; sets *handled FALSE when an _EX handler declined.
using Thunk = LRESULT (*)(CCmdTarget* target, const Msg& m, BOOL* handled);

// The framework objects of handles (temporary ones when none is attached).
CWnd* WndOf(HWND h);
// The WPARAM and LPARAM overloads let a thunk pass the message parameter as it is. One type is
// unsigned and the other signed, so the compiler picks the right overload without a cast.
CWnd* WndOf(WPARAM h);
CWnd* WndOf(LPARAM h);
CDC* DcOf(HDC h);
CMenu* MenuOf(HMENU h);
CScrollBar* ScrollBarOf(HWND h);
// Owner-drawn menu items of a CMenu object (its DrawItem/MeasureItem);
// false when the menu has no object.
bool MenuDrawItem(DRAWITEMSTRUCT* dis);
// MEASUREITEMSTRUCT has no menu handle, while DRAWITEMSTRUCT brings one in hwndItem, so here the
// menu has to be found from the item's command id.
bool MenuMeasureItem(MEASUREITEMSTRUCT* mis);

// The general form is left undefined on purpose of the matching: an entry given anything but a
// pointer to a member function fails to compile instead of producing a wrong call.
template <class F>
struct Member;
// Takes the class out of a member pointer's type: for &X::OnOk, of type void (X::*)(), Class is X.
// If X merely inherits the handler from CWnd, the pointer's type names CWnd and so does Class. A
// handler declared noexcept matches neither form, because noexcept is part of the type.
template <class C, class R, class... A>
struct Member<R (C::*)(A...)> {
  using Class = C;
};
// const is part of a member function's type, so const handlers need a form of their own.
template <class C, class R, class... A>
struct Member<R (C::*)(A...) const> {
  using Class = C;
};
// F is the handler itself as a template argument, known at compile time. Each handler therefore
// gets its own plain function as thunk, whose address can stand in a static table with no object
// or closure behind it.
template <auto F>
using ClassOf = typename Member<decltype(F)>::Class;
// An unchecked downcast from the common base to the handler's class. The target must really be an
// object of that class, which holds when the entry came from the target's own map or one of its
// base maps. Access is checked where the handler is named, inside the class's own map function, so
// protected handlers can be called from here.
template <auto F>
ClassOf<F>* Self(CCmdTarget* t) {
  return static_cast<ClassOf<F>*>(t);
}
// No coordinates are converted, so a handler gets the point as the message defines it: client
// coordinates for WM_MOUSEMOVE, but screen coordinates for WM_NCHITTEST, WM_MOUSEWHEEL and
// WM_CONTEXTMENU.
inline CPoint Pt(LPARAM lp) { return CPoint(lp); }

// clang-format off
template <auto F> LRESULT v(CCmdTarget* t, const Msg&, BOOL*) { (Self<F>(t)->*F)(); return 0; }
// The handler's value becomes the message result, and for WM_CREATE a result of -1 makes the
// window's creation fail.
template <auto F> LRESULT Create(CCmdTarget* t, const Msg& m, BOOL*) { return (Self<F>(t)->*F)(reinterpret_cast<CREATESTRUCT*>(m.lParam)); }
template <auto F> LRESULT EraseBkgnd(CCmdTarget* t, const Msg& m, BOOL*) { return (Self<F>(t)->*F)(DcOf(reinterpret_cast<HDC>(m.wParam))); }
template <auto F> LRESULT Size(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(static_cast<UINT>(m.wParam), static_cast<short>(LOWORD(m.lParam)), static_cast<short>(HIWORD(m.lParam))); return 0; }
// The casts to short keep the sign, since a window may lie left of or above the origin. A low word
// of 0xFFF6 arrives as -10; without the cast it would be 65526.
template <auto F> LRESULT Move(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(static_cast<short>(LOWORD(m.lParam)), static_cast<short>(HIWORD(m.lParam))); return 0; }
template <auto F> LRESULT Timer(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(static_cast<UINT_PTR>(m.wParam)); return 0; }
// Serves the client and the non-client mouse messages alike. The first argument is the MK_ key
// flags for the former and the hit-test code for the latter, because that is what wParam holds in
// each.
template <auto F> LRESULT Mouse(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(static_cast<UINT>(m.wParam), Pt(m.lParam)); return 0; }
// The high word is the signed wheel distance: 0xFF88 becomes -120, one notch towards the user. The
// key flags are only the low word, so wParam must not be passed whole as Mouse does.
template <auto F> LRESULT MouseWheel(CCmdTarget* t, const Msg& m, BOOL*) { return (Self<F>(t)->*F)(LOWORD(m.wParam), static_cast<short>(HIWORD(m.wParam)), Pt(m.lParam)); }
template <auto F> LRESULT SetCursor(CCmdTarget* t, const Msg& m, BOOL*) { return (Self<F>(t)->*F)(WndOf(m.wParam), LOWORD(m.lParam), HIWORD(m.lParam)); }
template <auto F> LRESULT NcHitTest(CCmdTarget* t, const Msg& m, BOOL*) { return (Self<F>(t)->*F)(Pt(m.lParam)); }
// The handler returns nothing and answers by changing the structure in place. When wParam is
// FALSE, lParam points at a single RECT, which lies where rgrc[0] would be, so the handler may
// then touch only rgrc[0].
template <auto F> LRESULT NcCalcSize(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(static_cast<BOOL>(m.wParam), reinterpret_cast<NCCALCSIZE_PARAMS*>(m.lParam)); return 0; }
// lParam is split into the repeat count and the flags word. Bits of lParam above 15 move down by
// 16, so the previous-state bit, bit 30, is 0x4000 in the handler's flags.
template <auto F> LRESULT Key(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(static_cast<UINT>(m.wParam), LOWORD(m.lParam), HIWORD(m.lParam)); return 0; }
template <auto F> LRESULT Focus(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(WndOf(m.wParam)); return 0; }
// Turns the message number into the CTLCOLOR_ kind: WM_CTLCOLORDLG, 0x0136, less 0x0132 gives 4.
// The brush the handler returns is the message's result, so it must outlive the call.
template <auto F> LRESULT CtlColor(CCmdTarget* t, const Msg& m, BOOL*) { return reinterpret_cast<LRESULT>((Self<F>(t)->*F)(DcOf(reinterpret_cast<HDC>(m.wParam)), WndOf(m.lParam), m.message - WM_CTLCOLORMSGBOX)); }
// lParam is null when the window's own scroll bar was used, so ScrollBarOf is also asked about a
// null handle. The position is a single word and cannot exceed 65535.
template <auto F> LRESULT Scroll(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(LOWORD(m.wParam), HIWORD(m.wParam), ScrollBarOf(reinterpret_cast<HWND>(m.lParam))); return 0; }
// TRUE tells the sender that the message was processed; the void handler has no say in it.
template <auto F> LRESULT DrawItem(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(static_cast<int>(m.wParam), reinterpret_cast<DRAWITEMSTRUCT*>(m.lParam)); return TRUE; }
template <auto F> LRESULT MeasureItem(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(static_cast<int>(m.wParam), reinterpret_cast<MEASUREITEMSTRUCT*>(m.lParam)); return TRUE; }
template <auto F> LRESULT CopyData(CCmdTarget* t, const Msg& m, BOOL*) { return (Self<F>(t)->*F)(WndOf(m.wParam), reinterpret_cast<COPYDATASTRUCT*>(m.lParam)); }
template <auto F> LRESULT ShowWindow(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(static_cast<BOOL>(m.wParam), static_cast<UINT>(m.lParam)); return 0; }
// The low word is the activation state and the high word the minimized flag, so a wParam of
// 0x00010001 gives state 1 and TRUE. The other window is in lParam here, not in wParam as for the
// focus messages.
template <auto F> LRESULT Activate(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(LOWORD(m.wParam), WndOf(m.lParam), static_cast<BOOL>(HIWORD(m.wParam))); return 0; }
template <auto F> LRESULT ActivateApp(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(static_cast<BOOL>(m.wParam), static_cast<DWORD>(m.lParam)); return 0; }
template <auto F> LRESULT NcActivate(CCmdTarget* t, const Msg& m, BOOL*) { return (Self<F>(t)->*F)(static_cast<BOOL>(m.wParam)); }
template <auto F> LRESULT MouseActivate(CCmdTarget* t, const Msg& m, BOOL*) { return (Self<F>(t)->*F)(WndOf(m.wParam), LOWORD(m.lParam), HIWORD(m.lParam)); }
// wParam goes through whole. The system uses its low four bits itself, so a handler has to mask
// with 0xFFF0 before comparing with an SC_ value.
template <auto F> LRESULT SysCommand(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(static_cast<UINT>(m.wParam), m.lParam); return 0; }
template <auto F> LRESULT InitMenuPopup(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(MenuOf(reinterpret_cast<HMENU>(m.wParam)), LOWORD(m.lParam), static_cast<BOOL>(HIWORD(m.lParam))); return 0; }
template <auto F> LRESULT MenuChar(CCmdTarget* t, const Msg& m, BOOL*) { return (Self<F>(t)->*F)(LOWORD(m.wParam), HIWORD(m.wParam), MenuOf(reinterpret_cast<HMENU>(m.lParam))); }
// The handler gets the bare HMENU, not a CMenu as in InitMenuPopup and MenuChar. When a menu
// closes, the flags are 0xFFFF and the handle is null.
template <auto F> LRESULT MenuSelect(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(LOWORD(m.wParam), HIWORD(m.wParam), reinterpret_cast<HMENU>(m.lParam)); return 0; }
template <auto F> LRESULT MinMax(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(reinterpret_cast<MINMAXINFO*>(m.lParam)); return 0; }
template <auto F> LRESULT WindowPos(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(reinterpret_cast<WINDOWPOS*>(m.lParam)); return 0; }
template <auto F> LRESULT WndArg(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(WndOf(m.lParam)); return 0; }
template <auto F> LRESULT ParentNotify(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(static_cast<UINT>(m.wParam), m.lParam); return 0; }
template <auto F> LRESULT Bool(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(static_cast<BOOL>(m.wParam)); return 0; }
template <auto F> LRESULT ContextMenu(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(WndOf(m.wParam), Pt(m.lParam)); return 0; }
template <auto F> LRESULT Returns(CCmdTarget* t, const Msg&, BOOL*) { return static_cast<LRESULT>((Self<F>(t)->*F)()); }
// Separate from Returns because a handle is a pointer type, which static_cast cannot turn into an
// integer.
template <auto F> LRESULT ReturnsHandle(CCmdTarget* t, const Msg&, BOOL*) { return reinterpret_cast<LRESULT>((Self<F>(t)->*F)()); }
template <auto F> LRESULT SettingChange(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(static_cast<UINT>(m.wParam), reinterpret_cast<LPCSTR>(m.lParam)); return 0; }
template <auto F> LRESULT DeviceChange(CCmdTarget* t, const Msg& m, BOOL*) { return (Self<F>(t)->*F)(static_cast<UINT>(m.wParam), static_cast<DWORD_PTR>(m.lParam)); }
template <auto F> LRESULT Message(CCmdTarget* t, const Msg& m, BOOL*) { return (Self<F>(t)->*F)(m.wParam, m.lParam); }
template <auto F> LRESULT ThreadMessage(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(m.wParam, m.lParam); return 0; }
// The handler's BOOL goes into *h, and FALSE means it declined. Thunks of the plain forms never
// write *h, so the caller has to set it TRUE before the call.
template <auto F> LRESULT CommandEx(CCmdTarget* t, const Msg& m, BOOL* h) { *h = (Self<F>(t)->*F)(m.id); return 0; }
template <auto F> LRESULT CommandRange(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(m.id); return 0; }
// Used for ON_NOTIFY and ON_NOTIFY_REFLECT, whose handlers therefore share one signature.
template <auto F> LRESULT Notify(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(reinterpret_cast<NMHDR*>(m.lParam), m.result); return 0; }
template <auto F> LRESULT NotifyRange(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(m.id, reinterpret_cast<NMHDR*>(m.lParam), m.result); return 0; }
template <auto F> LRESULT NotifyEx(CCmdTarget* t, const Msg& m, BOOL* h) { *h = (Self<F>(t)->*F)(m.id, reinterpret_cast<NMHDR*>(m.lParam), m.result); return 0; }
// Unlike NotifyEx it passes no id, since the control is handling its own notification.
template <auto F> LRESULT NotifyReflectEx(CCmdTarget* t, const Msg& m, BOOL* h) { *h = (Self<F>(t)->*F)(reinterpret_cast<NMHDR*>(m.lParam), m.result); return 0; }
template <auto F> LRESULT ControlReflectEx(CCmdTarget* t, const Msg&, BOOL* h) { *h = (Self<F>(t)->*F)(); return 0; }
// A null brush counts as declining: *h becomes FALSE, so the request can still be answered
// elsewhere. Any other brush is the final result.
template <auto F> LRESULT CtlColorReflect(CCmdTarget* t, const Msg& m, BOOL* h) { HBRUSH b = (Self<F>(t)->*F)(DcOf(reinterpret_cast<HDC>(m.wParam)), m.message - WM_CTLCOLORMSGBOX); *h = b != nullptr; return reinterpret_cast<LRESULT>(b); }
// No scroll bar is passed, because the target is itself the control that sent the message.
template <auto F> LRESULT ScrollReflect(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(LOWORD(m.wParam), HIWORD(m.wParam)); return 0; }
template <auto F> LRESULT DrawItemReflect(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(reinterpret_cast<DRAWITEMSTRUCT*>(m.lParam)); return TRUE; }
template <auto F> LRESULT MeasureItemReflect(CCmdTarget* t, const Msg& m, BOOL*) { (Self<F>(t)->*F)(reinterpret_cast<MEASUREITEMSTRUCT*>(m.lParam)); return TRUE; }
// clang-format on

}  // namespace fw

// The entry macros fill this by position, so a field added or moved here means changing each macro
// that writes out braces, and the closing entry in END_MESSAGE_MAP too.
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;               // the message (WM_COMMAND, WM_NOTIFY, a reflected one); 0 ends the table
  // Notification codes of WM_NOTIFY are often negative and are stored converted to UINT: NM_CLICK,
  // -2, becomes 0xFFFFFFFE, whose low 16 bits are 0xFFFE.
  UINT nCode;                  // control notification code
  UINT nID;                    // first control or command id
  UINT nLastID;                // last id of a range
  // A registered message gets its number at run time, so the entry keeps the variable's address
  // instead of a value. It is null in the other kinds of entry.
  const UINT* pnRegisteredMessage;  // ON_REGISTERED_MESSAGE: where the number is
  fw::Thunk pfn;
};

struct AFX_MSGMAP {
  // A function instead of a pointer to the base's map, so the base's table is built when first
  // asked for and no order of initialization between source files matters.
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// Two functions are needed: the virtual one answers the map of the object's real class, while the
// static one names a given class's map, which is how a derived map reaches its base. The macro
// leaves the access at protected for whatever follows it in the class.
#define DECLARE_MESSAGE_MAP()                       \
 protected:                                         \
  static const AFX_MSGMAP* GetThisMessageMap();     \
  const AFX_MSGMAP* GetMessageMap() const override;

// Opens a function body and an array that END_MESSAGE_MAP closes, so the two must be used as a
// pair with only entries between them. Entries bring their own trailing comma. ThisClass lets the
// ON_WM_ macros name handlers without being told the class, and naming them through it also
// permits access to protected handlers inherited from the base.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                   \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass [[maybe_unused]] = theClass;                                   \
    using TheBaseClass = baseClass;                                                 \
    static const AFX_MSGMAP_ENTRY qmz_entries[] = {
// Adds the all-zero entry that ends the table, then ties the table to the base's map through
// TheBaseClass, since this macro has no parameters of its own. Both objects are static, so the
// returned pointer stays valid.
#define END_MESSAGE_MAP()                                                     \
  {0, 0, 0, 0, nullptr, nullptr}};                                            \
  static const AFX_MSGMAP qmz_map = {&TheBaseClass::GetThisMessageMap, qmz_entries}; \
  return &qmz_map;                                                            \
  }

// Builds an entry that needs no code or id. In class X, ON_WM_CLOSE() becomes {WM_CLOSE, 0, 0, 0,
// nullptr, &fw::v<&X::OnClose>}. The handler's signature has to suit the thunk, or the map does
// not compile.
#define QMZ_MSG(msg, thunk, fn) {msg, 0, 0, 0, nullptr, &fw::thunk<fn>},

// Window messages.
#define ON_WM_CREATE() QMZ_MSG(WM_CREATE, Create, &ThisClass::OnCreate)
#define ON_WM_DESTROY() QMZ_MSG(WM_DESTROY, v, &ThisClass::OnDestroy)
#define ON_WM_NCDESTROY() QMZ_MSG(WM_NCDESTROY, v, &ThisClass::OnNcDestroy)
#define ON_WM_PAINT() QMZ_MSG(WM_PAINT, v, &ThisClass::OnPaint)
#define ON_WM_NCPAINT() QMZ_MSG(WM_NCPAINT, v, &ThisClass::OnNcPaint)
#define ON_WM_ERASEBKGND() QMZ_MSG(WM_ERASEBKGND, EraseBkgnd, &ThisClass::OnEraseBkgnd)
#define ON_WM_SIZE() QMZ_MSG(WM_SIZE, Size, &ThisClass::OnSize)
#define ON_WM_MOVE() QMZ_MSG(WM_MOVE, Move, &ThisClass::OnMove)
#define ON_WM_TIMER() QMZ_MSG(WM_TIMER, Timer, &ThisClass::OnTimer)
#define ON_WM_MOUSEMOVE() QMZ_MSG(WM_MOUSEMOVE, Mouse, &ThisClass::OnMouseMove)
#define ON_WM_LBUTTONDOWN() QMZ_MSG(WM_LBUTTONDOWN, Mouse, &ThisClass::OnLButtonDown)
#define ON_WM_LBUTTONUP() QMZ_MSG(WM_LBUTTONUP, Mouse, &ThisClass::OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() QMZ_MSG(WM_LBUTTONDBLCLK, Mouse, &ThisClass::OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() QMZ_MSG(WM_RBUTTONDOWN, Mouse, &ThisClass::OnRButtonDown)
#define ON_WM_RBUTTONUP() QMZ_MSG(WM_RBUTTONUP, Mouse, &ThisClass::OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() QMZ_MSG(WM_RBUTTONDBLCLK, Mouse, &ThisClass::OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() QMZ_MSG(WM_MBUTTONDOWN, Mouse, &ThisClass::OnMButtonDown)
#define ON_WM_MBUTTONUP() QMZ_MSG(WM_MBUTTONUP, Mouse, &ThisClass::OnMButtonUp)
#define ON_WM_MOUSEWHEEL() QMZ_MSG(WM_MOUSEWHEEL, MouseWheel, &ThisClass::OnMouseWheel)
#define ON_WM_MOUSEHOVER() QMZ_MSG(WM_MOUSEHOVER, Mouse, &ThisClass::OnMouseHover)
#define ON_WM_MOUSELEAVE() QMZ_MSG(WM_MOUSELEAVE, v, &ThisClass::OnMouseLeave)
#define ON_WM_SETCURSOR() QMZ_MSG(WM_SETCURSOR, SetCursor, &ThisClass::OnSetCursor)
#define ON_WM_NCHITTEST() QMZ_MSG(WM_NCHITTEST, NcHitTest, &ThisClass::OnNcHitTest)
#define ON_WM_NCCALCSIZE() QMZ_MSG(WM_NCCALCSIZE, NcCalcSize, &ThisClass::OnNcCalcSize)
#define ON_WM_NCMOUSEMOVE() QMZ_MSG(WM_NCMOUSEMOVE, Mouse, &ThisClass::OnNcMouseMove)
#define ON_WM_NCLBUTTONDOWN() QMZ_MSG(WM_NCLBUTTONDOWN, Mouse, &ThisClass::OnNcLButtonDown)
#define ON_WM_NCLBUTTONUP() QMZ_MSG(WM_NCLBUTTONUP, Mouse, &ThisClass::OnNcLButtonUp)
#define ON_WM_NCLBUTTONDBLCLK() QMZ_MSG(WM_NCLBUTTONDBLCLK, Mouse, &ThisClass::OnNcLButtonDblClk)
#define ON_WM_NCRBUTTONDOWN() QMZ_MSG(WM_NCRBUTTONDOWN, Mouse, &ThisClass::OnNcRButtonDown)
#define ON_WM_NCRBUTTONUP() QMZ_MSG(WM_NCRBUTTONUP, Mouse, &ThisClass::OnNcRButtonUp)
#define ON_WM_KEYDOWN() QMZ_MSG(WM_KEYDOWN, Key, &ThisClass::OnKeyDown)
#define ON_WM_KEYUP() QMZ_MSG(WM_KEYUP, Key, &ThisClass::OnKeyUp)
#define ON_WM_SYSKEYDOWN() QMZ_MSG(WM_SYSKEYDOWN, Key, &ThisClass::OnSysKeyDown)
#define ON_WM_SYSKEYUP() QMZ_MSG(WM_SYSKEYUP, Key, &ThisClass::OnSysKeyUp)
#define ON_WM_CHAR() QMZ_MSG(WM_CHAR, Key, &ThisClass::OnChar)
#define ON_WM_SYSCHAR() QMZ_MSG(WM_SYSCHAR, Key, &ThisClass::OnSysChar)
#define ON_WM_SETFOCUS() QMZ_MSG(WM_SETFOCUS, Focus, &ThisClass::OnSetFocus)
#define ON_WM_KILLFOCUS() QMZ_MSG(WM_KILLFOCUS, Focus, &ThisClass::OnKillFocus)
// One handler is entered under seven messages, because Win32 sends a separate one for each kind of
// control. The thunk gives the kind back to the handler as its last argument.
#define ON_WM_CTLCOLOR()                                      \
  QMZ_MSG(WM_CTLCOLORMSGBOX, CtlColor, &ThisClass::OnCtlColor) \
  QMZ_MSG(WM_CTLCOLOREDIT, CtlColor, &ThisClass::OnCtlColor)   \
  QMZ_MSG(WM_CTLCOLORLISTBOX, CtlColor, &ThisClass::OnCtlColor) \
  QMZ_MSG(WM_CTLCOLORBTN, CtlColor, &ThisClass::OnCtlColor)    \
  QMZ_MSG(WM_CTLCOLORDLG, CtlColor, &ThisClass::OnCtlColor)    \
  QMZ_MSG(WM_CTLCOLORSCROLLBAR, CtlColor, &ThisClass::OnCtlColor) \
  QMZ_MSG(WM_CTLCOLORSTATIC, CtlColor, &ThisClass::OnCtlColor)
#define ON_WM_HSCROLL() QMZ_MSG(WM_HSCROLL, Scroll, &ThisClass::OnHScroll)
#define ON_WM_VSCROLL() QMZ_MSG(WM_VSCROLL, Scroll, &ThisClass::OnVScroll)
#define ON_WM_DRAWITEM() QMZ_MSG(WM_DRAWITEM, DrawItem, &ThisClass::OnDrawItem)
#define ON_WM_MEASUREITEM() QMZ_MSG(WM_MEASUREITEM, MeasureItem, &ThisClass::OnMeasureItem)
#define ON_WM_COPYDATA() QMZ_MSG(WM_COPYDATA, CopyData, &ThisClass::OnCopyData)
#define ON_WM_SHOWWINDOW() QMZ_MSG(WM_SHOWWINDOW, ShowWindow, &ThisClass::OnShowWindow)
#define ON_WM_ACTIVATE() QMZ_MSG(WM_ACTIVATE, Activate, &ThisClass::OnActivate)
#define ON_WM_ACTIVATEAPP() QMZ_MSG(WM_ACTIVATEAPP, ActivateApp, &ThisClass::OnActivateApp)
#define ON_WM_NCACTIVATE() QMZ_MSG(WM_NCACTIVATE, NcActivate, &ThisClass::OnNcActivate)
#define ON_WM_MOUSEACTIVATE() QMZ_MSG(WM_MOUSEACTIVATE, MouseActivate, &ThisClass::OnMouseActivate)
#define ON_WM_CLOSE() QMZ_MSG(WM_CLOSE, v, &ThisClass::OnClose)
#define ON_WM_SYSCOMMAND() QMZ_MSG(WM_SYSCOMMAND, SysCommand, &ThisClass::OnSysCommand)
#define ON_WM_INITMENUPOPUP() QMZ_MSG(WM_INITMENUPOPUP, InitMenuPopup, &ThisClass::OnInitMenuPopup)
#define ON_WM_MENUCHAR() QMZ_MSG(WM_MENUCHAR, MenuChar, &ThisClass::OnMenuChar)
#define ON_WM_MENUSELECT() QMZ_MSG(WM_MENUSELECT, MenuSelect, &ThisClass::OnMenuSelect)
#define ON_WM_GETMINMAXINFO() QMZ_MSG(WM_GETMINMAXINFO, MinMax, &ThisClass::OnGetMinMaxInfo)
#define ON_WM_WINDOWPOSCHANGING() QMZ_MSG(WM_WINDOWPOSCHANGING, WindowPos, &ThisClass::OnWindowPosChanging)
#define ON_WM_WINDOWPOSCHANGED() QMZ_MSG(WM_WINDOWPOSCHANGED, WindowPos, &ThisClass::OnWindowPosChanged)
#define ON_WM_CAPTURECHANGED() QMZ_MSG(WM_CAPTURECHANGED, WndArg, &ThisClass::OnCaptureChanged)
#define ON_WM_PARENTNOTIFY() QMZ_MSG(WM_PARENTNOTIFY, ParentNotify, &ThisClass::OnParentNotify)
#define ON_WM_ENABLE() QMZ_MSG(WM_ENABLE, Bool, &ThisClass::OnEnable)
#define ON_WM_CONTEXTMENU() QMZ_MSG(WM_CONTEXTMENU, ContextMenu, &ThisClass::OnContextMenu)
#define ON_WM_GETDLGCODE() QMZ_MSG(WM_GETDLGCODE, Returns, &ThisClass::OnGetDlgCode)
#define ON_WM_QUERYDRAGICON() QMZ_MSG(WM_QUERYDRAGICON, ReturnsHandle, &ThisClass::OnQueryDragIcon)
#define ON_WM_SETTINGCHANGE() QMZ_MSG(WM_SETTINGCHANGE, SettingChange, &ThisClass::OnSettingChange)
#define ON_WM_DEVICECHANGE() QMZ_MSG(WM_DEVICECHANGE, DeviceChange, &ThisClass::OnDeviceChange)
#define ON_MESSAGE(msg, fn) QMZ_MSG(msg, Message, fn)
// 0xC000 is where the range of registered message numbers begins and only fills the field, which
// must not be 0 or the table would end here. The real number is read through the pointer, so var
// must live as long as the table.
#define ON_REGISTERED_MESSAGE(var, fn) {0xC000, 0, 0, 0, &(var), &fw::Message<fn>},
#define ON_THREAD_MESSAGE(msg, fn) QMZ_MSG(msg, ThreadMessage, fn)

// Commands and control notifications (WM_COMMAND).
#define ON_COMMAND(id, fn) {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(id), nullptr, &fw::v<fn>},
#define ON_COMMAND_EX(id, fn) {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(id), nullptr, &fw::CommandEx<fn>},
// One entry covers the ids from id to last, and the handler receives the actual id as its
// argument.
#define ON_COMMAND_RANGE(id, last, fn) {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(last), nullptr, &fw::CommandRange<fn>},
#define ON_CONTROL(code, id, fn) {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), nullptr, &fw::v<fn>},
#define ON_CONTROL_RANGE(code, id, last, fn) {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(last), nullptr, &fw::CommandRange<fn>},
// With BN_CLICKED being 0, this makes the same entry as ON_COMMAND for that id and handler.
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_BN_SETFOCUS(id, fn) ON_CONTROL(BN_SETFOCUS, id, fn)
#define ON_BN_KILLFOCUS(id, fn) ON_CONTROL(BN_KILLFOCUS, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_UPDATE(id, fn) ON_CONTROL(EN_UPDATE, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_EN_MAXTEXT(id, fn) ON_CONTROL(EN_MAXTEXT, id, fn)
#define ON_EN_HSCROLL(id, fn) ON_CONTROL(EN_HSCROLL, id, fn)
#define ON_EN_VSCROLL(id, fn) ON_CONTROL(EN_VSCROLL, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_LBN_SETFOCUS(id, fn) ON_CONTROL(LBN_SETFOCUS, id, fn)
#define ON_LBN_KILLFOCUS(id, fn) ON_CONTROL(LBN_KILLFOCUS, id, fn)
// Codes are reused between control classes: CBN_SELCHANGE and LBN_SELCHANGE are both 1. The id is
// what keeps such entries apart.
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_DBLCLK(id, fn) ON_CONTROL(CBN_DBLCLK, id, fn)
#define ON_CBN_SETFOCUS(id, fn) ON_CONTROL(CBN_SETFOCUS, id, fn)
#define ON_CBN_KILLFOCUS(id, fn) ON_CONTROL(CBN_KILLFOCUS, id, fn)
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_CBN_EDITUPDATE(id, fn) ON_CONTROL(CBN_EDITUPDATE, id, fn)
#define ON_CBN_DROPDOWN(id, fn) ON_CONTROL(CBN_DROPDOWN, id, fn)
#define ON_CBN_CLOSEUP(id, fn) ON_CONTROL(CBN_CLOSEUP, id, fn)
#define ON_CBN_SELENDOK(id, fn) ON_CONTROL(CBN_SELENDOK, id, fn)
#define ON_CBN_SELENDCANCEL(id, fn) ON_CONTROL(CBN_SELENDCANCEL, id, fn)
#define ON_STN_CLICKED(id, fn) ON_CONTROL(STN_CLICKED, id, fn)
#define ON_STN_DBLCLK(id, fn) ON_CONTROL(STN_DBLCLK, id, fn)

// WM_NOTIFY.
#define ON_NOTIFY(code, id, fn) {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), nullptr, &fw::Notify<fn>},
#define ON_NOTIFY_EX(code, id, fn) {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), nullptr, &fw::NotifyEx<fn>},
#define ON_NOTIFY_RANGE(code, id, last, fn) {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(last), nullptr, &fw::NotifyRange<fn>},

// Reflected: what the control sent its parent, handled by the control.
#define ON_CONTROL_REFLECT(code, fn) {WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, 0, nullptr, &fw::v<fn>},
// The id fields are 0, as the target is the control that sent the notification. The message is
// 0xBC00 + 0x0111, or 0xBD11, so it cannot be confused with a WM_COMMAND from the control's own
// children.
#define ON_CONTROL_REFLECT_EX(code, fn) {WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, 0, nullptr, &fw::ControlReflectEx<fn>},
#define ON_NOTIFY_REFLECT(code, fn) {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0, nullptr, &fw::Notify<fn>},
#define ON_NOTIFY_REFLECT_EX(code, fn) {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0, nullptr, &fw::NotifyReflectEx<fn>},
#define ON_WM_CTLCOLOR_REFLECT() {WM_REFLECT_CTLCOLOR, 0, 0, 0, nullptr, &fw::CtlColorReflect<&ThisClass::CtlColor>},
#define ON_WM_HSCROLL_REFLECT() QMZ_MSG(WM_REFLECT_BASE + WM_HSCROLL, ScrollReflect, &ThisClass::HScroll)
#define ON_WM_VSCROLL_REFLECT() QMZ_MSG(WM_REFLECT_BASE + WM_VSCROLL, ScrollReflect, &ThisClass::VScroll)
// The handler is the control's DrawItem without an id argument, not OnDrawItem. If it is virtual,
// the call through the member pointer still reaches the override of the most derived class.
#define ON_WM_DRAWITEM_REFLECT() QMZ_MSG(WM_REFLECT_BASE + WM_DRAWITEM, DrawItemReflect, &ThisClass::DrawItem)
#define ON_WM_MEASUREITEM_REFLECT() QMZ_MSG(WM_REFLECT_BASE + WM_MEASUREITEM, MeasureItemReflect, &ThisClass::MeasureItem)
