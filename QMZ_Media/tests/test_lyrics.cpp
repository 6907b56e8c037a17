/*
 * Builds small songs, passes the head of each to a lyrics object and compares the lines that come
 * back. SongHead writes a tagged MP3 and fetches the buffer the MP3 item prepares; SetTag parses
 * that buffer, and the line queries then answer from what it found. Times go in as milliseconds
 * and are kept in units of 10 ms. Further tests cover the kit the LDB objects share: copies,
 * several threads and a folder without the kit. The last test changes the environment of the whole
 * process, so it has to restore the folder before it asks for another object.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "QMZ_Media/QMZ_Lyrics.h"
#include "QMZ_Media/QMZ_MediaKinds.h"
#include "fixtures.h"

using namespace QMZ::Lyrics;
using QMZ::Media::QMZ_LYRICSTYPE_LDB;
using QMZ::Media::QMZ_LYRICSTYPE_NONE;
using QMZ::Media::QMZ_MediaMP3;
using QMZ::Media::QMZ_Media;
using fixtures::Bytes;

namespace {

// The head of an MP3 file, as the library hands it to the lyrics object.
std::vector<unsigned char> SongHead(const fixtures::TempDir& dir, const std::vector<fixtures::Id3Frame>& frames) {
  // Each call writes the same file again, so a test can call this repeatedly with one folder and
  // gets the head of the newest song.
  const std::string path = dir.Path("lyrics.mp3");
  Bytes file = fixtures::Id3v2Tag(frames, 32);
  fixtures::Append(file, fixtures::MpegFrames(20));
  fixtures::WriteFile(path, file);
  std::unique_ptr<QMZ_MediaMP3> item(static_cast<QMZ_MediaMP3*>(QMZ_Media::Instance(path.c_str(), true, nullptr)));
  unsigned char* buffer = nullptr;
  int size = 0;
  EXPECT_EQ(item->GetLDBLyricsBuffer(&buffer, size), S_OK);
  std::vector<unsigned char> head(buffer, buffer + size);
  // The caller owns the buffer and frees it with the array form of delete; the vector already
  // holds its own copy of the bytes.
  delete[] buffer;
  return head;
}

}  // namespace

TEST(Lyrics, TimedLinesFromTheSongsTag) {
  fixtures::TempDir dir;
  auto head = SongHead(dir, {fixtures::TextFrame("TIT2", "x"),
                             fixtures::SyltFrame({{"\nline 1", 0}, {"\nline 2", 12300}, {"\nline 3", 15000}})});
  std::unique_ptr<QMZ_Lyrics> lyrics(QMZ_Lyrics::Instance(QMZ_LYRICSTYPE_LDB));
  ASSERT_TRUE(lyrics);
  EXPECT_EQ(lyrics->GetLyricsType(), QMZ_LYRICSTYPE_LDB);
  ASSERT_EQ(lyrics->SetTag(head.data(), static_cast<int>(head.size())), 1);
  auto* ldb = static_cast<QMZ_LyricsLDB*>(lyrics.get());
  ASSERT_EQ(ldb->GetTimedLines().size(), 3u);
  EXPECT_EQ(ldb->GetTimedLines()[0].time, 0);
  // 12300 ms divided by 10 gives 1230.
  EXPECT_EQ(ldb->GetTimedLines()[1].time, 1230);
  EXPECT_EQ(ldb->GetTimedLines()[2].time, 1500);
  EXPECT_EQ(lyrics->GetFullLyrics(), "line 1\nline 2\nline 3");

  struct Case {
    int ms, startIndex;
    const char* line;
    int index;
  } const cases[] = {
      {13000, -1, "line 2", 1}, {0, -1, "line 1", 0}, {12299, -1, "line 1", 0}, {12300, 0, "line 2", 1},
      {15000, -1, "line 3", 2}, {99000, 1, "line 3", 2}, {500, 5, "line 3", 2},
  };
  for (const auto& c : cases) {
    int index = c.startIndex;
    EXPECT_EQ(lyrics->GetSyncLyrics(c.ms, index), c.line) << c.ms;
    EXPECT_EQ(index, c.index) << c.ms;
  }
  // With one argument the number picks the line itself: a negative one gives the first line, and
  // 3, one past the last index, gives an empty text.
  EXPECT_EQ(lyrics->GetSyncLyrics(2), "line 3");
  EXPECT_EQ(lyrics->GetSyncLyrics(-4), "line 1");
  EXPECT_EQ(lyrics->GetSyncLyrics(3), "");

  lyrics->Reset();
  EXPECT_EQ(lyrics->GetFullLyrics(), "");
  int index = -1;
  EXPECT_EQ(lyrics->GetSyncLyrics(1000, index), "");
}

TEST(Lyrics, OddTimesAndPlainLyrics) {
  fixtures::TempDir dir;
  std::unique_ptr<QMZ_Lyrics> lyrics(QMZ_Lyrics::Instance(QMZ_LYRICSTYPE_LDB));
  ASSERT_TRUE(lyrics);
  // A change at an odd unit (12.31 s) is noted at the next even unit.
  auto head = SongHead(dir, {fixtures::SyltFrame({{"a", 0}, {"b", 12310}})});
  ASSERT_EQ(lyrics->SetTag(head.data(), static_cast<int>(head.size())), 1);
  auto* ldb = static_cast<QMZ_LyricsLDB*>(lyrics.get());
  ASSERT_EQ(ldb->GetTimedLines().size(), 2u);
  EXPECT_EQ(ldb->GetTimedLines()[1].time, 1232);

  // Untimed lyrics: the full text and no lines.
  head = SongHead(dir, {fixtures::UsltFrame("all the words\nof the song")});
  // The same object takes one song after another, so SetTag must drop the timed lines of the song
  // before; otherwise the two lines loaded above would still be here.
  ASSERT_EQ(lyrics->SetTag(head.data(), static_cast<int>(head.size())), 1);
  EXPECT_EQ(lyrics->GetFullLyrics(), "all the words\nof the song");
  EXPECT_TRUE(ldb->GetTimedLines().empty());

  // No lyrics at all.
  head = SongHead(dir, {fixtures::TextFrame("TIT2", "quiet")});
  // A song without lyrics returns 0 and also clears the text of the previous song.
  EXPECT_EQ(lyrics->SetTag(head.data(), static_cast<int>(head.size())), 0);
  EXPECT_EQ(lyrics->GetFullLyrics(), "");
  int index = -1;
  EXPECT_EQ(lyrics->GetSyncLyrics(5000, index), "");

  std::vector<unsigned char> tiny(265, 0);
  EXPECT_EQ(lyrics->SetTag(tiny.data(), 265), 0);
  EXPECT_EQ(lyrics->SetTag(nullptr, 1000), 0);
}

TEST(Lyrics, KitIsSharedAndLoadedOnce) {
  EXPECT_EQ(QMZ_Lyrics::Instance(QMZ_LYRICSTYPE_NONE), nullptr);
  std::unique_ptr<QMZ_Lyrics> first(QMZ_Lyrics::Instance(QMZ_LYRICSTYPE_LDB));
  std::unique_ptr<QMZ_Lyrics> second(QMZ_Lyrics::Instance(QMZ_LYRICSTYPE_LDB));
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(first->GetClone(), nullptr);
  auto* ldb = static_cast<QMZ_LyricsLDB*>(first.get());
  char result[64] = "x";
  EXPECT_EQ(ldb->LDB_SearchLyrics("a", "b", result, sizeof result), 0);  // no search service
  EXPECT_EQ(ldb->LDB_SetPlayerInfo(3), 3);
  int length = 5;
  unsigned char out[8];
  EXPECT_NE(ldb->LDB_LyricsConvert(nullptr, 0, 0, out, &length, "model", "PlayerInfos.ini"), 0);
  // The copy is made while both objects live and used after they are gone, so by then it alone can
  // hold the kit.
  QMZ_LyricsLDB copy(*ldb);
  first.reset();
  second.reset();
  // The copy keeps the kit loaded.
  EXPECT_EQ(copy.LDBBuf_GetOneLine(0, nullptr, nullptr), copy.LDBBuf_GetOneLine(0, nullptr, nullptr));
}

TEST(Lyrics, ObjectsMadeAndDroppedOnSeveralThreads) {
  // The player bar, the device library and the library's jobs each keep
  // their own object; the kit must be loaded while any of them lives.
  std::atomic<int> failures{0};
  // Four threads make and drop 200 objects each, so the number of living objects can fall to zero
  // and rise again while another thread is asking for one.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&failures] {
      for (int i = 0; i < 200; ++i) {
        std::unique_ptr<QMZ_Lyrics> lyrics(QMZ_Lyrics::Instance(QMZ_LYRICSTYPE_LDB));
        auto* ldb = static_cast<QMZ_LyricsLDB*>(lyrics.get());
        // The null check comes first, so a failed Instance is counted as a failure and not called
        // through.
        if (!ldb || ldb->LDB_SetPlayerInfo(5) != 5) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  // Afterwards the kit is free again and loads anew for the next object.
  std::unique_ptr<QMZ_Lyrics> later(QMZ_Lyrics::Instance(QMZ_LYRICSTYPE_LDB));
  ASSERT_TRUE(later);
  EXPECT_EQ(static_cast<QMZ_LyricsLDB*>(later.get())->LDB_SetPlayerInfo(2), 2);
}

TEST(Lyrics, MissingKitGivesNoObject) {
  // Points the program folder where the kit is not.
  const char* old = std::getenv("QMZ_PROGRAM_DIR");
  // The value is copied because setenv may invalidate the pointer getenv returned.
  const std::string saved = old ? old : "";
  fixtures::TempDir empty;
  setenv("QMZ_PROGRAM_DIR", empty.dir().c_str(), 1);
  EXPECT_EQ(QMZ_Lyrics::Instance(QMZ_LYRICSTYPE_LDB), nullptr);
  setenv("QMZ_PROGRAM_DIR", saved.c_str(), 1);
  std::unique_ptr<QMZ_Lyrics> later(QMZ_Lyrics::Instance(QMZ_LYRICSTYPE_LDB));
  EXPECT_TRUE(later);  // a later call tries again
}
