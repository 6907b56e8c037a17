/*
 * Runs a button window drawn from separate images for its normal, pressed, hover and disabled
 * looks. The images are loaded into their slots first, because CreateButton needs the normal and
 * pressed ones and takes the window size from the normal one. Mouse messages only change the hover
 * flag and ask for a repaint; DrawItem chooses the image from that flag, the style and the item
 * state. The button owns its images and deletes them.
 */
#include "QMZ_Controls/QMZ_Button.h"
#include "button_common.h"

namespace QMZ::Controls {

BEGIN_MESSAGE_MAP(QMZ_Button, CButton)
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSEHOVER()
  ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

QMZ_Button::QMZ_Button() { m_bUseTrans = 0; }

QMZ_Button::~QMZ_Button() {
  for (QMZ_MemBm*& image : m_pImage) delete image;
}

int QMZ_Button::Load(int slot, const char* file) {
  // The old image goes first, so a failed load leaves the slot empty.
  delete m_pImage[slot];
  m_pImage[slot] = nullptr;
  auto* image = new QMZ_MemBm;
  if (!file || !image->Create(nullptr, file)) {
    delete image;
    return 0;
  }
  m_pImage[slot] = image;
  return 1;
}

int QMZ_Button::Load(int slot, UINT id) {
  delete m_pImage[slot];
  m_pImage[slot] = nullptr;
  HBITMAP bm = nullptr;
  if (m_SkinLoader.GetBitmap(id, bm) != S_OK || !bm) return 0;
  auto* image = new QMZ_MemBm;
  if (!image->Create_DLL(bm)) {
    delete image;
    return 0;
  }
  m_pImage[slot] = image;
  return 1;
}

int QMZ_Button::SetBitmap(const char* normal, const char* pressed, const char* hover, const char* disabled) {
  // The single & runs both loads even if the first fails. Hover and disabled are touched only when
  // given, so images loaded earlier stay in place.
  int ok = Load(kNormal, normal) & Load(kPressed, pressed);
  if (hover) ok &= Load(kHover, hover);
  if (disabled) ok &= Load(kDisabled, disabled);
  return ok;
}

int QMZ_Button::SetBitmap(UINT normal, UINT pressed, UINT hover, UINT disabled) {
  return SetBitmap_DLL(normal, pressed, hover, disabled);
}

int QMZ_Button::SetBitmap_DLL(UINT normal, UINT pressed, UINT hover, UINT disabled) {
  int ok = Load(kNormal, normal) & Load(kPressed, pressed);
  if (hover) ok &= Load(kHover, hover);
  if (disabled) ok &= Load(kDisabled, disabled);
  return ok;
}

int QMZ_Button::CreateButton(UINT id, int x, int y, CWnd* parent, QMZ_BUTTON_STYLE style) {
  if (!m_pImage[kNormal] || !m_pImage[kPressed]) return 0;
  if (style == QMZ_BUTTON_HOVER && !m_pImage[kHover]) return 0;
  m_Style = style;
  // Set before Create, since a size message during creation already makes OnSize pass this
  // rectangle to KeepSize.
  m_rcButton = CRect(x, y, x + m_pImage[kNormal]->GetWidth(), y + m_pImage[kNormal]->GetHeight());
  if (!CButton::Create("QMZ_Buton", WS_CHILD | WS_VISIBLE, m_rcButton, parent, id)) return 0;
  ShowWindow(SW_SHOW);
  return 1;
}

void QMZ_Button::SetTrans(COLORREF key) {
  m_bUseTrans = 1;
  m_clrTrans = key;
}

long QMZ_Button::SetTooltipText(const char* text, int activate) {
  return detail::SetTooltipText(this, m_ToolTip, text, activate);
}

long QMZ_Button::ActivateTooltip(int activate) { return detail::ActivateTooltip(m_ToolTip, activate); }

void QMZ_Button::PreSubclassWindow() {
  detail::MakeOwnerDrawn(this);
  CButton::PreSubclassWindow();
}

BOOL QMZ_Button::PreTranslateMessage(MSG* msg) {
  detail::PreTranslateForTooltip(this, m_ToolTip, msg);
  return CButton::PreTranslateMessage(msg);
}

// Answering TRUE without painting avoids a flash of background before DrawItem runs.
BOOL QMZ_Button::OnEraseBkgnd(CDC*) { return TRUE; }

void QMZ_Button::OnSize(UINT type, int cx, int cy) {
  CButton::OnSize(type, cx, cy);
  detail::KeepSize(this, m_rcButton);
}

void QMZ_Button::OnMouseMove(UINT flags, CPoint p) {
  // Windows sends hover and leave messages only on request, so the request is made again as the
  // pointer moves.
  if (m_Style == QMZ_BUTTON_HOVER) detail::TrackHoverAndLeave(this);
  CButton::OnMouseMove(flags, p);
}

void QMZ_Button::OnMouseHover(UINT, CPoint) {
  m_bHover = 1;
  Invalidate(FALSE);
}

void QMZ_Button::OnMouseLeave() {
  m_bHover = 0;
  Invalidate(FALSE);
}

void QMZ_Button::DrawItem(LPDRAWITEMSTRUCT dis) {
  // In hover style a pushed button shows its pressed image only while the hover flag is set. A
  // disabled image, if loaded, overrides every other choice.
  const bool pushed = (dis->itemState & ODS_SELECTED) != 0;
  QMZ_MemBm* image = m_pImage[kNormal];
  if (m_Style == QMZ_BUTTON_PUSH) {
    if (pushed) image = m_pImage[kPressed];
  } else if (m_Style == QMZ_BUTTON_HOVER) {
    if (pushed)
      image = m_bHover ? m_pImage[kPressed] : m_pImage[kNormal];
    else if (m_bHover && GetState() != 0x68)
      image = m_pImage[kHover];
  }
  // Any other style shows its normal image.
  if ((dis->itemState & ODS_DISABLED) && m_pImage[kDisabled]) image = m_pImage[kDisabled];
  if (!image || !*image) return;
  const int w = dis->rcItem.right - dis->rcItem.left, h = dis->rcItem.bottom - dis->rcItem.top;
  if (m_bUseTrans)
    image->DrawTrans(dis->hDC, 0, 0, w, h, m_clrTrans);
  else
    image->Draw(dis->hDC, 0, 0, SRCCOPY);
  // The window follows the image drawn.
  if (w != image->GetWidth() || h != image->GetHeight()) {
    // The stored rectangle changes first because SetWindowPos sends the size message before it
    // returns, and OnSize hands the rectangle to KeepSize.
    m_rcButton.right = m_rcButton.left + image->GetWidth();
    m_rcButton.bottom = m_rcButton.top + image->GetHeight();
    SetWindowPos(nullptr, 0, 0, image->GetWidth(), image->GetHeight(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

}  // namespace QMZ::Controls
