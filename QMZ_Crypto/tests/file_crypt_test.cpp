/*
 * Checks file encryption on real files in a temporary folder, and the ring reader that hands out a
 * stream in small pieces. An encrypted file holds a 32-byte signature, the plain length in 8
 * bytes, and then the enciphered data. The signature ties the file to its cipher, key, mode and
 * padding, and the length tells decryption where the padding starts. The fixture tests write a
 * file, run a cipher over it and read the result back, while the reader tests need no folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/double_buffering.h"
#include "core/xor256.h"
#include "core/string_cipher.h"
#include "tests/test_util.h"

namespace qmz_crypto {
namespace {
using test::ErrorOf;

class FileCryptTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("QMZ_TEMP_DIR");
    // An unset variable and an empty one both fall back to /tmp.
    std::string root = base && *base ? base : "/tmp";
    std::filesystem::create_directories(root);
    std::string tmpl = root + "/filecrypt.XXXXXX";
    // mkdtemp replaces the trailing X characters in the buffer itself, so it needs the writable
    // data() pointer, and tmpl holds the real folder name only after the call.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  static void Write(const std::string& path, const Bytes& data) {
    // Existing content is truncated. The stream is flushed and closed when the function returns,
    // so a cipher that opens the path next sees all the bytes.
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  static Bytes Read(const std::string& path) {
    // A missing file reads as empty here, so tests that care whether an output exists ask the file
    // system instead.
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  static Bytes Sample(std::size_t n) {
    Bytes b(n);
    // The first term alone would repeat every 256 bytes; the shifted index makes the repeats
    // differ. Byte 0 is 7 and byte 256 is 7 ^ 1 = 6, so swapped or repeated stretches of a file
    // show up in a comparison.
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 131 + 7) ^ (i >> 8));
    return b;
  }

  std::string dir_;
};

TEST_F(FileCryptTest, RoundTripGivesTheOriginalBytes) {
  struct Size {
    std::size_t plain;
    std::size_t aes_data;  // enciphered data bytes with a 16-byte block
  };
  // The sizes lie around the 384-byte piece and its multiples. Data is rounded up to whole 16-byte
  // blocks, so 385 becomes 400, while 384 stays 384 because a full last block gets no extra
  // padding block. An empty file is the header alone.
  const Size kSizes[] = {{0, 0},       {1, 16},     {383, 384},   {384, 384},  {385, 400},
                         {768, 768},   {1000, 1008}, {1024, 1024}, {5000, 5008}};
  // The loop needs the method constants to be consecutive, with Rijndael first and the XOR256
  // stream last.
  for (int method = kMethodRijndael; method <= kMethodXOR256Stream; ++method)
    for (int mode : {kModeECB, kModeCBC, kModeCFB})
      for (const Size& s : kSizes) {
        SCOPED_TRACE(testing::Message() << "method " << method << " mode " << mode << " size "
                                        << s.plain);
        auto m = MakeMethod(method, "file key", mode, kPadCount);
        const Bytes plain = Sample(s.plain);
        Write(Path("in"), plain);
        m->EncryptFile(Path("in"), Path("enc"));
        const Bytes enc = Read(Path("enc"));
        std::uint8_t sig[32];
        m->ComputeSignature(sig);
        // This one has to stop the test on failure, since the next check builds ranges that would
        // run past the end of a shorter file.
        ASSERT_GE(enc.size(), 40u);
        EXPECT_EQ(Bytes(enc.begin(), enc.begin() + 32), Bytes(sig, sig + 32));
        if (method == kMethodRijndael || method == kMethodXOR256Block) {
          EXPECT_EQ(enc.size(), 40 + s.aes_data);
        }
        // The stream method adds no padding, so its data is exactly as long as the input. For the
        // methods named in neither length check, only the header and the round trip are tested.
        if (method == kMethodXOR256Stream) {
          EXPECT_EQ(enc.size(), 40 + s.plain);
        }
        m->DecryptFile(Path("enc"), Path("out"));
        EXPECT_EQ(Read(Path("out")), plain);
      }
}

TEST_F(FileCryptTest, DataIsEncipheredInPiecesOf384BytesFromARestartedChain) {
  auto m = MakeMethod(kMethodRijndael, "piece key", kModeCBC, kPadZero);
  const Bytes plain = Sample(1000);
  Write(Path("in"), plain);
  // The output goes to a temporary that lives until the call ends, because only the effect on the
  // chain matters. Without a restart inside EncryptFile, the first block of the file would differ
  // from the expected one.
  m->EncryptBlocks(plain.data(), Bytes(16).data(), 16);  // moves the chain; the file restarts it
  m->EncryptFile(Path("in"), Path("enc"));
  const Bytes enc = Read(Path("enc"));

  Bytes padded = plain;
  // 1000 bytes need 63 blocks of 16, so 8 zero bytes are added, as kPadZero does. The file is
  // worked through as 384 + 384 + 232 bytes, with only the last piece padded; 384 is a multiple of
  // 16, so a single call over all 1008 bytes gives the same blocks.
  padded.resize(1008, 0);
  Bytes expected(1008);
  m->RestartChain();
  m->EncryptBlocks(padded.data(), expected.data(), 1008);  // CBC chains across pieces alike
  EXPECT_EQ(Bytes(enc.begin() + 40, enc.end()), expected);
  // The header carries the original length, big-endian.
  EXPECT_EQ(Bytes(enc.begin() + 32, enc.begin() + 40), (Bytes{0, 0, 0, 0, 0, 0, 0x03, 0xE8}));
}

TEST_F(FileCryptTest, AnotherCipherModeOrPaddingIsRefusedAndTheOutputKept) {
  auto m = MakeMethod(kMethodTEA, "same key", kModeECB, kPadZero);
  Write(Path("in"), Sample(100));
  m->EncryptFile(Path("in"), Path("enc"));
  // Old content in the output shows whether a refused decryption touches it: opening the file for
  // writing before the signature is compared would already have emptied it.
  Write(Path("out"), Bytes{'o', 'l', 'd'});
  const std::string refused = "FileCrypt ERROR: File " + Path("enc") + " cannot be Correctly Decrypted!";
  // Each of these differs from the writing cipher in one respect: mode, padding, key or method.
  std::vector<std::unique_ptr<Crypto_Method>> others;
  others.push_back(MakeMethod(kMethodTEA, "same key", kModeCBC, kPadZero));
  others.push_back(MakeMethod(kMethodTEA, "same key", kModeECB, kPadBlank));
  others.push_back(MakeMethod(kMethodTEA, "other key", kModeECB, kPadZero));
  others.push_back(MakeMethod(kMethodBlowFish, "same key", kModeECB, kPadZero));
  for (auto& other : others) {
    EXPECT_EQ(ErrorOf([&] { other->DecryptFile(Path("enc"), Path("out")); }), refused);
    EXPECT_EQ(Read(Path("out")), (Bytes{'o', 'l', 'd'}));
  }
}

TEST_F(FileCryptTest, DamagedFilesAreRefused) {
  auto m = MakeMethod(kMethodRijndael, "k", kModeECB, kPadZero);
  Write(Path("in"), Sample(1000));
  m->EncryptFile(Path("in"), Path("enc"));
  const Bytes enc = Read(Path("enc"));
  const std::string refused = "FileCrypt ERROR: File " + Path("bad") + " cannot be Correctly Decrypted!";
  // The whole file is 40 + 1008 = 1048 bytes. The last two cuts leave the signature and length
  // intact but only 992 or 1007 data bytes, where a length of 1000 calls for 1008.
  const Bytes kDamaged[] = {
      Bytes(enc.begin(), enc.begin() + 20),        // inside the signature
      Bytes(enc.begin(), enc.begin() + 36),        // inside the length
      Bytes(enc.begin(), enc.end() - 16),          // a block short
      Bytes(enc.begin(), enc.end() - 1),           // a byte short
  };
  for (const Bytes& bad : kDamaged) {
    SCOPED_TRACE(bad.size());
    Write(Path("bad"), bad);
    EXPECT_EQ(ErrorOf([&] { m->DecryptFile(Path("bad"), Path("out")); }), refused);
    EXPECT_FALSE(std::filesystem::exists(Path("out")));
  }
}

TEST_F(FileCryptTest, SameFileIsRefusedBeforeAnythingIsOpened) {
  auto m = MakeMethod(kMethodXOR256Block, "k", kModeECB, kPadZero);
  const Bytes plain = Sample(500);
  Write(Path("in"), plain);
  ASSERT_EQ(::symlink(Path("in").c_str(), Path("link").c_str()), 0);
  ASSERT_EQ(::link(Path("in").c_str(), Path("hard").c_str()), 0);
  // The aliases are a symbolic link, a hard link and a longer spelling of the path. Comparing path
  // texts would miss all three, and resolving links would still miss the hard link, which is a
  // separate name for the same file.
  for (const std::string& out : {Path("in"), Path("link"), Path("hard"), dir_ + "/./in"}) {
    SCOPED_TRACE(out);
    const std::string text = "FileCrypt ERROR: The same File for Input and Output " + Path("in") + "!";
    EXPECT_EQ(ErrorOf([&] { m->EncryptFile(Path("in"), out); }), text);
    // The input is no encrypted file, so this message also shows that the identity check comes
    // before the signature is read. The text names the input path, whichever alias was given as
    // output.
    EXPECT_EQ(ErrorOf([&] { m->DecryptFile(Path("in"), out); }), text);
    EXPECT_EQ(Read(Path("in")), plain);
  }
}

TEST_F(FileCryptTest, OpenFailuresAndUnkeyedCiphers) {
  auto m = MakeMethod(kMethodTEA, "k", kModeECB, kPadZero);
  EXPECT_EQ(ErrorOf([&] { m->EncryptFile(Path("missing"), Path("out")); }),
            "FileCrypt ERROR: Cannot open File " + Path("missing") + "!");
  Write(Path("in"), Sample(10));
  EXPECT_EQ(ErrorOf([&] { m->EncryptFile(Path("in"), Path("nofolder/out")); }),
            "FileCrypt ERROR: Cannot open File " + Path("nofolder/out") + "!");
  Crypto_XOR256Block unkeyed;
  EXPECT_EQ(ErrorOf([&] { unkeyed.EncryptFile(Path("in"), Path("out")); }), kErrNotInitialized);
  // A missing key is reported first, although this plain file would be refused for its content as
  // well.
  EXPECT_EQ(ErrorOf([&] { unkeyed.DecryptFile(Path("in"), Path("out")); }), kErrNotInitialized);
}

TEST_F(FileCryptTest, ABlockSizeThatDoesNotDivideThePieceIsRefused) {
  Crypto_XOR256Block x;
  // With blocks of 5 bytes a full piece cannot be divided: 384 = 76 * 5 + 4. The 1000-byte input
  // contains such a piece, so it is refused and no output may be left.
  x.SetKey(reinterpret_cast<const std::uint8_t*>("k"), 1, nullptr, 5, 2, 2, kModeECB, kPadZero);
  Write(Path("in"), Sample(1000));
  EXPECT_EQ(ErrorOf([&] { x.EncryptFile(Path("in"), Path("out")); }), kErrIllegalBlockSize);
  EXPECT_FALSE(std::filesystem::exists(Path("out")));
  // Inputs shorter than one piece are padded and work.
  Write(Path("in"), Sample(100));
  x.EncryptFile(Path("in"), Path("enc"));
  x.DecryptFile(Path("enc"), Path("out"));
  EXPECT_EQ(Read(Path("out")), Sample(100));
}

TEST(DoubleBuffering, HandsOutTheInputInOrderAcrossTheRing) {
  std::string input(5000, '\0');
  // The added i / 256 keeps the pattern from repeating every 256 bytes. Byte 0 is 0 and byte 512
  // is 2, so handing out a stale half of the 1024-byte ring would be noticed.
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i * 7 + i / 256);
  for (int size : {2, 16, 1024})
    for (int len : {1, 3, size / 2}) {
      // A request may not exceed half the ring, so a length of 3 is skipped for the ring of 2.
      if (len > size / 2) continue;
      SCOPED_TRACE(testing::Message() << "size " << size << " len " << len);
      std::istringstream in(input);
      Bytes ring(static_cast<std::size_t>(size));
      CCrypto_DoubleBuffering reader(in, ring.data(), size, len);
      std::string got;
      Bytes piece(static_cast<std::size_t>(size / 2));
      int n;
      int calls = 0;
      // Alternate default-length and explicit requests.
      while ((n = reader.GetData(piece.data(), calls++ % 2 ? len : -1)) > 0) {
        got.append(reinterpret_cast<char*>(piece.data()), static_cast<std::size_t>(n));
        // A short piece is the last one: with a length of 3, the 5000 bytes end in a piece of 2.
        // When the length divides 5000 the loop ends on a result of 0 instead.
        if (n < len) break;
      }
      EXPECT_EQ(got, input);
      // The end is stable: further requests keep returning 0.
      EXPECT_EQ(reader.GetData(piece.data()), 0);
      EXPECT_EQ(reader.GetData(piece.data()), 0);
    }
}

TEST(DoubleBuffering, RefusesBadConstructionAndRequests) {
  std::istringstream in("abc");
  std::uint8_t ring[8];
  EXPECT_EQ(ErrorOf([&] { CCrypto_DoubleBuffering(in, ring, 7, 2); }),
            "CCrypto_DoubleBuffering: m_iSize should be Even Number!");
  EXPECT_EQ(ErrorOf([&] { CCrypto_DoubleBuffering(in, ring, 8, 5); }),
            "CCrypto_DoubleBuffering: Illegal Construction Data!");
  EXPECT_EQ(ErrorOf([&] { CCrypto_DoubleBuffering(in, ring, 8, 0); }),
            "CCrypto_DoubleBuffering: Illegal Construction Data!");
  // An ifstream that was never opened still reports a good state until something is read, so the
  // state bits alone would not reveal it.
  std::ifstream closed;
  EXPECT_EQ(ErrorOf([&] { CCrypto_DoubleBuffering(closed, ring, 8, 2); }),
            "CCrypto_DoubleBuffering: Referenced File not Opened or in Bad State!");
  CCrypto_DoubleBuffering reader(in, ring, 8, 2);
  std::uint8_t out[8];
  EXPECT_EQ(ErrorOf([&] { reader.GetData(out, 5); }),
            "CCrypto_DoubleBuffering::GetData(): Illegal iDataLen!");
  EXPECT_EQ(ErrorOf([&] { reader.GetData(out, 0); }),
            "CCrypto_DoubleBuffering::GetData(): Illegal iDataLen!");
  // All three bytes are still there, so neither the refused constructions nor the refused requests
  // consumed input. Asking for more than is left gives what there is.
  EXPECT_EQ(reader.GetData(out, 4), 3);
  EXPECT_EQ(reader.GetData(out, 4), 0);
}

}  // namespace
}  // namespace qmz_crypto
