/*
 * Keeps the play queue and answers which item plays next. Every way of adding, whether a file, an
 * address, a folder, a playlist or a ready list, ends in Append, which puts the same pointer in
 * the queue order and in the shuffle order. The queue order owns the items; the shuffle order, the
 * selection and the current pointer only borrow them, so an item must leave all of them before it
 * is deleted. Callers that ask for an item to play get a copy from CloneOf, while the current
 * pointer stays on the queue's own item, because navigation finds its place by pointer.
 */
#include "QMZ_Player/QMZ_AutoPlaylist.h"
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include "QMZ_Media/QMZ_MediaString.h"
#include "plat/path.h"

namespace QMZ::Player {

using namespace QMZ::Media;

namespace {

constexpr int kM3u = QMZ_FILETYPE_M3U;
constexpr int kPls = QMZ_FILETYPE_PLS;

// True for a drive letter path ("C:/a" counts too) or for one with backslashes and no forward
// slash. "/home/a\b" is not a Windows form.
bool IsWindowsForm(const std::string& path) {
  return (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') ||
         (path.find('\\') != std::string::npos && path.find('/') == std::string::npos);
}

// GetFullPath passes rel with backslashes, so only a Linux folder needs them turned: "/music" and
// "sub\a.mp3" give "/music/sub/a.mp3", while "C:\music" gives "C:\music\sub\a.mp3".
std::string JoinEntry(const std::string& folder, std::string rel) {
  if (IsWindowsForm(folder)) return folder + "\\" + rel;
  std::replace(rel.begin(), rel.end(), '\\', '/');
  return folder + "/" + rel;
}

// Calls fn with each resolved entry of an M3U or PLS file, in file order.
HRESULT ReadEntries(const char* path, int kind, const std::function<void(const std::string&)>& fn) {
  if (!path || GetStreamKind(path) != 0) return E_INVALIDARG;
  // With an error code the check does not throw; a path that cannot be examined counts as absent.
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return E_INVALIDARG;
  std::ifstream in(path, std::ios::binary);
  if (!in) return E_FAIL;
  // Whole lines of any length; files written on Windows end lines with CR LF.
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string entry;
    if (kind == kM3u) {
      entry = TrimString(line, " \t");
      // Blank lines and lines starting with # (comments and extended M3U directives) name no
      // entry.
      if (entry.empty() || entry[0] == '#') continue;
    } else {
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string key = line.substr(0, eq);
      std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
      // Only keys containing "file" in any case carry an entry: "File1=a.mp3" gives "a.mp3", while
      // "Title1=..." and "NumberOfEntries=2" are passed over. Lines without an equals sign, such
      // as "[playlist]", were dropped above.
      if (key.find("file") == std::string::npos) continue;
      const size_t eq2 = line.find('=', eq + 1);
      entry = line.substr(eq + 1, eq2 == std::string::npos ? std::string::npos : eq2 - eq - 1);
    }
    fn(QMZ_AutoPlaylist::GetFullPath(path, entry));
  }
  return S_OK;
}

std::string TextKey(QMZ_Media* m, QMZP_SORTTYPE key) {
  switch (key) {
    case QMZP_SORT_TITLE: return m->get_Title();
    case QMZP_SORT_ARTIST: return m->get_Artist();
    case QMZP_SORT_ALBUM: return m->get_Album();
    case QMZP_SORT_GENRE: return m->get_Genre();
    default: return {};
  }
}

// Sort calls this for each key that is not text. A key outside the known ones gives 0 for all
// items, and the stable sort then leaves the order as it was.
long NumberKey(QMZ_Media* m, QMZP_SORTTYPE key) {
  switch (key) {
    case QMZP_SORT_BITRATE: return m->get_BitRate();
    case QMZP_SORT_FILETYPE: return m->get_FileType();
    case QMZP_SORT_DURATION: return m->get_Duration();
    default: return 0;
  }
}

// The copy handed out: read from its file again. A file that went away
// since it was queued gives a copy of the queued item, which then fails to
// open (and is reported) rather than passing for the end of the queue.
QMZ_Media* CloneOf(QMZ_Media* media) {
  if (QMZ_Media* fresh = media->get_Clone(true, nullptr)) return fresh;
  return media->get_Clone(false, nullptr);
}

// One generator per thread, seeded on first use, so threads share no generator state.
std::mt19937& Random() {
  thread_local std::mt19937 gen(std::random_device{}());
  return gen;
}

}  // namespace

QMZ_AutoPlaylist::~QMZ_AutoPlaylist() { Clear(); }

// Deletes the items through the queue order alone. The other lists hold the same pointers and are
// just emptied; deleting through them as well would free items twice.
HRESULT QMZ_AutoPlaylist::Clear() {
  m_selectedList.clear();
  for (QMZ_Media* m : m_mediaList) delete m;
  m_mediaList.clear();
  m_shuffleList.clear();
  m_pCurrent = nullptr;
  return S_OK;
}

// Takes the item over. It goes to the end of both orders, so an existing shuffle order stays as it
// is and the new item comes last in it until GenerateShuffleList runs. The first item of a queue
// without a current one becomes current.
void QMZ_AutoPlaylist::Append(QMZ_Media* media) {
  m_mediaList.push_back(media);
  m_shuffleList.push_back(media);
  if (!m_pCurrent) m_pCurrent = media;
}

HRESULT QMZ_AutoPlaylist::AddMedia(QMZ_Media* media) {
  if (!media) return E_INVALIDARG;
  Append(media);
  return S_OK;
}

HRESULT QMZ_AutoPlaylist::AddMediaList(const MediaList& list, QMZ_Media* current) {
  // AddMedia refuses null entries and its result is ignored, so they are skipped.
  for (QMZ_Media* m : list) AddMedia(m);
  // The match is made with Compare, so current may be a copy rather than a queue item. The search
  // covers the whole queue, not just the new items, and the last match wins.
  if (current)
    for (QMZ_Media* m : m_mediaList)
      if (current->Compare(*m, false) == 0) m_pCurrent = m;
  return S_OK;
}

// Clear deletes the old items before list and current are read, so neither may refer to items the
// queue still owns; pass copies of those to be kept.
HRESULT QMZ_AutoPlaylist::SetMediaList(const MediaList& list, QMZ_Media* current) {
  Clear();
  for (QMZ_Media* m : list) {
    if (!m) continue;
    Append(m);
    if (current && current->Compare(*m, false) == 0) m_pCurrent = m;
  }
  // Must come after the loop, since the shuffle order puts the chosen current item first.
  return GenerateShuffleList();
}

// A playlist is expanded into its entries by Open in append mode. Open calls back here only for
// audio kinds, so the two cannot call each other endlessly.
HRESULT QMZ_AutoPlaylist::AddFile(const char* path) {
  if (!path) return E_INVALIDARG;
  const int kind = QMZ_Media::GetFileType(path);
  if (kind == kM3u || kind == kPls) return Open(path, kind, true);
  QMZ_Media* m = QMZ_Media::Instance_FilePath(path, nullptr);
  if (!m) return E_FAIL;
  Append(m);
  return S_OK;
}

HRESULT QMZ_AutoPlaylist::AddURL(const char* address) {
  if (!address) return E_INVALIDARG;
  // An address that yields no item is skipped and the call still reports S_OK.
  if (QMZ_Media* m = QMZ_Media::Instance(address, true, nullptr)) Append(m);
  return S_OK;
}

void QMZ_AutoPlaylist::ScanFolder(const std::string& folder, const std::vector<std::string>& extensions, bool recurse,
                                  std::vector<std::string>& found) {
  // An error ends the walk of this folder only, as each level of the recursion has its own code.
  // The separate ec2 below keeps a failed directory test from ending the loop.
  std::error_code ec;
  std::filesystem::directory_iterator it(folder.empty() ? "/" : folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code ec2;
    if (it->is_directory(ec2)) {
      if (recurse && name != "." && name != "..") ScanFolder(folder + "/" + name, extensions, recurse, found);
      continue;
    }
    const std::string ext = GetFileExtension(name.c_str());
    for (const auto& want : extensions)
      if (ext == want) found.push_back(folder + "/" + name);
  }
}

HRESULT QMZ_AutoPlaylist::AddFolder(const char* folder, bool) {
  if (!folder) return E_INVALIDARG;
  StringSplitter patterns;
  // The patterns are reduced to extensions by the same function that ScanFolder applies to file
  // names, so both sides are compared in the same form. Playlist extensions are not among them, so
  // playlists found in a folder are not expanded.
  patterns.Split("*.mp3;*.mp2;*.mp1;*.wav;*.wma;*.asf;*.ogg", ";", true);
  std::vector<std::string> extensions;
  for (int i = 0; i < patterns.GetCount(); ++i) extensions.push_back(GetFileExtension(patterns.GetAt(i).c_str()));
  // Windows forms of a mapped drive become the drive's folder.
  std::string root = folder;
  if (IsWindowsForm(root))
    if (auto linux_path = plat::FromWindows(root)) root = *linux_path;
  while (root.size() > 1 && (root.back() == '/' || root.back() == '\\')) root.pop_back();
  std::vector<std::string> found;
  ScanFolder(root, extensions, true, found);
  // Results are ignored: a file that gives no item is left out and the rest are still added.
  for (const auto& path : found) AddFile(path.c_str());
  // Append already supplies a missing current item. This serves the case where the scan added
  // nothing and Remove had earlier taken the current item away.
  if (!m_pCurrent && !m_mediaList.empty()) m_pCurrent = m_mediaList.front();
  return S_OK;
}

// Chooses the reader by kind: MP3 to ASF is a single file, M3U and PLS are lists, ASP is an
// address. With append false the old queue is deleted first, even if the opening then fails.
HRESULT QMZ_AutoPlaylist::Open(const char* path, int kind, bool append) {
  if (!path) return E_INVALIDARG;
  if (!append) Clear();
  if (kind >= QMZ_FILETYPE_MP3 && kind <= QMZ_FILETYPE_ASF) {
    HRESULT hr = AddFile(path);
    // The front of the whole queue, so in append mode this may be an older item rather than the
    // one just added.
    if (!m_mediaList.empty()) m_pCurrent = m_mediaList.front();
    return hr;
  }
  if (kind == kM3u || kind == kPls) return ReadPlaylist(path, kind);
  if (kind == QMZ_FILETYPE_ASP) {
    HRESULT hr = AddURL(path);
    if (!m_mediaList.empty()) m_pCurrent = m_mediaList.front();
    return hr;
  }
  return E_FAIL;
}

// Entries that give no item are skipped. If the playlist itself cannot be read, the current item
// stays unchanged; otherwise the first item of the whole queue becomes current.
HRESULT QMZ_AutoPlaylist::ReadPlaylist(const char* path, int kind) {
  HRESULT hr = ReadEntries(path, kind, [&](const std::string& entry) {
    if (QMZ_Media* m = QMZ_Media::Instance(entry.c_str(), true, nullptr)) Append(m);
  });
  if (FAILED(hr)) return hr;
  m_pCurrent = m_mediaList.empty() ? nullptr : m_mediaList.front();
  return S_OK;
}

// Resolves the entries without creating items. A path that is not a playlist gives an empty list
// and S_OK; entries outside the MP3 to ASF kinds, nested playlists included, are dropped.
HRESULT QMZ_AutoPlaylist::GetFileNamesFromPlaylistFile(const char* path, std::vector<std::string>& names) {
  if (!path) return E_INVALIDARG;
  names.clear();
  names.reserve(100);
  const int kind = QMZ_Media::GetFileType(path);
  if (kind != kM3u && kind != kPls) return S_OK;
  return ReadEntries(path, kind, [&](const std::string& entry) {
    const int k = QMZ_Media::GetFileType(entry.c_str());
    if (k >= QMZ_FILETYPE_MP3 && k <= QMZ_FILETYPE_ASF) names.push_back(entry);
  });
}

// Resolves an entry against the playlist's folder. With "/music/list.m3u", both "rock\a.mp3" and
// "rock/a.mp3" become "/music/rock/a.mp3", and ".\a.mp3" becomes "/music/a.mp3".
std::string QMZ_AutoPlaylist::GetFullPath(const std::string& playlist, const std::string& entry) {
  // Stream addresses leave here untouched; the slash conversion below would break them.
  if (GetStreamKind(entry.c_str()) != 0) return entry;
  const size_t cut = playlist.find_last_of("\\/");
  const std::string folder = cut == std::string::npos ? playlist : playlist.substr(0, cut);
  std::string e = TrimString(entry, " \t");
  if (!e.empty() && e[0] == '/') return e;  // an absolute Linux path
  // From here on the tests need to know only one separator.
  std::replace(e.begin(), e.end(), '/', '\\');
  if (e.size() >= 2 && std::isalpha(static_cast<unsigned char>(e[0])) && e[1] == ':') {
    // A drive letter: the drive's folder when the drive table knows it.
    if (auto mapped = plat::FromWindows(e)) return *mapped;
    return e;
  }
  if (e.rfind(".\\", 0) == 0) return JoinEntry(folder, e.substr(2));
  // A network path must be recognised before the test for a single leading backslash, which it
  // would also pass.
  if (e.rfind("\\\\", 0) == 0) return e;
  if (!e.empty() && e[0] == '\\') {
    // Rooted on the playlist's drive; a Linux playlist's drive is the root.
    if (IsWindowsForm(playlist) && playlist.size() >= 2 && playlist[1] == ':') {
      std::string rooted = playlist.substr(0, 2) + e;
      if (auto mapped = plat::FromWindows(rooted)) return *mapped;
      return rooted;
    }
    std::replace(e.begin(), e.end(), '\\', '/');
    return e;
  }
  return JoinEntry(folder, e);
}

HRESULT QMZ_AutoPlaylist::GenerateShuffleList() {
  // Starting from the queue order gives the shuffle order exactly the queue's items.
  MediaList order = m_mediaList;
  // Fisher-Yates: each position from the last to the second takes a random
  // earlier-or-same item.
  for (size_t i = order.size(); i > 1; --i) {
    // Both bounds are included: with i = 3 the pick is 0, 1 or 2, so an item may stay where it is.
    std::uniform_int_distribution<size_t> pick(0, i - 1);
    std::swap(order[i - 1], order[pick(Random())]);
  }
  if (m_pCurrent) {
    auto it = std::find(order.begin(), order.end(), m_pCurrent);
    // Brings the current item to the front and shifts those before it by one: C, A, B with A
    // current becomes A, C, B. Playback then still has all the other items ahead of it.
    if (it != order.end()) std::rotate(order.begin(), it, it + 1);
  }
  m_shuffleList = std::move(order);
  return S_OK;
}

// Steps one place through the queue or shuffle order and returns a copy of the item reached. At
// either end without repeat-all it returns null and the current item stays put: on the last of
// three items, forward gives null with QMZP_REPEAT_NONE and the first item with QMZP_REPEAT_ALL.
QMZ_Media* QMZ_AutoPlaylist::Move(QMZ_PlayerOption option, bool forward) {
  const MediaList& list = option.GetShuffle() ? m_shuffleList : m_mediaList;
  if (list.empty() || !m_pCurrent) return nullptr;
  const QMZP_REPEATTYPES repeat = option.GetRepeatType();
  if (repeat == QMZP_REPEAT_ONE) return CloneOf(m_pCurrent);
  if (repeat != QMZP_REPEAT_NONE && repeat != QMZP_REPEAT_STORE && repeat != QMZP_REPEAT_ALL) return nullptr;
  auto it = std::find(list.begin(), list.end(), m_pCurrent);
  if (it == list.end()) return nullptr;
  QMZ_Media* found = nullptr;
  if (forward && it + 1 != list.end()) {
    found = *(it + 1);
  } else if (!forward && it != list.begin()) {
    found = *(it - 1);
  } else if (repeat == QMZP_REPEAT_ALL) {
    if (option.GetShuffle()) {
      // A new order with the current item first: after the last item the
      // current one plays once more, before the last item comes its end.
      GenerateShuffleList();
      // GenerateShuffleList has replaced the list that the iterator above pointed into, so the
      // result is read afresh from the new order.
      found = forward ? m_shuffleList.front() : m_shuffleList.back();
    } else {
      found = forward ? m_mediaList.front() : m_mediaList.back();
    }
  }
  if (!found) return nullptr;
  m_pCurrent = found;
  return CloneOf(found);
}

QMZ_Media* QMZ_AutoPlaylist::GetNextMedia(QMZ_PlayerOption option) { return Move(option, true); }
QMZ_Media* QMZ_AutoPlaylist::GetPreveMedia(QMZ_PlayerOption option) { return Move(option, false); }

QMZ_Media* QMZ_AutoPlaylist::GetCurrentMedia() {
  if (!m_pCurrent || m_mediaList.empty()) return nullptr;
  return CloneOf(m_pCurrent);
}

// The position in queue order, also while shuffle is on; -1 without a current item.
long QMZ_AutoPlaylist::GetCurrentMediaIndex() const {
  auto it = std::find(m_mediaList.begin(), m_mediaList.end(), m_pCurrent);
  return !m_pCurrent || it == m_mediaList.end() ? -1 : static_cast<long>(it - m_mediaList.begin());
}

// Hands out a copy and leaves the current item alone; SetCurrentMediaIndex is what moves it.
QMZ_Media* QMZ_AutoPlaylist::GetMediaFromIndex(long index) {
  if (index < 0 || index >= GetCount()) return nullptr;
  return CloneOf(m_mediaList[static_cast<size_t>(index)]);
}

HRESULT QMZ_AutoPlaylist::SetCurrentMediaIndex(long index) {
  if (index < 0 || index >= GetCount()) return E_FAIL;
  m_pCurrent = m_mediaList[static_cast<size_t>(index)];
  return S_OK;
}

// Expects the queue's own pointer. A copy returned by the Get methods is not found and gives
// E_FAIL. The pointer is taken out of all lists before the item is deleted.
HRESULT QMZ_AutoPlaylist::Remove(QMZ_Media* media) {
  if (!media) return E_INVALIDARG;
  if (std::find(m_mediaList.begin(), m_mediaList.end(), media) == m_mediaList.end() ||
      std::find(m_shuffleList.begin(), m_shuffleList.end(), media) == m_shuffleList.end())
    return E_FAIL;
  m_mediaList.erase(std::remove(m_mediaList.begin(), m_mediaList.end(), media), m_mediaList.end());
  m_shuffleList.erase(std::remove(m_shuffleList.begin(), m_shuffleList.end(), media), m_shuffleList.end());
  m_selectedList.erase(std::remove(m_selectedList.begin(), m_selectedList.end(), media), m_selectedList.end());
  // Navigation returns null from now on until a current item is set again, for example by
  // SetCurrentMediaIndex or the next Append.
  if (m_pCurrent == media) m_pCurrent = nullptr;
  delete media;
  return S_OK;
}

// The argument must not be one of the queue's own lists, because Remove erases from those while
// this loop runs.
HRESULT QMZ_AutoPlaylist::RemoveList(const MediaList& list) {
  if (list.empty()) return E_INVALIDARG;
  for (QMZ_Media* m : list) {
    // Only items of this queue are deleted, each once; the current item
    // goes with it rather than staying behind as a dangling pointer.
    if (std::find(m_mediaList.begin(), m_mediaList.end(), m) == m_mediaList.end()) continue;
    Remove(m);
  }
  return S_OK;
}

HRESULT QMZ_AutoPlaylist::AddToSelectedList(QMZ_Media* media) {
  if (!media) return E_INVALIDARG;
  // S_FALSE passes as success in a FAILED test, so selecting an item twice is no error.
  if (std::find(m_selectedList.begin(), m_selectedList.end(), media) != m_selectedList.end()) return S_FALSE;
  m_selectedList.push_back(media);
  return S_OK;
}

HRESULT QMZ_AutoPlaylist::AddToSelectedList(const MediaList& list) {
  if (list.empty()) return E_INVALIDARG;
  m_selectedList.insert(m_selectedList.end(), list.begin(), list.end());
  m_selectedList.erase(std::unique(m_selectedList.begin(), m_selectedList.end()), m_selectedList.end());
  return S_OK;
}

HRESULT QMZ_AutoPlaylist::RemoveFromSelectedList(QMZ_Media* media) {
  if (!media) return E_INVALIDARG;
  if (std::find(m_selectedList.begin(), m_selectedList.end(), media) == m_selectedList.end()) return S_FALSE;
  m_selectedList.erase(std::remove(m_selectedList.begin(), m_selectedList.end(), media), m_selectedList.end());
  return S_OK;
}

HRESULT QMZ_AutoPlaylist::RemoveFromSelectedList(const MediaList& list) {
  if (list.empty()) return E_INVALIDARG;
  for (QMZ_Media* m : list)
    m_selectedList.erase(std::remove(m_selectedList.begin(), m_selectedList.end(), m), m_selectedList.end());
  m_selectedList.erase(std::unique(m_selectedList.begin(), m_selectedList.end()), m_selectedList.end());
  return S_OK;
}

// The items themselves stay in the queue, which owns them.
HRESULT QMZ_AutoPlaylist::ClearSelectedList() {
  m_selectedList.clear();
  return S_OK;
}

// Reorders the queue order only; the shuffle order and the current item are untouched. Text is
// compared byte by byte, so "Zoo" comes before "apple".
HRESULT QMZ_AutoPlaylist::Sort(QMZP_SORTTYPE key, bool ascending) {
  const bool text = key == QMZP_SORT_TITLE || key == QMZP_SORT_ARTIST || key == QMZP_SORT_ALBUM || key == QMZP_SORT_GENRE;
  // Keys are read once; equal keys keep their order in both directions.
  std::vector<std::pair<size_t, QMZ_Media*>> items;
  // Each pair carries its original index, which still finds the right key after the pairs have
  // moved.
  for (size_t i = 0; i < m_mediaList.size(); ++i) items.emplace_back(i, m_mediaList[i]);
  std::vector<std::string> texts(items.size());
  std::vector<long> numbers(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    if (text) texts[i] = TextKey(items[i].second, key);
    else numbers[i] = NumberKey(items[i].second, key);
  }
  std::stable_sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
    if (text) {
      const int c = texts[a.first].compare(texts[b.first]);
      // Strict in both directions, as the sort requires. Bit rates 192, 128, 192 give the original
      // positions 1, 0, 2 ascending and 0, 2, 1 descending.
      return ascending ? c < 0 : c > 0;
    }
    return ascending ? numbers[a.first] < numbers[b.first] : numbers[a.first] > numbers[b.first];
  });
  for (size_t i = 0; i < items.size(); ++i) m_mediaList[i] = items[i].second;
  return S_OK;
}

}  // namespace QMZ::Player
