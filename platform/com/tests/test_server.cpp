// A small in-process server: one class (a greeter) with a class factory,
// counting its live objects and locks for DllCanUnloadNow.
#include <atomic>
#include <new>
#include "greeter.h"
#include "plat/com_server.h"

namespace {

// Atomic because clients may create and release on several threads. The library may be unloaded
// only at zero, since its code is still needed while anything counted here lives.
std::atomic<long> g_live{0};  // objects, class objects and locks

class Greeter final : public ITestGreeter {
 public:
  Greeter() { ++g_live; }
  ~Greeter() { --g_live; }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ITestGreeter) {
      *ppv = static_cast<ITestGreeter*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The new count is kept in a local because the member no longer exists after delete this.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT Greet(BSTR name, BSTR* out) override {
    if (!out) return E_POINTER;
    std::u16string text = u"Hello, ";
    // A null name gives length 0, and the empty literal keeps append from getting a null pointer.
    // Taking the length from the BSTR keeps embedded zeros.
    text.append(name ? name : u"", plat::SysStringLen(name));
    text += u"!";
    *out = plat::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    // On success the caller owns the string and frees it with SysFreeString.
    return *out ? S_OK : E_OUTOFMEMORY;
  }

 private:
  // Starts at zero, so whoever creates the object must call AddRef before handing it on.
  std::atomic<ULONG> refs_{0};
};

class Factory final : public IClassFactory {
 public:
  Factory() { ++g_live; }
  ~Factory() { --g_live; }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The greeter has no support for an outer object, so aggregation is refused before anything is
    // allocated.
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* g = new (std::nothrow) Greeter();
    if (!g) return E_OUTOFMEMORY;
    // Holds the object during the query. On success the count goes 1, 2, 1 and the client keeps
    // the last reference; on failure it goes 1, 0 and Release deletes the object.
    g->AddRef();
    HRESULT hr = g->QueryInterface(riid, ppv);
    g->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock) {
      // A lock counts like an object, so a client can keep the server loaded while holding none.
      ++g_live;
    } else {
      --g_live;
    }
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{0};
};

// Registering and unregistering both use this record, so they name the same class and ProgIDs.
plat::InprocServerRegistration Registration() {
  plat::InprocServerRegistration r;
  r.clsid = CLSID_TestGreeter;
  r.friendly_name = "Test Greeter Object";
  // The address of a function in this library leads to the library's own file.
  r.module_path = plat::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)).value();
  r.threading_model = "Both";
  r.prog_id = kGreeterProgId;
  r.version_independent_prog_id = kGreeterIndependentProgId;
  r.programmable = true;
  // Set but empty, so an empty AppID value is written rather than none.
  r.app_id = "";
  r.type_library = GUID{0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};
  return r;
}

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid != CLSID_TestGreeter) return CLASS_E_CLASSNOTAVAILABLE;
  auto* f = new (std::nothrow) Factory();
  if (!f) return E_OUTOFMEMORY;
  // The same temporary reference as in Factory::CreateInstance: an unsupported riid deletes the
  // new factory at Release.
  f->AddRef();
  HRESULT hr = f->QueryInterface(riid, ppv);
  f->Release();
  return hr;
}

// Class factories count too, so a client that holds only a factory also keeps the server loaded.
STDAPI DllCanUnloadNow() { return g_live == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() { return plat::RegisterInprocServer(Registration()); }

STDAPI DllUnregisterServer() { return plat::UnregisterInprocServer(Registration()); }
