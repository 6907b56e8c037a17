/*
 * Draws the strip at the bottom of the main window, with item counts and sizes on the left and
 * three buttons on the right. The figures are fetched from m_Source at each paint, so a repaint is
 * enough to bring the text up to date. FooterLine and FooterSizeText turn them into text without
 * touching the window. The kButtons table drives creation, placement and lookup, and a click is
 * turned into the table's message to the parent.
 */
#include <cstdio>

#include "QMZ_Controls/QMZ_MessageBox.h"
#include "window_class.h"
#include "QMZ_MainFrame_FooterWnd.h"
#include "QMZ_MainMessages.h"
#include "plat/gdi.h"

namespace QMZ::Main {
namespace {

constexpr char kFooterClass[] = "QMZ MainFramework Footer Class";

// The buttons that exist in this build: id, bitmap, tooltip, x from the
// right edge, the message they send to the parent.
struct FooterButton {
  UINT id, bitmap, tip;
  int from_right;
  UINT message;
};
// m_Buttons runs parallel to this table by index, so the two must keep the same order and length.
// Offsets step by 31 and buttons are 23 wide, which leaves 8 pixels between them.
constexpr FooterButton kButtons[3] = {
    {12047, 21505, 1266, 62, WM_QMZ_FOOTER_DELETE},
    {12050, 21508, 3334, 93, WM_QMZ_FOOTER_OPENCD},
    {12051, 21510, 3322, 124, WM_QMZ_FOOTER_RIPCD},
};

// The value is spliced in as text and the format never reaches printf, so other percent signs in
// it do no harm. "%d songs" with 3 gives "3 songs"; a format without %d comes back unchanged.
std::string Format(const std::string& format, int value) {
  // The count format comes from the language library: only one %d is taken.
  const std::size_t at = format.find("%d");
  if (at == std::string::npos) return format;
  return format.substr(0, at) + std::to_string(value) + format.substr(at + 2);
}

}  // namespace

// Units are binary: 1572864 bytes give "1.50 MB", and GB starts at exactly 2^30 bytes, shown as
// "1.00 GB".
std::string FooterSizeText(std::uint64_t bytes) {
  char buf[64];
  if (bytes >= (std::uint64_t{1} << 30))
    std::snprintf(buf, sizeof buf, "%.2f GB", static_cast<double>(bytes) / (1u << 30));
  else
    std::snprintf(buf, sizeof buf, "%.2f MB", static_cast<double>(bytes) / (1u << 20));
  return buf;
}

// With "%d songs", two of ten selected, 3 MB selected and a total text of "40.00 MB", the line
// reads "2 songs / 10 songs    |    3.00 MB / 40.00 MB".
std::string FooterLine(const QMZ_FooterFigures& f, const std::string& count_format) {
  // No list shown: no selection and no size, not a size of all bits set.
  const int selected = f.selected_size ? f.selected_count : 0;
  return Format(count_format, selected) + " / " + Format(count_format, f.item_count) + "    |    " +
         FooterSizeText(f.selected_size.value_or(0)) + " / " + f.total_size_text;
}

BEGIN_MESSAGE_MAP(QMZ_MainFrame_FooterWnd, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
END_MESSAGE_MAP()

QMZ_MainFrame_FooterWnd::QMZ_MainFrame_FooterWnd() = default;
QMZ_MainFrame_FooterWnd::~QMZ_MainFrame_FooterWnd() {
  // Destroyed here, while m_Buttons and this class's handlers still exist.
  if (m_hWnd) DestroyWindow();
}

// Window creation passes through here, so the class is registered before it is first needed. The
// static keeps the one result for all later footers, failure included.
BOOL QMZ_MainFrame_FooterWnd::PreCreateWindow(CREATESTRUCT& cs) {
  static const bool registered = RegisterWindowClass(kFooterClass);
  if (!registered) return FALSE;
  cs.lpszClass = kFooterClass;
  return CWnd::PreCreateWindow(cs);
}

HRESULT QMZ_MainFrame_FooterWnd::CreateFooter(UINT id, const RECT& rect, CWnd* parent, int edition) {
  if (!parent) return E_INVALIDARG;
  // Set before the window exists, because OnPaint chooses the font height by it.
  m_nEdition = edition;
  if (!CreateEx(0, kFooterClass, "", WS_CHILD | WS_VISIBLE, rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top, parent->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))))
    return E_FAIL;
  for (std::size_t i = 0; i < std::size(kButtons); ++i) {
    // A missing bitmap leaves that button out; the others are made.
    QMZ::Controls::QMZ_Skin_Button& b = m_Buttons[i];
    b.SetTrans(0xFF00FF, 1);
    b.SetBitmap_DLL(kButtons[i].bitmap, 0, 0, QMZ::Controls::QMZ_Skin_Button::BUTTON_STYLE_NORMAL);
    if (b.CreateSkinButton(kButtons[i].id, 0, 5, this, QMZ::Controls::QMZ_Control::QMZ_IMG_HORZ) != S_OK) continue;
    b.SetTooltipText(QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(kButtons[i].tip).c_str(), 1);
  }
  // The buttons were all created at x = 0, and any WM_SIZE sent during CreateEx came before they
  // existed, so they are placed now.
  Layout();
  return 0;
}

// Null for an id outside kButtons and for a button whose creation failed; EnableButton reports
// both as E_FAIL.
CWnd* QMZ_MainFrame_FooterWnd::GetButton(UINT id) {
  for (std::size_t i = 0; i < std::size(kButtons); ++i)
    if (kButtons[i].id == id && m_Buttons[i].m_hWnd) return &m_Buttons[i];
  return nullptr;
}

HRESULT QMZ_MainFrame_FooterWnd::EnableButton(UINT id, BOOL on) {
  CWnd* b = GetButton(id);
  if (!b) return E_FAIL;
  b->EnableWindow(on);
  return 0;
}

BOOL QMZ_MainFrame_FooterWnd::OnCommand(WPARAM wp, LPARAM lp) {
  for (const FooterButton& b : kButtons)
    if (LOWORD(wp) == b.id && HIWORD(wp) == BN_CLICKED) {
      // Sent rather than posted, so the parent has finished the command when this returns.
      if (CWnd* parent = GetParent()) parent->SendMessage(b.message, 0, 0);
      return TRUE;
    }
  return CWnd::OnCommand(wp, lp);
}

void QMZ_MainFrame_FooterWnd::Layout() {
  CRect c;
  GetClientRect(&c);
  // The text stops 140 pixels from the right edge, and the leftmost button starts at 124. In a
  // footer 500 wide the text ends at 360 and that button begins at 376.
  m_rcText = CRect(c.left + 15, c.top + 5, c.right + c.left - 140, c.top + 24);
  for (std::size_t i = 0; i < std::size(kButtons); ++i)
    if (m_Buttons[i].m_hWnd) m_Buttons[i].MoveWindow(c.right - kButtons[i].from_right, 5, 23, 19, FALSE);
}

HRESULT QMZ_MainFrame_FooterWnd::EnableRemoveButton(BOOL on) { return EnableButton(12047, on); }
HRESULT QMZ_MainFrame_FooterWnd::EnableRipButton(BOOL on) { return EnableButton(12051, on); }
HRESULT QMZ_MainFrame_FooterWnd::EnableCdButton(BOOL on) { return EnableButton(12050, on); }
HRESULT QMZ_MainFrame_FooterWnd::EnableCdFilesButton(BOOL on) { return EnableButton(12052, on); }

// The flag records the wanted state on its own: kButtons has no entry 12049, so EnableButton's
// result is not passed on.
HRESULT QMZ_MainFrame_FooterWnd::EnableSendButton(BOOL on) {
  m_bSendEnabled = on;
  EnableButton(12049, on);
  return 0;
}

void QMZ_MainFrame_FooterWnd::DisableListButtons() {
  EnableButton(12052, FALSE);
  EnableButton(12049, FALSE);
  m_bSendEnabled = FALSE;
  EnableButton(12047, FALSE);
}

void QMZ_MainFrame_FooterWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  Layout();
  Invalidate(FALSE);
}

// Claims the erase as done, since OnPaint covers the whole client area from a memory bitmap and
// erasing first would flicker.
BOOL QMZ_MainFrame_FooterWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void QMZ_MainFrame_FooterWnd::OnPaint() {
  CPaintDC dc(this);
  CRect c;
  GetClientRect(&c);
  HDC h = dc.GetSafeHdc();
  HDC mem = CreateCompatibleDC(h);
  HBITMAP bm = CreateCompatibleBitmap(h, c.Width(), c.Height());
  HGDIOBJ old = SelectObject(mem, bm);
  HBRUSH back = CreateSolidBrush(RGB(0xF1, 0xF1, 0xF1));
  FillRect(mem, &c, back);
  DeleteObject(back);
  HPEN line = CreatePen(PS_SOLID, 1, RGB(0xBD, 0xBD, 0xBD));
  HGDIOBJ old_pen = SelectObject(mem, line);
  MoveToEx(mem, c.left, c.top, nullptr);
  LineTo(mem, c.right, c.top);
  SelectObject(mem, old_pen);
  DeleteObject(line);
  BitBlt(h, 0, 0, c.Width(), c.Height(), mem, 0, 0, SRCCOPY);
  // The bitmap must be out of the device context before it can be deleted.
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);

  const QMZ_FooterFigures figures = m_Source ? m_Source() : QMZ_FooterFigures{0, 0, std::nullopt, "0.00 MB"};
  const std::string text =
      FooterLine(figures, QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(1248));
  LOGFONT lf{};
  lf.lfHeight = m_nEdition == 0 ? 12 : 13;
  lf.lfCharSet = DEFAULT_CHARSET;
  // At most 31 characters are copied into the zeroed structure, so the face name keeps its
  // terminating zero.
  QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(1240).substr(0, 31).copy(lf.lfFaceName, sizeof lf.lfFaceName - 1);
  HFONT font = CreateFontIndirect(&lf);
  HGDIOBJ old_font = SelectObject(h, font);
  SetTextColor(h, RGB(0x66, 0x66, 0x66));
  SetBkMode(h, TRANSPARENT);
  RECT r = m_rcText;
  DrawText(h, text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
  SelectObject(h, old_font);
  DeleteObject(font);
}

}  // namespace QMZ::Main
