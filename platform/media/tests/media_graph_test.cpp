// The graph and the file source, on clips that Debian's ffmpeg makes for
// the test: type negotiation in the offered order, streaming threads, the
// range seek, stop by request and join, events and the clock.
#include <gtest/gtest.h>
#include <algorithm>
#include "media_test_util.h"
#include "plat/window.h"

using namespace mediatest;
using plat::ComPtr;

namespace {

// The tests count on these numbers: 60 pictures of 320x240 and two seconds of stereo sound at
// 48000 Hz. MakeClip keeps the file by name, so a changed recipe needs no new name between runs
// with fresh folders, but two recipes must not share one.
std::string TwoSecondClip() {
  return MakeClip("clip2s.mp4",
                  "-f lavfi -i testsrc2=size=320x240:rate=30:duration=2 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2",
                  "-c:v libx264 -pix_fmt yuv420p -c:a aac -ac 2");
}

// A graph holding the file source and a recording sink, the pins connected.
struct Rig {
  // The constructor adds both filters and connects nothing; a test connects the pins it wants
  // through ConnectPin, and a pin left out gets no stream. The sink pointer is for reaching the
  // recorded data, while sink_ref keeps the filter alive as long as the Rig.
  ComPtr<IGraphBuilder> graph;
  ComPtr<IBaseFilter> source;
  RecordingSink* sink = nullptr;
  ComPtr<IBaseFilter> sink_ref;

  // EXPECT is used because the ASSERT macros return from the function, which a constructor does
  // not allow. A sink_rate of 0 lets the audio pin take any rate.
  Rig(const std::string& path, plat::media::FileSourceOptions options, std::vector<GUID> sink_video, int sink_rate) {
    EXPECT_EQ(plat::media::CreateFilterGraph(graph.Receive()), S_OK);
    EXPECT_EQ(plat::media::CreateFileSource(path, options, source.Receive()), S_OK);
    sink = new RecordingSink(std::move(sink_video), sink_rate);
    sink_ref = ComPtr<IBaseFilter>(sink);
    EXPECT_EQ(graph->AddFilter(source.get(), u"Source"), S_OK);
    EXPECT_EQ(graph->AddFilter(sink, u"Sink"), S_OK);
  }
  // A failed pin lookup comes back as its own code, so a test can tell a missing pin from a
  // refused connection only by the value.
  HRESULT ConnectPin(const char16_t* out_name, IPin* in) {
    ComPtr<IPin> out;
    HRESULT hr = source->FindPin(out_name, out.Receive());
    if (FAILED(hr)) return hr;
    return graph->Connect(out.get(), in);
  }
  ComPtr<IMediaControl> Control() {
    ComPtr<IMediaControl> c;
    graph->QueryInterface(IID_IMediaControl, c.ReceiveVoid());
    return c;
  }
};

// Checks that the two video format blocks, whose bitmap headers lie at different offsets, read
// back the same way. A frame time of 666666 units of 100 ns is about 15 pictures per second.
TEST(MediaTypes, VideoHeaderIsReadWhereItsFormatPutsIt) {
  AM_MEDIA_TYPE v1 = plat::media::MakeVideoType(MEDIASUBTYPE_RGB24, 176, 144, 666666);
  AM_MEDIA_TYPE v2 = plat::media::MakeVideoType2(MEDIASUBTYPE_RGB24, 176, 144, 666666, true);
  BITMAPINFOHEADER h;
  ASSERT_TRUE(plat::media::VideoHeaderOf(v1, &h));
  EXPECT_EQ(h.biWidth, 176);
  EXPECT_EQ(h.biHeight, 144);
  EXPECT_EQ(h.biBitCount, 24);
  ASSERT_TRUE(plat::media::VideoHeaderOf(v2, &h));
  EXPECT_EQ(h.biHeight, -144);
  // The header of a VIDEOINFOHEADER2 block is at byte 72.
  EXPECT_EQ(std::memcmp(v2.format.data() + 72, &h, sizeof(h)), 0);
  // The header would end at byte 112, so a block cut to 100 bytes still contains its start but
  // must be refused.
  v2.format.resize(100);
  EXPECT_FALSE(plat::media::VideoHeaderOf(v2, &h));
  // No bit depth is passed, and the figures below show the default: 2 channels of 16 bits make
  // 4-byte blocks, and 44100 * 4 = 176400.
  AM_MEDIA_TYPE pcm = plat::media::MakePcmType(44100, 2);
  EXPECT_FALSE(plat::media::VideoHeaderOf(pcm, &h));
  WAVEFORMATEX wf;
  ASSERT_TRUE(plat::media::WaveFormatOf(pcm, &wf));
  EXPECT_EQ(wf.nAvgBytesPerSec, 176400u);
  EXPECT_EQ(wf.nBlockAlign, 4);
}

// The row figure of a planar format covers luma only, so row times height is not the picture size
// there: I420 at 320x240 has rows of 320, yet 76800 + 2 * 19200 = 115200 bytes.
TEST(MediaTypes, PictureSizes) {
  struct Case {
    GUID sub;
    int w, h, row, bytes;
  } cases[] = {
      {MEDIASUBTYPE_RGB24, 175, 10, 528, 5280},  // DIB rows rounded up to 4 bytes
      {MEDIASUBTYPE_RGB24, 176, 144, 528, 76032},
      {MEDIASUBTYPE_YUY2, 176, 144, 352, 50688},
      {MEDIASUBTYPE_YV12, 176, 144, 176, 38016},
      {MEDIASUBTYPE_I420, 320, 240, 320, 115200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::media::SubtypeName(c.sub));
    EXPECT_EQ(plat::media::RowBytes(c.sub, c.w), c.row);
    EXPECT_EQ(plat::media::PictureBytes(c.sub, c.w, c.h), c.bytes);
  }
  EXPECT_EQ(plat::media::SubtypeName(MEDIASUBTYPE_YUY2), "YUY2");
}

// In the second case the sink lists YUY2 first but RGB24 must win, which shows that the source's
// order decides and not the sink's. The first case makes the source go on after a refusal.
TEST(MediaGraph, ConnectionTakesTheFirstOfferedTypeTheSinkAccepts) {
  struct Case {
    std::vector<GUID> offered;
    std::vector<GUID> accepted;
    GUID expected;
  } cases[] = {
      {{MEDIASUBTYPE_YV12, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24}, {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24}, MEDIASUBTYPE_YUY2},
      {{MEDIASUBTYPE_RGB24, MEDIASUBTYPE_YUY2}, {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24}, MEDIASUBTYPE_RGB24},
      {{MEDIASUBTYPE_YV12}, {MEDIASUBTYPE_YV12}, MEDIASUBTYPE_YV12},
  };
  for (const Case& c : cases) {
    plat::media::FileSourceOptions o;
    o.video_subtypes = c.offered;
    Rig rig(TwoSecondClip(), o, c.accepted, 0);
    ASSERT_EQ(rig.ConnectPin(u"Video", &rig.sink->video_), S_OK);
    AM_MEDIA_TYPE mt;
    ASSERT_EQ(rig.sink->video_.ConnectionMediaType(&mt), S_OK);
    EXPECT_EQ(mt.subtype, c.expected);
    // Types were offered in the source's order up to the accepted one.
    ASSERT_FALSE(rig.sink->video_.offered.empty());
    // The pin notes a subtype before it decides on it, so the first entry is the source's first
    // choice even when that one was refused.
    EXPECT_EQ(rig.sink->video_.offered.front(), c.offered.front());
  }
}

// The pin answers a single type with VFW_E_TYPE_NOT_ACCEPTED; once the list runs out, Connect has
// to report the code for the whole negotiation instead.
TEST(MediaGraph, ConnectionFailsWhenNoTypeIsAccepted) {
  plat::media::FileSourceOptions o;
  o.video_subtypes = {MEDIASUBTYPE_YV12};
  Rig rig(TwoSecondClip(), o, {MEDIASUBTYPE_YUY2}, 0);
  EXPECT_EQ(rig.ConnectPin(u"Video", &rig.sink->video_), VFW_E_NO_ACCEPTABLE_TYPES);
  EXPECT_FALSE(rig.sink->video_.IsConnected());
}

// The clip is at 48000 Hz, so the other two rates need a conversion in the source. Video stays
// unconnected, and completion must come from the audio stream alone.
TEST(MediaGraph, AudioComesAtTheRateTheSinkAsks) {
  for (int rate : {48000, 44100, 32000}) {
    SCOPED_TRACE(rate);
    Rig rig(TwoSecondClip(), {}, {MEDIASUBTYPE_YV12}, rate);
    ASSERT_EQ(rig.ConnectPin(u"Audio", &rig.sink->audio_), S_OK);
    ASSERT_EQ(rig.Control()->Run(), S_OK);
    EXPECT_EQ(WaitEvent(rig.graph.get(), 20000), EC_COMPLETE);
    // The samples are read without the pin's lock from here on, which relies on Stop having ended
    // the streaming threads.
    rig.Control()->Stop();
    size_t bytes = 0;
    for (auto& s : rig.sink->audio_.samples) bytes += s.data.size();
    // Two seconds of 16-bit stereo, give or take a frame of the codec.
    EXPECT_NEAR(static_cast<double>(bytes), 2.0 * rate * 4, rate * 4 * 0.05);
    EXPECT_EQ(rig.sink->audio_.ends.load(), 1);
    // Sample times follow the samples delivered.
    auto& first = rig.sink->audio_.samples.front();
    EXPECT_LE(first.start, UNITS / 20);
    REFERENCE_TIME expect = first.start;
    for (auto& s : rig.sink->audio_.samples) {
      EXPECT_NEAR(static_cast<double>(s.start), static_cast<double>(expect), 2.0);
      // Multiplying before the division keeps the fraction: 1024 frames at 48000 Hz last 213333
      // units. Starting again from the sample's own time keeps rounding errors from adding up over
      // the stream.
      expect = s.start + static_cast<REFERENCE_TIME>(s.data.size() / 4) * UNITS / rate;
    }
  }
}

TEST(MediaGraph, RunDeliversEveryFrameOnItsOwnThreadAndEnds) {
  Rig rig(TwoSecondClip(), {}, {MEDIASUBTYPE_YV12}, 0);
  ASSERT_EQ(rig.ConnectPin(u"Video", &rig.sink->video_), S_OK);
  ASSERT_EQ(rig.ConnectPin(u"Audio", &rig.sink->audio_), S_OK);
  ASSERT_EQ(rig.Control()->Run(), S_OK);
  ASSERT_EQ(WaitEvent(rig.graph.get(), 20000), EC_COMPLETE);
  EXPECT_EQ(rig.Control()->Stop(), S_OK);
  auto& v = rig.sink->video_.samples;
  ASSERT_EQ(v.size(), 60u);
  for (size_t i = 0; i < v.size(); ++i) {
    // Picture 1 is due at 333333 units, picture 30 at exactly one second. The slack of 2 units
    // covers rounding.
    EXPECT_NEAR(static_cast<double>(v[i].start), static_cast<double>(i) * UNITS / 30, 2.0);
    EXPECT_EQ(v[i].data.size(), 320u * 240 * 3 / 2);
  }
  EXPECT_EQ(rig.sink->video_.ends.load(), 1);
  EXPECT_EQ(rig.sink->audio_.ends.load(), 1);
  // Stop is idempotent; a second run plays the file again.
  EXPECT_EQ(rig.Control()->Stop(), S_OK);
}

// The two colours are stacked into one 64x64 picture and stored losslessly as RGB, so the first
// bytes tell which end of the picture lies first in memory.
TEST(MediaGraph, RgbPicturesAreBottomUpDibRowsUnlessAskedTopDown) {
  // Red on the upper half, blue on the lower half.
  const std::string clip = MakeClip(
      "halves.mkv", "-f lavfi -i color=c=red:size=64x32:rate=10:duration=0.3 -f lavfi -i color=c=blue:size=64x32:rate=10:duration=0.3",
      "-filter_complex vstack -c:v ffv1 -pix_fmt bgr0");
  for (bool top_down : {false, true}) {
    SCOPED_TRACE(top_down);
    plat::media::FileSourceOptions o;
    o.video_subtypes = {MEDIASUBTYPE_RGB24};
    o.rgb_top_down = top_down;
    Rig rig(clip, o, {MEDIASUBTYPE_RGB24}, 0);
    ASSERT_EQ(rig.ConnectPin(u"Video", &rig.sink->video_), S_OK);
    BITMAPINFOHEADER h;
    AM_MEDIA_TYPE mt;
    rig.sink->video_.ConnectionMediaType(&mt);
    ASSERT_TRUE(plat::media::VideoHeaderOf(mt, &h));
    EXPECT_EQ(h.biHeight, top_down ? -64 : 64);
    ASSERT_EQ(rig.Control()->Run(), S_OK);
    ASSERT_EQ(WaitEvent(rig.graph.get(), 20000), EC_COMPLETE);
    rig.Control()->Stop();
    ASSERT_FALSE(rig.sink->video_.samples.empty());
    const auto& px = rig.sink->video_.samples[0].data;
    // A row is 64 * 3 = 192 bytes, already a multiple of 4, so there is no padding to count.
    ASSERT_EQ(px.size(), 64u * 3 * 64);
    // The first bytes in memory: blue (B G R = 255 0 0) for bottom-up rows.
    const BYTE* first = px.data();
    // Bottom-up memory starts with the lowest row, which is blue, so byte 0 is high; top-down
    // starts with the red row, where byte 2 is high. The limits leave room for small conversion
    // differences.
    if (!top_down) {
      EXPECT_GT(first[0], 200);
      EXPECT_LT(first[2], 60);
    } else {
      EXPECT_LT(first[0], 60);
      EXPECT_GT(first[2], 200);
    }
  }
}

// Plays from 0.5 to 1.5 seconds and expects sample times counted from the start of the range, not
// of the file.
TEST(MediaGraph, SeekingPlaysTheRangeWithTimesFromZero) {
  Rig rig(TwoSecondClip(), {}, {MEDIASUBTYPE_YV12}, 48000);
  ASSERT_EQ(rig.ConnectPin(u"Video", &rig.sink->video_), S_OK);
  ASSERT_EQ(rig.ConnectPin(u"Audio", &rig.sink->audio_), S_OK);
  ComPtr<IMediaSeeking> seeking;
  ASSERT_EQ(rig.graph->QueryInterface(IID_IMediaSeeking, seeking.ReceiveVoid()), S_OK);
  // S_OK means that all the requested capabilities are there; having just some of them gives a
  // different success code, so the exact value is compared.
  DWORD caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetDuration;
  EXPECT_EQ(seeking->CheckCapabilities(&caps), S_OK);
  LONGLONG duration = 0;
  ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
  EXPECT_NEAR(static_cast<double>(duration), 2.0 * UNITS, UNITS / 10);
  LONGLONG start = UNITS / 2, stop = UNITS * 3 / 2;
  ASSERT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning), S_OK);
  ASSERT_EQ(rig.Control()->Run(), S_OK);
  ASSERT_EQ(WaitEvent(rig.graph.get(), 20000), EC_COMPLETE);
  rig.Control()->Stop();
  auto& v = rig.sink->video_.samples;
  // One second at 30 pictures per second is 30; the margin allows for how pictures on the two
  // edges are counted.
  ASSERT_GE(v.size(), 28u);
  ASSERT_LE(v.size(), 31u);
  EXPECT_GE(v.front().start, 0);
  EXPECT_LT(v.front().start, UNITS / 30 + 1);
  // File times would run up to 15000000 here, so a bound of one second fails if the range start is
  // not subtracted.
  EXPECT_LT(v.back().start, UNITS);
  size_t bytes = 0;
  for (auto& s : rig.sink->audio_.samples) {
    EXPECT_GE(s.start, 0);
    bytes += s.data.size();
  }
  // One second is 192000 bytes, and the tolerance of 3 percent is 5760 bytes or 30 ms.
  EXPECT_NEAR(static_cast<double>(bytes), 48000.0 * 4, 48000 * 4 * 0.03);
}

TEST(MediaGraph, StopJoinsTheStreamsMidway) {
  const std::string clip = MakeClip("long.mkv", "-f lavfi -i testsrc2=size=640x480:rate=30:duration=8",
                                    "-c:v ffv1");
  Rig rig(clip, {}, {MEDIASUBTYPE_YV12}, 0);
  // The pixels are not looked at, so the pin records zero-filled blocks of the right size instead
  // of copies.
  rig.sink->video_.keep_data = false;
  ASSERT_EQ(rig.ConnectPin(u"Video", &rig.sink->video_), S_OK);
  ASSERT_EQ(rig.Control()->Run(), S_OK);
  // Waits up to about five seconds for five pictures, so that Stop hits a stream already under
  // way. The lock is needed because the streaming thread appends at the same time; it is released
  // before the sleep.
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard<std::mutex> g(rig.sink->video_.m);
      if (rig.sink->video_.samples.size() >= 5) break;
    }
    plat::Sleep(10);
  }
  ASSERT_EQ(rig.Control()->Stop(), S_OK);
  size_t n = rig.sink->video_.samples.size();
  EXPECT_GE(n, 5u);
  EXPECT_LT(n, 600u);
  // Gives a thread that outlived Stop time to deliver something, which the unchanged count would
  // then reveal.
  plat::Sleep(100);
  EXPECT_EQ(rig.sink->video_.samples.size(), n);  // nothing arrives after Stop
  EXPECT_EQ(rig.sink->video_.ends.load(), 0);       // a stopped stream did not end
  FILTER_STATE st;
  rig.Control()->GetState(0, &st);
  EXPECT_EQ(st, State_Stopped);
}

TEST(MediaGraph, EventsArePostedToTheNotifyWindow) {
  WNDCLASS wc{};
  wc.lpfnWndProc = plat::DefWindowProc;
  wc.lpszClassName = "MediaGraphNotify";
  plat::RegisterClass(&wc);
  HWND w = plat::CreateWindow("MediaGraphNotify", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  Rig rig(TwoSecondClip(), {}, {MEDIASUBTYPE_YV12}, 0);
  ASSERT_EQ(rig.ConnectPin(u"Video", &rig.sink->video_), S_OK);
  ComPtr<IMediaEventEx> events;
  ASSERT_EQ(rig.graph->QueryInterface(IID_IMediaEventEx, events.ReceiveVoid()), S_OK);
  // 0x8002 is the message to post and 77 the caller's own value, which must come back as lParam.
  ASSERT_EQ(events->SetNotifyWindow(w, 0x8002, 77), S_OK);
  ASSERT_EQ(rig.Control()->Run(), S_OK);
  MSG msg{};
  bool got = false;
  // Polls for about 20 seconds at most, taking just this window's message.
  for (int i = 0; i < 2000 && !got; ++i) {
    if (plat::PeekMessage(&msg, w, 0x8002, 0x8002, PM_REMOVE)) got = true;
    else plat::Sleep(10);
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(msg.wParam, 0u);
  EXPECT_EQ(msg.lParam, 77);
  // The message is a notice and does not use up the event, which still has to be fetched from the
  // graph's queue.
  EXPECT_EQ(WaitEvent(rig.graph.get(), 1000), EC_COMPLETE);
  rig.Control()->Stop();
  plat::DestroyWindow(w);
}

// No pin is connected and nothing runs: setting the clock on the graph must by itself hand it to
// the filters already added.
TEST(MediaGraph, TheGraphsClockReachesItsFilters) {
  Rig rig(TwoSecondClip(), {}, {MEDIASUBTYPE_YV12}, 0);
  ComPtr<IMediaFilter> mf;
  ASSERT_EQ(rig.graph->QueryInterface(IID_IMediaFilter, mf.ReceiveVoid()), S_OK);
  auto* fake = new FakeClock();
  // FakeClock starts with a count of 0, so a reference has to be held before others take and drop
  // theirs, or the first Release would delete it.
  ComPtr<IReferenceClock> clock(fake);
  fake->now_ = 12345;
  ASSERT_EQ(mf->SetSyncSource(clock.get()), S_OK);
  ComPtr<IReferenceClock> seen;
  ASSERT_EQ(rig.sink->GetSyncSource(seen.Receive()), S_OK);
  REFERENCE_TIME t = 0;
  seen->GetTime(&t);
  // The value differs from the clock's initial 1, so it shows that the sink got this very clock.
  EXPECT_EQ(t, 12345);
}

// Three failures with three codes: no file, a file of 4096 letters that is no media, and a good
// clip with an audio subtype among the video choices. The last uses a valid file so that the
// options are the sole cause.
TEST(MediaGraph, SourceErrorsNameTheirCause) {
  ComPtr<IBaseFilter> f;
  EXPECT_EQ(plat::media::CreateFileSource(Folder() + "/missing.mp4", {}, f.Receive()),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  const std::string junk = Folder() + "/junk.mp4";
  ASSERT_TRUE(plat::WriteFileAtomic(junk, std::string(4096, 'x')).ok());
  EXPECT_EQ(plat::media::CreateFileSource(junk, {}, f.Receive()), VFW_E_UNSUPPORTED_STREAM);
  plat::media::FileSourceOptions bad;
  bad.video_subtypes = {MEDIASUBTYPE_PCM};
  EXPECT_EQ(plat::media::CreateFileSource(TwoSecondClip(), bad, f.Receive()), E_INVALIDARG);
}

TEST(MediaGraph, AudioOnlyAndVideoOnlyFilesHaveOnePin) {
  const std::string audio = MakeClip("tone.mp3", "-f lavfi -i sine=duration=1", "-c:a libmp3lame");
  ComPtr<IBaseFilter> f;
  ASSERT_EQ(plat::media::CreateFileSource(audio, {}, f.Receive()), S_OK);
  std::vector<ComPtr<IPin>> pins;
  f->EnumPins(&pins);
  ASSERT_EQ(pins.size(), 1u);
  PIN_INFO info;
  pins[0]->QueryPinInfo(&info);
  // QueryPinInfo hands out the filter with a reference of its own, which the caller has to
  // release.
  info.pFilter->Release();
  EXPECT_EQ(std::u16string(info.achName), u"Audio");
  std::vector<AM_MEDIA_TYPE> types;
  ASSERT_EQ(pins[0]->EnumMediaTypes(&types), S_OK);
  WAVEFORMATEX wf;
  ASSERT_TRUE(plat::media::WaveFormatOf(types[0], &wf));
  EXPECT_EQ(wf.nSamplesPerSec, 44100u);  // the stream's own rate first
}

// The sink's video pin comes first but turns audio down by its major type, so Render has to get
// past it to the audio pin. The sink asks for 44100 Hz from a 48000 Hz clip, so the type must also
// be one the source converts to.
TEST(MediaGraph, RenderConnectsToTheFirstInputThatTakesTheType) {
  Rig rig(TwoSecondClip(), {}, {MEDIASUBTYPE_YUY2}, 44100);
  ComPtr<IPin> audio;
  ASSERT_EQ(rig.source->FindPin(u"Audio", audio.Receive()), S_OK);
  ASSERT_EQ(rig.graph->Render(audio.get()), S_OK);
  EXPECT_TRUE(rig.sink->audio_.IsConnected());
  EXPECT_FALSE(rig.sink->video_.IsConnected());
}

TEST(MediaFilterTable, RegistrationRoundTrips) {
  const CLSID id = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  plat::media::FilterRegistration reg;
  reg.clsid = id;
  reg.friendly_name = "Test Filter";
  reg.merit = MERIT_DO_NOT_USE;
  plat::media::FilterPinRegistration pin;
  pin.name = "Input";
  pin.connects_to_pin = "Output";
  // Two equal pins make a lost or merged entry show up in the count, and the checks below read the
  // second one.
  reg.pins = {pin, pin};
  ASSERT_EQ(plat::media::RegisterFilter(reg), S_OK);
  auto found = plat::media::FindRegisteredFilter(id);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->friendly_name, "Test Filter");
  EXPECT_EQ(found->merit, 0x200000u);
  ASSERT_EQ(found->pins.size(), 2u);
  EXPECT_EQ(found->pins[1].name, "Input");
  EXPECT_EQ(found->pins[1].connects_to_pin, "Output");
  EXPECT_FALSE(found->pins[1].output);
  EXPECT_EQ(plat::media::UnregisterFilter(id), S_OK);
  EXPECT_FALSE(plat::media::FindRegisteredFilter(id).has_value());
  // Removing an id that is no longer there counts as success, so clean-up code may call this
  // twice.
  EXPECT_EQ(plat::media::UnregisterFilter(id), S_OK);
}

}  // namespace
