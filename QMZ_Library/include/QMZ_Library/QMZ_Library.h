// The media library model: one list of library items (one per file path) and
// a set of named playlists whose entries are library indices. QMZ_Manager is
// the facade; the main program reads the playlist set and the library through
// it and changes them only through its operations.
//
// Threads: the model takes no lock. The manager lock is held by the user-
// interface thread around the add and refresh jobs; nothing else takes it.
// Indices are unsigned and QMZ_NONE (0xFFFFFFFF) means "none" throughout.
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include "plat/thread.h"
#include "plat/types.h"

class CWnd;
class CDialog;

namespace QMZ::Media {
class QMZ_Media;
}
namespace QMZ::Dialog {
class QMZ_Dialog_CommonProgress;
}
namespace QMZ::Lyrics {
class QMZ_Lyrics;
}

namespace QMZ::Library {

constexpr unsigned QMZ_NONE = 0xFFFFFFFFu;
// A playlist never holds more entries than this.
constexpr unsigned QMZ_PLAYLIST_MAX = 10000;

// The error that SaveToFile and LoadFromFile let reach their caller when a
// read or write of the library file fails (a full disk, a device error).
// When a save fails this way, the previous file is still in place.
class QMZ_FileException : public std::runtime_error {
 public:
  QMZ_FileException(DWORD code, std::string file, const std::string& what)
      : std::runtime_error(what), m_code(code), m_file(std::move(file)) {}
  DWORD m_code;        // Win32 error number
  std::string m_file;  // the file that failed
};

// The ordering of library paths. Paths are compared byte for byte: two
// paths that differ in letter case are two files on this platform.
struct QMZ_CompareFileName {
  bool operator()(const std::string& a, const std::string& b) const { return a < b; }
};

class QMZ_Manager;

// One file of the library. Texts are UTF-8.
class QMZ_LibraryItem {
 public:
  QMZ_LibraryItem(const QMZ_LibraryItem&) = default;
  QMZ_LibraryItem& operator=(const QMZ_LibraryItem&) = delete;
  ~QMZ_LibraryItem() = default;

  // Reads the file again through the media item model and copies its tags
  // and properties; 1 when any field changed, else 0 (also when the file's
  // kind is unknown or no item can be made of it).
  int Update();

  // Numbers parsed from the track and disc texts ("3 / 12" gives 3 and 12,
  // "7" gives 7 and 0).
  int GetMediaTrackNo() const;
  int GetMediaTrackMax() const;
  int GetMediaDiskNo() const;
  int GetMediaDiskMax() const;

  // For the jobs, which read while the library is in use: reads the file
  // into this item (a copy of a library item, never the library's own) and
  // answers true only for one complete read: a regular file of a known kind,
  // above 0 bytes, whose tag was read whole. Any thread.
  bool ReadWhole();
  // Takes every field of a read of the same item; the reference count and
  // the user parameter stay.
  void TakeRead(const QMZ_LibraryItem& read);

  std::int32_t m_nRefCount = 0;   // playlist entries, in all playlists, holding this item
  std::string m_sPath;            // full path as added
  std::int32_t m_nUserParam = 0;  // free mark for the main program; not stored
  std::int32_t m_bMissing = 0;    // 1 when the file was not found at the last check; not stored
  std::string m_sTitle, m_sArtist, m_sAlbum, m_sComposer, m_sGenre, m_sYear, m_sComment,
      m_sCopyright;
  std::string m_sTrack;           // "5" or "5 / 12"
  std::string m_sDisc;            // "1 / 2"
  std::string m_sSpareA, m_sSpareB;
  std::uint32_t m_nFileSize = 0;  // bytes
  std::string m_sChannel;
  std::int32_t m_nBitRate = 0;    // bits per second
  std::int32_t m_nSampleRate = 0; // Hz
  std::int32_t m_nDuration = 0;   // seconds
  std::int32_t m_bLyrics = 0;     // 1 when the file carries accepted synchronised lyrics
  std::string m_sSpareC;
  std::int32_t m_nReserved = 0;
  std::int32_t m_nUserValue1 = 0;
  std::uint8_t m_nUserFlag = 0;
  std::int32_t m_nUserValue[4] = {0, 0, 0, 0};  // user values 2 to 5
  std::string m_sResolution;      // "640 X 480" for video and picture items; not stored

 private:
  friend class QMZ_Manager;
  friend class QMZ_Library;
  QMZ_LibraryItem() = default;
  // The same from a media item the caller holds; 0 for null. complete, when
  // given, tells whether every field was read (a tag that fails midway
  // leaves it false).
  int Update(QMZ::Media::QMZ_Media* media, bool* complete = nullptr);
  // Reads the path's attributes: sets the missing flag; 1 when the file exists.
  int CheckFileExist();
  int IsFileExist() const { return m_bMissing == 0; }
};

// One playlist entry.
class QMZ_PlaylistItem {
 public:
  QMZ_PlaylistItem(const QMZ_PlaylistItem&) = default;
  QMZ_PlaylistItem& operator=(const QMZ_PlaylistItem&) = default;
  std::uint32_t m_nLibraryIndex = QMZ_NONE;

 private:
  friend class QMZ_Playlist;
  friend class QMZ_Manager;
  explicit QMZ_PlaylistItem(std::uint32_t index) : m_nLibraryIndex(index) {}
};

// A named list of at most QMZ_PLAYLIST_MAX entries.
class QMZ_Playlist {
 public:
  QMZ_Playlist(const QMZ_Playlist&) = delete;
  QMZ_Playlist& operator=(const QMZ_Playlist&) = delete;

  unsigned Count() const { return static_cast<unsigned>(m_items.size()); }
  QMZ_PlaylistItem& operator[](unsigned position) { return m_items[position]; }
  const QMZ_PlaylistItem& operator[](unsigned position) const { return m_items[position]; }
  // Exchanges two entries; both positions must be valid.
  void SwapItem(unsigned a, unsigned b);
  // Accept their arguments and change nothing.
  void MoveItem(std::vector<unsigned> positions, unsigned target);
  void Reorder(std::vector<unsigned> order);

  std::string m_sName;

 private:
  friend class QMZ_PlaylistSet;
  friend class QMZ_Manager;
  explicit QMZ_Playlist(std::string name);
  ~QMZ_Playlist();
  // Appends an entry; the position, or QMZ_NONE when the playlist is full.
  unsigned Insert(unsigned libraryIndex);
  void Remove(unsigned position);
  void Clear();

  std::vector<QMZ_PlaylistItem> m_items;
  friend struct std::default_delete<QMZ_Playlist>;
};

class QMZ_PlaylistSet {
 public:
  QMZ_PlaylistSet(const QMZ_PlaylistSet&) = delete;
  QMZ_PlaylistSet& operator=(const QMZ_PlaylistSet&) = delete;

  unsigned Count() const { return static_cast<unsigned>(m_lists.size()); }
  QMZ_Playlist& operator[](unsigned index) { return *m_lists[index]; }
  const QMZ_Playlist& operator[](unsigned index) const { return *m_lists[index]; }
  // The first playlist whose name equals the text exactly, or QMZ_NONE.
  unsigned Find(const char* name) const;
  void SwapItem(unsigned a, unsigned b);
  void MoveItem(std::vector<unsigned> positions, unsigned target);
  void Reorder(std::vector<unsigned> order);

 private:
  friend class QMZ_Manager;
  QMZ_PlaylistSet();
  ~QMZ_PlaylistSet();
  unsigned Insert(const char* name);
  void Remove(unsigned index);
  void Clear();

  std::vector<std::unique_ptr<QMZ_Playlist>> m_lists;
};

using QMZ_LibraryItems = std::vector<std::unique_ptr<QMZ_LibraryItem>>;

// The library's path look-up: each path maps to its first item. Open
// addressing over the items' own path texts, so no path is held twice; a
// slot keeps the path's hash beside the item index.
class QMZ_PathIndex {
 public:
  static std::uint64_t Hash(const std::string& path);
  void Clear();
  // The index of the first item with exactly this path, or QMZ_NONE.
  unsigned Find(const std::string& path, std::uint64_t hash, const QMZ_LibraryItems& items) const;
  // Maps the path to the item unless it is mapped already; false then.
  bool Insert(std::uint64_t hash, unsigned index, const QMZ_LibraryItems& items);
  // Maps every item's path, the first of equal paths winning; hashes may
  // be given (one per item) or are computed.
  void Rebuild(const QMZ_LibraryItems& items, const std::vector<std::uint64_t>* hashes = nullptr);

 private:
  void Grow();
  std::vector<std::uint32_t> m_slots;  // item index + 1; 0 is empty
  std::vector<std::uint64_t> m_hashes;
  size_t m_count = 0;
};

class QMZ_Library {
 public:
  QMZ_Library(const QMZ_Library&) = delete;
  QMZ_Library& operator=(const QMZ_Library&) = delete;

  unsigned Count() const { return static_cast<unsigned>(m_items.size()); }
  QMZ_LibraryItem& operator[](unsigned index) { return *m_items[index]; }
  const QMZ_LibraryItem& operator[](unsigned index) const { return *m_items[index]; }
  // Sets the user parameter of every item to 0; the argument is not used.
  void ClearUserParam(long unused = 0);

 private:
  friend class QMZ_Manager;
  QMZ_Library();
  ~QMZ_Library();
  // The index of the item with exactly this path, or QMZ_NONE.
  unsigned Find(const char* path) const;
  // Adds the path when absent and returns its index. With media ==
  // (QMZ_Media*)1 the file is not read; otherwise the item is refreshed from
  // the media object (or from its file when media is null).
  unsigned Add(const char* path, QMZ::Media::QMZ_Media* media);
  void Remove(unsigned index);
  void Clear();
  // Refreshes the item as Add does; returns the index.
  unsigned Refresh(unsigned index, QMZ::Media::QMZ_Media* media);
  // Makes the path map hold each path once, mapped to its first item.
  void RebuildMap();

  QMZ_LibraryItems m_items;
  QMZ_PathIndex m_map;  // path -> index
};

class QMZ_Manager {
 public:
  explicit QMZ_Manager(int mode = 1);
  virtual ~QMZ_Manager();
  QMZ_Manager(const QMZ_Manager&) = delete;
  QMZ_Manager& operator=(const QMZ_Manager&) = delete;

  // The index of the first playlist with that name, or of a new one.
  unsigned InsertPlaylist(const char* name);
  // Removes every entry; with keep == 0 also deletes the playlist (later
  // playlists move down by one). The playlist must exist.
  void RemovePlaylist(unsigned playlist, int keep);
  // Appends the item to the playlist and counts the reference: the position,
  // or QMZ_NONE when the playlist or item is unknown or the playlist is full.
  unsigned InsertPlaylistItem(unsigned playlist, unsigned libraryIndex);
  // Adds the path to the library (media == (QMZ_Media*)1: without reading the
  // file) and appends it; QMZ_NONE when it cannot be appended (the item then
  // stays in the library with its count unchanged).
  unsigned InsertPlaylistItem(unsigned playlist, const char* path, QMZ::Media::QMZ_Media* media);
  void RemovePlaylistItem(unsigned playlist, unsigned position);
  // The entry's library index, or QMZ_NONE when out of range.
  unsigned GetLibraryIndex(unsigned playlist, unsigned position) const;
  // The entry's item; playlist and position must be valid (see GetLibraryIndex).
  QMZ_LibraryItem& GetLibraryItem(unsigned playlist, unsigned position);
  unsigned ShowNewPlaylistDialog(void* parent);

  // The library file. SaveToFile: 1 when written, 0 when the file cannot be
  // created; a failing write throws QMZ_FileException and leaves the
  // previous file as it was. LoadFromFile: 1 when the whole file was read and
  // the model replaced; 0 (model untouched, reason logged) for a file that
  // cannot be opened or is damaged; a failing read throws QMZ_FileException.
  int SaveToFile(const char* path);
  int LoadFromFile(const char* path);
  // Drops items that no playlist entry holds and renumbers the entries.
  void PackLibrary();

  // Fills out with the supported files of a folder (by the extensions of
  // QMZ_LibrarySupportFormatSet), in name order; with recurse != 0 also of
  // its subfolders, depth first. Hidden entries are skipped. Returns the count.
  unsigned GetFolderFiles(const char* folder, std::vector<std::string>& out, int recurse);
  std::vector<std::string> GetFolderFiles(const char* folder, int recurse);

  // ---- the add dialogs (user-interface thread) ----
  // Each asks the user on the window layer's pickers and hands the paths to
  // ShowPlaylist_AddFiles as one job; the playlist the files went to, or -1
  // (nothing changed) for a cancel, an empty choice or a folder root. A
  // playlist made for the add (playlist -1) is removed again when nothing
  // was added.
  //
  // Files: songs and list files (M3U, PLS) together; each chosen file's kind
  // says which, and the songs and the lists' entries keep the order chosen.
  // Playlist -1 gives the playlist of string 5248.
  unsigned ShowAddFilesDialog(CWnd* parent, unsigned playlist);
  // One list file; playlist -1 gives a playlist named after it.
  unsigned ShowAddM3uFileDialog(CWnd* parent, unsigned playlist);
  // The songs of one folder (not its subfolders); the browser opens in the
  // user's music folder; playlist -1 gives a playlist named after it.
  unsigned ShowAddFolderDialog(CWnd* parent, unsigned playlist);

  // ---- jobs under the progress dialog (user-interface thread) ----
  // The library and the playlists are left alone while a job runs (the
  // caller keeps painting and playing from them): the job reads files into
  // copies of their items, and the operation applies the reads when the
  // dialog has ended.
  //
  // Adds the paths to the library and appends them to the playlist, then
  // reads them: all or nothing. The number of entries read (adjacent repeats
  // once); 0 with everything as before when the user cancels, the job fails
  // or the dialog cannot run. Paths beyond the playlist's 10,000 entries
  // join the library without an entry, and the dialog says how many.
  int ShowPlaylist_AddFiles(CWnd* parent, unsigned playlist, std::vector<std::string>& paths);
  // Reads every entry of the playlist again, item by item: an item takes
  // all fields of one complete read or keeps its own (a file gone, unreadable
  // or with a damaged tag changes nothing); a cancel keeps the reads done.
  int ShowPlaylist_Update(CWnd* parent, unsigned playlist);
  // The CD exchange: the owner runs the job on a thread of its own and
  // reports through the forms below; doneEvent is a plat::Event the owner
  // keeps. The dialog closes when the event is set or the user cancels.
  void ShowPlaylist_CDFiles(CWnd* owner, void* doneEvent, UINT message, UINT code, int total, int mode);
  // One step (any thread): 1 go on, 0 cancelled or no running dialog.
  static int ShowPlaylist_CDFiles(CDialog* progress, const char* name, int index, int total, int mode);
  // The ends (any thread); the event is set even without a running dialog.
  static void ShowPlaylist_CDFiles(CDialog* progress, void* doneEvent, int count);
  static void ShowPlaylist_CDFiles(CDialog* progress, void* doneEvent, int total, int failed);
  // Empties the playlist and puts the tracks of the audio CD in the drive
  // whose letter begins path into it ("E:\Track01.CDA" on), with their sizes,
  // rates and lengths, named from the CD database of the settings when
  // useCdDatabase is set: all or nothing (a cancel leaves the library and
  // the playlist as they were). The number of tracks put in. A path that
  // is not a CD drive is added as a folder (not its subfolders) in the
  // same way. Playlist -1, or a drive without tracks, gives 0.
  int ShowPlaylist_AddCDRom(CWnd* parent, unsigned playlist, const char* path, int useCdDatabase);
  // Removes repeated indices from the list (keeping the first of each and
  // the order), then refreshes those items (recognise 0, as
  // ShowPlaylist_Update does) or names each file by audio recognition
  // (recognise 1; items that are not recognised stay as they are). The
  // list's length.
  int ShowPlaylist_UpdateEx(CWnd* parent, std::vector<unsigned>& indices, int recognise);
  // Lyrics import and deletion for (library index, result) pairs; results:
  // 0 not done, 1 nothing to do, 2 done. Each song's file is rewritten whole
  // or left as it was; a cancel stops before the next song. The number of
  // results 2.
  int ShowLyricAutoImportDialog(CWnd* parent, std::vector<std::pair<unsigned, int>>& items);
  int ShowLyricDeleteDialog(CWnd* parent, std::vector<std::pair<unsigned, int>>& items);

  // ---- the tag editor and file properties of one playlist entry ----
  // Each resolves (playlist, position) to its library item (0 for an
  // invalid playlist or position, or an entry without an item), runs its
  // dialog modally on this (user-interface) thread, the tag editor then
  // writes what the user changed, and the item is refreshed from the file
  // by one complete read (a failed read keeps its fields): 1 when a field
  // of the item changed, else 0.
  int ShowID3EditDialog(CWnd* parent, unsigned playlist, unsigned position);
  int ShowPropertyDialog(CWnd* parent, unsigned playlist, unsigned position);
  // Forwarding the contents pane's answers into a tag editor: they act only
  // on a tag editor of this process that is open, called on its own thread;
  // anything else (null, an ended or unknown dialog) does nothing, and
  // GetFilePath answers "".
  static void ID3EditDialog_ADDItem(CDialog* dialog, const char* text, int clearFirst);
  static int SetID3EditDialogItem(CDialog* dialog, int field, const char* text);
  static std::string GetFilePath(CDialog* dialog);

  // ---- the lyrics dialogs of one entry (user-interface thread) ----
  // Each gives 0 for an unknown playlist or position. The popup shows the
  // lyrics an MP3 file carries: 0 (nothing shown) when it carries none,
  // else 1 once closed. The search tells the user when the item has lyrics
  // already (0); otherwise 1 when it ended with lyrics written into the song
  // and the item's read changed it, else 0.
  int ShowLyricDialog(CWnd* parent, unsigned playlist, unsigned position);
  int ShowLyricSearchDialog(CWnd* parent, unsigned playlist, unsigned position);

  int m_nMode;
  QMZ_PlaylistSet m_PlaylistSet;
  QMZ_Library m_Library;

 protected:
  // Appends each path to the playlist (playlist QMZ_NONE: the playlist named
  // "새 재생목록"); the playlist index, or QMZ_NONE.
  unsigned AddFiles(unsigned playlist, std::vector<std::string>& paths);
  unsigned AddFiles_M3U(unsigned playlist, const char* path);
  // Adds nothing: tells the user so in a message box (text 5230, caption
  // 5231, no owner) and answers 0. Call on a thread that may show a box.
  unsigned AddFolder(unsigned playlist, const char* path);

  plat::CriticalSection m_csLock;  // held by the UI thread around add and refresh jobs

  static unsigned ShowPlaylist_UpdateFunc(QMZ::Dialog::QMZ_Dialog_CommonProgress* dialog);
  static unsigned ShowPlaylist_CDUpdateFunc(QMZ::Dialog::QMZ_Dialog_CommonProgress* dialog);
  static unsigned staticShowPlaylist_AddCDRom(QMZ::Dialog::QMZ_Dialog_CommonProgress* dialog);
  static unsigned staticShowPlaylist_UpdateEx(QMZ::Dialog::QMZ_Dialog_CommonProgress* dialog);
  static unsigned ShowLyricAutoImportDialogFunc(QMZ::Dialog::QMZ_Dialog_CommonProgress* dialog);
  static unsigned ShowLyricDeleteDialogFunc(QMZ::Dialog::QMZ_Dialog_CommonProgress* dialog);

 private:
  // The add of the dialogs: into playlist, or a playlist named name made
  // for it (removed again when nothing was added); the playlist or -1.
  unsigned AddChosen(CWnd* parent, unsigned playlist, const std::string& name, std::vector<std::string>& paths);
  // Each (library index, read) pair: the item takes the read's fields.
  void ApplyReads(const std::vector<std::pair<unsigned, const QMZ_LibraryItem*>>& reads);
  // Reads the items of the list (none or past the items passed over) again
  // under the progress dialog, item by item.
  void RefreshItems(CWnd* parent, const std::vector<unsigned>& list);
  int RunLyricsDialog(CWnd* parent, std::vector<std::pair<unsigned, int>>& items,
                      unsigned (*fn)(QMZ::Dialog::QMZ_Dialog_CommonProgress*));

 protected:

 private:
  // Frees the library and playlists that a load replaced, off the caller's
  // thread; the next load and the destructor wait for it.
  std::thread m_freeing;
  void WaitForFreeing();
};

// The process-wide lyrics engine that item refreshes hand MP3 heads to: made
// by the first manager (null when the lyrics kit cannot be loaded), never
// deleted.
QMZ::Lyrics::QMZ_Lyrics* LyricsEngine();
void EnsureLyricsEngine();

// Where the suite keeps the library file: "user.dat" in the user's data folder.
std::string UserDataFilePath();

}  // namespace QMZ::Library
