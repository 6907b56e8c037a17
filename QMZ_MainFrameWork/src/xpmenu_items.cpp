// Preparing, measuring and drawing the owner-drawn menu items, and their
// menu characters.
#include <algorithm>
#include <cctype>
#include <vector>

#include "XPMenu.h"
#include "xpmenu_state.h"

namespace QMZ::Main {
using namespace xpmenu;

namespace {

constexpr int kTextLeft = 8;      // the label starts this far after the check-box column
constexpr int kCheckColumn = 20;  // the check box spans left + 1 .. left + 20
// The shortcut ends this far inside the item's right edge.
constexpr int kShortcutRight = 12;

HFONT MenuFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// The label (before the first TAB) and the shortcut (after it).
void Split(const std::string& text, std::string* label, std::string* shortcut) {
  // Without a TAB the search gives npos, so the label is the whole text and the shortcut is empty.
  // "Open\tCtrl+O" gives "Open" and "Ctrl+O".
  const auto tab = text.find('\t');
  *label = text.substr(0, tab);
  *shortcut = tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

// An item that opens a popup is looked up by the popup's handle, any other by its command id. Two
// menus that use the same id therefore share one label, the one stored last. An unknown key gives
// an empty string.
std::string LabelFor(HMENU sub, UINT id) {
  if (sub) {
    auto it = S().labels_by_popup.find(sub);
    return it == S().labels_by_popup.end() ? std::string() : it->second;
  }
  auto it = S().labels_by_id.find(id);
  return it == S().labels_by_id.end() ? std::string() : it->second;
}

// Measures with whatever font is selected in dc, so the caller must select the drawing font first.
int TextWidth(HDC dc, const std::string& text) {
  SIZE sz{};
  GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &sz);
  return sz.cx;
}

// A font like the current one at another weight, selected until scope end.
class WeightFont {
 public:
  WeightFont(HDC dc, int weight) : dc_(dc) {
    LOGFONT lf{};
    // Starting from the selected font's own description keeps its face and size; only the weight
    // is replaced.
    GetObject(GetCurrentObject(dc, OBJ_FONT), sizeof lf, &lf);
    lf.lfWeight = weight;
    font_ = CreateFontIndirect(&lf);
    old_ = SelectObject(dc, font_);
  }
  ~WeightFont() {
    // The old font goes back first, because a font must not be deleted while a device context
    // still has it selected.
    SelectObject(dc_, old_);
    DeleteObject(font_);
  }

 private:
  HDC dc_;
  HFONT font_;
  HGDIOBJ old_;
};

void FillSolid(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void Box(HDC dc, const RECT& r, COLORREF pen_color, COLORREF fill) {
  HPEN pen = CreatePen(PS_SOLID, 1, pen_color);
  HBRUSH brush = CreateSolidBrush(fill);
  HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, brush);
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  SelectObject(dc, op);
  SelectObject(dc, ob);
  DeleteObject(pen);
  DeleteObject(brush);
}

// The ellipse inside r (right and bottom excluded), filled.
void FillEllipse(HDC dc, const RECT& r, COLORREF c) {
  // Pixels run from left to right - 1, hence the - 1 in the centre but not in the radius. A
  // rectangle 7 pixels wide from 0 has centre 3 and radius 3.5, so its outermost pixels, 3 away,
  // still count. In a 7 x 7 rectangle the rows are 3, 5, 7, 7, 7, 5 and 3 pixels wide.
  const double cx = (r.left + r.right - 1) / 2.0, cy = (r.top + r.bottom - 1) / 2.0;
  const double rx = (r.right - r.left) / 2.0, ry = (r.bottom - r.top) / 2.0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const double dx = (x - cx) / rx, dy = (y - cy) / ry;
      if (dx * dx + dy * dy <= 1.0) SetPixel(dc, x, y, c);
    }
}

}  // namespace

// Works in three passes: store each label and mark the item owner-drawn, find the widest label and
// shortcut, then pack the sizes into the item data for MeasureItem. The widths are those of the
// whole menu, so they can only be written once all items have been measured. The labels are kept
// in the shared state because DrawItem and MenuChar need them later.
void XPMenu::PrepareMenu(HWND wnd, HMENU menu, bool enabled, bool is_menu_bar) {
  if (!enabled || !IsMenu(menu) || is_menu_bar) return;
  // Labels of popups that are gone.
  for (auto it = S().labels_by_popup.begin(); it != S().labels_by_popup.end();)
    it = IsMenu(it->first) ? std::next(it) : S().labels_by_popup.erase(it);

  CWnd* main = AfxGetMainWnd();
  HWND measure_wnd = main && main->m_hWnd ? main->m_hWnd : wnd;
  HDC dc = GetDC(measure_wnd);
  HGDIOBJ old_font = SelectObject(dc, MenuFont());
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  // Items are at least 20 pixels high: a text height of 13 gives 15, not above 16, so 20; a height
  // of 15 gives 17, so 15 + 6 = 21.
  const int item_h = tm.tmHeight + 2 > 16 ? tm.tmHeight + 6 : 20;
  const int sep_h = tm.tmHeight / 2 + 2;

  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    char buf[256] = {};
    MENUITEMINFO mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_TYPE | MIIM_ID | MIIM_SUBMENU;
    mi.dwTypeData = buf;
    mi.cch = sizeof buf;
    // Items already owner-drawn are passed over, so preparing a menu again does not overwrite the
    // labels stored before. The later passes still include them.
    if (!GetMenuItemInfo(menu, static_cast<UINT>(i), TRUE, &mi) || (mi.fType & MFT_OWNERDRAW)) continue;
    const bool separator = (mi.fType & MFT_SEPARATOR) != 0;
    if (!separator) {
      if (mi.hSubMenu)
        S().labels_by_popup[mi.hSubMenu] = buf;
      else
        S().labels_by_id[mi.wID] = buf;
    }
    MENUITEMINFO set{};
    set.cbSize = sizeof set;
    set.fMask = MIIM_FTYPE;
    // The other type bits are carried over, since the later passes and DrawItem still test for
    // separators and radio checks.
    set.fType = mi.fType | MFT_OWNERDRAW;
    SetMenuItemInfo(menu, static_cast<UINT>(i), TRUE, &set);
  }

  int label_w = 0, shortcut_w = 0;
  for (int i = 0; i < count; ++i) {
    MENUITEMINFO mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU | MIIM_STATE;
    if (!GetMenuItemInfo(menu, static_cast<UINT>(i), TRUE, &mi) || (mi.fType & MFT_SEPARATOR)) continue;
    std::string label, shortcut;
    // The text comes from the stored labels, not from the menu, so items converted by an earlier
    // call are measured too.
    Split(LabelFor(mi.hSubMenu, mi.wID), &label, &shortcut);
    // The mark before the menu character takes no room when drawn: "&Open" is measured as "Open".
    if (auto amp = label.find('&'); amp != std::string::npos) label.erase(amp, 1);
    // DrawItem draws the default item in bold, so it has to be measured in bold or its text could
    // be wider than the room kept for it.
    if (mi.fState & MFS_DEFAULT) {
      WeightFont bold(dc, FW_BOLD);
      label_w = std::max(label_w, TextWidth(dc, label));
    } else {
      label_w = std::max(label_w, TextWidth(dc, label));
    }
    shortcut_w = std::max(shortcut_w, TextWidth(dc, shortcut));
  }
  for (int i = 0; i < count; ++i) {
    MENUITEMINFO mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE;
    if (!GetMenuItemInfo(menu, static_cast<UINT>(i), TRUE, &mi)) continue;
    MENUITEMINFO set{};
    set.cbSize = sizeof set;
    set.fMask = MIIM_DATA;
    // A separator carries just its height. Other items carry the height in bits 0 to 7, the
    // shortcut width in bits 8 to 15 and the label width from bit 16. Height 20, shortcut 40 and
    // label 100 give 0x642814. MeasureItem unpacks the same layout, so the two must change
    // together.
    set.dwItemData = (mi.fType & MFT_SEPARATOR)
                         ? static_cast<ULONG_PTR>(sep_h)
                         : static_cast<ULONG_PTR>((item_h & 0xFF) | ((shortcut_w & 0xFF) << 8) |
                                                  (static_cast<ULONG_PTR>(label_w & 0xFFFF) << 16));
    SetMenuItemInfo(menu, static_cast<UINT>(i), TRUE, &set);
  }
  SelectObject(dc, old_font);
  ReleaseDC(measure_wnd, dc);
}

// Relies on the item data PrepareMenu packed; neither the menu nor a font is consulted here.
void XPMenu::MeasureItem(MEASUREITEMSTRUCT* mis) {
  if (!mis || mis->CtlType != ODT_MENU) return;
  const ULONG_PTR data = mis->itemData;
  mis->itemHeight = static_cast<UINT>(data & 0xFF);
  const UINT label_w = static_cast<UINT>((data >> 16) & 0xFFFF);
  // With label 100 and shortcut 40 the width is 100 + 40 + 42 = 182. The 42 covers the 28 pixels
  // DrawItem leaves before the label and the 12 after the shortcut.
  mis->itemWidth = (data & 0xFF) ? label_w + static_cast<UINT>((data >> 8) & 0xFF) + 42 : label_w + 4;
}

// Returns false only for something that is not a menu item; an empty rectangle counts as drawn.
// The text comes from the stored labels and the state from both the draw request and the menu
// itself.
bool XPMenu::DrawItem(DRAWITEMSTRUCT* dis, HWND) {
  if (!dis || dis->CtlType != ODT_MENU) return false;
  HMENU menu = reinterpret_cast<HMENU>(dis->hwndItem);
  const RECT item = dis->rcItem;
  const int w = item.right - item.left, h = item.bottom - item.top;
  if (w <= 0 || h <= 0) return true;
  // Drawn off-screen in the item's own coordinates, then copied.
  HDC mem = CreateCompatibleDC(dis->hDC);
  HBITMAP bm = CreateCompatibleBitmap(dis->hDC, w, h);
  HGDIOBJ old_bm = SelectObject(mem, bm);
  HGDIOBJ old_font = SelectObject(mem, MenuFont());
  // With the origin moved, the drawing below can use the item's own coordinates although the
  // bitmap is only as large as the item: for an item whose top is 40, y = 40 lands on row 0.
  SetViewportOrgEx(mem, -item.left, -item.top, nullptr);

  MENUITEMINFO mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_ID;
  // Looked up by command id, not by position. If the look-up fails, mi keeps its zeros and the
  // item is drawn as an ordinary enabled one.
  GetMenuItemInfo(menu, dis->itemID, FALSE, &mi);
  const bool selected = (dis->itemState & ODS_SELECTED) != 0;
  // Disabled and greyed both (the enabling rules set both).
  const bool disabled = (mi.fState & MFS_GRAYED) == MFS_GRAYED;
  const bool checked = (dis->itemState & ODS_CHECKED) || (mi.fState & MFS_CHECKED);

  if (selected)
    Box(mem, item, RGB(163, 196, 236), RGB(210, 226, 243));
  else
    FillSolid(mem, item, RGB(236, 239, 247));

  if (mi.fType & MFT_SEPARATOR) {
    const int mid = (item.top + item.bottom) / 2;
    HPEN pen = CreatePen(PS_SOLID, 1, HLSTransform(GetSysColor(COLOR_BTNFACE), -18, 0));
    HGDIOBJ op = SelectObject(mem, pen);
    MoveToEx(mem, item.left + 8, mid, nullptr);
    // LineTo leaves out its end point, so the last pixel drawn is at right - 2.
    LineTo(mem, item.right - 1, mid);
    SelectObject(mem, op);
    DeleteObject(pen);
  } else {
    std::string label, shortcut;
    Split(LabelFor(mi.hSubMenu, dis->itemID), &label, &shortcut);
    const COLORREF old_color = SetTextColor(mem, disabled ? GetSysColor(COLOR_BTNSHADOW) : RGB(51, 51, 51));
    SetBkMode(mem, TRANSPARENT);
    UINT flags = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    // Starts as TRUE so that the underlines stay visible if the setting can't be read. They are
    // hidden only when the item asks for it and the setting is off.
    BOOL cues = TRUE;
    SystemParametersInfo(SPI_GETKEYBOARDCUES, 0, &cues, 0);
    if ((dis->itemState & ODS_NOACCEL) && !cues) flags |= DT_HIDEPREFIX;
    if (!label.empty()) {
      RECT text{item.left + kCheckColumn + kTextLeft, item.top, item.right, item.bottom};
      if (mi.fState & MFS_DEFAULT) {
        WeightFont bold(mem, FW_BOLD);
        DrawText(mem, label.c_str(), -1, &text, flags);
      } else {
        DrawText(mem, label.c_str(), -1, &text, flags);
      }
      if (!shortcut.empty()) {
        // The shortcut shares the label's rectangle, pulled in from the right and aligned there.
        // DT_NOPREFIX keeps an ampersand in it as a plain character.
        text.right -= kShortcutRight;
        DrawText(mem, shortcut.c_str(), -1, &text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      }
    }
    if (checked) {
      // The box's fill colour; it is used again below for the trimmed pixel of the radio dot and
      // the background of the check mark.
      const COLORREF k = disabled ? HLSTransform(GetSysColor(COLOR_BTNFACE), 73, 0)
                         : selected ? HLSTransform(GetSysColor(COLOR_HIGHLIGHT), 50, -50)
                                    : HLSTransform(GetSysColor(COLOR_HIGHLIGHT), 70, -57);
      Box(mem, RECT{item.left + 1, item.top + 1, item.left + 20, item.bottom - 1}, GetSysColor(COLOR_HIGHLIGHT), k);
      if (mi.fType & MFT_RADIOCHECK) {
        const COLORREF dot = disabled ? HLSTransform(GetSysColor(COLOR_BTNFACE), -27, 0) : GetSysColor(COLOR_MENUTEXT);
        // cx is left + 12, and the dot's rectangle runs from left + 8 up to but not including left
        // + 15, which makes it 7 x 7 and centred on cx - 1. The pixel at cx + 1, cy + 2 lies
        // inside the dot at its lower right and is set back to the fill colour.
        const int cx = item.left + 5 + 15 / 2, cy = (item.top + item.bottom) / 2;
        FillEllipse(mem, RECT{cx - 4, cy - 3, cx + 3, cy + 4}, dot);
        SetPixel(mem, cx + 1, cy + 2, k);
      } else if (HBITMAP check = LoadOEMBitmap(OBM_CHECK)) {
        // The check bitmap is monochrome and is drawn in the text and background colours, so both
        // must be set before DrawState.
        SetBkColor(mem, k);
        SetTextColor(mem, disabled ? GetSysColor(COLOR_BTNSHADOW) : GetSysColor(COLOR_MENUTEXT));
        DrawState(mem, nullptr, nullptr, reinterpret_cast<LPARAM>(check), 0, item.left + 5, item.top + 3, 15,
                  h - 6, DST_BITMAP | DSS_NORMAL);
        DeleteObject(check);
      }
    }
    SetTextColor(mem, old_color);
  }
  ++S().paint_count;

  // The origin goes back to zero so that the copy reads from the bitmap's own corner.
  SetViewportOrgEx(mem, 0, 0, nullptr);
  BitBlt(dis->hDC, item.left, item.top, w, h, mem, 0, 0, SRCCOPY);
  // The font and bitmap are selected out before the clean-up, since a bitmap can't be deleted
  // while selected.
  SelectObject(mem, old_font);
  SelectObject(mem, old_bm);
  DeleteObject(bm);
  DeleteDC(mem);
  return true;
}

// Looks at the first item only, as PrepareMenu converts a menu as a whole. An empty menu, or a
// handle that is no menu, gives false.
bool XPMenu::HasOwnerDrawItems(HMENU menu) {
  MENUITEMINFO mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_FTYPE;
  return GetMenuItemCount(menu) > 0 && GetMenuItemInfo(menu, 0, TRUE, &mi) && (mi.fType & MFT_OWNERDRAW);
}

// Finds the item whose label marks the typed character and returns its position with MNC_EXECUTE;
// 0 means no match. If several items mark the same character, the first one wins.
LRESULT XPMenu::MenuChar(HMENU menu, UINT ch, UINT flags) {
  // Only popups that are not the system menu are answered, or calls without flags.
  if (!((flags & (MF_POPUP | MF_SYSMENU)) == MF_POPUP || flags == 0)) return 0;
  const char want = static_cast<char>(std::toupper(static_cast<int>(ch & 0xFF)));
  if (ch > 0x7F) return 0;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFO mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU;
    if (!GetMenuItemInfo(menu, static_cast<UINT>(i), TRUE, &mi) || (mi.fType & MFT_SEPARATOR)) continue;
    std::string label, shortcut;
    Split(LabelFor(mi.hSubMenu, mi.wID), &label, &shortcut);
    for (auto& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Searches from the end, and a doubled ampersand is not a mark: "R&&D" does not answer to D,
    // while "Save &As" answers to A. For labels shorter than two characters k starts below zero
    // and the loop does not run.
    for (int k = static_cast<int>(label.size()) - 2; k >= 0; --k) {
      if (label[k] == '&' && label[k + 1] == want && (k == 0 || label[k - 1] != '&'))
        return MAKELRESULT(static_cast<WORD>(i), MNC_EXECUTE);
    }
  }
  return 0;
}

// The text as stored, with its ampersand and any TAB and shortcut; empty for an id no prepared
// menu had.
std::string XPMenu::LabelOf(UINT id) { return LabelFor(nullptr, id); }

}  // namespace QMZ::Main
