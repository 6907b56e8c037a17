// Where a tag update writes: a song reached through a symbolic link is
// rewritten at the file the link names (the link stays a link), and a song
// whose folder takes no new file is left byte for byte, for every kind the
// writer handles, on files other programs made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>

#include "QMZ_Media/QMZ_MediaKinds.h"
#include "fixtures.h"
#include "outside.h"

using namespace QMZ::Media;

namespace {

struct Song {
  const char* name;
  const char* ext;
  const char* audio;
  const char* recipe;
};

const Song kSongs[] = {
    {"mp3 2.3", "mp3", "mp3-cbr", "id3-eyed3-23"},
    {"mp3 2.4", "mp3", "mp3-vbr", "id3-mutagen-24"},
    {"ogg", "ogg", "ogg", "vorbis-mutagen"},
    {"wma", "wma", "wma", "asf-mutagen"},
};

bool MakeSong(const Song& s, const std::string& path) {
  return outside::Fixture({"audio", s.audio, path}) && outside::Fixture({"tag", s.recipe, path, outside::Cover()});
}

// The names in a folder that are not the given ones (left-over temporary files).
std::vector<std::string> Others(const std::string& folder, const std::vector<std::string>& known) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
  }
  return out;
}

bool IsTitleKey(std::string key) {
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  return key.find("title") != std::string::npos || key.find("tit2") != std::string::npos;
}

HRESULT UpdateTitle(const std::string& path, const char* title) {
  HRESULT hr = E_FAIL;
  std::unique_ptr<QMZ_Media> item(QMZ_Media::Instance(path.c_str(), true, &hr));
  if (!item) return hr;
  if (HRESULT set = item->set_Title(title); set != S_OK) return set;
  return item->Update();
}

}  // namespace

TEST(WritePlaces, LinkedSongIsRewrittenAtItsTarget) {
  ASSERT_TRUE(outside::ToolsPresent());
  for (const Song& s : kSongs) {
    SCOPED_TRACE(s.name);
    fixtures::TempDir dir;
    ASSERT_EQ(::mkdir(dir.Path("music").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.Path("links").c_str(), 0755), 0);
    const std::string name = std::string("song.") + s.ext;
    const std::string target = dir.Path("music/" + name), link = dir.Path("links/" + name);
    ASSERT_TRUE(MakeSong(s, target));
    ASSERT_EQ(::symlink(("../music/" + name).c_str(), link.c_str()), 0);
    const outside::Tags before = outside::Dump(target);

    ASSERT_EQ(UpdateTitle(link, "Through the link"), S_OK);
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    char named[256] = {};
    ASSERT_GT(::readlink(link.c_str(), named, sizeof named - 1), 0);
    EXPECT_EQ(std::string(named), "../music/" + name);
    const outside::Tags after = outside::Dump(target);
    const std::vector<std::string> changed = outside::ChangedKeys(before, after);
    EXPECT_FALSE(changed.empty());
    for (const std::string& key : changed) EXPECT_TRUE(IsTitleKey(key)) << key << " changed too";
    EXPECT_EQ(Others(dir.Path("music"), {name}), std::vector<std::string>{});
    EXPECT_EQ(Others(dir.Path("links"), {name}), std::vector<std::string>{});
  }
}

TEST(WritePlaces, SongInAFolderThatTakesNoFileStaysAsItWas) {
  ASSERT_TRUE(outside::ToolsPresent());
  for (const Song& s : kSongs) {
    SCOPED_TRACE(s.name);
    fixtures::TempDir dir;
    ASSERT_EQ(::mkdir(dir.Path("music").c_str(), 0755), 0);
    const std::string name = std::string("song.") + s.ext;
    const std::string path = dir.Path("music/" + name);
    ASSERT_TRUE(MakeSong(s, path));
    const auto bytes = fixtures::ReadFile(path);
    ASSERT_EQ(::chmod(dir.Path("music").c_str(), 0555), 0);
    // Refused up front, also for a user the system would let write there.
    EXPECT_EQ(UpdateTitle(path, "Not written"), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    ASSERT_EQ(::chmod(dir.Path("music").c_str(), 0755), 0);
    EXPECT_EQ(fixtures::ReadFile(path), bytes);
    EXPECT_EQ(Others(dir.Path("music"), {name}), std::vector<std::string>{});
  }
}
