// Companion files as a player (or anything else) may leave them: truncated,
// corrupted and hostile versions of sound files go through Load, the image's
// operations and the builder, which must refuse or cope without a fault
// (run it under the sanitizers; QMZ_FUZZ_ROUNDS asks for a longer run).
// Random sound companions are built and the database read back by a reader
// of this test, which checks every view against the songs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "QMZ_DeviceDatabase.h"
#include "QMZ_DeviceLibraryFile.h"
#include "devdb_bytes.h"
#include "plat/file.h"
#include "plat/path.h"
#include "plat/text.h"

namespace devdbtest {
namespace {

using QMZ::Main::QMZ_DeviceDatabaseBuilder;
using QMZ::Main::QMZ_DeviceLibraryFile;
using QMZ::Main::QMZ_DeviceSongRecord;

int Rounds(int fallback) {
  const char* rounds = std::getenv("QMZ_FUZZ_ROUNDS");
  return rounds ? std::max(1, std::atoi(rounds)) : fallback;
}

std::uint32_t U32(const Bytes& b, size_t at) {
  return static_cast<std::uint32_t>(b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
}
std::uint16_t U16(const Bytes& b, size_t at) { return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]); }
void Put32(Bytes& b, size_t at, std::uint32_t v) {
  const Bytes e = Be32(v);
  std::copy(e.begin(), e.end(), b.begin() + static_cast<long>(at));
}

// Texts from a small alphabet, so that equal strings and strings that
// differ only in case come up often; some Korean, some empty, some
// "unknown".
std::string RandomText(std::mt19937& r, size_t max_len) {
  static const std::vector<std::string> pieces = {"a", "A", "b", "B", "z", "Z", "가", "수", " ", "_", "[", "`", "1"};
  switch (r() % 10) {
    case 0: return "";
    case 1: return (r() % 2) ? "unknown" : "UNKNOWN";
    default: break;
  }
  std::string s;
  const size_t n = 1 + r() % max_len;
  for (size_t i = 0; i < n; ++i) s += pieces[r() % pieces.size()];
  return s;
}

std::string RandomPath(std::mt19937& r, int song) {
  static const std::vector<std::string> folders = {"MUSIC", "music", "Rock", "", "가요", "Live"};
  std::string p;
  const int depth = static_cast<int>(r() % 4);
  for (int i = 0; i < depth; ++i) p += "\\" + folders[r() % folders.size()];
  return p + "\\" + std::to_string(song) + ".mp3";
}

// A sound companion file with n random songs; records answers them.
Bytes RandomCompanion(std::mt19937& r, int n, const std::string& path, std::vector<QMZ_DeviceSongRecord>* records) {
  QMZ_DeviceLibraryFile f;
  for (int i = 0; i < n; ++i) {
    QMZ_DeviceSongRecord s{RandomPath(r, i), RandomText(r, 4), RandomText(r, 3), RandomText(r, 3), RandomText(r, 2)};
    if (f.AddRecord(s, "") == 1) records->push_back(s);
  }
  EXPECT_EQ(f.Save(path), 1);
  return *plat::ReadFileBytes(path);
}

// ---- a reader of the browsing database, for the checks ----------------------

struct Db {
  std::vector<std::u16string> tables[5];
  struct Song {
    std::vector<std::uint16_t> components;
  };
  std::vector<Song> songs;
};

::testing::AssertionResult ReadDb(const Bytes& b, Db* db) {
  if (b.size() < 256 || U32(b, 64) != b.size()) return ::testing::AssertionFailure() << "size field";
  std::uint32_t sum = 0;
  for (size_t i = 80; i < b.size(); ++i) sum += b[i];
  if (U32(b, 68) != ~sum) return ::testing::AssertionFailure() << "checksum";
  std::uint32_t index_at = 256;
  for (int t = 0; t < 5; ++t) {
    const std::uint32_t idx = U32(b, 80 + 16 * t), area = U32(b, 84 + 16 * t), n = U32(b, 88 + 16 * t);
    if (idx != index_at) return ::testing::AssertionFailure() << "index table " << t << " not where expected";
    index_at += 4 * n;
    std::uint32_t next = area;
    for (std::uint32_t j = 0; j < n; ++j) {
      const std::uint32_t len = b[idx + 4 * j], off = U32(b, idx + 4 * j) & 0xFFFFFF;
      if (off != next || off + 2 * len > b.size()) return ::testing::AssertionFailure() << "string offset";
      std::u16string s;
      for (std::uint32_t k = 0; k < len; ++k) s += static_cast<char16_t>(U16(b, off + 2 * k));
      db->tables[t].push_back(s);
      next += 2 * len;
    }
    if (next - area != U32(b, 92 + 16 * t)) return ::testing::AssertionFailure() << "area size " << t;
  }
  const std::uint32_t songs_at = U32(b, 160), n = U32(b, 164);
  for (std::uint32_t s = 0; s < n; ++s) {
    const size_t at = songs_at + 22 * s;
    if (b[at] != 0xFF || b[at + 1] < 1 || b[at + 1] > 10) return ::testing::AssertionFailure() << "song entry";
    Db::Song song;
    for (int k = 0; k < b[at + 1]; ++k) song.components.push_back(U16(b, at + 2 + 2 * k));
    db->songs.push_back(song);
  }
  return ::testing::AssertionSuccess();
}

// Walks a view's group tables down to its song list: for every song-list
// position, the keys of its groups from the top. Checks that starts run on
// and counts add up.
::testing::AssertionResult WalkView(const Bytes& b, const std::vector<std::uint32_t>& offsets, std::size_t songs,
                                    std::vector<std::vector<std::uint16_t>>* keys) {
  keys->assign(songs, {});
  // Entries of each level: the number of entries of level l is the sum of
  // the counts of level l-1; the top level's is found by its starts.
  std::vector<std::vector<std::array<std::uint16_t, 3>>> levels(offsets.size() - 1);
  for (size_t l = 0; l + 1 < offsets.size(); ++l) {
    const std::uint32_t end = offsets[l + 1];
    for (std::uint32_t at = offsets[l]; at < end; at += 6)
      levels[l].push_back({U16(b, at), U16(b, at + 2), U16(b, at + 4)});
  }
  // In every table the first start is 0 and each further start follows the
  // previous start and count; the last run ends with the next table.
  for (size_t l = 0; l < levels.size(); ++l) {
    const size_t next = l + 1 < levels.size() ? levels[l + 1].size() : songs;
    size_t start = 0;
    for (const auto& e : levels[l]) {
      if (e[2] != start) return ::testing::AssertionFailure() << "level " << l << ": start " << e[2] << ", not " << start;
      if (e[1] == 0) return ::testing::AssertionFailure() << "an empty group";
      start += e[1];
    }
    if (start != next) return ::testing::AssertionFailure() << "level " << l << " covers " << start << " of " << next;
  }
  std::function<void(size_t, size_t, size_t, std::vector<std::uint16_t>)> walk =
      [&](size_t level, size_t first, size_t count, std::vector<std::uint16_t> path) {
        if (level == levels.size()) {
          for (size_t p = first; p < first + count; ++p) (*keys)[p] = path;
          return;
        }
        for (size_t g = first; g < first + count; ++g) {
          const auto& e = levels[level][g];
          auto p = path;
          p.push_back(e[0]);
          walk(level + 1, e[2], e[1], p);
        }
      };
  walk(0, 0, levels.empty() ? songs : levels[0].size(), {});
  return ::testing::AssertionSuccess();
}

int CompareFolded(const std::u16string& a, const std::u16string& b) {
  auto fold = [](char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; };
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]) ? -1 : 1;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::u16string Expected(const std::string& text, bool tag) {
  std::u16string u = plat::Utf8ToUtf16Lossy(text);
  if (tag) {
    if (plat::EqualsNoCaseAscii(text, "unknown")) u.clear();
    if (u.empty()) u = u"Unknown";
  }
  return u;
}

// Every view of db against the songs that went in.
void CheckViews(const Bytes& b, const std::vector<QMZ_DeviceSongRecord>& in) {
  Db db;
  ASSERT_TRUE(ReadDb(b, &db));
  ASSERT_EQ(db.songs.size(), in.size());
  for (int t = 0; t < 4; ++t)
    // The empty string sorts first and then reads "Unknown" in its place.
    for (size_t j = (t < 3 && !db.tables[t].empty() && db.tables[t][0] == u"Unknown") ? 2 : 1; j < db.tables[t].size(); ++j)
      EXPECT_LE(CompareFolded(db.tables[t][j - 1], db.tables[t][j]), 0) << "table " << t << " is not sorted";
  // Path components.
  for (size_t s = 0; s < in.size(); ++s) {
    std::u16string joined;
    for (auto c : db.songs[s].components) joined += u"\\" + db.tables[4].at(c);
    EXPECT_EQ(joined, plat::Utf8ToUtf16Lossy(in[s].strPath));
  }
  struct ViewSpec {
    std::uint32_t first_field;
    std::vector<int> tables;  // the group levels' tables
  };
  const std::vector<ViewSpec> views = {{172, {0, 1}}, {184, {1}}, {192, {2, 0, 1}}, {208, {}}};
  for (const auto& v : views) {
    std::vector<std::uint32_t> offsets;
    for (size_t k = 0; k <= v.tables.size(); ++k) offsets.push_back(U32(b, v.first_field + 4 * k));
    const std::uint32_t list = offsets.back();
    std::vector<std::vector<std::uint16_t>> keys;
    ASSERT_TRUE(WalkView(b, offsets, in.size(), &keys));
    // Groups are maximal: each level has one entry per run of equal keys.
    for (size_t l = 0; l < v.tables.size(); ++l) {
      size_t runs = 0;
      for (size_t p = 0; p < in.size(); ++p)
        runs += p == 0 || !std::equal(keys[p].begin(), keys[p].begin() + static_cast<long>(l) + 1, keys[p - 1].begin());
      EXPECT_EQ(runs, (offsets[l + 1] - offsets[l]) / 6) << "level " << l;
    }
    std::set<std::uint16_t> seen;
    std::vector<std::uint32_t> prev;
    for (size_t p = 0; p < in.size(); ++p) {
      const std::uint16_t title = U16(b, list + 4 * p), song = U16(b, list + 4 * p + 2);
      ASSERT_LT(song, in.size());
      EXPECT_TRUE(seen.insert(song).second) << "a song twice in a view";
      const QMZ_DeviceSongRecord& r = in[song];
      EXPECT_EQ(db.tables[3].at(title), Expected(r.strTitle, false));
      const std::string* text_of[3] = {&r.strArtist, &r.strAlbum, &r.strGenre};
      ASSERT_EQ(keys[p].size(), v.tables.size());
      std::vector<std::uint32_t> order;
      for (size_t k = 0; k < v.tables.size(); ++k) {
        EXPECT_EQ(db.tables[v.tables[k]].at(keys[p][k]), Expected(*text_of[v.tables[k]], true));
        order.push_back(keys[p][k]);
      }
      order.push_back(title);
      order.push_back(song);
      EXPECT_LT(prev, order) << "song list out of order";
      prev = order;
    }
  }
}

class DeviceDatabaseFuzz : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = plat::UniqueTempFolder("devdb-fuzz-");
    ASSERT_TRUE(dir);
    dir_ = *dir;
  }
  void TearDown() override { (void)plat::DeleteFolderTree(dir_); }
  std::string Path(const std::string& name) { return plat::Join(dir_, name); }

  // Everything a spoilt file may go through; none of it may fault.
  void Exercise(const Bytes& bytes) {
    ASSERT_TRUE(plat::WriteFileAtomic(Path("f.bdb"), bytes.data(), bytes.size()));
    QMZ_DeviceLibraryFile f;
    const int loaded = f.Load(Path("f.bdb"));
    if (!loaded) {
      EXPECT_EQ(f.GetCount(), 0);
    }
    QMZ_DeviceSongRecord r;
    for (int i = 0; i < f.GetCount(); ++i) ASSERT_EQ(f.GetRecord(i, &r), 1);
    if (f.GetCount() > 0) {
      ASSERT_EQ(f.GetRecord(f.GetCount() / 2, &r), 1);
      (void)f.AddRecord(r, "\\replaced.mp3");
      (void)f.DeleteRecord(0);
      f.RemoveRecords({"\\MUSIC", r.strPath});
    }
    (void)f.AddRecord({"\\new.mp3", "t", "a", "b", "g"}, "");
    EXPECT_EQ(f.Save(Path("out.bdb")), 1);
    QMZ_DeviceLibraryFile again;
    EXPECT_EQ(again.Load(Path("out.bdb")), 1) << "what we save always loads";
    QMZ_DeviceDatabaseBuilder builder;
    auto built = builder.BuildImage(bytes.data(), bytes.size());
    // The builder checks what Load checks (it does not look for paths
    // that are the same).
    if (loaded) {
      EXPECT_TRUE(built) << "a file that loads also builds";
    }
  }
  std::string dir_;
};

TEST_F(DeviceDatabaseFuzz, TruncatedCorruptedAndHostileCompanions) {
  std::mt19937 random(20260527);
  std::vector<QMZ_DeviceSongRecord> records;
  const Bytes seed = RandomCompanion(random, 40, Path("seed.bdb"), &records);
  const size_t n = seed.size();
  // Truncations: around the header, the table and the records.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{100}, size_t{256}, size_t{40255}, size_t{40256}, size_t{40300},
                     n / 2 + 20000, n - 2, n - 1}) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    Exercise(Bytes(seed.begin(), seed.begin() + static_cast<long>(std::min(cut, n))));
  }
  // Hostile values in the fields that steer the reading.
  const std::uint32_t hostile[] = {0, 1, 2, 3, 4, 23, 24, 0x7FFF, 0xFFFF, 10000, 10001, 5119999, 5120000,
                                   5120001, 0x20202020, 0x7FFFFFFF, 0xFFFFFFFF};
  const size_t fields[] = {104, 112, 256, 260, 256 + 4 * 39, 256 + 4 * 40, 40256 + 4, 40256 + 8, 40256};
  for (size_t field : fields)
    for (std::uint32_t v : hostile) {
      SCOPED_TRACE("field " + std::to_string(field) + " = " + std::to_string(v));
      Bytes b = seed;
      Put32(b, field, v);
      Exercise(b);
    }
  // Random corruption, mostly where it hurts: the counts, the table, record heads.
  const int rounds = Rounds(300);
  for (int round = 0; round < rounds; ++round) {
    Bytes b = seed;
    const int flips = 1 + static_cast<int>(random() % 6);
    for (int k = 0; k < flips; ++k) {
      size_t at;
      switch (random() % 4) {
        case 0: at = 100 + random() % 16; break;
        case 1: at = 256 + random() % 200; break;
        default: at = 40256 + random() % (n - 40256); break;
      }
      b[at] = static_cast<std::uint8_t>(random() % 3 == 0 ? 0xFF : random());
    }
    Exercise(b);
  }
}

TEST_F(DeviceDatabaseFuzz, RandomCompanionsGiveSoundViews) {
  std::mt19937 random(7);
  const int rounds = Rounds(40);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<QMZ_DeviceSongRecord> records;
    const Bytes companion = RandomCompanion(random, 1 + static_cast<int>(random() % 60), Path("c.bdb"), &records);
    QMZ_DeviceDatabaseBuilder builder;
    auto built = builder.BuildImage(companion.data(), companion.size());
    ASSERT_TRUE(built);
    CheckViews(*built, records);
  }
}

}  // namespace
}  // namespace devdbtest
