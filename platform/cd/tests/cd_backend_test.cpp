#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>
#include "plat/cd.h"

namespace fs = std::filesystem;
using namespace plat::cd;

namespace {

// Raw CD audio: a sine of `hz` on both channels, `sectors` sectors long.
std::vector<std::uint8_t> SineSectors(double hz, int sectors) {
  std::vector<std::uint8_t> bytes(static_cast<size_t>(sectors) * kSectorBytes);
  for (size_t f = 0; f < bytes.size() / 4; ++f) {
    auto s = static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * M_PI * hz * f / 44100.0)));
    for (int ch = 0; ch < 2; ++ch) {
      bytes[f * 4 + ch * 2] = static_cast<std::uint8_t>(s & 0xFF);
      bytes[f * 4 + ch * 2 + 1] = static_cast<std::uint8_t>((s >> 8) & 0xFF);
    }
  }
  return bytes;
}

class CdImage : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qmz_cd_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    track1_ = SineSectors(440, 150);  // 2 s
    track2_ = SineSectors(1000, 113);
    std::ofstream bin(dir_ / "disc.bin", std::ios::binary);
    bin.write(reinterpret_cast<const char*>(track1_.data()), static_cast<std::streamsize>(track1_.size()));
    bin.write(reinterpret_cast<const char*>(track2_.data()), static_cast<std::streamsize>(track2_.size()));
    bin.close();
    std::ofstream cue(dir_ / "disc.cue");
    cue << "FILE \"disc.bin\" BINARY\n"
           "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
           "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n";
    cue.close();
    fs::create_directory(dir_ / "tracks");
    std::ofstream(dir_ / "tracks" / "01.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(track1_.data()), static_cast<std::streamsize>(track1_.size()));
    std::ofstream(dir_ / "tracks" / "02.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(track2_.data()), static_cast<std::streamsize>(track2_.size()));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Every back end must read the same disc the same way.
  void CheckDisc(Backend& backend) {
    ASSERT_EQ(backend.DriveCount(), 1);
    auto info = backend.Info(0);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->letter, 'D');
    EXPECT_FALSE(backend.Info(1));
    auto drive = backend.Open(0);
    ASSERT_TRUE(drive) << drive.error().message;
    auto& d = **drive;
    auto count = d.TrackCount();
    ASSERT_TRUE(count) << count.error().message;
    EXPECT_EQ(*count, 2);
    auto len1 = d.TrackSectors(0);
    auto len2 = d.TrackSectors(1);
    ASSERT_TRUE(len1 && len2);
    EXPECT_EQ(*len1, 150);
    EXPECT_EQ(*len2, 113);
    EXPECT_FALSE(d.TrackSectors(2));
    EXPECT_FALSE(d.TrackSectors(-1));

    std::vector<std::uint8_t> buf(3 * kSectorBytes);
    auto st = d.ReadAudio(1, 10, 3, buf.data());
    ASSERT_TRUE(st) << st.error().message;
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), track2_.begin() + 10 * kSectorBytes));
    // Out of order reads (a seek) and the last sectors of a track.
    st = d.ReadAudio(0, 147, 3, buf.data());
    ASSERT_TRUE(st) << st.error().message;
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), track1_.begin() + 147 * kSectorBytes));
    EXPECT_FALSE(d.ReadAudio(0, 149, 2, buf.data()));
    EXPECT_TRUE(d.Door(DoorAction::Lock));
    EXPECT_TRUE(d.Door(DoorAction::Unlock));

    auto toc = d.TableOfContents();
    ASSERT_TRUE(toc) << toc.error().message;
    EXPECT_EQ(toc->first_track, 1);
    EXPECT_EQ(toc->starts, (std::vector<std::int64_t>{0, 150}));
    EXPECT_EQ(toc->leadout, 263);
  }

  fs::path dir_;
  std::vector<std::uint8_t> track1_, track2_;
};

TEST_F(CdImage, ImageBackendReadsCueSheet) {
  auto backend = MakeImageBackend((dir_ / "disc.cue").string());
  CheckDisc(*backend);
}

TEST_F(CdImage, ImageBackendReadsFolderOfTracks) {
  auto backend = MakeImageBackend((dir_ / "tracks").string());
  CheckDisc(*backend);
}

// The libcdio/paranoia back end is the one that drives real hardware; libcdio
// also opens CUE images, so the same code is exercised here without a drive.
TEST_F(CdImage, DeviceBackendReadsThroughParanoia) {
  auto backend = MakeDeviceBackend((dir_ / "disc.cue").string());
  CheckDisc(*backend);
}

// A CUE sheet with one file per track (and a pregap in the second): the
// files lie one after the other on the disc, each track starts at its
// INDEX 01. libcdio reads only one file per sheet, named as the sheet, so
// the device back end is checked on a one-file sheet with a pregap.
TEST_F(CdImage, TableOfContentsWithPregapsAndSeveralFiles) {
  std::ofstream(dir_ / "multi.cue") << "FILE \"tracks/01.raw\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                                       "FILE \"tracks/02.raw\" BINARY\nTRACK 02 AUDIO\nINDEX 00 00:00:00\n"
                                       "INDEX 01 00:00:33\n";
  std::ofstream(dir_ / "pregap.cue") << "FILE \"pregap.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                                        "TRACK 02 AUDIO\nINDEX 00 00:01:50\nINDEX 01 00:02:00\n";
  fs::copy_file(dir_ / "disc.bin", dir_ / "pregap.bin");
  struct Case {
    const char* name;
    std::unique_ptr<Backend> backend;
    std::vector<std::int64_t> starts;
  };
  Case cases[] = {
      {"image, two files", MakeImageBackend((dir_ / "multi.cue").string()), {0, 183}},
      {"image, pregap", MakeImageBackend((dir_ / "pregap.cue").string()), {0, 150}},
      {"device, pregap", MakeDeviceBackend((dir_ / "pregap.cue").string()), {0, 150}},
      {"image, folder", MakeImageBackend((dir_ / "tracks").string()), {0, 150}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto drive = c.backend->Open(0);
    ASSERT_TRUE(drive);
    auto toc = (*drive)->TableOfContents();
    ASSERT_TRUE(toc) << toc.error().message;
    EXPECT_EQ(toc->starts, c.starts);
    EXPECT_EQ(toc->leadout, 263);
  }
}

// Image drives keep the door lock so that a test can see a program leave it
// locked; every drive object of the same drive shares it.
TEST_F(CdImage, ImageDoorLockIsKept) {
  auto backend = MakeImageBackend((dir_ / "disc.cue").string());
  EXPECT_EQ(backend->Info(0)->door_locked, std::optional<bool>(false));
  auto a = backend->Open(0);
  auto b = backend->Open(0);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE((*a)->Door(DoorAction::Lock));
  EXPECT_EQ(backend->Info(0)->door_locked, std::optional<bool>(true));
  ASSERT_TRUE((*b)->Door(DoorAction::Unlock));
  EXPECT_EQ(backend->Info(0)->door_locked, std::optional<bool>(false));
  // Real drives cannot tell.
  EXPECT_FALSE(MakeDeviceBackend((dir_ / "disc.cue").string())->Info(0)->door_locked.has_value());
}

TEST_F(CdImage, BrokenImagesGiveNoDisc) {
  struct Case { const char* name; const char* cue; };
  const Case cases[] = {
      {"no file", "TRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
      {"bad time", "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:99:00\n"},
      {"no index", "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\n"},
      {"missing bin", "FILE \"nothere.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir_ / "bad.cue") << c.cue;
    auto backend = MakeImageBackend((dir_ / "bad.cue").string());
    auto drive = backend->Open(0);
    ASSERT_TRUE(drive);
    auto n = (*drive)->TrackCount();
    if (n) {
      EXPECT_FALSE((*drive)->TrackSectors(0));
    }
  }
  auto none = MakeImageBackend((dir_ / "nothing.cue").string());
  auto drive = none->Open(0);
  ASSERT_TRUE(drive);
  EXPECT_FALSE((*drive)->TrackCount());
  EXPECT_FALSE(none->Open(3));
}

TEST_F(CdImage, DataTrackHasNoAudio) {
  std::ofstream(dir_ / "mixed.cue") << "FILE \"disc.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
                                       "TRACK 02 AUDIO\nINDEX 01 00:02:00\n";
  auto backend = MakeImageBackend((dir_ / "mixed.cue").string());
  auto drive = backend->Open(0);
  ASSERT_TRUE(drive);
  EXPECT_EQ(*(*drive)->TrackCount(), 2);
  EXPECT_FALSE((*drive)->TrackSectors(0));
  EXPECT_EQ(*(*drive)->TrackSectors(1), 113);
}

}  // namespace

namespace {

// What a media monitor reported, waited for from the test's thread.
struct MediaSeen {
  std::mutex m;
  std::vector<std::pair<char, bool>> changes;
  MediaChange Callback() {
    return [this](char letter, bool present) {
      std::lock_guard<std::mutex> lock(m);
      changes.emplace_back(letter, present);
    };
  }
  bool WaitFor(std::size_t n) {
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard<std::mutex> lock(m);
        if (changes.size() >= n) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::vector<std::pair<char, bool>> Get() {
    std::lock_guard<std::mutex> lock(m);
    return changes;
  }
};

TEST_F(CdImage, ImageDrivesReportDiscsPutInAndTakenOut) {
  // Two drives: D holds the sheet, E a sheet that does not exist yet.
  const fs::path second = dir_ / "second.cue";
  auto backend = MakeImageBackend((dir_ / "disc.cue").string() + ":" + second.string());
  MediaSeen seen;
  auto monitor = backend->WatchMedia(seen.Callback());
  ASSERT_TRUE(monitor);
  fs::copy_file(dir_ / "disc.cue", second);
  ASSERT_TRUE(seen.WaitFor(1));
  fs::remove(dir_ / "disc.cue");
  ASSERT_TRUE(seen.WaitFor(2));
  monitor.reset();
  const std::vector<std::pair<char, bool>> want{{'E', true}, {'D', false}};
  EXPECT_EQ(seen.Get(), want) << "the state at the start is not reported";
}

}  // namespace
