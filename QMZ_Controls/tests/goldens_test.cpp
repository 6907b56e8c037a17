// The look of the popup dialog with every control and of the message box in
// each style, rendered headless and compared pixel for pixel with the
// images in tests/golden/. The images depend on the fonts fontconfig finds
// (DejaVu Sans, and Nanum for Korean). To accept a changed look, run the
// test with QMZ_UPDATE_GOLDEN=1 and look at the new images.
#include <gtest/gtest.h>
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "controls_fixture.h"
#include "demo_popup.h"

namespace {

using namespace ctltest;
using QMZ::Controls::QMZ_MessageBox;

TEST(Golden, PopupDialogWithEveryControl) {
  ASSERT_TRUE(LoadEnglish());
  demo::WritePictures(TempFolder());
  demo::DemoPopup d(TempFolder());
  ASSERT_TRUE(d.Create(4200, nullptr));
  d.ShowWindow(SW_SHOW);
  SetFocus(nullptr);
  Settle();
  ExpectLooksLike(d, "popup_dialog");
  d.DestroyWindow();
}

TEST(Golden, MessageBoxInEachStyle) {
  ASSERT_TRUE(LoadEnglish());
  struct Case {
    UINT type;
    const char* name;
    const char* text;
  } cases[] = {
      {8001, "msgbox_8001", "The file could not be found."},
      {8002, "msgbox_8002", "Delete the selected songs from the library?\r\nThe files stay on the disk."},
      {8004, "msgbox_8004", "A newer version is available. Open its download page now?"},
      {8005, "msgbox_8005", "The transfer has finished."},
      {8003, "msgbox_none", "A box of a style without buttons closes with its close button."},
      {8001, "msgbox_wrap",
       "This single line is much longer than the widest text the box allows, so it is wrapped over as many "
       "lines as it needs, word by word."},
      {8001, "msgbox_korean", "파일을 찾을 수 없습니다.\r\n\r\n다시 시도하십시오."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMZ_MessageBox box;
    box.SetMessageType(c.type);
    box.SetTitle(c.type == 8004 ? "New version" : "Brantel Media Studio", false);
    box.SetText(c.text);
    ASSERT_TRUE(box.Create(4200, nullptr));
    box.ShowWindow(SW_SHOW);
    SetFocus(nullptr);
    Settle();
    ExpectLooksLike(box, c.name);
    box.DestroyWindow();
  }
}

}  // namespace
