// The filter table: HKEY_CLASSES_ROOT\Filters\{clsid} with the friendly name,
// the merit and one sub-key per pin.
#include <string>
#include "plat/debug.h"
#include "plat/media.h"
#include "plat/registry.h"
#include "plat/text.h"

namespace plat::media {

namespace {

// Stores filter registrations in the registry and reads them back. Registering replaces the whole
// key for a class id, writing the filter's own values first, then one numbered sub-key per pin;
// lookup walks the same layout using the stored pin count. Writers report failure through a bool
// that stops the rest of the writing, while readers turn a missing or wrongly typed value into an
// empty string, zero or a null GUID. Value names and types must therefore stay the same on both
// sides, or a lookup quietly returns defaults.
constexpr char kComponent[] = "media.filters";

std::string KeyOf(REFCLSID clsid) { return "Filters\\" + GuidToString(clsid); }

// Owns one registry handle and closes it on scope exit, so early returns need no cleanup. Call
// out() only while the object is empty: a second open through it would overwrite the first handle
// without closing it.
class Key {
 public:
  ~Key() {
    if (h_) RegCloseKey(h_);
  }
  HKEY* out() { return &h_; }
  HKEY get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

bool SetText(HKEY key, const char* name, const std::string& text) {
  // The size counts the terminating null, as REG_SZ data requires: "abc" is stored as 4 bytes.
  return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

bool SetDword(HKEY key, const char* name, DWORD v) {
  return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof(v)) == ERROR_SUCCESS;
}

std::string GetText(HKEY key, const char* name) {
  char buf[512] = {};
  // One byte of the zeroed buffer is held back, so the text stays terminated even if the stored
  // data is not. Data over 511 bytes makes the query fail and reads as empty.
  DWORD size = sizeof(buf) - 1, type = 0;
  if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return {};
  return std::string(buf);
}

// A result of 0 can mean a stored zero, a missing value or one of another type; callers cannot
// tell these apart.
DWORD GetDword(HKEY key, const char* name) {
  DWORD v = 0, size = sizeof(v), type = 0;
  if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS ||
      type != REG_DWORD)
    return 0;
  return v;
}

GUID GetGuid(HKEY key, const char* name) {
  GUID g = GUID_NULL;
  GuidFromString(GetText(key, name), &g);
  return g;
}

}  // namespace

HRESULT RegisterFilter(const FilterRegistration& filter) {
  const std::string path = KeyOf(filter.clsid);
  // Clearing the old tree first keeps pins of an earlier, larger registration from surviving. A
  // key that does not exist is the normal first-time case.
  LONG r = RegDeleteTree(HKEY_CLASSES_ROOT, path.c_str());
  if (r != ERROR_SUCCESS && r != static_cast<LONG>(ERROR_FILE_NOT_FOUND)) return SELFREG_E_CLASS;
  Key key;
  if (RegCreateKey(HKEY_CLASSES_ROOT, path.c_str(), key.out()) != ERROR_SUCCESS) return SELFREG_E_CLASS;
  bool ok = SetText(key.get(), "FriendlyName", filter.friendly_name) &&
            SetText(key.get(), "CLSID", GuidToString(filter.clsid)) && SetDword(key.get(), "Merit", filter.merit) &&
            SetDword(key.get(), "Pins", static_cast<DWORD>(filter.pins.size()));
  // Three pins give "Pin 0" to "Pin 2", the names the lookup rebuilds from the "Pins" count. The
  // first failed write ends both the && chain and the loop.
  for (size_t i = 0; ok && i < filter.pins.size(); ++i) {
    const FilterPinRegistration& p = filter.pins[i];
    Key pin;
    const std::string sub = "Pin " + std::to_string(i);
    ok = RegCreateKey(key.get(), sub.c_str(), pin.out()) == ERROR_SUCCESS && SetText(pin.get(), "Name", p.name) &&
         SetDword(pin.get(), "Rendered", p.rendered) && SetDword(pin.get(), "Output", p.output) &&
         SetDword(pin.get(), "Zero", p.zero) && SetDword(pin.get(), "Many", p.many) &&
         SetText(pin.get(), "ConnectsToFilter", GuidToString(p.connects_to_filter)) &&
         SetText(pin.get(), "ConnectsToPin", p.connects_to_pin) &&
         SetText(pin.get(), "MajorType", GuidToString(p.major_type)) &&
         SetText(pin.get(), "SubType", GuidToString(p.subtype));
  }
  if (!ok) {
    LogF(LogLevel::Error, kComponent, "cannot write the filter entry %s", path.c_str());
    return SELFREG_E_CLASS;
  }
  return S_OK;
}

HRESULT UnregisterFilter(REFCLSID clsid) {
  LONG r = RegDeleteTree(HKEY_CLASSES_ROOT, KeyOf(clsid).c_str());
  // Removing a filter that is not registered counts as success, so the call can be repeated.
  if (r != ERROR_SUCCESS && r != static_cast<LONG>(ERROR_FILE_NOT_FOUND)) return SELFREG_E_CLASS;
  return S_OK;
}

std::optional<FilterRegistration> FindRegisteredFilter(REFCLSID clsid) {
  Key key;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, KeyOf(clsid).c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS)
    return std::nullopt;
  FilterRegistration f;
  f.clsid = clsid;
  f.friendly_name = GetText(key.get(), "FriendlyName");
  f.merit = GetDword(key.get(), "Merit");
  const DWORD pins = GetDword(key.get(), "Pins");
  // The count comes from the registry, so the loop is capped at 64 whatever it says. A gap in the
  // numbering ends the list, and the pins read so far are still returned.
  for (DWORD i = 0; i < pins && i < 64; ++i) {
    Key pin;
    const std::string sub = "Pin " + std::to_string(i);
    if (RegOpenKeyEx(key.get(), sub.c_str(), 0, KEY_READ, pin.out()) != ERROR_SUCCESS) break;
    FilterPinRegistration p;
    p.name = GetText(pin.get(), "Name");
    p.rendered = GetDword(pin.get(), "Rendered") != 0;
    p.output = GetDword(pin.get(), "Output") != 0;
    p.zero = GetDword(pin.get(), "Zero") != 0;
    p.many = GetDword(pin.get(), "Many") != 0;
    p.connects_to_filter = GetGuid(pin.get(), "ConnectsToFilter");
    p.connects_to_pin = GetText(pin.get(), "ConnectsToPin");
    p.major_type = GetGuid(pin.get(), "MajorType");
    p.subtype = GetGuid(pin.get(), "SubType");
    f.pins.push_back(p);
  }
  return f;
}

}  // namespace plat::media
