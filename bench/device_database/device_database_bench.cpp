// Browsing databases for 20,000 songs in two companion files of 10,000
// records (the format's limit): Latin and Korean tags, about 2,000 artists,
// 4,000 albums, 20 genres, paths one to four folders deep. Reports songs per
// second for adding records, loading a companion file and building the
// browsing database, and compares the build with SQLite making the same four
// browsing orders in the same run: the songs put in an in-memory table, an
// index per view, each view read back in order.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QMZ_DeviceDatabase.h"
#include "QMZ_DeviceLibraryFile.h"
#include "plat/file.h"
#include "plat/path.h"

using QMZ::Main::QMZ_DeviceLibraryFile;
using QMZ::Main::QMZ_DeviceSongRecord;

namespace {

// Makes the songs once, then repeats five timed steps: adding records to two images, loading the
// companion files, building the databases from file to file, building them from bytes in memory,
// and the SQLite counterpart. The steps depend on their order: the images are saved, untimed,
// before they are loaded, and the saved files feed both kinds of build. A step that reports
// failure aborts the program, so the printed medians come from complete runs.
constexpr int kSongs = 20000;
// The loops in main go over exactly two files, so twice this must equal kSongs: the last index
// used is 1 * 10000 + 9999 = 19999.
constexpr int kPerFile = 10000;
// An odd count gives Median a true middle value, the eighth of 15 sorted times.
constexpr int kRuns = 15;

std::vector<QMZ_DeviceSongRecord> MakeSongs() {
  static const char* kGenres[20] = {"Rock", "Pop", "Jazz", "Blues", "Classical", "가요", "발라드", "댄스", "Hip-Hop",
                                    "R&B", "Folk", "Country", "Metal", "Punk", "Soul", "Reggae", "트로트", "OST",
                                    "Electronic", "Latin"};
  std::vector<QMZ_DeviceSongRecord> songs;
  songs.reserve(kSongs);
  for (int i = 0; i < kSongs; ++i) {
    // 7919 shares no factor with 2000, so any 2,000 consecutive songs visit each artist once, in
    // scattered order: song 0 has artist 0, song 1 has 1919, song 2 has 1838. The largest product,
    // 19999 * 7919, is about 158 million and fits an int.
    const int artist = (i * 7919) % 2000;
    const int album = (artist * 2 + i % 2) % 4000;
    const bool korean = artist % 3 == 0;
    QMZ_DeviceSongRecord s;
    s.strArtist = korean ? "가수 " + std::to_string(artist) : "The Artist " + std::to_string(artist);
    s.strAlbum = korean ? "앨범 제목 " + std::to_string(album) : "Album Title " + std::to_string(album);
    // The genre follows from the artist, so an artist never spans two genres: artist 1919 gets
    // index 19, "Latin".
    s.strGenre = kGenres[artist % 20];
    s.strTitle = korean ? "노래 " + std::to_string(i) : "Song Title Number " + std::to_string(i);
    // One to four folders deep.
    std::string path = "\\MUSIC";
    // The three tests build on each other: with i % 4 == 2 the first two hold and the song lies in
    // \MUSIC\genre\artist.
    if (i % 4 >= 1) path += "\\" + s.strGenre;
    if (i % 4 >= 2) path += "\\" + s.strArtist;
    if (i % 4 >= 3) path += "\\" + s.strAlbum;
    // The leading number only runs from 1 to 20, but the title holds i, so no two paths are equal.
    s.strPath = path + "\\" + std::to_string(i % 20 + 1) + " " + s.strTitle + ".mp3";
    songs.push_back(std::move(s));
  }
  return songs;
}

// Elapsed time of one call in seconds, on the steady clock, which setting the system time does not
// disturb.
double Seconds(const std::function<void()>& fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Takes its own copy because nth_element reorders the values. Only the element at size / 2 is sure
// to be in its sorted place, which is all that is read. The vector must not be empty.
double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// One check serves every kind of call: open, exec and prepare answer SQLITE_OK, while a step
// answers SQLITE_ROW or SQLITE_DONE. Anything else aborts, so a failed reference never gives a
// time.
void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s: %s\n", what, sqlite3_errmsg(db));
    std::abort();
  }
}

// The reference: one file's songs into an in-memory table, an index per
// view (the texts compared ignoring ASCII case, as the player's tables are
// sorted), each view read back in order. Answers the rows read.
long SqliteViews(const std::vector<QMZ_DeviceSongRecord>& songs, size_t first, size_t count) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(":memory:", &db), db, "open");
  // The batch ends by opening a transaction that the index batch commits, so the inserts share one
  // commit instead of having one each.
  Check(sqlite3_exec(db,
                     "CREATE TABLE songs(id INTEGER PRIMARY KEY, path TEXT, artist TEXT COLLATE NOCASE, "
                     "album TEXT COLLATE NOCASE, genre TEXT COLLATE NOCASE, title TEXT COLLATE NOCASE);"
                     "BEGIN;",
                     nullptr, nullptr, nullptr),
        db, "create");
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO songs VALUES(?,?,?,?,?,?)", -1, &insert, nullptr), db, "prepare");
  for (size_t i = first; i < first + count; ++i) {
    const auto& s = songs[i];
    // Ids start at 0 for each file: with first = 10000, song 10000 gets id 0.
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i - first));
    // SQLITE_STATIC makes SQLite use the text where it lies, without a copy. The strings belong to
    // songs, which must stay unchanged until the statement has run.
    sqlite3_bind_text(insert, 2, s.strPath.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, s.strArtist.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, s.strAlbum.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 5, s.strGenre.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 6, s.strTitle.c_str(), -1, SQLITE_STATIC);
    Check(sqlite3_step(insert), db, "insert");
    // A stepped statement must be reset before new values can be bound to it.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  // The indexes are made once the rows are in, so each is built in one go and not updated per
  // insert. The closing id settles the order of equal texts.
  Check(sqlite3_exec(db,
                     "COMMIT;"
                     "CREATE INDEX by_artist ON songs(artist, album, title, id);"
                     "CREATE INDEX by_album ON songs(album, title, id);"
                     "CREATE INDEX by_genre ON songs(genre, artist, album, title, id);"
                     "CREATE INDEX by_title ON songs(title, id);",
                     nullptr, nullptr, nullptr),
        db, "index");
  long rows = 0;
  // INDEXED BY makes the prepare fail if the named index can't be used. Each ORDER BY matches its
  // index's columns, so no sort is needed, and each index holds all the columns selected, so the
  // table itself isn't read.
  for (const char* sql : {"SELECT id, title, artist, album FROM songs INDEXED BY by_artist ORDER BY artist, album, title, id",
                          "SELECT id, title, album FROM songs INDEXED BY by_album ORDER BY album, title, id",
                          "SELECT id, title, genre, artist, album FROM songs INDEXED BY by_genre "
                          "ORDER BY genre, artist, album, title, id",
                          "SELECT id, title FROM songs INDEXED BY by_title ORDER BY title, id"}) {
    sqlite3_stmt* q = nullptr;
    Check(sqlite3_prepare_v2(db, sql, -1, &q, nullptr), db, sql);
    // An error ends this loop just as the last row does; the caller notices it by the row count.
    while (sqlite3_step(q) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_int(q, 0));
      benchmark::DoNotOptimize(sqlite3_column_text(q, 1));
      ++rows;
    }
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::string folder = *plat::UniqueTempFolder("devdb-bench");
  const std::vector<QMZ_DeviceSongRecord> songs = MakeSongs();
  const std::string companion[2] = {plat::Join(folder, "a_QDB.BDB"), plat::Join(folder, "b_QDB.BDB")};
  const std::string database[2] = {plat::Join(folder, "a.BDB"), plat::Join(folder, "b.BDB")};

  std::vector<double> add, load, build, memory, sqlite;
  std::vector<std::uint8_t> bytes[2];
  auto images = std::make_unique<QMZ_DeviceLibraryFile[]>(2);
  for (int run = 0; run < kRuns; ++run) {
    add.push_back(Seconds([&] {
      for (int f = 0; f < 2; ++f) {
        // From the second run on, the images still hold the 10,000 records loaded in the run
        // before, which is the format's limit, so they are emptied first. This counts in the add
        // time.
        images[f].Reset();
        for (int i = 0; i < kPerFile; ++i)
          if (!images[f].AddRecord(songs[static_cast<size_t>(f * kPerFile + i)], "")) std::abort();
      }
    }));
    // Saving is not timed, but must come before the load and both builds, which read these files.
    for (int f = 0; f < 2; ++f)
      if (!images[f].Save(companion[f])) std::abort();
    load.push_back(Seconds([&] {
      for (int f = 0; f < 2; ++f)
        if (!images[f].Load(companion[f]) || images[f].GetCount() != kPerFile) std::abort();
    }));
    build.push_back(Seconds([&] {
      for (int f = 0; f < 2; ++f)
        if (!QMZ::Main::BuildDeviceDatabase(companion[f], database[f])) std::abort();
    }));
    // Read outside the timer, so the next step measures the build alone.
    for (int f = 0; f < 2; ++f) bytes[f] = *plat::ReadFileBytes(companion[f]);
    memory.push_back(Seconds([&] {
      // One builder makes both images in turn; creating and destroying it is part of the time.
      QMZ::Main::QMZ_DeviceDatabaseBuilder builder;
      for (int f = 0; f < 2; ++f)
        if (!builder.BuildImage(bytes[f].data(), bytes[f].size())) std::abort();
    }));
    sqlite.push_back(Seconds([&] {
      // Each of the 10,000 songs must come back once per view, so 40,000 rows per file.
      for (int f = 0; f < 2; ++f)
        if (SqliteViews(songs, static_cast<size_t>(f * kPerFile), kPerFile) != 4 * kPerFile) std::abort();
    }));
  }
  const double a = Median(add), l = Median(load), b = Median(build), m = Median(memory), s = Median(sqlite);
  std::printf("%d songs in 2 companion files of %d records; median of %d runs\n", kSongs, kPerFile, kRuns);
  std::printf("companion file %.2f MB, browsing database %.2f MB\n", double(*plat::FileSize(companion[0])) / 1e6,
              double(*plat::FileSize(database[0])) / 1e6);
  std::printf("AddRecord             %8.1f ms  %10.0f songs/s\n", a * 1e3, kSongs / a);
  std::printf("Load                  %8.1f ms  %10.0f songs/s\n", l * 1e3, kSongs / l);
  std::printf("BuildDeviceDatabase   %8.1f ms  %10.0f songs/s\n", b * 1e3, kSongs / b);
  std::printf("  of which in memory   %8.1f ms  %10.0f songs/s (no file read or written)\n", m * 1e3, kSongs / m);
  std::printf("sqlite (4 views)      %8.1f ms  %10.0f songs/s\n", s * 1e3, kSongs / s);
  // A ratio of speeds, hence the times are turned round: 200 ms for SQLite against 50 ms for the
  // build prints 4.00, and above 1 the build is faster.
  std::printf("database build / sqlite: %.2f\n", s / b);
  (void)plat::DeleteFolderTree(folder);
  benchmark::Shutdown();
  return 0;
}
