// HTML views: the seam between the suite and its HTML pages. A view is a
// child window that loads a page, lays it out with litehtml, draws it into
// the window's surface with the drawing layer (FreeType text), and hosts the
// page's form fields as the window layer's own controls. There is no script
// engine: what pages did with script, their owners do through the document
// model below, in C++.
//
// What every user of a view may rely on:
//   - Addresses go to loaders by scheme: "about:" (any about: page is
//     empty), "file:" (regular files only), "res://<resource library
//     folder>/<name or id>" (a library's HTML pages by id, its bitmaps as
//     "res://<folder>/2/<id>", and other files of its "html" folder by name;
//     a name never leaves that folder) and "javascript:" (the close idioms
//     below, nothing else). "http:" and "https:" go to the network loader the
//     program hands SetNetworkLoader (MakeNetLoader builds one on the HTTP
//     layer, with its cookie jar); without one they fail to navigate.
//   - Loading is asynchronous and its events arrive on the view's thread in
//     this order: BeforeNavigate (the owner may cancel), NavigateComplete
//     (the page's bytes are in), DocumentComplete (once its style sheets
//     and pictures are in, or failed), TitleChange (when the page has a
//     title). A page that cannot be fetched raises NavigateError and shows a
//     short error page, then NavigateComplete and DocumentComplete follow.
//     A link to "#name" of the page shown only scrolls.
//   - Text is laid out with the face of string 1240 of the resource chain
//     (the language library's face: Korean shows in a Korean face) at 16
//     pixels unless the page says otherwise, under a default style sheet of
//     our own; pages in EUC-KR (by their header, meta tag or bytes) are read
//     as such.
//   - Links navigate the view itself, whatever their target. Forms: text,
//     password and hidden inputs, check boxes, radio buttons (one of a name
//     checked), selects, text areas and submit buttons. Text fields are the
//     window layer's edits (caret, input method, clipboard), selects its
//     drop-down lists, boxes and buttons its buttons, placed over their
//     elements and moved with the page. Submitting (a submit button, Enter
//     in a text field, Element::Click or CallScript) sends the form as
//     UTF-8 application/x-www-form-urlencoded: a GET query or a POST body.
//   - The view scrolls the page itself and shows no scroll bars; its owner's
//     bars drive it through Document's scroll offsets, and ViewEvents
//     Scrolled/Resized tell the owner when the page moved or the window was
//     resized. The wheel, the arrow keys, Page Up/Down, Home and End scroll
//     (not when the body says scroll="no"). There is no context menu, and
//     Backspace never goes back. Keys go to the focused field; Tab moves
//     between fields.
//   - Scripts: window.close() / self.close() (also top., parent., or bare
//     close()), as a "javascript:" link, as an onclick attribute, or as the
//     page's only script (run once the document completes), raise
//     WindowClosing; when the owner does not cancel it, the view window
//     destroys itself (its parent hears WM_PARENTNOTIFY with WM_DESTROY).
//     Any other script is ignored and logged once per page.
//
// Threads: views, documents and elements are used on the thread that made
// the view's window (the "UI thread"); loading runs on a worker of the view
// and reports by posted messages. Loaders are called on those workers.
//
// Failures: the document model answers HRESULTs: E_FAIL (0x80004005) when
// there is no page, element or window to act on, E_INVALIDARG for bad
// arguments, DISP_E_UNKNOWNNAME (0x80020006) from CallScript for a name that
// names nothing.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "plat/framework.h"
#include "plat/net.h"
#include "plat/result.h"

constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200u);

namespace plat::html {

// ---- loading --------------------------------------------------------------------

struct LoadRequest {
  std::string url;                   // absolute
  std::string method = "GET";        // "GET" or "POST"
  std::string body;                  // POST body
  std::vector<std::string> headers;  // extra "Name: value" lines
  std::string referrer;
  bool reload = false;               // Refresh: ask caches for a fresh answer
  std::shared_ptr<plat::net::CancelToken> cancel;  // set when the view stops or moves on
};

struct LoadResponse {
  int status = 200;           // HTTP status; 200 for the local schemes
  std::string url;            // the address answered (after redirects)
  std::string content_type;   // the Content-Type, "" when unknown
  std::string body;
};

// A source of pages for some schemes. Called on a view's worker thread; may
// block; ends soon after request.cancel is cancelled. Errors carry a Win32
// or WinINet error number and a message naming the address.
class Loader {
 public:
  virtual ~Loader() = default;
  virtual Result<LoadResponse> Load(const LoadRequest& request) = 0;
};

// The loader of "http" and "https" for every view of the process (null: the
// schemes fail with ERROR_INTERNET_UNRECOGNIZED_SCHEME). Any thread.
void SetNetworkLoader(std::shared_ptr<Loader> loader);
std::shared_ptr<Loader> NetworkLoader();
// A loader on the HTTP layer: one session per call, the process's cookie
// jar, answers of any status (a view shows what a server sent), at most
// plat::net::kMaxMemoryAnswer bytes.
std::shared_ptr<Loader> MakeNetLoader(plat::net::SessionOptions options = {});
// The built-in schemes (about, file, res) and, for http(s), the network
// loader: what a view fetches an address with.
Result<LoadResponse> Fetch(const LoadRequest& request);

// Addresses.
// The lower-case scheme of an absolute address ("" for a relative one).
std::string SchemeOf(std::string_view url);
// A reference resolved against a base address (RFC 3986; "res:" and
// "file:" addresses resolve like hierarchical ones).
std::string ResolveUrl(std::string_view base, std::string_view reference);
// application/x-www-form-urlencoded of name/value pairs in UTF-8.
std::string FormUrlEncode(const std::vector<std::pair<std::string, std::string>>& fields);
// "res://" + the library's folder + "/" + the page id (or name).
std::string ResourceUrl(HINSTANCE library, UINT id);
std::string ResourceUrl(HINSTANCE library, std::string_view name);

// ---- the document model -----------------------------------------------------------

class Page;
struct ViewImpl;

// A handle to one element of a page. Copies are cheap; a handle whose page
// is gone answers E_FAIL (and empty texts).
class Element {
 public:
  Element() = default;
  bool valid() const;
  explicit operator bool() const { return valid(); }
  std::string tag() const;   // lower case: "input", "a", ...
  std::string id() const;
  std::string name() const;
  // An attribute by name, compared without case; nullopt when it has none.
  std::optional<std::string> GetAttribute(std::string_view name) const;
  // An <input> element (what the Parts read values from).
  bool IsInput() const;
  // The value of an input (its type's), a text area, a select (the chosen
  // option's value, else its text); E_FAIL for other elements.
  HRESULT GetValue(std::string* out) const;
  HRESULT SetValue(std::string_view value);
  // Checked state of a check box or radio button.
  HRESULT GetChecked(bool* out) const;
  HRESULT SetChecked(bool checked);
  // Gives the element's field the keyboard focus (the view for others) and
  // scrolls it into sight.
  HRESULT Focus();
  // As a user's click: click events bubble to the owner, then the default
  // action (a link navigates, a submit button submits, a box toggles).
  HRESULT Click();
  // The text inside the element.
  std::string InnerText() const;
  Element Parent() const;
  // The element's border box in page coordinates.
  RECT Box() const;
  bool operator==(const Element& o) const;

 private:
  friend struct ElementAccess;
  std::weak_ptr<Page> page_;
  std::weak_ptr<void> node_;  // the litehtml element
};

// A listener of the page window's onscroll and onresize events (what a
// connection to the window's HTMLWindowEvents2 delivers).
class WindowEventSink {
 public:
  virtual ~WindowEventSink() = default;
  virtual void OnScroll() {}
  virtual void OnResize() {}
};

// The page a view shows now (one object per view, valid for the view's
// life; it follows navigation). Without a page shown every call answers
// E_FAIL or empty.
class Document {
 public:
  explicit Document(class View* view) : view_(view) {}
  bool HasPage() const;
  std::string Url() const;
  std::string Title() const;
  // all.item(name, index): the index-th element (from 0, in document order)
  // whose id or name equals name (compared as written).
  Element All(std::string_view name, int index = 0) const;
  Element Body() const;
  Element ActiveElement() const;

  // The body's scroll metrics, in pixels. Height and width are at least
  // the client's; writes are clamped to what can be scrolled and raise
  // ViewEvents::Scrolled when the position changes.
  long ScrollTop() const;
  long ScrollLeft() const;
  HRESULT SetScrollTop(long y);
  HRESULT SetScrollLeft(long x);
  long ScrollHeight() const;
  long ScrollWidth() const;
  long ClientHeight() const;
  long ClientWidth() const;
  // The body's "scroll" attribute as written ("" without one).
  std::string BodyScroll() const;

  // Connects a sink to the window of the page shown: the connection ends
  // with that page. The cookie (never 0); 0 without a page.
  DWORD AdviseWindowEvents(WindowEventSink* sink);
  // E_FAIL without a page (the connection point is gone);
  // CONNECT_E_NOCONNECTION for a cookie the page shown does not hold.
  HRESULT UnadviseWindowEvents(DWORD cookie);

  // A script function the page would have had, with no arguments: submits
  // the form, or clicks the element, whose id or name is the function's
  // name; DISP_E_UNKNOWNNAME when none is.
  HRESULT CallScript(std::string_view function);

 private:
  class View* view_;
};

// ---- the view window -------------------------------------------------------------

// What a view tells its owner, on the view's thread. Every function has an
// empty default.
class ViewEvents {
 public:
  virtual ~ViewEvents() = default;
  virtual void BeforeNavigate(const std::string& /*url*/, DWORD /*flags*/, const std::string& /*target*/,
                              const std::string& /*post_data*/, const std::string& /*headers*/, bool* /*cancel*/) {}
  virtual void NavigateComplete(const std::string& /*url*/) {}
  virtual void DocumentComplete(const std::string& /*url*/) {}
  virtual void TitleChange(const std::string& /*title*/) {}
  // status: the HTTP status, or the error number of a failed fetch.
  virtual void NavigateError(const std::string& /*url*/, DWORD /*status*/, bool* /*cancel*/) {}
  // The page asked to close its window (is_child: from a frame; never here).
  virtual void WindowClosing(bool /*is_child*/, bool* /*cancel*/) {}
  // The view window is about to destroy itself after WindowClosing.
  virtual void Quit() {}
  // The page's window scrolled / was resized (onscroll, onresize).
  virtual void Scrolled() {}
  virtual void Resized() {}
  // A click on element (and, after it, on each of its ancestors: bubbling);
  // answer true to stop the bubbling. The default action follows anyway.
  virtual bool Clicked(const Element& /*element*/) { return false; }
  // The user (or SetValue) changed a select's choice or a box's state.
  virtual void Changed(const Element& /*element*/) {}
};

// The window class of views ("QmzHtmlView"), registered by CreateView.
extern const char* const kViewClass;

class View {
 public:
  // The view of a window made by CreateView (or with kViewClass); null otherwise.
  static View* FromWindow(HWND hwnd);
  HWND hwnd() const { return hwnd_; }
  void SetEvents(ViewEvents* events) { events_ = events; }
  ViewEvents* events() const { return events_; }

  // Starts loading (the events above follow). flags and target are passed
  // on to BeforeNavigate; post_data makes a POST; headers are "Name: value"
  // lines separated by CR LF. E_INVALIDARG for an empty address.
  HRESULT Navigate(std::string_view url, DWORD flags = 0, std::string_view target = {},
                   std::string_view post_data = {}, std::string_view headers = {});
  HRESULT GoBack();     // E_FAIL when there is nothing to go back to
  HRESULT GoForward();
  HRESULT Refresh();
  HRESULT Stop();       // drops what is loading; the page shown stays
  bool Busy() const;
  std::string LocationUrl() const;
  std::string LocationName() const;  // the title, else the address
  Document* document() { return &document_; }

  // The page machinery behind the view.
  ViewImpl* impl() const { return impl_.get(); }
  explicit View(HWND hwnd);
  ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

 private:
  HWND hwnd_;
  ViewEvents* events_ = nullptr;
  Document document_{this};
  std::unique_ptr<ViewImpl> impl_;
};

// A view window: child of parent at rect with the control id. style adds to
// WS_CHILD | WS_CLIPCHILDREN | WS_TABSTOP. Null when the window cannot be made.
HWND CreateView(HWND parent, const RECT& rect, UINT id, DWORD style = WS_VISIBLE);

// Whether the script text is one of the close idioms (for tests and owners).
bool IsCloseScript(std::string_view script);

}  // namespace plat::html

// ---- the framework's HTML classes ----------------------------------------------------------

using IHTMLDocument2 = plat::html::Document;
struct IUnknown;
struct IDispatch;

// Host flags the browser honours (the others are accepted and have no effect
// here: the view never shows bars, borders or themes).
constexpr DWORD DOCHOSTUIFLAG_DIALOG = 0x00000001;
constexpr DWORD DOCHOSTUIFLAG_NO3DBORDER = 0x00000004;
constexpr DWORD DOCHOSTUIFLAG_SCROLL_NO = 0x00000008;
constexpr DWORD DOCHOSTUIFLAG_FLAT_SCROLLBAR = 0x00000080;
constexpr DWORD DOCHOSTUIFLAG_NOTHEME = 0x00080000;
constexpr DWORD DOCHOSTUIFLAG_NO3DOUTERBORDER = 0x00200000;

struct DOCHOSTUIINFO {
  ULONG cbSize = sizeof(DOCHOSTUIINFO);
  DWORD dwFlags = 0;
  DWORD dwDoubleClick = 0;
};

// A window hosting a view (the browser, m_wndBrowser) over its whole client
// area, with the browser's events as virtual calls. The object is deleted
// when its window goes (PostNcDestroy), unless a derived class says
// otherwise.
class CHtmlView : public CWnd {
  DECLARE_DYNCREATE(CHtmlView)

 public:
  CHtmlView();
  ~CHtmlView() override;

  BOOL Create(LPCSTR class_name, LPCSTR window_name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  void Navigate(LPCSTR url, DWORD flags = 0, LPCSTR target = nullptr, LPCSTR headers = nullptr,
                const void* post = nullptr, DWORD post_size = 0);
  void Navigate2(LPCSTR url, DWORD flags = 0, LPCSTR target = nullptr, LPCSTR headers = nullptr,
                 const void* post = nullptr, DWORD post_size = 0);
  // "res://<resource library>/<name or id>" of the current resource library.
  BOOL LoadFromResource(LPCSTR name);
  BOOL LoadFromResource(UINT id);
  // The browser's document; null without a browser.
  plat::html::Document* GetHtmlDocument() const;
  void GoBack();
  void GoForward();
  void Refresh();
  void Stop();
  BOOL GetBusy() const;
  CString GetLocationURL() const;
  CString GetLocationName() const;
  plat::html::View* GetBrowser() const;

  // The browser's events.
  virtual void OnBeforeNavigate2(LPCSTR url, DWORD flags, LPCSTR target, const std::string& post_data,
                                 LPCSTR headers, BOOL* cancel);
  virtual void OnNavigateComplete2(LPCSTR url);
  virtual void OnDocumentComplete(LPCSTR url);
  virtual void OnTitleChange(LPCSTR text);
  virtual void OnNavigateError(LPCSTR url, LPCSTR frame, DWORD status, BOOL* cancel);
  virtual void OnQuit();
  // S_OK: no menu (there never is one here).
  virtual HRESULT OnShowContextMenu(DWORD id, LPPOINT pt, IUnknown* target, IDispatch* reserved);
  // Asked once when the browser is made; the flags are kept in m_dwHostFlags.
  virtual HRESULT OnGetHostInfo(DOCHOSTUIINFO* info);
  // Clicks and changes of the page's elements (see ViewEvents).
  virtual bool OnElementClicked(const plat::html::Element& element);
  virtual void OnElementChanged(const plat::html::Element& element);
  // The browser window (also after it has gone, for WM_PARENTNOTIFY).
  HWND GetBrowserWindow() const { return browser_hwnd_; }

  CWnd m_wndBrowser;
  DWORD m_dwHostFlags = 0;

 protected:
  void PostNcDestroy() override;
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnSetFocus(CWnd* old);
  afx_msg void OnDestroy();
  // The browser reporting its own destruction: OnQuit.
  afx_msg void OnParentNotify(UINT message, LPARAM lp);
  DECLARE_MESSAGE_MAP()

 private:
  struct Sink;
  std::unique_ptr<Sink> sink_;
  HWND browser_hwnd_ = nullptr;
};

// A dialog whose client area is a browser showing an HTML resource (or any
// address), with DHTML event maps for the page's clicks and changes, and an
// event sink map for the browser's WindowClosing.
//
//   BEGIN_DHTML_EVENT_MAP(CMyDlg)
//     DHTML_EVENT_ONCLICK("btnOk", &CMyDlg::OnButtonOk)      // HRESULT (const plat::html::Element&)
//     DHTML_EVENT_ONCHANGE("selCategory", &CMyDlg::OnCategory)
//   END_DHTML_EVENT_MAP()
//   BEGIN_EVENTSINK_MAP(CMyDlg, CDHtmlDialog)
//     ON_EVENT_WINDOWCLOSING(CMyDlg, &CMyDlg::OnWindowClosing)  // void (BOOL child, BOOL* cancel)
//   END_EVENTSINK_MAP()
//
// Click handlers run for the element clicked and for each ancestor with a
// matching entry, innermost first. A WindowClosing event with no entry in
// any map of the class chain closes the dialog with IDCANCEL.
class CDHtmlDialog;
namespace fw {
using DHtmlHandler = HRESULT (*)(CDHtmlDialog* self, const plat::html::Element& element);
using WindowClosingHandler = void (*)(CDHtmlDialog* self, BOOL child, BOOL* cancel);
enum class DHtmlEvent { kClick, kChange };
struct DHtmlEventMapEntry {
  DHtmlEvent event;
  const char* element;  // id; nullptr ends the map
  DHtmlHandler handler;
};
struct EventSinkMap {
  const EventSinkMap* (*base)();
  WindowClosingHandler window_closing;  // null: none at this level
};
template <auto F>
HRESULT DHtmlThunk(CDHtmlDialog* self, const plat::html::Element& el) {
  return (static_cast<ClassOf<F>*>(self)->*F)(el);
}
template <auto F>
void WindowClosingThunk(CDHtmlDialog* self, BOOL child, BOOL* cancel) {
  (static_cast<ClassOf<F>*>(self)->*F)(child, cancel);
}
}  // namespace fw

#define DECLARE_DHTML_EVENT_MAP() \
 protected:                       \
  const fw::DHtmlEventMapEntry* GetDHtmlEventMap() const override;
#define BEGIN_DHTML_EVENT_MAP(theClass)                                  \
  const fw::DHtmlEventMapEntry* theClass::GetDHtmlEventMap() const {     \
    using DHtmlThisClass [[maybe_unused]] = theClass;                    \
    static const fw::DHtmlEventMapEntry qmz_dhtml_entries[] = {
#define DHTML_EVENT_ONCLICK(id, fn) {fw::DHtmlEvent::kClick, id, &fw::DHtmlThunk<fn>},
#define DHTML_EVENT_ONCHANGE(id, fn) {fw::DHtmlEvent::kChange, id, &fw::DHtmlThunk<fn>},
#define END_DHTML_EVENT_MAP()                            \
  {fw::DHtmlEvent::kClick, nullptr, nullptr}};           \
  return qmz_dhtml_entries;                              \
  }

#define DECLARE_EVENTSINK_MAP()                      \
 protected:                                          \
  static const fw::EventSinkMap* GetThisEventSinkMap(); \
  const fw::EventSinkMap* GetEventSinkMap() const override;
#define BEGIN_EVENTSINK_MAP(theClass, baseClass)                                      \
  const fw::EventSinkMap* theClass::GetEventSinkMap() const { return GetThisEventSinkMap(); } \
  const fw::EventSinkMap* theClass::GetThisEventSinkMap() {                                   \
    static const fw::EventSinkMap qmz_sink = {&baseClass::GetThisEventSinkMap,
#define ON_EVENT_WINDOWCLOSING(theClass, fn) &fw::WindowClosingThunk<fn>
#define END_EVENTSINK_MAP() \
  };                        \
  return &qmz_sink;         \
  }

class CDHtmlDialog : public CDialog {
  DECLARE_DYNAMIC(CDHtmlDialog)

 public:
  CDHtmlDialog();
  CDHtmlDialog(UINT template_id, UINT html_id = 0, CWnd* parent = nullptr);
  CDHtmlDialog(LPCSTR template_name, LPCSTR html_name, CWnd* parent = nullptr);
  ~CDHtmlDialog() override;

  // Makes the browser over the client area (flags from m_dwHostFlags) and
  // loads the HTML resource or m_strCurrentUrl; TRUE.
  BOOL OnInitDialog() override;
  void Navigate(LPCSTR url, DWORD flags = 0, LPCSTR target = nullptr, LPCSTR headers = nullptr,
                const void* post = nullptr, DWORD post_size = 0);
  BOOL LoadFromResource(LPCSTR name);
  BOOL LoadFromResource(UINT id);
  // The browser's document (null first); E_FAIL without a browser.
  HRESULT GetDHtmlDocument(IHTMLDocument2** out);
  // The element of the page with that id or name.
  plat::html::Element GetElement(LPCSTR id);
  void SetHostFlags(DWORD flags) { m_dwHostFlags = flags; }
  plat::html::View* GetBrowser() const;
  // Keys inside the page (Tab, Enter, Backspace, arrows) go to the focused
  // field or the page; Escape and the rest get the dialog's handling.
  BOOL PreTranslateMessage(MSG* msg) override;

  virtual void OnBeforeNavigate(IDispatch* disp, LPCSTR url);
  virtual void OnNavigateComplete(IDispatch* disp, LPCSTR url);
  virtual void OnDocumentComplete(IDispatch* disp, LPCSTR url);
  virtual void OnTitleChange(LPCSTR text);

  CWnd m_wndBrowser;
  DWORD m_dwHostFlags = 0;
  CString m_strCurrentUrl;
  UINT m_nHtmlResID = 0;
  LPCSTR m_szHtmlResID = nullptr;

 protected:
  virtual const fw::DHtmlEventMapEntry* GetDHtmlEventMap() const;
  static const fw::EventSinkMap* GetThisEventSinkMap();
  virtual const fw::EventSinkMap* GetEventSinkMap() const;
  // The browser keeps the whole client area.
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  struct Sink;
  friend struct Sink;
  std::unique_ptr<Sink> sink_;
  std::string html_name_;
};
