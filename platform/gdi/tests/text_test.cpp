// Fonts and text: faces by name, measuring, and DrawText layouts that stay
// inside their rectangles.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "gdi_test_util.h"

using gdi_test::Surface;

namespace {

// The box of all pixels that differ from the background.
RECT InkBox(const Surface& s, COLORREF bg) {
  // The box starts inside out, so the first ink pixel replaces all four sides. Without ink it
  // stays that way, with left greater than right, which callers can test for. Right and bottom lie
  // one past the last ink pixel.
  RECT r{s.width(), s.height(), -1, -1};
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x)
      if (s.At(x, y) != bg) {
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        r.right = std::max<LONG>(r.right, x + 1);
        r.bottom = std::max<LONG>(r.bottom, y + 1);
      }
  return r;
}

// Each test gets a new font and must take it out of its DC before it ends, because TearDown
// deletes it. If the font cannot be made, the assert in SetUp keeps the test body from running.
class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LOGFONT lf;
    // A negative height asks for the character height without the internal leading, so the line
    // height measured later may be more than 12.
    lf.lfHeight = -12;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    font_ = CreateFontIndirect(&lf);
    ASSERT_NE(font_, nullptr);
  }
  void TearDown() override { DeleteObject(font_); }
  HFONT font_ = nullptr;
};

TEST_F(TextTest, MeasuresAndScalesWithSize) {
  Surface s(10, 10);
  HGDIOBJ old = SelectObject(s.dc(), font_);
  SIZE one, two;
  ASSERT_TRUE(GetTextExtentPoint32(s.dc(), "Hello", 5, &one));
  ASSERT_TRUE(GetTextExtentPoint32(s.dc(), "HelloHello", 10, &two));
  EXPECT_GT(one.cx, 20);
  // Exact equality needs whole-pixel advances and no kerning between the "o" and the second "H".
  EXPECT_EQ(two.cx, 2 * one.cx);
  TEXTMETRIC tm;
  ASSERT_TRUE(GetTextMetrics(s.dc(), &tm));
  EXPECT_EQ(tm.tmHeight, one.cy);
  EXPECT_GE(tm.tmHeight, 12);
  // The size is in tenths of a point. 32 pixels against 12 is a factor of about 2.7, so "Hello"
  // must come out more than twice as wide.
  HFONT big = CreatePointFont(240, "DejaVu Sans", s.dc());  // 24 pt = 32 px
  SelectObject(s.dc(), big);
  SIZE large;
  GetTextExtentPoint32(s.dc(), "Hello", 5, &large);
  EXPECT_GT(large.cx, one.cx * 2);
  SelectObject(s.dc(), old);
  DeleteObject(big);
}

TEST_F(TextTest, KoreanTextHasGlyphs) {
  Surface s(120, 30);
  s.Fill(RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(s.dc(), font_);
  SetBkMode(s.dc(), TRANSPARENT);
  SIZE size;
  GetTextExtentPoint32(s.dc(), "한국어", -1, &size);
  // Three syllables wider than 24 pixels means more than 8 each. The length of -1 measures up to
  // the closing zero, which spares counting UTF-8 bytes.
  EXPECT_GT(size.cx, 24);
  RECT r{0, 0, 120, 30};
  DrawText(s.dc(), "한국어", -1, &r, DT_SINGLELINE | DT_NOPREFIX);
  RECT ink = InkBox(s, RGB(255, 255, 255));
  EXPECT_GT(ink.right - ink.left, 20) << "the fallback face draws the Hangul";
  SelectObject(s.dc(), old);
}

// The pixels of one text drawn black on white in a face, cut to their ink box.
std::vector<COLORREF> InkOf(const char* face, const char* text) {
  LOGFONT lf;
  lf.lfHeight = -16;
  std::strcpy(lf.lfFaceName, face);
  HFONT font = CreateFontIndirect(&lf);
  Surface s(60, 40);
  s.Fill(RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(s.dc(), font);
  SetBkMode(s.dc(), TRANSPARENT);
  RECT r{4, 4, 60, 40};
  DrawText(s.dc(), text, -1, &r, DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(s.dc(), old);
  DeleteObject(font);
  // Cutting to the ink removes the position: two faces may place the same glyph at different
  // heights in the line, and only its shape should count. If nothing was drawn, the loops do not
  // run and the result is empty.
  RECT ink = InkBox(s, RGB(255, 255, 255));
  std::vector<COLORREF> px;
  for (LONG y = ink.top; y < ink.bottom; ++y)
    for (LONG x = ink.left; x < ink.right; ++x) px.push_back(s.At(x, y));
  return px;
}

// The Korean face lacks some accented Latin letters (O with diaeresis): they
// come from the default face, not as the Korean face's empty-box glyph.
TEST(TextFallback, LatinLettersMissingFromAKoreanFaceComeFromTheDefaultFace) {
  std::vector<COLORREF> korean = InkOf("NanumGothic", "\xC3\x96");
  std::vector<COLORREF> latin = InkOf("DejaVu Sans", "\xC3\x96");
  // Without this, two blank drawings would compare equal and pass.
  ASSERT_FALSE(latin.empty());
  EXPECT_EQ(korean, latin);
}

TEST_F(TextTest, DrawTextLayoutsStayInsideTheRectangle) {
  struct Case {
    const char* name;
    const char* text;
    UINT flags;
  } cases[] = {
      {"end ellipsis", "A rather long caption that cannot fit", DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX},
      {"word ellipsis", "A rather long caption that cannot fit", DT_SINGLELINE | DT_WORD_ELLIPSIS | DT_NOPREFIX},
      {"centred", "Mid", DT_SINGLELINE | DT_CENTER | DT_VCENTER},
      {"right", "Right", DT_SINGLELINE | DT_RIGHT | DT_BOTTOM},
      {"word break", "one two three four five six", DT_WORDBREAK | DT_NOPREFIX},
  };
  // Each case draws into an 80 x 50 rectangle with free space on all four sides, so ink that
  // leaves it in any direction is still on the surface and is found.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface s(120, 80);
    s.Fill(RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(s.dc(), font_);
    SetBkMode(s.dc(), TRANSPARENT);
    // The rectangle is drawn unclipped into a larger surface, so any ink
    // outside it would show.
    RECT r{10, 10, 90, 60};
    DrawText(s.dc(), c.text, -1, &r, c.flags | DT_NOCLIP);
    RECT ink = InkBox(s, RGB(255, 255, 255));
    // This also catches the inside-out box of a blank surface, which would make the checks below
    // meaningless.
    ASSERT_LT(ink.left, ink.right) << "something was drawn";
    EXPECT_GE(ink.left, r.left);
    EXPECT_LE(ink.right, r.right);
    EXPECT_GE(ink.top, r.top);
    EXPECT_LE(ink.bottom, r.bottom);
    if (c.flags & DT_CENTER) {
      // The middle of 10 to 90 is 50. The tolerance leaves room for the blank space beside the
      // glyphs and for rounding.
      EXPECT_NEAR((ink.left + ink.right) / 2, 50, 3);
    }
    if (c.flags & DT_RIGHT) {
      EXPECT_GE(ink.right, r.right - 3);
    }
    SelectObject(s.dc(), old);
  }
}

TEST_F(TextTest, CalcRectWrapsAndPrefixesAreStripped) {
  Surface s(10, 10);
  HGDIOBJ old = SelectObject(s.dc(), font_);
  TEXTMETRIC tm;
  GetTextMetrics(s.dc(), &tm);
  RECT r{0, 0, 70, 0};
  // DT_CALCRECT draws nothing. It keeps the width of 70 as the wrapping limit and sets the bottom
  // to the height used; as the top is 0, that equals the returned height.
  int h = DrawText(s.dc(), "one two three four five six", -1, &r, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_GE(h, 2 * tm.tmHeight);
  EXPECT_EQ(r.bottom, h);
  EXPECT_LE(r.right, 70);
  RECT a{0, 0, 0, 0}, b{0, 0, 0, 0};
  // For a single line the right side is set to the text width, so a rectangle of zero width will
  // do. An equal width shows that the '&' took no space.
  DrawText(s.dc(), "&Open", -1, &a, DT_SINGLELINE | DT_CALCRECT);
  DrawText(s.dc(), "Open", -1, &b, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(a.right, b.right);
  DrawText(s.dc(), "&Open", -1, &a, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
  EXPECT_GT(a.right, b.right);
  SelectObject(s.dc(), old);
}

// The lambda draws one text on a fresh surface and returns only its ink box. The variants differ
// just in prefix handling, so comparing their boxes shows the line and the '&' without looking at
// single glyphs.
TEST_F(TextTest, PrefixedCharacterIsUnderlined) {
  auto ink = [&](const char* text, UINT flags) {
    Surface s(80, 24);
    s.Fill(RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(s.dc(), font_);
    SetBkMode(s.dc(), TRANSPARENT);
    RECT r{2, 2, 78, 22};
    DrawText(s.dc(), text, -1, &r, DT_SINGLELINE | flags);
    SelectObject(s.dc(), old);
    return InkBox(s, RGB(255, 255, 255));
  };
  // No letter of "Mode" reaches below the baseline, so any lower ink in the marked text must be
  // the line.
  RECT plain = ink("Mode", 0), marked = ink("&Mode", 0), escaped = ink("&&", 0), raw = ink("&Mode", DT_NOPREFIX);
  EXPECT_GT(marked.bottom, plain.bottom) << "a line under the M, below the baseline";
  {
    // The line spans the M only.
    Surface s(80, 24);
    s.Fill(RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(s.dc(), font_);
    SetBkMode(s.dc(), TRANSPARENT);
    RECT r{2, 2, 78, 22};
    DrawText(s.dc(), "&Mode", -1, &r, DT_SINGLELINE);
    SelectObject(s.dc(), old);
    // The bottom of the box is one past the ink, so this is the lowest row of the line. The loop
    // finds its first and last dark pixel.
    int y = marked.bottom - 1, first = -1, last = -1;
    for (int x = 0; x < 80; ++x)
      if (s.At(x, y) != RGB(255, 255, 255)) {
        if (first < 0) first = x;
        last = x;
      }
    EXPECT_GE(first, 2);
    // One letter of four must take less than half the width of the word; a line under all of it
    // would fail.
    EXPECT_LT(last - first + 1, (plain.right - plain.left) / 2);
  }
  EXPECT_GT(escaped.right, escaped.left) << "'&&' draws one '&'";
  EXPECT_GT(raw.right, plain.right) << "with no prefix processing the '&' is drawn";
  RECT hidden = ink("&Mode", DT_HIDEPREFIX);
  EXPECT_EQ(hidden.bottom, plain.bottom) << "DT_HIDEPREFIX: no line";
  EXPECT_EQ(hidden.right, plain.right) << "and no '&'";
}

}  // namespace
