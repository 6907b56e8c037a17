/*
 * Gives the dialog's button and progress bar their windows and turns messages into state and
 * repaints, leaving geometry and drawing to skin_parts. For the button, SetBitmaps must come
 * before Create, which divides the strips and lays out the pieces; after that, mouse, focus and
 * capture messages change the hover flag, and DrawItem picks the picture from it. The progress bar
 * stores range and position and works out the fill anew at each paint.
 */
#include "skin_controls.h"

namespace QMZ::LiveUpdate {

// ---- the button ----

IMPLEMENT_DYNAMIC(QMZ_LiveUpdate_Button, CButton)

BEGIN_MESSAGE_MAP(QMZ_LiveUpdate_Button, CButton)
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSEHOVER()
  ON_WM_MOUSELEAVE()
  ON_WM_KILLFOCUS()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_ERASEBKGND()
  ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

QMZ_LiveUpdate_Button::QMZ_LiveUpdate_Button() {
  // The button owns this font and deletes it in the destructor. The positive height asks for a
  // cell 12 units high, not a character height.
  m_hFont = CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "돋움");
}

QMZ_LiveUpdate_Button::~QMZ_LiveUpdate_Button() {
  // The window goes first, while this object and its font are still there for any message sent
  // during the destruction.
  if (m_hWnd) DestroyWindow();
  if (m_hFont) DeleteObject(m_hFont);
}

HRESULT QMZ_LiveUpdate_Button::SetBitmaps(HINSTANCE resources, UINT middle, UINT left, UINT right, int style) {
  if (middle == 0) return E_INVALIDARG;
  m_nImageStyle = style;
  m_nImageCount = 5;  // the one style this program uses
  m_Middle.Load(resources, middle, m_nImageCount);
  // A resource id of 0 means no such end piece; the layout then gives it no width.
  if (left) m_Left.Load(resources, left, m_nImageCount);
  if (right) m_Right.Load(resources, right, m_nImageCount);
  return S_OK;
}

HRESULT QMZ_LiveUpdate_Button::SetCaption(const char* text) {
  if (!text) return E_INVALIDARG;
  m_sCaption = text;
  if (m_hWnd) Invalidate(FALSE);
  return S_OK;
}

HRESULT QMZ_LiveUpdate_Button::Create(UINT id, const RECT& rect, CWnd* parent, int orientation) {
  // This is where a missing or unloadable middle strip shows up, as SetBitmaps does not report the
  // result of its loads.
  if (!m_Middle.HasBitmap()) return E_FAIL;
  // Must precede the layout, which reads the image sizes that Divide works out.
  for (QMZ_LiveUpdateImageStrip* s : {&m_Left, &m_Middle, &m_Right}) s->Divide(orientation);
  m_rcButton = rect;
  LayoutButtonPieces(m_rcButton.Width(), m_rcButton.Height(), m_Left, m_Middle, m_Right);
  if (!CButton::Create("QMZ_ButonEx", WS_CHILD | WS_VISIBLE, rect, parent, id)) return E_FAIL;
  ShowWindow(SW_SHOW);
  return S_OK;
}

void QMZ_LiveUpdate_Button::PreSubclassWindow() {
  // Create does not pass BS_OWNERDRAW, so it is added here; without it the button would paint
  // itself and DrawItem would not be called.
  ModifyStyle(0, BS_OWNERDRAW);
  if (GetStyle() & WS_DISABLED) ShowWindow(SW_HIDE);
  CButton::PreSubclassWindow();
}

void QMZ_LiveUpdate_Button::DrawItem(LPDRAWITEMSTRUCT dis) {
  m_nPrevDrawState = m_nDrawState;
  m_nDrawState = ButtonDrawState((dis->itemState & ODS_SELECTED) != 0, (dis->itemState & ODS_DISABLED) != 0, m_bHover,
                                 m_bLatched, GetState());
  DrawButtonFace(dis->hDC, dis->rcItem, m_nDrawState, m_Left, m_Middle, m_Right, m_sCaption, m_hFont, m_clrCaption);
}

void QMZ_LiveUpdate_Button::SetHover(bool hover) {
  // Repaints only on a real change, so a stream of mouse moves does not redraw the button each
  // time.
  if (m_bHover == hover) return;
  m_bHover = hover;
  Invalidate(FALSE);
}

void QMZ_LiveUpdate_Button::OnMouseMove(UINT flags, CPoint p) {
  CButton::OnMouseMove(flags, p);
  POINT screen = p;
  ClientToScreen(&screen);
  const HWND under = ::WindowFromPoint(screen);
  // While the button is held, leaving it keeps the hover until the mouse
  // leaves for good or the button is released.
  if ((flags & MK_LBUTTON) && !m_bHover) return;
  if (under == m_hWnd) {
    if (!m_bHover) {
      SetHover(true);
      // Windows sends WM_MOUSELEAVE once per request, so tracking is asked for again at each new
      // entry.
      TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, m_hWnd, 0};
      ::TrackMouseEvent(&tme);
    }
  } else if (m_bHover && !(flags & MK_LBUTTON)) {
    SetHover(false);
  }
}

void QMZ_LiveUpdate_Button::OnMouseHover(UINT, CPoint) { SetHover(true); }
void QMZ_LiveUpdate_Button::OnMouseLeave() {
  // While the button is held the hover stays; the release decides.
  if (::GetCapture() == m_hWnd) return;
  SetHover(false);
}

void QMZ_LiveUpdate_Button::OnKillFocus(CWnd* next) {
  CButton::OnKillFocus(next);
  SetHover(false);
}

// Settles the hover that OnMouseLeave kept during a press: when the capture goes, the hover ends
// unless the cursor is over the button.
void QMZ_LiveUpdate_Button::OnCaptureChanged(CWnd* wnd) {
  CButton::OnCaptureChanged(wnd);
  POINT p{};
  ::GetCursorPos(&p);
  if (::WindowFromPoint(p) != m_hWnd) SetHover(false);
}

void QMZ_LiveUpdate_Button::OnLButtonDblClk(UINT, CPoint p) {
  // A double click is a second press.
  SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

// Claims the background is erased, so it is not cleared before each draw, which would flicker.
BOOL QMZ_LiveUpdate_Button::OnEraseBkgnd(CDC*) { return TRUE; }

// ---- the progress bar ----

IMPLEMENT_DYNAMIC(QMZ_LiveUpdate_ProgressCtrl, CStatic)

BEGIN_MESSAGE_MAP(QMZ_LiveUpdate_ProgressCtrl, CStatic)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

QMZ_LiveUpdate_ProgressCtrl::QMZ_LiveUpdate_ProgressCtrl(bool vertical) { m_Layout.vertical = vertical; }

// The element is loaded only if the background was; either failure gives E_FAIL.
HRESULT QMZ_LiveUpdate_ProgressCtrl::SetBitmaps(HINSTANCE resources, UINT background, UINT element) {
  const bool ok = m_Background.Load(resources, background) && m_Element.Load(resources, element);
  return ok ? S_OK : E_FAIL;
}

// Does not repaint. GetWidth and GetHeight follow the new numbers at once, so set them before
// sizing the window by those.
HRESULT QMZ_LiveUpdate_ProgressCtrl::SetElementLayout(int width, int height, int count) {
  m_Layout.element_w = width;
  m_Layout.element_h = height;
  m_Layout.count = count;
  return S_OK;
}

HRESULT QMZ_LiveUpdate_ProgressCtrl::SetRange(int min, int max) {
  // Also refuses min equal to max, which would leave a span of zero to divide by; the old range
  // stays.
  if (!(min < max)) return E_INVALIDARG;
  m_nMin = min;
  m_nMax = max;
  Repaint();
  return S_OK;
}

// The position is kept as given, not clamped. One outside the range draws an empty bar: with 0 to
// 100, 101 fills nothing rather than everything.
HRESULT QMZ_LiveUpdate_ProgressCtrl::SetPos(int pos) {
  m_nPos = pos;
  Repaint();
  return S_OK;
}

void QMZ_LiveUpdate_ProgressCtrl::Repaint() {
  if (m_hWnd) Invalidate(FALSE);
}

void QMZ_LiveUpdate_ProgressCtrl::OnPaint() {
  // CPaintDC also validates the update region; without it WM_PAINT would keep coming back.
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  DrawProgress(dc, SIZE{client.Width(), client.Height()}, m_Background, m_Element, m_Layout, m_nMin, m_nMax, m_nPos);
}

BOOL QMZ_LiveUpdate_ProgressCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

}  // namespace QMZ::LiveUpdate
