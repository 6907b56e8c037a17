// The rules of the library panes that need no window: the item clipboard,
// new-playlist names, playlist renames, the playing row after a deletion,
// the list's kind images and row texts, and where a damaged library file
// is kept.
//
// Threads: any; the objects belong to one thread at a time.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "QMZ_Library/QMZ_Library.h"
#include "plat/types.h"

namespace QMZ::Main {

// The id of an item handed to the player: the row key in the high 16 bits,
// the playlist index in the low 16 bits.
constexpr unsigned QMZ_MakeMediaId(unsigned key, unsigned playlist) { return (key << 16) | (playlist & 0xFFFFu); }
constexpr unsigned QMZ_MediaIdKey(unsigned id) { return id >> 16; }
constexpr unsigned QMZ_MediaIdPlaylist(unsigned id) { return id & 0xFFFFu; }

// Rows cut or copied from a playlist: the source playlist, the mode and the
// rows' keys (positions in the source playlist), each once, in the order
// the rows were selected, with the library index each key named then.
class QMZ_ItemClipboard {
 public:
  enum { kMove = 0, kCopy = 1, kEmpty = -1 };
  // indices: the library index of each key (same order and length).
  void Set(int source, int mode, const std::vector<UINT>& keys, const std::vector<UINT>& indices);
  void Clear();
  bool IsEmpty() const { return m_Keys.empty(); }
  int GetSource() const { return m_nSource; }
  int GetMode() const { return m_nMode; }
  const std::vector<UINT>& GetKeys() const { return m_Keys; }
  // The keys are positions: they go stale when the source playlist's
  // contents change (playlist) or when the playlist indices move (a
  // playlist removed: playlist -1). The clipboard is then emptied.
  void OnPlaylistChanged(int playlist);
  // Whether every key still names the library index it named when taken
  // (index_of: the source playlist's library index of a key).
  template <typename IndexOf>
  bool StillValid(IndexOf index_of) const {
    for (std::size_t i = 0; i < m_Keys.size(); ++i)
      if (index_of(m_Keys[i]) != m_Indices[i]) return false;
    return true;
  }

 private:
  int m_nSource = -1;
  int m_nMode = kEmpty;
  std::vector<UINT> m_Keys;
  std::vector<UINT> m_Indices;
};

// "<base> #n" for the first n from 1 that no playlist has.
std::string ProposePlaylistName(const QMZ::Library::QMZ_PlaylistSet& set, const std::string& base);

// What a label edit of a playlist node comes to.
enum class QMZ_RenameVerdict {
  Keep,        // empty, or unchanged: nothing happens
  BadChars,    // holds one of \ / : * ? " < > |
  Rename,      // no playlist has the name: the playlist takes it
  SameItself,  // the edited playlist itself has the name (letter case only)
  Taken,       // another playlist has it
};
QMZ_RenameVerdict CheckPlaylistRename(const QMZ::Library::QMZ_PlaylistSet& set, unsigned edited,
                                      const std::string& start, const char* text);

// The remaining-keys rule: -2 for an empty array, -1 when the last entry is
// below 1000 (nothing was marked), else the position of the first entry that
// equals the last entry - 1000, -1 when none does.
int PlayingRowAfterDelete(const std::vector<UINT>& remaining);

// The kind image of column 1 for a file type (missing: the file was not
// found at the last check; CD tracks are never missing).
int KindImageOfType(int file_type, bool missing);
// Column 2: the title; the file name without folder and extension when
// both title and artist are empty; at most 259 bytes, cut at a character.
std::string RowTitle(const QMZ::Library::QMZ_LibraryItem& item);
// "%02d:%02d" of whole minutes and seconds, empty for 0.
std::string DurationText(int seconds);
// The file name with its extension.
std::string FileNameOf(const std::string& path);
// The file name without extension, and the extension with its dot.
std::string FileStemOf(const std::string& path);
std::string FileExtOf(const std::string& path);
// Lower-cases ASCII letters only (names are UTF-8).
std::string LowerAscii(std::string text);

// The name a damaged library file is kept under: "<path>.damaged-<UTC
// time as YYYYMMDD-HHMMSS>".
std::string DamagedLibraryName(const std::string& path, std::time_t when);

}  // namespace QMZ::Main
