// Rijndael with block and key sizes of 16, 24 or 32 bytes; with a 16-byte
// block it is AES.
#pragma once
#include <cstdint>

#include "core/crypto_method.h"

namespace qmz_crypto {

class Crypto_Rijndael : public Crypto_BlockMethod {
 public:
  // Stretches key (len >= 1) to key_size bytes; key_size and block_size are
  // 16, 24 or 32; initial_chain has block_size bytes (zeros when null).
  void SetKey(const std::uint8_t* key, int len, const std::uint8_t* initial_chain, int key_size,
              int block_size, int mode, int padding);
  void ComputeSignature(std::uint8_t signature[32]) const override;
  int rounds() const { return rounds_; }

 protected:
  void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const override;
  void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const override;

 private:
  Bytes key_;
  int rounds_ = 0;
  int nb_ = 0;  // columns of the state
  // Round keys, nb_ words per round; the decryption keys in the order the
  // equivalent inverse cipher uses them, with the inverse mix applied.
  std::uint32_t enc_keys_[8 * 15] = {};
  std::uint32_t dec_keys_[8 * 15] = {};
};

}  // namespace qmz_crypto
