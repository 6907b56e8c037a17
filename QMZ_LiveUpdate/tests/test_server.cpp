// A library for the tests of REGIST items: its DllRegisterServer records
// the path it was loaded from under HKEY_CLASSES_ROOT\LiveUpdateTestServer.
#include <string>

#include "plat/com_server.h"
#include "plat/registry.h"

STDAPI DllRegisterServer() {
  // The function's own address identifies the module that contains it, so the path is that of this
  // library and not of the program that loaded it.
  auto path = plat::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
  if (!path) return SELFREG_E_CLASS;
  HKEY key = nullptr;
  if (plat::RegCreateKeyEx(HKEY_CLASSES_ROOT, "LiveUpdateTestServer", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                           nullptr, &key, nullptr) != ERROR_SUCCESS)
    return SELFREG_E_CLASS;
  // The empty name sets the key's default value. The size includes the terminating null, which
  // REG_SZ data should carry.
  const LONG r = plat::RegSetValueEx(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(path->c_str()),
                                     static_cast<DWORD>(path->size() + 1));
  // Closing before the result is examined releases the key on failure too.
  plat::RegCloseKey(key);
  return r == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

STDAPI DllUnregisterServer() { return S_OK; }
// COM expects the out pointer to be null whenever no object is returned.
STDAPI DllGetClassObject(REFCLSID, REFIID, void** ppv) {
  if (ppv) *ppv = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}
STDAPI DllCanUnloadNow() { return S_OK; }
