// The module's COM server: the class factory of the writer filter, and its
// registration as an in-process server and in the filter table.
#include <atomic>
#include <new>
#include "plat/com_server.h"
#include "plat/media.h"
#include "writer_filter.h"

namespace {

std::atomic<long> g_locks{0};  // class objects and LockServer locks

class Factory final : public IClassFactory {
 public:
  // Counting the factory itself keeps DllCanUnloadNow from answering S_OK while a client still
  // holds it.
  Factory() { ++g_locks; }
  ~Factory() { --g_locks; }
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
  // The count starts at 0, so whoever creates a factory must AddRef it before any Release.
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The filter cannot be part of an outer object, so a non-null outer is refused before anything
    // is built.
    if (outer) return CLASS_E_NOAGGREGATION;
    vortane::WriterFilter* f = nullptr;
    // A failed allocation becomes an HRESULT here, because exceptions must not cross a COM
    // interface.
    try {
      f = new vortane::WriterFilter();
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    // A temporary reference guards the filter during QueryInterface. If the interface is refused,
    // Release drops the last reference; otherwise the caller's reference remains.
    f->AddRef();
    HRESULT hr = f->QueryInterface(riid, ppv);
    f->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock) ++g_locks;
    else --g_locks;
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{0};
};

plat::InprocServerRegistration Server() {
  plat::InprocServerRegistration r;
  r.clsid = CLSID_VortaneMP4FormatWriter;
  r.friendly_name = "VortaneMP4FormatWriter Filter";
  // The address of a function in this module finds the module's own path, not that of the host
  // program.
  auto path = plat::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
  r.module_path = path ? *path : std::string();
  r.threading_model = "Both";
  return r;
}

plat::media::FilterRegistration FilterEntry() {
  plat::media::FilterRegistration f;
  f.clsid = CLSID_VortaneMP4FormatWriter;
  f.friendly_name = "VortaneMP4FormatWriter Filter";
  // This merit keeps the filter out of automatic graph building; applications have to add it
  // explicitly.
  f.merit = MERIT_DO_NOT_USE;
  plat::media::FilterPinRegistration pin;
  pin.name = "Input";
  pin.connects_to_pin = "Output";
  // Both inputs are registered with the same description.
  f.pins = {pin, pin};
  return f;
}

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid != CLSID_VortaneMP4FormatWriter) return CLASS_E_CLASSNOTAVAILABLE;
  auto* f = new (std::nothrow) Factory();
  if (!f) return E_OUTOFMEMORY;
  f->AddRef();
  HRESULT hr = f->QueryInterface(riid, ppv);
  f->Release();
  return hr;
}

// Two counts must be zero: factories with server locks, and living filters. Either one means that
// code of this module may still be called.
STDAPI DllCanUnloadNow() { return g_locks == 0 && vortane::WriterFilter::LiveCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
  HRESULT hr = plat::RegisterInprocServer(Server());
  if (FAILED(hr)) return hr;
  return plat::media::RegisterFilter(FilterEntry());
}

// The second step runs even when the first fails, so as much as possible is removed; the first
// error takes precedence in the result.
STDAPI DllUnregisterServer() {
  HRESULT hr = plat::media::UnregisterFilter(CLSID_VortaneMP4FormatWriter);
  HRESULT hr2 = plat::UnregisterInprocServer(Server());
  return FAILED(hr) ? hr : hr2;
}
