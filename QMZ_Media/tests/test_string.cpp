/*
 * Pins the text helpers that the media items build on: file type and stream kind from a name,
 * trimming, counting, replacing, formatting, conversion between encodings, and splitting. The
 * tests need no files; they pass literals and compare results, with the weight on edges such as
 * null, empty, overlapping and malformed input. Several edges differ between helpers that look
 * alike, so a change to one should be checked against the exact rows here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QMZ_Media/QMZ_MediaString.h"

using namespace QMZ::Media;

// The extension must match as a whole and without regard to case, after outer blanks are trimmed.
// So "a.tif" is a picture while "photo.tiff" is unknown, and "a.mpeg4" does not pass for "mpeg".
TEST(MediaString, FileTypeByExtension) {
  struct Case {
    const char* name;
    QMZ_FILETYPE type;
  } const cases[] = {
      {"Song.MP3", QMZ_FILETYPE_MP3},     {"a.mp2", QMZ_FILETYPE_MP2},         {"a.mp1", QMZ_FILETYPE_MP1},
      {"a.ogg", QMZ_FILETYPE_OGG},        {"a.wav", QMZ_FILETYPE_WAV},         {"a.mod", QMZ_FILETYPE_MOD},
      {"a.mo3", QMZ_FILETYPE_MO3},        {"a.wma", QMZ_FILETYPE_WMA},         {"a.asf", QMZ_FILETYPE_ASF},
      {"a.cda", QMZ_FILETYPE_CDA},        {"list.m3u", QMZ_FILETYPE_M3U},      {"a.pls", QMZ_FILETYPE_PLS},
      {"a.asp", QMZ_FILETYPE_ASP},        {"a.qvx", QMZ_FILETYPE_QVX},         {"clip.MPEG", QMZ_FILETYPE_MPF},
      {"a.avi", QMZ_FILETYPE_MPF},        {"a.wmv", QMZ_FILETYPE_MPF},         {"a.mpg", QMZ_FILETYPE_MPF},
      {"a.jpg", QMZ_FILETYPE_SPF},        {"a.jpeg", QMZ_FILETYPE_SPF},        {"a.bmp", QMZ_FILETYPE_SPF},
      {"a.gif", QMZ_FILETYPE_SPF},        {"a.tif", QMZ_FILETYPE_SPF},         {"photo.tiff", QMZ_FILETYPE_UNKNOWN},
      {"a.mpeg4", QMZ_FILETYPE_UNKNOWN},  {"a.jpeg2", QMZ_FILETYPE_UNKNOWN},   {"noextension", QMZ_FILETYPE_UNKNOWN},
      {"mp3", QMZ_FILETYPE_MP3},          {"  Track.Mp3\t", QMZ_FILETYPE_MP3}, {"C:\\My.Music\\song", QMZ_FILETYPE_UNKNOWN},
      {"/home/u/My.mp3s/song", QMZ_FILETYPE_UNKNOWN}, {"/home/x.y/song.ogg", QMZ_FILETYPE_OGG},
      // A file named like an extension counts only when it is the whole name:
      // in a folder it is a file without extension, whatever the folder is called.
      {"C:\\Music\\mp3", QMZ_FILETYPE_UNKNOWN}, {"C:\\My.Music\\mp3", QMZ_FILETYPE_UNKNOWN},
      {"/home/x.y/wav", QMZ_FILETYPE_UNKNOWN}, {"", QMZ_FILETYPE_UNKNOWN},
  };
  for (const auto& c : cases) EXPECT_EQ(QMZ_Media::GetFileType(c.name), c.type) << c.name;
  EXPECT_EQ(QMZ_Media::GetFileType(nullptr), QMZ_FILETYPE_UNKNOWN);
}

TEST(MediaString, DefaultTitleAndExtension) {
  // Either slash ends the folder part, even mixed in one path; the last one of the two kinds
  // counts.
  EXPECT_EQ(GetLowerFileName("C:\\Music\\Album/Track 01.Mp3"), "track 01.mp3");
  // A bare name without a folder gives an empty string, not the name itself.
  EXPECT_EQ(GetLowerFileName("Track.mp3"), "");
  EXPECT_EQ(GetLowerFileName("/music/My Song.MP3"), "my song.mp3");
  EXPECT_EQ(GetLowerFileName(" C:\\A\\B.MP3 "), "b.mp3");
  EXPECT_EQ(GetFileExtension("A.B.Mp3 "), "mp3");
  // Without a dot in the last part the whole trimmed text comes back in lower case, folder
  // included. That fits the type table above: "mp3" alone matches a type, "C:\\Music\\mp3" does
  // not.
  EXPECT_EQ(GetFileExtension("README"), "readme");
  EXPECT_EQ(GetFileExtension(" C:\\Music\\Song "), "c:\\music\\song");
  EXPECT_EQ(GetFileExtension("C:\\My.Music\\Song"), "c:\\my.music\\song");
  EXPECT_EQ(GetFileExtension("/a.b/c.d/x.OGG"), "ogg");
  // A final dot does count as a dot, so the extension is empty and not the whole name.
  EXPECT_EQ(GetFileExtension("name."), "");
}

// 0 is a local path or null, 1 an http address of a media file, 4 an http address of a playlist or
// of a page without a known extension, and 2 an mms or rtsp address.
TEST(MediaString, StreamKind) {
  EXPECT_EQ(GetStreamKind("/music/a.mp3"), 0);
  EXPECT_EQ(GetStreamKind("http://host/a.mp3"), 1);
  EXPECT_EQ(GetStreamKind("HTTP://HOST/A.MP3"), 1);
  EXPECT_EQ(GetStreamKind("http://host/list.pls"), 4);
  EXPECT_EQ(GetStreamKind("http://host/page"), 4);
  EXPECT_EQ(GetStreamKind("mms://host/x"), 2);
  // Leading blanks are ignored, and the scheme decides before the extension is considered.
  EXPECT_EQ(GetStreamKind("  rtsp://host/x.wma"), 2);
  EXPECT_EQ(GetStreamKind(nullptr), 0);
}

TEST(MediaString, TrimCountReplaceFormat) {
  EXPECT_EQ(TrimString("  \tabc \t", " \t"), "abc");
  EXPECT_EQ(TrimString(" \t \t", " \t"), "");
  // The search moves on by one character after a match: "aa" starts at 0, 1 and 2.
  EXPECT_EQ(CountString("aaaa", "aa"), 3);  // overlapping places count
  EXPECT_EQ(CountString("abc", ""), 0);
  EXPECT_EQ(CountString("abc", nullptr), 0);
  EXPECT_EQ(ReplaceString("a.b.c", ".", ".."), "a..b..c");  // inserted text is not rescanned
  EXPECT_EQ(ReplaceString("abc", "x", "y"), "abc");
  EXPECT_EQ(FormatString("%d-%s", 7, "x"), "7-x");
  const std::string long3000(3000, 'q');
  // Results are capped at 2047 bytes, and the rest is dropped with no sign to the caller.
  EXPECT_EQ(FormatString("%s", long3000.c_str()), std::string(2047, 'q'));
  // An empty string passes as digits, so a caller that needs a number must test for emptiness
  // itself.
  EXPECT_TRUE(IsDigitString(""));
  EXPECT_TRUE(IsDigitString("0123"));
  EXPECT_FALSE(IsDigitString("12a"));
}

TEST(MediaString, Converters) {
  char16_t* wide = nullptr;
  ASSERT_EQ(AnsiToWide("가나 é", &wide), S_OK);
  // The converter allocates with new[] and hands the array over, so it needs the array form of
  // unique_ptr.
  std::unique_ptr<char16_t[]> wideOwner(wide);
  EXPECT_EQ(std::u16string(wide), u"가나 é");
  char* narrow = nullptr;
  ASSERT_EQ(WideToAnsi(wide, &narrow), S_OK);
  std::unique_ptr<char[]> narrowOwner(narrow);
  EXPECT_STREQ(narrow, "가나 é");

  // A junk pointer on purpose: the later null check then proves that a failed conversion clears
  // the output. It must never be dereferenced.
  char* out = reinterpret_cast<char*>(0x1);
  // The byte 0xFF cannot occur in UTF-8. Any negative HRESULT is a failure, so the exact code is
  // left open.
  EXPECT_LT(Utf8ToAnsi("\xff\xfe bad", &out), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(AnsiToUtf8(nullptr, &out), E_INVALIDARG);
  EXPECT_EQ(AnsiToUtf8("x", nullptr), E_INVALIDARG);
  // Half of a surrogate pair, which has no valid UTF-8 form.
  const char16_t lone[] = {0xD800, 0};
  EXPECT_LT(WideToAnsi(lone, &out), 0);
  EXPECT_EQ(out, nullptr);
}

TEST(MediaString, Splitter) {
  StringSplitter s;
  // Each character of the second argument is a delimiter of its own: the pieces are "a", "", "b"
  // and "c".
  EXPECT_EQ(s.Split("a,,b;c", ",;", false), 4);
  EXPECT_EQ(s.GetAt(1), "");
  EXPECT_EQ(s.GetAt(3), "c");
  EXPECT_EQ(s.Split("a,,b;c", ",;", true), 3);
  EXPECT_EQ(s.GetAt(1), "b");
  // An index out of range gives an empty string, which looks just like an empty piece; only the
  // count tells them apart.
  EXPECT_EQ(s.GetAt(-1), "");
  EXPECT_EQ(s.GetAt(3), "");
  EXPECT_EQ(s.Split("", ",", false), 1);
  EXPECT_EQ(s.Split("", ",", true), 0);
  EXPECT_EQ(s.Split(nullptr, ",", false), 0);
  EXPECT_EQ(s.Split("x,y", nullptr, false), 0);
  EXPECT_EQ(s.GetCount(), 0);  // the list was kept from the last split

  // Leading and trailing delimiters give empty pieces at the ends.
  struct Case {
    const char* text;
    const char* delimiters;
    bool skipEmpty;
    std::vector<std::string> pieces;
  } const cases[] = {
      {"a,b,", ",", false, {"a", "b", ""}},
      {",a", ",", false, {"", "a"}},
      {",", ",", false, {"", ""}},
      {",,", ",", true, {}},
      {"a,b,", ",", true, {"a", "b"}},
      {"a b", "", false, {"a b"}},  // no delimiter characters: one piece
  };
  for (const auto& c : cases) {
    // Asserted before the pieces are compared, because GetAt gives "" past the end: if "a,b," lost
    // its last piece, the loop alone would not notice.
    ASSERT_EQ(s.Split(c.text, c.delimiters, c.skipEmpty), static_cast<int>(c.pieces.size())) << c.text;
    for (size_t i = 0; i < c.pieces.size(); ++i) EXPECT_EQ(s.GetAt(static_cast<int>(i)), c.pieces[i]) << c.text;
  }
}

TEST(MediaString, TrimAndReplaceEdges) {
  EXPECT_EQ(TrimString("", " "), "");
  EXPECT_EQ(TrimString("xabcx", "x"), "abc");
  EXPECT_EQ(TrimString("a b", " "), "a b");  // only the ends
  EXPECT_EQ(ReplaceString("", "a", "b"), "");
  // The match at 0 uses up two characters and the single "a" left over stays. CountString, by
  // contrast, counts overlapping places.
  EXPECT_EQ(ReplaceString("aaa", "aa", "b"), "ba");  // left to right, no overlap
  EXPECT_EQ(ReplaceString("abab", "ab", ""), "");
  EXPECT_EQ(CountString("", "a"), 0);
}
