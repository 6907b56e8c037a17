// TrackPopupMenu: the popup windows (class "#32768", one per open level)
// and the menu loop. The loop owns no capture: mouse input goes to the
// window under the pointer, so a press outside the menus closes them and
// stays in the queue for that window.
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>
#include "controls.h"
#include "drawing.h"
#include "menu.h"
#include "plat/thread.h"
#include "state.h"

namespace plat::win {
namespace {

// Shows a menu as a stack of popup windows and runs a message loop until an item is chosen or the
// menu is dismissed. TrackPopupMenuEx puts a Tracker on its stack, opens the first Level and
// enters Loop, which turns mouse, timer and key messages into Select, OpenSub, Choose and
// CloseBelow. Each Level works on a copy of its menu's items, measured once when it opens.
// MenuWindowProc has no Tracker argument and finds its level through a thread-local pointer. The
// level stack is changed under g_open_mu, because GetMenuItemRect reads it from other threads.
constexpr int kBorder = 3;
// Left column for the check mark. It and the arrow column at the right are reserved in every text
// item's width, so labels line up whether or not a mark is drawn.
constexpr int kCheckArea = 22;
constexpr int kArrowArea = 18;
constexpr int kSeparatorHeight = 8;
constexpr int kOwnerDrawExtra = 12;
constexpr UINT_PTR kOpenTimer = 0xFFF1;
constexpr UINT kOpenDelayMs = 300;

// One open popup. The items are a snapshot taken after WM_INITMENUPOPUP, so later changes to the
// menu do not show until it is opened again.
struct Level {
  HMENU menu = nullptr;
  HWND wnd = nullptr;
  std::vector<MenuEntry> items;
  // Parallel to `items`: the same index names an item and its rectangle.
  std::vector<RECT> rects;  // client coordinates
  int hot = -1;
  int width = 0, height = 0;
  int parent_index = -1;  // the item of the level above that opened it
  bool shown = false;     // on the screen (under g_open_mu)
};

// State of one running menu loop. levels[0] is the menu that was asked for, and each later level
// was opened by an item of the one before it.
struct Tracker {
  HWND owner = nullptr;
  UINT flags = 0;
  std::vector<std::unique_ptr<Level>> levels;
  bool done = false;
  UINT chosen = 0;
  // Kept apart from `chosen` because 0 can be an item's id.
  bool has_choice = false;
  int pending_open = -1;  // item of the deepest level to open when the timer fires
};

// Set for the whole of TrackPopupMenuEx. It links the window procedure to the loop and marks the
// thread as busy with a menu.
thread_local Tracker* tl_tracker = nullptr;

// Every open menu loop, for GetMenuItemRect from any thread. Levels are
// added and removed under this lock.
std::mutex g_open_mu;
// Points to Trackers on other functions' stacks, so each must be taken out before its
// TrackPopupMenuEx returns.
std::vector<Tracker*> g_open;

void PushLevel(Tracker& t, std::unique_ptr<Level> l) {
  std::lock_guard lk(g_open_mu);
  t.levels.push_back(std::move(l));
}
// Hands the level to the caller, so its window is destroyed and the owner notified after the lock
// is released. The stack must not be empty.
std::unique_ptr<Level> PopLevel(Tracker& t) {
  std::lock_guard lk(g_open_mu);
  std::unique_ptr<Level> l = std::move(t.levels.back());
  t.levels.pop_back();
  return l;
}

HFONT MenuFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

bool Disabled(const MenuEntry& it) { return (it.state & (MF_GRAYED | MF_DISABLED)) != 0; }
bool Separator(const MenuEntry& it) { return (it.type & MFT_SEPARATOR) != 0; }

// Null for a window whose handle is not yet stored in its level, as while CreateWindowEx runs, and
// for one already popped.
Level* LevelOfWindow(HWND h) {
  if (!tl_tracker) return nullptr;
  for (auto& l : tl_tracker->levels)
    if (l->wnd == h) return l.get();
  return nullptr;
}

// Measures the items (owner-drawn ones by asking the owner).
void Measure(Tracker& t, Level& l) {
  HFONT font = MenuFont();
  int lh = LineHeight(font);
  // Three pixels above and below the text, but at least 20 in all: a line of 13 gives 20, a line
  // of 16 gives 22.
  int item_h = std::max(lh + 6, 20);
  int label_w = 0, shortcut_w = 0;
  std::vector<SIZE> sizes(l.items.size());
  for (std::size_t i = 0; i < l.items.size(); ++i) {
    const MenuEntry& it = l.items[i];
    if (it.type & MFT_OWNERDRAW) {
      MEASUREITEMSTRUCT mis{ODT_MENU, 0, it.id, 0, 0, it.data};
      // Sent directly and not through Notify, so the owner is asked for sizes even with
      // TPM_NONOTIFY.
      SendMessage(t.owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
      sizes[i] = SIZE{static_cast<LONG>(mis.itemWidth), static_cast<LONG>(mis.itemHeight)};
      continue;
    }
    if (Separator(it)) {
      sizes[i] = SIZE{0, kSeparatorHeight};
      continue;
    }
    std::string label, shortcut;
    SplitLabel(it.text, &label, &shortcut);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    // DT_CALCRECT rewrites the rectangle to fit the text; since left is 0, r.right is then the
    // width.
    RECT r{0, 0, 1000, 0};
    DrawText(dc, label, &r, DT_CALCRECT | DT_SINGLELINE);
    label_w = std::max<int>(label_w, r.right);
    if (!shortcut.empty()) shortcut_w = std::max(shortcut_w, TextWidth(font, shortcut));
    SelectObject(dc, old);
    DeleteDC(dc);
    sizes[i] = SIZE{0, item_h};
  }
  // The widest label and the widest shortcut count, even from different items. Label 80 and
  // shortcut 40 give 22 + 80 + 24 + 40 + 18 = 184; without shortcuts it is 120.
  int text_w = kCheckArea + label_w + (shortcut_w ? 24 + shortcut_w : 0) + kArrowArea;
  int w = text_w;
  // Owner-drawn items get the width they ask for and a check mark's room.
  for (std::size_t i = 0; i < l.items.size(); ++i)
    if (l.items[i].type & MFT_OWNERDRAW) w = std::max<int>(w, sizes[i].cx + kOwnerDrawExtra);
  l.rects.clear();
  int y = 0;
  for (std::size_t i = 0; i < l.items.size(); ++i) {
    // All items share the final width, which is why the rectangles wait for this second pass over
    // the sizes.
    l.rects.push_back(RECT{0, y, w, y + sizes[i].cy});
    y += sizes[i].cy;
  }
  l.width = w;
  l.height = y;
}

void PaintItem(Tracker& t, Level& l, HDC dc, std::size_t i) {
  const MenuEntry& it = l.items[i];
  RECT r = l.rects[i];
  bool hot = static_cast<int>(i) == l.hot;
  if (it.type & MFT_OWNERDRAW) {
    UINT st = 0;
    if (hot) st |= ODS_SELECTED;
    if (it.state & MF_GRAYED) st |= ODS_GRAYED;
    if (it.state & MF_DISABLED) st |= ODS_DISABLED;
    if (it.state & MF_CHECKED) st |= ODS_CHECKED;
    if (it.state & MF_DEFAULT) st |= ODS_DEFAULT;
    // For menus, the item window field carries the menu handle, cast to HWND.
    DRAWITEMSTRUCT dis{ODT_MENU, 0, it.id, ODA_DRAWENTIRE, st, reinterpret_cast<HWND>(l.menu), dc, r, it.data};
    SendMessage(t.owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    return;
  }
  bool disabled = Disabled(it);
  // The whole rectangle is filled, so a repaint without erasing leaves nothing of the old
  // highlight.
  FillSolid(dc, r, GetSysColor(hot ? COLOR_HIGHLIGHT : COLOR_MENU));
  if (Separator(it)) {
    // A dark line with a light one below makes the groove. For a separator 8 high at top 0, mid is
    // 4 and the lines fill rows 3 and 4.
    int mid = (r.top + r.bottom) / 2;
    FillSolid(dc, RECT{r.left + 2, mid - 1, r.right - 2, mid}, GetSysColor(COLOR_3DSHADOW));
    FillSolid(dc, RECT{r.left + 2, mid, r.right - 2, mid + 1}, GetSysColor(COLOR_3DHIGHLIGHT));
    return;
  }
  // Gray wins over the highlight colour, so a disabled item still looks disabled when it is hot.
  COLORREF fore = GetSysColor(disabled ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
  if (it.state & MF_CHECKED) {
    RECT box{r.left + 4, r.top, r.left + kCheckArea - 4, r.bottom};
    if (it.type & MFT_RADIOCHECK)
      FillDisc(dc, (box.left + box.right) / 2, (box.top + box.bottom) / 2, 3, fore);
    else
      DrawCheckGlyph(dc, RECT{box.left, box.top + (r.bottom - r.top - 12) / 2, box.right, box.top + (r.bottom - r.top - 12) / 2 + 12}, fore);
  }
  std::string label, shortcut;
  SplitLabel(it.text, &label, &shortcut);
  // Remembers the font the DC came with. It is selected again before `bold` is deleted, since GDI
  // objects must not be deleted while selected.
  HGDIOBJ old = SelectObject(dc, MenuFont());
  HFONT bold = nullptr;
  if (it.state & MF_DEFAULT) {
    LOGFONT lf{};
    GetObject(MenuFont(), sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    bold = CreateFontIndirect(&lf);
    SelectObject(dc, bold);
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, fore);
  RECT tr{r.left + kCheckArea, r.top, r.right - kArrowArea, r.bottom};
  DrawText(dc, label, &tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  // Uses the label's rectangle, aligned to its right edge. DT_NOPREFIX keeps an & in the shortcut
  // as a visible character.
  if (!shortcut.empty()) DrawText(dc, shortcut, &tr, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
  SelectObject(dc, old);
  if (bold) DeleteObject(bold);
  if (it.sub) DrawArrowGlyph(dc, RECT{r.right - kArrowArea, r.top, r.right - 4, r.bottom}, Arrow::Right, 4, fore);
}

void PaintItems(Tracker& t, Level& l, HDC dc) {
  for (std::size_t i = 0; i < l.items.size(); ++i) PaintItem(t, l, dc, i);
}

// Draws three rings one pixel wide, which fill kBorder exactly. Coordinates start at the window's
// corner, so the DC must cover the window and not just its client area.
void PaintFrame(HWND h, HDC dc) {
  RECT wr;
  GetWindowRect(h, &wr);
  RECT r{0, 0, wr.right - wr.left, wr.bottom - wr.top};
  FrameSolid(dc, r, GetSysColor(COLOR_3DSHADOW));
  InflateRect(&r, -1, -1);
  FrameSolid(dc, r, GetSysColor(COLOR_MENU));
  InflateRect(&r, -1, -1);
  FrameSolid(dc, r, GetSysColor(COLOR_MENU));
}

void Notify(Tracker& t, UINT msg, WPARAM wp, LPARAM lp) {
  // The owner is tested at each call, because handling an earlier message may have destroyed it.
  if (!(t.flags & TPM_NONOTIFY) && IsWindow(t.owner)) SendMessage(t.owner, msg, wp, lp);
}

void Select(Tracker& t, std::size_t level, int index) {
  Level& l = *t.levels[level];
  // Mouse moves within one item end here, so the owner is not told again and nothing is repainted.
  if (l.hot == index) return;
  l.hot = index;
  if (l.wnd) InvalidateRect(l.wnd, nullptr, FALSE);
  if (index >= 0) {
    const MenuEntry& it = l.items[static_cast<std::size_t>(index)];
    UINT flags = MF_HILITE | (it.sub ? MF_POPUP : 0) | (it.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED));
    // The low word is a position for an item with a sub-menu and the command id for any other.
    Notify(t, WM_MENUSELECT, MAKEWPARAM(static_cast<WORD>(it.sub ? index : static_cast<int>(it.id)), static_cast<WORD>(flags)),
           reinterpret_cast<LPARAM>(l.menu));
  }
}

// Closes the levels below `keep`.
void CloseBelow(Tracker& t, std::size_t keep) {
  // The deepest level goes first. With 3 levels and keep 0, level 2 closes, then level 1, and
  // level 0 stays.
  while (t.levels.size() > keep + 1) {
    // Popped before the window is destroyed, so messages sent during destruction find no level to
    // paint.
    std::unique_ptr<Level> l = PopLevel(t);
    if (l->wnd && IsWindow(l->wnd)) {
      ShowWindow(l->wnd, SW_HIDE);
      DestroyWindow(l->wnd);
    }
    Notify(t, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(l->menu), 0);
  }
}

// Opens a menu level at (x, y) (screen), flipping it to stay on the screen;
// `against` is the rectangle (screen) of the item that opens it, if any.
bool OpenLevel(Tracker& t, HMENU menu, int x, int y, const RECT* against, int parent_index) {
  auto l = std::make_unique<Level>();
  l->menu = menu;
  l->parent_index = parent_index;
  // Sent before the items are copied, so the owner can still fill or update the menu in its
  // handler.
  Notify(t, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
         MAKELPARAM(static_cast<WORD>(std::max(parent_index, 0)), FALSE));
  if (!CopyItems(menu, &l->items) || l->items.empty()) return false;
  Measure(t, *l);
  int w = l->width + 2 * kBorder, h = l->height + 2 * kBorder;
  RECT work;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  if (against) {
    // A sub-menu overlaps its parent by the border, and its first item lines up with the one that
    // opens it. For an item from 300 to 500, width 150 and a work area ending at 600, x = 497
    // would reach 647, so it flips to 300 - 150 + 3 = 153.
    x = against->right - kBorder;
    y = against->top - kBorder;
    if (x + w > work.right) x = against->left - w + kBorder;
  } else {
    if (t.flags & TPM_CENTERALIGN) x -= w / 2;
    else if (t.flags & TPM_RIGHTALIGN) x -= w;
    if (t.flags & TPM_VCENTERALIGN) y -= h / 2;
    else if (t.flags & TPM_BOTTOMALIGN) y -= h;
    // Flips above the point only if the menu fits there; otherwise the clamp below moves it up.
    if (y + h > work.bottom && y - h >= work.top) y -= h;
  }
  // The inner max keeps the upper bound from falling under the lower one, which std::clamp does
  // not allow. A menu larger than the work area then starts at its left or top edge.
  x = std::clamp<int>(x, work.left, std::max<int>(work.left, work.right - w));
  y = std::clamp<int>(y, work.top, std::max<int>(work.top, work.bottom - h));
  // Stays valid after the move, since the Level is on the heap and only its unique_ptr goes into
  // the vector.
  Level* raw = l.get();
  PushLevel(t, std::move(l));
  raw->wnd = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, WC_MENU, "", WS_POPUP, x, y, w, h,
                            t.owner, nullptr, nullptr, nullptr);
  if (!raw->wnd) {
    PopLevel(t);
    return false;
  }
  SendMessage(raw->wnd, MN_SIZEWINDOW, 0, 0);
  SetWindowPos(raw->wnd, HWND_TOPMOST, x, y, w, h, SWP_NOACTIVATE);
  // The menu is drawn before it shows (WM_PRINT), then put on the screen.
  RECT wr;
  GetWindowRect(raw->wnd, &wr);
  int ww = wr.right - wr.left, wh = wr.bottom - wr.top;
  HDC mem = CreateCompatibleDC(nullptr);
  // At least 1 by 1, so a window without extent still gets a bitmap to draw into.
  HBITMAP bm = CreateBitmap(std::max(ww, 1), std::max(wh, 1), 1, 32, nullptr);
  HGDIOBJ old = SelectObject(mem, bm);
  SendMessage(raw->wnd, WM_PRINT, reinterpret_cast<WPARAM>(mem),
              PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
  ShowWindow(raw->wnd, SW_SHOWNOACTIVATE);
  HDC wdc = GetWindowDC(raw->wnd);
  // A window DC covers the frame as well, so one copy puts the whole menu on the screen.
  BitBlt(wdc, 0, 0, ww, wh, mem, 0, 0, SRCCOPY);
  ReleaseDC(raw->wnd, wdc);
  // The picture is already there; without this the window would be painted a second time.
  ValidateRect(raw->wnd, nullptr);
  {
    std::lock_guard lk(g_open_mu);
    // Until this is set, GetMenuItemRect passes over the level.
    raw->shown = true;
  }
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);
  return true;
}

void OpenSub(Tracker& t, std::size_t level, int index, bool select_first) {
  Level& l = *t.levels[level];
  const MenuEntry& it = l.items[static_cast<std::size_t>(index)];
  if (!it.sub || Disabled(it)) return;
  // The sub-menu of this item is already open; leaving it alone keeps its selection and deeper
  // levels.
  if (t.levels.size() > level + 1 && t.levels[level + 1]->parent_index == index) return;
  // Only levels below this one are removed, so `l` and `it` stay valid.
  CloseBelow(t, level);
  RECT r = l.rects[static_cast<std::size_t>(index)];
  MapWindowPoints(l.wnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
  if (OpenLevel(t, it.sub, 0, 0, &r, index) && select_first) {
    Level& sub = *t.levels.back();
    // Keyboard opening starts on the first item that is not a separator, even if that item is
    // disabled.
    for (std::size_t i = 0; i < sub.items.size(); ++i)
      if (!Separator(sub.items[i])) {
        Select(t, t.levels.size() - 1, static_cast<int>(i));
        break;
      }
  }
}

void Choose(Tracker& t, std::size_t level, int index) {
  Level& l = *t.levels[level];
  const MenuEntry& it = l.items[static_cast<std::size_t>(index)];
  // Does nothing, so the menu stays open after a click on such an item.
  if (Separator(it) || Disabled(it)) return;
  if (it.sub) {
    OpenSub(t, level, index, true);
    return;
  }
  // The id is only recorded; TrackPopupMenuEx delivers it once the windows are gone.
  t.chosen = it.id;
  t.has_choice = true;
  t.done = true;
}

// The level and item at a screen point; false outside every menu.
bool HitTest(Tracker& t, POINT screen, std::size_t* level, int* index) {
  // Deepest first, because a sub-menu overlaps its parent and lies over it. On a menu's frame the
  // result is true with index -1.
  for (std::size_t k = t.levels.size(); k-- > 0;) {
    Level& l = *t.levels[k];
    RECT wr;
    if (!GetWindowRect(l.wnd, &wr) || !PtInRect(&wr, screen)) continue;
    POINT p = screen;
    ScreenToClient(l.wnd, &p);
    *level = k;
    *index = -1;
    for (std::size_t i = 0; i < l.rects.size(); ++i)
      if (PtInRect(&l.rects[i], p)) *index = static_cast<int>(i);
    return true;
  }
  return false;
}

void MoveHot(Tracker& t, int step) {
  std::size_t k = t.levels.size() - 1;
  Level& l = *t.levels[k];
  int n = static_cast<int>(l.items.size());
  int at = l.hot;
  // At most n steps, so a menu made only of separators ends the search with the selection
  // unchanged.
  for (int tries = 0; tries < n; ++tries) {
    // Adding n keeps the remainder from going negative. With 5 items, down from 4 gives 0 and up
    // from 0 gives 4; with nothing selected, down starts at 0 and up at 4.
    at = at < 0 ? (step > 0 ? 0 : n - 1) : (at + step + n) % n;
    if (!Separator(l.items[static_cast<std::size_t>(at)])) {
      Select(t, k, at);
      return;
    }
  }
}

void OnChar(Tracker& t, char32_t ch) {
  std::size_t k = t.levels.size() - 1;
  Level& l = *t.levels[k];
  char32_t want = ch < 0x80 ? static_cast<char32_t>(std::tolower(static_cast<int>(ch))) : ch;
  std::vector<int> matches;
  for (std::size_t i = 0; i < l.items.size(); ++i)
    if (!(l.items[i].type & MFT_OWNERDRAW) && MnemonicOf(l.items[i].text) == want) matches.push_back(static_cast<int>(i));
  // A mnemonic used once acts at once; one shared by several items only moves the selection.
  if (matches.size() == 1) {
    Select(t, k, matches[0]);
    Choose(t, k, matches[0]);
    return;
  }
  if (matches.size() > 1) {
    // The matches are in rising order, so this is the next one after the hot item. For {1, 4, 6},
    // hot 4 gives 6, and hot 6 wraps to 1.
    auto next = std::upper_bound(matches.begin(), matches.end(), l.hot);
    Select(t, k, next == matches.end() ? matches[0] : *next);
    return;
  }
  // No item answers: the owner may (owner-drawn menus have no texts here).
  LRESULT r = IsWindow(t.owner)
                  ? SendMessage(t.owner, WM_MENUCHAR, MAKEWPARAM(static_cast<WORD>(ch), MF_POPUP), reinterpret_cast<LPARAM>(l.menu))
                  : 0;
  // The reply holds an item position in its low word and the action in its high word. LOWORD
  // cannot be negative, so only the upper bound needs testing.
  int item = LOWORD(r);
  switch (HIWORD(r)) {
    case MNC_EXECUTE:
      if (item < static_cast<int>(l.items.size())) {
        Select(t, k, item);
        Choose(t, k, item);
      }
      break;
    case MNC_SELECT:
      if (item < static_cast<int>(l.items.size())) Select(t, k, item);
      break;
    case MNC_CLOSE: t.done = true; break;
    default: MessageBeep(0); break;
  }
}

void OnKey(Tracker& t, WPARAM vk) {
  std::size_t k = t.levels.size() - 1;
  Level& l = *t.levels[k];
  switch (vk) {
    case VK_UP: MoveHot(t, -1); break;
    case VK_DOWN: MoveHot(t, 1); break;
    case VK_RIGHT:
      if (l.hot >= 0 && l.items[static_cast<std::size_t>(l.hot)].sub) OpenSub(t, k, l.hot, true);
      break;
    case VK_LEFT:
      // Closes just the deepest level: with k = 2, levels 0 and 1 remain. At the top level the key
      // does nothing.
      if (k > 0) CloseBelow(t, k - 1);
      break;
    case VK_RETURN:
      if (l.hot >= 0) Choose(t, k, l.hot);
      break;
    case VK_ESCAPE:
      if (k > 0) CloseBelow(t, k - 1);
      else t.done = true;
      break;
    case VK_MENU:
    case VK_F10:
      t.done = true;
      break;
  }
}

bool IsMouse(UINT m) { return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONUP); }
bool IsPress(UINT m) {
  return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_NCLBUTTONDOWN ||
         m == WM_NCRBUTTONDOWN || m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDBLCLK || m == WM_NCLBUTTONDBLCLK;
}
bool IsMenuWindow(Tracker& t, HWND h) {
  for (auto& l : t.levels)
    if (l->wnd == h) return true;
  return false;
}

void Loop(Tracker& t) {
  // The menu windows do not take activation, so a different active window later means something
  // else came to the front, and the loop ends.
  HWND active = GetActiveWindow();
  while (!t.done && !t.levels.empty()) {
    if (!IsWindow(t.owner) || GetActiveWindow() != active) break;
    MSG m;
    // Looks without removing, so a press outside the menus can still be left in the queue.
    if (!PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) {
      WaitMessage();
      continue;
    }
    // Left in the queue for the loop that called us.
    if (m.message == WM_QUIT) break;
    // A press outside the menus ends them and is left for its window.
    if (IsPress(m.message) && !IsMenuWindow(t, m.hwnd)) break;
    if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) continue;
    // The removing call may fetch a different message from the one looked at. A quit taken here is
    // posted again so the outer loop still sees it.
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (IsMouse(m.message)) {
      std::size_t level;
      int index;
      bool over = HitTest(t, m.pt, &level, &index);
      if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) {
        // Off the menus, the selection and the open levels stay as they are.
        if (!over) continue;
        Select(t, level, index);
        Level& l = *t.levels[level];
        if (t.levels.size() > level + 1 && t.levels[level + 1]->parent_index != index) CloseBelow(t, level);
        if (index >= 0 && l.items[static_cast<std::size_t>(index)].sub) {
          t.pending_open = index;
          // Setting the same timer again on this window restarts the delay, so a sub-menu opens
          // only after the pointer has rested.
          SetTimer(l.wnd, kOpenTimer, kOpenDelayMs, nullptr);
        }
        continue;
      }
      if (!over || index < 0) continue;
      bool up = m.message == WM_LBUTTONUP || (m.message == WM_RBUTTONUP && (t.flags & TPM_RIGHTBUTTON));
      Select(t, level, index);
      // A press opens a sub-menu without waiting for the timer, while a command waits for the
      // button to be released.
      if (IsPress(m.message) && t.levels[level]->items[static_cast<std::size_t>(index)].sub)
        OpenSub(t, level, index, false);
      else if (up)
        Choose(t, level, index);
      continue;
    }
    if (m.message == WM_TIMER && m.wParam == kOpenTimer && IsMenuWindow(t, m.hwnd)) {
      // Window timers repeat, so it is stopped at the first tick.
      KillTimer(m.hwnd, kOpenTimer);
      Level* l = LevelOfWindow(m.hwnd);
      // Opens only if the pointer's item is still the hot one; moving on during the delay cancels
      // the opening.
      if (l && l->hot == t.pending_open && t.pending_open >= 0) {
        for (std::size_t k = 0; k < t.levels.size(); ++k)
          if (t.levels[k].get() == l) OpenSub(t, k, l->hot, false);
      }
      continue;
    }
    if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
      OnKey(t, m.wParam);
      continue;
    }
    if (m.message == WM_CHAR || m.message == WM_SYSCHAR) {
      // Control characters and the space are dropped here; Enter and Escape act through OnKey.
      if (m.wParam > 0x20) OnChar(t, static_cast<char32_t>(m.wParam));
      continue;
    }
    if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

}  // namespace

LRESULT MenuWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case MN_GETHMENU: {
      Level* l = LevelOfWindow(h);
      return l ? reinterpret_cast<LRESULT>(l->menu) : 0;
    }
    case MN_SIZEWINDOW:
      return 0;
    case WM_NCCALCSIZE: {
      auto* r = reinterpret_cast<RECT*>(lp);
      // Takes the border off all sides of the window rectangle, leaving PaintFrame its three
      // rings.
      if (r) InflateRect(r, -kBorder, -kBorder);
      return 0;
    }
    case WM_NCHITTEST:
      // The frame counts as client area too, so the mouse over it sends client messages.
      return HTCLIENT;
    case WM_MOUSEACTIVATE:
      // Keeps the active window as it was; Loop would end if a click activated the menu.
      return MA_NOACTIVATE;
    case WM_NCPAINT: {
      HDC dc = GetWindowDC(h);
      PaintFrame(h, dc);
      ReleaseDC(h, dc);
      return 0;
    }
    case WM_ERASEBKGND: {
      RECT rc;
      GetClientRect(h, &rc);
      FillRect(reinterpret_cast<HDC>(wp), &rc, GetSysColorBrush(COLOR_MENU));
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint run even without a level, since they validate the window;
      // otherwise WM_PAINT would keep coming.
      HDC dc = BeginPaint(h, &ps);
      if (Level* l = LevelOfWindow(h); dc && l && tl_tracker) PaintItems(*tl_tracker, *l, dc);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      if (Level* l = LevelOfWindow(h); l && tl_tracker) PaintItems(*tl_tracker, *l, reinterpret_cast<HDC>(wp));
      return 0;
    case WM_PRINT: {
      HDC dc = reinterpret_cast<HDC>(wp);
      if (lp & PRF_NONCLIENT) PaintFrame(h, dc);
      // The client area where the frame leaves it (a subclass may move it).
      RECT wr;
      GetWindowRect(h, &wr);
      POINT origin{0, 0};
      ClientToScreen(h, &origin);
      POINT old;
      // Client drawing starts at its own 0, 0, so the origin moves by the frame: 3 pixels each way
      // with the plain border. It is put back at the end for the caller.
      OffsetViewportOrgEx(dc, origin.x - wr.left, origin.y - wr.top, &old);
      if (lp & PRF_ERASEBKGND) SendMessage(h, WM_ERASEBKGND, wp, 0);
      if (lp & PRF_CLIENT) SendMessage(h, WM_PRINTCLIENT, wp, lp);
      SetViewportOrgEx(dc, old.x, old.y, nullptr);
      return 0;
    }
  }
  return DefWindowProc(h, msg, wp, lp);
}

}  // namespace plat::win

namespace plat {
using namespace plat::win;

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS*) {
  if (!IsMenu(menu) || !IsWindow(owner)) {
    SetLastError(!IsMenu(menu) ? ERROR_INVALID_MENU_HANDLE : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Also refuses a menu started from a handler of the owner while the loop runs.
  if (tl_tracker) return FALSE;  // one menu at a time on a thread
  Tracker t;
  t.owner = owner;
  t.flags = flags;
  tl_tracker = &t;
  {
    std::lock_guard lk(g_open_mu);
    g_open.push_back(&t);
  }
  Notify(t, WM_ENTERMENULOOP, TRUE, 0);
  Notify(t, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
  if (OpenLevel(t, menu, x, y, nullptr, -1)) Loop(t);
  // Runs however the loop ended, so sub-menus close before the top level. It does nothing if no
  // level was opened.
  CloseBelow(t, 0);
  if (!t.levels.empty()) {
    Level& l = *t.levels[0];
    if (l.wnd && IsWindow(l.wnd)) {
      ShowWindow(l.wnd, SW_HIDE);
      DestroyWindow(l.wnd);
    }
    // Saved because PopLevel's result is dropped here, which frees the Level.
    HMENU top = l.menu;
    PopLevel(t);
    Notify(t, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(top), 0);
  }
  {
    std::lock_guard lk(g_open_mu);
    g_open.erase(std::find(g_open.begin(), g_open.end(), &t));
  }
  // Flags 0xFFFF with no menu handle tell the owner that the menu has closed.
  Notify(t, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  Notify(t, WM_EXITMENULOOP, TRUE, 0);
  // Cleared only after the last notifications, so their handlers cannot start another menu on this
  // thread.
  tl_tracker = nullptr;
  if (!t.has_choice) return FALSE;
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(t.chosen);
  // Posted and not sent, so the command is handled after this call has returned to its caller.
  if (!(flags & TPM_NONOTIFY)) PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(t.chosen), 0), 0);
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

BOOL GetMenuItemRect(HWND, HMENU menu, UINT pos, RECT* out) {
  if (!out) return FALSE;
  // Held while the rectangles are read, so the loop's thread cannot remove a level meanwhile. The
  // answer is in screen coordinates.
  std::lock_guard lk(g_open_mu);
  for (Tracker* t : g_open)
    for (auto& l : t->levels)
      if (l->menu == menu && l->shown && pos < l->rects.size()) {
        *out = l->rects[pos];
        MapWindowPoints(l->wnd, nullptr, reinterpret_cast<POINT*>(out), 2);
        return TRUE;
      }
  return FALSE;
}

BOOL EndMenu() {
  if (!tl_tracker) return FALSE;
  // Only raises the flag; Loop sees it on its next pass, and TrackPopupMenuEx then closes the
  // windows. It reaches the calling thread's menu alone.
  tl_tracker->done = true;
  return TRUE;
}

}  // namespace plat
