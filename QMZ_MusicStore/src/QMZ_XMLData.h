// A parsed store answer (namespace QMZ::XML): the document
//   qmz / head (session, user, page) / body (genres, artists, albums, songs)
// as plain records copied by value. QMZ_XMLParser fills them; the pages, the
// page adapters, the form POST client and the download panel read the
// fields directly. Texts are UTF-8.
#pragma once
#include <string>
#include <vector>
#include "plat/types.h"

namespace QMZ::XML {

// The three operations every record has.
class QMZ_XMLTagItem {
 public:
  // The element name the record is read from.
  virtual std::string GetTagName() const = 0;
  // "[tag: <name>]\r\n", then one line per main field.
  virtual std::string Dump() const = 0;
  // Resets the record's values; 0.
  virtual HRESULT Clear() = 0;

 protected:
  QMZ_XMLTagItem() = default;
  QMZ_XMLTagItem(const QMZ_XMLTagItem&) = default;
  QMZ_XMLTagItem& operator=(const QMZ_XMLTagItem&) = default;
  ~QMZ_XMLTagItem() = default;
};

class QMZ_Session : public QMZ_XMLTagItem {
 public:
  std::string GetTagName() const override { return "session"; }
  std::string Dump() const override;
  HRESULT Clear() override;
  LONG m_nID = 0;
  std::string m_sKey;    // key of the session cipher (enciphered simply in the answer)
  LONG m_nMethod = 0;    // 0 AES, 1 BLOWFISH, 2 TEA, 3 XOR256_BLOCK, 4 XOR256_STREAM
};

class QMZ_User : public QMZ_XMLTagItem {
 public:
  std::string GetTagName() const override { return "user"; }
  std::string Dump() const override;
  HRESULT Clear() override;  // user id and grade stay
  LONG m_nUserNo = 0;
  bool m_bLogin = false;
  LONG m_nCash = 0;
  std::string m_sUserID;
  std::string m_sGrade;
};

class QMZ_Page : public QMZ_XMLTagItem {
 public:
  std::string GetTagName() const override { return "page"; }
  std::string Dump() const override;
  HRESULT Clear() override;  // year, search query and page downloadable stay
  // Every byte of the search query as "%XX" (upper-case hexadecimal).
  virtual std::string GetEncodedSearchQuery() const;
  // (current page - 1) * page size + 1; 1 when the current page is 0.
  virtual LONG GetFirstItemNo() const;
  // current page * page size; 100 when either is 0.
  virtual LONG GetLastItemNo() const;
  std::string m_sPageID;
  std::string m_sGenreID;
  LONG m_nArtistID = 0;
  std::string m_sArtistName;
  LONG m_nAlbumID = 0;
  std::string m_sAlbumTitle;
  LONG m_nYear = 0;
  std::string m_sSearchQuery;
  LONG m_nCurPageIndex = 0;
  LONG m_nTotalItemSize = 0;
  LONG m_nOnePageSize = 0;
  LONG m_nPageHeight = 0;
  LONG m_nPageDownloadable = 0;
};

class QMZ_Head : public QMZ_XMLTagItem {
 public:
  std::string GetTagName() const override { return "head"; }
  std::string Dump() const override;
  HRESULT Clear() override;
  QMZ_Session m_Session;
  QMZ_User m_User;
  QMZ_Page m_Page;
};

class QMZ_Genre : public QMZ_XMLTagItem {
 public:
  std::string GetTagName() const override { return "genre"; }
  std::string Dump() const override;
  HRESULT Clear() override;
  LONG m_nID = 0;        // never filled
  std::string m_sCode;   // the attribute "id" when it has exactly five characters
};

class QMZ_Artist : public QMZ_XMLTagItem {
 public:
  std::string GetTagName() const override { return "artist"; }
  std::string Dump() const override;
  HRESULT Clear() override;
  LONG m_nID = 0;
  std::string m_sName;
};

class QMZ_Year : public QMZ_XMLTagItem {
 public:
  std::string GetTagName() const override { return "year"; }
  std::string Dump() const override;
  HRESULT Clear() override;
  LONG m_nID = 0;
  LONG m_nYear = 0;
};

class QMZ_Lecture : public QMZ_XMLTagItem {
 public:
  std::string GetTagName() const override { return "lecture"; }
  std::string Dump() const override;
  HRESULT Clear() override;
  LONG m_nID = 0;
  std::string m_sTitle;
  std::string m_sRanking;
  LONG m_nFileSize = 0;
  std::string m_sUpdateDate;
};

class QMZ_Album : public QMZ_XMLTagItem {
 public:
  std::string GetTagName() const override { return "album"; }
  std::string Dump() const override;
  HRESULT Clear() override;  // "in service" stays
  LONG m_nID = 0;
  std::string m_sTitle;
  LONG m_nArtistID = 0;
  std::string m_sArtistName;
  std::string m_sGenreID;
  std::string m_sIssueDate;
  LONG m_nRepresentativeSongID = 0;
  std::string m_sRepresentativeSongTitle;
  std::string m_sMusicLabels;
  std::string m_sSysDate;
  std::string m_sUpdateDate;
  std::string m_sCountry;
  std::string m_sPictureMain;
  LONG m_nTotalFileSize = 0;
  LONG m_nReviewID = 0;
  std::string m_sReviewContents;
  bool m_bServiceYN = true;  // true when the element is missing
};

class QMZ_Song : public QMZ_XMLTagItem {
 public:
  std::string GetTagName() const override { return "song"; }
  std::string Dump() const override;
  HRESULT Clear() override;
  // Bit 1 (value 2) of file lyrics: a lyrics file exists.
  virtual bool HasFileLyrics() const { return (m_nFileLyrics & 2) != 0; }
  // Bit 1 (value 2) of the service code: the song can be served.
  virtual bool IsServicable() const { return (m_nServiceCode & 2) != 0; }
  LONG m_nID = 0;
  std::string m_sTitle;
  LONG m_nDuration = 0;
  LONG m_nArtistID = 0;
  std::string m_sArtistName;
  LONG m_nAlbumID = 0;
  std::string m_sAlbumTitle;
  LONG m_nPrice = 0;
  std::string m_sIssueDate;
  std::string m_sUpdateDate;
  LONG m_nCDNo = 0;
  LONG m_nCDMaxNo = 0;
  std::string m_sComposer;
  std::string m_sGenreID;
  LONG m_nTrackNo = 0;
  LONG m_nTrackMaxNo = 0;
  std::string m_sComments;
  LONG m_nRanking = 0;
  LONG m_nFileSize = 0;
  LONG m_nWMAFileSize = 0;
  LONG m_nBitrate = 0;
  LONG m_nSamplingRate = 0;
  std::string m_sChannel;
  std::string m_sFileType;
  std::string m_sAudioCodec;
  std::string m_sMusicLabels;
  bool m_bRepresentativeSong = false;
  LONG m_nPlayCount = 0;
  bool m_bCharged = false;
  LONG m_nRankingDiff = 0;
  bool m_bDownloadable = false;
  LONG m_nServiceCode = 0;
  bool m_bServerLyrics = false;
  LONG m_nFileLyrics = 0;
  LONG m_nMusicVideoID = 0;
  std::string m_sFilePath;
  LONG m_nSeqNo = 0;
  LONG m_nTotalSum = 0;
  std::string m_sUseDate;
};

// The records of one list, in document order, under their element name.
template <typename T>
class QMZ_Collections : public std::vector<T>, public QMZ_XMLTagItem {
 public:
  explicit QMZ_Collections(std::string name = {}) : m_sName(std::move(name)) {}
  std::string GetTagName() const override { return m_sName; }
  std::string Dump() const override {
    std::string out = "[tag: " + m_sName + "],count: " + std::to_string(this->size()) + "\r\n";
    for (const T& r : *this) out += r.Dump();
    return out;
  }
  HRESULT Clear() override {
    std::vector<T>::clear();
    return 0;
  }
  // Copies the first record with that id into out: 0; E_FAIL when none has it.
  virtual HRESULT Find(LONG id, T& out) const {
    for (const T& r : *this)
      if (r.m_nID == id) {
        out = r;
        return 0;
      }
    return E_FAIL;
  }

 private:
  std::string m_sName;
};

class QMZ_Body : public QMZ_XMLTagItem {
 public:
  std::string GetTagName() const override { return "body"; }
  std::string Dump() const override;
  HRESULT Clear() override;
  QMZ_Collections<QMZ_Genre> m_Genres{"genres"};
  QMZ_Collections<QMZ_Artist> m_Artists{"artists"};
  QMZ_Collections<QMZ_Year> m_Years;        // no element: stays empty
  QMZ_Collections<QMZ_Album> m_Albums{"albums"};
  QMZ_Collections<QMZ_Song> m_Songs{"songs"};
  QMZ_Collections<QMZ_Lecture> m_Lectures;  // no element: stays empty
};

class QMZ_XMLData : public QMZ_XMLTagItem {
 public:
  QMZ_XMLData() = default;
  QMZ_XMLData(const QMZ_XMLData&) = default;
  QMZ_XMLData& operator=(const QMZ_XMLData&) = default;
  virtual ~QMZ_XMLData() = default;
  std::string GetTagName() const override { return "qmz"; }
  std::string Dump() const override { return "[tag: qmz]\r\n"; }
  HRESULT Clear() override {
    m_Head.Clear();
    m_Body.Clear();
    return 0;
  }
  QMZ_Head m_Head;
  QMZ_Body m_Body;
};

}  // namespace QMZ::XML
