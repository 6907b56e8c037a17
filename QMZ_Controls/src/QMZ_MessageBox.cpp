/*
 * Shows a modal message box with its own skin, a text, an optional icon and up to two buttons, and
 * returns the id it was closed with. Show sets the type, icon, title and text and then runs the
 * dialog. SetText splits and measures the text before any window exists, and OnInitDialog derives
 * the window size from that result before it creates, places and shows the buttons. The icon type
 * must be set before the text, because the text layout depends on it. Painting goes through an
 * off-screen DC.
 */
#include "QMZ_Controls/QMZ_MessageBox.h"
#include <algorithm>
#include <cstring>
#include "QMZ_Controls/QMZ_MemDC.h"
#include "screen_measure.h"
#include "plat/debug.h"
#include "plat/locale.h"
#include "plat/resource.h"
#include "plat/text.h"

namespace QMZ::Controls {

namespace {
constexpr const char* kDefaultCaption = "Brantel Media Studio";
constexpr UINT kLineFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_EXTERNALLEADING | DT_NOPREFIX;
constexpr UINT kWrapFormat = DT_WORDBREAK | DT_EXTERNALLEADING | DT_NOPREFIX;
}  // namespace

// Both tables are indexed like m_pButton. The last button shares id 1 with the first, which works
// because VisibleButtons never shows the two together.
const UINT QMZ_MessageBox::s_ButtonID[c_ButtonCount] = {1, 2, 6, 7, 1};
const UINT QMZ_MessageBox::s_ButtonString[c_ButtonCount] = {9237, 5200, 1249, 1250, 1251};

// A missing string gives an empty result and a debug message, so callers need no error path.
std::string QMZ_MessageBox::QMZ_GetResString(UINT id) {
  std::string text;
  HINSTANCE lib = plat::FindResourceHandle(MAKEINTRESOURCE(id), RT_STRING);
  if (!lib || plat::LoadString(lib, id, &text) == 0) {
    plat::OutputDebugString(plat::Format("[QuilStudio] Resource string not found : %u(0x%04X)\n", id, id));
    return std::string();
  }
  return text;
}

IMPLEMENT_DYNAMIC(QMZ_MessageBox, QMZ_Skin_Popup)

BEGIN_MESSAGE_MAP(QMZ_MessageBox, QMZ_Skin_Popup)
  ON_WM_NCHITTEST()
  ON_WM_PAINT()
  ON_BN_CLICKED(6, &QMZ_MessageBox::OnYes)
  ON_BN_CLICKED(7, &QMZ_MessageBox::OnNo)
END_MESSAGE_MAP()

QMZ_MessageBox::QMZ_MessageBox(CWnd* parent) : QMZ_Skin_Popup(c_DefaultTemplate, parent) {
  // A provisional size, since SetText reads the width before the window exists; OnInitDialog
  // replaces it with the real rectangle.
  m_rcPopup = {0, 0, 320, 180};
  Init();
  InitFont();
}

QMZ_MessageBox::QMZ_MessageBox(UINT template_id, CWnd* parent) : QMZ_Skin_Popup(template_id, parent) {
  // The template id doubles as the message type, and VisibleButtons knows the types from 8001 up
  // for this.
  m_nMessageType = template_id;
  m_nMaxTextWidth = 400;
  Init();
  InitFont();
}

QMZ_MessageBox::~QMZ_MessageBox() {
  for (QMZ_Skin_Button*& b : m_pButton) {
    delete b;
    b = nullptr;
  }
}

UINT QMZ_MessageBox::Show(CWnd* parent, const char* text, const char* caption, UINT type, UINT icon) {
  QMZ_MessageBox box(parent);
  box.SetMessageType(type);
  box.SetIconType(icon);
  box.m_rcIcon = {15, 40, 15, 40};
  box.SetTitle(caption ? caption : kDefaultCaption, false);
  box.SetText(text ? text : "");
  return static_cast<UINT>(box.DoModal());
}

UINT QMZ_MessageBox::Show(HWND parent, const char* text, const char* caption, UINT type, UINT icon) {
  return Show(parent ? CWnd::FromHandle(parent) : nullptr, text, caption, type, icon);
}

// Fills only empty slots, so calling it again neither leaks nor replaces buttons.
long QMZ_MessageBox::Init() {
  for (QMZ_Skin_Button*& b : m_pButton)
    if (!b) b = new QMZ_Skin_Button;
  return S_OK;
}

long QMZ_MessageBox::InitFont() {
  QMZ_Skin_Popup::InitFont();
  m_lfMessage = LOGFONT{};
  const LANGID lang = plat::UserDefaultLangID();
  // A positive height asks for the height of the whole character cell, not of the characters
  // alone.
  m_lfMessage.lfHeight = (lang == 1042 || lang == 1028) ? 12 : 14;
  m_lfMessage.lfCharSet = DEFAULT_CHARSET;
  std::string face = QMZ_GetResString(1240);
  std::strncpy(m_lfMessage.lfFaceName, face.c_str(), 31);
  // strncpy adds no terminator when the name fills all 31 characters, so it is set by hand.
  m_lfMessage.lfFaceName[31] = 0;
  return S_OK;
}

long QMZ_MessageBox::SetMessageType(UINT type) {
  m_nMessageType = type;
  return S_OK;
}

// Resets the icon rectangle to zero width at 15, 40, so call it before SetText, which reads the
// rectangle.
long QMZ_MessageBox::SetIconType(UINT type) {
  m_nIconType = type;
  m_rcIcon = {15, 40, 15, 40};
  return S_OK;
}

// Splits the text into lines, measures them and fixes the text width, the line count and the
// drawing format that OnInitDialog and DrawMessage use later.
long QMZ_MessageBox::SetText(CString text) {
  m_strText = text;
  const int popup_w = m_rcPopup.right - m_rcPopup.left;
  if (m_nIconType != 0) {
    const int icon_w = m_rcIcon.right - m_rcIcon.left;
    m_nMaxTextWidth -= icon_w;
    m_nMinTextWidth -= icon_w;
    // With a popup 320 wide and the icon rectangle at 15 to 15, the text runs from 20 to 305.
    m_rcText = {m_rcIcon.right + 5, 40, popup_w + m_rcIcon.left - 30, 40 + m_nLineHeight};
  } else {
    m_rcText = {15, 40, popup_w - 15, 40 + m_nLineHeight};
  }
  // Lines at every CR and LF; blank lines vanish.
  m_Lines.clear();
  const std::string& s = m_strText.str();
  std::size_t start = 0;
  // The loop goes one step past the end so that the last piece is added even without a line break.
  // In "a\r\n\nb" the empty pieces between the breaks fail i > start, leaving "a" and "b".
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '\r' || s[i] == '\n') {
      if (i > start) m_Lines.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  m_nLineCount = static_cast<int>(m_Lines.size());
  m_bWrap = false;
  m_nFormat = kLineFormat;
  // Widths on the screen DC with its default font, each less 50.
  std::vector<int> widths;
  for (const CString& line : m_Lines) widths.push_back(detail::MeasureOnScreen(line.str(), kLineFormat) - 50);
  const int widest = widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end());
  m_nTextWidth = std::clamp(widest, m_nMinTextWidth, m_nMaxTextWidth);
  // Only a text of a single line is wrapped. With several lines each keeps to one row, and
  // DrawMessage ends those that are too long with an ellipsis.
  if (m_nLineCount == 1 && widths.size() == 1 && widths[0] > m_nTextWidth) {
    m_bWrap = true;
    m_nFormat = kWrapFormat;
    // Division rounded up: a width of 900 at a text width of 400 gives 1299 / 400 = 3 lines.
    m_nLineCount = (widths[0] + m_nTextWidth - 1) / m_nTextWidth;
  }
  return S_OK;
}

BOOL QMZ_MessageBox::OnInitDialog() {
  QMZ_Skin_Popup::OnInitDialog();
  const int w = m_rcIcon.right + m_nTextWidth - m_rcIcon.left + 30;
  // The fixed part leaves room for the area above the text and for the button row, which starts 45
  // above the bottom edge.
  const int h = m_nLineCount * m_nLineHeight + 134;
  SetPopupRect(CRect(0, 0, w, h), true);
  CenterWindow();
  // From here on m_rcPopup is in screen coordinates, so the code below uses only its differences
  // as width and height.
  GetWindowRect(&m_rcPopup);
  // The buttons must exist before they can be placed, and they stay hidden until they are in their
  // final positions.
  InitButton();
  MoveButton();
  ShowButton();
  return TRUE;
}

long QMZ_MessageBox::InitButton() {
  const int w = m_rcPopup.right - m_rcPopup.left, h = m_rcPopup.bottom - m_rcPopup.top;
  for (int i = 0; i < c_ButtonCount; ++i) {
    QMZ_Skin_Button* b = m_pButton[i];
    if (!b) continue;
    b->SetTrans(0xFF00FF, 1);
    b->SetBitmap_DLL(23106, 23107, 23108, QMZ_Skin_Button::BUTTON_STYLE_NORMAL);
    b->SetTitle(QMZ_GetResString(s_ButtonString[i]).c_str());
    // A button that cannot be created is left without a window; MoveButton and ShowButton test
    // m_hWnd for that reason.
    if (b->CreateSkinButton(s_ButtonID[i], 0, 0, this, QMZ_Control::QMZ_IMG_HORZ) != S_OK) continue;
    CRect r = b->GetButtonRect();
    // Only a starting position, centred and hidden; MoveButton sets the final one for the buttons
    // in use.
    b->MoveWindow(w / 2 - r.Width() / 2, h - 45, r.Width(), r.Height(), FALSE);
    b->ShowWindow(SW_HIDE);
  }
  return S_OK;
}

// Lists the buttons from left to right, as MoveButton places them. An unknown type gives an empty
// list, so no button is shown.
std::vector<int> QMZ_MessageBox::VisibleButtons() const {
  switch (m_nMessageType) {
    case 0:
    case 8001:
      return {BTN_OK};
    case 1:
    case 8002:
      return {BTN_OK, BTN_CANCEL};
    case 4:
    case 8004:
      return {BTN_YES, BTN_NO};
    case 8005:
      return {BTN_SINGLE};
  }
  return {};
}

long QMZ_MessageBox::ShowButton() {
  const std::vector<int> shown = VisibleButtons();
  for (int i = 0; i < c_ButtonCount; ++i) {
    if (!m_pButton[i] || !m_pButton[i]->m_hWnd) continue;
    const bool on = std::find(shown.begin(), shown.end(), i) != shown.end();
    m_pButton[i]->ShowWindow(on ? SW_SHOW : SW_HIDE);
  }
  return S_OK;
}

long QMZ_MessageBox::MoveButton() {
  const std::vector<int> shown = VisibleButtons();
  const int W = m_rcPopup.right - m_rcPopup.left, H = m_rcPopup.bottom - m_rcPopup.top;
  if (shown.size() == 1) {
    QMZ_Skin_Button* b = m_pButton[shown[0]];
    CRect r = b->GetButtonRect();
    m_rcButton1 = CRect(W / 2 - r.Width() / 2, H - 45, W / 2 - r.Width() / 2 + r.Width(), H - 45 + r.Height());
    if (b->m_hWnd) b->MoveWindow(&m_rcButton1, FALSE);
  } else if (shown.size() == 2) {
    QMZ_Skin_Button* a = m_pButton[shown[0]];
    QMZ_Skin_Button* b = m_pButton[shown[1]];
    CRect ra = a->GetButtonRect(), rb = b->GetButtonRect();
    // Centres the pair with a gap of 5. Two buttons 80 wide in a window of 320 take 165, so x =
    // 160 - 82 = 78 and the second starts at 163.
    const int x = W / 2 - (ra.Width() + 5 + rb.Width()) / 2;
    m_rcButton1 = CRect(x, H - 45, x + ra.Width(), H - 45 + ra.Height());
    m_rcButton2 = CRect(x + ra.Width() + 5, H - 45, x + ra.Width() + 5 + rb.Width(), H - 45 + rb.Height());
    if (a->m_hWnd) a->MoveWindow(&m_rcButton1, FALSE);
    if (b->m_hWnd) b->MoveWindow(&m_rcButton2, FALSE);
  }
  return S_OK;
}

LRESULT QMZ_MessageBox::OnNcHitTest(CPoint p) {
  // The point arrives in screen coordinates. A copy is converted because the base class needs the
  // original.
  CPoint client = p;
  ScreenToClient(&client);
  if (CRect(m_rcContents).PtInRect(client)) return HTNOWHERE;
  return QMZ_Skin_Popup::OnNcHitTest(p);
}

void QMZ_MessageBox::OnPaint() {
  CPaintDC dc(this);
  CRect area(0, 0, m_rcPopup.right - m_rcPopup.left, m_rcPopup.bottom - m_rcPopup.top);
  // Declared after dc and so destroyed before it: the off-screen picture is copied while the paint
  // DC is still valid.
  QMZ_MemDC mem(&dc, &area);
  DrawBackground(&mem);
  DrawTitle(&mem);
  DrawMessage(&mem);
  if (m_nIconType != 0) DrawIcon(&mem);
}

long QMZ_MessageBox::DrawMessage(CDC* dc) {
  if (!dc) return E_INVALIDARG;
  if (m_strText.IsEmpty()) return E_FAIL;
  const int left = m_rcIcon.right + 5;
  CRect r(left, 40, left + m_nTextWidth, 40 + (m_bWrap ? m_nLineCount : 1) * m_nLineHeight);
  m_rcText = r;
  CFont font;
  font.CreateFontIndirect(&m_lfMessage);
  HGDIOBJ old = dc->SelectObject(&font);
  int mode = dc->SetBkMode(TRANSPARENT);
  COLORREF color = dc->SetTextColor(0x111111);
  for (int i = 0; i < m_nLineCount; ++i) {
    // The shift comes before drawing, so the first line starts one line height below 40.
    r.OffsetRect(0, m_nLineHeight);
    // A wrapped text has one entry in m_Lines but a higher line count. The first pass draws all of
    // it in the tall rectangle, and the later passes draw empty strings.
    const CString line = i < static_cast<int>(m_Lines.size()) ? m_Lines[static_cast<std::size_t>(i)] : CString();
    dc->DrawText(line, &r, m_bWrap ? m_nFormat : kLineFormat | DT_END_ELLIPSIS);
  }
  dc->SetTextColor(color);
  dc->SetBkMode(mode);
  // The font must leave the DC before the local CFont is destroyed.
  dc->SelectObject(old);
  return S_OK;
}

long QMZ_MessageBox::DrawIcon(CDC* dc) {
  if (!dc) return E_INVALIDARG;
  const int icon_h = m_bmIcon.GetBitmapHandle() ? m_bmIcon.GetHeight() : 0;
  const int contents_h = m_rcContents.bottom - m_rcContents.top;
  // Centres the icon in the contents area, moved down by 40: a contents height of 100 and an icon
  // of 32 give 50 - 16 + 40 = 74. Without a bitmap the height is 0 and nothing is drawn.
  m_rcIcon.top = contents_h / 2 - icon_h / 2 + 40;
  m_rcIcon.bottom = m_rcIcon.top + icon_h;
  if (m_bmIcon.GetBitmapHandle()) m_bmIcon.Draw(*dc, &m_rcIcon);
  return S_OK;
}

// The number passed to EndDialog becomes the result of DoModal and so the return value of Show.
void QMZ_MessageBox::OnYes() { EndDialog(6); }
void QMZ_MessageBox::OnNo() { EndDialog(7); }

}  // namespace QMZ::Controls
