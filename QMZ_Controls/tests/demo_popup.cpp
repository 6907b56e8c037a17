/*
 * Draws the bitmap files that some of the demo's controls load, then fills the popup with labelled
 * rows of controls from top to bottom. WritePictures has to run on the folder given to DemoPopup
 * before the dialog is created, because OnInitDialog loads those files by name through Pic.
 * Controls go into owned_, get their pictures, and are then created as children of the dialog at a
 * fixed column and a running y. Hover, pressed and disabled looks come last, since they are sent
 * to a window that must already exist.
 */
#include "demo_popup.h"
#include <cmath>
#include "plat/gdi_surface.h"

namespace demo {

using namespace QMZ::Controls;

namespace {

// The shapes in CheckPixel (centre at 6, mark between 3 and 9) are drawn for 13, so a new size
// needs new numbers there.
constexpr int kCell = 13;

// One picture of size w x h drawn pixel by pixel.
template <class Fn>
void Picture(const std::string& path, int w, int h, Fn colour_at) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateBitmap(w, h, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel(dc, x, y, colour_at(x, y));
  // The bitmap leaves the DC before it is saved and deleted, as GDI does not delete a bitmap that
  // is still selected.
  SelectObject(dc, old);
  DeleteDC(dc);
  (void)plat::gdi::SaveBitmapBmp(bm, path);
  DeleteObject(bm);
}

// A check box (option false) or an option button in a state, at (x, y) of a
// 13 x 13 cell.
COLORREF CheckPixel(bool option, bool checked, bool disabled, int x, int y) {
  const COLORREF edge = disabled ? RGB(0xB4, 0xB4, 0xB4) : RGB(0x7A, 0x8B, 0xA5);
  const COLORREF face = disabled ? RGB(0xEE, 0xEE, 0xEE) : RGB(0xFF, 0xFF, 0xFF);
  const COLORREF mark = disabled ? RGB(0xA0, 0xA0, 0xA0) : RGB(0x2F, 0x62, 0xB0);
  if (option) {
    // Distance from the centre pixel, tested from the inside out: (6, 8) is 2 away and belongs to
    // the dot, (0, 6) is 6 away and falls on the ring, (0, 0) is about 8.5 away and stays white.
    // Unchecked, the dot's pixels fall through to the face.
    double d = std::hypot(x - 6.0, y - 6.0);
    if (checked && d <= 2.9) return mark;
    if (d <= 5.4) return face;
    if (d <= 6.4) return edge;
    return RGB(255, 255, 255);
  }
  if (x == 0 || y == 0 || x == kCell - 1 || y == kCell - 1) return edge;
  // The tick is two strokes, each two pixels thick: one falls from (3, 6) to (5, 8), the other
  // rises from there to (9, 4). Both cover rows 8 and 9 at x = 5, so they join without a gap.
  if (checked && ((x >= 3 && x <= 5 && (y == x + 3 || y == x + 4)) || (x >= 5 && x <= 9 && (y == 14 - x || y == 13 - x))))
    return mark;
  return face;
}

// A play triangle on a rounded tile, in one of four looks.
COLORREF PlayPixel(int look, int x, int y) {
  // Indexed by look in the order normal, pressed, hover, disabled, which is not the numbering of
  // DemoPopup::Look.
  const COLORREF tiles[] = {RGB(0xE6, 0xEB, 0xF2), RGB(0xC7, 0xD2, 0xE1), RGB(0xF5, 0xF8, 0xFC), RGB(0xDC, 0xDC, 0xDC)};
  const COLORREF glyphs[] = {RGB(0x33, 0x42, 0x5A), RGB(0x16, 0x37, 0x5F), RGB(0x1F, 0x4E, 0x94), RGB(0xA0, 0xA0, 0xA0)};
  const int n = 22;
  // Steps to the nearest side in each direction; a sum below 3 cuts a corner. (1, 1) gives 2 and
  // gets the magenta that SetTrans names as transparent, (0, 3) gives 3 and is tile.
  int dx = std::min(x, n - 1 - x), dy = std::min(y, n - 1 - y);
  if (dx + dy < 3) return RGB(255, 0, 255);
  // The half height shrinks by 0.75 a column towards the tip: at x = 8 it is 5.75, covering rows 5
  // to 16, and at x = 15 it is 0.5, covering rows 10 and 11.
  if (x >= 8 && x <= 15 && std::abs(y - 10.5) <= (15 - x) * 0.75 + 0.5) return glyphs[look];
  return tiles[look];
}

}  // namespace

void WritePictures(const std::string& folder) {
  for (bool option : {false, true})
    for (int state = 0; state < 3; ++state) {
      // The state becomes the digit in the file name, so check1.bmp is the checked box; the
      // disabled picture is drawn unchecked.
      bool checked = state == 1, disabled = state == 2;
      std::string name = std::string(option ? "option" : "check") + std::to_string(state);
      Picture(folder + "/" + name + ".bmp", kCell, kCell,
              [&](int x, int y) { return CheckPixel(option, checked, disabled, x, y); });
    }
  // The Ex forms' strips: unchecked, checked, disabled side by side.
  for (bool option : {false, true})
    Picture(folder + "/" + (option ? "option_strip" : "check_strip") + ".bmp", kCell * 3, kCell, [&](int x, int y) {
      // Column 17 of the strip is cell 1, column 4: the checked picture.
      int cell = x / kCell;
      return CheckPixel(option, cell == 1, cell == 2, x % kCell, y);
    });
  // The picture behind the edit of QMZ_EditEx: a light field with an edge.
  Picture(folder + "/field.bmp", 150, 20, [](int x, int y) {
    // 149 and 19 are the last column and row of the 150 x 20 size above and have to change with
    // it.
    if (x == 0 || y == 0 || x == 149 || y == 19) return RGB(0x7A, 0x8B, 0xA5);
    return y < 8 ? RGB(0xF5, 0xF8, 0xFC) : RGB(0xE6, 0xEB, 0xF2);
  });
  // Same order as the colour tables in PlayPixel, because i picks both the name and the colours.
  const char* looks[] = {"play_normal", "play_pressed", "play_hover", "play_disabled"};
  for (int i = 0; i < 4; ++i)
    Picture(folder + "/" + looks[i] + ".bmp", 22, 22, [&](int x, int y) { return PlayPixel(i, x, y); });
}

void DemoPopup::Label(const char* text, int x, int y, int w) {
  auto* s = Add<CStatic>();
  s->Create(text, WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(x, y, x + w, y + 16), this, 0xFFFF);
  s->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
}

// Needs a created window. Looks 0 and 3 fall through unchanged, so a selected button has to be set
// by its caller.
void DemoPopup::Look(CWnd* w, int look) {
  switch (look) {
    case 1:  // hover
      w->SendMessage(WM_MOUSEHOVER, 0, 0);
      break;
    case 2:  // pressed: pushed while hovering
      w->SendMessage(WM_MOUSEHOVER, 0, 0);
      // BM_SETSTATE only shows the button pushed and sends no click; nothing releases it, so the
      // look lasts until the picture is taken.
      w->SendMessage(BM_SETSTATE, TRUE, 0);
      break;
    case 4:
      w->EnableWindow(FALSE);
      break;
  }
}

BOOL DemoPopup::OnInitDialog() {
  QMZ_Skin_PopupDialog::OnInitDialog();
  SetTitle("Skinned controls — 스킨 컨트롤", true);
  const CRect c = GetContentsRect();
  // Labels start at x0 and controls 110 further right, 92 apart: the third one sits at x0 + 294.
  const int x0 = c.left + 12, col = 110;
  int y = c.top + 12;
  const char* looks[] = {"Normal", "Hover", "Pressed", "Selected", "Disabled"};

  Label("Caption buttons", x0, y + 4, 110);
  for (int i = 0; i < 5; ++i) {
    auto* b = Add<QMZ_Skin_Button>();
    b->SetTrans(0xFF00FF, 1);
    b->SetBitmap_DLL(23106, 23107, 23108, QMZ_Skin_Button::BUTTON_STYLE_NORMAL);
    b->SetTitle(looks[i]);
    // Selection is the one look that Look does not handle.
    if (i == 3) b->SetSelected(1);
    // Ids of the button rows start 10 apart, so five buttons a row never collide.
    b->CreateSkinButton(1000 + i, x0 + col + i * 92, y, this, QMZ_Control::QMZ_IMG_HORZ);
    Look(b, i);
  }
  y += 34;
  Label("Korean captions", x0, y + 4, 110);
  const char* korean[] = {"확인", "취소", "예", "아니요", "닫기"};
  for (int i = 0; i < 5; ++i) {
    auto* b = Add<QMZ_Skin_Button>();
    b->SetTrans(0xFF00FF, 1);
    b->SetBitmap_DLL(23106, 23107, 23108, QMZ_Skin_Button::BUTTON_STYLE_NORMAL);
    b->SetTitle(korean[i]);
    b->CreateSkinButton(1010 + i, x0 + col + i * 92, y, this, QMZ_Control::QMZ_IMG_HORZ);
  }
  y += 38;
  Label("Image buttons", x0, y + 1, 110);
  for (int i = 0; i < 5; ++i) {
    auto* b = Add<QMZ_ButtonEx>();
    b->SetTrans(0xFF00FF);
    b->SetBitmap_DLL(8529);
    if (i == 3) b->SetSelected(1);
    b->CreateButtonEx(1020 + i, x0 + col + i * 92, y, this, QMZ_ButtonEx::QMZ_BUTTONEX_5IMG_HOVER,
                      QMZ_Control::QMZ_IMG_HORZ);
    Look(b, i);
  }
  y += 28;
  Label("Four-image buttons", x0, y + 4, 110);
  for (int i = 0; i < 5; ++i) {
    auto* b = Add<QMZ_Button>();
    b->SetTrans(0xFF00FF);
    b->SetBitmap(Pic("play_normal").c_str(), Pic("play_pressed").c_str(), Pic("play_hover").c_str(),
                 Pic("play_disabled").c_str());
    b->CreateButton(1030 + i, x0 + col + i * 92, y, this, QMZ_Button::QMZ_BUTTON_HOVER);
    // The four pictures include no selected one, so the fourth button stays normal.
    if (i != 3) Look(b, i);
  }
  y += 34;
  const char* checks[] = {"Unchecked", "Checked", "Disabled"};
  Label("Check boxes", x0, y, 110);
  for (int i = 0; i < 3; ++i) {
    auto* b = Add<QMZ_CheckBox>();
    b->SetBitmap(Pic("check0").c_str(), Pic("check1").c_str(), Pic("check2").c_str());
    b->SetWindowText(checks[i]);
    b->Create_MCrossCheckBox(4000 + i, x0 + col + i * 92, y, 90, 16, this);
    b->SetWindowText(checks[i]);
    b->SetCheckBox(i == 1);
    if (i == 2) b->EnableWindow(FALSE);
  }
  y += 24;
  Label("Check boxes (strip)", x0, y, 110);
  for (int i = 0; i < 3; ++i) {
    auto* b = Add<QMZ_CheckBoxEx>();
    // One file holds all three states in the order WritePictures lays them out; the flags passed
    // below say three images, side by side.
    b->SetBitmap(Pic("check_strip").c_str());
    b->Create_MCrossCheckBoxEx(10 + i, x0 + col + i * 92, y, 90, 16, this, QMZ_CheckBoxEx::QMZ_CHECKBOXEX_3IMG,
                               QMZ_Control::QMZ_IMG_HORZ);
    b->SetWindowText(checks[i]);
    b->SetCheckBox(i == 1);
    if (i == 2) b->EnableWindow(FALSE);
  }
  y += 24;
  Label("Option buttons", x0, y, 110);
  for (int i = 0; i < 3; ++i) {
    auto* b = Add<QMZ_Option>();
    b->SetBitmap(Pic("option0").c_str(), Pic("option1").c_str(), Pic("option2").c_str());
    b->Create_MCrossOption(20 + i, x0 + col + i * 92, y, 90, 16, this);
    b->SetWindowText(checks[i]);
    b->SetCheckBox(i == 1);
    if (i == 2) b->EnableWindow(FALSE);
  }
  y += 24;
  Label("Option buttons (strip)", x0, y, 110);
  for (int i = 0; i < 3; ++i) {
    auto* b = Add<QMZ_OptionEx>();
    b->SetBitmap(Pic("option_strip").c_str());
    b->Create_MCrossOptionEx(30 + i, x0 + col + i * 92, y, 90, 16, this, QMZ_OptionEx::QMZ_OPTIONEX_3IMG,
                             QMZ_Control::QMZ_IMG_HORZ);
    b->SetWindowText(checks[i]);
    b->SetCheckBox(i == 1);
    if (i == 2) b->EnableWindow(FALSE);
  }
  y += 30;
  Label("Edits", x0, y + 3, 110);
  const char* edit_texts[] = {"Plain edit", "Read-only", "Disabled"};
  for (int i = 0; i < 3; ++i) {
    auto* e = Add<QMZ_Edit>();
    // A width of 86 in a step of 92 leaves a gap of 6 between the edits.
    e->CreateEx(WS_EX_CLIENTEDGE, "Edit", edit_texts[i], WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | (i == 1 ? ES_READONLY : 0),
                CRect(x0 + col + i * 92, y, x0 + col + i * 92 + 86, y + 20), this, kEdit + i);
    if (i == 2) e->EnableWindow(FALSE);
  }
  auto* over = Add<QMZ_EditEx>();
  over->SetBitmap(Pic("field").c_str());
  // No size is passed: the edit takes that of its picture, 150 x 20, which matches the height of
  // the edits beside it.
  over->CreateEditEx(kEdit + 3, x0 + col + 3 * 92, y, this);
  over->SetTextColor(RGB(0x1F, 0x4E, 0x94));
  over->SetWindowText("Over a picture");
  y += 30;
  Label("Rich edit", x0, y + 3, 110);
  auto* rich = Add<QMZ_RichEditCtrl>();
  rich->Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | WS_BORDER, CRect(x0 + col, y, x0 + col + 270, y + 40), this,
               kRichEdit);
  rich->SetText("Search the store: artist, album or song — 가수, 앨범, 노래");
  // Must follow SetText, which clears this flag; the other way round the text would count as typed
  // and not as a hint.
  rich->SetFirst(true);
  y += 50;
  Label("Progress bars", x0, y, 110);
  auto* bar = Add<QMZ_Skin_ProgressCtrl>();
  bar->SetBitmap_DLL(23136, 23124);
  bar->SetProgressCtrlInfo(8, 9, 30);
  // The bar reports its own size, so its pictures and numbers are set before this asks for it.
  bar->Create("", WS_CHILD | WS_VISIBLE, CRect(CPoint(x0 + col, y), bar->GetProgresSize()), this, kSkinProgress);
  bar->SetPos(50);
  auto* flat = Add<QMZ_ProgressCtrl>();
  flat->Create(WS_CHILD | WS_VISIBLE, CRect(x0 + col + 262, y + 2, x0 + col + 412, y + 13), this, kFlatProgress);
  flat->SetPos(70);
  // Add can only default-construct, so this bar, which takes a constructor argument, is put into
  // owned_ by hand.
  auto* down = new QMZ_Skin_ProgressCtrl(1);
  owned_.push_back(std::unique_ptr<CWnd>(down));
  down->SetBitmap_DLL(23136, 23124);
  down->SetProgressCtrlInfo(8, 4, 12);
  // Raised by 40 to stand to the right of the rich edit and the flat bar, which ends at col + 412.
  down->Create("", WS_CHILD | WS_VISIBLE, CRect(CPoint(x0 + col + 430, y - 40), down->GetProgresSize()), this,
               kSkinProgressDown);
  down->SetPos(50);
  y += 28;
  Label("Combo box", x0, y, 110);
  auto* combo = Add<QMZ_ComboBox>();
  combo->Create_ComboBox(x0 + col, y, this, 23136, 8527, kCombo);
  for (const char* item : {"MP3 (128 kbps)", "Ogg Vorbis — 오그 보비스", "WAV"}) combo->AddString(item);
  // The items were added in alphabetical order, so index 1 is the Ogg item whether or not the list
  // sorts.
  combo->SetCurSel(1);
  return TRUE;
}

}  // namespace demo
