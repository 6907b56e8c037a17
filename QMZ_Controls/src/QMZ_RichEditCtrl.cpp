/*
 * Gives a rich edit box one font and paragraph format, and empties it when the user enters it
 * while m_bFirst is still set. SetText is the way in: it runs SetFontFormat, streams the string
 * through StreamInCallback, then clears m_bFirst. Focus and left clicks both lead to ClearHint, so
 * text put in by SetText survives them.
 */
#include "QMZ_Controls/QMZ_RichEditCtrl.h"
#include <algorithm>
#include <cstring>
#include "QMZ_Controls/QMZ_MessageBox.h"

namespace QMZ::Controls {

IMPLEMENT_DYNAMIC(QMZ_RichEditCtrl, CRichEditCtrl)

BEGIN_MESSAGE_MAP(QMZ_RichEditCtrl, CRichEditCtrl)
  ON_CONTROL_REFLECT(EN_SETFOCUS, &QMZ_RichEditCtrl::OnSetFocusReflect)
  ON_WM_LBUTTONDOWN()
  ON_WM_NCCALCSIZE()
END_MESSAGE_MAP()

// The rich edit window class is always registered here, so there is no
// library to load.
QMZ_RichEditCtrl::QMZ_RichEditCtrl() {
  m_lf.lfHeight = 12;
  m_lf.lfCharSet = DEFAULT_CHARSET;
  const std::string face = QMZ_MessageBox::QMZ_GetResString(1240);
  // At most 31 bytes are copied, and strncpy adds no terminator to a name that long, so the last
  // byte is set by hand.
  std::strncpy(m_lf.lfFaceName, face.c_str(), 31);
  m_lf.lfFaceName[31] = 0;
}

QMZ_RichEditCtrl::~QMZ_RichEditCtrl() = default;

// Hands over the next piece and erases it from the CString behind the cookie, so that string is
// used up. With 10 bytes left and room for 4, the calls give 4, 4, 2 and then 0, which ends the
// stream.
DWORD QMZ_RichEditCtrl::StreamInCallback(DWORD_PTR cookie, BYTE* buffer, LONG count, LONG* done) {
  auto* text = reinterpret_cast<CString*>(cookie);
  std::string& s = text->str();
  const std::size_t n = std::min<std::size_t>(s.size(), count > 0 ? static_cast<std::size_t>(count) : 0);
  std::memcpy(buffer, s.data(), n);
  s.erase(0, n);
  if (done) *done = static_cast<LONG>(n);
  return 0;
}

DWORD QMZ_RichEditCtrl::StreamOutCallback(DWORD_PTR cookie, BYTE* buffer, LONG count, LONG* done) {
  auto* text = reinterpret_cast<CString*>(cookie);
  if (count > 0) text->str().append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(count));
  if (done) *done = count;
  return 0;
}

bool QMZ_RichEditCtrl::SetFontFormat() {
  CHARFORMAT2 cf{};
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_CHARSET;
  cf.dwEffects = 0;
  // Character heights are in twips, 20 to a point: size 9 gives 180.
  cf.yHeight = m_nFontSize * 20;
  cf.crTextColor = m_clrText;
  cf.bCharSet = m_lf.lfCharSet;
  cf.bPitchAndFamily = m_lf.lfPitchAndFamily;
  std::memcpy(cf.szFaceName, m_lf.lfFaceName, sizeof cf.szFaceName);
  cf.szFaceName[sizeof cf.szFaceName - 1] = 0;
  SetWordCharFormat(cf);
  SetSel(0, -1);
  SetSelectionCharFormat(cf);

  PARAFORMAT2 pf{};
  pf.cbSize = sizeof pf;
  pf.dwMask = PFM_SPACEBEFORE | PFM_SPACEAFTER | PFM_LINESPACING | PFM_OFFSET;
  pf.dySpaceBefore = 30;
  pf.dySpaceAfter = 30;
  pf.bLineSpacingRule = 5;
  pf.dyLineSpacing = 0;
  pf.dxOffset = 0;
  SendMessage(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
  SetSel(0, 0);
  return true;
}

bool QMZ_RichEditCtrl::SetText(const char* text) {
  if (!text) return false;
  SetFontFormat();
  CString remaining(text);
  EDITSTREAM es{};
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&remaining);
  es.pfnCallback = &QMZ_RichEditCtrl::StreamInCallback;
  StreamIn(static_cast<int>(SF_TEXT), es);
  m_bFirst = false;
  return true;
}

// SetText clears m_bFirst, so whichever of focus or click comes second does nothing.
void QMZ_RichEditCtrl::ClearHint() {
  if (m_bFirst) SetText("");
}

void QMZ_RichEditCtrl::OnSetFocusReflect() { ClearHint(); }

void QMZ_RichEditCtrl::OnLButtonDown(UINT, CPoint) {
  ClearHint();
  Default();
}

void QMZ_RichEditCtrl::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) {
  // The styles must go before Default works out the client area, or room would be kept for the
  // native bars.
  ModifyStyle(WS_HSCROLL | WS_VSCROLL, 0);
  Default();
}

}  // namespace QMZ::Controls
