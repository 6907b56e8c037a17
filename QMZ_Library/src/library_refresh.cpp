// Refreshing library items from their files through the media item model.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include "QMZ_Library/QMZ_Library.h"
#include "QMZ_Media/QMZ_Lyrics.h"
#include "QMZ_Media/QMZ_Media.h"
#include "QMZ_Media/QMZ_MediaKinds.h"
#include "plat/text.h"

namespace QMZ::Library {

namespace {

// A function-local static is built on first use, so the slot is ready even for callers running
// during static initialisation.
std::atomic<QMZ::Lyrics::QMZ_Lyrics*>& EngineSlot() {
  static std::atomic<QMZ::Lyrics::QMZ_Lyrics*> engine{nullptr};
  return engine;
}

// T is deduced from both arguments, so their types must match exactly; hence the casts at the
// calls. The flag is raised but never lowered, which lets one variable collect a whole series of
// calls.
template <typename T>
void Set(T& field, const T& value, int& changed) {
  if (field != value) {
    field = value;
    changed = 1;
  }
}

}  // namespace

// Null until EnsureLyricsEngine has run, which the manager's constructor sees to; users have to
// test for it.
QMZ::Lyrics::QMZ_Lyrics* LyricsEngine() { return EngineSlot().load(); }

// Several managers share one engine. Concurrent callers wait for the first, and if creation
// throws, the next call tries again.
void EnsureLyricsEngine() {
  static std::once_flag once;
  std::call_once(once, [] { EngineSlot().store(QMZ::Lyrics::QMZ_Lyrics::Instance(QMZ::Media::QMZ_LYRICSTYPE_LDB)); });
}

// 0 means that no field changed, but also that the type is unknown or no media item could be made;
// in those cases the item stays as it was.
int QMZ_LibraryItem::Update() {
  using QMZ::Media::QMZ_Media;
  if (QMZ_Media::GetFileType(m_sPath.c_str()) == QMZ::Media::QMZ_FILETYPE_UNKNOWN) return 0;
  std::unique_ptr<QMZ_Media> media(QMZ_Media::Instance(m_sPath.c_str(), false, nullptr));
  if (!media) return 0;
  return Update(media.get());
}

// The return value tells whether something changed, complete whether all tags were read. If
// get_Year throws, title to genre are already stored and the later fields keep their old values,
// so the result may be 1 with complete false.
int QMZ_LibraryItem::Update(QMZ::Media::QMZ_Media* media, bool* complete) {
  using namespace QMZ::Media;
  if (complete) *complete = false;
  if (!media) return 0;
  bool whole = true;
  int changed = 0;
  Set(m_bMissing, CheckFileExist() ? 0 : 1, changed);
  const QMZ_MEDIATYPE type = media->get_MediaType();
  try {
    Set(m_sTitle, media->get_Title(), changed);
    Set(m_sArtist, media->get_Artist(), changed);
    Set(m_sAlbum, media->get_Album(), changed);
    Set(m_sComposer, media->get_Composer(), changed);
    Set(m_sGenre, media->get_Genre(), changed);
    Set(m_sYear, media->get_Year(), changed);
    Set(m_sComment, media->get_Comment(), changed);
    Set(m_sCopyright, media->get_Copyright(), changed);
    // Track 7 becomes "7", with no total after a slash.
    Set(m_sTrack, plat::Format("%d", media->get_TrackNumber()), changed);
    Set(m_sDisc, std::string(), changed);
    Set(m_sSpareA, std::string(), changed);
    Set(m_nFileSize, static_cast<std::uint32_t>(media->get_FileSize()), changed);
    Set(m_sChannel, media->get_Channel(), changed);
    Set(m_nBitRate, static_cast<std::int32_t>(media->get_BitRate()), changed);
    Set(m_nSampleRate, static_cast<std::int32_t>(media->get_SampleRate()), changed);
    Set(m_nDuration, static_cast<std::int32_t>(media->get_Duration()), changed);
    // May replace the path the library's index knows; QMZ_Library::Refresh compares the two and
    // rebuilds the index.
    Set(m_sPath, media->get_FilePath(), changed);
    Set(m_nUserValue1, 0, changed);
    Set(m_nUserFlag, std::uint8_t(0), changed);
    for (std::int32_t& v : m_nUserValue) Set(v, 0, changed);
    // 1280 by 720 becomes "1280 X 720". For other types, or when both sides are 0, the earlier
    // text stays.
    if (type == QMZ_MEDIATYPE_QVX || type == QMZ_MEDIATYPE_MPF || type == QMZ_MEDIATYPE_SPF) {
      const int w = media->get_ScreenWidth(), h = media->get_ScreenHeight();
      if (w != 0 || h != 0) Set(m_sResolution, plat::Format("%d X %d", w, h), changed);
    }
  } catch (...) {
    // A tag that cannot be read ends the copying; the lyrics are still checked.
    whole = false;
  }

  int lyrics = 0;
  QMZ::Lyrics::QMZ_Lyrics* engine = LyricsEngine();
  if (type == QMZ_MEDIATYPE_MP3 && engine) {
    if (auto* mp3 = dynamic_cast<QMZ_MediaMP3*>(media)) {
      unsigned char* head = nullptr;
      int size = 0;
      // The buffer becomes ours and was allocated as an array, hence delete[] below. A null head
      // means there is nothing to check.
      mp3->GetLDBLyricsBuffer(&head, size);
      if (head) {
        lyrics = engine->SetTag(head, size) == 1 ? 1 : 0;
        delete[] head;
      }
    }
  }
  Set(m_bLyrics, lyrics, changed);
  Set(m_sSpareC, std::string(), changed);
  if (complete) *complete = whole;
  return changed;
}

// Stricter than Update: true only after a complete read. A failure midway can leave some fields
// new and others old, so run it on a copy, as the lyrics search does, and touch the real item only
// on success.
bool QMZ_LibraryItem::ReadWhole() {
  using QMZ::Media::QMZ_Media;
  // Only a regular file is opened: a FIFO or a device would block the job.
  struct stat st {};
  if (::stat(m_sPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return false;
  if (::access(m_sPath.c_str(), R_OK) != 0) return false;
  if (QMZ_Media::GetFileType(m_sPath.c_str()) == QMZ::Media::QMZ_FILETYPE_UNKNOWN) return false;
  std::unique_ptr<QMZ_Media> media;
  try {
    media.reset(QMZ_Media::Instance(m_sPath.c_str(), false, nullptr));
  } catch (...) {
    return false;
  }
  if (!media) return false;
  // A tag the reader passed over would read as no tag at all.
  if (auto* mp3 = dynamic_cast<QMZ::Media::QMZ_MediaMP3*>(media.get())) {
    // The title itself is dropped; the call makes the reader go to the tag before IsTagSkipped is
    // asked.
    try {
      mp3->get_Title();
    } catch (...) {
      return false;
    }
    if (mp3->IsTagSkipped()) return false;
  }
  bool complete = false;
  Update(media.get(), &complete);
  return complete;
}

// Takes over what was read from the file but leaves m_nRefCount and m_nUserParam alone, since they
// belong to this item's place in the library. The path may change too, and the path index is not
// updated here.
void QMZ_LibraryItem::TakeRead(const QMZ_LibraryItem& r) {
  m_sPath = r.m_sPath;
  m_bMissing = r.m_bMissing;
  m_sTitle = r.m_sTitle;
  m_sArtist = r.m_sArtist;
  m_sAlbum = r.m_sAlbum;
  m_sComposer = r.m_sComposer;
  m_sGenre = r.m_sGenre;
  m_sYear = r.m_sYear;
  m_sComment = r.m_sComment;
  m_sCopyright = r.m_sCopyright;
  m_sTrack = r.m_sTrack;
  m_sDisc = r.m_sDisc;
  m_sSpareA = r.m_sSpareA;
  m_sSpareB = r.m_sSpareB;
  m_nFileSize = r.m_nFileSize;
  m_sChannel = r.m_sChannel;
  m_nBitRate = r.m_nBitRate;
  m_nSampleRate = r.m_nSampleRate;
  m_nDuration = r.m_nDuration;
  m_bLyrics = r.m_bLyrics;
  m_sSpareC = r.m_sSpareC;
  m_nReserved = r.m_nReserved;
  m_nUserValue1 = r.m_nUserValue1;
  m_nUserFlag = r.m_nUserFlag;
  for (int i = 0; i < 4; ++i) m_nUserValue[i] = r.m_nUserValue[i];
  m_sResolution = r.m_sResolution;
}

}  // namespace QMZ::Library
