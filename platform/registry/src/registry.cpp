/*
 * Implements the registry calls on top of the hive store. A handle is either one of three
 * predefined constants or a pointer to a heap record, accepted only while it is in the set of live
 * handles. Calls that touch a key take RegistryMutex(), turn the handle into a Target (hive, path,
 * rights), then either look the key up in a refreshed tree or edit it inside Hive::Modify. Paths
 * are kept instead of Key pointers because a reload replaces the whole tree. The mutex is not
 * recursive, so the public functions lock and the helpers up to CopyData expect it held.
 */
#include "plat/registry.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include "hive_format.h"
#include "hive_store.h"
#include "plat/text.h"

namespace plat {

namespace {

using reg::Hive;
using reg::Key;
using reg::Value;

constexpr LONG kOk = static_cast<LONG>(ERROR_SUCCESS);
constexpr LONG Err(DWORD code) { return static_cast<LONG>(code); }
// Both name limits are counted by CharCount, not in bytes: 255 characters of three bytes each make
// a 765-byte key name that is still accepted.
constexpr size_t kMaxKeyNameChars = 255;
constexpr size_t kMaxValueNameChars = 16383;

// What a non-predefined HKEY points to. The path runs from the hive's root, so the handle survives
// reloads and even the deletion of its key, after which uses that look the key up answer
// ERROR_KEY_DELETED.
struct KeyHandle {
  std::shared_ptr<Hive> hive;
  std::vector<std::string> path;
  REGSAM sam = 0;
};

// Live handles; guarded by RegistryMutex().
std::set<KeyHandle*>& Handles() {
  static auto* handles = new std::set<KeyHandle*>();
  return *handles;
}

// The range has to agree with the switch in HiveFor, which answers null for a root it does not
// know.
bool IsPredefined(HKEY key) {
  auto v = reinterpret_cast<ULONG_PTR>(key);
  return v >= 0x80000000u && v <= 0x80000002u;
}

// What a handle names: a hive, a path in it and the rights it was opened with.
struct Target {
  std::shared_ptr<Hive> hive;
  std::vector<std::string> path;
  REGSAM sam = 0;
};

// Copies the handle's fields, so the Target holds its own reference to the hive. Predefined keys
// have an empty path and all rights.
LONG Resolve(HKEY key, Target* t) {
  if (IsPredefined(key)) {
    t->hive = reg::HiveFor(reinterpret_cast<ULONG_PTR>(key));
    t->path.clear();
    t->sam = KEY_ALL_ACCESS;
    return t->hive ? kOk : Err(ERROR_INVALID_HANDLE);
  }
  auto* h = reinterpret_cast<KeyHandle*>(key);
  // Membership is tested before h is dereferenced, because the value may be a closed handle or no
  // pointer at all.
  if (!key || !Handles().count(h)) return Err(ERROR_INVALID_HANDLE);
  t->hive = h->hive;
  t->path = h->path;
  t->sam = h->sam;
  return kOk;
}

// Counts the bytes that do not continue a UTF-8 sequence: for EC 9D 8C only EC counts, giving 1.
// Text that is not valid UTF-8 counts one per byte.
size_t CharCount(std::string_view s) {
  if (!IsValidUtf8(s)) return s.size();
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Splits a subkey path into its names.
LONG SplitSubkey(const char* subkey, std::vector<std::string>* parts) {
  parts->clear();
  if (!subkey || !*subkey) return kOk;
  std::string_view s(subkey);
  if (s.front() == '\\') return Err(ERROR_BAD_PATHNAME);
  if (s.back() == '\\') s.remove_suffix(1);
  size_t start = 0;
  // The comparison includes the end so that an empty last name is seen. A name a followed by two
  // backslashes is trimmed to two characters; after a, start is 2, the part there is empty and the
  // path is refused.
  while (start <= s.size()) {
    size_t sep = s.find('\\', start);
    if (sep == std::string_view::npos) sep = s.size();
    std::string_view part = s.substr(start, sep - start);
    if (part.empty()) return Err(ERROR_BAD_PATHNAME);
    if (CharCount(part) > kMaxKeyNameChars) return Err(ERROR_INVALID_PARAMETER);
    parts->emplace_back(part);
    start = sep + 1;
  }
  return kOk;
}

// Looks up the handle's own key in a refreshed tree.
LONG FindTarget(const Target& t, Key** out) {
  LONG r = t.hive->Refresh();
  if (r != kOk) return r;
  *out = reg::FindKey(&t.hive->root(), t.path);
  return *out ? kOk : Err(ERROR_KEY_DELETED);
}

// Resolves the handle and checks that it was opened with `rights` (0: none
// are needed).
LONG ResolveFor(HKEY key, REGSAM rights, Target* t) {
  LONG r = Resolve(key, t);
  if (r != kOk) return r;
  // One common bit is enough, so a mask with two rights would pass with either of them. The
  // callers here ask for a single right or for 0.
  return rights && !(t->sam & rights) ? Err(ERROR_ACCESS_DENIED) : kOk;
}

// ResolveFor, then the handle's own key in the refreshed tree.
LONG FindTargetFor(HKEY key, REGSAM rights, Target* t, Key** out) {
  LONG r = ResolveFor(key, rights, t);
  return r != kOk ? r : FindTarget(*t, out);
}

// Resolves the handle and a subkey path below it: `parts` are the subkey's
// names, `full` its path in the hive.
LONG ResolveSubkey(HKEY key, const char* subkey, Target* t, std::vector<std::string>* parts,
                   std::vector<std::string>* full) {
  LONG r = Resolve(key, t);
  if (r != kOk) return r;
  r = SplitSubkey(subkey, parts);
  if (r != kOk) return r;
  full->assign(t->path.begin(), t->path.end());
  full->insert(full->end(), parts->begin(), parts->end());
  return kOk;
}

// Changes the handle's own key under the hive's lock: change(key, changed)
// answers the result. ERROR_KEY_DELETED when the key is gone.
template <class Change>
LONG ModifyTarget(const Target& t, Change&& change) {
  // The key is looked up inside the callback because Modify may have just reloaded the tree; a
  // pointer found before the call could be dangling.
  return t.hive->Modify([&](Key& root, bool& changed) -> LONG {
    Key* k = reg::FindKey(&root, t.path);
    if (!k) return Err(ERROR_KEY_DELETED);
    return change(*k, changed);
  });
}

// The set entry is what makes the handle valid. The record belongs to the caller until RegCloseKey
// deletes it.
HKEY NewHandle(const Target& t, std::vector<std::string> path, REGSAM sam) {
  auto h = std::make_unique<KeyHandle>();
  h->hive = t.hive;
  h->path = std::move(path);
  h->sam = sam;
  KeyHandle* raw = h.release();
  Handles().insert(raw);
  return reinterpret_cast<HKEY>(raw);
}

// Copies a name into a caller's buffer with RegEnum*'s size rules.
LONG CopyName(const std::string& name, char* buf, DWORD* len) {
  if (!len) return Err(ERROR_INVALID_PARAMETER);
  if (!buf || *len < name.size() + 1) {
    *len = static_cast<DWORD>(name.size() + 1);
    return Err(ERROR_MORE_DATA);
  }
  std::memcpy(buf, name.data(), name.size());
  buf[name.size()] = '\0';
  *len = static_cast<DWORD>(name.size());
  return kOk;
}

// Copies value data with RegQueryValueEx's size rules.
LONG CopyData(const Value& v, DWORD* type, BYTE* data, DWORD* size) {
  if (type) *type = v.type;
  if (data && !size) return Err(ERROR_INVALID_PARAMETER);
  if (!size) return kOk;
  const auto need = static_cast<DWORD>(v.data.size());
  if (!data) {
    *size = need;
    return kOk;
  }
  if (*size < need) {
    *size = need;
    return Err(ERROR_MORE_DATA);
  }
  if (need) std::memcpy(data, v.data.data(), need);
  *size = need;
  return kOk;
}

}  // namespace

LONG RegCreateKeyEx(HKEY key, const char* subkey, DWORD /*reserved*/, char* /*cls*/,
                    DWORD /*options*/, REGSAM sam, const void* /*security*/, PHKEY result,
                    DWORD* disposition) {
  if (!result) return Err(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  std::lock_guard<std::mutex> g(reg::RegistryMutex());
  Target t;
  std::vector<std::string> parts, full;
  LONG r = ResolveSubkey(key, subkey, &t, &parts, &full);
  if (r != kOk) return r;
  Key* base;
  // Only checks that the handle's own key still exists; base is not used afterwards, since the
  // change below may reload the tree.
  r = FindTarget(t, &base);
  if (r != kOk) return r;
  bool created = false;
  // An existing key is opened without taking the file lock or writing anything.
  if (!reg::FindKey(&t.hive->root(), full)) {
    // Walks from the handle's key and adds each missing level, so for a\b\c with only a present, b
    // and c are created in one write. Another process may have created them all since the lookup
    // above; then nothing is written and the key is reported as opened.
    r = ModifyTarget(t, [&](Key& own, bool& changed) -> LONG {
      Key* k = &own;
      for (const std::string& part : parts) {
        Key* child = k->Child(part);
        if (!child) {
          auto fresh = std::make_unique<Key>();
          fresh->name = part;
          child = fresh.get();
          // The map key is folded for lookups, while the name keeps the caller's spelling.
          k->subkeys.emplace(reg::FoldName(part), std::move(fresh));
          changed = created = true;
        }
        k = child;
      }
      return kOk;
    });
    if (r != kOk) return r;
  }
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(t, std::move(full), sam);
  return kOk;
}

LONG RegCreateKey(HKEY key, const char* subkey, PHKEY result) {
  return RegCreateKeyEx(key, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        result, nullptr);
}

LONG RegOpenKeyEx(HKEY key, const char* subkey, DWORD /*options*/, REGSAM sam, PHKEY result) {
  if (!result) return Err(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  std::lock_guard<std::mutex> g(reg::RegistryMutex());
  Target t;
  std::vector<std::string> parts, full;
  LONG r = ResolveSubkey(key, subkey, &t, &parts, &full);
  if (r != kOk) return r;
  Key* base;
  r = FindTarget(t, &base);
  if (r != kOk) return r;
  // A missing subkey is ERROR_FILE_NOT_FOUND, whereas a vanished key of the handle itself was
  // already answered with ERROR_KEY_DELETED.
  if (!reg::FindKey(&t.hive->root(), full)) return Err(ERROR_FILE_NOT_FOUND);
  *result = NewHandle(t, std::move(full), sam);
  return kOk;
}

LONG RegOpenKey(HKEY key, const char* subkey, PHKEY result) {
  return RegOpenKeyEx(key, subkey, 0, KEY_ALL_ACCESS, result);
}

LONG RegCloseKey(HKEY key) {
  if (IsPredefined(key)) return kOk;
  std::lock_guard<std::mutex> g(reg::RegistryMutex());
  auto* h = reinterpret_cast<KeyHandle*>(key);
  // erase answers 0 for a value that is not in the set, so delete runs only on a record that was
  // live.
  if (!key || !Handles().erase(h)) return Err(ERROR_INVALID_HANDLE);
  delete h;
  return kOk;
}

LONG RegSetValueEx(HKEY key, const char* name, DWORD /*reserved*/, DWORD type, const BYTE* data,
                   DWORD size) {
  // Null data with size 0 is allowed and stores an empty value. A null name means the value with
  // the empty name.
  if (!data && size) return Err(ERROR_INVALID_PARAMETER);
  std::string_view vname = name ? name : "";
  if (CharCount(vname) > kMaxValueNameChars) return Err(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> g(reg::RegistryMutex());
  Target t;
  LONG r = ResolveFor(key, KEY_SET_VALUE, &t);
  if (r != kOk) return r;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  return ModifyTarget(t, [&](Key& k, bool& changed) -> LONG {
    // SetValue answers false when name, type and data are already the same, and Modify then skips
    // the write.
    changed = k.SetValue(vname, type, bytes);
    return kOk;
  });
}

LONG RegQueryValueEx(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* size) {
  if (reserved) return Err(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> g(reg::RegistryMutex());
  Target t;
  Key* k;
  LONG r = FindTargetFor(key, KEY_QUERY_VALUE, &t, &k);
  if (r != kOk) return r;
  const Value* v = k->FindValue(name ? name : "");
  if (!v) return Err(ERROR_FILE_NOT_FOUND);
  return CopyData(*v, type, data, size);
}

LONG RegDeleteValue(HKEY key, const char* name) {
  std::lock_guard<std::mutex> g(reg::RegistryMutex());
  Target t;
  LONG r = ResolveFor(key, KEY_SET_VALUE, &t);
  if (r != kOk) return r;
  return ModifyTarget(t, [&](Key& k, bool& changed) -> LONG {
    changed = k.RemoveValue(name ? name : "");
    return changed ? kOk : Err(ERROR_FILE_NOT_FOUND);
  });
}

namespace {

// Removes the key at `target` (relative to the handle's key) with or without
// its subtree.
LONG DeleteKey(HKEY key, const char* subkey, bool tree) {
  std::lock_guard<std::mutex> g(reg::RegistryMutex());
  Target t;
  std::vector<std::string> parts, full;
  LONG r = ResolveSubkey(key, subkey, &t, &parts, &full);
  if (r != kOk) return r;
  if (full.empty()) return Err(ERROR_ACCESS_DENIED);  // a hive's root stays
  return t.hive->Modify([&](Key& root, bool& changed) -> LONG {
    // Tells two failures apart: the handle's own key is gone (ERROR_KEY_DELETED), or only the key
    // below it is missing (ERROR_FILE_NOT_FOUND).
    if (!reg::FindKey(&root, t.path)) return Err(ERROR_KEY_DELETED);
    std::vector<std::string> parent_path(full.begin(), full.end() - 1);
    Key* parent = reg::FindKey(&root, parent_path);
    Key* victim = parent ? parent->Child(full.back()) : nullptr;
    if (!victim) return Err(ERROR_FILE_NOT_FOUND);
    if (!tree && !victim->subkeys.empty()) return Err(ERROR_ACCESS_DENIED);
    // The parent owns its children, so erasing the entry frees the whole subtree.
    parent->subkeys.erase(reg::FoldName(full.back()));
    changed = true;
    return kOk;
  });
}

}  // namespace

LONG RegDeleteKey(HKEY key, const char* subkey) { return DeleteKey(key, subkey, false); }

LONG RegDeleteTree(HKEY key, const char* subkey) {
  // DeleteKey locks the mutex itself, so this call has to come before the lock below.
  if (subkey && *subkey) return DeleteKey(key, subkey, true);
  std::lock_guard<std::mutex> g(reg::RegistryMutex());
  Target t;
  LONG r = Resolve(key, &t);
  if (r != kOk) return r;
  // Without a subkey the key is emptied but kept, which also works on a hive's root. A key that is
  // already empty causes no write.
  return ModifyTarget(t, [&](Key& k, bool& changed) -> LONG {
    changed = !k.values.empty() || !k.subkeys.empty();
    k.values.clear();
    k.subkeys.clear();
    return kOk;
  });
}

LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* name_len, DWORD* reserved,
                  char* cls, DWORD* cls_len, FILETIME* /*last_write*/) {
  if (reserved || !name_len) return Err(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> g(reg::RegistryMutex());
  Target t;
  Key* k;
  LONG r = FindTargetFor(key, KEY_ENUMERATE_SUB_KEYS, &t, &k);
  if (r != kOk) return r;
  if (index >= k->subkeys.size()) return Err(ERROR_NO_MORE_ITEMS);
  // The index counts in folded-name order and shifts when keys are added or removed. Deleting
  // index 0 of a, b, c and then asking for index 1 gives c and skips b.
  auto it = k->subkeys.begin();
  std::advance(it, index);
  if (cls && cls_len && *cls_len) cls[0] = '\0';
  if (cls_len) *cls_len = 0;
  return CopyName(it->second->name, name, name_len);
}

LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* name_len, DWORD* reserved, DWORD* type,
                  BYTE* data, DWORD* data_len) {
  if (reserved || !name_len) return Err(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> g(reg::RegistryMutex());
  Target t;
  Key* k;
  LONG r = FindTargetFor(key, KEY_QUERY_VALUE, &t, &k);
  if (r != kOk) return r;
  if (index >= k->values.size()) return Err(ERROR_NO_MORE_ITEMS);
  const Value& v = k->values[index];
  // Both copies run even if the first buffer is too short, so one call reports both needed sizes.
  LONG rn = CopyName(v.name, name, name_len);
  LONG rd = CopyData(v, type, data, data_len);
  if (rn == Err(ERROR_MORE_DATA) || rd == Err(ERROR_MORE_DATA)) return Err(ERROR_MORE_DATA);
  return rn != kOk ? rn : rd;
}

// Needs no particular right. The lengths are in bytes without a trailing zero: if the longest
// subkey name is 6, RegEnumKeyEx needs a buffer of 7.
LONG RegQueryInfoKey(HKEY key, DWORD* subkeys, DWORD* max_subkey_len, DWORD* values,
                     DWORD* max_value_name_len, DWORD* max_value_len) {
  std::lock_guard<std::mutex> g(reg::RegistryMutex());
  Target t;
  Key* k;
  LONG r = FindTargetFor(key, 0, &t, &k);
  if (r != kOk) return r;
  size_t max_sub = 0, max_name = 0, max_data = 0;
  for (const auto& [folded, child] : k->subkeys) max_sub = std::max(max_sub, child->name.size());
  for (const Value& v : k->values) {
    max_name = std::max(max_name, v.name.size());
    max_data = std::max(max_data, v.data.size());
  }
  if (subkeys) *subkeys = static_cast<DWORD>(k->subkeys.size());
  if (max_subkey_len) *max_subkey_len = static_cast<DWORD>(max_sub);
  if (values) *values = static_cast<DWORD>(k->values.size());
  if (max_value_name_len) *max_value_name_len = static_cast<DWORD>(max_name);
  if (max_value_len) *max_value_len = static_cast<DWORD>(max_data);
  return kOk;
}

// Nothing is left to write, because Modify writes the file before a change returns; only the
// handle is checked.
LONG RegFlushKey(HKEY key) {
  std::lock_guard<std::mutex> g(reg::RegistryMutex());
  Target t;
  return Resolve(key, &t);
}

}  // namespace plat
