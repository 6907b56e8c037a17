// HTML views and DHTML dialogs with skinned scroll bars: the bars take the
// body's metrics, the user's scrolling reaches the body, the page's own
// scrolling moves the bars, the body's "scroll" attribute, the sink's
// connection around navigation, and a page closing its dialog.
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include "QMZ_Controls/CoolScrollbar.h"
#include "QMZ_Controls/QMZ_HtmlScrollBar.h"
#include "skinlist_fixture.h"

namespace {

using namespace QMZ::Controls;

// The directory is made on the first call and kept in a static. The process id in its name keeps
// test runs going on at the same time out of each other's pages.
std::string TempDir() {
  static const std::string dir = [] {
    std::string d = std::filesystem::temp_directory_path() / ("qmzhtmlsb" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// A page written to a file; its address.
std::string Page(const std::string& name, const std::string& body_attrs, const std::string& content) {
  // The body has no margin, so its scroll size comes from the content alone. The attributes go
  // into the body tag as they are, and an empty string adds none.
  std::string path = TempDir() + "/" + name;
  std::ofstream(path) << "<html><head><title>" << name << "</title></head><body style=\"margin:0\" " << body_attrs
                      << ">" << content << "</body></html>";
  return "file://" + path;
}

// The strip of 4 pixels and 50 rows of 20 make a height of 1004, and the strip is 900 wide. Both
// exceed the 300 x 200 windows used here, so both bars have something to scroll.
std::string TallAndWide() {
  std::string rows = "<div style='width:900px;height:4px;background:#88AAFF'></div>";
  for (int i = 0; i < 50; ++i) rows += "<p style='margin:0;height:20px'>row " + std::to_string(i) + "</p>";
  return rows;
}

// Reads a skinned bar, not the system's own. The size field has to be filled in before the call;
// the other fields start at zero and stay so if nothing is written.
SCROLLINFO KitBar(HWND w, int bar) {
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  CoolSB_GetScrollInfo(w, bar, &si);
  return si;
}

class View : public QMZ_HtmlViewScrollBar {
 public:
  int completes = 0;
  void OnDocumentComplete(LPCSTR url) override {
    // The base class runs before the count goes up, so its work on the finished page is done by
    // the time Load sees the completion.
    QMZ_HtmlViewScrollBar::OnDocumentComplete(url);
    ++completes;
  }
  // The count is taken before navigating, so a page that completes during Navigate2 is noticed
  // too. The result is whether the wait saw a new completion.
  bool Load(const std::string& url) {
    int before = completes;
    Navigate2(url.c_str());
    return sltest::PumpUntil([&] { return completes > before; });
  }
};

TEST(HtmlViewScrollBar, BarsFollowTheBodyBothWays) {
  ASSERT_TRUE(sltest::LoadEnglish());
  sltest::Host host;
  View view;
  ASSERT_TRUE(view.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &host, 5));
  EXPECT_EQ(view.m_dwHostFlags, 0x28008Du);
  EXPECT_TRUE(CoolSB_IsCoolScrollEnabled(view.m_hWnd));
  EXPECT_EQ(view.SetupScrollBars(), E_FAIL) << "no page yet";
  EXPECT_FALSE(view.IsScrollSinkConnected());

  ASSERT_TRUE(view.Load(Page("tall.html", "", TallAndWide())));
  // Load returns as soon as the page completes; this lets messages still in the queue be handled
  // before the bars are read.
  sltest::Pump();
  IHTMLDocument2* doc = view.GetHtmlDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(view.IsScrollSinkConnected());
  SCROLLINFO v = KitBar(view.m_hWnd, SB_VERT), h = KitBar(view.m_hWnd, SB_HORZ);
  // A scroll range includes its last value, hence the 1 taken off: a body 1004 high gives 0 to
  // 1003. With a page of 180 the furthest position is 1003 - 180 + 1 = 824, just what is left of
  // 1004 below the first screen.
  EXPECT_EQ(v.nMax, doc->ScrollHeight() - 1);
  EXPECT_EQ(static_cast<long>(v.nPage), doc->ClientHeight());
  EXPECT_EQ(h.nMax, doc->ScrollWidth() - 1);
  EXPECT_EQ(static_cast<long>(h.nPage), doc->ClientWidth());
  EXPECT_GE(doc->ScrollHeight(), 1004);
  EXPECT_GE(doc->ScrollWidth(), 900);
  // The browser fills the view's client area, inside the bars.
  CRect client, browser;
  view.GetClientRect(&client);
  ::GetClientRect(view.GetBrowserWindow(), &browser);
  EXPECT_EQ(browser.Size(), client.Size());
  EXPECT_LT(client.Width(), 300) << "the vertical bar takes its room";

  // The user's scrolling on the bars is written to the body.
  struct Case {
    const char* what;
    UINT msg;
    UINT code;
    UINT pos;
  } cases[] = {
      {"line down", WM_VSCROLL, SB_LINEDOWN, 0},
      {"page down", WM_VSCROLL, SB_PAGEDOWN, 0},
      {"thumb", WM_VSCROLL, SB_THUMBTRACK, 333},
      {"bottom", WM_VSCROLL, SB_BOTTOM, 0},
      {"top", WM_VSCROLL, SB_TOP, 0},
      {"right", WM_HSCROLL, SB_PAGEDOWN, 0},
  };
  // The cases share one view and each starts where the last one stopped, so their order matters.
  // Only the thumb case uses its position; the other codes carry none.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view.SendMessage(c.msg, MAKEWPARAM(c.code, c.pos), 0);
    sltest::Pump();
    if (c.msg == WM_VSCROLL) {
      // Three places hold the position: the body, the helper and the drawn bar. After each
      // vertical step all of them must agree.
      EXPECT_EQ(doc->ScrollTop(), view.GetScrollBarHelper().GetVScrollPos());
      EXPECT_EQ(KitBar(view.m_hWnd, SB_VERT).nPos, doc->ScrollTop());
    } else {
      EXPECT_GT(doc->ScrollLeft(), 0);
      EXPECT_EQ(doc->ScrollLeft(), view.GetScrollBarHelper().GetHScrollPos());
    }
  }
  // "top" was the last vertical case and scrolling right must not move the page down. The key test
  // below also needs this zero to show any movement.
  EXPECT_EQ(doc->ScrollTop(), 0);

  // The page's own scrolling (keys in the page, a script's write) moves the bars.
  ::SendMessage(view.GetBrowserWindow(), WM_KEYDOWN, VK_NEXT, 0);
  sltest::Pump();
  EXPECT_GT(doc->ScrollTop(), 0);
  EXPECT_EQ(KitBar(view.m_hWnd, SB_VERT).nPos, doc->ScrollTop());
  // 250 lies well inside the range, since 1004 less a client height of at most 200 leaves 804 or
  // more, so the value isn't cut short.
  ASSERT_EQ(doc->SetScrollTop(250), S_OK);
  sltest::Pump();
  EXPECT_EQ(KitBar(view.m_hWnd, SB_VERT).nPos, 250);
  // And resizing: the page shrinks, the range follows.
  view.MoveWindow(0, 0, 300, 120, TRUE);
  sltest::Pump();
  EXPECT_EQ(static_cast<long>(KitBar(view.m_hWnd, SB_VERT).nPage), doc->ClientHeight());

  // "about:blank" neither re-reads the metrics nor connects the sink.
  ASSERT_TRUE(view.Load("about:blank"));
  sltest::Pump();
  EXPECT_FALSE(view.IsScrollSinkConnected());
  // v was read on the tall page before the resize; its rows have fixed heights, so the smaller
  // window did not change that range.
  EXPECT_EQ(KitBar(view.m_hWnd, SB_VERT).nMax, v.nMax) << "the old range stays";
  ASSERT_TRUE(view.Load(Page("short.html", "", "<p>short</p>")));
  sltest::Pump();
  EXPECT_TRUE(view.IsScrollSinkConnected());
  EXPECT_FALSE(CoolSB_IsScrollBarVisible(view.m_hWnd, SB_VERT)) << "nothing to scroll";

  // The window's end disconnects the sink; the view lives on (its owner frees it).
  view.DestroyWindow();
  // The view is a local object, so it can still be asked after its window has gone.
  EXPECT_FALSE(view.IsScrollSinkConnected());
}

// Logs each event together with the state of the scroll sink at that moment, so one comparison
// covers both the order of events and the connection.
class Dialog : public QMZ_DHtmlDialogScrollBar {
 public:
  Dialog() : QMZ_DHtmlDialogScrollBar(4210u, 0u, nullptr) {}
  std::vector<std::string> log;
  std::function<void(Dialog&)> on_complete;
  void OnBeforeNavigate(IDispatch* d, LPCSTR url) override {
    // Logged after the base class has run, so the entry tells the state in which the navigation
    // really starts.
    QMZ_DHtmlDialogScrollBar::OnBeforeNavigate(d, url);
    log.push_back(std::string("before ") + (IsScrollSinkConnected() ? "connected" : "disconnected"));
  }
  void OnDocumentComplete(IDispatch* d, LPCSTR url) override {
    QMZ_DHtmlDialogScrollBar::OnDocumentComplete(d, url);
    log.push_back(std::string("complete ") + url + (IsScrollSinkConnected() ? " connected" : ""));
    // Not cleared after use: it runs for every document that completes.
    if (on_complete) on_complete(*this);
  }
  void OnWindowClosing(BOOL child, BOOL* cancel) override {
    // Logged before the base class acts on it, so the entry is there whatever closing the dialog
    // sets off.
    log.push_back("closing");
    QMZ_DHtmlDialogScrollBar::OnWindowClosing(child, cancel);
  }
  // Searching backwards from position 0 can match only at the start of an entry, so this counts
  // the entries that begin with "complete ". Clearing the log therefore starts the count again.
  int Completes() const {
    int n = 0;
    for (const auto& l : log) n += l.rfind("complete ", 0) == 0;
    return n;
  }
};

TEST(DHtmlDialogScrollBar, BodyScrollAttributeAndEveryDocumentConnects) {
  ASSERT_TRUE(sltest::LoadEnglish());
  std::string content = TallAndWide();
  struct Case {
    const char* attr;
    bool v_shown;
    bool v_enabled;
  } cases[] = {
      {"", true, true},
      {"scroll=\" No \"", false, false},
      {"scroll=\"NO\"", false, false},
      {"scroll=\"auto\"", true, true},
  };
  // The table shows how the attribute is read: case and the spaces around the word don't matter,
  // and "auto" acts like no attribute at all. Hiding the bars does not stop the sink from
  // connecting.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attr);
    Dialog dlg;
    // Set before Create, because that is the page the new dialog loads by itself.
    dlg.m_strCurrentUrl = Page("dlg.html", c.attr, content).c_str();
    ASSERT_TRUE(dlg.Create(4210u, nullptr));
    dlg.MoveWindow(0, 0, 300, 200, TRUE);
    ASSERT_TRUE(sltest::PumpUntil([&] { return dlg.Completes() == 1; }));
    sltest::Pump();
    EXPECT_EQ(dlg.m_dwHostFlags, 0x28008Du);
    EXPECT_TRUE(dlg.IsScrollSinkConnected());
    EXPECT_EQ(CoolSB_IsScrollBarVisible(dlg.m_hWnd, SB_VERT) != FALSE, c.v_shown);
    EXPECT_EQ(CoolSB_IsScrollBarVisible(dlg.m_hWnd, SB_HORZ) != FALSE, c.v_shown);
    dlg.DestroyWindow();
    EXPECT_FALSE(dlg.IsScrollSinkConnected());
  }
  // "yes" keeps the bars on a page with nothing to scroll.
  for (const char* attr : {"scroll=\"yes\"", ""}) {
    SCOPED_TRACE(attr);
    Dialog dlg;
    dlg.m_strCurrentUrl = Page("short.html", attr, "<p>short</p>").c_str();
    ASSERT_TRUE(dlg.Create(4210u, nullptr));
    ASSERT_TRUE(sltest::PumpUntil([&] { return dlg.Completes() == 1; }));
    sltest::Pump();
    // True for "yes" and false for the empty string, so one line covers both passes: without the
    // attribute a short page shows no vertical bar.
    EXPECT_EQ(CoolSB_IsScrollBarVisible(dlg.m_hWnd, SB_VERT) != FALSE, *attr != 0);
    // The dialog connects for "about:blank" too, and disconnects before navigating.
    dlg.log.clear();
    dlg.Navigate("about:blank");
    ASSERT_TRUE(sltest::PumpUntil([&] { return dlg.Completes() == 1; }));
    EXPECT_EQ(dlg.log, (std::vector<std::string>{"before disconnected", "complete about:blank connected"}));
    dlg.DestroyWindow();
  }
}

// Here a page's own close gives IDCANCEL, while the HTML popups answer the same act with IDOK.
TEST(DHtmlDialogScrollBar, APageClosingItselfCancelsTheDialog) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Dialog dlg;
  dlg.m_strCurrentUrl = Page("close.html", "", "<a id='bye' href='javascript:self.close()'>close</a>").c_str();
  dlg.on_complete = [](Dialog& d) { d.GetElement("bye").Click(); };
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ASSERT_FALSE(dlg.log.empty());
  // Nothing may be logged after the closing, so no further document completes while the dialog
  // ends.
  EXPECT_EQ(dlg.log.back(), "closing");
}

}  // namespace
