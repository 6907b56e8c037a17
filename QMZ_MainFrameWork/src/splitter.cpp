/*
 * Provides the draggable bars between panes, in two independent designs. QMZ_SplitterCtrl draws an
 * inverted line on the screen while the mouse is captured, keeps it within a range, and on release
 * moves itself and sends its owner a WM_NOTIFY with the distance; the skinned bars supply bitmap
 * versions of its DrawBar. QMZ_FrameSplitBar draws its line in the parent's client area, confines
 * the cursor during the drag and reports just the final x, leaving the move to the parent. Both
 * rely on drawing a line twice to remove it, so each draw needs a matching one.
 */
#include <algorithm>

#include "QMZ_SplitterCtrl.h"
#include "QMZ_Skin/QMZ_SkinLoader.h"

namespace QMZ::Main {

namespace {
// Loaded by the first bar created and shared by later ones. They are system cursors, so no bar
// destroys them.
HCURSOR g_cursor_we = nullptr;
HCURSOR g_cursor_ns = nullptr;
}  // namespace

BEGIN_MESSAGE_MAP(QMZ_SplitterCtrl, CWnd)
  ON_WM_SETCURSOR()
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

QMZ_SplitterCtrl::QMZ_SplitterCtrl() = default;
QMZ_SplitterCtrl::~QMZ_SplitterCtrl() = default;

BOOL QMZ_SplitterCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  // The shape decides the direction: 4 by 300 is a vertical bar that moves sideways, and a square
  // counts as horizontal.
  m_nOrientation = (rect.right - rect.left) < (rect.bottom - rect.top) ? ORIENT_VERT : ORIENT_HORZ;
  if (!CWnd::Create(AfxRegisterWndClass(0), "", style | 0x10B, rect, parent, id)) return FALSE;
  if (!g_cursor_we) g_cursor_we = ::LoadCursor(nullptr, IDC_SIZEWE);
  if (!g_cursor_ns) g_cursor_ns = ::LoadCursor(nullptr, IDC_SIZENS);
  // Puts both limits on the bar's own centre, so it can't be dragged anywhere until a caller sets
  // a wider range.
  SetRange(0, 0, -1);
  return TRUE;
}

// Sets the limits of the bar's centre in the parent's client coordinates. A positive root is a
// base: (50, 100, 200) allows 150 to 300. A root of 0 makes sub and add the limits themselves, so
// (50, 400, 0) allows 50 to 400. A negative root stands for the bar's present centre.
void QMZ_SplitterCtrl::SetRange(int sub, int add, int root) {
  if (root < 0) {
    CRect r;
    GetWindowRect(&r);
    if (CWnd* parent = GetParent()) parent->ScreenToClient(&r);
    root = m_nOrientation == ORIENT_VERT ? (r.left + r.right) / 2 : (r.top + r.bottom) / 2;
  }
  if (root == 0) {
    m_nMin = sub;
    m_nMax = add;
  } else {
    m_nMin = root - sub;
    m_nMax = root + add;
  }
}

// A positive delta widens the window whichever edge moves: side 1 shifts the right edge, side 2
// the left. With side 2 and delta 20, a left edge at 100 goes to 80. Other sides, a zero delta or
// a missing window change nothing.
void QMZ_SplitterCtrl::ResizeWidth(CWnd* wnd, int delta, int side) {
  if (!wnd || !wnd->m_hWnd || delta == 0) return;
  CWnd* parent = wnd->GetParent();
  if (!parent || !::IsWindow(parent->m_hWnd)) return;
  CRect r;
  wnd->GetWindowRect(&r);
  parent->ScreenToClient(&r);
  if (side == 1) r.right += delta;
  else if (side == 2) r.left -= delta;
  else return;
  wnd->MoveWindow(&r, TRUE);
}

// The counterpart for height: side 3 moves the bottom edge and side 4 the top, and a positive
// delta again enlarges the window.
void QMZ_SplitterCtrl::ResizeHeight(CWnd* wnd, int delta, int side) {
  if (!wnd || !wnd->m_hWnd || delta == 0) return;
  CWnd* parent = wnd->GetParent();
  if (!parent || !::IsWindow(parent->m_hWnd)) return;
  CRect r;
  wnd->GetWindowRect(&r);
  parent->ScreenToClient(&r);
  if (side == 3) r.bottom += delta;
  else if (side == 4) r.top -= delta;
  else return;
  wnd->MoveWindow(&r, TRUE);
}

BOOL QMZ_SplitterCtrl::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
  if (hit == HTCLIENT) {
    ::SetCursor(m_nOrientation == ORIENT_VERT ? g_cursor_we : g_cursor_ns);
    return TRUE;
  }
  return CWnd::OnSetCursor(wnd, hit, message);
}

void QMZ_SplitterCtrl::OnPaint() {
  CPaintDC dc(this);
  DrawBar(&dc);
}

void QMZ_SplitterCtrl::DrawBar(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  plat::Draw3dRect(*dc, r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
  r.DeflateRect(1, 1);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 200, 200));
  HBRUSH brush = CreateSolidBrush(RGB(200, 220, 220));
  HGDIOBJ op = dc->SelectObject(pen), ob = dc->SelectObject(brush);
  ::Rectangle(*dc, r.left, r.top, r.right, r.bottom);
  // The old pen and brush go back first, because GDI objects must not be deleted while selected
  // into a device context.
  dc->SelectObject(op);
  dc->SelectObject(ob);
  DeleteObject(pen);
  DeleteObject(brush);
}

void QMZ_SplitterCtrl::DrawDragLine(CDC* dc, int x, int y) {
  CRect r;
  GetWindowRect(&r);
  // With R2_NOTXORPEN a second identical draw restores the pixels, so this one method both shows
  // and erases the line. Erasing works only with the same point, size and pen as before.
  const int old_rop = dc->SetROP2(R2_NOTXORPEN);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 200, 200));
  HGDIOBJ op = dc->SelectObject(pen);
  if (m_nOrientation == ORIENT_VERT) {
    const int size = r.Width();
    for (int k = 0; k < size; ++k) {
      // One stroke for each pixel of the bar's thickness: a size of 4 at x = 100 covers 102, 101,
      // 100 and 99.
      const int at = x + size / 2 - k;
      ::MoveToEx(*dc, at, r.top, nullptr);
      ::LineTo(*dc, at, r.bottom);
    }
  } else {
    const int size = r.Height();
    for (int k = 0; k < size; ++k) {
      const int at = y + size / 2 - k;
      ::MoveToEx(*dc, r.left, at, nullptr);
      ::LineTo(*dc, r.right, at);
    }
  }
  dc->SelectObject(op);
  dc->SetROP2(old_rop);
  DeleteObject(pen);
}

// Toggles the line at m_ptDrag, which is in screen coordinates. Callers must erase with it before
// they change that point.
void QMZ_SplitterCtrl::DrawLineOnScreen() {
  CWindowDC dc(nullptr);
  DrawDragLine(&dc, m_ptDrag.x, m_ptDrag.y);
}

void QMZ_SplitterCtrl::OnLButtonDown(UINT flags, CPoint p) {
  CWnd::OnLButtonDown(flags, p);
  if (!m_bEnabled) return;
  m_bDragging = 1;
  SetCapture();
  CRect r;
  GetWindowRect(&r);
  // The drag starts from the bar's centre, not from the click, so the first line lies over the bar
  // itself. m_nStart keeps that centre for the distance reported at the end.
  m_ptDrag = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  m_nStart = m_nOrientation == ORIENT_VERT ? m_ptDrag.x : m_ptDrag.y;
  m_ptLast = p;
  CWindowDC dc(GetDesktopWindow());
  DrawDragLine(&dc, m_ptDrag.x, m_ptDrag.y);
}

void QMZ_SplitterCtrl::OnMouseMove(UINT flags, CPoint p) {
  // Windows can send a mouse move with an unchanged position; skipping it avoids a needless erase
  // and redraw.
  if (m_bDragging && (p.x != m_ptLast.x || p.y != m_ptLast.y)) {
    DrawLineOnScreen();  // erases the old line
    m_ptLast = p;
    CPoint at = p;
    ClientToScreen(&at);
    CWnd* parent = GetParent();
    if (parent) parent->ScreenToClient(&at);
    // The limits are in parent coordinates, hence the conversion before and after. Sorting them
    // meets std::clamp's demand that the low bound not exceed the high one. With limits of 150 and
    // 300, a mouse at 340 gives 300.
    at.x = std::clamp<int>(at.x, std::min(m_nMin, m_nMax), std::max(m_nMin, m_nMax));
    at.y = std::clamp<int>(at.y, std::min(m_nMin, m_nMax), std::max(m_nMin, m_nMax));
    if (parent) parent->ClientToScreen(&at);
    // Only the axis follows the mouse.
    if (m_nOrientation == ORIENT_VERT)
      m_ptDrag.x = at.x;
    else
      m_ptDrag.y = at.y;
    DrawLineOnScreen();
  }
  CWnd::OnMouseMove(flags, p);
}

// Takes the new centre in the parent's client coordinates and shifts the bar along its axis,
// keeping its size. A bar from 200 to 204 with a new centre of 252 moves by 50, to 250 to 254.
void QMZ_SplitterCtrl::MoveBar(POINT centre) {
  CRect r;
  GetWindowRect(&r);
  if (CWnd* parent = GetParent()) parent->ScreenToClient(&r);
  if (m_nOrientation == ORIENT_VERT)
    r.OffsetRect(centre.x - (r.left + r.right) / 2, 0);
  else
    r.OffsetRect(0, centre.y - (r.top + r.bottom) / 2);
  MoveWindow(&r, TRUE);
}

void QMZ_SplitterCtrl::OnLButtonUp(UINT flags, CPoint p) {
  if (m_bDragging) {
    // Removes the last line while m_ptDrag still holds its place and before any window moves
    // beneath it.
    DrawLineOnScreen();
    m_bDragging = 0;
    CWnd* target = GetOwner();
    if (!target) target = GetParent();
    if (target && ::IsWindow(target->m_hWnd)) {
      CPoint centre = m_ptDrag;
      if (CWnd* parent = GetParent()) parent->ScreenToClient(&centre);
      // The bar moves before the notification goes out, so the receiver already finds it in its
      // new place.
      MoveBar(centre);
      QMZ_SPLITTER_NOTIFY nm{};
      nm.hdr.hwndFrom = m_hWnd;
      nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
      nm.hdr.code = kSplitterNotifyCode;
      // Both values are screen coordinates: from 500 to 550 gives 50, and a move left or up gives
      // a negative delta. SendMessage returns only after handling, so nm may live on the stack.
      nm.delta = (m_nOrientation == ORIENT_VERT ? m_ptDrag.x : m_ptDrag.y) - m_nStart;
      target->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&nm));
    }
  }
  CWnd::OnLButtonUp(flags, p);
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  ReleaseCapture();
}

// ---- skinned bars ----

namespace {
bool LoadPair(UINT back_id, UINT grip_id, QMZ::Controls::QMZ_MemBm& back, QMZ::Controls::QMZ_MemBm& grip) {
  QMZ::Skin::QMZ_SkinLoader loader;
  HBITMAP b = nullptr, g = nullptr;
  // The two loads are separate statements so that the grip is tried even if the background fails.
  // A bar draws only when both succeeded.
  const bool ok_b = loader.GetBitmap(back_id, b) == S_OK && back.Create_DLL(b);
  const bool ok_g = loader.GetBitmap(grip_id, g) == S_OK && grip.Create_DLL(g);
  return ok_b && ok_g;
}
}  // namespace

bool QMZ_VertSplitteBar::LoadSkinImages() { return m_bLoaded = LoadPair(21228, 21227, m_Back, m_Grip); }

void QMZ_VertSplitteBar::DrawBar(CDC* dc) {
  if (!m_bLoaded) return;
  CRect r;
  GetClientRect(&r);
  m_Back.Draw(*dc, 0, 0, r.Width(), r.Height(), SRCCOPY, COLORONCOLOR);
  // Centres the grip along the bar: a height of 300 and a grip of 40 put it at y = 130.
  m_Grip.DrawTrans(*dc, 0, (r.Height() - m_Grip.GetHeight()) / 2, m_Grip.GetWidth(), m_Grip.GetHeight(), 0xFF00FF);
}

bool QMZ_HorzSplitteBar::LoadSkinImages() { return m_bLoaded = LoadPair(21217, 21216, m_Back, m_Grip); }

void QMZ_HorzSplitteBar::DrawBar(CDC* dc) {
  if (!m_bLoaded) return;
  CRect r;
  GetClientRect(&r);
  m_Back.Draw(*dc, 0, 0, r.Width(), m_Back.GetHeight(), SRCCOPY, COLORONCOLOR);
  m_Grip.DrawTrans(*dc, (r.Width() - m_Grip.GetWidth()) / 2, 0, m_Grip.GetWidth(), m_Grip.GetHeight(), 0xFF00FF);
}

// ---- the main window's bar ----

BEGIN_MESSAGE_MAP(QMZ_FrameSplitBar, CWnd)
  ON_WM_CREATE()
  ON_WM_SETCURSOR()
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

int QMZ_FrameSplitBar::OnCreate(LPCREATESTRUCT cs) {
  m_hCursor = ::LoadCursor(nullptr, IDC_SIZEWE);
  return CWnd::OnCreate(cs);
}

BOOL QMZ_FrameSplitBar::OnSetCursor(CWnd*, UINT, UINT) {
  ::SetCursor(m_hCursor);
  return TRUE;
}

// Paints nothing itself; it records the height that DrawLine uses for the drag line. ValidateRect
// is needed because, without BeginPaint, Windows would keep sending WM_PAINT.
void QMZ_FrameSplitBar::OnPaint() {
  CRect r;
  GetClientRect(&r);
  m_nClientHeight = r.Height();
  ValidateRect(nullptr);
}

void QMZ_FrameSplitBar::OnLButtonDown(UINT flags, CPoint p) {
  m_bDragging = true;
  m_bMoved = false;
  m_bFirstMove = true;
  CPoint at = p;
  MapWindowPoints(GetParent(), &at, 1);
  m_ptDown = at;
  // Kept in the parent's client coordinates, where the line is drawn. No line is drawn yet, which
  // is why the first move is treated specially.
  m_nLastX = at.x;
  SetCapture();
  CWnd::OnLButtonDown(flags, p);
}

void QMZ_FrameSplitBar::DrawLine(HDC dc, int x) {
  ::MoveToEx(dc, x, kLineTop, nullptr);
  ::LineTo(dc, x, kLineTop + m_nClientHeight);
}

void QMZ_FrameSplitBar::OnMouseMove(UINT flags, CPoint p) {
  if (m_bDragging) {
    m_bMoved = true;
    CWnd* parent = GetParent();
    CRect clip;
    parent->GetClientRect(&clip);
    parent->ClientToScreen(&clip);
    // ClipCursor works in screen coordinates, so the margins are taken off the converted
    // rectangle. This keeps the cursor, and with it the line, inside the parent.
    clip.left += kLeftMargin;
    clip.right -= kRightMargin;
    ::ClipCursor(&clip);
    CPoint at = p;
    MapWindowPoints(parent, &at, 1);
    HDC dc = ::GetDC(parent->m_hWnd);
    const int old_rop = ::SetROP2(dc, R2_NOTXORPEN);
    // A pen wider than one pixel draws solid whatever its style (dash-dot asked).
    HPEN pen = CreatePen(PS_SOLID, 4, RGB(192, 192, 192));
    HGDIOBJ op = ::SelectObject(dc, pen);
    DrawLine(dc, m_nLastX);
    DrawLine(dc, at.x);
    // On the first move there is no old line to erase, so the draw at m_nLastX above made one.
    // Drawing it again removes it and leaves only the line at the new x.
    if (m_bFirstMove) DrawLine(dc, m_nLastX);
    m_bFirstMove = false;
    m_nLastX = at.x;
    ::SelectObject(dc, op);
    ::SetROP2(dc, old_rop);
    DeleteObject(pen);
    ::ReleaseDC(parent->m_hWnd, dc);
  }
  CWnd::OnMouseMove(flags, p);
}

void QMZ_FrameSplitBar::OnLButtonUp(UINT flags, CPoint p) {
  // Read before the flags are cleared. A click without a move sends no message to the parent.
  const bool moved = m_bDragging && m_bMoved;
  m_bDragging = m_bMoved = m_bFirstMove = false;
  // The cursor limit applies to the whole desktop, so it must be lifted here even if nothing
  // moved.
  ReleaseCapture();
  ::ClipCursor(nullptr);
  if (moved) {
    CPoint at = p;
    MapWindowPoints(GetParent(), &at, 1);
    GetParent()->SendMessage(WM_QMZ_SPLITTER_MOVED, 0, at.x);
  }
  CWnd::OnLButtonUp(flags, p);
}

}  // namespace QMZ::Main
