// Dialog windows: creation from templates, the default dialog procedure,
// the modal loop and the item helpers.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include "dialog.h"
#include "plat/debug.h"
#include "plat/resource.h"
#include "plat/text.h"
#include "state.h"

namespace plat::win {
namespace {

// Guards the map, not the DialogInfo objects: DialogOf hands out a plain pointer that is used
// after the lock is gone.
std::mutex g_mu;
std::map<HWND, std::unique_ptr<DialogInfo>>& Infos() {
  static auto* m = new std::map<HWND, std::unique_ptr<DialogInfo>>;
  return *m;
}

// The class of a template control kind (a class name passes through).
const char* ClassOfKind(const std::string& kind) {
  // Kinds match in any letter case. For others the null result tells the caller to take the kind
  // itself as the class name.
  std::string k = ToLowerAscii(kind);
  if (k == "button") return WC_BUTTON;
  if (k == "edit") return WC_EDIT;
  if (k == "static") return WC_STATIC;
  if (k == "listbox") return WC_LISTBOX;
  if (k == "combobox") return WC_COMBOBOX;
  if (k == "scrollbar") return WC_SCROLLBAR;
  if (k == "progress") return PROGRESS_CLASS;
  if (k == "trackbar" || k == "slider") return TRACKBAR_CLASS;
  if (k == "richedit") return RICHEDIT_CLASS;
  if (k == "listview") return "SysListView32";
  if (k == "treeview") return "SysTreeView32";
  if (k == "header") return "SysHeader32";
  return nullptr;
}

HWND FirstTabStop(HWND dlg) { return GetNextDlgTabItem(dlg, nullptr, FALSE); }

// Dialog units to pixels, rounded to nearest: a horizontal unit is a quarter of the average
// character width, a vertical one an eighth of the line height. With a width of 6, 50 units are 50
// * 6 / 4 = 75 pixels.
int Dlu(int v, int base, int div) { return MulDiv(v, base, div); }

}  // namespace

// Null for a window that is not a registered dialog. The pointer is valid until the dialog's
// WM_NCDESTROY, so look it up again after running code that may destroy the dialog.
DialogInfo* DialogOf(HWND dlg) {
  std::lock_guard lk(g_mu);
  auto it = Infos().find(dlg);
  return it == Infos().end() ? nullptr : it->second.get();
}

// Sets the focus and moves the default button's look along with it. The dialog's def_id does not
// change, so the look can return to that button later.
void FocusDialogControl(HWND dlg, HWND ctl, bool select_text) {
  if (!ctl) return;
  DialogInfo* info = DialogOf(dlg);
  HWND old = GetFocus();
  // The default button is the focused push button, else the dialog's own.
  LRESULT new_code = SendMessage(ctl, WM_GETDLGCODE, 0, 0);
  // A focused window outside this dialog counts as having no code, so its style is left alone.
  LRESULT old_code = old && IsChild(dlg, old) ? SendMessage(old, WM_GETDLGCODE, 0, 0) : 0;
  HWND def = info ? GetDlgItem(dlg, info->def_id) : nullptr;
  if (old_code & DLGC_DEFPUSHBUTTON && old != ctl && !(new_code & (DLGC_UNDEFPUSHBUTTON | DLGC_DEFPUSHBUTTON)))
    SendMessage(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  // The target is a push button without the default look: the buttons that have it give it up
  // before the target takes it.
  if (new_code & DLGC_UNDEFPUSHBUTTON) {
    if (def && def != ctl && (SendMessage(def, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
      SendMessage(def, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    if (old && old != ctl && (old_code & DLGC_DEFPUSHBUTTON)) SendMessage(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    SendMessage(ctl, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  } else if (!(new_code & DLGC_DEFPUSHBUTTON) && def && (SendMessage(def, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON)) {
    // The target is no push button, an edit field for example, so the dialog's own default button
    // gets the look back.
    SendMessage(def, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  }
  SetFocus(ctl);
  if (info) info->focus = ctl;
  // The range 0 to -1 selects the whole text; only controls that report DLGC_HASSETSEL are asked.
  if (select_text && (new_code & DLGC_HASSETSEL)) SendMessage(ctl, EM_SETSEL, 0, -1);
}

LRESULT DialogClassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return DefDlgProc(h, msg, wp, lp); }

}  // namespace plat::win

namespace plat {
using namespace plat::win;

// Only integer ids are supported; a string name finds nothing. Without an instance,
// FindResourceHandle picks the one to search.
const DialogTemplate* FindDialog(HINSTANCE inst, LPCSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  UINT id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name));
  HINSTANCE lib = inst ? inst : FindResourceHandle(name, RT_DIALOG);
  return lib ? FindDialogTemplate(lib, id) : nullptr;
}

// Builds the dialog hidden: window, DialogInfo, dialog procedure, controls, then WM_INITDIALOG,
// centring and showing. Returns null if the window or a required control cannot be made, or if the
// procedure destroys the dialog during WM_INITDIALOG.
HWND CreateDialogIndirectParam(const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param) {
  auto info = std::make_unique<DialogInfo>();
  if (t.font_size > 0) {
    // Points to pixels at 96 dpi: 9 points give 9 * 96 / 72 = 12. The negative height asks for
    // character height rather than cell height.
    info->font = CreateFont(-MulDiv(t.font_size, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                            t.font_face.empty() ? "DejaVu Sans" : t.font_face.c_str());
    // Marks the font for deletion with the dialog; the stock font used as fallback must not be
    // marked.
    info->own_font = info->font != nullptr;
  }
  if (!info->font) info->font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  info->base_x = AverageCharWidth(info->font);
  info->base_y = LineHeight(info->font);
  // Held back until the controls exist and WM_INITDIALOG has run; the template's own flag is
  // checked at the end.
  DWORD style = t.style & ~WS_VISIBLE;
  DWORD ex = 0;
  if (style & DS_CONTROL) {
    // A dialog used as a page inside another becomes a plain child. WS_EX_CONTROLPARENT lets tab
    // navigation of the outer dialog reach its controls.
    style = (style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU)) | WS_CHILD;
    ex |= WS_EX_CONTROLPARENT;
  }
  if (style & DS_MODALFRAME) ex |= WS_EX_DLGMODALFRAME;
  // The template gives the size of the client area; the frame and caption are added to it.
  RECT rc{0, 0, Dlu(t.cx, info->base_x, 4), Dlu(t.cy, info->base_y, 8)};
  AdjustWindowRectEx(&rc, style, FALSE, ex);
  int x = Dlu(t.x, info->base_x, 4), y = Dlu(t.y, info->base_y, 8);
  // The position is relative to the parent's client area. Child windows already use such
  // coordinates, and DS_ABSALIGN asks for screen coordinates, so neither is shifted.
  if (parent && !(style & WS_CHILD) && !(style & DS_ABSALIGN)) {
    POINT o{0, 0};
    ClientToScreen(parent, &o);
    x += o.x;
    y += o.y;
  }
  HWND dlg = CreateWindowEx(ex, WC_DIALOG, t.caption.c_str(), style, x, y, rc.right - rc.left, rc.bottom - rc.top,
                            parent, nullptr, nullptr, nullptr);
  if (!dlg) {
    if (info->own_font) DeleteObject(info->font);
    return nullptr;
  }
  // Taken before the pointer moves into the map, as info is empty afterwards.
  DialogInfo* raw = info.get();
  {
    std::lock_guard lk(g_mu);
    Infos()[dlg] = std::move(info);
  }
  // Messages sent during CreateWindowEx came too early for both the procedure and the DialogInfo,
  // so DefDlgProc has to manage without them.
  SetWindowLongPtr(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  SendMessage(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(raw->font), FALSE);
  for (const DialogControl& c : t.controls) {
    const char* cls = ClassOfKind(c.kind);
    std::string cls_name = cls ? cls : c.kind;
    DWORD cs = c.style | WS_CHILD;
    // The class check is needed because the same low style bits mean something else in other
    // classes, such as centred text in an edit field. With several default buttons the last one
    // wins.
    if ((cs & BS_TYPEMASK) == BS_DEFPUSHBUTTON && EqualsNoCaseAscii(cls_name, WC_BUTTON)) raw->def_id = static_cast<int>(c.id);
    HWND ctl = CreateWindowEx(WS_EX_NOPARENTNOTIFY, cls_name.c_str(), c.text.c_str(), cs, Dlu(c.x, raw->base_x, 4),
                              Dlu(c.y, raw->base_y, 8), Dlu(c.cx, raw->base_x, 4), Dlu(c.cy, raw->base_y, 8), dlg,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(c.id)), nullptr, nullptr);
    if (!ctl) {
      LogF(LogLevel::Error, "dialog", "dialog %u: control %u of class '%s' cannot be made", t.id, c.id, cls_name.c_str());
      // With DS_NOFAILCREATE the dialog goes on without this control; otherwise the whole dialog
      // is given up.
      if (!(t.style & DS_NOFAILCREATE)) {
        DestroyWindow(dlg);
        // Set after DestroyWindow, so that nothing done during destruction replaces the code.
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
      }
      continue;
    }
    SendMessage(ctl, WM_SETFONT, reinterpret_cast<WPARAM>(raw->font), FALSE);
  }
  HWND first = FirstTabStop(dlg);
  // A nonzero result asks for the default focus; with zero the procedure has dealt with the focus
  // itself. The tab stop is looked up again because the procedure may have enabled, hidden or
  // added controls. It may also have destroyed the dialog, so raw is not used from here on.
  if (SendMessage(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && IsWindow(dlg)) {
    HWND f = FirstTabStop(dlg);
    if (f) FocusDialogControl(dlg, f, true);
  }
  if (!IsWindow(dlg)) return nullptr;
  // Centred over the parent's top-level window if that is visible, else in the work area. An owner
  // from x 100 to 900 and a dialog 300 wide give 100 + (800 - 300) / 2 = 350.
  if (t.style & DS_CENTER) {
    RECT wr, area;
    GetWindowRect(dlg, &wr);
    HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
    if (owner && IsWindowVisible(owner)) GetWindowRect(owner, &area);
    else SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
    int w = wr.right - wr.left, h = wr.bottom - wr.top;
    SetWindowPos(dlg, nullptr, area.left + (area.right - area.left - w) / 2, area.top + (area.bottom - area.top - h) / 2, 0,
                 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (t.style & WS_VISIBLE) ShowWindow(dlg, SW_SHOW);
  return dlg;
}

HWND CreateDialogParam(HINSTANCE inst, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  const DialogTemplate* t = FindDialog(inst, name);
  if (!t) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return CreateDialogIndirectParam(*t, parent, proc, param);
}

HWND CreateDialog(HINSTANCE inst, LPCSTR name, HWND parent, DLGPROC proc) {
  return CreateDialogParam(inst, name, parent, proc, 0);
}

// Runs its own message loop until EndDialog marks the dialog as ended. The result is EndDialog's
// value, or -1 if creation fails, the dialog is destroyed some other way or the loop is cut short.
INT_PTR DialogBoxIndirectParam(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param) {
  DialogTemplate hidden = t;
  // Keeps creation from showing the dialog; it is shown below, once the owner is disabled.
  hidden.style &= ~WS_VISIBLE;
  HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  HWND dlg = CreateDialogIndirectParam(hidden, root ? root : owner, proc, param);
  if (!dlg) return -1;
  DialogInfo* info = DialogOf(dlg);
  if (!info) return -1;
  info->modal = true;
  bool disabled = false;
  // Remembered so that an owner that was already disabled, perhaps by another modal dialog, is not
  // enabled at the end.
  if (root && IsWindowEnabled(root)) {
    EnableWindow(root, FALSE);
    disabled = true;
  }
  // The procedure may call EndDialog during WM_INITDIALOG; the dialog is then never shown and the
  // loop does not start.
  if (!info->ended) {
    ShowWindow(dlg, SW_SHOW);
    UpdateWindow(dlg);
  }
  MSG m;
  // The DialogInfo is fetched anew each round, because a handler may have destroyed the dialog and
  // freed it.
  while (IsWindow(dlg) && !(info = DialogOf(dlg), info && info->ended)) {
    BOOL r = GetMessage(&m, nullptr, 0, 0);
    if (r == 0) {
      // GetMessage has consumed WM_QUIT, so it is posted again for the loop outside this one.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (r < 0) break;
    if (!IsDialogMessage(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  info = DialogOf(dlg);
  INT_PTR result = info && info->ended ? info->result : -1;
  // The owner comes back before the dialog goes, so it is the one activated.
  if (disabled) EnableWindow(root, TRUE);
  if (IsWindow(dlg)) {
    // Read before DestroyWindow, which changes the active window.
    bool was_active = GetActiveWindow() == dlg;
    DestroyWindow(dlg);
    if (root && was_active) SetActiveWindow(root);
  }
  return result;
}

INT_PTR DialogBoxParam(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  const DialogTemplate* t = FindDialog(inst, name);
  if (!t) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  return DialogBoxIndirectParam(*t, owner, proc, param);
}

INT_PTR DialogBox(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc) {
  return DialogBoxParam(inst, name, owner, proc, 0);
}

// Only marks and hides the dialog. The loop in DialogBoxIndirectParam destroys it afterwards, so
// the caller can keep using the handle until its handler returns; a modeless dialog stays alive
// but hidden.
BOOL EndDialog(HWND dlg, INT_PTR result) {
  DialogInfo* info = DialogOf(dlg);
  if (!info) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  info->ended = true;
  info->result = result;
  ShowWindow(dlg, SW_HIDE);
  PostMessage(dlg, WM_NULL, 0, 0);  // wakes the modal loop
  return TRUE;
}

// Offers each message to the dialog procedure first. A nonzero answer ends the handling; zero
// leads on to the default behaviour below.
LRESULT DefDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtr(dlg, DWLP_DLGPROC));
  if (proc) {
    // Cleared so that no earlier message's value is returned. A message sent to the same dialog
    // from inside the procedure clears it too, so a handler should set its result just before
    // returning.
    SetWindowLongPtr(dlg, DWLP_MSGRESULT, 0);
    INT_PTR r = proc(dlg, msg, wp, lp);
    if (r) {
      switch (msg) {
        // For these the procedure's return value is itself the answer, a brush for the colour
        // messages for example; the others answer through DWLP_MSGRESULT.
        case WM_INITDIALOG: case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN: case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
        case WM_COMPAREITEM: case WM_VKEYTOITEM: case WM_CHARTOITEM: case WM_QUERYDRAGICON:
          return r;
      }
      return GetWindowLongPtr(dlg, DWLP_MSGRESULT);
    }
    // Zero must reach CreateDialogIndirectParam, where it means that the focus is left alone. The
    // TRUE below is for dialogs without a procedure.
    if (msg == WM_INITDIALOG) return 0;
  }
  DialogInfo* info = DialogOf(dlg);
  switch (msg) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wp);
      // Sent to the dialog itself, so its procedure can choose the background brush.
      HBRUSH b = reinterpret_cast<HBRUSH>(SendMessage(dlg, WM_CTLCOLORDLG, wp, reinterpret_cast<LPARAM>(dlg)));
      if (!b) b = GetSysColorBrush(COLOR_3DFACE);
      RECT rc;
      GetClientRect(dlg, &rc);
      FillRect(dc, &rc, b);
      return 1;
    }
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(dlg, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) {
        MessageBeep(0);
        return 0;
      }
      // Closing becomes a Cancel command and destroys nothing here. It is posted even without a
      // Cancel button, with a null control handle; a disabled Cancel button blocks it.
      PostMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_ACTIVATE:
      if (!info) break;
      // Losing activation stores the focused control, and activation restores it. If that control
      // is gone by then, the first tab stop takes its place.
      if (LOWORD(wp) == WA_INACTIVE) {
        HWND f = GetFocus();
        if (f && IsChild(dlg, f)) info->focus = f;
      } else {
        HWND f = info->focus && IsWindow(info->focus) && IsChild(dlg, info->focus) ? info->focus : FirstTabStop(dlg);
        if (f) SetFocus(f);
        else DefWindowProc(dlg, msg, wp, lp);
      }
      return 0;
    case WM_SETFOCUS: {
      if (!info) break;
      HWND f = info->focus && IsWindow(info->focus) && IsChild(dlg, info->focus) ? info->focus : FirstTabStop(dlg);
      if (f) SetFocus(f);
      return 0;
    }
    case WM_SHOWWINDOW:
      if (wp && info) {
        HWND f = GetFocus();
        if (!f || !IsChild(dlg, f)) {
          HWND first = info->focus && IsWindow(info->focus) ? info->focus : FirstTabStop(dlg);
          // Showing a dialog that is not active must not pull the focus away from another window.
          if (first && GetActiveWindow() == dlg) SetFocus(first);
        }
      }
      return DefWindowProc(dlg, msg, wp, lp);
    case WM_NEXTDLGCTL: {
      HWND to;
      // With a nonzero low word in lp, wp is the control's handle. Otherwise wp is a direction,
      // nonzero for the previous tab stop, and the text of the control reached is selected.
      if (LOWORD(lp)) to = reinterpret_cast<HWND>(wp);
      else to = GetNextDlgTabItem(dlg, GetFocus(), wp != 0);
      if (to) FocusDialogControl(dlg, to, !LOWORD(lp));
      return 0;
    }
    case DM_GETDEFID:
      if (!info) return 0;
      // The id is in the low word and DC_HASDEFID in the high word; 0 means that there is no
      // default button.
      return info->def_id ? static_cast<LRESULT>(MAKELONG(static_cast<WORD>(info->def_id), DC_HASDEFID)) : 0;
    case DM_SETDEFID: {
      if (!info) return FALSE;
      HWND old = GetDlgItem(dlg, info->def_id);
      info->def_id = static_cast<int>(wp);
      HWND now = GetDlgItem(dlg, info->def_id);
      // The old button loses the look only if it has it, and the new one gets it only if it is a
      // push button without it.
      if (old && old != now && (SendMessage(old, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
        SendMessage(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      if (now && (SendMessage(now, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON))
        SendMessage(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      return TRUE;
    }
    case WM_SETFONT:
      if (info) info->font = reinterpret_cast<HFONT>(wp);
      return 0;
    case WM_GETFONT:
      return info ? reinterpret_cast<LRESULT>(info->font) : 0;
    // The record leaves the map under the lock and is freed after the lock is released. From here
    // on DialogOf returns null for this handle, and pointers it gave out earlier are dead.
    case WM_NCDESTROY: {
      std::unique_ptr<DialogInfo> gone;
      {
        std::lock_guard lk(g_mu);
        auto it = Infos().find(dlg);
        if (it != Infos().end()) {
          gone = std::move(it->second);
          Infos().erase(it);
        }
      }
      if (gone && gone->own_font) DeleteObject(gone->font);
      return DefWindowProc(dlg, msg, wp, lp);
    }
  }
  return DefWindowProc(dlg, msg, wp, lp);
}

// Converts in place with the base units measured at creation. With base_x 6 and base_y 16, right
// 100 becomes 150 and bottom 20 becomes 40.
BOOL MapDialogRect(HWND dlg, RECT* rc) {
  DialogInfo* info = DialogOf(dlg);
  if (!info || !rc) return FALSE;
  rc->left = Dlu(rc->left, info->base_x, 4);
  rc->right = Dlu(rc->right, info->base_x, 4);
  rc->top = Dlu(rc->top, info->base_y, 8);
  rc->bottom = Dlu(rc->bottom, info->base_y, 8);
  return TRUE;
}

// Average character width in the low word, line height in the high word. These belong to the
// default GUI font, so a dialog with its own font needs MapDialogRect.
LONG GetDialogBaseUnits() {
  HFONT f = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  return static_cast<LONG>(MAKELONG(static_cast<WORD>(AverageCharWidth(f)), static_cast<WORD>(LineHeight(f))));
}

BOOL SetDlgItemText(HWND dlg, int id, LPCSTR text) { return SetWindowText(GetDlgItem(dlg, id), text); }

UINT GetDlgItemText(HWND dlg, int id, LPSTR buf, int max) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) {
    // A missing control leaves an empty string, not the buffer's old contents.
    if (buf && max > 0) buf[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowText(c, buf, max));
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL is_signed) {
  // The same bits read two ways: 0xFFFFFFFF gives "-1" when signed and "4294967295" when not.
  std::string s = is_signed ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  return SetDlgItemText(dlg, id, s.c_str());
}

// Returns 0 on failure as well as for a real 0; only ok tells them apart.
UINT GetDlgItemInt(HWND dlg, int id, BOOL* ok, BOOL is_signed) {
  if (ok) *ok = FALSE;
  HWND c = GetDlgItem(dlg, id);
  if (!c) return 0;
  std::string s = GetWindowTextString(c);
  std::size_t a = s.find_first_not_of(" \t");
  std::size_t b = s.find_last_not_of(" \t");
  if (a == std::string::npos) return 0;
  s = s.substr(a, b - a + 1);
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 10);
  // The whole trimmed text has to be a number: " 42 " gives 42, while "42a" fails.
  if (end == s.c_str() || *end || errno) return 0;
  // "-1" is accepted only when signed, and 4294967295 only when unsigned.
  if (is_signed ? (v < INT32_MIN || v > INT32_MAX) : (v < 0 || v > UINT32_MAX)) return 0;
  if (ok) *ok = TRUE;
  return static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) return FALSE;
  SendMessage(c, BM_SETCHECK, check, 0);
  return TRUE;
}

// A missing control reads the same as an unchecked one.
UINT IsDlgButtonChecked(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  return c ? static_cast<UINT>(SendMessage(c, BM_GETCHECK, 0, 0)) : 0;
}

// Both ends are included and ids without a control are skipped. If check is outside the range,
// every button in it is cleared.
BOOL CheckRadioButton(HWND dlg, int first, int last, int check) {
  for (int id = first; id <= last; ++id)
    if (HWND c = GetDlgItem(dlg, id)) SendMessage(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

// 0 for a missing control, which cannot be told from a control that answers 0.
LRESULT SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SendMessage(c, msg, wp, lp) : 0;
}

}  // namespace plat
