// HTML pages as the contents of skinned popups.
//
// QMZ_Skin_HtmlPopup is a DHTML dialog with skinned scroll bars drawn in the
// popup frame of QMZ_Skin_Popup: the same seventeen pieces, layout, region,
// painting, title and close button (4201, which cancels), with a default
// popup rectangle of 400 x 300. The browser fills the contents area. A page
// that closes itself ends the popup with IDOK; Escape does not close it, and
// Backspace and Enter reach the page. Its contents come out 8 pixels shorter
// than SetPopupRectFromContentsRect asks (it adds 63 where the frame lays out
// 71 with the default margins); the store's window sizes rely on that.
//
// QMZ_Skin_HtmlPopupDialog is a skinned popup dialog whose contents area
// holds an html view (QMZ_PopupHtmlView); the view shows itself and takes
// the focus when its first page other than an "about://" one completes, and
// the page's own end closes the dialog with IDOK.
//
// The value readers answer E_FAIL (0x80004005) for a null or empty id, no
// document, no element, or an element that is not an input field, and leave
// their output alone then.
//
// Threads: the windows' own thread; the browser's events arrive on it.
#pragma once
#include <memory>
#include "QMZ_Controls/QMZ_Bitmap.h"
#include "QMZ_Controls/QMZ_HtmlScrollBar.h"
#include "QMZ_Controls/QMZ_Skin_Button.h"
#include "QMZ_Controls/QMZ_Skin_Popup.h"

namespace QMZ::Controls {

class QMZ_Skin_HtmlPopup : public QMZ_DHtmlDialogScrollBar {
  DECLARE_DYNCREATE(QMZ_Skin_HtmlPopup)

 public:
  static constexpr UINT c_DefaultTemplate = 4210;
  static constexpr UINT c_DefaultHtml = 4211;

  // Template 4210 and html resource 4211.
  explicit QMZ_Skin_HtmlPopup(CWnd* parent = nullptr);
  QMZ_Skin_HtmlPopup(UINT template_id, UINT html_id, CWnd* parent);
  ~QMZ_Skin_HtmlPopup() override;

  // The frame operations, as QMZ_Skin_Popup's.
  virtual long InitFont();
  virtual long InitControl();
  virtual long FinalControl();
  virtual UINT HitTest(CPoint screen);
  // Navigates the browser (no flags, frame, post data or headers); E_FAIL
  // for a null address or without a window.
  virtual long PageNavigate(const char* url);
  // The address opened at start; E_FAIL for null.
  virtual long SetNavigateURL(const char* url);
  // The leading decimal number of the field's text (atoi).
  virtual long GetValueFromElementID(const char* id, UINT& value);
  virtual long GetValueFromElementID(const char* id, CString& value);
  // The document's title; E_FAIL without a document.
  virtual long GetTitle(CString& title);
  virtual long SetPopupRect(CRect rect, bool keep_position);
  // SetPopupRect with the current popup rectangle's top-left corner and the
  // contents' size + (30, 63): the margins do not enter it.
  virtual long SetPopupRectFromContentsRect(CRect contents, bool keep_position);
  virtual long SetTitle(const char* title, bool repaint);
  virtual long LoadSkinImages();
  virtual long UpdateDrawRect(CRect window);
  virtual long UpdateDrawRegion();
  virtual long SetInframeTopMargin(int margin);
  virtual long SetInframeBottomMargin(int margin);
  virtual int GetMaxInframeTopMargin();
  virtual int GetMaxInframeBottomMargin();
  virtual long Draw(CDC* dc);
  virtual long DrawBackground(CDC* dc);
  virtual long DrawContentsBackground(CDC* dc);
  virtual long DrawTitle(CDC* dc);
  virtual long SendMessageToParent(UINT msg, WPARAM wp, LPARAM lp);

  BOOL OnInitDialog() override;
  // Unless the address is empty or "about:blank...": the page's title
  // becomes the popup's.
  void OnDocumentComplete(IDispatch* disp, LPCSTR url) override;
  // The page closing itself: the browser stays, the popup ends with IDOK.
  void OnWindowClosing(BOOL child, BOOL* cancel) override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // What the layout gave (client coordinates; the popup rectangle in screen
  // coordinates).
  CRect GetPopupRect() const;
  CRect GetContentsRect() const;
  CRect GetTitleRect() const;
  CRect GetCloseRect() const;
  const CString& GetPopupTitle() const;
  const CString& GetNavigateURL() const { return m_strNavigateURL; }
  QMZ_Skin_Button* GetCloseButton() const;

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg LRESULT OnNcHitTest(CPoint p);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnDestroy();
  afx_msg void OnCloseButton();
  DECLARE_MESSAGE_MAP()

 private:
  // The frame: a QMZ_Skin_Popup that never has a window of its own, whose
  // pieces, rectangles, region, title and close button are this popup's.
  struct Frame;
  std::unique_ptr<Frame> m_pFrame;
  CString m_strNavigateURL;
  // Stores both margins and lays the popup out again when it has a window.
  long ApplyMargins(int top, int bottom);
};

class QMZ_Skin_HtmlPopupDialog;

// The html view inside QMZ_Skin_HtmlPopupDialog: each browser event gets the
// QMZ_HtmlViewScrollBar handling, then the dialog's hook of that meaning.
class QMZ_PopupHtmlView : public QMZ_HtmlViewScrollBar {
 public:
  explicit QMZ_PopupHtmlView(QMZ_Skin_HtmlPopupDialog* dialog) : m_pDialog(dialog) {}
  void OnDocumentComplete(LPCSTR url) override;
  void OnNavigateComplete2(LPCSTR url) override;
  void OnBeforeNavigate2(LPCSTR url, DWORD flags, LPCSTR target, const std::string& post_data, LPCSTR headers,
                         BOOL* cancel) override;
  void OnQuit() override;

 private:
  QMZ_Skin_HtmlPopupDialog* m_pDialog;
};

class QMZ_Skin_HtmlPopupDialog : public QMZ_Skin_PopupDialog {
  DECLARE_DYNCREATE(QMZ_Skin_HtmlPopupDialog)

 public:
  static constexpr UINT c_ViewID = 1;

  explicit QMZ_Skin_HtmlPopupDialog(CWnd* parent = nullptr);
  // The template id is accepted and not used; the html resource id is kept.
  QMZ_Skin_HtmlPopupDialog(UINT template_id, UINT html_id, CWnd* parent);
  ~QMZ_Skin_HtmlPopupDialog() override;

  // The view's document (null first); E_FAIL when there is none.
  virtual long GetDHtmlDocument(IHTMLDocument2** out);
  virtual long SetNavigateURL(const char* url);
  virtual long SetSubTitle(const char* text);
  // Unless the address is empty or holds "about://": the view is shown and
  // focused and the page's title becomes the popup's.
  virtual void OnDocumentComplete(IDispatch* disp, LPCSTR url);
  virtual void OnNavigateComplete(IDispatch* disp, LPCSTR url);
  virtual void OnBeforeNavigate2(LPCSTR url, DWORD flags, LPCSTR target, const std::string& post_data,
                                 LPCSTR headers, BOOL* cancel);
  // The page's own end: OnOK.
  virtual void OnQuit();

  BOOL OnInitDialog() override;
  // "res://<current module's file>/<name>"; FALSE when the module's path
  // cannot be read or fills the whole 260-character buffer.
  BOOL LoadFromResource(const char* name);
  // "res://<current module's file>/<id>"; FALSE when the path cannot be read.
  BOOL LoadFromResource(UINT id);
  long GetValueFromElementID(const char* id, CString& value);
  long GetValueFromElementID(const char* id, UINT& value);
  long GetTitle(CString& title);
  using QMZ_Skin_PopupDialog::GetTitle;  // the popup's own title

  QMZ_PopupHtmlView& GetView() { return *m_pView; }
  const CString& GetNavigateURL() const { return m_strNavigateURL; }
  const CString& GetSubTitle() const { return m_strSubTitle; }
  UINT GetHtmlResID() const { return m_nHtmlResID; }

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  CString m_strNavigateURL;
  std::unique_ptr<QMZ_PopupHtmlView> m_pView;
  QMZ_Skin_Button m_Button;
  CString m_strSubTitle;
  UINT m_nHtmlResID = 0;
  QMZ_Bitmap m_Bitmap;
  CFont m_Font;
};

}  // namespace QMZ::Controls
