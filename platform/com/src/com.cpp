/*
 * Turns a class id into a live object: the registry gives a server path, the server is loaded or
 * found in a process-wide list, and its class object creates the instance. CoCreateInstance goes
 * through CoGetClassObject, which needs a prior CoInitialize on the same thread. The
 * initialisation count is kept per thread, while the server list is shared under one recursive
 * mutex. When a thread's count falls to zero, servers that agree are unloaded. ProgID lookup uses
 * the same registry reader but touches neither the count nor the list.
 */
#include "plat/com.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>
#include "classes_root.h"
#include "plat/com_server.h"
#include "plat/debug.h"
#include "plat/library.h"
#include "plat/path.h"
#include "plat/registry.h"
#include "plat/text.h"

namespace plat {

namespace {

constexpr char kComponent[] = "com";

// COM state of one thread.
struct ThreadState {
  int init_count = 0;
  DWORD model = 0;
};
// Per thread, so it is read and changed without a lock.
thread_local ThreadState t_com;

// A server library loaded by CoGetClassObject.
struct LoadedServer {
  std::string path;
  Library library;
  DllGetClassObjectFn get_class_object = nullptr;
  // May stay null; such a server is never unloaded by CoFreeUnusedLibraries.
  DllCanUnloadNowFn can_unload_now = nullptr;
};

// Loaded servers, guarded by ServersMutex(). Recursive: a server may create
// other objects while it hands out its class object.
std::recursive_mutex& ServersMutex() {
  // Allocated and never deleted, so calls made during static destruction at process exit still
  // find a valid mutex. The server list does the same.
  static auto* m = new std::recursive_mutex();
  return *m;
}
// Holds pointers rather than values, so a LoadedServer keeps its address when a nested load makes
// the vector grow.
std::vector<std::unique_ptr<LoadedServer>>& Servers() {
  static auto* servers = new std::vector<std::unique_ptr<LoadedServer>>();
  return *servers;
}

}  // namespace

namespace com_detail {

std::optional<std::string> ReadClassesText(const std::string& key_path, bool expand) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key_path.c_str(), 0, KEY_QUERY_VALUE, &key) != 0)
    return std::nullopt;
  DWORD type = 0, size = 0;
  std::optional<std::string> out;
  // The first query fetches only type and size, and the second fills a buffer of that size. If the
  // second fails, the result stays nullopt.
  if (RegQueryValueEx(key, nullptr, nullptr, &type, nullptr, &size) == 0 &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    std::string buf(size, '\0');
    if (RegQueryValueEx(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) == 0) {
      // The stored size may count terminating zeros, which would otherwise end up inside paths and
      // compared names.
      buf.resize(size);
      while (!buf.empty() && buf.back() == '\0') buf.pop_back();
      out = std::move(buf);
    }
  }
  RegCloseKey(key);
  if (out && expand && type == REG_EXPAND_SZ) {
    // %NAME% from the environment; an unknown name stays as it is.
    std::string expanded;
    const std::string& s = *out;
    size_t i = 0;
    while (i < s.size()) {
      // A '%' with no partner is ordinary text, so "50%" comes out unchanged.
      size_t end = s[i] == '%' ? s.find('%', i + 1) : std::string::npos;
      if (end == std::string::npos) {
        expanded += s[i++];
        continue;
      }
      std::string name = s.substr(i + 1, end - i - 1);
      // "%%" encloses an empty name and is copied as it stands, both signs included.
      const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
      if (value) {
        expanded += value;
      } else {
        expanded += s.substr(i, end - i + 1);
      }
      // Continues after the closing '%', so inserted values are not expanded again. With X
      // unknown, "%X%Y%" copies "%X%" and then "Y%" literally.
      i = end + 1;
    }
    out = std::move(expanded);
  }
  return out;
}

}  // namespace com_detail

namespace {

// Finds or loads the server at `path`. The caller holds ServersMutex().
HRESULT LoadServer(const std::string& path, const std::string& clsid_text, LoadedServer** out) {
  for (auto& s : Servers()) {
    // Servers are matched by exact path text; two spellings of one file make two entries.
    if (s->path == path) {
      *out = s.get();
      return S_OK;
    }
  }
  auto server = std::make_unique<LoadedServer>();
  server->path = path;
  Status st = server->library.Load(path);
  if (!st) {
    LogF(LogLevel::Error, kComponent, "class %s: %s", clsid_text.c_str(), st.error().message.c_str());
    return HRESULT_FROM_WIN32(st.error().code);
  }
  server->get_class_object = server->library.Function<DllGetClassObjectFn>("DllGetClassObject");
  server->can_unload_now = server->library.Function<DllCanUnloadNowFn>("DllCanUnloadNow");
  if (!server->get_class_object) {
    LogF(LogLevel::Error, kComponent, "class %s: %s does not export DllGetClassObject",
         clsid_text.c_str(), path.c_str());
    // The server is not in the list yet, so returning here destroys the LoadedServer along with
    // its Library.
    return CO_E_ERRORINDLL;
  }
  *out = server.get();
  Servers().push_back(std::move(server));
  return S_OK;
}

}  // namespace

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(void* reserved, DWORD coinit) {
  if (reserved) return E_INVALIDARG;
  // Only the apartment bit counts as the model: 0x6 and 0x2 both give 2, so they do not conflict
  // with each other.
  const DWORD model = coinit & COINIT_APARTMENTTHREADED;
  // Tested only while the count is above zero; after the last CoUninitialize a thread may choose
  // another model.
  if (t_com.init_count > 0 && t_com.model != model) return RPC_E_CHANGED_MODE;
  t_com.model = model;
  return ++t_com.init_count == 1 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  // Surplus calls are ignored, so the count never goes negative.
  if (t_com.init_count == 0) return;
  if (--t_com.init_count == 0) CoFreeUnusedLibraries();
}

void CoFreeUnusedLibraries() {
  std::lock_guard<std::recursive_mutex> g(ServersMutex());
  auto& servers = Servers();
  for (size_t i = 0; i < servers.size();) {
    LoadedServer& s = *servers[i];
    if (s.can_unload_now && s.can_unload_now() == S_OK) {
      // The next entry slides into position i, which is why i advances only in the other branch.
      servers.erase(servers.begin() + static_cast<std::ptrdiff_t>(i));  // unloads it
    } else {
      ++i;
    }
  }
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD clsctx, void* /*reserved*/, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (t_com.init_count == 0) return CO_E_NOTINITIALIZED;
  if (!(clsctx & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  const std::string clsid_text = GuidToString(rclsid);
  std::optional<std::string> path =
      com_detail::ReadClassesText("CLSID\\" + clsid_text + "\\InprocServer32", true);
  if (!path || path->empty()) return REGDB_E_CLASSNOTREG;
  if (!IsAbsolute(*path)) {
    LogF(LogLevel::Error, kComponent,
         "class %s: the registered server \"%s\" is not a full path; it is not loaded",
         clsid_text.c_str(), path->c_str());
    return CO_E_DLLNOTFOUND;
  }
  // Held until the class object has been handed out; otherwise another thread's
  // CoFreeUnusedLibraries could unload the server between loading it and calling into it.
  std::lock_guard<std::recursive_mutex> g(ServersMutex());
  LoadedServer* server = nullptr;
  HRESULT hr = LoadServer(*path, clsid_text, &server);
  if (FAILED(hr)) return hr;
  hr = server->get_class_object(rclsid, riid, ppv);
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* outer, DWORD clsctx, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, clsctx, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  // Covers a server that reports success but leaves the pointer null.
  if (!factory) return E_UNEXPECTED;
  // Runs without the servers lock. The reference held on the class object is what should make the
  // server's DllCanUnloadNow refuse meanwhile.
  hr = factory->CreateInstance(outer, riid, ppv);
  // Released on success and failure alike; the new object has its own reference.
  factory->Release();
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

HRESULT CLSIDFromProgID(const char* progid, LPCLSID clsid) {
  if (!progid || !clsid) return E_INVALIDARG;
  std::string name = progid;
  // A ProgID is one key name: a '\' would reach into another key.
  for (int hop = 0; hop < 8; ++hop) {
    if (name.empty() || name.size() > 255 || name.find('\\') != std::string::npos)
      return CO_E_CLASSSTRING;
    // A CLSID entry settles the lookup even when its text is malformed; CurVer is followed only if
    // there is none. For example, "A.B" without CLSID but with CurVer "A.B.1" leads to A.B.1\CLSID
    // on the second pass.
    if (auto text = com_detail::ReadClassesText(name + "\\CLSID", false)) {
      return GuidFromString(*text, clsid) ? S_OK : CO_E_CLASSSTRING;
    }
    auto cur = com_detail::ReadClassesText(name + "\\CurVer", false);
    if (!cur) return CO_E_CLASSSTRING;
    // The new name comes from the registry and passes the same checks at the top of the loop.
    name = *cur;
  }
  return CO_E_CLASSSTRING;  // CurVer entries that go round in a circle
}

HRESULT CLSIDFromProgID(LPCOLESTR progid, LPCLSID clsid) {
  if (!progid || !clsid) return E_INVALIDARG;
  auto narrow = Utf16ToUtf8(std::u16string_view(progid, WideLength(progid)));
  if (!narrow) return CO_E_CLASSSTRING;
  return CLSIDFromProgID(narrow->c_str(), clsid);
}

// malloc(0) may return null, so a zero request asks for one byte and null then means only that
// memory ran out.
void* CoTaskMemAlloc(size_t bytes) { return std::malloc(bytes ? bytes : 1); }

void CoTaskMemFree(void* p) { std::free(p); }

}  // namespace plat
