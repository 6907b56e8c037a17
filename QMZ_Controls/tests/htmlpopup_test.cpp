// The HTML popups: the frame and its sizes, how each popup ends (the page
// closing itself, the close button, Escape), the page's title, and the
// values typed into a page's fields.
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include "QMZ_Controls/QMZ_Skin_HtmlPopup.h"
#include "skinlist_fixture.h"

namespace {

using namespace QMZ::Controls;

std::string TempDir() {
  static const std::string dir = [] {
    std::string d = std::filesystem::temp_directory_path() / ("qmzhtmlpopup" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// The stream is a temporary, so the file is written and closed when that statement ends, before
// the address is handed out. A name used twice overwrites the earlier page.
std::string Page(const std::string& name, const std::string& html) {
  std::string path = TempDir() + "/" + name;
  std::ofstream(path) << html;
  return "file://" + path;
}

// Each element serves one lookup in ExpectValues: "user" is found by id, "count" by name, "dup"
// twice over, while "para" and "notes" must be refused. "count" begins with a number and "word"
// does not, for the numeric reading. The link "bye" is how a test makes the page close itself.
const char* kForm = R"HTML(<html><head><title>Sign in</title></head><body>
<p id="para">Not a field</p>
<input type="text" id="user" value="kim">
<input type="text" name="count" value="42 songs">
<input type="text" id="word" value="many">
<input type="hidden" id="dup" value="first"><input type="hidden" id="dup" value="second">
<textarea id="notes">notes</textarea>
<a id="bye" href="javascript:window.close()">close</a>
</body></html>)HTML";

// Presses the close button as a user does.
void PressClose(CWnd* popup, QMZ_Skin_Button* close) {
  // A failed ASSERT returns from this helper only, so nothing is posted and the calling test goes
  // on.
  ASSERT_NE(close, nullptr);
  ASSERT_NE(close->m_hWnd, nullptr);
  // Posted, not sent, so the act that calls this returns before the popup begins to close. The
  // parts are those a real button gives its parent: id 4201 and BN_CLICKED in wParam, the button's
  // handle in lParam.
  popup->PostMessage(WM_COMMAND, MAKEWPARAM(4201, BN_CLICKED), reinterpret_cast<LPARAM>(close->m_hWnd));
}

// Taken from the WM_APP range, which is left to applications, so it meets no system message.
constexpr UINT kAct = WM_APP + 1;

// Drives a modal popup from the inside. DoModal blocks the test, so the test stores a page name
// and an act first; when that page completes, the act runs inside the modal loop and does the
// checks. The act must also lead to the popup's end, or DoModal does not return.
class Popup : public QMZ_Skin_HtmlPopup {
 public:
  std::string wait_for;  // the page whose completion runs act
  std::function<void(Popup&)> act;
  std::function<void(Popup&)> later;  // run when kAct arrives
  std::vector<std::string> completed;
  void OnDocumentComplete(IDispatch* d, LPCSTR url) override {
    // The base class goes first, so the act finds the popup as it stands after its own handling of
    // the completion.
    QMZ_Skin_HtmlPopup::OnDocumentComplete(d, url);
    completed.push_back(url);
    if (act && std::string(url).find(wait_for) != std::string::npos) {
      // Moved out and cleared before the call. The act may then store a new act for the next page,
      // as AboutBlankKeepsTheTitle does, and a second completion of the same page does not run the
      // old one again.
      auto a = std::move(act);
      act = nullptr;
      a(*this);
    }
  }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    // Unlike act, later is kept after it runs, so each kAct runs it again. With no later set, the
    // message goes on to the base class.
    if (msg == kAct && later) {
      later(*this);
      return 0;
    }
    return QMZ_Skin_HtmlPopup::WindowProc(msg, wp, lp);
  }
};

TEST(HtmlPopup, SizesFromContentsComeOutEightPixelsShort) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Popup p;
  EXPECT_EQ(p.GetPopupRect(), CRect(0, 0, 400, 300));
  // The store's login popup: contents 306 x 242 make a window of 336 x 305.
  EXPECT_EQ(p.SetPopupRectFromContentsRect(CRect(300, 300, 606, 542), true), S_OK);
  EXPECT_EQ(p.GetPopupRect(), CRect(0, 0, 336, 305));
  // The same 336 x 305 size, moved to 100, 80. DoModal must open the window at just this place,
  // which the act reads back below.
  EXPECT_EQ(p.SetPopupRect(CRect(100, 80, 436, 385), false), S_OK);
  EXPECT_EQ(p.SetNavigateURL(nullptr), E_FAIL);
  EXPECT_EQ(p.PageNavigate("about:blank"), E_FAIL) << "no window yet";
  ASSERT_EQ(p.SetNavigateURL(Page("form.html", kForm).c_str()), S_OK);
  p.wait_for = "form.html";
  // Filled inside the act and checked after DoModal, because the window can only be measured while
  // it exists.
  CRect window, contents, browser;
  p.act = [&](Popup& me) {
    me.GetWindowRect(&window);
    contents = me.GetContentsRect();
    ::GetWindowRect(me.m_wndBrowser.m_hWnd, &browser);
    // GetWindowRect answers in screen coordinates, while the contents rectangle is in the popup's
    // own, so the browser's is converted before the two are compared.
    me.ScreenToClient(&browser);
    me.PostMessage(WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_EQ(p.DoModal(), IDCANCEL);
  EXPECT_EQ(window, CRect(100, 80, 436, 385));
  EXPECT_EQ(contents, CRect(15, 53, 321, 287));
  // 287 - 53 = 234, where 242 was asked for; the width, 321 - 15 = 306, comes out whole.
  EXPECT_EQ(contents.Height(), 242 - 8);
  EXPECT_EQ(browser, contents) << "the browser fills the contents area";
  EXPECT_EQ(std::string(p.GetPopupTitle()), "Sign in");
}

TEST(HtmlPopup, EndsWithOkByThePageAndCancelByTheCloseButtonNeverByEscape) {
  ASSERT_TRUE(sltest::LoadEnglish());
  std::string url = Page("form.html", kForm);
  // Each case pairs one way to end with the DoModal result it must give. In the Escape case a
  // popup that closed on the key would return IDCANCEL, so IDOK shows that it outlived the key.
  struct Case {
    const char* what;
    std::function<void(Popup&)> act;
    INT_PTR result;
  } cases[] = {
      {"the page closes itself", [](Popup& me) { me.GetElement("bye").Click(); }, IDOK},
      {"the close button", [](Popup& me) { PressClose(&me, me.GetCloseButton()); }, IDCANCEL},
      {"Escape in the page does nothing; the page closes after it",
       [](Popup& me) {
         ::PostMessage(me.m_wndBrowser.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
         ::PostMessage(me.m_wndBrowser.m_hWnd, WM_KEYUP, VK_ESCAPE, 0);
         // Stored before kAct is posted. Posted messages of one thread are taken in order, so both
         // Escape messages are handled before the link is clicked.
         me.later = [](Popup& m) { m.GetElement("bye").Click(); };
         me.PostMessage(kAct, 0, 0);
       },
       IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new popup for each case, since the act is used up by one run.
    Popup p;
    p.SetNavigateURL(url.c_str());
    p.wait_for = "form.html";
    p.act = c.act;
    EXPECT_EQ(p.DoModal(), c.result);
  }
}

TEST(HtmlPopup, AboutBlankKeepsTheTitle) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Popup p;
  p.SetNavigateURL(Page("form.html", kForm).c_str());
  p.wait_for = "form.html";
  p.act = [](Popup& me) {
    // Both are replaced before the navigation starts: "about:blank" does not contain "form.html",
    // so with the old wait_for the second act would not run and the popup would stay open.
    me.wait_for = "about:blank";
    me.act = [](Popup& m) { m.PostMessage(WM_COMMAND, IDCANCEL, 0); };
    me.PageNavigate("about:blank");
  };
  EXPECT_EQ(p.DoModal(), IDCANCEL);
  EXPECT_EQ(std::string(p.GetPopupTitle()), "Sign in");
  // An ASSERT, because back() on an empty vector is undefined.
  ASSERT_FALSE(p.completed.empty());
  EXPECT_EQ(p.completed.back(), "about:blank");
}

// Both popups read the fields alike.
template <typename P>
void ExpectValues(P& p) {
  struct Case {
    const char* id;
    long result;
    const char* text;
  } cases[] = {
      {"user", S_OK, "kim"},
      {"count", S_OK, "42 songs"},  // by name
      {"dup", S_OK, "first"},       // the first of two
      {"para", E_FAIL, "unchanged"},
      {"notes", E_FAIL, "unchanged"},  // a text area is not an input field
      {"nothing", E_FAIL, "unchanged"},
      {"", E_FAIL, "unchanged"},
      {nullptr, E_FAIL, "unchanged"},
  };
  for (const Case& c : cases) {
    // Set anew on each pass, so a failed lookup can be seen to leave the caller's string alone.
    CString v = "unchanged";
    EXPECT_EQ(p.GetValueFromElementID(c.id, v), c.result) << (c.id ? c.id : "null");
    EXPECT_EQ(std::string(v), c.text) << (c.id ? c.id : "null");
  }
  // 7 is neither of the numbers expected, so a change or the lack of one shows. "42 songs" gives
  // 42: the leading digits count and the rest is dropped.
  UINT n = 7;
  EXPECT_EQ(p.GetValueFromElementID("count", n), S_OK);
  EXPECT_EQ(n, 42u);
  // "many" still succeeds and writes 0 over the 42, so a caller can't tell it from a field holding
  // "0". Only a field that isn't found fails, and that leaves the number as it was.
  EXPECT_EQ(p.GetValueFromElementID("word", n), S_OK);
  EXPECT_EQ(n, 0u) << "text that does not start with a number";
  n = 7;
  EXPECT_EQ(p.GetValueFromElementID("para", n), E_FAIL);
  EXPECT_EQ(n, 7u);
  // What the user typed is what is read.
  IHTMLDocument2* doc = nullptr;
  ASSERT_EQ(p.GetDHtmlDocument(&doc), S_OK);
  // This changes the live document and not the file. It has to come after the table above, which
  // expects "kim" in the same field.
  ASSERT_EQ(doc->All("user").SetValue("lee"), S_OK);
  CString v;
  EXPECT_EQ(p.GetValueFromElementID("user", v), S_OK);
  EXPECT_EQ(std::string(v), "lee");
  CString title;
  EXPECT_EQ(p.GetTitle(title), S_OK);
  EXPECT_EQ(std::string(title), "Sign in");
}

TEST(HtmlPopup, ReadsTheValuesOfInputFields) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Popup p;
  // Before DoModal there is no document, so the reads must fail rather than wait or crash; the
  // same popup then goes on to load the page.
  CString v = "unchanged";
  EXPECT_EQ(p.GetValueFromElementID("user", v), E_FAIL) << "no document";
  CString title = "unchanged";
  EXPECT_EQ(p.GetTitle(title), E_FAIL);
  p.SetNavigateURL(Page("form.html", kForm).c_str());
  p.wait_for = "form.html";
  p.act = [](Popup& me) {
    ExpectValues(me);
    me.PostMessage(WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_EQ(p.DoModal(), IDCANCEL);
}

// The dialog's counterpart of Popup, with the same awaited page and act. It also logs the
// navigation events in order, so a test can compare the whole sequence. The first two events are
// only logged; completion goes to the base class as well.
class PopupDialog : public QMZ_Skin_HtmlPopupDialog {
 public:
  using QMZ_Skin_HtmlPopupDialog::QMZ_Skin_HtmlPopupDialog;
  std::vector<std::string> log;
  std::string wait_for;
  std::function<void(PopupDialog&)> act;
  bool shown_at_complete = false, focused_at_complete = false;
  void OnBeforeNavigate2(LPCSTR url, DWORD, LPCSTR, const std::string&, LPCSTR, BOOL*) override {
    log.push_back(std::string("before ") + url);
  }
  void OnNavigateComplete(IDispatch*, LPCSTR url) override { log.push_back(std::string("navigate ") + url); }
  void OnDocumentComplete(IDispatch* d, LPCSTR url) override {
    QMZ_Skin_HtmlPopupDialog::OnDocumentComplete(d, url);
    log.push_back(std::string("complete ") + url);
    if (act && std::string(url).find(wait_for) != std::string::npos) {
      // What the awaited page found, whatever other pages complete after it
      // before the dialog ends.
      // The view's own style: the dialog itself may not show yet when a
      // quick page completes during its start.
      shown_at_complete = (GetView().GetStyle() & WS_VISIBLE) != 0;
      HWND focus = ::GetFocus();
      // The focus may be on the view itself or on a window inside it, such as the browser; both
      // count as the page having it.
      focused_at_complete = focus == GetView().m_hWnd || ::IsChild(GetView().m_hWnd, focus);
      auto a = std::move(act);
      act = nullptr;
      a(*this);
    }
  }
};

TEST(HtmlPopupDialog, ShowsItsPageEndsByThePageOrTheCloseButton) {
  ASSERT_TRUE(sltest::LoadEnglish());
  std::string url = Page("form.html", kForm);
  {
    PopupDialog d;
    EXPECT_EQ(d.SetNavigateURL(url.c_str()), S_OK);
    EXPECT_EQ(d.SetSubTitle("Sub"), S_OK);
    d.wait_for = "form.html";
    CRect contents, view;
    d.act = [&](PopupDialog& me) {
      contents = me.GetContentsRect();
      me.GetView().GetWindowRect(&view);
      me.ScreenToClient(&view);
      ExpectValues(me);
      // Last in the act, since the click closes the page and so ends the dialog with IDOK.
      me.GetView().GetHtmlDocument()->All("bye").Click();
    };
    EXPECT_EQ(d.DoModal(), IDOK);
    // The whole log is compared, so a second load, a missing event or another order fails too.
    EXPECT_EQ(d.log, (std::vector<std::string>{"before " + url, "navigate " + url, "complete " + url}));
    EXPECT_TRUE(d.shown_at_complete);
    EXPECT_TRUE(d.focused_at_complete);
    EXPECT_EQ(view, contents);
    EXPECT_EQ(std::string(d.GetTitle()), "Sign in");
    EXPECT_EQ(std::string(d.GetSubTitle()), "Sub");
  }
  {
    PopupDialog d;
    d.SetNavigateURL(url.c_str());
    d.wait_for = "form.html";
    d.act = [](PopupDialog& me) { PressClose(&me, me.GetCloseButton()); };
    EXPECT_EQ(d.DoModal(), IDCANCEL);
  }
}

TEST(HtmlPopupDialog, HtmlResourceAndAboutBlank) {
  ASSERT_TRUE(sltest::LoadEnglish());
  {
    // The html resource id when no address is stored: page 147 of the library.
    PopupDialog d(4210u, 147u, nullptr);
    EXPECT_EQ(d.GetHtmlResID(), 147u);
    // Matched as a part of the address, so the test need not know where the library lies, only
    // that the address contains the resource number.
    d.wait_for = "/147";
    d.act = [](PopupDialog& me) { me.PostMessage(WM_COMMAND, IDCANCEL, 0); };
    EXPECT_EQ(d.DoModal(), IDCANCEL);
    ASSERT_FALSE(d.log.empty());
    EXPECT_EQ(std::string(d.GetTitle()), "About Quil Studio");
  }
  {
    // "about:blank" is not an "about://" page: the view shows, the empty title is taken.
    PopupDialog d;
    // A title to lose: the empty one at the end proves that the page's title was taken, not that
    // none was ever set.
    d.SetTitle("Before", false);
    d.SetNavigateURL("about:blank");
    d.wait_for = "about:blank";
    d.act = [](PopupDialog& me) { me.PostMessage(WM_COMMAND, IDCANCEL, 0); };
    EXPECT_EQ(d.DoModal(), IDCANCEL);
    EXPECT_TRUE(d.shown_at_complete);
    EXPECT_EQ(std::string(d.GetTitle()), "");
  }
}

}  // namespace
