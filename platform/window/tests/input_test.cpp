// Scripted input: clicks, capture, hover and leave, double clicks, caption
// dragging, keys, text and the wheel.
#include "plat/window_input.h"
#include "test_util.h"

using namespace wintest;
namespace input = plat::input;

namespace {

// Feeds scripted mouse, keyboard and text input to real windows and checks which window hears
// which message, in what order and with what parameters. Apart from the cursor test, each test
// gives its windows a Handler, queues events through plat::input, pumps the thread's messages and
// then reads what was recorded with Of or Messages. Pointer positions go in as screen coordinates,
// while the client mouse messages carry client ones. Exact message lists and counts also catch a
// message too many.
std::vector<UINT> Mouse(Handler& h) {
  return h.Messages({WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP,
                     WM_MOUSEHOVER, WM_MOUSELEAVE, WM_NCLBUTTONDOWN, WM_NCMOUSEMOVE});
}

TEST(Input, ClicksGoToTheWindowUnderThePointInClientCoordinates) {
  Handler top, child;
  HWND t = Make(&top, WS_POPUP | WS_VISIBLE, 100, 100, 200, 200);
  HWND c = Make(&child, WS_CHILD | WS_VISIBLE, 20, 30, 50, 50, t, 1);
  // The popup has no frame, so the child's client origin is (120, 130) on the screen: the click at
  // (125, 140) arrives as (5, 10).
  input::Click(POINT{100 + 25, 100 + 40});
  PumpPending();
  auto downs = child.Of(WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(GET_X_LPARAM(downs[0].lp), 5);
  EXPECT_EQ(GET_Y_LPARAM(downs[0].lp), 10);
  EXPECT_EQ(downs[0].wp & MK_LBUTTON, MK_LBUTTON);
  EXPECT_EQ(child.Of(WM_LBUTTONUP).size(), 1u);
  EXPECT_TRUE(top.Of(WM_LBUTTONDOWN).empty());
  // Button 1 is the right one. The point (250, 250) lies beyond the child, which ends at (170,
  // 180), so the parent hears the click.
  input::Click(POINT{100 + 150, 100 + 150}, 1);
  PumpPending();
  EXPECT_EQ(top.Of(WM_RBUTTONDOWN).size(), 1u);
  (void)c;
  // Destroying the parent takes the child with it.
  DestroyWindow(t);
}

TEST(Input, CaptureTakesTheMouseWhereverItGoes) {
  Handler a, b;
  HWND wa = Make(&a, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND wb = Make(&b, WS_POPUP | WS_VISIBLE, 200, 0, 100, 100);
  input::MouseButton(0, true, POINT{50, 50});
  PumpPending();
  // The press has been dispatched by now, so only the moves and the release after it depend on the
  // capture.
  SetCapture(wa);
  input::MouseMove(POINT{250, 20});  // over b, captured by a
  input::MouseButton(0, false, POINT{250, 20});
  PumpPending();
  auto moves = a.Of(WM_MOUSEMOVE);
  ASSERT_FALSE(moves.empty());
  // Captured coordinates are relative to the capturing window and are not clipped to it: 250 is
  // well past its width of 100.
  EXPECT_EQ(GET_X_LPARAM(moves.back().lp), 250);
  EXPECT_EQ(a.Of(WM_LBUTTONUP).size(), 1u);
  EXPECT_TRUE(b.Of(WM_MOUSEMOVE).empty());
  ReleaseCapture();
  // WM_CAPTURECHANGED has to be there without pumping, since ReleaseCapture sends it directly.
  EXPECT_EQ(a.Of(WM_CAPTURECHANGED).size(), 1u);
  input::MouseMove(POINT{260, 30});
  PumpPending();
  EXPECT_EQ(b.Of(WM_MOUSEMOVE).size(), 1u);
  DestroyWindow(wa);
  DestroyWindow(wb);
}

TEST(Input, HoverThenLeave) {
  Handler a, b;
  HWND wa = Make(&a, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND wb = Make(&b, WS_POPUP | WS_VISIBLE, 100, 0, 100, 100);
  // The pointer must be inside the window before tracking starts, or the request would report a
  // leave at once.
  input::MouseMove(POINT{10, 10});
  PumpPending();
  TRACKMOUSEEVENT tme{sizeof tme, TME_HOVER | TME_LEAVE, wa, 100};
  std::uint64_t t0 = plat::GetTickCount64();
  ASSERT_TRUE(TrackMouseEvent(&tme));
  input::MouseMove(POINT{11, 11});  // small moves keep the hover clock running
  ASSERT_TRUE(PumpUntil([&] { return !a.Of(WM_MOUSEHOVER).empty(); }, 3000));
  // The hover time is 100 ms; the bound of 95 leaves a little room for the clock's grain.
  EXPECT_GE(plat::GetTickCount64() - t0, 95u);
  auto hover = a.Of(WM_MOUSEHOVER);
  EXPECT_EQ(GET_X_LPARAM(hover[0].lp), 11);
  EXPECT_TRUE(a.Of(WM_MOUSELEAVE).empty());
  input::MouseMove(POINT{150, 10});
  ASSERT_TRUE(PumpUntil([&] { return !a.Of(WM_MOUSELEAVE).empty(); }, 3000));
  EXPECT_EQ(a.Of(WM_MOUSEHOVER).size(), 1u);  // hover is reported once
  // Asking to track a window the mouse is not over reports leave at once.
  a.Clear();
  ASSERT_TRUE(TrackMouseEvent(&tme));
  ASSERT_TRUE(PumpUntil([&] { return !a.Of(WM_MOUSELEAVE).empty(); }, 3000));
  // The exact order of one pass: move, hover, leave.
  b.Clear();
  // Clearing b first drops the move it got at (150, 10), so the recorded order starts with the
  // move to (160, 20).
  TRACKMOUSEEVENT tb{sizeof tb, TME_HOVER | TME_LEAVE, wb, 50};
  input::MouseMove(POINT{160, 20});
  PumpPending();
  // That move is pumped before tracking is asked for, which puts it ahead of the hover in the
  // record.
  ASSERT_TRUE(TrackMouseEvent(&tb));
  ASSERT_TRUE(PumpUntil([&] { return !b.Of(WM_MOUSEHOVER).empty(); }, 3000));
  input::MouseMove(POINT{500, 500});
  ASSERT_TRUE(PumpUntil([&] { return !b.Of(WM_MOUSELEAVE).empty(); }, 3000));
  EXPECT_EQ(Mouse(b), (std::vector<UINT>{WM_MOUSEMOVE, WM_MOUSEHOVER, WM_MOUSELEAVE}));
  DestroyWindow(wa);
  DestroyWindow(wb);
}

TEST(Input, DoubleClicksOnlyForClassesThatAskForThem) {
  Handler h;
  HWND w = Make(&h, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  input::Click(POINT{10, 10});
  input::Click(POINT{11, 11});
  PumpPending();
  // The second press, one pixel away and at once, arrives as WM_LBUTTONDBLCLK in place of a second
  // WM_LBUTTONDOWN; its release stays an ordinary one.
  EXPECT_EQ(h.Messages({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}),
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
  DestroyWindow(w);

  WNDCLASSEX wc{};
  // The class style stays zero, so CS_DBLCLKS is missing and two quick clicks at the same point
  // remain two plain presses.
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = TestProc;
  wc.lpszClassName = "QmzNoDouble";
  ASSERT_TRUE(RegisterClassEx(&wc));
  Handler n;
  HWND v = CreateWindowEx(0, "QmzNoDouble", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, &n);
  input::Click(POINT{10, 10});
  input::Click(POINT{10, 10});
  PumpPending();
  EXPECT_EQ(n.Of(WM_LBUTTONDOWN).size(), 2u);
  EXPECT_TRUE(n.Of(WM_LBUTTONDBLCLK).empty());
  DestroyWindow(v);
}

TEST(Input, DraggingByTheCaptionMovesTheWindow) {
  // A skinned window answers HTCAPTION for its title strip.
  Handler h;
  h.handle = [](HWND w, UINT m, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
    if (m != WM_NCHITTEST) return std::nullopt;
    // WM_NCHITTEST carries screen coordinates. The press at y 110 becomes client y 10 in a window
    // whose top is 100, which falls in the 20-pixel strip.
    POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    ScreenToClient(w, &p);
    return p.y < 20 ? HTCAPTION : HTCLIENT;
  };
  HWND w = Make(&h, WS_POPUP | WS_VISIBLE, 100, 100, 200, 150);
  input::MouseMove(POINT{150, 110});
  // The whole drag, release included, is scripted before pumping starts: the caption press enters
  // a modal move loop, which needs the later events to finish.
  input::MouseButton(0, true, POINT{150, 110});
  input::MouseMove(POINT{180, 130});
  input::MouseMove(POINT{210, 150});
  input::MouseButton(0, false, POINT{210, 150});
  ASSERT_TRUE(PumpUntil([&] { return !h.Of(WM_EXITSIZEMOVE).empty(); }, 3000));
  RECT r;
  GetWindowRect(w, &r);
  // The window moves by the pointer's path from press to release: left 100 + (210 - 150) = 160,
  // top 100 + (150 - 110) = 140.
  EXPECT_EQ(r.left, 160);
  EXPECT_EQ(r.top, 140);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(h.Of(WM_NCLBUTTONDOWN).size(), 1u);
  EXPECT_EQ(h.Of(WM_NCLBUTTONDOWN)[0].wp, static_cast<WPARAM>(HTCAPTION));
  EXPECT_EQ(GetCapture(), nullptr);
  // A click below the strip is an ordinary client click.
  input::Click(POINT{200, 250});
  PumpPending();
  // The window's top is now 140, so screen y 250 is client y 110, outside the caption strip.
  EXPECT_EQ(h.Of(WM_LBUTTONDOWN).size(), 1u);
  DestroyWindow(w);
}

TEST(Input, KeysTextAndWheelGoToTheFocus) {
  Handler top, edit;
  HWND t = Make(&top, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND e = Make(&edit, WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, t, 1);
  SetFocus(e);
  input::Key(VK_SHIFT, true);
  // The key state must follow the scripted key before any message is pumped.
  EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
  input::Key('A', true);
  input::Key('A', false);
  input::Key(VK_SHIFT, false);
  EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
  input::Text("A\xED\x95\x9C\xEA\xB8\x80");  // "A" and two Hangul syllables
  input::Key(VK_RETURN, true);
  input::Wheel(POINT{10, 10}, -120);
  PumpPending();
  auto downs = edit.Of(WM_KEYDOWN);
  // Shift, A and Return make the three key presses; Text adds none.
  ASSERT_EQ(downs.size(), 3u);
  EXPECT_EQ(downs[1].wp, static_cast<WPARAM>('A'));
  auto chars = edit.Of(WM_CHAR);
  // The four characters are the three from Text and the one from Return. The scripted A key adds
  // no WM_CHAR, or there would be five.
  ASSERT_EQ(chars.size(), 4u);
  EXPECT_EQ(chars[0].wp, static_cast<WPARAM>('A'));
  EXPECT_EQ(chars[1].wp, 0xD55Cu);
  EXPECT_EQ(chars[2].wp, 0xAE00u);
  EXPECT_EQ(chars[3].wp, 13u);  // from TranslateMessage of VK_RETURN
  auto wheel = edit.Of(WM_MOUSEWHEEL);
  ASSERT_EQ(wheel.size(), 1u);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[0].wp), -120);
  EXPECT_EQ(top.Of(WM_MOUSEWHEEL).size(), 1u);  // passed up by DefWindowProc
  EXPECT_TRUE(top.Of(WM_KEYDOWN).empty());
  // Lets Return go so that it does not stay down in the key state.
  input::Key(VK_RETURN, false);
  DestroyWindow(t);
}

}  // namespace

namespace {

TEST(Input, CursorsFollowTheClassAndTheFrame) {
  HCURSOR hand = LoadCursor(nullptr, IDC_HAND);
  ASSERT_TRUE(hand);
  EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(1)), nullptr);
  WNDCLASSEX wc{};
  wc.cbSize = sizeof wc;
  // DefWindowProc answers WM_SETCURSOR itself: the class cursor in the client area, a sizing
  // cursor on the frame.
  wc.lpfnWndProc = DefWindowProc;
  wc.hCursor = hand;
  wc.lpszClassName = "QmzHandCursor";
  ASSERT_TRUE(RegisterClassEx(&wc));
  HWND w = CreateWindowEx(0, "QmzHandCursor", "", WS_POPUP | WS_THICKFRAME | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                          nullptr, nullptr, nullptr);
  input::MouseMove(POINT{50, 50});
  EXPECT_EQ(GetCursor(), hand);
  input::MouseMove(POINT{1, 50});  // on the left sizing border
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_SIZEWE));
  // (99, 99) is the last pixel of the 100 x 100 window, the bottom right corner, so the cursor is
  // the diagonal one.
  input::MouseMove(POINT{99, 99});
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_SIZENWSE));
  DestroyWindow(w);
}

}  // namespace

namespace {

TEST(Input, KoreanCompositionThenCommittedText) {
  Handler h;
  HWND w = Make(&h, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  SetFocus(w);
  input::Composition("\xE3\x85\x8E");  // the jamo being typed
  EXPECT_EQ(GetImeComposition(), "\xE3\x85\x8E");
  input::Composition("\xED\x95\x98");  // grown into a syllable
  EXPECT_EQ(GetImeComposition(), "\xED\x95\x98");
  input::Text("\xED\x95\x9C");  // committed
  EXPECT_EQ(GetImeComposition(), "");
  PumpPending();
  // Only the first Composition call opens the composition; the second just updates it. Text closes
  // it before its character arrives, so WM_CHAR comes last.
  EXPECT_EQ(h.Messages({WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION, WM_CHAR}),
            (std::vector<UINT>{WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_COMPOSITION,
                               WM_IME_ENDCOMPOSITION, WM_CHAR}));
  auto comp = h.Of(WM_IME_COMPOSITION);
  // The second update carries the syllable as one UTF-16 unit: the bytes ED 95 98 are U+D558.
  EXPECT_EQ(comp[1].wp, 0xD558u);
  EXPECT_EQ(comp[1].lp, GCS_COMPSTR);
  EXPECT_EQ(h.Of(WM_CHAR)[0].wp, 0xD55Cu);
  DestroyWindow(w);
}

}  // namespace
