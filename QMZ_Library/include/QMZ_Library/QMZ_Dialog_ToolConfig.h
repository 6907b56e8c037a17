// The suite's options dialog (template 6000): starting by itself when a
// player is connected, automatic store login with user id and password, the
// folder for saved music, and the folders and switches for saved videos and
// pictures. It edits the members of its own settings object, made (and so
// loaded) with the dialog, and saves them when the user confirms.
//
// OK refuses, with a notice and the dialog left open: a password and
// confirmation that differ (exactly, case included), a music folder that is
// no existing folder, and settings that could not be saved. The password
// edits are masked; the password itself lives in the secret store, never in
// the registry. Cancel stores nothing of the changes.
//
// Threads: the user-interface thread.
#pragma once
#include <memory>

#include "QMZ_Controls/QMZ_Skin_Popup.h"
#include "QMZ_Library/QMZ_Ini.h"
#include "plat/framework.h"

namespace QMZ::Dialog {

class QMZ_Dialog_ToolConfig : public QMZ::Controls::QMZ_Skin_PopupDialog {
  DECLARE_DYNAMIC(QMZ_Dialog_ToolConfig)

 public:
  static constexpr UINT IDD = 6000;
  static constexpr int IDC_BROWSE_MUSIC = 5000;
  static constexpr int IDC_LOGIN_UID = 5001;
  static constexpr int IDC_PASSWORD = 5003;
  static constexpr int IDC_CONFIRM = 5004;
  static constexpr int IDC_AUTO_START = 5006;
  static constexpr int IDC_AUTO_LOGIN = 5027;
  static constexpr int IDC_MUSIC_FOLDER = 5028;
  static constexpr int IDC_SAVE_VIDEO = 5046;
  static constexpr int IDC_VIDEO_FOLDER = 5047;
  static constexpr int IDC_BROWSE_VIDEO = 5048;
  static constexpr int IDC_SAVE_IMAGE = 5049;
  static constexpr int IDC_IMAGE_FOLDER = 5050;
  static constexpr int IDC_BROWSE_IMAGE = 5051;
  // The key every settings object of the suite uses.
  static constexpr const char* kSettingsKey = "Software\\Korvel\\Quil Studio";

  explicit QMZ_Dialog_ToolConfig(CWnd* parent = nullptr);
  QMZ_Dialog_ToolConfig(UINT template_id, CWnd* parent);
  ~QMZ_Dialog_ToolConfig() override;

  // The settings the dialog edits.
  QMZ::Util::QMZ_Ini& Settings() { return *m_pIni; }

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnBnClickedBrowsefolder();
  afx_msg void OnBnClickedAutoLogin();
  afx_msg void OnBnClickedBrowsefolderVideo();
  afx_msg void OnBnClickedBrowsefolderImage();
  DECLARE_MESSAGE_MAP()

 private:
  // The folder browser, starting at the edit's folder; the edit shows the
  // chosen folder when it exists.
  void BrowseInto(int edit);

  std::unique_ptr<QMZ::Util::QMZ_Ini> m_pIni;
  // The members the controls exchange with (the settings hold plain text).
  int m_bAutoLogin = 0, m_bAutoStart = 0, m_bSaveVideo = 0, m_bSaveImage = 0;
  CString m_strLoginUID, m_strPassword, m_strConfirm, m_strSaveFolder, m_strVideoFolder, m_strImageFolder;
};

}  // namespace QMZ::Dialog
