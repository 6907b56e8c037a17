// The browsing database: whole files built from small companions against
// tables written by hand, the checksum, records left out, and the builds
// that must fail without writing.
#include <gtest/gtest.h>

#include <cstdio>

#include "QMZ_DeviceDatabase.h"
#include "QMZ_DeviceLibraryFile.h"
#include "devdb_bytes.h"
#include "plat/file.h"
#include "plat/path.h"

namespace devdbtest {
namespace {

using QMZ::Main::BuildDeviceDatabase;
using QMZ::Main::QMZ_DeviceDatabaseBuilder;
using QMZ::Main::QMZ_DeviceLibraryFile;
using QMZ::Main::QMZ_DeviceSongRecord;

Bytes TextHeader() {
  Bytes b = Ascii("B7 DB Ver 0.01");
  b.resize(64, 0x20);
  return b;
}

// The sum rule: NOT of the 32-bit sum of the bytes from offset 80.
std::uint32_t Checksum(const Bytes& b) {
  std::uint32_t sum = 0;
  for (size_t i = 80; i < b.size(); ++i) sum += b[i];
  return ~sum;
}

// Puts the checksum into a hand-written table.
Bytes WithChecksum(Bytes b) {
  const Bytes c = Be32(Checksum(b));
  std::copy(c.begin(), c.end(), b.begin() + 68);
  return b;
}

class DeviceDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = plat::UniqueTempFolder("devdb-");
    ASSERT_TRUE(dir);
    dir_ = *dir;
  }
  void TearDown() override { (void)plat::DeleteFolderTree(dir_); }
  std::string Path(const std::string& name) { return plat::Join(dir_, name); }

  // Saves the records (path, title, artist, album, genre) as a companion
  // file, builds from it and answers the database's bytes.
  Bytes Build(const std::vector<QMZ_DeviceSongRecord>& songs) {
    QMZ_DeviceLibraryFile companion;
    for (const auto& s : songs) EXPECT_EQ(companion.AddRecord(s, ""), 1) << s.strPath;
    EXPECT_EQ(companion.Save(Path("c.bdb")), 1);
    plat::Status st = BuildDeviceDatabase(Path("c.bdb"), Path("d.bdb"));
    EXPECT_TRUE(st) << (st ? "" : st.error().message);
    auto bytes = plat::ReadFileBytes(Path("d.bdb"));
    return bytes ? *bytes : Bytes();
  }
  std::string dir_;
};

TEST_F(DeviceDatabaseTest, EdgeCasesOfTheFormat) {
  // Record order: abc, a path of eleven backslashes (left out), ABC without
  // title, no artist/album/genre, "unknown" in mixed case.
  const Bytes built = Build({
      {"\\MUSIC\\A.mp3", "b", "abc", "Al", "Pop"},
      {"\\A\\B\\C\\D\\E\\F\\G\\H\\I\\J\\K.mp3", "deep", "deep", "deep", "deep"},
      {"\\MUSIC\\B.mp3", "", "ABC", "Al", "pop"},
      {"\\C.mp3", "a", "", "", ""},
      {"\\MUSIC\\D.mp3", "B", "UnKnown", "unknown", "Pop"},
  });
  // Songs 0 to 3 are records 0, 2, 3, 4. Sorted tables (later-added first
  // among equals): artist Unknown, ABC, abc; album Unknown, Al; genre
  // Unknown, pop, Pop; title "", a, B, b. Song indices (artist, album,
  // genre, title): 0 (2,1,2,3), 1 (1,1,1,0), 2 (0,0,0,1), 3 (0,0,2,2).
  Layout l;
  l.At(0, TextHeader())
      .At(64, Be32(848))
      .At(68, Be32(0))  // checksum, below
      .At(72, Fill(8, 0))
      .At(80, Cat({Be32(256), Be32(324), Be32(3), Be32(26)}))   // artist
      .At(96, Cat({Be32(268), Be32(350), Be32(2), Be32(18)}))   // album
      .At(112, Cat({Be32(276), Be32(368), Be32(3), Be32(26)}))  // genre
      .At(128, Cat({Be32(288), Be32(394), Be32(4), Be32(6)}))   // title
      .At(144, Cat({Be32(304), Be32(400), Be32(5), Be32(50)}))  // path components
      .At(160, Cat({Be32(450), Be32(4), Be32(560)}))            // songs, count, their end
      .At(172, Cat({Be32(560), Be32(578), Be32(596)}))          // artist view
      .At(184, Cat({Be32(640), Be32(652)}))                     // album view
      .At(192, Cat({Be32(688), Be32(706), Be32(730), Be32(754)}))  // genre view
      .At(208, Be32(800))                                          // title view
      .At(212, Fill(44, 0))
      .At(256, Cat({Index(7, 324), Index(3, 338), Index(3, 344)}))
      .At(268, Cat({Index(7, 350), Index(2, 364)}))
      .At(276, Cat({Index(7, 368), Index(3, 382), Index(3, 388)}))
      .At(288, Cat({Index(0, 394), Index(1, 394), Index(1, 396), Index(1, 398)}))
      .At(304, Cat({Index(5, 400), Index(5, 410), Index(5, 420), Index(5, 430), Index(5, 440)}))
      .At(324, Utf16(u"UnknownABCabc"))
      .At(350, Utf16(u"UnknownAl"))
      .At(368, Utf16(u"UnknownpopPop"))
      .At(394, Utf16(u"aBb"))
      .At(400, Utf16(u"MUSICA.mp3B.mp3C.mp3D.mp3"))
      // Song entries: 0xFF, component count, ten component indices.
      .At(450, Cat({Bytes{0xFF, 2}, Be16(0), Be16(1), Fill(16, 0)}))
      .At(472, Cat({Bytes{0xFF, 2}, Be16(0), Be16(2), Fill(16, 0)}))
      .At(494, Cat({Bytes{0xFF, 1}, Be16(3), Fill(18, 0)}))
      .At(516, Cat({Bytes{0xFF, 2}, Be16(0), Be16(4), Fill(16, 0)}))
      .At(538, Fill(22, 0xFF))
      // Artist view: songs 2, 3, 1, 0.
      .At(560, Cat({Group(0, 1, 0), Group(1, 1, 1), Group(2, 1, 2)}))
      .At(578, Cat({Group(0, 2, 0), Group(1, 1, 2), Group(1, 1, 3)}))
      .At(596, Cat({Entry(1, 2), Entry(2, 3), Entry(0, 1), Entry(3, 0)}))
      .At(612, Fill(28, 0xFF))
      // Album view: songs 2, 3, 1, 0.
      .At(640, Cat({Group(0, 2, 0), Group(1, 2, 2)}))
      .At(652, Cat({Entry(1, 2), Entry(2, 3), Entry(0, 1), Entry(3, 0)}))
      .At(668, Fill(20, 0xFF))
      // Genre view: songs 2, 1, 3, 0.
      .At(688, Cat({Group(0, 1, 0), Group(1, 1, 1), Group(2, 2, 2)}))
      .At(706, Cat({Group(0, 1, 0), Group(1, 1, 1), Group(0, 1, 2), Group(2, 1, 3)}))
      .At(730, Cat({Group(0, 1, 0), Group(1, 1, 1), Group(0, 1, 2), Group(1, 1, 3)}))
      .At(754, Cat({Entry(1, 2), Entry(0, 1), Entry(2, 3), Entry(3, 0)}))
      .At(770, Fill(30, 0xFF))
      // Title view: songs 1, 2, 3, 0; it ends on 816, a multiple of 16.
      .At(800, Cat({Entry(0, 1), Entry(1, 2), Entry(2, 3), Entry(3, 0)}))
      .At(816, Fill(32, 0xFF));
  const Bytes expected = WithChecksum(l.bytes());
  ASSERT_EQ(expected.size(), 848u);
  EXPECT_TRUE(SameBytes(expected, built));
}

TEST_F(DeviceDatabaseTest, OneSong) {
  const Bytes built = Build({{"\\MUSIC\\A.mp3", "t", "", "Al", "Jazz"}});
  Layout l;
  l.At(0, TextHeader())
      .At(64, Be32(528))
      .At(68, Be32(0))
      .At(72, Fill(8, 0))
      .At(80, Cat({Be32(256), Be32(280), Be32(1), Be32(14)}))
      .At(96, Cat({Be32(260), Be32(294), Be32(1), Be32(4)}))
      .At(112, Cat({Be32(264), Be32(298), Be32(1), Be32(8)}))
      .At(128, Cat({Be32(268), Be32(306), Be32(1), Be32(2)}))
      .At(144, Cat({Be32(272), Be32(308), Be32(2), Be32(20)}))
      .At(160, Cat({Be32(328), Be32(1), Be32(368)}))
      .At(172, Cat({Be32(368), Be32(374), Be32(380)}))
      .At(184, Cat({Be32(416), Be32(422)}))
      .At(192, Cat({Be32(448), Be32(454), Be32(460), Be32(466)}))
      .At(208, Be32(496))
      .At(212, Fill(44, 0))
      .At(256, Cat({Index(7, 280), Index(2, 294), Index(4, 298), Index(1, 306), Index(5, 308), Index(5, 318)}))
      .At(280, Utf16(u"UnknownAlJazztMUSICA.mp3"))
      .At(328, Cat({Bytes{0xFF, 2}, Be16(0), Be16(1), Fill(16, 0)}))
      .At(350, Fill(18, 0xFF))
      // Every group table has one entry (count 1, start 0), every song list one entry.
      .At(368, Cat({Group(0, 1, 0), Group(0, 1, 0), Entry(0, 0)}))
      .At(384, Fill(32, 0xFF))  // the artist view ends on a multiple of 16
      .At(416, Cat({Group(0, 1, 0), Entry(0, 0)}))
      .At(426, Fill(22, 0xFF))
      .At(448, Cat({Group(0, 1, 0), Group(0, 1, 0), Group(0, 1, 0), Entry(0, 0)}))
      .At(470, Fill(26, 0xFF))
      .At(496, Entry(0, 0))
      .At(500, Fill(28, 0xFF));
  EXPECT_TRUE(SameBytes(WithChecksum(l.bytes()), built));
}

TEST_F(DeviceDatabaseTest, ChecksumFollowsTheBodyNotTheTextHeader) {
  const Bytes a = Build({{"\\a.mp3", "Song", "Artist", "Album", "Genre"}});
  const Bytes b = Build({{"\\a.mp3", "Sonh", "Artist", "Album", "Genre"}});
  ASSERT_EQ(a.size(), b.size());
  ASSERT_GT(a.size(), 80u);
  EXPECT_NE(Bytes(a.begin() + 68, a.begin() + 72), Bytes(b.begin() + 68, b.begin() + 72));
  for (const Bytes* db : {&a, &b}) {
    EXPECT_EQ(Bytes(db->begin() + 68, db->begin() + 72), Be32(Checksum(*db)));
    // Any byte from 80 on changes the sum; the text header is outside it.
    Bytes body = *db;
    body[80 + (body.size() - 80) / 2] ^= 0x01;
    EXPECT_NE(Checksum(body), Checksum(*db));
    Bytes head = *db;
    head[10] ^= 0x01;
    EXPECT_EQ(Checksum(head), Checksum(*db));
  }
}

TEST_F(DeviceDatabaseTest, RecordsTheBuildLeavesOut) {
  const std::vector<QMZ_DeviceSongRecord> kept = {{"\\x\\a.mp3", "A", "B", "C", "D"},
                                                 {"\\y.mp3", "E", "F", "G", "H"}};
  const Bytes expected = Build(kept);
  struct Case {
    const char* name;
    QMZ_DeviceSongRecord extra;
  };
  std::string long_piece = "\\" + std::string(256, 'p');
  const std::vector<Case> cases = {
      {"eleven backslashes", {"\\1\\2\\3\\4\\5\\6\\7\\8\\9\\10\\x.mp3", "t", "a", "b", "g"}},
      {"a path component of 256 units", {long_piece, "t", "a", "b", "g"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<QMZ_DeviceSongRecord> songs = kept;
    songs.insert(songs.begin() + 1, c.extra);
    EXPECT_TRUE(SameBytes(expected, Build(songs)));
  }
  // Ten backslashes are still a path: ten components.
  const Bytes ten = Build({{"\\1\\2\\3\\4\\5\\6\\7\\8\\9\\x.mp3", "t", "a", "b", "g"}});
  ASSERT_GT(ten.size(), 200u);
  EXPECT_EQ(ten[164 + 3], 1) << "one song";

  // A record the player marked as deleted (bytes 1 to 3 0xFF) is passed over.
  QMZ_DeviceLibraryFile companion;
  ASSERT_EQ(companion.AddRecord(kept[0], ""), 1);
  ASSERT_EQ(companion.AddRecord({"\\gone.mp3", "t", "a", "b", "g"}, ""), 1);
  ASSERT_EQ(companion.AddRecord(kept[1], ""), 1);
  ASSERT_EQ(companion.Save(Path("m.bdb")), 1);
  Bytes bytes = *plat::ReadFileBytes(Path("m.bdb"));
  const std::uint32_t second = static_cast<std::uint32_t>(bytes[260] << 24 | bytes[261] << 16 | bytes[262] << 8 | bytes[263]);
  for (int i = 1; i <= 3; ++i) bytes[40256 + second + static_cast<std::uint32_t>(i)] = 0xFF;
  QMZ_DeviceDatabaseBuilder builder;
  auto image = builder.BuildImage(bytes.data(), bytes.size());
  ASSERT_TRUE(image);
  EXPECT_TRUE(SameBytes(expected, *image));
}

TEST_F(DeviceDatabaseTest, BuildsThatFailWriteNothing) {
  // Without a companion file.
  ASSERT_TRUE(plat::WriteFileAtomic(Path("d.bdb"), "old"));
  plat::Status st = BuildDeviceDatabase(Path("none.bdb"), Path("d.bdb"));
  EXPECT_FALSE(st);
  EXPECT_EQ(*plat::ReadFile(Path("d.bdb")), "old");

  // A spoilt companion: no database.
  QMZ_DeviceLibraryFile companion;
  ASSERT_EQ(companion.AddRecord({"\\a.mp3", "t", "a", "b", "g"}, ""), 1);
  ASSERT_EQ(companion.Save(Path("c.bdb")), 1);
  Bytes bytes = *plat::ReadFileBytes(Path("c.bdb"));
  bytes.pop_back();
  ASSERT_TRUE(plat::WriteFileAtomic(Path("c.bdb"), bytes.data(), bytes.size()));
  st = BuildDeviceDatabase(Path("c.bdb"), Path("d.bdb"));
  EXPECT_FALSE(st);
  EXPECT_EQ(*plat::ReadFile(Path("d.bdb")), "old");

  // More than 20,000 path components: 10,000 songs of three new pieces each.
  QMZ_DeviceLibraryFile many;
  for (int i = 0; i < 10000; ++i) {
    const std::string n = std::to_string(i);
    ASSERT_EQ(many.AddRecord({"\\d" + n + "\\e" + n + "\\f" + n, "t", "a", "b", "g"}, ""), 1);
  }
  ASSERT_EQ(many.Save(Path("many.bdb")), 1);
  st = BuildDeviceDatabase(Path("many.bdb"), Path("d.bdb"));
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message.find("20000"), std::string::npos) << st.error().message;
  EXPECT_EQ(*plat::ReadFile(Path("d.bdb")), "old");

  // A database larger than the image from a companion that fits its own
  // area: 10,000 records of 504 bytes with distinct titles and artists of 95
  // units and albums of 40 give 4.6 MB of strings, and the views and
  // indices more than the 40,256 bytes the companion spends on its header.
  QMZ_DeviceLibraryFile big;
  for (int i = 0; i < 10000; ++i) {
    char n[8];
    std::snprintf(n, sizeof n, "%04d", i);
    const std::string pad(90, 'x');
    ASSERT_EQ(big.AddRecord({std::string("\\s") + n, std::string("t") + n + pad, std::string("a") + n + pad,
                             std::string("b") + n + std::string(35, 'x'), "g"},
                            ""),
              1);
  }
  ASSERT_EQ(big.FileSize(), 40256u + 5040000u);
  ASSERT_EQ(big.Save(Path("big.bdb")), 1);
  st = BuildDeviceDatabase(Path("big.bdb"), Path("d.bdb"));
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message.find("does not fit"), std::string::npos) << st.error().message;
  EXPECT_EQ(*plat::ReadFile(Path("d.bdb")), "old");

  // An output that cannot be written.
  ASSERT_EQ(companion.Save(Path("c.bdb")), 1);
  EXPECT_FALSE(BuildDeviceDatabase(Path("c.bdb"), Path("no/folder/d.bdb")));
}

}  // namespace
}  // namespace devdbtest
