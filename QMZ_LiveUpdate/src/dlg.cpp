/*
 * Runs the update window as a thin shell around its model. OnInitDialog prepares the window and
 * starts the model; from then on clicks and worker messages go to the model, which answers through
 * the view methods that show, enable or redraw things. OnPaint asks the model for its state and
 * texts each time and keeps no copy. Boxes wanted by other threads are passed to the window's
 * thread by a sent message. On the way out the model is shut down before the window and the
 * drawing objects go.
 */
#include "dlg.h"

#include "QMZ_HttpDown/QMZ_HttpDown.h"
#include "messages.h"
#include "plat/resource.h"
#include "plat/winsys.h"

namespace QMZ::LiveUpdate {

namespace {

// The second argument of WM_CTLCOLOR* as the framework hands it on.
constexpr UINT kCtlColorDlg = 4;
constexpr UINT kCtlColorStatic = 6;

constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBodyText = 0x6A6A6A;

// Entry i of both tables belongs to m_Check[i] with id 200 + i, so their order must stay the same.
constexpr RECT kCheckRects[3] = {{43, 130, 343, 150}, {43, 150, 343, 170}, {43, 170, 343, 190}};
constexpr const char* kCheckTexts[3] = {"Internet Explorer 6.0", "Direct X 8.0", "Media Player 9.0"};
constexpr RECT kYesRect{158, 217, 208, 239};
constexpr RECT kNoRect{212, 217, 272, 239};
constexpr POINT kFileBarAt{35, 150};
constexpr POINT kTotalBarAt{35, 200};

}  // namespace

// Indexed by the model's text number; InvalidateText() and OnPaint() share these rectangles, so a
// text is redrawn exactly where it was drawn.
const RECT QMZ_LiveUpdateDlg::kTextRects[4] = {
    {43, 131, 343, 146}, {360, 131, 397, 146}, {43, 182, 343, 197}, {360, 182, 397, 197}};
const RECT QMZ_LiveUpdateDlg::kHeaderRects[3] = {{43, 15, 397, 35}, {43, 57, 397, 77}, {43, 82, 397, 102}};

// Points at the asking thread's own strings. That works only because the request is sent, not
// posted: the sender stays blocked until the box is closed.
struct QMZ_LiveUpdateDlg::BoxRequest {
  HWND owner;
  const std::string* text;
  const std::string* caption;
  UINT type;
};

BEGIN_MESSAGE_MAP(QMZ_LiveUpdateDlg, CDialog)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_CTLCOLOR()
  ON_WM_NCHITTEST()
  ON_WM_SYSCOMMAND()
  ON_WM_CONTEXTMENU()
  ON_WM_DESTROY()
  ON_BN_CLICKED(210, &QMZ_LiveUpdateDlg::OnYes)
  ON_BN_CLICKED(211, &QMZ_LiveUpdateDlg::OnNo)
  ON_BN_CLICKED(200, &QMZ_LiveUpdateDlg::OnCheckBox)
  ON_BN_CLICKED(201, &QMZ_LiveUpdateDlg::OnCheckBox)
  ON_BN_CLICKED(202, &QMZ_LiveUpdateDlg::OnCheckBox)
  ON_MESSAGE(QMZ::HttpDown::WM_QMZ_HTTPDOWN_START, &QMZ_LiveUpdateDlg::OnWorkerMessage)
  ON_MESSAGE(QMZ::HttpDown::WM_QMZ_HTTPDOWN_COMPLETE, &QMZ_LiveUpdateDlg::OnWorkerMessage)
  ON_MESSAGE(QMZ::HttpDown::WM_QMZ_HTTPDOWN_STOP, &QMZ_LiveUpdateDlg::OnWorkerMessage)
  ON_MESSAGE(QMZ::HttpDown::WM_QMZ_HTTPDOWN_ERROR, &QMZ_LiveUpdateDlg::OnWorkerMessage)
  ON_MESSAGE(QMZ::HttpDown::WM_QMZ_HTTPDOWN_READDATA, &QMZ_LiveUpdateDlg::OnWorkerMessage)
  ON_MESSAGE(QMZ::HttpDown::WM_QMZ_HTTPDOWN_ONEFILESTART, &QMZ_LiveUpdateDlg::OnWorkerMessage)
  ON_MESSAGE(QMZ::HttpDown::WM_QMZ_HTTPDOWN_ONEFILEEND, &QMZ_LiveUpdateDlg::OnWorkerMessage)
  ON_MESSAGE(CM_QMZ_LIVEUPDATE_SETUP_START, &QMZ_LiveUpdateDlg::OnWorkerMessage)
  ON_MESSAGE(CM_QMZ_LIVEUPDATE_SETUP_COMPLETE, &QMZ_LiveUpdateDlg::OnWorkerMessage)
  ON_MESSAGE(CM_QMZ_LIVEUPDATE_SETUP_STOP, &QMZ_LiveUpdateDlg::OnWorkerMessage)
  ON_MESSAGE(CM_QMZ_LIVEUPDATE_SETUP_ERROR, &QMZ_LiveUpdateDlg::OnWorkerMessage)
  ON_MESSAGE(CM_QMZ_LIVEUPDATE_SETUP_ONEFILE_START, &QMZ_LiveUpdateDlg::OnWorkerMessage)
  ON_MESSAGE(CM_QMZ_LIVEUPDATE_SETUP_ONEFILE_END, &QMZ_LiveUpdateDlg::OnWorkerMessage)
  ON_MESSAGE(CM_QMZ_LIVEUPDATE_CLOSE_PROGRAMS, &QMZ_LiveUpdateDlg::OnWorkerMessage)
  ON_MESSAGE(CM_QMZ_LIVEUPDATE_RESTART, &QMZ_LiveUpdateDlg::OnWorkerMessage)
  ON_MESSAGE(QMZ_LiveUpdateDlg::kMsgBox, &QMZ_LiveUpdateDlg::OnBoxRequest)
END_MESSAGE_MAP()

QMZ_LiveUpdateDlg::QMZ_LiveUpdateDlg(HINSTANCE resources, int mode, CWnd* parent)
    : CDialog(kTemplate, parent), m_hResources(resources), m_nMode(mode), m_Model(this) {
  // Made here rather than in OnInitDialog, so the destructor has the same three objects to delete
  // even if the dialog never opened.
  m_hBackBrush = CreateSolidBrush(m_clrBack);
  m_hHeaderFont = CreateFont(12, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "돋움");
  m_hBodyFont = CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "돋움");
}

QMZ_LiveUpdateDlg::~QMZ_LiveUpdateDlg() {
  // Comes first, while the controls the model reaches through the view still exist. After a normal
  // close OnDestroy has already called it, so Shutdown() must bear a second call.
  m_Model.Shutdown();
  if (QMZ_LiveUpdateUi* ui = &QMZ_LiveUpdateUi::Current(); ui == this) QMZ_LiveUpdateUi::Install(nullptr);
  DeleteObject(m_hBackBrush);
  DeleteObject(m_hHeaderFont);
  DeleteObject(m_hBodyFont);
}

BOOL QMZ_LiveUpdateDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Set before the boxes are installed, because ShowBox() compares the asking thread with it; 0
  // means not known yet.
  m_nUiThread = plat::GetCurrentThreadId();
  QMZ_LiveUpdateUi::Install(this);
  m_Icon.Attach(plat::LoadIconBitmap(m_hResources, 128));
  if (!m_Model.ReadLists()) return TRUE;  // the dialog has ended already
  CreateControls();
  if (m_Background.Load(m_hResources, 139)) {
    // The window takes the shape and the size of its picture.
    SetWindowPos(nullptr, 0, 0, m_Background.GetWidth(), m_Background.GetHeight(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // After the resize, since the centred position depends on the final size.
    CenterWindow();
    // The window owns the region once it is set, so it must not be deleted here.
    if (HRGN shape = m_Background.GetBitmapRegion(QMZ_Bitmap::kKey, 0x101010)) SetWindowRgn(shape, TRUE);
  }
  SetWindowText(m_Model.GetTitle().c_str());
  // Last, because the model may at once show, hide or enable the controls made above.
  m_Model.Start(m_nMode);
  return TRUE;
}

void QMZ_LiveUpdateDlg::CreateControls() {
  for (int i = 0; i < 3; ++i) {
    m_Check[i].Create(kCheckTexts[i], WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, kCheckRects[i], this,
                      static_cast<UINT>(200 + i));
    // The control only borrows the font; the dialog deletes it in its destructor.
    m_Check[i].SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_hBodyFont), FALSE);
    m_Check[i].SetCheck(BST_CHECKED);
  }
  for (auto [button, caption, rect, id] : {std::tuple{&m_Yes, "예", kYesRect, 210u},
                                           std::tuple{&m_No, "아니오", kNoRect, 211u}}) {
    button->SetBitmaps(m_hResources, 132, 133, 131, 0);
    button->SetCaption(caption);
    button->Create(id, rect, this, QMZ_LiveUpdateImageStrip::kHorizontal);
  }
  for (auto [bar, at, id] : {std::tuple{&m_FileProgress, kFileBarAt, 220u}, std::tuple{&m_TotalProgress, kTotalBarAt, 221u}}) {
    bar->SetBitmaps(m_hResources, 138, 137);
    bar->SetElementLayout(8, 9, 43);
    bar->SetRange(0, 100);
    bar->SetPos(0);
    // The size comes from the bar itself, so the bitmaps and the element layout have to be set
    // before this line.
    bar->Create("", WS_CHILD | WS_VISIBLE, CRect(at.x, at.y, at.x + bar->GetWidth(), at.y + bar->GetHeight()), this,
                id);
    bar->ShowWindow(SW_HIDE);
  }
}

// ---- the view ----

void QMZ_LiveUpdateDlg::EndDialog(int result) { CDialog::EndDialog(result); }

// Every state but the question shows the progress bars, so a new state would get them too.
void QMZ_LiveUpdateDlg::ShowState(int state) {
  const int question = state == QMZ_LiveUpdateDlgModel::kQuestion ? SW_SHOW : SW_HIDE;
  const int progress = state == QMZ_LiveUpdateDlgModel::kQuestion ? SW_HIDE : SW_SHOW;
  for (CButton& c : m_Check) c.ShowWindow(question);
  m_Yes.ShowWindow(question);
  m_No.ShowWindow(question);
  m_FileProgress.ShowWindow(progress);
  m_TotalProgress.ShowWindow(progress);
  Invalidate(FALSE);
}

// No erasing is needed: OnPaint() draws the background again under the text.
void QMZ_LiveUpdateDlg::InvalidateText(int index) { InvalidateRect(&kTextRects[index], FALSE); }

// Bar 0 is the current file and any other number the total; percent fits the range 0 to 100 set in
// CreateControls().
void QMZ_LiveUpdateDlg::SetProgress(int bar, int percent) {
  (bar == 0 ? m_FileProgress : m_TotalProgress).SetPos(percent);
}

void QMZ_LiveUpdateDlg::EnableCheckBox(int index, bool enable) { m_Check[index].EnableWindow(enable); }

bool QMZ_LiveUpdateDlg::IsCheckBoxTicked(int index) { return m_Check[index].GetCheck() == BST_CHECKED; }

void QMZ_LiveUpdateDlg::EnableYes(bool enable) { m_Yes.EnableWindow(enable); }

// ---- boxes ----

int QMZ_LiveUpdateDlg::ShowBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  // Another thread hands the box to the window's thread and waits for the pressed button's id. The
  // window's thread must therefore not block on that worker without serving sent messages, or both
  // would wait forever. Before the window exists the box is shown directly.
  if (m_hWnd && m_nUiThread != 0 && plat::GetCurrentThreadId() != m_nUiThread) {
    BoxRequest request{owner, &text, &caption, type};
    return static_cast<int>(::SendMessage(m_hWnd, kMsgBox, 0, reinterpret_cast<LPARAM>(&request)));
  }
  return ::MessageBox(owner, text.c_str(), caption.c_str(), type);
}

LRESULT QMZ_LiveUpdateDlg::OnBoxRequest(WPARAM, LPARAM lp) {
  const auto* r = reinterpret_cast<const BoxRequest*>(lp);
  return ::MessageBox(r->owner, r->text->c_str(), r->caption->c_str(), r->type);
}

void QMZ_LiveUpdateDlg::Message(HWND owner, const std::string& text, const std::string& caption, UINT kind) {
  ShowBox(owner, text, caption, MB_OK | kind);
}

// Only Yes counts as consent; a box that could not be shown returns 0 and so reads as no.
bool QMZ_LiveUpdateDlg::Ask(HWND owner, const std::string& text, const std::string& caption) {
  return ShowBox(owner, text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// ---- messages ----

LRESULT QMZ_LiveUpdateDlg::OnWorkerMessage(WPARAM wp, LPARAM lp) {
  // One handler serves all worker messages, and its parameters lack the message number, so that is
  // taken from the message being handled. The model's result goes back to the sender.
  return m_Model.OnMessage(GetCurrentMessage()->message, wp, lp);
}

void QMZ_LiveUpdateDlg::OnYes() { m_Model.OnYes(); }
void QMZ_LiveUpdateDlg::OnNo() { m_Model.OnNo(); }
void QMZ_LiveUpdateDlg::OnCheckBox() { m_Model.OnCheckBoxClicked(); }
// Cancelling takes the same path as the No button; the window closes only if the model calls
// EndDialog().
void QMZ_LiveUpdateDlg::OnCancel() { m_Model.OnNo(); }
void QMZ_LiveUpdateDlg::OnOK() {}  // Enter never ends the dialog

BOOL QMZ_LiveUpdateDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN &&
      (msg->wParam == VK_BACK || msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
    // Past the dialog keys: handled as by a plain window.
    ::TranslateMessage(msg);
    ::DispatchMessage(msg);
    // TRUE tells the framework the message is done; otherwise it would be dispatched a second
    // time.
    return TRUE;
  }
  return CDialog::PreTranslateMessage(msg);
}

HBRUSH QMZ_LiveUpdateDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color) {
  if (ctl_color == kCtlColorDlg || ctl_color == kCtlColorStatic) {
    // Text background and brush share one colour, so check box labels show no differing patch. The
    // brush stays the dialog's property.
    dc->SetBkColor(m_clrBack);
    return m_hBackBrush;
  }
  return CDialog::OnCtlColor(dc, wnd, ctl_color);
}

LRESULT QMZ_LiveUpdateDlg::OnNcHitTest(CPoint p) {
  CRect client;
  GetClientRect(&client);
  // A copy is converted, because the base class needs the point in screen coordinates.
  CPoint local = p;
  ScreenToClient(&local);
  if (client.PtInRect(local)) return HTCAPTION;  // dragged by any point
  return CDialog::OnNcHitTest(p);
}

void QMZ_LiveUpdateDlg::OnSysCommand(UINT id, LPARAM lp) {
  // The system uses the low four bits of the id itself, so they are masked off: 0x13 still gives
  // 0x10, which is kCmdAbout.
  if ((id & 0xFFF0) == kCmdAbout) {
    ShowAbout();
    return;
  }
  CDialog::OnSysCommand(id, lp);
}

void QMZ_LiveUpdateDlg::OnContextMenu(CWnd*, CPoint p) {
  // This platform's windows have no system menu; its one item of this
  // program is offered here.
  std::string text;
  if (plat::LoadString(m_hResources, 101, &text) == 0) return;
  CMenu menu;
  if (!menu.CreatePopupMenu()) return;
  menu.AppendMenu(MF_STRING, kCmdAbout, text.c_str());
  // TPM_RETURNCMD returns the chosen id instead of sending a command; a dismissed menu gives 0 and
  // nothing happens.
  const UINT chosen = menu.TrackPopupMenu(TPM_RETURNCMD, p.x, p.y, this);
  if (chosen == kCmdAbout) SendMessage(WM_SYSCOMMAND, kCmdAbout, 0);
}

void QMZ_LiveUpdateDlg::ShowAbout() {
  class About : public CDialog {
   public:
    About(QMZ_Bitmap& icon, CWnd* parent) : CDialog(kAboutTemplate, parent), icon_(icon) {}
    ~About() override {
      // The picture control does not free a bitmap set by STM_SETIMAGE, so the box does.
      if (picture_) DeleteObject(picture_);
    }
    BOOL OnInitDialog() override {
      CDialog::OnInitDialog();
      // The icon on the box's own face colour, its key colour left out.
      const int w = icon_.GetWidth(), h = icon_.GetHeight();
      CWnd* holder = GetDlgItem(1100);
      // Without the holder or a loaded icon the box still opens, just without a picture.
      if (!holder || w <= 0 || h <= 0) return TRUE;
      CClientDC screen(this);
      // Compatible with the screen, not with the memory context, which starts out monochrome and
      // would give a bitmap without colours.
      picture_ = CreateCompatibleBitmap(screen, w, h);
      HDC dc = CreateCompatibleDC(screen);
      HGDIOBJ old = SelectObject(dc, picture_);
      HBRUSH face = CreateSolidBrush(::GetSysColor(COLOR_3DFACE));
      RECT all{0, 0, w, h};
      FillRect(dc, &all, face);
      DeleteObject(face);
      icon_.DrawTransparent(dc, all, all, QMZ_Bitmap::kKey);
      // The bitmap must leave the memory context before the control gets it, as it can be selected
      // into only one context at a time.
      SelectObject(dc, old);
      DeleteDC(dc);
      holder->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture_));
      return TRUE;
    }

   private:
    QMZ_Bitmap& icon_;
    HBITMAP picture_ = nullptr;
  };
  About about(m_Icon, this);
  about.DoModal();
}

// Claims the erasing is done, which avoids flicker; OnPaint() covers the area with the background
// picture.
BOOL QMZ_LiveUpdateDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void QMZ_LiveUpdateDlg::OnPaint() {
  CPaintDC dc(this);
  if (IsIconic()) {
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, m_clrBack);
    const int w = m_Icon.GetWidth(), h = m_Icon.GetHeight();
    // An odd remainder rounds up: a client 37 wide and an icon 32 wide give (37 - 32 + 1) / 2 = 3.
    m_Icon.Draw(dc, (client.Width() - w + 1) / 2, (client.Height() - h + 1) / 2);
    return;
  }
  m_Background.Draw(dc, 0, 0);
  const int state = m_Model.GetState();
  // The question's panel ends at y 207, above the buttons at 217; the download has no buttons
  // showing, so its panel runs to 235.
  if (state == QMZ_LiveUpdateDlgModel::kQuestion) dc.FillSolidRect(CRect(23, 120, 397, 207), m_clrBack);
  if (state == QMZ_LiveUpdateDlgModel::kDownload) dc.FillSolidRect(CRect(23, 120, 397, 235), m_clrBack);
  dc.SetBkMode(TRANSPARENT);
  HGDIOBJ old_font = dc.SelectObject(m_hHeaderFont);
  for (int line = 0; line < 3; ++line) {
    const std::string text = m_Model.GetHeaderLine(line);
    // An empty line is skipped but keeps its place; the lines after it do not move up.
    if (text.empty()) continue;
    RECT r = kHeaderRects[line];
    dc.SetTextColor(line == 0 ? kBlack : kWhite);
    ::DrawText(dc, text, &r, DT_LEFT | DT_SINGLELINE);
  }
  // In the question state the check boxes occupy this area, so the body texts are left out.
  if (state != QMZ_LiveUpdateDlgModel::kQuestion) {
    dc.SelectObject(m_hBodyFont);
    dc.SetTextColor(kBodyText);
    for (int i = 0; i < 4; ++i) {
      RECT r = kTextRects[i];
      ::DrawText(dc, m_Model.GetText(i), &r, DT_LEFT | DT_SINGLELINE);
    }
  }
  // Puts the old font back before the context goes, so the dialog's fonts are not in use when they
  // are deleted.
  dc.SelectObject(old_font);
}

void QMZ_LiveUpdateDlg::OnDestroy() {
  // Done while the window handle is still valid, so messages sent by workers until then still have
  // a target.
  m_Model.Shutdown();
  if (&QMZ_LiveUpdateUi::Current() == this) QMZ_LiveUpdateUi::Install(nullptr);
  CDialog::OnDestroy();
}

}  // namespace QMZ::LiveUpdate
