// The system services of the window layer: the clipboard with the edits'
// clipboard keys (Korean text, password edits, text from outside checked),
// the desktop DC, the pointer clip, the caret and the input method's
// window, resource cursors, system colours and metrics.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "plat/gdi.h"
#include "plat/gdi_surface.h"
#include "plat/global_memory.h"
#include "plat/resource.h"
#include "plat/window_input.h"
#include "plat/winctrl.h"
#include "plat/winsys.h"
#include "test_util.h"

namespace {

using namespace wintest;

// GetWindowTextLength does not count the terminator, so the buffer is one byte longer for the zero
// that GetWindowText writes, and the string is then cut back. For "abc", n is 3, the buffer holds
// 4 bytes and 3 are returned.
std::string Text(HWND w) {
  int n = GetWindowTextLength(w);
  std::string s(static_cast<std::size_t>(n) + 1, '\0');
  GetWindowText(w, s.data(), n + 1);
  s.resize(static_cast<std::size_t>(n));
  return s;
}

// The modifier goes down first and comes up last, so the key is handled while it is held. Pumping
// at the end dispatches what the four events left waiting, which lets callers check the outcome on
// their next line.
void Chord(UINT mod, UINT vk) {
  plat::input::Key(mod, true);
  plat::input::Key(vk, true);
  plat::input::Key(vk, false);
  plat::input::Key(mod, false);
  PumpPending();
}

// The marker text keeps a failed read apart from a clipboard that holds an empty string.
std::string ClipboardNow() {
  std::string t;
  return plat::GetClipboardText(&t) ? t : std::string("<none>");
}

// Puts bytes on the clipboard as CF_TEXT, as another program might.
void PutRaw(const std::string& bytes) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // Sized and copied by byte count rather than by strlen, so a zero byte inside the text reaches
  // the clipboard as well. The extra byte is for the terminator that CF_TEXT needs.
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes.size() + 1);
  ASSERT_TRUE(mem);
  auto* p = static_cast<char*>(GlobalLock(mem));
  std::memcpy(p, bytes.data(), bytes.size());
  p[bytes.size()] = 0;
  GlobalUnlock(mem);
  // After a successful call the memory belongs to the clipboard, so it is not freed here.
  SetClipboardData(CF_TEXT, mem);
  CloseClipboard();
}

// The client area of a control drawn into a bitmap of its own.
std::vector<COLORREF> Render(HWND w) {
  RECT rc;
  GetClientRect(w, &rc);
  HDC mem = CreateCompatibleDC(nullptr);
  // Created without initial bits, so its contents are undefined until something is painted. At 32
  // bits a pixel the colours can be compared exactly.
  HBITMAP bm = CreateBitmap(rc.right, rc.bottom, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(mem, bm);
  // PRF_ERASEBKGND has the background painted too; without it, pixels the control does not draw
  // would differ from one rendering to the next.
  SendMessage(w, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem), PRF_CLIENT | PRF_ERASEBKGND);
  std::vector<COLORREF> px;
  // Pixels go in row by row, in client coordinates. Two controls of the same size and look
  // therefore give equal vectors wherever they stand in their parent.
  for (int y = 0; y < rc.bottom; ++y)
    for (int x = 0; x < rc.right; ++x) px.push_back(plat::gdi::BitmapPixel(bm, x, y));
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back in first.
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);
  return px;
}

// The window keeps a pointer to h, and TestProc logs through it even while the window is being
// destroyed. The destructor body runs before the members go, so h is still alive then. Edits are
// children of wnd and are destroyed with it.
struct Host {
  Handler h;
  HWND wnd = nullptr;
  Host() { wnd = Make(&h, WS_POPUP | WS_VISIBLE, 100, 100, 400, 300); }
  ~Host() { DestroyWindow(wnd); }
  HWND Edit(DWORD style, int x, int y, const char* text = "") {
    return CreateWindowEx(WS_EX_CLIENTEDGE, WC_EDIT, text, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | style, x, y, 200, 24,
                          wnd, nullptr, nullptr, nullptr);
  }
};

TEST(Clipboard, KoreanTextTypedIntoOneEditIsPastedIntoAnother) {
  Host host;
  HWND from = host.Edit(0, 10, 10), to = host.Edit(0, 10, 50);
  SetFocus(from);
  // "한글 노래", composed syllable by syllable as an input method does.
  plat::input::Composition("\xE3\x85\x8E");          // ㅎ
  plat::input::Composition("\xED\x95\x98");          // 하
  // Text commits a finished syllable, while Composition only shows one in progress. The exact
  // comparison below fails if any intermediate letter stays in the edit.
  plat::input::Text("\xED\x95\x9C");                 // 한
  plat::input::Composition("\xE3\x84\xB1");          // ㄱ
  plat::input::Composition("\xEA\xB8\x80");          // 글
  plat::input::Text("\xEA\xB8\x80 ");                // 글 and a space
  plat::input::Text("\xEB\x85\xB8\xEB\x9E\x98");     // 노래
  PumpPending();
  const std::string korean = "\xED\x95\x9C\xEA\xB8\x80 \xEB\x85\xB8\xEB\x9E\x98";
  ASSERT_EQ(Text(from), korean);
  // Copying takes the selection, so everything is selected first.
  Chord(VK_CONTROL, 'A');
  Chord(VK_CONTROL, 'C');
  EXPECT_EQ(ClipboardNow(), korean);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  // A point inside the target edit, turned into screen coordinates for the click. The click moves
  // the focus, which decides where the next keys go.
  POINT p{20, 12};
  ClientToScreen(to, &p);
  plat::input::Click(p);
  PumpPending();
  ASSERT_EQ(GetFocus(), to);
  Chord(VK_CONTROL, 'V');
  EXPECT_EQ(Text(to), korean);
  // Shift+Insert pastes too; Ctrl+X cuts.
  Chord(VK_SHIFT, VK_INSERT);
  // The first paste left the caret at the end, so the second one appends and the text is there
  // twice.
  EXPECT_EQ(Text(to), korean + korean);
  Chord(VK_CONTROL, 'A');
  Chord(VK_CONTROL, 'X');
  EXPECT_EQ(Text(to), "");
  EXPECT_EQ(ClipboardNow(), korean + korean);
  // The clipboard's own memory holds the UTF-8 text.
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_TEXT);
  ASSERT_TRUE(data);
  // The handle still belongs to the clipboard: it is locked for reading and unlocked before
  // closing, but not freed.
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(data)), (korean + korean).c_str());
  GlobalUnlock(data);
  CloseClipboard();
}

TEST(Clipboard, PasswordEditsShowBulletsAndRefuseCopyAndCut) {
  Host host;
  HWND pw = host.Edit(ES_PASSWORD, 10, 10, "secret");
  HWND plain = host.Edit(0, 10, 50, "secret");
  // Six times U+25CF at three bytes each, one bullet for each letter of "secret". This ordinary
  // edit is the picture the password edit has to match.
  HWND bullets = host.Edit(0, 10, 90, "\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F");
  EXPECT_EQ(SendMessage(pw, EM_GETPASSWORDCHAR, 0, 0), 0x25CF);
  EXPECT_EQ(Text(pw), "secret") << "the program still reads what was typed";
  // What shows is six bullets, not the text.
  EXPECT_NE(Render(pw), Render(plain));
  EXPECT_EQ(Render(pw), Render(bullets));

  // A known text on the clipboard, so that a refused copy shows as "before" still being there.
  plat::SetClipboardText("before");
  SetFocus(pw);
  Chord(VK_CONTROL, 'A');
  Chord(VK_CONTROL, 'C');
  EXPECT_EQ(ClipboardNow(), "before");
  Chord(VK_CONTROL, 'X');
  // A refused cut must also leave the text in place, not just keep it off the clipboard.
  EXPECT_EQ(Text(pw), "secret");
  EXPECT_EQ(ClipboardNow(), "before");
  // Sent directly, these messages bypass the keyboard, so the refusal cannot sit in the key
  // handling alone.
  SendMessage(pw, WM_COPY, 0, 0);
  SendMessage(pw, WM_CUT, 0, 0);
  EXPECT_EQ(ClipboardNow(), "before");
  EXPECT_EQ(Text(pw), "secret");
  // Pasting into it works.
  Chord(VK_CONTROL, 'V');
  // The text is still selected from the earlier Ctrl+A, so the paste replaces "secret" instead of
  // adding to it.
  EXPECT_EQ(Text(pw), "before");
  // Without the password character it shows and copies plainly again.
  SendMessage(pw, EM_SETPASSWORDCHAR, 0, 0);
  // The edit holds "before" by now; the two renderings can only match with equal texts.
  SetWindowText(pw, "secret");
  EXPECT_EQ(Render(pw), Render(plain));
}

TEST(Clipboard, TextFromOutsideIsCheckedBeforeAnEditTakesIt) {
  Host host;
  HWND e = host.Edit(0, 10, 10, "keep");
  SetFocus(e);
  // Puts the caret after the fourth letter, so whatever a paste accepts is appended to "keep".
  SendMessage(e, EM_SETSEL, 4, 4);
  // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte (those run from 0x80 to
  // 0xBF).
  PutRaw("bad \xC3\x28 bytes");  // not UTF-8
  ASSERT_TRUE(OpenClipboard(nullptr));
  // Cleared first, so the code read below can only come from this GetClipboardData call.
  plat::SetLastError(0);
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  EXPECT_EQ(plat::GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  CloseClipboard();
  Chord(VK_CONTROL, 'V');
  EXPECT_EQ(Text(e), "keep");
  // Too long.
  PutRaw(std::string(kMaxClipboardTextBytes + 1, 'x'));
  // The text is one byte over the limit, the smallest size that has to be refused.
  Chord(VK_CONTROL, 'V');
  EXPECT_EQ(Text(e), "keep");
  // Valid text is taken up to its first zero byte.
  PutRaw(std::string("s\0hidden", 8));
  // The length 8 is given because a plain literal would end at the zero: one letter, the zero and
  // six letters. Only "s" arrives, after "keep".
  Chord(VK_CONTROL, 'V');
  EXPECT_EQ(Text(e), "keeps");
  // A single-line edit takes the first line of what is pasted.
  PutRaw("one\r\ntwo");
  Chord(VK_CONTROL, 'V');
  EXPECT_EQ(Text(e), "keepsone");
}

TEST(System, TheDesktopDcReadsAndDrawsOnTheWindowsBelow) {
  WNDCLASSEX wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProc;
  wc.hbrBackground = CreateSolidBrush(RGB(200, 0, 0));
  wc.lpszClassName = "QmzRedWindow";
  RegisterClassEx(&wc);
  // With its corner at (300, 300), screen point (350, 350) is (50, 50) in the window.
  HWND w = CreateWindowEx(0, "QmzRedWindow", "", WS_POPUP | WS_VISIBLE, 300, 300, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  // The background has to be painted before the screen is read. PM_NOREMOVE only looks for a
  // waiting paint message and leaves it for the pump to dispatch.
  PumpUntil([] {
    MSG m;
    return !PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE);
  });
  HDC screen = GetDC(nullptr);
  ASSERT_TRUE(screen);
  EXPECT_EQ(GetPixel(screen, 350, 350), RGB(200, 0, 0));
  // A drag line as the splitters draw it: inverted, and inverted back.
  PatBlt(screen, 340, 300, 4, 100, DSTINVERT);
  ReleaseDC(nullptr, screen);
  // Reads the window's own surface, in window coordinates. The line covers screen x 340 to 343,
  // which is 40 to 43 here, so 41 lies on it and 50 beside it.
  auto at = [&](int x, int y) { return plat::gdi::BitmapPixel(GetWindowSurface(w), x, y); };
  // Inverting takes each channel from 255: 200 becomes 55 and the two zeros become 255.
  EXPECT_EQ(at(41, 50), RGB(55, 255, 255));
  EXPECT_EQ(at(50, 50), RGB(200, 0, 0));
  screen = GetDC(nullptr);
  // Inverting the same strip again restores it, with no saved copy of the pixels.
  PatBlt(screen, 340, 300, 4, 100, DSTINVERT);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(at(41, 50), RGB(200, 0, 0));
  DestroyWindow(w);
}

TEST(System, ClipCursorKeepsThePointerInside) {
  RECT box{100, 100, 200, 150};
  ASSERT_TRUE(ClipCursor(&box));
  RECT got{};
  GetClipCursor(&got);
  EXPECT_EQ(got.right, 200);
  plat::input::MouseMove(POINT{500, 500});
  POINT p;
  GetCursorPos(&p);
  // The right and bottom edges of a RECT are exclusive, so the last point inside is (199, 149).
  EXPECT_EQ(p.x, 199);
  EXPECT_EQ(p.y, 149);
  // A relative move, with the negative distance carried through the unsigned parameter: 199 - 300
  // is -101, held at the left edge, 100.
  plat::mouse_event(MOUSEEVENTF_MOVE, static_cast<DWORD>(-300), 0, 0, 0);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 100);
  // A null rectangle lifts the clip, so the same move now gets to 500. It also leaves the pointer
  // free for later tests.
  ClipCursor(nullptr);
  plat::input::MouseMove(POINT{500, 500});
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 500);
}

TEST(System, TheInputMethodWindowFollowsTheCaret) {
  Host host;
  HWND e = host.Edit(0, 10, 10);
  SetFocus(e);
  HWND ime = nullptr;
  RECT at{}, before{};
  ASSERT_TRUE(GetImeWindowRect(&ime, &before));
  EXPECT_EQ(ime, e);
  plat::input::Text("abc");
  PumpPending();
  ASSERT_TRUE(GetImeWindowRect(&ime, &at));
  EXPECT_GT(at.left, before.left) << "it moved with the caret";
  POINT caret;
  GetCaretPos(&caret);
  // The caret position is in client coordinates and the input method's rectangle in screen
  // coordinates, so one is converted before comparing.
  ClientToScreen(e, &caret);
  EXPECT_EQ(at.left, caret.x);
  EXPECT_EQ(at.top, caret.y);
  SetFocus(host.wnd);
  EXPECT_FALSE(GetImeWindowRect(&ime, &at)) << "no caret, no place";
}

TEST(System, ColoursMetricsAndTheResourceCursor) {
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_NE(GetSysColorBrush(COLOR_3DFACE), nullptr);
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYHSCROLL));
  RECT work{};
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  // The work area reaches the screen's right and bottom edges: nothing is reserved there.
  EXPECT_EQ(work.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(work.bottom, GetSystemMetrics(SM_CYSCREEN));

  auto eng = plat::LoadResourceLibrary("QMZ_DllEng.dll");
  ASSERT_TRUE(eng.ok()) << eng.error().message;
  HCURSOR drag = LoadCursor(*eng, MAKEINTRESOURCE(8000));
  ASSERT_TRUE(drag);
  EXPECT_NE(drag, LoadCursor(nullptr, IDC_ARROW));
  // An id the library does not have gives null, not a default cursor.
  EXPECT_EQ(LoadCursor(*eng, MAKEINTRESOURCE(8001)), nullptr);
  HCURSOR old = SetCursor(drag);
  EXPECT_EQ(GetCursor(), drag);
  // The earlier cursor is put back before the library that holds the other one is released.
  SetCursor(old);
  plat::FreeResourceLibrary(*eng);
}

TEST(System, DrawStateDrawsBitmapsTextAndShapes) {
  HBITMAP target = CreateBitmap(40, 20, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  PatBlt(dc, 0, 0, 40, 20, WHITENESS);
  HBITMAP check = LoadOEMBitmap(OBM_CHECK);
  ASSERT_TRUE(check);
  BITMAP b{};
  GetObject(check, sizeof b, &b);
  EXPECT_EQ(b.bmBitsPixel, 1);
  // A 1-bit bitmap takes the DC's colours: 1 bits the background, 0 bits the text.
  const COLORREF k = RGB(200, 220, 250), ink = RGB(10, 20, 30);
  SetBkColor(dc, k);
  SetTextColor(dc, ink);
  ASSERT_TRUE(DrawState(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(check), 0, 2, 2, 15, 16, DST_BITMAP | DSS_NORMAL));
  auto at = [&](int x, int y) { return plat::gdi::BitmapPixel(target, x, y); };
  // The picture's top left pixel is a 1 bit, so it comes out in the background colour.
  EXPECT_EQ(at(2, 2), k);
  int inked = 0;
  // Counts text-coloured pixels instead of naming positions, so the test does not depend on the
  // exact shape of the mark.
  for (int y = 2; y < 15; ++y)
    for (int x = 2; x < 15; ++x) inked += at(x, y) == ink;
  EXPECT_GT(inked, 10) << "the check mark";
  EXPECT_EQ(at(20, 10), RGB(255, 255, 255)) << "nothing past the image";
  // DSS_MONO paints the shape with the brush only.
  PatBlt(dc, 0, 0, 40, 20, WHITENESS);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // With width and height 0, DrawState takes the bitmap's own size.
  DrawState(dc, red, nullptr, reinterpret_cast<LPARAM>(check), 0, 0, 0, 0, 0, DST_BITMAP | DSS_MONO);
  int reds = 0, others = 0;
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 13; ++x) {
      COLORREF c = at(x, y);
      reds += c == RGB(255, 0, 0);
      // Anything neither red nor white would mean that the DC's text or background colour was
      // painted too.
      others += c != RGB(255, 0, 0) && c != RGB(255, 255, 255);
    }
  EXPECT_GT(reds, 10);
  EXPECT_EQ(others, 0);
  // A callback draws at the given place.
  PatBlt(dc, 0, 0, 40, 20, WHITENESS);
  DrawState(dc, nullptr,
            [](HDC d, LPARAM, WPARAM, int cx, int cy) -> BOOL {
              // The callback draws from (0, 0), and DrawState moves that to (30, 5). The 4 by 4
              // square covers x 30 to 33, so 31 is black while 29 and 35 stay white.
              RECT r{0, 0, cx, cy};
              FillRect(d, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
              return TRUE;
            },
            0, 0, 30, 5, 4, 4, DST_COMPLEX);
  EXPECT_EQ(at(31, 6), RGB(0, 0, 0));
  EXPECT_EQ(at(29, 6), RGB(255, 255, 255));
  EXPECT_EQ(at(35, 6), RGB(255, 255, 255));
  DeleteObject(red);
  DeleteObject(check);
  // The target leaves the DC before either is deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(target);
}

}  // namespace
