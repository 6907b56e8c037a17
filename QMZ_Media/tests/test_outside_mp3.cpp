// MP3 files of other programs: lengths behind large tags, the year and
// track frames an update leaves, the ID3v1 tag it writes, and the tags it
// must leave alone.
#include <gtest/gtest.h>

#include <memory>

#include "QMZ_Media/QMZ_MediaKinds.h"
#include "fixtures.h"
#include "outside.h"
#include "plat/file.h"
#include "qmz_outside_tools.h"

using namespace QMZ::Media;
using fixtures::Bytes;

namespace {

std::unique_ptr<QMZ_Media> Open(const std::string& path) {
  HRESULT hr = 1;
  std::unique_ptr<QMZ_Media> item(QMZ_Media::Instance(path.c_str(), true, &hr));
  EXPECT_EQ(hr, S_OK);
  return item;
}

// An MP3 of lame with a tag of mutagen.
::testing::AssertionResult MakeSong(const std::string& path, const char* audio, const char* recipe) {
  if (auto made = outside::Fixture({"audio", audio, path}); !made) return made;
  return outside::Fixture({"tag", recipe, path});
}

std::string Value(const outside::Tags& tags, const std::string& key) {
  auto it = tags.find(key);
  return it == tags.end() ? std::string("(none)") : it->second;
}

// The text of an ID3v1 field in the dump's hex form of the tag's 128 bytes.
std::string V1Field(const outside::Tags& tags, size_t offset, size_t width) {
  const std::string hex = Value(tags, "id3v1");
  std::string out;
  for (size_t i = offset; i < offset + width && 2 * i + 1 < hex.size(); ++i) {
    const char c = static_cast<char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

class OutsideMp3 : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(outside::ToolsPresent()); }
  fixtures::TempDir dir;
};

}  // namespace

// lame's Xing header announces the length of a variable bit rate stream; it
// is found behind tags of any size, and ffprobe agrees on the length.
TEST_F(OutsideMp3, VariableBitRateLengthBehindTagsOfAnySize) {
  const std::string plain = dir.Path("plain.mp3");
  ASSERT_TRUE(outside::Fixture({"audio", "mp3-vbr", plain, "12"}));
  const qmz_test::CommandOutput probe = qmz_test::RunCommand(
      "ffprobe -v error -show_entries format=duration,bit_rate -of default=nw=1:nk=1 " + qmz_test::ShellQuote(plain));
  ASSERT_EQ(probe.status, 0) << probe.err;
  const double seconds = std::stod(probe.out);
  const int bitRate = std::stoi(probe.out.substr(probe.out.find('\n') + 1));
  ASSERT_NEAR(seconds, 12.0, 0.1);
  for (int kilobytes : {0, 10, 70, 100, 900}) {
    SCOPED_TRACE(std::to_string(kilobytes) + " KB of tag");
    const std::string path = dir.Path("vbr" + std::to_string(kilobytes) + ".mp3");
    ASSERT_TRUE(plat::CopyFile(plain, path, false));
    ASSERT_TRUE(outside::Fixture({"tag", "id3-picture-" + std::to_string(kilobytes), path}));
    auto item = Open(path);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->get_Duration(), static_cast<int>(seconds));
    // The audio's average, which ffprobe takes over the untagged file.
    EXPECT_NEAR(item->get_BitRate(), bitRate, bitRate / 100);
    EXPECT_EQ(item->get_SampleRate(), 44100);
  }
}

// A year written into a 2.3 tag holding mutagen's TDRC, or into a 2.4 tag,
// leaves one year frame: the version's own. The track goes with its total,
// and a later total replaces the older one.
TEST_F(OutsideMp3, UpdateLeavesOneYearFrameAndWritesTrackTotals) {
  struct Case {
    const char* recipe;
    const char* yearFrame;
    const char* otherYearFrame;
  } const cases[] = {{"id3-small-3-1024", "raw:TYER#0", "raw:TDRC#0"}, {"id3-small-4-1024", "raw:TDRC#0", "raw:TYER#0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipe);
    const std::string path = dir.Path(std::string(c.recipe) + ".mp3");
    ASSERT_TRUE(MakeSong(path, "mp3-cbr", c.recipe));
    {
      auto item = Open(path);
      ASSERT_TRUE(item);
      EXPECT_EQ(item->get_Year(), "1999");
      EXPECT_EQ(item->get_TrackNumber(), 4);
      EXPECT_EQ(item->get_TrackMaxNumber(), 9);
      ASSERT_EQ(item->set_Year("2010"), S_OK);
      ASSERT_EQ(item->set_TrackNumber(5, 10), S_OK);
      ASSERT_EQ(item->Update(), S_OK);
    }
    outside::Tags tags = outside::Dump(path);
    EXPECT_NE(Value(tags, c.yearFrame), "(none)");
    EXPECT_EQ(Value(tags, c.otherYearFrame), "(none)");
    EXPECT_EQ(Value(tags, "ffprobe:format:date"), "2010");
    EXPECT_EQ(Value(tags, "ffprobe:format:track"), "5/10");
    {
      auto item = Open(path);
      ASSERT_TRUE(item);
      EXPECT_EQ(item->get_Year(), "2010");
      EXPECT_EQ(item->get_TrackMaxNumber(), 10);
      ASSERT_EQ(item->set_TrackNumber(7, 0), S_OK);
      ASSERT_EQ(item->Update(), S_OK);
    }
    tags = outside::Dump(path);
    EXPECT_EQ(Value(tags, "ffprobe:format:track"), "7");
    EXPECT_EQ(Value(tags, "id3:version"), std::string(c.recipe).find("-4-") != std::string::npos ? "2.4.0" : "2.3.0");
  }
}

// ID3v1 holds Latin-1 text of 30 bytes: a text it cannot hold leaves the
// field empty rather than garbled; one it can is written.
TEST_F(OutsideMp3, Id3v1TakesOnlyWhatItCanHold) {
  const std::string path = dir.Path("v1.mp3");
  ASSERT_TRUE(MakeSong(path, "mp3-cbr", "id3-small-3-0-v1"));
  outside::Tags before = outside::Dump(path);
  ASSERT_EQ(V1Field(before, 3, 30), "Small Title");
  {
    auto item = Open(path);
    ASSERT_TRUE(item);
    ASSERT_EQ(item->set_Title("새 제목 New"), S_OK);
    ASSERT_EQ(item->set_Artist("Ünïcödé Ärtist"), S_OK);
    ASSERT_EQ(item->set_Album(std::string(40, 'a').c_str()), S_OK);
    ASSERT_EQ(item->set_Genre("Trip-Hop"), S_OK);
    ASSERT_EQ(item->set_TrackNumber(12, 0), S_OK);
    ASSERT_EQ(item->Update(), S_OK);
  }
  const outside::Tags after = outside::Dump(path);
  EXPECT_EQ(V1Field(after, 3, 30), "");
  EXPECT_EQ(V1Field(after, 33, 30), "\xDCn\xEF" "c\xF6" "d\xE9 \xC4rtist");  // Latin-1
  EXPECT_EQ(V1Field(after, 63, 30), std::string(30, 'a'));
  EXPECT_EQ(V1Field(after, 93, 4), "1999");
  const std::string hex = Value(after, "id3v1");
  EXPECT_EQ(hex.substr(2 * 125, 4), "000c");  // ID3v1.1 track 12
  EXPECT_EQ(hex.substr(2 * 127, 2), "1b");    // genre 27, Trip-Hop
  // The ID3v2 tag holds the whole texts.
  EXPECT_EQ(Value(after, "ffprobe:format:title"), "새 제목 New");
  EXPECT_EQ(Value(after, "ffprobe:format:artist"), "Ünïcödé Ärtist");
  EXPECT_EQ(Value(after, "audio:decoded"), Value(before, "audio:decoded"));
}

// A tag that is damaged, or uses what the editor does not write (a footer,
// version 2.2, frames it cannot read), is never rewritten: the update fails
// and the file stays byte for byte.
TEST_F(OutsideMp3, TagsTheEditorDoesNotWriteAreLeftAlone) {
  const std::string made = dir.Path("made.mp3");
  ASSERT_TRUE(MakeSong(made, "mp3-cbr", "id3-small-4-64"));
  const Bytes original = fixtures::ReadFile(made);
  ASSERT_EQ(std::string(original.begin(), original.begin() + 4), std::string("ID3\x04", 4));
  struct Case {
    const char* name;
    void (*spoil)(Bytes&);
  } const cases[] = {
      {"footer", [](Bytes& b) { b[5] |= 0x10; }},
      // The flag without an extended header: the first frame's header read as one.
      {"extended header cut off", [](Bytes& b) { b[5] |= 0x40; }},
      // The first frame's format flags (its header starts at byte 10).
      {"compressed frame", [](Bytes& b) { b[10 + 9] |= 0x08 | 0x01; }},
      {"encrypted frame", [](Bytes& b) { b[10 + 9] |= 0x04; }},
      {"version 2.2",
       [](Bytes& b) {
         // The same audio behind a tag of version 2.2 (title "Old").
         const size_t tagEnd = 10 + ((b[6] << 21) | (b[7] << 14) | (b[8] << 7) | b[9]);
         Bytes v22 = {'I', 'D', '3', 2, 0, 0, 0, 0, 0, 16, 'T', 'T', '2', 0, 0, 4, 0, 'O', 'l', 'd', 0, 0, 0, 0, 0, 0};
         v22.insert(v22.end(), b.begin() + static_cast<long>(tagEnd), b.end());
         b = v22;
       }},
      {"frame past the end", [](Bytes& b) { b[10 + 4] = 0x7F; }},
      {"invalid frame id", [](Bytes& b) { b[10] = '?'; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes spoilt = original;
    c.spoil(spoilt);
    const std::string path = dir.Path("spoilt.mp3");
    fixtures::WriteFile(path, spoilt);
    auto item = Open(path);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->get_SampleRate(), 44100);
    if (spoilt[3] == 2) {
      EXPECT_EQ(item->get_Title(), "Old");
    }
    ASSERT_EQ(item->set_Title("New"), S_OK);
    EXPECT_EQ(item->Update(), E_FAIL);
    EXPECT_EQ(fixtures::ReadFile(path), spoilt);
  }
}
