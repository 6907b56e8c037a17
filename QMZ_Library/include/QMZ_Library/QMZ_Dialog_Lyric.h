// The lyrics dialogs the library manager opens for one song:
//  - QMZ_Dialog_LyricPopup (template 6003) shows the full lyrics stored in
//    an MP3 file; the caller sets the song name line (m_strName), calls
//    SetFile, and opens the dialog only when SetFile answered 1.
//  - QMZ_Dialog_LyricSearch (template 6009) asks the lyrics kit for
//    candidates by artist and title, shows a chosen candidate's lyrics and
//    writes them into the song; it ends with IDOK once lyrics were written.
//    Esc does not close it (Cancel does); Enter searches.
//
// Both use the kit's LDB lyrics objects (type 16). The search dialog shares
// one object with every search dialog of the process, made by the first and
// kept until the process ends.
//
// Search answers: the count, then each candidate's first and second text,
// all joined by "@#"; the last text runs to the end. A count above the
// pairs the answer holds gives the pairs it holds.
//
// Threads: the user-interface thread.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "QMZ_Controls/QMZ_RichEditCtrl.h"
#include "QMZ_Controls/QMZ_ScrollBarT.h"
#include "QMZ_Controls/QMZ_Skin_Popup.h"
#include "plat/framework.h"

namespace QMZ::Lyrics {
class QMZ_LyricsLDB;
}

namespace QMZ::Dialog {

class QMZ_Dialog_LyricPopup : public QMZ::Controls::QMZ_Skin_PopupDialog {
  DECLARE_DYNAMIC(QMZ_Dialog_LyricPopup)

 public:
  static constexpr UINT IDD = 6003;
  static constexpr int IDC_LYRICS = 5002;
  static constexpr int IDC_NAME = 5005;
  static constexpr int IDC_PICTURE = 5030;

  explicit QMZ_Dialog_LyricPopup(CWnd* parent = nullptr);
  ~QMZ_Dialog_LyricPopup() override;

  // Reads the lyrics of an MP3 file; 1 when it holds lyrics (the text is
  // then kept for the dialog), else 0 (unknown file kind, not MP3, none).
  int SetFile(const char* path);

  CString m_strName;    // the song name line (5005)
  CString m_strLyrics;  // the lyrics text (5002)

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color);
  DECLARE_MESSAGE_MAP()

 private:
  CFont m_fontName;
  CBrush m_brBack;
  HBITMAP m_hPicture = nullptr;  // handed to the picture control
  QMZ::Controls::QMZ_ScrollBarT<CRichEditCtrl> m_Lyrics;
};

class QMZ_Dialog_LyricSearch : public QMZ::Controls::QMZ_Skin_PopupDialog {
  DECLARE_DYNAMIC(QMZ_Dialog_LyricSearch)

 public:
  static constexpr UINT IDD = 6009;
  static constexpr int IDC_LIST = 5034;
  static constexpr int IDC_VIEW = 5035;
  static constexpr int IDC_FILE = 5036;
  static constexpr int IDC_TITLE = 5037;
  static constexpr int IDC_ARTIST = 5038;
  static constexpr int IDC_SEARCH = 5039;
  static constexpr int IDC_DURATION = 5040;
  static constexpr int IDC_MARK = 5041;
  // The kit's answer buffers.
  static constexpr int kSearchBufferSize = 0x20000;
  static constexpr int kViewBufferSize = 0x10000;

  explicit QMZ_Dialog_LyricSearch(CWnd* parent = nullptr);
  ~QMZ_Dialog_LyricSearch() override;

  // Fills the list from a search answer (see the top of this file); tells
  // the user when it holds no candidate.
  void SetListCtrl(CString* result);
  // The (first, second) texts of a search answer, in order.
  static std::vector<std::pair<std::string, std::string>> ParseResult(const std::string& result);

  // Set by the caller before DoModal.
  CString m_strPath;
  CString m_strTitle;
  CString m_strArtist;
  int m_nDuration = 0;  // seconds

  int GetSelectedRow() const { return m_nSelected; }
  // The process-wide lyrics object, or null while none could be made.
  static QMZ::Lyrics::QMZ_LyricsLDB* Lyrics();

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  afx_msg void OnLyricSearch();
  afx_msg void OnLyricMark();
  afx_msg void OnClickLyricList(NMHDR* nm, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  CEdit m_View;
  CListCtrl m_List;
  int m_nSelected = -1;
};

}  // namespace QMZ::Dialog
