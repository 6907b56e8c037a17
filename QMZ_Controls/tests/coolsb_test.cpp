// The scroll-bar kit: its ranges, taking the native bars over, presses and
// the codes they send, the custom-draw requests with their states, and
// the fall-back to the native bars.
#include <gtest/gtest.h>
#include "QMZ_Controls/CoolScrollbar.h"
#include "coolsb_internal.h"
#include "skinlist_fixture.h"

namespace {

using namespace QMZ::Controls;
using sltest::Host;
using sltest::Logged;

// One request the parent reflected to the window.
struct Asked {
  DWORD stage;
  UINT item;
  UINT state;
  UINT bar;
  RECT rect;
};

// A framework child window that scrolls nothing but keeps the kit's
// position as a control would, logs the scroll messages it gets and the
// custom-draw requests reflected to it, and answers them as told.
class Scrolled : public CWnd {
 public:
  std::vector<Logged> scrolls;
  std::vector<Asked> asked;
  // Returned for every stage. The kit is expected to go on asking for the items even when
  // CDDS_PREPAINT gets CDRF_DODEFAULT.
  LRESULT answer = CDRF_DODEFAULT;
  bool follow = true;  // set the kit's position from the messages

  BOOL Make(CWnd* parent, DWORD style, const RECT& rc) {
    return CreateEx(0, AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), "",
                    WS_CHILD | WS_VISIBLE | style, rc, parent, 100);
  }
  // The codes of one message in order of arrival; pass WM_HSCROLL for the horizontal bar.
  std::vector<UINT> Codes(UINT msg = WM_VSCROLL) const {
    std::vector<UINT> out;
    for (auto& l : scrolls)
      if (l.msg == msg) out.push_back(LOWORD(l.wp));
    return out;
  }
  // Searches from the end, so the latest request for the part wins over earlier paints. The
  // pointer leads into asked and is good only until the next request is added or the list is
  // cleared.
  const Asked* Find(UINT bar, UINT item) const {
    for (auto it = asked.rbegin(); it != asked.rend(); ++it)
      if (it->bar == bar && it->item == item && it->stage == CDDS_ITEMPREPAINT) return &*it;
    return nullptr;
  }

 protected:
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar*) { Scroll(SB_VERT, WM_VSCROLL, code, pos); }
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar*) { Scroll(SB_HORZ, WM_HSCROLL, code, pos); }
  afx_msg void OnDraw(NMHDR* nm, LRESULT* result) {
    auto* cd = reinterpret_cast<NMCSBCUSTOMDRAW*>(nm);
    // Copied field by field, because the notification's structure belongs to the sender and need
    // not outlive this call.
    asked.push_back({cd->dwDrawStage, cd->uItem, cd->uState, cd->nBar, cd->rect});
    // Paints only at the item stage, where rect is the part itself. The green is a colour the
    // tests can tell from the kit's own drawing.
    if (answer == CDRF_SKIPDEFAULT && cd->dwDrawStage == CDDS_ITEMPREPAINT) {
      HBRUSH b = CreateSolidBrush(RGB(0, 200, 0));
      FillRect(cd->hdc, &cd->rect, b);
      DeleteObject(b);
    }
    *result = answer;
  }
  DECLARE_MESSAGE_MAP()

 private:
  void Scroll(int bar, UINT msg, UINT code, UINT pos) {
    // Logged before follow is looked at, so a test that holds the position still can count the
    // messages all the same.
    scrolls.push_back({msg, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)), 0});
    if (!follow) return;
    // SIF_ALL includes SIF_TRACKPOS, which the thumb codes below need.
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    CoolSB_GetScrollInfo(m_hWnd, bar, &si);
    int p = si.nPos;
    switch (code) {
      case SB_LINEUP: --p; break;
      case SB_LINEDOWN: ++p; break;
      case SB_PAGEUP: p -= static_cast<int>(si.nPage); break;
      case SB_PAGEDOWN: p += static_cast<int>(si.nPage); break;
      case SB_THUMBTRACK:
      // The position in the message is cut to 16 bits: 199980 would arrive as 3372. The kit's
      // nTrackPos holds the whole value.
      case SB_THUMBPOSITION: p = si.nTrackPos; break;
      // SB_ENDSCROLL ends up here and leaves the position alone.
      default: return;
    }
    // p may have stepped outside the range, as with a line up at the minimum; keeping it inside is
    // left to the kit.
    CoolSB_SetScrollPos(m_hWnd, bar, p, TRUE);
  }
};

// The custom-draw notification goes to the parent, and the framework reflects it back to this
// window. The parent must therefore be a framework window, as Host is.
BEGIN_MESSAGE_MAP(Scrolled, CWnd)
  ON_WM_VSCROLL()
  ON_WM_HSCROLL()
  ON_NOTIFY_REFLECT(NM_COOLSB_CUSTOMDRAW, &Scrolled::OnDraw)
END_MESSAGE_MAP()

void SetBar(HWND h, int bar, int min, int max, UINT page, int pos, UINT extra = 0) {
  // extra adds flags such as SIF_DISABLENOSCROLL. Without the kit attached, the same call sets the
  // native bar.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS | extra, min, max, page, pos, 0};
  CoolSB_SetScrollInfo(h, bar, &si, TRUE);
}

// Needs the kit attached, since the state is used unchecked. The result is a snapshot for the
// current position: take it again after a scroll, because the thumb has moved.
coolsb::Layout LayoutOf(HWND h, int bar) {
  coolsb::State* s = coolsb::StateOf(h);
  return coolsb::LayoutBar(*s, bar, s->bars[bar].pos);
}

// The bars lie outside the client area, so their rectangles are in window coordinates; the last
// argument tells ScreenOf so.
POINT CentreOnScreen(HWND h, const RECT& window_rc) {
  return sltest::ScreenOf(h, (window_rc.left + window_rc.right) / 2, (window_rc.top + window_rc.bottom) / 2, true);
}

TEST(CoolScrollbar, RangesPagesPositionsAndVisibility) {
  // For 0 to 99 with page 10, the last position is 99 - 10 + 1 = 90, so 200 becomes 90. A page of
  // 20 over 0 to 9 is cut to the 10 values there are. Page 0 counts as 1 for the limit, or the
  // position could reach 100, past the maximum.
  struct Case {
    const char* name;
    UINT extra;
    int min, max;
    UINT page;
    int pos;
    UINT want_page;
    int want_pos;
    bool visible, disabled;
  } cases[] = {
      {"a page wider than the range is cut to it", 0, 0, 9, 20, 0, 10, 0, false, false},
      {"the position stays within min .. max - page + 1", 0, 0, 99, 10, 200, 10, 90, true, false},
      {"a position below min goes to min", 0, 10, 50, 5, -3, 5, 10, true, false},
      {"page 0 lets the position reach max", 0, 0, 99, 0, 99, 0, 99, true, false},
      {"nothing to scroll hides the bar", 0, 0, 0, 1, 0, 1, 0, false, false},
      {"SIF_DISABLENOSCROLL keeps it shown and disabled", SIF_DISABLENOSCROLL, 0, 0, 1, 0, 1, 0, true, true},
      {"SIF_DISABLENOSCROLL with something to scroll", SIF_DISABLENOSCROLL, 0, 99, 10, 5, 10, 5, true, false},
  };
  Host host;
  Scrolled w;
  ASSERT_TRUE(w.Make(&host, 0, CRect(10, 10, 210, 160)));
  ASSERT_TRUE(InitializeCoolSB(w.m_hWnd));
  ASSERT_TRUE(CoolSB_SetSize(w.m_hWnd, SB_BOTH, 12, 12));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetBar(w.m_hWnd, SB_HORZ, 0, 0, 0, 0);  // hidden, so only the vertical bar takes room
    SetBar(w.m_hWnd, SB_VERT, c.min, c.max, c.page, c.pos, c.extra);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(CoolSB_GetScrollInfo(w.m_hWnd, SB_VERT, &si));
    EXPECT_EQ(si.nPage, c.want_page);
    EXPECT_EQ(si.nPos, c.want_pos);
    EXPECT_EQ(CoolSB_IsScrollBarVisible(w.m_hWnd, SB_VERT) != FALSE, c.visible);
    EXPECT_EQ(coolsb::StateOf(w.m_hWnd)->bars[SB_VERT].disabled, c.disabled);
    CRect client;
    w.GetClientRect(&client);
    // The window is 200 wide and has no border, so a bar of 12 leaves 188.
    EXPECT_EQ(client.Width(), c.visible ? 188 : 200) << "the shown bar takes its thickness from the client area";
  }
}

// The kit's bar and the native one hold separate ranges: the window may go on setting its native
// bar, but only the kit's range decides what shows.
TEST(CoolScrollbar, TakesTheNativeBarsOverAndLeavesTheirStateReadable) {
  Host host;
  Scrolled w;
  ASSERT_TRUE(w.Make(&host, WS_VSCROLL, CRect(10, 10, 210, 160)));
  ASSERT_TRUE(InitializeCoolSB(w.m_hWnd));
  ASSERT_TRUE(InitializeCoolSB(w.m_hWnd)) << "a second attach changes nothing";
  CoolSB_SetSize(w.m_hWnd, SB_BOTH, 10, 10);
  // An empty range hides the kit's bar, so any width lost below would be the native bar's.
  SetBar(w.m_hWnd, SB_VERT, 0, 0, 0, 0);
  // The window scrolls natively as controls do: its own bar would show.
  SCROLLINFO native{sizeof native, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 49, 5, 7, 0};
  ::SetScrollInfo(w.m_hWnd, SB_VERT, &native, TRUE);
  CRect client;
  w.GetClientRect(&client);
  EXPECT_EQ(client.Width(), 200) << "no room for the hidden native bar";
  SCROLLINFO read{sizeof read, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(::GetScrollInfo(w.m_hWnd, SB_VERT, &read));
  EXPECT_EQ(read.nMax, 49);
  EXPECT_EQ(read.nPos, 7);
  // The kit's bar shows where the native one was and answers hit tests.
  SetBar(w.m_hWnd, SB_VERT, 0, 99, 10, 0);
  w.GetClientRect(&client);
  EXPECT_EQ(client.Width(), 190);
  // The bar is 10 wide, in columns 190 to 199 of the window, so x = 195 is its middle.
  POINT on_bar = sltest::ScreenOf(w.m_hWnd, 195, 50, true);
  // WM_NCHITTEST takes screen coordinates and has to name the kit's bar just as it would a native
  // one.
  EXPECT_EQ(w.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(on_bar.x, on_bar.y)), HTVSCROLL);
  EXPECT_EQ(::GetScrollPos(w.m_hWnd, SB_VERT), 7) << "the native state is the window's own";
  EXPECT_EQ(UninitializeCoolSB(w.m_hWnd), S_OK);
  EXPECT_FALSE(CoolSB_IsCoolScrollEnabled(w.m_hWnd));
  // The first detach removed the kit, so a second finds nothing to detach.
  EXPECT_EQ(UninitializeCoolSB(w.m_hWnd), E_FAIL);
}

TEST(CoolScrollbar, FallsBackToTheNativeBarsWithoutTheKit) {
  Host host;
  Scrolled w;
  ASSERT_TRUE(w.Make(&host, 0, CRect(10, 10, 210, 160)));
  // InitializeCoolSB is left out on purpose: the same call must now reach the native bar.
  SetBar(w.m_hWnd, SB_VERT, 0, 30, 10, 12);
  EXPECT_EQ(::GetScrollPos(w.m_hWnd, SB_VERT), 12);
  EXPECT_EQ(CoolSB_GetScrollPos(w.m_hWnd, SB_VERT), 12);
  // Make was given no scroll style, so the bit can only have come from setting the range.
  EXPECT_TRUE(w.GetStyle() & WS_VSCROLL) << "the native bar shows by its range";
  // Thickness, style and thumb size belong to the kit, so without it these calls answer FALSE.
  EXPECT_FALSE(CoolSB_SetSize(w.m_hWnd, SB_VERT, 12, 12));
  EXPECT_FALSE(CoolSB_SetStyle(w.m_hWnd, SB_VERT, CSBS_FLAT));
  EXPECT_FALSE(CoolSB_SetMinThumbSize(w.m_hWnd, SB_VERT, 20));
}

TEST(CoolScrollbar, PressesSendScrollCodesWithRepeatAndEndScroll) {
  Host host;
  Scrolled w;
  ASSERT_TRUE(w.Make(&host, 0, CRect(10, 10, 210, 210)));
  ASSERT_TRUE(InitializeCoolSB(w.m_hWnd));
  CoolSB_SetSize(w.m_hWnd, SB_BOTH, 12, 12);
  SetBar(w.m_hWnd, SB_VERT, 0, 99, 10, 0);
  sltest::Pump();

  // The down arrow, held: one step at once, repeats, the end on release.
  coolsb::Layout l = LayoutOf(w.m_hWnd, SB_VERT);
  sltest::Press(CentreOnScreen(w.m_hWnd, l.high));
  EXPECT_EQ(w.Codes(), std::vector<UINT>{SB_LINEDOWN});
  // Time for the first delay and about four repeats. Asking for just three codes leaves room for
  // late timers.
  sltest::PumpFor(kCoolSbRepeatDelayMs + 4 * kCoolSbRepeatMs);
  EXPECT_GE(w.Codes().size(), 3u) << "the held arrow repeats";
  sltest::Release(CentreOnScreen(w.m_hWnd, l.high));
  // Guards back() and the size() - 1 below against an empty list.
  ASSERT_FALSE(w.Codes().empty());
  EXPECT_EQ(w.Codes().back(), SB_ENDSCROLL);
  for (std::size_t i = 0; i + 1 < w.Codes().size(); ++i) EXPECT_EQ(w.Codes()[i], SB_LINEDOWN);
  int after_arrow = CoolSB_GetScrollPos(w.m_hWnd, SB_VERT);
  // Every code but the final SB_ENDSCROLL moved the position by one: five codes mean position 4.
  EXPECT_EQ(after_arrow, static_cast<int>(w.Codes().size()) - 1);

  // The track below the thumb: a page.
  w.scrolls.clear();
  // The arrow moved the thumb, so the earlier layout no longer tells where the track below it
  // begins.
  l = LayoutOf(w.m_hWnd, SB_VERT);
  // The centre of this strip is 3 pixels below the thumb. The button is released at once, before
  // the repeat delay, so one page is sent.
  sltest::Press(CentreOnScreen(w.m_hWnd, RECT{l.track.left, l.thumb.bottom + 2, l.track.right, l.thumb.bottom + 4}));
  sltest::Release(CentreOnScreen(w.m_hWnd, RECT{l.track.left, l.thumb.bottom + 2, l.track.right, l.thumb.bottom + 4}));
  EXPECT_EQ(w.Codes(), (std::vector<UINT>{SB_PAGEDOWN, SB_ENDSCROLL}));
  EXPECT_EQ(CoolSB_GetScrollPos(w.m_hWnd, SB_VERT), after_arrow + 10);
}

TEST(CoolScrollbar, ThumbDragTracksPositionsBeyondSixteenBits) {
  Host host;
  Scrolled w;
  ASSERT_TRUE(w.Make(&host, 0, CRect(10, 10, 210, 310)));
  ASSERT_TRUE(InitializeCoolSB(w.m_hWnd));
  CoolSB_SetSize(w.m_hWnd, SB_BOTH, 12, 12);
  SetBar(w.m_hWnd, SB_VERT, 0, 199999, 20, 0);
  sltest::Pump();
  coolsb::Layout l = LayoutOf(w.m_hWnd, SB_VERT);
  POINT grab = CentreOnScreen(w.m_hWnd, l.thumb);
  sltest::Press(grab);
  EXPECT_TRUE(w.Codes().empty()) << "pressing the thumb sends nothing yet";
  // The thumb can travel the track's length less its own, so this offset from the grab point takes
  // it to the last position.
  POINT to{grab.x, grab.y + (l.track_len - l.thumb_len)};  // the far end of the track
  sltest::MoveTo(to);
  ASSERT_FALSE(w.Codes().empty());
  EXPECT_EQ(w.Codes().back(), SB_THUMBTRACK);
  SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
  // Read while the button is still down, since the track position belongs to a drag in progress.
  CoolSB_GetScrollInfo(w.m_hWnd, SB_VERT, &si);
  EXPECT_EQ(si.nTrackPos, 199999 - 20 + 1) << "the whole position, past what a message's high word holds";
  sltest::Release(to);
  auto codes = w.Codes();
  ASSERT_GE(codes.size(), 3u);
  // The release first sends the final position and then the end of scrolling, after at least one
  // tracking code.
  EXPECT_EQ(codes[codes.size() - 2], SB_THUMBPOSITION);
  EXPECT_EQ(codes.back(), SB_ENDSCROLL);
  // 199999 - 20 + 1 = 199980, which Scrolled could only set by reading the kit's track position.
  EXPECT_EQ(CoolSB_GetScrollPos(w.m_hWnd, SB_VERT), 199980);
}

TEST(CoolScrollbar, CustomDrawAsksForEachPartWithItsState) {
  Host host;
  Scrolled w;
  ASSERT_TRUE(w.Make(&host, 0, CRect(10, 10, 210, 210)));
  ASSERT_TRUE(InitializeCoolSB(w.m_hWnd));
  CoolSB_SetSize(w.m_hWnd, SB_BOTH, 12, 12);
  SetBar(w.m_hWnd, SB_VERT, 0, 99, 10, 0);
  SetBar(w.m_hWnd, SB_HORZ, 0, 99, 10, 0);
  // Setting the ranges may already have painted the bars; from here the list holds what this
  // redraw asks for.
  w.asked.clear();
  // RDW_FRAME is needed because the bars are in the non-client area, which a plain invalidation
  // leaves out.
  w.RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  sltest::Pump();
  // Bars 0 and 1 are SB_HORZ and SB_VERT. The page-up part is not in the list: at position 0 the
  // thumb touches the start of the track and leaves no room for it.
  for (UINT bar : {0u, 1u})
    for (UINT item : {HTSCROLL_LINEUP, HTSCROLL_PAGEDOWN, HTSCROLL_THUMB, HTSCROLL_LINEDOWN}) {
      SCOPED_TRACE(testing::Message() << "bar " << bar << " item " << item);
      const Asked* a = w.Find(bar, item);
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->state, 0u);
    }
  ASSERT_NE(w.Find(SB_BOTH, HTSCROLL_NONE), nullptr) << "the corner between two bars";
  int prepaints = 0;
  // Adds one for each CDDS_PREPAINT; two bars make at least two.
  for (auto& a : w.asked) prepaints += a.stage == CDDS_PREPAINT;
  EXPECT_GE(prepaints, 2);

  struct Case {
    const char* name;
    UINT style;
    bool press;
    bool disable;
    UINT want;
  } cases[] = {
      {"hot-tracked bars report the part under the pointer", CSBS_HOTTRACKED, false, false, CDIS_HOT},
      {"flat bars never report hot", CSBS_FLAT, false, false, 0},
      {"a held arrow is selected", CSBS_HOTTRACKED, true, false, CDIS_SELECTED},
      {"a disabled window's parts are disabled", CSBS_HOTTRACKED, false, true, CDIS_DISABLED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoolSB_SetStyle(w.m_hWnd, SB_BOTH, c.style);
    w.EnableWindow(!c.disable);
    // A held arrow must not scroll here, so the layout stays as measured for this case.
    w.follow = false;
    coolsb::Layout l = LayoutOf(w.m_hWnd, SB_VERT);
    POINT arrow = CentreOnScreen(w.m_hWnd, l.high);
    // The case before left the pointer on the arrow. Moving 100 pixels away, off the 12-pixel bar,
    // makes the next move a fresh arrival.
    sltest::MoveTo(POINT{arrow.x - 100, arrow.y});
    w.asked.clear();
    sltest::MoveTo(arrow);
    if (c.press) sltest::Press(arrow);
    // Forces a request even when the pointer changed nothing, as with flat bars, so Find has a
    // current state to return.
    w.RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    const Asked* a = w.Find(SB_VERT, HTSCROLL_LINEDOWN);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->state, c.want);
    // Ends the press, so that the next case does not start with a held arrow.
    if (c.press) sltest::Release(arrow);
    w.EnableWindow(TRUE);
  }
}

TEST(CoolScrollbar, SkipDefaultLeavesThePartToTheParent) {
  Host host;
  Scrolled w;
  ASSERT_TRUE(w.Make(&host, 0, CRect(10, 10, 210, 210)));
  ASSERT_TRUE(InitializeCoolSB(w.m_hWnd));
  CoolSB_SetSize(w.m_hWnd, SB_BOTH, 12, 12);
  SetBar(w.m_hWnd, SB_VERT, 0, 99, 10, 0);
  coolsb::Layout l = LayoutOf(w.m_hWnd, SB_VERT);
  int x = (l.high.left + l.high.right) / 2, y = (l.high.top + l.high.bottom) / 2;
  // A first paint by the kit shows that the green seen later can only come from the handler.
  w.answer = CDRF_DODEFAULT;
  w.RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_NE(sltest::ColorAt(w.m_hWnd, x, y, true), RGB(0, 200, 0));
  w.answer = CDRF_SKIPDEFAULT;
  w.RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  // The handler filled the arrow during the request, so the kit must not have painted over it
  // afterwards.
  EXPECT_EQ(sltest::ColorAt(w.m_hWnd, x, y, true), RGB(0, 200, 0)) << "what the handler drew stays";
}

}  // namespace
