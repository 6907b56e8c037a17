// The line parser: comments, key/value splitting and the typed readers.
#include <gtest/gtest.h>

#include "parser.h"

namespace {

using QMZ::LiveUpdate::QMZ_LiveUpdateParser;
using QMZ::LiveUpdate::QMZ_LiveUpdateVersion;
using P = QMZ_LiveUpdateParser;

// Packs four version parts into one QWORD, 16 bits each with the first part on top, so packed
// versions compare as plain integers. V(6, 0, 0, 0) is 0x0006000000000000. Nothing is masked, so a
// part above 0xFFFF would spill into its neighbour; the 70000 case below masks it by hand.
constexpr QWORD V(QWORD a, QWORD b, QWORD c, QWORD d) { return a << 48 | b << 32 | c << 16 | d; }

TEST(LiveUpdateParser, StripsCommentsButNotTheSlashesOfAnAddress) {
  struct Case {
    const char* line;
    const char* want;
  } cases[] = {
      {"Name = Main // the main program", "Name = Main"},
      {"SourceLocation = http://host/a.bin // remark", "SourceLocation = http://host/a.bin"},
      {"SourceLocation = https://host//dir/a.bin", "SourceLocation = https://host"},
      {"// whole line", ""},
      {" \t Title = X \t", "Title = X"},
      {"a://b://c // d", "a://b://c"},
      {"no comment", "no comment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(P::StripComment(c.line), c.want);
  }
}

// A run of equals signs counts as one separator, and those at either end are ignored, so
// "=Name=Main=" still has two parts. One part or three parts give E_FAIL, while a line with
// nothing but blanks gives E_INVALIDARG.
TEST(LiveUpdateParser, SplitsOneSeparatorRunIntoExactlyTwoParts) {
  struct Case {
    const char* line;
    HRESULT result;
    const char* key;
    const char* value;
  } cases[] = {
      {"Name = Main", S_OK, "Name", "Main"},
      {"Name == Main", S_OK, "Name", "Main"},
      {"=Name=Main=", S_OK, "Name", "Main"},
      {"\tName\t=\tMain Program\t", S_OK, "Name", "Main Program"},
      {"Url = http://h/a?x=1", E_FAIL, "", ""},  // three parts: ignored
      {"Name", E_FAIL, "", ""},
      {"Name =", E_FAIL, "", ""},
      {"", E_INVALIDARG, "", ""},
      {" \t ", E_INVALIDARG, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string k, v;
    EXPECT_EQ(P::SplitKeyValue(c.line, &k, &v), c.result);
    // Key and value are compared only after a success; the empty strings in the failing rows are
    // not checked.
    if (c.result == S_OK) {
      EXPECT_EQ(k, c.key);
      EXPECT_EQ(v, c.value);
    }
  }
  std::string v;
  EXPECT_EQ(P::ReadValue("name = x", "NAME", &v), S_OK) << "keys compare without case";
  EXPECT_EQ(v, "x");
  EXPECT_EQ(P::ReadValue("Names = x", "Name", &v), E_FAIL);
}

TEST(LiveUpdateParser, ReadsIntegersAndNumbers) {
  QWORD n = 0;
  // Commas are skipped, not taken as decimal signs, so "1,0" reads as 10.
  ASSERT_EQ(P::ReadInteger("ModuleIndex = 1,0", "ModuleIndex", &n), S_OK);
  EXPECT_EQ(n, 10u);
  ASSERT_EQ(P::ReadInteger("RealFileSize = 1,234,567 bytes", "RealFileSize", &n), S_OK);
  EXPECT_EQ(n, 1234567u);
  // A value that doesn't begin with a digit still succeeds and gives 0, so the result code alone
  // doesn't tell a real 0 from unreadable text.
  ASSERT_EQ(P::ReadInteger("RealFileSize = x12", "RealFileSize", &n), S_OK);
  EXPECT_EQ(n, 0u);

  struct Case {
    const char* text;
    DWORD want;
  } numbers[] = {
      {"0x10", 16},          {"0x80050100", 0x80050100u}, {"0xA0", 0},  {"0x1A", 0x1A}, {"1042", 1042},
      {" 7 ", 7},            {"x7", 0},                   {"", 0},      {"0x", 0},
      {"0x123456789", 0x23456789u},  // digits beyond the eighth push the first out
  };
  for (const auto& c : numbers) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(P::ReadNumber(c.text), c.want);
  }
}

TEST(LiveUpdateParser, ReadsNumberAndTextLists) {
  std::vector<DWORD> nums;
  ASSERT_EQ(P::ReadNumberList("OS = 0x80050100|0x80050200", "OS", &nums), S_OK);
  EXPECT_EQ(nums, (std::vector<DWORD>{0x80050100u, 0x80050200u}));
  // The empty part between the two bars is skipped and blanks around a number don't matter. A list
  // with no part at all, as in the "|" below, is a failure.
  ASSERT_EQ(P::ReadNumberList("Language = 1042 || 1033 ", "Language", &nums), S_OK);
  EXPECT_EQ(nums, (std::vector<DWORD>{1042, 1033}));
  EXPECT_EQ(P::ReadNumberList("OS = |", "OS", &nums), E_FAIL);

  std::vector<std::string> texts;
  ASSERT_EQ(P::ReadTextList("SupportDomain = quil| brantel", "SupportDomain", &texts), S_OK);
  EXPECT_EQ(texts, (std::vector<std::string>{"quil", " brantel"})) << "parts are kept as written";
}

// Parts that are left out count as 0, while a fifth part or a leading letter turns the whole
// version into 0. Each part keeps its low 16 bits: 70000 becomes 70000 - 65536 = 4464.
TEST(LiveUpdateParser, ReadsVersionsAndVersionRecords) {
  struct Case {
    const char* text;
    QWORD want;
  } versions[] = {
      {"6.0", V(6, 0, 0, 0)},  {"1.2.3.4", V(1, 2, 3, 4)}, {" 2.0.1", V(2, 0, 1, 0)}, {"1.2.3.4.5", 0},
      {"v1.0", 0},             {".5", V(5, 0, 0, 0)},      {"70000.1", V(70000 & 0xFFFF, 1, 0, 0)},
  };
  for (const auto& c : versions) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(P::ReadVersion(c.text), c.want);
  }
  QMZ_LiveUpdateVersion r;
  ASSERT_EQ(P::ReadVersionRecord("RealFileVersion = 6.0", "RealFileVersion", &r), S_OK);
  EXPECT_EQ(r.type, QMZ_LiveUpdateVersion::Version);
  EXPECT_EQ(r.version, V(6, 0, 0, 0));
  // The 0x prefix decides the type: the number goes into value as a UInt32 record, where dotted
  // text goes into version.
  ASSERT_EQ(P::ReadVersionRecord("RealFileVersion = 0x90003", "RealFileVersion", &r), S_OK);
  EXPECT_EQ(r.type, QMZ_LiveUpdateVersion::UInt32);
  EXPECT_EQ(r.value, 0x90003u);
  EXPECT_EQ(P::ReadVersionRecord("RealFileVersion = 1.2.3.4.5", "RealFileVersion", &r), E_FAIL);
  // The record still held 0x90003 from the read before, so this shows that a failed read clears
  // it.
  EXPECT_TRUE(r.IsEmpty());
}

// Names are matched without case. An unknown word gives 0, the same as COPY, and a number is
// passed on unchanged even when no name stands for it, such as 7.
TEST(LiveUpdateParser, ReadsSetupOptionsByNameOrNumber) {
  struct Case {
    const char* value;
    int want;
  } cases[] = {{"execute", 2}, {"COPY", 0}, {"CopyNotExist", 1}, {"REGIST", 3}, {"ShellExecute", 4}, {"7", 7},
               {"bogus", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Starts at -1, which no row expects, so a reader that left the option untouched would be
    // noticed.
    int option = -1;
    ASSERT_EQ(P::ReadSetupOption(std::string("SetupOption = ") + c.value, "SetupOption", &option), S_OK);
    EXPECT_EQ(option, c.want);
  }
}

TEST(LiveUpdateParser, ComparesVersionRecordsAcrossTypes) {
  using R = QMZ_LiveUpdateVersion;
  const R none;
  const R v9{R::Version, V(9, 0, 0, 0), 0};
  const R v8{R::Version, V(8, 1, 0, 0), 0};
  const R dx9c{R::UInt32, 0, 0x090003};  // DirectX 9.0c reads as 9.0.0.0
  const R dx81{R::UInt32, 0, 0x080100};
  // Two empty records have nothing to compare, and -2 keeps that apart from the ordinary results
  // -1, 0 and 1.
  EXPECT_EQ(R::Compare(none, none), -2);
  EXPECT_EQ(R::Compare(v9, v8), 1);
  EXPECT_EQ(R::Compare(v8, v9), -1);
  EXPECT_EQ(R::Compare(dx9c, v9), 0);
  EXPECT_EQ(R::Compare(dx81, dx9c), -1);
  EXPECT_EQ(R::Compare(none, v8), -1) << "a missing component is older than any version";
}

}  // namespace
