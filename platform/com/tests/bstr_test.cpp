// BSTR layout and ownership.
#include <gtest/gtest.h>

#include <cstring>
#include "plat/bstr.h"

using namespace plat;

namespace {

// Reads the byte count stored in the four bytes before the text, so s must not be null. memcpy
// avoids reading through a pointer of the wrong type.
std::uint32_t Prefix(BSTR s) {
  std::uint32_t n;
  std::memcpy(&n, reinterpret_cast<const char*>(s) - 4, 4);
  return n;
}

TEST(Bstr, LengthPrefixTerminatorAndEmbeddedZeros) {
  BSTR s = SysAllocString(u"Hello");
  ASSERT_NE(s, nullptr);
  // Five characters of two bytes each.
  EXPECT_EQ(Prefix(s), 10u);
  EXPECT_EQ(SysStringLen(s), 5u);
  EXPECT_EQ(SysStringByteLen(s), 10u);
  EXPECT_EQ(s[5], 0);
  SysFreeString(s);

  BSTR z = SysAllocStringLen(u"a\0b", 3);
  EXPECT_EQ(SysStringLen(z), 3u);
  // The explicit length matters: without it the comparison would end at the embedded zero.
  EXPECT_EQ(std::u16string(z, 3), std::u16string(u"a\0b", 3));
  EXPECT_EQ(z[3], 0);
  SysFreeString(z);

  BSTR zeros = SysAllocStringLen(nullptr, 4);
  EXPECT_EQ(SysStringLen(zeros), 4u);
  EXPECT_EQ(zeros[0], 0);
  EXPECT_EQ(zeros[3], 0);
  SysFreeString(zeros);

  BSTR odd = SysAllocStringByteLen("abc", 3);
  EXPECT_EQ(SysStringByteLen(odd), 3u);
  // Three bytes hold one whole character, 3 / 2 = 1, though the byte length stays 3.
  EXPECT_EQ(SysStringLen(odd), 1u);
  EXPECT_EQ(std::memcmp(odd, "abc\0", 4), 0);
  SysFreeString(odd);
}

TEST(Bstr, NullIsTheEmptyString) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
  // Unlike null, an empty text gets a real allocation, with length 0.
  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  // Takes the address because reallocation may replace the pointer.
  EXPECT_TRUE(SysReAllocString(&empty, u"again"));
  EXPECT_EQ(std::u16string(empty), u"again");
  SysFreeString(empty);
}

TEST(Bstr, HolderConvertsAndOwns) {
  ComBstr k = ComBstr::FromUtf8("\xec\x9d\x8c\xec\x95\x85 music");
  // Two three-byte sequences give one UTF-16 unit each, and " music" adds six.
  EXPECT_EQ(k.length(), 8u);
  EXPECT_EQ(k.ToUtf8(), "\xec\x9d\x8c\xec\x95\x85 music");
  EXPECT_EQ(ComBstr::FromUtf8("\xff").get(), nullptr);  // not UTF-8

  ComBstr copy = k;
  // Each holder has its own string, as both will free theirs.
  EXPECT_NE(copy.get(), k.get());
  EXPECT_EQ(copy.view(), k.view());
  BSTR out = copy.Copy();
  EXPECT_EQ(std::u16string_view(out, SysStringLen(out)), k.view());
  SysFreeString(out);

  ComBstr slot(u"old");
  // Receive exposes the emptied slot, so a callee can store a new string without the old one being
  // overwritten.
  BSTR* p = slot.Receive();
  EXPECT_EQ(*p, nullptr);
  *p = SysAllocString(u"new");
  EXPECT_EQ(slot.view(), u"new");
  // After Detach the caller must free the string.
  BSTR taken = slot.Detach();
  EXPECT_EQ(slot.get(), nullptr);
  SysFreeString(taken);
}

}  // namespace
