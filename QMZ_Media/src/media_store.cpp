/*
 * Holds store tracks whose values come from setters instead of from a file, and gives out the
 * stored path with the streaming token appended once one is set.
 */
#include <new>

#include "QMZ_Media/QMZ_MediaKinds.h"

namespace QMZ::Media {

QMZ_MediaMusicStore::QMZ_MediaMusicStore() {
  m_eMediaType = QMZ_MEDIATYPE_MUSICSTORE;
  m_eFileType = QMZ_FILETYPE_UNKNOWN;
}

QMZ_MediaMusicStore::QMZ_MediaMusicStore(unsigned songId) : QMZ_MediaMusicStore() { m_uID = songId; }

QMZ_MediaMusicStore::~QMZ_MediaMusicStore() = default;

// The reread flag makes no difference, since a clone copies the fields held in memory.
QMZ_Media* QMZ_MediaMusicStore::get_Clone(bool, HRESULT* hr) {
  if (hr) *hr = S_OK;
  return new (std::nothrow) QMZ_MediaMusicStore(*this);
}

std::string QMZ_MediaMusicStore::get_FilePath() {
  if (m_strStreamingToken.empty()) return m_strFilePath;
  return m_strFilePath + m_strStreamingToken;
}

unsigned long QMZ_MediaMusicStore::get_FileSize() { return m_ulFileSize; }

HRESULT QMZ_MediaMusicStore::set_TrackNumber(int track, int trackMax) {
  m_nTrackNumber = track;
  m_nTrackMaxNumber = trackMax;
  return S_OK;
}

// Null is refused and keeps the old token, while an empty token makes get_FilePath return the bare
// path again.
HRESULT QMZ_MediaMusicStore::set_StreamingToken(const char* token) {
  if (!token) return E_INVALIDARG;
  m_strStreamingToken = token;
  return S_OK;
}

HRESULT QMZ_MediaMusicStore::set_CDNumber(int cd, int cdMax) {
  m_nCDNumber = cd;
  m_nCDMaxNumber = cdMax;
  return S_OK;
}

}  // namespace QMZ::Media
