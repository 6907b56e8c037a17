// The trash: items moved into the home trash with their records, and moved
// back by what the records say (a round trip as a file manager restores).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plat/file.h"
#include "plat/path.h"
#include "plat/shell.h"

namespace {

// Checks plat::TrashFile by moving files, folders and links into a trash inside a temporary
// folder, then reading the info records back. The fixture points XDG_DATA_HOME at that folder, so
// the user's own trash is not touched. An item lies under files/ and its record under info/ with
// ".trashinfo" added; RecordedPath takes the Path= entry and Decode turns its %XX escapes back
// into bytes, which gives the place to restore to.
std::string Decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Two characters must follow the percent sign; one nearer the end is copied as it stands.
    if (s[i] == '%' && i + 2 < s.size()) {
      // Each escape gives one byte, so "%C3%89" becomes the two UTF-8 bytes of É. std::stoi throws
      // when no hex digit follows.
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

class TrashTest : public testing::Test {
 protected:
  void SetUp() override {
    auto dir = plat::UniqueTempFolder("trash");
    ASSERT_TRUE(dir);
    dir_ = *dir;
    ::setenv("XDG_DATA_HOME", plat::Join(dir_, "data").c_str(), 1);
    trash_ = plat::Join(dir_, "data/Trash");
  }
  void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }

  std::string Record(const std::string& name) {
    auto text = plat::ReadFile(plat::Join(trash_, "info/" + name + ".trashinfo"));
    return text ? *text : "";
  }
  // The Path= entry of a record, decoded.
  std::string RecordedPath(const std::string& name) {
    const std::string r = Record(name);
    // The leading newline makes the match start a line. It is also why the search for the end
    // begins at at + 1, and why 6, the length of "\nPath=", is skipped. Without a closing newline,
    // substr runs to the end of the text.
    const auto at = r.find("\nPath=");
    if (at == std::string::npos) return "";
    const auto end = r.find('\n', at + 1);
    return Decode(r.substr(at + 6, end - at - 6));
  }

  std::string dir_, trash_;
};

TEST_F(TrashTest, RoundTripOfFilesFoldersAndLinks) {
  const std::string music = plat::Join(dir_, "My Music");
  ASSERT_TRUE(plat::CreateFolders(plat::Join(music, "album")));
  const std::string song = plat::Join(music, "01 Été & co%.mp3");
  ASSERT_TRUE(plat::WriteFileAtomic(song, "ID3 song"));
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(music, "album/a.ogg"), "OggS"));
  const std::string link = plat::Join(music, "link.mp3");
  ASSERT_EQ(::symlink(song.c_str(), link.c_str()), 0);

  auto in_link = plat::TrashFile(link);
  ASSERT_TRUE(in_link) << in_link.error().message;
  EXPECT_TRUE(plat::FileExists(song)) << "the link's target stays";
  struct stat st {};
  // lstat looks at the trashed link itself; stat would follow it and report the song.
  ASSERT_EQ(::lstat(in_link->c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  auto in_song = plat::TrashFile(song);
  ASSERT_TRUE(in_song) << in_song.error().message;
  auto in_folder = plat::TrashFile(plat::Join(music, "album"));
  ASSERT_TRUE(in_folder) << in_folder.error().message;
  EXPECT_FALSE(plat::FileExists(song));
  EXPECT_EQ(*in_song, plat::Join(trash_, "files/01 Été & co%.mp3"));
  EXPECT_EQ(*plat::ReadFile(plat::Join(*in_folder, "a.ogg")), "OggS");

  const std::string record = Record("01 Été & co%.mp3");
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(record.rfind("[Trash Info]\nPath=", 0), 0u) << record;
  // The record escapes the name byte by byte: é is C3 A9, the space 20, & 26 and the percent sign
  // 25. The file under files/ keeps the plain name.
  EXPECT_NE(record.find("%C3%89t%C3%A9%20%26%20co%25.mp3"), std::string::npos) << record;
  EXPECT_NE(record.find("\nDeletionDate=20"), std::string::npos) << record;
  struct stat info {};
  ASSERT_EQ(::stat(plat::Join(trash_, "info/album.trashinfo").c_str(), &info), 0);
  // The mask drops the file type bits; what is left must be read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Back again, by the records.
  for (const std::string name : {"01 Été & co%.mp3", "album", "link.mp3"}) {
    SCOPED_TRACE(name);
    const std::string original = RecordedPath(name);
    // Checked before the move, so a wrong record stops the test instead of putting the item
    // somewhere else.
    ASSERT_TRUE(plat::IsInsideFolder(music, original)) << original;
    ASSERT_TRUE(plat::MoveFile(plat::Join(trash_, "files/" + name), original, false));
    ASSERT_TRUE(plat::DeleteFile(plat::Join(trash_, "info/" + name + ".trashinfo")));
  }
  EXPECT_EQ(*plat::ReadFile(song), "ID3 song");
  EXPECT_EQ(*plat::ReadFile(plat::Join(music, "album/a.ogg")), "OggS");
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(TrashTest, NamesTakenInTheTrashGetANumber) {
  const std::string a = plat::Join(dir_, "a.txt");
  ASSERT_TRUE(plat::WriteFileAtomic(a, "1"));
  ASSERT_TRUE(plat::TrashFile(a));
  // A record left without its file still holds its name.
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(trash_, "info/a.txt.2.trashinfo"), "[Trash Info]\n"));
  // A file left without its record too.
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(trash_, "files/a.txt.3"), "stray"));
  ASSERT_TRUE(plat::WriteFileAtomic(a, "2"));
  auto second = plat::TrashFile(a);
  ASSERT_TRUE(second) << second.error().message;
  // a.txt is taken by the first item, a.txt.2 by a record alone and a.txt.3 by a file alone, so 4
  // is the first number free in both folders.
  EXPECT_EQ(*second, plat::Join(trash_, "files/a.txt.4"));
  EXPECT_EQ(*plat::ReadFile(*second), "2");
  EXPECT_EQ(*plat::ReadFile(plat::Join(trash_, "files/a.txt")), "1");
  // A record left for the skipped number would give the stray file a path it never came from.
  EXPECT_FALSE(plat::FileExists(plat::Join(trash_, "info/a.txt.3.trashinfo"))) << "no record left behind";
  EXPECT_EQ(*plat::ReadFile(plat::Join(trash_, "files/a.txt.3")), "stray");
}

TEST_F(TrashTest, MissingItemsAndLinkedTrashFolders) {
  auto missing = plat::TrashFile(plat::Join(dir_, "none.mp3"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(plat::TrashFile(""));
  EXPECT_FALSE(plat::TrashFile("/"));
  // A trash whose "info" is a link elsewhere is not written through.
  const std::string elsewhere = plat::Join(dir_, "elsewhere");
  ASSERT_TRUE(plat::CreateFolders(elsewhere));
  // "files" is a real folder, so the linked "info" is the one thing left to refuse.
  ASSERT_TRUE(plat::CreateFolders(plat::Join(trash_, "files")));
  ASSERT_EQ(::symlink(elsewhere.c_str(), plat::Join(trash_, "info").c_str()), 0);
  const std::string a = plat::Join(dir_, "a.txt");
  ASSERT_TRUE(plat::WriteFileAtomic(a, "1"));
  auto r = plat::TrashFile(a);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  // Both sides are checked: nothing was written through the link, and the item is still in its
  // place.
  EXPECT_TRUE(plat::ListFolder(elsewhere)->empty());
  EXPECT_EQ(*plat::ReadFile(a), "1");
}

}  // namespace
