// The media item: one file, CD track, stream address or store song with its
// stream properties, tags, store ids and lyrics kind.
//
// Items are made only by the factories QMZ_Media::Instance,
// Instance_FilePath and Instance_MusicStore (and get_Clone). The caller owns
// what they answer and deletes it through the virtual destructor.
//
// Units: duration in whole seconds, bit rates in bits per second, sample rate
// in Hz, file size in bytes, screen size in pixels. Every text is UTF-8.
//
// Results are HRESULT values; callers test them only for a negative value.
// Setters answer E_INVALIDARG for a null text and E_FAIL when the item is not
// editable; number setters answer E_FAIL for 0 or less where 0 has no meaning.
//
// Threads: one item is used by one thread at a time; different items may be
// read on different threads. Nothing leaves the library as an exception.
#pragma once
#include <string>

#include "plat/types.h"

#if defined(QMZ_MEDIA_BUILD)
#define QMZ_MEDIA_API __attribute__((visibility("default")))
#else
#define QMZ_MEDIA_API
#endif

namespace QMZ::Media {

// File kind, from the file name's extension. Values are stored in the
// library file and must not change.
enum QMZ_FILETYPE : int {
  QMZ_FILETYPE_UNKNOWN = 0,
  QMZ_FILETYPE_MP3 = 1,
  QMZ_FILETYPE_MP2 = 2,
  QMZ_FILETYPE_MP1 = 3,
  QMZ_FILETYPE_OGG = 4,
  QMZ_FILETYPE_WAV = 5,
  QMZ_FILETYPE_MOD = 6,
  QMZ_FILETYPE_MO3 = 7,
  QMZ_FILETYPE_WMA = 8,
  QMZ_FILETYPE_ASF = 9,
  QMZ_FILETYPE_CDA = 13,
  QMZ_FILETYPE_M3U = 15,
  QMZ_FILETYPE_PLS = 16,
  QMZ_FILETYPE_ASP = 17,
  QMZ_FILETYPE_QVX = 18,
  QMZ_FILETYPE_MPF = 19,  // avi, mpg, wmv, mpeg
  QMZ_FILETYPE_SPF = 20,  // jpg, jpeg, bmp, gif, tif
};

// Object kind, as get_MediaType answers it.
enum QMZ_MEDIATYPE : int {
  QMZ_MEDIATYPE_GENERIC = 1,
  QMZ_MEDIATYPE_MP3 = 2,
  QMZ_MEDIATYPE_WMA = 3,
  QMZ_MEDIATYPE_OGG = 4,
  QMZ_MEDIATYPE_WAV = 5,
  QMZ_MEDIATYPE_CDA = 6,
  QMZ_MEDIATYPE_QMP = 7,
  QMZ_MEDIATYPE_MUSICSTORE = 8,
  QMZ_MEDIATYPE_QVX = 9,   // portable video
  QMZ_MEDIATYPE_MPF = 10,  // motion picture
  QMZ_MEDIATYPE_SPF = 11,  // still picture
};

// Lyrics engine that serves an item.
enum QMZ_LYRICSTYPE : int {
  QMZ_LYRICSTYPE_NONE = 0,
  QMZ_LYRICSTYPE_LDB = 16,
};

constexpr HRESULT QMZ_E_MEDIA_FILENOTFOUND = static_cast<HRESULT>(0x87401000u);
constexpr HRESULT QMZ_E_MEDIA_UNSUPPORTED = static_cast<HRESULT>(0x87401002u);
constexpr HRESULT QMZ_E_MEDIA_CANTOPEN = static_cast<HRESULT>(0x87401003u);
constexpr HRESULT QMZ_E_MEDIA_BADSTREAM = static_cast<HRESULT>(0x87401100u);

class QMZ_MEDIA_API QMZ_Media {
 public:
  QMZ_Media();
  // Stores the path, its file kind and its default title. Never reads the
  // file: each kind's path constructor reads when readNow is true.
  QMZ_Media(const char* path, bool readNow);
  QMZ_Media& operator=(const QMZ_Media& other);

  // The virtual interface, in its fixed order.
  virtual ~QMZ_Media();
  virtual HRESULT Read();
  virtual HRESULT Update();
  virtual bool IsValid();
  // reread true: a fresh item read from the file now (with this item's id);
  // reread false: a copy of this item. hr may be null.
  virtual QMZ_Media* get_Clone(bool reread, HRESULT* hr);
  virtual std::string get_FilePath();
  virtual HRESULT set_FilePath(const char* path);
  virtual int get_Duration();
  virtual int get_BitRate();
  virtual int get_SampleRate();
  virtual std::string get_Channel();
  virtual unsigned long get_FileSize();
  virtual std::string get_AudioCodec();
  virtual HRESULT set_Duration(int seconds);
  virtual HRESULT set_Bitrate(int bitsPerSecond);
  virtual HRESULT set_SampleRate(int hz);
  virtual HRESULT set_Channel(const char* text);
  virtual HRESULT set_FileSize(unsigned long bytes);
  virtual HRESULT set_AudioCodec(const char* text);
  virtual bool get_Editable();
  virtual int get_TrackNumber();
  virtual std::string get_Title();
  virtual std::string get_Artist();
  virtual std::string get_Album();
  virtual std::string get_Year();
  virtual std::string get_Genre();
  virtual std::string get_Comment();
  virtual std::string get_Composer();
  virtual std::string get_Copyright();
  virtual std::string get_URL();
  virtual std::string get_EncodedBy();
  virtual std::string get_VideoCodec();
  virtual int get_VideoBitRate();
  virtual int get_MicroSecPerFrame();
  virtual int get_ScreenWidth();
  virtual int get_ScreenHeight();
  virtual HRESULT set_TrackNumber(int track, int trackMax);
  virtual HRESULT set_Title(const char* text);
  virtual HRESULT set_Artist(const char* text);
  virtual HRESULT set_Album(const char* text);
  virtual HRESULT set_Year(const char* text);
  virtual HRESULT set_Genre(const char* text);
  virtual HRESULT set_Comment(const char* text);
  virtual HRESULT set_Composer(const char* text);
  virtual HRESULT set_Copyright(const char* text);
  virtual HRESULT set_URL(const char* text);
  virtual HRESULT set_EncodedBy(const char* text);
  virtual HRESULT set_VideoCodec(const char* text);
  virtual HRESULT set_VideoBitRate(int value);
  virtual HRESULT set_MicroSecPerFrame(int value);
  virtual HRESULT set_ScreenWidth(int value);
  virtual HRESULT set_ScreenHeight(int value);
  virtual HRESULT set_ServiceYN(bool value);
  virtual bool get_ServiceYN();
  virtual HRESULT set_ID(unsigned id);
  virtual unsigned get_ID();
  virtual HRESULT set_AlbumID(unsigned id);
  virtual unsigned get_AlbumID();
  // order true: sort order (-1, 0, 1); order false: identity (0 when the
  // same item, 2 when the two cannot be compared).
  virtual int Compare(QMZ_Media& other, bool order);
  virtual QMZ_FILETYPE get_FileType();
  virtual QMZ_MEDIATYPE get_MediaType();
  virtual QMZ_LYRICSTYPE get_LyricsType();
  virtual HRESULT set_StreamingToken(const char* token);
  virtual HRESULT set_CDNumber(int cd, int cdMax);
  virtual int get_TrackMaxNumber();
  virtual int get_CDNumber();
  virtual int get_CDMaxNumber();
  virtual HRESULT set_FileType(QMZ_FILETYPE type);
  virtual HRESULT set_FileName(std::string path);
  virtual HRESULT set_LyricType(QMZ_LYRICSTYPE type);
  virtual HRESULT set_MediaType(QMZ_MEDIATYPE type);

  // The file kind of a name by its extension.
  static QMZ_FILETYPE GetFileType(const char* name);
  // A new item of the kind the path names, always read. Stream addresses
  // give an unread generic item. Null with QMZ_E_MEDIA_FILENOTFOUND for a
  // missing file (a CD track is accepted anyway), QMZ_E_MEDIA_UNSUPPORTED for
  // a kind without an item class. A file that cannot be parsed still gives an
  // item (hr 0) whose IsValid answers false.
  static QMZ_Media* Instance(const char* path, bool readNow, HRESULT* hr);
  // A new unread item of the kind the path names; no stream or existence
  // test. Null with QMZ_E_MEDIA_UNSUPPORTED for an unknown kind; hr is left
  // untouched on success.
  static QMZ_Media* Instance_FilePath(const char* path, HRESULT* hr);
  // A new store song with the id; hr 0, or E_FAIL when none could be made.
  static QMZ_Media* Instance_MusicStore(unsigned songId, HRESULT* hr);

 protected:
  QMZ_Media(const QMZ_Media& other);
  // Sets the default title of the path (its lower-cased file name).
  void SetDefaultTitle();
  // Empties the tag texts (the title too), the track number, the file size
  // and the audio properties; leaves the path, kinds and video fields alone.
  void ClearTagFields();
  bool TagSetterCheck(const char* text, HRESULT* hr);

  int m_nDuration = 0;
  unsigned long m_ulFileSize = 0;
  int m_nBitRate = 0;
  int m_nSampleRate = 0;
  std::string m_strChannel;
  std::string m_strFilePath;
  std::string m_strTitle;
  std::string m_strArtist;
  std::string m_strAlbum;
  std::string m_strGenre;
  std::string m_strYear;
  int m_nTrackNumber = 0;
  std::string m_strComposer;
  std::string m_strComment;
  std::string m_strCopyright;
  std::string m_strURL;
  std::string m_strEncodedBy;
  std::string m_strAudioCodec;
  std::string m_strVideoCodec;
  int m_nVideoBitRate = 0;
  int m_nMicroSecPerFrame = 0;
  int m_nScreenWidth = 0;
  int m_nScreenHeight = 0;
  unsigned m_uID = 0;
  unsigned m_uAlbumID = 0;
  QMZ_MEDIATYPE m_eMediaType = QMZ_MEDIATYPE_GENERIC;
  QMZ_FILETYPE m_eFileType = QMZ_FILETYPE_UNKNOWN;
  QMZ_LYRICSTYPE m_eLyricsType = QMZ_LYRICSTYPE_NONE;
  int m_nTrackMaxNumber = 0;
  int m_nCDNumber = 0;
  int m_nCDMaxNumber = 0;
  bool m_bServiceYN = false;
  bool m_bValid = false;
};

}  // namespace QMZ::Media
