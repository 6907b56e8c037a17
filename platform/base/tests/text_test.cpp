/*
 * Checks the conversions between UTF-8, UTF-16 and CP949 and the case-insensitive compares. The
 * newer calls return a result that carries an error for malformed input, while the two
 * Windows-style calls return 0 and leave the reason in GetLastError, which therefore has to be
 * read before another call.
 */
#include <gtest/gtest.h>

#include "plat/text.h"

namespace {

TEST(Text, Utf8Utf16RoundTrip) {
  const std::string cases[] = {"", "plain ascii", "한국어 노래 제목", "Ünïcödé ✓", "emoji 🎵 outside the BMP"};
  for (const auto& s : cases) {
    SCOPED_TRACE(s);
    auto w = plat::Utf8ToUtf16(s);
    ASSERT_TRUE(w);
    auto back = plat::Utf16ToUtf8(*w);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
  }
  // U+1F3B5 less 0x10000 is 0xF3B5; its upper bits 0x3C and lower ten bits 0x3B5, added to D800
  // and DC00, give this pair.
  EXPECT_EQ(*plat::Utf8ToUtf16("🎵"), std::u16string(u"\xD83C\xDFB5"));
}

TEST(Text, InvalidInputIsRejected) {
  const std::string bad_utf8[] = {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "abc\xE2\x82", "\xFF", "\xF4\x90\x80\x80"};
  for (const auto& s : bad_utf8) {
    auto r = plat::Utf8ToUtf16(s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, ERROR_NO_UNICODE_TRANSLATION);
  }
  // A high surrogate alone, and a low one with no high one before it. The second literal is split
  // because the b would otherwise be read as another hex digit.
  const std::u16string bad_utf16[] = {std::u16string(1, u'\xD800'), std::u16string(u"a\xDC00" u"b")};
  for (const auto& s : bad_utf16) EXPECT_FALSE(plat::Utf16ToUtf8(s));
  EXPECT_FALSE(plat::Cp949ToUtf8("\x81"));  // a lead byte with nothing after it
}

TEST(Text, Cp949RoundTrip) {
  // "한글" in CP949.
  const std::string cp949 = "\xC7\xD1\xB1\xDB";
  auto u = plat::Cp949ToUtf8(cp949);
  ASSERT_TRUE(u);
  EXPECT_EQ(*u, "한글");
  auto back = plat::Utf8ToCp949(*u);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, cp949);
  EXPECT_FALSE(plat::Utf8ToCp949("\xFF"));
}

TEST(Text, NeededLengthSemantics) {
  const char* s = "한국";
  // With a terminator: two units plus the zero.
  EXPECT_EQ(plat::MultiByteToWideChar(plat::CP_ACP, s, -1, nullptr, 0), 3);
  EXPECT_EQ(plat::MultiByteToWideChar(plat::CP_UTF8, s, 3, nullptr, 0), 1);
  WCHAR buf[3];
  EXPECT_EQ(plat::MultiByteToWideChar(plat::CP_ACP, s, -1, buf, 3), 3);
  EXPECT_EQ(buf[0], u'한');
  EXPECT_EQ(buf[2], 0);
  // Two units hold the text but not its terminator, so the call fails instead of cutting the
  // result short.
  WCHAR small[2];
  EXPECT_EQ(plat::MultiByteToWideChar(plat::CP_ACP, s, -1, small, 2), 0);
  EXPECT_EQ(plat::GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // Each syllable takes three bytes in UTF-8, plus the zero: 7. In CP949 each takes two, and an
  // explicit length counts no zero, hence the 4 below.
  EXPECT_EQ(plat::WideCharToMultiByte(plat::CP_ACP, buf, -1, nullptr, 0), 7);
  char nb[7];
  EXPECT_EQ(plat::WideCharToMultiByte(plat::CP_949, buf, 2, nb, 7), 4);
  EXPECT_EQ(plat::MultiByteToWideChar(plat::CP_ACP, "\xFF", 1, nullptr, 0), 0);
  EXPECT_EQ(plat::GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

TEST(Text, CaseInsensitiveCompare) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"ABC", "abc", 0}, {"abc", "abd", -1}, {"abcd", "abc", 1}, {"Ärger", "äRGER", 0}, {"ΑΒΓ", "αβγ", 0}, {"노래", "노래", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const int r = plat::CompareNoCase(c.a, c.b);
    // Reduces the result to -1, 0 or 1, so the test relies on its sign and not on its size.
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
  }
  EXPECT_NE(plat::CompareNoCaseAscii("Ä", "ä"), 0);  // ASCII-only folding leaves other letters alone
  EXPECT_EQ(plat::CompareNoCaseAscii("MP3", "mp3"), 0);
  EXPECT_EQ(plat::ToUpper("abc ä"), "ABC Ä");
  EXPECT_EQ(plat::ToLower("ÄÖÜ ABC"), "äöü abc");
}

}  // namespace
