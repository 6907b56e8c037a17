/*
 * Implements the string cipher object: each text goes from BSTR to UTF-8, through a cipher, and
 * back into a new BSTR. SetCryptoMethod must succeed before EncryptString and DecryptString work,
 * since it makes the holder they share and sets method_set_; the simple pair needs only the
 * module's key. Out parameters are cleared before the work starts, so a failure hands back null.
 * Exceptions caught here become HRESULTs.
 */
#include "server/cryptography.h"

#include <new>

#include "plat/text.h"
#include "server/module.h"

namespace qmz_crypto {

bool BstrToUtf8(BSTR text, std::string* out) {
  out->clear();
  if (text == nullptr) return true;
  std::u16string_view view(text, plat::SysStringLen(text));
  // Text after an embedded zero is dropped: a BSTR holding a, b, zero, c becomes ab.
  const std::size_t nul = view.find(u'\0');
  if (nul != std::u16string_view::npos) view = view.substr(0, nul);
  auto utf8 = plat::Utf16ToUtf8(view);
  if (!utf8) return false;
  *out = std::move(*utf8);
  return true;
}

HRESULT Utf8ToNewBstr(const std::string& bytes, BSTR* out) {
  // Deciphered bytes are text in the system code page (UTF-8 here). Texts
  // that older peers enciphered in the Korean code page are converted from
  // it; anything else keeps its readable part, with U+FFFD for the bytes
  // that are not text, as a code-page conversion does.
  std::u16string wide;
  // The order matters: UTF-8 must be tried first, since many valid UTF-8 byte pairs also form
  // Korean characters and would be misread.
  if (auto utf16 = plat::Utf8ToUtf16(bytes)) {
    wide = std::move(*utf16);
  } else if (auto korean = plat::Cp949ToUtf8(bytes)) {
    wide = plat::Utf8ToUtf16Lossy(*korean);
  } else {
    wide = plat::Utf8ToUtf16Lossy(bytes);
  }
  // The length is passed explicitly, so zero bytes inside the text do not end the string.
  BSTR s = plat::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (s == nullptr) return E_OUTOFMEMORY;
  *out = s;
  return S_OK;
}

// Each live object holds one module reference, which keeps DllCanUnloadNow answering S_FALSE until
// the destructor returns it.
QMZ_Cryptography::QMZ_Cryptography() { LockModule(); }

QMZ_Cryptography::~QMZ_Cryptography() { UnlockModule(); }

HRESULT QMZ_Cryptography::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IQMZ_Cryptography) {
    *ppv = static_cast<IQMZ_Cryptography*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG QMZ_Cryptography::AddRef() { return ++refs_; }

ULONG QMZ_Cryptography::Release() {
  // The count is kept in a local because refs_ no longer exists after delete this.
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT QMZ_Cryptography::SetCryptoMethod(BSTR /*bstrReserved*/, LONG nCryptoMethod,
                                          BSTR bstrCryptoKey) {
  // Cleared first, so each failing return below leaves EncryptString and DecryptString refusing,
  // even if an earlier key worked.
  method_set_ = false;
  try {
    if (!holder_) holder_ = std::make_unique<Crypto_StringCipher>();
    std::string key;
    if (!BstrToUtf8(bstrCryptoKey, &key)) return E_INVALIDARG;
    // A number out of range, such as 5, skips the selection and ends as E_NOINTERFACE; an earlier
    // cipher then stays in holder_, but method_set_ keeps it unused.
    if (nCryptoMethod >= kMethodRijndael && nCryptoMethod <= kMethodXOR256Stream)
      method_set_ = holder_->SelectMethod(nCryptoMethod, key, kModeECB, kPadZero);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::exception&) {
    // The cipher refused the key; the holder is left without a cipher.
  }
  return method_set_ ? S_OK : E_NOINTERFACE;
}

HRESULT QMZ_Cryptography::EncryptSimpleString(BSTR bstrPlainString, BSTR* pbstrEncryptString) {
  if (pbstrEncryptString == nullptr) return E_POINTER;
  *pbstrEncryptString = nullptr;
  const std::string& key = SimpleCipherKey();
  if (key.empty()) return E_FAIL;
  try {
    std::string text;
    if (!BstrToUtf8(bstrPlainString, &text)) return E_INVALIDARG;
    return Utf8ToNewBstr(SimpleEncrypt(text, key), pbstrEncryptString);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT QMZ_Cryptography::DecryptSimpleString(BSTR bstrEncryptString, BSTR* pbstrPlainString) {
  if (pbstrPlainString == nullptr) return E_POINTER;
  *pbstrPlainString = nullptr;
  const std::string& key = SimpleCipherKey();
  if (key.empty()) return E_FAIL;
  try {
    std::string hex, text;
    if (!BstrToUtf8(bstrEncryptString, &hex)) return E_INVALIDARG;
    if (!SimpleDecrypt(hex, key, &text)) return E_FAIL;
    return Utf8ToNewBstr(text, pbstrPlainString);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT QMZ_Cryptography::EncryptString(BSTR bstrPlainString, BSTR* pbstrEncryptString) {
  if (pbstrEncryptString == nullptr) return E_POINTER;
  *pbstrEncryptString = nullptr;
  // Like DecryptString, this refuses after a failed SetCryptoMethod rather
  // than enciphering with a cipher the caller no longer asked for.
  if (!method_set_ || !holder_) return E_NOINTERFACE;
  try {
    std::string text, hex;
    if (!BstrToUtf8(bstrPlainString, &text)) return E_INVALIDARG;
    if (!holder_->EncryptText(text, &hex)) return E_FAIL;
    return Utf8ToNewBstr(hex, pbstrEncryptString);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT QMZ_Cryptography::DecryptString(BSTR bstrEncryptString, BSTR* pbstrPlainString) {
  if (pbstrPlainString == nullptr) return E_POINTER;
  *pbstrPlainString = nullptr;
  if (!method_set_ || !holder_) return E_NOINTERFACE;
  try {
    std::string hex, text;
    if (!BstrToUtf8(bstrEncryptString, &hex)) return E_INVALIDARG;
    // A null BSTR and one that starts with a zero character also arrive here as the empty text.
    if (hex.empty()) return E_FAIL;
    if (!holder_->DecryptText(hex, &text)) return E_FAIL;
    return Utf8ToNewBstr(text, pbstrPlainString);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace qmz_crypto
