// The ripping window on a generated disc of the image back end (the same
// path real drives take through libcdio): tracks ripped to each format and
// decoded back by FFmpeg, names, progress and end reports, stopping, a read
// error and a full disk in the middle of a track, and file conversion.
#include <signal.h>
#include <sys/resource.h>

#include <cstring>

#include "rip_test_util.h"

namespace riptest {
BEGIN_MESSAGE_MAP(Owner, CWnd)
  ON_MESSAGE(WM_QMZ_LIBRARY_NOTIFY, &Owner::OnNotify)
END_MESSAGE_MAP()
}  // namespace riptest

namespace {

using namespace riptest;

constexpr int kTrack1 = 150;  // 2 s
constexpr int kTrack2 = 113;  // 1.5 s and 38 frames

bool DoorLocked() {
  auto info = plat::cd::TheBackend().Info(0);
  return info && info->door_locked.value_or(true);
}

class RipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    Disc::Write({kTrack1, kTrack2});
    SetLookup(0, "");
    auto made = plat::UniqueTempFolder("qmz_rip_out");
    ASSERT_TRUE(made);
    root_ = *made;
    chosen_ = root_ + "/Music";
    ASSERT_TRUE(owner_.GetSafeHwnd());
    rip_ = std::make_unique<CCDRippingWnd>(&owner_, WM_QMZ_LIBRARY_NOTIFY);
    ASSERT_TRUE(rip_->GetSafeHwnd());
  }
  void TearDown() override {
    s_cd_used = true;
    rip_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Rips the given tracks one after the other, as the progress dialog does.
  void RipAll(std::initializer_list<int> tracks) {
    for (int t : tracks) {
      const int before = owner_.Ends();
      ASSERT_EQ(rip_->RipTrack(t), 0) << "track " << t;
      ASSERT_TRUE(PumpUntil([&] { return owner_.Ends() > before; })) << "track " << t << " never ended";
    }
  }

  // A case ran before in this process (the CD back end is chosen once).
  static inline bool s_cd_used = false;
  Owner owner_;
  std::unique_ptr<CCDRippingWnd> rip_;
  std::string root_, chosen_;
};

TEST_F(RipTest, HiddenChildOfItsOwner) {
  HWND h = rip_->GetSafeHwnd();
  EXPECT_FALSE(plat::IsWindowVisible(h));
  EXPECT_EQ(plat::GetParent(h), owner_.GetSafeHwnd());
  EXPECT_EQ(plat::GetDlgCtrlID(h), 323);
  char text[64] = {};
  plat::GetWindowText(h, text, sizeof text);
  EXPECT_STREQ(text, "CDRipping_Management_Windows");
  EXPECT_EQ(rip_->GetLookupState(), 0);

  EXPECT_EQ(rip_->FindCDDrive("E:\\"), 0);
  EXPECT_EQ(rip_->FindCDDrive("e:"), 0);
  EXPECT_EQ(rip_->FindCDDrive("D:\\"), -1);
  EXPECT_EQ(rip_->FindCDDrive(""), -1);
  EXPECT_EQ(rip_->GetTrackCount(0, TRUE), 2);
  EXPECT_EQ(rip_->GetTrackSeconds(0, 0), 2);
  EXPECT_EQ(rip_->GetTrackSeconds(1, 0), 1);
  EXPECT_EQ(rip_->GetTrackSeconds(2, 0), -1);
  EXPECT_EQ(rip_->GetTrackTitle(1, 0), "Track02");
  EXPECT_EQ(rip_->GetTrackTitle(2, 0), "");
}

struct FormatCase {
  const char* name;
  int format, rate;
  const char* suffix;  // of the file names
  const char* codec;   // as FFmpeg names it
  long bit_rate;       // what the stream header says; 0: not checked
  long tolerance;      // frames the decoded length may differ by
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class RipFormats : public RipTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(RipFormats, TwoTracksDecodeBackWhole) {
  const FormatCase& c = GetParam();
  ASSERT_EQ(rip_->StartRip(c.format, c.rate, 2, "E:\\", chosen_.c_str()), 0);
  EXPECT_EQ(rip_->GetOutputFolder(), chosen_ + "/Artist/Album");
  ASSERT_EQ(rip_->RipTrack(0), 0);
  EXPECT_TRUE(DoorLocked()) << "the door is locked while a track is ripped";
  ASSERT_TRUE(PumpUntil([&] { return owner_.Ends() == 1; }));
  EXPECT_FALSE(DoorLocked());
  RipAll({1});
  EXPECT_FALSE(DoorLocked());

  const std::string names[2] = {std::string("01. Track") + c.suffix, std::string("02. Track") + c.suffix};
  EXPECT_EQ(FilesUnder(chosen_), (std::vector<std::string>{"Artist/Album/" + names[0], "Artist/Album/" + names[1]}));
  auto ends = owner_.Of(12);
  ASSERT_EQ(ends.size(), 2u);
  const long frames[2] = {kTrack1 * 588L, kTrack2 * 588L};
  for (int i = 0; i < 2; ++i) {
    const std::string path = chosen_ + "/Artist/Album/" + names[i];
    EXPECT_EQ(ends[static_cast<size_t>(i)].path, path);
    auto probe = Probe(path);
    EXPECT_EQ(probe["codec_name"], c.codec) << path;
    EXPECT_EQ(probe["sample_rate"], "44100");
    EXPECT_EQ(probe["channels"], "2");
    if (c.bit_rate) {
      EXPECT_EQ(probe["bit_rate"], std::to_string(c.bit_rate)) << path;
    }
    EXPECT_NEAR(DecodedFrames(path), frames[i], c.tolerance) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RipFormats,
    ::testing::Values(FormatCase{"mp3", 0, 128, "(128).mp3", "mp3", 128000, 0},
                      FormatCase{"mp3_320", 0, 320, "(320).mp3", "mp3", 320000, 0},
                      FormatCase{"ogg_quality", 2, 1005, "(5Q).ogg", "vorbis", 160000, 0},
                      FormatCase{"ogg_managed", 2, 96, "(96).ogg", "vorbis", 96000, 0},
                      FormatCase{"wma", 1, 128, "(128).wma", "wmav2", 128000, 2048}),
    [](const auto& info) { return std::string(info.param.name); });

// Real drives are read through libcdio: the same disc, as a CUE sheet
// libcdio reads, gives the same files.
TEST_F(RipTest, RealDriveBackEndRipsTheSameDisc) {
  if (std::string(getenv("QMZ_CD_BACKEND")) != "image" || s_cd_used)
    GTEST_SKIP() << "the CD back end of this process is chosen already";
  setenv("QMZ_CD_BACKEND", "device", 1);
  ASSERT_EQ(rip_->FindCDDrive("E:\\"), 0);
  ASSERT_EQ(rip_->StartRip(0, 128, 2, "E:\\", chosen_.c_str()), 0);
  RipAll({0, 1});
  EXPECT_EQ(FilesUnder(chosen_), (std::vector<std::string>{"Artist/Album/01. Track(128).mp3",
                                                           "Artist/Album/02. Track(128).mp3"}));
  EXPECT_EQ(DecodedFrames(chosen_ + "/Artist/Album/01. Track(128).mp3"), kTrack1 * 588L);
  EXPECT_EQ(DecodedFrames(chosen_ + "/Artist/Album/02. Track(128).mp3"), kTrack2 * 588L);
}

// The owner hears (11 ... 12) for each file, the percentages counting the
// files of the whole job.
TEST_F(RipTest, ProgressThenEndForEachFile) {
  Disc::Write({60 * 75, kTrack2});  // a minute: long enough for progress reports
  ASSERT_EQ(rip_->StartRip(2, 1010, 2, "E:\\", chosen_.c_str()), 0);
  RipAll({0, 1});
  std::vector<WPARAM> kinds;
  for (const Report& r : owner_.reports) kinds.push_back(r.wp);
  ASSERT_FALSE(owner_.Of(11).empty()) << "no progress while a minute of audio was encoded";
  ASSERT_EQ(kinds.back(), 12u);
  int ends = 0, last_overall = -1;
  for (const Report& r : owner_.reports) {
    ASSERT_TRUE(r.wp == 11 || r.wp == 12) << r.wp;
    if (r.wp == 12) {
      ++ends;
      continue;
    }
    const int overall = static_cast<int>(r.lp >> 16), track = static_cast<int>(r.lp & 0xFFFF);
    EXPECT_LE(track, 100);
    EXPECT_EQ(overall, ends * 50 + track / 2) << "file " << ends;
    EXPECT_GE(overall, last_overall);
    last_overall = overall;
  }
  EXPECT_EQ(ends, 2);
}

// Failed starts and stops leave nothing on disk and the door unlocked.
TEST_F(RipTest, StopAndFailuresLeaveNothing) {
  EXPECT_EQ(rip_->StartRip(0, 128, 1, "Q:\\", chosen_.c_str()), 4);
  EXPECT_EQ(rip_->StartRip(0, 128, 1, "E:\\", ""), 5);
  ASSERT_EQ(rip_->StartRip(0, 128, 3, "E:\\", chosen_.c_str()), 0);
  EXPECT_EQ(rip_->RipTrack(2), 6);
  EXPECT_EQ(rip_->RipTrack(-1), 6);

  // An encoder that refuses its settings (Ogg at 5 kbit/s).
  ASSERT_EQ(rip_->StartRip(2, 5, 1, "E:\\", chosen_.c_str()), 0);
  EXPECT_EQ(rip_->RipTrack(0), 2);
  EXPECT_FALSE(DoorLocked());
  EXPECT_EQ(rip_->GetCurrentOutputPath(), "");

  // Stop in the middle of a minute-long track.
  Disc::Write({60 * 75});
  ASSERT_EQ(rip_->StartRip(2, 1010, 1, "E:\\", chosen_.c_str()), 0);
  ASSERT_EQ(rip_->RipTrack(0), 0);
  PumpUntil([] { return false; }, 100);
  EXPECT_TRUE(DoorLocked());
  rip_->Stop();
  EXPECT_FALSE(rip_->IsRunning());
  EXPECT_FALSE(DoorLocked());
  EXPECT_EQ(rip_->GetOutputFolder(), "");
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(owner_.Ends(), 0) << "a stopped file is not reported";
  EXPECT_EQ(FilesUnder(chosen_), std::vector<std::string>{});
  rip_->Stop();  // nothing running: returns at once

  // Destroying the window while it rips.
  ASSERT_EQ(rip_->StartRip(0, 128, 1, "E:\\", chosen_.c_str()), 0);
  ASSERT_EQ(rip_->RipTrack(0), 0);
  rip_.reset();
  EXPECT_FALSE(DoorLocked());
  EXPECT_EQ(FilesUnder(chosen_), std::vector<std::string>{});
}

// A disc that cannot be read past a point, and a disk that fills up: the
// file ends as failed (no path in the end report) and is not left behind.
TEST_F(RipTest, ReadErrorAndFullDiskFailTheFile) {
  ASSERT_EQ(rip_->StartRip(0, 128, 2, "E:\\", chosen_.c_str()), 0);
  fs::resize_file(Disc::Bin(), 60 * 2352);
  ASSERT_EQ(rip_->RipTrack(0), 0);
  ASSERT_TRUE(PumpUntil([&] { return owner_.Ends() == 1; }));
  EXPECT_EQ(owner_.Of(12).back().lp, 0);
  EXPECT_FALSE(DoorLocked());
  EXPECT_EQ(FilesUnder(chosen_), std::vector<std::string>{});
  EXPECT_EQ(rip_->GetCurrentOutputPath(), "");

  // Files may not grow past 16 KiB: the Ogg file of two seconds at
  // quality 10 needs more.
  Disc::Write({kTrack1});
  ASSERT_EQ(rip_->StartRip(2, 1010, 1, "E:\\", chosen_.c_str()), 0);
  struct rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 16 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int started = rip_->RipTrack(0);
  const bool ended = started == 0 && PumpUntil([&] { return owner_.Ends() == 2; });
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  ASSERT_EQ(started, 0);
  ASSERT_TRUE(ended);
  EXPECT_EQ(owner_.Of(12).back().lp, 0) << owner_.Of(12).back().path;
  EXPECT_FALSE(DoorLocked());
  EXPECT_EQ(FilesUnder(chosen_), std::vector<std::string>{});
}

// Conversion of files that other programs wrote.
TEST_F(RipTest, ConvertsSkipsAndRefusesFiles) {
  const std::string in = root_ + "/in";
  fs::create_directories(in);
  ASSERT_EQ(RunCommand("ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -ac 1 -y " +
                Quote(in + "/Tone: A?.wav") + " && echo ok"),
            "ok\n");
  ASSERT_EQ(RunCommand("ffmpeg -v error -f lavfi -i sine=frequency=440:duration=1 -y " + Quote(in + "/done.mp3") +
                " && echo ok"),
            "ok\n");
  std::ofstream(in + "/notes.ogg") << "not audio at all";

  EXPECT_EQ(rip_->SetupConvert(0, 192, 5, ""), 5);
  ASSERT_EQ(rip_->SetupConvert(0, 192, 5, chosen_.c_str()), 0);
  EXPECT_EQ(rip_->GetOutputFolder(), chosen_);
  EXPECT_EQ(rip_->ConvertFile((in + "/done.mp3").c_str(), 0), 98);  // already MP3
  EXPECT_EQ(rip_->GetCurrentSourcePath(), "");
  EXPECT_EQ(rip_->ConvertFile((in + "/Tone: A?.wav").c_str(), 1), 98);  // marked by the pane
  EXPECT_EQ(rip_->ConvertFile((in + "/missing.wav").c_str(), 0), 6);
  EXPECT_EQ(rip_->ConvertFile((in + "/notes.ogg").c_str(), 0), 1);

  ASSERT_EQ(rip_->ConvertFile((in + "/Tone: A?.wav").c_str(), 0), 0);
  EXPECT_EQ(rip_->GetCurrentSourcePath(), in + "/Tone: A?.wav");
  ASSERT_TRUE(PumpUntil([&] { return owner_.Ends() == 1; }));
  // The name goes through the file-name map; the source keeps its own.
  const std::string out = chosen_ + "/Tone; A_(192).mp3";
  EXPECT_EQ(owner_.Of(12).back().path, out);
  EXPECT_EQ(FilesUnder(chosen_), std::vector<std::string>{"Tone; A_(192).mp3"});
  auto probe = Probe(out);
  EXPECT_EQ(probe["sample_rate"], "44100");
  EXPECT_EQ(probe["channels"], "2");
  EXPECT_EQ(probe["bit_rate"], "192000");
  // Two seconds at the right speed: a 48 kHz source taken as 44.1 kHz
  // would last 2.18 s.
  EXPECT_NEAR(DecodedFrames(out), 2 * 44100, 1152);
}

}  // namespace
