// The service's two ciphers built on exclusive-or and addition over bytes,
// with all key material drawn from the RC4 generator seeded with the 256-byte
// stretched key.
#pragma once
#include <cstdint>

#include "core/crypto_method.h"
#include "core/prng.h"

namespace qmz_crypto {

// A block cipher of bs bytes (1 to 256) with er external passes of ir
// rounds each; its tables are drawn once, when keyed.
class Crypto_XOR256Block : public Crypto_BlockMethod {
 public:
  void SetKey(const std::uint8_t* key, int len, const std::uint8_t* initial_chain, int block_size,
              int external_rounds, int internal_rounds, int mode, int padding);
  void ComputeSignature(std::uint8_t signature[32]) const override;

 protected:
  void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const override;
  void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const override;

 private:
  Bytes key_;
  int er_ = 0;
  int ir_ = 0;
  Crypto_PRNG prng_;
  Bytes xor_table_;  // A
  Bytes add_table_;  // B
};

// A byte-wise stream cipher with a running carry; every byte takes 2R
// generator bytes. Enciphering and deciphering both advance the generator, so
// each text starts with RestartChain.
class Crypto_XOR256Stream : public Crypto_Method {
 public:
  void SetKey(const std::uint8_t* key, int len, int rounds);
  void ComputeSignature(std::uint8_t signature[32]) const override;
  // Any n > 0 is accepted.
  void EncryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t n) override;
  void DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t n) override;
  void RestartChain() override;

 private:
  void CheckLength(std::size_t n) const;

  Bytes key_;
  int rounds_ = -1;
  Crypto_PRNG prng_;
  std::uint8_t initial_carry_ = 0;
  std::uint8_t carry_ = 0;
  Bytes xor_bytes_;  // scratch while deciphering, rounds_ bytes each
  Bytes add_bytes_;
};

}  // namespace qmz_crypto
