// The companion song database of a B-series player ("B7_QDB.BDB",
// "B5_QDB.BDB"): one record per song on the player with its path and four
// tags. It is the master copy of the player's song list, from which the
// browsing database is built (QMZ_DeviceDatabase.h).
//
// QMZ_DeviceLibraryFile holds a whole file image (the 256-byte header, the
// 10,000-entry offset table and the 5,120,000-byte record area) and a map
// from path, compared ignoring the case of ASCII letters, to record index.
// Records are addressed through the offset table; deleting one moves the
// records after it down in one block move, and removing many closes the
// gaps in one pass.
//
// Texts are UTF-8 here and UTF-16 big-endian in the file. The limits on a
// record's texts count what the code page 949 counts (Cp949Length): path
// 300, title 200, artist 300, album 100, genre 50.
//
// Threads: no locks. One thread at a time (the sync's worker while the
// user-interface thread waits in its popup, the user-interface thread
// otherwise).
#pragma once
#include <cstdint>
#include <unordered_map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace QMZ::Main {

// One song as the sync exchanges it. Note the order: the file stores path,
// artist, album, genre, title.
struct QMZ_DeviceSongRecord {
  std::string strPath;
  std::string strTitle;
  std::string strArtist;
  std::string strAlbum;
  std::string strGenre;
};

class QMZ_DeviceLibraryFile {
 public:
  // An empty image, as after Reset.
  QMZ_DeviceLibraryFile();
  ~QMZ_DeviceLibraryFile();
  QMZ_DeviceLibraryFile(const QMZ_DeviceLibraryFile&) = delete;
  QMZ_DeviceLibraryFile& operator=(const QMZ_DeviceLibraryFile&) = delete;

  // Header of blanks with the title line and the fields 256, 10,000, 0,
  // 5,120,000, 0; offset table and record area all blanks; map emptied.
  void Reset();

  // Adds one record under the player path, or, when that is empty, under
  // the record's own path; a leading drive ("X:") is dropped. A record
  // already stored under that path (in any letter case) is replaced.
  // 0, with nothing changed, when a text is over its limit, the record
  // area has no room, or the table already holds 10,000 other records;
  // else 1.
  int AddRecord(const QMZ_DeviceSongRecord& record, std::string_view playerPath);
  // 0 when index is not a record; else fills the five texts and answers 1.
  int GetRecord(int index, QMZ_DeviceSongRecord* record) const;
  // The index of the record with that path (letter case ignored; a leading
  // drive dropped), or -1.
  int FindRecord(std::string_view path) const;
  // Removes the record; 0 when index is not a record (-1 included), else 1.
  int DeleteRecord(int index);
  // Removes the records of the listed player files, and of every record
  // below a listed path that is not itself a record (a folder: "\MUSIC"
  // takes "\MUSIC\a.mp3" but not "\MUSICAL\a.mp3").
  void RemoveRecords(const std::vector<std::string>& paths);
  int GetCount() const;

  // Writes the header, the offset table and the used part of the record
  // area (40,256 bytes and more) to a temporary file beside path and
  // renames it over path. 0 when that fails, else 1.
  int Save(const std::string& path) const;
  // Reads a companion file. 0 with the image unchanged when the file cannot
  // be opened. 0 with an empty image when what it holds is not a sound
  // companion file: shorter than its header, table and used area, a count
  // above 10,000, offsets that do not rise through the used area, records
  // or texts that do not fit where they lie, or two records with the same
  // path. 1 otherwise.
  int Load(const std::string& path);
  // Copies the header, offset table, record area and map of other.
  void CopyFrom(const QMZ_DeviceLibraryFile& other);

  // The image from its first byte (for the tests' byte tables).
  const std::uint8_t* Image() const { return m_pImage.get(); }
  // The bytes Save writes: 40,256 + used.
  std::uint32_t FileSize() const;

 private:
  std::uint32_t Count() const;
  std::uint32_t Used() const;
  std::uint32_t Offset(std::uint32_t index) const;
  std::string PathOf(std::uint32_t index) const;

  std::unique_ptr<std::uint8_t[]> m_pImage;
  // Keys are the paths with ASCII letters in lower case.
  std::unordered_map<std::string, int> m_Map;
};

}  // namespace QMZ::Main
