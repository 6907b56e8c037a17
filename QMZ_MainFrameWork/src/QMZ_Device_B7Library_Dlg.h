// The song-database popup: a skinned popup (template 157) that shows what
// the song-database worker reports through its model
// (QMZ_DeviceLibraryProgress): the current item (1009), the count (1010),
// the percentage (1011) and a skinned progress bar of 45 elements (1008),
// with a Cancel button (3006) that asks the worker to stop. The popup stays
// open until the worker closes it; Escape cancels as the button does, and
// Enter does nothing.
//
// UseSkinnedLibraryPopup makes RunLibraryPopup show it. Threads: the
// user-interface thread; the worker talks to the model only.
#pragma once
#include <string>

#include "QMZ_Controls/QMZ_Skin_Popup.h"
#include "QMZ_Controls/QMZ_Skin_ProgressCtrl.h"
#include "QMZ_DeviceLibraryProgress.h"

namespace QMZ::Main {

class QMZ_Device_B7Library_Dlg : public QMZ::Controls::QMZ_Skin_PopupDialog {
 public:
  static constexpr UINT kTemplate = 157;
  static constexpr int kProgressID = 1008;
  static constexpr int kItemID = 1009;
  static constexpr int kCountID = 1010;
  static constexpr int kPercentID = 1011;
  static constexpr int kCancelID = 3006;
  static constexpr int kWidth = 410;
  static constexpr int kHeight = 180;
  static constexpr int kProgressX = 20;
  static constexpr int kProgressY = 115;
  static constexpr UINT kEmptyBitmap = 23125;
  static constexpr UINT kFilledBitmap = 23124;
  static constexpr int kElementWidth = 8;
  static constexpr int kElementHeight = 9;
  static constexpr int kElementCount = 45;

  QMZ_Device_B7Library_Dlg(QMZ_DeviceLibraryProgress& model, CWnd* parent);
  ~QMZ_Device_B7Library_Dlg() override;

  // Set by the cancel button (and Escape).
  int IsCancelled() const { return m_bCancel; }
  QMZ::Controls::QMZ_Skin_ProgressCtrl& Progress() { return m_Progress; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnCommand(WPARAM wp, LPARAM lp) override;
  LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp) override;

 private:
  void Refresh();

  QMZ_DeviceLibraryProgress& m_Model;
  QMZ::Controls::QMZ_Skin_ProgressCtrl m_Progress;
  int m_bCancel = 0;
  std::string m_strShownTitle;
  int m_nShownWidth = 0;
  int m_nShownHeight = 0;
};

// Makes RunLibraryPopup show QMZ_Device_B7Library_Dlg, owned by the window
// it is given. A popup that cannot be made (its template or skin missing)
// ends the run at once: the worker then finds no window and does nothing.
void UseSkinnedLibraryPopup();

}  // namespace QMZ::Main
