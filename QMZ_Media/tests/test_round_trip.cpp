// Files made by other programs, read, updated and read back by them: every
// field reads as the maker wrote it; after an update of title and track the
// changed fields read back changed in mutagen and ffprobe, every other tag,
// the pictures and the lyrics are intact and the decoded audio is the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <ostream>

#include "QMZ_Media/QMZ_MediaKinds.h"
#include "fixtures.h"
#include "outside.h"

using namespace QMZ::Media;

namespace {

// The values the getters must return for one file. kCases fills this struct by position, so a new
// or moved member shifts every row.
struct Fields {
  const char* title;
  const char* artist;
  const char* album;
  const char* year;
  const char* genre;
  // A trackMax of 0 stands for a file that gives no total.
  int track, trackMax;
  const char* comment;
  const char* composer;
  const char* copyright;
  const char* url;
  const char* encodedBy;
};

// One file to make, what reading it must give, and what an update may touch. Also filled by
// position.
struct Case {
  const char* name;
  const char* ext;
  const char* audio;   // media_fixture.py audio kind
  const char* recipe;  // media_fixture.py tag recipe; nullptr: the encoder's own tags
  Fields fields;
  int sampleRate;
  const char* channel;
  // False for a kind that refuses edits: set_Title and Update must then both return E_FAIL, and
  // the list of changed keys stays empty because it is not used.
  bool editable;
  // The keys of the dump that an update of title and track changes.
  std::vector<std::string> changed;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Case. Without
// it a failing case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Korean text has no Latin-1 form, so a writer must pick a Unicode encoding for it.
const char* const kNewTitle = "새 제목 New";

// Kept in byte order, because the test sorts the keys it found and compares whole lists. The same
// holds for the lists written out in kCases, where capitals sort before small letters:
// "asf:WM/Track#0" comes before "asf:title#0".
std::vector<std::string> Id3Changes() {
  return {"ffprobe:format:title", "ffprobe:format:track", "id3:TIT2", "id3:TRCK", "raw:TIT2#0", "raw:TRCK#0"};
}

const Case kCases[] = {
    {"mp3 2.3 mutagen", "mp3", "mp3-vbr", "id3-mutagen-23",
     {"Mutagen Title", "아티스트 Artist", "Mutagen Album", "2004", "Rock", 3, 12, "A comment", "Composer M", "(c) M",
      "http://shop.example/m", "Encoder M"},
     44100, "joint stereo", true, Id3Changes()},
    {"mp3 2.4 mutagen", "mp3", "mp3-vbr", "id3-mutagen-24",
     {"Mutagen Title", "아티스트 Artist", "Mutagen Album", "2004", "Rock", 3, 12, "A comment", "Composer M", "(c) M",
      "http://shop.example/m", "Encoder M"},
     44100, "joint stereo", true, Id3Changes()},
    {"mp3 2.3 eyeD3", "mp3", "mp3-cbr", "id3-eyed3-23",
     {"eyeD3 Title", "Künstler Artist", "eyeD3 Album", "2011", "Jazz", 3, 12, "eyeD3 comment", "Composer E", "(c) E",
      "", ""},
     44100, "joint stereo", true, Id3Changes()},
    {"mp3 2.4 eyeD3", "mp3", "mp3-vbr", "id3-eyed3-24",
     {"eyeD3 Title", "Künstler Artist", "eyeD3 Album", "2011", "Jazz", 3, 12, "eyeD3 comment", "Composer E", "(c) E",
      "", ""},
     44100, "joint stereo", true, Id3Changes()},
    // Two ARTIST comments: the item shows the last; both stay in the file.
    {"ogg", "ogg", "ogg", "vorbis-mutagen",
     {"Ogg Title", "Second Artist", "Ogg Album", "2007", "Ambient", 3, 12, "Ogg comment", "", "", "", ""},
     44100, "stereo", true,
     {"ffprobe:stream0:title", "ffprobe:stream0:track", "ffprobe:stream0:tracktotal", "vorbis:title#0",
      "vorbis:tracknumber#0", "vorbis:tracktotal#0"}},
    // ffmpeg stores the title twice, once under "title": both copies change.
    // The legacy WM/Track attribute is added beside WM/TrackNumber.
    {"wma", "wma", "wma", "asf-mutagen",
     {"WMA Title", "WMA Artist", "WMA Album", "2001", "Blues", 6, 0, "WMA comment", "WMA Composer", "(c) WMA", "", ""},
     44100, "stereo", true,
     {"asf:Title#0", "asf:WM/Track#0", "asf:WM/TrackNumber#0", "asf:title#0", "ffprobe:format:title",
      "ffprobe:format:track", "ffprobe:format:wm/track"}},
    {"wav 24-bit", "wav", "wav-s24le-2-48000", nullptr, {"", "", "", "", "", 0, 0, "", "", "", "", ""}, 48000,
     "stereo", false, {}},
    {"wav float", "wav", "wav-f32le-1-22050", nullptr, {"", "", "", "", "", 0, 0, "", "", "", "", ""}, 22050, "mono",
     false, {}},
    {"wav 6 channels", "wav", "wav-s16le-6-44100", nullptr, {"", "", "", "", "", 0, 0, "", "", "", "", ""}, 44100,
     "stereo", false, {}},
};

// Uses EXPECT throughout, so one run reports every field that differs.
void ExpectFields(QMZ_Media& item, const Fields& f) {
  // An empty expected title means "do not compare": an item without a title can show its file name
  // instead, which is not something the tag's maker wrote.
  if (*f.title) {
    EXPECT_EQ(item.get_Title(), f.title);
  }
  EXPECT_EQ(item.get_Artist(), f.artist);
  EXPECT_EQ(item.get_Album(), f.album);
  EXPECT_EQ(item.get_Year(), f.year);
  EXPECT_EQ(item.get_Genre(), f.genre);
  EXPECT_EQ(item.get_TrackNumber(), f.track);
  EXPECT_EQ(item.get_TrackMaxNumber(), f.trackMax);
  EXPECT_EQ(item.get_Comment(), f.comment);
  EXPECT_EQ(item.get_Composer(), f.composer);
  EXPECT_EQ(item.get_Copyright(), f.copyright);
  EXPECT_EQ(item.get_URL(), f.url);
  EXPECT_EQ(item.get_EncodedBy(), f.encodedBy);
}

}  // namespace

class RoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(RoundTrip, ReadUpdateAndReadBack) {
  // Checked first, since making the file and dumping its tags both rely on outside programs.
  ASSERT_TRUE(outside::ToolsPresent());
  fixtures::TempDir dir;
  const Case& c = GetParam();
  const std::string path = dir.Path(std::string("song.") + c.ext);
  ASSERT_TRUE(outside::Fixture({"audio", c.audio, path}));
  if (c.recipe) {
    ASSERT_TRUE(outside::Fixture({"tag", c.recipe, path, outside::Cover()}));
  }
  // The dump and the size are taken after tagging and before the item exists, so they describe the
  // file exactly as its maker left it.
  const outside::Tags before = outside::Dump(path);
  const auto bytes = fixtures::ReadFile(path).size();

  // Starts at 1, which is not S_OK, so a factory that never writes the result is noticed.
  HRESULT hr = 1;
  std::unique_ptr<QMZ_Media> item(QMZ_Media::Instance(path.c_str(), true, &hr));
  ASSERT_TRUE(item);
  EXPECT_EQ(hr, S_OK);
  EXPECT_TRUE(item->IsValid());
  ExpectFields(*item, c.fields);
  EXPECT_EQ(item->get_Duration(), 4);
  EXPECT_EQ(item->get_SampleRate(), c.sampleRate);
  EXPECT_EQ(item->get_Channel(), c.channel);
  EXPECT_GT(item->get_BitRate(), 0);
  EXPECT_EQ(item->get_FileSize(), bytes);

  if (!c.editable) {
    EXPECT_EQ(item->set_Title(kNewTitle), E_FAIL);
    EXPECT_EQ(item->Update(), E_FAIL);
    // The refused edit must leave no trace in any dumped key.
    EXPECT_TRUE(outside::ChangedKeys(before, outside::Dump(path)).empty());
    return;
  }
  ASSERT_EQ(item->set_Title(kNewTitle), S_OK);
  ASSERT_EQ(item->set_TrackNumber(5, 10), S_OK);
  ASSERT_EQ(item->Update(), S_OK);

  // The editing item is still alive here, so Update must have finished the file by the time it
  // returns.
  const outside::Tags after = outside::Dump(path);
  std::vector<std::string> changed = outside::ChangedKeys(before, after);
  std::sort(changed.begin(), changed.end());
  // Equality works both ways: a missing change fails, and so does any extra one, such as a lost
  // picture or another tag that was altered.
  EXPECT_EQ(changed, c.changed);
  // ffprobe lists Vorbis comments under the stream, and the tags of the other editable kinds under
  // the format.
  const std::string where = c.ext == std::string("ogg") ? "ffprobe:stream0:" : "ffprobe:format:";
  // A missing key compares as an empty string; at() alone would throw and hide which tag is
  // absent.
  EXPECT_EQ(after.count(where + "title") ? after.at(where + "title") : "", kNewTitle);
  // ID3 keeps number and total in one frame, "5/10". In Ogg the total is a comment of its own, and
  // Windows Media has none, so both show "5".
  const std::string track = c.ext == std::string("mp3") ? "5/10" : "5";
  EXPECT_EQ(after.count(where + "track") ? after.at(where + "track") : "", track);

  std::unique_ptr<QMZ_Media> again(QMZ_Media::Instance(path.c_str(), true, &hr));
  ASSERT_TRUE(again);
  // Only title and track are replaced in the copy, so every other field must read as it did before
  // the update.
  Fields f = c.fields;
  f.title = kNewTitle;
  f.track = 5;
  f.trackMax = c.ext == std::string("wma") ? 0 : 10;  // Windows Media keeps no total
  ExpectFields(*again, f);
}

// gtest accepts only letters, digits and underscores in a parameter name: "mp3 2.3 mutagen"
// becomes "mp3_2_3_mutagen". Names must stay distinct after this replacement too.
INSTANTIATE_TEST_SUITE_P(OtherPrograms, RoundTrip, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name = info.param.name;
  // The cast matters because std::isalnum is undefined for a negative char.
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});
