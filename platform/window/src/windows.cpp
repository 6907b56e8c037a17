// Window classes and windows: creation, destruction, fields, geometry,
// visibility, z-order, properties, enumeration and look-up.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <unistd.h>
#include "plat/thread.h"
#include "plat/winsys.h"
#include "state.h"

namespace plat::win {

State& S() {
  static State* s = new State;  // never destroyed: threads may outlive static destruction
  return *s;
}

// The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
// above 127 can be. Class and property names are looked up through this, making them
// case-insensitive.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The handle's numeric value is the table's key. The table owns the window, so the pointer is good
// until the entry is erased; hold S().mu while using it and look the handle up again after letting
// go.
Window* Find(HWND h) {
  if (!h) return nullptr;
  auto it = S().windows.find(reinterpret_cast<std::uintptr_t>(h));
  return it == S().windows.end() ? nullptr : it->second.get();
}

// Entries that stand for another process's window are treated as missing, so callers here work on
// windows whose fields belong to this process.
Window* FindLocal(HWND h) {
  Window* w = Find(h);
  return w && !w->remote ? w : nullptr;
}

// A child's rect is relative to its parent's client area, so this and ClientOrigin call each other
// up the chain until a window without a parent is reached. A parent that is not in the table ends
// the walk.
POINT WindowOrigin(const Window* w) {
  POINT p{w->rect.left, w->rect.top};
  if (w->parent) {
    if (const Window* par = Find(w->parent)) {
      POINT o = ClientOrigin(par);
      p.x += o.x;
      p.y += o.y;
    }
  }
  return p;
}

// For a top-level window at 100,100 with client offset 4,24, the client origin is 104,124; a child
// at 10,10 in it then has its window origin at 114,134.
POINT ClientOrigin(const Window* w) {
  POINT p = WindowOrigin(w);
  p.x += w->client.left;
  p.y += w->client.top;
  return p;
}

// Follows parents and not owners, so an owned dialog is its own root. A broken link ends the climb
// at the last window found.
HWND RootOf(const Window* w) {
  while (w && w->parent) {
    const Window* p = Find(w->parent);
    if (!p) break;
    w = p;
  }
  return w ? w->h : nullptr;
}

namespace {

// A name is found directly by its lower-case key; an atom needs a scan of the table. The shared
// pointer keeps the class alive for a caller or window that holds it. Called with S().mu held.
std::shared_ptr<Class> FindClass(LPCSTR name) {
  State& s = S();
  if (!name) return nullptr;
  if (IS_INTRESOURCE(name)) {
    ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
    for (auto& [k, c] : s.classes)
      if (c->atom == atom) return c;
    return nullptr;
  }
  auto it = s.classes.find(Lower(name));
  return it == s.classes.end() ? nullptr : it->second;
}

// The sign is tested before the cast, since a negative index would turn into a huge unsigned one.
// With 8 extra bytes, index 4 and size 8 reach 12 and are refused.
bool ExtraRange(const Window* w, int index, std::size_t size) {
  return index >= 0 && static_cast<std::size_t>(index) + size <= w->extra.size();
}

// The window's list of siblings (its parent's children, or the top-level list).
std::vector<HWND>* Siblings(Window* w) {
  if (w->parent) {
    // A parent that is no longer in the table gives null, which callers must test.
    Window* p = Find(w->parent);
    return p ? &p->children : nullptr;
  }
  return &S().toplevel;
}

// Puts h into a sibling list at its z-order place. after: HWND_TOP,
// HWND_BOTTOM or a sibling. Top-level windows keep WS_EX_TOPMOST ones first.
void InsertZ(std::vector<HWND>& list, Window* w, HWND after) {
  // Removing the window first keeps it in the list once when it is merely being moved. It must
  // happen before the iterators below are taken, as erasing invalidates them.
  list.erase(std::remove(list.begin(), list.end(), w->h), list.end());
  auto first_normal = list.begin();
  if (!w->parent) {
    // Finds the border between the topmost group and the rest. For children the border stays at
    // the start, as they have no topmost group.
    first_normal = std::find_if(list.begin(), list.end(), [](HWND o) {
      Window* ow = Find(o);
      return !ow || !(ow->ex_style & WS_EX_TOPMOST);
    });
  }
  std::vector<HWND>::iterator pos;
  bool topmost = !w->parent && (w->ex_style & WS_EX_TOPMOST);
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    // The top of a window's own group: an ordinary window sent to the top still lands below the
    // topmost ones.
    pos = topmost ? list.begin() : first_normal;
  } else if (after == HWND_BOTTOM) {
    pos = topmost ? first_normal : list.end();
  } else {
    auto it = std::find(list.begin(), list.end(), after);
    // Directly below the named sibling, or at the top of the window's group when that sibling is
    // not in the list.
    pos = it == list.end() ? (topmost ? list.begin() : first_normal) : it + 1;
    if (!w->parent) {
      // Keeps the groups apart. In the list T1, T2, N1 an ordinary window placed after T1 would
      // get position 1; it is moved to 2, just above N1.
      if (topmost && pos > first_normal) pos = first_normal;
      if (!topmost && pos < first_normal) pos = first_normal;
    }
  }
  list.insert(pos, w->h);
}

// Finds the list through w->parent, so it has to run before that field is changed.
void Unlink(Window* w) {
  if (auto* sib = Siblings(w)) sib->erase(std::remove(sib->begin(), sib->end(), w->h), sib->end());
}

// Window code runs inside this call and may enter these functions again or destroy the window. The
// callers here release S().mu first and look the handle up again afterwards.
LRESULT Send(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return plat::SendMessage(h, msg, wp, lp); }

// Adds parents before their children and leaves out w itself.
void DescendantsLocked(Window* w, std::vector<HWND>* out) {
  for (HWND c : w->children) {
    out->push_back(c);
    if (Window* cw = Find(c)) DescendantsLocked(cw, out);
  }
}

SIZE ClientSizeOf(HWND h) {
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(h);
  if (!w) return SIZE{0, 0};
  return SIZE{w->client.right - w->client.left, w->client.bottom - w->client.top};
}

// Asks the window for its client area (WM_NCCALCSIZE) after a size or frame change.
void RecalcClient(HWND h) {
  NCCALCSIZE_PARAMS p{};
  RECT wr;
  {
    std::lock_guard lk(S().mu);
    Window* w = FindLocal(h);
    if (!w) return;
    // A copy is taken so that the lock can be released while the window answers. Its answer is
    // measured against this same copy below.
    wr = w->rect;
  }
  p.rgrc[0] = wr;
  // With FALSE as wParam, lParam points to a single RECT: the window rectangle goes in and the
  // client rectangle comes back in the same place.
  Send(h, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&p.rgrc[0]));
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(h);
  if (!w) return;
  RECT c = p.rgrc[0];
  // Forces the answer inside the window and keeps right from falling left of left, and bottom from
  // rising above top, whatever the handler wrote.
  c.left = std::clamp(c.left, wr.left, wr.right);
  c.right = std::clamp(c.right, c.left, wr.right);
  c.top = std::clamp(c.top, wr.top, wr.bottom);
  c.bottom = std::clamp(c.bottom, c.top, wr.bottom);
  // Stored relative to the window's corner. A window {100,100,300,200} answering {104,124,296,196}
  // gets the client {4,24,196,96}.
  w->client = {c.left - wr.left, c.top - wr.top, c.right - wr.left, c.bottom - wr.top};
}

// Removes a window (and its descendants) from every table without calling
// anything. Caller holds S().mu.
void RemoveLocked(Window* w) {
  State& s = S();
  // The handles are gathered first, while the child lists that lead to them still exist.
  std::vector<HWND> all{w->h};
  DescendantsLocked(w, &all);
  // One unlink is enough: the descendants' sibling lists belong to windows that are erased below.
  Unlink(w);
  for (HWND h : all) {
    Window* x = Find(h);
    if (!x) continue;
    // Lowers the count that makes UnregisterClass refuse a class still in use.
    if (x->cls) x->cls->windows--;
    DropSurfaceLocked(x);
    if (x->queue) {
      DropTimers(h, x->queue);
      // The queue's lock is taken inside S().mu. Code that needs both must keep this order, or two
      // threads could wait for each other.
      std::lock_guard qk(x->queue->m);
      auto& p = x->queue->posted;
      // Messages still waiting for the window are dropped, so they are not delivered to a handle
      // that no longer exists.
      p.erase(std::remove_if(p.begin(), p.end(), [h](const Queue::Posted& m) { return m.m.hwnd == h; }), p.end());
    }
    if (s.focus == h) s.focus = nullptr;
    if (s.active == h) s.active = nullptr;
    if (s.capture == h) s.capture = nullptr;
    if (s.hot == h) s.hot = nullptr;
    if (s.track.hwnd == h) s.track = TrackState{};
    // Windows it owned stay alive here but lose the reference, so no owner field points at a
    // removed handle.
    for (auto& [k, o] : s.windows)
      if (o->owner == h) o->owner = nullptr;
  }
  // The entries go last, since the loop above reads them. This frees the windows, and the caller's
  // pointer w is dead afterwards.
  for (HWND h : all) s.windows.erase(reinterpret_cast<std::uintptr_t>(h));
}

// A parent hears WM_DESTROY before its children. The child list is read after the handler ran, so
// children it removed are not visited.
void SendDestroy(HWND h) {
  Send(h, WM_DESTROY, 0, 0);
  std::vector<HWND> kids;
  {
    std::lock_guard lk(S().mu);
    if (Window* w = FindLocal(h)) kids = w->children;
  }
  for (HWND c : kids) SendDestroy(c);
}

// The reverse of SendDestroy: children hear WM_NCDESTROY first, and a window gets it when its
// descendants are done.
void SendNcDestroy(HWND h) {
  std::vector<HWND> kids;
  {
    std::lock_guard lk(S().mu);
    if (Window* w = FindLocal(h)) kids = w->children;
  }
  for (HWND c : kids) SendNcDestroy(c);
  Send(h, WM_NCDESTROY, 0, 0);
}

// A null class or title matches anything. Class names are compared without regard to case, titles
// exactly.
bool TitleMatches(const Window* w, LPCSTR cls, LPCSTR title) {
  if (cls) {
    if (IS_INTRESOURCE(cls)) {
      if (w->cls->atom != static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(cls))) return false;
    } else if (Lower(w->cls->name) != Lower(cls)) {
      return false;
    }
  }
  return !title || w->text == title;
}

// The point is made relative to the window's corner, as the region's rectangles are. Left and top
// edges belong to the window, right and bottom edges do not: a window 100 wide covers x from 0 to
// 99.
bool InRegion(const Window* w, POINT screen) {
  POINT o = WindowOrigin(w);
  LONG x = screen.x - o.x, y = screen.y - o.y;
  if (x < 0 || y < 0 || x >= w->rect.right - w->rect.left || y >= w->rect.bottom - w->rect.top)
    return false;
  if (!w->has_region) return true;
  for (const RECT& r : w->region)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

bool Skipped(const std::vector<HWND>* skip, HWND h) {
  return skip && std::find(skip->begin(), skip->end(), h) != skip->end();
}

HWND ChildAtLocked(Window* w, POINT screen, const std::vector<HWND>* skip) {
  // Children show only inside their parent's client area: over the frame
  // or the parent's own scroll bars the point belongs to the parent.
  POINT o = WindowOrigin(w);
  LONG x = screen.x - o.x, y = screen.y - o.y;
  if (x < w->client.left || y < w->client.top || x >= w->client.right || y >= w->client.bottom) return w->h;
  // The list runs from the top of the z-order down, so the first child that fits is the one on
  // view. A hidden or skipped child lets siblings below it be considered.
  for (HWND c : w->children) {
    Window* cw = Find(c);
    if (!cw || !(cw->style & WS_VISIBLE) || !InRegion(cw, screen) || Skipped(skip, c)) continue;
    // A disabled child gives the point to its parent, and siblings lying beneath it are not tried.
    if (cw->style & WS_DISABLED) return w->h;
    return ChildAtLocked(cw, screen, skip);
  }
  return w->h;
}

}  // namespace

// Sends no messages; the caller must hold S().mu and must not use w afterwards.
void RemoveWindowSilently(Window* w) { RemoveLocked(w); }

// Finds the uppermost visible top-level window at the point, then goes down through its children.
// Handles in skip are passed over together with what they contain. The caller holds S().mu.
HWND WindowFromPointLocked(POINT screen, const std::vector<HWND>* skip) {
  State& s = S();
  for (HWND t : s.toplevel) {
    Window* w = Find(t);
    if (!w || !(w->style & WS_VISIBLE) || !InRegion(w, screen) || Skipped(skip, t)) continue;
    return ChildAtLocked(w, screen, skip);
  }
  return nullptr;
}

}  // namespace plat::win

namespace plat::win {
namespace {
ATOM RegisterClassImpl(const WNDCLASSEX* wc);
}
// Goes straight to the shared registration, without the EnsureSystemClasses call that
// RegisterClassEx makes first.
ATOM RegisterSystemClass(const WNDCLASSEX& wc) { return RegisterClassImpl(&wc); }
}  // namespace plat::win

namespace plat {
using namespace plat::win;

ATOM RegisterClassEx(const WNDCLASSEX* wc) {
  EnsureSystemClasses();
  return RegisterClassImpl(wc);
}

}  // namespace plat

namespace plat::win {
namespace {
ATOM RegisterClassImpl(const WNDCLASSEX* wc) {
  // The name must be a real, non-empty string, not an atom, and a window procedure is required.
  // Refusing negative extra sizes matters because cbWndExtra is later cast to an unsigned length.
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !*wc->lpszClassName ||
      !wc->lpfnWndProc || wc->cbWndExtra < 0 || wc->cbClsExtra < 0 || wc->cbWndExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  State& s = S();
  std::lock_guard lk(s.mu);
  // The lower-case form is the key, so "Edit" and "EDIT" clash, while the name itself keeps the
  // caller's spelling for GetClassName.
  std::string key = Lower(wc->lpszClassName);
  if (s.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<Class>();
  c->name = wc->lpszClassName;
  c->wc = *wc;
  c->wc.lpszClassName = nullptr;  // the caller's string may go away
  c->wc.lpszMenuName = nullptr;
  c->atom = s.next_atom++;
  s.classes[key] = c;
  return c->atom;
}
}  // namespace
}  // namespace plat::win

namespace plat {
using namespace plat::win;

ATOM RegisterClass(const WNDCLASS* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Starting from zeros leaves the members that WNDCLASS does not have, such as the small icon,
  // null.
  WNDCLASSEX x{};
  x.cbSize = sizeof x;
  x.style = wc->style;
  x.lpfnWndProc = wc->lpfnWndProc;
  x.cbClsExtra = wc->cbClsExtra;
  x.cbWndExtra = wc->cbWndExtra;
  x.hInstance = wc->hInstance;
  x.hIcon = wc->hIcon;
  x.hCursor = wc->hCursor;
  x.hbrBackground = wc->hbrBackground;
  x.lpszMenuName = wc->lpszMenuName;
  x.lpszClassName = wc->lpszClassName;
  return RegisterClassEx(&x);
}

BOOL UnregisterClass(LPCSTR name, HINSTANCE) {
  State& s = S();
  std::lock_guard lk(s.mu);
  auto c = FindClass(name);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // The count rises in CreateWindowEx and falls in RemoveLocked, so a class can go once its last
  // window has left the table.
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  // Erased by the stored name, because the argument may have been an atom.
  s.classes.erase(Lower(c->name));
  return TRUE;
}

BOOL GetClassInfoEx(HINSTANCE, LPCSTR name, WNDCLASSEX* out) {
  EnsureSystemClasses();
  std::lock_guard lk(S().mu);
  auto c = FindClass(name);
  if (!c || !out) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *out = c->wc;
  out->cbSize = sizeof *out;
  // The stored copy has no name pointer, so the caller gets back the one it passed in, be it a
  // string or an atom.
  out->lpszClassName = name;
  // The atom serves as the non-zero success value.
  return c->atom;
}

int GetClassName(HWND hwnd, LPSTR buf, int max) {
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(hwnd);
  if (!w || !buf || max <= 0) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Leaves room for the ending zero: "Button" with max 4 gives "But" and the result 3.
  int n = std::min<int>(max - 1, static_cast<int>(w->cls->name.size()));
  std::memcpy(buf, w->cls->name.data(), n);
  buf[n] = 0;
  return n;
}

ULONG_PTR GetClassLongPtr(HWND hwnd, int index) {
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const WNDCLASSEX& wc = w->cls->wc;
  switch (index) {
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(wc.hbrBackground);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(wc.hCursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(wc.hIcon);
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(wc.lpfnWndProc);
    case GCL_STYLE: return wc.style;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

// Returns the old value and changes the class, which its windows share. A new window procedure
// affects windows created later, since each window copies it at creation.
ULONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value) {
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  WNDCLASSEX& wc = w->cls->wc;
  ULONG_PTR old = 0;
  switch (index) {
    case GCLP_HBRBACKGROUND:
      old = reinterpret_cast<ULONG_PTR>(wc.hbrBackground);
      wc.hbrBackground = reinterpret_cast<HBRUSH>(value);
      return old;
    case GCLP_HCURSOR:
      old = reinterpret_cast<ULONG_PTR>(wc.hCursor);
      wc.hCursor = reinterpret_cast<HCURSOR>(value);
      return old;
    case GCLP_HICON:
      old = reinterpret_cast<ULONG_PTR>(wc.hIcon);
      wc.hIcon = reinterpret_cast<HICON>(value);
      return old;
    case GCLP_WNDPROC:
      old = reinterpret_cast<ULONG_PTR>(wc.lpfnWndProc);
      // A null procedure is ignored, so windows made from the class still have something to call.
      if (value) wc.lpfnWndProc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GCL_STYLE:
      old = wc.style;
      wc.style = static_cast<UINT>(value);
      return old;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

// The window enters the table hidden, then hears WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE
// and WM_MOVE, and is shown last. Window code runs at each message, so the handle is looked up
// again under the lock rather than keeping a pointer.
HWND CreateWindowEx(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y,
                    int cx, int cy, HWND parent, HMENU menu_or_id, HINSTANCE inst, LPVOID param) {
  EnsureSystemClasses();
  auto q = CurrentQueue();
  State& s = S();
  HWND h = nullptr;
  bool child = (style & WS_CHILD) != 0;
  {
    std::lock_guard lk(s.mu);
    auto cls = FindClass(class_name);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    Window* pw = nullptr;
    if (parent && parent != HWND_MESSAGE) {
      pw = FindLocal(parent);
      if (!pw) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    }
    // A child needs a parent in this process; a top-level window may do without one.
    if (child && !pw) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // An explicit y is kept when just x is left to default: a top-level window with default x and
    // y = 50 starts at 100,50. A child's defaults are 0.
    if (x == CW_USEDEFAULT) {
      x = child ? 0 : 100;
      if (!child && y == CW_USEDEFAULT) y = 100;
    }
    if (y == CW_USEDEFAULT) y = child ? 0 : 100;
    if (cx == CW_USEDEFAULT) {
      cx = child ? 0 : 640;
      if (cy == CW_USEDEFAULT) cy = child ? 0 : 480;
    }
    if (cy == CW_USEDEFAULT) cy = child ? 0 : 480;
    // Negative sizes become 0, so that the rectangle built below is not inverted.
    cx = std::max(cx, 0);
    cy = std::max(cy, 0);
    auto w = std::make_unique<Window>();
    h = reinterpret_cast<HWND>(s.next_handle);
    // The counter moves on with each window, giving the next one a different handle.
    s.next_handle += 4;
    w->h = h;
    w->cls = cls;
    w->proc = cls->wc.lpfnWndProc;
    // WS_VISIBLE is held back so that the ShowWindow call at the end sees a real change from
    // hidden to shown and does its messages and invalidation. The CREATESTRUCT below still carries
    // the requested style.
    w->style = style & ~WS_VISIBLE;
    w->ex_style = ex_style;
    w->text = title && !IS_INTRESOURCE(title) ? title : "";
    w->rect = {x, y, x + cx, y + cy};
    // A provisional client area covering the whole window, until RecalcClient asks the window
    // itself.
    w->client = {0, 0, cx, cy};
    w->tid = q->tid;
    w->queue = q;
    w->instance = inst;
    w->extra.assign(static_cast<std::size_t>(cls->wc.cbWndExtra), 0);
    // The menu argument is the control's id when the window is a child; otherwise the parent
    // argument names an owner.
    if (child) {
      w->parent = parent;
      w->id = reinterpret_cast<UINT_PTR>(menu_or_id);
    } else if (pw) {
      // Ownership goes to the top-level window above the given one, even if a control was passed.
      w->owner = RootOf(pw);
    }
    Window* raw = w.get();
    // The move empties w, so raw is kept for the z-order insertion below.
    s.windows[reinterpret_cast<std::uintptr_t>(h)] = std::move(w);
    cls->windows++;
    // A new child goes below its siblings, so that their order from the top
    // is the order they were made in (the tab order of dialog controls); a
    // new top-level window goes on top.
    InsertZ(child ? pw->children : s.toplevel, raw, child ? HWND_BOTTOM : HWND_TOP);
  }
  CREATESTRUCT cs{};
  cs.lpCreateParams = param;
  cs.hInstance = inst;
  cs.hMenu = menu_or_id;
  cs.hwndParent = parent;
  // These are the values after defaults were filled in, so handlers do not meet CW_USEDEFAULT.
  cs.x = x;
  cs.y = y;
  cs.cx = cx;
  cs.cy = cy;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = title;
  cs.lpszClass = class_name;
  cs.dwExStyle = ex_style;
  LPARAM lp = reinterpret_cast<LPARAM>(&cs);
  if (AnyHooks()) {
    // WH_CBT sees the window before its first message (a framework
    // subclasses it there); a non-zero answer refuses the window.
    CBT_CREATEWND cbt{&cs, child ? HWND_BOTTOM : HWND_TOP};
    LRESULT refuse = 0;
    if (CallHooks(WH_CBT, HCBT_CREATEWND, reinterpret_cast<WPARAM>(h), reinterpret_cast<LPARAM>(&cbt), &refuse) && refuse) {
      std::lock_guard lk(s.mu);
      if (Window* w = FindLocal(h)) RemoveLocked(w);
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
  }
  // A zero answer removes the window without WM_DESTROY or WM_NCDESTROY, unlike a refused
  // WM_CREATE below, which goes through DestroyWindow and its messages.
  if (!Send(h, WM_NCCREATE, 0, lp)) {
    std::lock_guard lk(s.mu);
    if (Window* w = FindLocal(h)) RemoveLocked(w);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  RecalcClient(h);
  if (Send(h, WM_CREATE, 0, lp) == -1) {
    DestroyWindow(h);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  RECT rc{};
  POINT pos{};
  {
    std::lock_guard lk(s.mu);
    Window* w = FindLocal(h);
    if (!w) return nullptr;  // destroyed by its own handler
    w->created = true;
    rc = w->client;
    pos = {w->rect.left + w->client.left, w->rect.top + w->client.top};
  }
  // Carries the client size, not the window size, as settled by WM_NCCALCSIZE.
  Send(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right - rc.left, rc.bottom - rc.top));
  // The casts keep the low 16 bits, so a negative position survives: -5 travels as 0xFFFB and
  // reads as -5 again when taken as a signed 16-bit value.
  Send(h, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(pos.x), static_cast<WORD>(pos.y)));
  if (child && !(ex_style & WS_EX_NOPARENTNOTIFY))
    Send(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<WORD>(reinterpret_cast<UINT_PTR>(menu_or_id))),
         reinterpret_cast<LPARAM>(h));
  if (!child) {
    remote::EnsureListener();
    TopLevelChanged(h);
  }
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  // Handlers run by the messages above may have destroyed the window, and a dead handle must not
  // be returned.
  if (!IsWindow(h)) return nullptr;
  return h;
}

HWND CreateWindow(LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int cx, int cy,
                  HWND parent, HMENU menu_or_id, HINSTANCE inst, LPVOID param) {
  return CreateWindowEx(0, class_name, title, style, x, y, cx, cy, parent, menu_or_id, inst, param);
}

// Destroys a window with its descendants and the windows it owns. The steps are: mark the tree,
// tell the parent, destroy owned windows, give up input, send the two destroy messages, and
// finally drop the table entries.
BOOL DestroyWindow(HWND hwnd) {
  State& s = S();
  std::vector<HWND> owned;
  bool was_visible = false;
  bool top = false;
  HWND parent = nullptr;
  RECT area{};
  bool notify_parent = false;
  UINT_PTR id = 0;
  {
    std::lock_guard lk(s.mu);
    Window* w = FindLocal(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // A window can be destroyed just by the thread that created it.
    if (w->tid != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // Handlers may ask again while destruction is under way; the mark makes that a successful
    // no-op instead of endless recursion.
    if (w->destroying) return TRUE;
    std::vector<HWND> all{hwnd};
    DescendantsLocked(w, &all);
    // Descendants are marked too, so a handler destroying one of them on its own returns at once.
    for (HWND h : all)
      if (Window* x = Find(h)) x->destroying = true;
    for (auto& [k, o] : s.windows)
      if (o->owner == hwnd && !o->destroying && o->tid == w->tid) owned.push_back(o->h);
    was_visible = (w->style & WS_VISIBLE) != 0;
    top = !w->parent;
    parent = w->parent;
    // The values needed after the lock is released are copied here, since the window may be gone
    // by then.
    area = w->rect;
    w->style &= ~WS_VISIBLE;
    // A child destroyed on its own (not with its parent) tells its parent.
    Window* p = parent ? FindLocal(parent) : nullptr;
    notify_parent = p && !p->destroying && !(w->ex_style & WS_EX_NOPARENTNOTIFY);
    id = w->id;
  }
  if (notify_parent)
    Send(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<WORD>(id)), reinterpret_cast<LPARAM>(hwnd));
  for (HWND o : owned) DestroyWindow(o);
  // Focus, capture and activation inside the window are given up (their
  // owners are told) before the window hears WM_DESTROY.
  ForgetInputWindow(hwnd);
  if (was_visible) {
    if (top) {
      TopLevelChanged(hwnd);
    } else {
      std::lock_guard lk(s.mu);
      if (Window* p = FindLocal(parent)) InvalidateInternal(p, &area, true);  // area: parent's client coordinates
    }
  }
  CaretWindowGone(hwnd);
  // The whole tree hears WM_DESTROY before WM_NCDESTROY starts, and the entries remain until both
  // are through, so handlers can still use their handles.
  SendDestroy(hwnd);
  SendNcDestroy(hwnd);
  {
    std::lock_guard lk(s.mu);
    // Looked up once more, because handlers have run since the last look.
    if (Window* w = FindLocal(hwnd)) RemoveLocked(w);
  }
  // The second report comes after removal; the earlier one was made while the hidden window was
  // still in the table.
  if (top) TopLevelChanged(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  if (hwnd && hwnd == GetDesktopWindow()) return TRUE;
  Window copy;
  {
    std::lock_guard lk(S().mu);
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    if (!w->remote) return TRUE;
    // A copy is taken so that the other process can be asked without holding the lock.
    copy = RemoteRef(*w);
  }
  return remote::Alive(copy) ? TRUE : FALSE;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(hwnd);
  // Climbs from the window towards the root, so grandchildren count and a window is not its own
  // child. Owners play no part.
  while (w && w->parent) {
    if (w->parent == parent) return TRUE;
    w = FindLocal(w->parent);
  }
  return FALSE;
}

HWND GetParent(HWND hwnd) {
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // For a top-level window this is its owner, which may be null without any error.
  return w->parent ? w->parent : w->owner;
}

static HWND SetParentLocked(HWND hwnd, HWND new_parent);

HWND SetParent(HWND hwnd, HWND new_parent) {
  HWND old = SetParentLocked(hwnd, new_parent);
  // Null is a proper answer for a window that was top-level before, so failure is told apart by
  // the handle value -1 and turned into null just for the caller.
  if (old != reinterpret_cast<HWND>(-1)) TopLevelChanged(hwnd);  // the display follows a change of kind
  return old == reinterpret_cast<HWND>(-1) ? nullptr : old;
}

static HWND SetParentLocked(HWND hwnd, HWND new_parent) {
  State& s = S();
  std::lock_guard lk(s.mu);
  Window* w = FindLocal(hwnd);
  Window* np = new_parent ? FindLocal(new_parent) : nullptr;
  if (!w || (new_parent && !np)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return reinterpret_cast<HWND>(-1);
  }
  // Refuses a new parent that is the window itself or lies beneath it. Such a loop would keep
  // walks up the parent chain, as in WindowOrigin, from ending.
  for (Window* a = np; a; a = a->parent ? FindLocal(a->parent) : nullptr)
    if (a == w) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return reinterpret_cast<HWND>(-1);
    }
  HWND old = w->parent;
  // Taken out of the old list before w->parent changes, because that field decides which list is
  // searched. The window's rect keeps its numbers and now counts from the new parent.
  Unlink(w);
  if (np) {
    w->parent = new_parent;
    w->style |= WS_CHILD;
    w->owner = nullptr;
    InsertZ(np->children, w, HWND_TOP);
    DropSurfaceLocked(w);  // children draw into their top-level window
  } else {
    w->parent = nullptr;
    w->style &= ~WS_CHILD;
    InsertZ(s.toplevel, w, HWND_TOP);
  }
  return old;
}

HWND GetWindow(HWND hwnd, UINT relation) {
  State& s = S();
  std::lock_guard lk(s.mu);
  Window* w = FindLocal(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (relation == GW_OWNER) return w->owner;
  // Sibling lists run from top to bottom, so the first child is the uppermost, next means further
  // down and previous further up.
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  std::vector<HWND>* sib = Siblings(w);
  if (!sib || sib->empty()) return nullptr;
  auto it = std::find(sib->begin(), sib->end(), hwnd);
  switch (relation) {
    case GW_HWNDFIRST: return sib->front();
    case GW_HWNDLAST: return sib->back();
    case GW_HWNDNEXT: return it == sib->end() || it + 1 == sib->end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == sib->begin() || it == sib->end() ? nullptr : *(it - 1);
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(hwnd);
  if (!w) return nullptr;
  // Gives the real parent, without the fall-back to the owner that GetParent has.
  if (flags == GA_PARENT) return w->parent;
  HWND root = RootOf(w);
  if (flags == GA_ROOT) return root;
  Window* r = FindLocal(root);
  // Other flags lead past the root: from a dialog to its owner, and on through that one's owner,
  // until a window has none.
  while (r && r->owner) {
    Window* o = FindLocal(r->owner);
    if (!o) break;
    r = o;
  }
  return r ? r->h : nullptr;
}

HWND GetTopWindow(HWND parent) {
  std::lock_guard lk(S().mu);
  if (!parent) return S().toplevel.empty() ? nullptr : S().toplevel.front();
  Window* w = FindLocal(parent);
  return w && !w->children.empty() ? w->children.front() : nullptr;
}

HWND GetDlgItem(HWND parent, int id) {
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(parent);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Looks at direct children from the top down. With equal ids the upper one wins, which is the
  // older one as long as creation order was not changed.
  for (HWND c : w->children)
    if (Window* cw = Find(c); cw && static_cast<int>(cw->id) == id) return c;
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(hwnd);
  return w && w->parent ? static_cast<int>(w->id) : 0;
}

// Named fields have negative indices; an index from 0 up is a byte offset into the window's extra
// memory.
LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID: return static_cast<LONG_PTR>(w->id);
    // Going through LONG extends the sign, so a style with the top bit set comes back negative, as
    // a 32-bit value would.
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->ex_style));
    case GWLP_USERDATA: return w->user_data;
  }
  if (ExtraRange(w, index, sizeof(LONG_PTR))) {
    LONG_PTR v;
    // Copied bytewise since the offset need not be aligned for a LONG_PTR.
    std::memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

// Returns the previous value. Style changes leave the switch so that their message can be sent
// without the lock; the other fields return directly.
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  DWORD old_style = 0, new_style = 0;
  int style_kind = 0;
  LONG_PTR old = 0;
  {
    std::lock_guard lk(S().mu);
    Window* w = FindLocal(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    switch (index) {
      case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        // A window must keep a procedure to receive messages, so null is refused and the old one
        // stays.
        if (!value) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return 0;
        }
        w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
      case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
      case GWLP_HWNDPARENT:
        old = reinterpret_cast<LONG_PTR>(w->owner);
        if (!w->parent) w->owner = reinterpret_cast<HWND>(value);
        return old;
      case GWLP_ID:
        old = static_cast<LONG_PTR>(w->id);
        w->id = static_cast<UINT_PTR>(value);
        return old;
      case GWLP_USERDATA:
        old = w->user_data;
        w->user_data = value;
        return old;
      case GWL_STYLE:
        old_style = w->style;
        // Visibility and the child bit change only through their own calls.
        new_style = (static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_CHILD)) | (w->style & (WS_VISIBLE | WS_CHILD));
        w->style = new_style;
        style_kind = GWL_STYLE;
        old = static_cast<LONG>(old_style);
        break;
      case GWL_EXSTYLE:
        old_style = w->ex_style;
        new_style = static_cast<DWORD>(value);
        w->ex_style = new_style;
        style_kind = GWL_EXSTYLE;
        old = static_cast<LONG>(old_style);
        break;
      default:
        if (ExtraRange(w, index, sizeof(LONG_PTR))) {
          std::memcpy(&old, w->extra.data() + index, sizeof old);
          std::memcpy(w->extra.data() + index, &value, sizeof value);
          return old;
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
  }
  // The style indices are not zero, so zero means that no style was touched.
  if (style_kind) {
    // Old before new is the order of STYLESTRUCT, which receivers of WM_STYLECHANGED expect.
    struct {
      DWORD old_style, new_style;
    } ss{old_style, new_style};
    Send(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(style_kind), reinterpret_cast<LPARAM>(&ss));
  }
  return old;
}

LONG GetWindowLong(HWND hwnd, int index) {
  if (index >= 0) {
    std::lock_guard lk(S().mu);
    Window* w = FindLocal(hwnd);
    // Checks for the 4 bytes of a LONG, so a class with 4 extra bytes can use index 0 here, while
    // an 8-byte LONG_PTR would not fit.
    if (!w || !ExtraRange(w, index, sizeof(LONG))) {
      SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    LONG v;
    std::memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
  }
  return static_cast<LONG>(GetWindowLongPtr(hwnd, index));
}

LONG SetWindowLong(HWND hwnd, int index, LONG value) {
  if (index >= 0) {
    std::lock_guard lk(S().mu);
    Window* w = FindLocal(hwnd);
    if (!w || !ExtraRange(w, index, sizeof(LONG))) {
      SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    LONG old;
    std::memcpy(&old, w->extra.data() + index, sizeof old);
    std::memcpy(w->extra.data() + index, &value, sizeof value);
    return old;
  }
  // Negative indices share the code for the named fields, with the old value cut to 32 bits;
  // fields that hold pointers call for SetWindowLongPtr.
  return static_cast<LONG>(SetWindowLongPtr(hwnd, index, value));
}

BOOL SetWindowText(HWND hwnd, LPCSTR text) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The text travels as a message, so a control can handle it in its own way. Null is sent as an
  // empty string.
  return Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, LPSTR buf, int max) {
  if (!buf || max <= 0) return 0;
  // Ends the buffer first, so it reads as empty if the window does not answer.
  buf[0] = 0;
  return static_cast<int>(Send(hwnd, WM_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(buf)));
}

int GetWindowTextLength(HWND hwnd) { return static_cast<int>(Send(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

std::string GetWindowTextString(HWND hwnd) {
  int n = GetWindowTextLength(hwnd);
  if (n <= 0) return {};
  // One character more than the length, for the ending zero. The final resize uses the count
  // actually received, as the text may have become shorter between the two messages.
  std::string s(static_cast<std::size_t>(n) + 1, '\0');
  int got = GetWindowText(hwnd, s.data(), n + 1);
  s.resize(static_cast<std::size_t>(std::max(got, 0)));
  return s;
}

BOOL GetWindowRect(HWND hwnd, RECT* rc) {
  if (hwnd == GetDesktopWindow() && rc) {
    SIZE sz = DisplayScreenSize();
    *rc = RECT{0, 0, sz.cx, sz.cy};
    return TRUE;
  }
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(hwnd);
  if (!w || !rc) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Stored rects are relative to the parent, so the corner is worked out in screen coordinates and
  // the size added to it.
  POINT o = WindowOrigin(w);
  *rc = {o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rc) {
  if (hwnd == GetDesktopWindow()) return GetWindowRect(hwnd, rc);
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(hwnd);
  if (!w || !rc) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rc = {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
  if (hwnd == GetDesktopWindow()) return pt ? TRUE : FALSE;
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(hwnd);
  if (!w || !pt) return FALSE;
  POINT o = ClientOrigin(w);
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
  if (hwnd == GetDesktopWindow()) return pt ? TRUE : FALSE;
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(hwnd);
  if (!w || !pt) return FALSE;
  POINT o = ClientOrigin(w);
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

// Null stands for the screen. The shift is the difference of the two origins: from 100,50 to 30,20
// moves the points by 70 and 30. The result packs both shifts, so 0 can mean failure or no shift.
int MapWindowPoints(HWND from, HWND to, POINT* pts, UINT count) {
  // The desktop window's client coordinates are the screen's.
  if (from == GetDesktopWindow()) from = nullptr;
  if (to == GetDesktopWindow()) to = nullptr;
  std::lock_guard lk(S().mu);
  POINT a{}, b{};
  if (from) {
    Window* w = FindLocal(from);
    if (!w) return 0;
    a = ClientOrigin(w);
  }
  if (to) {
    Window* w = FindLocal(to);
    if (!w) return 0;
    b = ClientOrigin(w);
  }
  LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; i < count; ++i) {
    pts[i].x += dx;
    pts[i].y += dy;
  }
  return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint) {
  // SWP_NOZORDER makes the null insert position irrelevant.
  return SetWindowPos(hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Works in phases: fill in the request, let the window alter it, apply it under the lock, settle
// the client area, show or hide, invalidate, and report. No lock is held while messages are sent.
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  State& s = S();
  WINDOWPOS wp{};
  RECT old_rect{};
  bool top = false;
  {
    std::lock_guard lk(s.mu);
    Window* w = FindLocal(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    old_rect = w->rect;
    top = !w->parent;
    wp.hwnd = hwnd;
    wp.hwndInsertAfter = insert_after;
    // Values the caller excluded are filled in from the current rect, so the handler sees complete
    // numbers.
    wp.x = (flags & SWP_NOMOVE) ? w->rect.left : x;
    wp.y = (flags & SWP_NOMOVE) ? w->rect.top : y;
    wp.cx = (flags & SWP_NOSIZE) ? w->rect.right - w->rect.left : std::max(cx, 0);
    wp.cy = (flags & SWP_NOSIZE) ? w->rect.bottom - w->rect.top : std::max(cy, 0);
    wp.flags = flags;
  }
  // The handler may edit wp, and the position, size and z-order applied below are read back from
  // it.
  if (!(flags & SWP_NOSENDCHANGING)) Send(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  bool sized = false, moved = false;
  {
    std::lock_guard lk(s.mu);
    Window* w = FindLocal(hwnd);
    if (!w) return FALSE;
    RECT nr{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    // Compared with the rect from before the message, so the answer reflects the real change and
    // not what the flags asked for.
    sized = (nr.right - nr.left) != (old_rect.right - old_rect.left) ||
            (nr.bottom - nr.top) != (old_rect.bottom - old_rect.top);
    moved = nr.left != old_rect.left || nr.top != old_rect.top;
    w->rect = nr;
    if (!(wp.flags & SWP_NOZORDER)) {
      HWND after = wp.hwndInsertAfter;
      // The topmost bit is settled before InsertZ runs, because InsertZ reads it to choose the
      // group.
      if (!w->parent && after == HWND_TOPMOST) w->ex_style |= WS_EX_TOPMOST;
      if (!w->parent && after == HWND_NOTOPMOST) w->ex_style &= ~WS_EX_TOPMOST;
      if (auto* sib = Siblings(w)) InsertZ(*sib, w, after);
    }
  }
  // A changed frame may change the client's size with the window's
  // unchanged: the window hears WM_SIZE for it as for a resize.
  bool client_sized = false;
  if (sized || (flags & SWP_FRAMECHANGED)) {
    SIZE before = ClientSizeOf(hwnd);
    RecalcClient(hwnd);
    SIZE after = ClientSizeOf(hwnd);
    client_sized = before.cx != after.cx || before.cy != after.cy;
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  if (!(flags & SWP_NOREDRAW) && (sized || moved || (flags & (SWP_FRAMECHANGED)) || !(flags & SWP_NOZORDER))) {
    std::lock_guard lk(s.mu);
    if (Window* w = FindLocal(hwnd); w && (w->style & WS_VISIBLE)) {
      InvalidateInternal(w, nullptr, true);
      if (sized || (flags & SWP_FRAMECHANGED)) FrameDirty(w);
      // The parent repaints the place the window has left; the new place is covered by
      // invalidating the window itself.
      if (w->parent && (sized || moved))
        if (Window* p = FindLocal(w->parent)) InvalidateInternal(p, &old_rect, true);
    }
  }
  if (top) TopLevelChanged(hwnd);
  // The flags report what happened. SWP_NOSIZE is cleared and put back when neither the window nor
  // its client area changed size; SWP_NOMOVE is added when the position stayed the same.
  wp.flags = (flags & ~static_cast<UINT>(SWP_NOSIZE)) | (sized || client_sized ? 0 : SWP_NOSIZE) | (moved ? 0 : SWP_NOMOVE);
  Send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  return TRUE;
}

// Starting values for WM_GETMINMAXINFO: maximised, a window fills the screen from 0,0 unless its
// handler writes something else.
MINMAXINFO win::DefaultMinMax() {
  SIZE screen = DisplayScreenSize();
  MINMAXINFO m{};
  m.ptMaxSize = POINT{screen.cx, screen.cy};
  m.ptMaxPosition = POINT{0, 0};
  m.ptMinTrackSize = POINT{1, 1};
  m.ptMaxTrackSize = POINT{32767, 32767};
  return m;
}

// Returns whether the window was visible before. State bits change under the lock, while moves,
// messages and activation wait until it is released.
BOOL ShowWindow(HWND hwnd, int cmd) {
  State& s = S();
  bool was = false, top = false, activate = false, maximize_now = false, restore_now = false;
  RECT restore{};
  std::optional<Window> remote_window;
  {
    std::lock_guard lk(s.mu);
    Window* w = Find(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->remote) {
      remote_window = RemoteRef(*w);
    } else {
      was = (w->style & WS_VISIBLE) != 0;
      top = !w->parent;
    }
  }
  // Another process's window is called without the window table's lock: the
  // call may wait for that process, and this one's windows must not wait too.
  if (remote_window) return remote::Show(*remote_window, cmd) ? TRUE : FALSE;
  bool show = cmd != SW_HIDE;
  // Sent before the style changes, and just when visibility really differs.
  if (show != was) Send(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  {
    std::lock_guard lk(s.mu);
    Window* w = FindLocal(hwnd);
    if (!w) return was;
    if (show) {
      w->style |= WS_VISIBLE;
      if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE) {
        w->style |= WS_MINIMIZE;
      } else if (cmd == SW_MAXIMIZE) {
        if (!(w->style & WS_MAXIMIZE) && !w->parent) {
          // The place to return to is saved once, before the window takes its maximised size.
          // Showing it maximised again does not enter this branch, so the saved rect survives.
          if (!w->has_restore) w->restore = w->rect;
          w->has_restore = true;
          maximize_now = true;
        }
        w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
      } else if (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL) {
        // Restoring a minimised window that was maximised brings it back
        // maximised; otherwise it goes back to where it was.
        bool was_min = (w->style & WS_MINIMIZE) != 0;
        if (was_min && (w->style & WS_MAXIMIZE)) {
          w->style &= ~WS_MINIMIZE;
        } else {
          if ((w->style & WS_MAXIMIZE) && w->has_restore) {
            restore = w->restore;
            restore_now = true;
          }
          w->has_restore = false;
          w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        }
      }
      // A window that appears must be painted in full, client area and frame alike.
      if (!was) {
        InvalidateInternal(w, nullptr, true);
        FrameDirty(w);
      }
      // Activation is for top-level windows and is left out for the commands that show without
      // activating, for minimising, and for WS_EX_NOACTIVATE.
      activate = top && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE &&
                 cmd != SW_MINIMIZE && !(w->ex_style & WS_EX_NOACTIVATE);
    } else {
      w->style &= ~WS_VISIBLE;
      if (was && w->parent)
        if (Window* p = FindLocal(w->parent)) InvalidateInternal(p, &w->rect, true);
    }
  }
  // Runs after the window is marked hidden, so it does not keep focus or capture while out of
  // sight.
  if (!show && was) ForgetInputWindow(hwnd);
  if (maximize_now) {
    MINMAXINFO mmi = DefaultMinMax();
    Send(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    // SWP_FRAMECHANGED has the client area worked out again even if the size happens to be the
    // same.
    SetWindowPos(hwnd, nullptr, mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxSize.x, mmi.ptMaxSize.y,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  if (restore_now)
    SetWindowPos(hwnd, nullptr, restore.left, restore.top, restore.right - restore.left, restore.bottom - restore.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  if (top) TopLevelChanged(hwnd);
  if (activate) SetActiveWindow(hwnd);
  return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  if (hwnd && hwnd == GetDesktopWindow()) return TRUE;
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(hwnd);
  if (!w) return FALSE;
  // A window counts as visible when its ancestors are visible too, not merely by its own style
  // bit.
  while (w) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    w = w->parent ? FindLocal(w->parent) : nullptr;
  }
  return TRUE;
}

// An unknown window reads as style 0 and so gives FALSE.
BOOL IsIconic(HWND hwnd) { return (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_MINIMIZE) ? TRUE : FALSE; }
BOOL IsZoomed(HWND hwnd) { return (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_MAXIMIZE) ? TRUE : FALSE; }

// The result tells whether the window was disabled before, not whether the call succeeded.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool was_disabled;
  {
    std::lock_guard lk(S().mu);
    Window* w = FindLocal(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    was_disabled = (w->style & WS_DISABLED) != 0;
    // Nothing changes, so no WM_ENABLE is sent.
    if (was_disabled == !enable) return was_disabled;
    if (enable)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
  }
  if (!enable) {
    HWND f = GetFocus();
    // A disabled window must not keep keyboard input or the mouse, whether it holds them itself or
    // through a child.
    if (f && (f == hwnd || IsChild(hwnd, f))) SetFocus(nullptr);
    HWND c = GetCapture();
    if (c && (c == hwnd || IsChild(hwnd, c))) ReleaseCapture();
  }
  Send(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return was_disabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(hwnd);
  // Looks at the window's own bit; a disabled parent does not count.
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Properties are kept per window under lower-case names, and setting one again replaces its value.
// Atom names are refused.
BOOL SetProp(HWND hwnd, LPCSTR name, HANDLE value) {
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(hwnd);
  if (!w || !name || IS_INTRESOURCE(name)) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  w->props[Lower(name)] = value;
  return TRUE;
}

HANDLE GetProp(HWND hwnd, LPCSTR name) {
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(hwnd);
  if (!w || !name || IS_INTRESOURCE(name)) return nullptr;
  auto it = w->props.find(Lower(name));
  return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemoveProp(HWND hwnd, LPCSTR name) {
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(hwnd);
  if (!w || !name || IS_INTRESOURCE(name)) return nullptr;
  auto it = w->props.find(Lower(name));
  if (it == w->props.end()) return nullptr;
  // The stored handle goes back to the caller, since removing the entry does nothing to the object
  // behind it.
  HANDLE v = it->second;
  w->props.erase(it);
  return v;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* pid) {
  std::lock_guard lk(S().mu);
  Window* w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // A window of another process reports the process id kept in its entry, and 0 as its thread.
  if (pid) *pid = w->remote ? static_cast<DWORD>(w->pid) : static_cast<DWORD>(getpid());
  return w->remote ? 0 : w->tid;
}

namespace {
// Works on a snapshot with no lock held, so the callback may create or destroy windows. Those gone
// in the meantime are skipped, and a zero answer stops the run with FALSE.
BOOL EnumList(std::vector<HWND> list, WNDENUMPROC proc, LPARAM lp) {
  for (HWND h : list) {
    if (!IsWindow(h)) continue;
    if (!proc(h, lp)) return FALSE;
  }
  return TRUE;
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lp) {
  std::vector<HWND> list;
  {
    std::lock_guard lk(S().mu);
    Window* w = FindLocal(parent);
    if (!w || !proc) return FALSE;
    // The snapshot holds descendants at every depth, parents before their children.
    DescendantsLocked(w, &list);
  }
  return EnumList(std::move(list), proc, lp);
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lp) {
  if (!proc) return FALSE;
  std::vector<HWND> list;
  {
    std::lock_guard lk(S().mu);
    list = S().toplevel;
  }
  return EnumList(std::move(list), proc, lp);
}

BOOL EnumThreadWindows(DWORD tid, WNDENUMPROC proc, LPARAM lp) {
  if (!proc) return FALSE;
  std::vector<HWND> list;
  {
    std::lock_guard lk(S().mu);
    for (HWND h : S().toplevel)
      if (Window* w = Find(h); w && w->tid == tid) list.push_back(h);
  }
  return EnumList(std::move(list), proc, lp);
}

// Searches one level, from the top of the z-order down: direct children of the parent, or
// top-level windows without one. Windows being destroyed are passed over.
HWND FindWindowEx(HWND parent, HWND child_after, LPCSTR class_name, LPCSTR title) {
  std::lock_guard lk(S().mu);
  std::vector<HWND>* list = &S().toplevel;
  if (parent) {
    Window* p = FindLocal(parent);
    if (!p) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    list = &p->children;
  }
  auto it = list->begin();
  if (child_after) {
    // The search resumes below this sibling, so passing the last result back in finds the next
    // match. A handle that is not in the list ends it.
    it = std::find(list->begin(), list->end(), child_after);
    if (it == list->end()) return nullptr;
    ++it;
  }
  for (; it != list->end(); ++it) {
    Window* w = Find(*it);
    if (w && !w->destroying && TitleMatches(w, class_name, title)) return w->h;
  }
  return nullptr;
}

HWND FindWindow(LPCSTR class_name, LPCSTR title) {
  // This process's windows are tried first; other processes are asked when none matches.
  if (HWND h = FindWindowEx(nullptr, nullptr, class_name, title)) return h;
  if (class_name && IS_INTRESOURCE(class_name)) return nullptr;  // atoms are per process
  return remote::Find(class_name, title);
}

HWND WindowFromPoint(POINT screen_pt) {
  std::lock_guard lk(S().mu);
  return WindowFromPointLocked(screen_pt);
}

HWND ChildWindowFromPoint(HWND parent, POINT pt) {
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(parent);
  if (!w) return nullptr;
  POINT o = ClientOrigin(w);
  // InRegion expects screen coordinates, so the point is converted from the parent's client area
  // first.
  POINT sp{pt.x + o.x, pt.y + o.y};
  if (!InRegion(w, sp)) return nullptr;
  for (HWND c : w->children) {
    Window* cw = Find(c);
    // Looks at direct children alone and, unlike WindowFromPoint, also returns hidden or disabled
    // ones. A point on no child gives the parent, a point outside the parent gives null.
    if (cw && InRegion(cw, sp)) return c;
  }
  return parent;
}

}  // namespace plat
