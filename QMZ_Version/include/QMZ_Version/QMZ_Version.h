// Version and environment probes: the system's identity, file versions,
// installed components, small registry helpers and four-part version
// arithmetic. Results: S_OK, E_FAIL, E_INVALIDARG, E_OUTOFMEMORY; nothing is
// shown or logged.
//
// On this platform:
// - The system answers as the NT family of major version 6 or later
//   (identifier 0x80000000); the text names the distribution (os-release)
//   and the kernel (uname).
// - File versions come from the version stamp the build puts into every
//   library and program of the suite ("QMZ-FILE-VERSION a.b.c.d"); a file
//   without one has no version (E_FAIL).
// - Components looked up in the registry are found only when something
//   registered them there; otherwise the probe answers E_FAIL (not installed).
//   The DirectX diagnostic provider does not exist here; the file method
//   reads the system folder named by QMZ_SYSTEM_DIR, and without one gives 0.0.
// Stateless; any thread.
#pragma once
#include "plat/registry.h"
#include "plat/types.h"

// A 64-bit unsigned number with its two 32-bit halves.
union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  QWORD QuadPart;
};

namespace QMZ::Version {

class QMZ_Version {
 public:
  QMZ_Version() = default;
  QMZ_Version(const QMZ_Version&) = default;
  QMZ_Version& operator=(const QMZ_Version&) = default;
  virtual ~QMZ_Version() = default;

  // a.b.c.d as a << 48 | b << 32 | c << 16 | d.
  static ULARGE_INTEGER MakeVersion(WORD a, WORD b, WORD c, WORD d);
  static int CompareVersion(ULARGE_INTEGER x, ULARGE_INTEGER y);
  static ULARGE_INTEGER GetNullVersion();
  static bool IsNullVersion(ULARGE_INTEGER v);

  // Registry helpers: keys are opened with RegCreateKeyEx, so a missing key
  // is created even by a read.
  static UINT SHRegReadInt(HKEY root, const char* subkey, const char* value, UINT def);
  static long SHRegWriteInt(HKEY root, const char* subkey, const char* value, UINT data);
  static long SHRegReadString(HKEY root, const char* subkey, const char* value, const char* def, char* out,
                              UINT size);
  static long SHRegWriteString(HKEY root, const char* subkey, const char* value, const char* text);

  // 1042 or 1033 from the user's language (LC_ALL, LC_MESSAGES, LANG).
  long GetCompatibleOSLCID(UINT* lcid);
  long GetOSVersion(DWORD* id, char* text, UINT size);
  long GetFileVersion(const char* path, ULARGE_INTEGER* version);
  long GetIEVersion(ULARGE_INTEGER* version);
  long GetARVersion(ULARGE_INTEGER* version);
  long GetARKoreanSupport(ULARGE_INTEGER* version);
  long GetWMPVersion(ULARGE_INTEGER* version);
  long GetWMEVersion(ULARGE_INTEGER* version);
  long GetGIMEKorVersion(ULARGE_INTEGER* version);
  long GetWMPVersion(DWORD* version);
  long GetDiectXVersion(DWORD* version, char* text, UINT size, bool useDxDiag);
  long GetDiectXVersion(ULARGE_INTEGER* version, char* text, UINT size, bool useDxDiag);

 protected:
  long GetDirectXVersionViaDxDiag(DWORD* major, DWORD* minor, char* letter);
  long GetDirectXVerionViaFileVersions(DWORD* major, DWORD* minor, char* letter);
};

// The language id of the user's locale (ko -> 1042, en -> 1033, ja -> 1041,
// fr -> 1036, de -> 1031, zh_TW -> 1028, zh_CN -> 2052; others and C -> 1033).
LANGID UserDefaultLangID();

}  // namespace QMZ::Version
