// The decoder behind the portable-video reader: a portable-video file written
// here (word-swapped, header record first) read back through
// fnVT_PMP_Play_GetVideo gives the pictures our own decoder gives for the
// same frames with the reader's settings (24-bit BGR, post-filter level 55).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "VT_PMP_Play_sdk_r/VT_PMP_Play_sdk_r.h"
#include "handmade.h"
#include "mp4v/Mp4vDecoder.h"

namespace {

using mp4v_test::Stream;

void PutWord(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutTag(std::vector<uint8_t>& out, size_t at, const char* tag) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(tag[i]);
}

// Pads to a multiple of 4 bytes with FF, as the writer does.
std::vector<uint8_t> Padded(std::vector<uint8_t> data) {
  while (data.size() % 4) data.push_back(0xFF);
  return data;
}

// Appends data with the four bytes of every 32-bit word reversed.
void AppendSwapped(std::vector<uint8_t>& out, const std::vector<uint8_t>& data) {
  for (size_t i = 0; i < data.size(); i += 4)
    for (int k = 3; k >= 0; --k) out.push_back(data[i + static_cast<size_t>(k)]);
}

// A word-swapped portable-video file (the header record at offset 0) with
// the stream's VOL and frames and no audio.
std::vector<uint8_t> WordSwappedFile(const Stream& s) {
  std::vector<uint8_t> file(88, 0);
  const std::vector<uint8_t> vol = Padded(s.vol);
  AppendSwapped(file, vol);
  std::vector<std::pair<uint32_t, uint32_t>> index;
  for (const auto& f : s.frames) {
    const std::vector<uint8_t> frame = Padded(f);
    index.push_back({static_cast<uint32_t>(file.size()), static_cast<uint32_t>(frame.size())});
    AppendSwapped(file, frame);
  }
  const size_t video_index = file.size();
  file.resize(file.size() + 8 * index.size());
  for (size_t i = 0; i < index.size(); ++i) {
    PutWord(file, video_index + 8 * i, index[i].first);
    PutWord(file, video_index + 8 * i + 4, index[i].second);
  }
  const size_t audio_index = file.size();
  PutTag(file, 0, "VOR ");
  PutWord(file, 4, 5);
  PutTag(file, 8, "MP4V");
  PutWord(file, 12, static_cast<uint32_t>(s.width));
  PutWord(file, 16, static_cast<uint32_t>(s.height));
  PutWord(file, 20, 30);
  PutWord(file, 24, static_cast<uint32_t>(s.frames.size()));
  PutWord(file, 36, static_cast<uint32_t>(vol.size()));
  PutWord(file, 40, 88);
  PutWord(file, 48, static_cast<uint32_t>(video_index));
  PutTag(file, 52, "MP3 ");
  PutWord(file, 56, 16);
  PutWord(file, 60, 44100);
  PutWord(file, 64, 2);
  PutWord(file, 84, static_cast<uint32_t>(audio_index));
  return file;
}

TEST(Mp4vDecoderReader, GetVideoGivesTheDecodersPictures) {
  mp4v_test::EncoderOptions o;
  o.frames = 20;
  o.ac_prediction = true;
  Stream s;
  ASSERT_EQ(mp4v_test::EncodeStream(o, &s), "");
  const char* tmp = std::getenv("QMZ_TEMP_DIR");
  const std::filesystem::path folder = tmp && *tmp ? tmp : std::filesystem::temp_directory_path();
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "mp4v_reader_test.qvx").string();
  {
    const std::vector<uint8_t> file = WordSwappedFile(s);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
    std::fclose(f);
  }
  mp4v::Decoder d;
  ASSERT_EQ(d.Init(Mp4vDecoderInit{s.width, s.height, 24, 3}), 0);
  ASSERT_EQ(d.SetPostProc(55), 0);
  Mp4vDecoderFrame vol{nullptr, s.vol.data(), static_cast<int32_t>(s.vol.size()), 1, s.width};
  ASSERT_EQ(d.Decode(vol), 0);

  ASSERT_EQ(fnVT_PMP_Play_Init(path.c_str()), 0);
  _MP4FileHeader header{};
  ASSERT_EQ(fnVT_PMP_Play_GetHeader(&header), 0);
  EXPECT_EQ(header.width, static_cast<uint32_t>(s.width));
  const size_t bytes = static_cast<size_t>(s.width) * s.height * 3;
  std::vector<uint8_t> want(bytes), got(bytes);
  for (size_t i = 0; i < s.frames.size(); ++i) {
    const std::vector<uint8_t> frame = Padded(s.frames[i]);
    Mp4vDecoderFrame f{want.data(), frame.data(), static_cast<int32_t>(frame.size()), 1, s.width};
    ASSERT_EQ(d.Decode(f), 0);
    ASSERT_EQ(fnVT_PMP_Play_GetVideo(got.data(), static_cast<int>(i)), 0) << "frame " << i;
    EXPECT_EQ(got, want) << "frame " << i;
  }
  EXPECT_EQ(fnVT_PMP_Play_Destroy(), 0);
  std::remove(path.c_str());
}

}  // namespace
