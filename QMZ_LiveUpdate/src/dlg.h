// The update dialog: the program's only window. A borderless dialog shaped
// by bitmap 139 that shows the question about required components, the
// download or the installation, and forwards everything it is told to its
// model (dlg_model.h); it draws its texts itself.
//
// Layout (client pixels): check boxes 200 to 202 at (43,130), (43,150),
// (43,170), 300 x 20; Yes 210 (158,217)-(208,239), No 211 (212,217)-
// (272,239); progress bars 220 at (35,150) and 221 at (35,200), 43
// elements of 8 x 9. Header lines at y 15, 57, 82; body texts 0 to 3 at
// (43,131), (360,131), (43,182), (360,182).
//
// Threads: the user-interface thread; the workers reach it only by sent
// messages. Boxes asked for by other threads are shown on it too.
#pragma once
#include <array>
#include <memory>
#include <string>

#include "dlg_model.h"
#include "plat/framework.h"
#include "skin_controls.h"
#include "ui.h"

namespace QMZ::LiveUpdate {

class QMZ_LiveUpdateDlg : public CDialog, public QMZ_LiveUpdateView, public QMZ_LiveUpdateUi {
 public:
  static constexpr UINT kTemplate = 102;
  static constexpr UINT kAboutTemplate = 100;
  static constexpr UINT kCmdAbout = 16;
  // A box asked for from another thread (lParam: the request).
  static constexpr UINT kMsgBox = WM_APP + 0x31;

  // resources: the program's own resource library.
  QMZ_LiveUpdateDlg(HINSTANCE resources, int mode, CWnd* parent = nullptr);
  ~QMZ_LiveUpdateDlg() override;

  QMZ_LiveUpdateDlgModel& Model() { return m_Model; }

  // The view.
  HWND GetWindow() override { return m_hWnd; }
  void EndDialog(int result) override;
  void ShowState(int state) override;
  void InvalidateText(int index) override;
  void SetProgress(int bar, int percent) override;
  void EnableCheckBox(int index, bool enable) override;
  bool IsCheckBoxTicked(int index) override;
  void EnableYes(bool enable) override;

  // The boxes (ui.h), on the user-interface thread whoever asks.
  void Message(HWND owner, const std::string& text, const std::string& caption, UINT kind) override;
  bool Ask(HWND owner, const std::string& text, const std::string& caption) override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  static const RECT kTextRects[4];
  static const RECT kHeaderRects[3];

 protected:
  void OnCancel() override;
  void OnOK() override;
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color);
  afx_msg LRESULT OnNcHitTest(CPoint p);
  afx_msg void OnSysCommand(UINT id, LPARAM lp);
  afx_msg void OnContextMenu(CWnd* wnd, CPoint p);
  afx_msg void OnDestroy();
  afx_msg void OnYes();
  afx_msg void OnNo();
  afx_msg void OnCheckBox();
  afx_msg LRESULT OnWorkerMessage(WPARAM wp, LPARAM lp);
  afx_msg LRESULT OnBoxRequest(WPARAM wp, LPARAM lp);
  DECLARE_MESSAGE_MAP()

 private:
  struct BoxRequest;
  int ShowBox(HWND owner, const std::string& text, const std::string& caption, UINT type);
  void CreateControls();
  void ShowAbout();

  HINSTANCE m_hResources;
  int m_nMode;
  DWORD m_nUiThread = 0;
  QMZ_LiveUpdateDlgModel m_Model;
  COLORREF m_clrBack = 0xF3F3F3;
  HBRUSH m_hBackBrush = nullptr;
  HFONT m_hHeaderFont = nullptr;
  HFONT m_hBodyFont = nullptr;
  QMZ_Bitmap m_Background;
  QMZ_Bitmap m_Icon;
  std::array<CButton, 3> m_Check;
  QMZ_LiveUpdate_Button m_Yes, m_No;
  QMZ_LiveUpdate_ProgressCtrl m_FileProgress, m_TotalProgress;
};

}  // namespace QMZ::LiveUpdate
