// The records' tables, dumps, clearing and page arithmetic.
#include "QMZ_StoreUtil.h"
#include "xml_fields.h"

namespace QMZ::XML {

namespace detail {

// Both values use the simple cipher, so they can be read before any session key is known. The
// table, like the others here, is a local static: it is built on the first call, and the returned
// reference stays valid afterwards.
const std::vector<Field<QMZ_Session>>& SessionFields() {
  static const std::vector<Field<QMZ_Session>> f = {
      {"session_key", kSimple, &QMZ_Session::m_sKey},
      {"session_method", kSimple, &QMZ_Session::m_nMethod},
  };
  return f;
}

// The whole user record is enciphered. If deciphering fails, the numbers read as 0, the login flag
// as false and the texts as empty.
const std::vector<Field<QMZ_User>>& UserFields() {
  static const std::vector<Field<QMZ_User>> f = {
      {"user_no", kSimple, &QMZ_User::m_nUserNo},   {"user_login", kSimple, &QMZ_User::m_bLogin},
      {"user_cash", kSimple, &QMZ_User::m_nCash},   {"user_id", kSimple, &QMZ_User::m_sUserID},
      {"user_grade", kSimple, &QMZ_User::m_sGrade},
  };
  return f;
}

const std::vector<Field<QMZ_Page>>& PageFields() {
  using P = QMZ_Page;
  // Everything here arrives plain, and the texts take the default repair, so a search query sent
  // with a doubled "&amp;" is stored with "&". The row order is also the order of the lines in
  // Dump.
  static const std::vector<Field<P>> f = {
      {"page_id", kPlain, &P::m_sPageID},
      {"genre_id", kPlain, &P::m_sGenreID},
      {"artist_id", kPlain, &P::m_nArtistID},
      {"artist_name", kPlain, &P::m_sArtistName},
      {"album_id", kPlain, &P::m_nAlbumID},
      {"album_title", kPlain, &P::m_sAlbumTitle},
      {"year", kPlain, &P::m_nYear},
      {"search_query", kPlain, &P::m_sSearchQuery},
      {"cur_page_index", kPlain, &P::m_nCurPageIndex},
      {"total_item_size", kPlain, &P::m_nTotalItemSize},
      {"one_page_size", kPlain, &P::m_nOnePageSize},
      {"page_height", kPlain, &P::m_nPageHeight},
      {"page_downloadable", kPlain, &P::m_nPageDownloadable},
  };
  return f;
}

const std::vector<Field<QMZ_Artist>>& ArtistFields() {
  // The false switches the repair off: an artist's name keeps a literal "&amp;" as it arrived,
  // while the artist_name of an album or a song has it undone.
  static const std::vector<Field<QMZ_Artist>> f = {{"name", kPlain, &QMZ_Artist::m_sName, false}};
  return f;
}

const std::vector<Field<QMZ_Album>>& AlbumFields() {
  using A = QMZ_Album;
  // The album's own id is not a row because it comes from the node's id attribute. The artist and
  // representative song ids are elements, and Parse later checks them together with it.
  static const std::vector<Field<A>> f = {
      {"title", kPlain, &A::m_sTitle},
      {"artist_id", kPlain, &A::m_nArtistID},
      {"artist_name", kPlain, &A::m_sArtistName},
      {"genre_id", kPlain, &A::m_sGenreID},
      {"issue_date", kPlain, &A::m_sIssueDate},
      {"representative_song_id", kPlain, &A::m_nRepresentativeSongID},
      {"representative_song_title", kPlain, &A::m_sRepresentativeSongTitle},
      {"music_labels", kPlain, &A::m_sMusicLabels},
      {"sys_date", kPlain, &A::m_sSysDate},
      {"update_date", kPlain, &A::m_sUpdateDate},
      {"country", kPlain, &A::m_sCountry},
      {"picture_main", kPlain, &A::m_sPictureMain},
      {"total_file_size", kPlain, &A::m_nTotalFileSize},
      {"review_id", kPlain, &A::m_nReviewID},
      {"review_contents", kPlain, &A::m_sReviewContents},
      {"service_yn", kPlain, &A::m_bServiceYN},
  };
  return f;
}

const std::vector<Field<QMZ_Song>>& SongFields() {
  using S = QMZ_Song;
  // Only price and charged are enciphered, and both in the simple cipher. A price that cannot be
  // deciphered becomes 0, which lies inside the range Parse accepts. As in the albums, the song's
  // own id comes from the attribute and not from a row.
  static const std::vector<Field<S>> f = {
      {"title", kPlain, &S::m_sTitle},
      {"duration", kPlain, &S::m_nDuration},
      {"artist_id", kPlain, &S::m_nArtistID},
      {"artist_name", kPlain, &S::m_sArtistName},
      {"album_id", kPlain, &S::m_nAlbumID},
      {"album_title", kPlain, &S::m_sAlbumTitle},
      {"price", kSimple, &S::m_nPrice},
      {"issue_date", kPlain, &S::m_sIssueDate},
      {"update_date", kPlain, &S::m_sUpdateDate},
      {"cd_no", kPlain, &S::m_nCDNo},
      {"cd_max_no", kPlain, &S::m_nCDMaxNo},
      {"composer", kPlain, &S::m_sComposer},
      {"genre_id", kPlain, &S::m_sGenreID},
      {"track_no", kPlain, &S::m_nTrackNo},
      {"track_max_no", kPlain, &S::m_nTrackMaxNo},
      {"comments", kPlain, &S::m_sComments},
      {"ranking", kPlain, &S::m_nRanking},
      {"file_size", kPlain, &S::m_nFileSize},
      {"wma_filesize", kPlain, &S::m_nWMAFileSize},
      {"bitrate", kPlain, &S::m_nBitrate},
      {"sampling_rate", kPlain, &S::m_nSamplingRate},
      {"channel", kPlain, &S::m_sChannel},
      {"file_type", kPlain, &S::m_sFileType},
      {"audio_codec", kPlain, &S::m_sAudioCodec},
      {"music_labels", kPlain, &S::m_sMusicLabels},
      {"representative_song", kPlain, &S::m_bRepresentativeSong},
      {"play_count", kPlain, &S::m_nPlayCount},
      {"charged", kSimple, &S::m_bCharged},
      {"ranking_diff", kPlain, &S::m_nRankingDiff},
      {"downloadable", kPlain, &S::m_bDownloadable},
      {"service_code", kPlain, &S::m_nServiceCode},
      {"server_lyrics", kPlain, &S::m_bServerLyrics},
      {"file_lyrics", kPlain, &S::m_nFileLyrics},
      {"music_video_id", kPlain, &S::m_nMusicVideoID},
      {"file_path", kPlain, &S::m_sFilePath},
      {"seq_no", kPlain, &S::m_nSeqNo},
      {"total_sum", kPlain, &S::m_nTotalSum},
      {"use_date", kPlain, &S::m_sUseDate},
  };
  return f;
}

const std::vector<Field<QMZ_Lecture>>& LectureFields() {
  using L = QMZ_Lecture;
  // The ranking is kept as text here, while a song's ranking is a number.
  static const std::vector<Field<L>> f = {
      {"title", kPlain, &L::m_sTitle},
      {"ranking", kPlain, &L::m_sRanking},
      {"file_size", kPlain, &L::m_nFileSize},
      {"update_date", kPlain, &L::m_sUpdateDate},
  };
  return f;
}

}  // namespace detail

using detail::DumpFields;

namespace {
const char* MethodName(LONG method) {
  static const char* const kNames[] = {"AES", "BLOWFISH", "TEA", "XOR256_BLOCK", "XOR256_STREAM"};
  // The range test comes first because the number may come straight from an answer: 2 gives "TEA",
  // while 5 or -1 gives "unknown" instead of reading outside the array.
  return method >= 0 && method < 5 ? kNames[method] : "unknown";
}
}  // namespace

// Written by hand instead of through the table, so that the method appears by name and the labels
// are "key" and "method" rather than the element names.
std::string QMZ_Session::Dump() const {
  return "[tag: session]\r\nid: " + std::to_string(m_nID) + "\r\nkey: " + m_sKey + "\r\nmethod: " +
         MethodName(m_nMethod) + "\r\n";
}
HRESULT QMZ_Session::Clear() {
  m_sKey.clear();
  // The same value the parser assumes when an answer names no method.
  m_nMethod = 0;
  m_nID = 0;
  return 0;
}

// The null pointer leaves out the id line, since this record is printed without an id.
std::string QMZ_User::Dump() const { return DumpFields(*this, detail::UserFields(), nullptr); }
HRESULT QMZ_User::Clear() {
  m_nUserNo = 0;
  m_bLogin = false;
  m_nCash = 0;
  return 0;
}

std::string QMZ_Page::Dump() const { return DumpFields(*this, detail::PageFields(), nullptr); }
HRESULT QMZ_Page::Clear() {
  m_sPageID.clear();
  m_sGenreID.clear();
  m_sArtistName.clear();
  m_sAlbumTitle.clear();
  m_nArtistID = m_nAlbumID = m_nCurPageIndex = m_nTotalItemSize = m_nOnePageSize = m_nPageHeight = 0;
  return 0;
}

// Every byte is escaped, letters and digits included, so no table of reserved characters is
// needed: "R&B" becomes "%52%26%42". A multi-byte character gives one escape per byte.
std::string QMZ_Page::GetEncodedSearchQuery() const {
  std::string out;
  char hex[3];
  // Unsigned, so bytes of 0x80 and above reach ByteToHex with their value unchanged.
  for (unsigned char c : m_sSearchQuery) {
    QMZ::Util::ByteToHex(c, hex);
    out += '%';
    out += hex;
  }
  return out;
}

// Page indexes and item numbers both count from 1. Page 3 with 20 items starts at (3 - 1) * 20 + 1
// = 41, and index 0, meaning no page given, starts at 1.
LONG QMZ_Page::GetFirstItemNo() const {
  return m_nCurPageIndex == 0 ? 1 : (m_nCurPageIndex - 1) * m_nOnePageSize + 1;
}

// The counterpart of GetFirstItemNo: page 3 with 20 items ends at 60. Without an index or a page
// size the range is 1 to 100. The result is not limited by m_nTotalItemSize, so the last page can
// end beyond the final item.
LONG QMZ_Page::GetLastItemNo() const {
  return (m_nCurPageIndex == 0 || m_nOnePageSize == 0) ? 100 : m_nCurPageIndex * m_nOnePageSize;
}

std::string QMZ_Head::Dump() const { return m_Session.Dump() + m_User.Dump() + m_Page.Dump(); }
HRESULT QMZ_Head::Clear() {
  m_Session.Clear();
  m_User.Clear();
  m_Page.Clear();
  return 0;
}

std::string QMZ_Genre::Dump() const { return "[tag: genre]\r\nid: " + std::to_string(m_nID) + "\r\ncode: " + m_sCode + "\r\n"; }
HRESULT QMZ_Genre::Clear() {
  m_nID = 0;
  m_sCode.clear();
  return 0;
}

std::string QMZ_Artist::Dump() const { return DumpFields(*this, detail::ArtistFields(), &m_nID); }
HRESULT QMZ_Artist::Clear() {
  m_nID = 0;
  m_sName.clear();
  return 0;
}

std::string QMZ_Year::Dump() const {
  return "[tag: year]\r\nid: " + std::to_string(m_nID) + "\r\nyear: " + std::to_string(m_nYear) + "\r\n";
}
HRESULT QMZ_Year::Clear() {
  m_nID = m_nYear = 0;
  return 0;
}

std::string QMZ_Lecture::Dump() const { return DumpFields(*this, detail::LectureFields(), &m_nID); }
HRESULT QMZ_Lecture::Clear() {
  *this = QMZ_Lecture();
  return 0;
}

std::string QMZ_Album::Dump() const { return DumpFields(*this, detail::AlbumFields(), &m_nID); }
HRESULT QMZ_Album::Clear() {
  // The assignment below resets every member, so the service flag is saved here and put back; it
  // is the one value that survives a Clear.
  const bool service = m_bServiceYN;
  *this = QMZ_Album();
  m_bServiceYN = service;
  return 0;
}

std::string QMZ_Song::Dump() const { return DumpFields(*this, detail::SongFields(), &m_nID); }
HRESULT QMZ_Song::Clear() {
  *this = QMZ_Song();
  return 0;
}

// Prints the four collections the parser fills. Clear also empties the years and the lectures.
std::string QMZ_Body::Dump() const {
  return m_Genres.Dump() + m_Artists.Dump() + m_Albums.Dump() + m_Songs.Dump();
}
HRESULT QMZ_Body::Clear() {
  m_Genres.Clear();
  m_Artists.Clear();
  m_Years.Clear();
  m_Albums.Clear();
  m_Songs.Clear();
  m_Lectures.Clear();
  return 0;
}

}  // namespace QMZ::XML
