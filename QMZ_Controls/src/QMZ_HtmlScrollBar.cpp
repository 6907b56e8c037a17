// HTML views and DHTML dialogs with skinned scroll bars.
#include "QMZ_Controls/QMZ_HtmlScrollBar.h"
#include <algorithm>
#include <cctype>
#include "QMZ_Controls/CoolScrollbar.h"

namespace QMZ::Controls {

namespace {

// ReadMetrics fills this by position, so the field order must match its initialiser list.
struct Metrics {
  long top, height, client_height, left, width, client_width;
};

// The body's scroll metrics; false without a document or body.
bool ReadMetrics(IHTMLDocument2* doc, Metrics* m) {
  if (!doc || !doc->HasPage() || !doc->Body()) return false;
  *m = Metrics{doc->ScrollTop(),  doc->ScrollHeight(), doc->ClientHeight(),
               doc->ScrollLeft(), doc->ScrollWidth(),  doc->ClientWidth()};
  return true;
}

bool HasBody(IHTMLDocument2* doc) { return doc && doc->HasPage() && doc->Body(); }

// " No " becomes "no". The casts to unsigned char matter, as the character functions are undefined
// for negative values.
std::string LowerTrimmed(std::string s) {
  auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && blank(static_cast<unsigned char>(s[i]))) ++i;
  s.erase(0, i);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Matches by prefix, so "about:blank#top" counts as blank too, as do null and empty addresses.
bool IsBlankPage(LPCSTR url) { return !url || !*url || std::string_view(url).rfind("about:blank", 0) == 0; }

}  // namespace

// ---- the sink ---------------------------------------------------------------------------------------

long QMZ_HtmlScrollEventSink::Connect() {
  // Drops the earlier subscription first, so reconnecting does not deliver events twice.
  Disconnect();
  IHTMLDocument2* doc = Document();
  if (!doc) return E_FAIL;
  DWORD cookie = doc->AdviseWindowEvents(this);
  if (!cookie) return E_FAIL;
  m_dwCookie = cookie;
  return S_OK;
}

long QMZ_HtmlScrollEventSink::Disconnect() {
  // A zero cookie means not connected, which makes repeated calls harmless. The navigation and
  // destroy handlers rely on that.
  if (!m_dwCookie) return S_OK;
  IHTMLDocument2* doc = Document();
  if (!doc) return E_FAIL;
  HRESULT hr = doc->UnadviseWindowEvents(m_dwCookie);
  // The cookie is kept on failure, so a later call can try again.
  if (FAILED(hr)) return hr;
  m_dwCookie = 0;
  return S_OK;
}

// ---- the view ---------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(QMZ_HtmlViewScrollBar, CHtmlView)

BEGIN_MESSAGE_MAP(QMZ_HtmlViewScrollBar, CHtmlView)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_ERASEBKGND()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
  ON_WM_MOUSEWHEEL()
  ON_NOTIFY_REFLECT(NM_COOLSB_CUSTOMDRAW, &QMZ_HtmlViewScrollBar::OnCoolSbCustomDraw)
END_MESSAGE_MAP()

QMZ_HtmlViewScrollBar::QMZ_HtmlViewScrollBar() = default;

QMZ_HtmlViewScrollBar::~QMZ_HtmlViewScrollBar() {
  // A view freed while its window lives: the page must not call back.
  if (m_hWnd) m_ScrollSink.Disconnect();
}

// The base class would delete the view here. With this empty, the view object outlives its window
// and its owner must free it.
void QMZ_HtmlViewScrollBar::PostNcDestroy() {}

int QMZ_HtmlViewScrollBar::OnCreate(LPCREATESTRUCT cs) {
  if (CHtmlView::OnCreate(cs) == -1) return -1;
  m_ScrollBar.InitScrollBars(m_hWnd, 12, 8, 3);  // applies the default skin record
  // A page is often not loaded yet. The failure is ignored, as OnDocumentComplete does the setup
  // again.
  SetupScrollBars();
  return 0;
}

void QMZ_HtmlViewScrollBar::OnDestroy() {
  // Must come before the base handler, while the document can still be reached to unsubscribe.
  m_ScrollSink.Disconnect();
  CHtmlView::OnDestroy();
}

// Reports the background as erased, so it is not filled before the page paints and does not flash.
BOOL QMZ_HtmlViewScrollBar::OnEraseBkgnd(CDC*) { return TRUE; }

// Ranges are inclusive, hence the minus one: a page 1000 high runs from 0 to 999, and with 400
// visible the Win32 rule gives a last position of 999 - 400 + 1 = 600. Fails without changing the
// bars when there is no window, browser or body.
long QMZ_HtmlViewScrollBar::SetupScrollBars() {
  Metrics m{};
  if (!m_hWnd || !GetBrowser() || !ReadMetrics(GetHtmlDocument(), &m)) return E_FAIL;
  m_ScrollBar.SetupScrollBars(static_cast<int>(m.left), static_cast<int>(m.client_width),
                              static_cast<int>(m.width - 1), static_cast<int>(m.top),
                              static_cast<int>(m.client_height), static_cast<int>(m.height - 1), FALSE);
  return S_OK;
}

// The bar works out the new position first, and the page is then moved to match it. The vertical
// handler follows the same order.
void QMZ_HtmlViewScrollBar::OnHScroll(UINT code, UINT pos, CScrollBar*) {
  m_ScrollBar.HandleHScroll(code, pos);
  if (IHTMLDocument2* doc = GetHtmlDocument(); HasBody(doc)) doc->SetScrollLeft(m_ScrollBar.GetHScrollPos());
}

void QMZ_HtmlViewScrollBar::OnVScroll(UINT code, UINT pos, CScrollBar*) {
  m_ScrollBar.HandleVScroll(code, pos);
  if (IHTMLDocument2* doc = GetHtmlDocument(); HasBody(doc)) doc->SetScrollTop(m_ScrollBar.GetVScrollPos());
}

BOOL QMZ_HtmlViewScrollBar::OnMouseWheel(UINT flags, short delta, CPoint p) {
  // The base goes first, so the bar's position is written last and decides where the page ends up.
  BOOL r = CHtmlView::OnMouseWheel(flags, delta, p);
  m_ScrollBar.HandleMouseWheel(delta);
  if (IHTMLDocument2* doc = GetHtmlDocument(); HasBody(doc)) doc->SetScrollTop(m_ScrollBar.GetVScrollPos());
  return r;
}

void QMZ_HtmlViewScrollBar::OnCoolSbCustomDraw(NMHDR* nm, LRESULT* result) {
  *result = m_ScrollBar.HandleCustomDraw(nm->code, reinterpret_cast<NMCSBCUSTOMDRAW*>(nm));
}

void QMZ_HtmlViewScrollBar::OnBeforeNavigate2(LPCSTR url, DWORD flags, LPCSTR target, const std::string& post_data,
                                              LPCSTR headers, BOOL* cancel) {
  CHtmlView::OnBeforeNavigate2(url, flags, target, post_data, headers, cancel);
  // The subscription belongs to the document about to be replaced, so it is dropped while that
  // document is still current.
  m_ScrollSink.Disconnect();
}

void QMZ_HtmlViewScrollBar::OnNavigateComplete2(LPCSTR url) {
  CHtmlView::OnNavigateComplete2(url);
  m_ScrollSink.Disconnect();
}

void QMZ_HtmlViewScrollBar::OnDocumentComplete(LPCSTR url) {
  CHtmlView::OnDocumentComplete(url);
  // Blank pages get neither a scroll setup nor a subscription.
  if (IsBlankPage(url)) return;
  SetupScrollBars();
  m_ScrollSink.Connect();
}

void QMZ_HtmlViewScrollBar::OnQuit() {}

// S_OK tells the browser that the menu has been dealt with, so it shows none of its own.
HRESULT QMZ_HtmlViewScrollBar::OnShowContextMenu(DWORD, LPPOINT, IUnknown*, IDispatch*) { return S_OK; }

HRESULT QMZ_HtmlViewScrollBar::OnGetHostInfo(DOCHOSTUIINFO* info) {
  // Just the flags are set; the other fields stay as the browser passed them.
  if (info) info->dwFlags = kHtmlHostFlags;
  return S_OK;
}

// ---- the dialog -------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(QMZ_DHtmlDialogScrollBar, CDHtmlDialog)

BEGIN_MESSAGE_MAP(QMZ_DHtmlDialogScrollBar, CDHtmlDialog)
  ON_WM_SIZE()
  ON_WM_DESTROY()
  ON_WM_ERASEBKGND()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
  ON_WM_MOUSEWHEEL()
  ON_NOTIFY_REFLECT(NM_COOLSB_CUSTOMDRAW, &QMZ_DHtmlDialogScrollBar::OnCoolSbCustomDraw)
END_MESSAGE_MAP()

BEGIN_EVENTSINK_MAP(QMZ_DHtmlDialogScrollBar, CDHtmlDialog)
ON_EVENT_WINDOWCLOSING(QMZ_DHtmlDialogScrollBar, &QMZ_DHtmlDialogScrollBar::OnWindowClosing)
END_EVENTSINK_MAP()

QMZ_DHtmlDialogScrollBar::QMZ_DHtmlDialogScrollBar() = default;

QMZ_DHtmlDialogScrollBar::QMZ_DHtmlDialogScrollBar(UINT template_id, UINT html_id, CWnd* parent)
    : CDHtmlDialog(template_id, html_id, parent) {}

QMZ_DHtmlDialogScrollBar::QMZ_DHtmlDialogScrollBar(LPCSTR template_name, LPCSTR html_name, CWnd* parent)
    : CDHtmlDialog(template_name, html_name, parent) {}

QMZ_DHtmlDialogScrollBar::~QMZ_DHtmlDialogScrollBar() {
  if (m_hWnd) m_ScrollSink.Disconnect();
}

BOOL QMZ_DHtmlDialogScrollBar::OnInitDialog() {
  // Set before the base call, which creates the browser and starts loading the page.
  SetHostFlags(kHtmlHostFlags);
  CDHtmlDialog::OnInitDialog();
  m_ScrollBar.InitScrollBars(m_hWnd, 8, 12, 3);
  SetupScrollBars();
  return TRUE;
}

// Works like the view's version but also obeys the body's scroll attribute. "no" sets both
// maximums to 0, "yes" keeps the real ranges and passes TRUE as the last argument, and other
// values keep the ranges with FALSE.
long QMZ_DHtmlDialogScrollBar::SetupScrollBars() {
  IHTMLDocument2* doc = nullptr;
  Metrics m{};
  if (!m_hWnd || !GetBrowser() || GetDHtmlDocument(&doc) != S_OK || !ReadMetrics(doc, &m)) return E_FAIL;
  int h_max = static_cast<int>(m.width - 1), v_max = static_cast<int>(m.height - 1);
  BOOL keep = FALSE;
  std::string scroll = LowerTrimmed(doc->BodyScroll());
  if (scroll == "no") {
    h_max = v_max = 0;
  } else if (scroll == "yes") {
    keep = TRUE;
  }
  m_ScrollBar.SetupScrollBars(static_cast<int>(m.left), static_cast<int>(m.client_width), h_max,
                              static_cast<int>(m.top), static_cast<int>(m.client_height), v_max, keep);
  return S_OK;
}

// Raised when a script closes the window. Cancelling stops the browser from closing by itself, and
// the dialog ends through its normal cancel path instead.
void QMZ_DHtmlDialogScrollBar::OnWindowClosing(BOOL, BOOL* cancel) {
  if (cancel) *cancel = TRUE;
  if (m_hWnd) OnCancel();
}

long QMZ_DHtmlDialogScrollBar::OnShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) { return S_OK; }

void QMZ_DHtmlDialogScrollBar::OnBeforeNavigate(IDispatch* disp, LPCSTR url) {
  CDHtmlDialog::OnBeforeNavigate(disp, url);
  m_ScrollSink.Disconnect();
}

void QMZ_DHtmlDialogScrollBar::OnNavigateComplete(IDispatch* disp, LPCSTR url) {
  CDHtmlDialog::OnNavigateComplete(disp, url);
  SetupScrollBars();
  m_ScrollSink.Disconnect();
}

// Unlike the view, the dialog also sets up and subscribes for blank pages.
void QMZ_DHtmlDialogScrollBar::OnDocumentComplete(IDispatch* disp, LPCSTR url) {
  CDHtmlDialog::OnDocumentComplete(disp, url);
  SetupScrollBars();
  m_ScrollSink.Connect();
}

void QMZ_DHtmlDialogScrollBar::OnSize(UINT type, int cx, int cy) {
  CDHtmlDialog::OnSize(type, cx, cy);
  // Resizing changes the visible part, so the metrics are read again. Sizes that arrive before the
  // browser exists just make the setup fail.
  SetupScrollBars();
}

void QMZ_DHtmlDialogScrollBar::OnDestroy() {
  // As in the view, unsubscribing needs the document, so it precedes the base handler.
  m_ScrollSink.Disconnect();
  CDHtmlDialog::OnDestroy();
}

BOOL QMZ_DHtmlDialogScrollBar::OnEraseBkgnd(CDC*) { return TRUE; }

void QMZ_DHtmlDialogScrollBar::OnHScroll(UINT code, UINT pos, CScrollBar*) {
  m_ScrollBar.HandleHScroll(code, pos);
  IHTMLDocument2* doc = nullptr;
  if (GetDHtmlDocument(&doc) == S_OK && HasBody(doc)) doc->SetScrollLeft(m_ScrollBar.GetHScrollPos());
}

void QMZ_DHtmlDialogScrollBar::OnVScroll(UINT code, UINT pos, CScrollBar*) {
  m_ScrollBar.HandleVScroll(code, pos);
  IHTMLDocument2* doc = nullptr;
  if (GetDHtmlDocument(&doc) == S_OK && HasBody(doc)) doc->SetScrollTop(m_ScrollBar.GetVScrollPos());
}

BOOL QMZ_DHtmlDialogScrollBar::OnMouseWheel(UINT, short delta, CPoint) {
  // The default handling runs first; the bar's position is then written to the page and has the
  // last word.
  BOOL r = static_cast<BOOL>(Default());
  m_ScrollBar.HandleMouseWheel(delta);
  IHTMLDocument2* doc = nullptr;
  if (GetDHtmlDocument(&doc) == S_OK && HasBody(doc)) doc->SetScrollTop(m_ScrollBar.GetVScrollPos());
  return r;
}

void QMZ_DHtmlDialogScrollBar::OnCoolSbCustomDraw(NMHDR* nm, LRESULT* result) {
  *result = m_ScrollBar.HandleCustomDraw(nm->code, reinterpret_cast<NMCSBCUSTOMDRAW*>(nm));
}

}  // namespace QMZ::Controls
