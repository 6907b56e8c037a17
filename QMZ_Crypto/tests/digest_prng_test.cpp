/*
 * Checks the SHA-256 digest, the seeded key-stream generator and the cipher signatures against
 * fixed values. Sha and Stream turn raw output into upper-case hex, so an expected value can stand
 * in the source as plain text. Both work on an object that the caller owns, so a test can call
 * them again on the same object and see what state a digest or a restart leaves behind. The
 * signature tests build their ciphers through MakeMethod and need no data enciphered first.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/blowfish.h"
#include "core/prng.h"
#include "core/sha256.h"
#include "core/xor256.h"
#include "core/xtea.h"
#include "tests/test_util.h"

namespace qmz_crypto {
namespace {
using test::ErrorOf;
using test::Hex;
using test::HexOf;
using test::Text;

std::string Sha(CCrypto_SHA& sha, const std::string& msg, std::size_t piece) {
  // The last piece is cut to what is left: 55 bytes in pieces of 7 make seven calls of 7 and one
  // of 6. An empty message would make no call, and FinalDigest would then refuse, so callers pass
  // at least one byte.
  for (std::size_t off = 0; off < msg.size(); off += piece) {
    const std::size_t n = std::min(piece, msg.size() - off);
    sha.AddData(reinterpret_cast<const std::uint8_t*>(msg.data() + off), static_cast<int>(n));
  }
  Bytes d(32);
  sha.FinalDigest(d.data());
  return HexOf(d);
}

TEST(Sha256, MatchesPublishedValuesInAnyPieceSizes) {
  struct Case {
    std::string msg;
    const char* digest;
  };
  // SHA-256 padding adds a marker byte and an 8-byte length: 55 + 9 = 64 fills one block, while 56
  // + 9 = 65 spills into a second. Entries with a null digest are checked only for the same result
  // in every piece size.
  const Case kCases[] = {
      {"abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
      {std::string(1000000, 'a'), "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
      {std::string(55, 'x'), nullptr},  // padding fits the last block exactly
      {std::string(56, 'x'), nullptr},  // padding needs another block
      {std::string(64, 'x'), nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.msg.size());
    CCrypto_SHA sha;
    const std::string whole = Sha(sha, c.msg, c.msg.size());
    if (c.digest) {
      EXPECT_EQ(whole, c.digest);
    }
    for (std::size_t piece : {1u, 7u, 63u, 64u, 65u, 1000u}) {
      // The million-byte message skips the pieces of 1 and 7 bytes, which would take 1,000,000 and
      // 142,858 calls.
      if (c.msg.size() > 100000 && piece < 63) continue;
      // The same object, reused after its last digest.
      EXPECT_EQ(Sha(sha, c.msg, piece), whole) << "piece " << piece;
    }
  }
}

TEST(Sha256, RefusesEmptyDataAndADigestWithoutData) {
  CCrypto_SHA sha;
  std::uint8_t d[32];
  EXPECT_EQ(ErrorOf([&] { sha.AddData(d, 0); }),
            "FileCrypt ERROR: in CCrypto_SHA::AddData(), Data Length should be > 0!");
  EXPECT_EQ(ErrorOf([&] { sha.FinalDigest(d); }),
            "FileCrypt ERROR: in CCrypto_SHA::FinalDigest(), No data Added before call!");
  sha.AddData(d, 1);
  // Taking a digest uses up the data, so the next one is refused until AddData is called again.
  sha.FinalDigest(d);
  EXPECT_EQ(ErrorOf([&] { sha.FinalDigest(d); }),
            "FileCrypt ERROR: in CCrypto_SHA::FinalDigest(), No data Added before call!");
}

std::string Stream(Crypto_PRNG& g, int n) {
  Bytes b;
  for (int i = 0; i < n; ++i) b.push_back(g.NextByte());
  return HexOf(b);
}

TEST(Prng, GivesTheRc4KeyStreamAndRepeatsAfterRestart) {
  struct Case {
    const char* key;
    const char* stream;
  };
  const Case kCases[] = {
      {"Key", "EB9F7781B734CA72A719"},
      {"Wiki", "6044DB6D41B7"},
      {"Secret", "049C7820AF35A65A"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    Crypto_PRNG g;
    const Bytes key = Text(c.key);
    g.Seed(key.data(), static_cast<int>(key.size()));
    // Two hex digits stand for one byte, so the 20 digits for "Key" ask for 10 bytes.
    const int n = static_cast<int>(std::string(c.stream).size() / 2);
    EXPECT_EQ(Stream(g, n), c.stream);
    // Restart must return to the state just after seeding, without being given the key again;
    // otherwise the second read would carry on where the first one stopped.
    g.Restart();
    EXPECT_EQ(Stream(g, n), c.stream);
  }
}

TEST(Prng, OnlyTheFirst256KeyBytesCount) {
  // The RC4 key schedule makes 256 steps and takes one key byte in each, so bytes from index 256
  // on are never reached.
  Bytes key(300);
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 13);
  Crypto_PRNG a, b;
  a.Seed(key.data(), 300);
  b.Seed(key.data(), 256);
  EXPECT_EQ(Stream(a, 64), Stream(b, 64));
}

TEST(Prng, RefusalsAreBaseExceptions) {
  Crypto_PRNG g;
  // Handlers are tried in order, so runtime_error has to come before its base class. An exception
  // derived from it then yields the wrong text and fails the comparison, which is how the test
  // pins the exception type as well as the message.
  auto message = [](const std::function<void()>& fn) -> std::string {
    try {
      fn();
    } catch (const std::runtime_error&) {
      return "runtime_error";
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  };
  std::uint8_t k = 1;
  EXPECT_EQ(message([&] { g.NextByte(); }), "PRNG Not Initialized");
  EXPECT_EQ(message([&] { g.Restart(); }), "PRNG Not Initialized");
  EXPECT_EQ(message([&] { g.Seed(&k, 0); }), "Key Length should be at least 1");
}

// The file tests expect these 32 bytes at the head of an encrypted file, so a changed digest also
// means that files written earlier no longer match their cipher.
TEST(Signature, IsTheDigestOfNameKeyAndParameters) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<Crypto_Method>()> make;
    const char* digest;
  };
  const Case kCases[] = {
      {"method 0", [] { return MakeMethod(kMethodRijndael, "0123456789abcdef", 0, 0); },
       "A8E6B90A9E8E615247BC358CB6DA381A40B7FAEDAAFB3945A69B903F706AAF61"},
      {"tea", [] { return MakeMethod(kMethodTEA, "ab", 0, 0); },
       "0730B92615638EF59ADCAFD7BD8F1D49E8FB55D244EA5F4E2475871E7F569B4A"},
      {"blowfish", [] { return MakeMethod(kMethodBlowFish, "k", 1, 2); },
       "A6D62D8CB5E0EA17D258EB6C8FFA2655695FE3175E770AFE0268ABC4551F6DA3"},
      {"xor256 block", [] { return MakeMethod(kMethodXOR256Block, "q", 0, 0); },
       "1E9302DE2861B8A445A97B60D0BA13B0F3CE2589474C12879D9C680D9D5D6102"},
      {"xor256 stream", [] { return MakeMethod(kMethodXOR256Stream, "xyz", 0, 0); },
       "56E9CB15BCBD68105CC87D99132748FBC37D1E28819BD08865E1E2685A37CC76"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes sig(32);
    c.make()->ComputeSignature(sig.data());
    EXPECT_EQ(HexOf(sig), c.digest);
  }
}

TEST(Signature, DependsOnModeAndPaddingButNotOnTheObject) {
  // Each call builds a new cipher, so comparing two calls with equal arguments shows that nothing
  // belonging to a single object enters the signature.
  auto sig = [](int method, int mode, int padding) {
    Bytes s(32);
    MakeMethod(method, "same key", mode, padding)->ComputeSignature(s.data());
    return s;
  };
  for (int method : {kMethodRijndael, kMethodBlowFish, kMethodTEA, kMethodXOR256Block}) {
    SCOPED_TRACE(method);
    EXPECT_EQ(sig(method, 0, 0), sig(method, 0, 0));
    EXPECT_NE(sig(method, 0, 0), sig(method, 1, 0));
    EXPECT_NE(sig(method, 0, 0), sig(method, 0, 1));
  }
}

}  // namespace
}  // namespace qmz_crypto
