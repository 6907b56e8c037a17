// The portable-video reader on files of all three kinds written here from
// real MP3 and MPEG-4 frames, and on an MP4 file whose boxes libavformat
// wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "VT_PMP_Play_sdk_r/CVorPMPPlayer.h"
#include "VT_PMP_Play_sdk_r/VT_PMP_Play_sdk_r.h"
#include "fixtures/muxed_mp4.h"
#include "plat/debug.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "reader/video_binding.h"
#include "reader_fixture.h"

using pvtest::Bytes;
using pvtest::PvFile;
using pvtest::PvSpec;

namespace {

// The result also carries the offsets of the frames, the record and the index, which tests use to
// damage chosen bytes.
PvFile Build(const PvSpec& spec) {
  const pvtest::Media& m = pvtest::SharedMedia();
  return pvtest::BuildPortableVideo(m.video, m.mp3, m.audio, spec);
}

std::string Save(const std::string& name, const PvSpec& spec) { return pvtest::WriteTemp(name, Build(spec).bytes); }

// The recorder is a member, so it is still installed when TearDown closes the reader and goes away
// after that: the closing RELEASE reaches the recorder, not the built-in decoder.
class PortableVideoReader : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(fnVT_PMP_Play_Destroy(), 0); }
  pvtest::VideoRecorder recorder_;
  // One picture of 24-bit colour, 76032 bytes; the PCM buffer holds 1152 stereo samples of 16
  // bits, 4608 bytes.
  std::vector<unsigned char> rgb_ = std::vector<unsigned char>(176 * 144 * 3);
  std::vector<unsigned char> pcm_ = std::vector<unsigned char>(4608);
};

// Every audio frame decodes to what our decoder gives for it in order.
void ExpectAudioFrames(int count, std::vector<unsigned char>& pcm) {
  const pvtest::Media& m = pvtest::SharedMedia();
  for (int n = 0; n < count; ++n) {
    // Clears the frame before, so samples left over from it cannot pass for this one.
    std::fill(pcm.begin(), pcm.end(), 0);
    ASSERT_GT(fnVT_PMP_Play_GetAudio(pcm.data(), n), 0) << "audio frame " << n;
    // Frame n matches only if all frames before it went through the same stream in order, so the
    // count starts at 0 after a new Init.
    ASSERT_EQ(std::memcmp(pcm.data(), m.pcm[static_cast<size_t>(n)].data(), 4608), 0) << "audio frame " << n;
  }
}

TEST_F(PortableVideoReader, KindsAreToldApartByTrailerAndFirstBytes) {
  struct Case {
    const char* name;
    int kind;
  };
  // Kinds 1 and 3 share an extension here, so the name cannot be what tells them apart.
  const Case cases[] = {{"marked.qvx", 3}, {"plain.mp4", 2}, {"swapped.qvx", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PvSpec spec;
    spec.kind = c.kind;
    const std::string path = Save(c.name, spec);
    // Uses the class directly because the exports have no call that answers the kind.
    CVorPMPPlayer reader;
    ASSERT_EQ(reader.VT_PMP_Play_Init(path.c_str()), 0);
    EXPECT_EQ(reader.kind(), c.kind);
    _MP4FileHeader h{};
    EXPECT_EQ(reader.VT_PMP_Play_GetHeader(&h), 0);
    EXPECT_EQ(std::memcmp(&h.magic, "VOR ", 4), 0);
    EXPECT_EQ(h.width, 176u);
    EXPECT_EQ(h.height, 144u);
    EXPECT_EQ(h.frame_rate, 15u);
    EXPECT_EQ(h.video_frames, 30u);
    EXPECT_EQ(h.sample_rate, 44100u);
    EXPECT_EQ(h.channels, 2u);
    EXPECT_EQ(h.bits_per_sample, 16u);
    EXPECT_EQ(h.audio_frames, pvtest::SharedMedia().audio.size());
    EXPECT_EQ(reader.VT_PMP_Play_Destroy(), 0);
  }
}

TEST_F(PortableVideoReader, UnreadableFilesFailInit) {
  Bytes not_a_video(4000, 0x5A);
  // A box size of 8 covers just the size and the type: the file ends where the contents would
  // start.
  Bytes short_file = {0, 0, 0, 8, 'm', 'd', 'a', 't'};
  PvSpec one;
  // 5 + 260 = 265 bytes, over the limit of 259.
  const std::string long_path = "/tmp/" + std::string(260, 'x');
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"neither mdat nor a record", pvtest::WriteTemp("noise.bin", not_a_video)},
      {"only an mdat header", pvtest::WriteTemp("short.mp4", short_file)},
      {"missing file", plat::Join(plat::TempFolder(), "absent.qvx")},
      {"empty path", ""},
      {"path longer than 259 bytes", long_path},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fnVT_PMP_Play_Init(c.path.c_str()), -1);
    // A failed Init leaves nothing to read from, so the calls that follow must answer -1, and
    // Destroy still 0.
    EXPECT_EQ(fnVT_PMP_Play_GetVideo(rgb_.data(), 0), -1);
    EXPECT_EQ(fnVT_PMP_Play_GetAudio(pcm_.data(), 0), -1);
    EXPECT_EQ(fnVT_PMP_Play_Destroy(), 0);
  }
  EXPECT_EQ(fnVT_PMP_Play_Init(nullptr), -1);
  // Without a reader the other exports answer -1, Destroy 0.
  EXPECT_EQ(fnVT_PMP_Play_Destroy(), 0);
  _MP4FileHeader h;
  EXPECT_EQ(fnVT_PMP_Play_GetHeader(&h), -1);
  EXPECT_EQ(fnVT_PMP_Play_FindAudioIndex(3), -1);
}

TEST_F(PortableVideoReader, FramesComeBackInOrderFromEveryKind) {
  const pvtest::Media& m = pvtest::SharedMedia();
  for (int kind : {1, 2, 3}) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    PvSpec spec;
    spec.kind = kind;
    ASSERT_EQ(fnVT_PMP_Play_Init(Save("order.qvx", spec).c_str()), 0);
    // INIT is still found in the records after this Clear: the decoder is set up by the first
    // GetVideo, not by Init.
    recorder_.Clear();
    ExpectAudioFrames(static_cast<int>(m.audio.size()), pcm_);
    for (int n = 0; n < 30; ++n) ASSERT_EQ(fnVT_PMP_Play_GetVideo(rgb_.data(), n), 0) << "video frame " << n;
    const std::vector<pvtest::VideoCall> calls = recorder_.Calls();
    // INIT and SET_POSTPROC, then the VOL as a DECODE of its own, then the 30 frames. Frame n is
    // therefore call 3 + n.
    ASSERT_EQ(calls.size(), 2u + 1u + 30u);
    EXPECT_EQ(calls[0].option, MP4VDEC_INIT);
    EXPECT_EQ(calls[0].init.width, 176);
    EXPECT_EQ(calls[0].init.height, 144);
    EXPECT_EQ(calls[0].init.colour_depth, 24);
    EXPECT_EQ(calls[0].init.output_format, 3);
    EXPECT_EQ(calls[1].option, MP4VDEC_SET_POSTPROC);
    EXPECT_EQ(calls[1].level, 55);
    EXPECT_EQ(calls[2].option, MP4VDEC_DECODE);
    // The VOL only tells the decoder about the stream, so there is no picture to write and the
    // output is null.
    EXPECT_EQ(calls[2].output, nullptr);
    if (kind != 2) {
      EXPECT_EQ(calls[2].data, m.video.vol);
    }
    for (int n = 0; n < 30; ++n) {
      const pvtest::VideoCall& c = calls[static_cast<size_t>(3 + n)];
      EXPECT_EQ(c.option, MP4VDEC_DECODE);
      EXPECT_EQ(c.data, m.video.frames[static_cast<size_t>(n)]) << "video frame " << n;
      // The decoder writes straight into the caller's buffer, which must hold a whole picture.
      EXPECT_EQ(c.output, rgb_.data());
      EXPECT_EQ(c.render, 1);
      // The stride counts pixels, not bytes: a row of 24-bit colour takes 528 bytes.
      EXPECT_EQ(c.stride, 176);
    }
    EXPECT_EQ(fnVT_PMP_Play_Destroy(), 0);
  }
}

TEST_F(PortableVideoReader, AudioStoredAsReversedWordsWithVersion3) {
  for (int kind : {1, 3}) {
    PvSpec spec;
    spec.kind = kind;
    spec.version = 3;
    // The second round opens its file over the reader of the first, which Init replaces.
    ASSERT_EQ(fnVT_PMP_Play_Init(Save("version3.qvx", spec).c_str()), 0);
    // The PCM must be the same as for any other file, so the reader has to turn each 4-byte word
    // round again before it decodes.
    ExpectAudioFrames(10, pcm_);
  }
}

TEST_F(PortableVideoReader, VolGoesFirstEvenWhenTheFirstFrameAskedIsNotZero) {
  const pvtest::Media& m = pvtest::SharedMedia();
  ASSERT_EQ(fnVT_PMP_Play_Init(Save("vol.qvx", PvSpec{}).c_str()), 0);
  ASSERT_EQ(fnVT_PMP_Play_GetVideo(rgb_.data(), 12), 0);
  ASSERT_EQ(fnVT_PMP_Play_GetVideo(rgb_.data(), 13), 0);
  const std::vector<pvtest::VideoCall> calls = recorder_.Calls();
  // INIT, SET_POSTPROC, VOL, frame 12, frame 13: the VOL is sent before the first frame asked for
  // and not again before the second.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[2].data, m.video.vol);
  EXPECT_EQ(calls[3].data, m.video.frames[12]);
  EXPECT_EQ(calls[4].data, m.video.frames[13]);
}

TEST_F(PortableVideoReader, WordSwappedFramesAreReversedBeforeTheCheck) {
  PvSpec spec;
  spec.kind = 1;
  const PvFile f = Build(spec);
  // Stored as B6 01 00 00: the VOP start code with its bytes reversed.
  const Bytes first(f.bytes.begin() + static_cast<long>(f.video[0].offset),
                    f.bytes.begin() + static_cast<long>(f.video[0].offset + 4));
  EXPECT_EQ(first, (Bytes{0xB6, 0x01, 0x00, 0x00}));
  bool partial_word = false;
  // A length that is no multiple of 4 leaves 1 to 3 bytes after the last full word, the case where
  // reversing words is easiest to get wrong. The test insists that the stream has such a frame.
  for (const auto& v : f.video) partial_word |= v.length % 4 != 0;
  EXPECT_TRUE(partial_word) << "the fixture should have frames that end in a partial word";
  ASSERT_EQ(fnVT_PMP_Play_Init(pvtest::WriteTemp("swapped.qvx", f.bytes).c_str()), 0);
  for (int n = 0; n < 30; ++n) ASSERT_EQ(fnVT_PMP_Play_GetVideo(rgb_.data(), n), 0);
  const std::vector<pvtest::VideoCall> calls = recorder_.Calls();
  for (int n = 0; n < 30; ++n) EXPECT_EQ(calls[static_cast<size_t>(3 + n)].data, pvtest::SharedMedia().video.frames[static_cast<size_t>(n)]);
}

TEST_F(PortableVideoReader, FindAudioIndexFollowsTheFrameRate) {
  ASSERT_EQ(fnVT_PMP_Play_Init(Save("index.qvx", PvSpec{}).c_str()), 0);
  // 15 frames per second, 44100 Hz: the audio frame at the start of video
  // frame v + 3.
  const struct {
    int video;
    int audio;
  } cases[] = {{0, 7}, {15, 45}, {-1, 7}, {-1000, 7}, {29, 81}, {30, 84}, {31, 84}, {1 << 30, 84}};
  // The answer is (v + 3) * 44100 / (15 * 1152), rounded down. Video 0 gives 7.66, so 7; video 15
  // gives 45.9, so 45; video 30 gives 84.2, so 84. Negative numbers count as 0 (-1 would otherwise
  // give 5), and numbers above 30 get the answer for 30.
  for (const auto& c : cases) EXPECT_EQ(fnVT_PMP_Play_FindAudioIndex(c.video), c.audio) << "video frame " << c.video;

  // A record with a frame rate of 0 has no answer.
  PvFile f = Build(PvSpec{});
  // The frame rate is at byte 20 of the record. Init accepts the 0; the index search, which
  // divides by the rate, must catch it.
  pvtest::PutLe32(f.bytes, f.record + 20, 0);
  ASSERT_EQ(fnVT_PMP_Play_Init(pvtest::WriteTemp("rate0.qvx", f.bytes).c_str()), 0);
  EXPECT_EQ(fnVT_PMP_Play_FindAudioIndex(5), -1);
}

TEST_F(PortableVideoReader, FindAudioIndexOfAPlainFileWalksTheChunkOffsets) {
  PvSpec spec;
  spec.kind = 2;
  const PvFile f = Build(spec);
  ASSERT_EQ(fnVT_PMP_Play_Init(pvtest::WriteTemp("plain-index.mp4", f.bytes).c_str()), 0);
  for (int v : {0, 1, 10, 29}) {
    // One past the first audio chunk at or after the video chunk.
    size_t expect = 0;
    while (expect < f.audio.size() && f.audio[expect].offset < f.video[static_cast<size_t>(v)].offset) ++expect;
    // If the first audio chunk at or behind the video chunk is number 4, the answer is 5.
    EXPECT_EQ(fnVT_PMP_Play_FindAudioIndex(v), static_cast<int>(expect + 1)) << "video frame " << v;
  }
  // Numbers outside the video table are refused here, not brought into range as in the test above.
  EXPECT_EQ(fnVT_PMP_Play_FindAudioIndex(30), -1);
  EXPECT_EQ(fnVT_PMP_Play_FindAudioIndex(-1), -1);
}

TEST_F(PortableVideoReader, FrameNumberPastTheIndexClosesTheReader) {
  ASSERT_EQ(fnVT_PMP_Play_Init(Save("close.qvx", PvSpec{}).c_str()), 0);
  ASSERT_EQ(fnVT_PMP_Play_GetVideo(rgb_.data(), 0), 0);
  // Drops the calls made so far, so what is left below comes from closing alone.
  recorder_.Clear();
  // The frames are 0 to 29, so 30 is the first number outside. After it even frame 0, read without
  // trouble before, is refused until the next Init.
  EXPECT_EQ(fnVT_PMP_Play_GetVideo(rgb_.data(), 30), -1);
  EXPECT_EQ(fnVT_PMP_Play_GetVideo(rgb_.data(), 0), -1);
  EXPECT_EQ(fnVT_PMP_Play_GetAudio(pcm_.data(), 0), -1);
  // Closing released the video decoder.
  const std::vector<pvtest::VideoCall> calls = recorder_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].option, MP4VDEC_RELEASE);
  EXPECT_EQ(fnVT_PMP_Play_Destroy(), 0);

  // A plain MP4 file stays open.
  PvSpec plain;
  plain.kind = 2;
  ASSERT_EQ(fnVT_PMP_Play_Init(Save("plain-close.mp4", plain).c_str()), 0);
  EXPECT_EQ(fnVT_PMP_Play_GetVideo(rgb_.data(), 30), -1);
  // In a plain file a bad video number fails that one call; a bad audio number, below, closes the
  // reader.
  EXPECT_EQ(fnVT_PMP_Play_GetVideo(rgb_.data(), 0), 0);
  // An audio frame past its table closes it.
  EXPECT_EQ(fnVT_PMP_Play_GetAudio(pcm_.data(), static_cast<int>(pvtest::SharedMedia().audio.size())), -1);
  EXPECT_EQ(fnVT_PMP_Play_GetVideo(rgb_.data(), 0), -1);
}

TEST_F(PortableVideoReader, InvalidVideoFramesCloseTheReader) {
  const PvFile good = Build(PvSpec{});
  struct Case {
    const char* name;
    Bytes bytes;
  };
  std::vector<Case> cases;
  {
    Bytes b = good.bytes;  // a frame ending in FF FF FF FF, though it starts right
    // Each case damages frame 4 alone, so the frames before it show that the file is otherwise
    // readable.
    const auto& v = good.video[4];
    std::memset(b.data() + v.offset + v.length - 4, 0xFF, 4);
    cases.push_back({"ends in FF FF FF FF", b});
  }
  {
    Bytes b = good.bytes;  // no VOP start code at the start
    // Byte 3 is the B6 of the start code 00 00 01 B6.
    b[good.video[4].offset + 3] = 0xB3;
    cases.push_back({"no VOP start code", b});
  }
  {
    Bytes b = good.bytes;  // index entry past the end of the file
    // Index entries take 8 bytes, the offset first and then the size, so frame 4 starts at byte 32
    // of the index. An offset 10 bytes before the end is inside the file, but the frame's size
    // runs past it.
    pvtest::PutLe32(b, good.video_index + 8 * 4, static_cast<uint32_t>(b.size() - 10));
    cases.push_back({"offset plus size past the end", b});
  }
  {
    Bytes b = good.bytes;  // larger than 32767 bytes
    // Byte 36 of the index is the size of frame 4.
    pvtest::PutLe32(b, good.video_index + 8 * 4 + 4, 40000);
    cases.push_back({"frame above 32767 bytes", b});
  }
  {
    Bytes b = good.bytes;  // size 0
    pvtest::PutLe32(b, good.video_index + 8 * 4 + 4, 0);
    cases.push_back({"size 0", b});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The message of the previous case would otherwise still be found.
    plat::ClearDebugOutput();
    ASSERT_EQ(fnVT_PMP_Play_Init(pvtest::WriteTemp("bad.qvx", c.bytes).c_str()), 0);
    // Init does not look at the frames, so the file opens and frame 3 decodes; the damage comes to
    // light when frame 4 is read.
    EXPECT_EQ(fnVT_PMP_Play_GetVideo(rgb_.data(), 3), 0);
    EXPECT_EQ(fnVT_PMP_Play_GetVideo(rgb_.data(), 4), -1);
    // Frame 5 is intact. It fails because the reader was closed by frame 4.
    EXPECT_EQ(fnVT_PMP_Play_GetVideo(rgb_.data(), 5), -1);
    EXPECT_EQ(fnVT_PMP_Play_GetAudio(pcm_.data(), 0), -1);
    const std::vector<std::string> debug = plat::RecentDebugOutput();
    // The message belongs to the checks of a frame's contents. Frames refused for their offset or
    // size close the reader without it.
    const bool invalid_data = std::string(c.name) == "ends in FF FF FF FF" || std::string(c.name) == "no VOP start code";
    EXPECT_EQ(std::find(debug.begin(), debug.end(), "Invalid video data\n") != debug.end(), invalid_data);
    EXPECT_EQ(fnVT_PMP_Play_Destroy(), 0);
  }
}

TEST_F(PortableVideoReader, VolLengthAboveTwentyFourCopiesTwentyFour) {
  PvFile f = Build(PvSpec{});
  // Byte 36 of the record holds the VOL length. The limit of 24 loses nothing here, as the
  // fixture's VOL is 24 bytes long.
  pvtest::PutLe32(f.bytes, f.record + 36, 4000);
  ASSERT_EQ(fnVT_PMP_Play_Init(pvtest::WriteTemp("longvol.qvx", f.bytes).c_str()), 0);
  ASSERT_EQ(fnVT_PMP_Play_GetVideo(rgb_.data(), 0), 0);
  EXPECT_EQ(recorder_.Calls()[2].data, pvtest::SharedMedia().video.vol);
  // No VOL named: the decoder gets none.
  pvtest::PutLe32(f.bytes, f.record + 40, 0);
  ASSERT_EQ(fnVT_PMP_Play_Init(pvtest::WriteTemp("novol.qvx", f.bytes).c_str()), 0);
  // Cleared after Init, which closed the reader before it and so recorded a RELEASE.
  recorder_.Clear();
  ASSERT_EQ(fnVT_PMP_Play_GetVideo(rgb_.data(), 0), 0);
  EXPECT_EQ(recorder_.Calls().size(), 3u);  // INIT, SET_POSTPROC, the frame
}

TEST_F(PortableVideoReader, UnconfiguredDecoderAnswersEFail) {
  PvFile f = Build(PvSpec{});
  pvtest::PutLe32(f.bytes, f.record + 12, 0);  // width 0: nothing to configure
  ASSERT_EQ(fnVT_PMP_Play_Init(pvtest::WriteTemp("width0.qvx", f.bytes).c_str()), 0);
  // 0x80004005 is E_FAIL, a negative int different from the -1 of a read failure. It does not
  // close the reader, as the next call shows.
  EXPECT_EQ(fnVT_PMP_Play_GetVideo(rgb_.data(), 0), static_cast<int>(0x80004005u));
  // 413 is the payload of the frame: 144 * 128000 / 44100 = 417, less the 4 header bytes.
  EXPECT_EQ(fnVT_PMP_Play_GetAudio(pcm_.data(), 0), 413);  // still open
}

TEST_F(PortableVideoReader, AudioThatIsNoLayerThreeStreamAnswersMinusOne) {
  PvFile f = Build(PvSpec{});
  // The first audio frame's header turned into a Layer II one.
  f.bytes[f.audio[0].offset + 1] = 0xFD;
  ASSERT_EQ(fnVT_PMP_Play_Init(pvtest::WriteTemp("layer2.qvx", f.bytes).c_str()), 0);
  EXPECT_EQ(fnVT_PMP_Play_GetAudio(pcm_.data(), 0), -1);
  // Not a read failure: the reader stays open.
  EXPECT_EQ(fnVT_PMP_Play_GetVideo(rgb_.data(), 0), 0);
}

TEST_F(PortableVideoReader, PlainFileWithSwappedTracksTakesTheFirstAsAudio) {
  const pvtest::Media& m = pvtest::SharedMedia();
  PvSpec spec;
  spec.kind = 2;
  spec.video_track_first = true;
  const PvFile f = Build(spec);
  ASSERT_EQ(fnVT_PMP_Play_Init(pvtest::WriteTemp("swapped-tracks.mp4", f.bytes).c_str()), 0);
  _MP4FileHeader h{};
  fnVT_PMP_Play_GetHeader(&h);
  // The order of the tracks decides, not their type, so the two counts change places.
  EXPECT_EQ(h.audio_frames, 30u);  // the video track's samples
  EXPECT_EQ(h.video_frames, m.audio.size());
  // Audio from the video frames: no MP3 header there.
  EXPECT_EQ(fnVT_PMP_Play_GetAudio(pcm_.data(), 0), -1);
  // Video from the MP3 frames, handed over as they are.
  ASSERT_EQ(fnVT_PMP_Play_GetVideo(rgb_.data(), 0), 0);
  const std::vector<pvtest::VideoCall> calls = recorder_.Calls();
  ASSERT_FALSE(calls.empty());
  // The last call is compared because the set-up calls come before it.
  EXPECT_EQ(calls.back().data, Bytes(m.mp3.begin() + static_cast<long>(m.audio[0].offset),
                                     m.mp3.begin() + static_cast<long>(m.audio[0].offset + m.audio[0].length)));
}

TEST_F(PortableVideoReader, DamagedPlainFilesFailInit) {
  PvSpec spec;
  spec.kind = 2;
  const PvFile good = Build(spec);
  // Finds the first place where the four type letters occur and steps back 4 bytes to the size
  // field, where a box starts. The type must be present in the file.
  auto find = [&](const char* type) {
    const auto it = std::search(good.bytes.begin(), good.bytes.end(), type, type + 4);
    return static_cast<size_t>(it - good.bytes.begin()) - 4;
  };
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
  };
  // The offsets count from the start of a box: 4 is its type, 12 the entry count of stco, and in
  // stsz 12 is the common sample size and 16 the sample count. A common size other than 0 means
  // that there is no size for each sample, a form the reader refuses.
  const Case cases[] = {
      {"no ftyp after mdat", find("ftyp") + 4, 0x66726565},
      {"box size 0", find("stbl"), 0},
      {"box past its parent", find("minf"), 0x7FFFFF},
      {"more chunk offsets than the box holds", find("stco") + 12, 100000},
      {"more sample sizes than the box holds", find("stsz") + 16, 100000},
      {"constant sample size", find("stsz") + 12, 417},
      {"moov past the end of the file", find("moov"), 0x7FFFFFF0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = good.bytes;
    // Box fields are big-endian, unlike the little-endian fields of the record that other tests
    // change.
    pvtest::PutBe32(b, c.at, c.value);
    EXPECT_EQ(fnVT_PMP_Play_Init(pvtest::WriteTemp("damaged.mp4", b).c_str()), -1);
    EXPECT_EQ(fnVT_PMP_Play_GetAudio(pcm_.data(), 0), -1);
  }
}

TEST_F(PortableVideoReader, PlainFileWithOneTrackIsLoggedAndRefused) {
  PvSpec spec;
  spec.kind = 2;
  Bytes b = Build(spec).bytes;
  // The second track's type made unrecognisable: only one "trak" is found.
  const char* trak = "trak";
  auto first = std::search(b.begin(), b.end(), trak, trak + 4);
  // Starts behind the first match, which would otherwise be found again.
  auto second = std::search(first + 4, b.end(), trak, trak + 4);
  ASSERT_NE(second, b.end());
  // The box keeps its size, so the boxes behind it are still found at their places.
  std::memcpy(&*second, "free", 4);
  // Turns the log file on for this one Init; it is switched off again right after.
  setenv("QMZ_LOG_FILE", "1", 1);
  const std::string log = plat::Join(plat::StateFolder(), "quil-studio.log");
  // Removes the log of earlier runs, whose text could satisfy the checks below.
  std::remove(log.c_str());
  const std::string path = pvtest::WriteTemp("one-track.mp4", b);
  EXPECT_EQ(fnVT_PMP_Play_Init(path.c_str()), -1);
  unsetenv("QMZ_LOG_FILE");
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Audio or Video not exist!"), std::string::npos) << text;
  EXPECT_NE(text.find(path), std::string::npos) << text;
}

TEST_F(PortableVideoReader, InitReplacesAReaderLeftOpen) {
  const std::string a = Save("first.qvx", PvSpec{});
  PvSpec plain;
  plain.kind = 2;
  const std::string b = Save("second.mp4", plain);
  ASSERT_EQ(fnVT_PMP_Play_Init(a.c_str()), 0);
  ASSERT_EQ(fnVT_PMP_Play_GetVideo(rgb_.data(), 0), 0);
  // Leaves the records empty, so the first call seen below is one that the second Init caused.
  recorder_.Clear();
  ASSERT_EQ(fnVT_PMP_Play_Init(b.c_str()), 0);
  // The first reader released its decoder; the second starts afresh.
  const std::vector<pvtest::VideoCall> calls = recorder_.Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].option, MP4VDEC_RELEASE);
  _MP4FileHeader h{};
  fnVT_PMP_Play_GetHeader(&h);
  EXPECT_EQ(h.version, 0u);  // built from the boxes: the second file
  ExpectAudioFrames(5, pcm_);
}

// An MP4 file whose boxes libavformat wrote, laid out as a plain file. As
// many video frames as audio frames, written alternately: every sample is a
// chunk of its own.
TEST_F(PortableVideoReader, ReadsAnMp4FileMuxedByLibavformat) {
  const pvtest::Media& m = pvtest::SharedMedia();
  // The video gets one frame for each MP3 frame, so both tables have the same length.
  const int frames = static_cast<int>(m.audio.size());
  const pvtest::VideoStream video = pvtest::EncodeMpeg4(frames, 176, 144, true);
  const Bytes file = pvtest::MuxWithLibavformat(video, m.mp3, m.audio, plat::Join(plat::TempFolder(), "muxer.mp4"));
  ASSERT_EQ(fnVT_PMP_Play_Init(pvtest::WriteTemp("muxed.mp4", file).c_str()), 0);
  _MP4FileHeader h{};
  fnVT_PMP_Play_GetHeader(&h);
  EXPECT_EQ(h.width, 176u);
  EXPECT_EQ(h.height, 144u);
  EXPECT_EQ(h.frame_rate, 15u);
  EXPECT_EQ(h.video_frames, static_cast<uint32_t>(frames));
  EXPECT_EQ(h.sample_rate, 44100u);
  EXPECT_EQ(h.channels, 2u);
  EXPECT_EQ(h.bits_per_sample, 16u);
  EXPECT_EQ(h.audio_frames, static_cast<uint32_t>(frames));
  ExpectAudioFrames(frames, pcm_);
  // No video frame has been asked for yet, so the three set-up calls are still to come and are
  // counted below.
  recorder_.Clear();
  for (int n = 0; n < frames; ++n) ASSERT_EQ(fnVT_PMP_Play_GetVideo(rgb_.data(), n), 0);
  const std::vector<pvtest::VideoCall> calls = recorder_.Calls();
  ASSERT_EQ(calls.size(), 3u + static_cast<size_t>(frames));
  // The VOL: the first 24 bytes of the muxer's decoder-specific information.
  EXPECT_EQ(calls[2].data, Bytes(video.extradata.begin(), video.extradata.begin() + 24));
  // Frames handed over from their first VOP start code.
  for (int n = 0; n < frames; ++n) EXPECT_EQ(calls[static_cast<size_t>(3 + n)].data, video.frames[static_cast<size_t>(n)]);
}

}  // namespace

namespace {

// GetVideo's pictures are the decoder's own output for the same calls, byte
// for byte.
TEST(PortableVideoReaderPictures, EqualTheDecodersDirectOutput) {
  const pvtest::Media& m = pvtest::SharedMedia();
  const size_t picture = 176 * 144 * 3;
  std::vector<std::vector<unsigned char>> from_reader, direct;
  for (int kind : {1, 2, 3}) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    PvSpec spec;
    spec.kind = kind;
    ASSERT_EQ(fnVT_PMP_Play_Init(Save("pictures.qvx", spec).c_str()), 0);
    from_reader.clear();
    for (int n = 0; n < 30; ++n) {
      // A known fill shows at the end whether the decoder wrote to the picture, and makes bytes it
      // leaves alone equal on both sides.
      std::vector<unsigned char> rgb(picture, 0x11);
      ASSERT_EQ(fnVT_PMP_Play_GetVideo(rgb.data(), n), 0);
      from_reader.push_back(rgb);
    }
    // The reader lets go of the decoder before the direct calls set it up again.
    ASSERT_EQ(fnVT_PMP_Play_Destroy(), 0);
    // The same calls made directly.
    const pvread::VideoControl Mp4vDecoderControl = pvread::BuiltInVideoControl();
    // The same width, height, colour depth and output format that the reader passes; the level of
    // 55 below is the reader's too. With other values the pictures could differ without a fault in
    // the reader.
    Mp4vDecoderInit init{176, 144, 24, 3};
    ASSERT_EQ(Mp4vDecoderControl(nullptr, MP4VDEC_INIT, &init, nullptr), 0);
    Mp4vDecoderPostProc post{55};
    Mp4vDecoderControl(nullptr, MP4VDEC_SET_POSTPROC, &post, nullptr);
    // Every kind hands over the same 24 VOL bytes (the writer pads the VOL to
    // 24 bytes, so the plain file's decoder-specific information is it too).
    Bytes vol = m.video.vol;
    // Null output, 24 bytes, render 1 and stride 176: the VOL has to go in before the first frame,
    // as the reader sends it.
    Mp4vDecoderFrame head{nullptr, vol.data(), 24, 1, 176};
    Mp4vDecoderControl(nullptr, MP4VDEC_DECODE, &head, nullptr);
    direct.clear();
    for (int n = 0; n < 30; ++n) {
      std::vector<unsigned char> rgb(picture, 0x11);
      const Bytes& f = m.video.frames[static_cast<size_t>(n)];
      Mp4vDecoderFrame frame{rgb.data(), f.data(), static_cast<int32_t>(f.size()), 1, 176};
      Mp4vDecoderControl(nullptr, MP4VDEC_DECODE, &frame, nullptr);
      direct.push_back(rgb);
    }
    // Released so that the next kind starts with a decoder that holds no earlier pictures.
    Mp4vDecoderControl(nullptr, MP4VDEC_RELEASE, nullptr, nullptr);
    for (int n = 0; n < 30; ++n) EXPECT_EQ(from_reader[static_cast<size_t>(n)], direct[static_cast<size_t>(n)]) << "frame " << n;
    // And the decoder did decode them: the comparison is not of untouched buffers.
    int decoded = 0;
    // Adds 1 for each picture that differs from the fill in at least one byte; all 30 must.
    for (const auto& p : from_reader) decoded += p != std::vector<unsigned char>(picture, 0x11);
    EXPECT_EQ(decoded, 30);
  }
}

}  // namespace
