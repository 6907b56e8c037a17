// Menus: making them (in code or from the resource libraries), their items
// and states.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>
#include "menu.h"
#include "plat/resource.h"
#include "state.h"

namespace plat::win {
namespace {

// Keeps the process's menus in one table from handle to Menu and carries out the calls that make,
// search, change and destroy them. A new menu is empty; its entries are then made from flag words
// by ItemFromFlags or from a MENUITEMINFO by Apply. Locate turns a position or a command id into a
// menu and an index, and a command id may lead into a sub-menu. An entry names its sub-menu by
// handle, so walking the tree means looking each handle up again. One recursive mutex guards the
// table and the items, and a Menu pointer is good only while it is held.
struct Menus {
  std::recursive_mutex m;
  std::unordered_map<HMENU, std::unique_ptr<Menu>> map;
  // Handles are plain numbers, not addresses: the first menu gets 0x7E0000, the second 0x7E0004.
  // The counter only grows, so the handle of a destroyed menu is not soon given to another.
  std::uintptr_t next = 0x7E0000;
};

Menus& M() {
  // Allocated once and not deleted, so menu calls made while static objects are being destroyed
  // still find the table and its lock.
  static auto* m = new Menus;
  return *m;
}

HMENU NewMenu(bool popup) {
  std::lock_guard lk(M().m);
  auto h = reinterpret_cast<HMENU>(M().next);
  M().next += 4;
  auto menu = std::make_unique<Menu>();
  menu->popup = popup;
  M().map[h] = std::move(menu);
  return h;
}

// The item an argument names: by position, or by command (searching the
// sub-menus too). Caller holds the lock.
bool Locate(HMENU h, UINT item, UINT flags, Menu** menu, std::size_t* index, int depth = 0) {
  // A handle may be stored in an entry after its menu is gone, so every level is looked up afresh.
  // The depth limit ends the search when menus contain each other.
  Menu* m = MenuOf(h);
  if (!m || depth > 16) return false;
  // A position counts only in the menu given and does not reach into sub-menus.
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return false;
    *menu = m;
    *index = item;
    return true;
  }
  // This level is searched before the sub-menus, so when an id occurs in both, the entry nearest
  // the top wins.
  for (std::size_t i = 0; i < m->items.size(); ++i) {
    const MenuEntry& it = m->items[i];
    if (!it.sub && !(it.type & MFT_SEPARATOR) && it.id == item) {
      *menu = m;
      *index = i;
      return true;
    }
  }
  // The result names the menu that holds the entry, which may be a sub-menu; callers must change
  // *menu and not the handle they passed in.
  for (std::size_t i = 0; i < m->items.size(); ++i)
    if (m->items[i].sub && Locate(m->items[i].sub, item, flags, menu, index, depth + 1)) return true;
  // A sub-menu named by its own handle, as the framework's command ids may.
  for (std::size_t i = 0; i < m->items.size(); ++i)
    if (m->items[i].sub && reinterpret_cast<UINT_PTR>(m->items[i].sub) == item) {
      *menu = m;
      *index = i;
      return true;
    }
  return false;
}

// Locate, saying ERROR_MENU_ITEM_NOT_FOUND when the item is not there.
bool Found(HMENU h, UINT item, UINT flags, Menu** menu, std::size_t* index) {
  if (Locate(h, item, flags, menu, index)) return true;
  SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
  return false;
}

// Turns the flag word of the older calls into an entry. One kind is chosen in the order separator,
// owner-drawn, bitmap, text, and that choice decides whether `text` is read as a string or kept as
// a bare value.
MenuEntry ItemFromFlags(UINT flags, UINT_PTR id_or_sub, LPCSTR text) {
  MenuEntry it;
  it.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
  it.type = flags & (MF_MENUBREAK | MF_MENUBARBREAK | MF_RIGHTJUSTIFY);
  if (flags & MF_POPUP) {
    it.sub = reinterpret_cast<HMENU>(id_or_sub);
    // Sub-menu entries carry -1 as their id, the same value GetMenuItemID answers for them.
    it.id = static_cast<UINT>(-1);
  } else {
    it.id = static_cast<UINT>(id_or_sub);
  }
  if (flags & MF_SEPARATOR) {
    it.type |= MFT_SEPARATOR;
  } else if (flags & MF_OWNERDRAW) {
    it.type |= MFT_OWNERDRAW;
    // The pointer is stored as the owner's value and is not read as text, so the caller decides
    // what it means and how long it must live.
    it.data = reinterpret_cast<ULONG_PTR>(text);
  } else if (flags & MF_BITMAP) {
    it.type |= MFT_BITMAP;
    it.bitmap = reinterpret_cast<HBITMAP>(const_cast<char*>(text));
  } else if (text) {
    it.text = text;
  }
  return it;
}

// Turns a template into live entries, depth first: a sub-menu is filled before its handle is
// appended to the parent.
void Build(HMENU h, const std::vector<plat::MenuItem>& items) {
  for (const plat::MenuItem& t : items) {
    UINT flags = (t.grayed ? MF_GRAYED : 0) | (t.checked ? MF_CHECKED : 0);
    if (t.separator) {
      AppendMenu(h, MF_SEPARATOR, 0, nullptr);
    } else if (t.is_popup || !t.children.empty()) {
      // A popup without children still gets a menu of its own, so its handle is there to be filled
      // later.
      HMENU sub = CreatePopupMenu();
      Build(sub, t.children);
      AppendMenu(h, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), t.text.c_str());
    } else {
      AppendMenu(h, flags | MF_STRING, t.id, t.text.c_str());
    }
  }
}

// *cch is the buffer size with its terminator on entry and the length without it on return. "Open"
// with *cch 3 gives "Op" and 2; with a null buffer or size 0 it gives the full length, 4.
void CopyText(const std::string& text, LPSTR buf, UINT* cch) {
  if (!buf || *cch == 0) {
    *cch = static_cast<UINT>(text.size());
    return;
  }
  // The subtraction cannot wrap, because a size of 0 has already returned above.
  std::size_t n = std::min<std::size_t>(*cch - 1, text.size());
  std::memcpy(buf, text.data(), n);
  buf[n] = 0;
  *cch = static_cast<UINT>(n);
}

}  // namespace

// The mutex is recursive because a call that holds it may enter another that takes it, as
// GetMenuDefaultItem does when it calls itself.
std::recursive_mutex& MenuLock() { return M().m; }

// The table owns each Menu through a unique_ptr, so adding menus does not move it, but DestroyMenu
// frees it. Do not keep the pointer past the lock.
Menu* MenuOf(HMENU h) {
  auto it = M().map.find(h);
  return it == M().map.end() ? nullptr : it->second.get();
}

// Sub-menus are copied as handles, not as trees. On failure *out keeps what it had.
bool CopyItems(HMENU h, std::vector<MenuEntry>* out) {
  std::lock_guard lk(M().m);
  Menu* m = MenuOf(h);
  if (!m) return false;
  *out = m->items;
  return true;
}

// "&Open\tCtrl+O" splits into "&Open" and "Ctrl+O"; the & stays in the label. Without a tab, the
// whole text is the label and the shortcut is empty.
void SplitLabel(const std::string& text, std::string* label, std::string* shortcut) {
  std::size_t tab = text.find('\t');
  *label = text.substr(0, tab);
  *shortcut = tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

// A doubled & is a literal one and is stepped over as a pair: "A && &B" yields 'b'. An & at the
// very end has nothing after it and does not count.
char32_t MnemonicOf(const std::string& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    // Made unsigned because std::tolower is undefined for negative values. A byte from 0x80 up is
    // part of a longer character and yields 0.
    unsigned char c = static_cast<unsigned char>(text[i + 1]);
    return c < 0x80 ? static_cast<char32_t>(std::tolower(c)) : 0;
  }
  return 0;
}

}  // namespace plat::win

namespace plat {
using namespace plat::win;

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

HMENU LoadMenu(HINSTANCE inst, LPCSTR name) {
  // Only integer ids can be looked up; a name given as a string fails before the pointer could be
  // taken for a number.
  if (!IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  UINT id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name));
  // Without an instance, the library is found by the resource itself.
  HINSTANCE lib = inst ? inst : FindResourceHandle(name, RT_MENU);
  const MenuTemplate* t = lib ? FindMenuTemplate(lib, id) : nullptr;
  if (!t) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  HMENU h = CreateMenu();
  Build(h, t->items);
  return h;
}

// Frees a menu and, through the handles in its entries, the sub-menus below it. RemoveMenu a
// sub-menu first if it is to outlive its parent.
BOOL DestroyMenu(HMENU menu) {
  std::vector<HMENU> subs;
  {
    std::lock_guard lk(M().m);
    auto it = M().map.find(menu);
    if (it == M().map.end()) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return FALSE;
    }
    for (const MenuEntry& i : it->second->items)
      if (i.sub) subs.push_back(i.sub);
    // The menu leaves the table before its sub-menus are visited, so menus that contain each other
    // end the recursion: the second visit finds nothing.
    M().map.erase(it);
  }
  for (HMENU s : subs) DestroyMenu(s);
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  std::lock_guard lk(M().m);
  return MenuOf(menu) ? TRUE : FALSE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id_or_sub, LPCSTR text) {
  std::lock_guard lk(M().m);
  Menu* m = MenuOf(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  m->items.push_back(ItemFromFlags(flags, id_or_sub, text));
  return TRUE;
}

// By position, the entry goes in front of that position, or at the end when it is too large:
// position 5 in a menu of 3 gives index 3. By command, it goes in front of the entry found, in
// whichever sub-menu that is.
BOOL InsertMenu(HMENU menu, UINT item, UINT flags, UINT_PTR id_or_sub, LPCSTR text) {
  std::lock_guard lk(M().m);
  Menu* target = MenuOf(menu);
  if (!target) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  std::size_t index = target->items.size();
  if ((flags & MF_BYPOSITION) ? item < target->items.size() : false) {
    index = item;
  } else if (!(flags & MF_BYPOSITION)) {
    Menu* found = nullptr;
    if (!Found(menu, item, flags, &found, &index)) return FALSE;
    target = found;
  }
  target->items.insert(target->items.begin() + static_cast<std::ptrdiff_t>(index),
                       ItemFromFlags(flags & ~MF_BYPOSITION, id_or_sub, text));
  return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT item, UINT flags, UINT_PTR id_or_sub, LPCSTR text) {
  std::lock_guard lk(M().m);
  Menu* m;
  std::size_t i;
  if (!Found(menu, item, flags, &m, &i)) return FALSE;
  // The entry is replaced whole, so item data and check mark bitmaps not given by this call go
  // back to the MenuEntry defaults.
  MenuEntry fresh = ItemFromFlags(flags, id_or_sub, text);
  if (!(flags & MF_POPUP) && m->items[i].sub && !(flags & MF_BYPOSITION) && fresh.id == item) {
    fresh.sub = nullptr;
  }
  m->items[i] = fresh;
  return TRUE;
}

// Only takes the entry out; a sub-menu it opened stays live and can be attached elsewhere.
// DeleteMenu is the call that destroys it.
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lk(M().m);
  Menu* m;
  std::size_t i;
  if (!Found(menu, item, flags, &m, &i)) return FALSE;
  m->items.erase(m->items.begin() + static_cast<std::ptrdiff_t>(i));
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) {
  HMENU sub = nullptr;
  {
    std::lock_guard lk(M().m);
    Menu* m;
    std::size_t i;
    if (!Found(menu, item, flags, &m, &i)) return FALSE;
    // Read before the erase, which destroys the entry holding the handle.
    sub = m->items[i].sub;
    m->items.erase(m->items.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (sub) DestroyMenu(sub);
  return TRUE;
}

// Returns the earlier gray and disabled bits, so 0 means the item was enabled, and -1 means it was
// not found.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lk(M().m);
  Menu* m;
  std::size_t i;
  if (!Locate(menu, item, flags, &m, &i)) return -1;
  UINT was = m->items[i].state & (MF_GRAYED | MF_DISABLED);
  // Both bits are replaced together and the others stay. Flags with neither bit enable the item.
  m->items[i].state = (m->items[i].state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(was);
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lk(M().m);
  Menu* m;
  std::size_t i;
  if (!Locate(menu, item, flags, &m, &i)) return static_cast<DWORD>(-1);
  DWORD was = m->items[i].state & MF_CHECKED;
  m->items[i].state = (m->items[i].state & ~MF_CHECKED) | (flags & MF_CHECKED);
  return was;
}

// Checks one item of a range and unchecks the rest. With ids 10, 11, 12 in a row, first 10, last
// 12 and check 11 leave only 11 checked.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  std::lock_guard lk(M().m);
  Menu* m = nullptr;
  std::size_t a, b;
  if (!Locate(menu, first, flags, &m, &a)) return FALSE;
  Menu* mb = nullptr;
  // Both ends must lie in the same menu, since the loop below walks one item list between two
  // indexes.
  if (!Locate(menu, last, flags, &mb, &b) || mb != m) return FALSE;
  if (a > b) std::swap(a, b);
  bool found = false;
  for (std::size_t i = a; i <= b; ++i) {
    MenuEntry& it = m->items[i];
    bool on = (flags & MF_BYPOSITION) ? i == check : it.id == check;
    if (on) {
      it.state |= MF_CHECKED;
      it.type |= MFT_RADIOCHECK;
      found = true;
    } else {
      it.state &= ~MF_CHECKED;
    }
  }
  return found ? TRUE : FALSE;
}

// An empty menu gives 0 and a handle that is not a menu gives -1.
int GetMenuItemCount(HMENU menu) {
  std::lock_guard lk(M().m);
  Menu* m = MenuOf(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int pos) {
  std::lock_guard lk(M().m);
  Menu* m = MenuOf(menu);
  // The sign is tested before the cast, which would turn a negative position into a huge one.
  if (!m || pos < 0 || static_cast<std::size_t>(pos) >= m->items.size()) return static_cast<UINT>(-1);
  const MenuEntry& it = m->items[static_cast<std::size_t>(pos)];
  return it.sub ? static_cast<UINT>(-1) : it.id;
}

HMENU GetSubMenu(HMENU menu, int pos) {
  std::lock_guard lk(M().m);
  Menu* m = MenuOf(menu);
  if (!m || pos < 0 || static_cast<std::size_t>(pos) >= m->items.size()) return nullptr;
  return m->items[static_cast<std::size_t>(pos)].sub;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lk(M().m);
  Menu* m;
  std::size_t i;
  if (!Locate(menu, item, flags, &m, &i)) return static_cast<UINT>(-1);
  const MenuEntry& it = m->items[i];
  UINT st = it.state | (it.type & (MFT_SEPARATOR | MFT_OWNERDRAW | MFT_BITMAP | MFT_MENUBREAK | MFT_MENUBARBREAK));
  if (it.sub) {
    Menu* s = MenuOf(it.sub);
    int count = s ? static_cast<int>(s->items.size()) : 0;
    // The item count sits above the low byte: a checked popup with 3 items gives 0x300 | 0x08 |
    // 0x10 = 0x318. The mask drops state and type bits that would mix with the count.
    return (static_cast<UINT>(count) << 8) | (st & 0xFF) | MF_POPUP;
  }
  return st;
}

int GetMenuString(HMENU menu, UINT item, LPSTR buf, int max, UINT flags) {
  std::lock_guard lk(M().m);
  Menu* m;
  std::size_t i;
  if (!Locate(menu, item, flags, &m, &i)) return 0;
  // A null buffer or a max of 0 or less makes the size 0, and CopyText then reports the full
  // length.
  UINT cch = buf ? static_cast<UINT>(std::max(max, 0)) : 0;
  CopyText(m->items[i].text, buf, &cch);
  return static_cast<int>(cch);
}

BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL by_position, MENUITEMINFO* info) {
  if (!info) return FALSE;
  std::lock_guard lk(M().m);
  Menu* m;
  std::size_t i;
  if (!Found(menu, item, by_position ? MF_BYPOSITION : MF_BYCOMMAND, &m, &i)) return FALSE;
  const MenuEntry& it = m->items[i];
  // Only the fields the mask asks for are written; the rest of *info stays as the caller left it.
  UINT mask = info->fMask;
  if (mask & MIIM_STATE) info->fState = it.state;
  if (mask & MIIM_ID) info->wID = it.id;
  if (mask & MIIM_SUBMENU) info->hSubMenu = it.sub;
  if (mask & MIIM_CHECKMARKS) {
    info->hbmpChecked = it.checked;
    info->hbmpUnchecked = it.unchecked;
  }
  if (mask & MIIM_DATA) info->dwItemData = it.data;
  if (mask & (MIIM_TYPE | MIIM_FTYPE)) info->fType = it.type;
  if (mask & MIIM_BITMAP) info->hbmpItem = it.bitmap;
  if (mask & (MIIM_TYPE | MIIM_STRING)) {
    // MIIM_TYPE shares dwTypeData between text, owner value and bitmap, so the item's type decides
    // what is stored there.
    if ((mask & MIIM_TYPE) && (it.type & MFT_OWNERDRAW)) {
      info->dwTypeData = reinterpret_cast<LPSTR>(it.data);
      info->cch = 0;
    } else if ((mask & MIIM_TYPE) && (it.type & MFT_BITMAP)) {
      info->dwTypeData = reinterpret_cast<LPSTR>(it.bitmap);
      info->cch = 0;
    } else if (!(it.type & MFT_SEPARATOR)) {
      // cch goes in as the buffer size and comes back as a length, so a caller can ask with a null
      // dwTypeData first and then allocate one more than the answer.
      CopyText(it.text, info->dwTypeData, &info->cch);
    } else {
      info->cch = 0;
    }
  }
  return TRUE;
}

namespace {
// Copies the masked fields into an entry and leaves the others alone, which serves both changing
// an item and filling a new one. A null dwTypeData keeps the old text.
void Apply(MenuEntry& it, const MENUITEMINFO* info) {
  UINT mask = info->fMask;
  if (mask & (MIIM_TYPE | MIIM_FTYPE)) it.type = info->fType;
  if (mask & MIIM_TYPE) {
    if (info->fType & MFT_OWNERDRAW) {
      it.data = reinterpret_cast<ULONG_PTR>(info->dwTypeData);
    } else if (info->fType & MFT_BITMAP) {
      it.bitmap = reinterpret_cast<HBITMAP>(info->dwTypeData);
    } else if (!(info->fType & MFT_SEPARATOR) && info->dwTypeData) {
      it.text = info->dwTypeData;
    }
  }
  if ((mask & MIIM_STRING) && info->dwTypeData) it.text = info->dwTypeData;
  if (mask & MIIM_STATE) it.state = info->fState;
  if (mask & MIIM_ID) it.id = info->wID;
  if (mask & MIIM_SUBMENU) it.sub = info->hSubMenu;
  if (mask & MIIM_CHECKMARKS) {
    it.checked = info->hbmpChecked;
    it.unchecked = info->hbmpUnchecked;
  }
  // Comes after the MIIM_TYPE step, so an explicit dwItemData wins over a value taken from
  // dwTypeData; MIIM_BITMAP wins in the same way.
  if (mask & MIIM_DATA) it.data = info->dwItemData;
  if (mask & MIIM_BITMAP) it.bitmap = info->hbmpItem;
}
}  // namespace

BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL by_position, const MENUITEMINFO* info) {
  if (!info) return FALSE;
  std::lock_guard lk(M().m);
  Menu* m;
  std::size_t i;
  if (!Found(menu, item, by_position ? MF_BYPOSITION : MF_BYCOMMAND, &m, &i)) return FALSE;
  Apply(m->items[i], info);
  return TRUE;
}

BOOL InsertMenuItem(HMENU menu, UINT item, BOOL by_position, const MENUITEMINFO* info) {
  if (!info) return FALSE;
  std::lock_guard lk(M().m);
  Menu* m = MenuOf(menu);
  if (!m) return FALSE;
  std::size_t index = m->items.size();
  if (by_position) {
    // A position past the end appends.
    index = std::min<std::size_t>(item, m->items.size());
  } else {
    Menu* found;
    if (!Locate(menu, item, MF_BYCOMMAND, &found, &index)) return FALSE;
    m = found;
  }
  MenuEntry it;
  Apply(it, info);
  m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(index), it);
  return TRUE;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT by_position) {
  std::lock_guard lk(M().m);
  Menu* m = MenuOf(menu);
  if (!m) return FALSE;
  // Cleared first, so this call leaves at most one default in the menu. Id -1 stops here, and an
  // item that is not found leaves none.
  for (MenuEntry& it : m->items) it.state &= ~MF_DEFAULT;
  if (item == static_cast<UINT>(-1)) return TRUE;
  for (std::size_t i = 0; i < m->items.size(); ++i)
    if (by_position ? i == item : (m->items[i].id == item && !m->items[i].sub)) {
      m->items[i].state |= MF_DEFAULT;
      return TRUE;
    }
  return FALSE;
}

UINT GetMenuDefaultItem(HMENU menu, UINT by_position, UINT flags) {
  std::lock_guard lk(M().m);
  Menu* m = MenuOf(menu);
  if (!m) return static_cast<UINT>(-1);
  for (std::size_t i = 0; i < m->items.size(); ++i) {
    const MenuEntry& it = m->items[i];
    if (!(it.state & MF_DEFAULT)) continue;
    // A disabled default counts as no default unless the caller asks for it with GMDI_USEDISABLED.
    if ((it.state & (MF_GRAYED | MF_DISABLED)) && !(flags & GMDI_USEDISABLED)) return static_cast<UINT>(-1);
    if (it.sub && (flags & GMDI_GOINTOPOPUPS)) {
      // By position, the answer counts within the inner menu. If that has no usable default, the
      // popup entry itself is the answer.
      UINT inner = GetMenuDefaultItem(it.sub, by_position, flags);
      if (inner != static_cast<UINT>(-1)) return inner;
    }
    return by_position ? static_cast<UINT>(i) : it.id;
  }
  return static_cast<UINT>(-1);
}

}  // namespace plat
