// The browsing database of a B-series player ("B7.BDB", "B5.BDB"), from
// which the player browses its songs by artist, album, genre, title and
// folder. It is never edited: after every change of the player's song set
// it is built anew from the companion database (QMZ_DeviceLibraryFile.h).
//
// The file, as the player reads it (every number big-endian, every offset
// from the file's first byte, every string UTF-16 big-endian without
// terminator):
//   0    64  "B7 DB Ver 0.01" and blanks (for every model)
//   64    4  file size
//   68    4  checksum: NOT of the 32-bit sum of the bytes from 80 to the end
//   72    8  zero
//   80   80  five table descriptors (artist, album, genre, title, path
//            component): index table offset, string area offset, string
//            count, string area size
//   160  52  song entries offset and count, end of their padding, the views'
//            table offsets (artist: groups, artist-album groups, songs;
//            album: groups, songs; genre: groups, genre-artist groups,
//            genre-artist-album groups, songs; title: songs)
//   212  44  zero
//   256      index tables (u8 length, u24 offset per string), string areas,
//            song entries (0xFF, component count, 10 component indices),
//            then the four views, each area followed by 17 to 32 bytes of
//            0xFF so that the next one begins on a multiple of 16.
// The artist, album, genre and title tables are sorted (ASCII letters
// folded, later-added first among equals); an empty artist, album or genre
// (or one that reads "unknown" in any case) is the first entry and reads
// "Unknown"; an empty title stays empty. Path components keep the order in
// which they first appear.
//
// Songs whose path has more than 10 backslashes, or a component of more
// than 255 units, cannot be stored and are left out; so are records the
// player marked as deleted. Paths are cut at 300 units, tags at 100.
//
// Threads: a builder object is used by one thread at a time; separate
// objects may build at once.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plat/result.h"

namespace QMZ::Main {

// The largest browsing database that is written (the builder's image).
constexpr std::uint32_t kDeviceDatabaseMaxSize = 5160256;

class QMZ_DeviceDatabaseBuilder {
 public:
  QMZ_DeviceDatabaseBuilder();
  ~QMZ_DeviceDatabaseBuilder();
  QMZ_DeviceDatabaseBuilder(const QMZ_DeviceDatabaseBuilder&) = delete;
  QMZ_DeviceDatabaseBuilder& operator=(const QMZ_DeviceDatabaseBuilder&) = delete;

  // Reads the companion file and writes the browsing database to
  // databasePath (a temporary file renamed over it). An error, with nothing
  // written, when the companion cannot be read or is not a sound companion
  // file, when its songs have more than 20,000 distinct path components, or
  // when the database would be larger than kDeviceDatabaseMaxSize; the
  // error's message says which.
  plat::Status Build(const std::string& companionPath, const std::string& databasePath);
  // The same from the companion file's bytes to the database's bytes.
  plat::Result<std::vector<std::uint8_t>> BuildImage(const std::uint8_t* companion, std::size_t size);

 private:
  struct State;
  std::unique_ptr<State> m_pState;
};

// One build with a builder of its own.
plat::Status BuildDeviceDatabase(const std::string& companionPath, const std::string& databasePath);

}  // namespace QMZ::Main
