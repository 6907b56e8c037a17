/*
 * Finds the versions of the operating system, of registered components and of DirectX, and gives
 * small helpers for registry numbers and strings. Most component probes follow one path:
 * DefaultValue fetches a registration, the file path is taken from it, and GetFileVersion reads
 * that file's stamp and packs it with MakeVersion. The packed 64-bit form lets CompareVersion
 * order versions as plain integers. The DirectX probe uses the same two steps on files in a system
 * folder and weighs them against a table of thresholds. Results travel through output pointers,
 * with the return code telling success or failure.
 */
#include "QMZ_Version/QMZ_Version.h"
#include <sys/utsname.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "plat/file.h"
#include "plat/locale.h"
#include "plat/version_stamp.h"
#include "plat/path.h"
#include "plat/text.h"

namespace QMZ::Version {

namespace {

// Appends text to out (capacity size, zero-terminated), cutting at the size.
void Append(char* out, UINT size, std::string_view text) {
  // The text already in the buffer decides where writing starts, so the buffer must hold a
  // terminated string before the first call. A full buffer is left as it is: with size 6 and "Test
  // " inside, 5 + 1 >= 6 returns at once.
  std::size_t have = std::strlen(out);
  if (have + 1 >= size) return;
  // The extra 1 keeps room for the terminating zero, so a cut text is still a valid string.
  std::size_t n = std::min<std::size_t>(text.size(), size - 1 - have);
  std::memcpy(out + have, text.data(), n);
  out[have + n] = '\0';
}

// The registry key's default value as text; empty when missing.
std::string DefaultValue(HKEY root, const std::string& key) {
  char buf[1024] = {};
  // The result code is dropped because callers test the text alone: an unreadable value and an
  // empty one both count as not registered.
  QMZ_Version::SHRegReadString(root, key.c_str(), "", "", buf, sizeof buf);
  return buf;
}

// The first piece of a command cut at double quotes: the program path.
std::string ProgramOfCommand(const std::string& cmd) {
  // Leading quotes are skipped first, otherwise the search for the closing quote would stop at the
  // opening one. For example, "/web/browser" -nohome with its path in quotes gives /web/browser.
  std::size_t i = 0;
  while (i < cmd.size() && cmd[i] == '"') ++i;
  std::size_t end = cmd.find('"', i);
  return cmd.substr(i, end == std::string::npos ? std::string::npos : end - i);
}

// Tries the file named by QMZ_OS_RELEASE, then the two standard places. A file that can't be read,
// or that holds neither name, passes the turn to the next one, and "Linux" is the last resort.
std::string OsReleaseName() {
  const char* env = std::getenv("QMZ_OS_RELEASE");
  for (const char* path : {env, "/etc/os-release", "/usr/lib/os-release"}) {
    // getenv gives null for an unset variable, so the first entry of the list may be null.
    if (!path || !*path) continue;
    auto text = plat::ReadFile(path);
    if (!text) continue;
    std::size_t pos = 0;
    std::string name;
    while (pos < text->size()) {
      std::size_t nl = text->find('\n', pos);
      std::string line = text->substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
      // A last line without a newline moves pos to the end of the text, which ends the loop after
      // that line is handled.
      pos = nl == std::string::npos ? text->size() : nl + 1;
      auto take = [&](const char* key) {
        std::size_t k = std::strlen(key);
        // The comparison is tied to the start of the line, so the key NAME= doesn't match inside
        // PRETTY_NAME=.
        if (line.compare(0, k, key) != 0) return std::string();
        std::string v = line.substr(k);
        // Quotes go only as a matching pair. The length check keeps a lone quote from counting as
        // both the opening and the closing one.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
          v = v.substr(1, v.size() - 2);
        return v;
      };
      std::string pretty = take("PRETTY_NAME=");
      // PRETTY_NAME wins wherever it stands in the file, so NAME is merely remembered until every
      // line has been read.
      if (!pretty.empty()) return pretty;
      std::string plain = take("NAME=");
      if (!plain.empty()) name = plain;
    }
    if (!name.empty()) return name;
  }
  return "Linux";
}

}  // namespace

LANGID UserDefaultLangID() { return plat::UserDefaultLangID(); }

ULARGE_INTEGER QMZ_Version::MakeVersion(WORD a, WORD b, WORD c, WORD d) {
  ULARGE_INTEGER v;
  // Each part is widened before its shift, since a WORD would otherwise be promoted to int, too
  // narrow for a shift by 48 or 32. Version 4.0.2005.9210 becomes 0x0004000007D523FA.
  v.QuadPart = (QWORD{a} << 48) | (QWORD{b} << 32) | (QWORD{c} << 16) | QWORD{d};
  return v;
}

int QMZ_Version::CompareVersion(ULARGE_INTEGER x, ULARGE_INTEGER y) {
  if (x.QuadPart > y.QuadPart) return 1;
  if (x.QuadPart < y.QuadPart) return -1;
  return 0;
}

ULARGE_INTEGER QMZ_Version::GetNullVersion() {
  ULARGE_INTEGER v;
  v.QuadPart = 0;
  return v;
}

bool QMZ_Version::IsNullVersion(ULARGE_INTEGER v) { return v.QuadPart == 0; }

// The default is returned when the key opens but the value can't be read. A null name or a key
// that can't be opened gives 0 instead, whatever the default is.
UINT QMZ_Version::SHRegReadInt(HKEY root, const char* subkey, const char* value, UINT def) {
  if (!subkey || !value) return 0;
  HKEY key = nullptr;
  if (plat::RegCreateKeyEx(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return 0;
  DWORD data = 0, size = sizeof data;
  LONG r = plat::RegQueryValueEx(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size);
  plat::RegCloseKey(key);
  return r == ERROR_SUCCESS ? data : def;
}

long QMZ_Version::SHRegWriteInt(HKEY root, const char* subkey, const char* value, UINT data) {
  if (!subkey || !value) return 0;
  HKEY key = nullptr;
  if (plat::RegCreateKeyEx(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return E_FAIL;
  DWORD d = data;
  LONG r = plat::RegSetValueEx(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&d), sizeof d);
  plat::RegCloseKey(key);
  return r == ERROR_SUCCESS ? S_OK : E_FAIL;
}

// The default text is copied out together with E_FAIL, so a caller must look at the return code to
// tell a stored value from the default. When the key itself can't be opened, the output stays
// empty and the default isn't used.
long QMZ_Version::SHRegReadString(HKEY root, const char* subkey, const char* value, const char* def, char* out,
                                  UINT size) {
  if (!subkey || !value || !def || !out || size == 0) return E_FAIL;
  out[0] = '\0';
  HKEY key = nullptr;
  if (plat::RegCreateKeyEx(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return E_FAIL;
  // Goes in as the buffer's capacity and comes back as the number of bytes stored, which places
  // the terminator below.
  DWORD got = size;
  LONG r = plat::RegQueryValueEx(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(out), &got);
  plat::RegCloseKey(key);
  if (r == ERROR_SUCCESS) {
    // The value is kept with its terminating zero; make sure one is there.
    out[std::min<DWORD>(got, size - 1)] = '\0';
    return S_OK;
  }
  // A default that is too long is cut to fit: "a long default" with size 5 leaves "a lo".
  std::size_t n = std::min<std::size_t>(std::strlen(def), size - 1);
  std::memcpy(out, def, n);
  out[n] = '\0';
  return E_FAIL;
}

long QMZ_Version::SHRegWriteString(HKEY root, const char* subkey, const char* value, const char* text) {
  if (!subkey || !value || !text) return E_FAIL;
  HKEY key = nullptr;
  if (plat::RegCreateKeyEx(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return E_FAIL;
  LONG r = plat::RegSetValueEx(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                               static_cast<DWORD>(std::strlen(text) + 1));
  plat::RegCloseKey(key);
  return r == ERROR_SUCCESS ? S_OK : E_FAIL;
}

// Reduces the user's language to one of two: Korean (1042) stays, and any other language becomes
// US English (1033). A Japanese user, 1041, therefore gets 1033.
long QMZ_Version::GetCompatibleOSLCID(UINT* lcid) {
  if (!lcid) return E_INVALIDARG;
  LANGID lang = UserDefaultLangID();
  *lcid = (lang == 1042 || lang == 1033) ? lang : 1033;
  return S_OK;
}

// Builds a text such as "Name (Linux release machine)" and cuts it silently when the buffer is
// small, still with S_OK. The id is written last, so a failed call leaves it untouched.
long QMZ_Version::GetOSVersion(DWORD* id, char* text, UINT size) {
  if (!id || !text || size == 0) return E_INVALIDARG;
  text[0] = '\0';
  struct utsname u;
  if (uname(&u) != 0) return E_FAIL;
  Append(text, size, OsReleaseName());
  Append(text, size, std::string(" (") + u.sysname + " " + u.release + " " + u.machine + ")");
  *id = 0x80000000u;  // the NT family, major 6 or later, no service pack
  return S_OK;
}

long QMZ_Version::GetFileVersion(const char* path, ULARGE_INTEGER* version) {
  if (!path || !version) return E_INVALIDARG;
  DWORD os = 0;
  char os_text[8];
  // Only success matters here; the system's name is discarded, so eight bytes are enough because a
  // longer text is cut.
  if (FAILED(GetOSVersion(&os, os_text, sizeof os_text))) return E_INVALIDARG;
  auto stamp = plat::ReadVersionStamp(path);
  // Running out of memory is kept apart from the other causes, such as a missing file or one
  // without a usable stamp, which share E_FAIL. The output is left unwritten in either case.
  if (!stamp) return stamp.error().code == ERROR_NOT_ENOUGH_MEMORY ? E_OUTOFMEMORY : E_FAIL;
  const auto [a, b, c, d] = *stamp;
  *version = MakeVersion(a, b, c, d);
  return S_OK;
}

long QMZ_Version::GetIEVersion(ULARGE_INTEGER* version) {
  if (!version) return E_INVALIDARG;
  std::string cmd = DefaultValue(HKEY_CLASSES_ROOT, "htmlfile\\shell\\open\\command");
  if (cmd.empty()) return E_FAIL;
  std::string program = ProgramOfCommand(cmd);
  if (program.empty()) return E_FAIL;
  return GetFileVersion(program.c_str(), version);
}

namespace {
// The reader's program path from the ".pdf" class registration; "" when none.
std::string ReaderProgram() {
  // Two lookups are needed: ".pdf" names a class, and that class holds the open command. With
  // "PdfDoc" registered, the second key is PdfDoc\shell\open\command.
  std::string cls = DefaultValue(HKEY_CLASSES_ROOT, ".pdf");
  if (cls.empty()) return "";
  std::string key = cls + "\\shell\\open\\command";
  if (key.size() >= 260) return "";
  return ProgramOfCommand(DefaultValue(HKEY_CLASSES_ROOT, key));
}
}  // namespace

long QMZ_Version::GetARVersion(ULARGE_INTEGER* version) {
  if (!version) return E_INVALIDARG;
  std::string program = ReaderProgram();
  if (program.empty()) return E_FAIL;
  return GetFileVersion(program.c_str(), version);
}

// Succeeds when a Korean font lies in the installation folder, when the reader's major version is
// above 5, or when the language add-on is registered. The reader's version is still delivered in
// the output.
long QMZ_Version::GetARKoreanSupport(ULARGE_INTEGER* version) {
  if (!version) return E_INVALIDARG;
  std::string program = ReaderProgram();
  if (program.empty()) return E_FAIL;
  // The installation folder is the folder above the program's folder.
  auto separators = std::count_if(program.begin(), program.end(), [](char c) { return c == '/' || c == '\\'; });
  // Three separators are the least that leave a folder after two cuts: /apps/Reader/reader.exe
  // becomes /apps/Reader and then /apps.
  if (separators <= 2) return E_FAIL;
  std::string folder = program.substr(0, program.find_last_of("/\\"));
  folder = folder.substr(0, folder.find_last_of("/\\"));
  if (folder.empty()) return E_FAIL;
  bool fonts = plat::FileExists(folder + "/Resource/CIDFont/HYSMyeongJoStd-Medium-Acro.otf") ||
               plat::FileExists(folder + "/Resource/CIDFont/AdobeMyungjoStd-Medium-Acro.otf");
  long r = GetFileVersion(program.c_str(), version);
  // The FAILED test must come before the version is looked at, because a failed read leaves the
  // output unset.
  if (fonts || FAILED(r) || (version->QuadPart >> 48) > 5) return r;
  char buf[8];
  return SHRegReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Adobe\\Acrobat 5.0 Korean Language Support", "", "", buf,
                         sizeof buf) == S_OK
             ? S_OK
             : E_FAIL;
}

namespace {
// Goes through the class keys in the given order and stops at the first whose file gives a
// version, so the order sets the preference. A key that isn't registered, or whose file has no
// readable stamp, is passed over. The registered text is used as the path unchanged.
long FirstServerVersion(QMZ_Version* self, std::initializer_list<const char*> keys, ULARGE_INTEGER* version) {
  if (!version) return E_INVALIDARG;
  for (const char* k : keys) {
    std::string file = DefaultValue(HKEY_CLASSES_ROOT, k);
    if (file.empty()) continue;
    if (SUCCEEDED(self->GetFileVersion(file.c_str(), version))) return S_OK;
  }
  return E_FAIL;
}
}  // namespace

long QMZ_Version::GetWMPVersion(ULARGE_INTEGER* version) {
  return FirstServerVersion(this,
                            {"CLSID\\{6BF52A52-394A-11d3-B153-00C04F79FAA6}\\InprocServer32",
                             "CLSID\\{22D6F312-B0F6-11D0-94AB-0080C74C7E95}\\InprocServer32",
                             "CLSID\\{05589FA1-C356-11CE-BF01-00AA0055595A}\\InprocServer32"},
                            version);
}

long QMZ_Version::GetWMEVersion(ULARGE_INTEGER* version) {
  return FirstServerVersion(this,
                            {"CLSID\\{632B606A-BBC6-11D2-A329-006097C4E476}\\InprocServer32",
                             "CLSID\\{7DEBA670-68AB-11D0-98EB-00AA00BBB52C}\\LocalServer32"},
                            version);
}

long QMZ_Version::GetGIMEKorVersion(ULARGE_INTEGER* version) {
  return FirstServerVersion(this, {"CLSID\\{989C2360-0C0E-11D1-81BD-00AA006BCC59}\\InprocServer32"}, version);
}

// Unlike the other overload, this one opens no file: a class with non-empty text is enough, and
// the answer is a fixed number. The first class wins when both are registered.
long QMZ_Version::GetWMPVersion(DWORD* version) {
  if (!version) return E_INVALIDARG;
  // The player control has no implementation on this platform, so its
  // creation always fails; the class registrations decide.
  if (!DefaultValue(HKEY_CLASSES_ROOT, "CLSID\\{22D6F312-B0F6-11D0-94AB-0080C74C7E95}").empty()) {
    *version = 0x60400;
    return S_OK;
  }
  if (!DefaultValue(HKEY_CLASSES_ROOT, "CLSID\\{05589FA1-C356-11CE-BF01-00AA0055595A}").empty()) {
    *version = 0x50100;
    return S_OK;
  }
  return E_FAIL;
}

long QMZ_Version::GetDirectXVersionViaDxDiag(DWORD*, DWORD*, char*) {
  return E_FAIL;  // no diagnostic provider on this platform
}

// Yields 0.0 with S_OK when no system folder is set, so success alone doesn't mean that a version
// was found.
long QMZ_Version::GetDirectXVerionViaFileVersions(DWORD* major, DWORD* minor, char* letter) {
  if (!major || !minor || !letter) return E_INVALIDARG;
  *major = 0;
  *minor = 0;
  *letter = ' ';
  const char* dir = std::getenv("QMZ_SYSTEM_DIR");
  if (!dir || !*dir) return S_OK;
  struct Row {
    const char* file;
    WORD a4, b4, c4, d4;  // threshold when the first part is 4 (or the only one)
    WORD a5, b5, c5, d5;  // threshold when the first part is 5; 0 when none
    DWORD major, minor;
    char letter;
  };
  // Rows must stay in rising order of result, because a later match overwrites an earlier one.
  static const Row kRows[] = {
      {"ddraw.dll", 4, 2, 0, 95, 0, 0, 0, 0, 1, 0, ' '},
      {"ddraw.dll", 4, 3, 0, 1096, 0, 0, 0, 0, 2, 0, ' '},
      {"ddraw.dll", 4, 4, 0, 68, 0, 0, 0, 0, 3, 0, ' '},
      {"d3drg8x.dll", 4, 4, 0, 70, 0, 0, 0, 0, 3, 0, 'a'},
      {"ddraw.dll", 4, 5, 0, 155, 0, 0, 0, 0, 5, 0, ' '},
      {"ddraw.dll", 4, 6, 0, 318, 0, 0, 0, 0, 6, 0, ' '},
      {"ddraw.dll", 4, 6, 0, 436, 0, 0, 0, 0, 6, 1, ' '},
      {"dplayx.dll", 4, 6, 3, 518, 0, 0, 0, 0, 6, 1, 'a'},
      {"ddraw.dll", 4, 7, 0, 700, 0, 0, 0, 0, 7, 0, ' '},
      {"dinput.dll", 4, 7, 0, 716, 0, 0, 0, 0, 7, 0, 'a'},
      {"ddraw.dll", 4, 8, 0, 400, 5, 1, 2258, 400, 8, 0, ' '},
      {"d3d8.dll", 4, 8, 1, 881, 5, 1, 2600, 881, 8, 1, ' '},
      {"d3d8.dll", 4, 8, 1, 901, 5, 1, 2600, 901, 8, 1, 'a'},
      {"mpg2splt.ax", 6, 3, 1, 885, 0, 0, 0, 0, 8, 1, 'b'},
      {"dpnet.dll", 4, 9, 0, 134, 5, 2, 3677, 134, 8, 2, ' '},
  };
  for (const Row& r : kRows) {
    ULARGE_INTEGER v;
    // Each row stands alone: a file that is absent or unstamped skips its row without ending the
    // search.
    if (FAILED(GetFileVersion(plat::Join(dir, r.file).c_str(), &v))) continue;
    WORD first = static_cast<WORD>(v.QuadPart >> 48);
    bool has5 = r.a5 != 0;
    ULARGE_INTEGER need;
    if (has5 && first == 5) {
      need = MakeVersion(r.a5, r.b5, r.c5, r.d5);
    } else if (!has5 || first == 4) {
      need = MakeVersion(r.a4, r.b4, r.c4, r.d4);
    } else {
      continue;
    }
    if (CompareVersion(v, need) >= 0) {
      *major = r.major;
      *minor = r.minor;
      *letter = r.letter;
    }
  }
  ULARGE_INTEGER v9;
  // Any readable stamp on d3d9.dll settles the answer as 9.0, whatever the table found.
  if (SUCCEEDED(GetFileVersion(plat::Join(dir, "d3d9.dll").c_str(), &v9))) {
    *major = 9;
    *minor = 0;
    *letter = ' ';
  }
  return S_OK;
}

// Both outputs are optional and are cleared first, so they are defined even on failure. The
// diagnostic route is tried on request, and the file route takes over when it fails.
long QMZ_Version::GetDiectXVersion(DWORD* version, char* text, UINT size, bool useDxDiag) {
  if (version) *version = 0;
  if (text && size) text[0] = '\0';
  DWORD major = 0, minor = 0;
  char letter = ' ';
  bool ok = useDxDiag && SUCCEEDED(GetDirectXVersionViaDxDiag(&major, &minor, &letter));
  if (!ok) ok = SUCCEEDED(GetDirectXVerionViaFileVersions(&major, &minor, &letter));
  if (!ok) return E_FAIL;
  letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  DWORD v = (major << 16) | (minor << 8);
  // The letter becomes 1 for a, 2 for b and so on, with 0 for none, so 8.1a packs to 0x00080101
  // and sorts above plain 8.1.
  if (letter >= 'a' && letter <= 'z') v += static_cast<DWORD>(letter - 'a' + 1);
  if (version) *version = v;
  if (text && size) {
    if (letter == ' ') {
      std::snprintf(text, size, "%u.%u", major, minor);
    } else {
      std::snprintf(text, size, "%u.%u%c", major, minor, letter);
    }
    text[size - 1] = '\0';
  }
  return S_OK;
}

long QMZ_Version::GetDiectXVersion(ULARGE_INTEGER* version, char* text, UINT size, bool useDxDiag) {
  if (!version) return E_INVALIDARG;
  DWORD v = 0;
  long r = GetDiectXVersion(&v, text, size, useDxDiag);
  DWORD major = v >> 16, minor = (v >> 8) & 0xFF, letter = v & 0xFF;
  // Spreads the packed number over the four-part layout of MakeVersion, with the letter as third
  // part: 0x00080101 becomes 8.1.1.0. After a failure the packed number is 0, which gives the null
  // version.
  version->u.HighPart = (major << 16) | minor;
  version->u.LowPart = letter << 16;
  return r;
}

}  // namespace QMZ::Version
