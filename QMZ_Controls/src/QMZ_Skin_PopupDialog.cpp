/*
 * Builds a dialog on the skinned popup: it wraps the frame around a template's controls, colours
 * them, and lets the user resize the window by its edges. Resizing depends on hit testing, which
 * reports the edge bands as client area so that mouse messages arrive there. Hovering stores the
 * band in m_nResizeID, a press starts the drag from the current window rectangle, moves shift the
 * chosen edges, and release ends it. Each size change recomputes the bands.
 */
#include <cstring>
#include "QMZ_Controls/QMZ_Skin_Popup.h"

namespace QMZ::Controls {

namespace {
constexpr int kEdge = 10;         // thickness of the resize areas
constexpr int kFar = 1 << 20;     // the areas reach past the client rectangle on the far sides
}  // namespace

IMPLEMENT_DYNAMIC(QMZ_Skin_PopupDialog, QMZ_Skin_Popup)

BEGIN_MESSAGE_MAP(QMZ_Skin_PopupDialog, QMZ_Skin_Popup)
  ON_WM_NCHITTEST()
  ON_WM_CTLCOLOR()
  ON_WM_SIZE()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

QMZ_Skin_PopupDialog::QMZ_Skin_PopupDialog(CWnd* parent)
    : QMZ_Skin_Popup(c_DefaultTemplate, parent),
      m_brWhite(0xFFFFFF),
      m_brDisabled(c_clrEditDisabled),
      m_brReadOnly(c_clrEditReadOnly) {}

// A caller's template sets m_bTemplate, which makes OnInitDialog fit the frame around that
// template's client area.
QMZ_Skin_PopupDialog::QMZ_Skin_PopupDialog(UINT template_id, CWnd* parent)
    : QMZ_Skin_Popup(template_id, parent),
      m_brWhite(0xFFFFFF),
      m_brDisabled(c_clrEditDisabled),
      m_brReadOnly(c_clrEditReadOnly),
      m_bTemplate(true) {}

QMZ_Skin_PopupDialog::~QMZ_Skin_PopupDialog() {
  // Covers buttons still held when no PostNcDestroy ran; after one, the list is empty.
  for (QMZ_Skin_Button* b : m_SkinButtons) delete b;
}

BOOL QMZ_Skin_PopupDialog::OnInitDialog() {
  if (m_bTemplate) {
    // The template's client area becomes the contents area, and its
    // controls move into it.
    CRect client;
    // Measured before the base call, which resizes the window and would lose the template's size.
    GetClientRect(&client);
    QMZ_Skin_Popup::OnInitDialog();
    SetPopupRectFromContentsRect(client, false);
    // The offset is the top left of the contents area as UpdateDrawRect places it. With a top
    // margin of 10, a control at 10,10 moves to 25,67. The close button is left out because the
    // layout has already placed it on the frame.
    MoveChildWindow(this, CSize(15, 47 + m_nInframeTopMargin), m_pCloseButton);
  } else {
    QMZ_Skin_Popup::OnInitDialog();
  }
  // The rectangle built from the contents starts left of and above 0,0, so the window is centred
  // afterwards, and m_rcWindow is read only once it has its final place.
  CenterWindow();
  SetResizeRect();
  GetWindowRect(&m_rcWindow);
  return TRUE;
}

void QMZ_Skin_PopupDialog::PostNcDestroy() {
  for (QMZ_Skin_Button* b : m_SkinButtons) delete b;
  // Emptying the list keeps the destructor from deleting the same buttons again.
  m_SkinButtons.clear();
  QMZ_Skin_Popup::PostNcDestroy();
}

// Shifts the direct children only; deeper windows travel with their own parent. A null except
// skips nothing, since h is never null inside the loop.
void QMZ_Skin_PopupDialog::MoveChildWindow(CWnd* parent, CSize offset, CWnd* except) {
  if (!parent || !parent->m_hWnd) return;
  HWND skip = except ? except->m_hWnd : nullptr;
  for (HWND h = ::GetWindow(parent->m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
    if (h == skip) continue;
    RECT r;
    ::GetWindowRect(h, &r);
    ::MapWindowPoints(nullptr, parent->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    ::MoveWindow(h, r.left + offset.cx, r.top + offset.cy, r.right - r.left, r.bottom - r.top, TRUE);
  }
}

// Swaps a control for a skinned button with the same id, caption and top left corner, so handlers
// bound to the id still apply. Position and text must be read before DestroyWindow. The new button
// belongs to m_SkinButtons.
void QMZ_Skin_PopupDialog::ReplaceWithSkinButton(UINT id) {
  CWnd* item = GetDlgItem(static_cast<int>(id));
  if (!item || !item->m_hWnd) return;
  RECT r;
  item->GetWindowRect(&r);
  ScreenToClient(&r);
  CString text;
  item->GetWindowText(text);
  item->DestroyWindow();
  auto* button = new QMZ_Skin_Button;
  m_SkinButtons.push_back(button);
  button->SetTrans(0xFF00FF, 1);
  button->SetBitmap_DLL(23106, 23107, 23108, QMZ_Skin_Button::BUTTON_STYLE_NORMAL);
  button->SetTitle(text);
  button->CreateSkinButton(id, r.left, r.top, this, QMZ_Control::QMZ_IMG_HORZ);
}

// Edge areas run on into some of the corner areas, and GetResizeID sorts out the overlap. The
// rectangles hold client coordinates and depend on the current size.
void QMZ_Skin_PopupDialog::SetResizeRect() {
  if (!m_hWnd) return;
  CRect c;
  GetClientRect(&c);
  const int w = c.Width(), h = c.Height();
  m_rcResize[0] = CRect(-kFar, kEdge, kEdge, kFar);                 // left edge
  m_rcResize[1] = CRect(kEdge, -kFar, kFar, kEdge);                 // top edge
  m_rcResize[2] = CRect(w - kEdge, kEdge, kFar, kFar);              // right edge
  m_rcResize[3] = CRect(kEdge, h - kEdge, kFar, kFar);              // bottom edge
  m_rcResize[4] = CRect(-kFar, -kFar, kEdge, kEdge);                // top-left corner
  m_rcResize[5] = CRect(w - kEdge, -kFar, kFar, kEdge);             // top-right corner
  m_rcResize[6] = CRect(-kFar, h - kEdge, kEdge, kFar);             // bottom-left corner
  m_rcResize[7] = CRect(w - kEdge, h - kEdge, kFar, kFar);          // bottom-right corner
}

int QMZ_Skin_PopupDialog::GetResizeID(CPoint p) {
  // Searched backwards so that corners win over edges. In a client of 400 by 300, the point
  // 395,295 lies in areas 2, 3 and 7, and 7 is returned.
  for (int i = 7; i >= 0; --i)
    if (m_rcResize[i].PtInRect(p)) return i;
  return -1;
}

LPCSTR QMZ_Skin_PopupDialog::CursorOf(int area) {
  switch (area) {
    case 0: case 2: return IDC_SIZEWE;
    case 1: case 3: return IDC_SIZENS;
    case 4: case 7: return IDC_SIZENWSE;
    case 5: case 6: return IDC_SIZENESW;
  }
  return IDC_ARROW;
}

// With R2_NOTXORPEN a second call with the same rectangle restores the pixels, so an outline can
// be drawn and removed without a repaint. The null brush leaves the inside alone.
void QMZ_Skin_PopupDialog::DrawSizeRect(CDC* dc, CRect rect) {
  if (!dc) return;
  CPen pen(PS_DOT, 2, 0x000000);
  HGDIOBJ old_pen = dc->SelectObject(&pen);
  HGDIOBJ old_brush = dc->SelectStockObject(NULL_BRUSH);
  int mode = dc->SetROP2(R2_NOTXORPEN);
  dc->Rectangle(&rect);
  dc->SetROP2(mode);
  dc->SelectObject(old_brush);
  dc->SelectObject(old_pen);
}

LRESULT QMZ_Skin_PopupDialog::OnNcHitTest(CPoint p) {
  CPoint client = p;
  ScreenToClient(&client);
  // Without this the base class would report the contents area as caption, and pressing there
  // would drag the window.
  if (CRect(m_rcContents).PtInRect(client)) return HTNOWHERE;
  // In the edge bands the default answer is used instead of the base class's caption, so a press
  // there starts a resize rather than a move.
  if (m_bResizable && (m_bResizing || GetResizeID(client) >= 0)) return CDialog::OnNcHitTest(p);
  return QMZ_Skin_Popup::OnNcHitTest(p);
}

HBRUSH QMZ_Skin_PopupDialog::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color) {
  HBRUSH brush = CDialog::OnCtlColor(dc, wnd, ctl_color);
  if (m_bEditColor && wnd && wnd->m_hWnd) {
    char name[100] = {};
    ::GetClassName(wnd->m_hWnd, name, sizeof name);
    // The class name is tested rather than ctl_color, because disabled and read-only edits ask for
    // their colours as static controls. Disabled wins when both apply.
    if (std::strcmp(name, "Edit") == 0) {
      const bool disabled = !wnd->IsWindowEnabled();
      if (disabled || (wnd->GetStyle() & ES_READONLY)) {
        dc->SetTextColor(0x000000);
        dc->SetBkColor(disabled ? c_clrEditDisabled : c_clrEditReadOnly);
        // The brushes are members because the control paints with them after this handler has
        // returned.
        return disabled ? static_cast<HBRUSH>(m_brDisabled) : static_cast<HBRUSH>(m_brReadOnly);
      }
    }
  }
  switch (ctl_color) {
    case CTLCOLOR_MSGBOX:
    case CTLCOLOR_EDIT:
    case CTLCOLOR_BTN:
    case CTLCOLOR_SCROLLBAR:
    case CTLCOLOR_STATIC:
      dc->SetBkColor(0xFFFFFF);
      return m_brWhite;
  }
  return brush;
}

void QMZ_Skin_PopupDialog::OnSize(UINT type, int cx, int cy) {
  QMZ_Skin_Popup::OnSize(type, cx, cy);
  SetResizeRect();
}

// Before a press this only tracks the band under the pointer. During a drag it works in screen
// coordinates, like m_rcWindow, and sets the dragged edges to the pointer; a corner moves two
// edges.
void QMZ_Skin_PopupDialog::OnMouseMove(UINT flags, CPoint p) {
  if (!m_bResizable) {
    QMZ_Skin_Popup::OnMouseMove(flags, p);
    return;
  }
  if (!m_bResizing) {
    int area = GetResizeID(p);
    if (area >= 0) {
      m_nResizeID = area;
      ::SetCursor(::LoadCursor(nullptr, CursorOf(area)));
    }
  } else if (m_nResizeID >= 0) {
    CPoint s = p;
    ClientToScreen(&s);
    CRect r = m_rcWindow;
    const int a = m_nResizeID;
    if (a == 0 || a == 4 || a == 6) r.left = s.x;
    if (a == 2 || a == 5 || a == 7) r.right = s.x;
    if (a == 1 || a == 4 || a == 5) r.top = s.y;
    if (a == 3 || a == 6 || a == 7) r.bottom = s.y;
    // Too small a width restores both side edges while the height may still change. With a minimum
    // of 200 and a window from 100 to 400, dragging the left edge to 250 would leave 150, so left
    // returns to 100.
    if (r.Width() < m_nMinWidth) {
      r.left = m_rcWindow.left;
      r.right = m_rcWindow.right;
    }
    if (r.Height() < m_nMinHeight) {
      r.top = m_rcWindow.top;
      r.bottom = m_rcWindow.bottom;
    }
    MoveWindow(&r, TRUE);
    m_rcWindow = r;
  }
  QMZ_Skin_Popup::OnMouseMove(flags, p);
}

void QMZ_Skin_PopupDialog::OnLButtonDown(UINT flags, CPoint p) {
  if (m_bResizable) {
    // The window may have been dragged since the last resize step: the
    // edges follow the pointer from where the window is now.
    GetWindowRect(&m_rcWindow);
    m_bResizing = true;
    if (m_nResizeID >= 0) ::SetCursor(::LoadCursor(nullptr, CursorOf(m_nResizeID)));
    // Capture keeps the moves and the release coming when the pointer leaves the window.
    SetCapture();
  }
  QMZ_Skin_Popup::OnLButtonDown(flags, p);
}

void QMZ_Skin_PopupDialog::OnLButtonUp(UINT flags, CPoint p) {
  if (m_bResizable && m_bResizing) {
    // Cleared before the release, so messages sent by ReleaseCapture find no resize running.
    m_bResizing = false;
    ::ReleaseCapture();
  }
  QMZ_Skin_Popup::OnLButtonUp(flags, p);
}

}  // namespace QMZ::Controls
