// CDC and its scoped forms.
#include <map>
#include <memory>
#include "plat/fw/dc.h"
#include "plat/fw/wnd.h"
#include "plat/window.h"

namespace {
// Wraps device context handles in CDC objects. FromHandle lends out wrappers kept in this
// per-thread map until DeleteTempMap empties it, so such a pointer must not be stored. The owned_
// flag decides whether the destructor deletes the context: CreateCompatibleDC sets it, Attach and
// Detach clear it. The paint, client and window forms get their context in the constructor and
// give it back in the destructor, so the object's scope bounds the drawing.
std::map<HDC, std::unique_ptr<CDC>>& Temps() {
  thread_local std::map<HDC, std::unique_ptr<CDC>> temps;
  return temps;
}
}  // namespace

CDC::~CDC() {
  if (owned_ && m_hDC) ::DeleteDC(m_hDC);
}

CDC* CDC::FromHandle(HDC dc) {
  if (!dc) return nullptr;
  auto& slot = Temps()[dc];
  if (!slot) {
    slot = std::make_unique<CDC>();
    slot->m_hDC = dc;
  }
  // Set again for a wrapper already in the map, because a caller may have changed its handle, for
  // example with Detach.
  slot->m_hDC = dc;
  return slot.get();
}

void CDC::DeleteTempMap() { Temps().clear(); }

BOOL CDC::Attach(HDC dc) {
  // A handle already held is not replaced, as it would be lost without being released.
  if (m_hDC || !dc) return FALSE;
  m_hDC = dc;
  owned_ = false;
  return TRUE;
}

// From here on the caller has to release the handle.
HDC CDC::Detach() {
  HDC h = m_hDC;
  m_hDC = nullptr;
  owned_ = false;
  return h;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
  if (m_hDC) return FALSE;
  m_hDC = ::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
  owned_ = m_hDC != nullptr;
  return m_hDC ? TRUE : FALSE;
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  BOOL ok = ::DeleteDC(m_hDC);
  m_hDC = nullptr;
  owned_ = false;
  return ok;
}

// Returns the old origin, so the caller can put it back.
CPoint CDC::SetViewportOrg(int x, int y) {
  POINT old{};
  ::SetViewportOrgEx(m_hDC, x, y, &old);
  return CPoint(old);
}

CPoint CDC::GetViewportOrg() const {
  POINT p{};
  ::GetViewportOrgEx(m_hDC, &p);
  return CPoint(p);
}

CPoint CDC::OffsetViewportOrg(int dx, int dy) {
  POINT old{};
  ::OffsetViewportOrgEx(m_hDC, dx, dy, &old);
  return CPoint(old);
}

CPoint CDC::SetWindowOrg(int x, int y) {
  POINT old{};
  ::SetWindowOrgEx(m_hDC, x, y, &old);
  return CPoint(old);
}

CPoint CDC::SetBrushOrg(int x, int y) {
  POINT old{};
  ::SetBrushOrgEx(m_hDC, x, y, &old);
  return CPoint(old);
}

CSize CDC::GetTextExtent(LPCSTR text, int len) const {
  SIZE s{};
  ::GetTextExtentPoint32(m_hDC, text, len, &s);
  return CSize(s);
}

void CDC::FillSolidRect(LPCRECT rc, COLORREF c) {
  HBRUSH b = ::CreateSolidBrush(c);
  ::FillRect(m_hDC, rc, b);
  ::DeleteObject(b);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF c) {
  RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, c);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF tl, COLORREF br) {
  ::plat::Draw3dRect(m_hDC, RECT{x, y, x + cx, y + cy}, tl, br);
}

CPoint CDC::MoveTo(int x, int y) {
  POINT old{};
  ::MoveToEx(m_hDC, x, y, &old);
  return CPoint(old);
}

CPaintDC::CPaintDC(CWnd* wnd) : hwnd_(wnd ? wnd->m_hWnd : nullptr) { m_hDC = ::BeginPaint(hwnd_, &m_ps); }
CPaintDC::~CPaintDC() {
  ::EndPaint(hwnd_, &m_ps);
  // Already given back by EndPaint; cleared so that the base destructor, which runs next, finds
  // nothing to delete.
  m_hDC = nullptr;
}

CClientDC::CClientDC(CWnd* wnd) : hwnd_(wnd ? wnd->m_hWnd : nullptr) { m_hDC = ::GetDC(hwnd_); }
CClientDC::~CClientDC() {
  ::ReleaseDC(hwnd_, m_hDC);
  m_hDC = nullptr;
}

CWindowDC::CWindowDC(CWnd* wnd) : hwnd_(wnd ? wnd->m_hWnd : nullptr) { m_hDC = ::GetWindowDC(hwnd_); }
CWindowDC::~CWindowDC() {
  ::ReleaseDC(hwnd_, m_hDC);
  m_hDC = nullptr;
}
