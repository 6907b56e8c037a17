/*
 * Helpers for the cipher tests: they convert between hex, text and Bytes, run a cipher over a
 * whole buffer, and turn a thrown error into its message.
 */
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/crypto_method.h"
#include "core/string_cipher.h"

namespace qmz_crypto::test {

inline Bytes Hex(std::string_view hex) {
  std::string upper(hex);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Bytes out;
  EXPECT_TRUE(FromHex(upper, &out)) << hex;
  return out;
}

inline std::string HexOf(const Bytes& b) { return ToHex(b.data(), b.size()); }

inline Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The message of the std::runtime_error that fn throws, or "" when none.
inline std::string ErrorOf(const std::function<void()>& fn) {
  // Exceptions of other types pass through to the test.
  try {
    fn();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

// Adds no padding, so the input must already suit the cipher's block size. Any chain state in m
// moves on with the call.
inline Bytes Encrypt(Crypto_Method& m, const Bytes& in) {
  Bytes out(in.size());
  m.EncryptBlocks(in.data(), out.data(), in.size());
  return out;
}

inline Bytes Decrypt(Crypto_Method& m, const Bytes& in) {
  Bytes out(in.size());
  m.DecryptBlocks(in.data(), out.data(), in.size());
  return out;
}

}  // namespace qmz_crypto::test
