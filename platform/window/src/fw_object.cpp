// Run-time class records and the message-map look-up of CCmdTarget.
#include <map>
#include <mutex>
#include <string>
#include "plat/fw/cmdtarget.h"

namespace {

// Class records by name, guarded by the mutex. The map only points to the records.
struct Classes {
  std::mutex m;
  std::map<std::string, CRuntimeClass*> by_name;
};

Classes& Reg() {
  // Built on first use, so classes can register during static initialisation in whatever order,
  // and never freed, so look-ups work until the process ends.
  static auto* r = new Classes;
  return *r;
}

}  // namespace

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  // The walk starts at the class itself, so a class counts as derived from itself. Records are
  // compared by address, which relies on each class having a single one.
  for (const CRuntimeClass* c = this; c; c = c->m_pfnGetBaseClass ? c->m_pfnGetBaseClass() : nullptr)
    if (c == base) return TRUE;
  return FALSE;
}

void CRuntimeClass::Register(CRuntimeClass* rc) {
  std::lock_guard lk(Reg().m);
  // A second class of the same name replaces the first in look-ups by name.
  Reg().by_name[rc->m_lpszClassName] = rc;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR name) {
  if (!name) return nullptr;
  std::lock_guard lk(Reg().m);
  auto it = Reg().by_name.find(name);
  return it == Reg().by_name.end() ? nullptr : it->second;
}

CRuntimeClass* CObject::GetThisClass() {
  static CRuntimeClass* rc = [] {
    // The root record has neither a factory nor a base function. The missing base is what ends the
    // walk in IsDerivedFrom.
    auto* r = new CRuntimeClass{"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr};
    CRuntimeClass::Register(r);
    return r;
  }();
  return rc;
}

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The sole entry is the terminator: DispatchEntry stops at a null pfn. A table without one would
  // be read past its end.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

namespace {

bool Matches(const AFX_MSGMAP_ENTRY& e, UINT message, UINT code, UINT id) {
  // A registered message gets its number at run time, so the entry points to a variable. While
  // that is still 0 it must not match message 0.
  if (e.pnRegisteredMessage) return *e.pnRegisteredMessage == message && message != 0;
  if (e.nMessage != message) return false;
  // The id range includes both ends: an entry for 100 to 105 takes 100 and 105 but not 106.
  if (message == WM_COMMAND) return e.nCode == code && id >= e.nID && id <= e.nLastID;
  // Only the low 16 bits of the codes are compared, because OnCmdMsg passes no more. NM_CLICK (-2)
  // is 0xFFFFFFFE in an entry and 0xFFFE from there.
  if (message == WM_NOTIFY)
    return (e.nCode & 0xFFFF) == (code & 0xFFFF) && id >= e.nID && id <= e.nLastID;
  if (message == WM_REFLECT_BASE + WM_COMMAND) return e.nCode == code;
  if (message == WM_REFLECT_BASE + WM_NOTIFY) return (e.nCode & 0xFFFF) == (code & 0xFFFF);
  return true;
}

}  // namespace

BOOL CCmdTarget::DispatchEntry(UINT message, UINT code, UINT id, const fw::Msg& m, LRESULT* result) {
  // The most derived map comes first, so a derived class's handler wins over one in its bases.
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
      if (!Matches(*e, message, code, id)) continue;
      // Starts as TRUE so that a handler which never touches the flag counts as having taken the
      // message.
      BOOL handled = TRUE;
      LRESULT r = e->pfn(this, m, &handled);
      if (!handled) continue;  // an _EX handler declined: later entries may take it
      if (result) *result = r;
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, void*) {
  // A notification is packed as WM_NOTIFY in the high word and its code in the low word:
  // 0x004EFFFE is NM_CLICK. A plain command code such as 0 has no such high word.
  if (HIWORD(static_cast<DWORD>(nCode)) == WM_NOTIFY) {
    auto* n = static_cast<AFX_NOTIFY*>(pExtra);
    if (!n || !n->pNMHDR) return FALSE;
    // The handler's result travels through pResult inside the message, so DispatchEntry gets no
    // result pointer.
    fw::Msg m{WM_NOTIFY, nID, reinterpret_cast<LPARAM>(n->pNMHDR), nID, n->pResult};
    return DispatchEntry(WM_NOTIFY, LOWORD(static_cast<DWORD>(nCode)), nID, m, nullptr);
  }
  fw::Msg m{WM_COMMAND, MAKEWPARAM(static_cast<WORD>(nID), static_cast<WORD>(nCode)), 0, nID, nullptr};
  return DispatchEntry(WM_COMMAND, static_cast<UINT>(nCode), nID, m, nullptr);
}
