/*
 * Loads and saves the program's settings in the registry, using one list of settings for both
 * directions. ExchangeAll names each setting with its default, and m_bSave decides whether the
 * calls read or write. The typed Exchange methods convert between a member and the text in
 * m_sValue, which ExchangeValue moves to or from the key that OpenSection opened last. Loading
 * sets m_bDirty when a value is missing or unusable, so that the destructor writes the settings
 * back. The login password takes its own path through the secret store.
 */
#include "QMZ_Library/QMZ_Ini.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "plat/debug.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/text.h"
#include "secret_store.h"

namespace QMZ::Util {

namespace {

// KEY_SET_VALUE also covers deleting a value, which ExchangeLogin needs; KEY_CREATE_SUB_KEY lets
// missing sections be created.
constexpr REGSAM kAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
constexpr char kPasswordName[] = "login-password";

struct DefaultFolders {
  std::string music, videos, pictures;
};

// The language picks the last folder name. These paths serve only as defaults, so a folder already
// stored stays the same when the language changes.
DefaultFolders ComputeDefaultFolders() {
  const char* product = GetUserDefaultLangID() == 1042 ? "/QuilStudio" : "/BrantelMediaStudio";
  return {plat::UserFolder("XDG_MUSIC_DIR", "Music") + product,
          plat::UserFolder("XDG_VIDEOS_DIR", "Videos") + product,
          plat::UserFolder("XDG_PICTURES_DIR", "Pictures") + product};
}

}  // namespace

// The first variable that is set and not empty decides, in the usual locale precedence. With
// LC_ALL=en_US and LANG=ko_KR the result is 1033, as LANG is never reached.
LANGID GetUserDefaultLangID() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    return std::strncmp(v, "ko", 2) == 0 ? 1042 : 1033;
  }
  return 1033;
}

// ---- QMZ_IniImpl ----

QMZ_IniImpl::~QMZ_IniImpl() = default;

void QMZ_IniImpl::ExchangeString(const char* name, std::string& member, const std::string& def) {
  if (m_bSave) {
    m_sValue = member;
    ExchangeValue(name, def.c_str());
  } else {
    ExchangeValue(name, def.c_str());
    member = m_sValue;
  }
}

// Loading passes no default text, so a missing value arrives as an empty string and takes def
// here. Saving always writes decimal.
void QMZ_IniImpl::ExchangeInt(const char* name, int& member, int def) {
  if (m_bSave) {
    m_sValue = plat::Format("%d", member);
    ExchangeValue(name, nullptr);
    return;
  }
  ExchangeValue(name, nullptr);
  if (m_sValue.empty()) {
    member = def;
    return;
  }
  int value = 0;
  bool ok;
  // "0x1F" loads as 31. Reading through an unsigned lets all 32 bits be used, so "0xFFFFFFFF"
  // becomes -1.
  if (m_sValue.size() > 1 && m_sValue[0] == '0' && (m_sValue[1] == 'x' || m_sValue[1] == 'X')) {
    unsigned u = 0;
    ok = std::sscanf(m_sValue.c_str() + 2, "%X", &u) == 1;
    value = static_cast<int>(u);
  } else {
    ok = std::sscanf(m_sValue.c_str(), "%d", &value) == 1;
  }
  if (ok) {
    member = value;
  } else {
    member = def;
    m_bDirty = 1;
  }
}

// The two directions treat a value out of range differently. With a default of 50 and a range of 0
// to 100, a member of 150 is saved as 100 and the member changes too, but a stored 150 loads as
// 50.
void QMZ_IniImpl::ExchangeIntRange(const char* name, int& member, int def, int min, int max) {
  if (m_bSave) {
    if (member < min) member = min;
    if (member > max) member = max;
    ExchangeInt(name, member, def);
    return;
  }
  ExchangeInt(name, member, def);
  if (member < min || member > max) {
    member = def;
    m_bDirty = 1;
  }
}

// ---- QMZ_IniImpl_Reg ----

QMZ_IniImpl_Reg::~QMZ_IniImpl_Reg() {
  if (m_hKey) plat::RegCloseKey(m_hKey);
}

void QMZ_IniImpl_Reg::ExchangeValue(const char* name, const char* def) {
  if (m_bSave) {
    if (m_sValue.size() > kValueMax) {
      // Such a text would not load again; the stored value is kept.
      plat::LogF(plat::LogLevel::Error, "settings", "%s\\%s: not saved: %zu bytes, at most %zu",
                 m_sSectionPath.c_str(), name, m_sValue.size(), kValueMax);
      m_bWriteFailed = true;
      return;
    }
    // The size includes the terminating null, because loading rejects a text that does not end in
    // one.
    const LONG rc = m_hKey ? plat::RegSetValueEx(m_hKey, name, 0, REG_SZ,
                                                 reinterpret_cast<const BYTE*>(m_sValue.c_str()),
                                                 static_cast<DWORD>(m_sValue.size() + 1))
                           : static_cast<LONG>(ERROR_INVALID_HANDLE);
    if (rc != ERROR_SUCCESS) {
      plat::LogF(plat::LogLevel::Error, "settings", "%s\\%s: not saved (error %ld)",
                 m_sSectionPath.c_str(), name, static_cast<long>(rc));
      // One failure does not stop the other settings from being saved; Save reports it at the end.
      m_bWriteFailed = true;
    }
    return;
  }
  char buf[kValueMax + 1];
  DWORD type = 0, size = sizeof buf;
  const LONG rc = m_hKey ? plat::RegQueryValueEx(m_hKey, name, nullptr, &type,
                                                 reinterpret_cast<BYTE*>(buf), &size)
                         : static_cast<LONG>(ERROR_INVALID_HANDLE);
  // A value of another type, or one too long for the buffer, counts as missing and gives way to
  // the default. The test of size comes first, since buf[size - 1] would otherwise lie outside the
  // buffer.
  const bool present = rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) &&
                       size > 0 && buf[size - 1] == '\0';
  if (present) {
    m_sValue.assign(buf, std::strlen(buf));
  } else {
    m_bDirty = 1;
    m_sValue = def ? def : "";
  }
}

void QMZ_IniImpl_Reg::Flush() {
  if (m_hKey) plat::RegFlushKey(m_hKey);
}

void QMZ_IniImpl_Reg::OpenKey(const char* path) {
  m_sKeyPath = path ? std::string(path).substr(0, 260) : "";
  HKEY key = nullptr;
  if (plat::RegCreateKeyEx(HKEY_CURRENT_USER, m_sKeyPath.c_str(), 0, nullptr,
                           REG_OPTION_NON_VOLATILE, kAccess, nullptr, &key,
                           nullptr) == ERROR_SUCCESS) {
    if (m_hKey) plat::RegCloseKey(m_hKey);
    m_hKey = key;
  } else {
    plat::LogF(plat::LogLevel::Warn, "settings", "HKEY_CURRENT_USER\\%s: cannot open the key",
               m_sKeyPath.c_str());
  }
  // Cleared before the settings are loaded; loading sets it again where a default had to stand in.
  m_bDirty = 0;
}

// Must come before the exchanges of its section, as they all use m_hKey. The path is built from
// m_sKeyPath, not from the open key, so sections can follow each other in any order.
void QMZ_IniImpl_Reg::OpenSection(const char* section) {
  m_sSectionPath = m_sKeyPath + "\\" + section;
  HKEY key = nullptr;
  const LONG rc = plat::RegCreateKeyEx(HKEY_CURRENT_USER, m_sSectionPath.c_str(), 0, nullptr,
                                       REG_OPTION_NON_VOLATILE, kAccess, nullptr, &key, nullptr);
  if (m_hKey) plat::RegCloseKey(m_hKey);
  // A section that cannot be opened has no current key: its values load as
  // defaults and fail to save, rather than landing in another section.
  m_hKey = rc == ERROR_SUCCESS ? key : nullptr;
  if (rc != ERROR_SUCCESS)
    plat::LogF(plat::LogLevel::Warn, "settings", "HKEY_CURRENT_USER\\%s: cannot open (error %ld)",
               m_sSectionPath.c_str(), static_cast<long>(rc));
}

// ---- QMZ_Ini ----

QMZ_Ini::QMZ_Ini(const char* keyPath) {
  // The order matters: loading may have to decipher an old password, and every section path starts
  // from the key path OpenKey sets.
  EnsureCipherRegistered();
  OpenKey(keyPath);
  m_bSave = 0;
  ExchangeAll();
}

QMZ_Ini::~QMZ_Ini() {
  // Assigning to a setting does not by itself set m_bDirty, so a caller that changes one should
  // call Save rather than rely on this.
  if (m_bDirty) (void)Save();
  EndCom();
}

// Writes every setting, not only changed ones. After a failure m_bDirty stays set, and the
// destructor tries again.
bool QMZ_Ini::Save() {
  m_bSave = 1;
  m_bWriteFailed = false;
  ExchangeAll();
  Flush();
  m_bDirty = m_bWriteFailed ? 1 : 0;
  return !m_bWriteFailed;
}

// The texts are the value names in the registry, so renaming one makes the stored value load as
// missing. A new setting belongs under the OpenSection call of its section.
void QMZ_Ini::ExchangeAll() {
  const DefaultFolders folders = ComputeDefaultFolders();

  OpenSection("General");
  ExchangeInt("bTestMode", bTestMode, 0);
  ExchangeInt("bAutoStart", bAutoStart, 1);
  ExchangeInt("bAutoLogin", bAutoLogin, 0);
  ExchangeString("sSaveFolder", sSaveFolder, folders.music);
  ExchangeString("sLDBInstallPath", sLDBInstallPath, "");
  ExchangeInt("bSaveVideo", bSaveVideo, 0);
  ExchangeInt("bSaveImage", bSaveImage, 0);
  ExchangeString("sSaveVideoFolder", sSaveVideoFolder, folders.videos);
  ExchangeString("sSaveImageFolder", sSaveImageFolder, folders.pictures);

  OpenSection("Login");
  ExchangeString("sLoginUID", sLoginUID, "");
  ExchangeLogin();

  OpenSection("Player");
  ExchangeIntRange("nPlayerVolume", nPlayerVolume, 50, 0, 100);

  OpenSection("DownDevice");
  ExchangeInt("bDeviceChangeShow", bDeviceChangeShow, 0);
  ExchangeInt("bDeviceType", bDeviceType, 0);
  ExchangeString("sDeviceName", sDeviceName, "");

  OpenSection("Ripping");
  ExchangeIntRange("CDRIP_MediaType", CDRIP_MediaType, 0, 0, 2);
  ExchangeIntRange("CDRIP_Bitrate", CDRIP_Bitrate, 7, 0, 25);
  ExchangeIntRange("CDRIP_VBRCheck", CDRIP_VBRCheck, -1, -1, 10);
  ExchangeString("CDRIP_Path", CDRIP_Path, folders.pictures);
  ExchangeInt("bGraceNoteEnabled", bGraceNoteEnabled, 0);
  ExchangeString("sCDDBServer", sCDDBServer, "");

  OpenSection("Transfer");
  ExchangeIntRange("File_Transfer_MediaType", File_Transfer_MediaType, 0, 0, 2);
  ExchangeIntRange("File_Transfer_Bitrate", File_Transfer_Bitrate, 7, 0, 25);
  ExchangeIntRange("File_Transfer_VBRCheck", File_Transfer_VBRCheck, -1, -1, 10);
  ExchangeString("File_Transfer_Path", File_Transfer_Path, folders.pictures);
}

// The password goes to the secret store, never to the registry. The current
// key is the Login section's.
void QMZ_Ini::ExchangeLogin() {
  if (!m_bSave) {
    const secret::Lookup stored = secret::Load(m_sKeyPath, kPasswordName);
    // A store that holds no password still counts as known; only a failed lookup does not. Saving
    // relies on this difference.
    m_bPWDKnown = stored.found != secret::Found::Failed;
    m_sStoredPWD = stored.value;
    sLoginPWD = stored.value;

    // A password an older version left enciphered in the registry.
    sEncryptLoginPWD.clear();
    m_bLegacyPWD = false;
    char buf[kValueMax + 1];
    DWORD type = 0, size = sizeof buf;
    if (m_hKey &&
        plat::RegQueryValueEx(m_hKey, "sEncryptLoginPWD", nullptr, &type,
                              reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0 && buf[size - 1] == '\0') {
      sEncryptLoginPWD = buf;
      const std::string plain = sEncryptLoginPWD.empty() ? "" : DecryptPassword(sEncryptLoginPWD);
      // Moved only once deciphered: while the cipher fails, the value stays.
      if (sEncryptLoginPWD.empty() || !plain.empty()) {
        m_bLegacyPWD = true;
        m_bDirty = 1;
        // A password in the secret store wins over the old one. After a failed lookup the old one
        // is not used either, since a newer one may exist.
        if (stored.found == secret::Found::No) sLoginPWD = plain;
      }
    }
    return;
  }

  bool stored_ok = true;
  // When the store could not be read, an empty password may only mean that it was never loaded.
  // Writing it could wipe the stored one, so only a password that is not empty is saved then.
  const bool changed = !m_bPWDKnown ? !sLoginPWD.empty() : sLoginPWD != m_sStoredPWD;
  if (changed) {
    if (secret::Store(m_sKeyPath, kPasswordName, sLoginPWD)) {
      m_sStoredPWD = sLoginPWD;
      m_bPWDKnown = true;
    } else {
      plat::LogF(plat::LogLevel::Error, "settings", "%s: the login password was not saved",
                 m_sKeyPath.c_str());
      m_bWriteFailed = true;
      stored_ok = false;
    }
  }
  // The old value is deleted only once the secret store's content is known and any new password
  // has been stored, so a failure never loses the only copy. A value already gone counts as
  // deleted; after any other error m_bLegacyPWD stays set for the next save.
  if (m_bLegacyPWD && stored_ok && m_bPWDKnown) {
    const LONG rc = m_hKey ? plat::RegDeleteValue(m_hKey, "sEncryptLoginPWD")
                           : static_cast<LONG>(ERROR_INVALID_HANDLE);
    if (rc == ERROR_SUCCESS || rc == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) {
      m_bLegacyPWD = false;
      sEncryptLoginPWD.clear();
    } else {
      m_bWriteFailed = true;
    }
  }
}

}  // namespace QMZ::Util
