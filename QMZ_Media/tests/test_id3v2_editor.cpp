// The ID3v2 editor on tags written by mutagen: where the new tag goes, how
// it grows, the version's frame sizes, a tag that loses its last frame, a
// file that had none, unsynchronised tags with extended headers, links and
// write-protected files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>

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

namespace {

// The stored tag's extended header checks out: the CRC-32 it carries is that
// of the frames (2.3, before unsynchronisation) or of the frames and the
// padding (2.4), and 2.3's padding size is the padding that follows.
::testing::AssertionResult ExtendedHeaderHolds(const Bytes& file) {
  const size_t end = TagEnd(file);
  if (end == 0 || !(file[5] & 0x40)) return ::testing::AssertionFailure() << "no extended header";
  const int version = file[3];
  Bytes body(file.begin() + 10, file.begin() + static_cast<long>(end));
  if (version == 3) {
    if (file[5] & 0x80) body = Resynchronise(body.data(), body.size());
    // Size (10), flags, padding size, checksum; the frames follow.
    const std::uint32_t padding = (std::uint32_t(body[6]) << 24) | (body[7] << 16) | (body[8] << 8) | body[9];
    const std::uint32_t stored = (std::uint32_t(body[10]) << 24) | (body[11] << 16) | (body[12] << 8) | body[13];
    if (padding > body.size() - 14) return ::testing::AssertionFailure() << "padding size " << padding << " too large";
    for (size_t i = body.size() - padding; i < body.size(); ++i)
      if (body[i] != 0) return ::testing::AssertionFailure() << "the padding holds a non-zero byte";
    const uLong crc = crc32(0, body.data() + 14, static_cast<uInt>(body.size() - 14 - padding));
    if (crc != stored) return ::testing::AssertionFailure() << "2.3 checksum " << stored << ", frames give " << crc;
    return ::testing::AssertionSuccess();
  }
  const size_t extSize = (size_t(body[0]) << 21) | (body[1] << 14) | (body[2] << 7) | body[3];
  if (body[5] != 0x20 || body[6] != 5) return ::testing::AssertionFailure() << "no checksum in the 2.4 extended header";
  std::uint64_t stored = 0;
  for (int i = 7; i < 12; ++i) stored = (stored << 7) | body[static_cast<size_t>(i)];
  const uLong crc = crc32(0, body.data() + extSize, static_cast<uInt>(body.size() - extSize));
  if (crc != stored) return ::testing::AssertionFailure() << "2.4 checksum " << stored << ", frames give " << crc;
  return ::testing::AssertionSuccess();
}

}  // namespace

// Tags stored unsynchronised, or behind an extended header with a checksum,
// stay so: the changed frame is the only one mutagen sees change, the flags
// stay, the checksum and padding size are made for the new tag, the audio
// stays.
TEST_F(Id3v2EditorTest, UnsynchronisedTagOrExtendedHeaderKeepsItsCoding) {
  for (const char* recipe : {"id3-unsync-23", "id3-unsync-24", "id3-ext-23", "id3-ext-24"}) {
    SCOPED_TRACE(recipe);
    const int version = recipe[std::strlen(recipe) - 1] - '0';
    const bool extended = std::strstr(recipe, "ext") != nullptr;
    const std::string path = Song("coded.mp3", recipe);
    const Bytes before = fixtures::ReadFile(path);
    if (extended) {
      ASSERT_TRUE(ExtendedHeaderHolds(before)) << "the fixture";
    }
    const outside::Tags tagsBefore = outside::Dump(path);
    ASSERT_EQ(tagsBefore.count("id3:TIT2"), 1u) << "mutagen reads the fixture";
    Id3v2Editor editor;
    ASSERT_EQ(editor.Open(path), S_OK);
    const Id3v2Frame* priv = editor.Find("PRIV");
    ASSERT_NE(priv, nullptr);
    const std::optional<Id3Bytes> privContent = editor.Content(*priv);
    ASSERT_TRUE(privContent);
    EXPECT_EQ(Bytes(privContent->end() - 8, privContent->end()), (Bytes{0xFF, 0xE0, 0xFF, 0x00, 0xFF, 0xFB, 0x90, 0xFF}));
    editor.Replace("TIT2", MakeTextContent(version, "Ÿÿ ÿ title: bytes that need unsynchronisation"));
    ASSERT_EQ(editor.Save(), S_OK);
    const Bytes after = fixtures::ReadFile(path);
    EXPECT_EQ(after[5], before[5]) << "unsynchronised, extended header";
    EXPECT_EQ(TagEnd(after), TagEnd(before)) << "the new tag fits the old room";
    if (extended) {
      EXPECT_TRUE(ExtendedHeaderHolds(after));
    }
    EXPECT_EQ(After(after, TagEnd(after)), After(before, TagEnd(before)));
    const outside::Tags tagsAfter = outside::Dump(path);
    std::vector<std::string> changed;
    for (const std::string& key : outside::ChangedKeys(tagsBefore, tagsAfter))
      if (key.rfind("raw:", 0) != 0) changed.push_back(key);  // the raw dump does not undo unsynchronisation
    EXPECT_EQ(changed, (std::vector<std::string>{"ffprobe:format:title", "id3:TIT2"}));
    EXPECT_NE(tagsAfter.at("id3:TIT2").find("need unsynchronisation"), std::string::npos) << tagsAfter.at("id3:TIT2");
  }
}

// A song reached through a symbolic link is rewritten at its target and the
// link stays a link; a song without write permission is not touched.
TEST_F(Id3v2EditorTest, FollowsLinksAndLeavesWriteProtectedFilesAlone) {
  const std::string target = Song("target.mp3", "id3-small-3-64");
  const std::string link = dir.Path("link.mp3");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  {
    Id3v2Editor editor;
    ASSERT_EQ(editor.Open(link), S_OK);
    editor.Replace("TIT2", MakeTextContent(editor.version(), "Through the link"));
    ASSERT_EQ(editor.Save(), S_OK);
  }
  struct stat st {};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(outside::Dump(target).at("ffprobe:format:title"), "Through the link");

  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  const Bytes before = fixtures::ReadFile(target);
  Id3v2Editor editor;
  ASSERT_EQ(editor.Open(target), S_OK);
  editor.Replace("TIT2", MakeTextContent(editor.version(), "Not written"));
  EXPECT_EQ(editor.Save(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  EXPECT_EQ(fixtures::ReadFile(target), before);
}
