// The view: loading and its events, links, forms, the document model,
// scrolling, pages closing themselves, history, and what the owner hears.
#include <cstring>
#include "html_test_util.h"
#include "plat/gdi_surface.h"
#include "plat/text.h"
#include "plat/window_input.h"
#include "plat/winctrl.h"
#include "qmz_outside_tools.h"

namespace {

using namespace htmltest;
using plat::html::Element;

// A point of an element on the screen (its box's centre, or an offset into it).
POINT ScreenPoint(Host& h, const Element& e, int dx = -1, int dy = -1) {
  // The box is in page coordinates, so the scroll offset has to come off before the view's client
  // origin is added. A negative dx or dy means the centre on that axis: dx = 3 with dy left out
  // gives a point 3 pixels from the left edge at half height.
  RECT b = e.Box();
  POINT p{dx < 0 ? (b.left + b.right) / 2 : b.left + dx, dy < 0 ? (b.top + b.bottom) / 2 : b.top + dy};
  p.x -= h.Doc()->ScrollLeft();
  p.y -= h.Doc()->ScrollTop();
  ClientToScreen(h.view, &p);
  return p;
}

HWND FieldWindow(const Element& e, HWND view) {
  // The field whose window lies over the element.
  RECT b = e.Box();
  POINT c{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
  // If no child window lies there, the result is the view itself, and outside its client area it
  // is null; callers must tell these from a field. The box is used as client coordinates without a
  // scroll correction, so call this only while the page is unscrolled.
  return ChildWindowFromPoint(view, c);
}

// A page with a style sheet and a picture beside it, written by ImageMagick.
std::string PageWithResources() {
  // The page reaches its parts through relative addresses, and more.css only through an import in
  // style.css, so a load has to follow two levels of resources.
  std::string dir = TempDir();
  auto r = qmz_test::RunCommand("/usr/bin/convert -size 20x10 xc:'#2060C0' " + dir + "/blue.png");
  // This is an EXPECT because the fatal ASSERT macros return without a value and can't be used in
  // a function that returns a string.
  EXPECT_EQ(r.status, 0) << r.err;
  WritePage("style.css", "body { background: #FFEEDD; } #b { color: #008000; } @import url(more.css);");
  WritePage("more.css", "h1 { color: #C00000; }");
  // The title is broken over two lines and has runs of blanks on purpose; the view is expected to
  // report it as "Page with resources".
  return WritePage("resources.html", R"(<html><head><title> Page   with
 resources </title><link rel="stylesheet" href="style.css"></head>
<body><h1 id="h">Heading</h1><p id="b">Green text</p><img id="pic" src="blue.png"></body></html>)");
}

TEST(View, LoadingEventsInOrderOnceResourcesAreIn) {
  std::string page = PageWithResources();
  Host h;
  ASSERT_TRUE(h.Load(FileUrl(page)));
  std::string url = FileUrl(page);
  // The title comes after completion, not before it. Load returns once "complete" is logged, so
  // the title must already have been raised by then, without another pump.
  std::vector<std::string> want{"before " + url, "navigate " + url, "complete " + url, "title Page with resources"};
  EXPECT_EQ(h.events.Only({"before", "navigate", "complete", "title"}), want);
  EXPECT_EQ(h.View()->LocationUrl(), url);
  EXPECT_EQ(h.View()->LocationName(), "Page with resources");
  EXPECT_FALSE(h.View()->Busy());
  // At completion the picture has its size and the style sheets apply.
  Element pic = h.Doc()->All("pic");
  ASSERT_TRUE(pic.valid());
  RECT b = pic.Box();
  // The 20 by 10 size comes from the picture file, because the img tag gives no width or height.
  EXPECT_EQ(b.right - b.left, 20);
  EXPECT_EQ(b.bottom - b.top, 10);
  // Completion doesn't mean painted; the pump lets the paint messages run before pixels are read.
  Pump(50);
  HBITMAP surface = GetWindowSurface(h.top);
  // The view sits at the host's origin and the page is unscrolled, so box coordinates serve
  // directly as surface coordinates.
  EXPECT_EQ(plat::gdi::BitmapPixel(surface, b.left + 5, b.top + 5), RGB(0x20, 0x60, 0xC0));
  // This point is near the far corner of the 400 by 300 view, past the content, so the body's
  // background has to fill the whole view.
  EXPECT_EQ(plat::gdi::BitmapPixel(surface, 395, 295), RGB(0xFF, 0xEE, 0xDD));
}

// The missing title shows as an empty string and as no event, while the blank page still counts as
// a page and has a body.
TEST(View, AboutBlankHasNoTitleAndPagesWithoutTitleRaiseNone) {
  Host h;
  ASSERT_TRUE(h.Load("about:blank"));
  EXPECT_EQ(h.events.Count("title"), 0);
  EXPECT_TRUE(h.Doc()->HasPage());
  EXPECT_EQ(h.Doc()->Title(), "");
  EXPECT_EQ(h.View()->LocationUrl(), "about:blank");
  EXPECT_TRUE(h.Doc()->Body().valid());
}

TEST(View, CancelledNavigationLoadsNothing) {
  Host h;
  h.events.cancel_navigation = true;
  // Cancelling is not an error to the caller: Navigate still returns S_OK, and the refusal shows
  // only in the events that don't follow.
  ASSERT_EQ(h.View()->Navigate("about:blank"), S_OK);
  Pump(100);
  EXPECT_EQ(h.events.Only({"before", "navigate", "complete"}), std::vector<std::string>{"before about:blank"});
  EXPECT_FALSE(h.Doc()->HasPage());
  // An empty address is turned down by the return value.
  EXPECT_EQ(h.View()->Navigate(""), E_INVALIDARG);
}

TEST(View, FailuresRaiseNavigateErrorAndShowAnErrorPage) {
  plat::html::SetNetworkLoader(nullptr);
  Host h;
  // Load succeeds although the fetch fails, because the error page completes like an ordinary one.
  // A true result therefore says nothing about whether the address was served.
  ASSERT_TRUE(h.Load("http://store.example/none"));
  // The error precedes the other two events, and those carry the address asked for rather than one
  // of the error page. 12006 is the code Fetch gives when no network loader is set.
  EXPECT_EQ(h.events.Only({"error", "navigate", "complete"}),
            (std::vector<std::string>{"error http://store.example/none 12006", "navigate http://store.example/none",
                                      "complete http://store.example/none"}));
  EXPECT_NE(h.Doc()->Body().InnerText().find("cannot be shown"), std::string::npos);
}

TEST(View, LinksNavigateTheViewWhateverTheirTarget) {
  auto loader = std::make_shared<TestLoader>();
  loader->pages["http://store.example/a"] = {200, "text/html",
                                             R"(<p><a id="go" href="b?x=1" target="_blank">next page</a></p>)"};
  loader->pages["http://store.example/b"] = {200, "text/html", "<title>B</title><p>second</p>"};
  plat::html::SetNetworkLoader(loader);
  Host h;
  ASSERT_TRUE(h.Load("http://store.example/a"));
  // With the log cleared, the count taken next is 0, so the wait ends at the first completion
  // after the click.
  h.events.log.clear();
  int before = h.events.Count("complete");
  // The point is 3 pixels into the link's box, so it falls on the start of its text.
  plat::input::Click(ScreenPoint(h, h.Doc()->All("go"), 3));
  ASSERT_TRUE(h.WaitComplete(before));
  // The click is reported for the link and then for each ancestor up to html, by id where there is
  // one and by tag otherwise. Since no on_click is set, the recorder answers false each time and
  // the link is followed.
  EXPECT_EQ(h.events.Only({"click", "before", "navigate", "complete", "title"}),
            (std::vector<std::string>{"click go", "click p", "click body", "click html",
                                      "before http://store.example/b?x=1", "navigate http://store.example/b?x=1",
                                      "complete http://store.example/b?x=1", "title B"}));
  auto reqs = loader->Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].url, "http://store.example/b?x=1");
  EXPECT_EQ(reqs[1].method, "GET");
  // The referrer is the page holding the link, and "b?x=1" was resolved against that same address.
  EXPECT_EQ(reqs[1].referrer, "http://store.example/a");
  plat::html::SetNetworkLoader(nullptr);
}

// The first form mixes field kinds so that one submit shows which are sent: "news" is unchecked
// and must be missing, while the hidden token goes along unseen. The second form names no method,
// which makes it a GET.
const char* kLoginForm = R"(<html><body>
<form id="login" name="loginForm" action="/login" method="post">
  <input type="text" id="user" name="user">
  <input type="password" id="pass" name="pass">
  <input type="hidden" name="token" value="t 1">
  <input type="checkbox" name="keep" value="yes" checked>
  <input type="checkbox" name="news">
  <input type="radio" name="plan" value="a" checked><input type="radio" id="planb" name="plan" value="b">
  <select name="cat" id="selCategory"><option value="1">Pop</option><option value="2">Rock</option></select>
  <textarea name="note">line</textarea>
  <input type="submit" id="send" name="action" value="Log in">
</form>
<form id="search" action="/search"><input type="text" name="q" id="q"></form>
</body></html>)";

// Text goes in through simulated input rather than SetValue, so focus, the field windows and the
// form's encoding are tested as one path. Each input is followed by a short pump, because its
// effect appears only once the messages are handled.
TEST(View, FormSubmitSendsTypedTextAndPasswordAsUtf8) {
  auto loader = std::make_shared<TestLoader>();
  loader->pages["http://store.example/form"] = {200, "text/html", kLoginForm};
  loader->pages["http://store.example/login"] = {200, "text/html", "<p>welcome</p>"};
  loader->pages["http://store.example/search"] = {200, "text/html", "<p>found</p>"};
  plat::html::SetNetworkLoader(loader);
  Host h(500, 300);
  ASSERT_TRUE(h.Load("http://store.example/form"));
  // Typed through the input path: focus by a click, then text.
  HWND user = FieldWindow(h.Doc()->All("user"), h.view);
  HWND pass = FieldWindow(h.Doc()->All("pass"), h.view);
  // Comparing with the view rules out the case where FieldWindow found no child window at that
  // point.
  ASSERT_TRUE(user && pass && user != h.view);
  plat::input::Click(ScreenPoint(h, h.Doc()->All("user")));
  Pump(30);
  EXPECT_EQ(GetFocus(), user);
  plat::input::Text("kim 김");
  Pump(30);
  // Tab moves to the password field.
  plat::input::Key(VK_TAB, true);
  plat::input::Key(VK_TAB, false);
  Pump(30);
  EXPECT_EQ(GetFocus(), pass);
  plat::input::Text("p&ss=1");
  Pump(30);
  std::string v;
  EXPECT_EQ(h.Doc()->All("pass").GetValue(&v), S_OK);
  EXPECT_EQ(v, "p&ss=1");
  // The second radio and the second category, chosen by the user.
  plat::input::Click(ScreenPoint(h, h.Doc()->All("planb")));
  HWND cat = FieldWindow(h.Doc()->All("selCategory"), h.view);
  // CB_SETCURSEL sends no selection notice of its own, so the next line sends the CBN_SELCHANGE a
  // user's choice would cause. Index 1 counts from zero and picks "Rock", whose value is 2.
  SendMessage(cat, CB_SETCURSEL, 1, 0);
  SendMessage(h.view, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(cat), CBN_SELCHANGE), reinterpret_cast<LPARAM>(cat));
  Pump(30);
  EXPECT_EQ(h.events.Count("change selCategory"), 1);
  EXPECT_EQ(h.events.Count("change planb"), 1);
  h.events.log.clear();
  int before = h.events.Count("complete");
  plat::input::Click(ScreenPoint(h, h.Doc()->All("send")));
  ASSERT_TRUE(h.WaitComplete(before));
  auto reqs = loader->Requests();
  // One request for the form and one for its submit; a double submit would show here.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].method, "POST");
  EXPECT_EQ(reqs[1].url, "http://store.example/login");
  // Fields come in page order. "kim 김" turns into kim+%EA%B9%80 and "p&ss=1" into p%26ss%3D1, so
  // the typed "&" and "=" can't split the body. The plan is b after the click on the second radio,
  // and the pressed button adds its own name and value.
  EXPECT_EQ(reqs[1].body,
            "user=kim+%EA%B9%80&pass=p%26ss%3D1&token=t+1&keep=yes&plan=b&cat=2&note=line&action=Log+in");
  ASSERT_FALSE(reqs[1].headers.empty());
  EXPECT_EQ(reqs[1].headers[0], "Content-Type: application/x-www-form-urlencoded");
  // The click climbs from the button through the form, shown by its id "login". The recorder
  // appends the posted body to the "before" line, so the owner is seen to receive the same bytes
  // as the loader.
  EXPECT_EQ(h.events.Only({"click", "before", "navigate", "complete"}),
            (std::vector<std::string>{"click send", "click login", "click body", "click html",
                                      "before http://store.example/login " + reqs[1].body,
                                      "navigate http://store.example/login", "complete http://store.example/login"}));

  // Enter in a one-line field submits its form: GET, as a query.
  ASSERT_TRUE(h.Load("http://store.example/form"));
  plat::input::Click(ScreenPoint(h, h.Doc()->All("q")));
  Pump(30);
  plat::input::Text("a b");
  // The count is taken again here because loading the form a second time added a completion; the
  // older value would end the wait at once.
  before = h.events.Count("complete");
  plat::input::Key(VK_RETURN, true);
  plat::input::Key(VK_RETURN, false);
  ASSERT_TRUE(h.WaitComplete(before));
  reqs = loader->Requests();
  EXPECT_EQ(reqs.back().method, "GET");
  // The query holds only the field of the form that has the focus; the login form on the same page
  // adds nothing.
  EXPECT_EQ(reqs.back().url, "http://store.example/search?q=a+b");
  plat::html::SetNetworkLoader(nullptr);
}

TEST(View, DocumentModelReadsAndWritesFields) {
  // The two "dup" fields differ in how they match, one by id and the other by name, and the CALL
  // attribute is in capitals for the lookups without case.
  std::string page = WritePage("model.html", R"(<html><body>
<input type="text" id="dup" value="first" CALL="applyLecture">
<input type="text" name="dup" value="second">
<p id="para">Not a field</p>
<input type="text" id="num" value="42abc">
<div id="outer"><span id="inner">In</span></div>
</body></html>)");
  Host h;
  ASSERT_TRUE(h.Load(FileUrl(page)));
  plat::html::Document* d = h.Doc();
  // The first of two elements of the same id or name; then the next.
  std::string v;
  EXPECT_EQ(d->All("dup").GetValue(&v), S_OK);
  EXPECT_EQ(v, "first");
  // The index counts matches from zero over ids and names together, so 1 reaches the field that
  // has only the name, and 2 is past the end and gives an invalid element.
  EXPECT_EQ(d->All("dup", 1).GetValue(&v), S_OK);
  EXPECT_EQ(v, "second");
  EXPECT_FALSE(d->All("dup", 2).valid());
  EXPECT_FALSE(d->All("nothing").valid());
  EXPECT_TRUE(d->All("dup").IsInput());
  EXPECT_FALSE(d->All("para").IsInput());
  // A paragraph is found like a field, but it has no value to give, so GetValue fails instead of
  // returning its text.
  EXPECT_EQ(d->All("para").GetValue(&v), E_FAIL);
  // Attributes without case.
  EXPECT_EQ(d->All("dup").GetAttribute("call").value_or(""), "applyLecture");
  EXPECT_EQ(d->All("dup").GetAttribute("Call").value_or(""), "applyLecture");
  EXPECT_FALSE(d->All("dup").GetAttribute("nothing").has_value());
  // Writing shows in the field's window.
  EXPECT_EQ(d->All("num").SetValue("7 새"), S_OK);
  HWND num = FieldWindow(d->All("num"), h.view);
  // The window's own text is read here and the model's value after it, so the two are shown to
  // agree after a write.
  EXPECT_EQ(GetWindowTextString(num), "7 새");
  EXPECT_EQ(d->All("num").GetValue(&v), S_OK);
  EXPECT_EQ(v, "7 새");
  // Focus puts the caret in the field.
  EXPECT_EQ(d->All("num").Focus(), S_OK);
  EXPECT_EQ(GetFocus(), num);
  EXPECT_EQ(d->ActiveElement().id(), "num");
  EXPECT_EQ(d->All("inner").Parent().id(), "outer");
  EXPECT_EQ(d->All("outer").InnerText(), "In");
  // Handles of a page that is gone answer nothing.
  Element old = d->All("num");
  // The handle is taken while its page is still shown and tried after the page is replaced. A
  // stale handle must report itself invalid and fail its calls.
  ASSERT_TRUE(h.Load("about:blank"));
  EXPECT_FALSE(old.valid());
  EXPECT_EQ(old.GetValue(&v), E_FAIL);
  EXPECT_EQ(old.Focus(), E_FAIL);
}

// The page has no script, so the names can only be matched against its elements: "applyLecture"
// finds the form by name and submits it, "goHome" finds the link by id and follows it.
TEST(View, CallScriptSubmitsOrClicksByName) {
  auto loader = std::make_shared<TestLoader>();
  loader->pages["http://store.example/lecture"] = {200, "text/html", R"(
<form name="applyLecture" action="/apply" method="post"><input type="hidden" name="id" value="9"></form>
<a id="goHome" href="/home">home</a>)"};
  loader->pages["http://store.example/apply"] = {200, "text/html", "<p>applied</p>"};
  loader->pages["http://store.example/home"] = {200, "text/html", "<p>home</p>"};
  plat::html::SetNetworkLoader(loader);
  Host h;
  ASSERT_TRUE(h.Load("http://store.example/lecture"));
  // An unmatched name fails at once with its own code, and the page stays for the next call.
  EXPECT_EQ(h.Doc()->CallScript("noSuchFunction"), DISP_E_UNKNOWNNAME);
  int before = h.events.Count("complete");
  EXPECT_EQ(h.Doc()->CallScript("applyLecture"), S_OK);
  ASSERT_TRUE(h.WaitComplete(before));
  EXPECT_EQ(loader->Requests().back().url, "http://store.example/apply");
  EXPECT_EQ(loader->Requests().back().body, "id=9");
  // The submit has left the lecture page, so it must be loaded again before the link can be found.
  ASSERT_TRUE(h.Load("http://store.example/lecture"));
  before = h.events.Count("complete");
  EXPECT_EQ(h.Doc()->CallScript("goHome"), S_OK);
  ASSERT_TRUE(h.WaitComplete(before));
  EXPECT_EQ(h.View()->LocationUrl(), "http://store.example/home");
  plat::html::SetNetworkLoader(nullptr);
}

// One page that should close its own view; "what" labels the case in failure messages.
struct CloseCase {
  const char* what;
  const char* page;
  bool click;  // the element "x" is clicked
};

TEST(View, PagesCloseThemselvesOnlyByTheCloseIdioms) {
  const CloseCase cases[] = {
      {"a javascript: link", R"HTML(<a id="x" href="javascript:window.close()">close</a>)HTML", true},
      {"an onclick", R"(<input type="button" id="x" value="Close" onclick="self.close(); return false;">)", true},
      {"the page's only script", R"(<p>bye</p><script>window.close();</script>)", false},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string page = WritePage("close.html", c.page);
    // Closing destroys the view's window, so each case needs a host of its own.
    Host h;
    ASSERT_TRUE(h.Load(FileUrl(page)));
    if (c.click) plat::input::Click(ScreenPoint(h, h.Doc()->All("x")));
    // The wait watches the window itself, since the close may come some messages after the click
    // or the load.
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(h.view); }, 3000));
    // The owner is asked first and told afterwards: "closing" can still be refused, "quit" can't.
    EXPECT_EQ(h.events.Only({"closing", "quit"}), (std::vector<std::string>{"closing", "quit"}));
  }
  // The owner may refuse; other scripts do nothing.
  std::string page = WritePage("close2.html", R"HTML(<a id="x" href="javascript:window.close()">close</a>
<a id="y" href="javascript:alert('hi')">alert</a><script>var a = 1;</script>)HTML");
  Host h;
  // This must be set before the click, because the recorder copies it into the cancel flag when
  // the closing event arrives.
  h.events.cancel_closing = true;
  ASSERT_TRUE(h.Load(FileUrl(page)));
  plat::input::Click(ScreenPoint(h, h.Doc()->All("x")));
  Pump(100);
  EXPECT_TRUE(IsWindow(h.view));
  // After a refusal there is no "quit", and the view lives on to take the next click.
  EXPECT_EQ(h.events.Only({"closing", "quit"}), std::vector<std::string>{"closing"});
  h.events.log.clear();
  plat::input::Click(ScreenPoint(h, h.Doc()->All("y")));
  Pump(100);
  EXPECT_TRUE(IsWindow(h.view));
  EXPECT_EQ(h.events.Count("closing"), 0);
  // A javascript: link that isn't a close idiom isn't treated as a navigation either, so the owner
  // hears no "before" event.
  EXPECT_EQ(h.events.Count("before"), 0);
}

// Counts the page window's own events, apart from what the host's Recorder hears, so a test can
// check both listeners.
struct SinkRecorder : plat::html::WindowEventSink {
  int scrolls = 0, resizes = 0;
  void OnScroll() override { ++scrolls; }
  void OnResize() override { ++resizes; }
};

TEST(View, BodyScrollMetricsAndTheWindowsEvents) {
  std::string rows;
  // 60 rows of 20 pixels make 1200 pixels without margins; the line with "end" comes on top of
  // that, hence the "at least" check on the height below.
  for (int i = 0; i < 60; ++i) rows += "<p style='margin:0;height:20px'>row " + std::to_string(i) + "</p>";
  std::string page = WritePage("long.html", "<html><body style='margin:0'><div style='width:900px'>" + rows +
                                                "</div><a name='end'>end</a></body></html>");
  Host h(400, 300);
  ASSERT_TRUE(h.Load(FileUrl(page)));
  plat::html::Document* d = h.Doc();
  // The client size is the full 400 by 300 even though the page overflows both ways, so nothing is
  // taken off for scroll bars.
  EXPECT_EQ(d->ClientHeight(), 300);
  EXPECT_EQ(d->ClientWidth(), 400);
  EXPECT_GE(d->ScrollHeight(), 1200);
  EXPECT_EQ(d->ScrollWidth(), 900);
  EXPECT_EQ(d->ScrollTop(), 0);
  // The sink is a local that dies before the host, so its connections have to end within the test:
  // the first by UnadviseWindowEvents, the second with the page.
  SinkRecorder sink;
  DWORD cookie = d->AdviseWindowEvents(&sink);
  EXPECT_NE(cookie, 0u);
  h.events.log.clear();
  EXPECT_EQ(d->SetScrollTop(100), S_OK);
  EXPECT_EQ(d->ScrollTop(), 100);
  // There is no pump in between: the scroll event reaches the owner and the sink before
  // SetScrollTop returns.
  EXPECT_EQ(h.events.Count("scroll"), 1);
  EXPECT_EQ(sink.scrolls, 1);
  EXPECT_EQ(d->SetScrollTop(100), S_OK);  // no move, no event
  EXPECT_EQ(sink.scrolls, 1);
  // Writes are clamped.
  d->SetScrollTop(100000);
  // The furthest position leaves the last 300 pixels of the page in view.
  EXPECT_EQ(d->ScrollTop(), d->ScrollHeight() - d->ClientHeight());
  d->SetScrollLeft(-5);
  EXPECT_EQ(d->ScrollLeft(), 0);
  d->SetScrollLeft(50);
  EXPECT_EQ(d->ScrollLeft(), 50);
  // The page's own scrolling: keys and the wheel.
  d->SetScrollTop(0);
  // The writes above have raised events too, so the count is noted here and the next check looks
  // at the difference.
  int scrolls = sink.scrolls;
  SetFocus(h.view);
  plat::input::Key(VK_NEXT, true);
  plat::input::Key(VK_NEXT, false);
  Pump(30);
  // Page Down moves 260 in a view 300 high, which keeps 40 pixels of the old text in sight.
  EXPECT_EQ(d->ScrollTop(), 260);
  POINT mid{200, 150};
  ClientToScreen(h.view, &mid);
  plat::input::Wheel(mid, -120);
  Pump(30);
  // One wheel notch down adds 48 pixels, from 260 to 308.
  EXPECT_EQ(d->ScrollTop(), 308);
  EXPECT_EQ(sink.scrolls, scrolls + 2);
  // Backspace does not go back.
  plat::input::Key(VK_BACK, true);
  plat::input::Key(VK_BACK, false);
  Pump(30);
  EXPECT_EQ(h.events.Count("before"), 0);
  // Resizing raises onresize once it is over: one event for two resizes.
  MoveWindow(h.view, 0, 0, 350, 250, TRUE);
  MoveWindow(h.view, 0, 0, 300, 200, TRUE);
  // The event is held back until messages run, which is what lets two moves in a row merge into
  // one.
  EXPECT_EQ(sink.resizes, 0);
  Pump(30);
  EXPECT_EQ(sink.resizes, 1);
  EXPECT_EQ(d->ClientHeight(), 200);
  EXPECT_EQ(d->UnadviseWindowEvents(cookie), S_OK);
  // A cookie is good for one disconnection; using it again is reported as no connection.
  EXPECT_EQ(d->UnadviseWindowEvents(cookie), CONNECT_E_NOCONNECTION);
  d->SetScrollTop(10);
  // The page did move to 10, but the sink is disconnected and its count stays where the key and
  // the wheel left it.
  EXPECT_EQ(sink.scrolls, scrolls + 2);
  // A link to a place in the page scrolls there.
  cookie = d->AdviseWindowEvents(&sink);
  EXPECT_EQ(h.View()->Navigate(FileUrl(page) + "#end"), S_OK);
  Pump(30);
  // The anchor is the last thing on the page, so the jump is clamped to the furthest position
  // instead of putting "end" at the top.
  EXPECT_EQ(d->ScrollTop(), d->ScrollHeight() - d->ClientHeight());
  // A new page ends the connection.
  ASSERT_TRUE(h.Load("about:blank"));
  // The same document pointer is used across the page change: the object stays with the view,
  // while connections belong to the page.
  EXPECT_EQ(d->UnadviseWindowEvents(cookie), CONNECT_E_NOCONNECTION);
}

TEST(View, BodyScrollNoKeepsThePageStill) {
  std::string rows;
  for (int i = 0; i < 40; ++i) rows += "<p>row</p>";
  std::string page = WritePage("still.html", "<body scroll=' No '>" + rows + "</body>");
  Host h;
  ASSERT_TRUE(h.Load(FileUrl(page)));
  // The attribute is handed back as written, with its blanks and capital, though the view takes it
  // as "no" when it decides on scrolling.
  EXPECT_EQ(h.Doc()->BodyScroll(), " No ");
  SetFocus(h.view);
  plat::input::Key(VK_NEXT, true);
  plat::input::Key(VK_NEXT, false);
  Pump(30);
  EXPECT_EQ(h.Doc()->ScrollTop(), 0);
  // The owner's bars may still set it.
  EXPECT_EQ(h.Doc()->SetScrollTop(30), S_OK);
  // Reaching 30 also proves that the page is taller than the view, so the 0 after Page Down was
  // due to the attribute and not to a lack of room.
  EXPECT_EQ(h.Doc()->ScrollTop(), 30);
}

TEST(View, HistoryRefreshAndStop) {
  auto loader = std::make_shared<TestLoader>();
  loader->pages["http://store.example/1"] = {200, "text/html", "<title>one</title>"};
  loader->pages["http://store.example/2"] = {200, "text/html", "<title>two</title>"};
  plat::html::SetNetworkLoader(loader);
  Host h;
  // With nothing loaded there is no entry to go back to, and the call fails without an event to
  // wait for.
  EXPECT_EQ(h.View()->GoBack(), E_FAIL);
  ASSERT_TRUE(h.Load("http://store.example/1"));
  ASSERT_TRUE(h.Load("http://store.example/2"));
  int before = h.events.Count("complete");
  EXPECT_EQ(h.View()->GoBack(), S_OK);
  ASSERT_TRUE(h.WaitComplete(before));
  EXPECT_EQ(h.Doc()->Title(), "one");
  before = h.events.Count("complete");
  EXPECT_EQ(h.View()->GoForward(), S_OK);
  ASSERT_TRUE(h.WaitComplete(before));
  EXPECT_EQ(h.Doc()->Title(), "two");
  // "two" is the newest entry again, so there is nothing ahead of it.
  EXPECT_EQ(h.View()->GoForward(), E_FAIL);
  before = h.events.Count("complete");
  EXPECT_EQ(h.View()->Refresh(), S_OK);
  ASSERT_TRUE(h.WaitComplete(before));
  // The reload flag lets the loader tell a refresh from an ordinary visit to the same address.
  EXPECT_TRUE(loader->Requests().back().reload);
  // Stop drops what is loading; the page shown stays.
  ASSERT_EQ(h.View()->Navigate("http://store.example/1"), S_OK);
  // Stop comes before any pumping, so the load begun above has had no chance to be shown.
  h.View()->Stop();
  Pump(100);
  EXPECT_EQ(h.Doc()->Title(), "two");
  EXPECT_FALSE(h.View()->Busy());
  plat::html::SetNetworkLoader(nullptr);
}

TEST(View, KoreanPagesInEucKrAreRead) {
  // The page is converted to code page 949, which contains EUC-KR, so the served bytes are not
  // valid UTF-8 and have to be decoded.
  auto euckr = plat::Utf8ToCp949("<title>음악 상점</title><p id='p'>안녕하세요</p>");
  ASSERT_TRUE(euckr.ok());
  auto loader = std::make_shared<TestLoader>();
  loader->pages["http://store.example/kr"] = {200, "text/html; charset=euc-kr", *euckr};
  loader->pages["http://store.example/kr2"] = {200, "text/html", *euckr};  // told by its bytes
  plat::html::SetNetworkLoader(loader);
  Host h;
  // Both addresses serve the same bytes and differ only in whether the content type names the
  // charset. One host can take both, because Load waits for one completion more than it has
  // already counted.
  for (const char* url : {"http://store.example/kr", "http://store.example/kr2"}) {
    ASSERT_TRUE(h.Load(url));
    EXPECT_EQ(h.Doc()->Title(), "음악 상점");
    EXPECT_EQ(h.Doc()->All("p").InnerText(), "안녕하세요");
  }
  plat::html::SetNetworkLoader(nullptr);
}

}  // namespace
