/*
 * Checks the in-memory library model of QMZ_Manager: a shared list of items, one per distinct
 * path, and playlists whose entries refer to those items. Inserting an entry adds the item if its
 * path is new and raises the item's reference count; removing entries lowers the count without
 * deleting the item. Each test builds its own manager, so indexes and counts start from nothing.
 * Refused or out-of-range requests answer QMZ_NONE.
 */
#include <gtest/gtest.h>
#include "QMZ_Library/QMZ_Library.h"
#include "library_test_util.h"

using namespace QMZ::Library;

namespace {

// Address 1 is no real object, so this may be passed and compared but must not be dereferenced.
QMZ::Media::QMZ_Media* const kNoRead = reinterpret_cast<QMZ::Media::QMZ_Media*>(1);

// The using-declarations give both members public access, so a test can call them directly on an
// object.
class TestManager : public QMZ_Manager {
 public:
  using QMZ_Manager::AddFiles;
  using QMZ_Manager::AddFiles_M3U;
};

TEST(LibraryModel, SamePathIsOneItemAndCountsFollowEntries) {
  TestManager m;
  const unsigned rock = m.InsertPlaylist("Rock");
  const unsigned jazz = m.InsertPlaylist("Jazz");
  EXPECT_EQ(m.InsertPlaylistItem(rock, "/music/A.mp3", kNoRead), 0u);
  EXPECT_EQ(m.InsertPlaylistItem(rock, "/music/A.mp3", kNoRead), 1u);
  EXPECT_EQ(m.InsertPlaylistItem(jazz, "/music/A.mp3", kNoRead), 0u);
  // Letter case makes a different file on this platform.
  EXPECT_EQ(m.InsertPlaylistItem(jazz, "/music/a.mp3", kNoRead), 1u);
  ASSERT_EQ(m.m_Library.Count(), 2u);
  // Two entries in Rock plus one in Jazz make 3.
  EXPECT_EQ(m.m_Library[0].m_nRefCount, 3);
  EXPECT_EQ(m.m_Library[1].m_nRefCount, 1);

  m.RemovePlaylistItem(rock, 0);
  EXPECT_EQ(m.m_Library[0].m_nRefCount, 2);
  EXPECT_EQ(m.GetLibraryIndex(rock, 0), 0u);
  EXPECT_EQ(m.GetLibraryIndex(rock, 1), QMZ_NONE) << "position equal to the count";
  EXPECT_EQ(m.GetLibraryIndex(7, 0), QMZ_NONE);
  // Comparing addresses shows that the caller gets the library's own item, not a copy.
  EXPECT_EQ(&m.GetLibraryItem(jazz, 1), &m.m_Library[1]);

  // A second argument of 1 empties the playlist but keeps it and its name; 0, used below, deletes
  // it. Emptying drops Rock's last entry, so the count goes from 2 to 1.
  m.RemovePlaylist(rock, 1);
  ASSERT_EQ(m.m_PlaylistSet.Count(), 2u);
  EXPECT_EQ(m.m_PlaylistSet[rock].m_sName, "Rock");
  EXPECT_EQ(m.m_PlaylistSet[rock].Count(), 0u);
  EXPECT_EQ(m.m_Library[0].m_nRefCount, 1);
  // From here on the saved index jazz (1) is stale, because Jazz moves to 0.
  m.RemovePlaylist(rock, 0);
  ASSERT_EQ(m.m_PlaylistSet.Count(), 1u);
  EXPECT_EQ(m.m_PlaylistSet[0].m_sName, "Jazz") << "later playlists move down";
  EXPECT_EQ(m.m_Library.Count(), 2u) << "items stay until the next pack";
}

TEST(LibraryModel, PlaylistNamesAreFoundExactly) {
  QMZ_Manager m;
  const unsigned a = m.InsertPlaylist("Rock");
  EXPECT_EQ(m.InsertPlaylist("Rock"), a);
  EXPECT_NE(m.InsertPlaylist("rock"), a);
  EXPECT_EQ(m.m_PlaylistSet.Find("rock"), 1u);
  EXPECT_EQ(m.m_PlaylistSet.Find("Pop"), QMZ_NONE);
}

TEST(LibraryModel, PlaylistHoldsAtMostTenThousandEntries) {
  QMZ_Manager m;
  const unsigned p = m.InsertPlaylist("big");
  const unsigned q = m.InsertPlaylist("other");
  ASSERT_EQ(m.InsertPlaylistItem(q, "/x/first.mp3", kNoRead), 0u);
  for (unsigned i = 0; i < QMZ_PLAYLIST_MAX; ++i)
    ASSERT_EQ(m.InsertPlaylistItem(p, 0u), i);
  // One entry in the other playlist plus the 10000 just added.
  EXPECT_EQ(m.m_Library[0].m_nRefCount, 10001);
  EXPECT_EQ(m.InsertPlaylistItem(p, 0u), QMZ_NONE);
  EXPECT_EQ(m.m_Library[0].m_nRefCount, 10001);
  // Inserting by path registers the item before the full playlist refuses the entry, so the item
  // remains with no references.
  EXPECT_EQ(m.InsertPlaylistItem(p, "/x/new.mp3", kNoRead), QMZ_NONE);
  ASSERT_EQ(m.m_Library.Count(), 2u) << "the new item stays in the library";
  EXPECT_EQ(m.m_Library[1].m_nRefCount, 0);
  EXPECT_EQ(m.m_PlaylistSet[p].Count(), QMZ_PLAYLIST_MAX);
}

TEST(LibraryModel, UnknownPlaylistOrItemIsRefused) {
  QMZ_Manager m;
  EXPECT_EQ(m.InsertPlaylistItem(0, 0u), QMZ_NONE);
  const unsigned p = m.InsertPlaylist("p");
  EXPECT_EQ(m.InsertPlaylistItem(p, 5u), QMZ_NONE) << "library index past the library";
  EXPECT_EQ(m.InsertPlaylistItem(p + 1, "/a.mp3", kNoRead), QMZ_NONE);
}

TEST(LibraryModel, SwapMoveAndReorder) {
  QMZ_Manager m;
  const unsigned p = m.InsertPlaylist("p");
  m.InsertPlaylistItem(p, "/a", kNoRead);
  m.InsertPlaylistItem(p, "/b", kNoRead);
  m.InsertPlaylistItem(p, "/c", kNoRead);
  m.m_PlaylistSet[p].SwapItem(0, 2);
  EXPECT_EQ(m.GetLibraryItem(p, 0).m_sPath, "/c");
  EXPECT_EQ(m.GetLibraryItem(p, 2).m_sPath, "/a");
  m.m_PlaylistSet[p].MoveItem({0, 1}, 2);
  // {2, 1, 0} is its own inverse, so the result is the same whether the list names old or new
  // positions.
  m.m_PlaylistSet[p].Reorder({2, 1, 0});
  EXPECT_EQ(m.GetLibraryItem(p, 0).m_sPath, "/c");
  EXPECT_EQ(m.GetLibraryItem(p, 1).m_sPath, "/b");
}

TEST(LibraryModel, TrackAndDiscNumbers) {
  QMZ_Manager m;
  const unsigned p = m.InsertPlaylist("p");
  m.InsertPlaylistItem(p, "/a", kNoRead);
  QMZ_LibraryItem& it = m.m_Library[0];
  // Expected number and total for each text; a missing part is 0. In " / 4/9" the blank first part
  // is skipped, giving 4 and 9, while the x in "x / 3" keeps its place and counts as 0.
  struct Case {
    const char* text;
    int no, max;
  } cases[] = {{"", 0, 0}, {"7", 7, 0}, {"5", 5, 0}, {"3 / 12", 3, 12}, {"5 / 10", 5, 10},
               {" / 4/9", 4, 9}, {"2/", 2, 0}, {"x / 3", 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    it.m_sTrack = c.text;
    it.m_sDisc = c.text;
    EXPECT_EQ(it.GetMediaTrackNo(), c.no);
    EXPECT_EQ(it.GetMediaTrackMax(), c.max);
    EXPECT_EQ(it.GetMediaDiskNo(), c.no);
    EXPECT_EQ(it.GetMediaDiskMax(), c.max);
  }
}

TEST(LibraryModel, AddFilesMakesTheNewPlaylistWhenNoneIsGiven) {
  TestManager m;
  std::vector<std::string> paths = {"/m/1.mp3", "/m/2.mp3", "/m/1.mp3"};
  const unsigned p = m.AddFiles(QMZ_NONE, paths);
  ASSERT_NE(p, QMZ_NONE);
  EXPECT_EQ(m.m_PlaylistSet[p].m_sName, "새 재생목록");
  EXPECT_EQ(m.m_PlaylistSet[p].Count(), 3u);
  // Three paths make three entries but two items, since /m/1.mp3 comes twice.
  EXPECT_EQ(m.m_Library.Count(), 2u);
  EXPECT_EQ(m.AddFiles(QMZ_NONE, paths), p) << "found again by name";
  EXPECT_EQ(m.AddFiles_M3U(p, "/x.m3u"), QMZ_NONE);
  EXPECT_EQ(m.ShowNewPlaylistDialog(nullptr), QMZ_NONE);
}

TEST(LibraryModel, ClearUserParam) {
  QMZ_Manager m;
  const unsigned p = m.InsertPlaylist("p");
  m.InsertPlaylistItem(p, "/a", kNoRead);
  m.InsertPlaylistItem(p, "/b", kNoRead);
  m.m_Library[0].m_nUserParam = 5;
  m.m_Library[1].m_nUserParam = -1;
  // Both values end at 0, whatever the argument is.
  m.m_Library.ClearUserParam(9);
  EXPECT_EQ(m.m_Library[0].m_nUserParam, 0);
  EXPECT_EQ(m.m_Library[1].m_nUserParam, 0);
}

}  // namespace
