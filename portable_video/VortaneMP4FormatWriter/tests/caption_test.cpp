// Captions through a stand-in caption library loaded by full path.
#include <gtest/gtest.h>
#include "caption_binder.h"
#include "plat/library.h"
#include "plat/path.h"
#include "video_stage.h"
#include "writer_test_util.h"

namespace {

// The stand-in's record of calls (the library the binder loaded, found by
// the same path).
struct CallLog {
  // Keeping the library open here lets its record be read even after the manager under test is
  // gone.
  plat::Library lib;
  CallLog() { EXPECT_TRUE(lib.Load(plat::Join(CAPTION_FOLDER, plat::LibraryFileName("KW_PVTR"))).ok()); }
  std::string Calls() { return lib.Function<const char* (*)()>("FakeCaption_Calls")(); }
  void Clear() { lib.Function<void (*)()>("FakeCaption_Clear")(); }
};

TEST(SubtitleManager, OpensStartsStylesWritesAndClosesInOrder) {
  CallLog log;
  log.Clear();
  {
    vortane::SubtitleManager m;
    ASSERT_TRUE(m.Open(CAPTION_FOLDER, "/movies/clip.smi", "/projects/p.prj", 160, 128));
    EXPECT_GE(m.slot(), 0);
    const int slot = m.slot();
    EXPECT_TRUE(m.Start(176, 144));
    // A 4:2:0 picture: 176 x 144 luma bytes, then half as many for chroma. The luma comes first,
    // so pic[0] is the top left pixel and pic[176] starts the second row.
    std::vector<BYTE> pic(176 * 144 * 3 / 2, 16);
    EXPECT_TRUE(m.Write(pic.data(), 500));
    EXPECT_EQ(pic[0], 16);
    EXPECT_TRUE(m.Write(pic.data(), 1500));
    EXPECT_EQ(pic[0], 255);
    EXPECT_EQ(pic[176], 16);
    const std::string s = std::to_string(slot);
    // The style and the writes carry the 176x144 given to Start, not the 160x128 given to Open.
    EXPECT_EQ(log.Calls(), "Open -1 /movies/clip.smi\nStart " + s + " 0 0\nStyle " + s +
                               " 176x144 /projects/p.prj\nWrite " + s + " 176x144 500 1\nWrite " + s +
                               " 176x144 1500 1\n");
    // Emptied while the manager is still alive, so the Close found below can only come from its
    // destruction.
    log.Clear();
  }
  EXPECT_NE(log.Calls().find("Close "), std::string::npos);  // closed with the manager
}

TEST(SubtitleManager, SettingsGivenTwiceCloseTheFirstSlot) {
  CallLog log;
  vortane::SubtitleManager m;
  // Zero sizes are passed in both calls, yet 160 by 128 is read back at the end: zero selects the
  // defaults.
  ASSERT_TRUE(m.Open(CAPTION_FOLDER, "/a.smi", "/p.prj", 0, 0));
  const int first = m.slot();
  log.Clear();
  ASSERT_TRUE(m.Open(nullptr, "/b.smi", nullptr, 0, 0));  // null keeps the folder and the project
  EXPECT_NE(m.slot(), first);
  EXPECT_EQ(log.Calls(), "Close " + std::to_string(first) + "\nOpen -1 /b.smi\n");
  EXPECT_EQ(m.width(), 160);
  EXPECT_EQ(m.height(), 128);
}

TEST(SubtitleManager, WithoutAUsableLibraryThereAreNoCaptions) {
  struct Case {
    const char* what;
    std::string folder;
    const char* movie;
    // The slot tells the failures apart: -1 when no usable library was found, -2 when the library
    // itself refused the movie.
    int slot;
  } cases[] = {
      {"a library without Set_Caption_Style", CAPTION_FOLDER_NOSTYLE, "/a.smi", -1},
      {"no folder: the program's folder, which has none", "", "/a.smi", -1},
      {"a folder without the library", wtest::Folder(), "/a.smi", -1},
      {"a movie the library refuses", CAPTION_FOLDER, "/nosub.smi", -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vortane::SubtitleManager m;
    EXPECT_FALSE(m.Open(c.folder.c_str(), c.movie, "", 0, 0));
    EXPECT_EQ(m.slot(), c.slot);
    EXPECT_FALSE(m.Start(176, 144));
    std::vector<BYTE> pic(176 * 144 * 3 / 2, 16);
    EXPECT_FALSE(m.Write(pic.data(), 5000));
    EXPECT_EQ(pic[0], 16);
  }
}

// The video stage draws the captions at each slot's time, after the luma
// curve and before the encoder.
TEST(SubtitleManager, TheVideoStageCaptionsEveryEncodedPicture) {
  CallLog log;
  wtest::FakeEncoder::Log enc;
  // Accepts and drops the records, as only the pictures reaching the encoder and the caption calls
  // matter here.
  struct Sink final : vortane::RecordSink {
    HRESULT AppendVideoRecord(const BYTE*, uint32_t, uint64_t) override { return S_OK; }
    HRESULT AppendAudioRecord(const BYTE*, uint32_t, uint64_t) override { return S_OK; }
  } sink;
  vortane::VideoStage stage(&sink, wtest::FakeEncoderFactory(&enc));
  stage.SetOutputSize(32, 32);
  stage.SetInputFormat(32, 32, MEDIASUBTYPE_I420);
  // The 320x240 given here differs on purpose from the 32x32 output; the Write lines below must
  // show the picture's size.
  stage.SetCaptionInfo(CAPTION_FOLDER, "/movie.smi", "/p.prj", 320, 240);
  ASSERT_TRUE(stage.Start().ok());
  log.Clear();
  std::vector<BYTE> pic(32 * 32 * 3 / 2, 100);
  for (int k = 0; k < 30; ++k) stage.ProcessSample(pic.data(), static_cast<REFERENCE_TIME>(k) * UNITS / 15, true, 0);
  // Slot E's caption time: (E x 10,000,000 / 15) / 10,000 ms.
  const std::string calls = log.Calls();
  const std::string slot = std::to_string(stage.captions()->slot());
  // Slot 1 starts at 666,666 units, which is 66 ms, and slot 29 at 19,333,333, which is 1933 ms.
  EXPECT_NE(calls.find("Write " + slot + " 32x32 66 1\n"), std::string::npos) << calls;
  EXPECT_NE(calls.find("Write " + slot + " 32x32 1933 1\n"), std::string::npos) << calls;
  ASSERT_EQ(enc.first_luma.size(), 29u);
  // The first picture is earlier than any caption, so its luma of 100 shows only the curve. Slot
  // 15 falls exactly on 1000 ms.
  EXPECT_EQ(enc.first_luma.front(), vortane::LumaCurve()[100]);
  EXPECT_EQ(enc.first_luma.back(), 255);  // captioned from 1000 ms on
}

}  // namespace
