// The popup frame and popup dialog: the layout table, the contents-rectangle
// form, margin limits, template dialogs grown around their client area,
// resizing with a minimum, dragging by the frame, edit colours.
#include <gtest/gtest.h>
#include "QMZ_Controls/QMZ_Skin_Popup.h"
#include "QMZ_Controls/QMZ_Skin_Button.h"
#include "controls_fixture.h"
#include "plat/window_input.h"

namespace {

using namespace ctltest;
using QMZ::Controls::QMZ_Skin_Popup;
using QMZ::Controls::QMZ_Skin_PopupDialog;

// A popup whose protected parts the tests reach.
class Probe : public QMZ_Skin_Popup {
 public:
  using QMZ_Skin_Popup::GetMaxInframeBottomMargin;
  using QMZ_Skin_Popup::GetMaxInframeTopMargin;
};

// The result is in screen coordinates; callers convert it with ScreenToClient before comparing a
// child with the layout.
CRect WindowRectOf(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  return CRect(r);
}

TEST(Popup, LayoutOfA600By400Popup) {
  ASSERT_TRUE(LoadEnglish());
  Probe p;
  ASSERT_TRUE(p.Create(QMZ_Skin_Popup::c_DefaultTemplate, nullptr));
  p.ShowWindow(SW_SHOW);
  Settle();
  EXPECT_EQ(WindowRectOf(p).Size(), CSize(600, 400));
  // The contents lie 15 inside the left and right edges, 53 below the top and 18 above the bottom:
  // 600 - 15 = 585 and 400 - 18 = 382. The later tests rely on the same distances.
  EXPECT_EQ(p.GetContentsRect(), CRect(15, 53, 585, 382));
  EXPECT_EQ(p.GetTitleRect(), CRect(23, 15, 577, 28));
  EXPECT_EQ(p.GetCloseRect(), CRect(570, 15, 583, 29));
  ASSERT_TRUE(p.GetCloseButton() && p.GetCloseButton()->m_hWnd);
  CRect close = WindowRectOf(*p.GetCloseButton());
  p.ScreenToClient(&close);
  EXPECT_EQ(close, CRect(570, 15, 583, 29));
  EXPECT_EQ(p.GetCloseButton()->GetDlgCtrlID(), 4201);
  // The frame pieces fill the window edge to edge.
  EXPECT_EQ(p.GetPieceRect(0).TopLeft(), CPoint(0, 0));
  EXPECT_EQ(p.GetPieceRect(8).BottomRight(), CPoint(600, 400));
  EXPECT_EQ(p.GetPieceRect(1).left, p.GetPieceRect(0).right);
  EXPECT_EQ(p.GetPieceRect(1).right, p.GetPieceRect(2).left);
  // The region leaves the corners' magenta out: the very corner is not in it,
  // a point of the title bar and of the contents are.
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(p, rgn), RGN_ERROR);
  EXPECT_FALSE(PtInRegion(rgn, 0, 0));
  EXPECT_FALSE(PtInRegion(rgn, 599, 0));
  EXPECT_FALSE(PtInRegion(rgn, 599, 399));
  EXPECT_TRUE(PtInRegion(rgn, 300, 5));
  EXPECT_TRUE(PtInRegion(rgn, 300, 200));
  EXPECT_TRUE(PtInRegion(rgn, 10, 0)) << "the top edge";
  DeleteObject(rgn);
  p.DestroyWindow();
}

TEST(Popup, PopupRectFromContentsAndMarginLimits) {
  ASSERT_TRUE(LoadEnglish());
  Probe p;
  // The reverse of the layout: the popup grows by 15 at the sides, 53 at the top and 18 at the
  // bottom, giving 100 - 15 = 85, 100 - 53 = 47, 415 and 318.
  EXPECT_EQ(p.SetPopupRectFromContentsRect(CRect(100, 100, 400, 300), false), S_OK);
  EXPECT_EQ(p.GetPopupRect(), CRect(85, 47, 415, 318));
  EXPECT_EQ(p.SetTitle(nullptr, false), E_INVALIDARG);
  EXPECT_EQ(p.SetInframeTopMargin(10), E_FAIL) << "no window yet; the value is kept";
  EXPECT_EQ(p.GetInframeTopMargin(), 10);
  // The 53 above the contents consists of 47 plus the top margin, 6 by default. With a margin of
  // 10 the popup's top moves up by 4, from 47 to 43.
  EXPECT_EQ(p.SetPopupRectFromContentsRect(CRect(100, 100, 400, 300), false), S_OK);
  EXPECT_EQ(p.GetPopupRect(), CRect(85, 43, 415, 318)) << "the top margin counts";
  // Margin and size are put back before Create, because the limits checked next are worked out
  // from them.
  EXPECT_EQ(p.SetInframeTopMargin(6), E_FAIL);
  EXPECT_EQ(p.SetPopupRect(CRect(0, 0, 600, 400), false), S_OK);

  ASSERT_TRUE(p.Create(QMZ_Skin_Popup::c_DefaultTemplate, nullptr));
  // A margin may take what the window height leaves after the frame pieces, 52 in all, and the
  // opposite margin. The top limit is 400 - 52 - 0 = 348; the bottom one also loses the top margin
  // of 6, giving 342.
  const int frame = 32 + 8 + 6 + 6;  // heights of the frame pieces 0, 6, 9 and 12
  EXPECT_EQ(p.GetMaxInframeTopMargin(), 400 - frame - 0);
  EXPECT_EQ(p.GetMaxInframeBottomMargin(), 400 - frame - 6);
  // Both ends of the range are tried: 1 and 348 are accepted, while 0, -3 and 349 are refused.
  struct Case {
    int margin;
    long want;
  } cases[] = {{0, E_INVALIDARG}, {-3, E_INVALIDARG}, {1, S_OK}, {400 - frame, S_OK}, {400 - frame + 1, E_INVALIDARG}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.margin);
    EXPECT_EQ(p.SetInframeTopMargin(c.margin), c.want);
  }
  EXPECT_EQ(p.SetInframeTopMargin(20), S_OK);
  EXPECT_EQ(p.GetContentsRect().top, 20 + 47);
  EXPECT_EQ(p.SetInframeBottomMargin(0), E_INVALIDARG);
  EXPECT_EQ(p.SetInframeBottomMargin(4), S_OK);
  EXPECT_EQ(p.GetContentsRect().bottom, 400 - 4 - 18);
  p.DestroyWindow();
}

// A template dialog (4201: OK and Cancel buttons) whose client area is made
// 300 x 200 before it initialises, as a template of that size would be.
class TemplateDialog : public QMZ_Skin_PopupDialog {
 public:
  TemplateDialog() : QMZ_Skin_PopupDialog(4201, nullptr) {}
  using QMZ_Skin_PopupDialog::GetResizeID;
  using QMZ_Skin_PopupDialog::ReplaceWithSkinButton;
  // Positions of the two template buttons in client coordinates, noted before the dialog grows,
  // for comparison afterwards.
  std::map<int, CRect> before;
  bool resizable = false;
  bool edit_colors = false;
  CEdit edit_ro, edit_off, edit_plain;

 protected:
  // Runs inside Create, before the frame is added around the client area. A test must therefore
  // set resizable and edit_colors before it calls Create; later changes to them have no effect.
  void PreInitDialog() override {
    SetWindowPos(nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    for (int id : {1, 2}) {
      CRect r;
      GetDlgItem(id)->GetWindowRect(&r);
      ScreenToClient(&r);
      before[id] = r;
    }
    m_bResizable = resizable ? 1 : 0;
    ChangeEditBoxColor(edit_colors ? 1 : 0);
    edit_ro.Create(WS_CHILD | WS_VISIBLE | ES_READONLY, CRect(10, 10, 110, 30), this, 50);
    edit_off.Create(WS_CHILD | WS_VISIBLE | WS_DISABLED, CRect(10, 40, 110, 60), this, 51);
    edit_plain.Create(WS_CHILD | WS_VISIBLE, CRect(10, 70, 110, 90), this, 52);
    for (CEdit* e : {&edit_ro, &edit_off, &edit_plain}) e->SetWindowText("text");
  }
};

TEST(PopupDialog, TemplateDialogGrowsAroundItsClientArea) {
  ASSERT_TRUE(LoadEnglish());
  TemplateDialog d;
  ASSERT_TRUE(d.Create(4201, nullptr));
  d.ShowWindow(SW_SHOW);
  Settle();
  CRect w = WindowRectOf(d);
  // The 300 x 200 client area becomes the contents: 300 + 15 + 15 = 330 and 200 + 53 + 18 = 271.
  EXPECT_EQ(w.Size(), CSize(330, 271));
  RECT work;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(w.left, work.left + (work.right - work.left - 330) / 2) << "centred";
  EXPECT_EQ(d.GetContentsRect(), CRect(15, 53, 315, 253));
  for (int id : {1, 2}) {
    SCOPED_TRACE(id);
    CRect r;
    d.GetDlgItem(id)->GetWindowRect(&r);
    d.ScreenToClient(&r);
    CRect want = d.before[id];
    // The controls move by the top-left corner of the contents, so they keep their places relative
    // to the old client area.
    want.OffsetRect(15, 53);
    EXPECT_EQ(r, want);
  }
  CRect close = WindowRectOf(*d.GetCloseButton());
  d.ScreenToClient(&close);
  // The button ends 17 from the right edge, 330 - 17 = 313, just as in the 600 wide popup, where
  // it ends at 583.
  EXPECT_EQ(close, CRect(300, 15, 313, 29)) << "the close button is not moved with the controls";
  d.DestroyWindow();
}

TEST(PopupDialog, ResizingKeepsTheMinimumWidth) {
  ASSERT_TRUE(LoadEnglish());
  TemplateDialog d;
  d.resizable = true;
  ASSERT_TRUE(d.Create(4201, nullptr));
  d.ShowWindow(SW_SHOW);
  Settle();
  CRect w = WindowRectOf(d);
  ASSERT_EQ(w.Size(), CSize(330, 271));
  // Press in the bottom-right corner area and drag to a width of 90 while
  // making the window 60 pixels taller.
  POINT from{w.right - 9, w.bottom - 9};
  plat::input::MouseMove(from);
  plat::input::MouseButton(0, true, from);
  // Lets the dialog take the press and begin resizing before the pointer moves.
  Pump();
  POINT to{w.left + 90, w.bottom + 60};
  plat::input::MouseMove(to);
  Pump();
  CRect now = WindowRectOf(d);
  EXPECT_EQ(now.left, w.left);
  EXPECT_EQ(now.Width(), 330) << "a width below the minimum keeps the old width";
  EXPECT_EQ(now.bottom, w.bottom + 60) << "the height follows";
  // The same drag goes on. The edge follows the pointer itself and does not keep the nine pixels
  // between the press and the corner, so the right side ends at exactly w.right + 40.
  POINT wider{w.right + 40, w.bottom + 60};
  plat::input::MouseMove(wider);
  plat::input::MouseButton(0, false, wider);
  Pump();
  now = WindowRectOf(d);
  EXPECT_EQ(now.right, w.right + 40);
  // The new window is 330 + 40 = 370 wide and 271 + 60 = 331 high, with the frame distances
  // unchanged.
  EXPECT_EQ(d.GetContentsRect(), CRect(15, 53, 370 - 15, 331 - 18)) << "laid out for the new size";
  EXPECT_EQ(GetCapture(), nullptr);
  d.DestroyWindow();
}

TEST(PopupDialog, FramePressMovesTheWindowContentsPressDoesNot) {
  ASSERT_TRUE(LoadEnglish());
  TemplateDialog d;
  ASSERT_TRUE(d.Create(4201, nullptr));
  d.ShowWindow(SW_SHOW);
  Settle();
  CRect w = WindowRectOf(d);
  // The whole drag is scripted at once, so it stays on the frame: input
  // that arrives before the move loop has taken the mouse goes to the
  // window under the pointer.
  struct Case {
    const char* name;
    CPoint at;  // client point pressed
    CSize by;   // how far the pointer moves with the button held
    bool moves;
  } cases[] = {
      {"title bar", CPoint(100, 8), CSize(30, 20), true},
      {"left frame", CPoint(3, 150), CSize(2, 25), true},
      {"grey band above the contents", CPoint(150, 35), CSize(30, 5), true},
      {"contents", CPoint(200, 150), CSize(30, 20), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read again for each case, because the earlier drags have moved the window.
    w = WindowRectOf(d);
    POINT a{w.left + c.at.x, w.top + c.at.y};
    POINT b{a.x + c.by.cx, a.y + c.by.cy};
    plat::input::MouseMove(a);
    plat::input::MouseButton(0, true, a);
    plat::input::MouseMove(b);
    plat::input::MouseButton(0, false, b);
    Pump();
    CRect now = WindowRectOf(d);
    EXPECT_EQ(now.TopLeft(), c.moves ? CPoint(w.left + c.by.cx, w.top + c.by.cy) : w.TopLeft());
  }
  d.DestroyWindow();
}

TEST(PopupDialog, ReadOnlyAndDisabledEditColours) {
  ASSERT_TRUE(LoadEnglish());
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    TemplateDialog d;
    d.edit_colors = on;
    ASSERT_TRUE(d.Create(4201, nullptr));
    d.ShowWindow(SW_SHOW);
    // Without the focus no edit shows a caret or a selection that could change the sampled pixels.
    SetFocus(nullptr);
    Settle();
    // The edits are 100 wide and hold only a short word, so x = 95 is to the right of the text and
    // gives the background.
    EXPECT_EQ(ColorAt(d.edit_ro, 95, 5), on ? RGB(0xE5, 0xE3, 0xE3) : RGB(255, 255, 255));
    EXPECT_EQ(ColorAt(d.edit_off, 95, 5), on ? RGB(0xE5, 0xE3, 0xE3) : RGB(255, 255, 255));
    EXPECT_EQ(ColorAt(d.edit_plain, 95, 5), RGB(255, 255, 255));
    // The read-only text is black on the grey.
    int darkest = 255;
    // Looks for the darkest pixel in the part that holds the text. Green alone is enough, as the
    // background has 0xE3 there, and the limit of 0x30 leaves room for smoothed glyph edges.
    for (int x = 0; x < 40; ++x)
      for (int y = 0; y < 20; ++y) darkest = std::min<int>(darkest, GetGValue(ColorAt(d.edit_ro, x, y)));
    EXPECT_LT(darkest, 0x30);
    d.DestroyWindow();
  }
}

TEST(PopupDialog, ResizeAreasCornersBeforeEdgesAndTheirCursors) {
  ASSERT_TRUE(LoadEnglish());
  TemplateDialog d;
  d.resizable = true;
  ASSERT_TRUE(d.Create(4201, nullptr));
  d.ShowWindow(SW_SHOW);
  Settle();
  // The client area is 330 x 271.
  struct Case {
    CPoint at;
    int area;
    LPCSTR cursor;
  } cases[] = {
      {CPoint(3, 150), 0, IDC_SIZEWE},     {CPoint(150, 3), 1, IDC_SIZENS},     {CPoint(325, 150), 2, IDC_SIZEWE},
      {CPoint(150, 266), 3, IDC_SIZENS},   {CPoint(3, 3), 4, IDC_SIZENWSE},     {CPoint(325, 3), 5, IDC_SIZENESW},
      {CPoint(3, 266), 6, IDC_SIZENESW},   {CPoint(325, 266), 7, IDC_SIZENWSE}, {CPoint(9, 9), 4, IDC_SIZENWSE},
      {CPoint(10, 10), -1, nullptr},       {CPoint(335, 280), 7, IDC_SIZENWSE},  // past the far sides
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y);
    EXPECT_EQ(d.GetResizeID(c.at), c.area);
    // A point outside the window can only be asked about through GetResizeID, since a pointer
    // there would not be over the dialog.
    if (!c.cursor || c.at.x >= 330 || c.at.y >= 271) continue;
    plat::input::MouseMove(ScreenOf(d, c.at.x, c.at.y));
    Pump();
    // Handles can be compared directly because LoadCursor returns the same shared handle for a
    // system cursor.
    EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, c.cursor));
  }
  d.DestroyWindow();
}

TEST(PopupDialog, TemplateButtonsReplacedBySkinnedButtons) {
  ASSERT_TRUE(LoadEnglish());
  TemplateDialog d;
  ASSERT_TRUE(d.Create(4201, nullptr));
  CRect was;
  // Place and caption are read before the replacement, because afterwards item 1 is a different
  // control.
  d.GetDlgItem(1)->GetWindowRect(&was);
  d.ScreenToClient(&was);
  CString text;
  d.GetDlgItem(1)->GetWindowText(text);
  d.ReplaceWithSkinButton(1);
  d.ReplaceWithSkinButton(777);  // no such item: nothing happens
  CWnd* now = d.GetDlgItem(1);
  ASSERT_NE(now, nullptr);
  auto* skinned = dynamic_cast<QMZ::Controls::QMZ_Skin_Button*>(now);
  ASSERT_NE(skinned, nullptr) << "the item is a skinned button now";
  CRect r;
  now->GetWindowRect(&r);
  d.ScreenToClient(&r);
  // The new button keeps the corner of the old one but not its size.
  EXPECT_EQ(r.TopLeft(), was.TopLeft());
  EXPECT_EQ(r.Size(), skinned->GetButtonRect().Size()) << "sized by its strips and title";
  char title[64] = {};
  skinned->GetTitle(title, sizeof title);
  EXPECT_EQ(std::string(title), text.str());
  EXPECT_EQ(d.GetDlgItem(777), nullptr);
  d.DestroyWindow();
}

}  // namespace
