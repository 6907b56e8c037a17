// SHA-256 digest. Reusable: every FinalDigest starts a new message.
// Errors are thrown as std::runtime_error.
#pragma once
#include <cstdint>

namespace qmz_crypto {

class CCrypto_SHA {
 public:
  CCrypto_SHA() { Reset(); }
  // Appends len bytes to the message; len must be > 0.
  void AddData(const std::uint8_t* data, int len);
  // Writes the 32-byte digest of the message and starts a new one. Refuses
  // when no data were added since the last digest.
  void FinalDigest(std::uint8_t digest[32]);

 private:
  void Reset();
  void Compress(const std::uint8_t block[64]);

  std::uint32_t h_[8];
  std::uint32_t length_low_;   // message length in bits
  std::uint32_t length_high_;
  std::uint8_t block_[64];
  unsigned block_used_;
  bool has_data_;
};

}  // namespace qmz_crypto
