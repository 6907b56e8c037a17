// What an in-process server (a shared object loaded by CoCreateInstance)
// needs: the declarations of its four exports, the export macro, its own
// path, and the writing and removing of its registration.
//
//   STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
//       The class object (usually IClassFactory) of clsid;
//       CLASS_E_CLASSNOTAVAILABLE for a class the server does not have.
//   STDAPI DllCanUnloadNow();
//       S_OK when no object, class object or LockServer lock is alive;
//       S_FALSE otherwise. May be called from any thread.
//   STDAPI DllRegisterServer();   writes the registration (RegisterInprocServer)
//   STDAPI DllUnregisterServer(); removes it (UnregisterInprocServer)
//
// Declare a server's class and interface ids `constexpr` (as <plat/com.h>
// does), not `inline constexpr`: an inline variable becomes a unique symbol,
// and the loader never unloads a library that defines one.
#pragma once
#include <optional>
#include <string>
#include "plat/com.h"
#include "plat/result.h"

// Marks a function the server exports by name (C linkage, visible).
#define PLAT_EXPORT extern "C" __attribute__((visibility("default")))
// An exported function answering an HRESULT.
#define STDAPI PLAT_EXPORT HRESULT

using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

namespace plat {

// The full path of the shared object (or program) holding `address`, e.g.
// ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)).
Result<std::string> ModulePathOf(const void* address);

// One creatable class of an in-process server, as its registration shows it
// under HKEY_CLASSES_ROOT:
//   <prog_id>                       = friendly_name; CLSID = {clsid}
//   <version_independent_prog_id>   = friendly_name; CLSID = {clsid};
//                                     CurVer = <prog_id>
//   CLSID\{clsid}                   = friendly_name; value AppID (when set)
//     ProgID                        = <prog_id>
//     VersionIndependentProgID      = <version_independent_prog_id>
//     Programmable                  (empty key, when programmable)
//     InprocServer32                = module_path; value ThreadingModel (when set)
//     TypeLib                       = {type_library} (when set)
// Empty ProgIDs are left out with their entries.
struct InprocServerRegistration {
  CLSID clsid = GUID_NULL;
  std::string friendly_name;
  std::string module_path;                     // a full path (ModulePathOf)
  std::optional<std::string> threading_model;  // "Apartment", "Both", "Free", or "" ...
  std::string prog_id;                         // versioned: "Vendor.Class.1"
  std::string version_independent_prog_id;     // "Vendor.Class"
  std::optional<GUID> type_library;
  bool programmable = false;
  std::optional<std::string> app_id;
};

// Writes the entries (replacing older ones of the same class). E_INVALIDARG
// for a module path that is not a full path; SELFREG_E_CLASS when a registry
// write fails.
HRESULT RegisterInprocServer(const InprocServerRegistration& reg);
// Removes CLSID\{clsid} with everything below it, and each ProgID key whose
// CLSID names this class (a ProgID that another class has taken over stays).
// S_OK also when nothing was registered; SELFREG_E_CLASS when a removal fails.
HRESULT UnregisterInprocServer(const InprocServerRegistration& reg);

}  // namespace plat

// The exports, as every server defines them.
STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
STDAPI DllCanUnloadNow();
STDAPI DllRegisterServer();
STDAPI DllUnregisterServer();
