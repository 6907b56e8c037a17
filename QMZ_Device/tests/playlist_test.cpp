// The player playlist writer's bytes and where it puts the file; the photo
// copy from a camera player through the common progress dialog.
#include "QMZ_Device/QMZ_UMS.h"
#include "device_fixture.h"

namespace devtest {
namespace {

// UTF-16 little-endian bytes of ASCII or UTF-8 text.
std::string Wide(const std::string& text) {
  std::string out;
  // The low byte of each UTF-16 unit goes out first, so 'B' becomes 42 00 and 노 (U+B178) becomes
  // 78 B1.
  for (char16_t c : plat::Utf8ToUtf16Lossy(text)) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

class PlaylistTest : public DeviceTest {};

TEST_F(PlaylistTest, BplFileBytesAndPlaceForEachKindOfModel) {
  struct Case {
    const char* what;
    int row;
    const char* current;  // the folder the user is in
    const char* placed;   // where the file lands, under the storage
    const char* prefix;
  } cases[] = {
      {"RP-G8: the current folder, into PLAYLIST", 14, "MUSIC", "PLAYLIST/Best.bpl", "\\MUSIC\\"},
      {"RH-B7: MUSIC\\PLAYLIST made level by level", 21, "\\", "MUSIC/PLAYLIST/Best.bpl", "\\"},
      {"RH-510: always \\SYSTEM\\Music\\, into SYSTEM\\PLAYLIST", 18, "MUSIC", "SYSTEM/PLAYLIST/Best.bpl",
       "\\SYSTEM\\Music\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string storage = Plug(Player("p", "disk", 0x5031, 0x100, "P", "RP-G8"));
    // Only top-level folders are made here: MUSIC must exist before SetFolder can enter it, while
    // MUSIC/PLAYLIST and SYSTEM/PLAYLIST are left for CreatePlaylist to make.
    ASSERT_TRUE(plat::CreateFolders(plat::Join(storage, "MUSIC")));
    ASSERT_TRUE(plat::CreateFolders(plat::Join(storage, "PLAYLIST")));
    // This name differs from Best.bpl in case only. Where the file system tells case apart, the
    // new file would land beside it, so the later listing of exactly one name shows that it was
    // deleted.
    WriteFile(plat::Join(storage, "PLAYLIST/best.BPL"), "old playlist");
    TestUms device(c.row, LetterOf("P"));
    ASSERT_TRUE(device.SetFolder(c.current));
    // One track path uses slashes and the other backslashes; of both, only the last part reaches
    // the playlist.
    EXPECT_EQ(device.GetFolder()->CreatePlaylist(nullptr, "Best.bpl",
                                                 {"/home/u/Music/Song one.mp3", "C:\\Music\\노래 두.wma"}, 0),
              0);
    const std::string want = "\xFF\xFE" + Wide(std::string("BPL PLAYLIST\r\nVERSION 1.00\r\n\r\n") + c.prefix +
                                               "Song one.mp3\r\n" + c.prefix + "노래 두.wma\r\n\r\nEND PLAYLIST\r\n");
    EXPECT_EQ(ReadAll(plat::Join(storage, c.placed)), want);
    if (c.row == 14) {
      EXPECT_EQ(Names(plat::Join(storage, "PLAYLIST")), std::vector<std::string>{"Best.bpl"})
          << "the old file of that name (any case) was deleted first";
    }
    Unplug("p");
  }
}

TEST_F(PlaylistTest, NothingForAModelWithoutPlaylistsOrForNoTracks) {
  const std::string storage = Plug(Player("p", "disk", 0x5027, 0x100, "P", "RP-G7"));
  TestUms g7(12, LetterOf("P"));
  // CreatePlaylist answers 0 both when it writes a file and when it has nothing to write, so only
  // the storage's contents tell the two apart.
  EXPECT_EQ(g7.GetFolder()->CreatePlaylist(nullptr, "a.bpl", {"x.mp3"}, 0), 0);
  TestUms g8(14, LetterOf("P"));
  EXPECT_EQ(g8.GetFolder()->CreatePlaylist(nullptr, "a.bpl", {}, 0), 0);
  EXPECT_TRUE(Names(storage).empty());
  // A name cannot lead anywhere else.
  EXPECT_EQ(g8.GetFolder()->CreatePlaylist(nullptr, "..\\..\\evil.bpl", {"x.mp3"}, 0), 0);
  // The backslashes become underscores and the dots stay, which leaves one plain file name inside
  // PLAYLIST.
  EXPECT_EQ(Names(plat::Join(storage, "PLAYLIST")), std::vector<std::string>{".._.._evil.bpl"});
}

TEST_F(PlaylistTest, PhotoCopyRunsOnlyForCameraPlayers) {
  const std::string storage = Plug(Player("p", "disk", 0x5029, 0x100, "L1", "RP-L1"));
  WriteFile(plat::Join(storage, "PHOTO/ALBUM/a.jpg"), "jpeg");
  const std::string photos = plat::Join(pc_, "photos");
  const std::string videos = plat::Join(pc_, "videos");
  ASSERT_TRUE(plat::CreateFolders(photos));
  ASSERT_TRUE(plat::CreateFolders(videos));
  TestUms g8(14, LetterOf("L1"));
  g8.Upload(nullptr, photos.c_str(), videos.c_str(), 0);
  EXPECT_TRUE(Names(photos).empty()) << "attribute 16 is needed";
  TestUms l1(16, LetterOf("L1"));
  l1.Upload(nullptr, photos.c_str(), videos.c_str(), 1);
  // The copy lands one folder below photos. That folder's name is taken from the listing, and
  // ALBUM is not part of the new path.
  const auto days = Names(photos);
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(ReadAll(plat::Join(photos, days[0] + "/a.jpg")), "jpeg");
  EXPECT_FALSE(plat::FileExists(plat::Join(storage, "PHOTO/ALBUM/a.jpg"))) << "moved";

  // A copy that fails (its PC folder is gone) still ends the job.
  WriteFile(plat::Join(storage, "PHOTO/ALBUM/b.jpg"), "b");
  WriteFile(plat::Join(storage, "PHOTO/ALBUM/c.jpg"), "c");
  const std::string gone = plat::Join(pc_, "gone");
  l1.Upload(nullptr, gone.c_str(), videos.c_str(), 1);
  // The last argument is again 1, which moved a.jpg above, so these checks show that a source is
  // kept when its copy fails.
  EXPECT_TRUE(plat::FileExists(plat::Join(storage, "PHOTO/ALBUM/b.jpg")));
  EXPECT_TRUE(plat::FileExists(plat::Join(storage, "PHOTO/ALBUM/c.jpg")));
}

}  // namespace
}  // namespace devtest
