/*
 * Implements two ciphers that combine data with RC4 key stream bytes by exclusive-or and addition.
 * The block cipher draws all its bytes once in SetKey and keeps them in two tables, so a block
 * gives the same result whenever it is processed. The stream cipher draws fresh bytes for each
 * data byte, and its output depends on the carry and generator position left by earlier calls
 * until RestartChain resets both.
 */
#include "core/xor256.h"

namespace qmz_crypto {
namespace {
constexpr int kKeySize = 256;
}

void Crypto_XOR256Block::SetKey(const std::uint8_t* key, int len, const std::uint8_t* initial_chain,
                                int block_size, int external_rounds, int internal_rounds, int mode,
                                int padding) {
  CheckKeyData(key, len);
  if (block_size < 1 || block_size > 256) throw std::runtime_error(kErrIllegalBlockSize);
  if (external_rounds < 1) throw std::runtime_error(kErrExternalRounds);
  if (internal_rounds < 1) throw std::runtime_error(kErrInternalRounds);
  CheckModeAndPadding(mode, padding);

  block_size_ = block_size;
  er_ = external_rounds;
  ir_ = internal_rounds;
  mode_ = mode;
  padding_ = padding;
  key_size_ = kKeySize;
  key_ = StretchKey(key, len, kKeySize);
  SetChain(initial_chain);
  prng_.Seed(key_.data(), kKeySize);
  const std::size_t n = static_cast<std::size_t>(block_size) * static_cast<std::size_t>(ir_) *
                        static_cast<std::size_t>(er_);
  xor_table_.resize(n);
  add_table_.resize(n);
  // The two tables are filled in alternation from one generator; this order is part of the cipher,
  // and another order would give different ciphertext.
  for (std::size_t k = 0; k < n; ++k) {
    xor_table_[k] = prng_.NextByte();
    add_table_[k] = prng_.NextByte();
  }
  keyed_ = true;
}

void Crypto_XOR256Block::ComputeSignature(std::uint8_t signature[32]) const {
  RequireKeyed();
  SignText("Crypto_XOR256Block", key_,
           Decimals({block_size_, ir_, er_, mode_, padding_}),
           signature);
}

// Pass p walks the block forward when p is even and backward when odd; the
// t-th byte it handles uses table entries W + t*IR + r, W = p*bs*IR.
void Crypto_XOR256Block::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
  const int bs = block_size_;
  if (out != in)
    for (int i = 0; i < bs; ++i) out[i] = in[i];
  for (int p = 0; p < er_; ++p) {
    const std::uint8_t* a = xor_table_.data() + static_cast<std::size_t>(p) * bs * ir_;
    const std::uint8_t* b = add_table_.data() + static_cast<std::size_t>(p) * bs * ir_;
    // The last pass chains differently: earlier passes mix in the previous output byte, this one
    // the running exclusive-or of its input bytes. With er_ = 1 the only pass is the closing one.
    const bool closing = p == er_ - 1;
    std::uint8_t carry = 0;  // the running sum in the closing pass
    for (int t = 0; t < bs; ++t) {
      const int pos = (p % 2 == 0) ? t : bs - 1 - t;
      std::uint8_t y;
      if (closing) {
        carry ^= out[pos];
        y = carry;
      } else {
        y = out[pos] ^ carry;
      }
      const std::uint8_t* ae = a + static_cast<std::size_t>(t) * ir_;
      const std::uint8_t* be = b + static_cast<std::size_t>(t) * ir_;
      for (int r = 0; r < ir_; ++r) y = static_cast<std::uint8_t>((y ^ ae[r]) + be[r]);
      out[pos] = y;
      if (!closing) carry = y;
    }
  }
}

void Crypto_XOR256Block::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
  const int bs = block_size_;
  if (out != in)
    for (int i = 0; i < bs; ++i) out[i] = in[i];
  // Passes are undone last to first, but each walks the block in the same direction as in
  // encryption, since every byte needs its predecessor in that order.
  for (int p = er_ - 1; p >= 0; --p) {
    const std::uint8_t* a = xor_table_.data() + static_cast<std::size_t>(p) * bs * ir_;
    const std::uint8_t* b = add_table_.data() + static_cast<std::size_t>(p) * bs * ir_;
    const bool closing = p == er_ - 1;
    std::uint8_t prev = 0;
    for (int t = 0; t < bs; ++t) {
      const int pos = (p % 2 == 0) ? t : bs - 1 - t;
      const std::uint8_t y = out[pos];
      std::uint8_t v = y;
      const std::uint8_t* ae = a + static_cast<std::size_t>(t) * ir_;
      const std::uint8_t* be = b + static_cast<std::size_t>(t) * ir_;
      // Undoes the rounds last to first, subtracting before the exclusive-or. With ae 0xF0 and be
      // 0x02, 0x0F is enciphered to 0x01 (0xFF + 2 modulo 256), and here 0x01 - 2 = 0xFF, then
      // 0xFF ^ 0xF0 = 0x0F.
      for (int r = ir_ - 1; r >= 0; --r) v = static_cast<std::uint8_t>((v - be[r]) ^ ae[r]);
      out[pos] = v ^ prev;
      // The closing pass chained running sums, so the exclusive-or of two neighbours is the input:
      // sums 1, 3, 7 give 1, 2, 4. Other passes chained the output byte, which y kept before
      // out[pos] was overwritten.
      prev = closing ? v : y;
    }
  }
}

void Crypto_XOR256Stream::SetKey(const std::uint8_t* key, int len, int rounds) {
  CheckKeyData(key, len);
  if (rounds < 1) throw std::runtime_error(kErrInternalRounds);
  rounds_ = rounds;
  key_size_ = kKeySize;
  block_size_ = -1;
  key_ = StretchKey(key, len, kKeySize);
  prng_.Seed(key_.data(), kKeySize);
  initial_carry_ = carry_ = prng_.NextByte();
  xor_bytes_.assign(static_cast<std::size_t>(rounds), 0);
  add_bytes_.assign(static_cast<std::size_t>(rounds), 0);
  keyed_ = true;
}

void Crypto_XOR256Stream::ComputeSignature(std::uint8_t signature[32]) const {
  RequireKeyed();
  SignText("Crypto_XOR256Stream", key_, Decimals({rounds_}), signature);
}

void Crypto_XOR256Stream::RestartChain() {
  RequireKeyed();
  prng_.Restart();
  // SetKey used up the first byte for the carry, so it is skipped here; without this every later
  // byte would be one place off.
  prng_.NextByte();  // the initial carry byte
  carry_ = initial_carry_;
}

void Crypto_XOR256Stream::CheckLength(std::size_t n) const {
  RequireKeyed();
  if (n == 0) throw std::runtime_error(kErrIllegalBlockSize);
}

void Crypto_XOR256Stream::EncryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  CheckLength(n);
  for (std::size_t i = 0; i < n; ++i) {
    carry_ ^= in[i];
    std::uint8_t y = carry_;
    for (int r = 0; r < rounds_; ++r) {
      y ^= prng_.NextByte();
      y = static_cast<std::uint8_t>(y + prng_.NextByte());
    }
    out[i] = y;
  }
}

void Crypto_XOR256Stream::DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  CheckLength(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (int r = 0; r < rounds_; ++r) {
      // The rounds are undone backwards but the generator runs only forwards, so the bytes of all
      // rounds are fetched first.
      xor_bytes_[r] = prng_.NextByte();
      add_bytes_[r] = prng_.NextByte();
    }
    std::uint8_t v = in[i];
    for (int r = rounds_ - 1; r >= 0; --r)
      v = static_cast<std::uint8_t>((v - add_bytes_[r]) ^ xor_bytes_[r]);
    out[i] = v ^ carry_;
    carry_ = v;
  }
}

}  // namespace qmz_crypto
