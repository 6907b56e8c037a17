// The ID3v2 editor on tags written by mutagen: where the new tag goes, how
// it grows, the version's frame sizes, a tag that loses its last frame and
// a file that had none.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "id3v2_editor.h"
#include "id3v2_frames.h"
#include "outside.h"

using namespace QMZ::Media;
using fixtures::Bytes;

namespace {

size_t TagEnd(const Bytes& b) {
  if (b.size() < 10 || b[0] != 'I' || b[1] != 'D' || b[2] != '3') return 0;
  return 10 + ((size_t(b[6]) << 21) | (size_t(b[7]) << 14) | (size_t(b[8]) << 7) | b[9]);
}

Bytes After(const Bytes& b, size_t from) { return Bytes(b.begin() + static_cast<long>(from), b.end()); }

class Id3v2EditorTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(outside::ToolsPresent()); }
  // A second of lame's audio with mutagen's tag of this recipe.
  std::string Song(const std::string& name, const char* recipe) {
    const std::string path = dir.Path(name);
    EXPECT_TRUE(outside::Fixture({"audio", "mp3-cbr", path, "1"}));
    if (recipe) {
      EXPECT_TRUE(outside::Fixture({"tag", recipe, path}));
    }
    return path;
  }
  fixtures::TempDir dir;
};

}  // namespace

TEST_F(Id3v2EditorTest, ChangeThatFitsKeepsTheAudioWhereItWas) {
  for (const char* recipe : {"id3-small-3-1024", "id3-small-4-1024"}) {
    SCOPED_TRACE(recipe);
    const std::string path = Song("fits.mp3", recipe);
    const Bytes before = fixtures::ReadFile(path);
    const outside::Tags tagsBefore = outside::Dump(path);
    Id3v2Editor editor;
    ASSERT_EQ(editor.Open(path), S_OK);
    editor.Replace("TIT2", MakeTextContent(editor.version(), "A much longer title than before"));
    ASSERT_EQ(editor.Save(), S_OK);
    const Bytes after = fixtures::ReadFile(path);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(TagEnd(after), TagEnd(before));
    EXPECT_EQ(After(after, TagEnd(after)), After(before, TagEnd(before)));
    const outside::Tags tagsAfter = outside::Dump(path);
    EXPECT_EQ(outside::ChangedKeys(tagsBefore, tagsAfter),
              (std::vector<std::string>{"ffprobe:format:title", "id3:TIT2", "raw:TIT2#0"}));
  }
}

// A tag without room grows, with room to spare for the next change; version
// 2.4 stores the frame's size sync-safe (seven bits a byte), 2.3 as a plain
// number, and mutagen reads either back.
TEST_F(Id3v2EditorTest, TagWithoutRoomGrowsWithTheVersionsFrameSizes) {
  const std::string title(300, 't');
  for (int version : {3, 4}) {
    SCOPED_TRACE(version);
    const std::string path = Song("grows.mp3", version == 3 ? "id3-small-3-0" : "id3-small-4-0");
    const Bytes before = fixtures::ReadFile(path);
    Id3v2Editor editor;
    ASSERT_EQ(editor.Open(path), S_OK);
    ASSERT_EQ(editor.version(), version);
    editor.Replace("TIT2", MakeTextContent(version, title));
    ASSERT_EQ(editor.Save(), S_OK);
    const Bytes after = fixtures::ReadFile(path);
    EXPECT_GT(TagEnd(after), TagEnd(before) + 300);
    EXPECT_EQ(After(after, TagEnd(after)), After(before, TagEnd(before)));
    const std::string text(after.begin(), after.end());
    const size_t at = text.find("TIT2");
    ASSERT_NE(at, std::string::npos);
    const Bytes size(after.begin() + static_cast<long>(at) + 4, after.begin() + static_cast<long>(at) + 8);
    EXPECT_EQ(size, version == 4 ? (Bytes{0, 0, 0x02, 0x2D}) : (Bytes{0, 0, 0x01, 0x2D}));  // 301 bytes
    const outside::Tags tags = outside::Dump(path);
    EXPECT_EQ(tags.at("ffprobe:format:title"), title);
    EXPECT_EQ(tags.at("ffprobe:format:artist"), "Small Artist");
    EXPECT_EQ(tags.at("id3:version"), version == 3 ? "2.3.0" : "2.4.0");
  }
}

TEST_F(Id3v2EditorTest, TagWithoutFramesIsRemovedAndAFileWithoutOneGetsOne) {
  const std::string path = Song("bare.mp3", "id3-small-4-64");
  const Bytes tagged = fixtures::ReadFile(path);
  {
    Id3v2Editor editor;
    ASSERT_EQ(editor.Open(path), S_OK);
    for (const char* id : {"TIT2", "TPE1", "TALB", "TDRC", "TRCK"}) editor.Remove(id);
    ASSERT_EQ(editor.Save(), S_OK);
  }
  const Bytes bare = fixtures::ReadFile(path);
  EXPECT_EQ(bare, After(tagged, TagEnd(tagged)));
  {
    Id3v2Editor editor;
    ASSERT_EQ(editor.Open(path), S_OK);
    EXPECT_EQ(editor.Find("TIT2"), nullptr);
    editor.Replace("TIT2", MakeTextContent(editor.version(), "노래"));
    ASSERT_EQ(editor.Save(), S_OK);
  }
  const outside::Tags tags = outside::Dump(path);
  EXPECT_EQ(tags.at("id3:version"), "2.3.0");
  EXPECT_EQ(tags.at("ffprobe:format:title"), "노래");
  EXPECT_EQ(After(fixtures::ReadFile(path), TagEnd(fixtures::ReadFile(path))), bare);
}
