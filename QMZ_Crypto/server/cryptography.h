// The object behind IQMZ_Cryptography. One thread at a time uses an object;
// its reference count is not atomic.
#pragma once
#include <memory>
#include <string>

#include "QMZ_Crypto/QMZ_Crypto.h"
#include "core/string_cipher.h"

namespace qmz_crypto {

class QMZ_Cryptography final : public IQMZ_Cryptography {
 public:
  // Counts itself in the server's live objects (see module.h).
  QMZ_Cryptography();

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT SetCryptoMethod(BSTR bstrReserved, LONG nCryptoMethod, BSTR bstrCryptoKey) override;
  HRESULT DecryptSimpleString(BSTR bstrEncryptString, BSTR* pbstrPlainString) override;
  HRESULT DecryptString(BSTR bstrEncryptString, BSTR* pbstrPlainString) override;
  HRESULT EncryptSimpleString(BSTR bstrPlainString, BSTR* pbstrEncryptString) override;
  HRESULT EncryptString(BSTR bstrPlainString, BSTR* pbstrEncryptString) override;

 private:
  ~QMZ_Cryptography();

  ULONG refs_ = 1;
  std::unique_ptr<Crypto_StringCipher> holder_;  // made by the first SetCryptoMethod
  bool method_set_ = false;                      // the last SetCryptoMethod succeeded
};

// BSTR <-> UTF-8. The input text ends at its first zero character; false
// for text that is not valid UTF-16. A null BSTR is the empty text.
bool BstrToUtf8(BSTR text, std::string* out);
// A new BSTR of all the bytes (zero bytes included). E_FAIL when the bytes
// are not UTF-8, E_OUTOFMEMORY when the string cannot be allocated.
HRESULT Utf8ToNewBstr(const std::string& bytes, BSTR* out);

}  // namespace qmz_crypto
