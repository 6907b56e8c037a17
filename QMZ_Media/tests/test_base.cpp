/*
 * Checks how media items are made, filled, compared and copied, using small files written to a
 * temporary folder. Two ways of making an item run through the tests: Instance reads the file and
 * reports what went wrong, while Instance_FilePath builds an item from the name alone, even when
 * no such file exists. Each test owns its items through unique_ptr and makes its own folder where
 * it needs files, so the tests do not depend on each other's order. Snapshot and FillEveryField
 * serve the copy tests: one fills an item, the other turns its answers into text that can be
 * compared whole.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <string>
#include <vector>

#include "QMZ_Media/QMZ_MediaKinds.h"
#include "fixtures.h"

using namespace QMZ::Media;
using Item = std::unique_ptr<QMZ_Media>;

TEST(MediaFactory, InstanceChoosesKindAndReportsCodes) {
  fixtures::TempDir dir;
  fixtures::WriteFile(dir.Path("a.mp3"), fixtures::MpegFrames(10));
  fixtures::WriteFile(dir.Path("a.xyz"), {1, 2, 3});
  // These files exist, so the refusals below come from the extension and cannot be mistaken for a
  // missing file.
  for (const char* ext : {"mod", "mo3", "m3u", "pls", "asp"}) fixtures::WriteFile(dir.Path(std::string("f.") + ext), {1});

  // Starts at a value other than S_OK, so the check below proves that the factory wrote the
  // result.
  HRESULT hr = 1;
  Item mp3(QMZ_Media::Instance(dir.Path("a.mp3").c_str(), false, &hr));  // readNow false reads all the same
  ASSERT_TRUE(mp3);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(mp3->get_MediaType(), QMZ_MEDIATYPE_MP3);
  EXPECT_TRUE(mp3->IsValid());
  EXPECT_EQ(mp3->get_SampleRate(), 44100);

  EXPECT_EQ(QMZ_Media::Instance(dir.Path("missing.mp3").c_str(), true, &hr), nullptr);
  EXPECT_EQ(hr, QMZ_E_MEDIA_FILENOTFOUND);
  EXPECT_EQ(QMZ_Media::Instance(dir.Path("a.xyz").c_str(), true, &hr), nullptr);
  EXPECT_EQ(hr, QMZ_E_MEDIA_UNSUPPORTED);
  for (const char* ext : {"mod", "mo3", "m3u", "pls", "asp"}) {
    // Reset to S_OK on each pass, or the code left by the previous extension would satisfy the
    // check.
    hr = 0;
    EXPECT_EQ(QMZ_Media::Instance(dir.Path(std::string("f.") + ext).c_str(), true, &hr), nullptr) << ext;
    EXPECT_EQ(hr, QMZ_E_MEDIA_UNSUPPORTED) << ext;
  }
  EXPECT_EQ(QMZ_Media::Instance(nullptr, true, &hr), nullptr);
  EXPECT_EQ(hr, E_INVALIDARG);
  EXPECT_EQ(QMZ_Media::Instance(dir.Path("missing.mp3").c_str(), true, nullptr), nullptr);  // hr may be null

  // A CD track needs no file at its path: unlike missing.mp3 above, this one gives a valid item
  // and S_OK.
  Item cd(QMZ_Media::Instance("/no/such/Track01.cda", true, &hr));
  ASSERT_TRUE(cd);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(cd->get_MediaType(), QMZ_MEDIATYPE_CDA);
  EXPECT_TRUE(cd->IsValid());
}

// The same address gives different items by the two routes. Instance makes a generic item that
// still knows its file type is MP3 and takes its title from the last part of the address, in lower
// case. Instance_FilePath goes by the extension and makes an unread MP3 item.
TEST(MediaFactory, StreamAddresses) {
  HRESULT hr = 1;
  Item stream(QMZ_Media::Instance("http://host/Song.mp3", true, &hr));
  ASSERT_TRUE(stream);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(stream->get_MediaType(), QMZ_MEDIATYPE_GENERIC);
  EXPECT_EQ(stream->get_FileType(), QMZ_FILETYPE_MP3);
  EXPECT_FALSE(stream->IsValid());
  EXPECT_EQ(stream->get_Title(), "song.mp3");

  // An arbitrary marker: on success Instance_FilePath does not write hr, so a caller must test the
  // pointer. On refusal it does write a code, as the m3u case shows.
  hr = 77;
  Item unread(QMZ_Media::Instance_FilePath("http://host/Song.mp3", &hr));
  ASSERT_TRUE(unread);
  EXPECT_EQ(hr, 77);  // left as the caller set it
  EXPECT_EQ(unread->get_MediaType(), QMZ_MEDIATYPE_MP3);
  EXPECT_EQ(unread->get_Title(), "");  // an unread MP3 item has no title
  EXPECT_FALSE(unread->IsValid());

  EXPECT_EQ(QMZ_Media::Instance_FilePath("/x/list.m3u", &hr), nullptr);
  EXPECT_EQ(hr, QMZ_E_MEDIA_UNSUPPORTED);
  Item cd(QMZ_Media::Instance_FilePath("/x/Track02.cda", &hr));
  ASSERT_TRUE(cd);
  EXPECT_TRUE(cd->IsValid());
}

TEST(MediaBase, SettersAndDefaults) {
  // The address mixes both kinds of slash. The title is what follows the last backslash, in lower
  // case.
  Item item(QMZ_Media::Instance("http://h/C:\\Music\\My Song.MP3", true, nullptr));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->get_Title(), "my song.mp3");
  EXPECT_EQ(item->set_Title(nullptr), E_INVALIDARG);
  EXPECT_EQ(item->set_Title("T"), S_OK);
  EXPECT_EQ(item->get_Title(), "T");
  // Duration refuses zero and negative values, and bit rate, sample rate and file size refuse
  // zero, but the video bit rate accepts zero and gives it back.
  EXPECT_EQ(item->set_Duration(0), E_FAIL);
  EXPECT_EQ(item->set_Duration(-3), E_FAIL);
  EXPECT_EQ(item->set_Duration(5), S_OK);
  EXPECT_EQ(item->set_Bitrate(0), E_FAIL);
  EXPECT_EQ(item->set_SampleRate(0), E_FAIL);
  EXPECT_EQ(item->set_FileSize(0), E_FAIL);
  EXPECT_EQ(item->set_VideoBitRate(0), S_OK);
  EXPECT_EQ(item->get_VideoBitRate(), 0);
  EXPECT_EQ(item->set_Channel(nullptr), E_FAIL);
  EXPECT_EQ(item->set_AudioCodec(nullptr), E_FAIL);
  EXPECT_EQ(item->set_VideoCodec(nullptr), E_FAIL);
  EXPECT_EQ(item->set_FilePath(nullptr), E_INVALIDARG);
  // A generic item refuses a streaming token and CD numbers, which a music store item accepts in
  // SongPathTokenAndNumbers.
  EXPECT_EQ(item->set_StreamingToken("t"), E_FAIL);
  EXPECT_EQ(item->set_CDNumber(1, 2), E_FAIL);
  EXPECT_EQ(item->Update(), E_FAIL);

  // The two path setters differ: set_FilePath leaves the file type as it was, so path and type can
  // disagree until set_FileName works the type out again.
  EXPECT_EQ(item->set_FilePath("/a/b.ogg"), S_OK);
  EXPECT_EQ(item->get_FileType(), QMZ_FILETYPE_MP3);  // kept
  EXPECT_EQ(item->set_FileName("/a/b.ogg"), S_OK);
  EXPECT_EQ(item->get_FileType(), QMZ_FILETYPE_OGG);  // recomputed
}

TEST(MediaBase, FileSizeIsKeptOnceKnown) {
  fixtures::TempDir dir;
  const std::string path = dir.Path("x.wav");
  fixtures::WriteFile(path, fixtures::Bytes(1234, 1));
  Item item(QMZ_Media::Instance_FilePath(path.c_str(), nullptr));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->get_FileSize(), 1234u);
  // The size was asked for while the file existed, so 1234 must still be the answer once the file
  // is gone. An item whose file was never there answers 0 instead.
  std::remove(path.c_str());
  EXPECT_EQ(item->get_FileSize(), 1234u);
  Item missing(QMZ_Media::Instance_FilePath(dir.Path("none.wav").c_str(), nullptr));
  EXPECT_EQ(missing->get_FileSize(), 0u);
}

TEST(MediaBase, Compare) {
  Item a(QMZ_Media::Instance_FilePath("/m/a.mp3", nullptr));
  Item b(QMZ_Media::Instance_FilePath("/m/b.mp3", nullptr));
  Item store(QMZ_Media::Instance_MusicStore(5, nullptr));
  Item store2(QMZ_Media::Instance_MusicStore(9, nullptr));
  Item cd1(QMZ_Media::Instance_FilePath("/cd/Track01.cda", nullptr));
  Item cd1b(QMZ_Media::Instance_FilePath("/cd/Track01.cda", nullptr));
  Item ogg(QMZ_Media::Instance_FilePath("/m/a.ogg", nullptr));

  // With false as the second argument, 2 means that the items are of kinds that cannot be ordered
  // against each other; -1, 0 and 1 give the order within a kind.
  EXPECT_EQ(store->Compare(*a, false), 2);
  EXPECT_EQ(a->Compare(*store, false), 2);
  EXPECT_EQ(a->Compare(*cd1, false), 2);
  EXPECT_EQ(a->Compare(*b, false), -1);
  EXPECT_EQ(b->Compare(*a, false), 1);
  EXPECT_EQ(cd1->Compare(*cd1b, false), 0);
  // Neither store item has been given a path, so the ids they were made with decide: 5 comes
  // before 9.
  EXPECT_EQ(store->Compare(*store2, false), -1);
  // The ids are chosen to go against the paths: a.mp3 comes before b.mp3, but 7 comes after 3, so
  // the result turns from -1 to 1.
  a->set_ID(7);
  b->set_ID(3);
  EXPECT_EQ(a->Compare(*b, false), 1);  // ids decide when one is set

  // Sorting: media type first, then ids, then paths.
  EXPECT_EQ(a->Compare(*ogg, true), -1);  // 2 before 4
  // a has id 7 and ogg was given none, yet a still sorts first, because the media type is looked
  // at before the id.
  EXPECT_EQ(ogg->Compare(*a, true), 1);
  EXPECT_EQ(a->Compare(*b, true), 1);
  // Both ids are now 7, so the tie falls through to the paths and a.mp3 comes first again.
  b->set_ID(7);
  EXPECT_EQ(a->Compare(*b, true), -1);
  EXPECT_EQ(a->Compare(*a, true), 0);
}

TEST(MediaBase, ClonesKeepKindAndFields) {
  fixtures::TempDir dir;
  const std::string path = dir.Path("p.bmp");
  fixtures::WriteFile(path, fixtures::Bmp(4, 3));
  Item picture(QMZ_Media::Instance(path.c_str(), true, nullptr));
  ASSERT_TRUE(picture);
  // None of these three values comes from the bitmap, so finding them in the clone shows that they
  // were copied from the item.
  picture->set_ID(42);
  picture->set_LyricType(QMZ_LYRICSTYPE_LDB);
  picture->set_ServiceYN(true);
  HRESULT hr = 1;
  Item copy(picture->get_Clone(false, &hr));
  ASSERT_TRUE(copy);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(copy->get_MediaType(), QMZ_MEDIATYPE_SPF);
  EXPECT_EQ(copy->get_ID(), 42u);
  EXPECT_EQ(copy->get_LyricsType(), QMZ_LYRICSTYPE_LDB);
  EXPECT_TRUE(copy->get_ServiceYN());
  EXPECT_EQ(copy->get_ScreenWidth(), 4);

  const std::string mp3 = dir.Path("s.mp3");
  fixtures::WriteFile(mp3, fixtures::MpegFrames(20));
  Item song(QMZ_Media::Instance(mp3.c_str(), true, nullptr));
  song->set_ID(9);
  // Update is not called, so the new title lives only in the item. That tells the two clones
  // apart: true reads the file again but carries the id over, false copies the item as it stands.
  song->set_Title("unsaved");
  Item fresh(song->get_Clone(true, &hr));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->get_ID(), 9u);
  EXPECT_EQ(fresh->get_Title(), "s.mp3");  // what the file holds, not the unsaved change
  Item same(song->get_Clone(false, &hr));
  EXPECT_EQ(same->get_Title(), "unsaved");
  EXPECT_EQ(same->get_MediaType(), QMZ_MEDIATYPE_MP3);
  // A clone that reads again needs the file, so it now fails with the same code as opening a
  // missing one.
  std::remove(mp3.c_str());
  EXPECT_EQ(song->get_Clone(true, &hr), nullptr);
  EXPECT_EQ(hr, QMZ_E_MEDIA_FILENOTFOUND);
}

TEST(MediaStore, SongPathTokenAndNumbers) {
  HRESULT hr = 1;
  Item song(QMZ_Media::Instance_MusicStore(1234, &hr));
  ASSERT_TRUE(song);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(song->get_MediaType(), QMZ_MEDIATYPE_MUSICSTORE);
  EXPECT_EQ(song->get_FileType(), QMZ_FILETYPE_UNKNOWN);
  EXPECT_EQ(song->get_ID(), 1234u);
  EXPECT_FALSE(song->IsValid());
  // The token is joined to the end of this path, so the address has to end where the token
  // belongs. A null token is refused and leaves the joined path unchanged.
  ASSERT_EQ(song->set_FilePath("http://store/stream?id="), S_OK);
  EXPECT_EQ(song->get_FilePath(), "http://store/stream?id=");
  EXPECT_EQ(song->set_StreamingToken("TOKEN"), S_OK);
  EXPECT_EQ(song->get_FilePath(), "http://store/stream?id=TOKEN");
  EXPECT_EQ(song->set_StreamingToken(nullptr), E_INVALIDARG);
  EXPECT_EQ(song->get_FilePath(), "http://store/stream?id=TOKEN");
  EXPECT_EQ(song->get_FileSize(), 0u);
  // There is no local file to measure, so the size stays 0 until it is set by hand.
  EXPECT_EQ(song->set_FileSize(99), S_OK);
  EXPECT_EQ(song->get_FileSize(), 99u);
  EXPECT_EQ(song->set_TrackNumber(3, 12), S_OK);
  EXPECT_EQ(song->set_CDNumber(1, 2), S_OK);
  EXPECT_EQ(song->get_CDMaxNumber(), 2);
  EXPECT_EQ(song->set_Title("x"), S_OK);
  EXPECT_EQ(song->Update(), E_FAIL);
  Item copy(song->get_Clone(true, &hr));  // always a copy
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->get_FilePath(), "http://store/stream?id=TOKEN");
  EXPECT_EQ(copy->get_ID(), 1234u);
  EXPECT_EQ(copy->get_TrackMaxNumber(), 12);
}

namespace {

// Every value an item answers, as text, for comparing two items whole.
std::vector<std::string> Snapshot(QMZ_Media& m) {
  auto n = [](auto v) { return std::to_string(v); };
  // The order matters: CopiesCarryEveryField overwrites elements 2 to 5 (bit rate, sample rate,
  // channel, file size) by position and prints element 0, the path, when a check fails. Add new
  // getters at the end.
  return {m.get_FilePath(),      n(m.get_Duration()),      n(m.get_BitRate()),      n(m.get_SampleRate()),
          m.get_Channel(),       n(m.get_FileSize()),      m.get_AudioCodec(),      n(m.get_TrackNumber()),
          m.get_Title(),         m.get_Artist(),           m.get_Album(),           m.get_Year(),
          m.get_Genre(),         m.get_Comment(),          m.get_Composer(),        m.get_Copyright(),
          m.get_URL(),           m.get_EncodedBy(),        m.get_VideoCodec(),      n(m.get_VideoBitRate()),
          n(m.get_MicroSecPerFrame()), n(m.get_ScreenWidth()), n(m.get_ScreenHeight()), n(m.get_ServiceYN()),
          n(m.get_ID()),         n(m.get_AlbumID()),       n(int(m.get_FileType())), n(int(m.get_MediaType())),
          n(int(m.get_LyricsType())), n(m.get_TrackMaxNumber()), n(m.get_CDNumber()), n(m.get_CDMaxNumber()),
          n(m.IsValid()),        n(m.get_Editable())};
}

// Gives every field of the item a value of its own (as far as the kind lets it).
void FillEveryField(QMZ_Media& m) {
  // Results are ignored on purpose, since some kinds refuse some setters. The numbers and texts
  // differ from one another, so a copy that swapped two fields would show.
  m.set_Duration(61);
  m.set_Bitrate(128000);
  m.set_SampleRate(22050);
  m.set_Channel("chan");
  m.set_FileSize(4321);
  m.set_AudioCodec("acodec");
  m.set_TrackNumber(4, 12);
  m.set_CDNumber(2, 3);
  m.set_Title("title");
  m.set_Artist("artist");
  m.set_Album("album");
  m.set_Year("1999");
  m.set_Genre("genre");
  m.set_Comment("comment");
  m.set_Composer("composer");
  m.set_Copyright("copyright");
  m.set_URL("url");
  m.set_EncodedBy("encoder");
  m.set_VideoCodec("vcodec");
  m.set_VideoBitRate(900);
  m.set_MicroSecPerFrame(33366);
  m.set_ScreenWidth(640);
  m.set_ScreenHeight(480);
  m.set_ServiceYN(true);
  // The top bit is set, giving 2147483649, which is beyond a signed 32-bit number, so large ids
  // are covered as well.
  m.set_ID(0x80000001u);
  m.set_AlbumID(77);
  m.set_LyricType(QMZ_LYRICSTYPE_LDB);
  m.set_StreamingToken("tok");
  m.Read();  // sets the valid flag of the generic item
}

}  // namespace

TEST(MediaBase, CopiesCarryEveryField) {
  fixtures::TempDir dir;
  const char* names[] = {"a.mp3", "a.wma", "a.ogg", "a.wav", "Track01.cda", "a.avi", "a.qvx", "a.jpg"};
  std::vector<Item> items;
  // None of these files is created; the items are made from their names alone, one for each
  // extension. The generic and music store items, which have no file name of this sort, are added
  // after the loop.
  for (const char* name : names) items.emplace_back(QMZ_Media::Instance_FilePath(dir.Path(name).c_str(), nullptr));
  items.emplace_back(QMZ_Media::Instance("http://host/stream.mp3", true, nullptr));
  items.emplace_back(QMZ_Media::Instance_MusicStore(3, nullptr));
  for (Item& item : items) {
    ASSERT_TRUE(item);
    FillEveryField(*item);
    // Taken after filling and before cloning, so values that a kind refused are expected in the
    // copy just as the item really answers them.
    auto before = Snapshot(*item);
    if (item->get_MediaType() == QMZ_MEDIATYPE_CDA) {
      // A CD track copy starts again from the fixed CD audio values.
      before[2] = "1411200";
      before[3] = "44100";
      before[4] = "stereo";
      before[5] = "44";
    }
    HRESULT hr = 1;
    Item copy(item->get_Clone(false, &hr));
    ASSERT_TRUE(copy) << before[0];
    EXPECT_EQ(hr, S_OK);
    // A video, portable-video or picture copy is a plain item that keeps the
    // media type; everything it answers is the same.
    EXPECT_EQ(Snapshot(*copy), before) << before[0];
    EXPECT_EQ(copy->get_FilePath(), item->get_FilePath());
  }

  // Assignment copies the same.
  QMZ_MediaMP3 from(dir.Path("b.mp3").c_str(), false), to;
  FillEveryField(from);
  // The target was built empty, so the values it answers afterwards can only have come from the
  // assignment.
  to = from;
  EXPECT_EQ(Snapshot(to), Snapshot(from));
}

TEST(MediaFactory, FolderNamedLikeAFileGivesAnInvalidItem) {
  // A folder exists, so it is no missing file; reading it fails cleanly.
  fixtures::TempDir dir;
  for (const char* name : {"d.mp3", "d.ogg", "d.wav", "d.wma", "d.jpg", "d.avi"}) {
    const std::string path = dir.Path(name);
    // Unlike a missing file, which gives a null pointer and an error code, a folder gives an item
    // and S_OK. Only IsValid tells that nothing could be read.
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    HRESULT hr = 1;
    Item item(QMZ_Media::Instance(path.c_str(), true, &hr));
    ASSERT_TRUE(item) << name;
    EXPECT_EQ(hr, S_OK) << name;
    EXPECT_FALSE(item->IsValid()) << name;
    EXPECT_EQ(item->get_Title(), name);
  }
}

TEST(MediaFactory, ItemsReadOnSeveralThreadsAtOnce) {
  // The library's jobs read items on a worker while the window thread reads others.
  fixtures::TempDir dir;
  fixtures::WriteFile(dir.Path("a.mp3"),
                      [] {
                        fixtures::Bytes file = fixtures::Id3v2Tag({fixtures::TextFrame("TIT2", "Tune")}, 16);
                        fixtures::Append(file, fixtures::MpegFrames(40));
                        return file;
                      }());
  fixtures::WriteFile(dir.Path("b.ogg"), fixtures::OggVorbis(2, 44100, 0.5, {"TITLE=Vorbis"}));
  fixtures::WriteFile(dir.Path("c.bmp"), fixtures::Bmp(5, 7));
  // Two titles come from tags inside the files. The bitmap has none, so its file name is expected.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {dir.Path("a.mp3"), "Tune"}, {dir.Path("b.ogg"), "Vorbis"}, {dir.Path("c.bmp"), "c.bmp"}};
  // The threads only count mismatches, and the single check runs on the test's own thread after
  // they finish. In all 4 threads make 20 passes over 3 files, which is 240 reads.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        for (const auto& [path, title] : expected) {
          Item item(QMZ_Media::Instance(path.c_str(), true, nullptr));
          if (!item || item->get_Title() != title) ++wrong;
        }
      }
    });
  }
  // The lambdas hold expected and wrong by reference, so each thread must end before those go out
  // of scope and before the count is read.
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}
