// The settings' use of the cipher service: an object is created afresh by
// its ProgID for every call; when the first creation in a constructor fails,
// the service is registered once from the program's folder.
#include "QMZ_Crypto/QMZ_Crypto.h"
#include "QMZ_Library/QMZ_Ini.h"
#include "plat/com.h"
#include "plat/com_server.h"
#include "plat/debug.h"
#include "plat/library.h"
#include "plat/text.h"

namespace QMZ::Util {

namespace {

// Success needs both the creation and a further query for the same interface; the second reference
// is released on return, leaving out as the holder.
HRESULT CreateCipher(plat::ComPtr<IQMZ_Cryptography>& out) {
  CLSID clsid{};
  HRESULT hr = plat::CLSIDFromProgID(kQMZ_CryptographyProgId, &clsid);
  if (FAILED(hr)) return hr;
  hr = out.CreateInstance(clsid, IID_IQMZ_Cryptography, CLSCTX_ALL);
  if (FAILED(hr)) return hr;
  plat::ComPtr<IQMZ_Cryptography> again;
  return out.As(IID_IQMZ_Cryptography, &again);
}

using CipherCall = HRESULT (IQMZ_Cryptography::*)(BSTR, BSTR*);

// One call of the service on a fresh object; "" on any failure.
std::string CallCipher(CipherCall call, const std::string& text) {
  try {
    auto wide = plat::Utf8ToUtf16(text);
    if (!wide) return "";
    plat::ComPtr<IQMZ_Cryptography> cipher;
    if (FAILED(CreateCipher(cipher))) return "";
    plat::ComBstr in(*wide);
    BSTR out = nullptr;
    const HRESULT hr = (cipher.get()->*call)(in.get(), &out);
    if (FAILED(hr)) {
      // out starts null, so freeing it here covers a call that failed after setting it as well as
      // one that did not.
      plat::SysFreeString(out);
      return "";
    }
    // The BSTR's own length is used, so a null character inside the text does not cut it short.
    auto narrow = plat::Utf16ToUtf8(std::u16string_view(out, plat::SysStringLen(out)));
    plat::SysFreeString(out);
    return narrow ? *narrow : "";
  } catch (...) {
    return "";
  }
}

}  // namespace

// Once COM is initialised it stays so for later cipher calls, whatever becomes of the
// registration; EndCom balances it. No object is created after registering, so the next cipher
// call is the first to show whether it worked.
void QMZ_Ini::EnsureCipherRegistered() {
  if (FAILED(plat::CoInitialize(nullptr))) return;
  m_bComInitialized = TRUE;
  try {
    {
      plat::ComPtr<IQMZ_Cryptography> cipher;
      if (SUCCEEDED(CreateCipher(cipher))) return;
    }
    plat::Library server;
    const std::string path = plat::ProgramLibraryPath("QMZ_Crypto");
    if (auto loaded = server.Load(path); !loaded) {
      plat::LogF(plat::LogLevel::Warn, "settings", "%s: the cipher service cannot be loaded: %s",
                 path.c_str(), loaded.error().message.c_str());
      return;
    }
    if (auto reg = server.Function<DllRegisterServerFn>("DllRegisterServer")) {
      const HRESULT hr = reg();
      if (FAILED(hr))
        plat::LogF(plat::LogLevel::Warn, "settings", "%s: registering the cipher service failed: 0x%08X",
                   path.c_str(), static_cast<unsigned>(hr));
    }
  } catch (...) {
  }
}

// Uninitialises only after this object's own CoInitialize succeeded, since COM expects one call
// for each success; clearing the flag makes a second EndCom do nothing.
void QMZ_Ini::EndCom() {
  if (m_bComInitialized) plat::CoUninitialize();
  m_bComInitialized = FALSE;
}

std::string QMZ_Ini::EncryptPassword(const std::string& plain) {
  return CallCipher(&IQMZ_Cryptography::EncryptSimpleString, plain);
}

// An empty result may mean a failure or an empty text; the caller cannot tell which.
std::string QMZ_Ini::DecryptPassword(const std::string& enciphered) {
  return CallCipher(&IQMZ_Cryptography::DecryptSimpleString, enciphered);
}

}  // namespace QMZ::Util
