// The lyrics popup: the full lyrics an MP3 file carries, in a read-only
// skinned rich edit under the song's name.
#include <cstring>
#include <memory>

#include "QMZ_Controls/CoolScrollbar.h"
#include "QMZ_Library/QMZ_Dialog_Lyric.h"
#include "QMZ_Media/QMZ_Lyrics.h"
#include "QMZ_Media/QMZ_MediaKinds.h"
#include "QMZ_Skin/QMZ_SkinLoader.h"
#include "res_text.h"

namespace QMZ::Dialog {

using QMZ::Library::ResString;

namespace {
constexpr UINT IDS_TITLE = 5207;
constexpr UINT IDS_NAME_FONT = 5208;
constexpr UINT IDB_PICTURE = 23122;
constexpr COLORREF kBack = 0xF1F1F1;
// A COLORREF is laid out as 0xBBGGRR, so this is red 0x44, green 0x5A, blue 0x81: a muted blue.
constexpr COLORREF kNameText = 0x815A44;
constexpr COLORREF kLyricsText = 0x777777;
}  // namespace

IMPLEMENT_DYNAMIC(QMZ_Dialog_LyricPopup, QMZ::Controls::QMZ_Skin_PopupDialog)

BEGIN_MESSAGE_MAP(QMZ_Dialog_LyricPopup, QMZ::Controls::QMZ_Skin_PopupDialog)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

QMZ_Dialog_LyricPopup::QMZ_Dialog_LyricPopup(CWnd* parent) : QMZ_Skin_PopupDialog(IDD, parent), m_brBack(kBack) {}

// The static control merely shows the bitmap, so the dialog keeps the handle and deletes it.
QMZ_Dialog_LyricPopup::~QMZ_Dialog_LyricPopup() {
  if (m_hPicture) ::DeleteObject(m_hPicture);
}

// Call before DoModal, and open the dialog only on 1. The old text is cleared first, so a failed
// call leaves no lyrics of an earlier file.
int QMZ_Dialog_LyricPopup::SetFile(const char* path) {
  m_strLyrics.Empty();
  if (!path || QMZ::Media::QMZ_Media::GetFileType(path) == 0) return 0;
  std::unique_ptr<QMZ::Media::QMZ_Media> media(QMZ::Media::QMZ_Media::Instance(path, true, nullptr));
  if (!media || media->get_MediaType() != QMZ::Media::QMZ_MEDIATYPE_MP3) return 0;
  auto* mp3 = dynamic_cast<QMZ::Media::QMZ_MediaMP3*>(media.get());
  if (!mp3) return 0;
  unsigned char* buffer = nullptr;
  int size = 0;
  mp3->GetLDBLyricsBuffer(&buffer, size);
  // Owned at once, so each way out frees it; the array form matches how the buffer was allocated.
  std::unique_ptr<unsigned char[]> owned(buffer);
  int found = 0;
  // A separate instance that ends with this call, not the shared one behind LyricsEngine().
  std::unique_ptr<QMZ::Lyrics::QMZ_Lyrics> lyrics(QMZ::Lyrics::QMZ_Lyrics::Instance(QMZ::Media::QMZ_LYRICSTYPE_LDB));
  if (lyrics && buffer && size > 0 && lyrics->SetTag(buffer, size) == 1) {
    m_strLyrics = lyrics->GetFullLyrics().c_str();
    found = 1;
  }
  return found;
}

// Carries both strings into the controls, so they must be set before the dialog opens.
void QMZ_Dialog_LyricPopup::DoDataExchange(CDataExchange* dx) {
  QMZ_Skin_PopupDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_NAME, m_strName);
  DDX_Text(dx, IDC_LYRICS, m_strLyrics);
}

BOOL QMZ_Dialog_LyricPopup::OnInitDialog() {
  // The band above the contents holds the picture and the song's name; the
  // template's controls are laid out below it.
  m_nInframeTopMargin = 40;
  QMZ_Skin_PopupDialog::OnInitDialog();
  SetTitle(ResString(IDS_TITLE).c_str(), false);
  ReplaceWithSkinButton(IDOK);
  SetInframeTopMargin(40);

  if (CWnd* picture = GetDlgItem(IDC_PICTURE)) {
    if (QMZ::Skin::QMZ_SkinLoader* loader = QMZ::Skin::QMZ_SkinLoader::Instance())
      loader->GetBitmap(IDB_PICTURE, m_hPicture);
    if (m_hPicture) picture->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_hPicture));
  }

  LOGFONT lf{};
  // A positive height asks for a cell of 12 units, internal leading included; a negative one would
  // measure the characters alone.
  lf.lfHeight = 12;
  lf.lfWeight = FW_BOLD;
  lf.lfCharSet = DEFAULT_CHARSET;
  // The face name holds 32 characters; copying at most 31 into the zeroed structure keeps the
  // terminator.
  std::strncpy(lf.lfFaceName, ResString(IDS_NAME_FONT).c_str(), 31);
  m_fontName.CreateFontIndirect(&lf);
  if (CWnd* name = GetDlgItem(IDC_NAME)) name->SetFont(&m_fontName);

  // The template's edit gives way to the skinned rich edit, 12 pixels wider
  // for its scroll bar.
  if (CWnd* old = GetDlgItem(IDC_LYRICS)) {
    CRect r;
    old->GetWindowRect(&r);
    // GetWindowRect gives screen coordinates, while Create expects those of the parent's client
    // area.
    ScreenToClient(&r);
    r.right += 12;
    // Fetched while the old edit still exists, because a destroyed window cannot be asked for its
    // font.
    CFont* font = old->GetFont();
    old->DestroyWindow();
    // Reuses the old control's id, so DoDataExchange and OnCtlColor still find it under
    // IDC_LYRICS.
    m_Lyrics.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY, r, this, IDC_LYRICS);
    m_Lyrics.InitScrollBars(1);
    // Only the vertical bar: the lines wrap.
    QMZ::Controls::CoolSB_ShowScrollBar(m_Lyrics.m_hWnd, SB_HORZ, FALSE);
    if (font) m_Lyrics.SetFont(font);
    // A rich edit takes its colour from its character format.
    CHARFORMAT cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_COLOR;
    cf.crTextColor = kLyricsText;
    m_Lyrics.SetDefaultCharFormat(cf);
    // The data exchange filled the edit that is now gone, so the text is set again, after the
    // colour it should take.
    m_Lyrics.SetWindowText(m_strLyrics);
    m_Lyrics.SetupScrollBars();
  }
  if (CWnd* name = GetDlgItem(IDC_NAME)) name->SetFocus();
  // FALSE tells Windows that the focus has been set here; TRUE would move it to the first tab
  // stop.
  return FALSE;
}

// The base class goes first so that its skinning applies to the other controls. The name returns
// its own brush, whose colour must equal the text background or the letters would stand in boxes.
HBRUSH QMZ_Dialog_LyricPopup::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color) {
  HBRUSH brush = QMZ_Skin_PopupDialog::OnCtlColor(dc, wnd, ctl_color);
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  if (id == IDC_NAME) {
    dc->SetTextColor(kNameText);
    dc->SetBkColor(kBack);
    return static_cast<HBRUSH>(m_brBack.GetSafeHandle());
  }
  if (id == IDC_LYRICS) dc->SetTextColor(kLyricsText);
  return brush;
}

}  // namespace QMZ::Dialog
