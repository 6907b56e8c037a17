// Small pieces the store's classes share: the client of the string cipher
// service, the store log object, text and number helpers, the cleaning of
// file names, and the store's server settings. Texts are UTF-8.
//
// Threads: a QMZ_Crypto is used only on the thread that made it (it
// initialises COM there); the helpers keep no state.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include "QMZ_Crypto/QMZ_Crypto.h"
#include "plat/com.h"
#include "plat/types.h"

namespace QMZ::Util {

// The client of the cipher service "QMZ_Crypto.QMZ_Cryptography". It never
// registers the service (the settings class does); a failed creation is
// tried again on the next call.
class QMZ_Crypto {
 public:
  QMZ_Crypto();
  virtual ~QMZ_Crypto();
  QMZ_Crypto(const QMZ_Crypto&) = delete;
  QMZ_Crypto& operator=(const QMZ_Crypto&) = delete;

  // 0 when the cipher object exists or was created now; else the failure of
  // the class lookup or of the creation.
  HRESULT CreateObject();
  // The session cipher: null for a null text, a null key or a key that is not
  // exactly 16 bytes (silently, without creating the object), when the object
  // cannot be created (silently), or when the object refuses (a box with an
  // empty text; the object's description, or "Error", as caption). A plain
  // text that comes back empty is an empty array, not null.
  std::unique_ptr<char[]> Decrypt(const char* text, LONG method, const char* key);
  // The simple cipher, with the same rules for null and boxes.
  std::unique_ptr<char[]> DecryptSimple(const char* text);

 private:
  plat::ComPtr<IQMZ_Cryptography> m_pCrypto;
  bool m_bComInitialized = false;
};

// The store log: it carries the name of a log file and writes nothing.
class QMZ_Log {
 public:
  QMZ_Log();
  virtual ~QMZ_Log() = default;
  const std::string& GetPath() const { return m_sPath; }

 private:
  std::string m_sPath;
};

std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "%02d:%02d" of whole minutes and the remaining seconds; minutes unbounded.
std::string FormatMinSec(DWORD seconds);
// 0 for null; else atoi.
int AtoiOrZero(const char* text);
// Two upper-case hexadecimal digits and a zero into out (3 bytes at least).
void ByteToHex(BYTE value, char* out);
// Replaces the characters a file name cannot hold, in place: '\' and '/'
// become '_' and ':' ';' (kept in mode 1, which cleans a whole path), '*',
// '?' and '|' '_', '"' an apostrophe, '<' '(' and '>' ')'. Bytes of 0x80 and
// above (UTF-8 sequences) are never changed. 0, and nothing changed, when the
// text contains "://" (an address); else 1.
int SanitizeFileName(char* text, int mode);
// The same cleaning for names that come from the store's answers and for the
// protected downloader's paths: applied whatever the text holds (no address
// exemption); "." and ".." give "" (refused).
std::string CleanName(std::string_view text, int mode);
// "true" (any case) and "1": true; everything else, null included: false.
bool StrToBool(const char* text);

// The store's servers, from the suite's configuration ([MusicStore]
// StoreServer and PictureServer: "https://host[:port]", without a trailing
// slash). "" when unset, and the log names the missing setting.
std::string StoreServer();
std::string PictureServer();

}  // namespace QMZ::Util
