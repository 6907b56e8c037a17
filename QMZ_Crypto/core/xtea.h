// XTEA: 32 cycles, 8-byte blocks and a 16-byte key, both read as big-endian words.
#pragma once
#include <cstdint>

#include "core/crypto_method.h"

namespace qmz_crypto {

class Crypto_TEA : public Crypto_BlockMethod {
 public:
  // Stretches key (len >= 1) to 16 bytes; initial_chain has 8 bytes (zeros when null).
  void SetKey(const std::uint8_t* key, int len, const std::uint8_t* initial_chain, int mode,
              int padding);
  void ComputeSignature(std::uint8_t signature[32]) const override;

 protected:
  void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const override;
  void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const override;

 private:
  Bytes key_;
  std::uint32_t k_[4] = {};
};

}  // namespace qmz_crypto
