// The message box: its size from the text (lines, blank lines, the wrap
// rule, the width limits), its buttons and answers, the default caption, the
// font by language, and boxes shown from a worker thread without an owner.
#include <gtest/gtest.h>
#include <cstdlib>
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "controls_fixture.h"
#include "plat/window_input.h"

namespace {

using namespace ctltest;
using QMZ::Controls::QMZ_MessageBox;

// The widths the layout works from: the text measured on a screen DC in the
// system font, less 50.
int LineWidth(const char* text) {
  HDC screen = GetDC(nullptr);
  SelectObject(screen, GetStockObject(SYSTEM_FONT));
  RECT r{0, 0, 0, 0};
  // DT_CALCRECT only fills in the rectangle and draws nothing; DT_NOPREFIX measures an ampersand
  // as an ordinary character.
  DrawText(screen, text, -1, &r, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
  ReleaseDC(nullptr, screen);
  return r.right - r.left - 50;
}

// Keeps one box open for the lifetime of the object. Type and text are set before Create, and the
// rectangle is read once the window is shown and settled. The destructor closes the box, so one
// declared in a loop body is gone before the next case starts.
struct Opened {
  QMZ_MessageBox box;
  CRect rect;
  Opened(const char* text, UINT type = 8001) {
    box.SetMessageType(type);
    box.SetText(text);
    EXPECT_TRUE(box.Create(4200, nullptr));
    box.ShowWindow(SW_SHOW);
    Settle();
    box.GetWindowRect(&rect);
  }
  ~Opened() { box.DestroyWindow(); }
};

TEST(MessageBox, SizeFollowsTheText) {
  ASSERT_TRUE(LoadEnglish());
  const char* medium = "The player needs a little more space for these songs.";
  const char* longest = "This single line is much longer than the widest text that the box allows, so it wraps.";
  const int medium_w = LineWidth(medium), long_w = LineWidth(longest);
  // These widths depend on the installed system font. The table below holds only if the medium
  // text lies between the limits 300 and 500 and the long one above them, so the test stops here
  // otherwise.
  ASSERT_GT(medium_w, 300);
  ASSERT_LT(medium_w, 500);
  ASSERT_GT(long_w, 500);
  // The width is the text width held between 300 and 500, plus 30, hence 330 to 530. The height is
  // 134 plus 23 for each line, so two lines give 180; blank lines do not count. A single line that
  // is too wide is counted in rounded-up steps of 500: a width of 620 would give (620 + 499) / 500
  // = 2 lines.
  struct Case {
    const char* name;
    const char* text;
    int lines;
    int width;
    int height;
    bool wrap;
  } cases[] = {
      {"one short line", "Done.", 1, 330, 157, false},
      {"two lines around a blank one", "First line\r\n\r\nSecond line\r\n", 2, 330, 180, false},
      {"empty text", "", 0, 330, 134, false},
      {"line feeds and carriage returns alone", "a\nb\rc\n\n", 3, 330, 203, false},
      {"a line between the limits", medium, 1, medium_w + 30, 157, false},
      {"one line too wide wraps", longest, (long_w + 499) / 500, 530, (long_w + 499) / 500 * 23 + 134, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Opened o(c.text);
    EXPECT_EQ(o.box.GetLineCount(), c.lines);
    EXPECT_EQ(o.box.GetWrap(), c.wrap);
    EXPECT_EQ(o.rect.Width(), c.width);
    EXPECT_EQ(o.rect.Height(), c.height);
  }
  // Two lines too wide do not wrap: each is drawn on its own line, cut.
  std::string two = std::string(longest) + "\r\n" + longest;
  Opened o(two.c_str());
  EXPECT_FALSE(o.box.GetWrap());
  EXPECT_EQ(o.box.GetLineCount(), 2);
  EXPECT_EQ(o.rect.Size(), CSize(530, 180));
}

TEST(MessageBox, ButtonsOfEachStyle) {
  ASSERT_TRUE(LoadEnglish());
  // Types 0, 1 and 4 must show the same buttons as 8001, 8002 and 8004. For 8003 and 0x30 no
  // button is expected at all.
  struct Case {
    UINT type;
    std::vector<std::pair<int, const char*>> shown;  // control id and caption, left to right
  } cases[] = {
      {0, {{1, "OK"}}},
      {8001, {{1, "OK"}}},
      {1, {{1, "OK"}, {2, "Cancel"}}},
      {8002, {{1, "OK"}, {2, "Cancel"}}},
      {4, {{6, "Yes"}, {7, "No"}}},
      {8004, {{6, "Yes"}, {7, "No"}}},
      {8005, {{1, "Close"}}},
      {8003, {}},
      {0x30, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Opened o("Text", c.type);
    const int W = o.rect.Width(), H = o.rect.Height();
    std::vector<std::pair<int, std::string>> visible;
    std::vector<CRect> rects;
    // The children come in window order, and the ids and captions are compared in that order. Only
    // the rectangles are sorted by position, further down, so a change in the order of the child
    // windows fails this test even if the box looks the same.
    for (HWND h = GetWindow(o.box, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
      // 4201 is the close button of the frame, which is not one of the answer buttons.
      if (!IsWindowVisible(h) || GetDlgCtrlID(h) == 4201) continue;
      auto* b = dynamic_cast<QMZ::Controls::QMZ_Skin_Button*>(CWnd::FromHandlePermanent(h));
      ASSERT_TRUE(b);
      char title[32];
      b->GetTitle(title, sizeof title);
      visible.emplace_back(GetDlgCtrlID(h), title);
      CRect r;
      GetWindowRect(h, &r);
      o.box.ScreenToClient(&r);
      rects.push_back(r);
    }
    std::sort(rects.begin(), rects.end(), [](const CRect& a, const CRect& b) { return a.left < b.left; });
    ASSERT_EQ(visible.size(), c.shown.size());
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      EXPECT_EQ(visible[i].first, c.shown[i].first);
      EXPECT_EQ(visible[i].second, c.shown[i].second);
    }
    // A single button is centred; a pair is centred as one block with a gap of 5. In a box 330
    // wide, two buttons of 60 make a block of 125, so the first starts at 165 - 62 = 103 and the
    // second at 168.
    if (rects.size() == 1) {
      EXPECT_EQ(rects[0].left, W / 2 - rects[0].Width() / 2);
      EXPECT_EQ(rects[0].top, H - 45);
    } else if (rects.size() == 2) {
      EXPECT_EQ(rects[0].left, W / 2 - (rects[0].Width() + 5 + rects[1].Width()) / 2);
      EXPECT_EQ(rects[1].left, rects[0].right + 5);
      EXPECT_EQ(rects[1].top, H - 45);
    }
  }
}

// Clicks the centre of a child of the dialog (from the answering thread).
void ClickChild(HWND dlg, int id) {
  HWND b = GetDlgItem(dlg, id);
  ASSERT_TRUE(b);
  RECT r;
  GetWindowRect(b, &r);
  plat::input::Click(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

TEST(MessageBox, ShowAnswersThePressedButton) {
  ASSERT_TRUE(LoadEnglish());
  const DWORD me = plat::GetCurrentThreadId();
  // The answer is the id of the pressed button, except that the close button and Esc answer 2,
  // even in styles that have no Cancel button.
  struct Case {
    const char* name;
    UINT type;
    std::function<void(HWND)> act;
    UINT answer;
  } cases[] = {
      {"OK", 8001, [](HWND d) { ClickChild(d, 1); }, 1},
      {"Cancel", 8002, [](HWND d) { ClickChild(d, 2); }, 2},
      {"Yes", 8004, [](HWND d) { ClickChild(d, 6); }, 6},
      {"No", 8004, [](HWND d) { ClickChild(d, 7); }, 7},
      {"close button of a question", 8004, [](HWND d) { ClickChild(d, 4201); }, 2},
      {"single button", 8005, [](HWND d) { ClickChild(d, 1); }, 1},
      {"close button of a box without buttons", 8003, [](HWND d) { ClickChild(d, 4201); }, 2},
      {"Esc", 8001, [](HWND) { plat::input::Key(VK_ESCAPE, true), plat::input::Key(VK_ESCAPE, false); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The answerer has to exist before Show is called, because Show does not return until the box
    // has been answered.
    Answerer answer(me, c.act);
    EXPECT_EQ(QMZ_MessageBox::Show(static_cast<CWnd*>(nullptr), "Question?", "Caption", c.type, 0), c.answer);
  }
}

TEST(MessageBox, NullCaptionShowsTheProductName) {
  ASSERT_TRUE(LoadEnglish());
  std::string title;
  Answerer answer(plat::GetCurrentThreadId(), [&](HWND d) {
    // The title must be read before the click, since the click ends the box.
    if (auto* box = dynamic_cast<QMZ_MessageBox*>(CWnd::FromHandlePermanent(d))) title = box->GetTitle().str();
    ClickChild(d, 1);
  });
  EXPECT_EQ(QMZ_MessageBox::Show(static_cast<HWND>(nullptr), "Hello", nullptr, 8001, 0), 1u);
  EXPECT_EQ(title, "Brantel Media Studio");
}

TEST(MessageBox, ShownFromAWorkerThreadWithAndWithoutAnOwner) {
  ASSERT_TRUE(LoadEnglish());
  Host owner;
  for (HWND parent : {static_cast<HWND>(nullptr), owner.m_hWnd}) {
    SCOPED_TRACE(parent ? "owner on another thread" : "no owner");
    // Written by the worker and read here only after Join, so the two threads do not touch it at
    // the same time.
    UINT result = 0;
    plat::Thread worker;
    ASSERT_TRUE(worker.Create(
        [&] {
          result = QMZ_MessageBox::Show(parent, "Downloaded 3 of 4 songs.", "Store", 8004, 0);
          return DWORD{0};
        },
        false));
    // The test thread serves its own windows while the box runs.
    ASSERT_TRUE(PumpUntil([&] { return worker.id() != 0; }));
    HWND box = nullptr;
    // The wait for the dialog is cut into short steps so that this thread goes on serving messages
    // in between. The owner belongs to this thread, and the worker's calls on it may need an
    // answer from here.
    ASSERT_TRUE(PumpUntil([&] { return (box = WaitForDialog(worker.id(), 10)) != nullptr; }));
    HWND yes = GetDlgItem(box, 6);
    ASSERT_TRUE(yes);
    RECT r;
    GetWindowRect(yes, &r);
    Pump();
    plat::input::Click(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    ASSERT_TRUE(PumpUntil([&] { return worker.finished(); }));
    worker.Join();
    EXPECT_EQ(result, 6u);
    EXPECT_TRUE(owner.IsWindowEnabled()) << "the owner is enabled again";
  }
}

TEST(MessageBox, FontHeightByLanguage) {
  // The language code alone does not decide: Chinese for Taiwan and Hong Kong gets 12, but zh_CN
  // gets 14. The encoding suffix is optional, as zh_HK shows.
  struct Case {
    const char* lang;
    int height;
  } cases[] = {{"ko_KR.UTF-8", 12}, {"zh_TW.UTF-8", 12}, {"zh_HK", 12}, {"zh_CN.UTF-8", 14},
               {"en_US.UTF-8", 14}, {"ja_JP.UTF-8", 14}, {"C", 14}};
  const char* saved = std::getenv("LC_ALL");
  // The value is copied because the pointer from getenv may no longer be valid once setenv has
  // changed the variable.
  std::string keep = saved ? saved : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    setenv("LC_ALL", c.lang, 1);
    QMZ_MessageBox box;
    EXPECT_EQ(box.GetMessageFont().lfHeight, c.height);
    EXPECT_EQ(box.GetMessageFont().lfWeight, 0);
  }
  // A variable that was not set before is removed again rather than left as an empty string.
  if (saved)
    setenv("LC_ALL", keep.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

TEST(MessageBox, FrameDragsContentsDoesNot) {
  ASSERT_TRUE(LoadEnglish());
  Opened o("Drag me by the frame.");
  const CRect c = o.box.GetContentsRect();
  // WM_NCHITTEST takes screen coordinates, so the contents rectangle is added to the window's
  // corner.
  CPoint inside(o.rect.left + c.left + 20, o.rect.top + c.top + 10);
  EXPECT_EQ(o.box.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(inside.x, inside.y)), HTNOWHERE);
  CPoint title(o.rect.left + 100, o.rect.top + 10);
  // HTCAPTION makes the system treat a press there as one on a title bar, which is what moves the
  // box.
  EXPECT_EQ(o.box.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(title.x, title.y)), HTCAPTION);
}

}  // namespace
