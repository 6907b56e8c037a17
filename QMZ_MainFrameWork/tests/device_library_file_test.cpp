// The companion song database: the bytes it writes against tables written
// by hand, its edge cases, and the files it refuses to load.
#include <gtest/gtest.h>

#include <functional>

#include "QMZ_DeviceLibraryFile.h"
#include "devdb_bytes.h"
#include "plat/file.h"
#include "plat/path.h"
#include "plat/text.h"

namespace devdbtest {
namespace {

using QMZ::Main::QMZ_DeviceLibraryFile;
using QMZ::Main::QMZ_DeviceSongRecord;

// The 256-byte header with a record count and a used size.
Bytes Header(std::uint32_t count, std::uint32_t used) {
  // Layout rejects a piece that does not start where the last one ended, so the lengths have to
  // add up: 4 bytes of text length plus 38 units of 2 bytes reach offset 80. The count at 104 and
  // the used size at 112 are the fields the load test spoils.
  Layout l;
  l.At(0, Be32(38))
      .At(4, Utf16(u"QuilStudio database file Version 1.0\r\n"))
      .At(80, Fill(16, 0x20))
      .At(96, Be32(256))
      .At(100, Be32(10000))
      .At(104, Be32(count))
      .At(108, Be32(5120000))
      .At(112, Be32(used))
      .At(116, Fill(140, 0x20));
  return l.bytes();
}

// The offset table with the given entries, the rest blanks.
Bytes OffsetTable(const std::vector<std::uint32_t>& offsets) {
  Bytes out;
  for (auto o : offsets)
    for (auto b : Be32(o)) out.push_back(b);
  // The table has a fixed size of 10,000 slots of 4 bytes, whatever the count. With two entries, 8
  // bytes are numbers and the other 39,992 stay 0x20, so an unused slot reads as 0x20202020 and
  // not as zero.
  out.resize(40000, 0x20);
  return out;
}

// Gives each test its own temporary folder, so files such as saved.bdb cannot leak from one test
// into the next.
class CompanionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = plat::UniqueTempFolder("companion-");
    ASSERT_TRUE(dir);
    dir_ = *dir;
  }
  void TearDown() override { (void)plat::DeleteFolderTree(dir_); }
  std::string Path(const std::string& name) { return plat::Join(dir_, name); }
  // Saves f and answers the bytes read back from disk. The checks are EXPECT because an ASSERT
  // cannot return from a function with a result; a failed read gives empty bytes, which then fail
  // the caller's comparison. The file stays behind as saved.bdb until the next call, and some
  // tests load it.
  Bytes Saved(const QMZ_DeviceLibraryFile& f) {
    const std::string p = Path("saved.bdb");
    EXPECT_EQ(f.Save(p), 1);
    auto bytes = plat::ReadFileBytes(p);
    return bytes ? *bytes : Bytes();
  }
  void Write(const std::string& name, const Bytes& bytes) {
    ASSERT_TRUE(plat::WriteFileAtomic(Path(name), bytes.data(), bytes.size()));
  }
  // The arguments follow QMZ_DeviceSongRecord (title second), while the file stores the title
  // last. Each one-unit default takes 8 bytes: 4 of length, 2 of text and 2 blanks. A record is
  // therefore 4 + 4 + the padded path + 32 bytes; "\\a.mp3" (12 bytes of path) gives 52.
  static QMZ_DeviceSongRecord Song(std::string path, std::string title = "t", std::string artist = "a",
                                   std::string album = "b", std::string genre = "g") {
    return {std::move(path), std::move(title), std::move(artist), std::move(album), std::move(genre)};
  }
  std::string dir_;
};

TEST_F(CompanionTest, NewImageSavedAtOnce) {
  QMZ_DeviceLibraryFile f;
  const Bytes expected = Cat({Header(0, 0), OffsetTable({})});
  ASSERT_EQ(expected.size(), 40256u);
  EXPECT_TRUE(SameBytes(expected, Saved(f)));
}

TEST_F(CompanionTest, RecordsWithOddAndEvenTextLengths) {
  QMZ_DeviceLibraryFile f;
  // Path of 6 units (even: no blanks), artist of 3 (odd: two blanks), an
  // empty album, genre of 3, title of 2. The player path replaces the
  // record's own.
  ASSERT_EQ(f.AddRecord({"/home/u/x.mp3", "Hi", "Bob", "", "Pop"}, "\\A.mp3"), 1);
  // A drive letter is dropped; Korean text; a 1-unit title.
  ASSERT_EQ(f.AddRecord({"E:\\가.mp3", "한", "가수", "앨범이다", "록"}, ""), 1);
  // The head's second half is the size of the whole record, head included: 4 + 16 + 12 + 4 + 12 +
  // 8 = 56. Lengths count UTF-16 units without the blanks, which only bring the next field to a
  // multiple of 4; an empty text is just its zero length.
  const Bytes first = Cat({Bytes{0x01, 0x00}, Be16(56),                                 //
                           Be32(6), Utf16(u"\\A.mp3"),                                  // path
                           Be32(3), Utf16(u"Bob"), Fill(2, 0x20),                        // artist
                           Be32(0),                                                     // album
                           Be32(3), Utf16(u"Pop"), Fill(2, 0x20),                        // genre
                           Be32(2), Utf16(u"Hi")});                                     // title
  const Bytes second = Cat({Bytes{0x01, 0x00}, Be16(56),                                //
                            Be32(6), Utf16(u"\\가.mp3"),                                // path
                            Be32(2), Utf16(u"가수"),                                    // artist
                            Be32(4), Utf16(u"앨범이다"),                                // album
                            Be32(1), Utf16(u"록"), Fill(2, 0x20),                        // genre
                            Be32(1), Utf16(u"한"), Fill(2, 0x20)});                      // title
  ASSERT_EQ(first.size(), 56u);
  ASSERT_EQ(second.size(), 56u);
  // Offsets count from the start of the record area at 40256, not from the start of the file. The
  // used size is the sum of the records, 2 * 56 = 112.
  const Bytes expected = Cat({Header(2, 112), OffsetTable({0, 56}), first, second});
  EXPECT_TRUE(SameBytes(expected, Saved(f)));

  // Records come back in the exchange order: path, title, artist, album, genre.
  QMZ_DeviceSongRecord r;
  ASSERT_EQ(f.GetRecord(1, &r), 1);
  EXPECT_EQ(r.strPath, "\\가.mp3");
  EXPECT_EQ(r.strTitle, "한");
  EXPECT_EQ(r.strArtist, "가수");
  EXPECT_EQ(r.strAlbum, "앨범이다");
  EXPECT_EQ(r.strGenre, "록");
  // With two records the valid indices are 0 and 1; the count itself and negative values answer 0.
  EXPECT_EQ(f.GetRecord(2, &r), 0);
  EXPECT_EQ(f.GetRecord(-1, &r), 0);

  // The saved file loads to the same records.
  QMZ_DeviceLibraryFile g;
  // Reads the file that Saved(f) left above. Saving g afterwards overwrites it, and the equal
  // bytes show that loading and saving again changes nothing.
  ASSERT_EQ(g.Load(Path("saved.bdb")), 1);
  EXPECT_EQ(g.GetCount(), 2);
  EXPECT_EQ(g.FindRecord("\\A.MP3"), 0);
  EXPECT_EQ(g.FindRecord("F:\\가.mp3"), 1) << "a drive is dropped before the look-up";
  EXPECT_TRUE(SameBytes(expected, Saved(g)));
}

TEST_F(CompanionTest, EdgeCases) {
  // One scenario on a new, empty file object. The checks return void, so a failed ASSERT ends only
  // its own case and the loop goes on with the next.
  struct Case {
    const char* name;
    std::function<void(QMZ_DeviceLibraryFile&)> check;
  };
  const std::vector<Case> cases = {
      {"a path in another case replaces its record",
       [](QMZ_DeviceLibraryFile& f) {
         ASSERT_EQ(f.AddRecord(Song("\\MUSIC\\a.mp3", "old"), ""), 1);
         ASSERT_EQ(f.AddRecord(Song("\\x.mp3"), ""), 1);
         // The match is made on the player path in the second argument, not on the record's own
         // "/pc/a.mp3".
         ASSERT_EQ(f.AddRecord(Song("/pc/a.mp3", "new"), "\\music\\A.MP3"), 1);
         EXPECT_EQ(f.GetCount(), 2);
         QMZ_DeviceSongRecord r;
         ASSERT_EQ(f.GetRecord(f.FindRecord("\\MUSIC\\A.mp3"), &r), 1);
         EXPECT_EQ(r.strTitle, "new");
         EXPECT_EQ(r.strPath, "\\music\\A.MP3");
         // A replaced record does not keep its index: the old one is taken out and the new one
         // goes to the end, so "\\x.mp3" moves from 1 to 0. Indices held across AddRecord can go
         // stale.
         EXPECT_EQ(f.FindRecord("\\x.mp3"), 0);
       }},
      {"deleting the first of three moves the others down",
       [](QMZ_DeviceLibraryFile& f) {
         ASSERT_EQ(f.AddRecord(Song("\\one.mp3"), ""), 1);  // 4 + (4 + 16) + 4 * 8 = 56 bytes
         ASSERT_EQ(f.AddRecord(Song("\\two.mp3"), ""), 1);
         ASSERT_EQ(f.AddRecord(Song("\\three.mp3"), ""), 1);
         // A copy, because DeleteRecord moves the bytes inside the image that Image() points to.
         const Bytes before(f.Image() + 40256, f.Image() + f.FileSize());
         const std::uint32_t size = static_cast<std::uint32_t>(before[2] << 8 | before[3]);
         ASSERT_EQ(size, 56u);
         ASSERT_EQ(f.DeleteRecord(0), 1);
         EXPECT_EQ(f.GetCount(), 2);
         // The third record has a path of 10 units and so 4 + 24 + 32 = 60 bytes; 56 + 60 = 116
         // remain used. The offsets are rebased to 0 and 56, and the freed third slot must be
         // blank again.
         EXPECT_TRUE(SameBytes(Cat({Header(2, 116), OffsetTable({0, 56})}),
                               Bytes(f.Image(), f.Image() + 40256)));
         EXPECT_TRUE(SameBytes(Bytes(before.begin() + 56, before.end()), Bytes(f.Image() + 40256, f.Image() + f.FileSize())));
         EXPECT_EQ(f.FindRecord("\\two.mp3"), 0);
         EXPECT_EQ(f.FindRecord("\\three.mp3"), 1);
         EXPECT_EQ(f.FindRecord("\\one.mp3"), -1);
         EXPECT_EQ(f.DeleteRecord(-1), 0);
         EXPECT_EQ(f.DeleteRecord(2), 0);
         EXPECT_EQ(f.GetCount(), 2);
       }},
      {"removing \\MUSIC keeps \\MUSICAL",
       [](QMZ_DeviceLibraryFile& f) {
         for (const char* p : {"\\MUSIC\\a.mp3", "\\MUSICAL\\b.mp3", "\\music\\sub\\c.mp3", "\\MUSIC.mp3", "\\d.mp3"})
           ASSERT_EQ(f.AddRecord(Song(p), ""), 1);
         // An entry removes the record with exactly that path or those below it as a folder,
         // ignoring case and drive. "\\MUSIC" thus takes "\\MUSIC\\a.mp3" and
         // "\\music\\sub\\c.mp3", but not names that merely begin with the same letters. An entry
         // that matches nothing is passed over.
         f.RemoveRecords({"E:\\MUSIC", "\\d.mp3", "\\nothing"});
         EXPECT_EQ(f.GetCount(), 2);
         EXPECT_EQ(f.FindRecord("\\MUSICAL\\b.mp3"), 0);
         EXPECT_EQ(f.FindRecord("\\MUSIC.mp3"), 1);
       }},
      {"the 10,001st record is refused",
       [](QMZ_DeviceLibraryFile& f) {
         for (int i = 0; i < 10000; ++i) ASSERT_EQ(f.AddRecord(Song("\\s" + std::to_string(i)), ""), 1);
         EXPECT_EQ(f.AddRecord(Song("\\one more"), ""), 0);
         EXPECT_EQ(f.GetCount(), 10000);
         EXPECT_EQ(f.FindRecord("\\one more"), -1);
         // "\\S5" is "\\s5" in another case, so this replaces a record even though all 10,000
         // slots are taken.
         EXPECT_EQ(f.AddRecord(Song("\\S5", "again"), ""), 1) << "replacing needs no new slot";
         EXPECT_EQ(f.GetCount(), 10000);
       }},
      {"a full record area refuses without losing the record it would replace",
       [](QMZ_DeviceLibraryFile& f) {
         // Records of about 1,900 bytes fill the 5,120,000-byte area.
         const std::string tag(100, 'x');
         // The texts stay within their limits and the count far below 10,000, so only the full
         // area can end the loop. Records take 1,888 to 1,896 bytes depending on the digits in the
         // path, which lets in about 2,700.
         int added = 0;
         while (f.AddRecord({"\\" + std::string(280, 'p') + std::to_string(added), std::string(200, 't'),
                             std::string(300, 'a'), tag, std::string(50, 'g')},
                            "") == 1)
           ++added;
         EXPECT_GT(added, 2600);
         EXPECT_LT(f.FileSize(), 40256u + 5120000u + 1u);
         QMZ_DeviceSongRecord r;
         ASSERT_EQ(f.GetRecord(0, &r), 1);
         r.strTitle = std::string(200, 'T');
         // Only about 1,000 bytes are free by now, too few for a record of 1,888, so the space of
         // the replaced record has to be counted as free.
         EXPECT_EQ(f.AddRecord(r, ""), 1) << "the same size again fits in place of the old one";
         EXPECT_EQ(f.GetCount(), added);
       }},
      {"limits count code page 949 bytes",
       [](QMZ_DeviceLibraryFile& f) {
         // Each Hangul syllable is two bytes in code page 949, so 150 of them make exactly the 300
         // bytes an artist may have and 151 make 302. Counting UTF-16 units or UTF-8 bytes would
         // put the limit elsewhere.
         std::string hangul150, hangul151;
         for (int i = 0; i < 150; ++i) hangul150 += "한";
         hangul151 = hangul150 + "한";
         EXPECT_EQ(f.AddRecord(Song("\\" + std::string(299, 'p')), ""), 1);
         EXPECT_EQ(f.AddRecord(Song("\\" + std::string(300, 'p')), ""), 0);
         EXPECT_EQ(f.AddRecord(Song("\\a", "t", hangul150), ""), 1);
         EXPECT_EQ(f.AddRecord(Song("\\b", "t", hangul151), ""), 0);
         EXPECT_EQ(f.AddRecord(Song("\\c", std::string(200, 't')), ""), 1);
         EXPECT_EQ(f.AddRecord(Song("\\d", std::string(201, 't')), ""), 0);
         EXPECT_EQ(f.AddRecord(Song("\\e", "t", "a", std::string(100, 'b')), ""), 1);
         EXPECT_EQ(f.AddRecord(Song("\\f", "t", "a", std::string(101, 'b')), ""), 0);
         // A character code page 949 lacks counts two: 25 of them and nothing else fill 50.
         std::string lacking;
         for (int i = 0; i < 25; ++i) lacking += "\xF0\x9F\x8E\xB5";  // U+1F3B5
         EXPECT_EQ(f.AddRecord(Song("\\g", "t", "a", "b", lacking), ""), 1);
         EXPECT_EQ(f.AddRecord(Song("\\h", "t", "a", "b", lacking + "x"), ""), 0);
         std::string latin;  // é: two bytes in CP949 as well
         for (int i = 0; i < 25; ++i) latin += "é";
         EXPECT_EQ(f.AddRecord(Song("\\i", "t", "a", "b", latin), ""), 1);
         EXPECT_EQ(f.AddRecord(Song("\\j", "t", "a", "b", latin + "x"), ""), 0);
         // Six pairs were tried, one text at its limit and one just over; a refused record leaves
         // nothing behind.
         EXPECT_EQ(f.GetCount(), 6);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QMZ_DeviceLibraryFile f;
    c.check(f);
  }
}

TEST_F(CompanionTest, Cp949CountsAgreeWithTheCodePage) {
  // For text that code page 949 has, the limit counts exactly its bytes.
  for (const char* text : {"abc", "한글 노래", "歌手", "ㄱㄴㄷ", "Ünïcode"}) {
    auto cp = plat::Utf8ToCp949(text);
    if (!cp) continue;  // a character it lacks
    QMZ_DeviceLibraryFile f;
    // Fills the text with one-byte characters up to the 50 bytes a genre may have: "abc" gets 47
    // of them, "歌手" (4 bytes) gets 46. One more must then be refused.
    std::string at_limit = text;
    while (plat::Utf8ToCp949(at_limit + "x")->size() <= 50) at_limit += "x";
    EXPECT_EQ(f.AddRecord(Song("\\a", "t", "a", "b", at_limit), ""), 1) << text;
    EXPECT_EQ(f.AddRecord(Song("\\b", "t", "a", "b", at_limit + "x"), ""), 0) << text;
  }
}

TEST_F(CompanionTest, LoadRefusesWhatDoesNotHoldTogether) {
  // A sound file of three records to spoil.
  QMZ_DeviceLibraryFile good;
  for (const char* p : {"\\a.mp3", "\\bb.mp3", "\\ccc.mp3"}) ASSERT_EQ(good.AddRecord(Song(p), ""), 1);
  const Bytes sound = Saved(good);
  // Takes the bytes by value, so each case spoils its own copy and the original stays intact for
  // the next.
  auto put32 = [](Bytes b, size_t at, std::uint32_t v) {
    auto e = Be32(v);
    std::copy(e.begin(), e.end(), b.begin() + static_cast<long>(at));
    return b;
  };
  // Records of 52, 56 and 56 bytes at 0, 52 and 108; 164 bytes used.
  ASSERT_EQ(sound.size(), 40256u + 164u);
  const std::uint32_t r1 = 52, total_used = 164;
  // A name for the trace and the whole contents of a file that Load must refuse.
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Most cases break one field and leave the rest valid. Offset 264 is the third table slot (256 +
  // 2 * 4); a count of 4 makes a blank slot count as an offset. The size 0x40 is 64 where the slot
  // has 52 bytes, and 60 units need 120 bytes. The huge length sits in the second record's artist,
  // after its 4-byte head and 20 bytes of path; doubled to bytes it no longer fits 32 bits.
  const std::vector<Case> cases = {
      {"shorter than the header and table", Bytes(sound.begin(), sound.begin() + 40000)},
      {"truncated in the record area", Bytes(sound.begin(), sound.end() - 1)},
      {"empty", Bytes()},
      {"count above 10,000", put32(sound, 104, 10001)},
      {"used above the record area", put32(sound, 112, 5120001)},
      {"offsets that do not rise", put32(sound, 264, r1)},
      {"first offset not 0", put32(sound, 256, 4)},
      {"an offset past the used area", put32(sound, 264, total_used + 4)},
      {"count larger than the records", put32(sound, 104, 4)},
      {"a record size that is not its slot", put32(sound, 40256, 0x01000040)},
      {"a text longer than its record", put32(sound, 40256 + 4, 60)},
      {"a huge text length", put32(sound, 40256 + r1 + 4 + 20, 0xFFFFFFFF)},
      {"records and no used bytes", put32(sound, 112, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("spoilt.bdb", c.bytes);
    QMZ_DeviceLibraryFile f;
    // A record present before the load shows that a refused file also clears what the object held,
    // both the image and the path look-up.
    ASSERT_EQ(f.AddRecord(Song("\\kept"), ""), 1);
    EXPECT_EQ(f.Load(Path("spoilt.bdb")), 0);
    EXPECT_EQ(f.GetCount(), 0) << "the image is emptied";
    EXPECT_EQ(f.FindRecord("\\kept"), -1);
    EXPECT_TRUE(SameBytes(Cat({Header(0, 0), OffsetTable({})}), Saved(f)));
  }

  // Two records with the same path in other case: empty.
  {
    QMZ_DeviceLibraryFile f;
    ASSERT_EQ(f.AddRecord(Song("\\x.mp3"), ""), 1);
    ASSERT_EQ(f.AddRecord(Song("\\y.mp3"), ""), 1);
    Bytes b = Saved(f);
    // Record 1 begins after record 0's 52 bytes; its path "\\y.mp3" becomes "\\X.mp3".
    const size_t path_units = 40256 + 52 + 4 + 4;
    ASSERT_EQ(b[path_units + 3], 'y');
    // Units are big-endian, so byte 3 is the low half of the second unit, the letter after the
    // backslash. Lengths and offsets stay valid, which leaves the repeated path as the only reason
    // to refuse.
    b[path_units + 3] = 'X';
    Write("dup.bdb", b);
    EXPECT_EQ(f.Load(Path("dup.bdb")), 0);
    EXPECT_EQ(f.GetCount(), 0);
  }
  // A file that cannot be opened leaves the image as it was.
  {
    QMZ_DeviceLibraryFile f;
    ASSERT_EQ(f.AddRecord(Song("\\kept"), ""), 1);
    // The result is 0 here as for a spoilt file, but the records survive; only the count tells the
    // two outcomes apart.
    EXPECT_EQ(f.Load(Path("missing.bdb")), 0);
    EXPECT_EQ(f.GetCount(), 1);
  }
  // A record the player marked as deleted still loads.
  {
    Bytes b = sound;
    // This also overwrites the size in bytes 2 and 3, which now reads 0xFFFF instead of 52. Load
    // must accept that for a marked record, whose extent still follows from the offset table.
    b[40256 + 1] = b[40256 + 2] = b[40256 + 3] = 0xFF;
    Write("marked.bdb", b);
    QMZ_DeviceLibraryFile f;
    EXPECT_EQ(f.Load(Path("marked.bdb")), 1);
    EXPECT_EQ(f.GetCount(), 3);
    EXPECT_EQ(f.FindRecord("\\a.mp3"), 0);
  }
}

TEST_F(CompanionTest, SaveReplacesAtomicallyAndReportsFailure) {
  QMZ_DeviceLibraryFile f;
  ASSERT_EQ(f.AddRecord(Song("\\a.mp3"), ""), 1);
  // An older file of another size is put in place first, so the save has something to replace.
  Write("db.bdb", Bytes(10, 'x'));
  EXPECT_EQ(f.Save(Path("db.bdb")), 1);
  EXPECT_EQ(plat::FileSize(Path("db.bdb")).value(), f.FileSize());
  EXPECT_EQ(f.Save(Path("no/such/folder/db.bdb")), 0);
  // Looks at the folder after one successful and one failed save; db.bdb must be the only entry.
  auto left = plat::ListFolder(dir_, "*");
  ASSERT_TRUE(left);
  EXPECT_EQ(left->size(), 1u) << "no temporary file is left behind";
}

TEST_F(CompanionTest, CopyFromCarriesRecordsAndMap) {
  QMZ_DeviceLibraryFile a, b;
  ASSERT_EQ(a.AddRecord(Song("\\a.mp3"), ""), 1);
  ASSERT_EQ(a.AddRecord(Song("\\b.mp3"), ""), 1);
  b.CopyFrom(a);
  EXPECT_EQ(b.GetCount(), 2);
  EXPECT_EQ(b.FindRecord("\\B.MP3"), 1);
  // Emptying the source must not touch the copy, so b may not share storage with a.
  a.Reset();
  EXPECT_EQ(b.GetCount(), 2);
  EXPECT_TRUE(SameBytes(Bytes(b.Image(), b.Image() + b.FileSize()), Saved(b)));
}

}  // namespace
}  // namespace devdbtest
