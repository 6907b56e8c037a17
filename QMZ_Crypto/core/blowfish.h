// Blowfish (16 rounds) keyed with a 56-byte stretched key; 8-byte blocks read
// as two big-endian halves.
#pragma once
#include <cstdint>

#include "core/crypto_method.h"

namespace qmz_crypto {

// The initial P-array and S-boxes (digits of pi); generated source.
extern const std::uint32_t kBlowfishInitP[18];
extern const std::uint32_t kBlowfishInitS[4][256];

class Crypto_BlowFish : public Crypto_BlockMethod {
 public:
  // Stretches key (len >= 1) to 56 bytes; initial_chain has 8 bytes (zeros when null).
  void SetKey(const std::uint8_t* key, int len, const std::uint8_t* initial_chain, int mode,
              int padding);
  void ComputeSignature(std::uint8_t signature[32]) const override;

 protected:
  void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const override;
  void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const override;

 private:
  std::uint32_t F(std::uint32_t x) const;
  void EncryptWords(std::uint32_t& l, std::uint32_t& r) const;
  void DecryptWords(std::uint32_t& l, std::uint32_t& r) const;

  Bytes key_;
  std::uint32_t p_[18] = {};
  std::uint32_t s_[4][256] = {};
};

}  // namespace qmz_crypto
