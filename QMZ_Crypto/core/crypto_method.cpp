/*
 * Holds the shared behaviour of the ciphers: argument checks, key stretching, padding, signatures
 * and the three chaining modes. A derived SetKey validates, sets the sizes and calls SetChain;
 * EncryptBlocks and DecryptBlocks then drive the derived one-block operations. The running block
 * chain_ persists between calls, so long data can be passed in pieces until RestartChain resets
 * it.
 */
#include "core/crypto_method.h"

#include <cstring>

#include "core/sha256.h"

namespace qmz_crypto {

// len must be at least 1, because the index is taken modulo len; CheckKeyData ensures this.
Bytes StretchKey(const std::uint8_t* key, int len, int size) {
  Bytes out(static_cast<std::size_t>(size));
  for (int i = 0; i < size; ++i) out[i] = key[i % len];
  return out;
}

int Crypto_Method::GetBlockSize() const {
  RequireKeyed();
  return block_size_;
}

// With 8-byte blocks and n = 13, k is 3: three fill bytes are added and 16 is returned; kPadCount
// writes the value 3 in each. Whole blocks gain no padding, so EncryptFile records the original
// length separately.
int Crypto_Method::PadBuffer(std::uint8_t* buf, int n) const {
  RequireKeyed();
  if (block_size_ <= 0 || n % block_size_ == 0) return n;
  const int k = block_size_ - n % block_size_;
  const std::uint8_t fill = padding_ == kPadBlank   ? 0x20
                            : padding_ == kPadCount ? static_cast<std::uint8_t>(k)
                                                    : 0x00;
  std::memset(buf + n, fill, static_cast<std::size_t>(k));
  return n + k;
}

void Crypto_Method::XorBlock(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] ^= src[i];
}

void Crypto_Method::RequireKeyed() const {
  if (!keyed_) throw std::runtime_error(kErrNotInitialized);
}

void Crypto_Method::CheckKeyData(const std::uint8_t* key, int len) {
  if (key == nullptr) throw std::runtime_error(kErrNoKeyData);
  if (len < 1) throw std::runtime_error(kErrKeyLength);
}

// The range tests rely on the mode and padding constants being consecutive.
void Crypto_Method::CheckModeAndPadding(int mode, int padding) {
  if (mode < kModeECB || mode > kModeCFB) throw std::runtime_error(kErrIllegalMode);
  if (padding < kPadZero || padding > kPadCount) throw std::runtime_error(kErrIllegalPadding);
}

std::string Crypto_Method::Decimals(std::initializer_list<int> numbers) {
  // Written by hand: the library's number formatting would tie this shared
  // object to a unique symbol that keeps it from being unloaded.
  std::string out;
  for (int n : numbers) {
    char digits[12];
    int len = 0;
    // Negating as unsigned also handles the smallest int, whose magnitude does not fit in an int.
    unsigned v = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    // The loop body runs at least once, so 0 yields "0"; digits come out lowest first and are
    // appended in reverse.
    do {
      digits[len++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    if (n < 0) out += '-';
    while (len > 0) out += digits[--len];
  }
  return out;
}

// The order name, key, parameters is part of the stored format: DecryptFile compares this digest
// with the file header, so changing it makes existing files unreadable.
void Crypto_Method::SignText(const std::string& name, const Bytes& key, const std::string& params,
                             std::uint8_t signature[32]) {
  std::string text = name;
  text.append(key.begin(), key.end());
  text += params;
  // The signature has always hashed the text as a C string.
  const std::size_t len = std::strlen(text.c_str());
  CCrypto_SHA sha;
  sha.AddData(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(len));
  sha.FinalDigest(signature);
}

// The keyed check comes first because block_size_ is -1 until a key is set. Zero needs its own
// test, since 0 is a multiple of any size.
void Crypto_BlockMethod::CheckLength(std::size_t n) const {
  RequireKeyed();
  if (n == 0 || n % static_cast<std::size_t>(block_size_) != 0)
    throw std::runtime_error(kErrIllegalBlockSize);
}

void Crypto_BlockMethod::SetChain(const std::uint8_t* initial) {
  const auto bs = static_cast<std::size_t>(block_size_);
  if (initial != nullptr)
    initial_chain_.assign(initial, initial + bs);
  else
    initial_chain_.assign(bs, 0);
  chain_ = initial_chain_;
}

// EncryptFile and DecryptFile call this before the data, so the result does not depend on earlier
// use of the object.
void Crypto_BlockMethod::RestartChain() {
  RequireKeyed();
  chain_ = initial_chain_;
}

void Crypto_BlockMethod::EncryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  CheckLength(n);
  const auto bs = static_cast<std::size_t>(block_size_);
  // Bounds the block size: a cipher with blocks over 256 bytes would overrun it.
  std::uint8_t tmp[256];
  for (std::size_t off = 0; off < n; off += bs) {
    const std::uint8_t* p = in + off;
    std::uint8_t* q = out + off;
    switch (mode_) {
      case kModeECB:
        EncryptBlock(p, q);
        break;
      case kModeCBC:
        // The XOR is done in tmp so that the caller's input stays unchanged.
        std::memcpy(tmp, p, bs);
        XorBlock(tmp, chain_.data(), bs);
        EncryptBlock(tmp, q);
        std::memcpy(chain_.data(), q, bs);
        break;
      case kModeCFB:
        // CFB enciphers the previous ciphertext block and XORs the data with the result.
        EncryptBlock(chain_.data(), tmp);
        XorBlock(tmp, p, bs);
        std::memcpy(q, tmp, bs);
        std::memcpy(chain_.data(), q, bs);
        break;
    }
  }
}

void Crypto_BlockMethod::DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  CheckLength(n);
  const auto bs = static_cast<std::size_t>(block_size_);
  std::uint8_t tmp[256];
  for (std::size_t off = 0; off < n; off += bs) {
    const std::uint8_t* q = in + off;
    std::uint8_t* p = out + off;
    switch (mode_) {
      case kModeECB:
        DecryptBlock(q, p);
        break;
      case kModeCBC:
        DecryptBlock(q, tmp);
        XorBlock(tmp, chain_.data(), bs);
        std::memcpy(p, tmp, bs);
        // The ciphertext is read again here after p was written, so in and out must not overlap.
        std::memcpy(chain_.data(), q, bs);
        break;
      case kModeCFB:
        // CFB deciphering also uses EncryptBlock, as it must rebuild the same key stream that was
        // XORed in.
        EncryptBlock(chain_.data(), tmp);
        XorBlock(tmp, q, bs);
        std::memcpy(p, tmp, bs);
        std::memcpy(chain_.data(), q, bs);
        break;
    }
  }
}

}  // namespace qmz_crypto
