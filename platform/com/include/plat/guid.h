// GUIDs (class ids, interface ids) and their braced text form
// "{E70B0BD1-B1CE-41B6-AE14-38B63DD87F55}". The layout is the one stored and
// exchanged everywhere: a 32-bit, two 16-bit and eight single-byte fields.
#pragma once
#include <cstring>
#include <string>
#include <string_view>
#include "plat/types.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using CLSID = GUID;
using IID = GUID;
using REFGUID = const GUID&;
using REFCLSID = const GUID&;
using REFIID = const GUID&;
using LPCLSID = CLSID*;

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
// An order for maps; it has no meaning beyond that.
inline bool operator<(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr CLSID CLSID_NULL = GUID_NULL;
constexpr IID IID_NULL = GUID_NULL;

namespace plat {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, 38 characters.
std::string GuidToString(REFGUID guid);
// Accepts exactly the braced form (hex digits in either case); false for
// anything else, leaving *out untouched.
bool GuidFromString(std::string_view text, GUID* out);

}  // namespace plat
