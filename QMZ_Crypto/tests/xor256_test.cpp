/*
 * Checks Crypto_XOR256Block and Crypto_XOR256Stream against pinned ciphertexts, by round trips and
 * by the error texts they throw. SetKey comes first; after it the stream cipher, and the block
 * cipher in its chaining modes, carry state from one call to the next. RestartChain puts that
 * state back to where SetKey left it, so a test restarts an object before deciphering what the
 * same object enciphered. ECB needs no restart, because its blocks do not depend on each other.
 */
#include <gtest/gtest.h>

#include "core/xor256.h"
#include "tests/test_util.h"

namespace qmz_crypto {
namespace {
using test::Decrypt;
using test::Encrypt;
using test::ErrorOf;
using test::Hex;
using test::HexOf;
using test::Text;

TEST(XOR256Block, KnownAnswers) {
  struct Case {
    const char* key;
    std::string plain;
    int bs, er, ir;
    const char* cipher;
  };
  const Case kTexts[] = {
      {"XOR256 key", "sixteen byte blk", 16, 4, 4, "1F18BB7AA0294D8103FC121CA3DBAA2A"},
      {"k", std::string(16, '\0'), 16, 4, 4, "6A48E37D89092CD979E282246FE48410"},
      {"odd", "abcde", 5, 3, 2, "5F128183F6"},
  };
  for (const Case& c : kTexts) {
    SCOPED_TRACE(c.key);
    const Bytes key = Text(c.key);
    Crypto_XOR256Block x;
    x.SetKey(key.data(), static_cast<int>(key.size()), nullptr, c.bs, c.er, c.ir, kModeECB,
             kPadZero);
    EXPECT_EQ(HexOf(Encrypt(x, Text(c.plain))), c.cipher);
    EXPECT_EQ(Decrypt(x, Hex(c.cipher)), Text(c.plain));
  }
}

TEST(XOR256Block, RoundTripsForEveryBlockSizeRoundCountAndMode) {
  const Bytes key = Text("every size");
  for (int bs = 1; bs <= 256; ++bs) {
    // Three blocks make the chaining modes pass state across block borders, which a single block
    // would not show.
    Bytes data(static_cast<std::size_t>(bs) * 3);
    // The step 31 is odd, so no value repeats within 256 bytes and a misplaced byte in a block
    // shows up. The sum wraps at a byte: with bs 4, byte 9 is 283 - 256 = 27.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + bs);
    for (int er : {1, 2, 3, 4})
      for (int ir : {1, 2, 5})
        for (int mode : {kModeECB, kModeCBC, kModeCFB}) {
          Crypto_XOR256Block x;
          x.SetKey(key.data(), static_cast<int>(key.size()), nullptr, bs, er, ir, mode, kPadZero);
          const Bytes enc = Encrypt(x, data);
          // Enciphering in CBC or CFB leaves the chain at the last block, while deciphering has to
          // begin from the starting chain.
          x.RestartChain();
          ASSERT_EQ(Decrypt(x, enc), data) << "bs " << bs << " er " << er << " ir " << ir
                                           << " mode " << mode;
        }
  }
}

TEST(XOR256Block, SetKeyRefusalsCarryTheirTexts) {
  const std::uint8_t k[4] = {1, 2, 3, 4};
  struct Case {
    int bs, er, ir, mode, padding;
    const char* text;
  };
  // Every row but the last breaks one rule. The last breaks all five, and the text it expects
  // shows that the block size is checked first.
  const Case kCases[] = {
      {0, 4, 4, 0, 0, kErrIllegalBlockSize},  {257, 4, 4, 0, 0, kErrIllegalBlockSize},
      {16, 0, 4, 0, 0, kErrExternalRounds},   {16, 4, 0, 0, 0, kErrInternalRounds},
      {16, 4, 4, 3, 0, kErrIllegalMode},      {16, 4, 4, 0, 3, kErrIllegalPadding},
      {0, 0, 0, 9, 9, kErrIllegalBlockSize},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.bs << "/" << c.er << "/" << c.ir << "/" << c.mode << "/"
                                    << c.padding);
    Crypto_XOR256Block x;
    EXPECT_EQ(ErrorOf([&] { x.SetKey(k, 4, nullptr, c.bs, c.er, c.ir, c.mode, c.padding); }),
              c.text);
    // A refused SetKey must not leave the object looking ready for use.
    EXPECT_FALSE(x.keyed());
  }
  Crypto_XOR256Block x;
  EXPECT_EQ(ErrorOf([&] { x.SetKey(nullptr, 4, nullptr, 16, 4, 4, 0, 0); }), kErrNoKeyData);
  EXPECT_EQ(ErrorOf([&] { x.SetKey(k, 0, nullptr, 16, 4, 4, 0, 0); }), kErrKeyLength);
}

TEST(XOR256Stream, KnownAnswers) {
  struct Case {
    const char* key;
    std::string plain;
    const char* cipher;
  };
  const Case kCases[] = {
      {"XOR256 key", "stream text of any length",
       "F520D408B3CE373F2902DD88B584EC9C14F11397648423D9BF"},
      {"k", std::string(5, '\0'), "57B7874DC1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    const Bytes key = Text(c.key);
    Crypto_XOR256Stream s;
    s.SetKey(key.data(), static_cast<int>(key.size()), 4);
    // The answer -1 marks a cipher without blocks: the 25-byte text below gives exactly 25 bytes.
    EXPECT_EQ(s.GetBlockSize(), -1);
    EXPECT_EQ(HexOf(Encrypt(s, Text(c.plain))), c.cipher);
    s.RestartChain();
    EXPECT_EQ(Decrypt(s, Hex(c.cipher)), Text(c.plain));
  }
}

TEST(XOR256Stream, RestartChainReturnsToTheKeyedState) {
  const Bytes key = Text("stream");
  Crypto_XOR256Stream s;
  s.SetKey(key.data(), 6, 4);
  const Bytes plain = Text("same text");
  const Bytes first = Encrypt(s, plain);
  EXPECT_EQ(first.size(), plain.size());
  // Without a restart the generator and carry go on.
  const Bytes second = Encrypt(s, plain);
  EXPECT_NE(second, first);
  // Enciphering in two calls equals one call: the carry runs on.
  s.RestartChain();
  Bytes joined = Encrypt(s, plain);
  const Bytes tail = Encrypt(s, plain);
  joined.insert(joined.end(), tail.begin(), tail.end());
  Bytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(joined, both);
  s.RestartChain();
  EXPECT_EQ(Encrypt(s, plain), first);
  // A second cipher keyed alike deciphers without a restart.
  Crypto_XOR256Stream t;
  t.SetKey(key.data(), 6, 4);
  EXPECT_EQ(Decrypt(t, first), plain);
  // The order counts: second was made with the state that first left behind, so t has to decipher
  // first before it.
  EXPECT_EQ(Decrypt(t, second), plain);
}

TEST(XOR256Stream, Refusals) {
  Crypto_XOR256Stream s;
  std::uint8_t b[4] = {};
  EXPECT_EQ(ErrorOf([&] { s.EncryptBlocks(b, b + 2, 1); }), kErrNotInitialized);
  EXPECT_EQ(ErrorOf([&] { s.RestartChain(); }), kErrNotInitialized);
  EXPECT_EQ(ErrorOf([&] { s.SetKey(b, 4, 0); }), kErrInternalRounds);
  EXPECT_EQ(ErrorOf([&] { s.SetKey(b, 0, 4); }), kErrKeyLength);
  s.SetKey(b, 4, 4);
  // Once keyed, a zero length is refused with the block size text, although a stream has no block
  // size.
  EXPECT_EQ(ErrorOf([&] { s.EncryptBlocks(b, b + 2, 0); }), kErrIllegalBlockSize);
  EXPECT_EQ(ErrorOf([&] { s.DecryptBlocks(b, b + 2, 0); }), kErrIllegalBlockSize);
  // The length stays 3, since a stream has no block to fill up.
  EXPECT_EQ(s.PadBuffer(b, 3), 3);
}

}  // namespace
}  // namespace qmz_crypto
