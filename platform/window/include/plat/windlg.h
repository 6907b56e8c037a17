// Dialog boxes and the message box.
//
// A dialog is a window of class "#32770" made from a template of the
// resource libraries (plat/resource.h: "dialog <id> ..." in dialogs.txt) or
// from a DialogTemplate built in code. Template coordinates are dialog
// units: a horizontal unit is a quarter of the template font's average
// character width, a vertical unit an eighth of its height. The dialog
// procedure answers TRUE for a message it handled (with its result in
// DWLP_MSGRESULT where the message has one) and FALSE to leave it to the
// dialog manager.
//
// Modal dialogs (DialogBox*) disable their owner's top-level window while
// they run and keep serving messages sent from other threads, posted
// messages and painting; their loop pre-translates keys with
// IsDialogMessage. A modal dialog may run on any thread with or without an
// owner. Failures answer -1 (DialogBox*), nullptr (CreateDialog*) or 0/FALSE
// and set plat::GetLastError(); a template control whose window class does
// not exist makes the creation fail (the log names the control).
#pragma once
#include <string>
#include "plat/winctrl.h"

namespace plat {
struct DialogTemplate;
}

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Dialog styles (template style bits).
constexpr DWORD DS_ABSALIGN = 0x0001;
constexpr DWORD DS_SYSMODAL = 0x0002;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_NOFAILCREATE = 0x0010;
constexpr DWORD DS_LOCALEDIT = 0x0020;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_NOIDLEMSG = 0x0100;
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_CENTERMOUSE = 0x1000;
constexpr DWORD DS_CONTEXTHELP = 0x2000;
constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

// Dialog messages and codes.
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr UINT DM_REPOSITION = WM_USER + 2;
constexpr WORD DC_HASDEFID = 0x534B;
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_STATIC = 0x0100;
constexpr LRESULT DLGC_BUTTON = 0x2000;

// Dialog window fields (GetWindowLongPtr offsets of a "#32770" window).
constexpr int DWLP_DLGPROC = 8;
constexpr int DWLP_USER = 16;

// Command ids of the standard buttons (and MessageBox answers).
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCLOSE = 8;
constexpr int IDHELP = 9;
constexpr int IDC_STATIC = -1;

// MessageBox types.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;
constexpr UINT MB_TYPEMASK = 0x000F;
constexpr UINT MB_ICONMASK = 0x00F0;
constexpr UINT MB_DEFMASK = 0x0F00;

namespace plat {

// Templates are looked up in inst (a resource library), or, with a null
// inst, along the resource chain (plat/resource.h). name is
// MAKEINTRESOURCE(id).
INT_PTR DialogBoxParam(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param);
INT_PTR DialogBox(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc);
INT_PTR DialogBoxIndirectParam(const DialogTemplate& tmpl, HWND owner, DLGPROC proc, LPARAM param);
HWND CreateDialogParam(HINSTANCE inst, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param);
HWND CreateDialog(HINSTANCE inst, LPCSTR name, HWND parent, DLGPROC proc);
HWND CreateDialogIndirectParam(const DialogTemplate& tmpl, HWND parent, DLGPROC proc, LPARAM param);
// The template a dialog name resolves to; nullptr when none holds it.
const DialogTemplate* FindDialog(HINSTANCE inst, LPCSTR name);
// Ends a modal dialog with the result (the loop ends when it next looks);
// hides a modeless one. FALSE for a window that is no dialog.
BOOL EndDialog(HWND dlg, INT_PTR result);
// The default procedure of dialog windows (class "#32770").
LRESULT DefDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
// Handles the dialog keys of msg when it is meant for dlg or one of its
// descendants: Tab and Shift+Tab, the arrows inside a group, Enter (the
// focused push button, else the default button), Esc (IDCANCEL) and
// mnemonics, as the controls' WM_GETDLGCODE allow. A message it takes is
// translated and dispatched by it (TRUE); FALSE leaves it to the caller.
BOOL IsDialogMessage(HWND dlg, MSG* msg);
// The next (or previous) control with WS_TABSTOP, visible and enabled,
// wrapping round; ctl nullptr starts at the first.
HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous);
// The next (or previous) visible, enabled control of ctl's group (a group
// starts at a control with WS_GROUP), wrapping round inside the group.
HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous);
BOOL SetDlgItemText(HWND dlg, int id, LPCSTR text);
UINT GetDlgItemText(HWND dlg, int id, LPSTR buf, int max);
BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL is_signed);
// *ok (when given) tells whether the text was a number in range.
UINT GetDlgItemInt(HWND dlg, int id, BOOL* ok, BOOL is_signed);
BOOL CheckDlgButton(HWND dlg, int id, UINT check);
UINT IsDlgButtonChecked(HWND dlg, int id);
// Checks last..first's button id and unchecks the others of the range.
BOOL CheckRadioButton(HWND dlg, int first, int last, int check);
LRESULT SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp);
// Dialog units of dlg's template font to pixels.
BOOL MapDialogRect(HWND dlg, RECT* rc);
// The base units of the default dialog font: LOWORD horizontal, HIWORD vertical.
LONG GetDialogBaseUnits();

// A modal message box with the text, caption (nullptr: "Error") and the
// buttons and icon of type; answers the pressed button's id (IDOK, IDCANCEL,
// IDYES, IDNO, ...), 0 on failure. Esc answers IDCANCEL when the box has a
// Cancel button, IDOK in an OK-only box, and does nothing in a Yes/No box.
// Any thread may show one, with or without an owner; without an owner the
// box is topmost.
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

}  // namespace plat

using plat::CheckDlgButton;
using plat::CheckRadioButton;
using plat::CreateDialog;
using plat::CreateDialogIndirectParam;
using plat::CreateDialogParam;
using plat::DefDlgProc;
using plat::DialogBox;
using plat::DialogBoxIndirectParam;
using plat::DialogBoxParam;
using plat::EndDialog;
using plat::GetDialogBaseUnits;
using plat::GetDlgItemInt;
using plat::GetDlgItemText;
using plat::GetNextDlgGroupItem;
using plat::GetNextDlgTabItem;
using plat::IsDialogMessage;
using plat::IsDlgButtonChecked;
using plat::MapDialogRect;
using plat::MessageBox;
using plat::SendDlgItemMessage;
using plat::SetDlgItemInt;
using plat::SetDlgItemText;
