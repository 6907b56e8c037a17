// What the store knows of its page ids and genre codes: a model of two fixed
// tables, filled when it is made and read-only afterwards, that the location
// bar owns and the store manager, the pages and the adapters ask.
//   - page id (five digits) -> caption and page type;
//   - genre code (five digits) -> caption.
// Captions are UTF-8. Lookups are by exact key; a malformed or unknown key
// gives page type 0, query type 0 or an empty caption, never an error.
// Threads: any, once constructed (nothing changes).
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "plat/types.h"

namespace QMZ::MusicStore {

// Which kind of page shows a page id.
enum QMZMS_PAGETYPE : LONG {
  QMZMS_PAGETYPE_ACTION = 0,       // a server-side action or popup, never a store page
  QMZMS_PAGETYPE_HTML = 1,         // an HTML page of the server
  QMZMS_PAGETYPE_SONGS = 2,        // song list
  QMZMS_PAGETYPE_POPULAR = 3,      // popular songs
  QMZMS_PAGETYPE_PURCHASED = 4,    // purchased songs
  QMZMS_PAGETYPE_BASKET = 5,       // basket
  QMZMS_PAGETYPE_ALBUM = 6,        // album
  QMZMS_PAGETYPE_MULTISEARCH = 7,  // a step of the multi-step search
  QMZMS_PAGETYPE_LECTURE = 8,      // lecture download list
};

// Which extra query keys and breadcrumb levels a page id needs.
enum QMZMS_QUERYTYPE : LONG {
  QMZMS_QUERYTYPE_NONE = 0,         // not a store page
  QMZMS_QUERYTYPE_HTML = 1,         // none
  QMZMS_QUERYTYPE_LIST = 2,         // none
  QMZMS_QUERYTYPE_SEARCH = 3,       // q
  QMZMS_QUERYTYPE_MULTI_ROOT = 4,   // none
  QMZMS_QUERYTYPE_MULTI_GENRE = 5,  // genreId, then artistId, albumId
  QMZMS_QUERYTYPE_MULTI_YEAR = 6,   // genreId, then year, artistId, albumId
  QMZMS_QUERYTYPE_GENRE = 7,        // genreId
  QMZMS_QUERYTYPE_ARTIST = 8,       // artistId
  QMZMS_QUERYTYPE_ALBUM = 9,        // artistId, albumId
};

class QMZ_PageIdTable {
 public:
  struct Row {
    std::string caption;
    QMZMS_PAGETYPE type = QMZMS_PAGETYPE_ACTION;
  };
  // One level of a page's breadcrumb.
  struct Crumb {
    std::string id;
    std::string caption;  // "" when the id is not in the table
    bool present = false;
  };

  QMZ_PageIdTable();

  QMZMS_PAGETYPE GetPageType(const char* id) const;
  std::string GetGenreTitle(const char* code) const;
  QMZMS_QUERYTYPE GetQueryType(const char* id) const;
  // The row of an exact id, nullopt when it is not in the table.
  std::optional<Row> FindRow(std::string_view id) const;
  // The store a page belongs to: "00000" "뮤직스토어", "60000" "동영상스토어"
  // or "70000" "EBS 어학강좌", by its first digit.
  Crumb StoreRoot(std::string_view id) const;
  // The ancestors of an id, from the shallowest to the id itself (01380:
  // 01000, 01300, 01380); empty for "00000" and for malformed ids.
  std::vector<Crumb> Ancestors(std::string_view id) const;

  const std::map<std::string, Row>& pages() const { return m_Pages; }
  const std::map<std::string, std::string>& genres() const { return m_Genres; }

 private:
  std::map<std::string, Row> m_Pages;
  std::map<std::string, std::string> m_Genres;
};

}  // namespace QMZ::MusicStore
