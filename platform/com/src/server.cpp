/*
 * Writes and removes the HKEY_CLASSES_ROOT entries that describe an in-process server: the class
 * key under CLSID and up to two ProgID keys that point back to it. A server can get its own file
 * path from ModulePathOf, put it in an InprocServerRegistration and pass the same record to both
 * registering and unregistering. Registering replaces the class key and stops at the first failed
 * write. Unregistering goes on after a failure and reports it at the end.
 */
#include <dlfcn.h>

#include "classes_root.h"
#include "plat/com_server.h"
#include "plat/debug.h"
#include "plat/path.h"
#include "plat/registry.h"
#include "plat/text.h"

namespace plat {

namespace {

constexpr char kComponent[] = "com";

// Creates root\path and sets a text value (name null: the default value).
LONG SetText(const std::string& path, const char* name, const std::string& text) {
  HKEY key = nullptr;
  LONG r = RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_WRITE, nullptr, &key, nullptr);
  if (r != 0) return r;
  // The stored size includes the terminating zero, hence size + 1.
  r = RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                    static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
  return r;
}

LONG CreateEmpty(const std::string& path) {
  HKEY key = nullptr;
  LONG r = RegCreateKey(HKEY_CLASSES_ROOT, path.c_str(), &key);
  if (r == 0) RegCloseKey(key);
  return r;
}

// A backslash would make the ProgID a path into another key, such as one below CLSID, which
// registering would write and unregistering would delete as a tree. An empty ProgID passes; the
// callers take it as absent.
bool ProgIdUsable(const std::string& prog_id) { return prog_id.find('\\') == std::string::npos; }

}  // namespace

Result<std::string> ModulePathOf(const void* address) {
  Dl_info info{};
  // dladdr returns 0 when the address belongs to no loaded object.
  if (!address || ::dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname)
    return MakeError(ERROR_INVALID_PARAMETER, "no loaded module holds the given address");
  // The loader may report a relative name, and RegisterInprocServer accepts only absolute paths.
  return Absolute(info.dli_fname);
}

HRESULT RegisterInprocServer(const InprocServerRegistration& reg) {
  // Checked before the first registry change, so a refused record leaves existing entries as they
  // were.
  if (!IsAbsolute(reg.module_path) || !ProgIdUsable(reg.prog_id) ||
      !ProgIdUsable(reg.version_independent_prog_id))
    return E_INVALIDARG;
  const std::string clsid = GuidToString(reg.clsid);
  const std::string clsid_key = "CLSID\\" + clsid;
  // Start from a clean class key so that entries of an older registration go.
  LONG r = RegDeleteTree(HKEY_CLASSES_ROOT, clsid_key.c_str());
  // A missing key is the normal case for a first registration.
  if (r != 0 && r != static_cast<LONG>(ERROR_FILE_NOT_FOUND)) return SELFREG_E_CLASS;
  auto ok = [](LONG x) { return x == 0; };
  bool good = ok(SetText(clsid_key, nullptr, reg.friendly_name));
  // An optional that is set but empty still writes an empty AppID value, whereas an empty ProgID
  // means that its keys are left out.
  if (good && reg.app_id) good = ok(SetText(clsid_key, "AppID", *reg.app_id));
  if (good && !reg.prog_id.empty()) good = ok(SetText(clsid_key + "\\ProgID", nullptr, reg.prog_id));
  if (good && !reg.version_independent_prog_id.empty())
    good = ok(SetText(clsid_key + "\\VersionIndependentProgID", nullptr, reg.version_independent_prog_id));
  if (good && reg.programmable) good = ok(CreateEmpty(clsid_key + "\\Programmable"));
  if (good) good = ok(SetText(clsid_key + "\\InprocServer32", nullptr, reg.module_path));
  if (good && reg.threading_model)
    good = ok(SetText(clsid_key + "\\InprocServer32", "ThreadingModel", *reg.threading_model));
  if (good && reg.type_library)
    good = ok(SetText(clsid_key + "\\TypeLib", nullptr, GuidToString(*reg.type_library)));
  if (good && !reg.prog_id.empty()) {
    good = ok(SetText(reg.prog_id, nullptr, reg.friendly_name)) &&
           ok(SetText(reg.prog_id + "\\CLSID", nullptr, clsid));
  }
  if (good && !reg.version_independent_prog_id.empty()) {
    const std::string& vi = reg.version_independent_prog_id;
    good = ok(SetText(vi, nullptr, reg.friendly_name)) && ok(SetText(vi + "\\CLSID", nullptr, clsid));
    // CurVer links the version-independent name to the versioned one, so it needs both.
    if (good && !reg.prog_id.empty()) good = ok(SetText(vi + "\\CurVer", nullptr, reg.prog_id));
  }
  if (!good) {
    LogF(LogLevel::Error, kComponent, "cannot register class %s (%s)", clsid.c_str(),
         reg.module_path.c_str());
    return SELFREG_E_CLASS;
  }
  return S_OK;
}

HRESULT UnregisterInprocServer(const InprocServerRegistration& reg) {
  const std::string clsid = GuidToString(reg.clsid);
  bool good = true;
  auto remove = [&](const std::string& path) {
    LONG r = RegDeleteTree(HKEY_CLASSES_ROOT, path.c_str());
    // Remembers the failure without stopping, so the remaining keys are still tried.
    if (r != 0 && r != static_cast<LONG>(ERROR_FILE_NOT_FOUND)) good = false;
  };
  for (const std::string* prog_id : {&reg.prog_id, &reg.version_independent_prog_id}) {
    if (prog_id->empty() || !ProgIdUsable(*prog_id)) continue;
    // The class the ProgID names now; one that names none is ours to remove.
    const std::string owner = com_detail::ReadClassesText(*prog_id + "\\CLSID", false).value_or("");
    // The comparison ignores case because hex digits in a registered class id may be written
    // either way. A ProgID that now names another class is kept.
    if (owner.empty() || EqualsNoCaseAscii(owner, clsid)) remove(*prog_id);
  }
  remove("CLSID\\" + clsid);
  return good ? S_OK : SELFREG_E_CLASS;
}

}  // namespace plat
