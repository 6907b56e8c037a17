/*
 * Pins the hex forms of Crypto_StringCipher for methods 0 to 4 and of the keyed XOR pair
 * SimpleEncrypt and SimpleDecrypt. SelectMethod has to set a method and key before EncryptText
 * turns text into upper-case hex or DecryptText turns it back. The two families differ at the
 * edges: DecryptText ends the text at a zero byte and refuses empty hex, while SimpleDecrypt keeps
 * zero bytes and takes empty hex as empty text.
 */
#include <gtest/gtest.h>

#include "core/string_cipher.h"
#include "tests/test_util.h"

namespace qmz_crypto {
namespace {

constexpr char kStoreKey[] = "0123456789ABCDEF";

struct Pin {
  int method;
  const char* key;
  const char* text;
  // Upper-case hex whose length shows the padding: the 20-byte first text gives 64 digits (32
  // bytes) with methods 0 and 3, 48 digits (24 bytes) with 1 and 2, and 40 digits (20 bytes) with
  // method 4.
  const char* hex;
};

// Ciphertexts computed once with independent implementations and pinned:
// peers decipher these exact forms.
const Pin kPins[] = {
    {0, kStoreKey, "Quil Studio password", "73BE5D565DB295A69B447D62FB688C79A3ADC31CBD49CD89920E774C3C24F034"},
    {1, kStoreKey, "Quil Studio password", "A13FDD21C476E9DDA362024D450450CCA45466BA62BA722E"},
    {2, kStoreKey, "Quil Studio password", "C4B72F8B0E6AD762B8160D63C98460BC033FED6138A31E86"},
    {3, kStoreKey, "Quil Studio password", "75A04E65E490D94C00051AD837BF193FECCC59EB4FB4FC2C521CB589832445AE"},
    {4, kStoreKey, "Quil Studio password", "B633411DADD707229B635DD275B364E2D6CF2C10"},
    {0, kStoreKey, "", "3D317920FB12E9835B2F1117329712ED"},
    {1, kStoreKey, "", "0250652D242A4741"},
    {2, kStoreKey, "", "7087C284F85B7526"},
    {3, kStoreKey, "", "4039AE36432B6ED55142FA1F2EC94C3D"},
    {4, kStoreKey, "", "D96373B26B82"},
    {0, kStoreKey, "\xEB\xB9\x84\xEB\xB0\x80\xEB\xB2\x88\xED\x98\xB8 pw", "CAF1D7B6CEE9A63D96D7B8EC6DDF7C61"},
    {1, kStoreKey, "\xEB\xB9\x84\xEB\xB0\x80\xEB\xB2\x88\xED\x98\xB8 pw", "68788A3207D90ECE318551864032630F"},
    {2, kStoreKey, "\xEB\xB9\x84\xEB\xB0\x80\xEB\xB2\x88\xED\x98\xB8 pw", "13D245A95A55F74F972A59D772211C26"},
    {3, kStoreKey, "\xEB\xB9\x84\xEB\xB0\x80\xEB\xB2\x88\xED\x98\xB8 pw", "0621AD8E195616D552F91A7C49848C08"},
    {4, kStoreKey, "\xEB\xB9\x84\xEB\xB0\x80\xEB\xB2\x88\xED\x98\xB8 pw", "C85EB8E8E481CF95BDCA3A4D4FE111"},
    {0, "k3y", "0123456789abcdef", "4514E73ABD3D7FC02E8349C76A57A9FF"},
    {1, "k3y", "0123456789abcdef", "23B2845CA850A384C17F124919CC863C"},
    {2, "k3y", "0123456789abcdef", "A7C52081528BA26599818DFC35C58153"},
    {3, "k3y", "0123456789abcdef", "0A9844BEC01C1F2AF8088ECDB1E33D1A"},
    {4, "k3y", "0123456789abcdef", "EC02E0D08D5968D9665A511D5AA4ADD0"},
};

TEST(StringCipher, EachMethodGivesThePinnedTextsBothWays) {
  for (const Pin& p : kPins) {
    SCOPED_TRACE(testing::Message() << "method " << p.method << " key " << p.key << " text "
                                    << p.text);
    Crypto_StringCipher c;
    ASSERT_TRUE(c.SelectMethod(p.method, p.key, kModeECB, kPadZero));
    std::string hex, text;
    ASSERT_TRUE(c.EncryptText(p.text, &hex));
    EXPECT_EQ(hex, p.hex);
    // Again on the same holder: every text starts from a restarted chain.
    ASSERT_TRUE(c.EncryptText(p.text, &hex));
    EXPECT_EQ(hex, p.hex);
    // The whole strings are compared, so padding left at the end would fail here; for the empty
    // rows the enciphered marker must also come back as nothing.
    ASSERT_TRUE(c.DecryptText(p.hex, &text));
    EXPECT_EQ(text, p.text);
  }
}

TEST(StringCipher, LengthsFollowTheBlockSize) {
  struct Case {
    int method;
    std::size_t text;
    std::size_t hex;
  };
  // A text that fills its blocks exactly gets no extra one: with method 0, 16 bytes give 32 digits
  // but 17 give 64. Empty text is enciphered as the marker, so method 4 gives 12 digits instead of
  // none.
  const Case kCases[] = {
      {0, 16, 32}, {0, 17, 64}, {0, 0, 32}, {1, 8, 16}, {1, 9, 32}, {2, 1, 16},
      {3, 16, 32}, {3, 31, 64}, {4, 1, 2},  {4, 37, 74}, {4, 0, 12},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(testing::Message() << k.method << "/" << k.text);
    Crypto_StringCipher c;
    ASSERT_TRUE(c.SelectMethod(k.method, kStoreKey, 0, 0));
    std::string hex;
    ASSERT_TRUE(c.EncryptText(std::string(k.text, 'x'), &hex));
    EXPECT_EQ(hex.size(), k.hex);
  }
}

TEST(StringCipher, TheMarkerAndZeroBytesEndTheText) {
  Crypto_StringCipher c;
  ASSERT_TRUE(c.SelectMethod(0, kStoreKey, 0, 0));
  // The starting value of text shows whether DecryptText really clears its output.
  std::string empty_hex, marker_hex, text = "unchanged";
  ASSERT_TRUE(c.EncryptText("", &empty_hex));
  ASSERT_TRUE(c.EncryptText(kEmptyTextMarker, &marker_hex));
  EXPECT_EQ(empty_hex, marker_hex);
  ASSERT_TRUE(c.DecryptText(marker_hex, &text));
  EXPECT_EQ(text, "");
  // A zero byte inside the text cuts it when deciphered.
  std::string hex;
  // The explicit length keeps all five bytes; built from the literal alone, the string would stop
  // at the zero.
  ASSERT_TRUE(c.EncryptText(std::string("ab\0cd", 5), &hex));
  ASSERT_TRUE(c.DecryptText(hex, &text));
  EXPECT_EQ(text, "ab");
}

TEST(StringCipher, RefusesWhatItCannotDecipher) {
  Crypto_StringCipher none;
  std::string out;
  EXPECT_FALSE(none.EncryptText("x", &out));
  EXPECT_FALSE(none.DecryptText("00", &out));

  Crypto_StringCipher c;
  ASSERT_TRUE(c.SelectMethod(0, kStoreKey, 0, 0));
  const char* kBad[] = {
      "",                                  // empty
      "3D",                                // one byte, not a block
      "3",                                 // no whole pair
      "3d317920fb12e9835b2f1117329712ed",  // lower case
      "3D317920FB12E9835B2F1117329712EG",  // not a digit
  };
  for (const char* bad : kBad) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(c.DecryptText(bad, &out));
  }
  // An unpaired last character is ignored.
  ASSERT_TRUE(c.DecryptText("3D317920FB12E9835B2F1117329712EDZ", &out));
  // The 33 characters hold 16 whole pairs, which are the pinned method 0 form of the empty text.
  EXPECT_EQ(out, "");

  Crypto_StringCipher stream;
  ASSERT_TRUE(stream.SelectMethod(4, kStoreKey, 0, 0));
  EXPECT_FALSE(stream.DecryptText("7", &out));
  EXPECT_TRUE(stream.DecryptText("D9", &out));
}

TEST(StringCipher, SelectMethodReplacesOrDropsTheCipher) {
  Crypto_StringCipher c;
  EXPECT_FALSE(c.SelectMethod(5, kStoreKey, 0, 0));
  EXPECT_FALSE(c.has_method());
  EXPECT_FALSE(c.SelectMethod(-1, kStoreKey, 0, 0));
  ASSERT_TRUE(c.SelectMethod(2, kStoreKey, 0, 0));
  // A number outside 0 to 4 returns false, but a bad key or mode throws. The cipher selected just
  // before is gone after the throw, so a caller that catches the error cannot go on with the old
  // key.
  EXPECT_EQ(test::ErrorOf([&] { c.SelectMethod(2, "", 0, 0); }), kErrKeyLength);
  EXPECT_FALSE(c.has_method());
  EXPECT_EQ(test::ErrorOf([&] { c.SelectMethod(0, kStoreKey, 4, 0); }), kErrIllegalMode);
  EXPECT_FALSE(c.has_method());
}

TEST(SimpleCipher, XorsWithTheKeyAndWritesUpperCaseHex) {
  const std::string key = "BarnekGluvTopazMeriCodeXy";
  struct Case {
    std::string text;
    const char* hex;
  };
  // Each text byte is XORed with the key byte at the same place, and the key starts over when it
  // runs out: 'p' (70) with 'B' (42) gives 32. The key has 25 characters, so in the 30-byte case
  // the first five output bytes, 0320332F24, come again at the end.
  const Case kCases[] = {
      {"", ""},
      {"password123", "3200011D12043508444467"},
      {std::string(30, 'A'), "0320332F242A062D3437152E31203B0C243328022E252419380320332F24"},
      {"\xC3\xA9", "81C8"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SimpleEncrypt(c.text, key), c.hex);
    std::string back;
    ASSERT_TRUE(SimpleDecrypt(c.hex, key, &back));
    EXPECT_EQ(back, c.text);
  }
  std::string out;
  ASSERT_TRUE(SimpleDecrypt("3200011D12043508444467F", key, &out));  // odd length
  EXPECT_EQ(out, "password123");
  EXPECT_FALSE(SimpleDecrypt("3200011d12", key, &out));
  // A zero byte deciphers as part of the text.
  ASSERT_TRUE(SimpleDecrypt("4261", key, &out));
  // 42 and 61 are the key's first two bytes, so both XOR to zero; the expected string needs its
  // explicit length to hold them.
  EXPECT_EQ(out, std::string("\0\0", 2));
}

}  // namespace
}  // namespace qmz_crypto
