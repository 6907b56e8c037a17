// CDialog: a dialog made from a template of the resource libraries (by id,
// found along the resource chain) or given in code, run modally (DoModal:
// the owner's top-level window is disabled while it runs, and the loop
// pre-translates every message, so the dialog keys work) or as a modeless
// window (Create; a child dialog when the template has WS_CHILD or
// DS_CONTROL).
//
// OnInitDialog runs once the controls exist (the default loads the
// controls from the members with UpdateData(FALSE)); IDOK and IDCANCEL call
// OnOK (which saves the controls into the members and ends with IDOK) and
// OnCancel (ends with IDCANCEL).
//
// Data exchange: DoDataExchange lists DDX_* (members <-> controls) and
// DDV_* (checks) calls; UpdateData(TRUE) saves and checks, and a failing
// check tells the user, puts the focus on the control and answers FALSE.
#pragma once
#include "plat/fw/wnd.h"
#include "plat/resource.h"

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)

 public:
  CDialog();
  explicit CDialog(UINT template_id, CWnd* parent = nullptr);
  explicit CDialog(LPCSTR template_name, CWnd* parent = nullptr);
  ~CDialog() override;

  // Runs the dialog modally; its result, -1 when it cannot be made.
  virtual INT_PTR DoModal();
  // Makes the dialog as a modeless window.
  virtual BOOL Create(UINT template_id, CWnd* parent = nullptr);
  virtual BOOL Create(LPCSTR template_name, CWnd* parent = nullptr);
  virtual BOOL CreateIndirect(const plat::DialogTemplate& tmpl, CWnd* parent = nullptr);
  // Ends the dialog with the result (DoModal answers it).
  void EndDialog(int result);

  virtual BOOL OnInitDialog();
  virtual void OnSetFont(CFont* font);
  void GotoDlgCtrl(CWnd* ctl);
  void NextDlgCtrl() const;
  void PrevDlgCtrl() const;
  void SetDefID(UINT id);
  DWORD GetDefID() const;
  void MapDialogRect(LPRECT rc) const;

  BOOL PreTranslateMessage(MSG* msg) override;
  UINT m_nIDHelp = 0;

 protected:
  virtual void OnOK();
  virtual void OnCancel();
  virtual void PreInitDialog() {}
  afx_msg LRESULT HandleInitDialog(WPARAM wp, LPARAM lp);
  afx_msg LRESULT HandleSetFont(WPARAM wp, LPARAM lp);
  // The template: by id, or given with SetTemplate; nullptr when missing.
  const plat::DialogTemplate* Template() const;
  void SetTemplate(const plat::DialogTemplate& t) {
    own_template_ = t;
    has_own_template_ = true;
  }

  LPCSTR m_lpszTemplateName = nullptr;
  UINT m_nIDTemplate = 0;
  CWnd* m_pParentWnd = nullptr;

  DECLARE_MESSAGE_MAP()

 private:
  plat::DialogTemplate own_template_;
  bool has_own_template_ = false;
  std::string template_name_;
};

// The state of one UpdateData run.
class CDataExchange {
 public:
  CDataExchange(CWnd* dlg, BOOL save_and_validate);
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  // The control of the id (remembered for a failing check); a missing one
  // is reported and fails the exchange.
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id);
  // Ends the exchange as failed: the focus goes to the control last
  // prepared (its text selected when it is an edit).
  [[noreturn]] void Fail();
  HWND m_hWndLastControl = nullptr;
  BOOL m_bEditLastControl = FALSE;
};

void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, long& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// The index of the checked radio button of the group that starts at id (-1: none).
void DDX_Radio(CDataExchange* dx, int id, int& value);
// Attaches the control to ctl (once).
void DDX_Control(CDataExchange* dx, int id, CWnd& ctl);
void DDX_CBString(CDataExchange* dx, int id, CString& value);
void DDX_CBStringExact(CDataExchange* dx, int id, CString& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& value);
void DDX_LBString(CDataExchange* dx, int id, CString& value);
void DDX_LBStringExact(CDataExchange* dx, int id, CString& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& value);
void DDX_Slider(CDataExchange* dx, int id, int& value);
void DDX_Scroll(CDataExchange* dx, int id, int& value);
// Loading: limits the last prepared edit to max bytes; saving: refuses a
// longer text.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int max);
void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT min, UINT max);
