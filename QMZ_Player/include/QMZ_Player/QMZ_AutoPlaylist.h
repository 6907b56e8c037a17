// The play queue of the engine: the items to play in play order and in a
// shuffle order, the current item, the rules that pick the next or previous
// item, and the M3U/PLS playlist readers and folder scan that fill it.
//
// The queue owns the items handed to it. Every item it hands out
// (GetCurrentMedia, GetMediaFromIndex, GetNextMedia, GetPreveMedia) is a
// fresh clone that the caller owns; the queue's own items never leave it.
//
// Threads: no lock of its own; the engine uses it under its lock.
// Results are HRESULT values (0, E_FAIL, E_INVALIDARG) unless stated.
#pragma once
#include <string>
#include <vector>
#include "QMZ_Media/QMZ_Media.h"
#include "QMZ_Player/QMZ_PlayerTypes.h"

namespace QMZ::Player {

using QMZ::Media::QMZ_Media;
using MediaList = std::vector<QMZ_Media*>;

class QMZ_AutoPlaylist {
 public:
  QMZ_AutoPlaylist() = default;
  virtual ~QMZ_AutoPlaylist();
  QMZ_AutoPlaylist(const QMZ_AutoPlaylist&) = delete;
  QMZ_AutoPlaylist& operator=(const QMZ_AutoPlaylist&) = delete;

  // Deletes every item; empties all lists; no current item.
  HRESULT Clear();
  // Takes the item over; it becomes current when there is none.
  HRESULT AddMedia(QMZ_Media* media);
  // AddMedia for each; then the last item equal (Compare 0) to current becomes current.
  HRESULT AddMediaList(const MediaList& list, QMZ_Media* current);
  // Clear, take every non-null item, the last one equal to current becomes
  // current (else the first), then a new shuffle order.
  HRESULT SetMediaList(const MediaList& list, QMZ_Media* current);
  // A media file (unread item), or the entries of an M3U/PLS file appended.
  HRESULT AddFile(const char* path);
  // A stream address, read at once.
  HRESULT AddURL(const char* address);
  // Every audio file under the folder and its sub-folders.
  HRESULT AddFolder(const char* folder, bool recurse);
  // Loads a file of the given kind (QMZ_FILETYPE); without append the queue
  // is emptied first. Kinds 1-9 a media file, 15 M3U, 16 PLS, 17 an address.
  HRESULT Open(const char* path, int kind, bool append);
  HRESULT GenerateShuffleList();

  // The next or previous item by the option's shuffle flag and repeat type;
  // it becomes current. A clone, or null (the current item then stays).
  QMZ_Media* GetNextMedia(QMZ_PlayerOption option);
  QMZ_Media* GetPreveMedia(QMZ_PlayerOption option);
  QMZ_Media* GetCurrentMedia();
  long GetCurrentMediaIndex() const;
  QMZ_Media* GetMediaFromIndex(long index);
  HRESULT SetCurrentMediaIndex(long index);
  long GetCount() const { return static_cast<long>(m_mediaList.size()); }

  // Removes and deletes an item of the queue (and every other occurrence of it).
  HRESULT Remove(QMZ_Media* media);
  HRESULT RemoveList(const MediaList& list);

  // Marks kept for a client; nothing in the queue reads them.
  HRESULT AddToSelectedList(QMZ_Media* media);
  HRESULT AddToSelectedList(const MediaList& list);
  HRESULT RemoveFromSelectedList(QMZ_Media* media);
  HRESULT RemoveFromSelectedList(const MediaList& list);
  HRESULT ClearSelectedList();
  const MediaList& GetSelectedList() const { return m_selectedList; }

  // Stable sort of the play order by a key.
  HRESULT Sort(QMZP_SORTTYPE key, bool ascending);

  // The media files an M3U or PLS file lists (resolved paths of kinds 1-9).
  static HRESULT GetFileNamesFromPlaylistFile(const char* path, std::vector<std::string>& names);
  // An entry of a playlist resolved against the playlist's own path.
  static std::string GetFullPath(const std::string& playlist, const std::string& entry);

  // For tests and the engine: the lists as they stand.
  const MediaList& GetMediaList() const { return m_mediaList; }
  const MediaList& GetShuffleList() const { return m_shuffleList; }
  QMZ_Media* GetCurrentItem() const { return m_pCurrent; }

 private:
  void Append(QMZ_Media* media);
  HRESULT ReadPlaylist(const char* path, int kind);
  void ScanFolder(const std::string& folder, const std::vector<std::string>& extensions, bool recurse,
                  std::vector<std::string>& found);
  QMZ_Media* Move(QMZ_PlayerOption option, bool forward);

  QMZ_Media* m_pCurrent = nullptr;
  MediaList m_mediaList;
  MediaList m_shuffleList;
  MediaList m_selectedList;
};

}  // namespace QMZ::Player
