/*
 * Shows one media file's name, path, size, tags and audio details in a skinned dialog. SetFile
 * reads them into string members, which dialog data exchange carries to the controls and Text
 * hands out by control id. SetFile touches no control, so it must run before that exchange.
 */
#include <memory>

#include "QMZ_Library/QMZ_Dialog_FileProperty.h"
#include "QMZ_Media/QMZ_Media.h"
#include "plat/path.h"
#include "res_text.h"

namespace QMZ::Dialog {

namespace {
constexpr UINT IDS_TITLE = 5204;
}  // namespace

IMPLEMENT_DYNAMIC(QMZ_Dialog_FileProperty, QMZ::Controls::QMZ_Skin_PopupDialog)

BEGIN_MESSAGE_MAP(QMZ_Dialog_FileProperty, QMZ::Controls::QMZ_Skin_PopupDialog)
END_MESSAGE_MAP()

QMZ_Dialog_FileProperty::QMZ_Dialog_FileProperty(CWnd* parent)
    : QMZ::Controls::QMZ_Skin_PopupDialog(IDD, parent) {}

QMZ_Dialog_FileProperty::~QMZ_Dialog_FileProperty() = default;

void QMZ_Dialog_FileProperty::DoDataExchange(CDataExchange* dx) {
  QMZ::Controls::QMZ_Skin_PopupDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_NAME, m_strName);
  DDX_Text(dx, IDC_PATH, m_strPath);
  DDX_Text(dx, IDC_SIZE, m_strSize);
  DDX_Text(dx, IDC_TITLE, m_strTitle);
  DDX_Text(dx, IDC_ALBUM, m_strAlbum);
  DDX_Text(dx, IDC_CODEC, m_strCodec);
  DDX_Text(dx, IDC_BITRATE, m_strBitRate);
  DDX_Text(dx, IDC_CHANNELS, m_strChannels);
}

// An unknown id gets a shared empty string, static so that the returned reference outlives the
// call.
const CString& QMZ_Dialog_FileProperty::Text(int id) const {
  static const CString kNone;
  switch (id) {
    case IDC_NAME: return m_strName;
    case IDC_PATH: return m_strPath;
    case IDC_SIZE: return m_strSize;
    case IDC_TITLE: return m_strTitle;
    case IDC_ALBUM: return m_strAlbum;
    case IDC_CODEC: return m_strCodec;
    case IDC_BITRATE: return m_strBitRate;
    case IDC_CHANNELS: return m_strChannels;
    default: return kNone;
  }
}

// Returns 1 once the item is read. When no item comes back, path and name are already replaced
// while the other texts stay as they were.
int QMZ_Dialog_FileProperty::SetFile(const char* path) {
  if (!path || !*path) return 0;
  const std::string full = plat::Absolute(path);
  m_strPath = full;
  m_strName = plat::FileName(full);
  using QMZ::Media::QMZ_Media;
  HRESULT hr = S_OK;
  std::unique_ptr<QMZ_Media> item(QMZ_Media::Instance(full.c_str(), true, &hr));
  if (!item) return 0;
  m_strSize.Format("%.2f MB", static_cast<double>(item->get_FileSize()) / 1048576.0);
  m_strTitle = item->get_Title();
  m_strAlbum = item->get_Album();
  m_strCodec = item->get_AudioCodec();
  m_strChannels = item->get_Channel();
  // Cleared first, so a zero rate does not show the previous file's. The division drops the
  // remainder: 127999 gives 127 Kbps.
  m_strBitRate.Empty();
  if (const int rate = item->get_BitRate(); rate != 0) m_strBitRate.Format("%d Kbps", rate / 1000);
  return 1;
}

BOOL QMZ_Dialog_FileProperty::OnInitDialog() {
  QMZ::Controls::QMZ_Skin_PopupDialog::OnInitDialog();
  SetTitle(QMZ::Library::ResString(IDS_TITLE).c_str(), true);
  ReplaceWithSkinButton(IDOK);
  if (CWnd* ok = GetDlgItem(IDOK)) ok->SetFocus();
  // FALSE keeps the focus just given to OK; after TRUE the framework would set it.
  return FALSE;
}

}  // namespace QMZ::Dialog
