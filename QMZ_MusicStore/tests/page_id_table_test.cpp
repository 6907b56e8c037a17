// The page-id and genre tables: every row by type, and the edge cases of
// the lookups, the query types and the breadcrumb ancestors.
#include <gtest/gtest.h>

#include <sstream>

#include "QMZ_PageIdTable.h"

namespace {

using namespace QMZ::MusicStore;

// Splits at any run of whitespace, so the id lists can be broken over several string literals as
// long as a space remains at each join.
std::vector<std::string> Split(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  std::string id;
  while (in >> id) out.push_back(id);
  return out;
}

TEST(PageIdTable, EveryRowByPageType) {
  // The ids of each page type, as the store's documentation lists them.
  const std::map<QMZMS_PAGETYPE, std::string> by_type = {
      {QMZMS_PAGETYPE_ACTION,
       "41000 42110 42120 42200 42300 42400 42500 43100 44100 44200 44300 44400 45100 45200 45300 45400 45500 "
       "45600 46000"},
      {QMZMS_PAGETYPE_HTML,
       "00000 01000 01300 03000 03100 11000 11100 11130 11300 11310 12000 12100 12130 12300 12310 14000 14100 "
       "14130 14300 14310 19200 20200 30000 32000 33000 34000 60000 61000 62000 63000 63100 63200 63300 70000 "
       "71000 72000 73000 74000 75000 76000"},
      {QMZMS_PAGETYPE_SONGS,
       "01380 01390 01500 01600 01700 01800 01900 02000 03180 03190 03200 03500 03600 03700 03800 03900 05000 "
       "06000 11138 11139 11150 11160 11170 11180 11190 11200 11318 11319 11320 11350 11360 11370 11380 11390 "
       "11500 11600 12138 12139 12150 12160 12170 12180 12190 12200 12318 12319 12320 12350 12360 12370 12380 "
       "12390 12500 12600 13000 14138 14139 14150 14160 14170 14180 14190 14200 14318 14319 14320 14360 14370 "
       "14380 14390 14500 14600 15000 16000 19100 19280 20000 20100 20300 20400"},
      {QMZMS_PAGETYPE_POPULAR, "01400 04000 11140 11400 12140 12400 14140 14400"},
      {QMZMS_PAGETYPE_PURCHASED, "31000"},
      {QMZMS_PAGETYPE_BASKET, "35000"},
      {QMZMS_PAGETYPE_ALBUM, "19300"},
      {QMZMS_PAGETYPE_MULTISEARCH, "21000 21100 21110 21111 21200 21210 21211"},
      {QMZMS_PAGETYPE_LECTURE, "71100 72100 73100 74100 75100 76100"},
  };
  // The list above maps types to ids, while the table maps ids to types, so the list is turned
  // round before the two are compared.
  QMZ_PageIdTable table;
  std::map<std::string, QMZMS_PAGETYPE> expected;
  for (const auto& [type, ids] : by_type)
    for (const std::string& id : Split(ids)) expected[id] = type;
  // Guards the list itself: 19 action, 40 HTML, 80 song and 24 other ids make 163. An id entered
  // twice would fall on the same map key and lower the count, and the assertion then stops the
  // test before a misleading comparison.
  ASSERT_EQ(expected.size(), 163u);
  std::map<std::string, QMZMS_PAGETYPE> actual;
  for (const auto& [id, row] : table.pages()) actual[id] = row.type;
  // Comparing whole maps catches a missing row, an extra row and a wrong type alike.
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(table.genres().size(), 91u);
}

TEST(PageIdTable, LookupsAndCaptions) {
  QMZ_PageIdTable t;
  struct Case {
    const char* id;
    QMZMS_PAGETYPE type;
    QMZMS_QUERYTYPE query;
  };
  // Null, ids of the wrong length and unknown ids all fall back to the action type, the same
  // answer a real action page such as 42110 gets. The two lookups are separate: 20999 has no row
  // and so is an action, yet its query type is still search, whereas 21999 gets none. 14350 has no
  // row either, although 11350 and 12350 do.
  const Case cases[] = {
      {"1234", QMZMS_PAGETYPE_ACTION, QMZMS_QUERYTYPE_NONE},
      {"123456", QMZMS_PAGETYPE_ACTION, QMZMS_QUERYTYPE_NONE},
      {nullptr, QMZMS_PAGETYPE_ACTION, QMZMS_QUERYTYPE_NONE},
      {"12345", QMZMS_PAGETYPE_ACTION, QMZMS_QUERYTYPE_NONE},
      {"00000", QMZMS_PAGETYPE_HTML, QMZMS_QUERYTYPE_HTML},
      {"14350", QMZMS_PAGETYPE_ACTION, QMZMS_QUERYTYPE_NONE},
      {"11350", QMZMS_PAGETYPE_SONGS, QMZMS_QUERYTYPE_LIST},
      {"12350", QMZMS_PAGETYPE_SONGS, QMZMS_QUERYTYPE_LIST},
      {"19100", QMZMS_PAGETYPE_SONGS, QMZMS_QUERYTYPE_GENRE},
      {"19200", QMZMS_PAGETYPE_HTML, QMZMS_QUERYTYPE_ARTIST},
      {"19300", QMZMS_PAGETYPE_ALBUM, QMZMS_QUERYTYPE_ALBUM},
      {"20200", QMZMS_PAGETYPE_HTML, QMZMS_QUERYTYPE_SEARCH},
      {"21000", QMZMS_PAGETYPE_MULTISEARCH, QMZMS_QUERYTYPE_MULTI_ROOT},
      {"21111", QMZMS_PAGETYPE_MULTISEARCH, QMZMS_QUERYTYPE_MULTI_GENRE},
      {"21211", QMZMS_PAGETYPE_MULTISEARCH, QMZMS_QUERYTYPE_MULTI_YEAR},
      {"31000", QMZMS_PAGETYPE_PURCHASED, QMZMS_QUERYTYPE_LIST},
      {"42110", QMZMS_PAGETYPE_ACTION, QMZMS_QUERYTYPE_NONE},
      {"71100", QMZMS_PAGETYPE_LECTURE, QMZMS_QUERYTYPE_LIST},
      {"20999", QMZMS_PAGETYPE_ACTION, QMZMS_QUERYTYPE_SEARCH},
      {"21999", QMZMS_PAGETYPE_ACTION, QMZMS_QUERYTYPE_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id ? c.id : "null");
    EXPECT_EQ(t.GetPageType(c.id), c.type);
    EXPECT_EQ(t.GetQueryType(c.id), c.query);
  }
  // The result is dereferenced unchecked, so the ids used here must have rows.
  EXPECT_EQ(t.FindRow("00000")->caption, "Home");
  EXPECT_EQ(t.FindRow("14360")->caption, "무료/할인/이벤트");
  // The same caption belongs to 14370 here but to 12360 in the next line, so captions cannot be
  // worked out from the last digits.
  EXPECT_EQ(t.FindRow("14370")->caption, "최신 저작권 계약곡");
  EXPECT_EQ(t.FindRow("12360")->caption, "최신 저작권 계약곡");
  EXPECT_EQ(t.FindRow("01380")->caption, "전체수록곡");
  EXPECT_EQ(t.FindRow("12000")->caption, "POP");

  // Codes that are unknown or not five characters long give an empty title. The leading digits
  // matter too: 11008 has a title but 12008 and 32008 have none, and 12000 and 32000 are titled in
  // different scripts.
  const std::pair<const char*, const char*> genres[] = {
      {"11008", "성인"}, {"12008", ""},   {"32008", ""},   {"12000", "POP"}, {"32000", "팝"},
      {"11016", "기타"}, {"31800", "OST"}, {"1100", ""},   {"110080", ""},  {"99999", ""},
      {"12002", "R&B/Soul"}, {"32502", "일본"}};
  for (const auto& [code, caption] : genres) {
    SCOPED_TRACE(code);
    EXPECT_EQ(t.GetGenreTitle(code), caption);
  }
  EXPECT_EQ(t.GetGenreTitle(nullptr), "");
}

TEST(PageIdTable, AncestorsAndStoreRoots) {
  QMZ_PageIdTable t;
  // Flattens the ancestor list into one line, with "-" for a level that has no row, so that order,
  // ids and captions are compared at once. Each entry ends in a space, which the expected texts
  // therefore carry too.
  auto text = [&](const char* id) {
    std::string out;
    for (const auto& c : t.Ancestors(id)) out += c.id + "=" + (c.present ? c.caption : "-") + " ";
    return out;
  };
  // The list runs from the widest level down to the page itself. 19000 has no row but still
  // appears, marked as not present.
  EXPECT_EQ(text("19280"), "19000=- 19200=아티스트 19280=전체수록곡 ");
  EXPECT_EQ(text("01380"), "01000=최신앨범 01300=인기앨범 01380=전체수록곡 ");
  // An id that already ends in zeros yields fewer levels: 42200 appears once, not again as its own
  // parent.
  EXPECT_EQ(text("42200"), "42000=- 42200=뮤직스토어 가사 ");
  // The home page and an id of the wrong length have no ancestors at all.
  EXPECT_EQ(text("00000"), "");
  EXPECT_EQ(text("1234"), "");
  EXPECT_EQ(t.StoreRoot("63100").caption, "동영상스토어");
  // The root is found from a page two levels down: 71100 leads past 71000 to 70000.
  EXPECT_EQ(t.StoreRoot("71100").id, "70000");
  EXPECT_EQ(t.StoreRoot("19280").caption, "뮤직스토어");
}

}  // namespace
