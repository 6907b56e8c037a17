/*
 * Holds the properties and tags of one media item in memory, and builds the right item class for a
 * path or a song ID. The static Instance functions pick a class from the file type; the class's
 * constructor fills the fields, and the getters then serve them. Setters change memory only: the
 * base Update refuses, and writing to a file is left to classes such as QMZ_MediaMP3. Compare
 * either sorts items or tells whether two of them stand for the same thing. Items come from new,
 * so the caller owns what the Instance functions and get_Clone return.
 */
#include <cstring>
#include <new>

#include "QMZ_Media/QMZ_MediaKinds.h"
#include "QMZ_Media/QMZ_MediaString.h"
#include "plat/file.h"

namespace QMZ::Media {

QMZ_Media::QMZ_Media() = default;

// The flag is ignored here: a derived class reads by itself once its own set-up is done, as
// QMZ_MediaMP3 does after Init. A null path becomes an empty one, since a std::string cannot be
// made from null.
QMZ_Media::QMZ_Media(const char* path, bool /*readNow*/) {
  m_strFilePath = path ? path : "";
  m_eFileType = m_strFilePath.empty() ? QMZ_FILETYPE_UNKNOWN : GetFileType(m_strFilePath.c_str());
  SetDefaultTitle();
}

// The memberwise copy carries the ID, unsaved edits and validity along; get_Clone without reread
// relies on that.
QMZ_Media::QMZ_Media(const QMZ_Media& other) = default;
QMZ_Media& QMZ_Media::operator=(const QMZ_Media& other) = default;
QMZ_Media::~QMZ_Media() = default;

// Gives a title made from the path, for items whose tags have none. QMZ_MediaMP3 calls it again
// after reading if the title is still empty.
void QMZ_Media::SetDefaultTitle() { m_strTitle = GetLowerFileName(m_strFilePath.c_str()); }

// Also drops the default title that the constructor set, so an MP3 item made without reading has
// an empty title until Read runs. Path, file type, duration, channel and IDs are left alone.
void QMZ_Media::ClearTagFields() {
  m_nBitRate = 0;
  m_nSampleRate = 0;
  m_strAudioCodec.clear();
  m_ulFileSize = 0;
  m_nTrackNumber = 0;
  m_strTitle.clear();
  m_strArtist.clear();
  m_strAlbum.clear();
  m_strYear.clear();
  m_strGenre.clear();
  m_strComment.clear();
  m_strComposer.clear();
  m_strCopyright.clear();
  m_strURL.clear();
  m_strEncodedBy.clear();
}

// The base class has no format to parse, so reading only marks the item as valid.
HRESULT QMZ_Media::Read() {
  m_bValid = true;
  return S_OK;
}

HRESULT QMZ_Media::Update() { return E_FAIL; }
bool QMZ_Media::IsValid() { return m_bValid; }

QMZ_Media* QMZ_Media::get_Clone(bool reread, HRESULT* hr) {
  if (hr) *hr = S_OK;
  // Rereading builds a new item from the file, so edits that were not saved are missing from it,
  // and null comes back when Instance fails.
  if (reread) {
    QMZ_Media* fresh = Instance(m_strFilePath.c_str(), true, hr);
    // The ID is not stored in the file and has to be carried over by hand.
    if (fresh) fresh->set_ID(m_uID);
    return fresh;
  }
  // Makes a plain QMZ_Media; a derived class needs its own version to keep its type, as
  // QMZ_MediaMP3 has.
  return new (std::nothrow) QMZ_Media(*this);
}

std::string QMZ_Media::get_FilePath() { return m_strFilePath; }

HRESULT QMZ_Media::set_FilePath(const char* path) {
  if (!path) return E_INVALIDARG;
  m_strFilePath = path;
  return S_OK;
}

int QMZ_Media::get_Duration() { return m_nDuration; }
int QMZ_Media::get_BitRate() { return m_nBitRate; }
int QMZ_Media::get_SampleRate() { return m_nSampleRate; }
std::string QMZ_Media::get_Channel() { return m_strChannel; }

unsigned long QMZ_Media::get_FileSize() {
  if (m_strFilePath.empty()) return 0;
  // The size is looked up once and then kept. 0 stands for "not known yet", so an empty file is
  // asked for again on each call.
  if (m_ulFileSize != 0) return m_ulFileSize;
  auto size = plat::FileSize(m_strFilePath);
  if (!size) return 0;
  m_ulFileSize = static_cast<unsigned long>(*size);
  return m_ulFileSize;
}

std::string QMZ_Media::get_AudioCodec() { return m_strAudioCodec; }

// This and the next stream setters refuse values that mean "unknown", such as 0 or null, and then
// keep the old value. They do not ask get_Editable, which guards the tags.
HRESULT QMZ_Media::set_Duration(int seconds) {
  if (seconds <= 0) return E_FAIL;
  m_nDuration = seconds;
  return S_OK;
}

HRESULT QMZ_Media::set_Bitrate(int bitsPerSecond) {
  if (bitsPerSecond <= 0) return E_FAIL;
  m_nBitRate = bitsPerSecond;
  return S_OK;
}

HRESULT QMZ_Media::set_SampleRate(int hz) {
  if (hz <= 0) return E_FAIL;
  m_nSampleRate = hz;
  return S_OK;
}

HRESULT QMZ_Media::set_Channel(const char* text) {
  if (!text) return E_FAIL;
  m_strChannel = text;
  return S_OK;
}

HRESULT QMZ_Media::set_FileSize(unsigned long bytes) {
  if (bytes == 0) return E_FAIL;
  m_ulFileSize = bytes;
  return S_OK;
}

HRESULT QMZ_Media::set_AudioCodec(const char* text) {
  if (!text) return E_FAIL;
  m_strAudioCodec = text;
  return S_OK;
}

// The tag setters and set_TrackNumber ask this before they change anything.
bool QMZ_Media::get_Editable() { return true; }
int QMZ_Media::get_TrackNumber() { return m_nTrackNumber; }
std::string QMZ_Media::get_Title() { return m_strTitle; }
std::string QMZ_Media::get_Artist() { return m_strArtist; }
std::string QMZ_Media::get_Album() { return m_strAlbum; }
std::string QMZ_Media::get_Year() { return m_strYear; }
std::string QMZ_Media::get_Genre() { return m_strGenre; }
std::string QMZ_Media::get_Comment() { return m_strComment; }
std::string QMZ_Media::get_Composer() { return m_strComposer; }
std::string QMZ_Media::get_Copyright() { return m_strCopyright; }
std::string QMZ_Media::get_URL() { return m_strURL; }
std::string QMZ_Media::get_EncodedBy() { return m_strEncodedBy; }
std::string QMZ_Media::get_VideoCodec() { return m_strVideoCodec; }
int QMZ_Media::get_VideoBitRate() { return m_nVideoBitRate; }
int QMZ_Media::get_MicroSecPerFrame() { return m_nMicroSecPerFrame; }
int QMZ_Media::get_ScreenWidth() { return m_nScreenWidth; }
int QMZ_Media::get_ScreenHeight() { return m_nScreenHeight; }

HRESULT QMZ_Media::set_TrackNumber(int track, int trackMax) {
  if (!get_Editable()) return E_FAIL;
  m_nTrackNumber = track;
  m_nTrackMaxNumber = trackMax;
  return S_OK;
}

// The tag setters: not editable -> E_FAIL, null text -> E_INVALIDARG.
bool QMZ_Media::TagSetterCheck(const char* text, HRESULT* hr) {
  if (!get_Editable()) {
    *hr = E_FAIL;
    return false;
  }
  if (!text) {
    *hr = E_INVALIDARG;
    return false;
  }
  *hr = S_OK;
  return true;
}

// Each use defines one setter. A refused text leaves the field as it was: set_Title(nullptr)
// returns E_INVALIDARG and keeps the title, while set_Title("") is accepted and empties it.
#define QMZ_TAG_SETTER(Name, field)                 \
  HRESULT QMZ_Media::set_##Name(const char* text) { \
    HRESULT hr;                                     \
    if (TagSetterCheck(text, &hr)) field = text;    \
    return hr;                                      \
  }
QMZ_TAG_SETTER(Title, m_strTitle)
QMZ_TAG_SETTER(Artist, m_strArtist)
QMZ_TAG_SETTER(Album, m_strAlbum)
QMZ_TAG_SETTER(Year, m_strYear)
QMZ_TAG_SETTER(Genre, m_strGenre)
QMZ_TAG_SETTER(Comment, m_strComment)
QMZ_TAG_SETTER(Composer, m_strComposer)
QMZ_TAG_SETTER(Copyright, m_strCopyright)
QMZ_TAG_SETTER(URL, m_strURL)
QMZ_TAG_SETTER(EncodedBy, m_strEncodedBy)
#undef QMZ_TAG_SETTER

HRESULT QMZ_Media::set_VideoCodec(const char* text) {
  if (!text) return E_FAIL;
  m_strVideoCodec = text;
  return S_OK;
}

HRESULT QMZ_Media::set_VideoBitRate(int value) { m_nVideoBitRate = value; return S_OK; }
HRESULT QMZ_Media::set_MicroSecPerFrame(int value) { m_nMicroSecPerFrame = value; return S_OK; }
HRESULT QMZ_Media::set_ScreenWidth(int value) { m_nScreenWidth = value; return S_OK; }
HRESULT QMZ_Media::set_ScreenHeight(int value) { m_nScreenHeight = value; return S_OK; }
HRESULT QMZ_Media::set_ServiceYN(bool value) { m_bServiceYN = value; return S_OK; }
bool QMZ_Media::get_ServiceYN() { return m_bServiceYN; }
HRESULT QMZ_Media::set_ID(unsigned id) { m_uID = id; return S_OK; }
unsigned QMZ_Media::get_ID() { return m_uID; }
HRESULT QMZ_Media::set_AlbumID(unsigned id) { m_uAlbumID = id; return S_OK; }
unsigned QMZ_Media::get_AlbumID() { return m_uAlbumID; }

namespace {
// Compares instead of subtracting, because unsigned IDs would wrap: 1 - 2 is a huge positive
// number, while Order gives -1.
template <typename T>
int Order(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

int ComparePaths(const std::string& a, const std::string& b) {
  int c = std::strcmp(a.c_str(), b.c_str());  // unsigned bytes, as strcmp compares
  // Reduced to -1, 0 or 1, since strcmp may return any size of number and Compare uses 2 with a
  // meaning of its own.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
}  // namespace

int QMZ_Media::Compare(QMZ_Media& other, bool order) {
  const QMZ_MEDIATYPE mine = get_MediaType();
  const QMZ_MEDIATYPE theirs = other.get_MediaType();
  // The sorting mode: media type first, then ID, then path to break ties. It never returns 2, so
  // any two items can be placed.
  if (order) {
    if (mine != theirs) return Order<int>(mine, theirs);
    if (get_ID() != other.get_ID()) return Order<unsigned>(get_ID(), other.get_ID());
    return ComparePaths(m_strFilePath, other.m_strFilePath);
  }
  // The identity mode: 0 means the same item, and 2 means the two cannot be compared. Music store
  // items are matched by ID alone and CD tracks by path alone.
  if (mine == QMZ_MEDIATYPE_MUSICSTORE) {
    if (theirs != QMZ_MEDIATYPE_MUSICSTORE) return 2;
    return Order<unsigned>(get_ID(), other.get_ID());
  }
  if (mine == QMZ_MEDIATYPE_CDA) {
    if (theirs != QMZ_MEDIATYPE_CDA) return 2;
    return ComparePaths(m_strFilePath, other.m_strFilePath);
  }
  // Mirrors the two cases above, so a mixed pair gives 2 whichever item is asked.
  if (theirs == QMZ_MEDIATYPE_MUSICSTORE || theirs == QMZ_MEDIATYPE_CDA) return 2;
  // Without IDs on both sides the path decides. If just one has an ID, the IDs still differ: 0
  // against 7 gives -1.
  if (get_ID() == 0 && other.get_ID() == 0) return ComparePaths(m_strFilePath, other.m_strFilePath);
  return Order<unsigned>(get_ID(), other.get_ID());
}

QMZ_FILETYPE QMZ_Media::get_FileType() { return m_eFileType; }
QMZ_MEDIATYPE QMZ_Media::get_MediaType() { return m_eMediaType; }
QMZ_LYRICSTYPE QMZ_Media::get_LyricsType() { return m_eLyricsType; }
// Refused in the base class, as is set_CDNumber below, which leaves the CD fields unchanged.
HRESULT QMZ_Media::set_StreamingToken(const char*) { return E_FAIL; }
HRESULT QMZ_Media::set_CDNumber(int, int) { return E_FAIL; }
int QMZ_Media::get_TrackMaxNumber() { return m_nTrackMaxNumber; }
int QMZ_Media::get_CDNumber() { return m_nCDNumber; }
int QMZ_Media::get_CDMaxNumber() { return m_nCDMaxNumber; }
HRESULT QMZ_Media::set_FileType(QMZ_FILETYPE type) { m_eFileType = type; return S_OK; }

// Unlike set_FilePath, this also works out the file type again from the new path.
HRESULT QMZ_Media::set_FileName(std::string path) {
  m_strFilePath = std::move(path);
  m_eFileType = GetFileType(m_strFilePath.c_str());
  return S_OK;
}

HRESULT QMZ_Media::set_LyricType(QMZ_LYRICSTYPE type) { m_eLyricsType = type; return S_OK; }
HRESULT QMZ_Media::set_MediaType(QMZ_MEDIATYPE type) { m_eMediaType = type; return S_OK; }

namespace {

// The item class of a file kind; readNow as given. Null for other kinds.
QMZ_Media* MakeKind(QMZ_FILETYPE type, const char* path, bool readNow, bool* known) {
  *known = true;
  switch (type) {
    case QMZ_FILETYPE_MP3:
    case QMZ_FILETYPE_MP2:
    case QMZ_FILETYPE_MP1:
      return new (std::nothrow) QMZ_MediaMP3(path, readNow);
    case QMZ_FILETYPE_OGG:
      return new (std::nothrow) QMZ_MediaOGG(path, readNow);
    case QMZ_FILETYPE_WAV:
      return new (std::nothrow) QMZ_MediaWAV(path, readNow);
    case QMZ_FILETYPE_WMA:
    case QMZ_FILETYPE_ASF:
      return new (std::nothrow) QMZ_MediaWMA(path, readNow);
    case QMZ_FILETYPE_CDA:
      // A CD track gets true whatever readNow says, even when it comes through Instance_FilePath.
      return new (std::nothrow) QMZ_MediaCDA(path, true);
    case QMZ_FILETYPE_QVX:
      return new (std::nothrow) QMZ_MediaQVX(path, readNow);
    case QMZ_FILETYPE_MPF:
      return new (std::nothrow) QMZ_MediaMPF(path, readNow);
    case QMZ_FILETYPE_SPF:
      return new (std::nothrow) QMZ_MediaSPF(path, readNow);
    // A null result can also come from a failed allocation; known lets the callers report only
    // this case as unsupported.
    default:
      *known = false;
      return nullptr;
  }
}

}  // namespace

// Reads the file whatever the second argument says. A failed read does not show in hr: the item is
// still returned, and IsValid tells for an MP3 item.
QMZ_Media* QMZ_Media::Instance(const char* path, bool /*readNow*/, HRESULT* hr) {
  if (hr) *hr = S_OK;
  if (!path) {
    if (hr) *hr = E_INVALIDARG;
    return nullptr;
  }
  const QMZ_FILETYPE type = GetFileType(path);
  // Must come before the file check, as a stream has no file on disk. It gets a plain item with
  // type and title taken from the path.
  if (GetStreamKind(path) != 0) return new (std::nothrow) QMZ_Media(path, false);
  // CD tracks are exempt from the existence check and go on to their own class.
  if (plat::GetFileAttributes(path) == plat::INVALID_FILE_ATTRIBUTES && type != QMZ_FILETYPE_CDA) {
    if (hr) *hr = QMZ_E_MEDIA_FILENOTFOUND;
    return nullptr;
  }
  bool known = false;
  QMZ_Media* item = MakeKind(type, path, true, &known);
  if (!known && hr) *hr = QMZ_E_MEDIA_UNSUPPORTED;
  return item;
}

// Builds the item without looking for the file or testing for a stream. On success hr is not
// written, so the caller has to set it beforehand.
QMZ_Media* QMZ_Media::Instance_FilePath(const char* path, HRESULT* hr) {
  if (!path) {
    if (hr) *hr = E_INVALIDARG;
    return nullptr;
  }
  bool known = false;
  QMZ_Media* item = MakeKind(GetFileType(path), path, false, &known);
  if (!known && hr) *hr = QMZ_E_MEDIA_UNSUPPORTED;
  return item;
}

// The song is known by its ID alone, so no path or file type is involved. Here a failed allocation
// is reported, as E_FAIL.
QMZ_Media* QMZ_Media::Instance_MusicStore(unsigned songId, HRESULT* hr) {
  QMZ_Media* item = new (std::nothrow) QMZ_MediaMusicStore(songId);
  if (hr) *hr = item ? S_OK : E_FAIL;
  return item;
}

}  // namespace QMZ::Media
