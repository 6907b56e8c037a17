// The store answer: records read from documents (one written by Python's
// ElementTree), enciphered values, the edge cases of the reader, and answers
// refused whole.
#include <gtest/gtest.h>

#include <cstdlib>

#include "QMZ_XMLParser.h"
#include "plat/file.h"
#include "plat/path.h"
#include "store_test_util.h"

namespace {

using namespace QMZ::XML;
using storetest::Cipher;

// Each test feeds an XML text to QMZ_XMLParser and checks the records it leaves in a QMZ_XMLData.
// Values such as user numbers and prices are first enciphered by cipher_, whose constructor
// registers the cipher service in a folder of its own, so the parser can decipher them. Parse uses
// a new parser for each call, because a parser accepts a single answer, and takes its text by
// value, because parsing may shorten the string. A value that cannot be read becomes empty or
// zero, while a fault in the document or an out-of-range number makes Parse return E_FAIL with no
// songs stored.
class StoreAnswerTest : public testing::Test {
 protected:
  // Parses text with a fresh parser into a fresh data object.
  HRESULT Parse(std::string text, QMZ_XMLData& data) {
    QMZ_XMLParser parser;
    return parser.Parse(text, data);
  }
  Cipher cipher_;
};

TEST_F(StoreAnswerTest, ReadsAWholeAnswer) {
  const std::string key = "0123456789ABCDEF";
  const std::string doc =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<qmz>\n"
      " <head>\n"
      "  <session id=\"77\"><session_key>" + cipher_.Simple(key) + "</session_key>"
      "<session_method>" + cipher_.Simple("2") + "</session_method></session>\n"
      "  <user><user_no>" + cipher_.Simple("1001") + "</user_no><user_login>" + cipher_.Simple("1") +
      "</user_login><user_cash>" + cipher_.Simple("5000") + "</user_cash><user_id>" + cipher_.Simple("바람") +
      "</user_id><user_grade>" + cipher_.Simple("gold") + "</user_grade></user>\n"
      "  <page><page_id>01380</page_id><genre_id>11001</genre_id><artist_id>12</artist_id>"
      "<artist_name>가수</artist_name><cur_page_index>3</cur_page_index><one_page_size>50</one_page_size>"
      "<total_item_size> 420</total_item_size><search_query>가a</search_query></page>\n"
      " </head>\n"
      " <body>\n"
      "  <genres><genre id=\"11001\"/><genre id=\"1100\"/><genre id=\"110010\"/></genres>\n"
      "  <artists><artist id=\"12\"><name>A&amp;amp;B</name></artist></artists>\n"
      "  <albums><album id=\"300\"><title>앨범 &amp;#8211; 1</title><total_file_size>9000</total_file_size>"
      "</album><album id=\"301\"><service_yn>0</service_yn></album></albums>\n"
      "  <songs>\n"
      "   <song id=\"5\"><title>AT&amp;amp;T</title><duration>215</duration><price>" + cipher_.Simple("900") +
      "</price><charged>" + cipher_.Simple("1") + "</charged><downloadable>1</downloadable>"
      "<service_code>3</service_code><file_lyrics>2</file_lyrics><file_type>mp3</file_type>"
      "<ranking_diff>-4</ranking_diff><representative_song>true</representative_song></song>\n"
      "   <song><title>no id</title><Price>" + cipher_.Simple("100") + "</Price></song>\n"
      "  </songs>\n"
      " </body>\n"
      "</qmz>\n";
  QMZ_XMLData data;
  QMZ_XMLParser parser;
  // Parse takes a non-const reference and may cut the string, so it works on a copy and doc stays
  // whole for the second attempt below.
  std::string text = doc;
  ASSERT_EQ(parser.Parse(text, data), 0);
  const QMZ_Head& h = data.m_Head;
  EXPECT_EQ(h.m_Session.m_nID, 77);
  EXPECT_EQ(h.m_Session.m_sKey, key);
  EXPECT_EQ(h.m_Session.m_nMethod, 2);
  // The parser keeps the deciphered key and method itself, apart from the copies in the session
  // record.
  EXPECT_EQ(parser.GetSessionKey(), key);
  EXPECT_EQ(parser.GetSessionMethod(), 2);
  EXPECT_EQ(h.m_User.m_nUserNo, 1001);
  EXPECT_TRUE(h.m_User.m_bLogin);
  EXPECT_EQ(h.m_User.m_nCash, 5000);
  EXPECT_EQ(h.m_User.m_sUserID, "바람");
  EXPECT_EQ(h.m_User.m_sGrade, "gold");
  EXPECT_EQ(h.m_Page.m_sPageID, "01380");
  // The text is " 420": a leading space does not stop the number from being read.
  EXPECT_EQ(h.m_Page.m_nTotalItemSize, 420);
  // Page 3 of 50 items starts at (3 - 1) * 50 + 1 = 101 and ends at 3 * 50 = 150.
  EXPECT_EQ(h.m_Page.GetFirstItemNo(), 101);
  EXPECT_EQ(h.m_Page.GetLastItemNo(), 150);
  // Each UTF-8 byte is escaped, plain letters included: 가 is EA B0 80 and "a" is 61.
  EXPECT_EQ(h.m_Page.GetEncodedSearchQuery(), "%EA%B0%80%61");

  const QMZ_Body& b = data.m_Body;
  ASSERT_EQ(b.m_Genres.size(), 3u);
  // Of the three ids only the five-character one becomes a code. Those of four and six characters
  // leave the code empty, yet their records still count, so the size stays 3.
  EXPECT_EQ(b.m_Genres[0].m_sCode, "11001");
  EXPECT_EQ(b.m_Genres[1].m_sCode, "");
  EXPECT_EQ(b.m_Genres[2].m_sCode, "");
  ASSERT_EQ(b.m_Artists.size(), 1u);
  EXPECT_EQ(b.m_Artists[0].m_sName, "A&amp;B");  // names are not repaired
  ASSERT_EQ(b.m_Albums.size(), 2u);
  // Titles get a second round of entity decoding. XML turns &amp;#8211; into &#8211;, and the
  // title then turns that into a plain hyphen. In the same way AT&amp;amp;T ends as AT&T below,
  // while the artist name above stops after the first round.
  EXPECT_EQ(b.m_Albums[0].m_sTitle, "앨범 - 1");
  // Album 300 has no service_yn element and counts as in service; it takes an explicit 0, as in
  // album 301, to turn the flag off.
  EXPECT_TRUE(b.m_Albums[0].m_bServiceYN);
  EXPECT_FALSE(b.m_Albums[1].m_bServiceYN);
  ASSERT_EQ(b.m_Songs.size(), 2u);
  const QMZ_Song& s = b.m_Songs[0];
  EXPECT_EQ(s.m_nID, 5);
  EXPECT_EQ(s.m_sTitle, "AT&T");
  EXPECT_EQ(s.m_nDuration, 215);
  EXPECT_EQ(s.m_nPrice, 900);
  EXPECT_TRUE(s.m_bCharged);
  EXPECT_TRUE(s.m_bDownloadable);
  EXPECT_TRUE(s.IsServicable());
  EXPECT_TRUE(s.HasFileLyrics());
  EXPECT_EQ(s.m_nRankingDiff, -4);
  EXPECT_FALSE(s.m_bRepresentativeSong);  // "true" is not a number
  // A song without an id attribute is still stored, with id 0.
  EXPECT_EQ(b.m_Songs[1].m_nID, 0);
  EXPECT_EQ(b.m_Songs[1].m_nPrice, 0);  // "Price" is not "price"
  QMZ_Song found;
  // Find copies the match into its second argument and returns 0; for an id that is not in the
  // list it returns E_FAIL.
  EXPECT_EQ(b.m_Songs.Find(5, found), 0);
  EXPECT_EQ(found.m_sTitle, "AT&T");
  EXPECT_EQ(b.m_Songs.Find(6, found), E_FAIL);
  // The first 29 characters reach just into the title: 13 for the tag line, 7 for the id line and
  // 9 for "title: AT", line ends included.
  EXPECT_EQ(s.Dump().substr(0, 29), "[tag: song]\r\nid: 5\r\ntitle: AT");
  EXPECT_EQ(b.m_Songs.Dump().substr(0, 25), "[tag: songs],count: 2\r\n[t");
  // The dump writes the method as a name: the 2 read above appears as TEA.
  EXPECT_NE(h.m_Session.Dump().find("method: TEA\r\n"), std::string::npos);
  // A parser serves one answer.
  std::string again = doc;
  // A separate data object shows that the refused second call stores nothing, which the filled one
  // could not show.
  QMZ_XMLData other;
  EXPECT_EQ(parser.Parse(again, other), E_FAIL);
  EXPECT_TRUE(other.m_Body.m_Songs.empty());
}

TEST_F(StoreAnswerTest, ReaderEdgeCases) {
  {
    SCOPED_TRACE("a status line before the document is cut from the caller's text");
    std::string text = "HTTP/1.1 200 OK\r\n<?xml version=\"1.0\"?><qmz><body><songs><song id=\"1\"/></songs></body></qmz>";
    QMZ_XMLData data;
    QMZ_XMLParser parser;
    ASSERT_EQ(parser.Parse(text, data), 0);
    // rfind with position 0 can match only at the start, so this holds only if the text now begins
    // with the declaration.
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_EQ(data.m_Body.m_Songs.size(), 1u);
  }
  struct Case {
    const char* name;
    std::string text;
    HRESULT result;
    size_t songs;
  };
  // The id cases sit on both sides of the eight-digit limit: 99999999 is read, while 123456789 and
  // 100000000 refuse the whole answer. A music video id is held to a limit too, even inside a song
  // whose own id is fine. Two song lists add up, 1 + 2 = 3, and the unknown element between them
  // is passed over.
  const Case cases[] = {
      {"no declaration", "<qmz><body/></qmz>", E_FAIL, 0},
      {"root in another case", "<?xml version=\"1.0\"?><QMZ><body><songs><song/></songs></body></QMZ>", E_FAIL, 0},
      {"body before head", "<?xml version=\"1.0\"?><qmz><body><songs><song id=\"2\"/></songs></body><head><page>"
                           "<page_id>31000</page_id></page></head></qmz>", 0, 1},
      {"two song lists", "<?xml version=\"1.0\"?><qmz><body><songs><song id=\"1\"/></songs><x/><songs><song id=\"2\"/>"
                         "<song id=\"3\"/></songs></body></qmz>", 0, 3},
      {"a DOCTYPE", "<?xml version=\"1.0\"?><!DOCTYPE qmz [<!ENTITY e \"x\">]><qmz><body><songs><song/></songs></body></qmz>",
       E_FAIL, 0},
      {"not well-formed", "<?xml version=\"1.0\"?><qmz><body><songs><song></songs></body></qmz>", E_FAIL, 0},
      {"a nine-digit song id", "<?xml version=\"1.0\"?><qmz><body><songs><song id=\"123456789\"/></songs></body></qmz>",
       E_FAIL, 0},
      {"an eight-digit song id", "<?xml version=\"1.0\"?><qmz><body><songs><song id=\"99999999\"/></songs></body></qmz>",
       0, 1},
      {"a nine-digit album id", "<?xml version=\"1.0\"?><qmz><body><albums><album id=\"100000000\"/></albums></body></qmz>",
       E_FAIL, 0},
      {"a nine-digit music video id", "<?xml version=\"1.0\"?><qmz><body><songs><song id=\"1\"><music_video_id>"
                                      "999999999</music_video_id></song></songs></body></qmz>", E_FAIL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMZ_XMLData data;
    data.m_Head.m_User.m_sGrade = "untouched";
    // Parse takes its text by value, so the const case text can be handed over although the parser
    // may cut it.
    EXPECT_EQ(Parse(c.text, data), c.result);
    EXPECT_EQ(data.m_Body.m_Songs.size(), c.songs);
    // A refusal has to empty the albums as well as the songs, since the nine-digit album id is met
    // while that list is being read.
    if (c.result != 0) {
      EXPECT_TRUE(data.m_Body.m_Albums.empty());
    }
  }
  // Prices outside 0 to 9,999 refuse the answer.
  for (const char* price : {"-1", "10000", "9999", "0"}) {
    SCOPED_TRACE(price);
    QMZ_XMLData data;
    const std::string text = "<?xml version=\"1.0\"?><qmz><body><songs><song id=\"1\"><price>" +
                             cipher_.Simple(price) + "</price></song></songs></body></qmz>";
    // The expectation comes from the price text itself: -1 and 10000 fall outside the range, 9999
    // and 0 are its two ends and pass.
    const bool ok = std::atoi(price) >= 0 && std::atoi(price) <= 9999;
    EXPECT_EQ(Parse(text, data), ok ? 0 : E_FAIL);
    EXPECT_EQ(data.m_Body.m_Songs.size(), ok ? 1u : 0u);
  }
}

TEST_F(StoreAnswerTest, EncipheredValuesAndTheSessionOrder) {
  struct Case {
    std::string login;
    bool expected;
  };
  // The flag is read as a number, and anything but zero is true. " 7" gives 7 despite its space,
  // while "true" has no digits and gives 0.
  for (const Case& c : {Case{"1", true}, Case{"true", false}, Case{"0", false}, Case{" 7", true}}) {
    SCOPED_TRACE(c.login);
    QMZ_XMLData data;
    ASSERT_EQ(Parse("<?xml version=\"1.0\"?><qmz><head><user><user_login>" + cipher_.Simple(c.login) +
                        "</user_login></user></head></qmz>",
                    data),
              0);
    EXPECT_EQ(data.m_Head.m_User.m_bLogin, c.expected);
  }
  // The session's method follows its key: both are the parser's afterwards.
  QMZ_XMLParser parser;
  QMZ_XMLData data;
  std::string text = "<?xml version=\"1.0\"?><qmz><head><session id=\"1\"><session_key>" +
                     cipher_.Simple("ABCDEFGHIJKLMNOP") + "</session_key><session_method>" + cipher_.Simple("4") +
                     "</session_method></session></head></qmz>";
  ASSERT_EQ(parser.Parse(text, data), 0);
  EXPECT_EQ(parser.GetSessionKey(), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(parser.GetSessionMethod(), 4);
  // A value that is not a cipher text becomes empty.
  QMZ_XMLData bad;
  // Parse still returns 0 here: an undecipherable value costs only its own field, which reads as 0
  // for a number and as an empty string for a text.
  ASSERT_EQ(Parse("<?xml version=\"1.0\"?><qmz><head><user><user_no>XYZ</user_no><user_id>zz</user_id></user>"
                  "</head></qmz>",
                  bad),
            0);
  EXPECT_EQ(bad.m_Head.m_User.m_nUserNo, 0);
  EXPECT_EQ(bad.m_Head.m_User.m_sUserID, "");
}

TEST_F(StoreAnswerTest, WithoutTheCipherServiceEncipheredValuesAreEmpty) {
  // Only the registration goes away. cipher_ got its object before this call and can still
  // encipher the values below, but the parser no longer finds the service to decipher them.
  ASSERT_EQ(storetest::CipherEntry("DllUnregisterServer"), S_OK);
  QMZ_XMLData data;
  // The answer is well-formed, so it is accepted; a missing service is no reason to refuse it.
  ASSERT_EQ(Parse("<?xml version=\"1.0\"?><qmz><head><user><user_no>" + cipher_.Simple("5") + "</user_no><user_login>" +
                      cipher_.Simple("1") + "</user_login><user_cash>" + cipher_.Simple("9") +
                      "</user_cash><user_id>" + cipher_.Simple("me") + "</user_id></user></head></qmz>",
                  data),
            0);
  EXPECT_EQ(data.m_Head.m_User.m_nUserNo, 0);
  EXPECT_FALSE(data.m_Head.m_User.m_bLogin);
  EXPECT_EQ(data.m_Head.m_User.m_nCash, 0);
  EXPECT_EQ(data.m_Head.m_User.m_sUserID, "");
}

TEST_F(StoreAnswerTest, PagesAndCollections) {
  // If either the page index or the page size is 0, both are set aside and the range is 1 to 100.
  // With index 0 and size 50 the last item is therefore 100, not 50.
  QMZ_Page p;
  p.m_nCurPageIndex = 3;
  p.m_nOnePageSize = 0;
  EXPECT_EQ(p.GetFirstItemNo(), 1);
  EXPECT_EQ(p.GetLastItemNo(), 100);
  p.m_nCurPageIndex = 0;
  p.m_nOnePageSize = 50;
  EXPECT_EQ(p.GetFirstItemNo(), 1);
  EXPECT_EQ(p.GetLastItemNo(), 100);
  // A collection cleared and read again fills again.
  QMZ_XMLData data;
  ASSERT_EQ(Parse("<?xml version=\"1.0\"?><qmz><body><songs><song id=\"1\"/></songs></body></qmz>", data), 0);
  data.m_Body.m_Songs.Clear();
  // Clear drops the songs but must keep the tag name, which the list still needs for its place in
  // the document.
  EXPECT_EQ(data.m_Body.m_Songs.GetTagName(), "songs");
  ASSERT_EQ(Parse("<?xml version=\"1.0\"?><qmz><body><songs><song id=\"7\"/><song id=\"8\"/></songs></body></qmz>", data),
            0);
  // Two songs, not three: song 1 went with Clear, and the second answer adds 7 and 8.
  EXPECT_EQ(data.m_Body.m_Songs.size(), 2u);
}

// An answer written by Python's ElementTree in EUC-KR, as an older server
// might send it.
TEST_F(StoreAnswerTest, ReadsAnAnswerPythonWroteInEucKr) {
  auto dir = plat::UniqueTempFolder("answerpy");
  ASSERT_TRUE(dir);
  const std::string script = plat::Join(*dir, "answer.py");
  const std::string out = plat::Join(*dir, "answer.xml");
  // The script is UTF-8, the default for Python 3 source, while its output is EUC-KR. ElementTree
  // escapes the & and the < and > by itself, so the file carries them as entities.
  ASSERT_TRUE(plat::WriteFileAtomic(script, R"(import sys
import xml.etree.ElementTree as ET
qmz = ET.Element('qmz')
page = ET.SubElement(ET.SubElement(qmz, 'head'), 'page')
ET.SubElement(page, 'page_id').text = '11000'
ET.SubElement(page, 'artist_name').text = '가수 & 밴드'
songs = ET.SubElement(ET.SubElement(qmz, 'body'), 'songs')
for i, t in enumerate(['첫 곡', '둘째 <곡>']):
    s = ET.SubElement(songs, 'song', id=str(10 + i))
    ET.SubElement(s, 'title').text = t
    ET.SubElement(s, 'file_size').text = str(4000000 + i)
ET.ElementTree(qmz).write(sys.argv[1], encoding='euc-kr', xml_declaration=True)
)"));
  // The paths are put in single quotes for the shell. A result other than 0 means that Python is
  // not at this path or the script failed, and there is then no answer to read.
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + out + "'").c_str()), 0);
  QMZ_XMLData data;
  ASSERT_EQ(Parse(plat::ReadFile(out).value(), data), 0);
  EXPECT_EQ(data.m_Head.m_Page.m_sPageID, "11000");
  // The expected text is UTF-8 though the file is EUC-KR, so the reader has to convert by the
  // encoding named in the declaration.
  EXPECT_EQ(data.m_Head.m_Page.m_sArtistName, "가수 & 밴드");
  ASSERT_EQ(data.m_Body.m_Songs.size(), 2u);
  EXPECT_EQ(data.m_Body.m_Songs[1].m_sTitle, "둘째 <곡>");
  // The script counts from 0, so the second song has size 4000000 + 1.
  EXPECT_EQ(data.m_Body.m_Songs[1].m_nFileSize, 4000001);
}

}  // namespace
