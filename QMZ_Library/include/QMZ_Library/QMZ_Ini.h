// The suite's user settings, kept in the registry under HKEY_CURRENT_USER,
// one subkey per section, every value a text (REG_SZ). An object loads all
// settings when it is made, holds them in public members, and writes them
// all back when it is destroyed if a value was missing or out of range or a
// caller set the dirty flag (or at once with Save()).
//
// The login password is a secret: it is never written to the registry. It
// lives in the desktop's secret service, or where none answers, in a file
// only the user can read (see secret_store.h). A password that an older
// version left enciphered in the registry ("sEncryptLoginPWD") is moved
// there on the next save and removed from the registry.
//
// Threads: an object is used by one thread. Several objects (several
// modules) may hold the same key; the last to save wins.
#pragma once
#include <string>
#include "plat/registry.h"
#include "plat/types.h"

namespace QMZ::Util {

class QMZ_IniImpl {
 public:
  // A stored value holds at most this many bytes.
  static constexpr size_t kValueMax = 1283;

  virtual ~QMZ_IniImpl();
  // One value between the value buffer and the current key, in the current
  // direction. Loading: a missing, too long, non-text or unterminated value
  // takes the default (an empty text for null) and sets the dirty flag.
  virtual void ExchangeValue(const char* name, const char* def) = 0;
  virtual void Flush() = 0;
  // Every section and value, in the current direction.
  virtual void ExchangeAll() = 0;
  virtual void OpenKey(const char* path) = 0;
  virtual void OpenSection(const char* section) = 0;

  void ExchangeString(const char* name, std::string& member, const std::string& def);
  // Integers are decimal text; "0x"/"0X" texts load as hexadecimal. A text
  // that is no number loads as the default and sets the dirty flag.
  void ExchangeInt(const char* name, int& member, int def);
  // Loading: a value outside [min, max] becomes the default (dirty). Saving:
  // the member is first clamped into [min, max].
  void ExchangeIntRange(const char* name, int& member, int def, int min, int max);

  BYTE m_bDirty = 0;  // set when a value was missing or out of range, or by a caller
  BYTE m_bSave = 0;   // direction: 0 load (registry -> members), 1 save

 protected:
  QMZ_IniImpl() = default;
  std::string m_sKeyPath;
  std::string m_sSectionPath;
  std::string m_sValue;     // the value buffer
  bool m_bWriteFailed = false;  // a value of the last save was not written
};

class QMZ_IniImpl_Reg : public QMZ_IniImpl {
 public:
  ~QMZ_IniImpl_Reg() override;
  void ExchangeValue(const char* name, const char* def) override;
  void Flush() override;
  void OpenKey(const char* path) override;
  void OpenSection(const char* section) override;

 protected:
  QMZ_IniImpl_Reg() = default;
  HKEY m_hKey = nullptr;  // the current key (the settings key or a section's)
};

class QMZ_Ini : public QMZ_IniImpl_Reg {
 public:
  // Every user passes "Software\Korvel\Quil Studio". The object is usable
  // even when the key cannot be opened; its members then hold the defaults.
  explicit QMZ_Ini(const char* keyPath);
  // Saves when dirty.
  ~QMZ_Ini() override;
  QMZ_Ini(const QMZ_Ini&) = delete;
  QMZ_Ini& operator=(const QMZ_Ini&) = delete;

  void ExchangeAll() override;
  // Writes every value now and clears the dirty flag. false when a value or
  // the password could not be written (the reason is logged); the object
  // then stays dirty, so the destructor tries again.
  bool Save();

  // The cipher service's simple enciphering, as older versions kept the
  // password; "" when the service is unavailable or refuses the text.
  std::string EncryptPassword(const std::string& plain);
  std::string DecryptPassword(const std::string& enciphered);

  std::string sEncryptLoginPWD;  // a password older versions left in the registry, until moved
  BOOL m_bComInitialized = FALSE;
  int bTestMode = 0;
  int bAutoStart = 1;
  int bAutoLogin = 0;
  int bSaveVideo = 0;
  int bSaveImage = 0;
  std::string sSaveVideoFolder = "C:\\";
  std::string sSaveImageFolder = "C:\\";
  std::string sSaveFolder;
  std::string sLDBInstallPath;
  std::string sLoginUID;
  std::string sLoginPWD;  // the login password in plain text, held only in memory
  int nPlayerVolume = 50;
  int bDeviceChangeShow = 0;
  int bDeviceType = 0;
  std::string sDeviceName;
  int CDRIP_MediaType = 0;
  int CDRIP_Bitrate = 7;
  int CDRIP_VBRCheck = -1;
  std::string CDRIP_Path;
  int bGraceNoteEnabled = 0;
  // The CD-database server the look-ups ask when bGraceNoteEnabled is 1: the
  // address of a freedb-style server's CGI, "http://host/~cddb/cddb.cgi"
  // (http or https). Empty: no server, no look-ups.
  std::string sCDDBServer;
  int File_Transfer_MediaType = 0;
  int File_Transfer_Bitrate = 7;
  int File_Transfer_VBRCheck = -1;
  std::string File_Transfer_Path;

 private:
  void ExchangeLogin();
  void EnsureCipherRegistered();
  void EndCom();

  // The password as last loaded from (or stored in) the secret store, and
  // whether that worked: a password that could not be read is never
  // overwritten by an unchanged, empty member.
  std::string m_sStoredPWD;
  bool m_bPWDKnown = false;
  bool m_bLegacyPWD = false;  // sEncryptLoginPWD was deciphered and waits to be moved
};

// The user's language as a Windows language id (1042 Korean, 1033 English),
// from the locale environment (LC_ALL, LC_MESSAGES, LANG).
LANGID GetUserDefaultLangID();

}  // namespace QMZ::Util
