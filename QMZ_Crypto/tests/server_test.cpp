// The server as clients meet it: registered in a private registry, created by
// its ProgID through a fresh load of the library, called through its
// interface, and unregistered.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "QMZ_Crypto/QMZ_Crypto.h"
#include "plat/com_server.h"
#include "plat/file.h"
#include "plat/ini.h"
#include "plat/library.h"
#include "plat/registry.h"
#include "plat/text.h"

namespace {

using plat::ComBstr;
using plat::ComPtr;

ComBstr W(std::string_view utf8) { return ComBstr(plat::Utf8ToUtf16Lossy(utf8)); }

// Also called on the null string that a failed call leaves behind, as in the fixture's Encrypt and
// Decrypt.
std::string U(const ComBstr& b) { return plat::Utf16ToUtf8Lossy(b.view()); }

// Returns the default value when name is null. A missing key and a missing value give their own
// marker texts, so neither can pass for a value that exists and is empty.
std::string ReadText(HKEY root, const std::string& subkey, const char* name = nullptr) {
  HKEY key = nullptr;
  if (plat::RegOpenKeyEx(root, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  char buf[1024] = {};
  // The buffer starts zeroed and its last byte is held back, so the text is terminated even if the
  // stored value has no closing zero. A value too long for the buffer comes back as "<no value>".
  DWORD size = sizeof buf - 1;
  DWORD type = 0;
  const LONG rc =
      plat::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  plat::RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return "<no value>";
  return std::string(buf);
}

bool KeyExists(const std::string& subkey) {
  HKEY key = nullptr;
  if (plat::RegOpenKeyEx(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  plat::RegCloseKey(key);
  return true;
}

// The slash makes the name match only from the start of a file name in the process's memory map.
// An unreadable map counts as not mapped.
bool IsMapped(const std::string& file_name) {
  auto maps = plat::ReadFile("/proc/self/maps");
  return maps.ok() && maps->find("/" + file_name) != std::string::npos;
}

class ServerTest : public testing::Test {
 protected:
  void SetUp() override {
    // A registry and settings of this test's own.
    auto dir = plat::UniqueTempFolder("crypto-server");
    ASSERT_TRUE(dir.ok());
    dir_ = *dir;
    // The variable belongs to the whole process and is inherited across fork, which is how the
    // child processes below find the same private registry.
    ASSERT_EQ(::setenv("QMZ_CONFIG_DIR", dir_.c_str(), 1), 0);
    ASSERT_TRUE(SUCCEEDED(plat::CoInitialize(nullptr)));
  }
  void TearDown() override {
    plat::CoUninitialize();
    std::filesystem::remove_all(dir_);
  }

  static std::string LibraryPath() { return plat::ProgramLibraryPath("QMZ_Crypto"); }

  // Loads the library for one call of an entry point and frees it again.
  static HRESULT CallEntry(const char* name) {
    plat::Library lib;
    if (!lib.Load(LibraryPath())) return E_FAIL;
    auto fn = lib.Function<HRESULT (*)()>(name);
    if (fn == nullptr) return E_FAIL;
    // The result is computed before lib goes out of scope, so the library's code is still mapped
    // while the entry point runs.
    return fn();
  }

  static HRESULT Create(ComPtr<IQMZ_Cryptography>* out) {
    CLSID clsid;
    // The ProgID is looked up in the registry first, so an unregistered server already fails here
    // and no creation is attempted.
    const HRESULT hr = plat::CLSIDFromProgID(kQMZ_CryptographyProgId, &clsid);
    if (FAILED(hr)) return hr;
    return out->CreateInstance(clsid, IID_IQMZ_Cryptography, CLSCTX_INPROC_SERVER);
  }

  std::string dir_;
};

TEST_F(ServerTest, RegistersItsIdentitiesAndRemovesThem) {
  ASSERT_EQ(CallEntry("DllRegisterServer"), S_OK);
  const std::string clsid = "CLSID\\{E70B0BD1-B1CE-41B6-AE14-38B63DD87F55}";
  struct Entry {
    std::string key;
    const char* name;
    std::string value;
  };
  // An entry with an empty value must still exist, as ReadText tells it apart from a missing one.
  // The two paths are the library's own location, which is where a client's creation call will
  // load it from.
  const Entry kEntries[] = {
      {"QMZ_Crypto.QMZ_Cryptography.1", nullptr, "QMZ_Cryptography Object"},
      {"QMZ_Crypto.QMZ_Cryptography.1\\CLSID", nullptr, "{E70B0BD1-B1CE-41B6-AE14-38B63DD87F55}"},
      {"QMZ_Crypto.QMZ_Cryptography", nullptr, "QMZ_Cryptography Object"},
      {"QMZ_Crypto.QMZ_Cryptography\\CLSID", nullptr, "{E70B0BD1-B1CE-41B6-AE14-38B63DD87F55}"},
      {"QMZ_Crypto.QMZ_Cryptography\\CurVer", nullptr, "QMZ_Crypto.QMZ_Cryptography.1"},
      {clsid, nullptr, "QMZ_Cryptography Object"},
      {clsid, "AppID", ""},
      {clsid + "\\ProgID", nullptr, "QMZ_Crypto.QMZ_Cryptography.1"},
      {clsid + "\\VersionIndependentProgID", nullptr, "QMZ_Crypto.QMZ_Cryptography"},
      {clsid + "\\InprocServer32", nullptr, LibraryPath()},
      {clsid + "\\InprocServer32", "ThreadingModel", ""},
      {clsid + "\\TypeLib", nullptr, "{45C1044F-7B8E-4A89-81B5-FF50AF5DE0CD}"},
      {"TypeLib\\{45C1044F-7B8E-4A89-81B5-FF50AF5DE0CD}\\1.0", nullptr, "QMZ_Crypto"},
      {"TypeLib\\{45C1044F-7B8E-4A89-81B5-FF50AF5DE0CD}\\1.0\\0\\win32", nullptr, LibraryPath()},
      {"Interface\\{B203C347-1A0C-4C9E-A716-1F5EB8361818}", nullptr, "IQMZ_Cryptography"},
      {"Interface\\{B203C347-1A0C-4C9E-A716-1F5EB8361818}\\TypeLib", nullptr,
       "{45C1044F-7B8E-4A89-81B5-FF50AF5DE0CD}"},
  };
  for (const Entry& e : kEntries) {
    SCOPED_TRACE(e.key + (e.name ? std::string(" : ") + e.name : std::string()));
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, e.key, e.name), e.value);
  }
  EXPECT_TRUE(KeyExists(clsid + "\\Programmable"));

  ASSERT_EQ(CallEntry("DllUnregisterServer"), S_OK);
  // Only the keys are checked now, since a removed key takes its values with it.
  for (const Entry& e : kEntries) {
    SCOPED_TRACE(e.key);
    EXPECT_FALSE(KeyExists(e.key));
  }
  // Unregistering again finds nothing to remove and still succeeds.
  EXPECT_EQ(CallEntry("DllUnregisterServer"), S_OK);
}

TEST_F(ServerTest, CreatedByProgIdItEnciphersAndDeciphersUntilUnregistered) {
  ComPtr<IQMZ_Cryptography> crypto;
  // Creation has to fail before registration; a success would mean that a registry other than this
  // test's own was consulted.
  EXPECT_TRUE(FAILED(Create(&crypto)));
  ASSERT_EQ(CallEntry("DllRegisterServer"), S_OK);
  ASSERT_EQ(Create(&crypto), S_OK);

  ComBstr hex, plain;
  ASSERT_EQ(crypto->SetCryptoMethod(W("reserved").get(), QMZ_CRYPTO_RIJNDAEL,
                                    W("0123456789ABCDEF").get()),
            S_OK);
  // The text has 20 characters, so it fills two 16-byte blocks and gives 64 hex digits.
  ASSERT_EQ(crypto->EncryptString(W("Quil Studio password").get(), hex.Receive()), S_OK);
  EXPECT_EQ(U(hex), "73BA4E38EC6E676C8C5E9A3334F823A3B908A3FC1EE6A9488AEB0E6C893D1497");
  ASSERT_EQ(crypto->DecryptString(hex.get(), plain.Receive()), S_OK);
  EXPECT_EQ(U(plain), "Quil Studio password");

  // The simple pair XORs each byte with the key: 'p' (0x70) ^ 'B' (0x42) gives the leading 32.
  ASSERT_EQ(crypto->EncryptSimpleString(W("password123").get(), hex.Receive()), S_OK);
  EXPECT_EQ(U(hex), "3200011D12043508444467");
  ASSERT_EQ(crypto->DecryptSimpleString(hex.get(), plain.Receive()), S_OK);
  EXPECT_EQ(U(plain), "password123");

  // The library stays loaded while an object lives.
  auto can_unload = plat::Library();
  ASSERT_TRUE(can_unload.Load(LibraryPath()));
  auto unload_now = can_unload.Function<DllCanUnloadNowFn>("DllCanUnloadNow");
  ASSERT_NE(unload_now, nullptr);
  EXPECT_EQ(unload_now(), S_FALSE);
  crypto.Reset();
  EXPECT_EQ(unload_now(), S_OK);
  // The test's own reference has to go first, or it would keep the library mapped after
  // CoFreeUnusedLibraries. From here on unload_now must not be called.
  can_unload.Free();
  // With no object left the library is unloaded.
  EXPECT_TRUE(IsMapped("libQMZ_Crypto.so"));
  plat::CoFreeUnusedLibraries();
  EXPECT_FALSE(IsMapped("libQMZ_Crypto.so"));

  ASSERT_EQ(CallEntry("DllUnregisterServer"), S_OK);
  EXPECT_TRUE(FAILED(Create(&crypto)));
}

// Runs fn in a child process and returns what it wrote to its pipe, or
// "<timeout>" / "<failed>" when it did not finish in time or cleanly.
std::string InChildProcess(const std::function<std::string()>& fn) {
  int fds[2];
  if (::pipe(fds) != 0) return "<failed>";
  // A failed expectation inside fn would be recorded only in the child's copy of the test state,
  // so fn reports through its returned text instead.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const std::string out = fn();
    // Everything goes out in a single write, and a short one turns into exit status 1. The child
    // leaves through _exit, so it neither runs the exit handlers copied from the parent nor
    // continues with the remaining tests.
    const ssize_t n = ::write(fds[1], out.data(), out.size());
    ::_exit(n == static_cast<ssize_t>(out.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string out;
  char buf[256];
  for (;;) {
    // The limit of 10 seconds applies to each wait for data, not to the child's whole run.
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) {
      ::kill(pid, SIGKILL);
      out = "<timeout>";
      break;
    }
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    // End of file arrives once the last write end is closed. The parent closed its own copy before
    // the loop; otherwise read would go on waiting after the child had gone.
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<failed>";
  return out;
}

TEST_F(ServerTest, AnotherProcessCreatesTheRegisteredObject) {
  ASSERT_EQ(CallEntry("DllRegisterServer"), S_OK);
  const std::string hex = InChildProcess([] {
    if (FAILED(plat::CoInitialize(nullptr))) return std::string("<no com>");
    std::string result;
    {
      // The inner block releases the object and the string before CoUninitialize runs.
      ComPtr<IQMZ_Cryptography> crypto;
      ComBstr out;
      if (FAILED(Create(&crypto)))
        result = "<not created>";
      else if (crypto->SetCryptoMethod(nullptr, QMZ_CRYPTO_TEA, W("0123456789ABCDEF").get()) != S_OK ||
               crypto->EncryptString(W("Quil Studio password").get(), out.Receive()) != S_OK)
        result = "<not enciphered>";
      else
        result = U(out);
    }
    plat::CoUninitialize();
    return result;
  });
  // TEA works on 8-byte blocks, so the 20 characters become 24 bytes and 48 hex digits.
  EXPECT_EQ(hex, "C4E31446926A01E2DBADE9BE9ACD79DB6B627BD0B2800C86");
  ASSERT_EQ(CallEntry("DllUnregisterServer"), S_OK);
  // The second child starts after the removal, so it shows that unregistering reaches other
  // processes too.
  EXPECT_EQ(InChildProcess([] {
              plat::CoInitialize(nullptr);
              ComPtr<IQMZ_Cryptography> crypto;
              const HRESULT hr = Create(&crypto);
              plat::CoUninitialize();
              return std::string(FAILED(hr) ? "refused" : "created");
            }),
            "refused");
}

// Gives each test a registered server and one object with no method chosen yet. The registration
// is not undone, because the private registry disappears with the test's folder.
class ObjectTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_EQ(CallEntry("DllRegisterServer"), S_OK);
    ASSERT_EQ(Create(&crypto_), S_OK);
  }
  void TearDown() override {
    // The object's code lives in the library, so it is released before the base class shuts COM
    // down.
    crypto_.Reset();
    ServerTest::TearDown();
  }

  // The first argument has no influence on the tested results: other tests pass different text or
  // null there and succeed as well.
  HRESULT Set(LONG method, std::string_view key) {
    return crypto_->SetCryptoMethod(W("any").get(), method, W(key).get());
  }
  HRESULT Encrypt(std::string_view text, std::string* out) {
    ComBstr r;
    const HRESULT hr = crypto_->EncryptString(W(text).get(), r.Receive());
    *out = U(r);
    if (FAILED(hr)) {
      // A failed call must leave no string in the output, so a caller has nothing to free.
      EXPECT_EQ(r.get(), nullptr);
    }
    return hr;
  }
  HRESULT Decrypt(std::string_view hex, std::string* out) {
    ComBstr r;
    const HRESULT hr = crypto_->DecryptString(W(hex).get(), r.Receive());
    *out = U(r);
    if (FAILED(hr)) {
      EXPECT_EQ(r.get(), nullptr);
    }
    return hr;
  }

  ComPtr<IQMZ_Cryptography> crypto_;
};

TEST_F(ObjectTest, EachMethodRoundTripsTextsThroughTheInterface) {
  // The texts cover the empty case, a partial block, exactly 16 bytes, one byte more, and Korean
  // text that takes 15 bytes in UTF-8. The last one is the marker that stands in for the empty
  // text.
  const char* kTexts[] = {"", "a", "sixteen byte txt", "seventeen bytes!!",
                          "\xEB\xB9\x84\xEB\xB0\x80\xEB\xB2\x88\xED\x98\xB8 pw",
                          "~!@@!~"};
  for (LONG method = 0; method <= 4; ++method) {
    ASSERT_EQ(Set(method, "0123456789ABCDEF"), S_OK);
    for (const char* text : kTexts) {
      SCOPED_TRACE(testing::Message() << "method " << method << " text " << text);
      // The starting "?" makes sure that an empty result really came from Decrypt.
      std::string hex, back = "?";
      ASSERT_EQ(Encrypt(text, &hex), S_OK);
      // Upper case is required because DecryptString refuses lower-case digits, so other output
      // could not be read back.
      for (char c : hex) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << hex;
      ASSERT_EQ(Decrypt(hex, &back), S_OK);
      // The marker itself reads back as the empty text, as it always has.
      EXPECT_EQ(back, std::string(text) == "~!@@!~" ? "" : text);
    }
  }
}

TEST_F(ObjectTest, EmptyTextAndBlockLengths) {
  ASSERT_EQ(Set(0, "0123456789ABCDEF"), S_OK);
  std::string hex;
  ASSERT_EQ(Encrypt("", &hex), S_OK);
  // The empty text still gives a whole block, which keeps it apart from the empty string that
  // DecryptString refuses.
  EXPECT_EQ(hex, "3D317920FB12E9835B2F1117329712ED");
  ASSERT_EQ(Encrypt(std::string(16, 'x'), &hex), S_OK);
  // A text that fills its block gets no padding block: 16 bytes stay 16, or 32 digits, and 17
  // bytes grow to 32, or 64 digits.
  EXPECT_EQ(hex.size(), 32u);
  ASSERT_EQ(Encrypt(std::string(17, 'x'), &hex), S_OK);
  EXPECT_EQ(hex.size(), 64u);
  ASSERT_EQ(Set(4, "0123456789ABCDEF"), S_OK);
  ASSERT_EQ(Encrypt(std::string(23, 'x'), &hex), S_OK);
  // Method 4 does not pad, so 23 bytes give exactly 46 digits.
  EXPECT_EQ(hex.size(), 46u);
}

TEST_F(ObjectTest, RefusesWithoutAUsableMethod) {
  std::string out;
  // No method has been chosen yet, which is reported with the same code as an unknown method or an
  // unusable key.
  EXPECT_EQ(Encrypt("x", &out), E_NOINTERFACE);
  EXPECT_EQ(Decrypt("00", &out), E_NOINTERFACE);

  ASSERT_EQ(Set(0, "0123456789ABCDEF"), S_OK);
  EXPECT_EQ(Set(5, "0123456789ABCDEF"), E_NOINTERFACE);
  // Both halves refuse after a failed choice (enciphering used to go on with
  // the earlier cipher while deciphering refused).
  EXPECT_EQ(Encrypt("x", &out), E_NOINTERFACE);
  // This is the valid ciphertext of the empty text under the key set above, so the refusal comes
  // from the missing method and not from the text.
  EXPECT_EQ(Decrypt("3D317920FB12E9835B2F1117329712ED", &out), E_NOINTERFACE);
  EXPECT_EQ(Set(-1, "k"), E_NOINTERFACE);

  ASSERT_EQ(Set(2, "0123456789ABCDEF"), S_OK);
  EXPECT_EQ(Set(2, ""), E_NOINTERFACE);  // an empty key
  EXPECT_EQ(Encrypt("x", &out), E_NOINTERFACE);
  EXPECT_EQ(Decrypt("7087C284F85B7526", &out), E_NOINTERFACE);

  // A failed choice is not final: setting a valid method makes the object usable again, and the
  // ciphertext refused just above now decrypts.
  ASSERT_EQ(Set(2, "0123456789ABCDEF"), S_OK);
  ASSERT_EQ(Decrypt("7087C284F85B7526", &out), S_OK);
  EXPECT_EQ(out, "");
}

TEST_F(ObjectTest, DecryptStringRefusesBadText) {
  ASSERT_EQ(Set(0, "0123456789ABCDEF"), S_OK);
  // In order: no data, a single byte where a 16-byte block is needed, valid ciphertext in lower
  // case, and a last character that is no hex digit. The method is usable here, so the code is
  // E_FAIL and not E_NOINTERFACE.
  const char* kBad[] = {"", "3D", "3d317920fb12e9835b2f1117329712ed",
                        "3D317920FB12E9835B2F1117329712E-"};
  for (const char* bad : kBad) {
    SCOPED_TRACE(bad);
    std::string out;
    EXPECT_EQ(Decrypt(bad, &out), E_FAIL);
  }
}

TEST_F(ObjectTest, ObjectsDoNotInfluenceEachOther) {
  ComPtr<IQMZ_Cryptography> other;
  ASSERT_EQ(Create(&other), S_OK);
  ASSERT_EQ(Set(0, "0123456789ABCDEF"), S_OK);
  // The second object is set up after the first, so a cipher shared between them would show as a
  // wrong first result. Both results are 32 digits long, so only their values can tell the ciphers
  // apart.
  ASSERT_EQ(other->SetCryptoMethod(nullptr, 2, W("k3y").get()), S_OK);
  std::string hex;
  ASSERT_EQ(Encrypt("0123456789abcdef", &hex), S_OK);
  EXPECT_EQ(hex, "2AE1068641014724B8D0CBAB7D9E054E");
  ComBstr r;
  ASSERT_EQ(other->EncryptString(W("0123456789abcdef").get(), r.Receive()), S_OK);
  EXPECT_EQ(U(r), "A7C52081528BA26599818DFC35C58153");
}

// The simple pair needs no SetCryptoMethod call, since its key comes from the settings.
TEST_F(ObjectTest, SimplePair) {
  struct Case {
    std::string plain;
    const char* hex;
  };
  // The 30 letters run past the 25-byte key, so the last five bytes repeat the first five,
  // 0320332F24. The last entry is one character but two UTF-8 bytes, C3 A9, which shows that the
  // XOR works on UTF-8 and not on UTF-16 units.
  const Case kCases[] = {
      {"", ""},
      {"password123", "3200011D12043508444467"},
      {std::string(30, 'A'), "0320332F242A062D3437152E31203B0C243328022E252419380320332F24"},
      {"\xC3\xA9", "81C8"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.plain);
    ComBstr hex, plain;
    ASSERT_EQ(crypto_->EncryptSimpleString(W(c.plain).get(), hex.Receive()), S_OK);
    EXPECT_EQ(U(hex), c.hex);
    ASSERT_EQ(crypto_->DecryptSimpleString(hex.get(), plain.Receive()), S_OK);
    EXPECT_EQ(U(plain), c.plain);
  }
  ComBstr out;
  // An unpaired last character is ignored; lower case is refused.
  ASSERT_EQ(crypto_->DecryptSimpleString(W("3200011D12043508444467F").get(), out.Receive()), S_OK);
  EXPECT_EQ(U(out), "password123");
  EXPECT_EQ(crypto_->DecryptSimpleString(W("3200011d12").get(), out.Receive()), E_FAIL);
  // The variable held a string before the call, so null shows that a failure also clears an
  // earlier result.
  EXPECT_EQ(out.get(), nullptr);
  // Deciphered bytes that are not UTF-8: Korean code-page text from older
  // peers is converted (C7 D1 is "한"); other bytes become U+FFFD (0xBD ^ 'B' = 0xFF).
  ASSERT_EQ(crypto_->DecryptSimpleString(W("85B0").get(), out.Receive()), S_OK);
  EXPECT_EQ(U(out), "한");
  ASSERT_EQ(crypto_->DecryptSimpleString(W("BD").get(), out.Receive()), S_OK);
  EXPECT_EQ(U(out), "\xEF\xBF\xBD");
  // A zero byte stays part of the text.
  ASSERT_EQ(crypto_->DecryptSimpleString(W("4261").get(), out.Receive()), S_OK);
  // Both bytes equal their key bytes, 0x42 and 0x61, so they decipher to two zero characters.
  EXPECT_EQ(out.length(), 2u);
  // The text ends at its first zero character.
  const char16_t with_nul[] = u"pass\0word";
  // The length is given explicitly, because a view made from the pointer alone would already stop
  // at the embedded zero and never test it.
  ComBstr nul(std::u16string_view(with_nul, 9));
  ASSERT_EQ(crypto_->EncryptSimpleString(nul.get(), out.Receive()), S_OK);
  // These are the four bytes of "pass", the same as at the start of "password123".
  EXPECT_EQ(U(out), "3200011D");
  // A null string is the empty text.
  ASSERT_EQ(crypto_->EncryptSimpleString(nullptr, out.Receive()), S_OK);
  EXPECT_EQ(U(out), "");
}

TEST_F(ObjectTest, BadArguments) {
  EXPECT_EQ(crypto_->EncryptSimpleString(W("x").get(), nullptr), E_POINTER);
  // No method is set in this test, so E_POINTER also shows that the output pointer is checked
  // before the method.
  EXPECT_EQ(crypto_->DecryptString(W("00").get(), nullptr), E_POINTER);
  // 0xD800 is the first half of a surrogate pair and needs a second half after it, which 'a' is
  // not. Such text has no UTF-8 form and is refused, not enciphered with a replacement character.
  const char16_t lone[] = {0xD800, u'a'};
  ComBstr bad(std::u16string_view(lone, 2));
  ComBstr out;
  EXPECT_EQ(crypto_->EncryptSimpleString(bad.get(), out.Receive()), E_INVALIDARG);
  // Starting from a value that is not null proves that the failed QueryInterface itself cleared
  // the pointer, as COM requires.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(crypto_->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
}

// Built on ServerTest because the ObjectTest setup loads the library before the test body runs,
// which would be too early for a setting written here to count.
TEST_F(ServerTest, SimpleKeyIsASettingReadWhenTheLibraryLoads) {
  // A key in the user's configuration overrides the shipped one.
  ASSERT_TRUE(plat::WritePrivateProfileString("QMZ_Crypto", "SimpleCipherKey", "AB",
                                              dir_ + "/QMZ_Crypto.ini")
                  .ok());
  ASSERT_EQ(CallEntry("DllRegisterServer"), S_OK);
  ComPtr<IQMZ_Cryptography> crypto;
  ASSERT_EQ(Create(&crypto), S_OK);
  ComBstr hex;
  ASSERT_EQ(crypto->EncryptSimpleString(W("AB\x01").get(), hex.Receive()), S_OK);
  // The two-letter key wraps around: 'A' ^ 'A' = 0, 'B' ^ 'B' = 0, and 0x01 ^ 'A' (0x41) = 0x40.
  EXPECT_EQ(U(hex), "000040");
}

// Simple text can be read only with the key it was written with, so changing the shipped value
// would cut off existing peers. A missing file or entry falls back to the empty default and fails
// the comparison too.
TEST(ShippedSettings, CarryTheSimpleKeyPeersUse) {
  const std::string ini = std::string(QMZ_TEST_PROGRAM_DIR) + "/QMZ_Crypto.ini";
  EXPECT_EQ(plat::GetPrivateProfileString("QMZ_Crypto", "SimpleCipherKey", "", ini),
            "BarnekGluvTopazMeriCodeXy");
}

}  // namespace
