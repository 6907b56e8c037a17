// The writer filter driven sample by sample through a graph: pin types,
// the end-of-stream coordination, the stall watchdog with a fake clock, the
// disk watch with injected free space, stops, failures and the property
// interface.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <csignal>
#include "plat/path.h"
#include "push_source.h"
#include "writer_filter.h"
#include "writer_test_util.h"

using namespace wtest;
using plat::ComPtr;

namespace {

constexpr DWORD kYV12 = MAKEFOURCC('Y', 'V', '1', '2');
constexpr DWORD kYUY2 = MAKEFOURCC('Y', 'U', 'Y', '2');
constexpr DWORD kRV24 = MAKEFOURCC('R', 'V', '2', '4');
constexpr int kW = 32, kH = 32;
// A 4:2:0 picture has a full luma plane and two quarter-size chroma planes: 32 * 32 * 3 / 2 = 1536
// bytes.
constexpr size_t kPicture = kW * kH * 3 / 2;

// The defaults describe a plain conversion with both streams, so a test states just what differs.
// With run false the graph stays stopped, and the test can still change settings that have to be
// in place before Run.
struct Options {
  bool video = true;
  bool audio = true;
  GUID video_subtype = MEDIASUBTYPE_YV12;
  bool top_down = false;
  int rotation = 0;
  std::string name = "filter.qvx";
  bool run = true;
  std::function<std::optional<uint64_t>(const std::string&)> free_space;
  // The encoded frame lengths handed to the fake encoder. Tests that need to fill a disk quickly
  // replace them with one large value.
  std::vector<size_t> frame_lengths = {40, 41, 42, 43};
  bool fake_clock = false;
};

// A graph of a push source and the writer, set up as the transcoder sets it up.
struct Rig {
  // Members are destroyed in reverse order, so the log and the owner window, declared first,
  // outlive the graph and the filters that hold pointers to them.
  FakeEncoder::Log log;
  OwnerWindow owner;
  ComPtr<IGraphBuilder> graph;
  PushSource* source = nullptr;
  ComPtr<IBaseFilter> source_ref;
  vortane::WriterFilter* writer = nullptr;
  ComPtr<IBaseFilter> writer_ref;
  // The constructor's own reference to the clock ends with its block, so this pointer is good as
  // long as the graph keeps the clock.
  FakeClock* clock = nullptr;
  std::string path;

  // The order matters: the sampling rate and the FOURCC are set before the pins are connected,
  // since the pins judge an offered type by them, and the file name, range, size and rate are set
  // before Run.
  explicit Rig(const Options& o) {
    log.lengths = o.frame_lengths;
    vortane::WriterEnvironment env;
    env.encoder = FakeEncoderFactory(&log);
    env.free_space = o.free_space;
    env.temp_root = Folder();
    writer = new vortane::WriterFilter(env);
    writer_ref = ComPtr<IBaseFilter>(writer);
    std::vector<AM_MEDIA_TYPE> vt, at;
    // 666666 is the length of one frame at 15 per second in units of 100 ns.
    if (o.video) vt.push_back(plat::media::MakeVideoType(o.video_subtype, kW, kH, 666666, o.top_down));
    if (o.audio) at.push_back(plat::media::MakePcmType(44100, 2));
    source = new PushSource(vt, at);
    source_ref = ComPtr<IBaseFilter>(source);
    EXPECT_EQ(plat::media::CreateFilterGraph(graph.Receive()), S_OK);
    graph->AddFilter(source, u"Push");
    graph->AddFilter(writer, u"MP4FileWriter Filter");
    if (o.fake_clock) {
      clock = new FakeClock();
      ComPtr<IReferenceClock> c(clock);
      ComPtr<IMediaFilter> mf;
      graph.As(IID_IMediaFilter, &mf);
      mf->SetSyncSource(c.get());
    }
    writer->put_PropSetAudioSamplingFreq(44100);
    // The subtype GUIDs of the YUV formats begin with their FOURCC, so its first field can be
    // used. That of RGB24 does not, and the code 'RV24' is given in its place.
    DWORD fourcc = o.video_subtype == MEDIASUBTYPE_RGB24 ? kRV24 : FourCCOf(o.video_subtype);
    writer->put_PropSetVideoSubtype(&fourcc);
    if (o.video) {
      ComPtr<IPin> in;
      writer->FindPin(u"Video In", in.Receive());
      EXPECT_EQ(graph->Connect(source->video(), in.get()), S_OK);
    }
    if (o.audio) {
      // The video pin is connected by name, but for the audio the graph has to find the writer's
      // pin by itself.
      EXPECT_EQ(graph->Render(source->audio()), S_OK);
    }
    // A name with a slash is taken below the test folder as it stands, and its subfolder is not
    // created. This is how a test gets a path that cannot be written.
    path = o.name.find('/') == std::string::npos ? TestFile(o.name) : Folder() + "/" + o.name;
    // A file left by an earlier run would spoil the checks on whether a file exists.
    plat::DeleteFile(path).ok();
    const std::u16string name = W(path);
    writer->SetFileName(name.c_str(), nullptr);
    writer->put_PropSetRotate(o.rotation);
    writer->put_PropSetWideScreen(1);
    writer->put_PropSetStartTime(0);
    writer->put_PropSetEndTime(0, 1);
    EXPECT_EQ(writer->put_PropPutFrameSize(kW, kH), S_OK);
    writer->put_PropSetVideFrameNum(15);
    writer->put_PropSetOwnerWindow(owner.hwnd());
    if (o.run) {
      EXPECT_EQ(Control()->Run(), S_OK);
    }
  }
  // A failed ASSERT leaves a test with the graph still running, so it is stopped here while the
  // log and the window still exist. For a test that has stopped it already this is a second Stop.
  ~Rig() { Control()->Stop(); }
  static DWORD FourCCOf(const GUID& g) { return g.Data1; }
  ComPtr<IMediaControl> Control() {
    ComPtr<IMediaControl> c;
    graph.As(IID_IMediaControl, &c);
    return c;
  }
  // Video frame k at 15 frames per second, its luma all `v`.
  void Video(int k, BYTE v = 100) {
    std::vector<BYTE> pic(kPicture, 128);
    std::fill(pic.begin(), pic.begin() + kW * kH, v);
    // Multiplying before dividing keeps the times from drifting: picture 15 is at exactly
    // 10000000, where 15 * 666666 would give 9999990.
    source->video()->Push(static_cast<REFERENCE_TIME>(k) * UNITS / 15, pic.size(), pic.data());
  }
  // 4608 bytes of PCM (1152 samples) with sample index i.
  void Audio(int i) { source->audio()->Push(static_cast<REFERENCE_TIME>(i) * 1152 * UNITS / 44100, 4608, nullptr, 3); }
  // `frames` pictures and, interleaved by time, `blocks` blocks of PCM.
  void Feed(int frames, int blocks) {
    // Block i starts at i * 1152 / 44100 s and goes out after picture k if that is no later than
    // (k + 1) / 15 s, compared by cross-multiplying to stay in integers. After picture 0 these are
    // blocks 0 to 2, as 2 * 17280 = 34560 fits in 44100 and 51840 does not. Blocks left over
    // follow the last picture.
    int i = 0;
    for (int k = 0; k < frames; ++k) {
      Video(k);
      while (i < blocks && static_cast<long long>(i) * 1152 * 15 <= static_cast<long long>(k + 1) * 44100) Audio(i++);
    }
    while (i < blocks) Audio(i++);
  }
  // The wparam tells how the conversion ended: 0 for a complete file, 1 for a complete file that
  // was cut short, or a failure's HRESULT, which is negative as 32 bits.
  bool Notice(WPARAM* wparam, DWORD ms = 5000) { return owner.Wait(WM_STOPTRANSCODEING, ms, wparam); }
  FileInfo Info() { return ReadMp4(ReadAll(path)); }
};

TEST(VortaneWriter, PinsAcceptTheTypesOfTheirRules) {
  Options o;
  o.video = o.audio = false;
  o.run = false;
  Rig r(o);
  ComPtr<IPin> video, audio;
  r.writer->FindPin(u"Video In", video.Receive());
  r.writer->FindPin(u"Audio In", audio.Receive());
  vortane::AudioInputPin* a = static_cast<vortane::AudioInputPin*>(audio.get());
  vortane::VideoInputPin* v = static_cast<vortane::VideoInputPin*>(video.get());
  AM_MEDIA_TYPE not_pcm = plat::media::MakePcmType(44100, 2);
  // The format block still describes valid PCM, so the subtype alone must lead to the refusal.
  not_pcm.subtype = MEDIASUBTYPE_RGB24;
  AM_MEDIA_TYPE rgb_tiny = plat::media::MakeVideoType(MEDIASUBTYPE_RGB24, 8, 8, 0);
  AM_MEDIA_TYPE no_format = plat::media::MakeVideoType(MEDIASUBTYPE_RGB24, 176, 144, 0);
  // The format type now names a wave format while the major type stays video, so the pin cannot
  // look for a picture size in it.
  no_format.formattype = FORMAT_WaveFormatEx;
  struct Case {
    const char* what;
    plat::media::BaseInputPin* pin;
    AM_MEDIA_TYPE type;
    DWORD requested;
    // Two codes are told apart: E_FAIL for the wrong kind of media, subtype or format, and
    // VFW_E_TYPE_NOT_ACCEPTED for the right kind with unfit details, such as one channel, another
    // rate or a picture of 8 x 8.
    HRESULT want;
  } cases[] = {
      {"PCM stereo 44100", a, plat::media::MakePcmType(44100, 2), 0, S_OK},
      {"PCM mono", a, plat::media::MakePcmType(44100, 1), 0, VFW_E_TYPE_NOT_ACCEPTED},
      {"PCM 48000", a, plat::media::MakePcmType(48000, 2), 0, VFW_E_TYPE_NOT_ACCEPTED},
      {"PCM 8 bits", a, plat::media::MakePcmType(44100, 2, 8), 0, VFW_E_TYPE_NOT_ACCEPTED},
      {"not PCM", a, not_pcm, 0, E_FAIL},
      {"RGB24", v, plat::media::MakeVideoType(MEDIASUBTYPE_RGB24, 176, 144, 0), 0, S_OK},
      {"RGB24 in a VIDEOINFOHEADER2", v, plat::media::MakeVideoType2(MEDIASUBTYPE_RGB24, 176, 144, 0), kYV12, S_OK},
      {"RGB24 of 8 x 8", v, rgb_tiny, 0, VFW_E_TYPE_NOT_ACCEPTED},
      {"YUY2 while YV12 is asked for", v, plat::media::MakeVideoType(MEDIASUBTYPE_YUY2, 176, 144, 0), kYV12, E_FAIL},
      {"YUY2 asked for", v, plat::media::MakeVideoType(MEDIASUBTYPE_YUY2, 176, 144, 0), kYUY2, S_OK},
      {"YV12 asked for", v, plat::media::MakeVideoType(MEDIASUBTYPE_YV12, 176, 144, 0), kYV12, S_OK},
      {"I420, never asked for", v, plat::media::MakeVideoType(MEDIASUBTYPE_I420, 176, 144, 0), kYV12, E_FAIL},
      {"audio on the video pin", v, plat::media::MakePcmType(44100, 2), 0, E_FAIL},
      {"a format without a picture header", v, no_format, 0, E_FAIL},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The request is set anew for each case so that none inherits the previous one. RGB24 passes
    // whether 0 or YV12 is asked for, while YUY2 depends on it.
    v->SetRequestedFourCC(c.requested);
    EXPECT_EQ(c.pin->CheckMediaType(&c.type), c.want);
  }
  // The pin follows the rate set on the filter at once: the 48000 type that the table saw refused
  // is now accepted.
  r.writer->put_PropSetAudioSamplingFreq(48000);
  AM_MEDIA_TYPE pcm48 = plat::media::MakePcmType(48000, 2);
  EXPECT_EQ(a->CheckMediaType(&pcm48), S_OK);
  // Here the offered rate equals the one set and is still refused, so a match alone is not enough.
  r.writer->put_PropSetAudioSamplingFreq(22050);  // no MPEG-1 frames at this rate
  AM_MEDIA_TYPE pcm22 = plat::media::MakePcmType(22050, 2);
  EXPECT_EQ(a->CheckMediaType(&pcm22), VFW_E_TYPE_NOT_ACCEPTED);
  // Neither pin proposes types.
  std::vector<AM_MEDIA_TYPE> types;
  EXPECT_EQ(video->EnumMediaTypes(&types), E_UNEXPECTED);
  EXPECT_EQ(video->QueryInternalConnections(nullptr, nullptr), E_NOTIMPL);
  ComPtr<IMemInputPin> mem;
  ASSERT_EQ(video.As(IID_IMemInputPin, &mem), S_OK);
  // S_FALSE promises the source that delivering a sample will not block.
  EXPECT_EQ(mem->ReceiveCanBlock(), S_FALSE);
}

TEST(VortaneWriter, TheFileIsWrittenWhenBothStreamsHaveEnded) {
  Rig r(Options{});
  // 90 blocks last 90 * 1152 / 44100 = 2.35 s but 30 pictures just 2 s, so the video has to be
  // filled up at the end, to about 35 slots.
  r.Feed(30, 90);
  EXPECT_EQ(r.source->video()->End(), S_OK);
  WPARAM wp = 0;
  // The video's end alone must not finish the file; the short wait is expected to run out.
  EXPECT_FALSE(r.owner.Wait(WM_STOPTRANSCODEING, 50, &wp));
  EXPECT_FALSE(plat::FileExists(r.path));  // nothing is written while audio runs
  EXPECT_EQ(r.source->audio()->End(), S_OK);
  ASSERT_TRUE(r.Notice(&wp));
  EXPECT_EQ(wp, 0u);
  FileInfo f = r.Info();
  ASSERT_TRUE(f.error.empty()) << f.error;
  // 29 pictures, then the last one repeated up to the audio's end.
  EXPECT_GE(f.Track(1)->sizes.size(), 33u);
  EXPECT_GT(f.Track(2)->sizes.size(), 80u);
  // A second end of stream finds the file finished.
  EXPECT_EQ(r.source->audio()->End(), S_OK);
  // The notice goes out once per conversion, so the repeated end must not post another.
  EXPECT_FALSE(r.owner.Wait(WM_STOPTRANSCODEING, 50, &wp));
}

TEST(VortaneWriter, WithoutVideoTheAudioAloneIsWrittenOnce) {
  Options o;
  o.video = false;
  Rig r(o);
  for (int i = 0; i < 40; ++i) r.Audio(i);
  r.source->audio()->End();
  // Starting from 1 makes sure that the 0 checked below came with the notice.
  WPARAM wp = 1;
  ASSERT_TRUE(r.Notice(&wp));
  EXPECT_EQ(wp, 0u);
  FileInfo f = r.Info();
  ASSERT_TRUE(f.error.empty()) << f.error;
  // The audio keeps track number 2 even when it is the file's one track.
  EXPECT_EQ(f.tracks.size(), 1u);
  EXPECT_GT(f.Track(2)->sizes.size(), 30u);
  r.source->audio()->End();
  EXPECT_FALSE(r.owner.Wait(WM_STOPTRANSCODEING, 50, &wp));
}

TEST(VortaneWriter, WithoutAudioTheVideosEndFinishes) {
  Options o;
  o.audio = false;
  Rig r(o);
  for (int k = 0; k < 20; ++k) r.Video(k);
  r.source->video()->End();
  WPARAM wp = 1;
  ASSERT_TRUE(r.Notice(&wp));
  EXPECT_EQ(wp, 0u);
  FileInfo f = r.Info();
  ASSERT_TRUE(f.error.empty()) << f.error;
  // The first of the 20 pictures is replaced by the second before it is written, which leaves 19.
  // A silent frame lasts 1152 / 44100 s = 26.12 ms; frame 45 starts at 1175.5 ms and frame 46 at
  // 1201.6 ms, so 46 frames start before 1200 ms.
  EXPECT_EQ(f.Track(1)->sizes.size(), 19u);
  // The silent frames run as long as the video.
  EXPECT_EQ(f.Track(2)->sizes.size(), 46u);  // every silent frame before 1200 ms
}

TEST(VortaneWriter, AVideoThatEndsWithoutAPictureLeavesTheAudioSoFar) {
  Rig r(Options{});
  for (int i = 0; i < 40; ++i) r.Audio(i);
  // The audio has not ended, yet this finishes the file: with no picture received there is no
  // video to match the audio to, and the file gets the audio track alone.
  r.source->video()->End();
  WPARAM wp = 1;
  ASSERT_TRUE(r.Notice(&wp));
  EXPECT_EQ(wp, 0u);
  FileInfo f = r.Info();
  ASSERT_TRUE(f.error.empty()) << f.error;
  EXPECT_EQ(f.tracks.size(), 1u);
}

// The audio may end before the first picture has come: the file waits for
// the video.
TEST(VortaneWriter, AnEarlyAudioEndWaitsForTheVideo) {
  Rig r(Options{});
  for (int i = 0; i < 10; ++i) r.Audio(i);
  r.source->audio()->End();
  WPARAM wp = 1;
  // Unlike a video that ends without a picture, an audio end leaves the file open until the video
  // has ended as well.
  EXPECT_FALSE(r.owner.Wait(WM_STOPTRANSCODEING, 50, &wp));
  for (int k = 0; k < 5; ++k) r.Video(k);
  r.source->video()->End();
  ASSERT_TRUE(r.Notice(&wp));
  FileInfo f = r.Info();
  ASSERT_TRUE(f.error.empty()) << f.error;
  ASSERT_NE(f.Track(1), nullptr);
  EXPECT_GT(f.Track(1)->sizes.size(), 0u);
}

TEST(VortaneWriter, AStallOfMoreThanFiveSecondsEndsTheConversion) {
  // The two silences are 4.9 s and 5.1 s in units of 100 ns, one on each side of the limit.
  for (REFERENCE_TIME silence : {49000000LL, 51000000LL}) {
    SCOPED_TRACE(silence);
    Options o;
    o.fake_clock = true;
    Rig r(o);
    // The clock is set before feeding, so the last samples arrive at 10 s and the silence is
    // counted from there.
    r.clock->now = 10 * UNITS;
    r.Feed(20, 60);
    r.clock->now = 10 * UNITS + silence;
    int pos = -1;
    // This is the one call into the writer after the clock has jumped: the stall has to be noticed
    // without a further sample.
    EXPECT_EQ(r.writer->get_PropGetCurPos(&pos), S_OK);
    WPARAM wp = 0;
    const bool ended = r.owner.Wait(WM_STOPTRANSCODEING, 200, &wp);
    // At 4.9 s the wait must run out with no notice, and at 5.1 s the notice must come.
    EXPECT_EQ(ended, silence > 50000000);
    if (ended) {
      EXPECT_EQ(wp, 1u);  // complete, but cut short
      FileInfo f = r.Info();
      ASSERT_TRUE(f.error.empty()) << f.error;
      EXPECT_GT(f.Track(1)->sizes.size(), 10u);
    }
  }
}

TEST(VortaneWriter, AShortDiskEndsWithACompleteFile) {
  struct Case {
    const char* what;
    uint64_t output_free, temp_free;
    // An upper bound, not the exact count. 1124 KB are about 19 records of 60000 bytes, well below
    // 40, while the short temporary disk has to stop the recording after the first record.
    size_t max_records;
  } cases[] = {
      {"the output's disk", 100 * 1024, 1ull << 40, 40},  // ends past 1124 KB recorded
      {"the temporary folder's disk", 1ull << 40, 1000 * 1024, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Options o;
    o.audio = false;
    o.frame_lengths = {60000};
    const std::string temp_root = Folder();
    // Free space is answered by path: what starts with the writer's vor_temp name in the test
    // folder counts as the temporary disk, anything else as the output's. The folder alone would
    // not tell them apart, since the output file may lie in it too.
    o.free_space = [c, temp_root](const std::string& path) -> std::optional<uint64_t> {
      return path.rfind(temp_root + "/vor_temp", 0) == 0 ? c.temp_free : c.output_free;
    };
    Rig r(o);
    // The limit of 200 pictures makes a missed shortage fail the test instead of looping for ever.
    int pushed = 0;
    while (!r.writer->finished() && pushed < 200) r.Video(pushed++);
    ASSERT_TRUE(r.writer->finished());
    WPARAM wp = 0;
    ASSERT_TRUE(r.owner.Wait(WM_DISKFULLTRANSCODING, 1000, &wp));
    // Three characters are packed into the value from the low byte up, giving 0x5C3A2F, the same
    // for both disks.
    EXPECT_EQ(wp, static_cast<WPARAM>('/' | (':' << 8) | ('\\' << 16)));
    // The disk-full message does not replace the usual notice: the conversion still ends with a
    // complete file and the value 1.
    ASSERT_TRUE(r.Notice(&wp));
    EXPECT_EQ(wp, 1u);
    FileInfo f = r.Info();
    ASSERT_TRUE(f.error.empty()) << f.error;
    EXPECT_LE(f.Track(1)->sizes.size(), c.max_records);
    EXPECT_GE(f.Track(1)->sizes.size(), 1u);
  }
}

// A record the disk refuses (here: past the process's file size limit)
// ends the conversion with a complete file of the records before it.
TEST(VortaneWriter, ARecordThatCannotBeWrittenEndsWithWhatWasRecorded) {
  Options o;
  o.audio = false;
  o.frame_lengths = {60000};
  Rig r(o);
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  // By default SIGXFSZ kills the process when a write passes the limit. With the signal ignored,
  // the write fails with an error that the writer can handle.
  auto previous = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old;
  // Each record takes 60016 bytes, so five end at 300080 and the limit is 330080; a sixth would
  // need 360096. Just the soft limit is lowered, which allows the old one to be restored.
  limit.rlim_cur = 5 * 60016 + 30000;  // five records fit, the sixth does not
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  int pushed = 0;
  while (!r.writer->finished() && pushed < 20) r.Video(pushed++);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, previous);
  // The checks wait until the limit and the signal handler are back, as a failed ASSERT returns at
  // once and would leave both in force for later tests.
  ASSERT_TRUE(r.writer->finished());
  WPARAM wp = 0;
  ASSERT_TRUE(r.Notice(&wp));
  EXPECT_EQ(wp, 1u);
  FileInfo f = r.Info();
  ASSERT_TRUE(f.error.empty()) << f.error;
  EXPECT_EQ(f.Track(1)->sizes.size(), 5u);
}

TEST(VortaneWriter, AStopMidwayWritesWhatWasRecorded) {
  Rig r(Options{});
  r.Feed(20, 60);
  // The file is written within Stop even though neither stream has ended, and success is returned
  // though the conversion was cut short.
  EXPECT_EQ(r.Control()->Stop(), S_OK);
  WPARAM wp = 0;
  ASSERT_TRUE(r.Notice(&wp));
  EXPECT_EQ(wp, 1u);
  FileInfo f = r.Info();
  ASSERT_TRUE(f.error.empty()) << f.error;
  EXPECT_GT(f.Track(1)->sizes.size(), 10u);
  // An end of stream after the stop finds nothing to do.
  r.source->video()->End();
  r.source->audio()->End();
  EXPECT_FALSE(r.owner.Wait(WM_STOPTRANSCODEING, 50, &wp));
}

TEST(VortaneWriter, AFileThatCannotBeWrittenIsReportedAndLeavesNothing) {
  Options o;
  // The slash makes the rig place the file in a folder that does not exist, so the failure appears
  // when the output is to be created.
  o.name = "missing-folder/" + plat::FileName(TestFile("out.qvx"));
  Rig r(o);
  for (int k = 0; k < 5; ++k) r.Video(k);
  // Stop is where the file gets written, so it also returns the error.
  EXPECT_NE(r.Control()->Stop(), S_OK);
  // Starting from running, the check below passes only if GetState reports the stop.
  FILTER_STATE st = State_Running;
  r.writer->GetState(0, &st);
  EXPECT_EQ(st, State_Stopped);  // stopped all the same
  WPARAM wp = 0;
  ASSERT_TRUE(r.Notice(&wp));
  // The wparam is wider than an HRESULT on 64-bit systems, so it is cut to 32 bits before it is
  // read as a signed code.
  EXPECT_EQ(static_cast<HRESULT>(static_cast<uint32_t>(wp)), plat::HResultFromErrno(ENOENT));
  EXPECT_FALSE(plat::FileExists(r.path));
}

// A conversion that fails keeps an older file of the same name as it was,
// and leaves no partial file beside it.
TEST(VortaneWriter, AFailedConversionLeavesTheOldFileAlone) {
  Options o;
  o.name = "kept.qvx";
  o.run = false;
  Rig r(o);
  // The older file has to be written after the rig is built, because the rig's constructor deletes
  // whatever is at the path.
  ASSERT_TRUE(plat::WriteFileAtomic(r.path, std::string("older file")).ok());
  r.log.header_length = 40;  // a VOL the file cannot hold: the video fails
  ASSERT_EQ(r.Control()->Run(), S_OK);
  for (int k = 0; k < 5; ++k) r.Video(k);
  r.source->video()->End();
  r.source->audio()->End();
  WPARAM wp = 0;
  ASSERT_TRUE(r.Notice(&wp));
  EXPECT_LT(static_cast<HRESULT>(static_cast<uint32_t>(wp)), 0);
  EXPECT_EQ(*plat::ReadFile(r.path), "older file");
  // The pattern looks for names made of a dot, the file's name and any ending, beside the output.
  auto left = plat::ListFolder(Folder(), "." + plat::FileName(r.path) + "*");
  EXPECT_TRUE(left->empty());
}

TEST(VortaneWriter, TopDownSourcesTurnTheOtherWay) {
  struct Case {
    int code, effective;
    bool early;
  } cases[] = {{90, -270, false}, {0, -180, false}, {90, -270, true}, {270, -90, false}};
  // The expected value is minus (code + 180), taken modulo 360: 90 gives -270, 0 gives -180, and
  // 270 gives 450, that is -90.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.code << (c.early ? " with a picture before Run" : ""));
    Options o;
    o.video_subtype = MEDIASUBTYPE_RGB24;
    o.top_down = true;
    o.rotation = c.code;
    o.run = false;
    Rig r(o);
    r.Control()->Pause();
    // A paused graph already takes samples. The picture must not change the turn or apply it
    // twice, so the same -270 is expected as without it. Rows of 32 * 3 = 96 bytes need no
    // padding.
    if (c.early) r.source->video()->Push(0, static_cast<size_t>(kW * 3 * kH), nullptr, 9);
    ASSERT_EQ(r.Control()->Run(), S_OK);
    EXPECT_EQ(r.writer->effective_rotation(), c.effective);
    int w = 0, h = 0, flip = 0;
    std::vector<BYTE> rgb(176 * 128 * 3);
    EXPECT_EQ(r.writer->get_PropGetPreveiwBmp(rgb.data(), &w, &h, &flip), S_OK);
    // A top-down source is reported with flip 1, whatever its rotation; the YV12 preview test
    // below gets 0.
    EXPECT_EQ(flip, 1);
  }
}

TEST(VortaneWriter, AnUnknownRotationStillWritesTheAudio) {
  Options o;
  // No picture can be made at 45 degrees, but this is not treated as a failure: the video track is
  // left out and the notice still carries 0.
  o.rotation = 45;
  Rig r(o);
  r.Feed(10, 30);
  r.source->video()->End();
  r.source->audio()->End();
  WPARAM wp = 1;
  ASSERT_TRUE(r.Notice(&wp));
  EXPECT_EQ(wp, 0u);
  FileInfo f = r.Info();
  ASSERT_TRUE(f.error.empty()) << f.error;
  EXPECT_EQ(f.tracks.size(), 1u);
  EXPECT_GT(f.Track(2)->sizes.size(), 10u);
}

TEST(VortaneWriter, SampleTimesAgainstTheRange) {
  Options o;
  o.run = false;
  Rig r(o);
  r.writer->put_PropSetStartTime(2 * UNITS);
  r.writer->put_PropSetEndTime(4 * UNITS, 0);  // not seekable: times are the source's
  ASSERT_EQ(r.Control()->Run(), S_OK);
  int pos = -1;
  r.writer->get_PropGetCurPos(&pos);
  // Without seeking the position starts at 0 although the start time is 2 s.
  EXPECT_EQ(pos, 0);
  // Audio before the start is dropped; audio after it is shifted to 0.
  r.source->audio()->Push(UNITS, 4608, nullptr, 1);
  EXPECT_EQ(r.writer->audio_stage().queued(), 0u);
  r.source->audio()->Push(2 * UNITS + 1000, 4000, nullptr, 1);
  // 4000 bytes are less than one audio frame of 1152 * 4 = 4608, so they stay in the queue where
  // they can be counted.
  EXPECT_EQ(r.writer->audio_stage().queued(), 4000u);
  // A picture with a negative time is dropped; one beyond the end ends the video.
  r.source->video()->Push(-1, kPicture, nullptr, 50);
  EXPECT_EQ(r.writer->video_stage().current_time(), 0);
  r.Video(45);
  // Picture 45 is at 45 / 15 = 3 s, and the video's time is kept as the source gave it, not
  // shifted by the start.
  EXPECT_EQ(r.writer->video_stage().current_time(), 3 * UNITS);
  r.Video(61);  // 4.07 s
  r.source->audio()->Push(4 * UNITS + 100, 4608, nullptr, 1);  // beyond the end: the audio ends too
  WPARAM wp = 1;
  // Nothing calls End in this test: a sample past 4 s on each pin is enough to end both streams
  // and finish the file.
  ASSERT_TRUE(r.Notice(&wp));
  EXPECT_EQ(wp, 0u);
}

TEST(VortaneWriter, PositionCountsTheStartWhenSeekable) {
  Options o;
  o.run = false;
  Rig r(o);
  r.writer->put_PropSetStartTime(10 * UNITS);
  r.writer->put_PropSetEndTime(20 * UNITS, 1);
  r.writer->put_PropSetEndTime(0, 1);  // keeps the end, stays seekable
  ASSERT_EQ(r.Control()->Run(), S_OK);
  int pos = -1;
  ASSERT_EQ(r.writer->get_PropGetCurPos(&pos), S_OK);
  // The position is in whole seconds and already includes the start time before any sample has
  // come.
  EXPECT_EQ(pos, 10);
  r.Video(0);
  r.Video(30);
  ASSERT_EQ(r.writer->get_PropGetCurPos(&pos), S_OK);
  // Picture 30 is at 2 s, and sample times count from the start when seekable: 10 + 2 = 12.
  EXPECT_EQ(pos, 12);
  // Seekable: an audio sample before the start time is kept as it is (and,
  // being 1 s late for its time, filled up once).
  r.source->audio()->Push(UNITS, 4000, nullptr, 1);
  // 4000 bytes were pushed, and the one fill-up adds as many again.
  EXPECT_EQ(r.writer->audio_stage().received(), 8000u);
  // The stream's end time is 20 s: a picture at 19 s is taken.
  r.Video(19 * 15);
  // The end is compared with the sample's own time. If the start were added, 29 s would lie beyond
  // the end and the picture would be refused.
  EXPECT_EQ(r.writer->video_stage().current_time(), 19 * UNITS);
}

// A path whose UTF-8 form passes 260 bytes (Korean letters take three each)
// is written all the same.
TEST(VortaneWriter, LongNamesOutsideAsciiAreWritten) {
  Options o;
  o.audio = false;
  std::string name;
  // The 60 letters and the ending are 64 UTF-16 units but 184 bytes in UTF-8, so a limit on the
  // UTF-16 name says nothing about the bytes needed.
  for (int i = 0; i < 60; ++i) name += "\xED\x95\x9C";  // U+D55C
  o.name = name + ".qvx";
  Rig r(o);
  for (int k = 0; k < 5; ++k) r.Video(k);
  r.source->video()->End();
  WPARAM wp = 1;
  ASSERT_TRUE(r.Notice(&wp));
  EXPECT_EQ(wp, 0u);
  EXPECT_TRUE(plat::FileExists(r.path));
}

TEST(VortaneWriter, FileNamesAndSetters) {
  Options o;
  o.run = false;
  Rig r(o);
  EXPECT_EQ(r.writer->SetFileName(nullptr, nullptr), E_POINTER);
  const std::u16string too_long(261, u'a');
  // 206 is the system's code for a file name that is too long.
  EXPECT_EQ(r.writer->SetFileName(too_long.c_str(), nullptr), HRESULT_FROM_WIN32(206));
  LPOLESTR name = nullptr;
  // The type is filled in beforehand so that the GUID_NULL below shows that GetCurFile has cleared
  // it.
  AM_MEDIA_TYPE mt = plat::media::MakePcmType(1, 1);
  ASSERT_EQ(r.writer->GetCurFile(&name, &mt), S_OK);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name), W(r.path));  // the previous name stays
  EXPECT_EQ(mt.majortype, GUID_NULL);
  // The name is allocated for the caller, who has to free it with this function.
  plat::CoTaskMemFree(name);
  struct Size {
    int w, h;
    // The refused sizes are a width that is too small, an odd width and a height that is too
    // large.
    HRESULT want;
  } sizes[] = {{176, 144, S_OK}, {320, 240, S_OK}, {8, 144, E_INVALIDARG}, {177, 144, E_INVALIDARG}, {176, 5000, E_INVALIDARG}};
  for (const Size& s : sizes) EXPECT_EQ(r.writer->put_PropPutFrameSize(s.w, s.h), s.want) << s.w << "x" << s.h;
  EXPECT_EQ(r.writer->put_PropSetVideFrameNum(0), E_INVALIDARG);
  EXPECT_EQ(r.writer->put_PropSetVideFrameNum(61), E_INVALIDARG);
  EXPECT_EQ(r.writer->put_PropSetVideFrameNum(30), S_OK);
  EXPECT_EQ(r.writer->put_PropSetVideoSubtype(nullptr), E_POINTER);
  EXPECT_EQ(r.writer->get_PropGetPreveiwBmp(nullptr, nullptr, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(r.writer->get_PropGetCurPos(nullptr), E_POINTER);
  for (HRESULT hr : {r.writer->put_PropSetFilterFlag(3), r.writer->put_PropSetAudioOption(2),
                     r.writer->put_PropSetCrop(1, 2, 3, 4), r.writer->put_PropSetFrameRate(0.5f),
                     r.writer->put_PropSetFrameRate(29.97f)})
    EXPECT_EQ(hr, S_OK);
  // A pointer that is not null shows that a refused interface also clears the caller's pointer.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(r.writer->QueryInterface(IID_IMediaSeeking, &p), E_FAIL);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(r.writer->QueryInterface(IID_IMediaPosition, &p), E_FAIL);
  EXPECT_EQ(r.writer->GetPinCount(), 2);
  EXPECT_EQ(r.writer->GetPin(2), nullptr);
}

TEST(VortaneWriter, ThePreviewShowsTheLatestPicture) {
  Rig r(Options{});
  int w = 0, h = 0, flip = 1;
  // The buffer and flip start with values that the preview must overwrite, so results left
  // untouched would be noticed.
  std::vector<BYTE> rgb(176 * 128 * 3, 7);
  ASSERT_EQ(r.writer->get_PropGetPreveiwBmp(rgb.data(), &w, &h, &flip), S_OK);
  EXPECT_EQ(w, 176);
  EXPECT_EQ(h, 128);
  EXPECT_EQ(flip, 0);
  EXPECT_EQ(rgb[0], 0);  // black before the first picture
  for (int k = 0; k < 3; ++k) r.Video(k, 235);
  ASSERT_EQ(r.writer->get_PropGetPreveiwBmp(rgb.data(), &w, &h, &flip), S_OK);
  // Luma 235 with neutral chroma is white in video range and becomes 255 in RGB. The first and
  // last bytes are checked so that the full 176 x 128 picture is known to be filled.
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb.back(), 255);
}

TEST(VortaneWriter, SmallRgbInputsKeepTheirSizeAsThePreview) {
  Options o;
  o.video_subtype = MEDIASUBTYPE_RGB24;
  Rig r(o);
  int w = 0, h = 0, flip = 0;
  // The buffer holds exactly 32 * 32 * 3 = 3072 bytes. The 176 x 128 preview that a YV12 input of
  // the same size gets would not fit, so the size must be settled without waiting for a picture.
  std::vector<BYTE> rgb(static_cast<size_t>(kW * kH * 3));
  ASSERT_EQ(r.writer->get_PropGetPreveiwBmp(rgb.data(), &w, &h, &flip), S_OK);
  EXPECT_EQ(w, kW);
  EXPECT_EQ(h, kH);
}

}  // namespace
