// Shared pieces of the store's tests: the cipher service registered in the
// test's own registry, and texts enciphered by it.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "QMZ_Crypto/QMZ_Crypto.h"
#include <stdlib.h>

#include "plat/bstr.h"
#include "plat/file.h"
#include "plat/com.h"
#include "plat/com_server.h"
#include "plat/library.h"
#include "plat/text.h"

namespace storetest {

// Registers or unregisters the cipher service built beside the suite.
inline HRESULT CipherEntry(const char* name) {
  plat::Library lib;
  if (!lib.Load(plat::ProgramLibraryPath("QMZ_Crypto"))) return E_FAIL;
  auto fn = lib.Function<HRESULT (*)()>(name);
  return fn ? fn() : E_FAIL;
}

// A cipher object for the test's own use (enciphering fixtures).
class Cipher {
 public:
  Cipher() {
    // A registry of this test's own: tests of one program run side by side.
    auto dir = plat::UniqueTempFolder("registry");
    EXPECT_TRUE(dir.ok());
    if (dir.ok()) ::setenv("QMZ_CONFIG_DIR", dir->c_str(), 1);
    EXPECT_TRUE(SUCCEEDED(plat::CoInitialize(nullptr)));
    EXPECT_EQ(CipherEntry("DllRegisterServer"), S_OK);
    CLSID clsid{};
    EXPECT_EQ(plat::CLSIDFromProgID(kQMZ_CryptographyProgId, &clsid), S_OK);
    EXPECT_EQ(object_.CreateInstance(clsid, IID_IQMZ_Cryptography), S_OK);
  }
  ~Cipher() {
    object_.Reset();
    plat::CoUninitialize();
  }
  std::string Simple(std::string_view plain) {
    plat::ComBstr in = plat::ComBstr::FromUtf8(plain);
    plat::ComBstr out;
    EXPECT_EQ(object_->EncryptSimpleString(in.get(), out.Receive()), S_OK);
    return out.ToUtf8();
  }
  std::string Session(std::string_view plain, LONG method, std::string_view key) {
    plat::ComBstr k = plat::ComBstr::FromUtf8(key);
    EXPECT_EQ(object_->SetCryptoMethod(nullptr, method, k.get()), S_OK);
    plat::ComBstr in = plat::ComBstr::FromUtf8(plain);
    plat::ComBstr out;
    EXPECT_EQ(object_->EncryptString(in.get(), out.Receive()), S_OK);
    return out.ToUtf8();
  }

 private:
  plat::ComPtr<IQMZ_Cryptography> object_;
};

}  // namespace storetest
