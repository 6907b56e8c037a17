// The framework's HTML classes on the view: CHtmlView and CDHtmlDialog.
#include <cstring>
#include "html_internal.h"

namespace {

// The child window id of the browser, used by both classes below.
constexpr UINT kBrowserId = 0xE900;

// Building a std::string from a null pointer is undefined, so optional arguments pass through here
// first.
std::string Str(LPCSTR s) { return s ? s : ""; }

}  // namespace

// ---- CHtmlView -----------------------------------------------------------------------------------

struct CHtmlView::Sink final : plat::html::ViewEvents {
  explicit Sink(CHtmlView* o) : owner(o) {}
  // Not owned: the owner holds this sink in sink_, so the two go together. The view calls the
  // sink, which turns each event into a call of the owner's handler, with strings as pointers that
  // are good only during that call.
  CHtmlView* owner;
  void BeforeNavigate(const std::string& url, DWORD flags, const std::string& target, const std::string& post,
                      const std::string& headers, bool* cancel) override {
    // Starts at FALSE, so a handler that leaves it alone lets the navigation go on.
    BOOL c = FALSE;
    owner->OnBeforeNavigate2(url.c_str(), flags, target.c_str(), post, headers.c_str(), &c);
    *cancel = c != FALSE;
  }
  void NavigateComplete(const std::string& url) override { owner->OnNavigateComplete2(url.c_str()); }
  void DocumentComplete(const std::string& url) override { owner->OnDocumentComplete(url.c_str()); }
  void TitleChange(const std::string& title) override { owner->OnTitleChange(title.c_str()); }
  void NavigateError(const std::string& url, DWORD status, bool* cancel) override {
    BOOL c = FALSE;
    owner->OnNavigateError(url.c_str(), "", status, &c);
    *cancel = c != FALSE;
  }
  // The browser goes away after this; WM_PARENTNOTIFY brings OnQuit.
  void Quit() override { owner->m_wndBrowser.Detach(); }
  // The owner's answer goes back to the view unchanged.
  bool Clicked(const plat::html::Element& el) override { return owner->OnElementClicked(el); }
  void Changed(const plat::html::Element& el) override { owner->OnElementChanged(el); }
};

IMPLEMENT_DYNCREATE(CHtmlView, CWnd)

BEGIN_MESSAGE_MAP(CHtmlView, CWnd)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_SETFOCUS()
  ON_WM_DESTROY()
  ON_WM_PARENTNOTIFY()
END_MESSAGE_MAP()

CHtmlView::CHtmlView() : sink_(std::make_unique<Sink>(this)) {}

CHtmlView::~CHtmlView() {
  // The sink dies with this object, so the view must stop using it first.
  if (auto* v = GetBrowser()) v->SetEvents(nullptr);
}

BOOL CHtmlView::Create(LPCSTR class_name, LPCSTR window_name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                       CCreateContext* context) {
  if (!class_name) class_name = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW));
  // WS_CLIPCHILDREN is added whatever style the caller passes, which keeps this window from
  // painting over the browser.
  return CWnd::Create(class_name, window_name, style | WS_CLIPCHILDREN, rect, parent, id, context);
}

// Asks for the host flags, creates the browser to fill the client area, and connects the events
// last, so no handler runs before m_wndBrowser is attached. A result of -1 makes the creation of
// the window fail.
int CHtmlView::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  DOCHOSTUIINFO info;
  if (SUCCEEDED(OnGetHostInfo(&info))) m_dwHostFlags = info.dwFlags;
  RECT rc{};
  ::GetClientRect(m_hWnd, &rc);
  HWND b = plat::html::CreateView(m_hWnd, rc, kBrowserId, WS_VISIBLE);
  if (!b) return -1;
  // Kept apart from m_wndBrowser, which loses its handle in Quit(): OnParentNotify() still needs
  // the value to recognise the browser.
  browser_hwnd_ = b;
  m_wndBrowser.Attach(b);
  plat::html::View::FromWindow(b)->SetEvents(sink_.get());
  return 0;
}

void CHtmlView::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // The check covers sizes that arrive before the browser is created or after it has gone.
  if (m_wndBrowser.m_hWnd) ::MoveWindow(m_wndBrowser.m_hWnd, 0, 0, cx, cy, TRUE);
}

void CHtmlView::OnSetFocus(CWnd* old) {
  CWnd::OnSetFocus(old);
  // Passes the focus on, so that keys reach the page and not this frame around it.
  if (m_wndBrowser.m_hWnd) ::SetFocus(m_wndBrowser.m_hWnd);
}

void CHtmlView::OnDestroy() {
  // Windows destroys child windows after the parent's WM_DESTROY, so the events are cut off here,
  // before the browser goes down.
  if (auto* v = GetBrowser()) v->SetEvents(nullptr);
  CWnd::OnDestroy();
}

void CHtmlView::OnParentNotify(UINT message, LPARAM lp) {
  // The low word of the first parameter is the event, the high word the child's id. Only the end
  // of the browser window is taken here; notices about other children go to the base class.
  if (LOWORD(message) == WM_DESTROY && reinterpret_cast<HWND>(lp) == browser_hwnd_) {
    m_wndBrowser.Detach();
    OnQuit();
    return;
  }
  CWnd::OnParentNotify(message, lp);
}

// The object deletes itself with its window, so it must be created with new and not touched after
// the window is destroyed.
void CHtmlView::PostNcDestroy() { delete this; }

plat::html::View* CHtmlView::GetBrowser() const { return plat::html::View::FromWindow(browser_hwnd_); }

void CHtmlView::Navigate(LPCSTR url, DWORD flags, LPCSTR target, LPCSTR headers, const void* post, DWORD post_size) {
  Navigate2(url, flags, target, headers, post, post_size);
}

void CHtmlView::Navigate2(LPCSTR url, DWORD flags, LPCSTR target, LPCSTR headers, const void* post,
                          DWORD post_size) {
  auto* v = GetBrowser();
  if (!v || !url) return;
  // Copied by length, so zero bytes in the data survive. With a null post the size is ignored and
  // the body is empty.
  std::string body = post ? std::string(static_cast<const char*>(post), post_size) : std::string();
  v->Navigate(url, flags, Str(target), body, Str(headers));
}

// FALSE means that the resource gave no address or there is no browser. TRUE says the navigation
// was asked for, not that the page has loaded.
BOOL CHtmlView::LoadFromResource(LPCSTR name) {
  std::string url = plat::html::ResourceUrl(AfxGetResourceHandle(), Str(name));
  if (url.empty() || !GetBrowser()) return FALSE;
  Navigate2(url.c_str());
  return TRUE;
}

BOOL CHtmlView::LoadFromResource(UINT id) {
  std::string url = plat::html::ResourceUrl(AfxGetResourceHandle(), id);
  if (url.empty() || !GetBrowser()) return FALSE;
  Navigate2(url.c_str());
  return TRUE;
}

// Null without a browser. With one, the document may still have no page, which HasPage() tells.
plat::html::Document* CHtmlView::GetHtmlDocument() const {
  auto* v = GetBrowser();
  return v ? v->document() : nullptr;
}

void CHtmlView::GoBack() {
  if (auto* v = GetBrowser()) v->GoBack();
}
void CHtmlView::GoForward() {
  if (auto* v = GetBrowser()) v->GoForward();
}
void CHtmlView::Refresh() {
  if (auto* v = GetBrowser()) v->Refresh();
}
void CHtmlView::Stop() {
  if (auto* v = GetBrowser()) v->Stop();
}
BOOL CHtmlView::GetBusy() const {
  auto* v = GetBrowser();
  return v && v->Busy();
}
CString CHtmlView::GetLocationURL() const {
  auto* v = GetBrowser();
  return v ? CString(v->LocationUrl()) : CString();
}
CString CHtmlView::GetLocationName() const {
  auto* v = GetBrowser();
  return v ? CString(v->LocationName()) : CString();
}

// The defaults from here on do nothing and are there to be overridden. As the sink starts cancel
// at FALSE, an untouched handler does not stop a navigation.
void CHtmlView::OnBeforeNavigate2(LPCSTR, DWORD, LPCSTR, const std::string&, LPCSTR, BOOL*) {}
void CHtmlView::OnNavigateComplete2(LPCSTR) {}
void CHtmlView::OnDocumentComplete(LPCSTR) {}
void CHtmlView::OnTitleChange(LPCSTR) {}
void CHtmlView::OnNavigateError(LPCSTR, LPCSTR, DWORD, BOOL*) {}
void CHtmlView::OnQuit() {}
HRESULT CHtmlView::OnShowContextMenu(DWORD, LPPOINT, IUnknown*, IDispatch*) { return S_OK; }
// OnCreate() stores dwFlags when the result is a success, so an override that returns S_OK must
// fill it in.
HRESULT CHtmlView::OnGetHostInfo(DOCHOSTUIINFO* info) {
  if (info) info->dwFlags = 0;
  return S_OK;
}
bool CHtmlView::OnElementClicked(const plat::html::Element&) { return false; }
void CHtmlView::OnElementChanged(const plat::html::Element&) {}

// ---- CDHtmlDialog ---------------------------------------------------------------------------------

struct CDHtmlDialog::Sink final : plat::html::ViewEvents {
  explicit Sink(CDHtmlDialog* o) : owner(o) {}
  // Not owned; the dialog holds this sink in sink_. Unlike the sink of CHtmlView, it finds
  // handlers for clicks, changes and closing in tables that derived dialogs supply.
  CDHtmlDialog* owner;
  void BeforeNavigate(const std::string& url, DWORD, const std::string&, const std::string&, const std::string&,
                      bool*) override {
    // The cancel flag is not passed on, so OnBeforeNavigate() is told of a navigation but cannot
    // stop it.
    owner->OnBeforeNavigate(nullptr, url.c_str());
  }
  void NavigateComplete(const std::string& url) override {
    // Stored before the call, so the handler already sees the new address in m_strCurrentUrl.
    owner->m_strCurrentUrl = url.c_str();
    owner->OnNavigateComplete(nullptr, url.c_str());
  }
  void DocumentComplete(const std::string& url) override { owner->OnDocumentComplete(nullptr, url.c_str()); }
  void TitleChange(const std::string& title) override { owner->OnTitleChange(title.c_str()); }
  void WindowClosing(bool child, bool* cancel) override {
    // Walks from the most derived map to its bases and stops at the first one with a handler, so a
    // derived dialog's handler replaces that of its base.
    for (const fw::EventSinkMap* m = owner->GetEventSinkMap(); m; m = m->base ? m->base() : nullptr) {
      if (m->window_closing) {
        BOOL c = FALSE;
        m->window_closing(owner, child ? TRUE : FALSE, &c);
        *cancel = c != FALSE;
        return;
      }
    }
    // No handler: the dialog closes; the browser stays until it does.
    *cancel = true;
    // Called after the flag is set, so the view's browser window is left for the dialog to take
    // down.
    owner->OnCancel();
  }
  void Quit() override { owner->m_wndBrowser.Detach(); }
  bool Clicked(const plat::html::Element& el) override {
    // Handlers in the table return no answer, so the view is told false whether or not one ran.
    Dispatch(fw::DHtmlEvent::kClick, el);
    return false;
  }
  void Changed(const plat::html::Element& el) override { Dispatch(fw::DHtmlEvent::kChange, el); }
  // Elements without an id cannot be matched. The table ends at the entry with a null element; ids
  // are compared exactly, and several entries for the same id and event run in table order.
  void Dispatch(fw::DHtmlEvent kind, const plat::html::Element& el) {
    std::string id = el.id();
    if (id.empty()) return;
    for (const fw::DHtmlEventMapEntry* e = owner->GetDHtmlEventMap(); e && e->element; ++e)
      if (e->event == kind && id == e->element && e->handler) e->handler(owner, el);
  }
};

IMPLEMENT_DYNAMIC(CDHtmlDialog, CDialog)

BEGIN_MESSAGE_MAP(CDHtmlDialog, CDialog)
  ON_WM_SIZE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CDHtmlDialog::CDHtmlDialog() : sink_(std::make_unique<Sink>(this)) {}

CDHtmlDialog::CDHtmlDialog(UINT template_id, UINT html_id, CWnd* parent)
    : CDialog(template_id, parent), m_nHtmlResID(html_id), sink_(std::make_unique<Sink>(this)) {}

CDHtmlDialog::CDHtmlDialog(LPCSTR template_name, LPCSTR html_name, CWnd* parent)
    : CDialog(template_name, parent), sink_(std::make_unique<Sink>(this)) {
  // The name may be a number packed into a pointer. MAKEINTRESOURCE(130) is the pointer value 130
  // and must be stored as an id, since reading it as a string would crash.
  if (html_name) {
    if (IS_INTRESOURCE(html_name)) {
      m_nHtmlResID = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(html_name));
    } else {
      // Copied, so the caller's string may go away. m_szHtmlResID points into the copy, so
      // html_name_ must not change afterwards.
      html_name_ = html_name;
      m_szHtmlResID = html_name_.c_str();
    }
  }
}

CDHtmlDialog::~CDHtmlDialog() {
  // Cuts the view off from the sink before the sink is freed with the dialog.
  if (auto* v = GetBrowser()) v->SetEvents(nullptr);
}

const fw::DHtmlEventMapEntry* CDHtmlDialog::GetDHtmlEventMap() const {
  // Holds just the end mark, so Dispatch() finds nothing in a dialog without a map of its own.
  static const fw::DHtmlEventMapEntry none[] = {{fw::DHtmlEvent::kClick, nullptr, nullptr}};
  return none;
}

// The end of the chain: with no base and no handler, the walk in WindowClosing() stops here and
// the dialog closes.
const fw::EventSinkMap* CDHtmlDialog::GetThisEventSinkMap() {
  static const fw::EventSinkMap base = {nullptr, nullptr};
  return &base;
}

const fw::EventSinkMap* CDHtmlDialog::GetEventSinkMap() const { return GetThisEventSinkMap(); }

// Picks the first page in this order: an address already in m_strCurrentUrl, then the numeric
// resource, then the named one. The events are connected before the navigation starts, so the
// handlers hear of the first page too. If no browser can be made, the dialog still opens, without
// a page.
BOOL CDHtmlDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  RECT rc{};
  ::GetClientRect(m_hWnd, &rc);
  HWND b = plat::html::CreateView(m_hWnd, rc, kBrowserId, WS_VISIBLE);
  if (b) {
    m_wndBrowser.Attach(b);
    plat::html::View::FromWindow(b)->SetEvents(sink_.get());
    if (!m_strCurrentUrl.IsEmpty()) {
      Navigate(m_strCurrentUrl);
    } else if (m_nHtmlResID) {
      LoadFromResource(m_nHtmlResID);
    } else if (m_szHtmlResID) {
      LoadFromResource(m_szHtmlResID);
    }
  }
  return TRUE;
}

// Looks the view up by the attached window, so once Quit() has detached it, the methods that check
// for a null view do nothing.
plat::html::View* CDHtmlDialog::GetBrowser() const { return plat::html::View::FromWindow(m_wndBrowser.m_hWnd); }

void CDHtmlDialog::Navigate(LPCSTR url, DWORD flags, LPCSTR target, LPCSTR headers, const void* post,
                            DWORD post_size) {
  auto* v = GetBrowser();
  if (!v || !url) return;
  std::string body = post ? std::string(static_cast<const char*>(post), post_size) : std::string();
  v->Navigate(url, flags, Str(target), body, Str(headers));
}

BOOL CDHtmlDialog::LoadFromResource(LPCSTR name) {
  std::string url = plat::html::ResourceUrl(AfxGetResourceHandle(), Str(name));
  if (url.empty() || !GetBrowser()) return FALSE;
  Navigate(url.c_str());
  return TRUE;
}

BOOL CDHtmlDialog::LoadFromResource(UINT id) {
  std::string url = plat::html::ResourceUrl(AfxGetResourceHandle(), id);
  if (url.empty() || !GetBrowser()) return FALSE;
  Navigate(url.c_str());
  return TRUE;
}

// *out is cleared first, so it is null on failure. Success needs a page to be shown, not just a
// browser; no reference is added to the document here.
HRESULT CDHtmlDialog::GetDHtmlDocument(IHTMLDocument2** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto* v = GetBrowser();
  if (!v || !v->document()->HasPage()) return E_FAIL;
  *out = v->document();
  return S_OK;
}

plat::html::Element CDHtmlDialog::GetElement(LPCSTR id) {
  auto* v = GetBrowser();
  if (!v || !id) return plat::html::Element();
  // Index 0 takes the first match when several elements answer to the same name.
  return v->document()->All(id, 0);
}

// Returning FALSE lets a key go to its window in the normal way. That keeps the base class from
// taking Enter or Tab from a field in the page, while Escape is still handed to it, as are keys
// from outside the browser.
BOOL CDHtmlDialog::PreTranslateMessage(MSG* msg) {
  if (msg && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m_wndBrowser.m_hWnd) {
    HWND b = m_wndBrowser.m_hWnd;
    bool inside = msg->hwnd == b || ::IsChild(b, msg->hwnd);
    // Key-down and key-up messages carry a key code and the character messages a character; for
    // Escape both are 27.
    bool escape = (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) ? msg->wParam == VK_ESCAPE
                                                                            : msg->wParam == 27;
    // The page's keys go to the focused field or the page itself.
    if (inside && !escape) return FALSE;
  }
  return CDialog::PreTranslateMessage(msg);
}

void CDHtmlDialog::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  // Keeps the browser filling the client area. The check covers sizes sent before OnInitDialog()
  // has created it.
  if (m_wndBrowser.m_hWnd) ::MoveWindow(m_wndBrowser.m_hWnd, 0, 0, cx, cy, TRUE);
}

void CDHtmlDialog::OnDestroy() {
  // Done before the base class, as the browser outlasts this message and could still send events
  // to a dialog being taken down.
  if (auto* v = GetBrowser()) v->SetEvents(nullptr);
  CDialog::OnDestroy();
}

// The defaults do nothing; derived dialogs override those they need. The sink passes null for the
// first argument of the navigation handlers, so an override must not use it.
void CDHtmlDialog::OnBeforeNavigate(IDispatch*, LPCSTR) {}
void CDHtmlDialog::OnNavigateComplete(IDispatch*, LPCSTR) {}
void CDHtmlDialog::OnDocumentComplete(IDispatch*, LPCSTR) {}
void CDHtmlDialog::OnTitleChange(LPCSTR) {}
