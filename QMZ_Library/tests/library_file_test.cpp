/*
 * Checks how a QMZ_Manager saves its library and playlists to a binary file and loads them back.
 * Expected bytes come either from a first save or from Bytes builders that spell out each record,
 * so reader and writer are tested apart as well as together. A file runs header, version, item
 * records, playlists, end tag, with playlists naming items by their position in the item list.
 * Whole models are compared through Snapshot, taken before and after a load that must be refused.
 * Two tests fork a child, because the resource limits they set must not reach the rest of the run.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include "QMZ_Library/QMZ_Library.h"
#include "library_test_util.h"
#include "plat/file.h"

using namespace QMZ::Library;
using qmz_test::Bytes;
using qmz_test::Snapshot;

namespace {

// A non-null pointer to no object, passed where an insert wants a media reader. It can be used
// only with calls that never dereference it.
QMZ::Media::QMZ_Media* const kNoRead = reinterpret_cast<QMZ::Media::QMZ_Media*>(1);

// The zero byte is appended separately because building a std::string from a literal stops at the
// first zero. With it the header is 75 bytes long, the zero sitting at offset 74, and the offsets
// computed further down start from that 75.
const std::string kHeader =
    std::string("Korvel, CO. Ltd [ http://www.korvel.co.kr ] - Data File Format( Type 1 )\r\n") +
    '\0';

// Gives each test a temporary folder, through the base class, and whole-file reads and writes in
// it.
class LibraryFileTest : public qmz_test::TempDirTest {
 protected:
  // Dereferences the result unchecked, so the file must exist and be readable.
  std::string Read(const std::string& f) { return *plat::ReadFile(f); }
  // A failed ASSERT_TRUE returns from this helper only; the calling test is marked failed but runs
  // on.
  void Write(const std::string& f, const std::string& bytes) {
    ASSERT_TRUE(plat::WriteFileAtomic(f, bytes));
  }
};

// Sets every stored field of an item to a distinct value.
void FillItem(QMZ_LibraryItem& it, int seed, const std::string& extra) {
  // The path and the reference count are left alone, since inserting the item into playlists
  // settles those. The seed makes most values differ between items, so swapped items show up as
  // well as swapped fields.
  const std::string s = std::to_string(seed);
  it.m_sTitle = "제목 " + s + extra;
  it.m_sArtist = "가수 " + s;
  it.m_sAlbum = "Album " + s;
  it.m_sComposer = "Composer " + s;
  it.m_sGenre = "Genre";
  it.m_sYear = "2004";
  it.m_sComment = "Comment " + s;
  it.m_sCopyright = "(c) " + s;
  it.m_sTrack = "3 / 12";
  it.m_sDisc = "1 / 2";
  it.m_sSpareA = "A" + s;
  it.m_sSpareB = "B" + s;
  // Has the top bit set, so a size squeezed through a signed or narrower type would not come back
  // equal.
  it.m_nFileSize = 0xFEDCBA98u;
  it.m_sChannel = "Joint Stereo";
  it.m_nBitRate = 192000 + seed;
  it.m_nSampleRate = 44100;
  it.m_nDuration = 215 + seed;
  it.m_bLyrics = 1;
  it.m_sSpareC = "C" + s;
  // Negative here and in m_nUserValue[1], to check that the sign survives being stored as 32 bits.
  it.m_nReserved = -7;
  it.m_nUserValue1 = 11;
  it.m_nUserFlag = 0xAB;
  it.m_nUserValue[0] = 2;
  it.m_nUserValue[1] = -3;
  it.m_nUserValue[2] = 0x7FFFFFFF;
  it.m_nUserValue[3] = 5;
}

TEST_F(LibraryFileTest, RoundTripKeepsEveryStoredField) {
  QMZ_Manager a;
  // Takes position 0, the playlist whose entries are not written to the file. The entries that
  // must survive therefore go into the later playlists.
  a.InsertPlaylist("system");
  const unsigned p1 = a.InsertPlaylist("한국 노래");
  const unsigned p2 = a.InsertPlaylist(std::string(5000, 'n').c_str());
  const std::string long_text(200000, 'x');
  // The first insert of each path creates its library item: this song becomes item 0 and b.ogg
  // item 1. Later inserts of the same path reuse the item and raise its count, so the song ends at
  // 1 + 2 = 3 references.
  a.InsertPlaylistItem(p1, P("노래 1.mp3").c_str(), kNoRead);
  a.InsertPlaylistItem(p1, P("b.ogg").c_str(), kNoRead);
  a.InsertPlaylistItem(p2, P("b.ogg").c_str(), kNoRead);
  a.InsertPlaylistItem(p2, P("노래 1.mp3").c_str(), kNoRead);
  a.InsertPlaylistItem(p2, P("노래 1.mp3").c_str(), kNoRead);
  FillItem(a.m_Library[0], 1, long_text);
  FillItem(a.m_Library[1], 2, "");
  a.m_Library[1].m_sTitle.clear();  // an empty text among full ones
  a.m_Library[0].m_nUserParam = 9;  // not stored

  const std::string f = P("user.dat");
  ASSERT_EQ(a.SaveToFile(f.c_str()), 1);
  QMZ_Manager b;
  ASSERT_EQ(b.LoadFromFile(f.c_str()), 1);
  // The loaded copy starts with 0 in this unstored field, so the original is put back to 0 before
  // the two are compared.
  a.m_Library[0].m_nUserParam = 0;
  EXPECT_EQ(Snapshot(b), Snapshot(a));
  EXPECT_EQ(b.m_Library[0].m_nRefCount, 3);
  EXPECT_EQ(b.m_Library[0].m_sTitle.size(), a.m_Library[0].m_sTitle.size());
  // Nothing of these files exists, which the missing flag tells.
  EXPECT_EQ(b.m_Library[0].m_bMissing, 1);

  // Saving what was loaded gives the same bytes.
  const std::string g = P("again.dat");
  // Compares two saves byte for byte, which also catches a difference that Snapshot would not
  // show.
  ASSERT_EQ(b.SaveToFile(g.c_str()), 1);
  EXPECT_EQ(Read(g), Read(f));
}

// A file written field by field, independently of the writer.
Bytes FixtureFile(const std::string& existing) {
  // Stored counts are deliberately wrong: 99, 0 and 5, while the playlist entries 1, 0, 1 give
  // items 0, 1 and 2 the counts 1, 2 and 0. A loader that kept the stored numbers would fail the
  // test that uses this.
  Bytes b;
  b.raw(kHeader).u32(0x100).tag("HD>").tag("LB>").u32(3);
  // Writes the count, the path and twelve texts from title to the second spare, then the numbers
  // with the channel and third spare texts among them. The order must match the reader exactly, as
  // single fields carry no tag.
  auto item = [&](const std::string& path, const std::string& title, std::uint32_t stored_ref) {
    b.tag("LI>").u32(stored_ref).str(path).str(title).str("Artist").str("앨범").str("").str("Pop")
        .str("1999").str("").str("").str("4").str("").str("").str("")
        .u32(4096).str("Stereo").u32(128000).u32(44100).u32(61).u32(0).str("")
        .u32(0).u32(0).byte(0).u32(0).u32(0).u32(0).u32(0);
  };
  item("/nowhere/one.mp3", "One", 99);
  item(existing, "Two", 0);
  item("/nowhere/three.mp3", "Three", 5);  // held by no playlist
  b.tag("PS>").u32(3);
  b.tag("PL>").str("System").u32(0);
  // Three entries pointing at items 1, 0 and 1, so one item appears twice in the same playlist.
  b.tag("PL>").str("Mine").u32(3).tag("PI>").u32(1).tag("PI>").u32(0).tag("PI>").u32(1);
  b.tag("PL>").str("").u32(0);
  b.tag("ED>");
  return b;
}

TEST_F(LibraryFileTest, LoadsAFileWrittenByteByByte) {
  const std::string song = P("two.mp3");
  // Only this song exists on disk, so it alone must come back with the missing flag clear.
  Write(song, "data");
  const std::string f = P("user.dat");
  Write(f, FixtureFile(song).b);
  QMZ_Manager m;
  ASSERT_EQ(m.LoadFromFile(f.c_str()), 1);
  ASSERT_EQ(m.m_Library.Count(), 2u) << "the item no playlist holds is dropped";
  EXPECT_EQ(m.m_Library[0].m_sPath, "/nowhere/one.mp3");
  EXPECT_EQ(m.m_Library[0].m_nRefCount, 1) << "stored counts are not trusted";
  EXPECT_EQ(m.m_Library[0].m_bMissing, 1);
  EXPECT_EQ(m.m_Library[1].m_sPath, song);
  EXPECT_EQ(m.m_Library[1].m_nRefCount, 2);
  EXPECT_EQ(m.m_Library[1].m_bMissing, 0);
  EXPECT_EQ(m.m_Library[1].m_sAlbum, "앨범");
  EXPECT_EQ(m.m_Library[1].m_nDuration, 61);
  // The stored track text is just "4", with no total after it, and must still give track number 4.
  EXPECT_EQ(m.m_Library[1].GetMediaTrackNo(), 4);
  ASSERT_EQ(m.m_PlaylistSet.Count(), 3u);
  EXPECT_EQ(m.m_PlaylistSet[1].m_sName, "Mine");
  EXPECT_EQ(m.GetLibraryIndex(1, 0), 1u);
  EXPECT_EQ(m.GetLibraryIndex(1, 1), 0u);
  EXPECT_EQ(m.GetLibraryIndex(1, 2), 1u);
  EXPECT_EQ(m.m_PlaylistSet[2].m_sName, "");
}

// Every stored field of an item carries its own value (numbers with four
// different bytes), so a field read or written in the wrong place, width or
// byte order shows. The file is built field by field; loading it and saving
// the model again must give these bytes back exactly.
Bytes EveryFieldFile() {
  Bytes b;
  b.raw("Korvel, CO. Ltd [ ").raw("http://www.korvel.co.kr")
      .raw(" ] - Data File Format( Type 1 )\r\n").byte(0);
  // Spelled as raw bytes, low byte first, so the byte order is pinned without relying on the u32
  // helper. The header and tags are written raw for the same reason.
  b.b += std::string("\x00\x01\x00\x00", 4);  // version 0x100
  b.raw("\x0D" "HD>").raw("\x0D" "LB>").u32(2);
  for (int i = 0; i < 2; ++i) {
    const std::string n = std::to_string(i);
    // Counts 1 and 2 agree with the entries 1, 0, 1 below: item 0 is held once and item 1 twice.
    // They have to agree, because saving writes the counts held and the result must equal this
    // fixture.
    b.raw("\x0D" "LI>").u32(i + 1)  // stored count: what the playlists below give
        .str("/m/" + n + ".mp3").str("title" + n).str("artist" + n).str("album" + n)
        .str("composer" + n).str("genre" + n).str("199" + n).str("comment" + n)
        .str("copyright" + n).str("1" + n + " / 20").str(n + " / 2").str("spareA" + n)
        .str("spareB" + n).u32(0x11223344u + i).str("channel" + n).u32(0x01020304u + i)
        .u32(0x05060708u + i).u32(0x090A0B0Cu + i).u32(i).str("spareC" + n)
        .u32(0x0D0E0F10u + i).u32(0x21222324u + i).byte(0xA5 + i).u32(0x31323334u + i)
        .u32(0x41424344u + i).u32(0x51525354u + i).u32(0xF1F2F3F4u + i);
  }
  b.raw("\x0D" "PS>").u32(3);
  b.raw("\x0D" "PL>").str("System").u32(0);
  b.raw("\x0D" "PL>").str("Mine").u32(3);
  for (std::uint32_t index : {1u, 0u, 1u}) b.raw("\x0D" "PI>").u32(index);
  b.raw("\x0D" "PL>").str("").u32(0);
  b.raw("\x0D" "ED>");
  return b;
}

TEST_F(LibraryFileTest, EveryFieldInItsPlaceAndBackByteForByte) {
  const std::string fixture = EveryFieldFile().b;
  // Confirms that the header spelled out in the fixture and kHeader are the same 75 bytes.
  ASSERT_EQ(fixture.substr(0, 75), kHeader);
  const std::string f = P("user.dat");
  Write(f, fixture);
  QMZ_Manager m;
  ASSERT_EQ(m.LoadFromFile(f.c_str()), 1);
  ASSERT_EQ(m.m_Library.Count(), 2u);
  for (unsigned i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const QMZ_LibraryItem& it = m.m_Library[i];
    const std::string n = std::to_string(i);
    EXPECT_EQ(it.m_nRefCount, int(i + 1));
    EXPECT_EQ(it.m_sPath, "/m/" + n + ".mp3");
    EXPECT_EQ(it.m_sTitle, "title" + n);
    EXPECT_EQ(it.m_sArtist, "artist" + n);
    EXPECT_EQ(it.m_sAlbum, "album" + n);
    EXPECT_EQ(it.m_sComposer, "composer" + n);
    EXPECT_EQ(it.m_sGenre, "genre" + n);
    EXPECT_EQ(it.m_sYear, "199" + n);
    EXPECT_EQ(it.m_sComment, "comment" + n);
    EXPECT_EQ(it.m_sCopyright, "copyright" + n);
    EXPECT_EQ(it.m_sTrack, "1" + n + " / 20");
    // The stored texts are "10 / 20" and "11 / 20", so the number before the slash is 10 + i and
    // the one after it 20.
    EXPECT_EQ(it.GetMediaTrackNo(), int(10 + i));
    EXPECT_EQ(it.GetMediaTrackMax(), 20);
    EXPECT_EQ(it.m_sDisc, n + " / 2");
    EXPECT_EQ(it.GetMediaDiskMax(), 2);
    EXPECT_EQ(it.m_sSpareA, "spareA" + n);
    EXPECT_EQ(it.m_sSpareB, "spareB" + n);
    EXPECT_EQ(it.m_nFileSize, 0x11223344u + i);
    EXPECT_EQ(it.m_sChannel, "channel" + n);
    EXPECT_EQ(it.m_nBitRate, int(0x01020304 + i));
    EXPECT_EQ(it.m_nSampleRate, int(0x05060708 + i));
    EXPECT_EQ(it.m_nDuration, int(0x090A0B0C + i));
    EXPECT_EQ(it.m_bLyrics, int(i));
    EXPECT_EQ(it.m_sSpareC, "spareC" + n);
    EXPECT_EQ(it.m_nReserved, int(0x0D0E0F10 + i));
    EXPECT_EQ(it.m_nUserValue1, int(0x21222324 + i));
    EXPECT_EQ(it.m_nUserFlag, 0xA5 + i);
    EXPECT_EQ(it.m_nUserValue[0], int(0x31323334 + i));
    EXPECT_EQ(it.m_nUserValue[1], int(0x41424344 + i));
    EXPECT_EQ(it.m_nUserValue[2], int(0x51525354 + i));
    // The stored pattern has its top bit set and reads back as a negative int; the cast compares
    // the bits.
    EXPECT_EQ(std::uint32_t(it.m_nUserValue[3]), 0xF1F2F3F4u + i);
    EXPECT_EQ(it.m_nUserParam, 0);
    EXPECT_EQ(it.m_sResolution, "");
  }
  ASSERT_EQ(m.m_PlaylistSet.Count(), 3u);
  EXPECT_EQ(m.m_PlaylistSet[0].m_sName, "System");
  EXPECT_EQ(m.m_PlaylistSet[1].m_sName, "Mine");
  EXPECT_EQ(m.m_PlaylistSet[2].m_sName, "");

  const std::string g = P("again.dat");
  ASSERT_EQ(m.SaveToFile(g.c_str()), 1);
  EXPECT_EQ(Read(g), fixture);

  // Entries of the system playlist are not kept, but the counts written are
  // the counts held.
  m.InsertPlaylistItem(0, 0u);
  ASSERT_EQ(m.SaveToFile(g.c_str()), 1);
  std::string want = fixture;
  // Steps over header, version, the HD tag, the LB tag, the item count and the first LI tag: 75 +
  // 5 * 4 = 95. That is the low byte of item 0's stored count, so changing this one byte from 1 to
  // 2 is enough.
  const size_t first_count = 75 + 4 + 4 + 4 + 4 + 4;
  want[first_count] = 2;
  EXPECT_EQ(Read(g), want);
}

// A stored playlist longer than a playlist's room loads its first 10,000
// entries, and only those are counted.
TEST_F(LibraryFileTest, StoredPlaylistPastItsRoomKeepsTheFirstTenThousand) {
  Bytes b;
  b.raw(kHeader).u32(0x100).tag("HD>").tag("LB>").u32(2);
  for (const char* path : {"/m/a.mp3", "/m/b.mp3"}) {
    b.tag("LI>").u32(0).str(path);
    // Twelve empty texts, title to second spare, follow the path; the next two lines fill the
    // remaining fields with zeros and empty texts.
    for (int i = 0; i < 12; ++i) b.str("");
    b.u32(0).str("").u32(0).u32(0).u32(0).u32(0).str("").u32(0).u32(0).byte(0);
    b.u32(0).u32(0).u32(0).u32(0);
  }
  b.tag("PS>").u32(2).tag("PL>").str("sys").u32(0).tag("PL>").str("big").u32(10001);
  for (unsigned e = 0; e < 10000; ++e) b.tag("PI>").u32(0);
  // Sole entry that names item 1. Once it is dropped, nothing holds that item, which makes the
  // drop visible in the library count too.
  b.tag("PI>").u32(1);  // the 10,001st: read and dropped
  b.tag("ED>");
  const std::string f = P("user.dat");
  Write(f, b.b);
  QMZ_Manager m;
  ASSERT_EQ(m.LoadFromFile(f.c_str()), 1);
  EXPECT_EQ(m.m_PlaylistSet[1].Count(), 10000u);
  ASSERT_EQ(m.m_Library.Count(), 1u) << "the item only the dropped entry held is packed away";
  EXPECT_EQ(m.m_Library[0].m_sPath, "/m/a.mp3");
  EXPECT_EQ(m.m_Library[0].m_nRefCount, 10000);
  // A full playlist refuses the insert, and the refusal must not leave an extra reference on the
  // item, as the next line checks.
  EXPECT_EQ(m.InsertPlaylistItem(1, 0u), QMZ_NONE);
  EXPECT_EQ(m.m_Library[0].m_nRefCount, 10000);
}

TEST_F(LibraryFileTest, SystemPlaylistIsStoredWithoutEntries) {
  QMZ_Manager a;
  const unsigned sys = a.InsertPlaylist("system");
  const unsigned p = a.InsertPlaylist("p");
  const unsigned q = a.InsertPlaylist("q");
  // Becomes item 0 and pushes the shared song to item 1. After loading, this item is gone and the
  // shared one must be renumbered to 0 in both playlists, with a count of 2 because the system
  // entry no longer adds to it.
  a.InsertPlaylistItem(sys, "/only/system.mp3", kNoRead);
  a.InsertPlaylistItem(sys, "/shared.mp3", kNoRead);
  a.InsertPlaylistItem(p, "/shared.mp3", kNoRead);
  a.InsertPlaylistItem(q, "/shared.mp3", kNoRead);
  const std::string f = P("user.dat");
  ASSERT_EQ(a.SaveToFile(f.c_str()), 1);

  // The file holds K = 0 for playlist 0 and each item once.
  const std::string bytes = Read(f);
  EXPECT_EQ(bytes.substr(0, 75), kHeader);
  EXPECT_EQ(bytes.substr(bytes.size() - 4), "\r" "ED>");

  QMZ_Manager b;
  ASSERT_EQ(b.LoadFromFile(f.c_str()), 1);
  ASSERT_EQ(b.m_Library.Count(), 1u);
  EXPECT_EQ(b.m_Library[0].m_sPath, "/shared.mp3");
  EXPECT_EQ(b.m_Library[0].m_nRefCount, 2);
  EXPECT_EQ(b.m_PlaylistSet[0].Count(), 0u);
  EXPECT_EQ(b.GetLibraryIndex(1, 0), 0u);
  EXPECT_EQ(b.GetLibraryIndex(2, 0), 0u);

  // Only the system playlist holds anything: all playlists come back empty.
  QMZ_Manager c;
  // Playlists survive even when no item does: both come back by count, with an empty library.
  c.InsertPlaylist("system");
  c.InsertPlaylist("empty");
  c.InsertPlaylistItem(0, "/a.mp3", kNoRead);
  ASSERT_EQ(c.SaveToFile(f.c_str()), 1);
  QMZ_Manager d;
  ASSERT_EQ(d.LoadFromFile(f.c_str()), 1);
  EXPECT_EQ(d.m_Library.Count(), 0u);
  EXPECT_EQ(d.m_PlaylistSet.Count(), 2u);
}

TEST_F(LibraryFileTest, EmptyStringIsFourZeroBytes) {
  QMZ_Manager a;
  const std::string f = P("user.dat");
  ASSERT_EQ(a.SaveToFile(f.c_str()), 1);
  Bytes want;
  // With nothing in the model, both sections are still written, each with a count of zero,
  // followed by the end tag.
  want.raw(kHeader).u32(0x100).tag("HD>").tag("LB>").u32(0).tag("PS>").u32(0).tag("ED>");
  EXPECT_EQ(Read(f), want.b);

  a.InsertPlaylist("");
  ASSERT_EQ(a.SaveToFile(f.c_str()), 1);
  Bytes want2;
  // The two zeros after the PL tag are the length of the empty name and the entry count, so an
  // empty text adds no bytes beyond its length.
  want2.raw(kHeader).u32(0x100).tag("HD>").tag("LB>").u32(0).tag("PS>").u32(1)
      .tag("PL>").u32(0).u32(0).tag("ED>");
  EXPECT_EQ(Read(f), want2.b);
}

TEST_F(LibraryFileTest, PathsThatDifferInCaseBothLoad) {
  Bytes b;
  b.raw(kHeader).u32(0x100).tag("HD>").tag("LB>").u32(3);
  // Items 0 and 2 share one path and item 1 differs from them only in case. Loading merges none of
  // them, since playlist entries refer to items by position.
  for (const char* path : {"/m/Song.mp3", "/m/song.mp3", "/m/Song.mp3"}) {
    b.tag("LI>").u32(1).str(path);
    for (int i = 0; i < 12; ++i) b.str("");
    b.u32(0).str("").u32(0).u32(0).u32(0).u32(0).str("").u32(0).u32(0).byte(0);
    b.u32(0).u32(0).u32(0).u32(0);
  }
  b.tag("PS>").u32(2).tag("PL>").str("sys").u32(0);
  b.tag("PL>").str("p").u32(3).tag("PI>").u32(0).tag("PI>").u32(1).tag("PI>").u32(2).tag("ED>");
  const std::string f = P("user.dat");
  Write(f, b.b);
  QMZ_Manager m;
  ASSERT_EQ(m.LoadFromFile(f.c_str()), 1);
  ASSERT_EQ(m.m_Library.Count(), 3u);
  // Adding the duplicated path again finds the first of the two.
  EXPECT_EQ(m.InsertPlaylistItem(1, "/m/Song.mp3", kNoRead), 3u);
  EXPECT_EQ(m.GetLibraryIndex(1, 3), 0u);
  // Finds item 1 and not item 0, so the path lookup tells upper from lower case. The value
  // returned is the entry's place in the playlist, here 4.
  EXPECT_EQ(m.InsertPlaylistItem(1, "/m/song.mp3", kNoRead), 4u);
  EXPECT_EQ(m.GetLibraryIndex(1, 4), 1u);
}

// A model that must survive every refused load unchanged.
void MakeKnownModel(QMZ_Manager& m) {
  // Holds two playlists, two items and a changed title, so that a refused load which cleared or
  // overwrote any of these would alter the Snapshot.
  m.InsertPlaylist("system");
  const unsigned p = m.InsertPlaylist("keep me");
  m.InsertPlaylistItem(p, "/keep/1.mp3", kNoRead);
  m.InsertPlaylistItem(p, "/keep/2.mp3", kNoRead);
  m.m_Library[0].m_sTitle = "kept";
}

TEST_F(LibraryFileTest, DamagedFilesAreRefusedWithTheModelUnchanged) {
  const std::string good = FixtureFile("/nowhere/two.mp3").b;
  // Overwrites bytes in place without changing the length, so offsets worked out on the good file
  // stay right for each case.
  auto with = [&](size_t at, const std::string& bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  auto le = [](std::uint32_t v) { return Bytes().u32(v).b; };
  // Header 75, version, HD tag, LB tag and item count put the first LI tag at 91. The item count
  // itself is at 87 and the version at 75, the plain numbers used in the cases.
  const size_t item0 = 75 + 4 + 4 + 4 + 4;  // first LI tag
  // Skips the four-byte LI tag and the four-byte stored count, reaching offset 99.
  const size_t first_path_len = item0 + 8;
  const size_t ps = good.find("\r" "PS>");
  const size_t mine_count = good.find("Mine") + 4;
  // Skips the entry count and the first PI tag, landing on the first stored item position. The
  // fixture has three items, so 3 is the lowest position that must be refused.
  const size_t first_index = mine_count + 8;

  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"byte 74 is not zero", with(74, "X")},
      {"header text differs", with(3, "Q")},
      {"version 0x101", with(75, le(0x101))},
      {"wrong header end tag", with(79, "\rHX>")},
      {"wrong item tag", with(item0, "\rLX>")},
      {"path length past the end", with(first_path_len, le(0x7FFFFFF0))},
      {"path length one past the end", with(first_path_len, le(uint32_t(good.size())))},
      {"item count past the file", with(87, le(0xFFFFFFFF))},
      {"item count one too many", with(87, le(4))},
      {"playlist count past the file", with(ps + 4, le(0x40000000))},
      {"entry count past the file", with(mine_count, le(0x20000000))},
      {"index past the library", with(first_index, le(3))},
      {"index -1", with(first_index, le(0xFFFFFFFF))},
      {"missing end tag", good.substr(0, good.size() - 4)},
      {"bytes after the end tag shift nothing but a wrong tag", with(good.size() - 4, "\rEX>")},
  };
  const std::string f = P("user.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(f, c.bytes);
    // A fresh model for each case, so a change made by one damaged file cannot hide or cause a
    // failure in the next.
    QMZ_Manager m;
    MakeKnownModel(m);
    const std::string before = Snapshot(m);
    EXPECT_EQ(m.LoadFromFile(f.c_str()), 0);
    EXPECT_EQ(Snapshot(m), before);
  }

  // Cut the file at every length short of whole: each is refused.
  QMZ_Manager m;
  MakeKnownModel(m);
  const std::string before = Snapshot(m);
  // The same model goes through every cut, so a change left by any one of them would still show in
  // the comparison after the loop.
  for (size_t len = 0; len < good.size(); ++len) {
    Write(f, good.substr(0, len));
    ASSERT_EQ(m.LoadFromFile(f.c_str()), 0) << "cut at " << len;
  }
  EXPECT_EQ(Snapshot(m), before);
  EXPECT_EQ(m.LoadFromFile(P("absent.dat").c_str()), 0);
  EXPECT_EQ(m.LoadFromFile(dir.c_str()), 0) << "a folder";
  EXPECT_EQ(Snapshot(m), before);
  Write(f, good);
  // Shows that the undamaged bytes do load, so the refusals above come from the damage and not
  // from the fixture.
  EXPECT_EQ(m.LoadFromFile(f.c_str()), 1);
}

TEST_F(LibraryFileTest, SaveThatCannotCreateGivesZero) {
  QMZ_Manager m;
  MakeKnownModel(m);
  EXPECT_EQ(m.SaveToFile(P("no/such/folder/user.dat").c_str()), 0);
  EXPECT_EQ(m.SaveToFile(""), 0);
  // A folder where the file should be: refused, not replaced, nothing left behind.
  ASSERT_TRUE(plat::CreateFolders(P("folder.dat")));
  EXPECT_EQ(m.SaveToFile(P("folder.dat").c_str()), 0);
  EXPECT_TRUE(plat::DirectoryExists(P("folder.dat")));
  // The one entry is the folder itself; a temporary file left by any of the three refused saves
  // would raise the number.
  EXPECT_EQ(plat::ListFolder(dir)->size(), 1u);
  // A file the user made read-only stays as it is.
  if (geteuid() != 0) {
    // Skipped for root, who can write a file whatever its mode bits say. For others the mode still
    // needs checking by the save, because renaming a new file over an old one asks for write
    // access to the folder, not to the file.
    const std::string f = P("user.dat");
    Write(f, "kept");
    ASSERT_EQ(chmod(f.c_str(), 0444), 0);
    EXPECT_EQ(m.SaveToFile(f.c_str()), 0);
    EXPECT_EQ(Read(f), "kept");
  }
}

// A save that fails part-way (the file-size limit stands in for a full disk)
// is reported and leaves the previous file readable.
TEST_F(LibraryFileTest, FailedSaveLeavesThePreviousFile) {
  const std::string f = P("user.dat");
  QMZ_Manager old;
  MakeKnownModel(old);
  ASSERT_EQ(old.SaveToFile(f.c_str()), 1);
  const std::string old_bytes = Read(f);

  // The size limit is set in a child because a lowered hard limit cannot be raised again by an
  // ordinary process and would break later tests.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Going over the file-size limit raises this signal, which by default ends the process.
    // Ignored, it lets the write fail with an error that the save can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    QMZ_Manager big;
    const unsigned p = big.InsertPlaylist("x");
    big.InsertPlaylist("y");
    // Paths for 5000 items come to far more than the 4096 bytes allowed, so the save has to fail
    // after it has begun writing.
    for (int i = 0; i < 5000; ++i)
      big.InsertPlaylistItem(p, ("/music/song number " + std::to_string(i)).c_str(), kNoRead);
    int code = 3;
    try {
      // Exit code 1 means the save claimed success and 2 that it returned failure without
      // throwing. Code 0 needs an exception naming this file with a nonzero error code; 4 means
      // the exception carried something else.
      code = big.SaveToFile(f.c_str()) == 1 ? 1 : 2;
    } catch (const QMZ_FileException& e) {
      code = (e.m_file == f && e.m_code != 0) ? 0 : 4;
    }
    // Leaves without running destructors or exit handlers, so the child does not tear down the
    // test state that the parent still uses.
    _exit(code);
  }
  int status = 0;
  for (int waited = 0; waited < 600; ++waited) {  // 60 s at most
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    usleep(100000);
    // On the last round the child is killed and then waited for, so a hung save neither blocks the
    // run nor leaves a process behind.
    if (waited == 599) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "the saving child did not finish";
    }
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write must reach the caller as an exception";
  EXPECT_EQ(Read(f), old_bytes);
  EXPECT_EQ(plat::ListFolder(dir)->size(), 1u) << "no temporary file is left";
  QMZ_Manager again;
  ASSERT_EQ(again.LoadFromFile(f.c_str()), 1);
  EXPECT_EQ(Snapshot(again), Snapshot(old));
}

// A load that cannot start its helper threads (no room for their stacks)
// still reads the file whole on the calling thread.
TEST_F(LibraryFileTest, LoadWithoutRoomForThreadsStillLoads) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs address space of its own";
#endif
  QMZ_Manager a;
  a.InsertPlaylist("system");
  const unsigned p = a.InsertPlaylist("p");
  // Each path is new, so entry, item position and path number agree; the child relies on this when
  // it looks up item 5999.
  for (int i = 0; i < 6000; ++i)
    a.InsertPlaylistItem(p, ("/m/" + std::to_string(i)).c_str(), kNoRead);
  const std::string f = P("user.dat");
  ASSERT_EQ(a.SaveToFile(f.c_str()), 1);

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Address space for the load's data but not for a thread's stack.
    long vm_kb = 0;
    // Read in the child after the fork, so the limit is measured from the address space this
    // process already occupies.
    if (FILE* st = fopen("/proc/self/status", "r")) {
      char line[256];
      while (fgets(line, sizeof line, st))
        if (sscanf(line, "VmSize: %ld kB", &vm_kb) == 1) break;
      fclose(st);
    }
    if (vm_kb == 0) _exit(3);
    // Adds 6 MiB to the current size and turns kilobytes into bytes: 100000 kB gives (100000 +
    // 6144) * 1024 = 108691456. A thread stack on Linux usually reserves 8 MiB, which no longer
    // fits.
    const rlim_t limit = static_cast<rlim_t>(vm_kb + 6 * 1024) * 1024;
    rlimit lim{limit, limit};
    if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(3);
    int code = 2;
    try {
      QMZ_Manager b;
      code = b.LoadFromFile(f.c_str()) == 1 && b.m_Library.Count() == 6000 &&
                     b.m_Library[5999].m_sPath == "/m/5999" && b.m_Library[5999].m_nRefCount == 1
                 ? 0
                 : 1;
    } catch (...) {
      // Tells an exception out of the load apart from a load that returned with the wrong result,
      // which gives 1.
      code = 4;
    }
    _exit(code);
  }
  int status = 0;
  for (int waited = 0; waited < 600; ++waited) {  // 60 s at most
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    usleep(100000);
    if (waited == 599) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "the loading child did not finish";
    }
  }
  ASSERT_TRUE(WIFEXITED(status)) << "the load ended the process";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A file of several megabytes is read on a thread of its own while its
// records are checked and parsed on others: it loads whole, and damage late
// in it still leaves the model as it was.
TEST_F(LibraryFileTest, LargeFileLoadsWholeAndLateDamageIsRefused) {
  QMZ_Manager a;
  a.InsertPlaylist("system");
  for (const char* name : {"p", "q", "r", "s"}) a.InsertPlaylist(name);
  const std::string long_text(200, 'x');
  constexpr int kItems = 24000;
  for (int i = 0; i < kItems; ++i) {
    // Spreads the items evenly over playlists 1 to 4, 6000 each, which stays under the 10,000
    // entries a playlist has room for. Each path is new, so the item just added sits at position
    // i.
    a.InsertPlaylistItem(1 + i % 4, ("/big/" + std::to_string(i) + ".mp3").c_str(), kNoRead);
    FillItem(a.m_Library[static_cast<unsigned>(i)], i, long_text);
  }
  const std::string f = P("user.dat");
  ASSERT_EQ(a.SaveToFile(f.c_str()), 1);
  const std::string good = Read(f);
  // Guards the test itself: if the records shrank below 5 MiB, the file might no longer count as
  // large.
  ASSERT_GT(good.size(), 5u << 20);

  QMZ_Manager b;
  ASSERT_EQ(b.LoadFromFile(f.c_str()), 1);
  EXPECT_EQ(Snapshot(b), Snapshot(a));
  const unsigned t = b.InsertPlaylist("t");
  // The path is already in the loaded library, so the insert must find item 23999 instead of
  // adding one; the item count checked below stays at 24000.
  ASSERT_EQ(b.InsertPlaylistItem(t, "/big/23999.mp3", kNoRead), 0u);
  EXPECT_EQ(b.GetLibraryIndex(t, 0), 23999u) << "the path map";
  EXPECT_EQ(b.m_Library.Count(), unsigned(kItems));

  // A path length that runs past the end, in one of the last records.
  std::string bad_length = good;
  const size_t late_path = good.find("/big/23990.mp3");
  ASSERT_NE(late_path, std::string::npos);
  // A text is stored as a four-byte length followed by its bytes, so the length of this path lies
  // in the four bytes just before it.
  bad_length.replace(late_path - 4, 4, Bytes().u32(0x7FFFFFF0).b);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"late path length past the end", bad_length},
      {"cut inside the last record", good.substr(0, good.find("\r" "PS>") - 3)},
      {"cut inside the playlists", good.substr(0, good.size() - 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(f, c.bytes);
    QMZ_Manager m;
    MakeKnownModel(m);
    const std::string before = Snapshot(m);
    EXPECT_EQ(m.LoadFromFile(f.c_str()), 0);
    EXPECT_EQ(Snapshot(m), before);
  }
}

// Each load frees the library it replaced off the caller's thread: loads in
// a row, a refused load and the end of the manager right after a load all
// see whole models and wait for that freeing.
TEST_F(LibraryFileTest, ReloadsFreeTheReplacedLibrarySafely) {
  const std::string f1 = P("one.dat"), f2 = P("two.dat"), bad = P("bad.dat");
  std::string expect1, expect2;
  for (int k : {1, 2}) {
    QMZ_Manager a;
    a.InsertPlaylist("system");
    const unsigned p = a.InsertPlaylist(k == 1 ? "first" : "second");
    for (int i = 0; i < 6000; ++i) {
      a.InsertPlaylistItem(p, ("/reload/" + std::to_string(k) + "/" + std::to_string(i)).c_str(),
                           kNoRead);
      FillItem(a.m_Library[static_cast<unsigned>(i)], i * k, " a title long enough for the heap");
    }
    ASSERT_EQ(a.SaveToFile((k == 1 ? f1 : f2).c_str()), 1);
    (k == 1 ? expect1 : expect2) = Snapshot(a);
  }
  // Cut after 5000 bytes, far short of 6000 items, so loading it must fail and keep the model from
  // the load before it.
  Write(bad, Read(f1).substr(0, 5000));

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    QMZ_Manager m;
    ASSERT_EQ(m.LoadFromFile(f1.c_str()), 1);
    ASSERT_EQ(m.LoadFromFile(f2.c_str()), 1);
    EXPECT_EQ(Snapshot(m), expect2);
    ASSERT_EQ(m.LoadFromFile(f1.c_str()), 1);
    // Loads the same file again at once, so a second replaced library is handed over for freeing
    // right behind the first.
    ASSERT_EQ(m.LoadFromFile(f1.c_str()), 1);
    EXPECT_EQ(Snapshot(m), expect1);
    EXPECT_EQ(m.LoadFromFile(bad.c_str()), 0);
    EXPECT_EQ(Snapshot(m), expect1);
    // Round 0 ends the manager after a refused load, the later rounds right after a successful
    // one, so both endings are covered.
    if (round > 0) {
      ASSERT_EQ(m.LoadFromFile(f2.c_str()), 1);  // the manager ends while that frees
    }
  }
}

TEST_F(LibraryFileTest, PackHandlesLargeLibraries) {
  QMZ_Manager a;
  a.InsertPlaylist("system");
  const unsigned p = a.InsertPlaylist("p");
  const unsigned q = a.InsertPlaylist("q");
  // 25,000 items; every third one is held by no playlist.
  for (int i = 0; i < 25000; ++i) {
    const std::string path = "/m/" + std::to_string(i);
    if (i % 3 == 0) {
      a.InsertPlaylistItem(0, path.c_str(), kNoRead);
    } else {
      // Of the first 15,000 numbers 10,000 are not multiples of three, which fills p exactly to
      // its room; the other 6,666 go to q.
      a.InsertPlaylistItem(i < 15000 ? p : q, path.c_str(), kNoRead);
    }
  }
  const std::string f = P("user.dat");
  ASSERT_EQ(a.SaveToFile(f.c_str()), 1);
  QMZ_Manager b;
  ASSERT_EQ(b.LoadFromFile(f.c_str()), 1);
  // Multiples of three from 0 to 24999 number 8334, which leaves 16666 items.
  EXPECT_EQ(b.m_Library.Count(), 25000u - 8334u);
  for (unsigned list : {1u, 2u})
    for (unsigned e = 0; e < b.m_PlaylistSet[list].Count(); ++e) {
      ASSERT_EQ(b.GetLibraryItem(list, e).m_sPath, a.GetLibraryItem(list, e).m_sPath);
      ASSERT_EQ(b.GetLibraryItem(list, e).m_nRefCount, 1);
    }
  // Dropping entries in memory and packing renumbers the rest.
  b.RemovePlaylist(1, 1);
  b.PackLibrary();
  EXPECT_EQ(b.m_Library.Count(), b.m_PlaylistSet[2].Count());
  EXPECT_EQ(b.GetLibraryIndex(2, 0), 0u);
  EXPECT_EQ(b.GetLibraryItem(2, 0).m_sPath, a.GetLibraryItem(2, 0).m_sPath);
  const unsigned end = b.m_PlaylistSet[2].Count();
  // Entry 5 of q must now be item 5. The insert looks it up by path, so a map still holding the
  // numbers from before the packing would give another item or add a new one.
  EXPECT_EQ(b.InsertPlaylistItem(2, a.GetLibraryItem(2, 5).m_sPath.c_str(), kNoRead), end);
  EXPECT_EQ(b.GetLibraryIndex(2, end), 5u) << "the path map follows";
}

TEST_F(LibraryFileTest, DataFilePathIsInTheDataFolder) {
  const std::string path = UserDataFilePath();
  EXPECT_EQ(plat::FileName(path), "user.dat");
  // The data folder is normalized before comparing, so a different spelling of the same folder
  // does not fail the test.
  EXPECT_EQ(plat::Parent(path), plat::Normalize(plat::DataFolder()));
}

}  // namespace
