// CDialog and dialog data exchange.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include "plat/debug.h"
#include "plat/gdi_objects.h"
#include "plat/fw/app.h"
#include "plat/fw/controls.h"
#include "plat/fw/dialog.h"
#include "fw_internal.h"

namespace {

// The dialog procedure of framework dialogs: everything goes through the
// object's map (the window is subclassed as it is made), so the dialog
// manager's default processing answers the rest.
INT_PTR AfxDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

}  // namespace

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, &CDialog::OnOK)
  ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
  ON_MESSAGE(WM_INITDIALOG, &CDialog::HandleInitDialog)
  ON_MESSAGE(WM_SETFONT, &CDialog::HandleSetFont)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT template_id, CWnd* parent) : m_nIDTemplate(template_id), m_pParentWnd(parent) {
  m_lpszTemplateName = MAKEINTRESOURCE(template_id);
  m_nIDHelp = template_id;
}

// A template name may be a number packed into a pointer, which is kept as it is. A real string is
// copied, so the caller's buffer may go before the dialog is created.
CDialog::CDialog(LPCSTR template_name, CWnd* parent) : m_pParentWnd(parent) {
  if (IS_INTRESOURCE(template_name)) {
    m_lpszTemplateName = template_name;
    m_nIDTemplate = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(template_name));
  } else if (template_name) {
    template_name_ = template_name;
    m_lpszTemplateName = template_name_.c_str();
  }
}

CDialog::~CDialog() = default;

// A template held by the object wins over a resource. Only numbered resources are looked up: a
// text name gives nullptr, on which Create and DoModal log an error and fail.
const plat::DialogTemplate* CDialog::Template() const {
  if (has_own_template_) return &own_template_;
  if (!m_lpszTemplateName || !IS_INTRESOURCE(m_lpszTemplateName)) return nullptr;
  return plat::FindDialog(nullptr, m_lpszTemplateName);
}

// Fails when the object already has a window. The hook must be set before the system call, because
// messages sent during creation, WM_INITDIALOG among them, have to reach this object's message
// map.
BOOL CDialog::CreateIndirect(const plat::DialogTemplate& tmpl, CWnd* parent) {
  if (m_hWnd) return FALSE;
  m_pParentWnd = parent;
  // The window is attached as it is made (see CWnd::CreateEx).
  fw::HookCreate(this);
  HWND h = ::CreateDialogIndirectParam(tmpl, parent ? parent->m_hWnd : nullptr, &AfxDlgProc, 0);
  // Runs after a failed creation too, when h is null, so that the hook does not stay set for some
  // other window.
  fw::UnhookCreate(this, h);
  return h ? TRUE : FALSE;
}

BOOL CDialog::Create(UINT template_id, CWnd* parent) { return Create(MAKEINTRESOURCE(template_id), parent); }

BOOL CDialog::Create(LPCSTR template_name, CWnd* parent) {
  // A null name keeps the template chosen earlier, for instance by the constructor.
  if (template_name) {
    m_lpszTemplateName = template_name;
    if (IS_INTRESOURCE(template_name)) m_nIDTemplate = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(template_name));
  }
  const plat::DialogTemplate* t = Template();
  if (!t) {
    plat::LogF(plat::LogLevel::Error, "dialog", "dialog template %u is in no resource library", m_nIDTemplate);
    return FALSE;
  }
  return CreateIndirect(*t, parent);
}

// Disables the owner, creates the dialog hidden, runs the modal loop until EndDialog, then enables
// the owner and destroys the window. Returns the value given to EndDialog, or -1 when the template
// is missing or the window cannot be made.
INT_PTR CDialog::DoModal() {
  const plat::DialogTemplate* found = Template();
  if (!found) {
    plat::LogF(plat::LogLevel::Error, "dialog", "dialog template %u is in no resource library", m_nIDTemplate);
    return -1;
  }
  // A copy, because the style is changed and the resource must stay as it is for the next call.
  plat::DialogTemplate t = *found;
  t.style &= ~WS_VISIBLE;  // shown by the modal loop once it runs
  HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  if (!parent)
    if (CWnd* main = AfxGetMainWnd()) parent = main->m_hWnd;
  HWND root = parent ? ::GetAncestor(parent, GA_ROOT) : nullptr;
  // A hidden window is not used as owner; the dialog then has none and nothing is disabled.
  if (root && !::IsWindowVisible(root)) root = nullptr;
  bool reenable = false;
  if (root && ::IsWindowEnabled(root)) {
    ::EnableWindow(root, FALSE);
    // Remembers that this call did the disabling. An owner that was already disabled, say by an
    // outer dialog, stays so afterwards.
    reenable = true;
  }
  m_nModalResult = -1;
  // Set before creation so that an EndDialog from within OnInitDialog finds it and can end the
  // modal state early.
  m_nFlags |= WF_CONTINUEMODAL;
  if (CreateIndirect(t, root ? CWnd::FromHandle(root) : nullptr)) {
    // OnInitDialog may have ended the dialog already; the loop must not start then.
    if (m_nFlags & WF_CONTINUEMODAL) RunModalLoop(MLF_SHOWONIDLE);
    if (m_hWnd) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
  }
  m_nFlags &= ~(WF_CONTINUEMODAL | WF_MODALLOOP);
  // The owner comes back first, so that it is the window activated.
  if (reenable) ::EnableWindow(root, TRUE);
  if (root && m_hWnd && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(root);
  if (m_hWnd) DestroyWindow();
  return m_nModalResult;
}

void CDialog::EndDialog(int result) {
  // WF_CONTINUEMODAL alone covers a call made before the loop runs. A modeless dialog has neither
  // flag and skips this step.
  if (m_nFlags & (WF_MODALLOOP | WF_CONTINUEMODAL)) EndModalLoop(result);
  m_nModalResult = result;
  ::EndDialog(m_hWnd, result);
}

// OnInitDialog's result becomes the answer to WM_INITDIALOG: TRUE lets the dialog manager set the
// first focus, FALSE says the dialog has set it itself.
LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) {
  PreInitDialog();
  return OnInitDialog();
}

// Lends the handle to a local CFont for the length of the call, so OnSetFont must not keep the
// pointer.
LRESULT CDialog::HandleSetFont(WPARAM wp, LPARAM) {
  CFont font;
  font.m_hObject = reinterpret_cast<HFONT>(wp);
  OnSetFont(&font);
  font.m_hObject = nullptr;  // the dialog's, not this object's
  return Default();
}

void CDialog::OnSetFont(CFont*) {}

// Copies the members into the controls. An override that skips this base call has to do so itself.
BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // When the input is refused the dialog stays open for the user to correct it.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  // Keys and mouse input of the dialog and its controls take the dialog
  // keys (Tab, arrows, Enter, Esc, mnemonics).
  bool input = (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) ||
               (msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST);
  if (!input || !m_hWnd) return FALSE;
  if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)) return FALSE;
  // IsDialogMessage dispatches what it takes, so its TRUE must reach PumpMessage, or the message
  // would be dispatched twice.
  return ::IsDialogMessage(m_hWnd, msg);
}

// Sent as a message instead of calling SetFocus, so that the dialog manager also moves the default
// button's mark. TRUE in the last argument says that the WPARAM is a window handle.
void CDialog::GotoDlgCtrl(CWnd* ctl) {
  if (ctl) ::SendMessage(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(ctl->m_hWnd), TRUE);
}
// With FALSE last, the WPARAM is a direction: 0 is the next control, anything else the previous
// one.
void CDialog::NextDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 0, FALSE); }
void CDialog::PrevDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 1, FALSE); }
void CDialog::SetDefID(UINT id) { ::SendMessage(m_hWnd, DM_SETDEFID, id, 0); }
// The answer is passed on whole: by the message's rules the id is in the low word and DC_HASDEFID
// in the high word.
DWORD CDialog::GetDefID() const { return static_cast<DWORD>(::SendMessage(m_hWnd, DM_GETDEFID, 0, 0)); }
void CDialog::MapDialogRect(LPRECT rc) const { ::MapDialogRect(m_hWnd, rc); }

// ---- data exchange -----------------------------------------------------------

CDataExchange::CDataExchange(CWnd* dlg, BOOL save) : m_bSaveAndValidate(save), m_pDlgWnd(dlg) {}

// Remembers the control so that a following DDV call can act on it; a DDV call therefore belongs
// right after the DDX call for the same control. A missing control is logged and goes to Fail.
HWND CDataExchange::PrepareCtrl(int id) {
  HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  if (!h) {
    plat::LogF(plat::LogLevel::Error, "dialog", "data exchange: the dialog has no control %d", id);
    Fail();
  }
  m_hWndLastControl = h;
  m_bEditLastControl = FALSE;
  return h;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND h = PrepareCtrl(id);
  // Must come after PrepareCtrl, which clears this flag.
  m_bEditLastControl = TRUE;
  return h;
}

namespace {

void Tell(CDataExchange* dx, const char* text) {
  ::MessageBox(dx->m_pDlgWnd->m_hWnd, text, AfxGetApp() ? AfxGetApp()->m_pszAppName : nullptr, MB_OK | MB_ICONEXCLAMATION);
}

// Accepts one decimal whole number with blanks or tabs around it: " 42 " gives 42, while "", "4x"
// and "4 2" are refused. On failure *out is left alone.
bool ParseLong(const std::string& text, long long* out) {
  std::size_t a = text.find_first_not_of(" \t");
  if (a == std::string::npos) return false;
  std::size_t b = text.find_last_not_of(" \t");
  std::string t = text.substr(a, b - a + 1);
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it, so an old error would reject a good
  // number.
  errno = 0;
  long long v = std::strtoll(t.c_str(), &end, 10);
  if (end == t.c_str() || *end || errno) return false;
  *out = v;
  return true;
}

// The limits are compared as long long, before the value is narrowed to T. For a UINT, "-1" parses
// well but lies below 0 and is refused instead of turning into 4294967295.
template <class T>
void IntText(CDataExchange* dx, int id, T& value, long long min, long long max) {
  HWND h = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    long long v;
    if (!ParseLong(::GetWindowTextString(h), &v) || v < min || v > max) {
      Tell(dx, "Please enter a whole number.");
      dx->Fail();
    }
    value = static_cast<T>(v);
  } else {
    ::SetWindowText(h, std::to_string(value).c_str());
  }
}

}  // namespace

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND h = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = ::GetWindowTextString(h);
  else
    ::SetWindowText(h, value);
}

void DDX_Text(CDataExchange* dx, int id, int& value) { IntText(dx, id, value, INT32_MIN, INT32_MAX); }
void DDX_Text(CDataExchange* dx, int id, UINT& value) { IntText(dx, id, value, 0, UINT32_MAX); }
// Held to the 32-bit range, whatever the size of long on the platform.
void DDX_Text(CDataExchange* dx, int id, long& value) { IntText(dx, id, value, INT32_MIN, INT32_MAX); }

// Blanks may surround the number: "1.5 " is accepted, "1.5x" and empty text are not.
void DDX_Text(CDataExchange* dx, int id, double& value) {
  HWND h = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    std::string t = ::GetWindowTextString(h);
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    if (t.empty() || end == t.c_str() || (end && *end)) {
      Tell(dx, "Please enter a number.");
      dx->Fail();
    }
    value = v;
  } else {
    CString s;
    // Fifteen digits show 0.1 as "0.1"; seventeen would show 0.10000000000000001.
    s.Format("%.15g", value);
    ::SetWindowText(h, s);
  }
}

// The value is the button's state, so a three-state box can also give 2 for undetermined.
void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessage(h, BM_GETCHECK, 0, 0));
  else
    ::SendMessage(h, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// The id is that of the group's first button, and the walk goes round the group until it is back
// there. The value is the checked button's place among the radio buttons, so the third one gives
// 2; other controls in the group are passed over without being counted. When saving, -1 means none
// is checked; when loading, -1 unchecks them all.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
  HWND first = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) value = -1;
  int index = 0;
  HWND dlg = dx->m_pDlgWnd->m_hWnd;
  HWND h = first;
  do {
    if (::SendMessage(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) {
      if (dx->m_bSaveAndValidate) {
        if (::SendMessage(h, BM_GETCHECK, 0, 0)) value = index;
      } else {
        ::SendMessage(h, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
      }
      ++index;
    }
    h = ::GetNextDlgGroupItem(dlg, h, FALSE);
  } while (h && h != first);
}

void DDX_Control(CDataExchange* dx, int id, CWnd& ctl) {
  // The control is attached on the first exchange; later ones, in either direction, have nothing
  // to do.
  if (ctl.m_hWnd) return;
  HWND h = dx->PrepareCtrl(id);
  if (!ctl.SubclassWindow(h)) dx->Fail();
}

namespace {

void ComboText(CDataExchange* dx, int id, CString& value, UINT find) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    value = ::GetWindowTextString(h);
    return;
  }
  // Starting at -1 searches from the first item. The find message decides between matching the
  // beginning of an item and matching all of it.
  LRESULT i = ::SendMessage(h, find, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString()));
  if (i != CB_ERR) {
    ::SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
  } else {
    ::SetWindowText(h, value);
  }
}

void ListText(CDataExchange* dx, int id, CString& value, UINT find) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    LRESULT i = ::SendMessage(h, LB_GETCURSEL, 0, 0);
    if (i < 0) {
      value.Empty();
      return;
    }
    LRESULT n = ::SendMessage(h, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    // One byte more than the length, for the terminator that LB_GETTEXT writes. An error length of
    // -1 counts as 0, which leaves a one-byte buffer.
    std::string s(static_cast<std::size_t>(std::max<LRESULT>(n, 0)) + 1, '\0');
    ::SendMessage(h, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
    s.resize(std::strlen(s.c_str()));
    value = s;
    return;
  }
  // Without a match this is LB_ERR, which is -1, and LB_SETCURSEL with -1 clears the selection.
  LRESULT i = ::SendMessage(h, find, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString()));
  ::SendMessage(h, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
}

}  // namespace

void DDX_CBString(CDataExchange* dx, int id, CString& value) { ComboText(dx, id, value, CB_FINDSTRING); }
void DDX_CBStringExact(CDataExchange* dx, int id, CString& value) { ComboText(dx, id, value, CB_FINDSTRINGEXACT); }

// An index of -1 means no selection, both when saving and when loading.
void DDX_CBIndex(CDataExchange* dx, int id, int& value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessage(h, CB_GETCURSEL, 0, 0));
  else
    ::SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(value), 0);
}

void DDX_LBString(CDataExchange* dx, int id, CString& value) { ListText(dx, id, value, LB_FINDSTRING); }
void DDX_LBStringExact(CDataExchange* dx, int id, CString& value) { ListText(dx, id, value, LB_FINDSTRINGEXACT); }

void DDX_LBIndex(CDataExchange* dx, int id, int& value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessage(h, LB_GETCURSEL, 0, 0));
  else
    ::SendMessage(h, LB_SETCURSEL, static_cast<WPARAM>(value), 0);
}

void DDX_Slider(CDataExchange* dx, int id, int& value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessage(h, TBM_GETPOS, 0, 0));
  else
    ::SendMessage(h, TBM_SETPOS, TRUE, value);
}

void DDX_Scroll(CDataExchange* dx, int id, int& value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = ::GetScrollPos(h, SB_CTL);
  else
    ::SetScrollPos(h, SB_CTL, value, TRUE);
}

// When saving, longer text is refused. When loading, the limit is given to the edit control
// prepared last, so the user cannot type past it.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int max) {
  if (dx->m_bSaveAndValidate) {
    if (value.GetLength() > max) {
      CString msg;
      msg.Format("Please enter no more than %d characters.", max);
      Tell(dx, msg);
      dx->Fail();
    }
  } else if (dx->m_hWndLastControl && dx->m_bEditLastControl) {
    ::SendMessage(dx->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(max), 0);
  }
}

// Checked only when saving, with both ends allowed: for 1 to 10, 10 passes and 11 does not. The
// value must have been read by the DDX call before it.
void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max) {
  if (!dx->m_bSaveAndValidate || (value >= min && value <= max)) return;
  CString msg;
  msg.Format("Please enter a number from %d to %d.", min, max);
  Tell(dx, msg);
  dx->Fail();
}

// Compares and prints unsigned, so limits above 2147483647 work too.
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT min, UINT max) {
  if (!dx->m_bSaveAndValidate || (value >= min && value <= max)) return;
  CString msg;
  msg.Format("Please enter a number from %u to %u.", min, max);
  Tell(dx, msg);
  dx->Fail();
}
