// The tag editor: a modal skinned popup (template 6004) that shows the tags
// of one media file, lets the user change them, can ask its parent window to
// look the song up in the CD database (message 4025, codes 102 and 103) and
// writes what the user changed back through the media item model.
//
// Calling order: construct with the parent window, SetFile, DoModal, then
// UpdateFile with the DoModal result.
//
// What is written: only the fields whose text differs from the text the
// control was given by SetFile. Every other field, and everything in the
// file the editor does not show, stays as the file holds it. Texts are
// shown as they are (any length, line ends kept); the trimming of the
// fields applies to what the user gives back.
//
// Threads: one user-interface thread uses the object. The forwarding calls
// (WithOpen) check the pointer against the editors that are open in this
// process and act only on the editor's own thread.
#pragma once
#include <functional>
#include <string>

#include "QMZ_Controls/QMZ_Skin_Button.h"
#include "QMZ_Controls/QMZ_Skin_Popup.h"
#include "plat/framework.h"

namespace QMZ::Dialog {

// The library's notice to the main program's contents pane (sent, never
// posted): wParam 102 asks for a CD-database look-up of the tag editor in
// lParam; wParam 103 chooses candidate lParam (from 1) of the last look-up.
constexpr UINT WM_QMZ_LIBRARY_NOTIFY = 4025;
constexpr WPARAM QMZ_NOTIFY_ID3_SEARCH = 102;
constexpr WPARAM QMZ_NOTIFY_ID3_CHOOSE = 103;

class QMZ_Dialog_FileID3Edit : public QMZ::Controls::QMZ_Skin_PopupDialog {
  DECLARE_DYNAMIC(QMZ_Dialog_FileID3Edit)

 public:
  static constexpr UINT IDD = 6004;
  // Controls.
  static constexpr int IDC_GENRE = 5015, IDC_TITLE = 5016, IDC_ARTIST = 5017, IDC_COMPOSER = 5018,
                       IDC_ALBUM = 5019, IDC_YEAR = 5020, IDC_COPYRIGHT = 5021, IDC_NUMBER1 = 5022,
                       IDC_NUMBER2 = 5023, IDC_TRACK = 5024, IDC_NUMBER3 = 5025, IDC_COMMENT = 5026,
                       IDC_VERSION = 5029, IDC_SEARCH = 5000, IDC_CANDIDATES = 3004;
  // The end result: 1024, plus bit 0 when a written field changed, bit 1
  // when a number field changed.
  static constexpr int RESULT_BASE = 1024;

  explicit QMZ_Dialog_FileID3Edit(CWnd* parent = nullptr);
  ~QMZ_Dialog_FileID3Edit() override;

  // Reads the file's tags into the fields; 1 when they were read, else 0
  // (the dialog then stays empty and read-only).
  int SetFile(const char* path);
  // Writes the changed fields when the result asks for it (above 1024 with
  // bit 0); 1 when the file was written, 0 otherwise.
  int UpdateFile(int result);
  CString GetFilePath();
  // Adds a candidate line to the list (all lines deleted first when
  // clearFirst is set); the number of lines, 0 without the list.
  int ADDItem(CString text, int clearFirst);
  // Fills field 1-8 (title, artist, album, copyright, year, track, number
  // field 3, genre) from a candidate; field 8 then refreshes the controls.
  // Always 0.
  int SetID3EditDialogItem(int field, CString value);

  int IsReadOnly() const { return m_bReadOnly; }

  // Runs fn with dialog when dialog is a tag editor that is open now and
  // this is its thread; false (fn not called) otherwise.
  static bool WithOpen(CDialog* dialog, const std::function<void(QMZ_Dialog_FileID3Edit&)>& fn);

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  afx_msg void OnBnClickedOk();
  afx_msg void OnBnClickedSearchProc();
  afx_msg void OnSelchangeFiles();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  // Trims the texts (not the comment) and normalises the number fields.
  void ValidateData();

  // The fields, in the order of the table of controls.
  enum Field { F_TITLE, F_ARTIST, F_ALBUM, F_COPYRIGHT, F_COMMENT, F_NUMBER1, F_NUMBER2, F_TRACK, F_NUMBER3,
               F_COMPOSER, F_GENRE, F_YEAR, F_COUNT };
  static constexpr int kControl[F_COUNT] = {IDC_TITLE,  IDC_ARTIST,  IDC_ALBUM, IDC_COPYRIGHT,
                                            IDC_COMMENT, IDC_NUMBER1, IDC_NUMBER2, IDC_TRACK,
                                            IDC_NUMBER3, IDC_COMPOSER, IDC_GENRE, IDC_YEAR};

  std::string m_strPath;  // full path, as given (a link stays a link)
  CString m_strField[F_COUNT];
  CString m_strGiven[F_COUNT];  // the texts SetFile gave the controls
  CString m_strVersion;
  int m_bReadOnly = 1;
  int m_nChanged = 0;  // 1 or 2 once a candidate filled a field
  // The parent's window, kept as a handle: the CWnd a caller passes may be a
  // temporary one that the framework frees while the dialog runs.
  HWND m_hParent = nullptr;
  QMZ::Controls::QMZ_Skin_Button* m_pSearchButton = nullptr;
  bool m_bFirstItem = true;
  bool m_bWaiting = false;

 private:
  void SetEditReadOnly(int id);
  void Unregister();
  bool m_bRegistered = false;
};

}  // namespace QMZ::Dialog
