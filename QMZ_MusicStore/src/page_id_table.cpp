// The store's page ids and genre codes.
#include <cstdio>
#include <cstring>

#include "QMZ_PageIdTable.h"

namespace QMZ::MusicStore {

namespace {

// Ancestors counts digits and pads with zeros, so it needs this strict form. The table lookups
// check the length only, as an odd character simply finds no row.
bool IsFiveDigits(std::string_view id) {
  if (id.size() != 5) return false;
  for (char c : id)
    if (c < '0' || c > '9') return false;
  return true;
}

// The 24 chart pages shared by the main section and the genre sections:
// XYZ, caption, page type.
struct BlockRow {
  // The three characters that vary in a page id. "180" becomes "01800" in the main section and
  // "12180" in the section with digit 2.
  const char* xyz;
  const char* caption;
  QMZMS_PAGETYPE type;
};
// The rows end up in a map under their ids, so their order has no effect. Captions may repeat, but
// a repeated xyz would overwrite the earlier row.
constexpr BlockRow kBlock[] = {
    {"100", "최신앨범", QMZMS_PAGETYPE_HTML},
    {"180", "전체수록곡", QMZMS_PAGETYPE_SONGS},
    {"190", "전체대표곡", QMZMS_PAGETYPE_SONGS},
    {"130", "인기앨범", QMZMS_PAGETYPE_HTML},
    {"138", "전체수록곡", QMZMS_PAGETYPE_SONGS},
    {"139", "전체대표곡", QMZMS_PAGETYPE_SONGS},
    {"140", "인기곡", QMZMS_PAGETYPE_POPULAR},
    {"150", "무료/할인/이벤트", QMZMS_PAGETYPE_SONGS},
    {"160", "최신 저작권 계약곡", QMZMS_PAGETYPE_SONGS},
    {"170", "관심도 높은곡", QMZMS_PAGETYPE_SONGS},
    {"200", "최신곡", QMZMS_PAGETYPE_SONGS},
    {"300", "인기앨범", QMZMS_PAGETYPE_HTML},
    {"380", "전체수록곡", QMZMS_PAGETYPE_SONGS},
    {"390", "전체대표곡", QMZMS_PAGETYPE_SONGS},
    {"310", "최신앨범", QMZMS_PAGETYPE_HTML},
    {"318", "전체수록곡", QMZMS_PAGETYPE_SONGS},
    {"319", "전체대표곡", QMZMS_PAGETYPE_SONGS},
    {"320", "최신곡", QMZMS_PAGETYPE_SONGS},
    {"350", "무료/할인/이벤트", QMZMS_PAGETYPE_SONGS},
    {"360", "최신 저작권 계약곡", QMZMS_PAGETYPE_SONGS},
    {"370", "관심도 높은곡", QMZMS_PAGETYPE_SONGS},
    {"400", "인기곡", QMZMS_PAGETYPE_POPULAR},
    {"500", "무료/할인/이벤트", QMZMS_PAGETYPE_SONGS},
    {"600", "최신 저작권 계약곡", QMZMS_PAGETYPE_SONGS},
};

// Unlike BlockRow, this holds the complete five-digit id, and the row is entered once as it
// stands.
struct PageRow {
  const char* id;
  const char* caption;
  QMZMS_PAGETYPE type;
};
constexpr PageRow kOtherPages[] = {
    {"13000", "J-POP", QMZMS_PAGETYPE_SONGS},
    {"15000", "클래식/국악", QMZMS_PAGETYPE_SONGS},
    {"16000", "CCM", QMZMS_PAGETYPE_SONGS},
    {"19100", "장르", QMZMS_PAGETYPE_SONGS},
    {"19200", "아티스트", QMZMS_PAGETYPE_HTML},
    {"19280", "전체수록곡", QMZMS_PAGETYPE_SONGS},
    {"19300", "앨범", QMZMS_PAGETYPE_ALBUM},
    {"20000", "검색", QMZMS_PAGETYPE_SONGS},
    {"20100", "전체검색", QMZMS_PAGETYPE_SONGS},
    {"20200", "아티스트검색", QMZMS_PAGETYPE_HTML},
    {"20300", "곡검색", QMZMS_PAGETYPE_SONGS},
    {"20400", "가사검색", QMZMS_PAGETYPE_SONGS},
    {"21000", "다단계검색", QMZMS_PAGETYPE_MULTISEARCH},
    {"21100", "장르선택", QMZMS_PAGETYPE_MULTISEARCH},
    {"21110", "아티스트", QMZMS_PAGETYPE_MULTISEARCH},
    {"21111", "앨범", QMZMS_PAGETYPE_MULTISEARCH},
    {"21200", "년도선택", QMZMS_PAGETYPE_MULTISEARCH},
    {"21210", "년도", QMZMS_PAGETYPE_MULTISEARCH},
    {"21211", "앨범", QMZMS_PAGETYPE_MULTISEARCH},
    {"30000", "회원가입", QMZMS_PAGETYPE_HTML},
    {"31000", "구매한 음악", QMZMS_PAGETYPE_PURCHASED},
    {"32000", "구매내역", QMZMS_PAGETYPE_HTML},
    {"33000", "환불내역", QMZMS_PAGETYPE_HTML},
    {"34000", "충전내역", QMZMS_PAGETYPE_HTML},
    {"35000", "장바구니", QMZMS_PAGETYPE_BASKET},
    {"41000", "캐시확인", QMZMS_PAGETYPE_ACTION},
    {"42110", "로그인", QMZMS_PAGETYPE_ACTION},
    {"42120", "로그아웃", QMZMS_PAGETYPE_ACTION},
    {"42200", "뮤직스토어 가사", QMZMS_PAGETYPE_ACTION},
    {"42300", "아티스트 프로필", QMZMS_PAGETYPE_ACTION},
    {"42400", "앨범 리뷰", QMZMS_PAGETYPE_ACTION},
    {"42500", "곡 정보", QMZMS_PAGETYPE_ACTION},
    {"43100", "미리듣기", QMZMS_PAGETYPE_ACTION},
    {"44100", "앨범담기 추가", QMZMS_PAGETYPE_ACTION},
    {"44200", "앨범담기 제거", QMZMS_PAGETYPE_ACTION},
    {"44300", "곡담기 추가", QMZMS_PAGETYPE_ACTION},
    {"44400", "곡담기 제거", QMZMS_PAGETYPE_ACTION},
    {"45100", "앨범 구매/다운", QMZMS_PAGETYPE_ACTION},
    {"45200", "곡 구매/다운", QMZMS_PAGETYPE_ACTION},
    {"45300", "전체 다운시작", QMZMS_PAGETYPE_ACTION},
    {"45400", "전체 다운완료", QMZMS_PAGETYPE_ACTION},
    {"45500", "한곡 다운시작", QMZMS_PAGETYPE_ACTION},
    {"45600", "한곡 다운완료", QMZMS_PAGETYPE_ACTION},
    {"46000", "빌링", QMZMS_PAGETYPE_ACTION},
    {"60000", "동영상스토어", QMZMS_PAGETYPE_HTML},
    {"61000", "영화", QMZMS_PAGETYPE_HTML},
    {"62000", "비디오 클립", QMZMS_PAGETYPE_HTML},
    {"63000", "뮤직비디오", QMZMS_PAGETYPE_HTML},
    {"63100", "최신 뮤직비디오", QMZMS_PAGETYPE_HTML},
    {"63200", "인기 뮤직비디오", QMZMS_PAGETYPE_HTML},
    {"63300", "MovimoVideo", QMZMS_PAGETYPE_HTML},
    {"70000", "EBS 어학강좌", QMZMS_PAGETYPE_HTML},
    {"71000", "생활영어", QMZMS_PAGETYPE_HTML},
    {"71100", "생활영어 다운리스트", QMZMS_PAGETYPE_LECTURE},
    {"72000", "토익&토플", QMZMS_PAGETYPE_HTML},
    {"72100", "토익&토플 다운리스트", QMZMS_PAGETYPE_LECTURE},
    {"73000", "청취&영문법", QMZMS_PAGETYPE_HTML},
    {"73100", "청취&영문법 다운리스트", QMZMS_PAGETYPE_LECTURE},
    {"74000", "제2외국어", QMZMS_PAGETYPE_HTML},
    {"74100", "제2외국어 다운리스트", QMZMS_PAGETYPE_LECTURE},
    {"75000", "교과목", QMZMS_PAGETYPE_HTML},
    {"75100", "교과목 다운리스트", QMZMS_PAGETYPE_LECTURE},
    {"76000", "신청강좌 바로가기", QMZMS_PAGETYPE_HTML},
    {"76100", "신청강좌 바로가기 다운리스트", QMZMS_PAGETYPE_LECTURE},
};

// The sixteen sub-genres that recur under several heads.
constexpr const char* kSubGenres[16] = {"팝/발라드", "R&B/Soul",  "랩/힙합",     "락/메탈",   "댄스/테크노", "재즈",
                                        "뉴에이지",  "성인",      "어린이",      "포크/컨츄리", "인스트루멘탈", "이지리스닝",
                                        "나래이션",  "인디뮤직",  "팝페라",      "기타"};

// Genre codes look like page ids but live in a map of their own, so one number can mean two
// things: "31000" is the page "구매한 음악" and the genre "가요".
struct GenreRow {
  const char* code;
  const char* caption;
};

}  // namespace

// Fills both maps once, and the lookups below only read them. Assigning through the index lets a
// later row replace an earlier one with the same key, so a new page or genre needs an unused
// number.
QMZ_PageIdTable::QMZ_PageIdTable() {
  // The music store's home and its sections with their chart pages.
  m_Pages["00000"] = {"Home", QMZMS_PAGETYPE_HTML};
  struct Section {
    char g;  // 0: the main section
    const char* caption;
  };
  for (const Section s : {Section{0, nullptr}, Section{'1', "가요"}, Section{'2', "POP"}, Section{'4', "OST"}}) {
    // The main section has no row of its own here, because "00000" above already stands for it.
    if (s.g) m_Pages[std::string("1") + s.g + "000"] = {s.caption, QMZMS_PAGETYPE_HTML};
    for (const BlockRow& b : kBlock) {
      // A genre section puts its digit in second place and uses all three characters at the end.
      // The main section starts with 0 and closes with 0 instead, which keeps both forms five
      // digits long.
      const std::string id = s.g ? std::string("1") + s.g + b.xyz : std::string("0") + b.xyz + "0";
      Row row{b.caption, b.type};
      if (s.g == '4') {
        // The OST section has no 350, and its 360 and 370 name the next rows.
        if (std::strcmp(b.xyz, "350") == 0) continue;
        if (std::strcmp(b.xyz, "360") == 0) row.caption = "무료/할인/이벤트";
        if (std::strcmp(b.xyz, "370") == 0) row.caption = "최신 저작권 계약곡";
      }
      // For the OST section this leaves "14350" without a row, while "14360" is stored as
      // "무료/할인/이벤트" and "14370" as "최신 저작권 계약곡". The page type still comes from the block row.
      m_Pages[id] = row;
    }
  }
  for (const PageRow& p : kOtherPages) m_Pages[p.id] = {p.caption, p.type};

  // Genres: heads, their sub-genres and their own rows.
  auto subs = [this](const char* head, bool skip_08) {
    for (int n = 1; n <= 16; ++n) {
      // Only the number is left out and the later ones keep their places: without "12008" ("성인"),
      // "12009" is still "어린이".
      if (skip_08 && n == 8) continue;
      char code[6];
      // Takes the first two digits of the head, a 0 and the two-digit number: "11000" with 16
      // gives "11016". Five characters and the terminator fill the buffer exactly, so n must stay
      // below 100.
      std::snprintf(code, sizeof code, "%.2s0%02d", head, n);
      m_Genres[code] = kSubGenres[n - 1];
    }
  };
  const GenreRow heads[] = {{"11000", "가요"}, {"12000", "POP"},    {"13000", "J-POP"}, {"14000", "OST"},
                            {"15000", "클래식/국악"}, {"16000", "CCM"}, {"17000", "뮤직비디오"}, {"21000", "연도"},
                            {"31000", "가요"}, {"32000", "팝"}};
  for (const GenreRow& h : heads) m_Genres[h.code] = h.caption;
  subs("11000", false);
  subs("12000", true);
  subs("31000", false);
  subs("32000", true);
  const GenreRow own[] = {{"11501", "북한음악"}, {"12503", "중음"}, {"12504", "월드"}, {"14001", "드라마"},
                          {"14002", "영화"},     {"14003", "뮤지컬"}, {"15500", "국악"}, {"15600", "클래식"},
                          {"31500", "국악"},     {"31501", "북한음악"}, {"31600", "클래식"}, {"31700", "종교"},
                          {"31800", "OST"},      {"32502", "일본"},  {"32503", "중음"}, {"32504", "월드"},
                          {"32600", "클래식"},   {"32700", "종교"},  {"32800", "OST"}};
  for (const GenreRow& g : own) m_Genres[g.code] = g.caption;
}

// Null, a wrong length and an unknown id all answer ACTION, so that answer does not prove that the
// page exists.
QMZMS_PAGETYPE QMZ_PageIdTable::GetPageType(const char* id) const {
  if (!id) return QMZMS_PAGETYPE_ACTION;
  auto row = FindRow(id);
  return row ? row->type : QMZMS_PAGETYPE_ACTION;
}

// Searches the genre codes only: "21000" gives "연도", not the caption of the page with that id.
// Null, a wrong length or an unknown code gives an empty text.
std::string QMZ_PageIdTable::GetGenreTitle(const char* code) const {
  if (!code || std::strlen(code) != 5) return "";
  auto it = m_Genres.find(code);
  return it == m_Genres.end() ? "" : it->second;
}

// The order of the tests matters. The prefixes are decided without the table, so any
// five-character id starting with "20" is a search, whether or not it has a row; "21110" is a
// genre step and "21210" a year step of the multi-step search.
QMZMS_QUERYTYPE QMZ_PageIdTable::GetQueryType(const char* id_text) const {
  if (!id_text) return QMZMS_QUERYTYPE_NONE;
  const std::string_view id(id_text);
  if (id.size() != 5) return QMZMS_QUERYTYPE_NONE;
  if (id.substr(0, 2) == "20") return QMZMS_QUERYTYPE_SEARCH;
  if (id.substr(0, 3) == "210") return QMZMS_QUERYTYPE_MULTI_ROOT;
  if (id.substr(0, 3) == "211") return QMZMS_QUERYTYPE_MULTI_GENRE;
  if (id.substr(0, 3) == "212") return QMZMS_QUERYTYPE_MULTI_YEAR;
  // These three must be caught before the table is asked. By page type alone "19200" would come
  // out as HTML, and "19100" and "19300" as plain lists.
  if (id == "19100") return QMZMS_QUERYTYPE_GENRE;
  if (id == "19200") return QMZMS_QUERYTYPE_ARTIST;
  if (id == "19300") return QMZMS_QUERYTYPE_ALBUM;
  auto row = FindRow(id);
  if (!row || row->type == QMZMS_PAGETYPE_ACTION) return QMZMS_QUERYTYPE_NONE;
  // Every type left apart from HTML counts as a list: "31000", the purchased music, gives LIST,
  // while "32000" gives HTML.
  return row->type == QMZMS_PAGETYPE_HTML ? QMZMS_QUERYTYPE_HTML : QMZMS_QUERYTYPE_LIST;
}

// Hands out a copy of the row, so callers hold nothing that points into the map.
std::optional<QMZ_PageIdTable::Row> QMZ_PageIdTable::FindRow(std::string_view id) const {
  if (id.size() != 5) return std::nullopt;
  auto it = m_Pages.find(std::string(id));
  if (it == m_Pages.end()) return std::nullopt;
  return it->second;
}

// Goes by the first character alone and does not ask the table, so even an unknown or empty id
// gets a root. The music store's caption here differs from "Home", the one stored for "00000".
QMZ_PageIdTable::Crumb QMZ_PageIdTable::StoreRoot(std::string_view id) const {
  if (!id.empty() && id[0] == '6') return {"60000", "동영상스토어", true};
  if (!id.empty() && id[0] == '7') return {"70000", "EBS 어학강좌", true};
  return {"00000", "뮤직스토어", true};
}

// Trailing zeros mark unused levels. Each prefix from two digits up to the last non-zero one is
// padded back to five, from the top level down to the page itself: "21211" gives "21000", "21200",
// "21210" and "21211". Ids with at most a first digit, such as "60000" or "00000", give an empty
// list, as does anything but five digits.
std::vector<QMZ_PageIdTable::Crumb> QMZ_PageIdTable::Ancestors(std::string_view id) const {
  std::vector<Crumb> out;
  if (!IsFiveDigits(id)) return out;
  size_t n = id.size();
  while (n > 0 && id[n - 1] == '0') --n;
  for (size_t k = 1; k + 1 <= n; ++k) {
    if (k + 1 > 5) break;
    std::string ancestor(id.substr(0, k + 1));
    ancestor.append(5 - ancestor.size(), '0');
    auto row = FindRow(ancestor);
    // A level without a row is kept with an empty caption and false: "19100" yields "19000" this
    // way before its own entry.
    out.push_back({ancestor, row ? row->caption : std::string(), row.has_value()});
  }
  return out;
}

}  // namespace QMZ::MusicStore
