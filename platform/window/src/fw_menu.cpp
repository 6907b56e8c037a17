// CMenu and the routing of owner-drawn menu items to it.
#include <map>
#include <memory>
#include <mutex>
#include <vector>
#include "plat/fw/menu.h"
#include "plat/fw/wnd.h"
#include "plat/fw/msgmap.h"

namespace {

// Attached menus of all threads, by handle. The map does not own the objects: Attach enters them
// and Detach takes them out, both under the mutex.
struct Permanent {
  std::mutex m;
  std::map<HMENU, CMenu*> map;
};
Permanent& Perm() {
  // Never freed, so a CMenu with static lifetime can still detach itself while the program is
  // shutting down.
  static auto* p = new Permanent;
  return *p;
}
std::map<HMENU, std::unique_ptr<CMenu>>& Temps() {
  // One map per thread, so it needs no lock. It owns the temporary objects that FromHandle makes.
  thread_local std::map<HMENU, std::unique_ptr<CMenu>> temps;
  return temps;
}

// Whether menu (or one of its sub-menus) holds a command id.
bool Holds(HMENU menu, UINT id, int depth = 0) {
  // Bounds the recursion: menus nested more than 16 levels below the first are not searched.
  if (depth > 16) return false;
  int n = ::GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    // An item that opens a sub-menu has no command id of its own, so it is searched instead of
    // compared.
    if (HMENU sub = ::GetSubMenu(menu, i)) {
      if (Holds(sub, id, depth + 1)) return true;
    } else if (::GetMenuItemID(menu, i) == id) {
      return true;
    }
  }
  return false;
}

}  // namespace

IMPLEMENT_DYNCREATE(CMenu, CObject)

CMenu::~CMenu() {
  if (!m_hMenu) return;
  HMENU h = m_hMenu;
  // Saved before Detach, which resets it. The menu leaves the map before it is destroyed, so a
  // look-up cannot find this object under a dead handle.
  bool owned = owned_;
  Detach();
  if (owned) ::DestroyMenu(h);
}

CMenu* CMenu::FromHandlePermanent(HMENU menu) {
  if (!menu) return nullptr;
  std::lock_guard lk(Perm().m);
  auto it = Perm().map.find(menu);
  return it == Perm().map.end() ? nullptr : it->second;
}

CMenu* CMenu::FromHandle(HMENU menu) {
  if (!menu) return nullptr;
  if (CMenu* m = FromHandlePermanent(menu)) return m;
  // The first request makes the object and later ones on this thread return the same one, until
  // DeleteTempMap runs.
  auto& slot = Temps()[menu];
  if (!slot) slot = std::make_unique<CMenu>();
  slot->m_hMenu = menu;
  return slot.get();
}

void CMenu::DeleteTempMap() {
  // The temporaries' menus are not theirs: they are let go, not destroyed.
  for (auto& [h, m] : Temps()) m->m_hMenu = nullptr;
  // Pointers this thread got from FromHandle for unattached menus are invalid from here on, so do
  // not store them.
  Temps().clear();
}

BOOL CMenu::Attach(HMENU menu) {
  // The null test also serves the creating methods: a failed system call hands in null and they
  // return FALSE.
  if (!menu || m_hMenu) return FALSE;
  m_hMenu = menu;
  owned_ = true;
  std::lock_guard lk(Perm().m);
  Perm().map[menu] = this;
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  if (h) {
    std::lock_guard lk(Perm().m);
    auto it = Perm().map.find(h);
    // If another object has since attached the same handle, the entry is its own and must stay.
    if (it != Perm().map.end() && it->second == this) Perm().map.erase(it);
  }
  m_hMenu = nullptr;
  owned_ = false;
  return h;
}

BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
BOOL CMenu::LoadMenu(LPCSTR name) { return Attach(::LoadMenu(nullptr, name)); }

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  return ::DestroyMenu(Detach());
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
  // A call without a buffer only measures. For "Open" it gives 4, so the buffer below takes 5
  // bytes with the terminator.
  int n = ::GetMenuString(m_hMenu, item, nullptr, 0, flags);
  if (n <= 0) {
    text.Empty();
    return n;
  }
  std::vector<char> buf(static_cast<std::size_t>(n) + 1);
  n = ::GetMenuString(m_hMenu, item, buf.data(), n + 1, flags);
  text = CString(buf.data());
  return n;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT) {
  return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->GetSafeHwnd() : nullptr, nullptr);
}

void CMenu::DrawItem(LPDRAWITEMSTRUCT) {}
void CMenu::MeasureItem(LPMEASUREITEMSTRUCT) {}

namespace fw {

CMenu* MenuOf(HMENU h) { return CMenu::FromHandle(h); }

bool MenuDrawItem(DRAWITEMSTRUCT* dis) {
  // For a menu, hwndItem holds the menu handle, not a window. Only attached objects are asked,
  // since a temporary is a plain CMenu whose DrawItem does nothing.
  CMenu* m = CMenu::FromHandlePermanent(reinterpret_cast<HMENU>(dis->hwndItem));
  if (!m) return false;
  m->DrawItem(dis);
  return true;
}

bool MenuMeasureItem(MEASUREITEMSTRUCT* mis) {
  // The item names only its command: the attached menu that holds it.
  std::vector<std::pair<HMENU, CMenu*>> menus;
  {
    // The map is copied and the lock released before MeasureItem runs. The mutex is not recursive,
    // so an override that attaches or looks up a menu would otherwise deadlock.
    std::lock_guard lk(Perm().m);
    menus.assign(Perm().map.begin(), Perm().map.end());
  }
  for (auto& [h, m] : menus)
    if (::IsMenu(h) && Holds(h, mis->itemID)) {
      m->MeasureItem(mis);
      return true;
    }
  return false;
}

}  // namespace fw
