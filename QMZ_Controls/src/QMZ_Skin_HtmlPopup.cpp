// A DHTML dialog in the skinned popup frame.
#include "QMZ_Controls/QMZ_Skin_HtmlPopup.h"
#include <cstdlib>
#include "QMZ_Controls/QMZ_MemDC.h"
#include "plat/resource.h"

namespace QMZ::Controls {

// The popup frame's state and drawing, borrowed from QMZ_Skin_Popup without
// its window: layout, region and painting are the plain popup's, and the
// popup's overridable steps are called back.
struct QMZ_Skin_HtmlPopup::Frame final : QMZ_Skin_Popup {
  // The base gets no parent and its window is not created here. The owner pointer stays valid
  // because the owner holds this frame in its m_pFrame.
  explicit Frame(QMZ_Skin_HtmlPopup* o) : QMZ_Skin_Popup(QMZ_Skin_Popup::c_DefaultTemplate, nullptr), owner(o) {
    // The size used until SetPopupRect is called.
    m_rcPopup = RECT{0, 0, 400, 300};
  }
  QMZ_Skin_HtmlPopup* owner;

  using QMZ_Skin_Popup::DrawBackground;
  using QMZ_Skin_Popup::DrawTitle;
  using QMZ_Skin_Popup::GetMaxInframeBottomMargin;
  using QMZ_Skin_Popup::GetMaxInframeTopMargin;
  // The qualified call breaks a loop: the override below goes to the owner, and the owner's
  // default step comes back here rather than to the override.
  long BaseDrawContentsBackground(CDC* dc) { return QMZ_Skin_Popup::DrawContentsBackground(dc); }
  long DrawContentsBackground(CDC* dc) override { return owner->DrawContentsBackground(dc); }
  // The handle remains the frame's; callers may read it but must not delete it or give it to a
  // window.
  HRGN Region() const { return m_hRgn; }
  bool KeepPosition() const { return m_bKeepPosition; }
  void SetKeepPosition(bool keep) { m_bKeepPosition = keep; }
  // Stores without checking. The range tests are in the owner's margin setters.
  void StoreMargins(int top, int bottom) {
    m_nInframeTopMargin = top;
    m_nInframeBottomMargin = bottom;
  }
};

IMPLEMENT_DYNCREATE(QMZ_Skin_HtmlPopup, QMZ_DHtmlDialogScrollBar)

BEGIN_MESSAGE_MAP(QMZ_Skin_HtmlPopup, QMZ_DHtmlDialogScrollBar)
  ON_WM_SIZE()
  ON_WM_PAINT()
  ON_WM_NCHITTEST()
  ON_WM_ERASEBKGND()
  ON_WM_DESTROY()
  ON_BN_CLICKED(4201, &QMZ_Skin_HtmlPopup::OnCloseButton)
END_MESSAGE_MAP()

QMZ_Skin_HtmlPopup::QMZ_Skin_HtmlPopup(CWnd* parent) : QMZ_Skin_HtmlPopup(c_DefaultTemplate, c_DefaultHtml, parent) {}

QMZ_Skin_HtmlPopup::QMZ_Skin_HtmlPopup(UINT template_id, UINT html_id, CWnd* parent)
    : QMZ_DHtmlDialogScrollBar(template_id, html_id, parent), m_pFrame(std::make_unique<Frame>(this)) {
  // The frame must exist before these two run, which the initialiser list ensures. The class is
  // spelled out because a constructor does not dispatch to a further derived class.
  QMZ_Skin_HtmlPopup::InitFont();
  QMZ_Skin_HtmlPopup::InitControl();
}

QMZ_Skin_HtmlPopup::~QMZ_Skin_HtmlPopup() = default;  // the frame frees region, button and pieces

// ---- the frame ----------------------------------------------------------------------------------

long QMZ_Skin_HtmlPopup::InitFont() { return m_pFrame->InitFont(); }
long QMZ_Skin_HtmlPopup::InitControl() { return m_pFrame->InitControl(); }
// Called from OnDestroy, as the counterpart to InitControl in the constructor.
long QMZ_Skin_HtmlPopup::FinalControl() { return m_pFrame->FinalControl(); }

UINT QMZ_Skin_HtmlPopup::HitTest(CPoint screen) {
  if (!m_pFrame->Region() || !m_hWnd) return 0;
  CPoint p = screen;
  ScreenToClient(&p);
  // The value 2 is HTCAPTION. OnNcHitTest returns it, so the window can be dragged by the area
  // inside the frame's region, which is kept in client coordinates.
  return PtInRegion(m_pFrame->Region(), p.x, p.y) ? 2 : 0;
}

long QMZ_Skin_HtmlPopup::SetPopupRect(CRect rect, bool keep_position) {
  CPoint corner(rect.left, rect.top);
  if (keep_position) {
    // With the position kept, only the size of the rectangle counts: 100,50 to 500,350 on a window
    // at 20,30 becomes 20,30 to 420,330. Before there is a window the corner is 0,0, and
    // OnInitDialog puts in the real one.
    corner = CPoint(0, 0);
    if (m_hWnd) {
      CRect wr;
      GetWindowRect(&wr);
      corner = wr.TopLeft();
    }
  }
  m_pFrame->SetPopupRect(CRect(corner.x, corner.y, corner.x + rect.Width(), corner.y + rect.Height()), false);
  // Set after the call above, which passes false, so that the caller's choice is what remains.
  m_pFrame->SetKeepPosition(keep_position);
  if (m_hWnd) {
    CRect r = m_pFrame->GetPopupRect();
    MoveWindow(&r, TRUE);
  }
  return S_OK;
}

long QMZ_Skin_HtmlPopup::SetPopupRectFromContentsRect(CRect contents, bool keep_position) {
  CRect now = m_pFrame->GetPopupRect();
  // The frame adds 30 across and 63 down, so contents of 370 by 237 need a popup of 400 by 300.
  return SetPopupRect(CRect(now.left, now.top, now.left + contents.Width() + 30, now.top + contents.Height() + 63),
                      keep_position);
}

long QMZ_Skin_HtmlPopup::SetTitle(const char* title, bool repaint) {
  // The frame has no window to repaint, so it is told not to, and the repaint is asked for on this
  // window.
  long r = m_pFrame->SetTitle(title, false);
  if (r == S_OK && repaint && m_hWnd) Invalidate(FALSE);
  return r;
}

long QMZ_Skin_HtmlPopup::LoadSkinImages() { return m_pFrame->LoadSkinImages(); }
long QMZ_Skin_HtmlPopup::UpdateDrawRect(CRect window) { return m_pFrame->UpdateDrawRect(window); }

long QMZ_Skin_HtmlPopup::UpdateDrawRegion() {
  long r = m_pFrame->UpdateDrawRegion();
  if (r == S_OK && m_hWnd && m_pFrame->Region()) {
    // CombineRgn needs an existing region as its target, so an empty one is made first. A copy is
    // handed over because HitTest goes on using the frame's own region.
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(copy, m_pFrame->Region(), nullptr, RGN_COPY);
    SetWindowRgn(copy, TRUE);  // the window takes the copy over
  }
  return r;
}

long QMZ_Skin_HtmlPopup::SetInframeTopMargin(int margin) {
  // Valid margins run from 1 to the frame's current maximum; a refused value changes nothing.
  if (margin < 1 || margin > GetMaxInframeTopMargin()) return E_INVALIDARG;
  return ApplyMargins(margin, m_pFrame->GetInframeBottomMargin());
}

long QMZ_Skin_HtmlPopup::SetInframeBottomMargin(int margin) {
  if (margin < 1 || margin > GetMaxInframeBottomMargin()) return E_INVALIDARG;
  return ApplyMargins(m_pFrame->GetInframeTopMargin(), margin);
}

long QMZ_Skin_HtmlPopup::ApplyMargins(int top, int bottom) {
  // The margins are stored before the window test. A call made too early returns E_FAIL, yet its
  // values stay and take part in the layout at the next OnSize.
  m_pFrame->StoreMargins(top, bottom);
  if (!m_hWnd) return E_FAIL;
  CRect client;
  GetClientRect(&client);
  // Rectangles first, then the region, then the repaint, in the same order as OnSize.
  UpdateDrawRect(client);
  UpdateDrawRegion();
  Invalidate(FALSE);
  return S_OK;
}

int QMZ_Skin_HtmlPopup::GetMaxInframeTopMargin() { return m_pFrame->GetMaxInframeTopMargin(); }
int QMZ_Skin_HtmlPopup::GetMaxInframeBottomMargin() { return m_pFrame->GetMaxInframeBottomMargin(); }

long QMZ_Skin_HtmlPopup::Draw(CDC* dc) {
  if (!dc) return E_INVALIDARG;
  CRect client;
  GetClientRect(&client);
  // Background and title are both drawn through this one buffer, the title second so that it lies
  // on top.
  QMZ_MemDC mem(dc, &client);
  DrawBackground(&mem);
  DrawTitle(&mem);
  return S_OK;
}

long QMZ_Skin_HtmlPopup::DrawBackground(CDC* dc) { return m_pFrame->DrawBackground(dc); }
long QMZ_Skin_HtmlPopup::DrawContentsBackground(CDC* dc) { return m_pFrame->BaseDrawContentsBackground(dc); }
long QMZ_Skin_HtmlPopup::DrawTitle(CDC* dc) { return m_pFrame->DrawTitle(dc); }

long QMZ_Skin_HtmlPopup::SendMessageToParent(UINT msg, WPARAM wp, LPARAM lp) {
  CWnd* parent = GetParent();
  if (!parent) return E_FAIL;
  // The call waits for the parent's answer. E_FAIL can therefore mean either that there is no
  // parent or that the parent returned that value.
  return static_cast<long>(parent->SendMessage(msg, wp, lp));
}

CRect QMZ_Skin_HtmlPopup::GetPopupRect() const { return m_pFrame->GetPopupRect(); }
CRect QMZ_Skin_HtmlPopup::GetContentsRect() const { return m_pFrame->GetContentsRect(); }
CRect QMZ_Skin_HtmlPopup::GetTitleRect() const { return m_pFrame->GetTitleRect(); }
CRect QMZ_Skin_HtmlPopup::GetCloseRect() const { return m_pFrame->GetCloseRect(); }
const CString& QMZ_Skin_HtmlPopup::GetPopupTitle() const { return m_pFrame->GetTitle(); }
QMZ_Skin_Button* QMZ_Skin_HtmlPopup::GetCloseButton() const { return m_pFrame->GetCloseButton(); }

// ---- the page -----------------------------------------------------------------------------------

long QMZ_Skin_HtmlPopup::SetNavigateURL(const char* url) {
  if (!url) return E_FAIL;
  // Stored for OnInitDialog to open. Once the dialog is up, a new address has to go through
  // PageNavigate.
  m_strNavigateURL = url;
  return S_OK;
}

long QMZ_Skin_HtmlPopup::PageNavigate(const char* url) {
  if (!url || !m_hWnd) return E_FAIL;
  Navigate(url);
  return S_OK;
}

namespace {

long ValueOf(IHTMLDocument2* doc, const char* id, CString& value) {
  if (!id || !*id || !doc) return E_FAIL;
  // The first element with this id is taken, and it must be an input. On any failure the caller's
  // value is left as it was.
  plat::html::Element e = doc->All(id, 0);
  if (!e || !e.IsInput()) return E_FAIL;
  std::string text;
  HRESULT hr = e.GetValue(&text);
  if (FAILED(hr)) return hr;
  value = text.c_str();
  return S_OK;
}

// Lets both dialog classes share the conversion: each passes its text lookup as a plain function
// together with its object. A lambda converts to such a pointer only without captures, hence the
// separate self argument.
long NumberOf(long (*read)(void*, const char*, CString&), void* self, const char* id, UINT& value) {
  CString text;
  long r = read(self, id, text);
  if (r != S_OK) return r;
  // atoi reads the leading digits, so "42px" gives 42 and text without a number gives 0, still
  // with S_OK. A negative number wraps: "-1" becomes 4294967295.
  value = static_cast<UINT>(std::atoi(text));
  return S_OK;
}

long TitleOf(IHTMLDocument2* doc, CString& title) {
  if (!doc) return E_FAIL;
  // A page without a title still counts as success and gives an empty string.
  title = doc->Title().c_str();
  return S_OK;
}

}  // namespace

long QMZ_Skin_HtmlPopup::GetValueFromElementID(const char* id, CString& value) {
  IHTMLDocument2* doc = nullptr;
  if (!id || !*id || GetDHtmlDocument(&doc) != S_OK) return E_FAIL;
  return ValueOf(doc, id, value);
}

long QMZ_Skin_HtmlPopup::GetValueFromElementID(const char* id, UINT& value) {
  return NumberOf([](void* self, const char* i, CString& v) {
    return static_cast<QMZ_Skin_HtmlPopup*>(self)->GetValueFromElementID(i, v);
  }, this, id, value);
}

long QMZ_Skin_HtmlPopup::GetTitle(CString& title) {
  IHTMLDocument2* doc = nullptr;
  // This is the title of the loaded page; the caption of the frame comes from GetPopupTitle.
  if (GetDHtmlDocument(&doc) != S_OK) return E_FAIL;
  return TitleOf(doc, title);
}

// ---- the dialog ---------------------------------------------------------------------------------

BOOL QMZ_Skin_HtmlPopup::OnInitDialog() {
  QMZ_DHtmlDialogScrollBar::OnInitDialog();
  LoadSkinImages();
  if (QMZ_Skin_Button* close = GetCloseButton()) {
    CRect r = GetCloseRect();
    // Only the corner is passed, because the button takes its size from its strips. OnSize later
    // moves it to the full close rectangle.
    close->CreateSkinButton(QMZ_Skin_Popup::c_CloseButtonID, r.left, r.top, this, QMZ_Control::QMZ_IMG_HORZ);
  }
  if (!m_strNavigateURL.IsEmpty()) PageNavigate(m_strNavigateURL);
  CRect popup = GetPopupRect();
  if (m_pFrame->KeepPosition()) {
    CRect wr;
    GetWindowRect(&wr);
    // Keeps the corner the dialog has now and takes only the size from the stored rectangle.
    popup = CRect(wr.TopLeft(), popup.Size());
    m_pFrame->SetPopupRect(popup, false);
  }
  CRect before;
  GetWindowRect(&before);
  MoveWindow(&popup, TRUE);  // its WM_SIZE lays the frame out
  // Windows sends no WM_SIZE when the size does not change, so the first layout is then run by
  // hand; without it the region and the child windows would stay unplaced.
  if (before.Size() == popup.Size()) {
    CRect client;
    GetClientRect(&client);
    OnSize(SIZE_RESTORED, client.Width(), client.Height());
  }
  return TRUE;
}

void QMZ_Skin_HtmlPopup::OnSize(UINT type, int cx, int cy) {
  QMZ_DHtmlDialogScrollBar::OnSize(type, cx, cy);
  // The layout is worked out from the client origin, and the close and contents rectangles read
  // below come from it.
  UpdateDrawRect(CRect(0, 0, cx, cy));
  UpdateDrawRegion();
  QMZ_Skin_Button* close = GetCloseButton();
  // WM_SIZE can arrive while the dialog is still being built, before the button or the browser has
  // a window.
  if (close && close->m_hWnd) {
    CRect r = GetCloseRect();
    close->MoveWindow(&r, FALSE);
  }
  if (m_wndBrowser.m_hWnd) {
    CRect c = GetContentsRect();
    m_wndBrowser.MoveWindow(&c, TRUE);
  }
}

void QMZ_Skin_HtmlPopup::OnPaint() {
  CPaintDC dc(this);
  Draw(&dc);
}

LRESULT QMZ_Skin_HtmlPopup::OnNcHitTest(CPoint p) {
  // The frame is asked first; a point outside its region is left to the base class.
  UINT hit = HitTest(p);
  if (hit == 0) return QMZ_DHtmlDialogScrollBar::OnNcHitTest(p);
  return hit;
}

BOOL QMZ_Skin_HtmlPopup::OnEraseBkgnd(CDC*) { return TRUE; }

void QMZ_Skin_HtmlPopup::OnDestroy() {
  // Runs before the base handler, while the window handle is still valid.
  FinalControl();
  QMZ_DHtmlDialogScrollBar::OnDestroy();
}

void QMZ_Skin_HtmlPopup::OnCloseButton() { OnCancel(); }

void QMZ_Skin_HtmlPopup::OnDocumentComplete(IDispatch* disp, LPCSTR url) {
  QMZ_DHtmlDialogScrollBar::OnDocumentComplete(disp, url);
  // Any address that begins with about:blank is ignored, so the placeholder page does not replace
  // the caption.
  if (!url || !*url || std::string_view(url).rfind("about:blank", 0) == 0) return;
  CString title;
  // The full repaint is declined because only the title strip is invalidated below.
  if (GetTitle(title) == S_OK) SetTitle(title, false);
  if (m_hWnd) {
    CRect r = GetTitleRect();
    InvalidateRect(&r, FALSE);
  }
}

// A script closing its page ends the dialog instead: the browser's own closing is cancelled and
// the dialog finishes with OnOK.
void QMZ_Skin_HtmlPopup::OnWindowClosing(BOOL, BOOL* cancel) {
  if (cancel) *cancel = TRUE;
  OnOK();
}

BOOL QMZ_Skin_HtmlPopup::PreTranslateMessage(MSG* msg) {
  if (msg && msg->message == WM_KEYDOWN) {
    if (msg->wParam == VK_BACK || msg->wParam == VK_RETURN) return FALSE;  // to the focused window as it is
    // Reporting Escape as handled keeps the base dialog from closing on it.
    if (msg->wParam == VK_ESCAPE) return TRUE;
  }
  return QMZ_DHtmlDialogScrollBar::PreTranslateMessage(msg);
}

// ---- the popup dialog with an html view ---------------------------------------------------------

void QMZ_PopupHtmlView::OnDocumentComplete(LPCSTR url) {
  QMZ_HtmlViewScrollBar::OnDocumentComplete(url);
  // The base view handles the event first, then the dialog is told, with no dispatch object to
  // pass. The pointer stays valid because the dialog owns the view.
  m_pDialog->OnDocumentComplete(nullptr, url);
}

void QMZ_PopupHtmlView::OnNavigateComplete2(LPCSTR url) {
  QMZ_HtmlViewScrollBar::OnNavigateComplete2(url);
  m_pDialog->OnNavigateComplete(nullptr, url);
}

void QMZ_PopupHtmlView::OnBeforeNavigate2(LPCSTR url, DWORD flags, LPCSTR target, const std::string& post_data,
                                          LPCSTR headers, BOOL* cancel) {
  QMZ_HtmlViewScrollBar::OnBeforeNavigate2(url, flags, target, post_data, headers, cancel);
  // The dialog gets the same cancel flag after the base view, so an override there has the last
  // word.
  m_pDialog->OnBeforeNavigate2(url, flags, target, post_data, headers, cancel);
}

void QMZ_PopupHtmlView::OnQuit() {
  QMZ_HtmlViewScrollBar::OnQuit();
  m_pDialog->OnQuit();
}

IMPLEMENT_DYNCREATE(QMZ_Skin_HtmlPopupDialog, QMZ_Skin_PopupDialog)

BEGIN_MESSAGE_MAP(QMZ_Skin_HtmlPopupDialog, QMZ_Skin_PopupDialog)
  ON_WM_SIZE()
  ON_WM_ERASEBKGND()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

QMZ_Skin_HtmlPopupDialog::QMZ_Skin_HtmlPopupDialog(CWnd* parent)
    : QMZ_Skin_PopupDialog(parent), m_pView(std::make_unique<QMZ_PopupHtmlView>(this)) {}

// The template id is ignored and the frame comes from the base class. The html id is kept for
// OnInitDialog, where it is used if no address has been set.
QMZ_Skin_HtmlPopupDialog::QMZ_Skin_HtmlPopupDialog(UINT, UINT html_id, CWnd* parent)
    : QMZ_Skin_PopupDialog(parent), m_pView(std::make_unique<QMZ_PopupHtmlView>(this)), m_nHtmlResID(html_id) {}

QMZ_Skin_HtmlPopupDialog::~QMZ_Skin_HtmlPopupDialog() = default;

BOOL QMZ_Skin_HtmlPopupDialog::OnInitDialog() {
  QMZ_Skin_PopupDialog::OnInitDialog();
  CRect contents = GetContentsRect();
  // Created after the base step, whose layout supplies the contents rectangle. WS_VISIBLE is left
  // out on purpose: OnDocumentComplete shows the view once a page has loaded.
  m_pView->Create(nullptr, nullptr, WS_CHILD | WS_CLIPCHILDREN, contents, this, c_ViewID);
  // A stored address takes precedence over the html resource; with neither, the view stays empty.
  if (!m_strNavigateURL.IsEmpty()) {
    m_pView->Navigate2(m_strNavigateURL);
  } else if (m_nHtmlResID != 0) {
    LoadFromResource(m_nHtmlResID);
  }
  // FALSE tells the dialog manager not to set the focus; OnDocumentComplete gives it to the view.
  return FALSE;
}

BOOL QMZ_Skin_HtmlPopupDialog::LoadFromResource(const char* name) {
  std::string folder = plat::ResourceLibraryFolder(AfxGetResourceHandle());
  // The folder serves as a test that the resource library can be found, with a path under 259
  // characters. The address itself is built from the module handle and the name.
  if (folder.empty() || folder.size() >= 259 || !name) return FALSE;
  m_pView->Navigate2(plat::html::ResourceUrl(AfxGetResourceHandle(), name).c_str());
  return TRUE;
}

BOOL QMZ_Skin_HtmlPopupDialog::LoadFromResource(UINT id) {
  std::string folder = plat::ResourceLibraryFolder(AfxGetResourceHandle());
  // TRUE from either overload means that navigation was started, not that the page has loaded.
  if (folder.empty()) return FALSE;
  m_pView->Navigate2(plat::html::ResourceUrl(AfxGetResourceHandle(), id).c_str());
  return TRUE;
}

long QMZ_Skin_HtmlPopupDialog::GetDHtmlDocument(IHTMLDocument2** out) {
  if (!out) return E_FAIL;
  *out = nullptr;
  // The document is asked for only once the view has a window. Until a page is present the caller
  // gets E_FAIL and a null pointer, so the result must be tested before use.
  IHTMLDocument2* doc = m_pView->m_hWnd ? m_pView->GetHtmlDocument() : nullptr;
  if (!doc || !doc->HasPage()) return E_FAIL;
  *out = doc;
  return S_OK;
}

long QMZ_Skin_HtmlPopupDialog::SetNavigateURL(const char* url) {
  // A null clears the address, unlike in QMZ_Skin_HtmlPopup, where it is refused. With an empty
  // address OnInitDialog goes on to the html resource.
  m_strNavigateURL = url ? url : "";
  return S_OK;
}

long QMZ_Skin_HtmlPopupDialog::SetSubTitle(const char* text) {
  // Null is stored as an empty text. Nothing is repainted here.
  m_strSubTitle = text ? text : "";
  return S_OK;
}

long QMZ_Skin_HtmlPopupDialog::GetValueFromElementID(const char* id, CString& value) {
  IHTMLDocument2* doc = nullptr;
  // A missing id and a page that is not there yet give the same E_FAIL.
  if (!id || !*id || GetDHtmlDocument(&doc) != S_OK) return E_FAIL;
  return ValueOf(doc, id, value);
}

long QMZ_Skin_HtmlPopupDialog::GetValueFromElementID(const char* id, UINT& value) {
  return NumberOf([](void* self, const char* i, CString& v) {
    return static_cast<QMZ_Skin_HtmlPopupDialog*>(self)->GetValueFromElementID(i, v);
  }, this, id, value);
}

long QMZ_Skin_HtmlPopupDialog::GetTitle(CString& title) {
  IHTMLDocument2* doc = nullptr;
  if (GetDHtmlDocument(&doc) != S_OK) return E_FAIL;
  return TitleOf(doc, title);
}

void QMZ_Skin_HtmlPopupDialog::OnDocumentComplete(IDispatch*, LPCSTR url) {
  // The text is looked for anywhere in the address, not just at its start.
  if (!url || !*url || std::string_view(url).find("about://") != std::string_view::npos) return;
  if (m_pView->m_hWnd) {
    m_pView->ShowWindow(SW_SHOW);
    // The view must be visible before it can take the focus, so showing it comes first.
    m_pView->SetFocus();
  }
  CString title;
  // An empty page title also replaces the caption, since GetTitle reports success for it.
  if (GetTitle(title) == S_OK) SetTitle(title, false);
}

void QMZ_Skin_HtmlPopupDialog::OnNavigateComplete(IDispatch*, LPCSTR) {}
// Leaves the cancel flag alone, so navigation goes by what the view's base class decided.
void QMZ_Skin_HtmlPopupDialog::OnBeforeNavigate2(LPCSTR, DWORD, LPCSTR, const std::string&, LPCSTR, BOOL*) {}
// Reached through the view's OnQuit, so the browser quitting closes the dialog with the OK result.
void QMZ_Skin_HtmlPopupDialog::OnQuit() { OnOK(); }

void QMZ_Skin_HtmlPopupDialog::OnSize(UINT type, int cx, int cy) {
  // The base lays the frame out first, because the contents rectangle read below depends on the
  // new size.
  QMZ_Skin_PopupDialog::OnSize(type, cx, cy);
  // The first WM_SIZE can come before OnInitDialog has created the view, so its window is tested.
  if (m_pView->m_hWnd) {
    CRect c = GetContentsRect();
    m_pView->MoveWindow(&c, FALSE);
  }
}

// Skips the default erase, which would flash before the frame is painted.
BOOL QMZ_Skin_HtmlPopupDialog::OnEraseBkgnd(CDC*) { return TRUE; }

void QMZ_Skin_HtmlPopupDialog::OnDestroy() { QMZ_Skin_Popup::OnDestroy(); }

}  // namespace QMZ::Controls
