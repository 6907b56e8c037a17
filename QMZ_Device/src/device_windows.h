// The windows of the player-access library: the transfer dialog and the
// name dialog as skinned popups, each showing the state of its model
// (QMZ_TransDialog, QMZ_Dialog_CreateFolder) and feeding the user's input
// back to it. UseSkinnedWindows (QMZ_DeviceHooks.h) makes the library show
// them; tests make them directly, modeless, to script input and take
// pictures.
//
// Threads: a window and its model's window-side calls stay on the thread
// that made the window (the user-interface thread). The transfer worker
// talks to the model only; the model posts WM_QMZ_TRANSDIALOG_CHANGED and
// WM_CLOSE to the window.
#pragma once
#include <string>

#include "QMZ_Controls/QMZ_Skin_Popup.h"
#include "QMZ_Controls/QMZ_Skin_ProgressCtrl.h"
#include "QMZ_Device/QMZ_Dialog_CreateFolder.h"
#include "QMZ_Device/QMZ_TransDialog.h"

namespace QMZ::Device {

// The transfer dialog (template 9002): message 9003, status 9004, a skinned
// progress bar in place of the placeholder 9005, and Cancel (2). Cancel and
// Escape ask the copy to stop; the window stays open until the worker has
// stopped and closed it (or until the model lets a cancel end it). Enter
// does nothing: the dialog has no OK.
class TransDialogWindow : public QMZ::Controls::QMZ_Skin_PopupDialog {
 public:
  static constexpr UINT kTemplate = 9002;
  static constexpr int kMessageID = 9003;
  static constexpr int kStatusID = 9004;
  static constexpr int kProgressID = 9005;
  static constexpr UINT kEmptyBitmap = 23136;
  static constexpr UINT kFilledBitmap = 23124;
  static constexpr int kElementWidth = 8;
  static constexpr int kElementHeight = 9;
  static constexpr int kElementCount = 51;

  TransDialogWindow(QMZ_TransDialog& model, CWnd* parent);
  ~TransDialogWindow() override;

  QMZ::Controls::QMZ_Skin_ProgressCtrl& Progress() { return m_Progress; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp) override;

 private:
  // Shows the model's state; ends the window once the model has ended.
  void Refresh();
  void Detach();

  QMZ_TransDialog& m_Model;
  QMZ::Controls::QMZ_Skin_ProgressCtrl m_Progress;
  std::string m_strShownTitle;
  bool m_bAttached = false;
};

}  // namespace QMZ::Device

namespace QMZ::Dialog {

// The name dialog (template 9006): prompt 9000, the name in edit 9001, OK
// and Cancel as skinned buttons. Typed characters a name cannot hold, and a
// dot typed into an empty box, never reach the edit box.
class CreateFolderWindow : public QMZ::Controls::QMZ_Skin_PopupDialog {
 public:
  static constexpr UINT kTemplate = 9006;
  static constexpr int kLabelID = 9000;
  static constexpr int kEditID = 9001;

  CreateFolderWindow(QMZ_Dialog_CreateFolder& model, CWnd* parent);
  ~CreateFolderWindow() override;

  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;

 private:
  QMZ_Dialog_CreateFolder& m_Model;
  CString m_strValue;  // exchanged with the edit box
};

}  // namespace QMZ::Dialog
