// XML documents: walking, encodings (documents written by Python's
// ElementTree among them), and hostile documents refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "plat/file.h"
#include "plat/path.h"
#include "plat/text.h"
#include "plat/xml.h"

namespace {

using plat::xml::Document;
using plat::xml::Node;

// Looks at direct children only and gives the first match in document order. Without a match, or
// when n itself is null, the result is a null Node, so calls can be nested, as in
// Child(Child(root, "body"), "songs"), and a missing step shows up at the end.
Node Child(Node n, std::string_view name) {
  for (Node c = n.first_child(); c; c = c.next_sibling())
    if (c.name() == name) return c;
  return Node();
}

// Lists the direct children in document order, comments and text included, so a test can pin the
// exact node structure and not just the elements.
std::vector<std::string> Names(Node n) {
  std::vector<std::string> out;
  for (Node c = n.first_child(); c; c = c.next_sibling()) out.push_back(c.name());
  return out;
}

TEST(NetXmlDocument, WalksElementsAttributesAndText) {
  // The CDATA section holds markup characters that must come out as plain text. In the title, the
  // character reference 8211 is U+2013, which is E2 80 93 in UTF-8.
  const std::string text =
      "<?xml version=\"1.0\"?>\n<qmz><head a=\"1\" empty=\"\"><!-- note -->x<b>y<![CDATA[<z>]]></b></head>"
      "<title>AT&amp;amp;T &#8211; &lt;&gt;&quot;&apos;</title></qmz>";
  auto doc = Document::Parse(text);
  ASSERT_TRUE(doc) << doc.error().message;
  Node root = doc->root();
  ASSERT_TRUE(root);
  EXPECT_TRUE(root.is_element());
  EXPECT_EQ(root.name(), "qmz");
  EXPECT_EQ(Names(root), (std::vector<std::string>{"head", "title"}));
  Node head = root.first_child();
  // The comment counts as a child here, yet its words must not show up in head.text() below, which
  // joins the text of all descendants: "x" from head itself and "y<z>" from b.
  EXPECT_EQ(Names(head), (std::vector<std::string>{"#comment", "#text", "b"}));
  EXPECT_EQ(head.attribute("a"), "1");
  // An attribute that is present but empty compares equal to "", while a missing one tests false.
  // Callers can tell the two apart.
  EXPECT_EQ(head.attribute("empty"), "");
  EXPECT_FALSE(head.attribute("missing"));
  EXPECT_EQ(Child(head, "b").text(), "y<z>");
  EXPECT_EQ(head.text(), "xy<z>");
  // Only the predefined entities are read: the doubled escape stays for the reader.
  EXPECT_EQ(Child(root, "title").text(), "AT&amp;T \xE2\x80\x93 <>\"'");
  // Null nodes answer quietly.
  Node none = Child(root, "nothing");
  EXPECT_FALSE(none);
  EXPECT_EQ(none.name(), "");
  EXPECT_FALSE(none.first_child());
  EXPECT_EQ(none.text(), "");
}

TEST(NetXmlDocument, EncodingsTable) {
  const std::string korean = "\xEA\xB0\x80\xEC\x9A\x94";  // 가요 in UTF-8
  // Converted from the UTF-8 string, so both spellings hold the same two syllables and each
  // accepted row can be checked against `korean`.
  const std::string korean949 = *plat::Utf8ToCp949(korean);
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
  };
  // The declaration does not settle the outcome alone: CP949 bytes must be read without one and
  // even under a UTF-8 one, while iso-8859-1 is refused although its content is plain ASCII. The
  // UTF-16 row gives its length, 16, because the string holds null bytes that would otherwise end
  // it early.
  const Case cases[] = {
      {"UTF-8, no declaration", "<g>" + korean + "</g>", true},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><g>" + korean + "</g>", true},
      {"CP949 declared as euc-kr", "<?xml version=\"1.0\" encoding=\"euc-kr\"?><g>" + korean949 + "</g>", true},
      {"CP949 declared as ks_c_5601-1987", "<?xml version='1.0' encoding='KS_C_5601-1987'?><g>" + korean949 + "</g>", true},
      {"CP949 undeclared", "<g>" + korean949 + "</g>", true},
      {"CP949 under a UTF-8 declaration", "<?xml version=\"1.0\" encoding=\"utf-8\"?><g>" + korean949 + "</g>", true},
      {"another encoding", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><g>abc</g>", false},
      {"UTF-16", std::string("\xFF\xFE<\0g\0>\0<\0/\0g\0>\0", 16), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = Document::Parse(c.bytes);
    // The message is asked for only on failure, since a successful result has no error to show.
    ASSERT_EQ(doc.ok(), c.ok) << (doc.ok() ? "" : doc.error().message);
    if (c.ok) {
      EXPECT_EQ(doc->root().text(), korean);
    }
  }
}

// Documents written by Python's ElementTree, in UTF-8 and in EUC-KR.
TEST(NetXmlDocument, ReadsWhatPythonWrote) {
  auto dir = plat::UniqueTempFolder("xmlpy");
  ASSERT_TRUE(dir);
  const std::string script = plat::Join(*dir, "write.py");
  // The titles contain &, <, > and quotes, so the writer has to escape them. The third title is
  // changed between the two writes, which is why the two expected lists differ in their last
  // entry.
  ASSERT_TRUE(plat::WriteFileAtomic(script, R"(import sys
import xml.etree.ElementTree as ET
root = ET.Element('qmz')
body = ET.SubElement(root, 'body')
songs = ET.SubElement(body, 'songs')
for i, title in enumerate(['사랑 & 평화', 'A <B> "C"', 'Über']):
    s = ET.SubElement(songs, 'song', id=str(1000 + i))
    ET.SubElement(s, 'title').text = title
    ET.SubElement(s, 'price').text = str(500 * (i + 1))
ET.ElementTree(root).write(sys.argv[1], encoding='utf-8', xml_declaration=True)
root.find('body/songs')[2].find('title').text = '음악'
ET.ElementTree(root).write(sys.argv[2], encoding='euc-kr', xml_declaration=True)
)"));
  const std::string utf8 = plat::Join(*dir, "utf8.xml"), euckr = plat::Join(*dir, "euckr.xml");
  const std::string cmd = "/usr/bin/python3 '" + script + "' '" + utf8 + "' '" + euckr + "'";
  // Zero means that the interpreter was found and the script ran to its end, so both files exist
  // from here on.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  struct Case {
    std::string file;
    std::vector<std::string> titles;
  };
  const Case cases[] = {{utf8, {"사랑 & 평화", "A <B> \"C\"", "Über"}}, {euckr, {"사랑 & 평화", "A <B> \"C\"", "음악"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto bytes = plat::ReadFile(c.file);
    ASSERT_TRUE(bytes);
    // Proves that this row really tests the other encoding: if the bytes were valid UTF-8, it
    // would only repeat the first row.
    if (c.file == euckr) {
      ASSERT_FALSE(plat::IsValidUtf8(*bytes));
    }
    auto doc = Document::Parse(*bytes);
    ASSERT_TRUE(doc) << doc.error().message;
    Node songs = Child(Child(doc->root(), "body"), "songs");
    std::vector<std::string> titles;
    // The script numbers the songs from 1000, so the loop expects 1000, 1001 and 1002 in order. It
    // writes no white space between elements, so each child of songs is a song.
    int id = 1000;
    for (Node s = songs.first_child(); s; s = s.next_sibling()) {
      EXPECT_EQ(s.attribute("id"), std::to_string(id++));
      titles.push_back(Child(s, "title").text());
    }
    EXPECT_EQ(titles, c.titles);
  }
}

TEST(NetXmlHostile, RefusedDocuments) {
  auto secret_dir = plat::UniqueTempFolder("xmlsecret");
  ASSERT_TRUE(secret_dir);
  const std::string secret = plat::Join(*secret_dir, "secret.txt");
  // The file really exists, so a parser that followed the external entity would have something to
  // leak into its message.
  ASSERT_TRUE(plat::WriteFileAtomic(secret, "TOPSECRET"));
  std::string deep;
  // The 200 elements are all closed properly, which leaves the depth as the only reason to refuse
  // this document.
  for (int i = 0; i < 200; ++i) deep += "<a>";
  for (int i = 0; i < 200; ++i) deep += "</a>";
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"entity expansion",
       "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;\">]>"
       "<lolz>&lol2;</lolz>"},
      {"external entity", "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret + "\">]><r>&x;</r>"},
      {"external DTD", "<!DOCTYPE r SYSTEM \"http://127.0.0.1:9/evil.dtd\"><r/>"},
      {"lower-case doctype", "<!doctype r><r/>"},
      {"undefined entity", "<r>&undefined;</r>"},
      {"too deep", deep},
      {"unclosed", "<r><a></r>"},
      {"two roots", "<a/><b/>"},
      {"no element", "just text"},
      {"empty", ""},
      {"bad character reference", "<r>&#0;</r>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = Document::Parse(c.bytes);
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.error().code, static_cast<DWORD>(ERROR_INVALID_DATA)) << doc.error().message;
    EXPECT_EQ(doc.error().message.find("TOPSECRET"), std::string::npos);
  }
  // Size limit.
  plat::xml::ParseLimits small;
  // With 100 characters the document is 3 + 100 + 4 = 107 bytes and over the limit; with 10 it is
  // 17 and passes.
  small.max_bytes = 64;
  EXPECT_FALSE(Document::Parse("<r>" + std::string(100, 'x') + "</r>", small));
  EXPECT_TRUE(Document::Parse("<r>" + std::string(10, 'x') + "</r>", small));
}

}  // namespace
