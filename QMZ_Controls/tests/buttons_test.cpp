// The owner-drawn buttons driven by scripted mouse input: the cell of each
// state, a press dragged off, double clicks, the caption button's layout
// and caption colours, check boxes and option groups.
#include <gtest/gtest.h>
#include <algorithm>
#include "QMZ_Controls/QMZ_Button.h"
#include "QMZ_Controls/QMZ_ButtonEx.h"
#include "QMZ_Controls/QMZ_CheckBox.h"
#include "QMZ_Controls/QMZ_Skin_Button.h"
#include "controls_fixture.h"

namespace {

using namespace ctltest;
using QMZ::Controls::QMZ_Button;
using QMZ::Controls::QMZ_ButtonEx;
using QMZ::Controls::QMZ_CheckBox;
using QMZ::Controls::QMZ_CheckBoxEx;
using QMZ::Controls::QMZ_Control;
using QMZ::Controls::QMZ_Option;
using QMZ::Controls::QMZ_OptionEx;
using QMZ::Controls::QMZ_Skin_Button;

// One colour per cell: normal, hover, pressed, selected, disabled.
const std::vector<COLORREF> kCells = {RGB(10, 10, 10), RGB(20, 200, 20), RGB(200, 20, 20), RGB(20, 20, 200),
                                      RGB(120, 120, 120)};
// The id most of the buttons are created with. The host logs what its children send, and
// Codes(kId) lists the notification codes that arrived for this id, in order.
constexpr int kId = 77;

// Tells which cell a window shows by reading the single pixel (5,5) and looking its colour up in
// kCells. It answers -1 for any other colour. Images have to be larger than 5 x 5 and each filled
// with one of these colours. The result is the index in kCells, which is not always the cell's
// position in the strip.
int CellShown(HWND b) {
  COLORREF c = ColorAt(b, 5, 5);
  for (std::size_t i = 0; i < kCells.size(); ++i)
    if (kCells[i] == c) return static_cast<int>(i);
  return -1;
}

TEST(ButtonEx, CellsOfAFiveCellStrip) {
  Host host;
  QMZ_ButtonEx b;
  // The strip has to be set before the window is created, because the window takes its size from
  // one cell: 100 x 20 with five cells gives 20 x 20.
  ASSERT_EQ(b.SetBitmap(WriteStrip("five", 20, 20, kCells).c_str()), 1);
  ASSERT_EQ(b.CreateButtonEx(kId, 30, 30, &host, QMZ_ButtonEx::QMZ_BUTTONEX_5IMG_HOVER, QMZ_Control::QMZ_IMG_HORZ), 1);
  RECT rc;
  b.GetClientRect(&rc);
  EXPECT_EQ(rc.right, 20);
  EXPECT_EQ(rc.bottom, 20);
  // Painting happens through messages, so the queue is run before a pixel is read.
  Pump();
  EXPECT_EQ(CellShown(b), 0);

  MoveTo(b, 10, 10);
  // Hovering is waited for with a condition, not a single pump, since the change of look may take
  // more than one round of messages.
  EXPECT_TRUE(PumpUntil([&] { return CellShown(b) == 1; })) << "hovering shows x = 20";
  Press(b, 10, 10);
  EXPECT_EQ(CellShown(b), 2) << "pushed while hovering shows x = 40";
  Release(b, 10, 10);
  EXPECT_EQ(CellShown(b), 1) << "released over it shows x = 20";
  EXPECT_EQ(host.Codes(kId), std::vector<int>{BN_CLICKED});

  MoveTo(host, 200, 200);
  EXPECT_TRUE(PumpUntil([&] { return CellShown(b) == 0; })) << "the leave notice ends the hover";
  b.SetSelected(1);
  Pump();
  EXPECT_EQ(CellShown(b), 3) << "selected and not hovered shows x = 60";
  EXPECT_EQ(b.GetSelected(), 1);
  // The button is still selected here, so this also shows that the disabled cell wins over the
  // selected one.
  b.EnableWindow(FALSE);
  Pump();
  EXPECT_EQ(CellShown(b), 4) << "disabled shows x = 80";
}

// Separates the cell a state asks for from the cell drawn. A disabled button asks for index 4 in
// each style tried here, and drawing falls back to the last cell the strip has: index 1 of two
// cells, 2 of three, 3 of four.
TEST(ButtonEx, StylesPickCellsAndACellBeyondTheStripDrawsTheLast) {
  struct Case {
    QMZ_ButtonEx::QMZ_BUTTONEX_STYLE style;
    bool disable;
    int index;  // the cell the table picks
    int drawn;  // the cell the strip shows
  } cases[] = {
      {QMZ_ButtonEx::QMZ_BUTTONEX_2IMG, false, 0, 0},
      {QMZ_ButtonEx::QMZ_BUTTONEX_2IMG, true, 4, 1},
      {QMZ_ButtonEx::QMZ_BUTTONEX_3IMG, true, 4, 2},
      {QMZ_ButtonEx::QMZ_BUTTONEX_4IMG_HOVER, true, 4, 3},
      {QMZ_ButtonEx::QMZ_BUTTONEX_5IMG_HOVER, true, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style));
    Host host;
    QMZ_ButtonEx b;
    // The strip is cut to the number of cells its style expects, so the fallback happens only
    // through the state and not through a strip that is too short for its style.
    std::vector<COLORREF> cells(kCells.begin(), kCells.begin() + QMZ_ButtonEx::s_ImgCnt[c.style]);
    ASSERT_EQ(b.SetBitmap(WriteStrip("style", 16, 12, cells, false).c_str()), 1);
    ASSERT_EQ(b.CreateButtonEx(kId, 0, 0, &host, c.style, QMZ_Control::QMZ_IMG_VERT), 1);
    RECT rc;
    b.GetClientRect(&rc);
    EXPECT_EQ(rc.right, 16);
    EXPECT_EQ(rc.bottom, 12) << "stacked cells: the strip's height divided by the cell count";
    if (c.disable) b.EnableWindow(FALSE);
    Pump();
    EXPECT_EQ(b.GetImageIndex(), c.index);
    EXPECT_EQ(CellShown(b), c.drawn);
  }
}

TEST(ButtonEx, PressDraggedOffShowsTheRestingCell) {
  // Runs once unselected and once selected, because the cell a button goes back to depends on it:
  // 0 or 3.
  for (int selected : {0, 1}) {
    SCOPED_TRACE(selected);
    Host host;
    QMZ_ButtonEx b;
    ASSERT_EQ(b.SetBitmap(WriteStrip("drag", 20, 20, kCells).c_str()), 1);
    ASSERT_EQ(b.CreateButtonEx(kId, 30, 30, &host, QMZ_ButtonEx::QMZ_BUTTONEX_5IMG_HOVER, QMZ_Control::QMZ_IMG_HORZ), 1);
    b.SetSelected(selected);
    MoveTo(b, 10, 10);
    ASSERT_TRUE(PumpUntil([&] { return CellShown(b) == 1; }));
    Press(b, 10, 10);
    EXPECT_EQ(CellShown(b), 2);
    // The point lies outside the 20 x 20 button. A pressed button holds the mouse capture, so it
    // still gets the move and can drop its pushed look.
    MoveTo(b, 60, 60);  // still held, off the button
    Pump();
    EXPECT_EQ(b.GetState(), 0x68u);
    EXPECT_EQ(CellShown(b), selected ? 3 : 0);
    // A click needs both the press and the release over the button, so letting go out here must
    // leave the host's log empty for this id.
    Release(b, 60, 60);
    EXPECT_TRUE(host.Codes(kId).empty()) << "released off the button: no click";
  }
}

TEST(Buttons, DoubleClickGivesTwoClicks) {
  // The second press of a quick pair must arrive as another BN_CLICKED. The whole list is
  // compared, so a BN_DBLCLK or an extra code would fail as well.
  auto check = [](Host& host, HWND b, int id) {
    DoubleClick(b, 5, 5);
    EXPECT_EQ(host.Codes(id), (std::vector<int>{BN_CLICKED, BN_CLICKED}));
  };
  std::string strip = WriteStrip("dbl", 20, 20, kCells);
  // QMZ_Button takes one image file for each state instead of a strip. The same file serves for
  // both states here, since only the notifications are looked at.
  std::string one = WriteStrip("dbl1", 20, 20, {RGB(1, 2, 3)});
  {
    SCOPED_TRACE("QMZ_ButtonEx");
    Host host;
    QMZ_ButtonEx b;
    b.SetBitmap(strip.c_str());
    ASSERT_EQ(b.CreateButtonEx(kId, 10, 10, &host, QMZ_ButtonEx::QMZ_BUTTONEX_5IMG_HOVER, QMZ_Control::QMZ_IMG_HORZ), 1);
    check(host, b, kId);
  }
  {
    SCOPED_TRACE("QMZ_Button");
    Host host;
    QMZ_Button b;
    ASSERT_EQ(b.SetBitmap(one.c_str(), one.c_str(), nullptr, nullptr), 1);
    ASSERT_EQ(b.CreateButton(kId, 10, 10, &host, QMZ_Button::QMZ_BUTTON_PUSH), 1);
    check(host, b, kId);
  }
  {
    SCOPED_TRACE("QMZ_Skin_Button");
    Host host;
    QMZ_Skin_Button b;
    // This class reports success as S_OK, which is 0, where the other two return 1, so the results
    // cannot be tested the same way. The two end caps may be left out.
    ASSERT_EQ(b.SetBitmap(strip.c_str(), nullptr, nullptr, QMZ_Skin_Button::BUTTON_STYLE_NORMAL), S_OK);
    ASSERT_EQ(b.CreateSkinButton(kId, 10, 10, &host, QMZ_Control::QMZ_IMG_HORZ), S_OK);
    check(host, b, kId);
  }
}

TEST(ButtonEx, FailuresAndTooltips) {
  Host host;
  QMZ_ButtonEx b;
  // Without a strip there is no cell to take a size from, so creation fails and the handle stays
  // null. The same object can still be given a strip and created afterwards, as happens below.
  EXPECT_EQ(b.CreateButtonEx(kId, 0, 0, &host, QMZ_ButtonEx::QMZ_BUTTONEX_5IMG_HOVER, QMZ_Control::QMZ_IMG_HORZ), 0)
      << "no strip, no window";
  EXPECT_FALSE(b.m_hWnd);
  EXPECT_EQ(b.SetBitmap("/nonexistent/strip.bmp"), 0);
  EXPECT_EQ(b.SetBitmap_DLL(65000), 0);
  ASSERT_EQ(b.SetBitmap(WriteStrip("tip", 20, 20, kCells).c_str()), 1);
  ASSERT_EQ(b.CreateButtonEx(kId, 0, 0, &host, QMZ_ButtonEx::QMZ_BUTTONEX_5IMG_HOVER, QMZ_Control::QMZ_IMG_HORZ), 1);
  EXPECT_EQ(b.SetTooltipText(nullptr, 1), E_INVALIDARG);
  // The order matters: the tooltip tool comes into being with the first accepted SetTooltipText.
  // The null text before it was refused and made none.
  EXPECT_EQ(b.ActivateTooltip(1), E_FAIL) << "no tool yet";
  EXPECT_EQ(b.SetTooltipText("Refresh", 1), S_OK);
  EXPECT_EQ(b.ActivateTooltip(0), S_OK);
  // The size stays that of one cell.
  b.MoveWindow(0, 0, 50, 40);
  RECT rc;
  b.GetClientRect(&rc);
  EXPECT_EQ(rc.right, 20);
  EXPECT_EQ(rc.bottom, 20);
}

TEST(Button, ImagesOfEachStyle) {
  // Each file holds the colour its state has in kCells, so CellShown gives 0 for normal, 1 for
  // hover, 2 for pressed and 4 for disabled although these are separate images.
  std::string n = WriteStrip("bn", 18, 14, {kCells[0]}), p = WriteStrip("bp", 18, 14, {kCells[2]});
  std::string h = WriteStrip("bh", 18, 14, {kCells[1]}), d = WriteStrip("bd", 18, 14, {kCells[4]});
  Host host;
  QMZ_Button plain, hover;
  EXPECT_EQ(plain.SetBitmap(n.c_str(), nullptr, nullptr, nullptr), 0) << "the pressed image is required";
  // The refused SetBitmap leaves the button without usable images, so creating it fails too.
  EXPECT_EQ(plain.CreateButton(kId, 0, 0, &host, QMZ_Button::QMZ_BUTTON_PUSH), 0);
  ASSERT_EQ(plain.SetBitmap(n.c_str(), p.c_str(), nullptr, d.c_str()), 1);
  // The images are checked against the style at creation. The failure does no lasting harm, and
  // the same object is created as a push button next.
  EXPECT_EQ(plain.CreateButton(kId, 0, 0, &host, QMZ_Button::QMZ_BUTTON_HOVER), 0) << "style 1 needs a hover image";
  ASSERT_EQ(plain.CreateButton(kId, 10, 10, &host, QMZ_Button::QMZ_BUTTON_PUSH), 1);
  ASSERT_EQ(hover.SetBitmap(n.c_str(), p.c_str(), h.c_str(), nullptr), 1);
  ASSERT_EQ(hover.CreateButton(kId + 1, 60, 10, &host, QMZ_Button::QMZ_BUTTON_HOVER), 1);
  RECT rc;
  plain.GetClientRect(&rc);
  EXPECT_EQ(rc.right, 18);
  EXPECT_EQ(rc.bottom, 14);
  Pump();
  EXPECT_EQ(CellShown(plain), 0);
  Press(plain, 5, 5);
  // A press shows at once, with no pump between the input and the check.
  EXPECT_EQ(CellShown(plain), 2);
  Release(plain, 5, 5);
  EXPECT_EQ(CellShown(plain), 0) << "style 0 has no hover look";
  MoveTo(hover, 5, 5);
  EXPECT_TRUE(PumpUntil([&] { return CellShown(hover) == 1; }));
  Press(hover, 5, 5);
  EXPECT_EQ(CellShown(hover), 2);
  // The image is 18 x 14, so (40,40) is off the button. It drops to the normal image and not to
  // the hover one.
  MoveTo(hover, 40, 40);
  EXPECT_EQ(CellShown(hover), 0) << "dragged off while held";
  Release(hover, 40, 40);
  plain.EnableWindow(FALSE);
  hover.EnableWindow(FALSE);
  Pump();
  EXPECT_EQ(CellShown(plain), 4);
  EXPECT_EQ(CellShown(hover), 0) << "no disabled image: the normal one";
}

// The caption button with plain strips: a 30 x 20 centre cell and 4 x 20 caps.
struct SkinButton {
  // The host is declared before the button, so it is destroyed after it and the parent window
  // outlives its child.
  Host host;
  QMZ_Skin_Button b;
  // Images, caption and colour are set before creation because the window's width is worked out
  // from them then. The checks are EXPECT and not ASSERT, as a fatal assertion returns from the
  // function and cannot be used in a constructor.
  explicit SkinButton(const char* title, COLORREF centre = RGB(255, 255, 255)) {
    // All five cells have the same colour, so a change of state leaves the centre as it is and any
    // other pixel between the caps comes from the caption.
    std::string c = WriteStrip("centre", 30, 20, std::vector<COLORREF>(5, centre));
    std::string cap = WriteStrip("cap", 4, 20, std::vector<COLORREF>(5, RGB(0, 0, 255)));
    EXPECT_EQ(b.SetBitmap(c.c_str(), cap.c_str(), cap.c_str(), QMZ_Skin_Button::BUTTON_STYLE_NORMAL), S_OK);
    EXPECT_EQ(b.SetTitle(title), S_OK);
    EXPECT_EQ(b.SetTitleColor(RGB(0, 0, 0)), S_OK);
    EXPECT_EQ(b.CreateSkinButton(kId, 20, 30, &host, QMZ_Control::QMZ_IMG_HORZ), S_OK);
    Pump();
  }
};

// The caption's width as the layout measures it (screen DC, the system font).
int MeasuredWidth(const char* text) {
  HDC screen = GetDC(nullptr);
  SelectObject(screen, GetStockObject(SYSTEM_FONT));
  RECT r{0, 0, 0, 0};
  DrawText(screen, text, -1, &r, DT_SINGLELINE | DT_CALCRECT);
  ReleaseDC(nullptr, screen);
  return r.right - r.left;
}

TEST(SkinButton, WidthFollowsTheCaption) {
  const char* wide = "A caption wider than the centre cell";
  // If this caption fitted in the 30 pixel centre, the wide case below would pass without the
  // button growing at all.
  ASSERT_GT(MeasuredWidth(wide), 30);
  struct Case {
    const char* title;
    // The width is the left cap, the larger of centre cell and caption, and the right cap. "Ok"
    // and the empty caption both give 4 + 30 + 4 = 38.
    int width;
  } cases[] = {{"Ok", 4 + 30 + 4}, {"", 4 + 30 + 4}, {wide, 4 + MeasuredWidth(wide) + 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    SkinButton s(c.title);
    CRect r = s.b.GetButtonRect();
    // The rectangle is in the parent's coordinates: it starts at the (20,30) given at creation and
    // ends at 30 + 20 = 50.
    EXPECT_EQ(r, CRect(20, 30, 20 + c.width, 50));
    RECT client;
    s.b.GetClientRect(&client);
    EXPECT_EQ(client.right, c.width);
    EXPECT_EQ(client.bottom, 20);
    // The caps keep their widths at both ends.
    EXPECT_EQ(ColorAt(s.b, 0, 10), RGB(0, 0, 255));
    EXPECT_EQ(ColorAt(s.b, 3, 10), RGB(0, 0, 255));
    // This is the right cap's first column, for example 38 - 4 = 34. Column 4 in the next check is
    // the first one after the left cap.
    EXPECT_EQ(ColorAt(s.b, c.width - 4, 10), RGB(0, 0, 255));
    EXPECT_NE(ColorAt(s.b, 4, 1), RGB(0, 0, 255));
  }
}

TEST(SkinButton, SetTitleOnACreatedButtonMovesNothing) {
  SkinButton s("Ok");
  const char* wide = "A much longer caption than before";
  EXPECT_EQ(s.b.SetTitle(wide), S_OK);
  // The rectangle is worked out from the new caption, two caps of 4 plus the text, while the
  // window keeps the 38 pixels it was created with. After a change of title the two therefore
  // differ.
  EXPECT_EQ(s.b.GetButtonRect().Width(), 8 + MeasuredWidth(wide));
  RECT client;
  s.b.GetClientRect(&client);
  EXPECT_EQ(client.right, 38) << "the window keeps its size";
  // Eight bytes hold seven characters and the terminator, so the caption is cut to "A much " and
  // still ends properly.
  char buf[8];
  EXPECT_EQ(s.b.GetTitle(buf, sizeof buf), S_OK);
  EXPECT_STREQ(buf, "A much ");
  EXPECT_EQ(s.b.SetTitle(nullptr), E_INVALIDARG);
  EXPECT_EQ(s.b.SetTitleFontFaceName(""), E_INVALIDARG);
  QMZ_Skin_Button none;
  // A centre id of 0 is refused even though both cap ids are given, and creation then fails for
  // want of images.
  EXPECT_EQ(none.SetBitmap_DLL(0, 1, 2, QMZ_Skin_Button::BUTTON_STYLE_NORMAL), E_INVALIDARG);
  EXPECT_EQ(none.CreateSkinButton(1, 0, 0, &s.host, QMZ_Control::QMZ_IMG_HORZ), E_FAIL);
}

// The bounding box and the darkest grey of the caption's pixels (anything
// but the white centre).
struct Ink {
  // The box starts inside out, so the first caption pixel sets all four edges. With no caption
  // pixel the width stays at -1 - 1000 = -1001, which a check for a minimum width catches.
  CRect box{1000, 1000, -1, -1};
  int darkest = 255;
};
// Scans the button between its 4 pixel caps, columns 4 to 33 of a 38 pixel button. It works only
// with a white centre, as each pixel that is not white is counted as caption.
Ink InkOf(HWND b) {
  Ink ink;
  RECT rc;
  GetClientRect(b, &rc);
  for (int y = 0; y < rc.bottom; ++y)
    for (int x = 4; x < rc.right - 4; ++x) {
      COLORREF c = ColorAt(b, x, y);
      if (c == RGB(255, 255, 255)) continue;
      ink.box.left = std::min<LONG>(ink.box.left, x);
      ink.box.top = std::min<LONG>(ink.box.top, y);
      // Right and bottom are exclusive, so the box ends one past the last caption pixel.
      ink.box.right = std::max<LONG>(ink.box.right, x + 1);
      ink.box.bottom = std::max<LONG>(ink.box.bottom, y + 1);
      ink.darkest = std::min<int>(ink.darkest, GetRValue(c));
      // Caption pixels must be pure grey, with no colour fringes. That is what lets the red
      // channel alone stand for the shade.
      EXPECT_TRUE(GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c)) << x << "," << y;
    }
  return ink;
}

TEST(SkinButton, CaptionColoursAndPressedOffset) {
  SkinButton s("Play", RGB(255, 255, 255));
  Ink normal = InkOf(s.b);
  ASSERT_GT(normal.box.Width(), 5);
  // A limit and not an exact 0, because smoothed glyphs need not contain a fully black pixel.
  EXPECT_LT(normal.darkest, 0x40) << "the caption colour set";

  MoveTo(s.b, 10, 10);
  Press(s.b, 10, 10);
  ASSERT_EQ(s.b.GetStatus(), QMZ_Skin_Button::BUTTON_STATUS_PRESSED);
  Ink pressed = InkOf(s.b);
  // All four edges move by one, so the pressed caption is shifted right and down without changing
  // its size.
  EXPECT_EQ(pressed.box, CRect(normal.box.left + 1, normal.box.top + 1, normal.box.right + 1, normal.box.bottom + 1));
  Release(s.b, 10, 10);

  s.b.EnableWindow(FALSE);
  Pump();
  ASSERT_EQ(s.b.GetStatus(), QMZ_Skin_Button::BUTTON_STATUS_DISABLED);
  Ink disabled = InkOf(s.b);
  EXPECT_EQ(disabled.darkest, 0xCC) << "disabled captions are drawn in 0xCCCCCC";
  // The caption is back in its unpressed place: the shift belongs to the pressed state only.
  EXPECT_EQ(disabled.box, normal.box);
}

TEST(SkinButton, PressDraggedOffShowsTheNormalCell) {
  SkinButton s("Go");
  MoveTo(s.b, 10, 10);
  EXPECT_EQ(s.b.GetStatus(), QMZ_Skin_Button::BUTTON_STATUS_HOVER);
  Press(s.b, 10, 10);
  EXPECT_EQ(s.b.GetStatus(), QMZ_Skin_Button::BUTTON_STATUS_PRESSED);
  MoveTo(s.b, 150, 150);
  Pump();
  EXPECT_EQ(s.b.GetStatus(), QMZ_Skin_Button::BUTTON_STATUS_NORMAL);
  // Selecting it during the held press changes what the button rests on: off the button it now has
  // to report selected, not normal.
  s.b.SetSelected(1);
  MoveTo(s.b, 151, 150);
  // The repaint makes sure the state read below is one the button has been drawn with since it was
  // selected.
  s.b.Invalidate(FALSE);
  Pump();
  EXPECT_EQ(s.b.GetStatus(), QMZ_Skin_Button::BUTTON_STATUS_SELECTED);
  Release(s.b, 151, 150);
  EXPECT_TRUE(s.host.Codes(kId).empty());
}

TEST(CheckBox, ClicksToggleAndTellTheParent) {
  Host host;
  QMZ_CheckBox box;
  std::string off = WriteStrip("cb0", 13, 13, {kCells[0]}), on = WriteStrip("cb1", 13, 13, {kCells[1]});
  EXPECT_EQ(box.Create_MCrossCheckBox(4000, 10, 10, 120, 16, &host), 0) << "images are required";
  ASSERT_EQ(box.SetBitmap(off.c_str(), on.c_str(), nullptr), 1);
  box.SetWindowText("Repeat");
  // The number given serves twice. The parent is sent message 4000 with the new check state in
  // wParam, while the control id is 9500, which is 5500 higher. The ordinary BN_CLICKED goes out
  // under that id.
  ASSERT_EQ(box.Create_MCrossCheckBox(4000, 10, 10, 120, 16, &host), 1);
  EXPECT_EQ(box.GetDlgCtrlID(), 9500);
  box.SetWindowText("Repeat");
  Pump();
  EXPECT_EQ(CellShown(box), 0);
  Click(box, 2, 2);
  EXPECT_EQ(CellShown(box), 1);
  EXPECT_EQ(box.IsChecked(), 1);
  Click(box, 11, 11);  // far enough from the first not to be a double click
  EXPECT_EQ(CellShown(box), 0);
  auto sent = host.Of(4000);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].wp, 1u);
  EXPECT_EQ(sent[1].wp, 0u);
  EXPECT_EQ(sent[0].lp, 0);
  EXPECT_EQ(host.Codes(9500), (std::vector<int>{BN_CLICKED, BN_CLICKED})) << "the parent's notifications too";
  // The label is drawn 3 pixels right of the image.
  bool ink = false;
  // The image is 13 wide, so with the gap the label starts at column 13 + 3 = 16. Any pixel that
  // is not white from there on counts as label.
  for (int x = 16; x < 60 && !ink; ++x)
    for (int y = 0; y < 14 && !ink; ++y) ink = ColorAt(box, x, y) != RGB(255, 255, 255);
  EXPECT_TRUE(ink);
  box.SetCheckBox(1);
  EXPECT_EQ(box.IsChecked(), 1);
  box.MoveWindow(10, 10, 300, 40);
  RECT rc;
  box.GetClientRect(&rc);
  // The move asked for 300 x 40, yet the client area stays at the size given on creation.
  EXPECT_EQ(rc.right, 120);
  EXPECT_EQ(rc.bottom, 16);
}

TEST(Option, CheckingOneUnchecksItsGroupByIdTens) {
  Host host;
  std::string off = WriteStrip("op0", 12, 12, {kCells[0]}), on = WriteStrip("op1", 12, 12, {kCells[1]});
  std::vector<std::unique_ptr<QMZ_Option>> options;
  // Ids 0 to 9 share the tens digit 0 and form one group. Id 12 has the tens digit 1 and is there
  // to show that the next group is left alone.
  for (UINT id : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 12u}) {
    auto o = std::make_unique<QMZ_Option>();
    ASSERT_EQ(o->SetBitmap(off.c_str(), on.c_str(), nullptr), 1);
    // A step of 14 pixels keeps the 12 pixel options from overlapping, so the later click reaches
    // one option only.
    ASSERT_EQ(o->Create_MCrossOption(id, 10 + static_cast<int>(id) * 14, 10, 12, 12, &host), 1);
    EXPECT_EQ(o->GetDlgCtrlID(), static_cast<int>(5700 + id));
    o->SetCheckBox(1);
    options.push_back(std::move(o));
  }
  QMZ_Option big;
  big.SetBitmap(off.c_str(), on.c_str(), nullptr);
  EXPECT_EQ(big.Create_MCrossOption(100, 0, 100, 12, 12, &host), 0) << "ids stop at 99";
  Pump();
  Click(*options[3], 5, 5);
  for (std::size_t i = 0; i < options.size(); ++i) {
    SCOPED_TRACE(options[i]->GetDlgCtrlID());
    // The clicked option 3 is checked and the rest of its group is not. Control 5712 is id 12,
    // checked in the setup above and not touched by a click in another group.
    bool want = i == 3 || options[i]->GetDlgCtrlID() == 5712;
    EXPECT_EQ(options[i]->IsChecked(), want ? 1 : 0);
    EXPECT_EQ(CellShown(*options[i]), want ? 1 : 0);
  }
  EXPECT_EQ(host.Codes(5703), std::vector<int>{BN_CLICKED});
}

TEST(CheckBoxEx, StripCellsAndDisabledCell) {
  Host host;
  QMZ_CheckBoxEx box;
  QMZ_OptionEx a, b;
  // The third cell has the colour at index 4 of kCells, so CellShown answers 4 for it although its
  // position in the strip is 2.
  std::string strip = WriteStrip("cbx", 10, 10, {kCells[0], kCells[1], kCells[4]});
  ASSERT_EQ(box.SetBitmap(strip.c_str()), 1);
  ASSERT_EQ(box.Create_MCrossCheckBoxEx(5, 10, 10, 80, 12, &host, QMZ_CheckBoxEx::QMZ_CHECKBOXEX_3IMG,
                                        QMZ_Control::QMZ_IMG_HORZ), 1);
  EXPECT_EQ(box.GetDlgCtrlID(), 5605);
  std::string two = WriteStrip("opx", 10, 10, {kCells[0], kCells[1]});
  ASSERT_EQ(a.SetBitmap(two.c_str()), 1);
  ASSERT_EQ(b.SetBitmap(two.c_str()), 1);
  ASSERT_EQ(a.Create_MCrossOptionEx(1, 10, 40, 80, 12, &host, QMZ_OptionEx::QMZ_OPTIONEX_2IMG, QMZ_Control::QMZ_IMG_HORZ), 1);
  ASSERT_EQ(b.Create_MCrossOptionEx(2, 10, 60, 80, 12, &host, QMZ_OptionEx::QMZ_OPTIONEX_2IMG, QMZ_Control::QMZ_IMG_HORZ), 1);
  Pump();
  EXPECT_EQ(CellShown(box), 0);
  Click(box, 3, 3);
  EXPECT_EQ(CellShown(box), 1);
  // The box is checked at this point, so the disabled cell has to win over the checked one.
  box.EnableWindow(FALSE);
  Pump();
  EXPECT_EQ(CellShown(box), 4) << "the third cell of a style-2 strip when disabled";
  Click(a, 3, 3);
  EXPECT_EQ(a.IsChecked(), 1);
  // Ids 1 and 2 fall in the same group of ten, so checking b has to clear a, both in its state and
  // in the image it shows.
  Click(b, 3, 3);
  EXPECT_EQ(b.IsChecked(), 1);
  EXPECT_EQ(a.IsChecked(), 0);
  EXPECT_EQ(CellShown(a), 0);
  EXPECT_EQ(CellShown(b), 1);
}

}  // namespace
