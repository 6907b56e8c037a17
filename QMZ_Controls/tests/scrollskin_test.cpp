// The scroll skin: which piece and state image each custom-draw request
// draws, the thumb built from its pieces, the bar sizes the pieces give,
// missing pieces, and copies that own their surface; the rich-edit
// control and the helper that carry it.
#include <gtest/gtest.h>
#include "../../platform/gdi/tests/gdi_test_util.h"
#include "QMZ_Controls/QMZ_ScrollBarHelper.h"
#include "QMZ_Controls/QMZ_ScrollBarT.h"
#include "coolsb_internal.h"
#include "skinlist_fixture.h"

namespace {

using namespace QMZ::Controls;
using gdi_test::Surface;

// The colour of state image s of piece p in the test skin.
COLORREF Cell(int piece, int state) { return RGB(piece * 16 + 8, state * 50 + 10, 200); }

// A strip of cells w x h, one colour each.
HBITMAP Strip(int w, int h, const std::vector<COLORREF>& cells) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateBitmap(w * static_cast<int>(cells.size()), h, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  // Cell i covers the columns from i * w up to (i + 1) * w, so a state image is found by its index
  // times the width.
  for (std::size_t i = 0; i < cells.size(); ++i) {
    RECT r{static_cast<int>(i) * w, 0, static_cast<int>(i + 1) * w, h};
    HBRUSH b = CreateSolidBrush(cells[i]);
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  // A bitmap can be selected into only one device context at a time, so it is released here before
  // the caller gets it. The caller owns it and must delete it.
  SelectObject(dc, old);
  DeleteDC(dc);
  return bm;
}

// Piece sizes of the test skin (one state image): arrows 12 x 12, thumb
// ends 4 long, middles and grips 1 long (grips 2), tracks 1 long.
SIZE PieceSize(int i) {
  switch (i) {
    case 0: case 5: case 6: case 11: return {12, 12};
    case 1: case 3: return {4, 12};
    case 2: return {1, 12};
    case 4: return {2, 12};
    case 7: case 9: return {12, 4};
    case 8: return {12, 1};
    case 10: return {12, 2};
    case 12: return {1, 12};
    default: return {12, 1};  // 13 and 14
  }
}

// A skin whose every piece and state has its own colour; skip leaves
// pieces out.
void MakeSkin(QMZ_ScrollSkin& skin, const std::vector<int>& skip = {}) {
  // The fields are set by hand, so the skin needs no resource ids or bitmap files.
  skin.m_nStateCount = 5;
  skin.m_bSkinSet = TRUE;
  for (int i = 0; i < kScrollSkinPieces; ++i) {
    bool missing = std::find(skip.begin(), skip.end(), i) != skip.end();
    std::vector<COLORREF> cells;
    // Pieces 0 to 11 have five state images each; pieces 12 to 14, the tracks and the corner, have
    // one.
    for (int s = 0; s < (i < 12 ? 5 : 1); ++s) cells.push_back(Cell(i, s));
    HBITMAP bm = missing ? nullptr : Strip(PieceSize(i).cx, PieceSize(i).cy, cells);
    // A left-out piece is still placed, with a null bitmap, so its record is set as for a bitmap
    // that failed to load. Piece 0 goes first, and without it the surface stays empty, as a test
    // below shows.
    skin.PlacePiece(i, skin.OffsetOf(i), bm);
    // The strip can go at once because PlacePiece copies its pixels; the tests read the colours
    // long after this.
    if (bm) DeleteObject(bm);
  }
}

// Builds what the kit sends for one part of a bar. The structure starts zeroed, and the stage is
// the item stage unless the caller asks for another.
NMCSBCUSTOMDRAW Request(HDC dc, UINT bar, UINT item, UINT state, RECT rc, DWORD stage = CDDS_ITEMPREPAINT) {
  NMCSBCUSTOMDRAW nm{};
  nm.hdr.code = NM_COOLSB_CUSTOMDRAW;
  nm.dwDrawStage = stage;
  nm.hdc = dc;
  nm.rect = rc;
  nm.uItem = item;
  nm.uState = state;
  nm.nBar = bar;
  return nm;
}

// Every cell colour has a blue of 200, so this colour, with a blue of 3, cannot be mistaken for a
// drawn piece.
constexpr COLORREF kUntouched = RGB(1, 2, 3);

TEST(ScrollSkin, EachRequestDrawsItsPieceAndStateImage) {
  QMZ_ScrollSkin skin;
  MakeSkin(skin);
  // The state is compared as a whole value, not bit by bit, so hot and pressed together match
  // neither and give image 0. A disabled window overrides the state for arrows but not for tracks.
  // The answer 4 keeps the kit from drawing the item itself, even where nothing was drawn, and 0
  // leaves the item to the kit.
  struct Case {
    const char* name;
    UINT bar, item, state;
    bool disabled;
    long answer;
    int piece, image;  // -1: nothing drawn
  } cases[] = {
      {"up arrow", SB_VERT, HTSCROLL_LINEUP, 0, false, 4, 6, 0},
      {"exactly hot: image 1", SB_VERT, HTSCROLL_LINEUP, CDIS_HOT, false, 4, 6, 1},
      {"exactly pressed: image 2", SB_VERT, HTSCROLL_LINEDOWN, CDIS_SELECTED, false, 4, 11, 2},
      {"hot and pressed together: normal", SB_VERT, HTSCROLL_LINEDOWN, CDIS_HOT | CDIS_SELECTED, false, 4, 11, 0},
      {"a disabled window: image 4", SB_VERT, HTSCROLL_LINEUP, CDIS_HOT, true, 4, 6, 4},
      {"left arrow", SB_HORZ, HTSCROLL_LINEUP, 0, false, 4, 0, 0},
      {"right arrow", SB_HORZ, HTSCROLL_LINEDOWN, CDIS_HOT, false, 4, 5, 1},
      {"vertical track, always its one image", SB_VERT, HTSCROLL_PAGEUP, CDIS_SELECTED, true, 4, 13, 0},
      {"horizontal track", SB_HORZ, HTSCROLL_PAGEDOWN, 0, false, 4, 12, 0},
      {"another item of the vertical bar: piece 0", SB_VERT, 4, 0, false, 4, 0, 0},
      {"the corner", SB_BOTH, HTSCROLL_NONE, 0, false, 4, 14, 0},
      {"the kit's inserted buttons: nothing drawn", static_cast<UINT>(-2), 0, 0, false, 4, -1, 0},
      {"another bar code: left to the kit", 7, 0, 0, false, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a fresh surface, so a colour left by an earlier case cannot pass for a drawn
    // piece.
    Surface s(12, 12);
    s.Fill(kUntouched);
    NMCSBCUSTOMDRAW nm = Request(s.dc(), c.bar, c.item, c.state, RECT{0, 0, 12, 12});
    EXPECT_EQ(skin.CustomDraw(&nm, c.disabled), c.answer);
    // The track pieces are only 1 pixel long, so finding their colour at (6, 6) also shows that
    // they are stretched over the rectangle.
    EXPECT_EQ(s.At(6, 6), c.piece < 0 ? kUntouched : Cell(c.piece, c.image));
  }
}

TEST(ScrollSkin, BeforeARecordAndAtThePrepaintNothingIsDrawn) {
  QMZ_ScrollSkin skin;
  MakeSkin(skin);
  Surface s(12, 12);
  s.Fill(kUntouched);
  NMCSBCUSTOMDRAW pre = Request(s.dc(), SB_VERT, HTSCROLL_NONE, 0, RECT{0, 0, 12, 12}, CDDS_PREPAINT);
  EXPECT_EQ(skin.CustomDraw(&pre, false), 4);
  // Only the flag is turned off and the pieces stay in place, so the answer 0 depends on
  // m_bSkinSet alone.
  skin.m_bSkinSet = FALSE;
  NMCSBCUSTOMDRAW item = Request(s.dc(), SB_VERT, HTSCROLL_LINEUP, 0, RECT{0, 0, 12, 12});
  EXPECT_EQ(skin.CustomDraw(&item, false), 0) << "the kit draws its own bars";
  EXPECT_EQ(s.At(6, 6), kUntouched);
}

TEST(ScrollSkin, ThumbsAreBuiltFromEndsMiddleAndGrip) {
  QMZ_ScrollSkin skin;
  MakeSkin(skin);
  // With a length of 41 the ends take rows 0 to 3 and 37 to 40, and the middle fills the 33 rows
  // between. The grip is drawn over the middle at 39 / 2 = 19.5, truncated to 19, and covers rows
  // 19 and 20.
  Surface v(12, 41);
  NMCSBCUSTOMDRAW nm = Request(v.dc(), SB_VERT, HTSCROLL_THUMB, CDIS_SELECTED, RECT{0, 0, 12, 41});
  EXPECT_EQ(skin.CustomDraw(&nm, false), 4);
  EXPECT_EQ(v.At(5, 0), Cell(7, 2)) << "top end";
  EXPECT_EQ(v.At(5, 3), Cell(7, 2));
  EXPECT_EQ(v.At(5, 4), Cell(8, 2)) << "middle, stretched";
  EXPECT_EQ(v.At(5, 36), Cell(8, 2));
  EXPECT_EQ(v.At(5, 37), Cell(9, 2)) << "bottom end";
  EXPECT_EQ(v.At(5, 19), Cell(10, 2)) << "grip at (41 - 2) / 2";
  EXPECT_EQ(v.At(5, 20), Cell(10, 2));
  EXPECT_EQ(v.At(5, 21), Cell(8, 2));
  // The same build along the width of 30: the left end covers columns 0 to 3, the right end 26 to
  // 29, and the grip 14 and 15.
  Surface h(30, 12);
  nm = Request(h.dc(), SB_HORZ, HTSCROLL_THUMB, 0, RECT{0, 0, 30, 12});
  skin.CustomDraw(&nm, false);
  EXPECT_EQ(h.At(0, 6), Cell(1, 0));
  EXPECT_EQ(h.At(4, 6), Cell(2, 0));
  EXPECT_EQ(h.At(14, 6), Cell(4, 0)) << "grip at (30 - 2) / 2";
  EXPECT_EQ(h.At(27, 6), Cell(3, 0));
  // A missing end is skipped: the middle reaches the edge.
  QMZ_ScrollSkin without;
  // Piece 7 is the top end, so without it row 0 shows the middle piece.
  MakeSkin(without, {7});
  Surface w(12, 41);
  nm = Request(w.dc(), SB_VERT, HTSCROLL_THUMB, 0, RECT{0, 0, 12, 41});
  without.CustomDraw(&nm, false);
  EXPECT_EQ(w.At(5, 0), Cell(8, 0));
}

TEST(ScrollSkin, AFirstBitmapThatDoesNotLoadLeavesAnEmptySurface) {
  QMZ_ScrollSkin skin;
  MakeSkin(skin, {0});
  EXPECT_EQ(skin.m_Pieces[0].nWidth, 0);
  EXPECT_GT(skin.m_Pieces[6].nWidth, 0) << "later pieces keep their records";
  Surface s(12, 12);
  s.Fill(kUntouched);
  NMCSBCUSTOMDRAW nm = Request(s.dc(), SB_VERT, HTSCROLL_LINEUP, 0, RECT{0, 0, 12, 12});
  // The answer is still 4, so the kit does not draw its own arrow in place of the missing one.
  EXPECT_EQ(skin.CustomDraw(&nm, false), 4);
  EXPECT_EQ(s.At(6, 6), kUntouched) << "nothing lies on a surface of 0 by 0";
}

TEST(ScrollSkin, BarSizesComeFromThePieces) {
  sltest::Host host;
  CWnd w;
  ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), &host, 1));
  // This attaches the state that StateOf returns below, and SetBarSizes writes its results there.
  ASSERT_TRUE(InitializeCoolSB(w.m_hWnd));
  // The length and thickness come from piece 6 for the vertical bar and piece 0 for the horizontal
  // one. Leaving out just these two gives 8, although the opposite arrows 5 and 11 are still
  // there. The smallest thumb is both ends plus the grip: 4 + 4 + 2 = 10. With one end and the
  // grip missing it is 4 + 0 + 4 = 8.
  struct Case {
    const char* name;
    std::vector<int> skip;
    int v_len, v_thick, v_thumb, h_len, h_thick, h_thumb;
  } cases[] = {
      {"every piece", {}, 12, 12, 4 + 4 + 2, 12, 12, 4 + 4 + 2},
      {"no arrows: 8 and 8", {0, 6}, 8, 8, 10, 8, 8, 10},
      {"no grips count 4, no ends 0", {10, 4, 9, 3}, 12, 12, 4 + 4, 12, 12, 4 + 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMZ_ScrollSkin skin;
    MakeSkin(skin, c.skip);
    // The 3 is SB_BOTH, so one call sets the sizes of both bars.
    skin.SetBarSizes(w.m_hWnd, 3);
    const coolsb::State* s = coolsb::StateOf(w.m_hWnd);
    EXPECT_EQ(s->bars[SB_VERT].length, c.v_len);
    EXPECT_EQ(s->bars[SB_VERT].thickness, c.v_thick);
    EXPECT_EQ(s->bars[SB_VERT].min_thumb, c.v_thumb);
    EXPECT_EQ(s->bars[SB_HORZ].length, c.h_len);
    EXPECT_EQ(s->bars[SB_HORZ].thickness, c.h_thick);
    EXPECT_EQ(s->bars[SB_HORZ].min_thumb, c.h_thumb);
  }
}

TEST(ScrollBarHelper, CopiesOwnSurfacesOfTheirOwn) {
  ASSERT_TRUE(sltest::LoadEnglish());
  // The source is on the heap so that it can be destroyed while its copies are still in use.
  auto* first = new QMZ_ScrollBarHelper;
  tagQMZ_SCROLL_SKIN_RESOURCE rec = QMZ_ScrollSkin::DefaultRecord();
  first->SetupScrollSkin(&rec);
  ASSERT_NE(first->GetScrollSkin().m_hSkinDC, nullptr);
  EXPECT_EQ(first->GetScrollSkin().m_Pieces[6].nWidth, 15) << "the default up arrow, one of five";
  QMZ_ScrollBarHelper copy(*first);
  // The target is built first and assigned on the next line, so this goes through the assignment
  // operator and not the copy constructor.
  QMZ_ScrollBarHelper assigned;
  assigned = *first;
  EXPECT_NE(copy.GetScrollSkin().m_hSkinDC, first->GetScrollSkin().m_hSkinDC);
  EXPECT_NE(assigned.GetScrollSkin().m_hSkinBitmap, first->GetScrollSkin().m_hSkinBitmap);
  Surface before(15, 15);
  NMCSBCUSTOMDRAW nm = Request(before.dc(), SB_VERT, HTSCROLL_LINEUP, 0, RECT{0, 0, 15, 15});
  // The reference picture has to be drawn before the source is deleted.
  first->HandleCustomDraw(nm.hdr.code, &nm);
  delete first;  // frees its own surface only
  // Both copies must still draw the same arrow. If one shared the source's surface, it would now
  // be using a deleted device context or bitmap.
  for (QMZ_ScrollBarHelper* h : {&copy, &assigned}) {
    Surface after(15, 15);
    nm = Request(after.dc(), SB_VERT, HTSCROLL_LINEUP, 0, RECT{0, 0, 15, 15});
    EXPECT_EQ(h->HandleCustomDraw(nm.hdr.code, &nm), 4);
    // The steps of 7 compare nine points, at 0, 7 and 14 in each direction, from corner to corner
    // of the 15 x 15 arrow.
    for (int y = 0; y < 15; y += 7)
      for (int x = 0; x < 15; x += 7) EXPECT_EQ(after.At(x, y), before.At(x, y));
  }
}

TEST(ScrollBarHelper, SetupTakesTheWindowsOwnBarsAndLimitsThePage) {
  ASSERT_TRUE(sltest::LoadEnglish());
  sltest::Host host;
  CWnd w;
  ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 150), &host, 1));
  // These values are set on the window's native bar, so that finding them in the kit's bar shows
  // they were copied.
  SCROLLINFO native{sizeof native, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 299, 50, 40, 0};
  ::SetScrollInfo(w.m_hWnd, SB_VERT, &native, FALSE);
  QMZ_ScrollBarHelper helper;
  ASSERT_EQ(helper.InitScrollBars(w.m_hWnd, 12, 8, 3), 0);
  // The arguments are position, page and maximum for the horizontal bar, then the same three for
  // the vertical one. The vertical -1, 0, 0 asks for nothing of its own, and the native values 40,
  // 50 and 299 are used instead.
  helper.SetupScrollBars(5, 0, 1000, -1, 0, 0, FALSE);
  SCROLLINFO v{sizeof v, SIF_ALL, 0, 0, 0, 0, 0}, h{sizeof h, SIF_ALL, 0, 0, 0, 0, 0};
  CoolSB_GetScrollInfo(w.m_hWnd, SB_VERT, &v);
  CoolSB_GetScrollInfo(w.m_hWnd, SB_HORZ, &h);
  EXPECT_EQ(v.nMax, 299);
  EXPECT_EQ(v.nPage, 50u);
  EXPECT_EQ(v.nPos, 40) << "the window's own vertical bar";
  EXPECT_EQ(h.nPage, 200u) << "a page of 0 is the client width (before the vertical bar took its room)";
  EXPECT_EQ(h.nPos, 5);
  // A page of 500 over the range 0 to 9 is cut to 9 + 1 = 10. Such a bar has nothing to scroll and
  // would be hidden without the TRUE at the end.
  helper.SetupScrollBars(0, 80, 20, 0, 500, 9, TRUE);
  CoolSB_GetScrollInfo(w.m_hWnd, SB_VERT, &v);
  EXPECT_EQ(v.nPage, 10u) << "the page is limited to max + 1";
  EXPECT_TRUE(CoolSB_IsScrollBarVisible(w.m_hWnd, SB_VERT)) << "SIF_DISABLENOSCROLL keeps it";
  // A second start on the same window is refused, and the skinned bars already there keep working.
  EXPECT_EQ(helper.InitScrollBars(w.m_hWnd, 1, 1, 2), E_FAIL);
  EXPECT_TRUE(CoolSB_IsCoolScrollEnabled(w.m_hWnd));
}

TEST(ScrollBarHelper, ScrollCodesMoveTheKeptPosition) {
  sltest::Host host;
  CWnd w;
  ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 150), &host, 1));
  QMZ_ScrollBarHelper helper;
  helper.InitScrollBars(w.m_hWnd, 12, 8, 3);
  // With a maximum of 200 and a page of 50 the last position is 200 - 50 + 1 = 151. A page down
  // from 145 reaches 195 and the bottom code gives 199, and both are brought back to 151. A
  // vertical line is the 8 given to InitScrollBars, so 10 becomes 18.
  struct Case {
    const char* name;
    int from;
    UINT code, given;
    int want;
  } cases[] = {
      {"line down: the vertical line size", 10, SB_LINEDOWN, 0, 18},
      {"line up below 0: 0", 5, SB_LINEUP, 0, 0},
      {"page down", 10, SB_PAGEDOWN, 0, 60},
      {"page up", 60, SB_PAGEUP, 0, 10},
      {"thumb position", 0, SB_THUMBPOSITION, 33, 33},
      {"thumb track", 0, SB_THUMBTRACK, 44, 44},
      {"top", 40, SB_TOP, 0, 0},
      {"bottom: max - 1, then kept to max - page + 1", 0, SB_BOTTOM, 0, 151},
      {"end scroll leaves it", 40, SB_ENDSCROLL, 0, 40},
      {"past the end: max - page + 1", 145, SB_PAGEDOWN, 0, 151},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The starting position is set again for each case, so the cases do not depend on their order.
    helper.SetupScrollBars(0, 100, 200, c.from, 50, 200, FALSE);
    helper.HandleVScroll(c.code, c.given);
    EXPECT_EQ(helper.GetVScrollPos(), c.want);
    // The helper's own position and the one in the kit must agree after every code.
    EXPECT_EQ(CoolSB_GetScrollPos(w.m_hWnd, SB_VERT), c.want);
  }
  helper.SetupScrollBars(10, 100, 200, 0, 50, 100, FALSE);
  helper.HandleHScroll(SB_LINERIGHT, 0);
  EXPECT_EQ(helper.GetHScrollPos(), 11) << "a horizontal line is one unit";
  // The wheel: three vertical lines a notch while the vertical bar shows.
  helper.SetupScrollBars(0, 100, 200, 20, 50, 200, FALSE);
  // One notch down is 3 lines of 8, so 20 + 24 = 44, and the notch back returns to 20.
  helper.HandleMouseWheel(-120);
  EXPECT_EQ(helper.GetVScrollPos(), 44);
  helper.HandleMouseWheel(120);
  EXPECT_EQ(helper.GetVScrollPos(), 20);
  // A vertical maximum of 0 leaves nothing to scroll, which hides that bar and hands the wheel to
  // the horizontal one: 10 + 3 = 13.
  helper.SetupScrollBars(10, 50, 200, 0, 100, 0, FALSE);
  ASSERT_FALSE(CoolSB_IsScrollBarVisible(w.m_hWnd, SB_VERT));
  helper.HandleMouseWheel(-120);
  EXPECT_EQ(helper.GetHScrollPos(), 13) << "without a vertical bar the horizontal takes three units";
}

// A rich edit with skinned bars, made by Create or subclassed from a window.
using SkinnedRichEdit = QMZ_ScrollBarT<CRichEditCtrl>;

TEST(ScrollBarT, RichEditMadeByCreateGetsTheDefaultSkin) {
  ASSERT_TRUE(sltest::LoadEnglish());
  sltest::Host host;
  SkinnedRichEdit edit;
  // Create alone brings the skinned bars and the default skin; neither InitScrollBars nor
  // SetupScrollSkin is called here.
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE, CRect(10, 10, 210, 110), &host, 7));
  EXPECT_TRUE(CoolSB_IsCoolScrollEnabled(edit.m_hWnd));
  EXPECT_EQ(edit.GetScrollBarsKind(), 3);
  const QMZ_ScrollSkin& skin = edit.GetScrollSkin();
  EXPECT_TRUE(skin.m_bSkinSet);
  EXPECT_EQ(skin.m_nResIDs[11], 8527u);
  EXPECT_EQ(skin.m_Pieces[6].nHeight, 15);
  std::string text;
  for (int i = 0; i < 60; ++i) text += "line " + std::to_string(i) + "\n";
  edit.SetWindowText(text.c_str());
  // The bars are set up after the text is in, so that the range covers all 60 lines.
  edit.SetupScrollBars();
  sltest::Pump();
  EXPECT_TRUE(CoolSB_IsScrollBarVisible(edit.m_hWnd, SB_VERT));
  // The bar shows the skin: the track's colour below the thumb.
  coolsb::State* s = coolsb::StateOf(edit.m_hWnd);
  // The place to sample comes from the kit's own layout, so the test does not depend on the length
  // of the thumb.
  coolsb::Layout l = coolsb::LayoutBar(*s, SB_VERT, s->bars[SB_VERT].pos);
  ASSERT_TRUE(l.has_thumb);
  // The bars belong to the window's frame, so RDW_FRAME is needed to draw them, and RDW_UPDATENOW
  // paints before the pixel is read.
  edit.RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(sltest::ColorAt(edit.m_hWnd, (l.track.left + l.track.right) / 2, l.track.bottom - 2, true),
            RGB(0xE4, 0xE8, 0xEE));
  // The bars were already started by Create, so starting them again is refused.
  EXPECT_EQ(edit.InitScrollBars(5), E_FAIL);
}

TEST(ScrollBarT, SubclassedControlHasNoSkinUntilItsOwnerAppliesOne) {
  ASSERT_TRUE(sltest::LoadEnglish());
  sltest::Host host;
  // The window is made outside the class, so attaching to it with SubclassWindow skips the setup
  // that Create does.
  HWND raw = ::CreateWindowEx(0, RICHEDIT_CLASS, "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 10, 10, 200, 100,
                              host.m_hWnd, reinterpret_cast<HMENU>(8), nullptr, nullptr);
  SkinnedRichEdit edit;
  tagQMZ_SCROLL_SKIN_RESOURCE rec = QMZ_ScrollSkin::DefaultRecord();
  EXPECT_EQ(edit.SetupScrollSkin(&rec), E_FAIL) << "no window yet";
  ASSERT_TRUE(edit.SubclassWindow(raw));
  EXPECT_FALSE(CoolSB_IsCoolScrollEnabled(raw));
  EXPECT_FALSE(edit.GetScrollSkin().m_bSkinSet);
  NMCSBCUSTOMDRAW nm{};
  nm.dwDrawStage = CDDS_ITEMPREPAINT;
  nm.nBar = SB_VERT;
  EXPECT_EQ(edit.HandleCustomDraw(0, &nm), 0) << "the kit draws its own bars before a skin";
  // The bars are started before the skin is applied, because applying it also writes the sizes
  // into the kit's state for this window. The thickness of 15 below comes from the default up
  // arrow.
  EXPECT_EQ(edit.InitScrollBars(1), 0);
  EXPECT_EQ(edit.SetupScrollSkin(&rec), 0);
  EXPECT_TRUE(edit.GetScrollSkin().m_bSkinSet);
  EXPECT_EQ(coolsb::StateOf(raw)->bars[SB_VERT].thickness, 15);
  // Reload takes no record; it builds the pieces again from the ids that SetupScrollSkin stored.
  edit.Reload();
  EXPECT_EQ(edit.GetScrollSkin().m_Pieces[11].nWidth, 15) << "reloaded from the kept ids";
}

}  // namespace
