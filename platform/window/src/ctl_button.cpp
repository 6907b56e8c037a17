// The button control: push buttons (plain and default), check boxes and
// radio buttons (manual and automatic, two and three states, push-like),
// group boxes and owner-drawn buttons. A click is a press and a release
// over the button, by mouse or by the space bar; it checks automatic boxes
// and radio buttons and sends BN_CLICKED to the parent.
#include <algorithm>
#include "controls.h"
#include "drawing.h"

namespace plat::win {
namespace {

// Draws buttons and turns mouse and keyboard input into clicks, choosing look and behaviour from
// the type bits of the window style. One state word holds the check value in its low two bits,
// with the press, focus and mouse tracking above them. A press sets the pushed bit; a release that
// counts clears it and calls Click, which updates automatic boxes through BM_SETCHECK and then
// tells the parent. Input handlers change state and invalidate, and drawing follows in WM_PAINT.
// Font and image handles are borrowed and are not freed here.
struct ButtonData {
  HFONT font = nullptr;
  UINT state = 0;  // BST_* check bits, BST_PUSHED, BST_FOCUS, BST_MOUSEDOWN, BST_TRACKING
  HANDLE image = nullptr;
  bool space_down = false;
};

// Side of the check box or radio button mark, in pixels.
constexpr int kBox = 13;

DWORD Type(DWORD style) { return style & BS_TYPEMASK; }
bool IsCheck(DWORD t) { return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE; }
bool IsRadio(DWORD t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }

// Painted in turn with the parent (which paints first): a button drawn at
// once could be painted over by a parent that still has to paint.
void Redraw(HWND h) { InvalidateRect(h, nullptr, FALSE); }

UINT TextFormat(DWORD style, bool single_default) {
  UINT fmt = 0;
  // BS_CENTER is the left and right bits together, so it serves as the mask. With neither bit set,
  // the caller's default decides: centred for push buttons, left for check boxes.
  switch (style & BS_CENTER) {
    case BS_LEFT: fmt |= DT_LEFT; break;
    case BS_RIGHT: fmt |= DT_RIGHT; break;
    case BS_CENTER: fmt |= DT_CENTER; break;
    default: fmt |= single_default ? DT_CENTER : DT_LEFT; break;
  }
  if (style & BS_MULTILINE) {
    fmt |= DT_WORDBREAK;
  } else {
    fmt |= DT_SINGLELINE;
    // DrawText honours vertical alignment only together with DT_SINGLELINE, so multi-line labels
    // get none.
    switch (style & BS_VCENTER) {
      case BS_TOP: fmt |= DT_TOP; break;
      case BS_BOTTOM: fmt |= DT_BOTTOM; break;
      default: fmt |= DT_VCENTER; break;
    }
  }
  return fmt;
}

void DrawLabel(HWND h, HDC dc, RECT r, DWORD style, UINT fmt, bool enabled, ButtonData* d) {
  // A bitmap style without an image falls through to the text.
  if ((style & BS_BITMAP) && d->image) {
    BITMAP bm{};
    if (GetObject(static_cast<HBITMAP>(d->image), sizeof bm, &bm)) {
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, static_cast<HBITMAP>(d->image));
      // Centred in the rectangle: a bitmap 40 wide in a space of 100 starts 30 from the left.
      BitBlt(dc, r.left + (r.right - r.left - bm.bmWidth) / 2, r.top + (r.bottom - r.top - bm.bmHeight) / 2,
             bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
      SelectObject(mem, old);
      DeleteDC(mem);
    }
    return;
  }
  std::string text = GetWindowTextString(h);
  SetBkMode(dc, TRANSPARENT);
  if (enabled) {
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawText(dc, text, &r, fmt);
  } else {
    DrawDisabledText(dc, text, r, fmt);
  }
}

void PaintPush(HWND h, HDC dc, const RECT& rc, DWORD style, ButtonData* d, bool pushed) {
  ControlColor(h, dc, WM_CTLCOLORBTN);
  bool enabled = !(style & WS_DISABLED);
  bool def = Type(style) == BS_DEFPUSHBUTTON;
  FillSolid(dc, rc, pushed ? RGB(204, 228, 247) : RGB(225, 225, 225));
  COLORREF edge = !enabled ? RGB(191, 191, 191) : (def || (d->state & BST_FOCUS)) ? RGB(0, 120, 215) : RGB(173, 173, 173);
  FrameSolid(dc, rc, edge);
  // A second frame one pixel further in gives the default button its thicker border.
  if (def && enabled) {
    RECT in = rc;
    InflateRect(&in, -1, -1);
    FrameSolid(dc, in, edge);
  }
  RECT text = rc;
  InflateRect(&text, -4, -2);
  // The label moves by one pixel while pressed; the frame stays.
  if (pushed) OffsetRect(&text, 1, 1);
  HGDIOBJ old = SelectObject(dc, FontOr(d->font));
  DrawLabel(h, dc, text, style, TextFormat(style, true), enabled, d);
  SelectObject(dc, old);
  if ((d->state & BST_FOCUS) && enabled) {
    RECT f = rc;
    InflateRect(&f, -3, -3);
    DrawFocusRect(dc, &f);
  }
}

void PaintCheck(HWND h, HDC dc, const RECT& rc, DWORD style, ButtonData* d) {
  DWORD t = Type(style);
  HBRUSH bg = ControlColor(h, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &rc, bg);
  bool enabled = !(style & WS_DISABLED);
  bool left_text = style & BS_LEFTTEXT;
  // The mark is centred vertically: in a height of 21 it starts (21 - 13) / 2 = 4 pixels down.
  RECT box{left_text ? rc.right - kBox : rc.left, rc.top + (rc.bottom - rc.top - kBox) / 2, 0, 0};
  box.right = box.left + kBox;
  box.bottom = box.top + kBox;
  UINT check = d->state & 3;
  UINT st = (IsRadio(t) ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK) | (check ? DFCS_CHECKED : 0) |
            ((d->state & BST_PUSHED) ? DFCS_PUSHED : 0) | (enabled ? 0 : DFCS_INACTIVE);
  // The third state is drawn as a checked box in the inactive look, even on an enabled button.
  if (check == BST_INDETERMINATE && !IsRadio(t)) st |= DFCS_INACTIVE;
  DrawFrameControl(dc, &box, DFC_BUTTON, st);
  RECT text = rc;
  if (left_text) text.right = box.left - 4;
  else text.left = box.right + 4;
  HGDIOBJ old = SelectObject(dc, FontOr(d->font));
  UINT fmt = TextFormat(style, false);
  DrawLabel(h, dc, text, style, fmt, enabled, d);
  if ((d->state & BST_FOCUS) && enabled) {
    RECT m = text;
    std::string s = GetWindowTextString(h);
    // DT_CALCRECT only measures and draws nothing. The label's font must still be selected for
    // this, so the old one is restored after it.
    DrawText(dc, s, &m, fmt | DT_CALCRECT);
    int hgt = m.bottom - m.top;
    // One pixel larger than the text on each side: with a client height of 23 and text 13 high, it
    // runs from 4 to 19.
    RECT f{text.left - 1, rc.top + (rc.bottom - rc.top - hgt) / 2 - 1, text.left + (m.right - m.left) + 1, 0};
    f.bottom = f.top + hgt + 2;
    if (!s.empty()) DrawFocusRect(dc, &f);
  }
  SelectObject(dc, old);
}

void PaintGroup(HWND h, HDC dc, const RECT& rc, DWORD style, ButtonData* d) {
  HBRUSH bg = ControlColor(h, dc, WM_CTLCOLORSTATIC);
  HGDIOBJ old = SelectObject(dc, FontOr(d->font));
  int lh = LineHeight(d->font);
  std::string text = GetWindowTextString(h);
  // The frame starts half a line down, so its top edge runs through the middle of the caption.
  RECT frame{rc.left, rc.top + lh / 2, rc.right, rc.bottom};
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  if (!text.empty()) {
    RECT t{rc.left + 8, rc.top, rc.right - 8, rc.top + lh};
    RECT m = t;
    DrawText(dc, text, &m, DT_SINGLELINE | DT_CALCRECT);
    // Clears the frame line behind the caption, with 2 pixels to spare on both sides. The inside
    // of the group is not filled, so what the parent painted there stays.
    RECT back{t.left - 2, t.top, std::min(t.right, m.right + 2), t.bottom};
    FillRect(dc, &back, bg);
    // The bitmap bit is removed because a group box shows its caption as text.
    DrawLabel(h, dc, t, style & ~BS_BITMAP, DT_SINGLELINE | DT_LEFT | DT_TOP, !(style & WS_DISABLED), d);
  }
  SelectObject(dc, old);
}

void Paint(HWND h, HDC dc, ButtonData* d) {
  RECT rc;
  GetClientRect(h, &rc);
  DWORD style = StyleOf(h);
  DWORD t = Type(style);
  if (t == BS_OWNERDRAW) {
    UINT st = 0;
    if (d->state & BST_PUSHED) st |= ODS_SELECTED;
    if (d->state & BST_FOCUS) st |= ODS_FOCUS;
    if (style & WS_DISABLED) st |= ODS_DISABLED;
    // The structure lives on the stack, so it must be sent and not posted.
    DRAWITEMSTRUCT dis{ODT_BUTTON, static_cast<UINT>(ControlId(h)), 0, ODA_DRAWENTIRE, st, h, dc, rc, 0};
    SendMessage(GetParent(h), WM_DRAWITEM, static_cast<WPARAM>(ControlId(h)), reinterpret_cast<LPARAM>(&dis));
    return;
  }
  if (t == BS_GROUPBOX) return PaintGroup(h, dc, rc, style, d);
  // A push-like box looks pressed while it is checked as well as while it is held down.
  if ((IsCheck(t) || IsRadio(t)) && (style & BS_PUSHLIKE))
    return PaintPush(h, dc, rc, style, d, (d->state & (BST_PUSHED | 3)) != 0);
  if (IsCheck(t) || IsRadio(t)) return PaintCheck(h, dc, rc, style, d);
  PaintPush(h, dc, rc, style, d, (d->state & BST_PUSHED) != 0);
}

// Unchecks the other automatic radio buttons of the button's group.
void UncheckGroup(HWND h) {
  HWND parent = GetParent(h);
  if (!parent) return;
  // The search wraps round within the group, so coming back to h ends the loop.
  for (HWND o = GetNextDlgGroupItem(parent, h, FALSE); o && o != h; o = GetNextDlgGroupItem(parent, o, FALSE)) {
    // Type bits mean something else in other window classes; the dialog code confirms that the
    // window really is a radio button.
    if (Type(StyleOf(o)) == BS_AUTORADIOBUTTON && SendMessage(o, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)
      SendMessage(o, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

void Click(HWND h, ButtonData* d) {
  DWORD t = Type(StyleOf(h));
  switch (t) {
    case BS_AUTOCHECKBOX: SendMessage(h, BM_SETCHECK, (d->state & 3) ? BST_UNCHECKED : BST_CHECKED, 0); break;
    // Cycles unchecked, checked, indeterminate: 0, 1, 2, then (2 + 1) % 3 = 0.
    case BS_AUTO3STATE: SendMessage(h, BM_SETCHECK, ((d->state & 3) + 1) % 3, 0); break;
    case BS_AUTORADIOBUTTON:
      SendMessage(h, BM_SETCHECK, BST_CHECKED, 0);
      UncheckGroup(h);
      break;
  }
  // The parent is told last, so its handler already reads the new check value. The handler may
  // destroy the button, so d must not be used after this.
  NotifyParent(h, BN_CLICKED);
}

bool Inside(HWND h, LPARAM lp) {
  RECT rc;
  GetClientRect(h, &rc);
  POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  return PtInRect(&rc, p);
}

}  // namespace

LRESULT ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  ButtonData* d = DataOf<ButtonData>(h);
  switch (msg) {
    case WM_NCCREATE:
      MakeData<ButtonData>(h);
      return DefWindowProc(h, msg, wp, lp);
    case WM_NCDESTROY:
      FreeData<ButtonData>(h);
      return DefWindowProc(h, msg, wp, lp);
  }
  // Messages can arrive before WM_NCCREATE has made the data.
  if (!d) return DefWindowProc(h, msg, wp, lp);
  DWORD style = StyleOf(h);
  DWORD t = Type(style);
  switch (msg) {
    case WM_NCHITTEST:
      // A group box lets the mouse through to the windows it surrounds.
      return t == BS_GROUPBOX ? HTTRANSPARENT : HTCLIENT;
    case WM_ERASEBKGND:
      // Claims the erase as done, because painting covers what it needs to; this avoids flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) Paint(h, dc, d);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      Paint(h, reinterpret_cast<HDC>(wp), d);
      return 0;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(h, msg, wp, lp);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE:
      // Disabling cancels a mouse press, so the release that follows does not click.
      if (!wp) d->state &= ~(BST_PUSHED | BST_MOUSEDOWN | BST_TRACKING);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_SETFONT:
      d->font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(d->font);
    case WM_GETDLGCODE:
      if (t == BS_GROUPBOX) return DLGC_STATIC;
      if (IsRadio(t)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (IsCheck(t)) return DLGC_BUTTON;
      if (t == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case WM_SETFOCUS:
      d->state |= BST_FOCUS;
      Redraw(h);
      if (style & BS_NOTIFY) NotifyParent(h, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      d->state &= ~BST_FOCUS;
      // Losing the focus while the space bar is held drops the press without a click.
      if (d->space_down) {
        d->space_down = false;
        d->state &= ~BST_PUSHED;
      }
      Redraw(h);
      if (style & BS_NOTIFY) NotifyParent(h, BN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDBLCLK:
      // The second press of a quick pair arrives as a double click. It falls through to be handled
      // as a normal press, so fast clicking loses none.
      if ((style & BS_NOTIFY) || IsRadio(t) || t == BS_OWNERDRAW) NotifyParent(h, BN_DOUBLECLICKED);
      [[fallthrough]];
    case WM_LBUTTONDOWN:
      if (t == BS_GROUPBOX) return 0;
      // With the capture, the release reaches the button even when the pointer has left it.
      SetCapture(h);
      if (GetFocus() != h) SetFocus(h);
      d->state |= BST_PUSHED | BST_MOUSEDOWN | BST_TRACKING;
      Redraw(h);
      return 0;
    case WM_MOUSEMOVE:
      if ((d->state & BST_TRACKING) && GetCapture() == h) {
        bool in = Inside(h, lp);
        bool was = (d->state & BST_PUSHED) != 0;
        // Dragging out of the button lifts it and dragging back in presses it again, with a redraw
        // only on a change.
        if (in != was) {
          d->state ^= BST_PUSHED;
          Redraw(h);
        }
      }
      return 0;
    case WM_LBUTTONUP: {
      if (!(d->state & BST_TRACKING)) return 0;
      // Decided before the bits are cleared below. A release outside the button does not click.
      bool click = (d->state & BST_PUSHED) && Inside(h, lp);
      // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED; that handler then finds no
      // tracking and does nothing.
      d->state &= ~(BST_PUSHED | BST_MOUSEDOWN | BST_TRACKING);
      if (GetCapture() == h) ReleaseCapture();
      Redraw(h);
      if (click) Click(h, d);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (d->state & BST_TRACKING) {
        // Another window took the capture during a press, so the press is cancelled without a
        // click.
        d->state &= ~(BST_PUSHED | BST_MOUSEDOWN | BST_TRACKING);
        Redraw(h);
      }
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_SPACE && t != BS_GROUPBOX) {
        // Key repeat sends more WM_KEYDOWN messages while the bar is held; only the first one
        // counts.
        if (!d->space_down) {
          d->space_down = true;
          d->state |= BST_PUSHED;
          Redraw(h);
        }
        return 0;
      }
      break;
    case WM_KEYUP:
      if (wp == VK_SPACE && d->space_down) {
        d->space_down = false;
        d->state &= ~BST_PUSHED;
        Redraw(h);
        // Comes last because the parent's handler may destroy the button.
        Click(h, d);
        return 0;
      }
      break;
    case BM_GETCHECK:
      return (IsCheck(t) || IsRadio(t)) ? (d->state & 3) : 0;
    case BM_SETCHECK: {
      if (!IsCheck(t) && !IsRadio(t)) return 0;
      UINT v = static_cast<UINT>(wp) & 3;
      // Buttons without a third state take indeterminate as checked.
      if (v == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE) v = BST_CHECKED;
      if ((d->state & 3) != v) {
        // Replaces the two check bits only, so a press or the focus survives a check set by the
        // program.
        d->state = (d->state & ~3u) | v;
        // A checked radio button is the one the group's tab stop lands on.
        if (IsRadio(t)) {
          LONG_PTR s = GetWindowLongPtr(h, GWL_STYLE);
          SetWindowLongPtr(h, GWL_STYLE, v ? (s | WS_TABSTOP) : (s & ~static_cast<LONG_PTR>(WS_TABSTOP)));
        }
        Redraw(h);
      }
      return 0;
    }
    case BM_GETSTATE:
      return d->state;
    case BM_SETSTATE: {
      UINT was = d->state;
      if (wp) d->state |= BST_PUSHED;
      else d->state &= ~BST_PUSHED;
      if (was != d->state) Redraw(h);
      return 0;
    }
    case BM_SETSTYLE: {
      // An owner-drawn button stays owner-drawn; the dialog's default-button
      // bookkeeping only changes push buttons.
      DWORD now = static_cast<DWORD>(wp);
      if (t == BS_OWNERDRAW) return 0;
      // Only the low 16 bits, which belong to the button class, are replaced: 0x50010001 with a
      // new value of 0 becomes 0x50010000.
      DWORD ns = (style & ~0xFFFFu) | (now & 0xFFFFu);
      SetWindowLongPtr(h, GWL_STYLE, static_cast<LONG_PTR>(ns));
      if (LOWORD(lp)) Redraw(h);
      return 0;
    }
    case BM_CLICK:
      // A disabled or hidden button ignores the request. Otherwise it clicks at once, without
      // showing a press.
      if (!IsWindowEnabled(h) || !IsWindowVisible(h)) return 0;
      Click(h, d);
      return 0;
    case BM_SETIMAGE: {
      HANDLE old = d->image;
      d->image = reinterpret_cast<HANDLE>(lp);
      InvalidateRect(h, nullptr, TRUE);
      // The previous image goes back to the caller, who can then delete it.
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE:
      return reinterpret_cast<LRESULT>(d->image);
  }
  return DefWindowProc(h, msg, wp, lp);
}

}  // namespace plat::win
