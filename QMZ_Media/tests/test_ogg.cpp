/*
 * Builds small Ogg Vorbis files with the fixtures helpers, then checks what an item reads from
 * them and what a rewrite leaves on disk. Most tests open the file through the factory, compare
 * the getters, and after an update read the comments and the decoded frame count back with the
 * helpers, so the result does not rest on the item's own reading alone. The failing cases pin both
 * the return code and the stored error text, and for a write-protected or truncated file also that
 * the bytes are unchanged.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "QMZ_Media/QMZ_MediaKinds.h"
#include "fixtures.h"

using namespace QMZ::Media;
using fixtures::Bytes;

namespace {

// The caller owns the item. The cast gives null when the factory made another kind, so callers
// assert the pointer first. EXPECT is used because gtest's ASSERT macros need a function returning
// void. The factory reports S_OK even for a file whose stream is bad, as the noise case below
// shows: a failed read must be looked for with Read or IsValid.
std::unique_ptr<QMZ_MediaOGG> Open(const std::string& path) {
  HRESULT hr = 0;
  QMZ_Media* item = QMZ_Media::Instance(path.c_str(), true, &hr);
  EXPECT_EQ(hr, S_OK);
  return std::unique_ptr<QMZ_MediaOGG>(dynamic_cast<QMZ_MediaOGG*>(item));
}

bool Has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

}  // namespace

TEST(MediaOGG, ReadsStreamAndComments) {
  fixtures::TempDir dir;
  const std::string path = dir.Path("Tune.ogg");
  // The last two entries are malformed on purpose: one has no "=", the other has an empty key.
  // Neither can map to a field, yet both must survive as extra comments.
  fixtures::WriteFile(path, fixtures::OggVorbis(2, 44100, 3.5,
                                                {"TITLE=Tïtle", "Artist=Foo", "ALBUM=Alb", "GENRE=Jazz",
                                                 "DATE=2001", "TRACKNUMBER=12", "COMMENT=com", "COMPOSER=Comp",
                                                 "COPYRIGHT=Copy", "URL=http://a/b?x=1&y=2", "ENCODEDBY=Enc",
                                                 "REPLAYGAIN_TRACK_GAIN=-3.10 dB", "no equals sign", "=novalue"}));
  auto item = Open(path);
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->IsValid());
  EXPECT_EQ(item->Read(), 1);
  EXPECT_EQ(item->get_MediaType(), QMZ_MEDIATYPE_OGG);
  // Durations are whole seconds with the fraction dropped: 3.5 reads as 3, not 4.
  EXPECT_EQ(item->get_Duration(), 3);
  EXPECT_EQ(item->get_SampleRate(), 44100);
  EXPECT_GT(item->get_BitRate(), 0);
  EXPECT_EQ(item->get_Channel(), "stereo");
  EXPECT_EQ(item->get_Title(), "Tïtle");
  EXPECT_EQ(item->get_Artist(), "Foo");  // keys are matched without regard to case
  EXPECT_EQ(item->get_Album(), "Alb");
  EXPECT_EQ(item->get_Genre(), "Jazz");
  EXPECT_EQ(item->get_Year(), "2001");
  EXPECT_EQ(item->get_TrackNumber(), 12);
  EXPECT_EQ(item->get_Comment(), "com");
  EXPECT_EQ(item->get_Composer(), "Comp");
  EXPECT_EQ(item->get_Copyright(), "Copy");
  EXPECT_EQ(item->get_URL(), "http://a/b?x=1&y=2");  // split at the first "=" only
  EXPECT_EQ(item->get_EncodedBy(), "Enc");
  const auto& extra = item->get_ExtraComments();
  EXPECT_TRUE(Has(extra, "REPLAYGAIN_TRACK_GAIN=-3.10 dB"));
  EXPECT_TRUE(Has(extra, "no equals sign"));  // kept, not dropped
  EXPECT_TRUE(Has(extra, "=novalue"));
}

TEST(MediaOGG, ChannelTexts) {
  fixtures::TempDir dir;
  struct Case {
    int channels;
    // A channel count without a text of its own, here 7, gives an empty string and not an error.
    const char* text;
  } const cases[] = {{1, "mono"}, {2, "stereo"}, {6, "5.1 channel"}, {7, ""}};
  for (const auto& c : cases) {
    // Each pass overwrites the same file; the item of the pass before is already destroyed when
    // the loop body ends.
    const std::string path = dir.Path("c.ogg");
    fixtures::WriteFile(path, fixtures::OggVorbis(c.channels, 22050, 0.5, {}));
    auto item = Open(path);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->get_Channel(), c.text) << c.channels;
  }
}

TEST(MediaOGG, UpdateRoundTripKeepsAudioAndUnmappedComments) {
  fixtures::TempDir dir;
  const std::string path = dir.Path("rt.ogg");
  fixtures::WriteFile(path, fixtures::OggVorbis(2, 44100, 4.0,
                                                {"TITLE=Old", "ARTIST=Keep", "REPLAYGAIN_TRACK_GAIN=-3.10 dB",
                                                 "odd comment", "URL=http://x/?a=b"}));
  // Counted before the edit as the reference for both rewrites. The check for more than 0 keeps
  // the later comparisons from passing on two counts that are both 0.
  const long long frames = fixtures::OggDecodedFrames(path);
  ASSERT_GT(frames, 0);
  {
    // The inner scope destroys the editing item, so the checks below depend only on what reached
    // the file.
    auto item = Open(path);
    ASSERT_TRUE(item);
    ASSERT_EQ(item->set_Title("새 제목"), S_OK);
    // An Ogg page holds at most 255 segments of 255 bytes, 65,025 in all, so a comment of 70,000
    // bytes forces the comment header across several pages.
    ASSERT_EQ(item->set_Album(std::string(70000, 'a').c_str()), S_OK);  // longer than 65,536 bytes
    // A total of 0 means none: the expected list holds TRACKNUMBER but no comment for a total.
    ASSERT_EQ(item->set_TrackNumber(1234, 0), S_OK);
    ASSERT_EQ(item->Update(), S_OK) << item->get_LastError();
  }
  // The changed fields in place of their old comments, new ones after the
  // others; no empty comment for a field that has no value.
  const auto comments = fixtures::OggComments(path);
  // The order is part of the check: TITLE stays in first place with its new text, while ALBUM and
  // TRACKNUMBER, absent before, follow at the end.
  const std::vector<std::string> expected = {"TITLE=새 제목", "ARTIST=Keep", "REPLAYGAIN_TRACK_GAIN=-3.10 dB",
                                             "odd comment", "URL=http://x/?a=b", "ALBUM=" + std::string(70000, 'a'),
                                             "TRACKNUMBER=1234"};
  EXPECT_EQ(comments, expected);
  EXPECT_EQ(fixtures::OggDecodedFrames(path), frames);

  auto again = Open(path);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->IsValid());
  EXPECT_EQ(again->get_Title(), "새 제목");
  EXPECT_EQ(again->get_Duration(), 4);
  EXPECT_EQ(again->get_TrackNumber(), 1234);
  // The gain comment and "odd comment" are the two. URL maps to a field, so it does not count as
  // extra.
  EXPECT_EQ(again->get_ExtraComments().size(), 2u);

  // A second rewrite gives the same comments again: nothing piles up.
  ASSERT_EQ(again->Update(), S_OK);
  EXPECT_EQ(fixtures::OggComments(path), comments);
  EXPECT_EQ(fixtures::OggDecodedFrames(path), frames);
}

TEST(MediaOGG, LeadingId3TagIsKept) {
  fixtures::TempDir dir;
  const std::string path = dir.Path("id3.ogg");
  Bytes id3 = fixtures::Id3v2Tag({fixtures::TextFrame("TIT2", "id3 title")}, 2000);
  Bytes file = id3;
  fixtures::Append(file, fixtures::OggVorbis(1, 22050, 1.0, {"TITLE=ogg title"}));
  fixtures::WriteFile(path, file);
  auto item = Open(path);
  ASSERT_TRUE(item);
  // Only the artist is set; the title read from the Ogg comments must be written back with it.
  item->set_Artist("Someone");
  ASSERT_EQ(item->Update(), S_OK) << item->get_LastError();
  const Bytes after = fixtures::ReadFile(path);
  // Must hold before the next two steps: std::equal and the slice both run id3.size() bytes into
  // the new file.
  ASSERT_GT(after.size(), id3.size());
  EXPECT_TRUE(std::equal(id3.begin(), id3.end(), after.begin()));
  // The tag is cut off and the rest saved apart, so the comments are read from a file that begins
  // with the Ogg stream itself.
  const Bytes ogg(after.begin() + static_cast<long>(id3.size()), after.end());
  fixtures::WriteFile(dir.Path("plain.ogg"), ogg);
  auto comments = fixtures::OggComments(dir.Path("plain.ogg"));
  EXPECT_TRUE(Has(comments, "ARTIST=Someone"));
  EXPECT_TRUE(Has(comments, "TITLE=ogg title"));
}

TEST(MediaOGG, Failures) {
  fixtures::TempDir dir;
  const std::string noise = dir.Path("noise.ogg");
  fixtures::WriteFile(noise, Bytes(100000, 0x33));
  auto item = Open(noise);
  ASSERT_TRUE(item);
  EXPECT_FALSE(item->IsValid());
  EXPECT_EQ(item->Read(), QMZ_E_MEDIA_BADSTREAM);
  // With no readable title the item falls back to its file name.
  EXPECT_EQ(item->get_Title(), "noise.ogg");
  EXPECT_EQ(item->Update(), E_FAIL);
  EXPECT_EQ(item->get_LastError(), "Input is not an Ogg bitstream.");

  std::unique_ptr<QMZ_Media> missing(QMZ_Media::Instance_FilePath(dir.Path("gone.ogg").c_str(), nullptr));
  EXPECT_EQ(missing->Read(), QMZ_E_MEDIA_CANTOPEN);
  EXPECT_FALSE(missing->IsValid());

  // A write-protected file is refused and left as it was.
  const std::string ro = dir.Path("ro.ogg");
  fixtures::WriteFile(ro, fixtures::OggVorbis(1, 22050, 0.5, {"TITLE=x"}));
  const Bytes before = fixtures::ReadFile(ro);
  auto roItem = Open(ro);
  // Protection is set after opening, so the reading is already done and the refusal comes from
  // Update.
  ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
  roItem->set_Title("y");
  EXPECT_EQ(roItem->Update(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  EXPECT_EQ(fixtures::ReadFile(ro), before);

  // A truncated file: the rewrite fails without touching it.
  const std::string cut = dir.Path("cut.ogg");
  Bytes whole = fixtures::OggVorbis(1, 22050, 0.5, {"TITLE=x"});
  // The first Vorbis page takes 58 bytes: 27 of page header, 1 segment length and a 30-byte
  // identification packet. A cut at 60 leaves that page whole and only 2 bytes of the next, so the
  // stream is recognised but its comment header is gone.
  whole.resize(60);
  fixtures::WriteFile(cut, whole);
  std::unique_ptr<QMZ_MediaOGG> cutItem(new QMZ_MediaOGG(cut.c_str(), false));
  EXPECT_EQ(cutItem->Update(), E_FAIL);
  EXPECT_FALSE(cutItem->get_LastError().empty());
  EXPECT_EQ(fixtures::ReadFile(cut), whole);
}
