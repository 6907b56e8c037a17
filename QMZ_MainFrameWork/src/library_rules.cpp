/*
 * Decides questions about library rows, playlist names and file paths without touching a window.
 * The clipboard class is the one part that keeps state; the free functions work from their
 * arguments alone. The path helpers build on each other: FileNameOf finds the last component,
 * FileStemOf and FileExtOf split it, and RowTitle falls back on the stem.
 */
#include "QMZ_LibraryRules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "QMZ_Media/QMZ_Media.h"

namespace QMZ::Main {

// Replaces the old content with key and index pairs, stopping at the shorter list. A repeated key
// keeps its first index: keys 5, 7, 5 with indices 0, 1, 2 are stored as 5, 7 with 0, 1.
void QMZ_ItemClipboard::Set(int source, int mode, const std::vector<UINT>& keys, const std::vector<UINT>& indices) {
  Clear();
  m_nSource = source;
  m_nMode = mode;
  for (std::size_t i = 0; i < keys.size() && i < indices.size(); ++i) {
    if (std::find(m_Keys.begin(), m_Keys.end(), keys[i]) != m_Keys.end()) continue;
    m_Keys.push_back(keys[i]);
    m_Indices.push_back(indices[i]);
  }
}

void QMZ_ItemClipboard::Clear() {
  m_nSource = -1;
  m_nMode = kEmpty;
  m_Keys.clear();
  m_Indices.clear();
}

void QMZ_ItemClipboard::OnPlaylistChanged(int playlist) {
  if (IsEmpty()) return;
  // -1 counts as a change to whichever playlist is the source; a change to another playlist leaves
  // the content alone.
  if (playlist == -1 || playlist == m_nSource) Clear();
}

// Takes the lowest free number: with "Mix #1" present and "Mix #2" absent, the base "Mix" gives
// "Mix #2".
std::string ProposePlaylistName(const QMZ::Library::QMZ_PlaylistSet& set, const std::string& base) {
  for (int n = 1;; ++n) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%s #%d", base.c_str(), n);
    if (set.Find(buf) == QMZ::Library::QMZ_NONE) return buf;
  }
}

// The order matters: empty or unchanged text ends the edit before the character check, and the set
// is searched last. SameItself means the text differs from the start, yet the set still finds the
// edited playlist under it.
QMZ_RenameVerdict CheckPlaylistRename(const QMZ::Library::QMZ_PlaylistSet& set, unsigned edited,
                                      const std::string& start, const char* text) {
  if (!text || !*text || start == text) return QMZ_RenameVerdict::Keep;
  if (std::strpbrk(text, "\\/:*?\"<>|")) return QMZ_RenameVerdict::BadChars;
  const unsigned found = set.Find(text);
  if (found == QMZ::Library::QMZ_NONE) return QMZ_RenameVerdict::Rename;
  return found == edited ? QMZ_RenameVerdict::SameItself : QMZ_RenameVerdict::Taken;
}

// The last element is a marker, the playing row's key plus 1000, and not a row. The list 4, 9,
// 1009 gives row 1; 4, 1009 gives -1 because key 9 is gone; an empty list gives -2.
int PlayingRowAfterDelete(const std::vector<UINT>& remaining) {
  if (remaining.empty()) return -2;
  const UINT last = remaining.back();
  if (last < 1000) return -1;
  for (std::size_t i = 0; i + 1 < remaining.size(); ++i)
    if (remaining[i] + 1000 == last) return static_cast<int>(i);
  return -1;
}

int KindImageOfType(int type, bool missing) {
  // A missing file outranks its type, so type 4 gives 3 instead of 6. CD tracks are exempt.
  if (missing && type != QMZ::Media::QMZ_FILETYPE_CDA) return 3;
  switch (type) {
    case 1: case 2: case 3: return 4;
    case 4: return 6;
    case 5: return 7;
    case 8: return 5;
    case 9: return 8;
    case 13: return 10;
    case 18: return 11;
    case 19: return 12;
    case 20: return 13;
    default: return 3;
  }
}

std::string FileNameOf(const std::string& path) {
  // A CD track's path is in the drive table's form: "E:\Track01.cda".
  const bool driveForm = path.size() > 2 && path[1] == ':' && path[2] == '\\' &&
                         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  // A backslash separates parts in the drive form alone; elsewhere it is an ordinary character, so
  // "/m/a\b.mp3" yields "a\b.mp3".
  const std::size_t slash = path.find_last_of(driveForm ? '\\' : '/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A dot in first place starts a name, not an extension: ".mp3" is all stem. "a.tar.gz" gives
// "a.tar".
std::string FileStemOf(const std::string& path) {
  const std::string name = FileNameOf(path);
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string FileExtOf(const std::string& path) {
  const std::string name = FileNameOf(path);
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

// Bytes outside A to Z stay as they are, so UTF-8 text survives and the locale has no say.
std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The file stem stands in when title and artist are both empty; a row with just an artist keeps
// its empty title.
std::string RowTitle(const QMZ::Library::QMZ_LibraryItem& item) {
  std::string title = item.m_sTitle.empty() && item.m_sArtist.empty() ? FileStemOf(item.m_sPath) : item.m_sTitle;
  if (title.size() > 259) {
    // The cut must not split a UTF-8 character. If a three-byte one starts at byte 258, byte 259
    // is a continuation byte, so the cut moves back to 258.
    std::size_t cut = 259;
    while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) --cut;
    title.resize(cut);
  }
  return title;
}

// Minutes are not carried into hours: 3725 seconds gives "62:05". Zero gives no text.
std::string DurationText(int seconds) {
  if (seconds == 0) return {};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d", seconds / 60, seconds % 60);
  return buf;
}

// The stamp is in UTC and runs from year to second, so names sort by time; two calls within one
// second give the same name.
std::string DamagedLibraryName(const std::string& path, std::time_t when) {
  std::tm t{};
  gmtime_r(&when, &t);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &t);
  return path + ".damaged-" + buf;
}

}  // namespace QMZ::Main
