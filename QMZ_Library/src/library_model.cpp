/*
 * Keeps media items in one vector addressed by position, playlists that hold just such positions,
 * and a manager that ties the two together. A path enters through Add, which hashes it, probes the
 * path index and then refreshes the item found or appends a new one. The index also stores
 * positions, so whatever shifts items or changes a path must be followed by a rebuild. The
 * manager's insert and remove methods adjust an item's reference count along with the playlist
 * entry; calling a playlist directly leaves the count alone.
 */
#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include "QMZ_Library/QMZ_Library.h"
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"

namespace QMZ::Library {

namespace {

// The first two tokens of a text split at every slash and blank.
void TwoNumbers(const std::string& text, int& first, int& second) {
  first = second = 0;
  int found = 0;
  size_t i = 0;
  // "3/12" gives 3 and 12, "7" gives 7 and 0. Leading separators are skipped, so "/12" puts 12
  // into first. A token that is no number counts as one and reads as 0.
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
// 0 when the text holds no total, as after Update, which stores the track number alone.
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

int QMZ_LibraryItem::CheckFileExist() {
  // A plain stat: the load checks every item, so this stays cheap.
  struct stat st;
  // Whatever makes stat fail counts as missing, an unreadable parent folder included; a directory
  // at the path counts as existing.
  const bool exists = ::stat(m_sPath.c_str(), &st) == 0;
  m_bMissing = exists ? 0 : 1;
  return exists ? 1 : 0;
}

// ---- QMZ_Playlist ----

QMZ_Playlist::QMZ_Playlist(std::string name) : m_sName(std::move(name)) {}
QMZ_Playlist::~QMZ_Playlist() { Clear(); }

// Returns the new entry's position, or QMZ_NONE when the list is full; the manager raises the
// reference count only in the first case.
unsigned QMZ_Playlist::Insert(unsigned libraryIndex) {
  if (m_items.size() >= QMZ_PLAYLIST_MAX) return QMZ_NONE;
  m_items.push_back(QMZ_PlaylistItem(libraryIndex));
  return static_cast<unsigned>(m_items.size() - 1);
}

// The position is not checked here and must be below Count(). Later entries move down by one.
void QMZ_Playlist::Remove(unsigned position) { m_items.erase(m_items.begin() + position); }

void QMZ_Playlist::Clear() { m_items.clear(); }

void QMZ_Playlist::SwapItem(unsigned a, unsigned b) { std::swap(m_items[a], m_items[b]); }
void QMZ_Playlist::MoveItem(std::vector<unsigned>, unsigned) {}
void QMZ_Playlist::Reorder(std::vector<unsigned>) {}

// ---- QMZ_PlaylistSet ----

QMZ_PlaylistSet::QMZ_PlaylistSet() { m_lists.reserve(1000); }
QMZ_PlaylistSet::~QMZ_PlaylistSet() { Clear(); }

// Exact comparison in list order, so the first of several equal names wins.
unsigned QMZ_PlaylistSet::Find(const char* name) const {
  if (!name) return QMZ_NONE;
  for (size_t i = 0; i < m_lists.size(); ++i)
    if (m_lists[i]->m_sName == name) return static_cast<unsigned>(i);
  return QMZ_NONE;
}

// Adds a list even when the name is taken; InsertPlaylist does the look-up that reuses an existing
// one.
unsigned QMZ_PlaylistSet::Insert(const char* name) {
  m_lists.push_back(std::unique_ptr<QMZ_Playlist>(new QMZ_Playlist(name ? name : "")));
  return static_cast<unsigned>(m_lists.size() - 1);
}

// Destroys the list without touching reference counts, so RemovePlaylist empties it first. Later
// playlists move down by one.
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

// The argument is ignored; all items are reset.
void QMZ_Library::ClearUserParam(long) {
  for (auto& item : m_items) item->m_nUserParam = 0;
}

unsigned QMZ_Library::Find(const char* path) const {
  if (!path) return QMZ_NONE;
  const std::string key = path;
  return m_map.Find(key, QMZ_PathIndex::Hash(key), m_items);
}

// Returns the item's position whether it was known or new, so adding a path twice gives one item.
// A null path is filed as an empty one.
unsigned QMZ_Library::Add(const char* path, QMZ::Media::QMZ_Media* media) {
  const std::string key = path ? path : "";
  const std::uint64_t hash = QMZ_PathIndex::Hash(key);
  const unsigned found = m_map.Find(key, hash, m_items);
  if (found != QMZ_NONE) return Refresh(found, media);
  const unsigned index = static_cast<unsigned>(m_items.size());
  std::unique_ptr<QMZ_LibraryItem> item(new QMZ_LibraryItem());
  item->m_sPath = key;
  m_items.push_back(std::move(item));
  // Has to follow the push_back, because Insert reads the path from items[index].
  m_map.Insert(hash, index, m_items);
  return Refresh(index, media);
}

unsigned QMZ_Library::Refresh(unsigned index, QMZ::Media::QMZ_Media* media) {
  // (QMZ_Media*)1: the caller refreshes the tags later, in a job.
  if (media == reinterpret_cast<QMZ::Media::QMZ_Media*>(1)) return index;
  QMZ_LibraryItem& item = *m_items[index];
  // A copy, since Update may overwrite m_sPath and the old spelling is needed for the comparison.
  const std::string path = item.m_sPath;
  if (media)
    item.Update(media);
  else
    item.Update();
  // The media item may spell the path differently: the look-up follows.
  if (item.m_sPath != path) RebuildMap();
  return index;
}

void QMZ_Library::Remove(unsigned index) {
  m_items.erase(m_items.begin() + index);
  // Later items moved down by one; when another item carries the same path
  // (a damaged file can hold two), it takes the path over.
  RebuildMap();
}

void QMZ_Library::Clear() {
  while (!m_items.empty()) m_items.pop_back();
  // The slots refer to positions in m_items, so they must not outlive the items.
  m_map.Clear();
}

void QMZ_Library::RebuildMap() { m_map.Rebuild(m_items); }

// ---- QMZ_PathIndex ----

std::uint64_t QMZ_PathIndex::Hash(const std::string& path) {
  // std::hash promises equal results only within one run of the program, so these values are not
  // fit for storing in a file.
  return std::hash<std::string_view>()(path);
}

void QMZ_PathIndex::Clear() {
  m_slots.clear();
  m_hashes.clear();
  m_count = 0;
}

// Linear probing: start at the hash's slot and walk on until the path or a free slot turns up. The
// mask works because the table size is a power of two; with 1024 slots a walk starting at 1023
// continues at 0. It ends because Insert keeps at least half the slots free.
unsigned QMZ_PathIndex::Find(const std::string& path, std::uint64_t hash,
                             const QMZ_LibraryItems& items) const {
  if (m_slots.empty()) return QMZ_NONE;
  const size_t mask = m_slots.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint32_t slot = m_slots[i];
    if (slot == 0) return QMZ_NONE;
    // The hash is compared first, so paths are compared only when the full hashes agree. Slots
    // hold position + 1, which leaves 0 to mean free.
    if (m_hashes[i] == hash && items[slot - 1]->m_sPath == path) return slot - 1;
  }
}

// Returns false when an equal path is already indexed; the earlier position then keeps it.
bool QMZ_PathIndex::Insert(std::uint64_t hash, unsigned index, const QMZ_LibraryItems& items) {
  // Keeps the table at most half full, and creates it on first use. With 1024 slots the 512th
  // entry still fits, while the 513th makes Grow choose 4096, the first doubling that reaches 513
  // * 4.
  if ((m_count + 1) * 2 > m_slots.size()) Grow();
  const std::string& path = items[index]->m_sPath;
  const size_t mask = m_slots.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint32_t slot = m_slots[i];
    if (slot == 0) {
      m_slots[i] = index + 1;
      m_hashes[i] = hash;
      ++m_count;
      return true;
    }
    if (m_hashes[i] == hash && items[slot - 1]->m_sPath == path) return false;
  }
}

void QMZ_PathIndex::Grow() {
  size_t size = 1024;
  while (size < (m_count + 1) * 4) size *= 2;
  std::vector<std::uint32_t> slots(size, 0);
  std::vector<std::uint64_t> hashes(size, 0);
  const size_t mask = size - 1;
  // Stored hashes place the entries again without reading any path. They are already distinct, so
  // a free slot is all that is sought, and m_count stays as it is.
  for (size_t j = 0; j < m_slots.size(); ++j) {
    if (m_slots[j] == 0) continue;
    size_t i = m_hashes[j] & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = m_slots[j];
    hashes[i] = m_hashes[j];
  }
  m_slots.swap(slots);
  m_hashes.swap(hashes);
}

// Given hashes must match the items one for one, in the same order, and come from Hash().
void QMZ_PathIndex::Rebuild(const QMZ_LibraryItems& items, const std::vector<std::uint64_t>* hashes) {
  Clear();
  // Sized so that Insert never has to grow during the loop: 511 items fit 1024 slots, 512 need
  // 2048.
  size_t size = 1024;
  while (size < items.size() * 2 + 2) size *= 2;
  m_slots.assign(size, 0);
  m_hashes.assign(size, 0);
  // Ascending order lets the lowest position win among items with the same path.
  for (size_t i = 0; i < items.size(); ++i)
    Insert(hashes ? (*hashes)[i] : Hash(items[i]->m_sPath), static_cast<unsigned>(i), items);
}

// ---- QMZ_Manager ----

QMZ_Manager::QMZ_Manager(int mode) : m_nMode(mode) { EnsureLyricsEngine(); }

// The thread is joined while the manager's members still exist.
QMZ_Manager::~QMZ_Manager() { WaitForFreeing(); }

void QMZ_Manager::WaitForFreeing() {
  // Joining a thread that was never started or is already joined would throw; the test makes
  // repeated calls harmless.
  if (m_freeing.joinable()) m_freeing.join();
}

unsigned QMZ_Manager::InsertPlaylist(const char* name) {
  const unsigned found = m_PlaylistSet.Find(name);
  if (found != QMZ_NONE) return found;
  return m_PlaylistSet.Insert(name);
}

// Releases the entries one by one, then drops the list itself unless keep is set. Dropping it
// shifts the numbers of later playlists.
void QMZ_Manager::RemovePlaylist(unsigned playlist, int keep) {
  if (playlist >= m_PlaylistSet.Count()) return;
  QMZ_Playlist& list = m_PlaylistSet[playlist];
  while (list.Count() > 0) {
    const unsigned index = list[0].m_nLibraryIndex;
    if (index < m_Library.Count()) --m_Library[index].m_nRefCount;
    list.Remove(0);
  }
  if (!keep) m_PlaylistSet.Remove(playlist);
}

// An item may stand in a list several times and is counted once per entry.
unsigned QMZ_Manager::InsertPlaylistItem(unsigned playlist, unsigned libraryIndex) {
  if (playlist >= m_PlaylistSet.Count() || libraryIndex >= m_Library.Count()) return QMZ_NONE;
  const unsigned position = m_PlaylistSet[playlist].Insert(libraryIndex);
  if (position != QMZ_NONE) ++m_Library[libraryIndex].m_nRefCount;
  return position;
}

// The item joins the library before the playlist takes it, so a full playlist gives QMZ_NONE but
// leaves the item in the library.
unsigned QMZ_Manager::InsertPlaylistItem(unsigned playlist, const char* path,
                                         QMZ::Media::QMZ_Media* media) {
  if (playlist >= m_PlaylistSet.Count() || !path) return QMZ_NONE;
  const unsigned index = m_Library.Add(path, media);
  if (index == QMZ_NONE) return QMZ_NONE;
  return InsertPlaylistItem(playlist, index);
}

void QMZ_Manager::RemovePlaylistItem(unsigned playlist, unsigned position) {
  if (playlist >= m_PlaylistSet.Count()) return;
  QMZ_Playlist& list = m_PlaylistSet[playlist];
  if (position >= list.Count()) return;
  // Read before the removal, after which this position belongs to the next entry or to none.
  const unsigned index = list[position].m_nLibraryIndex;
  if (index < m_Library.Count()) --m_Library[index].m_nRefCount;
  list.Remove(position);
}

// Checks playlist and position, but not whether the stored index lies within the library; callers
// test that themselves.
unsigned QMZ_Manager::GetLibraryIndex(unsigned playlist, unsigned position) const {
  if (playlist >= m_PlaylistSet.Count()) return QMZ_NONE;
  const QMZ_Playlist& list = m_PlaylistSet[playlist];
  if (position >= list.Count()) return QMZ_NONE;
  return list[position].m_nLibraryIndex;
}

// Nothing is checked here: playlist, position and stored index must all be valid.
QMZ_LibraryItem& QMZ_Manager::GetLibraryItem(unsigned playlist, unsigned position) {
  return m_Library[m_PlaylistSet[playlist][position].m_nLibraryIndex];
}

unsigned QMZ_Manager::ShowNewPlaylistDialog(void*) { return QMZ_NONE; }

// QMZ_NONE as playlist picks the list with the default name, creating it if needed. The result is
// the playlist's number, even when some paths found no room.
unsigned QMZ_Manager::AddFiles(unsigned playlist, std::vector<std::string>& paths) {
  if (playlist == QMZ_NONE) {
    playlist = InsertPlaylist("새 재생목록");
    if (playlist == QMZ_NONE) return QMZ_NONE;
  }
  if (playlist >= m_PlaylistSet.Count()) return QMZ_NONE;
  // The marker value 1 makes Refresh return at once, so new items carry just their path until they
  // are read later.
  for (const std::string& path : paths)
    InsertPlaylistItem(playlist, path.c_str(), reinterpret_cast<QMZ::Media::QMZ_Media*>(1));
  return playlist;
}

unsigned QMZ_Manager::AddFiles_M3U(unsigned, const char*) { return QMZ_NONE; }

unsigned QMZ_Manager::AddFolder(unsigned, const char*) {
  using QMZ::Controls::QMZ_MessageBox;
  QMZ_MessageBox::Show(static_cast<HWND>(nullptr), QMZ_MessageBox::QMZ_GetResString(5230).c_str(),
                       QMZ_MessageBox::QMZ_GetResString(5231).c_str(), 8001, 0);
  return 0;
}

std::string UserDataFilePath() { return plat::Join(plat::DataFolder(), "user.dat"); }

}  // namespace QMZ::Library
