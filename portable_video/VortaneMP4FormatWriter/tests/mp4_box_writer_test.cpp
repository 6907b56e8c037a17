// The file layout, walked by the test's own box reader, and the merge of
// the stream files.
#include <gtest/gtest.h>
#include "mp4_box_writer.h"
#include "stream_files.h"
#include "writer_test_util.h"

namespace {

using namespace wtest;

// A sample that starts with the MPEG-4 VOP start code 00 00 01 B6 and is otherwise filled with the
// tag, so that a test can recognise it in the file by its fifth byte. n must be at least 4.
std::vector<BYTE> Vop(size_t n, BYTE tag) {
  std::vector<BYTE> v(n, tag);
  v[0] = 0;
  v[1] = 0;
  v[2] = 1;
  v[3] = 0xB6;
  return v;
}

// A 24-byte decoder configuration: a video object start code, then a video object layer start
// code, and filler to a length the tests can look for.
std::vector<BYTE> Vol() {
  std::vector<BYTE> v(24, 0xFF);
  const BYTE head[] = {0, 0, 1, 0, 0, 0, 1, 0x20, 0x11, 0x22};
  std::copy(std::begin(head), std::end(head), v.begin());
  return v;
}

struct Written {
  std::vector<uint8_t> data;
  FileInfo info;
};

// Writes a file with `video` samples at 15 frames per second and `audio`
// samples of 418 bytes, the last audio sample at last_audio_ms.
Written Write(const std::string& name, int video, int audio, uint64_t last_audio_ms = 0, int rate = 44100) {
  // The sequence matters: the output is attached before the first sample, the decoder
  // configuration precedes the meta data that contains it, the closing record follows, and the
  // file is read back only after Commit.
  vortane::PrivateFolder folder;
  EXPECT_TRUE(folder.Create(Folder()).ok());
  vortane::Mp4BoxWriter w;
  EXPECT_TRUE(w.Create(folder.path()).ok());
  vortane::OutputFile out;
  const std::string path = TestFile(name);
  EXPECT_TRUE(out.Open(path).ok());
  w.Attach(&out);
  w.SetAudioParameters(128, rate);
  w.SetFrameRate(15);
  for (int i = 0; i < std::max(video, audio); ++i) {
    if (i < video) {
      // Sizes grow by one per sample, so a table entry that belongs to a neighbour is noticed.
      auto v = Vop(static_cast<size_t>(100 + i), static_cast<BYTE>(i));
      EXPECT_TRUE(w.AddVideoSample(v.data(), static_cast<uint32_t>(v.size()), static_cast<uint64_t>(i) * 1000 / 15).ok());
    }
    if (i < audio) {
      std::vector<BYTE> a(418, 0xAB);
      // Without an override, sample i starts at i * 1152000 / rate milliseconds, cut to whole
      // ones: 0, 26, 52 at 44100 Hz. An override of 0 means none.
      uint64_t t = i + 1 == audio && last_audio_ms ? last_audio_ms : static_cast<uint64_t>(i * 1152000.0 / rate);
      EXPECT_TRUE(w.AddAudioSample(a.data(), 418, t).ok());
    }
  }
  // Audio-only files get no configuration, which leaves the picture size and its offset in the
  // record at zero.
  if (video) w.SetDecoderConfig(Vol().data(), 320, 240);
  EXPECT_TRUE(w.WriteMetaFile(video > 0).ok());
  EXPECT_TRUE(w.WriteVorFormat().ok());
  EXPECT_TRUE(out.Commit().ok());
  Written r;
  r.data = ReadAll(path);
  r.info = ReadMp4(r.data);
  return r;
}

std::vector<std::string> Types(const std::vector<Box>& boxes) {
  std::vector<std::string> t;
  for (auto& b : boxes) t.push_back(b.type);
  return t;
}

TEST(Mp4BoxWriter, BoxOrderAndTheRecordsOffsets) {
  Written w = Write("layout.qvx", 20, 40);
  ASSERT_TRUE(w.info.error.empty()) << w.info.error;
  EXPECT_EQ(Types(w.info.top), (std::vector<std::string>{"mdat", "ftyp", "moov", "skip", "free"}));
  const Box& moov = w.info.top[2];
  EXPECT_EQ(moov.ChildTypes(), (std::vector<std::string>{"iods", "mvhd", "trak", "trak"}));
  ASSERT_EQ(w.info.tracks.size(), 2u);
  EXPECT_EQ(w.info.tracks[0].track_id, 2u);  // audio first, with id 2
  EXPECT_EQ(w.info.tracks[1].track_id, 1u);
  EXPECT_EQ(moov.children[2].Find("mdia")->Find("minf")->Find("stbl")->ChildTypes(),
            (std::vector<std::string>{"stsd", "stts", "stsc", "stsz", "stco"}));
  // The record is the last 88 bytes, read as 22 words, so r[n] lies n * 4 bytes into it: the word
  // at size - 80 is r[2] and the one at size - 36 is r[13].
  const uint32_t* r = w.info.record;
  const auto& d = w.data;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[d.size() - 88]), 4), "VOR ");
  EXPECT_EQ(r[1], 5u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[d.size() - 80]), 4), "MP4V");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[d.size() - 36]), 4), "MP3 ");
  EXPECT_EQ(r[3], 320u);
  EXPECT_EQ(r[4], 240u);
  EXPECT_EQ(r[5], 15u);
  EXPECT_EQ(r[6], 20u);
  EXPECT_EQ(r[9], 24u);
  EXPECT_EQ(r[17], 40u);
  EXPECT_EQ(r[19], 40u * 418);
  // +48 - 264 is the skip payload, +48 - 8 the free header, and the file
  // ends with the audio index copy and the record.
  const Box& skip = w.info.top[3];
  const Box& free = w.info.top[4];
  // With the skip box at S, the record's offset is S + 272. Going back 264 gives the skip payload
  // at S + 8, and going back 8 gives the free box at S + 264, so the payload is 256 bytes. A
  // reader that relies on these fixed distances breaks if a box changes size.
  EXPECT_EQ(r[12] - 264, skip.offset + 8);
  EXPECT_EQ(r[12] - 8, free.offset);
  EXPECT_EQ(d.size(), r[21] + 8u * r[17] + 88u);
  // This field holds half the byte length of the index: 20 entries of 8 bytes are 160 bytes,
  // stored as 80.
  EXPECT_EQ(r[11], 8u * 20 / 2);
  EXPECT_EQ(r[20], 8u * 40 / 2);
  // The skip payload: zeros and a final 'E'.
  for (uint64_t i = skip.offset + 8; i < skip.offset + 263; ++i) ASSERT_EQ(d[i], 0) << i;
  EXPECT_EQ(d[skip.offset + 263], 0x45);
  // The index copies match the sample tables, entry by entry.
  const TrackInfo* video = w.info.Track(1);
  const TrackInfo* audio = w.info.Track(2);
  for (uint32_t i = 0; i < 20; ++i) {
    // An index entry is a little-endian file offset followed by the sample's size.
    ASSERT_EQ(Le32(&d[r[12] + 8 * i]), video->offsets[i]);
    ASSERT_EQ(Le32(&d[r[12] + 8 * i + 4]), video->sizes[i]);
  }
  for (uint32_t i = 0; i < 40; ++i) ASSERT_EQ(Le32(&d[r[21] + 8 * i]), audio->offsets[i]);
  // Sizes 100 to 119 add up to 2190.
  EXPECT_EQ(r[8], 20u * 100 + 190);  // video bytes
  // +40 points at the 24 VOL bytes inside the esds.
  EXPECT_EQ(r[10], video->dsi_offset);
  EXPECT_EQ(video->dsi_length, 24u);
  EXPECT_EQ(std::vector<uint8_t>(d.begin() + r[10], d.begin() + r[10] + 24), Vol());
  // Sample tables.
  EXPECT_EQ(video->width, 320);
  EXPECT_EQ(audio->sample_rate, 44100u);
  EXPECT_EQ(video->timescale, 1000000u);
  EXPECT_EQ(audio->timescale, 44100u);
  ASSERT_EQ(video->deltas.size(), 20u);
  // Sample times are whole milliseconds, 0, 66, 133, so the first step is 66000 in a timescale of
  // a million. The last sample has no successor and takes the nominal 1/15 second instead.
  EXPECT_EQ(video->deltas[0], 66000u);  // 66 ms between 0 and 66
  EXPECT_EQ(video->deltas.back(), 66666u);
  // Audio steps come from the frame length and not from the rounded millisecond times, which would
  // alternate between 26 and 27 ms.
  for (uint32_t delta : audio->deltas) ASSERT_EQ(delta, 1152u);
  // Video and audio samples are mixed in the file, and here each video sample is a chunk of its
  // own.
  EXPECT_EQ(video->stsc_entries, 20u);
  // Samples are where the tables say, back to back from offset 8.
  EXPECT_EQ(std::min(video->offsets[0], audio->offsets[0]), 8u);
  // The fifth byte of the fourth video sample is its tag, 3, so the offset leads to the right
  // sample and not merely to a plausible place.
  EXPECT_EQ(d[video->offsets[3] + 4], 3);
  // mdat starts at 0, so its size is also the offset of the next box. A size not updated after the
  // last sample would fail here.
  EXPECT_EQ(w.info.top[0].size, w.info.top[1].offset);
}

TEST(Mp4BoxWriter, AudioOnlyFilesHaveOneTrack) {
  Written w = Write("audio_only.qvx", 0, 10);
  ASSERT_TRUE(w.info.error.empty()) << w.info.error;
  ASSERT_EQ(w.info.tracks.size(), 1u);
  // The audio track keeps id 2 even when it is the only one, so readers can find it by id.
  EXPECT_EQ(w.info.tracks[0].track_id, 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&w.data[w.data.size() - 80]), 4), "MP4V");
  EXPECT_EQ(w.info.record[3], 0u);
  EXPECT_EQ(w.info.record[4], 0u);
  EXPECT_EQ(w.info.record[10], 0u);
  EXPECT_EQ(w.info.record[6], 0u);
}

TEST(Mp4BoxWriter, AnEmptyFileStillHasEveryBox) {
  Written w = Write("empty.qvx", 0, 0);
  ASSERT_TRUE(w.info.error.empty()) << w.info.error;
  EXPECT_EQ(Types(w.info.top), (std::vector<std::string>{"mdat", "ftyp", "moov", "skip", "free"}));
  EXPECT_EQ(w.info.top[0].size, 8u);
  // With no samples both index copies are empty, and the free box holds just its header and the
  // record.
  EXPECT_EQ(w.info.top[4].size, 8u + 88u);
}

// Durations count microseconds. 2147483 ms is 2147483000, still below the signed 32-bit limit of
// 2147483647; one millisecond more gives 2147484000 and needs the 64-bit fields of version 1.
TEST(Mp4BoxWriter, VersionOneFrom2147484Milliseconds) {
  struct Case {
    uint64_t last_ms;
    int version;
  } cases[] = {{2147483, 0}, {2147484, 1}, {100000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last_ms);
    Written w = Write("version.qvx", 2, 2, c.last_ms);
    ASSERT_TRUE(w.info.error.empty()) << w.info.error;
    EXPECT_EQ(w.info.mvhd_version, c.version);
    EXPECT_EQ(w.info.mvhd_duration, c.last_ms * 1000);
    for (auto& t : w.info.tracks) EXPECT_EQ(t.version, c.version);
    // The audio duration in samples, computed in 64 bits.
    EXPECT_EQ(w.info.Track(2)->duration, c.last_ms * 44100 / 1000);
  }
}

// ---- the merge ------------------------------------------------------------------------

struct Merged {
  std::vector<char> order;       // 'v' or 'a' per sample, in file order
  std::vector<uint64_t> times;
  std::vector<uint32_t> audio_sizes;
  std::vector<uint8_t> data;
  FileInfo info;
};

// Runs stream files through the merge, or through the plain audio copy, and reads the finished
// file back. The stored times are i * 1000, but the tests expect frames every 1/15 second and
// every 1152 samples, so the order in the file follows from the frame and sample rates.
Merged Merge(const std::vector<uint32_t>& video, const std::vector<uint32_t>& audio, bool audio_connected,
             bool audio_only = false) {
  vortane::PrivateFolder folder;
  EXPECT_TRUE(folder.Create(Folder()).ok());
  vortane::StreamFiles s;
  EXPECT_TRUE(s.Create(folder.path()).ok());
  for (size_t i = 0; i < video.size(); ++i) {
    auto v = Vop(video[i], static_cast<BYTE>(i));
    EXPECT_EQ(s.AppendVideo(v.data(), video[i], i * 1000), S_OK);
  }
  for (size_t i = 0; i < audio.size(); ++i) {
    std::vector<BYTE> a(audio[i], static_cast<BYTE>(0x80 + i));
    EXPECT_EQ(s.AppendAudio(a.data(), audio[i], i * 1000), S_OK);
  }
  vortane::Mp4BoxWriter w;
  EXPECT_TRUE(w.Create(folder.path()).ok());
  vortane::OutputFile out;
  const std::string path = TestFile("merged.qvx");
  EXPECT_TRUE(out.Open(path).ok());
  w.Attach(&out);
  w.SetAudioParameters(128, 44100);
  if (audio_only) {
    EXPECT_TRUE(s.CopyAudio(w, 44100).ok());
  } else {
    // An input that is not connected is not the same as one that delivered nothing: the first
    // argument after the writer tells whether there is video, the second whether an audio input
    // exists.
    EXPECT_TRUE(s.Merge(w, !video.empty(), audio_connected, 15, 44100).ok());
  }
  w.SetDecoderConfig(Vol().data(), 176, 144);
  EXPECT_TRUE(w.WriteMetaFile(!audio_only).ok());
  EXPECT_TRUE(w.WriteVorFormat().ok());
  EXPECT_TRUE(out.Commit().ok());
  Merged m;
  m.data = ReadAll(path);
  m.info = ReadMp4(m.data);
  // The tables list each track separately. Sorting all offsets together brings back the order in
  // which the samples were written.
  std::vector<std::pair<uint32_t, char>> at;
  if (auto* v = m.info.Track(1))
    for (auto o : v->offsets) at.emplace_back(o, 'v');
  if (auto* a = m.info.Track(2)) {
    for (auto o : a->offsets) at.emplace_back(o, 'a');
    m.audio_sizes = a->sizes;
  }
  std::sort(at.begin(), at.end());
  for (auto& p : at) m.order.push_back(p.second);
  return m;
}

TEST(StreamFiles, SilenceStandsInForAMissingAudioInputAndEndsWithTheVideo) {
  Merged m = Merge(std::vector<uint32_t>(10, 200), {}, false);
  ASSERT_TRUE(m.info.error.empty()) << m.info.error;
  const TrackInfo* a = m.info.Track(2);
  ASSERT_NE(a, nullptr);
  // 10 frames at 15 fps end at 600 ms: silent frames at 0, 26, 52, ... up to it.
  EXPECT_EQ(a->sizes.size(), 23u);
  for (uint32_t s : a->sizes) EXPECT_EQ(s, 418u);
  BYTE frames[3][418];
  // The first two silent frames are special and the third is the one that repeats, which is why
  // sample 9 is compared with frame 2.
  for (int i = 0; i < 3; ++i) vortane::SilentFrame(i, frames[i]);
  EXPECT_EQ(std::memcmp(&m.data[a->offsets[0]], frames[0], 418), 0);
  EXPECT_EQ(std::memcmp(&m.data[a->offsets[1]], frames[1], 418), 0);
  EXPECT_EQ(std::memcmp(&m.data[a->offsets[2]], frames[2], 418), 0);
  EXPECT_EQ(std::memcmp(&m.data[a->offsets[9]], frames[2], 418), 0);
  EXPECT_EQ(m.info.Track(1)->sizes.size(), 10u);
  EXPECT_EQ(m.order.front(), 'v');  // equal times: the video frame first
}

TEST(StreamFiles, NothingOfEitherStreamAfterTheFirstEnds) {
  // Audio shorter than the video: 5 MP3 frames (up to 104 ms) against 30 frames.
  Merged shorter_audio = Merge(std::vector<uint32_t>(30, 100), std::vector<uint32_t>(5, 417), true);
  EXPECT_EQ(shorter_audio.info.Track(2)->sizes.size(), 5u);
  // The last audio frame starts at 104 ms. The third video frame would start at 133 ms and is left
  // out.
  EXPECT_EQ(shorter_audio.info.Track(1)->sizes.size(), 2u);  // frames at 0 and 66 ms
  // Video shorter than the audio: 3 frames (up to 133 ms) against 100 MP3 frames.
  Merged shorter_video = Merge(std::vector<uint32_t>(3, 100), std::vector<uint32_t>(100, 417), true);
  EXPECT_EQ(shorter_video.info.Track(1)->sizes.size(), 3u);
  EXPECT_EQ(shorter_video.info.Track(2)->sizes.size(), 6u);  // 0 .. 130 ms: not one more
  // By time the order is v 0, a 0, 26, 52, v 66, a 78, 104, 130, v 133; the next audio frame would
  // start at 156 ms, after the last picture.
  EXPECT_EQ(shorter_video.order, (std::vector<char>{'v', 'a', 'a', 'a', 'v', 'a', 'a', 'a', 'v'}));
}

TEST(StreamFiles, EachMp3FrameStaysOneSample) {
  // Sizes that differ from each other show that the stored record lengths are used; cutting the
  // audio at a fixed frame size would split or join samples.
  Merged m = Merge(std::vector<uint32_t>(20, 100), {1000, 1152, 417, 627}, true);
  EXPECT_EQ(m.audio_sizes, (std::vector<uint32_t>{1000, 1152, 417, 627}));
  Merged only = Merge({}, {1000, 1152, 418}, true, true);
  ASSERT_TRUE(only.info.error.empty()) << only.info.error;
  EXPECT_EQ(only.audio_sizes, (std::vector<uint32_t>{1000, 1152, 418}));
  // Each frame lasts 1152 samples, however many bytes it has.
  EXPECT_EQ(only.info.Track(2)->deltas, (std::vector<uint32_t>{1152, 1152, 1152}));
}

TEST(StreamFiles, AppendsAfterCloseAreRefused) {
  vortane::PrivateFolder folder;
  ASSERT_TRUE(folder.Create(Folder()).ok());
  vortane::StreamFiles s;
  ASSERT_TRUE(s.Create(folder.path()).ok());
  BYTE b[8] = {};
  EXPECT_EQ(s.AppendVideo(b, 8, 0), S_OK);
  EXPECT_EQ(s.total(), 8u);
  s.Close();
  // S_FALSE is a success code, so a late sample is turned away without looking like a failure to a
  // caller that checks with FAILED.
  EXPECT_EQ(s.AppendVideo(b, 8, 0), S_FALSE);
  EXPECT_EQ(s.AppendAudio(b, 8, 0), S_FALSE);
  // The folder holds no file: every file was unlinked as soon as it was open.
  EXPECT_TRUE(plat::ListFolder(folder.path())->empty());
}

}  // namespace
