/*
 * Writes MP3 files byte by byte, opens them through the media factory and checks the fields read,
 * the tag written by an update and the buffer made for the lyrics object. Most tests follow one
 * path: build a tag, append MPEG frames, write the file, open it and compare the getters. The
 * update tests set fields, call Update and then look at the file again, through a new item or as
 * raw bytes, since an item's own fields would not show what reached the disk. Damaged,
 * write-protected and missing files cover the failing paths.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "QMZ_Media/QMZ_MediaKinds.h"
#include "fixtures.h"
#include "plat/file.h"

using namespace QMZ::Media;
using fixtures::Bytes;

namespace {

// The factory already reads the file here, so the getters can be used at once. A failed
// expectation does not stop the test, which is why callers still check the pointer.
std::unique_ptr<QMZ_Media> Open(const std::string& path) {
  HRESULT hr = 0;
  std::unique_ptr<QMZ_Media> item(QMZ_Media::Instance(path.c_str(), true, &hr));
  EXPECT_EQ(hr, S_OK);
  return item;
}

// The tag comes first and the audio directly after it, so the reader has to get past the tag to
// find the first frame header.
Bytes TaggedSong(const std::vector<fixtures::Id3Frame>& frames, int frameCount = 200) {
  Bytes file = fixtures::Id3v2Tag(frames, 64);
  fixtures::Append(file, fixtures::MpegFrames(frameCount));
  return file;
}

}  // namespace

TEST(MediaMP3, ReadsStreamAndTags) {
  fixtures::TempDir dir;
  const std::string path = dir.Path("Song.mp3");
  fixtures::WriteFile(path, TaggedSong({
                                fixtures::TextFrame("TIT2", "Title A"),
                                fixtures::TextFrame("TPE1", "Artist A"),
                                fixtures::TextFrame("TALB", "Album A"),
                                fixtures::TextFrame("TYER", "1999"),
                                fixtures::TextFrame("TCON", "(17)"),
                                fixtures::TextFrame("TRCK", "7/12"),
                                fixtures::CommentFrame("", "a comment"),
                                fixtures::TextFrame("TCOM", "Composer A"),
                                fixtures::TextFrame("TCOP", "(c) A"),
                                fixtures::UrlFrame("WCOM", "http://shop/a"),
                                fixtures::TextFrame("TENC", "Encoder A"),
                            }));
  auto item = Open(path);
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->IsValid());
  EXPECT_EQ(item->get_MediaType(), QMZ_MEDIATYPE_MP3);
  EXPECT_EQ(item->get_BitRate(), 128000);
  EXPECT_EQ(item->get_SampleRate(), 44100);
  EXPECT_EQ(item->get_AudioCodec(), "MPEG 1.0 layer 3");
  EXPECT_EQ(item->get_Channel(), "joint stereo");
  // 200 frames of 1152 samples at 44100 Hz last 5.22 s, and the duration is in whole seconds.
  EXPECT_EQ(item->get_Duration(), 5);  // 200 frames of 26 ms
  // The size is that of the whole file, tag included, not of the audio alone.
  EXPECT_EQ(item->get_FileSize(), fixtures::ReadFile(path).size());
  EXPECT_EQ(item->get_Title(), "Title A");
  EXPECT_EQ(item->get_Artist(), "Artist A");
  EXPECT_EQ(item->get_Album(), "Album A");
  EXPECT_EQ(item->get_Year(), "1999");
  EXPECT_EQ(item->get_Genre(), "Rock");
  EXPECT_EQ(item->get_TrackNumber(), 7);
  EXPECT_EQ(item->get_Comment(), "a comment");
  EXPECT_EQ(item->get_Composer(), "Composer A");
  EXPECT_EQ(item->get_Copyright(), "(c) A");
  EXPECT_EQ(item->get_URL(), "http://shop/a");
  EXPECT_EQ(item->get_EncodedBy(), "Encoder A");
}

TEST(MediaMP3, ChannelModesAndUnicodeTitle) {
  fixtures::TempDir dir;
  // The order is that of the two-bit channel mode in the MPEG frame header, so the mode number is
  // the index.
  const char* names[] = {"stereo", "joint stereo", "dual channel", "single channel"};
  for (int mode = 0; mode < 4; ++mode) {
    const std::string path = dir.Path("c" + std::to_string(mode) + ".mp3");
    Bytes file = fixtures::Id3v2Tag({fixtures::TextFrameUtf16("TIT2", u"노래 é")});
    fixtures::Append(file, fixtures::MpegFrames(40, mode));
    fixtures::WriteFile(path, file);
    auto item = Open(path);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->get_Channel(), names[mode]);
    // The tag stores the title as UTF-16 and the getter returns UTF-8.
    EXPECT_EQ(item->get_Title(), "노래 é");
  }
}

TEST(MediaMP3, GenreForms) {
  fixtures::TempDir dir;
  // A number in parentheses is looked up in the genre list, and a text that follows it does not
  // double the name. Off the list it gives nothing, even when it is too large for 32 bits, while
  // empty parentheses count as number 0, Blues. The list ends at 147, so a bare 148 stays text
  // where "(200)" becomes empty.
  struct Case {
    const char* stored;
    const char* read;
  } const cases[] = {
      {"(17)", "Rock"}, {"(17)Rock", "Rock"}, {"(200)", ""}, {"(RX)", "RX"}, {"()", "Blues"}, {"Trance", "Trance"},
      {"(147)", "Synthpop"}, {"(99999999999)", ""},
      // Bare numbers, as version 2.4 and its taggers write them; a number off the list stays text.
      {"17", "Rock"}, {"0", "Blues"}, {"148", "148"}, {"2003", "2003"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.Path("g.mp3");
    fixtures::WriteFile(path, TaggedSong({fixtures::TextFrame("TCON", c.stored)}, 20));
    auto item = Open(path);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->get_Genre(), c.read) << c.stored;
  }
}

TEST(MediaMP3, VariableBitRateReportsAverage) {
  fixtures::TempDir dir;
  const std::string path = dir.Path("vbr.mp3");
  // 100 frames announced with 1,000,000 bytes: an average well above the
  // first frame's 128 kbps.
  Bytes file = fixtures::XingFrame(100, 1000000);
  // The file itself holds far less than the first frame announces: at 128 kbps a frame takes about
  // 418 bytes, some 42,000 for all 100. An average taken from the file's real size would therefore
  // stay near 128 kbps.
  fixtures::Append(file, fixtures::MpegFrames(99));
  fixtures::WriteFile(path, file);
  auto item = Open(path);
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->IsValid());
  EXPECT_NE(item->get_BitRate(), 128000);
  // At 44100 Hz 100 frames last 2.61 s, so the announced bytes give about 3,060 kbps. Only the
  // direction is checked, not the exact figure.
  EXPECT_GT(item->get_BitRate(), 128000);
}

TEST(MediaMP3, NoFrameHeaderIsBadStream) {
  fixtures::TempDir dir;
  const std::string path = dir.Path("Noise.mp3");
  // A frame header starts with eleven set bits, which a run of 0x11 bytes never contains.
  fixtures::WriteFile(path, Bytes(5000, 0x11));
  // Starts at a value other than S_OK, so the check below shows that the factory really wrote its
  // result.
  HRESULT hr = 1;
  std::unique_ptr<QMZ_Media> item(QMZ_Media::Instance(path.c_str(), true, &hr));
  ASSERT_TRUE(item);
  EXPECT_EQ(hr, S_OK);  // the read's result does not reach the factory's code
  EXPECT_FALSE(item->IsValid());
  EXPECT_EQ(item->Read(), QMZ_E_MEDIA_BADSTREAM);
  // Without a title the item shows the file name, in lower case: the file is called "Noise.mp3".
  EXPECT_EQ(item->get_Title(), "noise.mp3");
}

TEST(MediaMP3, UpdateRoundTripKeepsOtherFrames) {
  fixtures::TempDir dir;
  const std::string path = dir.Path("rt.mp3");
  fixtures::WriteFile(path, TaggedSong({
                                fixtures::TextFrame("TIT2", "Old"),
                                fixtures::TextFrame("TPE1", "Old Artist"),
                                fixtures::UrlFrame("WCOM", "http://keep/url"),
                                fixtures::TextFrame("TENC", "Keep Encoder"),
                                fixtures::TextFrame("TBPM", "120"),
                                fixtures::TextFrameUtf16("TOPE", u"원작자"),
                                fixtures::CommentFrame("iTunNORM", "keep this"),
                                fixtures::CommentFrame("", "old comment"),
                                fixtures::SyltFrame({{"line", 0}}),
                            }));
  // An unusual mode, so that a file made anew with default permissions would be noticed after the
  // update.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  {
    // The item is gone at the end of this block, so the checks below can only rest on what is in
    // the file.
    auto item = Open(path);
    ASSERT_TRUE(item);
    ASSERT_EQ(item->set_Title("새 제목 New"), S_OK);
    ASSERT_EQ(item->set_Album("An Album"), S_OK);
    ASSERT_EQ(item->set_Genre("Trip-Hop"), S_OK);
    ASSERT_EQ(item->set_Comment("Comment here"), S_OK);
    ASSERT_EQ(item->set_Composer("Comp"), S_OK);
    ASSERT_EQ(item->set_Copyright("Copy"), S_OK);
    ASSERT_EQ(item->set_Year("2024"), S_OK);
    // 300 does not fit a byte: cut to 8 bits it would come back as 44.
    ASSERT_EQ(item->set_TrackNumber(300, 0), S_OK);
    ASSERT_EQ(item->set_URL("http://changed"), S_OK);  // URL and encoded-by are never written
    ASSERT_EQ(item->set_EncodedBy("changed"), S_OK);
    ASSERT_EQ(item->Update(), S_OK);
    EXPECT_EQ(item->get_Title(), "새 제목 New");
  }
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // permission bits kept
  auto listing = plat::ListFolder(dir.dir());
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->size(), 1u);  // no temporary file left behind
  auto again = Open(path);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->IsValid());
  EXPECT_EQ(again->get_Title(), "새 제목 New");
  EXPECT_EQ(again->get_Artist(), "Old Artist");
  EXPECT_EQ(again->get_Album(), "An Album");
  EXPECT_EQ(again->get_Genre(), "Trip-Hop");
  EXPECT_EQ(again->get_Comment(), "Comment here");
  EXPECT_EQ(again->get_Composer(), "Comp");
  EXPECT_EQ(again->get_Copyright(), "Copy");
  EXPECT_EQ(again->get_Year(), "2024");
  EXPECT_EQ(again->get_TrackNumber(), 300);  // the whole number, not cut to 8 bits
  EXPECT_EQ(again->get_URL(), "http://keep/url");
  EXPECT_EQ(again->get_EncodedBy(), "Keep Encoder");
  EXPECT_EQ(again->get_SampleRate(), 44100);
  // The getters used above do not show these frames, so the file's bytes are searched for them.
  const Bytes bytes = fixtures::ReadFile(path);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("TBPM"), std::string::npos);  // unrelated frames stay
  EXPECT_NE(text.find("SYLT"), std::string::npos);
  EXPECT_NE(text.find("keep this"), std::string::npos);
  // The comment without a description is replaced, not joined by a second one, while the one
  // described as iTunNORM stays.
  EXPECT_EQ(text.find("old comment"), std::string::npos);
  // The frame's text is stored as UTF-16, so a search for the UTF-8 literal would not find it.
  const Bytes utf16 = fixtures::Utf16Le(u"원작자", false);
  EXPECT_NE(text.find(std::string(utf16.begin(), utf16.end())), std::string::npos);  // re-rendered intact
}

TEST(MediaMP3, DamagedId3v2TagIsReadAroundAndNeverRewritten) {
  fixtures::TempDir dir;
  const std::string path = dir.Path("damaged.mp3");
  // A compressed frame that claims to run past the end of the tag, then the
  // audio and an ID3v1 tag.
  fixtures::Id3Frame compressed{"TIT2", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}};
  // The first frame takes 20 bytes: a 10-byte header, the encoding byte and the nine letters of
  // "v2 artist". With the tag's own 10-byte header that puts the second frame at byte 30. Its
  // content opens with four 0xFF bytes, which in a compressed frame state the unpacked size, here
  // almost 4 GB.
  Bytes tag = fixtures::Id3v2Tag({fixtures::TextFrame("TPE1", "v2 artist"), compressed});
  tag[10 + 20 + 9] = 0x80;  // the second frame's compression flag (its header starts at byte 30)
  // This is the third of four size bytes, so the size grows from 7 to 256 + 7 = 263, far beyond
  // the end of the tag.
  tag[10 + 20 + 6] = 0x01;  // and its size
  Bytes file = tag;
  fixtures::Append(file, fixtures::MpegFrames(40));
  fixtures::Append(file, fixtures::Id3v1Tag("v1 title", "v1 artist", 4, 17));
  fixtures::WriteFile(path, file);
  auto item = Open(path);
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->IsValid());
  EXPECT_EQ(item->get_SampleRate(), 44100);
  // The fields come from the ID3v1 tag at the end of the file, where genre 17 is Rock.
  EXPECT_EQ(item->get_Title(), "v1 title");
  EXPECT_EQ(item->get_TrackNumber(), 4);
  EXPECT_EQ(item->get_Genre(), "Rock");
  item->set_Title("new");
  // Rewriting a tag that could not be read in full would lose its frames, so Update refuses and
  // the file must stay the same to the byte.
  EXPECT_EQ(item->Update(), E_FAIL);
  EXPECT_EQ(fixtures::ReadFile(path), file);
}

TEST(MediaMP3, UpdateOfWriteProtectedFileFails) {
  fixtures::TempDir dir;
  const std::string path = dir.Path("ro.mp3");
  fixtures::WriteFile(path, TaggedSong({fixtures::TextFrame("TIT2", "Old")}, 20));
  auto item = Open(path);
  ASSERT_TRUE(item);
  const Bytes before = fixtures::ReadFile(path);
  // The protection is set only after the item has been read, so it is the update that meets it.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  item->set_Title("New");
  // Failure codes of type HRESULT are negative; the exact code is left open here.
  EXPECT_LT(item->Update(), 0);
  EXPECT_EQ(fixtures::ReadFile(path), before);
}

TEST(MediaMP3, Id3v2SizeAndLyricsBuffer) {
  fixtures::TempDir dir;
  // Size bytes 00 00 02 01: 257 bytes of tag.
  Bytes file(10 + 257, 0);
  const std::uint8_t header[10] = {'I', 'D', '3', 3, 0, 0, 0, 0, 2, 1};
  std::copy(header, header + 10, file.begin());
  fixtures::Append(file, fixtures::MpegFrames(5));
  const std::string path = dir.Path("size.mp3");
  fixtures::WriteFile(path, file);
  std::unique_ptr<QMZ_MediaMP3> item(static_cast<QMZ_MediaMP3*>(QMZ_Media::Instance(path.c_str(), true, nullptr)));
  ASSERT_TRUE(item);
  // The size leaves out the tag's 10-byte header: 2 * 128 + 1 = 257, with seven bits used in each
  // byte.
  EXPECT_EQ(item->get_ID3V2Size(), 257u);
  unsigned char* buffer = nullptr;
  int size = 0;
  ASSERT_EQ(item->GetLDBLyricsBuffer(&buffer, size), S_OK);
  // Takes over the first buffer, because the same pointer variable receives another one further
  // down.
  std::unique_ptr<unsigned char[]> owner(buffer);
  // The buffer starts at the beginning of the file and is 256 bytes longer than the tag size: 257
  // + 256 = 513. It therefore holds the whole tag with its header and the first 246 bytes of
  // audio.
  EXPECT_EQ(size, 513);
  EXPECT_EQ(0, std::memcmp(buffer, file.data(), 513));

  // High bits of the size bytes are masked and the size is bounded by the file.
  Bytes wild = {'I', 'D', '3', 3, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  fixtures::Append(wild, fixtures::MpegFrames(2));
  fixtures::WriteFile(path, wild);
  // Masked to seven bits each, the four bytes claim 268,435,455 bytes, so the file's length is the
  // limit that applies. The item was made for the earlier content, so the size has to be read from
  // the file again at each call.
  EXPECT_EQ(item->get_ID3V2Size(), wild.size());

  // A missing file: no tag and a buffer of 256 zero bytes.
  item->set_FilePath(dir.Path("gone.mp3").c_str());
  EXPECT_EQ(item->get_ID3V2Size(), 0u);
  ASSERT_EQ(item->GetLDBLyricsBuffer(&buffer, size), S_OK);
  std::unique_ptr<unsigned char[]> owner2(buffer);
  // The same sum as above with a tag size of 0, so a caller gets a buffer to free in this case
  // too.
  EXPECT_EQ(size, 256);
  EXPECT_EQ(std::count(buffer, buffer + 256, 0), 256);
}

TEST(MediaMP3, UpdateThatClearsEveryTagSucceeds) {
  fixtures::TempDir dir;
  const std::string path = dir.Path("clear.mp3");
  fixtures::WriteFile(path, TaggedSong({fixtures::TextFrame("TIT2", "Old"), fixtures::TextFrame("TPE1", "Someone")}, 20));
  {
    auto item = Open(path);
    ASSERT_TRUE(item);
    ASSERT_EQ(item->get_Title(), "Old");
    // Title and artist are the only frames in the tag, so clearing both leaves nothing to store,
    // and Update must treat that as success.
    ASSERT_EQ(item->set_Title(""), S_OK);
    ASSERT_EQ(item->set_Artist(""), S_OK);
    EXPECT_EQ(item->Update(), S_OK);
  }
  auto again = Open(path);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->IsValid());
  EXPECT_EQ(again->get_Title(), "clear.mp3");  // the default title: the file holds none
  EXPECT_EQ(again->get_Artist(), "");
  // The audio must still be found once the tag has lost all its frames.
  EXPECT_EQ(again->get_SampleRate(), 44100);
}
