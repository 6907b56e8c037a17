/*
 * Converts class and interface ids to and from the 38-character braced text. Printing goes through
 * GuidToString, and both wide printing functions widen its result. Parsing goes through
 * GuidFromString, which the wide parsers reach by way of GuidFromWide, so one layout check serves
 * them all.
 */
#include "plat/guid.h"

#include "plat/com.h"
#include "plat/text.h"

namespace plat {

namespace {

// Reads `digits` hex digits at text[pos].
bool ReadHex(std::string_view text, size_t pos, int digits, std::uint64_t* out) {
  // The caller must have checked that pos + digits lies inside the text. *out is written only when
  // every digit is valid.
  std::uint64_t v = 0;
  for (int i = 0; i < digits; ++i) {
    int d = HexDigitValue(text[pos + static_cast<size_t>(i)]);
    if (d < 0) return false;
    v = v * 16 + static_cast<unsigned>(d);
  }
  *out = v;
  return true;
}

// The braced form from UTF-16; anything outside ASCII makes it invalid.
bool GuidFromWide(LPCOLESTR text, GUID* out) {
  if (!text) return false;
  std::string narrow;
  for (const OLECHAR* p = text; *p; ++p) {
    // Bounds the copy for long input: a 40th character is refused here, while a 39-character text
    // still reaches GuidFromString and fails its length check.
    if (*p >= 0x80 || narrow.size() > 38) return false;
    narrow += static_cast<char>(*p);
  }
  return GuidFromString(narrow, out);
}

}  // namespace

std::string GuidToString(REFGUID g) {
  return Format("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
}

bool GuidFromString(std::string_view t, GUID* out) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (t.size() != 38 || t[0] != '{' || t[37] != '}' || t[9] != '-' || t[14] != '-' ||
      t[19] != '-' || t[24] != '-')
    return false;
  // Filled locally, so *out stays untouched when a later group is malformed.
  GUID g;
  std::uint64_t v;
  if (!ReadHex(t, 1, 8, &v)) return false;
  g.Data1 = static_cast<DWORD>(v);
  if (!ReadHex(t, 10, 4, &v)) return false;
  g.Data2 = static_cast<WORD>(v);
  if (!ReadHex(t, 15, 4, &v)) return false;
  g.Data3 = static_cast<WORD>(v);
  // Offsets of the two-digit bytes; the step from 22 to 25 skips the dash at 24.
  static constexpr size_t kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(t, kBytePos[i], 2, &v)) return false;
    g.Data4[i] = static_cast<BYTE>(v);
  }
  *out = g;
  return true;
}

int StringFromGUID2(REFGUID guid, LPOLESTR out, int cch) {
  const std::string s = GuidToString(guid);
  // cch counts the terminator: 38 characters need 39, and with 38 nothing is written.
  if (!out || cch < static_cast<int>(s.size()) + 1) return 0;
  for (size_t i = 0; i < s.size(); ++i) out[i] = static_cast<OLECHAR>(s[i]);
  out[s.size()] = 0;
  return static_cast<int>(s.size()) + 1;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* out) {
  if (!out) return E_INVALIDARG;
  *out = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
  // On success the caller owns the buffer and frees it with CoTaskMemFree.
  if (!*out) return E_OUTOFMEMORY;
  StringFromGUID2(clsid, *out, 39);
  return S_OK;
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
  if (!clsid) return E_INVALIDARG;
  return GuidFromWide(text, clsid) ? NOERROR : CO_E_CLASSSTRING;
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid) {
  if (!iid) return E_INVALIDARG;
  return GuidFromWide(text, iid) ? S_OK : E_INVALIDARG;
}

}  // namespace plat
