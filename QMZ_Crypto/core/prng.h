// The byte generator of the XOR256 ciphers: the RC4 key stream of a seed key,
// restartable from its first byte. Errors are thrown as Crypto_PRNGError.
#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace qmz_crypto {

class Crypto_PRNGError : public std::exception {
 public:
  explicit Crypto_PRNGError(const char* text) : text_(text) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

class Crypto_PRNG {
 public:
  // Runs the key scheduling over key (len >= 1; at most its first 256 bytes
  // count) and restarts the output.
  void Seed(const std::uint8_t* key, int len);
  // The output starts again from its first byte.
  void Restart();
  std::uint8_t NextByte();
  bool seeded() const { return seeded_; }

 private:
  bool seeded_ = false;
  std::uint8_t seeded_state_[256] = {};
  std::uint8_t s_[256] = {};
  std::uint8_t i_ = 0;
  std::uint8_t j_ = 0;
};

}  // namespace qmz_crypto
