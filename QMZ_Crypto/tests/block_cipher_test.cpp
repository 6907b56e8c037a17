/*
 * Checks the block ciphers against known answers, and the key, padding and chaining rules they
 * share. Known-answer tests key a cipher in ECB mode, where each block stands alone, and compare
 * the result with fixed hexadecimal; round trips then cover modes and sizes without a fixed
 * answer. Chained tests call RestartChain between the two directions, because a cipher object
 * remembers its last block. Refusals are compared by error text. Some tests build the class
 * directly and others go through MakeMethod, which takes a method number and a key text.
 */
#include <gtest/gtest.h>

#include "core/blowfish.h"
#include "core/rijndael.h"
#include "core/xtea.h"
#include "tests/test_util.h"

namespace qmz_crypto {
namespace {
using test::Decrypt;
using test::Encrypt;
using test::ErrorOf;
using test::Hex;
using test::HexOf;
using test::Text;

struct Vector {
  const char* key;
  const char* plain;
  const char* cipher;
};

TEST(Rijndael, MatchesAesKnownAnswers) {
  const Vector kVectors[] = {
      // FIPS-197 appendix B and C.1 to C.3
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32"},
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
       "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
  };
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.key);
    const Bytes key = Hex(v.key);
    Crypto_Rijndael aes;
    aes.SetKey(key.data(), static_cast<int>(key.size()), nullptr, static_cast<int>(key.size()), 16,
               kModeECB, kPadZero);
    // With 16-byte blocks the rounds are the key's 32-bit words plus 6: 10, 12 and 14 for 16, 24
    // and 32 bytes.
    EXPECT_EQ(aes.rounds(), static_cast<int>(key.size()) / 4 + 6);
    // The vectors here are lower case, so the expected text goes through Hex and HexOf to get
    // HexOf's own letter case.
    EXPECT_EQ(HexOf(Encrypt(aes, Hex(v.plain))), HexOf(Hex(v.cipher)));
    EXPECT_EQ(HexOf(Decrypt(aes, Hex(v.cipher))), HexOf(Hex(v.plain)));
  }
}

TEST(Rijndael, MatchesPublishedAnswersForEveryBlockAndKeySize) {
  // The designers' values for the wider blocks: key and plain block are the
  // leading bytes of these two texts. The row shifts of 32-byte blocks (1, 3
  // and 4) and the key schedule when the block is wider than the key show
  // here only; a round trip would not notice a wrong but invertible variant.
  const char kKey[] = "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe";
  const char kPlain[] = "3243f6a8885a308d313198a2e03707344a4093822299f31d0082efa98ec4e6c8";
  struct Case {
    int block_size;
    int key_size;
    const char* cipher;
  };
  // The first row repeats the FIPS-197 appendix B answer, which ties this table to the standard
  // one.
  const Case kCases[] = {
      {16, 16, "3925841d02dc09fbdc118597196a0b32"},
      {16, 24, "f9fb29aefc384a250340d833b87ebc00"},
      {16, 32, "1a6e6c2c662e7da6501ffb62bc9e93f3"},
      {24, 16, "b24d275489e82bb8f7375e0d5fcdb1f481757c538b65148a"},
      {24, 24, "725ae43b5f3161de806a7c93e0bca93c967ec1ae1b71e1cf"},
      {24, 32, "0ebacf199e3315c2e34b24fcc7c46ef4388aa475d66c194c"},
      {32, 16, "7d15479076b69a46ffb3b3beae97ad8313f622f67fedb487de9f06b9ed9c8f19"},
      {32, 24, "5d7101727bb25781bf6715b0e6955282b9610e23a43c2eb062699f0ebf5887b2"},
      {32, 32, "a49406115dfb30a40418aafa4869b7c6a886ff31602a7dd19c889dc64f7e4e7a"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "block " << c.block_size << " key " << c.key_size);
    const Bytes key = Hex(std::string_view(kKey, 2 * c.key_size));
    const Bytes plain = Hex(std::string_view(kPlain, 2 * c.block_size));
    Crypto_Rijndael r;
    r.SetKey(key.data(), c.key_size, nullptr, c.key_size, c.block_size, kModeECB, kPadZero);
    EXPECT_EQ(HexOf(Encrypt(r, plain)), HexOf(Hex(c.cipher)));
    EXPECT_EQ(HexOf(Decrypt(r, Hex(c.cipher))), HexOf(plain));
  }
}

TEST(Rijndael, WideBlocksRoundTripInEveryMode) {
  const Bytes key = Text("a key of thirty-two bytes length");
  // 96 bytes are whole blocks at each size: 6 of 16, 4 of 24 or 3 of 32.
  Bytes data(96);
  // The step 7 is odd, so all 96 bytes differ and no two blocks are equal; a block swapped or
  // repeated by a cipher would show.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
  for (int ks : {16, 24, 32})
    for (int bs : {16, 24, 32})
      for (int mode : {kModeECB, kModeCBC, kModeCFB}) {
        SCOPED_TRACE(testing::Message() << "key " << ks << " block " << bs << " mode " << mode);
        Crypto_Rijndael r;
        r.SetKey(key.data(), 32, nullptr, ks, bs, mode, kPadZero);
        // The wider of key and block sets the rounds: a 16-byte key with 32-byte blocks gives 32 /
        // 4 + 6 = 14.
        EXPECT_EQ(r.rounds(), std::max(ks, bs) / 4 + 6);
        const Bytes enc = Encrypt(r, data);
        EXPECT_NE(enc, data);
        // In CBC and CFB the chain now holds the last ciphertext block; without the restart the
        // first block would decipher wrongly.
        r.RestartChain();
        EXPECT_EQ(Decrypt(r, enc), data);
      }
}

TEST(Rijndael, WideBlockDiffersFromAesOnItsFirstBlock) {
  // A 32-byte block mixes all 32 bytes: the first 16 bytes of its ciphertext
  // depend on the last 16 bytes of the plain block.
  const Bytes key = Text("0123456789abcdef");
  Crypto_Rijndael r;
  r.SetKey(key.data(), 16, nullptr, 16, 32, kModeECB, kPadZero);
  Bytes a(32, 0), b(32, 0);
  // The two inputs differ only in their last byte, so a cipher that treated the text as two
  // 16-byte blocks would give equal first halves.
  b[31] = 1;
  const Bytes ea = Encrypt(r, a), eb = Encrypt(r, b);
  EXPECT_NE(Bytes(ea.begin(), ea.begin() + 16), Bytes(eb.begin(), eb.begin() + 16));
}

// Eight bytes repeat seven times in the 56-byte stretched key, the same cycling the Blowfish key
// schedule does, so published answers hold.
TEST(BlowFish, MatchesPublishedVectorsForEightByteKeys) {
  const Vector kVectors[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
      {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
  };
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.key);
    const Bytes key = Hex(v.key);
    Crypto_BlowFish bf;
    bf.SetKey(key.data(), 8, nullptr, kModeECB, kPadZero);
    EXPECT_EQ(HexOf(Encrypt(bf, Hex(v.plain))), v.cipher);
    EXPECT_EQ(HexOf(Decrypt(bf, Hex(v.cipher))), v.plain);
  }
}

TEST(BlowFish, KeyLengthsThatDivideFiftySixAreTheKeyItself) {
  // Published Blowfish keyed with these texts; the 56-byte stretch of a key
  // whose length divides 56 cycles exactly like the key schedule does.
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  // The first key has 28 characters and the second is that key written twice, so both stretch to
  // the same 56 bytes and must give the same ciphertext.
  const Case kCases[] = {
      {"abcdefghijklmnopqrstuvwxyz01", "424C4F5746495348", "67F995D0A1878BEE"},
      {"abcdefghijklmnopqrstuvwxyz01abcdefghijklmnopqrstuvwxyz01", "424C4F5746495348",
       "67F995D0A1878BEE"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    Crypto_BlowFish bf;
    const Bytes key = Text(c.key);
    bf.SetKey(key.data(), static_cast<int>(key.size()), nullptr, kModeECB, kPadZero);
    EXPECT_EQ(HexOf(Encrypt(bf, Hex(c.plain))), c.cipher);
  }
}

TEST(Tea, MatchesXteaReferenceVectors) {
  const Vector kVectors[] = {
      {"000102030405060708090A0B0C0D0E0F", "4142434445464748", "497DF3D072612CB5"},
      {"000102030405060708090A0B0C0D0E0F", "4141414141414141", "E78F2D13744341D8"},
      {"000102030405060708090A0B0C0D0E0F", "5A5B6E278948D77F", "4141414141414141"},
      {"00000000000000000000000000000000", "4142434445464748", "A0390589F8B8EFA5"},
      {"00000000000000000000000000000000", "4141414141414141", "ED23375A821A8C2D"},
      {"00000000000000000000000000000000", "70E1225D6E4E7655", "4141414141414141"},
  };
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(testing::Message() << v.key << " " << v.plain);
    const Bytes key = Hex(v.key);
    Crypto_TEA tea;
    tea.SetKey(key.data(), 16, nullptr, kModeECB, kPadZero);
    EXPECT_EQ(HexOf(Encrypt(tea, Hex(v.plain))), v.cipher);
    EXPECT_EQ(HexOf(Decrypt(tea, Hex(v.cipher))), v.plain);
  }
}

TEST(KeyStretching, ShortKeysRepeatAndLongKeysAreCut) {
  // Eight bytes take abc twice and then its first two letters; four bytes take only the start of
  // the longer key.
  EXPECT_EQ(StretchKey(reinterpret_cast<const std::uint8_t*>("abc"), 3, 8), Text("abcabcab"));
  EXPECT_EQ(StretchKey(reinterpret_cast<const std::uint8_t*>("abcdefghij"), 10, 4), Text("abcd"));

  // Method 0: a 3-character key and its 16-character repetition are one key,
  // and key texts that agree in their first 16 characters are one key.
  const Bytes plain = Text("sixteen byte blk");
  // Keys a fresh method 0 cipher each time, so the comparisons below depend on the key text alone.
  auto aes = [&](std::string_view key) {
    auto m = MakeMethod(kMethodRijndael, key, kModeECB, kPadZero);
    return Encrypt(*m, plain);
  };
  EXPECT_EQ(aes("xyz"), aes("xyzxyzxyzxyzxyzx"));
  EXPECT_EQ(aes("0123456789abcdefTAIL-ONE"), aes("0123456789abcdefTAIL-TWO"));
  // The texts differ at index 15, the last byte that is used, so this shows that the cut is not
  // one byte early.
  EXPECT_NE(aes("0123456789abcdef"), aes("0123456789abcdeX"));
}

TEST(KeyStretching, StretchedByteAtCutPositionIsTheKeyTextsOwnCharacter) {
  // Method 2 copies 15 characters of a 16-character key text; the 16th
  // stretched byte is the text's own 16th character, so the cipher is XTEA
  // keyed with the whole text.
  const std::string key = "StoreKey16Chars!";
  auto tea = MakeMethod(kMethodTEA, key, kModeECB, kPadZero);
  Crypto_TEA direct;
  direct.SetKey(reinterpret_cast<const std::uint8_t*>(key.data()), 16, nullptr, kModeECB, kPadZero);
  const Bytes plain = Text("8 bytes!");
  EXPECT_EQ(Encrypt(*tea, plain), Encrypt(direct, plain));
  auto other = MakeMethod(kMethodTEA, "StoreKey16Chars?", kModeECB, kPadZero);
  EXPECT_NE(Encrypt(*other, plain), Encrypt(direct, plain));

  // Method 1 copies 55 characters; byte 55 of a longer key is key[55].
  const std::string long_key(56, 'k');
  std::string changed = long_key;
  // Index 55 is the last of the 56 key bytes and the one just after the 55 copied characters.
  changed[55] = 'Q';
  auto bf1 = MakeMethod(kMethodBlowFish, long_key, kModeECB, kPadZero);
  auto bf2 = MakeMethod(kMethodBlowFish, changed, kModeECB, kPadZero);
  EXPECT_NE(Encrypt(*bf1, plain), Encrypt(*bf2, plain));
  Crypto_BlowFish bf_direct;
  bf_direct.SetKey(reinterpret_cast<const std::uint8_t*>(changed.data()), 56, nullptr, kModeECB,
                   kPadZero);
  EXPECT_EQ(Encrypt(*bf2, plain), Encrypt(bf_direct, plain));
}

TEST(BlowFish, SixteenByteKeyIsStretchedToFiftySixBytes) {
  // 16 does not divide 56: the schedule cycles through the 56 stretched
  // bytes, which is published Blowfish keyed with those 56 bytes, not with
  // the 16 key bytes (2FA4107FB809C976).
  const Bytes key = Hex("0123456789ABCDEFFEDCBA9876543210");
  Crypto_BlowFish bf;
  bf.SetKey(key.data(), 16, nullptr, kModeECB, kPadZero);
  // The 56 bytes are the key three times (48 bytes) and then its first 8.
  EXPECT_EQ(HexOf(Encrypt(bf, Hex("0123456789ABCDEF"))), "39DA9386D5B8BBE6");
}

TEST(BlockCiphers, SetKeyRefusalsCarryTheirTexts) {
  const std::uint8_t k[32] = {1};
  struct Case {
    const char* name;
    std::function<void()> fn;
    const char* text;
  };
  // The row named key length before key size passes a bad length, key size, block size, mode and
  // padding together; expecting kErrKeyLength fixes the length check as the first of these.
  const Case kCases[] = {
      {"aes no key", [&] { Crypto_Rijndael().SetKey(nullptr, 16, nullptr, 16, 16, 0, 0); },
       kErrNoKeyData},
      {"aes empty key", [&] { Crypto_Rijndael().SetKey(k, 0, nullptr, 16, 16, 0, 0); }, kErrKeyLength},
      {"aes key 20", [&] { Crypto_Rijndael().SetKey(k, 20, nullptr, 20, 16, 0, 0); },
       kErrIllegalKeyLength},
      {"aes block 20", [&] { Crypto_Rijndael().SetKey(k, 16, nullptr, 16, 20, 0, 0); },
       kErrIllegalBlockSize},
      {"aes mode 3", [&] { Crypto_Rijndael().SetKey(k, 16, nullptr, 16, 16, 3, 0); }, kErrIllegalMode},
      {"aes padding -1", [&] { Crypto_Rijndael().SetKey(k, 16, nullptr, 16, 16, 0, -1); },
       kErrIllegalPadding},
      {"key length before key size", [&] { Crypto_Rijndael().SetKey(k, 0, nullptr, 20, 20, 9, 9); },
       kErrKeyLength},
      {"blowfish empty key", [&] { Crypto_BlowFish().SetKey(k, 0, nullptr, 0, 0); }, kErrKeyLength},
      {"blowfish mode", [&] { Crypto_BlowFish().SetKey(k, 8, nullptr, -1, 0); }, kErrIllegalMode},
      {"tea no key", [&] { Crypto_TEA().SetKey(nullptr, 8, nullptr, 0, 0); }, kErrNoKeyData},
      {"tea padding", [&] { Crypto_TEA().SetKey(k, 8, nullptr, 0, 3); }, kErrIllegalPadding},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf(c.fn), c.text);
  }
  // An empty key must be refused for each method number, the stream cipher included, and by the
  // same text.
  for (int method = 0; method <= 4; ++method) {
    SCOPED_TRACE(method);
    EXPECT_EQ(ErrorOf([&] { MakeMethod(method, "", 0, 0); }), kErrKeyLength);
  }
}

TEST(BlockCiphers, UnkeyedAndBadLengthsAreRefused) {
  Crypto_TEA tea;
  std::uint8_t in[16] = {}, out[16];
  // Before SetKey, each of these calls must be refused rather than work on unset key words.
  EXPECT_EQ(ErrorOf([&] { tea.EncryptBlocks(in, out, 8); }), kErrNotInitialized);
  EXPECT_EQ(ErrorOf([&] { tea.RestartChain(); }), kErrNotInitialized);
  EXPECT_EQ(ErrorOf([&] { (void)tea.GetBlockSize(); }), kErrNotInitialized);
  EXPECT_EQ(ErrorOf([&] { (void)tea.PadBuffer(in, 3); }), kErrNotInitialized);
  tea.SetKey(in, 16, nullptr, kModeECB, kPadZero);
  // Zero is a multiple of 8 but is refused all the same; 12 is one and a half blocks.
  EXPECT_EQ(ErrorOf([&] { tea.EncryptBlocks(in, out, 0); }), kErrIllegalBlockSize);
  EXPECT_EQ(ErrorOf([&] { tea.EncryptBlocks(in, out, 12); }), kErrIllegalBlockSize);
  EXPECT_EQ(ErrorOf([&] { tea.DecryptBlocks(in, out, 12); }), kErrIllegalBlockSize);
}

TEST(BlockCiphers, RefusedRekeyKeepsTheOldKey) {
  const Bytes key = Text("first key");
  Crypto_TEA tea;
  tea.SetKey(key.data(), 9, nullptr, kModeECB, kPadZero);
  const Bytes plain = Text("abcdefgh");
  // ECB keeps no chain, so the same plain text must give the same ciphertext if the key is
  // unchanged.
  const Bytes before = Encrypt(tea, plain);
  // SetKey checks the mode before it changes a member, so mode 7 leaves the first key and its mode
  // in use.
  EXPECT_EQ(ErrorOf([&] { tea.SetKey(key.data(), 9, nullptr, 7, kPadZero); }), kErrIllegalMode);
  EXPECT_EQ(Encrypt(tea, plain), before);
}

TEST(PadBuffer, WritesTheModesByteUpToTheBlock) {
  struct Case {
    int padding;
    std::uint8_t fill;
  };
  // 13 bytes need 3 more to reach 16, which is why the counting mode writes 0x03.
  for (const Case& c : {Case{kPadZero, 0x00}, Case{kPadBlank, 0x20}, Case{kPadCount, 0x03}}) {
    SCOPED_TRACE(c.padding);
    Crypto_TEA tea;
    tea.SetKey(reinterpret_cast<const std::uint8_t*>("k"), 1, nullptr, kModeECB, c.padding);
    Bytes buf(16, 0xEE);
    EXPECT_EQ(tea.PadBuffer(buf.data(), 13), 16);
    EXPECT_EQ(Bytes(buf.begin() + 13, buf.end()), Bytes(3, c.fill));
    // A text that is already whole blocks gets no padding in any of the three modes, the counting
    // one included, so its length stays 16.
    Bytes whole(16, 0xEE);
    EXPECT_EQ(tea.PadBuffer(whole.data(), 16), 16);
    EXPECT_EQ(whole, Bytes(16, 0xEE));
  }
}

// Chaining modes against their definitions, built from single ECB blocks.
TEST(ChainingModes, FollowTheirDefinitionsAndCarryAcrossCalls) {
  const Bytes key = Text("chain-key");
  const Bytes iv = Hex("00112233445566778899AABBCCDDEEFF");
  Bytes data(64);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);

  Crypto_Rijndael ecb;
  ecb.SetKey(key.data(), 9, iv.data(), 16, 16, kModeECB, kPadZero);
  // Enciphers one block on its own. In ECB mode the calls do not affect each other, so E can serve
  // as the bare block function.
  auto E = [&](Bytes b) { return Encrypt(ecb, b); };

  for (int mode : {kModeCBC, kModeCFB}) {
    SCOPED_TRACE(mode);
    Bytes expected;
    Bytes chain = iv;
    for (std::size_t off = 0; off < data.size(); off += 16) {
      Bytes p(data.begin() + off, data.begin() + off + 16);
      Bytes out;
      // CBC mixes the previous ciphertext into the plain block before enciphering; CFB enciphers
      // the previous ciphertext and mixes the plain block in afterwards.
      if (mode == kModeCBC) {
        for (int i = 0; i < 16; ++i) p[i] ^= chain[i];
        out = E(p);
      } else {
        out = E(chain);
        for (int i = 0; i < 16; ++i) out[i] ^= p[i];
      }
      // In both modes the ciphertext block becomes the next chain value; the initial chain is used
      // only for the first block.
      chain = out;
      expected.insert(expected.end(), out.begin(), out.end());
    }
    Crypto_Rijndael c;
    c.SetKey(key.data(), 9, iv.data(), 16, 16, mode, kPadZero);
    // Two calls continue one chain.
    Bytes first = Encrypt(c, Bytes(data.begin(), data.begin() + 32));
    // A chain that went back to iv here would make bytes 32 to 47 differ from expected.
    Bytes second = Encrypt(c, Bytes(data.begin() + 32, data.end()));
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(first, expected);
    // Brings the chain back to iv, so that the whole text in one call gives the same bytes as the
    // two calls did.
    c.RestartChain();
    EXPECT_EQ(Encrypt(c, data), expected);
    c.RestartChain();
    EXPECT_EQ(Decrypt(c, expected), data);
  }
}

TEST(ChainingModes, EveryBlockCipherRoundTripsInEveryMode) {
  // 48 bytes are three 16-byte blocks or six 8-byte ones, enough for the chain to pass between
  // blocks.
  Bytes data(48);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(255 - i);
  for (int method = kMethodRijndael; method <= kMethodXOR256Block; ++method)
    for (int mode : {kModeECB, kModeCBC, kModeCFB}) {
      SCOPED_TRACE(testing::Message() << "method " << method << " mode " << mode);
      auto m = MakeMethod(method, "round trip key", mode, kPadZero);
      const Bytes enc = Encrypt(*m, data);
      m->RestartChain();
      // Enciphering again after a restart must repeat the result, so RestartChain has to restore
      // everything that the first pass changed.
      EXPECT_EQ(Encrypt(*m, data), enc);
      m->RestartChain();
      EXPECT_EQ(Decrypt(*m, enc), data);
    }
}

}  // namespace
}  // namespace qmz_crypto
