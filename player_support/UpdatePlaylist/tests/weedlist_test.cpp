// The playlist pruner, loaded by full path: BPL and PLP bytes, pruning,
// conversion in the hard-disk players' folder, what is taken and ignored.
#include <gtest/gtest.h>

#include "Weedlist/Weedlist.h"
#include "plat/file.h"
#include "plat/library.h"
#include "plat/path.h"
#include "plat/text.h"

namespace {

// Makes the UTF-16 bytes, low byte first, without calling the pruner's code, so that the expected
// files are an independent check.
std::string Wide(const std::string& text) {
  std::string out;
  for (char16_t c : plat::Utf8ToUtf16Lossy(text)) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// Matches the pruner's own output byte for byte, trailer included, so a playlist that loses
// nothing must compare equal after the rewrite.
std::string Bpl(const std::vector<std::string>& entries) {
  std::string t = "BPL PLAYLIST\r\nVERSION 1.00\r\n\r\n";
  for (const auto& e : entries) t += e + "\r\n";
  return "\xFF\xFE" + Wide(t + "\r\nEND PLAYLIST\r\n");
}

std::string Plp(const std::vector<std::string>& entries) {
  std::string t = "PLP PLAYLIST\r\nVERSION 1.20\r\n\r\n";
  for (const auto& e : entries) t += "HDD, " + e + "\r\n";
  return Wide(t);
}

// Every test gets a temporary folder whose subfolder "player" stands for drive E:. The level above
// it lets a test place files outside the player's root and still have them removed at the end.
class WeedlistTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib_.Load(plat::ProgramLibraryPath("Weedlist")));
    update_ = lib_.Function<decltype(&UpdatePL)>("UpdatePL");
    ASSERT_NE(update_, nullptr);
    auto f = plat::UniqueTempFolder("weedlist-");
    ASSERT_TRUE(f);
    top_ = *f;
    drive_ = plat::Join(top_, "player");
    ASSERT_TRUE(plat::CreateFolders(drive_));
    plat::SetDrive('E', drive_);
  }
  void TearDown() override {
    // The drive entry goes first, so that E: never points to a deleted folder.
    plat::RemoveDrive('E');
    (void)plat::DeleteFolderTree(top_);
  }
  std::string Put(const std::string& rel, const std::string& bytes) {
    const std::string p = plat::Join(drive_, rel);
    // The ASSERT macros need a function returning void, so this helper, which returns a path, uses
    // EXPECT.
    EXPECT_TRUE(plat::CreateFolders(plat::Parent(p)));
    EXPECT_TRUE(plat::WriteFileAtomic(p, bytes));
    return p;
  }
  std::string Get(const std::string& rel) {
    auto r = plat::ReadFile(plat::Join(drive_, rel));
    // The marker tells a deleted playlist from one that exists but is empty.
    return r ? *r : "<missing>";
  }
  plat::Library lib_;
  // Points into lib_, so it is valid only while the library stays loaded. Taking the type from the
  // header keeps the call in step with the export.
  decltype(&UpdatePL) update_ = nullptr;
  std::string top_, drive_;
};

TEST_F(WeedlistTest, PrunesBplAndPlpFilesOutsideTheSystemFolder) {
  Put("MUSIC/a.mp3", "a");
  Put("MUSIC/노래.mp3", "b");
  // Lands beside "player" inside top_, so TearDown removes it too.
  Put(std::string("../outside.mp3"), "above the player's root");
  const std::string all = Bpl({"\\MUSIC\\a.mp3", "\\MUSIC\\노래.mp3"});
  Put("MUSIC/PLAYLIST/all.bpl", all);
  Put("MUSIC/PLAYLIST/some.BPL", Bpl({"\\MUSIC\\gone.mp3", "\\MUSIC\\a.mp3", "\\..\\..\\outside.mp3"}));
  Put("MUSIC/PLAYLIST/none.bpl", Bpl({"\\MUSIC\\gone.mp3"}));
  Put("MUSIC/PLAYLIST/list.plp", Plp({"MUSIC\\a.mp3", "MUSIC\\gone.mp3"}));
  // The second track exists, yet it must be lost: "a\r\n" is three units long, below the four an
  // entry needs, and reading stops there. This input has no trailer; the rewritten file gains one.
  Put("MUSIC/PLAYLIST/short.bpl",
      "\xFF\xFE" + Wide("BPL PLAYLIST\r\nVERSION 1.00\r\n\r\n\\MUSIC\\a.mp3\r\na\r\n\\MUSIC\\노래.mp3\r\n"));
  Put("MUSIC/PLAYLIST/notes.txt", "text");
  // These 14 bytes form seven units and a single line, too few for a two-line header, so the file
  // must stay untouched.
  Put("MUSIC/PLAYLIST/bad.bpl", "not a playlist");
  // A folder with a playlist's ending must be skipped by the directory check, not opened or
  // deleted.
  ASSERT_TRUE(plat::CreateFolders(plat::Join(drive_, "MUSIC/PLAYLIST/dir.bpl")));
  update_("E:\\MUSIC\\PLAYLIST");
  EXPECT_EQ(Get("MUSIC/PLAYLIST/all.bpl"), all) << "every track there: the same bytes";
  EXPECT_EQ(Get("MUSIC/PLAYLIST/some.BPL"), Bpl({"\\MUSIC\\a.mp3"}))
      << "gone tracks dropped; a path never leads above the player's root";
  EXPECT_EQ(Get("MUSIC/PLAYLIST/none.bpl"), "<missing>") << "an empty playlist is deleted";
  EXPECT_EQ(Get("MUSIC/PLAYLIST/list.plp"), Plp({"MUSIC\\a.mp3"}));
  EXPECT_EQ(Get("MUSIC/PLAYLIST/short.bpl"), Bpl({"\\MUSIC\\a.mp3"})) << "a line of three characters ends the list";
  EXPECT_EQ(Get("MUSIC/PLAYLIST/notes.txt"), "text");
  EXPECT_EQ(Get("MUSIC/PLAYLIST/bad.bpl"), "not a playlist");
  EXPECT_TRUE(plat::DirectoryExists(plat::Join(drive_, "MUSIC/PLAYLIST/dir.bpl")));
  // Wide("P") is the two bytes 0x50 and 0x00, so a mark in front would fail here.
  EXPECT_EQ(Get("MUSIC/PLAYLIST/list.plp").substr(0, 2), Wide("P")) << "PLP has no byte-order mark";
}

TEST_F(WeedlistTest, ConvertsBplToPlpInTheSystemFolder) {
  Put("SYSTEM/Music/track.mp3", "t");
  Put("SYSTEM/Music/other.mp3", "o");
  Put("SYSTEM/PLAYLIST/Best.bpl", Bpl({"\\SYSTEM\\Music\\track.mp3", "\\SYSTEM\\Music\\other.mp3",
                                       "\\SYSTEM\\Music\\gone.mp3"}));
  // With no track left there is nothing to convert: the BPL file goes and no PLP file may appear.
  Put("SYSTEM/PLAYLIST/Empty.bpl", Bpl({"\\SYSTEM\\Music\\gone.mp3"}));
  update_("E:\\SYSTEM\\PLAYLIST");
  // The surviving tracks keep their order, and each loses its leading backslash on the way from
  // BPL to PLP.
  const std::string want = Plp({"SYSTEM\\Music\\track.mp3", "SYSTEM\\Music\\other.mp3"});
  EXPECT_EQ(Get("SYSTEM/PLAYLIST/Best.plp"), want);
  EXPECT_EQ(Get("SYSTEM/PLAYLIST/Best.bpl"), "<missing>");
  EXPECT_EQ(Get("SYSTEM/PLAYLIST/Empty.bpl"), "<missing>");
  EXPECT_EQ(Get("SYSTEM/PLAYLIST/Empty.plp"), "<missing>");
  // Pruned again with its tracks there: the entry lines stay as they are.
  update_("e:\\system\\playlist\\");
  // The lower-case folder with a trailing backslash must be accepted as well. No BPL file is left
  // by now, so this run only prunes.
  EXPECT_EQ(Get("SYSTEM/PLAYLIST/Best.plp"), want);
  // A line with a byte-order mark before the header is read too.
  Put("SYSTEM/PLAYLIST/bom.plp", "\xFF\xFE" + Plp({"SYSTEM\\Music\\track.mp3"}));
  update_("E:\\SYSTEM\\PLAYLIST");
  // The mark is accepted on reading but not written back, so the result is two bytes shorter than
  // the input.
  EXPECT_EQ(Get("SYSTEM/PLAYLIST/bom.plp"), Plp({"SYSTEM\\Music\\track.mp3"}));
}

}  // namespace
