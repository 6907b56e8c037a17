// Three small modal popups other modules open:
//  - QMZ_Dialog_HelpAbout (template 6001): the edition's picture and the
//    version of the running program, from the version stamp the build puts
//    in it ("3.1.20.7" shows as "3_1_20_7").
//  - QMZ_Dialog_OverPopup (template 9010): may an existing file be
//    overwritten? This file (3018), all files (3019) or Cancel. DoModal
//    answers IDOK for either overwrite answer, IDCANCEL for Cancel, which
//    leaves both flags as they were.
//  - QMZ_Dialog_DeviceInfoPopup (template 6011): a device's information
//    text (5045) in a frame (5044) with a skinned scroll bar beside the
//    frame; the bar drives the frame, which scrolls the text.
//
// Threads: the user-interface thread.
#pragma once
#include <memory>
#include <string>

#include "QMZ_Controls/QMZ_Skin_Popup.h"
#include "QMZ_Controls/QMZ_Skin_ScrollBar.h"
#include "plat/framework.h"

namespace QMZ::Dialog {

class QMZ_Dialog_HelpAbout : public QMZ::Controls::QMZ_Skin_PopupDialog {
  DECLARE_DYNAMIC(QMZ_Dialog_HelpAbout)

 public:
  static constexpr UINT IDD = 6001;
  static constexpr int IDC_VERSION = 3005;
  static constexpr int IDC_PICTURE = 0xFFFF;

  explicit QMZ_Dialog_HelpAbout(CWnd* parent = nullptr);
  ~QMZ_Dialog_HelpAbout() override;

  // The running program's product version with "." as "_"; "" when the
  // program carries no version stamp.
  CString GetVersionInfo();
  // The same for any program file.
  static std::string VersionText(const std::string& programPath);

  int m_bKoreanEdition = 1;  // 1: the Korean edition's picture, 0: the international one

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()

 private:
  CStatic m_Version;
  CStatic m_Picture;
  HBITMAP m_hPicture = nullptr;  // shown by m_Picture, freed with the dialog
};

class QMZ_Dialog_OverPopup : public QMZ::Controls::QMZ_Skin_PopupDialog {
  DECLARE_DYNAMIC(QMZ_Dialog_OverPopup)

 public:
  static constexpr UINT IDD = 9010;
  static constexpr int IDC_ONE = 3018;
  static constexpr int IDC_ALL = 3019;
  static constexpr int IDC_TEXT = 3021;

  explicit QMZ_Dialog_OverPopup(CWnd* parent = nullptr);
  ~QMZ_Dialog_OverPopup() override;

  CString m_strText;   // the question
  int m_bOneOver = 0;  // 1: overwrite this file
  int m_bAllOver = 0;  // 1: overwrite all files

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  afx_msg void OnButtonClickOneOver();
  afx_msg void OnButtonClickAllOver();
  DECLARE_MESSAGE_MAP()

 private:
  CStatic m_Text;
};

class QMZ_Dialog_DeviceInfoPopup : public QMZ::Controls::QMZ_Skin_PopupDialog {
  DECLARE_DYNAMIC(QMZ_Dialog_DeviceInfoPopup)

 public:
  static constexpr UINT IDD = 6011;
  static constexpr int IDC_FRAME = 5044;
  static constexpr int IDC_TEXT = 5045;
  static constexpr UINT IDC_SCROLLBAR = 4001;

  explicit QMZ_Dialog_DeviceInfoPopup(CWnd* parent = nullptr);
  ~QMZ_Dialog_DeviceInfoPopup() override;

  // Call before DoModal.
  void SetDeviceInfo(CString text) { m_strInfo = text; }
  QMZ::Controls::QMZ_Skin_ScrollBar& ScrollBar() { return m_ScrollBar; }
  // The first line the text shows, and the last it can scroll to.
  int GetTopLine();
  int GetMaxTopLine() const { return m_nMaxTop; }

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color);
  DECLARE_MESSAGE_MAP()

 private:
  class ScrollTarget;
  class TextWatch;
  // Keeps the bar and the frame's scroll position in step with the text.
  void SyncScrollBar();

  CString m_strInfo;
  int m_nMaxTop = 0;
  QMZ::Controls::QMZ_Skin_ScrollBar m_ScrollBar;
  std::unique_ptr<ScrollTarget> m_pTarget;
  std::unique_ptr<TextWatch> m_pText;  // the text scrolled by wheel or keys
};

}  // namespace QMZ::Dialog
