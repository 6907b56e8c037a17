/*
 * Builds small WAVE and MP3 files in memory, writes them to a temporary folder and checks what a
 * library item takes from them. A path goes into a playlist through the manager, either read at
 * once (null media pointer) or added unread (a dummy pointer). Tests of the second kind then call
 * Update on the item, whose result says whether a field changed. Items are held by reference into
 * the manager's library, so a test sees the effect of a later refresh without fetching them again.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "QMZ_Library/QMZ_Library.h"
#include "library_test_util.h"
#include "plat/file.h"

using namespace QMZ::Library;

namespace {

// Appends the low bytes of v, lowest first: 44100 (0xAC44) in 4 bytes gives 44 AC 00 00. At most 4
// bytes may be asked, since a 32-bit value can't be shifted by 32 or more.
void Le(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// A PCM WAVE file of one second: 44.1 kHz, 16-bit stereo.
std::string Wav() {
  // 44100 samples x 2 channels x 2 bytes; being one second, it is also the byte rate written
  // below.
  const std::uint32_t data = 176400;
  std::string w = "RIFF";
  // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the fmt chunk and 8 for
  // the data header make 36.
  Le(w, 36 + data, 4);
  w += "WAVEfmt ";
  Le(w, 16, 4);
  Le(w, 1, 2);
  Le(w, 2, 2);
  Le(w, 44100, 4);
  Le(w, 176400, 4);
  Le(w, 4, 2);
  Le(w, 16, 2);
  w += "data";
  Le(w, data, 4);
  w.append(data, '\0');
  return w;
}

// MPEG-1 layer III frames (128 kbps, 44.1 kHz, joint stereo) and an ID3v1 tag.
std::string Mp3(const std::string& title, const std::string& artist, int track) {
  std::string m;
  for (int i = 0; i < 60; ++i) {
    // Frame length without padding: 144 * 128000 / 44100 = 417.9, cut to 417. Another bit rate in
    // the header needs another length, or the next frame isn't where a reader expects it.
    std::string frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    frame[3] = char(0x64);
    m += frame;
  }
  std::string tag(128, '\0');
  std::memcpy(&tag[0], "TAG", 3);
  // Cut to the 30 bytes of the field; a longer title would run into the artist at 33. Shorter ones
  // stay zero-filled.
  std::memcpy(&tag[3], title.data(), std::min<size_t>(30, title.size()));
  std::memcpy(&tag[33], artist.data(), std::min<size_t>(30, artist.size()));
  std::memcpy(&tag[63], "Album", 5);
  std::memcpy(&tag[93], "2004", 4);
  // Byte 125 stays zero, which is what marks byte 126 as a track number.
  tag[126] = char(track);  // ID3v1.1 track number
  tag[127] = char(17);     // genre
  return m + tag;
}

class RefreshTest : public qmz_test::TempDirTest {};

TEST_F(RefreshTest, AddingAPathReadsTheFile) {
  const std::string wav = P("tone.wav");
  ASSERT_TRUE(plat::WriteFileAtomic(wav, Wav()));
  QMZ_Manager m;
  const unsigned p = m.InsertPlaylist("p");
  ASSERT_EQ(m.InsertPlaylistItem(p, wav.c_str(), nullptr), 0u);
  const QMZ_LibraryItem& it = m.m_Library[0];
  EXPECT_EQ(it.m_sPath, wav);
  EXPECT_EQ(it.m_nSampleRate, 44100);
  EXPECT_EQ(it.m_nDuration, 1);
  EXPECT_GT(it.m_nFileSize, 0u);
  EXPECT_EQ(it.m_bMissing, 0);
  EXPECT_EQ(it.m_bLyrics, 0);
}

TEST_F(RefreshTest, UpdateReportsChangesAndClearsJobFields) {
  const std::string mp3 = P("song.mp3");
  ASSERT_TRUE(plat::WriteFileAtomic(mp3, Mp3("Title One", "Artist", 5)));
  QMZ_Manager m;
  const unsigned p = m.InsertPlaylist("p");
  // The value 1 points at no object: it is there to be non-null, so the insert must not follow it.
  ASSERT_EQ(m.InsertPlaylistItem(p, mp3.c_str(), reinterpret_cast<QMZ::Media::QMZ_Media*>(1)), 0u);
  QMZ_LibraryItem& it = m.m_Library[0];
  EXPECT_EQ(it.m_sTitle, "") << "added without reading";
  EXPECT_EQ(it.Update(), 1);
  EXPECT_EQ(it.m_sTitle, "Title One");
  EXPECT_EQ(it.m_sArtist, "Artist");
  EXPECT_EQ(it.m_sTrack, "5");
  EXPECT_GT(it.m_nBitRate, 0);
  EXPECT_EQ(it.Update(), 0) << "nothing changed";

  // Fields the jobs write are emptied, which counts as a change.
  for (int field = 0; field < 4; ++field) {
    // One field is set per pass, so a result of 1 can come from that field alone.
    SCOPED_TRACE(field);
    if (field == 0) it.m_sDisc = "1 / 2";
    if (field == 1) it.m_sSpareA = "a";
    if (field == 2) it.m_sSpareC = "c";
    if (field == 3) it.m_nUserValue[2] = 9;
    EXPECT_EQ(it.Update(), 1);
    EXPECT_EQ(it.m_sDisc, "");
    EXPECT_EQ(it.m_sSpareA, "");
    EXPECT_EQ(it.m_sSpareC, "");
    EXPECT_EQ(it.m_nUserValue[2], 0);
  }
  // Unlike its neighbours A and C, this field is left by Update and doesn't count as a change.
  it.m_sSpareB = "kept";
  EXPECT_EQ(it.Update(), 0);
  EXPECT_EQ(it.m_sSpareB, "kept");

  // A path added again is refreshed again.
  ASSERT_TRUE(plat::WriteFileAtomic(mp3, Mp3("Title Two", "Artist", 5)));
  // The playlist gets a second entry, at index 1, while the library keeps one item for the path;
  // that is why the reference taken earlier shows the new title.
  EXPECT_EQ(m.InsertPlaylistItem(p, mp3.c_str(), nullptr), 1u);
  EXPECT_EQ(m.m_Library.Count(), 1u);
  EXPECT_EQ(it.m_sTitle, "Title Two");
}

TEST_F(RefreshTest, MissingOrUnknownFilesLeaveTheItem) {
  QMZ_Manager m;
  const unsigned p = m.InsertPlaylist("p");
  auto* no_read = reinterpret_cast<QMZ::Media::QMZ_Media*>(1);
  m.InsertPlaylistItem(p, P("gone.mp3").c_str(), no_read);
  m.InsertPlaylistItem(p, P("notes.txt").c_str(), no_read);
  for (unsigned i = 0; i < 2; ++i) {
    QMZ_LibraryItem& it = m.m_Library[i];
    // Set by hand, so that an Update that emptied the fields would show.
    it.m_sTitle = "before";
    EXPECT_EQ(it.Update(), 0);
    EXPECT_EQ(it.m_sTitle, "before");
  }
}

}  // namespace
