// The hive's text form: what goes in comes out byte for byte, and any line
// that is not in the format is reported with its line number.
#include <gtest/gtest.h>

#include "hive_format.h"
#include "plat/registry.h"

namespace plat::reg {
namespace {

// Builds data from numbers, so zero bytes and bytes above 0x7f can be listed without a string
// literal's rules for length and escapes.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

// One value and the line it must be written as. Data that contains zeros is given with an explicit
// length, since a plain literal would stop at the first one.
struct ValueCase {
  const char* what;
  std::string name;
  DWORD type;
  std::string data;
  const char* line;  // how it is written (nullptr: not checked)
};

// Text is written as sz only when its data ends in a zero, which the quoted form leaves out; "abc"
// without it becomes hex(1):61,62,63, so the difference survives. Numbers are stored low byte
// first: 32 00 00 00 is written as 00000032. A dword of 2 bytes falls back to hex(4).
TEST(HiveFormat, EveryValueRoundTripsByteForByte) {
  const ValueCase cases[] = {
      {"default text", "", REG_SZ, std::string("QMZ Object\0", 11), "@=sz:\"QMZ Object\""},
      {"text with quotes and backslash", "Path", REG_SZ, std::string("C:\\a \"b\"\0", 9),
       "\"Path\"=sz:\"C:\\\\a \\\"b\\\"\""},
      {"expandable text kept unexpanded", "Home", REG_EXPAND_SZ, std::string("%HOME%/x\0", 9),
       "\"Home\"=expand_sz:\"%HOME%/x\""},
      {"korean text stays readable", "\xec\x9d\x8c\xec\x95\x85", REG_SZ,
       std::string("\xec\x9d\x8c\0", 4), "\"\xec\x9d\x8c\xec\x95\x85\"=sz:\"\xec\x9d\x8c\""},
      {"text without its zero", "NoZero", REG_SZ, "abc", "\"NoZero\"=hex(1):61,62,63"},
      {"empty text data", "Empty", REG_SZ, "", "\"Empty\"=hex(1):"},
      {"embedded zero and newline", "Ctl", REG_SZ, std::string("a\0b\nc\0", 6),
       "\"Ctl\"=sz:\"a\\x00b\\x0ac\""},
      {"invalid utf-8 bytes", "Bin\xff", REG_SZ, std::string("\xc3\x28\0", 3),
       "\"Bin\\xff\"=sz:\"\\xc3(\""},
      {"dword", "Volume", REG_DWORD, Bytes({0x32, 0, 0, 0}), "\"Volume\"=dword:00000032"},
      {"dword of the wrong size", "Short", REG_DWORD, Bytes({1, 2}), "\"Short\"=hex(4):01,02"},
      {"qword", "Big", REG_QWORD, Bytes({1, 0, 0, 0, 0, 0, 0, 0x80}), "\"Big\"=qword:8000000000000001"},
      {"binary", "Blob", REG_BINARY, Bytes({0, 0xff, 0x10}), "\"Blob\"=hex:00,ff,10"},
      {"empty binary", "Nothing", REG_BINARY, "", "\"Nothing\"=hex:"},
      {"multi text", "Multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5), "\"Multi\"=hex(7):61,00,62,00,00"},
      {"unknown type", "Odd", 0x12345, Bytes({7}), "\"Odd\"=hex(12345):07"},
      {"name with = and :", "a=b:c", REG_DWORD, Bytes({1, 0, 0, 0}), "\"a=b:c\"=dword:00000001"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.what);
    Key root;
    auto child = std::make_unique<Key>();
    child->name = "Software";
    Key* k = child.get();
    root.subkeys.emplace(FoldName("Software"), std::move(child));
    k->SetValue(c.name, c.type, c.data);
    std::string text = SerializeHive(root);
    if (c.line) {
      // The newlines on both sides demand a whole line, so extra text before or after the value
      // fails the case.
      EXPECT_NE(text.find(std::string("\n") + c.line + "\n"), std::string::npos) << text;
    }
    auto back = ParseHive(text, "test.hive");
    ASSERT_TRUE(back.ok()) << back.error().message;
    // The key was created as Software; finding it in lower case shows that the parsed tree is also
    // keyed by folded names.
    Key* k2 = (*back)->Child("software");
    ASSERT_NE(k2, nullptr);
    Value* v = k2->FindValue(c.name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->name, c.name);
    EXPECT_EQ(v->type, c.type);
    EXPECT_EQ(v->data, c.data);
  }
}

// Nests seven names that could upset a section line: brackets, a percent sign, a tab, a trailing
// space and a byte that is not UTF-8.
TEST(HiveFormat, KeyNamesWithAnyByteAndEmptyKeysSurvive) {
  const std::string names[] = {"Plain", "with space ", "a]b[c", "100%", "tab\there", "\xec\x9d\x8c",
                               "bad\xfe"};
  Key root;
  Key* parent = &root;
  for (const std::string& n : names) {
    auto child = std::make_unique<Key>();
    child->name = n;
    // The raw pointer is taken before the move, because child is null afterwards.
    Key* raw = child.get();
    parent->subkeys.emplace(FoldName(n), std::move(child));
    parent = raw;  // each one below the last: a deep path of odd names
  }
  std::string text = SerializeHive(root);
  auto back = ParseHive(text, "test.hive");
  ASSERT_TRUE(back.ok()) << back.error().message << "\n" << text;
  Key* k = back->get();
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    // Exactly one child per level shows that no name was split or merged. Walking by position
    // instead of by name leaves the exact spelling to the comparison below.
    ASSERT_EQ(k->subkeys.size(), 1u);
    k = k->subkeys.begin()->second.get();
    EXPECT_EQ(k->name, n);
  }
  // Writing the parsed tree again must give the same text, so a load and save without changes does
  // not alter the file.
  EXPECT_EQ(SerializeHive(**back), text);
}

// Covers what a person may write but the serializer need not: a CRLF ending, both comment signs,
// blank lines, spaces after the bracket and upper-case hex digits.
TEST(HiveFormat, HandWrittenFileWithCommentsAndBlankLines) {
  auto r = ParseHive(
      "#QMZ-HIVE 1\r\n"
      "; settings\n"
      "\n"
      "[Software\\Korvel]   \n"
      "\"A\"=dword:0000000A\n"
      "# between\n"
      "[Software\\Korvel\\Quil Studio]\n"
      "@=sz:\"x\"\n",
      "test.hive");
  ASSERT_TRUE(r.ok()) << r.error().message;
  Key* k = (*r)->Child("SOFTWARE")->Child("korvel");
  ASSERT_NE(k, nullptr);
  // 0000000A is 10, stored low byte first as 0A 00 00 00. The value is found as "a" although the
  // file says "A".
  EXPECT_EQ(k->FindValue("a")->data, Bytes({10, 0, 0, 0}));
  ASSERT_NE(k->Child("quil studio"), nullptr);
  EXPECT_NE(k->Child("quil studio")->FindValue(""), nullptr);
}

// Hive::Write creates an empty file before it replaces it with the real text, so a reader that
// comes in between must see an empty hive and not damage.
TEST(HiveFormat, EmptyFileIsAnEmptyHive) {
  auto r = ParseHive("", "test.hive");
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE((*r)->subkeys.empty());
}

// Each of these once could have been taken for a hive; every one is reported
// with the line where the trouble is.
TEST(HiveFormat, DamageIsReportedWithItsLine) {
  struct Case {
    const char* text;
    int line;
  } cases[] = {
      {"garbage\n", 1},
      {"\x89PNG\r\n", 1},
      {"#QMZ-HIVE 2\n", 1},
      {"#QMZ-HIVE 1\n[a\n", 2},
      {"#QMZ-HIVE 1\n[a\\\\b]\n", 2},
      {"#QMZ-HIVE 1\n[a]\n\"x\"=dword:123\n", 3},
      {"#QMZ-HIVE 1\n[a]\n\"x\"=qword:12\n", 3},
      {"#QMZ-HIVE 1\n[a]\n\"x\"=sz:\"open\n", 3},
      {"#QMZ-HIVE 1\n[a]\n\"x\"=sz:\"a\"b\n", 3},
      {"#QMZ-HIVE 1\n[a]\n\"x\"=sz:\"\\q\"\n", 3},
      {"#QMZ-HIVE 1\n[a]\n\"x\"=hex:1,2\n", 3},
      {"#QMZ-HIVE 1\n[a]\n\"x\"=hex:01,\n", 3},
      {"#QMZ-HIVE 1\n[a]\n\"x\"=hex(zz):01\n", 3},
      {"#QMZ-HIVE 1\n[a]\n\"x\"=word:01\n", 3},
      {"#QMZ-HIVE 1\n[a]\n\"x\"dword:00000001\n", 3},
      {"#QMZ-HIVE 1\n[a]\n\"x\"=dword:00000001\n\"X\"=dword:00000002\n", 4},
      {"#QMZ-HIVE 1\n[a]\n\"\"=dword:00000001\n", 3},
      {"#QMZ-HIVE 1\n[a%2]\n", 2},
      {"#QMZ-HIVE 1\n[a]\nfree text\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The path is only a label for the message; the text is passed in directly and no file is
    // opened.
    auto r = ParseHive(c.text, "/cfg/HKCU.hive");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, ERROR_BADDB);
    EXPECT_NE(r.error().message.find("/cfg/HKCU.hive, line " + std::to_string(c.line) + ":"),
              std::string::npos)
        << r.error().message;
    EXPECT_NE(r.error().message.find("expected"), std::string::npos);
  }
}

}  // namespace
}  // namespace plat::reg
