/*
 * Small helpers for the store: deciphering through a COM object, text formatting and parsing, name
 * cleaning and the server settings. The two decipher methods share one cipher object, which is
 * created on first use and kept until the owner is destroyed. They hand back a new buffer that the
 * caller owns, or null on failure. The name functions share a single character filter, and the two
 * server getters share one settings reader.
 */
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QMZ_HttpDown/QMZ_HttpDown.h"
#include "QMZ_StoreUtil.h"
#include "plat/bstr.h"
#include "plat/debug.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/settings.h"
#include "plat/text.h"

namespace QMZ::Util {

namespace {

// Copies by length and adds the terminator itself, because a string_view need not end in one. An
// empty view gives a one-byte buffer holding just the terminator, so an empty result stays
// distinct from null.
std::unique_ptr<char[]> NewText(std::string_view text) {
  auto out = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(out.get(), text.data(), text.size());
  out[text.size()] = 0;
  return out;
}

// The box shown when the cipher object refuses a text: no owner, no text,
// the object's description (none is reported here) or the default caption.
void CipherFailureBox() { QMZ::HttpDown::ShowMessageBox(nullptr, "", "Error", QMZ::HttpDown::kBoxOk); }

}  // namespace

// ---- QMZ_Crypto ----

QMZ_Crypto::QMZ_Crypto() { m_bComInitialized = SUCCEEDED(plat::CoInitialize(nullptr)); }

QMZ_Crypto::~QMZ_Crypto() {
  // The object must be released while COM is still initialised, so this comes before
  // CoUninitialize.
  m_pCrypto.Reset();
  // Balances only a CoInitialize that succeeded; an unmatched call would end COM for other users
  // on this thread.
  if (m_bComInitialized) plat::CoUninitialize();
}

HRESULT QMZ_Crypto::CreateObject() {
  // Later calls reuse the object. After a failure m_pCrypto stays empty, so the next call tries
  // again.
  if (m_pCrypto) return 0;
  CLSID clsid{};
  HRESULT hr = plat::CLSIDFromProgID(kQMZ_CryptographyProgId, &clsid);
  if (FAILED(hr)) return hr;
  plat::ComPtr<IQMZ_Cryptography> object;
  hr = object.CreateInstance(clsid, IID_IQMZ_Cryptography, CLSCTX_ALL);
  if (SUCCEEDED(hr)) m_pCrypto = object;
  return hr;
}

std::unique_ptr<char[]> QMZ_Crypto::Decrypt(const char* text, LONG method, const char* key) {
  // The key must be exactly 16 bytes long. This and a missing cipher object return null silently;
  // the box appears only when the object refuses the work.
  if (!text || !key || std::strlen(key) != 16) return nullptr;
  if (FAILED(CreateObject())) return nullptr;
  const plat::ComBstr wide_key = plat::ComBstr::FromUtf8(key);
  const plat::ComBstr wide_text = plat::ComBstr::FromUtf8(text);
  // The object is shared between calls, so method and key are set anew before each text.
  HRESULT hr = m_pCrypto->SetCryptoMethod(nullptr, method, wide_key.get());
  plat::ComBstr plain;
  if (SUCCEEDED(hr)) hr = m_pCrypto->DecryptString(wide_text.get(), plain.Receive());
  if (FAILED(hr)) {
    CipherFailureBox();
    return nullptr;
  }
  return NewText(plain.ToUtf8());
}

std::unique_ptr<char[]> QMZ_Crypto::DecryptSimple(const char* text) {
  if (!text) return nullptr;
  if (FAILED(CreateObject())) return nullptr;
  const plat::ComBstr wide_text = plat::ComBstr::FromUtf8(text);
  plat::ComBstr plain;
  if (FAILED(m_pCrypto->DecryptSimpleString(wide_text.get(), plain.Receive()))) {
    CipherFailureBox();
    return nullptr;
  }
  return NewText(plain.ToUtf8());
}

// ---- QMZ_Log ----

QMZ_Log::QMZ_Log() : m_sPath(plat::Join(plat::StateFolder(), "qmz_musicstore.log")) {}

// ---- helpers ----

std::string FormatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // The measuring pass uses up the list it is given, so it gets a copy and the writing pass keeps
  // the original.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  // A format error (negative) and an empty result (zero) both end as an empty string.
  if (n > 0) {
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, args);
    out.assign(buf.data(), static_cast<size_t>(n));
  }
  va_end(args);
  return out;
}

// Minutes are not carried into hours: 3725 seconds give "62:05".
std::string FormatMinSec(DWORD seconds) { return FormatString("%02u:%02u", seconds / 60, seconds % 60); }

int AtoiOrZero(const char* text) { return text ? std::atoi(text) : 0; }

// The buffer needs room for three chars, two digits and the terminator: 60 is 0x3C and gives "3C".
void ByteToHex(BYTE value, char* out) {
  static const char kDigits[] = "0123456789ABCDEF";
  out[0] = kDigits[value >> 4];
  out[1] = kDigits[value & 15];
  out[2] = 0;
}

namespace {

// Each replacement is one byte for one byte, so the length never changes. Mode 1 keeps separators
// and colons for whole paths: "AC/DC: Live?" becomes "AC/DC: Live_" there and "AC_DC; Live_" in
// other modes.
void CleanInPlace(char* text, int mode) {
  const bool path = mode == 1;
  for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p) {
    // Bytes of UTF-8 sequences (and of CP949 pairs) are all 0x80 and above
    // in their lead byte; none of them is ever changed.
    if (*p >= 0x80) continue;
    switch (*p) {
      case '\\':
      case '/':
        if (!path) *p = '_';
        break;
      case ':':
        if (!path) *p = ';';
        break;
      case '*':
      case '?':
      case '|': *p = '_'; break;
      case '"': *p = '\''; break;
      case '<': *p = '('; break;
      case '>': *p = ')'; break;
      default: break;
    }
  }
}

}  // namespace

int SanitizeFileName(char* text, int mode) {
  if (!text || !*text) return 1;
  // Must run before the cleaning, which could turn "://" into ";__" and hide it. A text refused
  // here is left unchanged.
  if (std::strstr(text, "://")) return 0;
  CleanInPlace(text, mode);
  return 1;
}

std::string CleanName(std::string_view text, int mode) {
  // Cuts at the first NUL, where CleanInPlace would stop anyway; without one, npos keeps the whole
  // text.
  std::string out(text.substr(0, text.find('\0')));
  CleanInPlace(out.data(), mode);
  // These two names mean the current and the parent folder, so they cannot serve as a name.
  if (out == "." || out == "..") return "";
  return out;
}

bool StrToBool(const char* text) {
  if (!text) return false;
  const std::string lower = plat::ToLowerAscii(text);
  return lower == "true" || lower == "1";
}

namespace {
std::string ServerSetting(const char* key) {
  // Trailing slashes are dropped before the empty test, so a setting of just "/" also counts as
  // empty and is logged.
  std::string value = plat::SuiteSetting("MusicStore", key);
  while (!value.empty() && value.back() == '/') value.pop_back();
  if (value.empty())
    plat::LogF(plat::LogLevel::Error, "store", "no store server: the setting [MusicStore] %s in %s is empty", key,
               plat::kSuiteConfigFile);
  return value;
}
}  // namespace

std::string StoreServer() { return ServerSetting("StoreServer"); }
std::string PictureServer() { return ServerSetting("PictureServer"); }

}  // namespace QMZ::Util
