// COM object creation for in-process servers.
//
// A class is registered under HKEY_CLASSES_ROOT (see <plat/registry.h>):
//   CLSID\{clsid}\InprocServer32   default value: the full path of the
//                                  server's shared object
//   <ProgID>\CLSID                 default value: "{clsid}"
//   <ProgID>\CurVer                default value: the versioned ProgID
// CoCreateInstance reads the path, loads the server with plat::Library (by
// that full path only: a bare or relative name is refused, so the library
// search path never decides which code runs), asks its DllGetClassObject for
// the class object and creates the object. A loaded server stays loaded
// until CoFreeUnusedLibraries (also run by the last CoUninitialize of a
// thread) finds its DllCanUnloadNow answering S_OK.
//
// Servers are shared objects exporting DllGetClassObject, DllCanUnloadNow,
// DllRegisterServer and DllUnregisterServer; <plat/com_server.h> has what
// they need.
//
// Interfaces are C++ classes with pure virtual functions; their layout is the
// compiler's (every module of the suite is built by the same one).
//
// Threads: each thread calls CoInitialize/CoInitializeEx before creating
// objects (CO_E_NOTINITIALIZED otherwise) and CoUninitialize as often. All
// functions are thread-safe; whether an object may be used from several
// threads is the object's business (its ThreadingModel).
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include "plat/bstr.h"
#include "plat/guid.h"
#include "plat/types.h"

// Result codes of this layer.
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_READREGDB = static_cast<HRESULT>(0x80040150u);
constexpr HRESULT REGDB_E_WRITEREGDB = static_cast<HRESULT>(0x80040151u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x8004015Eu);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);
constexpr HRESULT NOERROR = 0;

// Where objects may be created. Only in-process servers exist here; a
// request that does not include CLSCTX_INPROC_SERVER finds no class.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER;

// Thread models of CoInitializeEx.
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

// The well-known interface ids.
constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
  // On success *ppv holds an AddRef'd pointer; otherwise it is set to null
  // and the answer is E_NOINTERFACE (E_POINTER for a null ppv).
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;  // objects are destroyed by Release, never by delete on an interface
};

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

namespace plat {

// Per-thread initialisation. The first call on a thread answers S_OK, later
// ones S_FALSE; asking for another thread model than the thread has answers
// RPC_E_CHANGED_MODE and does not count. reserved must be null.
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD coinit);
// Undoes one successful CoInitialize(Ex). The last one on a thread unloads
// the servers that agree to it (CoFreeUnusedLibraries).
void CoUninitialize();
// Unloads each loaded server whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

// Creates an object of a registered class. *ppv is null on failure.
//   REGDB_E_CLASSNOTREG  no InprocServer32 path registered for the class, or
//                        clsctx without CLSCTX_INPROC_SERVER
//   CO_E_DLLNOTFOUND     the registered path is not a full path
//   HRESULT_FROM_WIN32   the library does not load (ERROR_FILE_NOT_FOUND ...)
//   CO_E_ERRORINDLL      it does not export DllGetClassObject
//   CO_E_NOTINITIALIZED  the thread has not called CoInitialize
//   or what the server's class object answers.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* outer, DWORD clsctx, REFIID riid, void** ppv);
// The class object itself (as DllGetClassObject gives it); same errors.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD clsctx, void* reserved, REFIID riid, void** ppv);

// The class id of a ProgID: HKCR\<progid>\CLSID, or, when that is missing,
// the class id of the ProgID named by HKCR\<progid>\CurVer. CO_E_CLASSSTRING
// when the ProgID is not registered (or is not a plain key name) or its
// class id is not in the braced form.
HRESULT CLSIDFromProgID(LPCOLESTR progid, LPCLSID clsid);
HRESULT CLSIDFromProgID(const char* progid, LPCLSID clsid);  // UTF-8

// Braced text forms. StringFromGUID2 answers the characters written with the
// terminator (39), or 0 when cch is too small. StringFromCLSID allocates with
// CoTaskMemAlloc. CLSIDFromString answers CO_E_CLASSSTRING and
// IIDFromString E_INVALIDARG for anything but the braced form.
int StringFromGUID2(REFGUID guid, LPOLESTR out, int cch);
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* out);
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
HRESULT IIDFromString(LPCOLESTR text, IID* iid);

void* CoTaskMemAlloc(size_t bytes);
void CoTaskMemFree(void* p);

// Holds one reference to an interface.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(T* p) : p_(p) {  // takes a new reference
    if (p_) p_->AddRef();
  }
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void Reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  // Adopts a reference the caller already owns.
  void Attach(T* p) {
    Reset();
    p_ = p;
  }
  T* Detach() { return std::exchange(p_, nullptr); }
  // Releases the current pointer and gives the slot for an out parameter.
  T** Receive() {
    Reset();
    return &p_;
  }
  void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

  // QueryInterface into another holder.
  template <typename U>
  HRESULT As(REFIID riid, ComPtr<U>* out) const {
    if (!p_) return E_POINTER;
    return p_->QueryInterface(riid, out->ReceiveVoid());
  }
  HRESULT CreateInstance(REFCLSID clsid, REFIID riid, DWORD clsctx = CLSCTX_ALL) {
    return CoCreateInstance(clsid, nullptr, clsctx, riid, ReceiveVoid());
  }

 private:
  T* p_ = nullptr;
};

}  // namespace plat
