// The rich edit (stream-in in pieces, formats, the hint text, no scroll
// bars) and the two plain edits (sunken border, colours, the edit over a
// picture drawing its text in the colour set).
#include <gtest/gtest.h>
#include <string>
#include "QMZ_Controls/QMZ_Edit.h"
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_Controls/QMZ_RichEditCtrl.h"
#include "controls_fixture.h"

namespace {

using namespace ctltest;
using QMZ::Controls::QMZ_Edit;
using QMZ::Controls::QMZ_EditEx;
using QMZ::Controls::QMZ_MessageBox;
using QMZ::Controls::QMZ_RichEditCtrl;

std::string WindowText(const CWnd& w) {
  CString s;
  w.GetWindowText(s);
  return s.str();
}

// Calls the static callbacks directly, with a CString as the cookie, so no window is needed.
TEST(RichEdit, StreamCallbacksHandOutPiecesOfTheAskedSize) {
  struct Case {
    std::string text;
    LONG ask;
    std::vector<LONG> pieces;
  } cases[] = {
      {"abcdefghij", 4, {4, 4, 2, 0}},
      {"abc", 10, {3, 0}},
      {"", 8, {0}},
  };
  for (const Case& c : cases) {
    // One CString serves as the cookie for the whole loop: asked for 4 at a time, "abcdefghij"
    // comes out as 4, 4, 2 and then 0.
    CString left(c.text.c_str());
    std::string got;
    std::vector<LONG> pieces;
    for (;;) {
      // Holds the largest request in the table, 10; a case asking for more than 16 would need a
      // bigger buffer.
      BYTE buf[16] = {};
      // Starts at a count no stream reports, so a callback that fails to set it cannot pass.
      LONG done = -1;
      EXPECT_EQ(QMZ_RichEditCtrl::StreamInCallback(reinterpret_cast<DWORD_PTR>(&left), buf, c.ask, &done), 0u);
      pieces.push_back(done);
      got.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(done));
      // The final 0 is recorded before the loop ends, which is why each expected list closes with
      // it.
      if (done == 0) break;
    }
    EXPECT_EQ(pieces, c.pieces) << c.text;
    EXPECT_EQ(got, c.text);
  }
  // Starts non-empty to show that streaming out appends; the bytes carry no terminating zero, so
  // the count alone limits them.
  CString out("x");
  BYTE more[] = {'y', 'z'};
  LONG took = 0;
  EXPECT_EQ(QMZ_RichEditCtrl::StreamOutCallback(reinterpret_cast<DWORD_PTR>(&out), more, 2, &took), 0u);
  EXPECT_EQ(out.str(), "xyz");
  EXPECT_EQ(took, 2);
}

TEST(RichEdit, LongTextArrivesWholeInOneFontWithoutScrollBars) {
  LoadEnglish();
  Host host;
  QMZ_RichEditCtrl edit;
  // Asks for both scroll bars on purpose, so that the check at the end proves they were removed.
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | WS_VSCROLL | WS_HSCROLL, CRect(10, 10, 300, 200), &host, 9));
  std::string text;
  // Large enough that the text should not fit in one small piece, with CR LF line ends that have
  // to come back unchanged.
  for (int i = 0; text.size() < 30000; ++i) text += "Line " + std::to_string(i) + " of the album notes.\r\n";
  EXPECT_FALSE(edit.SetText(nullptr));
  edit.SetFirst(true);
  EXPECT_FALSE(edit.SetText(nullptr)) << "a null text changes nothing";
  EXPECT_TRUE(edit.GetFirst());
  ASSERT_TRUE(edit.SetText(text.c_str()));
  EXPECT_FALSE(edit.GetFirst());
  EXPECT_EQ(edit.GetTextLength(), static_cast<long>(text.size()));
  EXPECT_EQ(WindowText(edit), text);
  // Neither -1 can be mistaken for the expected result, an empty selection at the start of the
  // text.
  long a = -1, b = -1;
  edit.GetSel(a, b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);

  CHARFORMAT2 cf{};
  cf.cbSize = sizeof cf;
  edit.GetDefaultCharFormat(cf);
  // Heights and spacings are in twips, 20 to a point: 180 is 9 points and 30 is 1.5 points.
  EXPECT_EQ(cf.yHeight, 180);
  EXPECT_EQ(cf.crTextColor, 0u);
  EXPECT_EQ(cf.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT), 0u);
  // The face name comes from the string resources, so LoadEnglish has to run first.
  EXPECT_EQ(std::string(cf.szFaceName), QMZ_MessageBox::QMZ_GetResString(1240));
  PARAFORMAT2 pf{};
  pf.cbSize = sizeof pf;
  edit.GetParaFormat(pf);
  EXPECT_EQ(pf.dySpaceBefore, 30);
  EXPECT_EQ(pf.dySpaceAfter, 30);
  EXPECT_EQ(pf.bLineSpacingRule, 5);

  // Moves and sizes nothing; it only makes the window recalculate its frame before the styles are
  // read.
  edit.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  EXPECT_EQ(edit.GetStyle() & (WS_VSCROLL | WS_HSCROLL), 0u) << "never scroll bars";
}

TEST(RichEdit, HintTextVanishesAtTheFirstClickOrFocusOnly) {
  struct Case {
    const char* how;
  } cases[] = {{"click"}, {"focus"}};
  for (const Case& c : cases) {
    Host host;
    QMZ_RichEditCtrl edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(10, 10, 300, 100), &host, 9));
    edit.SetText("Search the store");
    // Set after SetText, which would otherwise clear the mark.
    edit.SetFirst(true);
    Pump();
    if (std::string(c.how) == "click")
      Click(edit, 20, 10);
    else
      edit.SetFocus();
    Pump();
    EXPECT_EQ(WindowText(edit), "") << c.how;
    EXPECT_FALSE(edit.GetFirst());
    // The flag is already used up here. Focus moves to the host first, so the next click has to
    // bring it back to the edit, and the text must survive both.
    edit.SetText("typed");
    host.SetFocus();
    Pump();
    Click(edit, 20, 10);
    Pump();
    EXPECT_EQ(WindowText(edit), "typed") << "later " << c.how << "s keep the text";
  }
}

TEST(Edit, SunkenBorderAndColours) {
  Host host(100, 100, 300, 200, RGB(200, 200, 200));
  QMZ_Edit edit;
  ASSERT_TRUE(edit.CreateEx(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD | WS_VISIBLE, CRect(20, 20, 140, 44), &host, 3));
  edit.SetBackgroundColor(RGB(250, 240, 200));
  edit.SetTextColor(RGB(0, 0, 160));
  edit.Invalidate();
  // The border lies outside the client area, so Invalidate does not reach it; the frame change has
  // it drawn again.
  edit.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  Settle();
  // Window (0, 0) is client (-2, -2); w = 120, h = 24.
  struct Case {
    int x, y;
    COLORREF colour;
  } cases[] = {
      {0, 0, 0x808080},    {60, 0, 0x808080},   {0, 12, 0x808080},  {60, 22, 0x808080}, {118, 12, 0x808080},
      {60, 23, 0xFFFFFF},  {119, 12, 0xFFFFFF}, {60, 1, 0xFFFFFF},  {1, 12, 0xFFFFFF},  {119, 23, 0xFFFFFF},
  };
  // The top and left sides are grey outside and white inside, the bottom and right sides the
  // reverse. Window pixel (60, 23) is read as client (58, 21).
  for (const Case& k : cases)
    EXPECT_EQ(ColorAt(edit, k.x - 2, k.y - 2), k.colour) << "window pixel " << k.x << "," << k.y;
  EXPECT_EQ(ColorAt(edit, 100, 10), RGB(250, 240, 200)) << "the background brush";
  EXPECT_NE(edit.GetFont(), nullptr);
}

TEST(EditEx, TextOverThePictureInTheColourSet) {
  Host host(100, 100, 300, 200);
  // With no picture there is no size to take, and creation reports 0.
  QMZ_EditEx none;
  EXPECT_EQ(none.CreateEditEx(4, 0, 0, &host), 0) << "no picture";
  EXPECT_EQ(none.SetBitmap(static_cast<const char*>(nullptr)), 0);

  QMZ_EditEx edit;
  // The single-colour picture makes any other colour in the window come from the text, and its
  // size becomes the client size checked below.
  ASSERT_EQ(edit.SetBitmap(WriteStrip("editback", 150, 22, {RGB(230, 236, 245)}).c_str()), 1);
  ASSERT_EQ(edit.CreateEditEx(4, 10, 10, &host), 1);
  CRect r;
  edit.GetClientRect(&r);
  EXPECT_EQ(r.Width(), 150);
  EXPECT_EQ(r.Height(), 22);
  const COLORREF ink = RGB(200, 30, 30);
  edit.SetTextColor(ink);
  edit.SetWindowText("MMMM IIII");
  edit.Invalidate(FALSE);
  Settle();
  EXPECT_EQ(ColorAt(edit, 145, 3), RGB(230, 236, 245)) << "the picture shows behind";
  // Counts exact matches only, so blended pixels at the letters' edges do not add to it.
  int inked = 0;
  for (int y = 0; y < 22; ++y)
    for (int x = 0; x < 100; ++x)
      if (ColorAt(edit, x, y) == ink) ++inked;
  EXPECT_GT(inked, 0) << "the text is drawn in the colour set";
}

}  // namespace
