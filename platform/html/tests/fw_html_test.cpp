// The framework's HTML classes: CHtmlView (events as virtual calls, the
// browser's own end as OnQuit, resource pages, the object's life) and
// CDHtmlDialog (template and page from a resource library, DHTML event maps
// with bubbling clicks and changes, the event sink map's WindowClosing).
#include "html_test_util.h"
#include "plat/file.h"
#include "plat/framework.h"
#include "plat/resource.h"

namespace {

using namespace htmltest;

// A resource library of our own: page 100 and a dialog template 900.
class Library {
 public:
  // Builds the library as a folder tree, loads it and makes it the current resource library, so
  // that a test can name page 100 and template 900 by number alone.
  Library() {
    path_ = TempDir() + "/FwLib";
    EXPECT_TRUE(plat::CreateFolders(path_ + "/html").ok());
    std::ofstream(path_ + "/strings.txt") << "1240 DejaVu Sans\n";
    std::ofstream(path_ + "/dialogs.txt") << "dialog 900 0 0 200 150 0x80000000 \"\" font 9 \"DejaVu Sans\"\nend\n";
    // The nesting matters to the click tests: "inner" sits in a p without an id, which sits in
    // "box", while "plain" lies outside both. The select carries an id and a different name, and
    // the tests look it up by each.
    std::ofstream(path_ + "/html/100.html") << R"HTML(<html><head><title>Page 100</title></head><body>
<div id="box"><p>Inside <span id="inner">the box</span></p></div>
<p id="plain">Not in any map</p>
<select id="selCategory" name="cat"><option value="pop">Pop</option><option value="rock">Rock</option></select>
<a id="bye" href="javascript:window.close()">close</a>
</body></html>)HTML";
    auto h = plat::LoadResourceLibrary(path_);
    EXPECT_TRUE(h.ok()) << h.error().message;
    // A failed load leaves null here, which the destructor checks before it frees anything.
    handle_ = h.ok() ? *h : nullptr;
    before_ = plat::GetResourceHandle();
    plat::SetResourceHandle(handle_);
  }
  ~Library() {
    // The earlier handle goes back first, so the current resource handle does not name a library
    // that is already freed.
    plat::SetResourceHandle(before_);
    if (handle_) plat::FreeResourceLibrary(handle_);
  }
  std::string Url(UINT id) const { return plat::html::ResourceUrl(handle_, id); }

 private:
  std::string path_;
  HINSTANCE handle_ = nullptr;
  HINSTANCE before_ = nullptr;
};

// The select's control: choosing an entry as the user does.
void ChooseEntry(plat::html::View* view, const plat::html::Element& select, int index) {
  // The box is in page coordinates; taking off the scroll offset gives the client point the window
  // call needs. A box from 100 to 180 across, scrolled by 30, gives x = 140 - 30 = 110.
  RECT b = select.Box();
  POINT c{(b.left + b.right) / 2 - static_cast<int>(view->document()->ScrollLeft()),
          (b.top + b.bottom) / 2 - static_cast<int>(view->document()->ScrollTop())};
  // With no child at the point this returns the view's own window, hence the check that the two
  // differ.
  HWND combo = ChildWindowFromPoint(view->hwnd(), c);
  ASSERT_NE(combo, view->hwnd());
  // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE a user's choice would cause is
  // sent by hand afterwards. The order matters: the new entry must be in place when the view
  // handles the change.
  SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessage(view->hwnd(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
              reinterpret_cast<LPARAM>(combo));
}

// ---- CHtmlView ----------------------------------------------------------------------------------

class RecordingView : public CHtmlView {
 public:
  // Both pointers belong to the test and are written to until the destructor has run, so they must
  // outlive the view.
  explicit RecordingView(std::vector<std::string>* log, bool* deleted) : log_(log), deleted_(deleted) {}
  ~RecordingView() override { *deleted_ = true; }
  void OnBeforeNavigate2(LPCSTR url, DWORD, LPCSTR, const std::string&, LPCSTR, BOOL* cancel) override {
    log_->push_back(std::string("before ") + url);
    *cancel = std::string(url).find("forbidden") != std::string::npos;
  }
  void OnNavigateComplete2(LPCSTR url) override { log_->push_back(std::string("navigate ") + url); }
  void OnDocumentComplete(LPCSTR url) override { log_->push_back(std::string("complete ") + url); }
  void OnTitleChange(LPCSTR text) override { log_->push_back(std::string("title ") + text); }
  void OnQuit() override { log_->push_back("quit"); }
  HRESULT OnGetHostInfo(DOCHOSTUIINFO* info) override {
    info->dwFlags = DOCHOSTUIFLAG_DIALOG | DOCHOSTUIFLAG_SCROLL_NO;
    return S_OK;
  }
  // An element without an id is logged by its tag. Returning true at "box" stops the climb, so
  // body never shows up in the log.
  bool OnElementClicked(const plat::html::Element& e) override {
    log_->push_back("click " + (e.id().empty() ? e.tag() : e.id()));
    return e.id() == "box";  // handled: goes no further up
  }
  void OnElementChanged(const plat::html::Element& e) override { log_->push_back("change " + e.id()); }

 private:
  std::vector<std::string>* log_;
  bool* deleted_;
};

struct Parent {
  HWND top = CreateWindowEx(0, "STATIC", "parent", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 320, 240, nullptr,
                            nullptr, nullptr, nullptr);
  ~Parent() {
    // The window may already be gone by now. Destroying it takes its child windows along.
    if (IsWindow(top)) DestroyWindow(top);
  }
};

int CountPrefix(const std::vector<std::string>& log, const std::string& prefix) {
  int n = 0;
  // rfind with position 0 can match only at the very start of the entry; the comparison then adds
  // 1 or 0.
  for (const auto& l : log) n += l.rfind(prefix, 0) == 0;
  return n;
}

TEST(FwHtmlView, EventsResourcePagesQuitAndTheObjectsLife) {
  Library lib;
  Parent parent;
  std::vector<std::string> log;
  bool deleted = false;
  // There is no matching delete: the view destroys itself when its window goes, which the end of
  // this test checks through the flag.
  auto* view = new RecordingView(&log, &deleted);
  ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, 320, 240}, CWnd::FromHandle(parent.top),
                           7));
  // The flags come from the OnGetHostInfo override and are already in place when Create returns.
  EXPECT_EQ(view->m_dwHostFlags, DOCHOSTUIFLAG_DIALOG | DOCHOSTUIFLAG_SCROLL_NO);
  ASSERT_NE(view->GetBrowserWindow(), nullptr);
  RECT rc{};
  GetClientRect(view->GetBrowserWindow(), &rc);
  EXPECT_EQ(rc.right, 320);
  EXPECT_EQ(rc.bottom, 240);

  // A page of the current resource library, events in their order.
  ASSERT_TRUE(view->LoadFromResource(100));
  ASSERT_TRUE(PumpUntil([&] { return CountPrefix(log, "complete ") == 1; }));
  // The title event follows the complete event, so waiting for "complete" alone could end before
  // the last entry is logged.
  Pump(30);
  std::string url = lib.Url(100);
  EXPECT_EQ(log, (std::vector<std::string>{"before " + url, "navigate " + url, "complete " + url, "title Page 100"}));
  EXPECT_EQ(std::string(view->GetLocationURL()), url);
  EXPECT_EQ(std::string(view->GetLocationName()), "Page 100");
  ASSERT_NE(view->GetHtmlDocument(), nullptr);
  EXPECT_EQ(view->GetHtmlDocument()->Title(), "Page 100");

  // A click bubbles to the ancestors until one is handled; a change arrives by id.
  log.clear();
  // The handlers run inside Click, so the log can be checked without pumping messages.
  ASSERT_EQ(view->GetHtmlDocument()->All("inner").Click(), S_OK);
  EXPECT_EQ(log, (std::vector<std::string>{"click inner", "click p", "click box"}));
  log.clear();
  // Index 1 is the second option, Rock, whose value attribute "rock" is what GetValue gives below,
  // not the visible text.
  ChooseEntry(view->GetBrowser(), view->GetHtmlDocument()->All("selCategory"), 1);
  EXPECT_EQ(log, std::vector<std::string>{"change selCategory"});
  std::string value;
  EXPECT_EQ(view->GetHtmlDocument()->All("cat").GetValue(&value), S_OK);
  EXPECT_EQ(value, "rock");

  // A navigation the view refuses loads nothing.
  log.clear();
  view->Navigate2("res://nowhere/forbidden");
  // Time for any stray navigate or complete event to arrive before the log is compared.
  Pump(50);
  EXPECT_EQ(log, std::vector<std::string>{"before res://nowhere/forbidden"});
  EXPECT_EQ(std::string(view->GetLocationURL()), url);

  // The page closing itself ends the browser; the view hears OnQuit once and stays.
  log.clear();
  // Taken beforehand, because the view no longer hands out its browser once the page has closed.
  HWND browser = view->GetBrowserWindow();
  ASSERT_EQ(view->GetHtmlDocument()->All("bye").Click(), S_OK);
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(browser); }, 3000));
  Pump(30);
  EXPECT_EQ(CountPrefix(log, "quit"), 1);
  EXPECT_TRUE(IsWindow(view->m_hWnd));
  EXPECT_EQ(view->GetBrowser(), nullptr);
  EXPECT_EQ(view->GetHtmlDocument(), nullptr);
  EXPECT_FALSE(view->LoadFromResource(100));
  EXPECT_FALSE(deleted);

  // The plain view is deleted with its window.
  DestroyWindow(view->m_hWnd);
  EXPECT_TRUE(deleted);
}

// ---- CDHtmlDialog -------------------------------------------------------------------------------

class MapDialog : public CDHtmlDialog {
 public:
  MapDialog() : CDHtmlDialog(900u, 100u, nullptr) {}
  std::vector<std::string> log;
  // Lets the scripted clicks in OnDocumentComplete run once only; a test can clear it before
  // Create to skip them altogether.
  bool act_on_complete = true;
  // The element passed in is the one the map entry names, not the one clicked: a click on "inner"
  // logs "box box" here.
  HRESULT OnBox(const plat::html::Element& e) {
    log.push_back("box " + e.id());
    return S_OK;
  }
  // Returning S_OK does not end the bubbling; the box handler still runs after this one.
  HRESULT OnInner(const plat::html::Element& e) {
    log.push_back("inner " + e.id());
    return S_OK;
  }
  HRESULT OnCategory(const plat::html::Element& e) {
    std::string v;
    e.GetValue(&v);
    log.push_back("category " + v);
    return S_OK;
  }
  void OnBeforeNavigate(IDispatch*, LPCSTR url) override { log.push_back(std::string("before ") + url); }
  void OnNavigateComplete(IDispatch*, LPCSTR url) override { log.push_back(std::string("navigate ") + url); }
  void OnDocumentComplete(IDispatch*, LPCSTR url) override {
    log.push_back(std::string("complete ") + url);
    if (!act_on_complete) return;
    // Cleared before the clicks, so another complete event cannot start them again.
    act_on_complete = false;
    IHTMLDocument2* doc = nullptr;
    if (GetDHtmlDocument(&doc) != S_OK || !doc) return;
    GetElement("inner").Click();
    // Neither this element nor its ancestors are in the map, so the click must leave no entry in
    // the log.
    GetElement("plain").Click();
    ChooseEntry(GetBrowser(), GetElement("selCategory"), 1);
    // Has to come last, since it ends the dialog and the steps above need the live page.
    GetElement("bye").Click();  // the page closes itself after this
  }

 protected:
  DECLARE_DHTML_EVENT_MAP()
};

// The p between "inner" and "box" has no entry; the click passes through it and still reaches
// "box".
BEGIN_DHTML_EVENT_MAP(MapDialog)
DHTML_EVENT_ONCLICK("box", &MapDialog::OnBox)
DHTML_EVENT_ONCLICK("inner", &MapDialog::OnInner)
DHTML_EVENT_ONCHANGE("selCategory", &MapDialog::OnCategory)
END_DHTML_EVENT_MAP()

// A dialog whose sink map takes the page's closing: it ends with IDOK and
// keeps the browser.
class ClosingDialog : public MapDialog {
 public:
  void OnWindowClosing(BOOL child, BOOL* cancel) {
    log.push_back(child ? "closing child" : "closing");
    *cancel = TRUE;
    // With the closing cancelled the browser stays, so the dialog has to be ended here; IDOK
    // becomes the result of DoModal.
    EndDialog(IDOK);
  }

 protected:
  DECLARE_EVENTSINK_MAP()
};

// Naming MapDialog as the base links this map to the base class's sink map.
BEGIN_EVENTSINK_MAP(ClosingDialog, MapDialog)
ON_EVENT_WINDOWCLOSING(ClosingDialog, &ClosingDialog::OnWindowClosing)
END_EVENTSINK_MAP()

TEST(FwDHtmlDialog, EventMapsBubbleAndAPageClosingEndsTheDialog) {
  Library lib;
  std::string url = lib.Url(100);
  {
    MapDialog dlg;
    // No sink map: the page closing itself cancels the dialog.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // One click on "inner" gives two entries, the click on "plain" none, and the choice of entry 1
    // gives "category rock".
    EXPECT_EQ(dlg.log, (std::vector<std::string>{"before " + url, "navigate " + url, "complete " + url, "inner inner",
                                                 "box box", "category rock"}));
    EXPECT_EQ(std::string(dlg.m_strCurrentUrl), url);
  }
  {
    ClosingDialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // Must stop the test on failure, as back() on an empty vector is undefined.
    ASSERT_FALSE(dlg.log.empty());
    EXPECT_EQ(dlg.log.back(), "closing");
  }
  {
    // A stored address goes before the html resource; without a document
    // there is nothing to hand out.
    MapDialog dlg;
    dlg.act_on_complete = false;
    // Set before Create, because the first navigation takes this address in place of page 100.
    dlg.m_strCurrentUrl = "about:blank";
    ASSERT_TRUE(dlg.Create(900u, nullptr));
    ASSERT_TRUE(PumpUntil([&] { return CountPrefix(dlg.log, "complete ") == 1; }));
    EXPECT_EQ(dlg.log.front(), "before about:blank");
    RECT dc{}, bc{};
    GetClientRect(dlg.m_hWnd, &dc);
    GetClientRect(dlg.m_wndBrowser.m_hWnd, &bc);
    EXPECT_EQ(bc.right, dc.right);
    EXPECT_EQ(bc.bottom, dc.bottom);
    IHTMLDocument2* doc = nullptr;
    EXPECT_EQ(dlg.GetDHtmlDocument(&doc), S_OK);
    EXPECT_EQ(doc->Title(), "");
    EXPECT_FALSE(dlg.GetElement("inner"));
    dlg.DestroyWindow();
    // A non-null start value shows that the failing call itself writes null to the pointer.
    doc = reinterpret_cast<IHTMLDocument2*>(1);
    EXPECT_EQ(dlg.GetDHtmlDocument(&doc), E_FAIL);
    EXPECT_EQ(doc, nullptr);
  }
}

}  // namespace
