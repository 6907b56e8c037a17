// The options dialog over the suite's settings object.
#include <string>

#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_Library/QMZ_Dialog_ToolConfig.h"
#include "plat/commdlg.h"
#include "plat/file.h"
#include "res_text.h"

namespace QMZ::Dialog {

using QMZ::Controls::QMZ_MessageBox;
using QMZ::Library::ResString;

namespace {

constexpr UINT IDS_ERROR_CAPTION = 3310;
constexpr UINT IDS_BROWSE_TITLE = 5222;
constexpr UINT IDS_PASSWORDS_DIFFER = 5224;
constexpr UINT IDS_NO_MUSIC_FOLDER = 5226;
constexpr UINT IDS_TITLE = 5228;
constexpr UINT IDS_NOT_SAVED = 5229;
constexpr UINT IDS_NO_FOLDER = 9231;
constexpr UINT IDS_OK_CAPTION = 9237;
constexpr UINT kBoxStyle = 8001;
// Longest login name and password in characters, applied to both password fields alike.
constexpr int kLoginLimit = 12;

void Tell(CWnd* owner, UINT text, UINT caption) {
  QMZ_MessageBox::Show(owner, ResString(text).c_str(), ResString(caption).c_str(), kBoxStyle, 0);
}

// Selects the starting folder once the browser is up; a network path
// ("\\server\share") or an empty text leaves it at its default place.
int StartAt(HWND browser, UINT message, LPARAM, LPARAM data) {
  // The text BrowseInto put into lParam, handed back by the shell with each call.
  const char* folder = reinterpret_cast<const char*>(data);
  if (message == BFFM_INITIALIZED && folder && *folder && !(folder[0] == '\\' && folder[1] == '\\'))
    ::SendMessage(browser, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(folder));
  return 0;
}

}  // namespace

IMPLEMENT_DYNAMIC(QMZ_Dialog_ToolConfig, QMZ::Controls::QMZ_Skin_PopupDialog)

BEGIN_MESSAGE_MAP(QMZ_Dialog_ToolConfig, QMZ::Controls::QMZ_Skin_PopupDialog)
  ON_BN_CLICKED(IDC_BROWSE_MUSIC, &QMZ_Dialog_ToolConfig::OnBnClickedBrowsefolder)
  ON_BN_CLICKED(IDC_AUTO_LOGIN, &QMZ_Dialog_ToolConfig::OnBnClickedAutoLogin)
  ON_BN_CLICKED(IDC_BROWSE_VIDEO, &QMZ_Dialog_ToolConfig::OnBnClickedBrowsefolderVideo)
  ON_BN_CLICKED(IDC_BROWSE_IMAGE, &QMZ_Dialog_ToolConfig::OnBnClickedBrowsefolderImage)
END_MESSAGE_MAP()

QMZ_Dialog_ToolConfig::QMZ_Dialog_ToolConfig(CWnd* parent) : QMZ_Dialog_ToolConfig(IDD, parent) {}

// Copies the settings into the members that the data exchange shows. The settings object is kept
// for the dialog's life, and OnOK writes the entries back into the same object.
QMZ_Dialog_ToolConfig::QMZ_Dialog_ToolConfig(UINT template_id, CWnd* parent)
    : QMZ_Skin_PopupDialog(template_id, parent), m_pIni(std::make_unique<QMZ::Util::QMZ_Ini>(kSettingsKey)) {
  const QMZ::Util::QMZ_Ini& ini = *m_pIni;
  m_bAutoLogin = ini.bAutoLogin;
  m_bAutoStart = ini.bAutoStart;
  m_bSaveVideo = ini.bSaveVideo;
  m_bSaveImage = ini.bSaveImage;
  m_strLoginUID = ini.sLoginUID.c_str();
  m_strPassword = ini.sLoginPWD.c_str();
  m_strSaveFolder = ini.sSaveFolder.c_str();
  m_strVideoFolder = ini.sSaveVideoFolder.c_str();
  m_strImageFolder = ini.sSaveImageFolder.c_str();
}

QMZ_Dialog_ToolConfig::~QMZ_Dialog_ToolConfig() = default;

void QMZ_Dialog_ToolConfig::DoDataExchange(CDataExchange* dx) {
  QMZ_Skin_PopupDialog::DoDataExchange(dx);
  DDX_Check(dx, IDC_AUTO_LOGIN, m_bAutoLogin);
  DDX_Check(dx, IDC_AUTO_START, m_bAutoStart);
  DDX_Text(dx, IDC_LOGIN_UID, m_strLoginUID);
  // Each length check must directly follow the exchange of its own field, because MFC returns the
  // focus to the field exchanged last when a check fails.
  DDV_MaxChars(dx, m_strLoginUID, kLoginLimit);
  DDX_Text(dx, IDC_PASSWORD, m_strPassword);
  DDV_MaxChars(dx, m_strPassword, kLoginLimit);
  DDX_Text(dx, IDC_CONFIRM, m_strConfirm);
  DDV_MaxChars(dx, m_strConfirm, kLoginLimit);
  DDX_Text(dx, IDC_MUSIC_FOLDER, m_strSaveFolder);
  DDX_Check(dx, IDC_SAVE_VIDEO, m_bSaveVideo);
  DDX_Text(dx, IDC_VIDEO_FOLDER, m_strVideoFolder);
  DDX_Check(dx, IDC_SAVE_IMAGE, m_bSaveImage);
  DDX_Text(dx, IDC_IMAGE_FOLDER, m_strImageFolder);
}

BOOL QMZ_Dialog_ToolConfig::OnInitDialog() {
  // Set before the base fills the controls. Otherwise the confirmation would start empty, and OK
  // would report differing passwords to a user who had not touched them.
  m_strConfirm = m_strPassword;
  QMZ_Skin_PopupDialog::OnInitDialog();
  // The password edits are masked whatever the template says.
  for (int id : {IDC_PASSWORD, IDC_CONFIRM})
    if (CWnd* edit = GetDlgItem(id)) edit->SendMessage(EM_SETPASSWORDCHAR, '*');
  SetTitle(ResString(IDS_TITLE).c_str(), false);
  for (UINT id : {static_cast<UINT>(IDOK), static_cast<UINT>(IDCANCEL), static_cast<UINT>(IDC_BROWSE_MUSIC),
                  static_cast<UINT>(IDC_BROWSE_VIDEO), static_cast<UINT>(IDC_BROWSE_IMAGE)})
    ReplaceWithSkinButton(id);
  // Run once by hand so the login fields match the loaded check box from the start; it reads the
  // control, so the box must be filled first.
  OnBnClickedAutoLogin();
  return TRUE;
}

void QMZ_Dialog_ToolConfig::OnBnClickedAutoLogin() {
  // Switching automatic login off only disables the three fields. Their text stays, and OnOK still
  // compares and saves it.
  const BOOL on = IsDlgButtonChecked(IDC_AUTO_LOGIN) == BST_CHECKED;
  for (int id : {IDC_LOGIN_UID, IDC_PASSWORD, IDC_CONFIRM})
    if (CWnd* edit = GetDlgItem(id)) edit->EnableWindow(on);
}

void QMZ_Dialog_ToolConfig::OnBnClickedBrowsefolder() { BrowseInto(IDC_MUSIC_FOLDER); }
void QMZ_Dialog_ToolConfig::OnBnClickedBrowsefolderVideo() { BrowseInto(IDC_VIDEO_FOLDER); }
void QMZ_Dialog_ToolConfig::OnBnClickedBrowsefolderImage() { BrowseInto(IDC_IMAGE_FOLDER); }

// The edit field gives the starting folder and receives the chosen one. It changes only at the
// very end, so cancelling or picking something unusable leaves the old text.
void QMZ_Dialog_ToolConfig::BrowseInto(int edit) {
  CString start;
  GetDlgItemText(edit, start);
  // Both strings must live until SHBrowseForFolder returns, as bi holds bare pointers into them.
  const std::string startText(start);
  const std::string title = ResString(IDS_BROWSE_TITLE);
  char display[MAX_PATH] = {};
  BROWSEINFO bi{};
  bi.hwndOwner = m_hWnd;
  bi.pszDisplayName = display;
  bi.lpszTitle = title.c_str();
  bi.ulFlags = BIF_NEWDIALOGSTYLE;
  bi.lpfn = StartAt;
  bi.lParam = reinterpret_cast<LPARAM>(startText.c_str());
  LPITEMIDLIST chosen = ::SHBrowseForFolder(&bi);
  if (!chosen) return;
  char folder[MAX_PATH * 4] = {};
  // Fails for places that are no real folder, since they have no path. The id list is freed right
  // after, before the result is tested, so both outcomes release it.
  const BOOL isPath = ::SHGetPathFromIDList(chosen, folder);
  ::ILFree(chosen);
  if (!isPath || plat::GetFileAttributes(folder) == plat::INVALID_FILE_ATTRIBUTES) {
    Tell(this, IDS_NO_FOLDER, IDS_ERROR_CAPTION);
    return;
  }
  SetDlgItemText(edit, folder);
}

// The passwords and the music folder are checked on the controls' text, before any member changes.
// Each refusal returns without ending the dialog, so the user can correct the entry and press OK
// again.
void QMZ_Dialog_ToolConfig::OnOK() {
  CString password, confirm, music;
  GetDlgItemText(IDC_PASSWORD, password);
  GetDlgItemText(IDC_CONFIRM, confirm);
  if (std::string(password) != std::string(confirm)) {
    Tell(this, IDS_PASSWORDS_DIFFER, IDS_OK_CAPTION);
    return;
  }
  GetDlgItemText(IDC_MUSIC_FOLDER, music);
  if (!plat::DirectoryExists(std::string(music))) {
    Tell(this, IDS_NO_MUSIC_FOLDER, IDS_OK_CAPTION);
    return;
  }
  // False when a field breaks its length limit; MFC has then told the user already, and the
  // settings object is still unchanged.
  if (!UpdateData(TRUE)) return;
  // From here on the object holds the new entries even if saving fails; the next OK simply assigns
  // them again.
  QMZ::Util::QMZ_Ini& ini = *m_pIni;
  ini.bAutoLogin = m_bAutoLogin;
  ini.bAutoStart = m_bAutoStart;
  ini.bSaveVideo = m_bSaveVideo;
  ini.bSaveImage = m_bSaveImage;
  ini.sLoginUID = std::string(m_strLoginUID);
  ini.sLoginPWD = std::string(m_strPassword);
  ini.sSaveFolder = std::string(m_strSaveFolder);
  ini.sSaveVideoFolder = std::string(m_strVideoFolder);
  ini.sSaveImageFolder = std::string(m_strImageFolder);
  // Saved before the dialog ends, so a save that fails can be told and the
  // user's entries stay in front of them.
  if (!ini.Save()) {
    Tell(this, IDS_NOT_SAVED, IDS_ERROR_CAPTION);
    return;
  }
  // Ends the dialog directly, as the base OnOK of MFC would only repeat the data exchange done
  // above.
  EndDialog(IDOK);
}

}  // namespace QMZ::Dialog
