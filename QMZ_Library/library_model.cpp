/*
 * Keeps songs in a vector with a map from path to position, and playlists whose entries store only
 * a library position. An add by path goes through the manager: the library returns the old
 * position for a path it knows or makes a new item, then the position is appended to the playlist
 * and the item's reference count goes up. Removal through the manager lowers the count again but
 * leaves the item in the library. The containers below the manager neither count references nor
 * check positions on removal, so code that uses them directly must do both.
 */
#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include "QMZ_Library/QMZ_Library.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"

namespace QMZ::Library {

namespace {

// The first two tokens of a text split at every slash and blank.
void TwoNumbers(const std::string& text, int& first, int& second) {
  // Both are cleared first because the loop may end early: "3 / 12" gives 3 and 12, while "7"
  // gives 7 and 0. A token that does not start with a number also gives 0.
  first = second = 0;
  int found = 0;
  size_t i = 0;
  while (found < 2) {
    while (i < text.size() && (text[i] == '/' || text[i] == ' ')) ++i;
    if (i >= text.size()) break;
    const size_t start = i;
    while (i < text.size() && text[i] != '/' && text[i] != ' ') ++i;
    const int value = std::atoi(text.substr(start, i - start).c_str());
    (found == 0 ? first : second) = value;
    ++found;
  }
}

}  // namespace

// ---- QMZ_LibraryItem ----

int QMZ_LibraryItem::GetMediaTrackNo() const {
  int a, b;
  TwoNumbers(m_sTrack, a, b);
  return a;
}
int QMZ_LibraryItem::GetMediaTrackMax() const {
  int a, b;
  TwoNumbers(m_sTrack, a, b);
  return b;
}
int QMZ_LibraryItem::GetMediaDiskNo() const {
  int a, b;
  TwoNumbers(m_sDisc, a, b);
  return a;
}
int QMZ_LibraryItem::GetMediaDiskMax() const {
  int a, b;
  TwoNumbers(m_sDisc, a, b);
  return b;
}

// Any failure of stat counts as missing, and a folder counts as existing. The answer is also kept
// in m_bMissing.
int QMZ_LibraryItem::CheckFileExist() {
  // A plain stat: the load checks every item, so this stays cheap.
  struct stat st;
  const bool exists = ::stat(m_sPath.c_str(), &st) == 0;
  m_bMissing = exists ? 0 : 1;
  return exists ? 1 : 0;
}

// ---- QMZ_Playlist ----

QMZ_Playlist::QMZ_Playlist(std::string name) : m_sName(std::move(name)) {}
QMZ_Playlist::~QMZ_Playlist() { Clear(); }

// New entries go to the end, so the result equals the old count. A full list stays unchanged, and
// the manager relies on QMZ_NONE here to leave the reference count alone.
unsigned QMZ_Playlist::Insert(unsigned libraryIndex) {
  if (m_items.size() >= QMZ_PLAYLIST_MAX) return QMZ_NONE;
  m_items.push_back(std::unique_ptr<QMZ_PlaylistItem>(new QMZ_PlaylistItem(libraryIndex)));
  return static_cast<unsigned>(m_items.size() - 1);
}

// The position must be below Count(); each later entry moves down by one.
void QMZ_Playlist::Remove(unsigned position) { m_items.erase(m_items.begin() + position); }

void QMZ_Playlist::Clear() {
  while (!m_items.empty()) m_items.pop_back();
}

void QMZ_Playlist::SwapItem(unsigned a, unsigned b) { std::swap(m_items[a], m_items[b]); }
void QMZ_Playlist::MoveItem(std::vector<unsigned>, unsigned) {}
void QMZ_Playlist::Reorder(std::vector<unsigned>) {}

// ---- QMZ_PlaylistSet ----

QMZ_PlaylistSet::QMZ_PlaylistSet() { m_lists.reserve(1000); }
QMZ_PlaylistSet::~QMZ_PlaylistSet() { Clear(); }

unsigned QMZ_PlaylistSet::Find(const char* name) const {
  if (!name) return QMZ_NONE;
  for (size_t i = 0; i < m_lists.size(); ++i)
    if (m_lists[i]->m_sName == name) return static_cast<unsigned>(i);
  return QMZ_NONE;
}

unsigned QMZ_PlaylistSet::Insert(const char* name) {
  m_lists.push_back(std::unique_ptr<QMZ_Playlist>(new QMZ_Playlist(name ? name : "")));
  return static_cast<unsigned>(m_lists.size() - 1);
}

void QMZ_PlaylistSet::Remove(unsigned index) { m_lists.erase(m_lists.begin() + index); }

void QMZ_PlaylistSet::Clear() {
  while (!m_lists.empty()) m_lists.pop_back();
}

void QMZ_PlaylistSet::SwapItem(unsigned a, unsigned b) { std::swap(m_lists[a], m_lists[b]); }
void QMZ_PlaylistSet::MoveItem(std::vector<unsigned>, unsigned) {}
void QMZ_PlaylistSet::Reorder(std::vector<unsigned>) {}

// ---- QMZ_Library ----

QMZ_Library::QMZ_Library() { m_items.reserve(10000); }
QMZ_Library::~QMZ_Library() { Clear(); }

void QMZ_Library::ClearUserParam(long) {
  for (auto& item : m_items) item->m_nUserParam = 0;
}

unsigned QMZ_Library::Find(const char* path) const {
  if (!path) return QMZ_NONE;
  auto it = m_map.find(path);
  return it == m_map.end() ? QMZ_NONE : it->second;
}

// A known path returns its old position and leaves its item untouched. A null path is stored under
// the empty key.
unsigned QMZ_Library::Add(const char* path, QMZ::Media::QMZ_Media*) {
  const std::string key = path ? path : "";
  auto it = m_map.find(key);
  if (it != m_map.end()) return it->second;
  const unsigned index = static_cast<unsigned>(m_items.size());
  std::unique_ptr<QMZ_LibraryItem> item(new QMZ_LibraryItem());
  item->m_sPath = key;
  m_items.push_back(std::move(item));
  m_map.emplace(key, index);
  // Tags and stream properties are filled by the refresh jobs, which read
  // the file through the media item model.
  return index;
}

void QMZ_Library::Remove(unsigned index) {
  // Copied before the erase, which destroys the item that owns the text.
  const std::string path = m_items[index]->m_sPath;
  m_items.erase(m_items.begin() + index);
  // Only the key that names this item goes; when another item carries the
  // same path (a damaged file can hold two), it takes the key over.
  auto it = m_map.find(path);
  bool rebuild = false;
  if (it != m_map.end() && it->second == index) {
    m_map.erase(it);
    rebuild = true;
  }
  // Positions behind the gap drop by one: removing 1 from a:0, b:1, c:2 leaves a:0, c:1. This must
  // come before the key is given to another item below, because that scan already sees the new
  // positions and they would be lowered twice.
  for (auto& [key, value] : m_map)
    if (value > index) --value;
  if (rebuild) {
    for (size_t i = 0; i < m_items.size(); ++i)
      if (m_items[i]->m_sPath == path) {
        m_map.emplace(path, static_cast<unsigned>(i));
        break;
      }
  }
}

void QMZ_Library::Clear() {
  while (!m_items.empty()) m_items.pop_back();
  m_map.clear();
}

// emplace keeps an existing key, so of two items with the same path the first owns it, the same
// choice that Remove makes.
void QMZ_Library::RebuildMap() {
  m_map.clear();
  m_map.reserve(m_items.size());
  for (size_t i = 0; i < m_items.size(); ++i)
    m_map.emplace(m_items[i]->m_sPath, static_cast<unsigned>(i));
}

// ---- QMZ_Manager ----

QMZ_Manager::QMZ_Manager(int mode) : m_nMode(mode) {}

QMZ_Manager::~QMZ_Manager() = default;

unsigned QMZ_Manager::InsertPlaylist(const char* name) {
  const unsigned found = m_PlaylistSet.Find(name);
  if (found != QMZ_NONE) return found;
  return m_PlaylistSet.Insert(name);
}

// With keep set the playlist is emptied but stays in the set, so its index and those of later
// playlists remain valid.
void QMZ_Manager::RemovePlaylist(unsigned playlist, int keep) {
  if (playlist >= m_PlaylistSet.Count()) return;
  QMZ_Playlist& list = m_PlaylistSet[playlist];
  // Entries leave one at a time so that each gives back its own reference, even when a song is
  // listed twice.
  while (list.Count() > 0) {
    const unsigned index = list[0].m_nLibraryIndex;
    if (index < m_Library.Count()) --m_Library[index].m_nRefCount;
    list.Remove(0);
  }
  if (!keep) m_PlaylistSet.Remove(playlist);
}

unsigned QMZ_Manager::InsertPlaylistItem(unsigned playlist, unsigned libraryIndex) {
  if (playlist >= m_PlaylistSet.Count() || libraryIndex >= m_Library.Count()) return QMZ_NONE;
  const unsigned position = m_PlaylistSet[playlist].Insert(libraryIndex);
  if (position != QMZ_NONE) ++m_Library[libraryIndex].m_nRefCount;
  return position;
}

unsigned QMZ_Manager::InsertPlaylistItem(unsigned playlist, const char* path,
                                         QMZ::Media::QMZ_Media* media) {
  // Both checks come before Add, so a bad playlist or a null path puts nothing in the library. A
  // full playlist shows only afterwards: the item then stays in the library with its count
  // unchanged.
  if (playlist >= m_PlaylistSet.Count() || !path) return QMZ_NONE;
  const unsigned index = m_Library.Add(path, media);
  if (index == QMZ_NONE) return QMZ_NONE;
  return InsertPlaylistItem(playlist, index);
}

void QMZ_Manager::RemovePlaylistItem(unsigned playlist, unsigned position) {
  if (playlist >= m_PlaylistSet.Count()) return;
  QMZ_Playlist& list = m_PlaylistSet[playlist];
  if (position >= list.Count()) return;
  const unsigned index = list[position].m_nLibraryIndex;
  if (index < m_Library.Count()) --m_Library[index].m_nRefCount;
  list.Remove(position);
}

unsigned QMZ_Manager::GetLibraryIndex(unsigned playlist, unsigned position) const {
  if (playlist >= m_PlaylistSet.Count()) return QMZ_NONE;
  const QMZ_Playlist& list = m_PlaylistSet[playlist];
  if (position >= list.Count()) return QMZ_NONE;
  return list[position].m_nLibraryIndex;
}

// Nothing is checked here: both positions must exist.
QMZ_LibraryItem& QMZ_Manager::GetLibraryItem(unsigned playlist, unsigned position) {
  return m_Library[m_PlaylistSet[playlist][position].m_nLibraryIndex];
}

unsigned QMZ_Manager::ShowNewPlaylistDialog(void*) { return QMZ_NONE; }

unsigned QMZ_Manager::AddFiles(unsigned playlist, std::vector<std::string>& paths) {
  // QMZ_NONE asks for the playlist with the default name, which is reused when it already exists.
  if (playlist == QMZ_NONE) {
    playlist = InsertPlaylist("새 재생목록");
    if (playlist == QMZ_NONE) return QMZ_NONE;
  }
  if (playlist >= m_PlaylistSet.Count()) return QMZ_NONE;
  for (const std::string& path : paths)
    InsertPlaylistItem(playlist, path.c_str(), reinterpret_cast<QMZ::Media::QMZ_Media*>(1));
  return playlist;
}

unsigned QMZ_Manager::AddFiles_M3U(unsigned, const char*) { return QMZ_NONE; }

std::string UserDataFilePath() { return plat::Join(plat::DataFolder(), "user.dat"); }

}  // namespace QMZ::Library
