// The cipher-service client, the text helpers and the cleaning of names.
#include <gtest/gtest.h>

#include <mutex>

#include "QMZ_HttpDown/QMZ_HttpDown.h"
#include "QMZ_StoreUtil.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/settings.h"
#include "store_test_util.h"

namespace {

using namespace QMZ::Util;

// The list is made at first use and lives on between tests, so a test that counts boxes must start
// from an emptied one; the fixture's SetUp does that.
std::vector<std::string>& Boxes() {
  static std::vector<std::string> boxes;
  return boxes;
}

// Stands in for the message box: caption and text are joined by "|", so one comparison checks
// both. "Error|" is thus a box with the caption "Error" and no text.
int RecordBox(HWND, const char* text, const char* caption, UINT) {
  Boxes().push_back(std::string(caption) + "|" + text);
  return 1;
}

TEST(StoreUtil, TextHelpers) {
  // The rows sit on the edges of the format. Minutes are not carried into hours: 6000 seconds are
  // 100 minutes and give "100:00".
  const std::pair<DWORD, const char*> times[] = {{0, "00:00"}, {59, "00:59"}, {3599, "59:59"}, {6000, "100:00"}};
  for (const auto& [seconds, text] : times) EXPECT_EQ(FormatMinSec(seconds), text);
  EXPECT_EQ(AtoiOrZero(nullptr), 0);
  EXPECT_EQ(AtoiOrZero("12abc"), 12);
  EXPECT_EQ(AtoiOrZero("abc"), 0);
  EXPECT_EQ(AtoiOrZero("  -7"), -7);
  // Two hex digits and the closing zero.
  char hex[3];
  ByteToHex(10, hex);
  EXPECT_STREQ(hex, "0A");
  ByteToHex(255, hex);
  EXPECT_STREQ(hex, "FF");
  EXPECT_EQ(FormatString("%s-%04d", "a", 7), "a-0007");
  // Case is ignored, but blanks are not trimmed: " true" counts as false.
  const std::pair<const char*, bool> flags[] = {{"TRUE", true}, {"tRuE", true}, {"1", true},    {"false", false},
                                                {"yes", false}, {"", false},    {" true", false}};
  for (const auto& [text, value] : flags) EXPECT_EQ(StrToBool(text), value) << text;
  EXPECT_FALSE(StrToBool(nullptr));
}

TEST(StoreUtil, SanitizeFileNameAndCleanName) {
  struct Case {
    const char* text;
    int mode;
    const char* result;
    int answer;
  };
  // The mode decides about colons and separators: "a:b?c" becomes "a;b_c" in mode 0 and keeps its
  // colon in mode 1, while "?" turns into "_" in both. The third row shows the one-for-one
  // replacements: quotes become an apostrophe, angle brackets become round ones, and the comma
  // stays.
  const Case cases[] = {
      {"a:b?c", 0, "a;b_c", 1},
      {"a:b?c", 1, "a:b_c", 1},
      {"x\\y/z*|\"<>,", 0, "x_y_z__'(),", 1},
      {"/music/a\\b", 1, "/music/a\\b", 1},
      {"http://host/x?y", 0, "http://host/x?y", 0},  // an address: left alone
      {"", 0, "", 1},
      // Bytes of UTF-8 sequences are never touched.
      {"노래|가수", 0, "노래_가수", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // SanitizeFileName writes into the buffer it is given, so each row works on a copy of its
    // literal. Comparing the whole string afterwards also proves that the length did not change.
    std::string text = c.text;
    EXPECT_EQ(SanitizeFileName(text.data(), c.mode), c.answer);
    EXPECT_EQ(text, c.result);
  }
  // Names from answers: no address exemption, and "." or ".." refused.
  EXPECT_EQ(CleanName("http://evil/../../x", 0), "http;__evil_.._.._x");
  EXPECT_EQ(CleanName("..", 0), "");
  EXPECT_EQ(CleanName(".", 1), "");
  // The refusal is for exactly one or two dots; three dots are an ordinary name.
  EXPECT_EQ(CleanName("...", 0), "...");
  EXPECT_EQ(CleanName("a/b", 1), "a/b");
}

class StoreCipherClient : public testing::Test {
 protected:
  // The recorder replaces the real box for the whole test, so a failure can be counted and no
  // window waits for an answer.
  void SetUp() override {
    QMZ::HttpDown::SetMessageBoxHandler(&RecordBox);
    Boxes().clear();
  }
  void TearDown() override { QMZ::HttpDown::SetMessageBoxHandler(nullptr); }
};

TEST_F(StoreCipherClient, DecipheringThroughTheService) {
  storetest::Cipher cipher;
  QMZ_Crypto client;
  const std::string key = "0123456789abcdef";
  // Key lengths are checked before anything else: no object, no box.
  EXPECT_EQ(client.Decrypt("00", 0, "0123456789abcde"), nullptr);
  // The keys tried here have 15 and 17 characters, one on each side of the 16 that are accepted.
  EXPECT_EQ(client.Decrypt("00", 0, "0123456789abcdefg"), nullptr);
  EXPECT_EQ(client.Decrypt(nullptr, 0, key.c_str()), nullptr);
  EXPECT_EQ(client.Decrypt("00", 0, nullptr), nullptr);
  EXPECT_TRUE(Boxes().empty());
  // Every method, and the simple cipher.
  for (LONG method = 0; method < 5; ++method) {
    SCOPED_TRACE(method);
    // A round trip: the helper enciphers with the same method and key that the client is then
    // given. The Korean text makes multi-byte characters take part.
    const std::string enciphered = cipher.Session("세션 텍스트", method, key);
    auto plain = client.Decrypt(enciphered.c_str(), method, key.c_str());
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain.get(), "세션 텍스트");
  }
  auto simple = client.DecryptSimple(cipher.Simple("간단").c_str());
  ASSERT_NE(simple, nullptr);
  EXPECT_STREQ(simple.get(), "간단");
  // An empty plain text is an empty array of its own, not null.
  auto empty1 = client.DecryptSimple("");
  auto empty2 = client.DecryptSimple("");
  ASSERT_NE(empty1, nullptr);
  EXPECT_STREQ(empty1.get(), "");
  // Both results are still held here, so different addresses prove two separate arrays.
  EXPECT_NE(empty1.get(), empty2.get());
  EXPECT_TRUE(Boxes().empty());
  // A method the object does not know: a box with an empty text, and null.
  EXPECT_EQ(client.Decrypt("00", 9, key.c_str()), nullptr);
  // Stops the test if no box came, since the next line reads element 0.
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "Error|");
  // A text that is not a cipher text: the same.
  EXPECT_EQ(client.DecryptSimple("XYZ"), nullptr);
  // The list was not cleared in between: one box from the unknown method and one from this text.
  EXPECT_EQ(Boxes().size(), 2u);
}

TEST_F(StoreCipherClient, WithoutTheServiceNothingIsShownAndTheNextCallTriesAgain) {
  storetest::Cipher cipher;
  // Enciphered while the service is still registered, so the same text serves the failing calls
  // and the last, successful one.
  const std::string enciphered = cipher.Simple("abc");
  ASSERT_EQ(storetest::CipherEntry("DllUnregisterServer"), S_OK);
  QMZ_Crypto client;
  EXPECT_EQ(client.DecryptSimple(enciphered.c_str()), nullptr);
  EXPECT_EQ(client.Decrypt(enciphered.c_str(), 0, "0123456789abcdef"), nullptr);
  EXPECT_TRUE(Boxes().empty());
  ASSERT_EQ(storetest::CipherEntry("DllRegisterServer"), S_OK);
  // The same client object is used again on purpose: its earlier failures must not be remembered.
  auto plain = client.DecryptSimple(enciphered.c_str());
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(plain.get(), "abc");
}

TEST(StoreUtil, ServersComeFromTheConfiguration) {
  auto dir = plat::UniqueTempFolder("config");
  ASSERT_TRUE(dir);
  ::setenv("QMZ_CONFIG_DIR", dir->c_str(), 1);
  const std::string file = plat::Join(plat::ConfigFolder(), plat::kSuiteConfigFile);
  ASSERT_TRUE(plat::WriteFileAtomic(file, "[MusicStore]\nStoreServer=https://store.example:8443/\nPictureServer=\n"));
  // The closing slash is dropped and the port is kept.
  EXPECT_EQ(StoreServer(), "https://store.example:8443");
  EXPECT_EQ(PictureServer(), "");
  // The shipped configuration leaves them empty.
  (void)plat::DeleteFile(file);
  // The file is gone and the address with it, so the first answer was not kept from the earlier
  // call.
  EXPECT_EQ(StoreServer(), "");
}

}  // namespace
