/*
 * Draws a push button from up to three bitmap strips, a centre and optional left and right ends,
 * whose cells hold the looks for the button's states. The strips have to be loaded first;
 * CreateSkinButton then measures the cells, lays the parts side by side and creates the window at
 * the resulting size. Painting enters at DrawItem, which turns the item state and the hover and
 * selected flags into a status, then draws the matching cells and the caption over them. The
 * mouse, focus and activation handlers maintain the hover flag and ask for repaints, whereas the
 * caption, font and selection setters do not.
 */
#include "QMZ_Controls/QMZ_Skin_Button.h"
#include <algorithm>
#include <cstring>
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "button_common.h"
#include "screen_measure.h"

namespace QMZ::Controls {

// Cells in a strip. GetImageRect uses the status value as the cell index, so the strips must
// follow the order of the status enumeration.
const int QMZ_Skin_Button::s_ImgCount[1] = {5};

BEGIN_MESSAGE_MAP(QMZ_Skin_Button, CButton)
  ON_WM_ERASEBKGND()
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSEHOVER()
  ON_WM_MOUSELEAVE()
  ON_WM_KILLFOCUS()
  ON_WM_ACTIVATE()
END_MESSAGE_MAP()

QMZ_Skin_Button::QMZ_Skin_Button() {
  m_bUseTrans = 0;
  InitFont();
}

QMZ_Skin_Button::~QMZ_Skin_Button() = default;

long QMZ_Skin_Button::InitFont() {
  m_lfTitle = LOGFONT{};
  m_lfTitle.lfHeight = c_TitleFontHeightPixel;
  m_lfTitle.lfCharSet = DEFAULT_CHARSET;
  std::string face = QMZ_MessageBox::QMZ_GetResString(1240);
  std::strncpy(m_lfTitle.lfFaceName, face.c_str(), 31);
  // strncpy writes no terminator when the face name has 31 characters or more, so the last place
  // is closed by hand.
  m_lfTitle.lfFaceName[31] = 0;
  return S_OK;
}

long QMZ_Skin_Button::SetBitmap_DLL(UINT centre, UINT left, UINT right, BUTTON_STYLE style) {
  // The strips are fetched through the button's own loader, as LoadBitmapA does.
  return SetBitmap(centre, left, right, style);
}

long QMZ_Skin_Button::SetBitmap(UINT centre, UINT left, UINT right, BUTTON_STYLE style) {
  // The centre is required; a zero left or right id leaves that end as it was.
  if (centre == 0) return E_INVALIDARG;
  m_Style = style;
  const int n = s_ImgCount[style == BUTTON_STYLE_NORMAL ? 0 : 0];
  if (n <= 0) return S_OK;
  const UINT ids[3] = {centre, left, right};
  for (int i = 0; i < 3; ++i) {
    if (!ids[i]) continue;
    m_Strip[i].bitmap.LoadBitmapA(ids[i]);
    m_Strip[i].nCount = n;
  }
  // S_OK says that the ids were accepted. Whether the centre really holds a bitmap is tested in
  // CreateSkinButton.
  return S_OK;
}

long QMZ_Skin_Button::SetBitmap(const char* centre, const char* left, const char* right, BUTTON_STYLE style) {
  if (!centre || !*centre) return E_INVALIDARG;
  m_Style = style;
  const int n = s_ImgCount[0];
  const char* names[3] = {centre, left, right};
  for (int i = 0; i < 3; ++i) {
    // A null or empty end name is passed over, the same way a zero id is in the resource overload.
    if (!names[i] || !*names[i]) continue;
    m_Strip[i].bitmap.LoadBitmapFromFile(names[i]);
    m_Strip[i].nCount = n;
  }
  return S_OK;
}

long QMZ_Skin_Button::CreateSkinButton(UINT id, int x, int y, CWnd* parent, QMZ_IMG_OPTION option) {
  if (!m_Strip[BUTTON_IMG_CENTER].bitmap.GetBitmapHandle()) return E_FAIL;
  m_nX = x;
  m_nY = y;
  m_ImgOption = option;
  // The order matters: UpdateDrawRect reads the cell widths set here, and the window is then
  // created with the m_rcButton it works out.
  UpdateImageRect(option);
  UpdateDrawRect();
  // The literal is the window text, not a class name. It does not appear on the button, because
  // DrawTitle paints m_strTitle.
  if (!CButton::Create("QMZ_ButonEx", WS_CHILD | WS_VISIBLE, m_rcButton, parent, id)) return E_FAIL;
  ShowWindow(SW_SHOW);
  return S_OK;
}

long QMZ_Skin_Button::SetTitle(const char* title) {
  if (!title) return E_INVALIDARG;
  m_strTitle = title;
  // The layout is worked out again for the new caption width, but an existing window is neither
  // resized nor repainted here.
  UpdateDrawRect();
  return S_OK;
}

long QMZ_Skin_Button::GetTitle(char* buffer, int size) const {
  if (!buffer || size <= 0) return S_OK;
  // A longer caption is cut to leave room for the terminator: a buffer of 8 gets at most 7
  // characters and the zero.
  const int n = std::min(m_strTitle.GetLength(), size - 1);
  std::memcpy(buffer, m_strTitle.GetString(), static_cast<std::size_t>(n));
  buffer[n] = 0;
  return S_OK;
}

long QMZ_Skin_Button::SetTitleColor(COLORREF color) {
  m_clrTitle = color;
  return S_OK;
}

long QMZ_Skin_Button::SetTitleBold(bool bold) {
  // 700 is the bold weight; 0 leaves the weight to the font mapper.
  m_lfTitle.lfWeight = bold ? 700 : 0;
  return S_OK;
}

long QMZ_Skin_Button::SetTitleUnderline(bool underline) {
  m_lfTitle.lfUnderline = underline ? 1 : 0;
  return S_OK;
}

long QMZ_Skin_Button::SetTitleHeightPixel(int height) {
  // Stored as given, so the sign counts: a positive height means the cell height, a negative one
  // the character height.
  m_lfTitle.lfHeight = height;
  return S_OK;
}

long QMZ_Skin_Button::SetTitleFontFaceName(const char* face) {
  if (!face || !*face) return E_INVALIDARG;
  std::strncpy(m_lfTitle.lfFaceName, face, 31);
  m_lfTitle.lfFaceName[31] = 0;
  return S_OK;
}

long QMZ_Skin_Button::SetSelected(int selected) {
  m_bSelected = selected;
  return S_OK;
}

long QMZ_Skin_Button::SetTrans(COLORREF key, int enable) {
  m_clrTrans = key;
  m_bUseTrans = enable;
  return S_OK;
}

long QMZ_Skin_Button::SetTooltipText(const char* text, int activate) {
  return detail::SetTooltipText(this, m_ToolTip, text, activate);
}

long QMZ_Skin_Button::ActivateTooltip(int activate) { return detail::ActivateTooltip(m_ToolTip, activate); }

long QMZ_Skin_Button::InitTooltip() {
  // PreTranslateMessage calls this for each message it sees, so an existing tooltip, or a button
  // without a window, must return at once.
  if (m_ToolTip.m_hWnd || !m_hWnd) return S_OK;
  if (!m_ToolTip.Create(this)) return E_FAIL;
  m_ToolTip.Activate(FALSE);
  m_ToolTip.SetMaxTipWidth(400);
  return S_OK;
}

long QMZ_Skin_Button::UpdateImageRect(QMZ_IMG_OPTION option) {
  for (Strip& s : m_Strip) {
    if (s.nCount <= 0) continue;
    const int w = s.bitmap.GetWidth(), h = s.bitmap.GetHeight();
    // A strip 250 by 30 with 5 cells gives 50 by 30 when laid out horizontally and 250 by 6
    // otherwise. Strips not loaded have a count of 0 and are skipped above, which avoids dividing
    // by it.
    s.rcImage = option == QMZ_IMG_HORZ ? CRect(0, 0, w / s.nCount, h) : CRect(0, 0, w, h / s.nCount);
  }
  return S_OK;
}

CRect QMZ_Skin_Button::GetImageRect(BUTTON_IMG_INDEX index, BUTTON_STATUS status, QMZ_IMG_OPTION option) {
  Strip& s = m_Strip[index];
  int cell = static_cast<int>(status);
  // A status beyond the last cell shows the last one. In a horizontal strip with cells 50 wide,
  // status 2 covers x from 100 to 150.
  if (s.nCount > 0 && cell >= s.nCount) cell = s.nCount - 1;
  const int cw = s.rcImage.Width(), ch = s.rcImage.Height();
  CRect r = option == QMZ_IMG_HORZ ? CRect(cell * cw, 0, cell * cw + cw, ch) : CRect(0, cell * ch, cw, cell * ch + ch);
  // Clipped to the bitmap.
  r.right = std::min<LONG>(r.right, s.bitmap.GetWidth());
  r.bottom = std::min<LONG>(r.bottom, s.bitmap.GetHeight());
  return r;
}

long QMZ_Skin_Button::UpdateDrawRect() {
  // The caption is measured with the screen DC's default font, not the
  // caption font.
  const int tw = detail::MeasureOnScreen(m_strTitle.str(), DT_SINGLELINE);
  Strip& c = m_Strip[BUTTON_IMG_CENTER];
  Strip& l = m_Strip[BUTTON_IMG_LEFT];
  Strip& r = m_Strip[BUTTON_IMG_RIGHT];
  // The centre stretches to fit the caption. A caption 80 wide over a cell of 50, with ends of 6,
  // puts the centre at 6 to 86 and the right end at 86 to 92, so the button is 92 wide.
  const int cw = std::max<int>(tw, c.rcImage.Width());
  const int lw = l.bitmap.GetBitmapHandle() ? l.rcImage.Width() : 0;
  const int rw = r.bitmap.GetBitmapHandle() ? r.rcImage.Width() : 0;
  const int h = c.bitmap.GetHeight();
  l.rcDraw = CRect(0, 0, lw, l.rcImage.Height());
  c.rcDraw = CRect(lw, 0, lw + cw, h);
  r.rcDraw = CRect(lw + cw, 0, lw + cw + rw, h);
  m_rcButton = CRect(m_nX, m_nY, m_nX + lw + cw + rw, m_nY + h);
  return S_OK;
}

long QMZ_Skin_Button::UpdateStatus(UINT item_state) {
  m_PrevStatus = m_Status;
  const bool pushed = (item_state & ODS_SELECTED) != 0;
  // The look without hover or press. It is also used while the button is held down with the
  // pointer moved off it, and the disabled state outranks all of these.
  const BUTTON_STATUS resting = m_bSelected ? BUTTON_STATUS_SELECTED : BUTTON_STATUS_NORMAL;
  if (item_state & ODS_DISABLED)
    m_Status = BUTTON_STATUS_DISABLED;
  else if (pushed)
    m_Status = m_bHover ? BUTTON_STATUS_PRESSED : resting;
  else
    m_Status = m_bHover && GetState() != 0x68 ? BUTTON_STATUS_HOVER : resting;
  return S_OK;
}

long QMZ_Skin_Button::DrawBackground(CDC* dc, const RECT*) {
  if (!dc) return E_INVALIDARG;
  for (BUTTON_IMG_INDEX i : {BUTTON_IMG_LEFT, BUTTON_IMG_RIGHT, BUTTON_IMG_CENTER}) {
    Strip& s = m_Strip[i];
    if (!s.bitmap.GetBitmapHandle()) continue;
    // The source cell may be narrower than its target, in which case the draw stretches it.
    // Targets come from UpdateDrawRect, so the rectangle passed in is not used.
    CRect src = GetImageRect(i, m_Status, m_ImgOption);
    if (m_bUseTrans)
      s.bitmap.DrawTransparent(*dc, &s.rcDraw, &src, c_TransColor);
    else
      s.bitmap.Draw(*dc, &s.rcDraw, &src, SRCCOPY);
  }
  return S_OK;
}

long QMZ_Skin_Button::DrawTitle(CDC* dc, const RECT* rect) {
  if (!dc || !rect) return E_INVALIDARG;
  if (m_strTitle.IsEmpty()) return S_OK;
  CRect rc(*rect);
  // The caption shifts with the pressed look; the copy in rc keeps the caller's rectangle
  // unchanged.
  if (m_Status == BUTTON_STATUS_PRESSED) rc.OffsetRect(c_offset_width, c_offset_height);
  CFont font;
  font.CreateFontIndirect(&m_lfTitle);
  HGDIOBJ old = dc->SelectObject(&font);
  int mode = dc->SetBkMode(TRANSPARENT);
  COLORREF color = dc->SetTextColor(m_Status == BUTTON_STATUS_DISABLED ? 0xCCCCCC : m_clrTitle);
  dc->DrawText(m_strTitle, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  dc->SetTextColor(color);
  dc->SetBkMode(mode);
  // The local font must leave the DC before it goes out of scope, because its destructor deletes
  // the GDI object.
  dc->SelectObject(old);
  return S_OK;
}

long QMZ_Skin_Button::Draw(CDC* dc, const RECT* rect) {
  if (!dc || !rect) return E_INVALIDARG;
  DrawBackground(dc, rect);
  DrawTitle(dc, rect);
  return S_OK;
}

void QMZ_Skin_Button::DrawItem(LPDRAWITEMSTRUCT dis) {
  // The status has to be settled before drawing, since the cell, the caption offset and the
  // caption colour all depend on it.
  UpdateStatus(dis->itemState);
  Draw(CDC::FromHandle(dis->hDC), &dis->rcItem);
}

void QMZ_Skin_Button::PreSubclassWindow() {
  // DrawItem is reached only for an owner-drawn button. This hook runs both when the window is
  // created and when an existing one is subclassed.
  detail::MakeOwnerDrawn(this);
  CButton::PreSubclassWindow();
}

BOOL QMZ_Skin_Button::PreTranslateMessage(MSG* msg) {
  // The tooltip needs the button's window, so it is made on the first message that passes through
  // here.
  InitTooltip();
  detail::PreTranslateForTooltip(this, m_ToolTip, msg);
  return CButton::PreTranslateMessage(msg);
}

// Reporting the background as erased avoids a flash before DrawItem covers it.
BOOL QMZ_Skin_Button::OnEraseBkgnd(CDC*) { return TRUE; }

void QMZ_Skin_Button::OnMouseMove(UINT flags, CPoint p) {
  CButton::OnMouseMove(flags, p);
  // While the left button is held the hover look is not taken up.
  if ((flags & MK_LBUTTON) && !m_bHover) return;
  CPoint screen = p;
  ClientToScreen(&screen);
  // While the button is pressed it has the mouse capture and gets moves from outside its area too,
  // so the window under the pointer is checked. That check needs screen coordinates.
  const bool over = ::WindowFromPoint(screen) == m_hWnd;
  if (over && !m_bHover) {
    m_bHover = 1;
    Invalidate(FALSE);
    TRACKMOUSEEVENT tme{};
    tme.cbSize = sizeof tme;
    // A leave request is used up once it fires, so it is made again on each entry.
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = m_hWnd;
    ::TrackMouseEvent(&tme);
  } else if (!over && m_bHover) {
    m_bHover = 0;
    Invalidate(FALSE);
  }
}

void QMZ_Skin_Button::OnMouseHover(UINT, CPoint) {
  m_bHover = 1;
  Invalidate(FALSE);
}

void QMZ_Skin_Button::OnMouseLeave() { CancelHover(); }

void QMZ_Skin_Button::OnKillFocus(CWnd* next) {
  CButton::OnKillFocus(next);
  // A button that loses the focus may not see the pointer leave, so the hover look is dropped
  // here.
  CancelHover();
}

void QMZ_Skin_Button::OnActivate(UINT state, CWnd* other, BOOL minimized) {
  CButton::OnActivate(state, other, minimized);
  if (state == WA_INACTIVE) CancelHover();
}

long QMZ_Skin_Button::CancelHover() {
  // Returning early saves a repaint when there is nothing to cancel.
  if (!m_bHover) return S_OK;
  m_bHover = 0;
  if (m_hWnd) Invalidate(FALSE);
  return S_OK;
}

}  // namespace QMZ::Controls
