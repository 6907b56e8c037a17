// The text forms of the cipher service.
//
// Crypto_StringCipher builds one of the five ciphers by number and turns
// byte texts into upper-case hexadecimal ciphertext and back: the text (the
// marker for an empty text) followed by zero bytes up to a whole number of
// blocks, enciphered block by block from a restarted chain. Peers encipher
// the same way, so these forms must not change.
//
// The simple pair is a byte-wise exclusive-or with a key text, written as
// upper-case hexadecimal.
//
// Objects are used by one thread at a time; the free functions are thread-safe.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "core/crypto_method.h"

namespace qmz_crypto {

// What an empty text is enciphered as.
constexpr char kEmptyTextMarker[] = "~!@@!~";

// Method numbers.
enum : int {
  kMethodRijndael = 0,
  kMethodBlowFish = 1,
  kMethodTEA = 2,
  kMethodXOR256Block = 3,
  kMethodXOR256Stream = 4,
};

// Builds the cipher of a method number keyed with a key text; nullptr for a
// number outside 0..4. Throws the cipher's std::runtime_error when it refuses
// the key, mode or padding.
std::unique_ptr<Crypto_Method> MakeMethod(int number, std::string_view key, int mode, int padding);

class Crypto_StringCipher {
 public:
  virtual ~Crypto_StringCipher() = default;

  // Drops the current cipher, then builds the one of number. False for a
  // number outside 0..4; throws the cipher's error when it refuses the key
  // (no cipher is left then either).
  bool SelectMethod(int number, std::string_view key, int mode, int padding);
  bool has_method() const { return method_ != nullptr; }
  Crypto_Method* method() { return method_.get(); }

  // False without a cipher or when the cipher fails.
  bool EncryptText(std::string_view text, std::string* hex);
  // False without a cipher, for an empty text, a character other than
  // 0-9 and A-F, or a length the cipher refuses. The plain text ends at its
  // first zero byte; the marker gives the empty text.
  bool DecryptText(std::string_view hex, std::string* text);

 private:
  std::unique_ptr<Crypto_Method> method_;
};

// Upper-case hexadecimal, high half first.
std::string ToHex(const std::uint8_t* data, std::size_t n);
// Pairs of 0-9/A-F (upper case only); an unpaired last character is
// ignored. False on any other character.
bool FromHex(std::string_view hex, Bytes* out);

// byte i XOR key[i mod key length], as hexadecimal. key must not be empty.
std::string SimpleEncrypt(std::string_view text, std::string_view key);
// The inverse; false on a character other than 0-9/A-F. Zero bytes are kept.
bool SimpleDecrypt(std::string_view hex, std::string_view key, std::string* text);

}  // namespace qmz_crypto
