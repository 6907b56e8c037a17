// The framework classes: message maps chained to the base class,
// reflection of notifications to the control that sent them, creation and
// subclassing, PreTranslateMessage from the pump, CDialog with data
// exchange run modally while scripted input arrives, run-time classes,
// threads, and the message box on a worker thread without an owner.
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "plat/framework.h"
#include "plat/gdi_surface.h"
#include "plat/window_input.h"
#include "test_util.h"

namespace {

using wintest::PumpUntil;

// Drives live windows through the framework and compares what reached small recording subclasses
// with what was sent. The reflection test shares this log between a button and its parent, so the
// order of entries shows who was asked first; it is cleared before each step. The dialog tests
// block in DoModal while a second thread plays the user. The message box tests turn that round:
// the box blocks a worker and the test thread types and clicks.
std::vector<std::string> g_log;

class ReflectingButton : public CButton {
 public:
  bool decline = false;  // answer FALSE from the _EX handler
  HBRUSH brush = nullptr;

 protected:
  // The return value routes the click: TRUE ends it here, FALSE passes it on to the parent's
  // ON_BN_CLICKED. The entry is logged in both cases.
  afx_msg BOOL OnClicked() {
    g_log.push_back("button");
    return decline ? FALSE : TRUE;
  }
  // A null brush counts as no answer, and the parent's OnCtlColor is asked next; any other brush
  // goes back to the sender of the colour message.
  afx_msg HBRUSH CtlColor(CDC*, UINT) {
    g_log.push_back("button colour");
    return brush;
  }
  // Logs the low 16 bits: 0xFFFFF001 & 0xFFFF is 0xF001, 61441 in decimal, which the test expects.
  // The 4 becomes the return value of the WM_NOTIFY; the parent would store 9, so the number tells
  // who answered.
  afx_msg void OnCustom(NMHDR* nm, LRESULT* result) {
    g_log.push_back("button notify " + std::to_string(nm->code & 0xFFFF));
    *result = 4;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ReflectingButton, CButton)
  ON_CONTROL_REFLECT_EX(BN_CLICKED, &ReflectingButton::OnClicked)
  ON_WM_CTLCOLOR_REFLECT()
  ON_NOTIFY_REFLECT(0xF001, &ReflectingButton::OnCustom)
END_MESSAGE_MAP()

class OwnerDrawn : public CButton {
 public:
  int draws = 0;
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    ++draws;
    CDC* dc = CDC::FromHandle(dis->hDC);
    dc->FillSolidRect(&dis->rcItem, RGB(10, 200, 30));
  }
  bool presubclassed = false;

 protected:
  // The test creates the button as BS_PUSHBUTTON and reads BS_OWNERDRAW afterwards. Nothing is
  // removed because BS_PUSHBUTTON is 0; with another starting type the old bits would mix with the
  // new ones.
  void PreSubclassWindow() override {
    presubclassed = true;
    ModifyStyle(0, BS_OWNERDRAW);
    CButton::PreSubclassWindow();
  }
};

class Host : public CWnd {
 public:
  bool created = false;
  int paints = 0;
  std::vector<UINT> pretranslated;

  // Records the key-down before deciding, so Q is in the list although it is eaten. TRUE keeps the
  // pump from translating and dispatching the message.
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN) pretranslated.push_back(static_cast<UINT>(msg->wParam));
    return msg->message == WM_KEYDOWN && msg->wParam == 'Q';  // eats Q
  }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs) {
    created = true;
    return CWnd::OnCreate(cs);
  }
  // The count comes first and the base call does the validating; a region left invalid would bring
  // WM_PAINT back without end.
  afx_msg void OnPaint() {
    ++paints;
    CWnd::OnPaint();  // the default: validates
  }
  afx_msg void OnButton() { g_log.push_back("parent"); }
  afx_msg HBRUSH OnCtlColor(CDC*, CWnd*, UINT) {
    g_log.push_back("parent colour");
    return static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  }
  afx_msg void OnCustom(NMHDR*, LRESULT* result) {
    g_log.push_back("parent notify");
    *result = 9;
  }
  DECLARE_MESSAGE_MAP()
};

// The id 100 is the one the test gives its ReflectingButton, so clicks and notifications from the
// other children do not match. The colour entry has no id.
BEGIN_MESSAGE_MAP(Host, CWnd)
  ON_WM_CREATE()
  ON_WM_PAINT()
  ON_BN_CLICKED(100, &Host::OnButton)
  ON_WM_CTLCOLOR()
  ON_NOTIFY(0xFFFFF001, 100, &Host::OnCustom)
END_MESSAGE_MAP()

TEST(Framework, ReflectedNotificationsReachTheControlFirst) {
  Host host;
  ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr));
  EXPECT_TRUE(host.created);
  EXPECT_EQ(CWnd::FromHandlePermanent(host.m_hWnd), &host);
  ReflectingButton button;
  ASSERT_TRUE(button.Create("Go", WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 80, 40), &host, 100));

  // A reflected _EX handler that takes the click keeps it from the parent;
  // one that declines lets the parent have it after it.
  g_log.clear();
  button.SendMessage(BM_CLICK);
  EXPECT_EQ(g_log, (std::vector<std::string>{"button"}));
  g_log.clear();
  button.decline = true;
  button.SendMessage(BM_CLICK);
  EXPECT_EQ(g_log, (std::vector<std::string>{"button", "parent"}));

  // Colours: the control's reflected answer wins; without one the parent decides.
  HDC dc = ::GetDC(button.m_hWnd);
  g_log.clear();
  button.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  // The host receives the message and lParam names the control to be asked, so the button's brush
  // comes back through the parent's window procedure.
  EXPECT_EQ(host.SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(button.m_hWnd)),
            reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(g_log, (std::vector<std::string>{"button colour"}));
  g_log.clear();
  button.brush = nullptr;
  EXPECT_EQ(host.SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(button.m_hWnd)),
            reinterpret_cast<LRESULT>(GetStockObject(GRAY_BRUSH)));
  EXPECT_EQ(g_log, (std::vector<std::string>{"button colour", "parent colour"}));
  ::ReleaseDC(button.m_hWnd, dc);

  // WM_NOTIFY codes are matched on their low 16 bits (the scroll-bar kit's 0xFFFFF001).
  g_log.clear();
  NMHDR nm{button.m_hWnd, 100, 0xFFFFF001u};
  EXPECT_EQ(host.SendMessage(WM_NOTIFY, 100, reinterpret_cast<LPARAM>(&nm)), 4);
  EXPECT_EQ(g_log, (std::vector<std::string>{"button notify 61441"}));

  // An owner-drawn button draws itself through its own DrawItem.
  OwnerDrawn od;
  ASSERT_TRUE(od.Create("", WS_VISIBLE | BS_PUSHBUTTON, CRect(100, 10, 140, 40), &host, 101));
  EXPECT_TRUE(od.presubclassed);
  EXPECT_EQ(od.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
  ASSERT_TRUE(PumpUntil([&] { return od.draws > 0 && host.paints > 0; }));
  HBITMAP surface = GetWindowSurface(host.m_hWnd);
  // (120, 25) is the middle of the button's rectangle (100, 10)-(140, 40) in the host, so the
  // child's drawing has to appear in the host's surface.
  EXPECT_EQ(plat::gdi::BitmapPixel(surface, 120, 25), RGB(10, 200, 30));

  // Keys reach PreTranslateMessage of the windows from the target up; Q is eaten.
  CEdit edit;
  ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_AUTOHSCROLL, CRect(10, 50, 150, 70), &host, 102));
  // Injected keys go to the window with the focus; the host then sees them as the parent of their
  // target.
  edit.SetFocus();
  plat::input::Key('Q', true);
  plat::input::Key('Q', false);
  plat::input::Key('W', true);
  plat::input::Key('W', false);
  // AfxPumpMessage waits when the queue is empty, so each turn peeks first; the loop would
  // otherwise hang after the last message.
  for (int i = 0; i < 4 && ::PeekMessage(nullptr, nullptr, 0, 0, PM_NOREMOVE); ++i) AfxPumpMessage();
  EXPECT_EQ(host.pretranslated, (std::vector<UINT>{'Q', 'W'}));
  // The children go with the host, so the button's object loses its handle although nobody
  // destroys it directly.
  host.DestroyWindow();
  EXPECT_EQ(host.m_hWnd, nullptr);  // detached after WM_NCDESTROY
  EXPECT_EQ(button.m_hWnd, nullptr);
}

// Has to be created with new, since PostNcDestroy, the last call for a destroyed window, deletes
// the object. The counter is static so that it can be read when the object is gone.
class SelfOwned : public CWnd {
 public:
  static int deleted;
  ~SelfOwned() override { ++deleted; }

 protected:
  void PostNcDestroy() override { delete this; }
};
int SelfOwned::deleted = 0;

TEST(Framework, SubclassingAndPostNcDestroy) {
  wintest::Handler h;
  HWND top = wintest::Make(&h, WS_POPUP, 0, 0, 100, 100);
  HWND child = wintest::Make(&h, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top, 7);
  auto* w = new SelfOwned;
  ASSERT_TRUE(w->SubclassDlgItem(7, CWnd::FromHandle(top)));
  EXPECT_EQ(CWnd::FromHandlePermanent(child), w);
  EXPECT_FALSE(w->SubclassWindow(child));  // already attached
  // Messages still reach the window's own procedure through the object.
  h.Clear();
  ::SendMessage(child, WM_USER + 1, 0, 0);
  // One entry means that the object, which has no handler for this message, passed it on once,
  // neither swallowing nor doubling it.
  EXPECT_EQ(h.Of(WM_USER + 1).size(), 1u);
  // A temporary object stands for a window without one.
  CWnd* temp = CWnd::FromHandle(top);
  EXPECT_EQ(temp->m_hWnd, top);
  EXPECT_EQ(CWnd::FromHandlePermanent(top), nullptr);
  // Frees the temporary objects, so temp must not be used from here on. The window itself stays.
  CWnd::DeleteTempMap();
  ::DestroyWindow(top);
  // The child went with its parent and w has deleted itself. The pointer is dangling now, so the
  // test looks at the static counter and the handle map instead.
  EXPECT_EQ(SelfOwned::deleted, 1);
  EXPECT_EQ(CWnd::FromHandlePermanent(child), nullptr);
}

class Animal : public CObject {
  DECLARE_DYNCREATE(Animal)
};
IMPLEMENT_DYNCREATE(Animal, CObject)
class Cat : public Animal {
  DECLARE_DYNCREATE(Cat)
};
// The second argument links the class to its base. IsKindOf follows this chain, here from Cat over
// Animal to CObject.
IMPLEMENT_DYNCREATE(Cat, Animal)

TEST(Framework, RuntimeClassesAndDynamicCreation) {
  std::unique_ptr<CObject> o(RUNTIME_CLASS(Cat)->CreateObject());
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(Animal)));
  EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(o->IsKindOf(RUNTIME_CLASS(CWnd)));
  EXPECT_STREQ(o->GetRuntimeClass()->m_lpszClassName, "Cat");
  EXPECT_EQ(CRuntimeClass::FromName("Cat"), RUNTIME_CLASS(Cat));
  EXPECT_EQ(RUNTIME_CLASS(CDialog)->CreateObject(), nullptr);  // not dynamically creatable
  EXPECT_TRUE(RUNTIME_CLASS(CDialog)->IsDerivedFrom(RUNTIME_CLASS(CWnd)));
}

TEST(Framework, StringsAndRects) {
  CString s("  Hello, World  ");
  s.Trim();
  EXPECT_EQ(s, "Hello, World");
  EXPECT_EQ(s.Find(','), 5);
  EXPECT_EQ(s.Mid(7), "World");
  // Left returns a new string, so MakeUpper changes that copy. s keeps its small letters, which
  // the Replace below counts on.
  EXPECT_EQ(s.Left(5).MakeUpper(), "HELLO");
  EXPECT_EQ(s.Right(99), s);
  EXPECT_EQ(s.Replace("o", "0"), 2);
  EXPECT_EQ(s, "Hell0, W0rld");
  CString f;
  f.Format("%02d:%02d", 62, 5);
  EXPECT_EQ(f, "62:05");
  int pos = 0;
  CString text("2@#A1@#B1");
  // The delimiters are a set of characters and a run of them is skipped whole, so "@#" yields no
  // empty token. pos moves past each token; with nothing left the result is empty and pos becomes
  // -1.
  EXPECT_EQ(text.Tokenize("@#", pos), "2");
  EXPECT_EQ(text.Tokenize("@#", pos), "A1");
  EXPECT_EQ(text.Tokenize("@#", pos), "B1");
  EXPECT_EQ(text.Tokenize("@#", pos), "");
  EXPECT_EQ(pos, -1);
  // ReleaseBuffer has to follow the direct write: it takes the new length from the terminating
  // null, 3 for "abc".
  char* buf = f.GetBuffer(16);
  std::strcpy(buf, "abc");
  f.ReleaseBuffer();
  EXPECT_EQ(f.GetLength(), 3);
  EXPECT_EQ(CString("abc").CompareNoCase("ABC"), 0);

  CRect r(10, 20, 110, 70);
  EXPECT_EQ(r.Width(), 100);
  EXPECT_EQ(r.CenterPoint(), CPoint(60, 45));
  r.DeflateRect(5, 5);
  EXPECT_EQ(r, CRect(15, 25, 105, 65));
  // The left and top edges belong to the rectangle, the right and bottom ones do not: x 15 is
  // inside, x 105 outside.
  EXPECT_TRUE(r.PtInRect(CPoint(15, 25)));
  EXPECT_FALSE(r.PtInRect(CPoint(105, 25)));
  EXPECT_EQ(r & CRect(0, 0, 20, 30), CRect(15, 25, 20, 30));
  // -5 is packed as 0xFFFB in the low half and must be sign-extended when unpacked; read as
  // unsigned it would be 65531.
  EXPECT_EQ(CPoint(MAKELPARAM(static_cast<WORD>(-5), 7)), CPoint(-5, 7));
}

// ---- CDialog -----------------------------------------------------------------

constexpr int kName = 201, kAgree = 202;

// The order of the controls is the tab order, so the edit comes first and gets the initial focus
// the scripts wait for. The ampersand makes Alt+A toggle the check box, and the default button
// answers Return.
plat::DialogTemplate FormTemplate() {
  plat::DialogTemplate t;
  t.cx = 180;
  t.cy = 80;
  t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  t.caption = "Form";
  t.font_size = 9;
  t.font_face = "DejaVu Sans";
  t.controls.push_back({kName, "edit", 8, 8, 120, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, ""});
  t.controls.push_back({kAgree, "button", 8, 28, 100, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, "&Agree"});
  t.controls.push_back({IDOK, "button", 64, 60, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, "OK"});
  t.controls.push_back({IDCANCEL, "button", 120, 60, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP, "Cancel"});
  return t;
}

// shown hands the window to the script thread and is atomic because two threads use it. The plain
// members belong to the dialog's thread; the tests read them after DoModal has returned.
class Form : public CDialog {
 public:
  Form() { SetTemplate(FormTemplate()); }
  CString name = "Ann";
  int agree = 0;
  CEdit name_edit;
  std::atomic<HWND> shown{nullptr};
  int inits = 0;

 protected:
  // The base call runs the first exchange, so shown is published when the edit already holds the
  // name. TRUE leaves it to the dialog to set the focus.
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    ++inits;
    shown = m_hWnd;
    return TRUE;
  }
  // Runs in both directions: to fill the controls at the start and to read them back on OK. The
  // length check has to follow the DDX_Text of the same control, as it judges the value just
  // exchanged.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, kName, name_edit);
    DDX_Text(dx, kName, name);
    DDV_MaxChars(dx, name, 5);
    DDX_Check(dx, kAgree, agree);
  }
};

// Polls every 5 ms for up to 5 seconds, then asks once more, so a condition met during the last
// sleep still counts. It pumps no messages: call it from a thread other than the one that owns the
// window.
bool WaitFor(const std::function<bool()>& pred) {
  std::uint64_t end = plat::GetTickCount64() + 5000;
  while (plat::GetTickCount64() < end) {
    if (pred()) return true;
    plat::Sleep(5);
  }
  return pred();
}

void Press(UINT vk) {
  plat::input::Key(vk, true);
  plat::input::Key(vk, false);
}

TEST(Framework, ModalDialogExchangesDataAndChecksIt) {
  Form form;
  std::atomic<int> failures{0};
  // Failures are counted and the script goes on, because the Return at its end is what closes the
  // dialog. Leaving early would keep DoModal, and with it the test, waiting.
  std::thread hand([&] {
    if (!WaitFor([&] { return form.shown.load() && ::IsWindowVisible(form.shown.load()); })) failures++;
    HWND dlg = form.shown;
    HWND edit = ::GetDlgItem(dlg, kName);
    if (!WaitFor([&] { return ::GetFocus() == edit && ::GetWindowTextString(edit) == "Ann"; })) failures++;
    // The focus came by the dialog: the text is selected, so typing replaces it.
    plat::input::Text("Bob");
    if (!WaitFor([&] { return ::GetWindowTextString(edit) == "Bob"; })) failures++;
    plat::input::Key(VK_LMENU, true);
    plat::input::Text("a");  // Alt+A: the check box
    plat::input::Key(VK_LMENU, false);
    // The Return must not come before the check mark is set, or OK would save agree as 0.
    if (!WaitFor([&] { return ::IsDlgButtonChecked(dlg, kAgree) == BST_CHECKED; })) failures++;
    Press(VK_RETURN);
  });
  EXPECT_EQ(form.DoModal(), IDOK);
  hand.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(form.name, "Bob");
  EXPECT_EQ(form.agree, 1);
  EXPECT_EQ(form.inits, 1);
  EXPECT_EQ(form.m_hWnd, nullptr);
  EXPECT_EQ(form.name_edit.m_hWnd, nullptr);
}

TEST(Framework, FailingCheckKeepsTheDialogOpen) {
  Form form;
  form.name = "Carol";
  std::atomic<int> failures{0};
  std::thread hand([&] {
    if (!WaitFor([&] { return form.shown.load() && ::IsWindowVisible(form.shown.load()); })) failures++;
    HWND dlg = form.shown;
    HWND edit = ::GetDlgItem(dlg, kName);
    // DDV_MaxChars limited the edit to 5 bytes: the sixth is refused.
    ::SendMessage(edit, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    // The selection was removed before this; otherwise the first letter would replace the selected
    // name instead of meeting the limit.
    plat::input::Text("xyz");
    if (!WaitFor([&] { return ::GetWindowTextString(edit) == "Carol"; })) failures++;
    Press(VK_ESCAPE);
  });
  EXPECT_EQ(form.DoModal(), IDCANCEL);
  hand.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(form.name, "Carol");  // Cancel saves nothing
}

// ---- data exchange with the list controls, the slider and the scroll bar ----

constexpr int kFormat = 301, kRates = 302, kVolume = 303, kBalance = 304;

class Choices : public CDialog {
 public:
  Choices() {
    plat::DialogTemplate t;
    t.cx = 200;
    t.cy = 120;
    t.style = WS_POPUP | WS_CAPTION;
    t.font_size = 9;
    t.font_face = "DejaVu Sans";
    DWORD child = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    t.controls.push_back({kFormat, "combobox", 8, 8, 80, 60, child | CBS_DROPDOWNLIST, ""});
    t.controls.push_back({kRates, "listbox", 100, 8, 80, 50, child | LBS_NOTIFY | WS_BORDER, ""});
    t.controls.push_back({kVolume, "msctls_trackbar32", 8, 70, 120, 16, child, ""});
    t.controls.push_back({kBalance, "scrollbar", 8, 92, 120, 10, child, ""});
    SetTemplate(t);
  }
  CString format = "OGG";
  int rate = 2;
  int volume = 70;
  int balance = 40;
  CComboBox format_box;
  CListBox rate_list;

 protected:
  // Lists and ranges are set up before the base call because that call runs the exchange: "OGG"
  // can be selected only in a list that already holds it. The controls are addressed by id, as
  // format_box and rate_list are attached during the exchange.
  BOOL OnInitDialog() override {
    for (const char* f : {"MP3", "OGG", "WMA"}) ::SendDlgItemMessage(m_hWnd, kFormat, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f));
    for (const char* r : {"128", "192", "256", "320"}) ::SendDlgItemMessage(m_hWnd, kRates, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r));
    ::SendDlgItemMessage(m_hWnd, kVolume, TBM_SETRANGE, FALSE, MAKELONG(0, 100));
    ::SetScrollRange(::GetDlgItem(m_hWnd, kBalance), SB_CTL, 0, 100, FALSE);
    return CDialog::OnInitDialog();
  }
  // The combo box is exchanged by text and the list box by index, so rate 2 stands for the third
  // entry, "256".
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, kFormat, format_box);
    DDX_Control(dx, kRates, rate_list);
    DDX_CBString(dx, kFormat, format);
    DDX_LBIndex(dx, kRates, rate);
    DDX_Slider(dx, kVolume, volume);
    DDX_Scroll(dx, kBalance, balance);
  }
};

TEST(Framework, DataExchangeWithListsSliderAndScrollBar) {
  Choices dlg;
  ASSERT_TRUE(dlg.Create(nullptr));
  EXPECT_EQ(dlg.format_box.GetCurSel(), 1);
  EXPECT_EQ(dlg.rate_list.GetCurSel(), 2);
  EXPECT_EQ(::SendDlgItemMessage(dlg.m_hWnd, kVolume, TBM_GETPOS, 0, 0), 70);
  EXPECT_EQ(::GetScrollPos(::GetDlgItem(dlg.m_hWnd, kBalance), SB_CTL), 40);
  dlg.format_box.SetCurSel(2);
  dlg.rate_list.SetCurSel(0);
  ::SendDlgItemMessage(dlg.m_hWnd, kVolume, TBM_SETPOS, TRUE, 15);
  ::SetScrollPos(::GetDlgItem(dlg.m_hWnd, kBalance), SB_CTL, 90, TRUE);
  // The controls were changed directly; the members keep their old values until this call reads
  // them back.
  ASSERT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_EQ(dlg.format, "WMA");
  EXPECT_EQ(dlg.rate, 0);
  EXPECT_EQ(dlg.volume, 15);
  EXPECT_EQ(dlg.balance, 90);
  CString text;
  dlg.format_box.GetLBText(0, text);
  EXPECT_EQ(text, "MP3");
  dlg.DestroyWindow();
}

TEST(Framework, WorkerThreadsRunAndAreWaitedFor) {
  std::atomic<int> ran{0};
  // Starting suspended leaves time to clear m_bAutoDelete; a worker that ended first could delete
  // the object under the test. From then on the test owns t and deletes it after the wait.
  CWinThread* t = AfxBeginThread(
      [](LPVOID p) -> UINT {
        static_cast<std::atomic<int>*>(p)->store(7);
        return 42;
      },
      &ran, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_TRUE(t);
  t->m_bAutoDelete = FALSE;
  EXPECT_NE(t->m_nThreadID, 0u);
  EXPECT_EQ(t->Wait(50), plat::WAIT_TIMEOUT);  // suspended
  t->ResumeThread();
  EXPECT_EQ(t->Wait(5000), plat::WAIT_OBJECT_0);
  EXPECT_EQ(t->GetExitCode(), 42u);
  EXPECT_EQ(ran.load(), 7);
  delete t;
}

// ---- the message box --------------------------------------------------------------

HWND FindBox(const char* caption) { return ::FindWindow(WC_DIALOG, caption); }

TEST(MessageBox, AnswersOnAWorkerThreadWithoutOwner) {
  std::atomic<int> answer{-1};
  std::thread worker([&] { answer = ::MessageBox(nullptr, "Copy finished.\nAll files are on the player.", "Copy", MB_OK | MB_ICONINFORMATION); });
  // Asks for visibility too, since the window can be found before it is shown and ready for keys.
  ASSERT_TRUE(WaitFor([] { return FindBox("Copy") && ::IsWindowVisible(FindBox("Copy")); }));
  HWND box = FindBox("Copy");
  EXPECT_TRUE(::GetWindowLongPtr(box, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(box, IDOK));
  Press(VK_RETURN);
  worker.join();
  EXPECT_EQ(answer.load(), IDOK);
}

TEST(MessageBox, YesNoIgnoresEscapeAndAnswersTheClickedButton) {
  std::atomic<int> answer{-1};
  std::thread worker([&] { answer = ::MessageBox(nullptr, "Overwrite the file?", "Question", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2); });
  ASSERT_TRUE(WaitFor([] { return FindBox("Question") && ::IsWindowVisible(FindBox("Question")); }));
  HWND box = FindBox("Question");
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(box, IDNO));  // the second button is the default
  Press(VK_ESCAPE);
  // With Yes and No there is no cancel answer. That nothing happens cannot be waited for, so a
  // wrong answer gets 100 ms to arrive while -1 still means unanswered.
  plat::Sleep(100);
  EXPECT_EQ(answer.load(), -1);
  RECT yes;
  ::GetWindowRect(::GetDlgItem(box, IDYES), &yes);
  // GetWindowRect gives screen coordinates, and their middle is clicked. The focus is on No, so
  // IDYES shows that the click decides and not the default.
  plat::input::Click(POINT{(yes.left + yes.right) / 2, (yes.top + yes.bottom) / 2});
  worker.join();
  EXPECT_EQ(answer.load(), IDYES);
}

}  // namespace
