// The exports of the in-process server QMZ_Crypto: its class object, unload
// check, registration, and the settings it reads when it loads.
#include <atomic>
#include <new>
#include <string>

#include "QMZ_Crypto/QMZ_Crypto.h"
#include "plat/com_server.h"
#include "plat/debug.h"
#include "plat/ini.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/registry.h"
#include "server/cryptography.h"
#include "server/module.h"

namespace qmz_crypto {
namespace {

// Counts live objects, class object references and LockServer locks together. constinit gives it
// its value before any code of the library runs, so a lock taken early is not lost.
constinit std::atomic<long> g_module_refs{0};

constexpr char kFriendlyName[] = "QMZ_Cryptography Object";
constexpr char kInterfaceName[] = "IQMZ_Cryptography";
constexpr char kTypeLibName[] = "QMZ_Crypto";
constexpr char kTypeLibVersion[] = "1.0";
constexpr char kSettingsFile[] = "QMZ_Crypto.ini";
constexpr char kSettingsSection[] = "QMZ_Crypto";
constexpr char kSimpleKeyName[] = "SimpleCipherKey";

// Finds this library's file from the address of one of its own functions, so it gives the
// library's path and not the host program's; empty when the lookup fails.
std::string OwnPath() {
  auto path = plat::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
  return path ? *path : std::string();
}

std::string LoadSimpleCipherKey() {
  const std::string user = plat::Join(plat::ConfigFolder(), kSettingsFile);
  std::string key = plat::GetPrivateProfileString(kSettingsSection, kSimpleKeyName, "", user);
  // An empty value counts as not set, so a blank entry in the configuration folder still falls
  // back to the shipped file.
  if (!key.empty()) return key;
  const std::string shipped = plat::Join(plat::Parent(OwnPath()), kSettingsFile);
  key = plat::GetPrivateProfileString(kSettingsSection, kSimpleKeyName, "", shipped);
  if (key.empty())
    plat::LogF(plat::LogLevel::Error, "crypto",
               "no %s in section [%s] of '%s' or '%s'; the simple cipher refuses every text",
               kSimpleKeyName, kSettingsSection, user.c_str(), shipped.c_str());
  return key;
}

// The settings are read when the library is loaded.
__attribute__((constructor)) void OnLoad() { (void)SimpleCipherKey(); }

// Hands out QMZ_Cryptography objects. There is one static instance that is never deleted, so its
// references count only towards the module.
class ClassFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The class object lives as long as the library; its references keep the
  // library loaded.
  ULONG AddRef() override {
    LockModule();
    // Not a real count: 2 here and 1 from Release just say that the object still lives.
    return 2;
  }
  ULONG Release() override {
    UnlockModule();
    return 1;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* object = new (std::nothrow) QMZ_Cryptography();
    if (object == nullptr) return E_OUTOFMEMORY;
    // The new object starts with one reference. If QueryInterface succeeds, the count goes 1, 2
    // and back to 1, owned by the caller; if it refuses riid, Release takes it to 0 and deletes
    // the object.
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  // Locks share the objects' counter, so each TRUE call needs one FALSE call before the library
  // can unload.
  HRESULT LockServer(BOOL lock) override {
    if (lock)
      LockModule();
    else
      UnlockModule();
    return S_OK;
  }
};

constinit ClassFactory g_factory;

plat::InprocServerRegistration Registration(const std::string& path) {
  plat::InprocServerRegistration reg;
  reg.clsid = CLSID_QMZ_Cryptography;
  reg.friendly_name = kFriendlyName;
  reg.module_path = path;
  reg.threading_model = "";
  reg.prog_id = kQMZ_CryptographyProgIdVersioned;
  reg.version_independent_prog_id = kQMZ_CryptographyProgId;
  reg.type_library = LIBID_QMZ_Crypto;
  reg.programmable = true;
  reg.app_id = "";
  return reg;
}

bool SetText(HKEY root, const std::string& subkey, const char* name, const std::string& value) {
  HKEY key = nullptr;
  if (plat::RegCreateKey(root, subkey.c_str(), &key) != ERROR_SUCCESS) return false;
  // A null name writes the key's default value. The size includes the closing zero that REG_SZ
  // data carries, so 1.0 is stored as 4 bytes.
  const LONG rc = plat::RegSetValueEx(key, name, 0, REG_SZ,
                                      reinterpret_cast<const BYTE*>(value.c_str()),
                                      static_cast<DWORD>(value.size() + 1));
  plat::RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

std::string TypeLibKey() { return "TypeLib\\" + plat::GuidToString(LIBID_QMZ_Crypto); }
std::string InterfaceKey() { return "Interface\\" + plat::GuidToString(IID_IQMZ_Cryptography); }

// The entries a registered type library has: the library by id and version,
// where it is (inside this library), and the interface it describes.
bool RegisterTypeLibrary(const std::string& path) {
  const std::string lib = TypeLibKey() + "\\" + kTypeLibVersion;
  const std::string iface = InterfaceKey();
  // The chain stops at the first entry that cannot be written, and the result is then false.
  return SetText(HKEY_CLASSES_ROOT, lib, nullptr, kTypeLibName) &&
         SetText(HKEY_CLASSES_ROOT, lib + "\\0\\win32", nullptr, path) &&
         SetText(HKEY_CLASSES_ROOT, lib + "\\FLAGS", nullptr, "0") &&
         SetText(HKEY_CLASSES_ROOT, lib + "\\HELPDIR", nullptr, plat::Parent(path)) &&
         SetText(HKEY_CLASSES_ROOT, iface, nullptr, kInterfaceName) &&
         SetText(HKEY_CLASSES_ROOT, iface + "\\TypeLib", nullptr,
                 plat::GuidToString(LIBID_QMZ_Crypto)) &&
         SetText(HKEY_CLASSES_ROOT, iface + "\\TypeLib", "Version", kTypeLibVersion);
}

bool UnregisterTypeLibrary() {
  bool ok = true;
  for (const std::string& key : {TypeLibKey(), InterfaceKey()}) {
    // Both trees are tried even if the first fails. A missing key counts as success, so this can
    // run twice.
    const LONG rc = plat::RegDeleteTree(HKEY_CLASSES_ROOT, key.c_str());
    ok = ok && (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND);
  }
  return ok;
}

}  // namespace

void LockModule() { g_module_refs.fetch_add(1); }
void UnlockModule() { g_module_refs.fetch_sub(1); }

const std::string& SimpleCipherKey() {
  // Made on the first call, which OnLoad makes at load time; concurrent callers wait for it. Later
  // edits to the settings files have no effect until the library loads again.
  static const std::string key = LoadSimpleCipherKey();
  return key;
}

}  // namespace qmz_crypto

using namespace qmz_crypto;

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (clsid != CLSID_QMZ_Cryptography) return CLASS_E_CLASSNOTAVAILABLE;
  // The reference given out here goes through ClassFactory's AddRef and so keeps the library
  // loaded until it is released.
  return g_factory.QueryInterface(riid, ppv);
}

STDAPI DllCanUnloadNow() { return g_module_refs.load() == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
  const std::string path = OwnPath();
  if (path.empty()) return SELFREG_E_CLASS;
  const HRESULT hr = plat::RegisterInprocServer(Registration(path));
  if (FAILED(hr)) return hr;
  return RegisterTypeLibrary(path) ? S_OK : SELFREG_E_CLASS;
}

STDAPI DllUnregisterServer() {
  // The type library entries are removed even when the server entries fail; the server's error is
  // then the one returned.
  const HRESULT hr = plat::UnregisterInprocServer(Registration(OwnPath()));
  const bool typelib = UnregisterTypeLibrary();
  if (FAILED(hr)) return hr;
  return typelib ? S_OK : SELFREG_E_CLASS;
}
