// The interface every cipher of the service implements, and the rules the
// ciphers share: key stretching, padding, chaining modes and the error texts.
//
// Failures are thrown as std::runtime_error carrying one of the texts below;
// a failing call leaves the cipher as it was. A cipher object is used by one
// thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace qmz_crypto {

// Error texts (shown to callers and compared by tests).
constexpr const char kErrNoKeyData[] = "FileCrypt ERROR: No Key DataSpecified!";
constexpr const char kErrKeyLength[] = "FileCrypt ERROR: Key Data Length should be > 0!";
constexpr const char kErrIllegalKeyLength[] = "Illegal Key Length!";
constexpr const char kErrIllegalBlockSize[] = "Illegal Block Size!";
constexpr const char kErrIllegalMode[] = "FileCrypt ERROR: Illegal Operation Mode!";
constexpr const char kErrIllegalPadding[] = "FileCrypt ERROR: Illegal Padding Mode!";
constexpr const char kErrNotInitialized[] =
    "FileCrypt ERROR: Encryption/Decryption Object not Initialized!";
constexpr const char kErrExternalRounds[] = "Illegal External Rounds!";
constexpr const char kErrInternalRounds[] = "Illegal Internal Rounds!";

using Bytes = std::vector<std::uint8_t>;

// Chaining modes.
enum : int { kModeECB = 0, kModeCBC = 1, kModeCFB = 2 };
// Padding modes: the byte written after the data.
enum : int { kPadZero = 0, kPadBlank = 1, kPadCount = 2 };

// Turns key data of length len (>= 1) into exactly size bytes: byte i is
// key[i mod len], so a short key repeats and a long key is cut.
Bytes StretchKey(const std::uint8_t* key, int len, int size);

class Crypto_Method {
 public:
  virtual ~Crypto_Method() = default;
  Crypto_Method(const Crypto_Method&) = delete;
  Crypto_Method& operator=(const Crypto_Method&) = delete;

  // SHA-256 of the cipher's name, stretched key and parameters; identifies
  // the cipher and its keying. Keyed ciphers only.
  virtual void ComputeSignature(std::uint8_t signature[32]) const = 0;
  // Enciphers or deciphers n bytes from in to out (distinct buffers) in the
  // chaining mode. n must be a positive multiple of the block size.
  virtual void EncryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t n) = 0;
  virtual void DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t n) = 0;
  // Enciphers a whole file into another: a header (the signature and the
  // input's length), then the data. DecryptFile refuses a file whose
  // signature is not this cipher's and writes exactly the original bytes.
  // The output is replaced only when the whole operation succeeds.
  virtual void EncryptFile(const std::string& input, const std::string& output);
  virtual void DecryptFile(const std::string& input, const std::string& output);
  // The current chain block (or generator state) goes back to the keyed one.
  virtual void RestartChain() = 0;

  bool keyed() const { return keyed_; }
  // The block size in bytes; -1 for the stream cipher. Keyed ciphers only.
  int GetBlockSize() const;
  int GetKeySize() const { return key_size_; }
  int GetMode() const { return mode_; }
  int GetPadding() const { return padding_; }

  // Pads n bytes of buf up to the next multiple of the block size in the
  // padding mode and returns the new length; buf must have room for it.
  // Returns n unchanged for a whole number of blocks and for the stream cipher.
  int PadBuffer(std::uint8_t* buf, int n) const;

  // dst[i] ^= src[i] for i < n.
  static void XorBlock(std::uint8_t* dst, const std::uint8_t* src, std::size_t n);

 protected:
  Crypto_Method() = default;
  void RequireKeyed() const;
  // The checks every SetKey starts with, in their order.
  static void CheckKeyData(const std::uint8_t* key, int len);
  static void CheckModeAndPadding(int mode, int padding);
  // Hashes name + key bytes + parameters into signature (text up to its
  // first zero byte, as the signature has always been computed).
  // The numbers in decimal, one after the other without separators.
  static std::string Decimals(std::initializer_list<int> numbers);
  static void SignText(const std::string& name, const Bytes& key, const std::string& params,
                       std::uint8_t signature[32]);

  bool keyed_ = false;
  int block_size_ = -1;
  int key_size_ = 0;
  int mode_ = kModeECB;
  int padding_ = kPadZero;
};

// Base of the ciphers that work on whole blocks: runs the chaining modes over
// the one-block operations of the derived cipher.
class Crypto_BlockMethod : public Crypto_Method {
 public:
  void EncryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t n) override;
  void DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t n) override;
  void RestartChain() override;

 protected:
  // One block of block_size_ bytes; in and out may be the same buffer.
  virtual void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const = 0;
  virtual void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const = 0;
  void CheckLength(std::size_t n) const;
  // Keeps the initial chain block (block_size_ bytes) and makes the current
  // one equal to it.
  void SetChain(const std::uint8_t* initial);

  Bytes initial_chain_;
  Bytes chain_;
};

}  // namespace qmz_crypto
