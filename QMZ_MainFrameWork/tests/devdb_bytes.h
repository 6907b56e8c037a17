// Small helpers for writing expected file bytes by hand in the song
// database tests: big-endian numbers, UTF-16 big-endian texts, runs of one
// byte, and a table of pieces each placed at the offset the test states.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace devdbtest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}
inline Bytes Be16(std::uint16_t v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }
inline Bytes Fill(std::size_t n, std::uint8_t b) { return Bytes(n, b); }
inline Bytes Ascii(const std::string& s) { return Bytes(s.begin(), s.end()); }
// UTF-16 big-endian of a text of BMP characters.
inline Bytes Utf16(const std::u16string& s) {
  Bytes out;
  for (char16_t c : s) {
    out.push_back(static_cast<std::uint8_t>(c >> 8));
    out.push_back(static_cast<std::uint8_t>(c));
  }
  return out;
}
// An index entry of the browsing database: u8 length, u24 offset.
inline Bytes Index(std::uint8_t length, std::uint32_t offset) {
  return {length, static_cast<std::uint8_t>(offset >> 16), static_cast<std::uint8_t>(offset >> 8),
          static_cast<std::uint8_t>(offset)};
}
// A group entry: key, count, start.
inline Bytes Group(std::uint16_t key, std::uint16_t count, std::uint16_t start) {
  Bytes out = Be16(key);
  for (auto v : {count, start})
    for (auto b : Be16(v)) out.push_back(b);
  return out;
}
// A song-list entry: title index, song number.
inline Bytes Entry(std::uint16_t title, std::uint16_t song) {
  Bytes out = Be16(title);
  for (auto b : Be16(song)) out.push_back(b);
  return out;
}
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Pieces of a file, each at the offset the test writes beside it. Adding a
// piece at any other offset than the end so far fails the test, so the
// table's offsets are checked as it is written.
class Layout {
 public:
  Layout& At(std::size_t offset, const Bytes& bytes) {
    EXPECT_EQ(offset, data_.size()) << "a piece of the hand-written table is misplaced";
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  const Bytes& bytes() const { return data_; }

 private:
  Bytes data_;
};

// The first offset at which two byte strings differ, for readable failures.
inline ::testing::AssertionResult SameBytes(const Bytes& expected, const Bytes& actual) {
  const std::size_t n = std::min(expected.size(), actual.size());
  for (std::size_t i = 0; i < n; ++i)
    if (expected[i] != actual[i])
      return ::testing::AssertionFailure() << "first difference at offset " << i << ": expected 0x" << std::hex
                                           << int(expected[i]) << ", got 0x" << int(actual[i]);
  if (expected.size() != actual.size())
    return ::testing::AssertionFailure() << "sizes differ: expected " << expected.size() << ", got " << actual.size();
  return ::testing::AssertionSuccess();
}

}  // namespace devdbtest
