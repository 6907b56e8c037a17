// The file-name character map and names made from outside text.
#include <gtest/gtest.h>

#include <string>

#include "QMZ_Library/QMZ_FileName.h"
#include "plat/text.h"

namespace {

using QMZ::Library::kMaxFileNameBytes;
using QMZ::Library::SafeFileName;
using QMZ::Library::SanitizeFileName;

TEST(FileNameMap, InPlaceMapByMode) {
  struct Case {
    const char* in;
    int mode;
    const char* out;
    int result;
  };
  const Case cases[] = {
      {"a<b>?", 0, "a(b)_", 1},
      {"A:B\\C/D*E|F\"G", 0, "A;B_C_D_E_F'G", 1},
      {"A:B\\C/D*E|F\"G", 1, "A:B\\C/D_E_F'G", 1},
      {"", 0, "", 1},
      {"http://host/a?b", 0, "http://host/a?b", 0},
      {"line\tbreak\nbell\x07" "del\x7F", 0, "line_break_bell_del_", 1},
      // UTF-8 letters are whole characters: the byte after a high byte is
      // mapped like any other (the double-byte rule would have kept "?").
      {"\xC3\xA9?\xEC\x95\x88:", 0, "\xC3\xA9_\xEC\x95\x88;", 1},
      {"a,b", 0, "a,b", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string text = c.in;
    EXPECT_EQ(SanitizeFileName(text.data(), c.mode), c.result);
    EXPECT_EQ(text, c.out);
  }
  EXPECT_EQ(SanitizeFileName(nullptr, 0), 0);
}

TEST(FileNameMap, NamesFromOutsideTextStayOneName) {
  const std::string long_ascii(300, 'x');
  // 150 two-byte letters: 300 bytes.
  std::string long_utf8;
  for (int i = 0; i < 150; ++i) long_utf8 += "\xC3\xA9";
  struct Case {
    const char* name;
    std::string prefix, text, fallback, suffix, out;
  };
  const Case cases[] = {
      {"plain", "01. ", "Intro", "Track", "(128).mp3", "01. Intro(128).mp3"},
      {"parent", "", "..", "Artist", "", "Artist"},
      {"self", "", ".", "Album", "", "Album"},
      {"empty", "01. ", "", "Track", "(5Q).ogg", "01. Track(5Q).ogg"},
      {"blanks", "", "  . ", "Album", "", "Album"},
      {"climbing", "", "../..", "Artist", "", "_"},
      {"slash", "", "a/b", "Artist", "", "a_b"},
      {"address", "", "x://y", "Album", "", "x;__y"},
      {"controls", "02. ", "a\nb\rc\x01", "Track", "(128).mp3", "02. a_b_c_(128).mp3"},
      {"trims", "", " .hidden. ", "Track", "", "hidden"},
      {"invalid utf-8", "", "ab\xFF\xC3(\xE2\x82", "Track", "", "ab__(__"},
      {"overlong and surrogate", "", "\xC0\xAF\xED\xA0\x80", "Track", "", "_____"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SafeFileName(c.prefix, c.text, c.fallback, c.suffix), c.out);
  }

  // Long texts are cut so that the whole name fits, keeping the suffix, on
  // a character boundary.
  std::string cut = SafeFileName("01. ", long_ascii, "Track", "(128).mp3");
  EXPECT_EQ(cut.size(), kMaxFileNameBytes);
  EXPECT_EQ(cut.substr(cut.size() - 9), "(128).mp3");
  std::string cut8 = SafeFileName("01. ", long_utf8, "Track", "(1005Q).ogg");
  EXPECT_LE(cut8.size(), kMaxFileNameBytes);
  EXPECT_GE(cut8.size(), kMaxFileNameBytes - 1);
  EXPECT_TRUE(plat::IsValidUtf8(cut8));
  EXPECT_EQ(cut8.substr(cut8.size() - 11), "(1005Q).ogg");
  // A cut that ends on dots or blanks loses them too.
  std::string dotted = std::string(240, 'a') + " ....." + std::string(40, 'b');
  EXPECT_EQ(SafeFileName("", dotted, "Track", "(128).mp3"), std::string(240, 'a') + "(128).mp3");
}

}  // namespace
