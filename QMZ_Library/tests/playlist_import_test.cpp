/*
 * Checks the way from a playlist file or folder on disk to paths the library can store. The M3U
 * and PLS readers pick out the entries of a list and resolve them against the list's own folder,
 * turning separators, drive letters and file addresses into plain paths; the library then
 * recognises equal paths as one item. The drive table and the format table are shared by the whole
 * process, so tests that change them must put them back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include "QMZ_Library/QMZ_Library.h"
#include "QMZ_Library/QMZ_LibrarySupportFormatSet.h"
#include "library_test_util.h"
#include "plat/path.h"
#include "playlist_files.h"
#include "qmz_outside_tools.h"

using namespace QMZ::Library;

namespace {

// Gives each test a temporary folder with a Lists subfolder, so that an entry with ".." has
// somewhere to go that is still inside the temporary folder.
class PlaylistImportTest : public qmz_test::TempDirTest {
 protected:
  void SetUp() override {
    // The base class must run first, because P() builds paths inside the folder it sets up.
    TempDirTest::SetUp();
    lists = P("Lists");
    ASSERT_TRUE(plat::CreateFolders(lists));
  }
  void TearDown() override {
    // The drive table outlives the test, so a C: left mapped here would change how later tests
    // resolve their entries.
    plat::RemoveDrive('C');
    TempDirTest::TearDown();
  }
  // Stores a list under Lists and returns its full path. The text is written as given, so tests
  // control line endings and encoding byte by byte.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string f = plat::Join(lists, name);
    EXPECT_TRUE(plat::WriteFileAtomic(f, text));
    return f;
  }
  std::string lists;
};

TEST_F(PlaylistImportTest, ResolvesEntries) {
  // Lists now lies on drive C:, whose root is the temporary folder; the rooted and climbing
  // entries further down depend on this.
  plat::SetDrive('C', dir);
  const std::string music = plat::Join(dir, "music");
  // Drive letters match in either case and doubled slashes collapse. An unmapped drive, a network
  // share and a web address have no local path, so they come back exactly as written.
  struct Case {
    const char* entry;
    std::string want;
  } cases[] = {
      {"song.mp3", lists + "/song.mp3"},
      {".\\sub\\song.mp3", lists + "/sub/song.mp3"},
      {"./sub/song.mp3", lists + "/sub/song.mp3"},
      {"..\\music\\a.mp3", music + "/a.mp3"},
      {"sub/../song.mp3", lists + "/song.mp3"},
      {"  spaced name.mp3  ", lists + "/spaced name.mp3"},
      {"C:\\music\\a.mp3", music + "/a.mp3"},
      {"c:/music//a.mp3", music + "/a.mp3"},
      {"Q:\\unknown\\a.mp3", "Q:\\unknown\\a.mp3"},
      {"\\\\server\\share\\a.mp3", "\\\\server\\share\\a.mp3"},
      {"http://radio.example/stream", "http://radio.example/stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(ResolvePlaylistEntry(lists, c.entry), c.want);
  }
  // A rooted entry of a list kept on a drive is under that drive's root.
  EXPECT_EQ(ResolvePlaylistEntry(lists, "\\music\\b.mp3"), music + "/b.mp3");
  // ... and neither a rooted nor a relative entry climbs out of the drive.
  EXPECT_EQ(ResolvePlaylistEntry(lists, "\\..\\..\\etc\\passwd"), dir + "/etc/passwd");
  // Lists is one level below the drive root, so the first ".." reaches the root and the other
  // three have no effect.
  EXPECT_EQ(ResolvePlaylistEntry(lists, "..\\..\\..\\..\\x.mp3"), dir + "/x.mp3");
  // Without a drive, a rooted entry is a path of this system.
  plat::RemoveDrive('C');
  EXPECT_EQ(ResolvePlaylistEntry(lists, "/abs/./b.mp3"), "/abs/b.mp3");
}

TEST_F(PlaylistImportTest, M3uWithHeaderInfoLinesAndLineEndings) {
  std::vector<std::string> out = {"left over"};
  // Such an entry must come back whole, neither cut off nor split in two. Usual file systems allow
  // no name this long, so the reader has to work on the text without needing the file.
  const std::string long_name(5000, 'x');
  for (const char* eol : {"\n", "\r\n"}) {
    SCOPED_TRACE(eol[0] == '\r' ? "CRLF" : "LF");
    const std::string f =
        Write("a.m3u", std::string("#EXTM3U") + eol + "#EXTINF:123,Artist - Title" + eol +
                           "song.mp3" + eol + eol + "   " + eol + "..\\other\\" + long_name +
                           ".mp3" + eol + "sub/노래.ogg");
    // Only three lines count: those starting with # and the blank ones are skipped, and the last
    // entry is taken although no line ending follows it. What was in the vector before is dropped.
    EXPECT_EQ(ReadM3uFile(f.c_str(), out), 3u);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], lists + "/song.mp3");
    EXPECT_EQ(out[1], plat::Join(dir, "other/" + long_name + ".mp3"));
    EXPECT_EQ(out[2], lists + "/sub/노래.ogg");
  }
}

TEST_F(PlaylistImportTest, EmptyAndUnreadableLists) {
  std::vector<std::string> out = {"x"};
  EXPECT_EQ(ReadM3uFile(Write("empty.m3u", "").c_str(), out), 0u);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(ReadM3uFile(Write("blank.m3u", "\n  \r\n\n").c_str(), out), 0u);
  EXPECT_EQ(ReadM3uFile(P("absent.m3u").c_str(), out), 0u);
  EXPECT_EQ(ReadPlsFile(P("absent.pls").c_str(), out), 0u);
  EXPECT_EQ(ReadM3uFile(nullptr, out), 0u);
  EXPECT_EQ(ReadPlsFile("", out), 0u);
  // The line reader appends.
  out = {"kept"};
  // The result is the size of the whole vector: one entry kept plus one read.
  EXPECT_EQ(ReadPlaylistLines(Write("one.m3u", "one.mp3").c_str(), out), 2u);
}

TEST_F(PlaylistImportTest, LegacyKoreanTextAndByteOrderMark) {
  std::vector<std::string> out;
  // "노래" in the Korean code page, then a UTF-8 list with a byte-order mark.
  const std::string f = Write("old.m3u", "\xB3\xEB\xB7\xA1.mp3\r\n");
  // Byte 0xB3 cannot begin a UTF-8 character, so this text is not valid UTF-8 and has to be
  // converted before it can match the UTF-8 name below.
  ASSERT_EQ(ReadM3uFile(f.c_str(), out), 1u);
  EXPECT_EQ(out[0], lists + "/노래.mp3");
  // Left in place, the mark would become part of the first file name. A hex escape runs on over
  // any hex digits, so the name after it must not begin with a to f or a digit.
  const std::string g = Write("bom.m3u", "\xEF\xBB\xBFsong.mp3\n");
  ASSERT_EQ(ReadM3uFile(g.c_str(), out), 1u);
  EXPECT_EQ(out[0], lists + "/song.mp3");
}

TEST_F(PlaylistImportTest, PlsEntriesTitlesAndEquals) {
  plat::SetDrive('C', dir);
  const std::string long_title(4000, 't');
  for (const char* eol : {"\n", "\r\n"}) {
    SCOPED_TRACE(eol[0] == '\r' ? "CRLF" : "LF");
    const std::string f = Write(
        "a.pls", std::string("[playlist]") + eol + "NumberOfEntries=4" + eol +
                     "File1=..\\music\\a.mp3" + eol + "Title1=a = b == c" + eol + "Length1=100" +
                     eol + "file2 = C:\\x.mp3" + eol + "Title2=" + long_title + eol +
                     "File3=x=y.mp3" + eol + "File4=" + eol + "File5" + eol +
                     "FILE6=sub/" + long_title + ".mp3" + eol + "Version=2");
    std::vector<std::string> out = {"old"};
    // Entries 1, 2, 3 and 6 count. Keys match in any letter case and with spaces around the equals
    // sign; File4 has no value and File5 no equals sign, so both are dropped, and the gap does not
    // end the list.
    EXPECT_EQ(ReadPlsFile(f.c_str(), out), 4u);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], plat::Join(dir, "music/a.mp3"));
    EXPECT_EQ(out[1], plat::Join(dir, "x.mp3"));
    EXPECT_EQ(out[2], lists + "/x=y.mp3") << "the value keeps a further '='";
    EXPECT_EQ(out[3], lists + "/sub/" + long_title + ".mp3");
  }
}

// Lists of players that write file addresses (percent-encoded, as
// Python's pathlib writes them here) name the files themselves, so that
// they do not enter the library as unreadable duplicates.
TEST_F(PlaylistImportTest, FileAddressesAreThePathsTheyName) {
  plat::SetDrive('C', dir);
  // Each name has characters that are percent-encoded in an address, among them the percent sign
  // itself, which must be decoded exactly once.
  const std::vector<std::string> names = {"a b.mp3", "노래 #1.mp3", "100% pure.ogg", "semi;colon&amp.mp3"};
  std::string args;
  for (const std::string& name : names) {
    ASSERT_TRUE(plat::WriteFileAtomic(P(name), "x"));
    args += " " + qmz_test::ShellQuote(P(name));
  }
  // The first argument is the output path without extension, the rest are the files. Both lists
  // get one address per file; the M3U list also gets the first file again as an address on C:.
  const std::string script =
      "import pathlib, sys\n"
      "uris = [pathlib.Path(p).as_uri() for p in sys.argv[2:]]\n"
      "win = pathlib.PureWindowsPath('C:/' + pathlib.Path(sys.argv[2]).name).as_uri()\n"
      "with open(sys.argv[1] + '.m3u', 'w') as f:\n"
      "    f.write('#EXTM3U\\n' + ''.join('#EXTINF:-1,x\\n' + u + '\\n' for u in uris + [win]))\n"
      "with open(sys.argv[1] + '.pls', 'w') as f:\n"
      "    f.write('[playlist]\\n' + ''.join('File%d=%s\\n' % (i + 1, u) for i, u in enumerate(uris)))\n";
  const qmz_test::CommandOutput made = qmz_test::RunCommand(std::string(qmz_test::kDebianPython) + " -c " +
                                                            qmz_test::ShellQuote(script) + " " +
                                                            qmz_test::ShellQuote(plat::Join(lists, "uris")) + args);
  ASSERT_EQ(made.status, 0) << made.err;
  std::vector<std::string> want;
  for (const std::string& name : names) want.push_back(P(name));
  std::vector<std::string> out;
  ASSERT_EQ(ReadPlsFile(plat::Join(lists, "uris.pls").c_str(), out), names.size());
  EXPECT_EQ(out, want);
  want.push_back(P(names[0]));  // the address with a drive letter, through the drive table
  ASSERT_EQ(ReadM3uFile(plat::Join(lists, "uris.m3u").c_str(), out), names.size() + 1);
  EXPECT_EQ(out, want);
  for (const std::string& path : out) EXPECT_TRUE(plat::FileExists(path)) << path;

  // C: is still mapped, yet a rooted path from a file address stays a path of this system, unlike
  // the plain rooted entry in ResolvesEntries. The malformed escape %zz is kept as it is.
  struct Case {
    const char* entry;
    std::string want;
  } const cases[] = {
      {"file://localhost/music/a%20b.mp3", "/music/a b.mp3"},
      {"FILE:/music/x.mp3", "/music/x.mp3"},
      {"file:///music/bad%zzescape.mp3", "/music/bad%zzescape.mp3"},
      {"file://server/share/a.mp3", "file://server/share/a.mp3"},  // another host's file stays as written
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(ResolvePlaylistEntry(lists, c.entry), c.want);
  }
}

// One file under two spellings enters the library once.
TEST_F(PlaylistImportTest, TwoSpellingsOfOneFileMakeOneItem) {
  const std::string f = Write("two.m3u", "song.mp3\n./song.mp3\n../Lists/song.mp3\nsub/../song.mp3\n");
  std::vector<std::string> paths;
  ASSERT_EQ(ReadM3uFile(f.c_str(), paths), 4u);
  QMZ_Manager m;
  const unsigned p = m.InsertPlaylist("p");
  for (const auto& path : paths)
    m.InsertPlaylistItem(p, path.c_str(), reinterpret_cast<QMZ::Media::QMZ_Media*>(1));
  // The library compares path text, so this holds only because the reader has already reduced all
  // four spellings to the same string. The folder sub does not have to exist for that.
  EXPECT_EQ(m.m_Library.Count(), 1u);
  EXPECT_EQ(m.m_Library[0].m_nRefCount, 4);
}

TEST(SupportFormats, TableByType) {
  // This is a reference to the one shared instance, so the type changes and removals below act on
  // the table other code uses.
  QMZ_LibrarySupportFormatSet& set = QMZ_LibrarySupportFormatSet::GetInstance();
  EXPECT_EQ(set.GetCount(), 14u);
  EXPECT_EQ(set.FindItem(".jpg"), 10);
  EXPECT_EQ(set.FindItem(".Mp3"), 0);
  EXPECT_EQ(set.FindItem(".WAV"), -1);
  EXPECT_EQ(set[4].m_sExtension, ".CDA");
  EXPECT_EQ(set[4].m_sDescription, "CD Audio Format");
  // Choosing a type rebuilds the table with that type's formats only, so positions found earlier
  // no longer hold.
  set.SetType(QMZ_LibrarySupportFormatSet::TYPE_AUDIO);
  EXPECT_EQ(set.GetCount(), 6u);
  EXPECT_EQ(set.FindItem(".jpg"), -1);
  QMZ_LibrarySupportFormatSet copy = set;
  EXPECT_EQ(copy.AddItem(".FLAC", "FLAC"), 1);
  EXPECT_EQ(copy.GetCount(), 7u);
  EXPECT_EQ(copy.RemoveItem(0), 1);
  EXPECT_EQ(copy.RemoveItem(99), 0);
  // The added format went in last, at 6, and moved down to 5 when item 0 was removed. Lower case
  // still finds it.
  EXPECT_EQ(copy.FindItem(".flac"), 5);
  set.SetType(QMZ_LibrarySupportFormatSet::TYPE_ALL);
  EXPECT_EQ(set.FindItem(".jpg"), 10);
  // Found empty, the instance is filled again with every format.
  while (set.GetCount()) set.RemoveItem(0);
  EXPECT_EQ(QMZ_LibrarySupportFormatSet::GetInstance().GetCount(), 14u);
}

TEST_F(PlaylistImportTest, FolderScanUsesTheTable) {
  // Only A.MP3, d.Ogg, sub/f.mp3 and sub/deeper/g.jpg should be found: .wav and .txt are not in
  // the table, and names starting with a dot are skipped, folders included.
  for (const char* name : {"A.MP3", "b.wav", ".c.mp3", "d.Ogg", "e.txt", "noext", "sub/f.mp3",
                           "sub/deeper/g.jpg", ".hidden/h.mp3"}) {
    const std::string f = P("scan/" + std::string(name));
    ASSERT_TRUE(plat::CreateFolders(plat::Parent(f)));
    ASSERT_TRUE(plat::WriteFileAtomic(f, "x"));
  }
  ASSERT_TRUE(plat::CreateFolders(P("scan/folder.mp3")));
  // A link back up must not make the scan run forever.
  ASSERT_EQ(::symlink(P("scan").c_str(), P("scan/sub/loop").c_str()), 0);
  QMZ_Manager m;
  std::vector<std::string> out = {"old"};
  // With 0 as the last argument subfolders are left out. The closing slash must not lead to a
  // doubled one in the results.
  EXPECT_EQ(m.GetFolderFiles((P("scan") + "/").c_str(), out, 0), 2u);
  EXPECT_EQ(out, (std::vector<std::string>{P("scan/A.MP3"), P("scan/d.Ogg")}));
  const auto deep = m.GetFolderFiles(P("scan").c_str(), 1);
  // Results come in path order, so sub/deeper precedes sub/f.mp3. The folder named folder.mp3 is
  // not taken for a file, and nothing is listed a second time through the link.
  EXPECT_EQ(deep, (std::vector<std::string>{P("scan/A.MP3"), P("scan/d.Ogg"),
                                            P("scan/sub/deeper/g.jpg"), P("scan/sub/f.mp3")}));
  EXPECT_EQ(m.GetFolderFiles("", out, 1), 0u);
  EXPECT_EQ(m.GetFolderFiles(P("absent").c_str(), out, 1), 0u);
}

}  // namespace
