// The kinds of media item. Each is made by the factories of QMZ_Media; the
// classes are public so that callers can reach the members a kind adds
// (QMZ_MediaMP3::GetLDBLyricsBuffer, the Windows Media helpers).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "QMZ_Media/QMZ_Media.h"

class ID3_Tag;
struct OggVorbis_File;

namespace QMZ::Media {
struct Id3v2Scan;
}

namespace QMZ::Media {

// MPEG audio (mp3, mp2, mp1): stream properties and ID3 tags.
class QMZ_MEDIA_API QMZ_MediaMP3 : public QMZ_Media {
 public:
  QMZ_MediaMP3();
  QMZ_MediaMP3(const char* path, bool readNow);
  QMZ_MediaMP3& operator=(const QMZ_MediaMP3& other) = default;
  ~QMZ_MediaMP3() override;
  HRESULT Read() override;
  // Writes the tag fields that differ from what the file holds into its ID3v2
  // tag (and its ID3v1 tag, when it has one), keeping every other frame and
  // the tag's version. E_FAIL, with the file left as it was, when the tag is
  // damaged or uses what the editor does not write; the HRESULT of the
  // system error when the file cannot be written.
  HRESULT Update() override;
  QMZ_Media* get_Clone(bool reread, HRESULT* hr) override;
  // The head of the file (ID3v2 tag and 256 bytes more) for the lyrics
  // engine: a zero-filled buffer of size bytes made with new[], which the
  // caller releases with delete[]. Always answers 0.
  virtual HRESULT GetLDBLyricsBuffer(unsigned char** buffer, int& size);
  // Size of the ID3v2 tag at the start of the file without its 10-byte
  // header, bounded by the file's size; 0 when there is none.
  unsigned get_ID3V2Size();
  // The last Read found an ID3v2 tag it could not read (damaged, or holding
  // frames beyond the reader) and read the file without it: the item's
  // texts do not reflect the file's tag.
  bool IsTagSkipped() const { return m_bTagSkipped; }

 protected:
  QMZ_MediaMP3(const QMZ_MediaMP3& other) = default;
  void Init();
  HRESULT ReadTag(ID3_Tag* tag);
  // Puts the item's fields into an id3lib tag. Update does not use it: it
  // writes through the item's own ID3 editor, which keeps version 2.4 tags
  // and every frame it does not change.
  HRESULT UpdateTag(ID3_Tag* tag);
  void set_ID3String(ID3_Tag* tag, long frameId, const char* text, bool replace);
  std::string get_ID3Genre(ID3_Tag* tag);

 private:
  HRESULT ReadTag(ID3_Tag* tag, const Id3v2Scan* scan);
  bool m_bTagSkipped = false;
};

// Windows Media audio and ASF files (wma, asf).
enum WMT_ATTR_DATATYPE : int {
  WMT_TYPE_DWORD = 0,
  WMT_TYPE_STRING = 1,
  WMT_TYPE_BINARY = 2,
  WMT_TYPE_BOOL = 3,
  WMT_TYPE_QWORD = 4,
  WMT_TYPE_WORD = 5,
  WMT_TYPE_GUID = 6,
};
enum WMT_CODEC_INFO_TYPE : int {
  WMT_CODECINFO_AUDIO = 0,
  WMT_CODECINFO_VIDEO = 1,
  WMT_CODECINFO_UNKNOWN = -1,
};

class QMZ_MEDIA_API QMZ_MediaWMA : public QMZ_Media {
 public:
  QMZ_MediaWMA();
  QMZ_MediaWMA(const char* path, bool readNow);
  QMZ_MediaWMA& operator=(const QMZ_MediaWMA& other) = default;
  ~QMZ_MediaWMA() override;
  HRESULT Read() override;
  // Writes the tag fields that differ from what the file holds; every other
  // attribute stays as the file holds it. An emptied field takes its
  // attribute away; a missing attribute is added only with a value.
  HRESULT Update() override;
  QMZ_Media* get_Clone(bool reread, HRESULT* hr) override;

  // Stores one header attribute of the file by its name; 0 for a name the
  // item does not keep.
  HRESULT ReadWMAInfoParam(const std::u16string& name, WMT_ATTR_DATATYPE type, const BYTE* value, DWORD length);
  // Stores one codec entry (name, description such as "128 kbps, 44 kHz, stereo").
  HRESULT SetWMACodecInfo(const std::u16string& name, const std::u16string& description, WMT_CODEC_INFO_TYPE type);
  HRESULT ReadAttribItem(WMT_ATTR_DATATYPE type, const BYTE* value, DWORD length, std::string& out);
  HRESULT ReadAttribItem(WMT_ATTR_DATATYPE type, const BYTE* value, DWORD length, int& out);
  // (unsigned long and ULONGLONG are the same 64-bit type here.)
  HRESULT ReadAttribItem(WMT_ATTR_DATATYPE type, const BYTE* value, DWORD length, ULONGLONG& out);
  // A UTF-16LE attribute value as UTF-8 text (a leading byte-order mark is
  // dropped; the text ends at the first zero character).
  std::string ByteToString(const BYTE* value, DWORD length);
  // 0 when the 16 bytes are the ASF header object's identifier, else E_FAIL.
  static HRESULT IsCorrectAsfGUID(const BYTE* bytes);
  // Copies the ASF header of source (the header object and the 104 bytes
  // after it, as far as the file goes) into target; E_FAIL when source
  // cannot be read or is no ASF file.
  static HRESULT AsfHeaderExtract(const char* source, const char* target);
  // Writes target from the header object of headerFile and everything of
  // dataFile after its own header object.
  static HRESULT AsfHeaderMerge(const char* dataFile, const char* headerFile, const char* target);
  // The item's path with its extension replaced by ".header".
  std::string GetHeaderFilePath();

 protected:
  QMZ_MediaWMA(const QMZ_MediaWMA& other) = default;

 private:
  HRESULT ReadTag(const char* path);
  HRESULT UpdateTag(const char* path);
};

// Ogg Vorbis files.
class QMZ_OGG_VCEdit;
class QMZ_MEDIA_API QMZ_MediaOGG : public QMZ_Media {
 public:
  QMZ_MediaOGG();
  QMZ_MediaOGG(const char* path, bool readNow);
  QMZ_MediaOGG& operator=(const QMZ_MediaOGG& other) = default;
  ~QMZ_MediaOGG() override;
  // Answers 1 after a full read.
  HRESULT Read() override;
  HRESULT Update() override;
  QMZ_Media* get_Clone(bool reread, HRESULT* hr) override;
  // Reads the comments; 1 on success, E_FAIL when the file is no Ogg Vorbis file.
  HRESULT Ogg_Tag_Read_File_Tag();
  // Rewrites the file's comment header: the fields that differ from what the
  // file holds replace their comments (an empty field takes its comment
  // away; the track number goes with TRACKTOTAL), every other comment and
  // everything else of the file stays. 0 without a rewrite when nothing
  // differs.
  HRESULT Ogg_Tag_Write_File_Tag();
  // The comments of the file that the item does not map, whole ("KEY=value").
  const std::vector<std::string>& get_ExtraComments() const { return m_extra; }
  // The message of the last failed rewrite, or the empty text.
  const std::string& get_LastError() const { return m_strLastError; }

 protected:
  QMZ_MediaOGG(const QMZ_MediaOGG& other) = default;

 private:
  HRESULT ReadHeaderInfo();
  // What an open vorbisfile state says: the stream's properties, the comments.
  void TakeHeaderInfo(OggVorbis_File* vf);
  void TakeComments(OggVorbis_File* vf);
  std::vector<std::string> m_extra;
  std::string m_strLastError;
};

// RIFF WAVE files (PCM); not editable.
class QMZ_MEDIA_API QMZ_MediaWAV : public QMZ_Media {
 public:
  QMZ_MediaWAV();
  QMZ_MediaWAV(const char* path, bool readNow);
  QMZ_MediaWAV& operator=(const QMZ_MediaWAV& other) = default;
  ~QMZ_MediaWAV() override;
  // Sets the valid flag from the header and always answers 0.
  HRESULT Read() override;
  QMZ_Media* get_Clone(bool reread, HRESULT* hr) override;
  bool get_Editable() override;

 protected:
  QMZ_MediaWAV(const QMZ_MediaWAV& other) = default;

 private:
  virtual HRESULT ReadWAVHeaderInfo();
};

// An audio CD track ("Track01.cda"); fixed CD audio properties, reads nothing.
class QMZ_MEDIA_API QMZ_MediaCDA : public QMZ_Media {
 public:
  QMZ_MediaCDA();
  QMZ_MediaCDA(const char* path, bool readNow);
  QMZ_MediaCDA& operator=(const QMZ_MediaCDA& other) = default;
  ~QMZ_MediaCDA() override;
  QMZ_Media* get_Clone(bool reread, HRESULT* hr) override;
  bool get_Editable() override;
  QMZ_MEDIATYPE get_MediaType() override;

 protected:
  QMZ_MediaCDA(const QMZ_MediaCDA& other);
  void SetFixed();
};

// A video file (avi, mpg, wmv, mpeg); properties from the conversion control.
class QMZ_MEDIA_API QMZ_MediaMPF : public QMZ_Media {
 public:
  QMZ_MediaMPF();
  QMZ_MediaMPF(const char* path, bool readNow);
  QMZ_MediaMPF& operator=(const QMZ_MediaMPF& other) = default;
  ~QMZ_MediaMPF() override;
  HRESULT Read() override;
  HRESULT Update() override;

 protected:
  QMZ_MediaMPF(const QMZ_MediaMPF& other) = default;
  void Init();
  void Final() {}
};

// A portable-video file (qvx); as a video, with the model mark as comment.
class QMZ_MEDIA_API QMZ_MediaQVX : public QMZ_Media {
 public:
  QMZ_MediaQVX();
  QMZ_MediaQVX(const char* path, bool readNow);
  QMZ_MediaQVX& operator=(const QMZ_MediaQVX& other) = default;
  ~QMZ_MediaQVX() override;
  HRESULT Read() override;
  HRESULT Update() override;

 protected:
  QMZ_MediaQVX(const QMZ_MediaQVX& other) = default;
  void Init();
  void Final() {}
};

// A still picture (jpg, jpeg, bmp, gif, tif): width and height from the
// picture's own header.
class QMZ_MEDIA_API QMZ_MediaSPF : public QMZ_Media {
 public:
  QMZ_MediaSPF();
  QMZ_MediaSPF(const char* path, bool readNow);
  QMZ_MediaSPF& operator=(const QMZ_MediaSPF& other);
  ~QMZ_MediaSPF() override;
  // Always answers 0; the size stays as it was when the picture cannot be read.
  HRESULT Read() override;
  HRESULT Update() override;

 protected:
  QMZ_MediaSPF(const QMZ_MediaSPF& other);
  void Init();
  void Final() {}

 private:
  // The picture loader of this item (never shared between two items).
  struct PictureInfo {
    int width = 0;
    int height = 0;
    unsigned long length = 0;
    bool loaded = false;
  };
  bool LoadPicture();
  PictureInfo m_picture;
};

// A song of the online store, known by its id; its playable path is the
// base path followed by the streaming token.
class QMZ_MEDIA_API QMZ_MediaMusicStore : public QMZ_Media {
 public:
  QMZ_MediaMusicStore();
  explicit QMZ_MediaMusicStore(unsigned songId);
  QMZ_MediaMusicStore& operator=(const QMZ_MediaMusicStore& other) = default;
  ~QMZ_MediaMusicStore() override;
  QMZ_Media* get_Clone(bool reread, HRESULT* hr) override;
  std::string get_FilePath() override;
  unsigned long get_FileSize() override;
  HRESULT set_TrackNumber(int track, int trackMax) override;
  HRESULT set_StreamingToken(const char* token) override;
  HRESULT set_CDNumber(int cd, int cdMax) override;

 protected:
  QMZ_MediaMusicStore(const QMZ_MediaMusicStore& other) = default;

 private:
  std::string m_strStreamingToken;
};

// A reserved kind; declared, never made.
class QMZ_MEDIA_API QMZ_MediaQMP : public QMZ_Media {
 public:
  QMZ_MEDIATYPE get_MediaType() override { return QMZ_MEDIATYPE_QMP; }
  QMZ_MediaQMP& operator=(const QMZ_MediaQMP& other) = default;

 private:
  QMZ_MediaQMP() = delete;
};

}  // namespace QMZ::Media
