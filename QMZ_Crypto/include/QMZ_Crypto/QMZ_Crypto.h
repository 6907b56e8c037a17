// The string cipher service: the creatable class QMZ_Cryptography of the
// in-process server QMZ_Crypto and its interface IQMZ_Cryptography.
//
// Create an object with
//   CLSID clsid;
//   plat::CLSIDFromProgID(kQMZ_CryptographyProgId, &clsid);
//   plat::ComPtr<IQMZ_Cryptography> crypto;
//   crypto.CreateInstance(clsid, IID_IQMZ_Cryptography);
//
// Texts cross the interface as BSTRs (UTF-16) and are enciphered as their
// UTF-8 bytes. Strings returned through out parameters belong to the caller
// (free them with plat::SysFreeString); no string is returned with a failure.
// An object is used by one thread at a time; objects are independent.
#pragma once
#include "plat/bstr.h"
#include "plat/com.h"
#include "plat/guid.h"

// {E70B0BD1-B1CE-41B6-AE14-38B63DD87F55}
constexpr CLSID CLSID_QMZ_Cryptography = {
    0xE70B0BD1, 0xB1CE, 0x41B6, {0xAE, 0x14, 0x38, 0xB6, 0x3D, 0xD8, 0x7F, 0x55}};
// {B203C347-1A0C-4C9E-A716-1F5EB8361818}
constexpr IID IID_IQMZ_Cryptography = {
    0xB203C347, 0x1A0C, 0x4C9E, {0xA7, 0x16, 0x1F, 0x5E, 0xB8, 0x36, 0x18, 0x18}};
// The type library's id, {45C1044F-7B8E-4A89-81B5-FF50AF5DE0CD}, version 1.0.
constexpr GUID LIBID_QMZ_Crypto = {
    0x45C1044F, 0x7B8E, 0x4A89, {0x81, 0xB5, 0xFF, 0x50, 0xAF, 0x5D, 0xE0, 0xCD}};

constexpr char kQMZ_CryptographyProgId[] = "QMZ_Crypto.QMZ_Cryptography";
constexpr char kQMZ_CryptographyProgIdVersioned[] = "QMZ_Crypto.QMZ_Cryptography.1";

// Method numbers of SetCryptoMethod.
enum QMZ_CryptoMethod : LONG {
  QMZ_CRYPTO_RIJNDAEL = 0,       // AES-128, 16-byte blocks
  QMZ_CRYPTO_BLOWFISH = 1,       // 8-byte blocks
  QMZ_CRYPTO_TEA = 2,            // XTEA, 8-byte blocks
  QMZ_CRYPTO_XOR256_BLOCK = 3,   // 16-byte blocks
  QMZ_CRYPTO_XOR256_STREAM = 4,  // byte-wise
};

struct IQMZ_Cryptography : IUnknown {
  // Chooses the cipher of EncryptString/DecryptString: a method number and a
  // key text. bstrReserved is not used. S_OK; E_NOINTERFACE for a number
  // outside 0..4 or a key the cipher refuses (an empty key). After a failure
  // both EncryptString and DecryptString refuse until the next success.
  virtual HRESULT SetCryptoMethod(BSTR bstrReserved, LONG nCryptoMethod, BSTR bstrCryptoKey) = 0;
  // The inverse of EncryptSimpleString. E_FAIL for a character other than
  // 0-9 and A-F. A result that is not UTF-8 is read as Korean code-page
  // text, else kept with U+FFFD for the bytes that are not text.
  virtual HRESULT DecryptSimpleString(BSTR bstrEncryptString, BSTR* pbstrPlainString) = 0;
  // The inverse of EncryptString. E_NOINTERFACE without a usable cipher;
  // E_FAIL for an empty text, a character other than 0-9 and A-F, or a length
  // that is not whole blocks. Results that are not UTF-8 are converted as
  // DecryptSimpleString's are.
  virtual HRESULT DecryptString(BSTR bstrEncryptString, BSTR* pbstrPlainString) = 0;
  // The text's bytes XOR the service's simple key, as upper-case hexadecimal.
  virtual HRESULT EncryptSimpleString(BSTR bstrPlainString, BSTR* pbstrEncryptString) = 0;
  // The text's bytes (a marker for the empty text) padded with zero bytes to
  // whole blocks and enciphered block by block, as upper-case hexadecimal.
  // E_NOINTERFACE without a usable cipher.
  virtual HRESULT EncryptString(BSTR bstrPlainString, BSTR* pbstrEncryptString) = 0;

 protected:
  ~IQMZ_Cryptography() = default;
};
