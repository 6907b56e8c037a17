// The demonstration popup: a skinned popup dialog holding every control of
// the library in its looks (normal, hover, pressed, selected, disabled; for
// the check and option buttons unchecked, checked and disabled; edits plain,
// read-only and disabled; a rich edit with its hint; both progress bars and
// a combo box), with Latin
// and Korean captions. The golden-image test and the program shown on a
// real screen both open it.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "QMZ_Controls/QMZ_Button.h"
#include "QMZ_Controls/QMZ_ButtonEx.h"
#include "QMZ_Controls/QMZ_CheckBox.h"
#include "QMZ_Controls/QMZ_ComboBox.h"
#include "QMZ_Controls/QMZ_Edit.h"
#include "QMZ_Controls/QMZ_ProgressCtrl.h"
#include "QMZ_Controls/QMZ_RichEditCtrl.h"
#include "QMZ_Controls/QMZ_Skin_ProgressCtrl.h"
#include "QMZ_Controls/QMZ_Skin_Button.h"
#include "QMZ_Controls/QMZ_Skin_Popup.h"

namespace demo {

// Writes the pictures the demo's check and option buttons and image buttons
// use into folder (the controls load them from files).
void WritePictures(const std::string& folder);

class DemoPopup : public QMZ::Controls::QMZ_Skin_PopupDialog {
 public:
  explicit DemoPopup(std::string pictures) : pictures_(std::move(pictures)) {
    SetPopupRect(CRect(0, 0, kWidth, kHeight), false);
  }
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 560;
  // Control ids of the edits, the rich edit, the bars and the combo.
  enum : UINT {
    kEdit = 1100,         // QMZ_Edit, read-only edit, disabled edit, QMZ_EditEx: 1100..1103
    kRichEdit = 1110,
    kSkinProgress = 1120,  // horizontal, at 50 of 100
    kSkinProgressDown = 1121,  // vertical, at 50 of 100
    kFlatProgress = 1122,  // at 70 of 100
    kCombo = 1130,
  };

 protected:
  BOOL OnInitDialog() override;

 private:
  template <class T>
  T* Add() {
    auto p = std::make_unique<T>();
    T* raw = p.get();
    owned_.push_back(std::unique_ptr<CWnd>(p.release()));
    return raw;
  }
  std::string Pic(const char* name) const { return pictures_ + "/" + name + ".bmp"; }
  void Label(const char* text, int x, int y, int w);
  // Puts a control into one of the five looks (0 normal .. 4 disabled).
  static void Look(CWnd* w, int look);

  std::string pictures_;
  std::vector<std::unique_ptr<CWnd>> owned_;
};

}  // namespace demo
