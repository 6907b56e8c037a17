// The plain message box: a dialog built in code around its text, an icon
// and the buttons of its type. It may run on any thread, with or without an
// owner (without one it stays on top of other windows).
#include <algorithm>
#include <vector>
#include "controls.h"
#include "drawing.h"
#include "plat/resource.h"

namespace plat::win {
namespace {

// Builds and runs a modal message box from a text, a caption and a type. MessageBox keeps the
// parameters on its own stack and hands their address to the dialog; BoxProc stores that address
// at WM_INITDIALOG and lets Build measure the text, create the controls and place the window.
// Later messages read the same parameters, to draw the icon or to check a command. A valid command
// ends the dialog with its button id, which MessageBox returns.
constexpr int kMargin = 12;
constexpr int kIcon = 32;
constexpr int kButtonW = 75, kButtonH = 23, kGap = 6;
constexpr int kTextId = 0xFFFF, kIconId = 20;
constexpr int kMaxTextWidth = 380;

struct BoxParams {
  std::string text;
  UINT type;
  HWND owner;
};

struct Button {
  int id;
  const char* label;
};

// The order is left to right and is also what the MB_DEFBUTTON index counts. Types not listed fall
// through to a single OK, so the list is never empty; Build relies on this when it indexes the
// default button.
std::vector<Button> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
  }
  return {{IDOK, "OK"}};
}

// The icons, drawn: a red disc with a cross (stop), a blue disc with a
// question mark, a yellow triangle with an exclamation mark, a blue disc
// with an "i".
void DrawIcon(HDC dc, const RECT& r, UINT icon) {
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const char* mark = nullptr;
  COLORREF mark_color = RGB(255, 255, 255);
  switch (icon) {
    case MB_ICONHAND: {
      FillDisc(dc, cx, cy, 15, RGB(200, 40, 40));
      // Each arm is 15 overlapping 3x3 squares stepped along a diagonal, reaching 8 pixels from
      // the centre either way.
      for (int d = -7; d <= 7; ++d) {
        FillSolid(dc, RECT{cx + d - 1, cy + d - 1, cx + d + 2, cy + d + 2}, mark_color);
        FillSolid(dc, RECT{cx + d - 1, cy - d - 1, cx + d + 2, cy - d + 2}, mark_color);
      }
      return;
    }
    case MB_ICONQUESTION:
      FillDisc(dc, cx, cy, 15, RGB(30, 90, 180));
      mark = "?";
      break;
    case MB_ICONEXCLAMATION:
      for (int y = 0; y < 28; ++y) {
        // The triangle widens by a pixel on each side every second row: 3 pixels wide at y = 0, 29
        // at y = 27.
        int half = y / 2 + 1;
        FillSolid(dc, RECT{cx - half, r.top + 2 + y, cx + half + 1, r.top + 3 + y}, RGB(240, 190, 30));
      }
      mark = "!";
      mark_color = RGB(0, 0, 0);
      break;
    // Any other icon bits end here. Zero does not, as Build creates no icon control for it.
    default:
      FillDisc(dc, cx, cy, 15, RGB(30, 90, 180));
      mark = "i";
      break;
  }
  HFONT f = CreateFont(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "DejaVu Sans");
  HGDIOBJ old = SelectObject(dc, f);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, mark_color);
  RECT t = r;
  // Moving the top down by 6 shifts the centred mark down by 3, towards the wide part of the
  // triangle.
  if (icon == MB_ICONEXCLAMATION) t.top += 6;
  DrawText(dc, mark, -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  // The font must be out of the DC before it is deleted.
  SelectObject(dc, old);
  DeleteObject(f);
}

// Everything is derived from the measured text, so the steps run in order: text size, client size,
// controls, then the window around them. The dialog must already have its font.
void Build(HWND dlg, BoxParams* p) {
  HFONT font = reinterpret_cast<HFONT>(SendMessage(dlg, WM_GETFONT, 0, 0));
  UINT icon = p->type & MB_ICONMASK;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, FontOr(font));
  RECT tr{0, 0, kMaxTextWidth, 0};
  DrawText(dc, p->text, &tr, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(dc, old);
  DeleteDC(dc);
  // Empty text still gets a box 20 wide and one line high.
  int text_w = std::max<LONG>(tr.right, 20), text_h = std::max<LONG>(tr.bottom, LineHeight(font));
  int left = kMargin + (icon ? kIcon + kMargin : 0);
  int content_h = std::max(text_h, icon ? kIcon : 0);
  std::vector<Button> buttons = ButtonsOf(p->type);
  int row_w = static_cast<int>(buttons.size()) * kButtonW + (static_cast<int>(buttons.size()) - 1) * kGap;
  // The wider of text and button row wins. With an icon, left is 56, so a text 100 wide needs 168;
  // three buttons need 237 + 24 = 261, and the client becomes 261 wide.
  int client_w = std::max(left + text_w + kMargin, row_w + 2 * kMargin);
  int client_h = kMargin + content_h + kMargin + kButtonH + kMargin;
  int text_y = kMargin + (content_h - text_h) / 2;
  CreateWindowEx(WS_EX_NOPARENTNOTIFY, WC_STATIC, p->text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, left,
                 text_y, text_w, text_h, dlg, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kTextId)), nullptr, nullptr);
  if (icon)
    CreateWindowEx(WS_EX_NOPARENTNOTIFY, WC_STATIC, "", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, kMargin,
                   kMargin + (content_h - kIcon) / 2, kIcon, kIcon, dlg,
                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kIconId)), nullptr, nullptr);
  // MB_DEFBUTTON2 is 0x100 and gives index 1. An index past the last button, such as the third of
  // two, falls back to the first.
  int def = static_cast<int>((p->type & MB_DEFMASK) >> 8);
  if (def >= static_cast<int>(buttons.size())) def = 0;
  int x = (client_w - row_w) / 2, y = client_h - kMargin - kButtonH;
  HWND focus = nullptr;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? WS_GROUP : 0) |
                  (static_cast<int>(i) == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    HWND b = CreateWindowEx(WS_EX_NOPARENTNOTIFY, WC_BUTTON, buttons[i].label, style, x, y, kButtonW, kButtonH, dlg,
                            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(buttons[i].id)), nullptr, nullptr);
    if (static_cast<int>(i) == def) focus = b;
    x += kButtonW + kGap;
  }
  // Controls do not take over the dialog's font by themselves, so this runs once all of them
  // exist.
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    SendMessage(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SendMessage(dlg, DM_SETDEFID, static_cast<WPARAM>(buttons[static_cast<std::size_t>(def)].id), 0);
  DWORD style = static_cast<DWORD>(GetWindowLongPtr(dlg, GWL_STYLE));
  DWORD ex = static_cast<DWORD>(GetWindowLongPtr(dlg, GWL_EXSTYLE));
  // The layout is in client pixels, while SetWindowPos takes the outer size including caption and
  // frame.
  RECT wr{0, 0, client_w, client_h};
  AdjustWindowRectEx(&wr, style, FALSE, ex);
  int w = wr.right - wr.left, h = wr.bottom - wr.top;
  RECT area;
  // A hidden or minimized owner gives no useful place to centre on, so the work area serves as it
  // does without an owner.
  if (p->owner && IsWindowVisible(p->owner) && !IsIconic(p->owner))
    GetWindowRect(p->owner, &area);
  else
    SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  SetWindowPos(dlg, p->owner ? nullptr : HWND_TOPMOST, area.left + (area.right - area.left - w) / 2,
               area.top + (area.bottom - area.top - h) / 2, w, h, SWP_NOACTIVATE | (p->owner ? SWP_NOZORDER : 0));
  // Unlike a bare SetFocus, this message also keeps the dialog's default button in step with the
  // focus.
  if (focus) SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focus), TRUE);
}

INT_PTR BoxProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* p = reinterpret_cast<BoxParams*>(GetWindowLongPtr(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      // Stored before Build runs, because Build sends messages to this same dialog. Messages that
      // come before this line find a null pointer, hence the tests below.
      SetWindowLongPtr(dlg, DWLP_USER, lp);
      Build(dlg, reinterpret_cast<BoxParams*>(lp));
      return FALSE;  // the focus is set
    case WM_DRAWITEM: {
      auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      if (!p || !d || d->CtlID != static_cast<UINT>(kIconId)) return FALSE;
      DrawIcon(d->hDC, d->rcItem, p->type & MB_ICONMASK);
      return TRUE;
    }
    case WM_COMMAND: {
      if (!p) return FALSE;
      int id = LOWORD(wp);
      std::vector<Button> buttons = ButtonsOf(p->type);
      // Only ids of this box's own buttons end it. Esc arrives as IDCANCEL, so a Yes/No box
      // ignores it and stays open.
      bool known = std::any_of(buttons.begin(), buttons.end(), [&](const Button& b) { return b.id == id; });
      if (known) {
        EndDialog(dlg, id);
      } else if (id == IDCANCEL && buttons.size() == 1) {
        EndDialog(dlg, buttons[0].id);  // Esc closes a box with one button
      }
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace
}  // namespace plat::win

namespace plat {
using namespace plat::win;

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.caption = caption ? caption : "Error";
  t.font_size = 9;
  t.font_face = "DejaVu Sans";
  // A provisional size; Build replaces it before the box is used.
  t.cx = 100;
  t.cy = 40;
  // An owner that is a child window is replaced by its top-level window for centring. The struct
  // can live on the stack because the dialog call returns only after the box has closed.
  BoxParams p{text ? text : "", type, owner ? GetAncestor(owner, GA_ROOT) : nullptr};
  INT_PTR r = DialogBoxIndirectParam(t, owner, BoxProc, reinterpret_cast<LPARAM>(&p));
  // A failed dialog gives a negative result, reported as 0, which is no button's id.
  return r < 0 ? 0 : static_cast<int>(r);
}

}  // namespace plat
