// The about box, the overwrite question and the device information popup.
#include <string>

#include "QMZ_Library/QMZ_Dialog_SmallPopups.h"
#include "QMZ_Skin/QMZ_SkinLoader.h"
#include "plat/version_stamp.h"
#include "res_text.h"

namespace QMZ::Dialog {

using QMZ::Library::ResString;

namespace {

constexpr UINT IDS_VERSION_LABEL = 1319;
constexpr UINT IDS_ABOUT_TITLE = 5205;
constexpr UINT IDS_OVERWRITE_TITLE = 6211;
constexpr UINT IDS_DEVICE_TITLE = 5201;
constexpr UINT IDB_KOREAN_EDITION = 23135;
constexpr UINT IDB_INTERNATIONAL_EDITION = 23123;
// All three colour parts are equal, a middle grey, so their byte order in a COLORREF makes no
// difference.
constexpr COLORREF kInfoText = 0x777777;

// Gives null when there is no skin loader, so callers must test the result. The about box deletes
// the bitmap it gets from here.
HBITMAP SkinBitmap(UINT id) {
  HBITMAP bitmap = nullptr;
  if (QMZ::Skin::QMZ_SkinLoader* loader = QMZ::Skin::QMZ_SkinLoader::Instance()) loader->GetBitmap(id, bitmap);
  return bitmap;
}

}  // namespace

// ---- the about box ----

IMPLEMENT_DYNAMIC(QMZ_Dialog_HelpAbout, QMZ::Controls::QMZ_Skin_PopupDialog)

BEGIN_MESSAGE_MAP(QMZ_Dialog_HelpAbout, QMZ::Controls::QMZ_Skin_PopupDialog)
END_MESSAGE_MAP()

QMZ_Dialog_HelpAbout::QMZ_Dialog_HelpAbout(CWnd* parent) : QMZ_Skin_PopupDialog(IDD, parent) {}

QMZ_Dialog_HelpAbout::~QMZ_Dialog_HelpAbout() {
  // The control never frees what it shows.
  if (m_hPicture) ::DeleteObject(m_hPicture);
}

std::string QMZ_Dialog_HelpAbout::VersionText(const std::string& programPath) {
  const plat::Result<plat::FileVersion> stamp = plat::ReadVersionStamp(programPath);
  if (!stamp.ok()) return std::string();
  const plat::FileVersion& v = *stamp;
  // The stamp's dotted form, with every "." shown as "_".
  return std::to_string(v[0]) + "_" + std::to_string(v[1]) + "_" + std::to_string(v[2]) + "_" +
         std::to_string(v[3]);
}

CString QMZ_Dialog_HelpAbout::GetVersionInfo() { return VersionText(plat::RunningProgramPath()).c_str(); }

void QMZ_Dialog_HelpAbout::DoDataExchange(CDataExchange* dx) {
  QMZ_Skin_PopupDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_VERSION, m_Version);
}

BOOL QMZ_Dialog_HelpAbout::OnInitDialog() {
  QMZ_Skin_PopupDialog::OnInitDialog();
  SetTitle(ResString(IDS_ABOUT_TITLE).c_str(), false);
  ReplaceWithSkinButton(IDOK);
  // The edition picks both the bitmap and the place for it: 222 by 50 for the Korean one, 175 by
  // 63 for the other.
  const bool korean = m_bKoreanEdition != 0;
  const CRect place = korean ? CRect(71, 80, 293, 130) : CRect(69, 74, 244, 137);
  // The picture control is made at run time, with SS_BITMAP because SetBitmap needs that style;
  // SS_CENTERIMAGE centres the bitmap in the place.
  m_Picture.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_CENTERIMAGE, place, this, IDC_PICTURE);
  if (m_hPicture) ::DeleteObject(m_hPicture);  // of an earlier run
  m_hPicture = SkinBitmap(korean ? IDB_KOREAN_EDITION : IDB_INTERNATIONAL_EDITION);
  if (m_hPicture) m_Picture.SetBitmap(m_hPicture);
  // Without a readable stamp the line ends after the " : ".
  const std::string line = ResString(IDS_VERSION_LABEL) + " : " + std::string(GetVersionInfo());
  m_Version.SetWindowText(line.c_str());
  return TRUE;
}

// ---- the overwrite question ----

IMPLEMENT_DYNAMIC(QMZ_Dialog_OverPopup, QMZ::Controls::QMZ_Skin_PopupDialog)

BEGIN_MESSAGE_MAP(QMZ_Dialog_OverPopup, QMZ::Controls::QMZ_Skin_PopupDialog)
  ON_BN_CLICKED(IDC_ONE, &QMZ_Dialog_OverPopup::OnButtonClickOneOver)
  ON_BN_CLICKED(IDC_ALL, &QMZ_Dialog_OverPopup::OnButtonClickAllOver)
END_MESSAGE_MAP()

QMZ_Dialog_OverPopup::QMZ_Dialog_OverPopup(CWnd* parent) : QMZ_Skin_PopupDialog(IDD, parent) {}

QMZ_Dialog_OverPopup::~QMZ_Dialog_OverPopup() = default;

void QMZ_Dialog_OverPopup::DoDataExchange(CDataExchange* dx) {
  QMZ_Skin_PopupDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_TEXT, m_Text);
}

BOOL QMZ_Dialog_OverPopup::OnInitDialog() {
  QMZ_Skin_PopupDialog::OnInitDialog();
  // The question is copied from m_strText here, so the caller has to set it before the dialog
  // runs.
  m_Text.SetWindowText(m_strText);
  SetTitle(ResString(IDS_OVERWRITE_TITLE).c_str(), false);
  ReplaceWithSkinButton(IDCANCEL);
  ReplaceWithSkinButton(IDC_ONE);
  ReplaceWithSkinButton(IDC_ALL);
  return TRUE;
}

// Both answers end the dialog with IDOK, so the caller tells them apart by the two flags. Each
// handler sets its own and clears the other, which keeps them exclusive when the same object is
// run again.
void QMZ_Dialog_OverPopup::OnButtonClickOneOver() {
  m_bOneOver = 1;
  m_bAllOver = 0;
  EndDialog(IDOK);
}

void QMZ_Dialog_OverPopup::OnButtonClickAllOver() {
  m_bAllOver = 1;
  m_bOneOver = 0;
  EndDialog(IDOK);
}

// ---- the device information ----

IMPLEMENT_DYNAMIC(QMZ_Dialog_DeviceInfoPopup, QMZ::Controls::QMZ_Skin_PopupDialog)

BEGIN_MESSAGE_MAP(QMZ_Dialog_DeviceInfoPopup, QMZ::Controls::QMZ_Skin_PopupDialog)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

// The window the scroll bar drives: the frame (5044) around the text. It
// scrolls the text (5045) and keeps the text's position as its own, which
// the bar reads after page steps and drags.
class QMZ_Dialog_DeviceInfoPopup::ScrollTarget : public CStatic {
 public:
  explicit ScrollTarget(QMZ_Dialog_DeviceInfoPopup& owner) : m_Owner(owner) {}

 protected:
  // Both messages end here with 0 and are not passed to CStatic, as the frame has nothing of its
  // own to scroll.
  LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp) override {
    if (message == WM_VSCROLL || message == WM_MOUSEWHEEL) {
      if (CWnd* text = m_Owner.GetDlgItem(IDC_TEXT)) {
        // The wheel distance is the signed high word: 120 sends one line up, -120 one line down.
        // The cast to short is what keeps the sign.
        if (message == WM_VSCROLL)
          text->SendMessage(WM_VSCROLL, LOWORD(wp), 0);
        else
          text->SendMessage(WM_VSCROLL, static_cast<short>(HIWORD(wp)) > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
      }
      // Called after the text has moved, so the bar shows where the text really stopped, for
      // example at its last line.
      m_Owner.SyncScrollBar();
      return 0;
    }
    return CStatic::WindowProc(message, wp, lp);
  }

 private:
  QMZ_Dialog_DeviceInfoPopup& m_Owner;
};

// The text scrolls itself with the wheel and the keys; the bar follows.
class QMZ_Dialog_DeviceInfoPopup::TextWatch : public CEdit {
 public:
  explicit TextWatch(QMZ_Dialog_DeviceInfoPopup& owner) : m_Owner(owner) {}

 protected:
  LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp) override {
    // The edit control handles the message first; asked earlier, it would still report the old top
    // line.
    const LRESULT result = CEdit::WindowProc(message, wp, lp);
    // Mouse moves and the button's release are included because dragging a selection past the edge
    // scrolls the text too.
    if (message == WM_MOUSEWHEEL || message == WM_KEYDOWN || message == WM_MOUSEMOVE || message == WM_LBUTTONUP)
      m_Owner.SyncScrollBar();
    return result;
  }

 private:
  QMZ_Dialog_DeviceInfoPopup& m_Owner;
};

// The two helpers only store the reference to the dialog while it is being built, and they die
// with it, so the reference holds for their whole life.
QMZ_Dialog_DeviceInfoPopup::QMZ_Dialog_DeviceInfoPopup(CWnd* parent)
    : QMZ_Skin_PopupDialog(IDD, parent),
      m_pTarget(std::make_unique<ScrollTarget>(*this)),
      m_pText(std::make_unique<TextWatch>(*this)) {}

// Defined here, where ScrollTarget and TextWatch are complete types, which the unique_ptr members
// need for deleting them.
QMZ_Dialog_DeviceInfoPopup::~QMZ_Dialog_DeviceInfoPopup() = default;

void QMZ_Dialog_DeviceInfoPopup::DoDataExchange(CDataExchange* dx) {
  QMZ_Skin_PopupDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_TEXT, m_strInfo);
}

int QMZ_Dialog_DeviceInfoPopup::GetTopLine() {
  CWnd* text = GetDlgItem(IDC_TEXT);
  return text ? static_cast<int>(text->SendMessage(EM_GETFIRSTVISIBLELINE)) : 0;
}

// The text's first visible line is the one true position; this copies it to the frame's own scroll
// data and to the visible bar. The handle tests allow calls before OnInitDialog has attached or
// created those windows.
void QMZ_Dialog_DeviceInfoPopup::SyncScrollBar() {
  const int top = GetTopLine();
  if (m_pTarget->m_hWnd) {
    // Windows lets a position go up to the maximum minus the page plus 1, so a page of 1 keeps
    // m_nMaxTop itself reachable.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, m_nMaxTop, 1, top, 0};
    ::SetScrollInfo(m_pTarget->m_hWnd, SB_VERT, &si, FALSE);
  }
  if (m_ScrollBar.m_hWnd) m_ScrollBar.SetPos(top);
}

BOOL QMZ_Dialog_DeviceInfoPopup::OnInitDialog() {
  m_nInframeTopMargin = 40;
  QMZ_Skin_PopupDialog::OnInitDialog();
  SetTitle(ResString(IDS_DEVICE_TITLE).c_str(), false);
  ReplaceWithSkinButton(IDOK);
  SetInframeTopMargin(40);
  CWnd* frame = GetDlgItem(IDC_FRAME);
  CWnd* text = GetDlgItem(IDC_TEXT);
  if (frame && text) {
    // Attached before the rest, because the position of the bar is taken from m_pTarget's window
    // and SyncScrollBar skips a target without one.
    m_pTarget->SubclassWindow(frame->m_hWnd);
    m_pText->SubclassWindow(text->m_hWnd);
    // The last top line the text can scroll to.
    const int top = GetTopLine();
    // Measured by trying: scroll to the end, read the top line, scroll back. With 30 lines and 10
    // visible, m_nMaxTop becomes 20, and from a start at 0 the way back is 0 - 20 = -20 lines. A
    // text that fits gives 0.
    text->SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
    m_nMaxTop = GetTopLine();
    text->SendMessage(EM_LINESCROLL, 0, top - m_nMaxTop);

    CRect r;
    m_pTarget->GetWindowRect(&r);
    // The bar is a child of the dialog, so its rectangles are needed in the dialog's coordinates.
    ScreenToClient(&r);
    const int x = r.right;
    // The bar is 12 wide and starts at the frame's right edge. For a frame from 100 to 300 the end
    // pieces lie at 100 to 112 and 288 to 300, the stretch between them at 112 to 288, and the
    // last rectangle, 41 high, at 112 to 153.
    m_ScrollBar.CreateScrollBar(1, IDC_SCROLLBAR, this, CRect(x, r.top, x + 12, r.bottom),
                                CRect(x, r.top + 12, x + 12, r.bottom - 12), CRect(x, r.top, x + 12, r.top + 12),
                                CRect(x, r.bottom - 12, x + 12, r.bottom),
                                CRect(x, r.top + 12, x + 12, r.top + 53));
    m_ScrollBar.LoadImages_Dll(21411, 21406, 21407, 21408, 21404, 21410);
    m_ScrollBar.SetMessageWnd(m_pTarget.get());
    m_ScrollBar.SetRange(0, m_nMaxTop, TRUE);
    m_ScrollBar.SetPageSize(1);
    // Comes last, since the position makes sense only once the range is set.
    SyncScrollBar();
  }
  if (CWnd* ok = GetDlgItem(IDOK)) ok->SetFocus();
  // FALSE tells Windows that the focus has been set here; TRUE would move it to the first control.
  return FALSE;
}

// The base chooses the brush, and the text colour is set after it so that the base cannot
// overwrite it. Controls other than the text keep the base's colours.
HBRUSH QMZ_Dialog_DeviceInfoPopup::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color) {
  HBRUSH brush = QMZ_Skin_PopupDialog::OnCtlColor(dc, wnd, ctl_color);
  if (wnd && wnd->GetDlgCtrlID() == IDC_TEXT) dc->SetTextColor(kInfoText);
  return brush;
}

}  // namespace QMZ::Dialog
