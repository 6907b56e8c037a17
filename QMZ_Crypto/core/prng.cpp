/*
 * Produces the RC4 key stream. Seed builds the key-dependent permutation and keeps a copy, Restart
 * puts that copy back into the working state, and NextByte alters the working state with every
 * byte. Restart and NextByte throw until Seed has run.
 */
#include "core/prng.h"

#include <cstring>
#include <utility>

namespace qmz_crypto {

void Crypto_PRNG::Seed(const std::uint8_t* key, int len) {
  if (key == nullptr || len < 1) throw Crypto_PRNGError("Key Length should be at least 1");
  const int used = len > 256 ? 256 : len;
  std::uint8_t s[256];
  for (int k = 0; k < 256; ++k) s[k] = static_cast<std::uint8_t>(k);
  std::uint8_t j = 0;
  int p = 0;
  for (int k = 0; k < 256; ++k) {
    j = static_cast<std::uint8_t>(j + s[k] + key[p]);
    std::swap(s[k], s[j]);
    // A short key is used cyclically: with 3 bytes, p runs 0, 1, 2, 0.
    p = (p + 1) % used;
  }
  std::memcpy(seeded_state_, s, sizeof s);
  seeded_ = true;
  Restart();
}

void Crypto_PRNG::Restart() {
  if (!seeded_) throw Crypto_PRNGError("PRNG Not Initialized");
  std::memcpy(s_, seeded_state_, sizeof s_);
  i_ = j_ = 0;
}

std::uint8_t Crypto_PRNG::NextByte() {
  if (!seeded_) throw Crypto_PRNGError("PRNG Not Initialized");
  i_ = static_cast<std::uint8_t>(i_ + 1);
  j_ = static_cast<std::uint8_t>(j_ + s_[i_]);
  std::swap(s_[i_], s_[j_]);
  return s_[static_cast<std::uint8_t>(s_[i_] + s_[j_])];
}

}  // namespace qmz_crypto
