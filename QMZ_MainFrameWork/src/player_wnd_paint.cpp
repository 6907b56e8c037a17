// The player bar's painting: the time, the format glyphs and the song
// texts or lyrics, drawn off-screen over what the window shows and copied
// back with the key colour.
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_PlayerDisplay.h"
#include "QMZ_PlayerWnd.h"

namespace QMZ::Main {
namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kTimeColour = 0x7D493D;
constexpr COLORREF kTextColour = 0xAF6E33;
constexpr COLORREF kNextLyricColour = 0xDBA660;

// A height as a cell height (positive), as the bar's texts are sized.
HFONT MakeFont(int height) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWeight = FW_BOLD;
  lf.lfCharSet = DEFAULT_CHARSET;
  QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(1240).substr(0, 31).copy(lf.lfFaceName, sizeof lf.lfFaceName - 1);
  return CreateFontIndirect(&lf);
}

int TextWidth(HDC dc, const std::string& s) {
  SIZE size{};
  GetTextExtentPoint32(dc, s.c_str(), static_cast<int>(s.size()), &size);
  return size.cx;
}

void DrawLine(HDC dc, const std::string& s, RECT r, UINT align, COLORREF colour) {
  SetTextColor(dc, colour);
  DrawText(dc, s.c_str(), static_cast<int>(s.size()), &r, align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
}

}  // namespace

BOOL QMZ_PlayerWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void QMZ_PlayerWnd::OnPaint() {
  CPaintDC paint(this);
  const HDC screen = paint.GetSafeHdc();
  CRect dirty;
  paint.GetClipBox(&dirty);
  CRect client;
  GetClientRect(&client);
  dirty.IntersectRect(dirty, client);
  if (dirty.IsRectEmpty()) return;
  // Off-screen, over the dirty area only (the memory DC keeps the bar's
  // coordinates): what the window shows now, the bar's own pixels over it
  // (which clears what was drawn before), then the parts.
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, dirty.Width(), dirty.Height());
  HGDIOBJ old = SelectObject(mem, bm);
  SetWindowOrgEx(mem, dirty.left, dirty.top, nullptr);
  BitBlt(mem, dirty.left, dirty.top, dirty.Width(), dirty.Height(), screen, dirty.left, dirty.top, SRCCOPY);
  DrawSkin(mem, dirty, true);
  SetBkMode(mem, TRANSPARENT);
  // Each part is drawn only where it meets the dirty area.
  CRect part;
  if (part.IntersectRect(dirty, CRect(kTimeArea))) PaintTime(mem);
  if (part.IntersectRect(dirty, CRect(kInfoArea))) PaintInfo(mem);
  if (part.IntersectRect(dirty, CRect(kTextArea))) PaintTexts(mem);
  TransparentBlt(screen, dirty.left, dirty.top, dirty.Width(), dirty.Height(), mem, dirty.left, dirty.top,
                 dirty.Width(), dirty.Height(), kKey);
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);
}

HFONT QMZ_PlayerWnd::Font(int which) {
  // 0 the time (12), 1 the texts (13 international, 12 Korean); made once.
  HFONT& font = which == 0 ? m_hTimeFont : m_hTextFont;
  if (!font) font = MakeFont(which == 0 ? 12 : (m_pHost && m_pHost->GetEdition() == 0 ? 12 : 13));
  return font;
}

void QMZ_PlayerWnd::PaintTime(HDC dc) {
  HGDIOBJ old = SelectObject(dc, Font(0));
  const std::string text = TimeText(m_nTimeView, m_nPosition, m_nDuration);
  DrawLine(dc, text, kTimeArea, DT_LEFT, kTimeColour);
  SelectObject(dc, old);
}

void QMZ_PlayerWnd::DrawDigits(HDC dc, const std::string& text, int right, int top) {
  int x = right;
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    const int g = DigitGlyph(*it);
    if (g < 0) continue;
    const int w = kDigitEdges[g + 1] - kDigitEdges[g];
    x -= w;
    m_Digits.DrawTrans(dc, x, top, w, 5, kDigitEdges[g], 0, w, 5, kKey);
  }
}

void QMZ_PlayerWnd::PaintInfo(HDC dc) {
  if (m_nCodecIcon < 0) return;
  DrawDigits(dc, BitRateText(m_nBitRate), 358, 55);
  DrawDigits(dc, SampleRateText(m_nSampleRate), 364, 47);
  QMZ::Controls::QMZ_MemBm& mark = m_nChannels == 1 ? m_Mono : m_Stereo;
  const int mark_left = kInfoArea.right - mark.GetWidth();
  mark.DrawTrans(dc, mark_left, kInfoArea.top, mark.GetWidth(), mark.GetHeight(), kKey);
  const int w = kCodecEdges[m_nCodecIcon + 1] - kCodecEdges[m_nCodecIcon];
  m_Codecs.DrawTrans(dc, mark_left - 4 - w, kInfoArea.top, w, 5, kCodecEdges[m_nCodecIcon], 0, w, 5, kKey);
}

void QMZ_PlayerWnd::PaintTexts(HDC dc) {
  HGDIOBJ old = SelectObject(dc, Font(1));
  const RECT row1{kTextArea.left, kTextArea.top, kTextArea.right, 51};
  const RECT row2{kTextArea.left, 51, kTextArea.right, kTextArea.bottom};
  if (m_nDisplayMode == 0) {
    DrawLine(dc, m_strTitle, row1, DT_LEFT, kTextColour);
    DrawLine(dc, m_strArtist, row2, DT_LEFT, kTextColour);
  } else if (m_nLyricsView == 0) {
    DrawLine(dc, TitleArtistLine(m_strTitle, m_strArtist), row1, DT_LEFT, kTextColour);
    DrawLine(dc, m_strLyric1, row2, DT_LEFT, kTextColour);
  } else if (m_nLyricsView == 1) {
    DrawLine(dc, m_strLyric1, row1, DT_LEFT, kTextColour);
    DrawLine(dc, m_strLyric2, row2, DT_LEFT, kNextLyricColour);
  } else {
    const int width = kTextArea.right - kTextArea.left;
    const LyricRows rows = SplitLyric(m_strLyric1, width, [dc](const std::string& s) { return TextWidth(dc, s); });
    if (rows.second.empty()) {
      DrawLine(dc, rows.first, kTextArea, DT_CENTER, kTextColour);
    } else {
      DrawLine(dc, rows.first, row1, DT_CENTER, kTextColour);
      DrawLine(dc, rows.second, row2, DT_CENTER, kTextColour);
    }
  }
  SelectObject(dc, old);
}

}  // namespace QMZ::Main
