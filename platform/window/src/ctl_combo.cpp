// The combo box: a selection field with a drop button and a drop-down list
// (a "ComboLBox" popup that holds the items). CBS_DROPDOWNLIST shows the
// chosen item; CBS_DROPDOWN (and CBS_SIMPLE, which is shown the same way)
// puts an edit control in the field. The height a combo box is created or
// sized with is the height of field and list together; the window keeps the
// field's height.
#include <algorithm>
#include <string>
#include <vector>
#include "controls.h"
#include "drawing.h"

namespace plat::win {
namespace {

// Runs a combo box that stores no items itself: items and selection live in the popup list, and
// ToList sends it the matching list box messages. ComboBoxProc fetches the window's ComboData,
// offers each message to painting first, then to the combo messages in CombMessage, then to its
// own switch. Keys from the field and from the subclassed edit meet in Key, while DropDown and
// CloseUp move the shared state between open and closed. Whoever changes the field's height must
// store field_height before calling Resize, because the position handler takes any other height as
// a new dropped height.
constexpr int kEditId = 1001;
// Two pixels, matching the two nested 3D rectangles Paint draws, so the button and text areas
// start inside the frame.
constexpr int kFrame = 2;

// State of one combo box. The list and edit handles may be null, so code that uses them directly
// tests them first or goes through ToList.
struct ComboData {
  HFONT font = nullptr;
  HWND list = nullptr;
  HWND edit = nullptr;
  // The edit's procedure before subclassing; EditSubclass passes on to it whatever it does not
  // take itself.
  WNDPROC edit_proc = nullptr;
  int field_height = 0;     // the window's height
  int dropped_height = 0;   // field and list together
  // A minimum set by CB_SETDROPPEDWIDTH; zero leaves the list as wide as the window.
  int dropped_width = 0;
  int item_height = 0;      // the selection field's item height
  bool dropped = false;
  // Covers the field and its edit as one control, so focus moving between the two sends no extra
  // notifications to the parent.
  bool focused = false;
  bool button_down = false;
  // Selection when the list opened, or -1 for none. CloseUp restores it on cancel and compares
  // against it on accept.
  int sel_at_drop = -1;
};

// The low two style bits hold a number, not separate flags: simple is 1, drop-down is 2 and
// drop-down list is 3, so they must be compared as a whole.
DWORD Type(HWND h) { return StyleOf(h) & 3; }
bool HasEdit(HWND h) { return Type(h) != CBS_DROPDOWNLIST; }
bool OwnerDraw(HWND h) { return (StyleOf(h) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }

int ButtonWidth() { return GetSystemMetrics(SM_CXVSCROLL); }

// The left edge is clamped to the frame, so a very narrow window gets a smaller button rather than
// one starting outside the frame. With a 120 pixel client width and a 17 pixel button, it spans
// 101 to 118.
RECT ButtonRect(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  return RECT{std::max<LONG>(kFrame, rc.right - kFrame - ButtonWidth()), kFrame, rc.right - kFrame, rc.bottom - kFrame};
}

RECT TextRect(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  RECT b = ButtonRect(h);
  return RECT{kFrame, kFrame, b.left, rc.bottom - kFrame};
}

// Without a list the answer is CB_ERR, which is -1 like LB_ERR. Callers can therefore treat a
// missing list, no selection and a failed request alike by testing for a negative value.
LRESULT ToList(const ComboData& d, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
  return d.list ? SendMessage(d.list, msg, wp, lp) : CB_ERR;
}

int CurSel(const ComboData& d) { return static_cast<int>(ToList(d, LB_GETCURSEL)); }

// Gives an empty string for a bad index, because the length request fails before any buffer is
// made.
std::string ItemText(const ComboData& d, int i) {
  LRESULT n = ToList(d, LB_GETTEXTLEN, static_cast<WPARAM>(i));
  if (n == LB_ERR || n < 0) return {};
  // LB_GETTEXT also writes a terminating null, so the buffer has one byte more than the length;
  // the resize below drops it again.
  std::string s(static_cast<std::size_t>(n) + 1, '\0');
  ToList(d, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<std::size_t>(n));
  return s;
}

void Notify(HWND h, WORD code) { NotifyParent(h, code); }

void Redraw(HWND h) { InvalidateRect(h, nullptr, FALSE); }

// The field shows the selection: the edit gets its text.
void SyncField(HWND h, ComboData& d) {
  if (d.edit) {
    // With no selection the edit is emptied, so old text does not outlive the item it came from.
    int sel = CurSel(d);
    std::string t = sel >= 0 ? ItemText(d, sel) : std::string();
    SetWindowText(d.edit, t.c_str());
    SendMessage(d.edit, EM_SETSEL, 0, -1);
  }
  Redraw(h);
}

void Select(HWND h, ComboData& d, int i) {
  ToList(d, LB_SETCURSEL, static_cast<WPARAM>(i));
  SyncField(h, d);
}

// Closes the list and settles the selection. Accepting keeps the list's current item; cancelling
// puts back the one from opening time. Either way the parent hears how the choice ended before it
// hears CBN_CLOSEUP.
void CloseUp(HWND h, ComboData& d, bool accept) {
  if (!d.dropped) return;
  // Cleared before the calls below, since hiding the list and releasing the capture can send
  // messages that lead back here; a nested call then returns at once.
  d.dropped = false;
  d.button_down = false;
  SendMessage(d.list, kComboToList, FALSE, 0);
  // The capture is released only if the list still holds it, so another window's capture is left
  // alone.
  if (GetCapture() == d.list) ReleaseCapture();
  ShowWindow(d.list, SW_HIDE);
  int sel = CurSel(d);
  if (accept) {
    SyncField(h, d);
    // If item 1 was selected at opening and item 4 is now, the parent gets CBN_SELCHANGE; picking
    // item 1 again brings only CBN_SELENDOK and CBN_CLOSEUP.
    if (sel != d.sel_at_drop) Notify(h, CBN_SELCHANGE);
    Notify(h, CBN_SELENDOK);
  } else {
    // The old selection returns without CBN_SELCHANGE. A stored -1 clears the selection, since
    // LB_SETCURSEL takes -1 as none.
    if (sel != d.sel_at_drop) Select(h, d, d.sel_at_drop);
    Notify(h, CBN_SELENDCANCEL);
  }
  Notify(h, CBN_CLOSEUP);
  Redraw(h);
}

// Sizes, places and shows the list, then gives it the mouse capture. Does nothing if it is already
// open, has no list or is disabled. The held flag tells the list whether a mouse press opened it.
void DropDown(HWND h, ComboData& d, bool held) {
  if (d.dropped || !d.list || !IsWindowEnabled(h)) return;
  // Sent before the items are counted, so a parent that fills the list in answer to this
  // notification gets a list sized for the new items.
  Notify(h, CBN_DROPDOWN);
  RECT wr;
  GetWindowRect(h, &wr);
  int count = static_cast<int>(ToList(d, LB_GETCOUNT));
  // Kept at 1 or more because a failed request gives -1 and the height is used as a divisor below.
  int ih = std::max<int>(1, static_cast<int>(ToList(d, LB_GETITEMHEIGHT, 0)));
  // An empty list still gets one row, and the extra 2 pixels are for the top and bottom border.
  // Five items of 16 pixels want 82.
  int want = std::max(ih, std::max(count, 1) * ih) + 2;
  // The room is what the dropped height leaves below the field, but at least one row. With a
  // dropped height of 100 and a field of 24 it is 76, so a list wanting 82 is cut to 76 and has to
  // scroll.
  int room = std::max(ih + 2, d.dropped_height - d.field_height);
  int height = std::min(want, room);
  int width = std::max<int>(d.dropped_width, wr.right - wr.left);
  RECT work;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  int y = wr.bottom;
  // The list moves above the field only when it would pass the bottom of the work area and fits
  // completely above; otherwise it stays below.
  if (y + height > work.bottom && wr.top - height >= work.top) y = wr.top - height;
  d.sel_at_drop = CurSel(d);
  // Placed and shown without activation, so the keyboard focus stays with the combo box or its
  // edit and keys keep arriving there.
  SetWindowPos(d.list, HWND_TOPMOST, wr.left, y, width, height, SWP_NOACTIVATE);
  if (d.sel_at_drop >= 0) {
    int top = static_cast<int>(ToList(d, LB_GETTOPINDEX));
    // Counts whole rows only: 76 pixels less the border, divided by 16, gives 4. With the top at
    // item 0, a selection at item 4 is out of view and becomes the top item.
    int fits = std::max(1, (height - 2) / ih);
    if (d.sel_at_drop < top || d.sel_at_drop >= top + fits) ToList(d, LB_SETTOPINDEX, static_cast<WPARAM>(d.sel_at_drop));
  }
  ShowWindow(d.list, SW_SHOWNA);
  UpdateWindow(d.list);
  d.dropped = true;
  SendMessage(d.list, kComboToList, TRUE, held ? 1 : 0);
  SetCapture(d.list);
  Redraw(h);
}

// Closing this way accepts the current selection; a cancel has to call CloseUp directly.
void Toggle(HWND h, ComboData& d, bool held) {
  if (d.dropped)
    CloseUp(h, d, true);
  else
    DropDown(h, d, held);
}

// Moves the selection by a key while the list is closed (or within it
// while it is open).
bool MoveKey(HWND h, ComboData& d, WPARAM vk) {
  // Reports the key as not taken when the list is empty, leaving it to the caller's default
  // handling.
  int count = static_cast<int>(ToList(d, LB_GETCOUNT));
  if (count <= 0) return false;
  int sel = CurSel(d);
  int page = 8;
  int at = sel;
  switch (vk) {
    // With nothing selected, both arrows go to the first item instead of counting from -1.
    case VK_UP: at = sel < 0 ? 0 : sel - 1; break;
    case VK_DOWN: at = sel < 0 ? 0 : sel + 1; break;
    case VK_PRIOR: at = sel - page; break;
    case VK_NEXT: at = sel + page; break;
    case VK_HOME: at = 0; break;
    case VK_END: at = count - 1; break;
    default: return false;
  }
  // Steps past an end stop at the end: from item 3 of 6, a page down aims at 11 and lands on 5.
  at = std::clamp(at, 0, count - 1);
  // A key that cannot move any further still counts as taken, but sends no CBN_SELCHANGE.
  if (at == sel) return true;
  if (d.dropped) {
    ToList(d, LB_SETCURSEL, static_cast<WPARAM>(at));
    SyncField(h, d);
  } else {
    Select(h, d, at);
  }
  Notify(h, CBN_SELCHANGE);
  return true;
}

// Keys of the combo box, also for its edit. Answers whether it took the key.
bool Key(HWND h, ComboData& d, WPARAM vk) {
  // GetKeyState sets the high bit while a key is down, which makes the result negative. Alt with
  // an arrow must be tested before MoveKey, or it would move the selection instead of toggling the
  // list.
  bool alt = GetKeyState(VK_MENU) < 0;
  if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
    Toggle(h, d, false);
    return true;
  }
  if (d.dropped && vk == VK_RETURN) {
    CloseUp(h, d, true);
    return true;
  }
  if (d.dropped && vk == VK_ESCAPE) {
    CloseUp(h, d, false);
    return true;
  }
  if (d.edit && (vk == VK_HOME || vk == VK_END)) return false;  // the edit's own keys
  return MoveKey(h, d, vk);
}

// Selects the next item that begins with the typed character. Answers false when there is no match
// or the only match is already selected, so the parent is not told of a change that did not
// happen.
bool TypeAhead(HWND h, ComboData& d, char32_t ch) {
  // Control characters such as Enter, Escape and Backspace also arrive as WM_CHAR and must not
  // start a search.
  if (ch < 0x20) return false;
  std::string want = EncodeUtf8(ch);
  int sel = CurSel(d);
  // The search starts after the given index and wraps around, so typing the same letter again
  // walks through the items that share it. With no selection, -1 starts it at the first item.
  int i = static_cast<int>(ToList(d, LB_FINDSTRING, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(want.c_str())));
  if (i < 0 || i == sel) return false;
  if (d.dropped) {
    ToList(d, LB_SETCURSEL, static_cast<WPARAM>(i));
    SyncField(h, d);
  } else {
    Select(h, d, i);
  }
  Notify(h, CBN_SELCHANGE);
  return true;
}

void PaintButton(HWND h, const ComboData& d, HDC dc) {
  RECT b = ButtonRect(h);
  // The button looks pressed for as long as the list is open, not just while the mouse is down.
  bool pushed = d.button_down || d.dropped;
  FillSolid(dc, b, GetSysColor(COLOR_3DFACE));
  if (pushed) {
    FrameSolid(dc, b, GetSysColor(COLOR_3DSHADOW));
  } else {
    Draw3dRect(dc, b, GetSysColor(COLOR_3DHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    RECT in = b;
    InflateRect(&in, -1, -1);
    Draw3dRect(dc, in, GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_3DSHADOW));
  }
  RECT glyph = b;
  // The arrow shifts by one pixel with the pressed look.
  if (pushed) OffsetRect(&glyph, 1, 1);
  DrawArrowGlyph(dc, glyph, Arrow::Down, 4, GetSysColor(IsWindowEnabled(h) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
}

// Draws the frame, the button and the field's background, then the selected item unless an edit
// covers the field.
void Paint(HWND h, ComboData& d, HDC dc) {
  RECT rc;
  GetClientRect(h, &rc);
  bool enabled = IsWindowEnabled(h) != FALSE;
  // The sunken frame.
  Draw3dRect(dc, rc, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHIGHLIGHT));
  RECT in = rc;
  InflateRect(&in, -1, -1);
  Draw3dRect(dc, in, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DFACE));
  PaintButton(h, d, dc);
  RECT tr = TextRect(h);
  // An enabled field without an edit asks for list box colours, so it can match the drop-down
  // list; a disabled one asks for static colours.
  UINT ctl_msg = enabled ? (d.edit ? WM_CTLCOLOREDIT : WM_CTLCOLORLISTBOX) : WM_CTLCOLORSTATIC;
  HBRUSH br = ControlColor(h, dc, ctl_msg);
  FillRect(dc, &tr, br);
  if (d.edit) return;  // the edit paints its text
  int sel = CurSel(d);
  // The highlight is shown only while the field has the focus and the list is closed.
  bool hot = d.focused && !d.dropped;
  RECT item = tr;
  InflateRect(&item, -1, -1);
  HGDIOBJ old = SelectObject(dc, FontOr(d.font));
  if (OwnerDraw(h)) {
    UINT st = ODS_COMBOBOXEDIT | (hot ? ODS_SELECTED | ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
    // With no selection the parent is still asked to draw, with item data 0 and an item number of
    // -1 converted to unsigned.
    ULONG_PTR data = sel >= 0 ? static_cast<ULONG_PTR>(ToList(d, LB_GETITEMDATA, static_cast<WPARAM>(sel))) : 0;
    DRAWITEMSTRUCT dis{ODT_COMBOBOX, static_cast<UINT>(ControlId(h)), static_cast<UINT>(sel), ODA_DRAWENTIRE, st, h, dc, item, data};
    if (HWND p = GetParent(h)) SendMessage(p, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
  } else {
    // Read after ControlColor has had the device context, so a text colour set there is kept
    // unless the highlight or the disabled state replaces it.
    COLORREF text = GetTextColor(dc);
    if (hot) {
      FillSolid(dc, item, GetSysColor(COLOR_HIGHLIGHT));
      text = GetSysColor(COLOR_HIGHLIGHTTEXT);
    }
    if (!enabled) text = GetSysColor(COLOR_GRAYTEXT);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, text);
    if (sel >= 0) {
      std::string t = ItemText(d, sel);
      RECT t2{item.left + 2, item.top, item.right, item.bottom};
      DrawText(dc, t.c_str(), static_cast<int>(t.size()), &t2, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if (hot) DrawFocusRect(dc, &item);
  }
  SelectObject(dc, old);
}

// Centres the edit, one text line high, in the text area. For an area from 2 to 22 and a 16 pixel
// line, its top is 4. The clamps keep the offset from going negative and the width at 1 or more.
void Layout(HWND h, ComboData& d) {
  if (!d.edit) return;
  RECT tr = TextRect(h);
  int eh = LineHeight(d.font);
  int top = tr.top + std::max<int>(0, (tr.bottom - tr.top - eh) / 2);
  SetWindowPos(d.edit, nullptr, tr.left + 2, top, std::max<int>(1, tr.right - tr.left - 3), eh,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// Computes the window height from the item height and stores the latter in item_height. A 16 pixel
// item gives 16 + 4 for the frame + 4 for padding, so 24.
int FieldHeight(HWND h, ComboData& d) {
  if (OwnerDraw(h)) {
    // The line height is the starting value, so it stands if the parent does not answer. The item
    // number -1 means the selection field rather than a list item.
    MEASUREITEMSTRUCT mis{ODT_COMBOBOX, static_cast<UINT>(ControlId(h)), static_cast<UINT>(-1), 0,
                          static_cast<UINT>(LineHeight(d.font)), 0};
    if (HWND p = GetParent(h)) SendMessage(p, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    d.item_height = static_cast<int>(mis.itemHeight);
  } else if (d.item_height <= 0) {
    d.item_height = LineHeight(d.font);
  }
  return d.item_height + 2 * kFrame + 4;
}

// Applies field_height to the window. The call sends WM_WINDOWPOSCHANGING, which leaves
// dropped_height alone only because the requested height equals field_height.
void Resize(HWND h, ComboData& d) {
  RECT wr;
  GetWindowRect(h, &wr);
  SetWindowPos(h, nullptr, 0, 0, wr.right - wr.left, d.field_height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Sees the edit's messages first, so list keys work while the edit has the focus and focus changes
// are reported as the combo box's own.
LRESULT EditSubclass(HWND e, UINT msg, WPARAM wp, LPARAM lp) {
  HWND h = GetParent(e);
  ComboData* d = h ? DataOf<ComboData>(h) : nullptr;
  WNDPROC base = d && d->edit_proc ? d->edit_proc : &DefWindowProc;
  if (!d) return CallWindowProc(base, e, msg, wp, lp);
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // These keys do not reach the edit, even when Key finds nothing to do. Enter and Escape are
      // taken only while the list is open; otherwise the edit and the dialog get them.
      if (wp == VK_UP || wp == VK_DOWN || wp == VK_F4 || wp == VK_PRIOR || wp == VK_NEXT ||
          (d->dropped && (wp == VK_RETURN || wp == VK_ESCAPE))) {
        Key(h, *d, wp);
        return 0;
      }
      break;
    case WM_CHAR:
      if (d->dropped && (wp == '\r' || wp == 27)) return 0;
      break;
    case WM_GETDLGCODE: {
      // In a dialog, arrow keys would otherwise move between controls. While the list is open all
      // keys are claimed, so Enter and Escape close the list rather than the dialog.
      LRESULT r = CallWindowProc(base, e, msg, wp, lp) | DLGC_WANTARROWS;
      if (d->dropped) r |= DLGC_WANTALLKEYS;
      return r;
    }
    case WM_SETFOCUS:
      if (!d->focused) {
        d->focused = true;
        Notify(h, CBN_SETFOCUS);
      }
      break;
    case WM_KILLFOCUS: {
      HWND to = reinterpret_cast<HWND>(wp);
      // Focus going to the combo box itself is no loss, since it hands the focus straight back to
      // the edit.
      if (to != h && d->focused) {
        // Closing comes first, so the parent hears CBN_CLOSEUP before CBN_KILLFOCUS.
        CloseUp(h, *d, false);
        d->focused = false;
        Notify(h, CBN_KILLFOCUS);
      }
      break;
    }
  }
  return CallWindowProc(base, e, msg, wp, lp);
}

// Builds the list and, where the style has one, the edit, then shrinks the window to the field's
// height. The full height must be stored before that, as the window no longer holds it afterwards.
void Create(HWND h, ComboData& d, const CREATESTRUCT* cs) {
  DWORD s = cs->style;
  d.dropped_height = cs->cy;
  // Whole-row sizing is turned off so that the list keeps exactly the height DropDown works out.
  DWORD list_style = WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
  if (s & CBS_SORT) list_style |= LBS_SORT;
  if (s & CBS_OWNERDRAWFIXED) list_style |= LBS_OWNERDRAWFIXED;
  if (s & CBS_OWNERDRAWVARIABLE) list_style |= LBS_OWNERDRAWVARIABLE;
  if (s & CBS_HASSTRINGS) list_style |= LBS_HASSTRINGS;
  if (s & CBS_DISABLENOSCROLL) list_style |= LBS_DISABLENOSCROLL;
  // The combo box is passed both as the owner and as the creation parameter. If this fails, list
  // stays null and WM_CREATE answers -1, which makes window creation fail.
  d.list = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, "ComboLBox", "", list_style, 0, 0,
                          std::max(cs->cx, 1), std::max(cs->cy, 1), h, nullptr, cs->hInstance, h);
  if (HasEdit(h)) {
    DWORD es = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ES_LEFT;
    if (s & CBS_UPPERCASE) es |= ES_UPPERCASE;
    if (s & CBS_LOWERCASE) es |= ES_LOWERCASE;
    d.edit = CreateWindowEx(0, WC_EDIT, "", es, 0, 0, 10, 10, h, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)),
                            cs->hInstance, nullptr);
    if (d.edit) {
      d.edit_proc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtr(d.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditSubclass)));
      if (cs->lpszName && *cs->lpszName) SetWindowText(d.edit, cs->lpszName);
    }
  }
  d.field_height = FieldHeight(h, d);
  Resize(h, d);
  Layout(h, d);
}

// Handles the combo box messages, most by forwarding to the list. True means the answer is in r;
// false lets ComboBoxProc go on. List errors pass through unchanged because LB_ERR and CB_ERR are
// both -1.
bool CombMessage(HWND h, ComboData& d, UINT msg, WPARAM wp, LPARAM lp, LRESULT* r) {
  switch (msg) {
    case CB_ADDSTRING: *r = ToList(d, LB_ADDSTRING, wp, lp); return true;
    case CB_INSERTSTRING: *r = ToList(d, LB_INSERTSTRING, wp, lp); return true;
    case CB_DELETESTRING:
      *r = ToList(d, LB_DELETESTRING, wp, lp);
      // The deleted item may have been the one shown, so the field is painted again. An edit keeps
      // its text.
      Redraw(h);
      return true;
    case CB_GETCOUNT: *r = ToList(d, LB_GETCOUNT); return true;
    case CB_GETCURSEL: *r = CurSel(d); return true;
    case CB_SETCURSEL:
      *r = ToList(d, LB_SETCURSEL, wp);
      // A selection set by the program updates the field but sends no CBN_SELCHANGE; that is kept
      // for the user's own changes.
      SyncField(h, d);
      return true;
    case CB_GETLBTEXT: *r = ToList(d, LB_GETTEXT, wp, lp); return true;
    case CB_GETLBTEXTLEN: *r = ToList(d, LB_GETTEXTLEN, wp); return true;
    case CB_FINDSTRING: *r = ToList(d, LB_FINDSTRING, wp, lp); return true;
    case CB_FINDSTRINGEXACT: *r = ToList(d, LB_FINDSTRINGEXACT, wp, lp); return true;
    case CB_SELECTSTRING: {
      LRESULT i = ToList(d, LB_FINDSTRING, wp, lp);
      if (i >= 0) Select(h, d, static_cast<int>(i));
      *r = i;
      return true;
    }
    case CB_GETITEMDATA: *r = ToList(d, LB_GETITEMDATA, wp); return true;
    case CB_SETITEMDATA: *r = ToList(d, LB_SETITEMDATA, wp, lp); return true;
    case CB_RESETCONTENT:
      ToList(d, LB_RESETCONTENT);
      if (d.edit) SetWindowText(d.edit, "");
      Redraw(h);
      *r = CB_OKAY;
      return true;
    case CB_GETTOPINDEX: *r = ToList(d, LB_GETTOPINDEX); return true;
    case CB_SETTOPINDEX: *r = ToList(d, LB_SETTOPINDEX, wp); return true;
    case CB_SHOWDROPDOWN:
      if (wp)
        DropDown(h, d, false);
      else
        CloseUp(h, d, false);
      *r = TRUE;
      return true;
    case CB_GETDROPPEDSTATE: *r = d.dropped ? TRUE : FALSE; return true;
    case CB_GETDROPPEDCONTROLRECT: {
      auto* out = reinterpret_cast<RECT*>(lp);
      if (out) {
        GetWindowRect(h, out);
        // Worked out from the stored heights, so it answers the same whether the list is open or
        // closed.
        out->bottom = out->top + std::max(d.dropped_height, d.field_height);
      }
      *r = TRUE;
      return true;
    }
    case CB_GETDROPPEDWIDTH: {
      RECT wr;
      GetWindowRect(h, &wr);
      *r = std::max<LRESULT>(d.dropped_width, wr.right - wr.left);
      return true;
    }
    case CB_SETDROPPEDWIDTH:
      d.dropped_width = static_cast<int>(wp);
      *r = d.dropped_width;
      return true;
    case CB_GETITEMHEIGHT:
      *r = static_cast<int>(wp) == -1 ? d.item_height : ToList(d, LB_GETITEMHEIGHT, wp);
      return true;
    case CB_SETITEMHEIGHT:
      if (static_cast<int>(wp) == -1) {
        d.item_height = static_cast<int>(lp);
        // Same sum as in FieldHeight. It must be stored before Resize, or the position handler
        // would take the new height for a dropped height.
        d.field_height = d.item_height + 2 * kFrame + 4;
        Resize(h, d);
        Layout(h, d);
        Redraw(h);
        *r = CB_OKAY;
      } else {
        *r = ToList(d, LB_SETITEMHEIGHT, wp, lp);
      }
      return true;
    case CB_LIMITTEXT:
      if (d.edit) SendMessage(d.edit, EM_LIMITTEXT, wp, 0);
      *r = d.edit ? TRUE : CB_ERR;
      return true;
    case CB_GETEDITSEL:
      if (!d.edit) {
        *r = CB_ERR;
        return true;
      }
      *r = SendMessage(d.edit, EM_GETSEL, wp, lp);
      return true;
    case CB_SETEDITSEL:
      if (!d.edit) {
        *r = CB_ERR;
        return true;
      }
      // Both ends are packed as 16-bit halves. Widening them with their sign turns 0xFFFF into -1,
      // which EM_SETSEL needs for an end of -1 to reach the end of the text.
      SendMessage(d.edit, EM_SETSEL, static_cast<WPARAM>(static_cast<short>(LOWORD(lp))),
                  static_cast<LPARAM>(static_cast<short>(HIWORD(lp))));
      *r = TRUE;
      return true;
  }
  return false;
}

}  // namespace

LRESULT ComboBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  ComboData* d = DataFor<ComboData>(h, msg);
  // Without state, or while the window is only being set up, nothing below may run, as it all uses
  // d.
  if (!d || msg == WM_NCCREATE) return DefWindowProc(h, msg, wp, lp);
  LRESULT painted = 0;
  if (PaintMessage(h, msg, wp, [&](HDC dc) { Paint(h, *d, dc); }, &painted)) return painted;
  LRESULT r = 0;
  if (CombMessage(h, *d, msg, wp, lp, &r)) return r;
  switch (msg) {
    case WM_CREATE:
      Create(h, *d, reinterpret_cast<CREATESTRUCT*>(lp));
      return d->list ? 0 : -1;
    case WM_DESTROY:
      // The list is closed while its window still exists. Clearing the handle afterwards makes
      // later list requests answer CB_ERR instead of going to a dead window.
      if (d->dropped) CloseUp(h, *d, false);
      if (d->list) DestroyWindow(d->list);
      d->list = nullptr;
      return 0;
    case WM_WINDOWPOSCHANGING: {
      // A new height is the dropped height; the window keeps the field's.
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      // With a field of 24, a request for 200 stores 200 as the dropped height and sizes the
      // window to 24. A request for 24 changes neither. Until Create has set field_height, heights
      // pass through.
      if (d->field_height > 0 && !(pos->flags & SWP_NOSIZE) && pos->cy != d->field_height) {
        d->dropped_height = pos->cy;
        pos->cy = d->field_height;
      }
      return 0;
    }
    case WM_SIZE:
      Layout(h, *d);
      Redraw(h);
      return 0;
    case WM_SETFONT:
      d->font = reinterpret_cast<HFONT>(wp);
      if (d->edit) SendMessage(d->edit, WM_SETFONT, wp, lp);
      if (d->list) SendMessage(d->list, WM_SETFONT, wp, lp);
      // Owner-drawn fields are skipped here because FieldHeight asks the parent to measure them
      // again.
      if (!OwnerDraw(h)) d->item_height = LineHeight(d->font);
      d->field_height = FieldHeight(h, *d);
      Resize(h, *d);
      Layout(h, *d);
      if (LOWORD(lp)) Redraw(h);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(d->font);
    case WM_SETTEXT:
      if (d->edit) return SendMessage(d->edit, WM_SETTEXT, wp, lp);
      {
        // Without an edit, setting the text means selecting the item that matches it in full. If
        // none does, the selection stays as it was.
        LRESULT i = ToList(*d, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lp);
        if (i < 0) return CB_ERR;
        Select(h, *d, static_cast<int>(i));
        return TRUE;
      }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      if (d->edit) return SendMessage(d->edit, msg, wp, lp);
      int sel = CurSel(*d);
      std::string t = sel >= 0 ? ItemText(*d, sel) : std::string();
      if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(t.size());
      // Also keeps wp - 1 below from wrapping around for an empty buffer.
      if (!lp || wp == 0) return 0;
      // Leaves room for the null and then backs up so that no UTF-8 character is cut. For the
      // bytes 61 C3 A9 and a buffer of 3, n starts at 2, finds the trailing byte A9 and drops to
      // 1, so only the first letter is copied.
      std::size_t n = std::min<std::size_t>(t.size(), wp - 1);
      while (n > 0 && n < t.size() && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) --n;
      t.copy(reinterpret_cast<char*>(lp), n);
      reinterpret_cast<char*>(lp)[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_ENABLE:
      if (d->edit) EnableWindow(d->edit, static_cast<BOOL>(wp));
      if (!wp && d->dropped) CloseUp(h, *d, false);
      Redraw(h);
      return 0;
    case WM_SETFOCUS:
      if (d->edit) {
        // The edit's subclass sets focused and sends CBN_SETFOCUS, so neither is done here.
        SetFocus(d->edit);
        return 0;
      }
      d->focused = true;
      Redraw(h);
      Notify(h, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS: {
      HWND to = reinterpret_cast<HWND>(wp);
      // Focus moving into the edit stays within the control, so the list is not closed and the
      // parent is not told.
      if (d->edit && to == d->edit) return 0;
      if (d->dropped) CloseUp(h, *d, false);
      if (d->focused) {
        d->focused = false;
        Redraw(h);
        Notify(h, CBN_KILLFOCUS);
      }
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (d->dropped ? DLGC_WANTALLKEYS : 0);
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (Key(h, *d, wp)) return 0;
      break;
    case WM_CHAR:
      if (!d->edit) TypeAhead(h, *d, static_cast<char32_t>(wp));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      RECT b = ButtonRect(h);
      if (GetFocus() != h && GetFocus() != d->edit) SetFocus(h);
      // With an edit only the button opens the list, since clicks in the field are for text.
      // Without one the whole field acts as the button.
      if (!d->edit || PtInRect(&b, p)) {
        d->button_down = true;
        Toggle(h, *d, true);
      }
      return 0;
    }
    case WM_MOUSEWHEEL:
      // One message moves one item however large the wheel delta is; turning it away from the user
      // goes up.
      if (!d->dropped) MoveKey(h, *d, GET_WHEEL_DELTA_WPARAM(wp) > 0 ? VK_UP : VK_DOWN);
      return 0;
    case WM_COMMAND:
      // Edit notifications are passed to the parent under their combo box codes.
      if (d->edit && reinterpret_cast<HWND>(lp) == d->edit) {
        if (HIWORD(wp) == EN_CHANGE) Notify(h, CBN_EDITCHANGE);
        if (HIWORD(wp) == EN_UPDATE) Notify(h, CBN_EDITUPDATE);
      }
      return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
      if (HWND p = GetParent(h)) {
        // The edit and the list ask the combo box for colours; the question goes on to its parent,
        // and an answer of 0 falls back to the defaults.
        LRESULT br = SendMessage(p, msg, wp, lp);
        if (br) return br;
      }
      return DefaultControlColor(msg, reinterpret_cast<HDC>(wp));
    case kListToCombo:
      if (wp == kComboChosen) {
        // Set before CloseUp, which reads the selection to decide whether CBN_SELCHANGE is due. A
        // negative index leaves the selection as it is.
        if (lp >= 0) ToList(*d, LB_SETCURSEL, static_cast<WPARAM>(lp));
        CloseUp(h, *d, true);
      } else if (wp == kComboCancel) {
        // -2: the press was on the combo box itself.
        CloseUp(h, *d, false);
        if (lp == -2) d->button_down = false;
      }
      return 0;
  }
  return DefWindowProc(h, msg, wp, lp);
}

}  // namespace plat::win
