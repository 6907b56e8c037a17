// HTML pages inside the suite's windows with skinned scroll bars: a view
// (QMZ_HtmlViewScrollBar, a CHtmlView) and a DHTML dialog
// (QMZ_DHtmlDialogScrollBar, a CDHtmlDialog). The browser shows no bars of
// its own; the scroll-bar kit's bars sit on the hosting window (the view's
// or the dialog's), their ranges come from the page body's scroll metrics,
// a user's scrolling is written back to the body, and a sink on the page's
// window re-reads the metrics whenever the page scrolls or is resized.
//
// The sink is disconnected while the browser navigates and connected when a
// document completes (the view leaves "about:blank" pages alone); the
// window's destruction disconnects it.
//
// Threads: the windows' own thread; the browser's events arrive on it.
#pragma once
#include "QMZ_Controls/QMZ_ScrollBarHelper.h"
#include "plat/framework.h"
#include "plat/html.h"

namespace QMZ::Controls {

// The host flags both hosting classes give the browser (0x28008D).
constexpr DWORD kHtmlHostFlags = DOCHOSTUIFLAG_DIALOG | DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO |
                                 DOCHOSTUIFLAG_FLAT_SCROLLBAR | DOCHOSTUIFLAG_NOTHEME |
                                 DOCHOSTUIFLAG_NO3DOUTERBORDER;

// The sink on the page's window: onscroll and onresize run the owner's
// SetupScrollBars. Connected while the cookie is not 0.
class QMZ_HtmlScrollEventSink : public plat::html::WindowEventSink {
 public:
  QMZ_HtmlScrollEventSink() = default;
  QMZ_HtmlScrollEventSink(const QMZ_HtmlScrollEventSink&) = delete;
  QMZ_HtmlScrollEventSink& operator=(const QMZ_HtmlScrollEventSink&) = delete;
  ~QMZ_HtmlScrollEventSink() override = default;
  // Disconnects, then connects to the window of the page shown: 0, or
  // E_FAIL without a document or page.
  long Connect();
  // Nothing while not connected (0). Otherwise unadvises at the page
  // shown; when it no longer holds the connection the cookie stays and
  // the failure is answered.
  long Disconnect();
  DWORD GetCookie() const { return m_dwCookie; }

  void OnScroll() override { Setup(); }
  void OnResize() override { Setup(); }

 protected:
  // The document the owner shows (null without one) and its bar update.
  virtual IHTMLDocument2* Document() = 0;
  virtual void Setup() = 0;

 private:
  DWORD m_dwCookie = 0;
};

class QMZ_HtmlViewScrollBar : public CHtmlView {
  DECLARE_DYNCREATE(QMZ_HtmlViewScrollBar)

 public:
  QMZ_HtmlViewScrollBar();
  ~QMZ_HtmlViewScrollBar() override;

  // The body's scroll metrics on the skinned bars (position, page = client
  // size, maximum = scroll size - 1); E_FAIL without a window, browser,
  // page or body.
  long SetupScrollBars();
  bool IsScrollSinkConnected() const { return m_ScrollSink.GetCookie() != 0; }
  QMZ_ScrollBarHelper& GetScrollBarHelper() { return m_ScrollBar; }

  void OnBeforeNavigate2(LPCSTR url, DWORD flags, LPCSTR target, const std::string& post_data, LPCSTR headers,
                         BOOL* cancel) override;
  void OnNavigateComplete2(LPCSTR url) override;
  // Unless the address is empty or "about:blank...": the bars are set up
  // and the sink connected.
  void OnDocumentComplete(LPCSTR url) override;
  void OnQuit() override;
  HRESULT OnShowContextMenu(DWORD id, LPPOINT pt, IUnknown* target, IDispatch* reserved) override;
  HRESULT OnGetHostInfo(DOCHOSTUIINFO* info) override;

 protected:
  // The view is not deleted with its window: its owner frees it.
  void PostNcDestroy() override;
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnDestroy();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint p);
  afx_msg void OnCoolSbCustomDraw(NMHDR* nm, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  struct Sink final : QMZ_HtmlScrollEventSink {
    explicit Sink(QMZ_HtmlViewScrollBar* o) : owner(o) {}
    QMZ_HtmlViewScrollBar* owner;
    IHTMLDocument2* Document() override { return owner->GetHtmlDocument(); }
    void Setup() override { owner->SetupScrollBars(); }
  };
  Sink m_ScrollSink{this};
  QMZ_ScrollBarHelper m_ScrollBar;
};

class QMZ_DHtmlDialogScrollBar : public CDHtmlDialog {
  DECLARE_DYNAMIC(QMZ_DHtmlDialogScrollBar)

 public:
  QMZ_DHtmlDialogScrollBar();
  QMZ_DHtmlDialogScrollBar(UINT template_id, UINT html_id, CWnd* parent);
  QMZ_DHtmlDialogScrollBar(LPCSTR template_name, LPCSTR html_name, CWnd* parent);
  ~QMZ_DHtmlDialogScrollBar() override;

  // The page closing its own window: the browser stays (cancel), and the
  // dialog, when it has a window, ends with OnCancel.
  virtual void OnWindowClosing(BOOL child, BOOL* cancel);
  // S_OK: no browser context menu.
  virtual long OnShowContextMenu(DWORD id, POINT* pt, IUnknown* target, IDispatch* reserved);

  BOOL OnInitDialog() override;
  // As the view's, plus the body's "scroll" attribute: "no" gives no
  // range, "yes" keeps the bars shown (disabled when nothing scrolls).
  long SetupScrollBars();
  bool IsScrollSinkConnected() const { return m_ScrollSink.GetCookie() != 0; }
  QMZ_ScrollBarHelper& GetScrollBarHelper() { return m_ScrollBar; }

  void OnBeforeNavigate(IDispatch* disp, LPCSTR url) override;
  void OnNavigateComplete(IDispatch* disp, LPCSTR url) override;
  void OnDocumentComplete(IDispatch* disp, LPCSTR url) override;

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnDestroy();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint p);
  afx_msg void OnCoolSbCustomDraw(NMHDR* nm, LRESULT* result);
  DECLARE_MESSAGE_MAP()
  DECLARE_EVENTSINK_MAP()

 private:
  struct Sink final : QMZ_HtmlScrollEventSink {
    explicit Sink(QMZ_DHtmlDialogScrollBar* o) : owner(o) {}
    QMZ_DHtmlDialogScrollBar* owner;
    IHTMLDocument2* Document() override {
      IHTMLDocument2* doc = nullptr;
      return owner->GetDHtmlDocument(&doc) == S_OK ? doc : nullptr;
    }
    void Setup() override { owner->SetupScrollBars(); }
  };
  Sink m_ScrollSink{this};
  QMZ_ScrollBarHelper m_ScrollBar;
};

}  // namespace QMZ::Controls
