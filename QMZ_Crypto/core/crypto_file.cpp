// Whole-file encipherment for every cipher.
//
// File layout (values that reach disk):
//   offset 0, 32 bytes: the signature of the enciphering cipher
//   offset 32, 8 bytes: the length of the original file, big-endian
//   offset 40: the data, enciphered in pieces of 384 bytes in the cipher's
//              chaining mode; only a last piece shorter than 384 bytes is
//              padded to whole blocks.
// The length lets deciphering give back exactly the original bytes.
#include <cstring>
#include <fstream>
#include <string>

#include "core/crypto_method.h"
#include "core/double_buffering.h"
#include "plat/file.h"

namespace qmz_crypto {
namespace {

constexpr int kPiece = 384;
constexpr int kRing = 1024;
constexpr int kSignatureSize = 32;
constexpr int kLengthSize = 8;

[[noreturn]] void Fail(const std::string& text) { throw std::runtime_error(text); }

void CheckPaths(const Crypto_Method& m, const std::string& input, const std::string& output) {
  if (!m.keyed()) Fail(kErrNotInitialized);
  // Equal texts, or one file reached by both names (a link, "./").
  if (input == output || plat::SameFile(input, output))
    Fail("FileCrypt ERROR: The same File for Input and Output " + input + "!");
}

// The output is written to a temporary file beside it and renamed over it
// only when complete, so a failed operation never truncates an existing file.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path) : path_(path) {
    if (!file_.Open(path)) Fail("FileCrypt ERROR: Cannot open File " + path + "!");
  }
  void Write(const std::uint8_t* data, std::size_t n) {
    if (!file_.Write(data, n)) Fail("FileCrypt ERROR: Cannot write File " + path_ + "!");
  }
  void Commit() {
    if (!file_.Commit()) Fail("FileCrypt ERROR: Cannot write File " + path_ + "!");
  }

 private:
  std::string path_;
  plat::AtomicFile file_;
};

std::uint64_t ExpectedDataLength(std::uint64_t length, int block_size) {
  const std::uint64_t full = length / kPiece * kPiece;
  std::uint64_t rest = length % kPiece;
  if (rest != 0 && block_size > 0) rest = (rest + block_size - 1) / block_size * block_size;
  return full + rest;
}

}  // namespace

void Crypto_Method::EncryptFile(const std::string& input, const std::string& output) {
  CheckPaths(*this, input, output);
  std::ifstream in(input, std::ios::binary);
  if (!in.is_open()) Fail("FileCrypt ERROR: Cannot open File " + input + "!");
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size < 0 || !in.good()) Fail("FileCrypt ERROR: Cannot open File " + input + "!");
  OutputFile out(output);

  std::uint8_t header[kSignatureSize + kLengthSize];
  ComputeSignature(header);
  for (int i = 0; i < kLengthSize; ++i)
    header[kSignatureSize + i] = static_cast<std::uint8_t>(std::uint64_t(size) >> (56 - 8 * i));
  out.Write(header, sizeof header);

  RestartChain();
  std::uint8_t ring[kRing];
  std::uint8_t piece[kPiece + 256];  // room for the padding of the last piece
  std::uint8_t enciphered[kPiece + 256];
  std::uint64_t total = 0;
  if (size > 0) {
    CCrypto_DoubleBuffering reader(in, ring, kRing, kPiece);
    for (int n; (n = reader.GetData(piece)) > 0;) {
      total += static_cast<std::uint64_t>(n);
      if (n < kPiece) n = PadBuffer(piece, n);
      EncryptBlocks(piece, enciphered, static_cast<std::size_t>(n));
      out.Write(enciphered, static_cast<std::size_t>(n));
    }
  }
  if (total != static_cast<std::uint64_t>(size))
    Fail("FileCrypt ERROR: Cannot open File " + input + "!");
  out.Commit();
}

void Crypto_Method::DecryptFile(const std::string& input, const std::string& output) {
  CheckPaths(*this, input, output);
  std::ifstream in(input, std::ios::binary);
  if (!in.is_open()) Fail("FileCrypt ERROR: Cannot open File " + input + "!");
  const std::string refused = "FileCrypt ERROR: File " + input + " cannot be Correctly Decrypted!";
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size < 0 || !in.good()) Fail("FileCrypt ERROR: Cannot open File " + input + "!");

  std::uint8_t header[kSignatureSize + kLengthSize];
  std::uint8_t own[kSignatureSize];
  ComputeSignature(own);
  if (!in.read(reinterpret_cast<char*>(header), sizeof header) ||
      std::memcmp(header, own, kSignatureSize) != 0)
    Fail(refused);
  std::uint64_t length = 0;
  for (int i = 0; i < kLengthSize; ++i) length = length << 8 | header[kSignatureSize + i];
  const std::uint64_t data = static_cast<std::uint64_t>(size) - sizeof header;
  if (length > data || ExpectedDataLength(length, block_size_) != data) Fail(refused);

  OutputFile out(output);
  RestartChain();
  std::uint8_t ring[kRing];
  std::uint8_t piece[kPiece];
  std::uint8_t plain[kPiece];
  std::uint64_t left = length;
  if (data > 0) {
    CCrypto_DoubleBuffering reader(in, ring, kRing, kPiece);
    for (int n; (n = reader.GetData(piece)) > 0;) {
      DecryptBlocks(piece, plain, static_cast<std::size_t>(n));
      const std::uint64_t keep = left < std::uint64_t(n) ? left : std::uint64_t(n);
      out.Write(plain, static_cast<std::size_t>(keep));
      left -= keep;
    }
  }
  if (left != 0) Fail(refused);
  out.Commit();
}

}  // namespace qmz_crypto
