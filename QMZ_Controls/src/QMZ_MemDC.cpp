/*
 * Gives painting code an off-screen surface and copies the finished picture to the target in the
 * destructor, which avoids flicker. If no bitmap can be made, drawing goes straight to the target.
 * The target DC must outlive this object.
 */
#include "QMZ_Controls/QMZ_MemDC.h"

namespace QMZ::Controls {

QMZ_MemDC::QMZ_MemDC(CDC* target, const RECT* rect) { Init(target ? target->m_hDC : nullptr, rect); }

QMZ_MemDC::QMZ_MemDC(HDC target, const RECT* rect) { Init(target, rect); }

void QMZ_MemDC::Init(HDC target, const RECT* rect) {
  m_hTarget = target;
  if (rect)
    m_rect = *rect;
  else if (target)
    ::GetClipBox(target, &m_rect);
  if (!target) return;
  int w = m_rect.Width(), h = m_rect.Height();
  HDC mem = ::CreateCompatibleDC(target);
  if (mem && w > 0 && h > 0 && m_bitmap.CreateCompatibleBitmap(target, w, h)) {
    Attach(mem);
    owned_ = true;
    m_hOldBitmap = SelectObject(m_bitmap.m_hObject);
    // Lets callers draw in the target's coordinates: for a rectangle starting at 10, 20 that point
    // lands on bitmap pixel 0, 0.
    SetWindowOrg(m_rect.left, m_rect.top);
    m_bMemDC = true;
    return;
  }
  if (mem) ::DeleteDC(mem);
  // Nothing off-screen: draw on the target itself.
  Attach(target);
}

QMZ_MemDC::~QMZ_MemDC() {
  if (!m_bMemDC) {
    // The attached DC is the target's own, so it is released without being deleted.
    Detach();
    return;
  }
  ::BitBlt(m_hTarget, m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), m_hDC, m_rect.left, m_rect.top,
           SRCCOPY);
  SelectObject(m_hOldBitmap);
}

}  // namespace QMZ::Controls
