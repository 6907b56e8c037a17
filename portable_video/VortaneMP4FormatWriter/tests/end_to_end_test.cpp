// End to end: the writer created through the COM layer from its registered
// module, fed by the media graph's file source from clips ffmpeg makes for
// the test, set up the way the transcoder sets it up; the files it writes
// are read by ffprobe and ffmpeg and walked by the test's own box reader.
#include <gtest/gtest.h>
#include "VortaneMP4FormatWriter/VortaneMP4FormatWriter.h"
#include "plat/com.h"
#include "plat/com_server.h"
#include <dlfcn.h>
#include "plat/library.h"
#include "plat/registry.h"
#include "writer_test_util.h"
#ifdef VORTANE_WITH_READER
#include "VT_PMP_Play_sdk_r/CVorPMPPlayer.h"
#endif

using namespace wtest;
using plat::ComPtr;

namespace {

std::string ClassesText(const std::string& key, const char* value);

// Registers the module (in the test program's own registry) before any test
// runs, unless it is registered already: the tests run side by side in
// processes of their own, and a registration rewrites the entries.
class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string key = "CLSID\\" + plat::GuidToString(CLSID_VortaneMP4FormatWriter) + "\\InprocServer32";
    if (ClassesText(key, nullptr) == VORTANE_MODULE) return;
    plat::Library module;
    ASSERT_TRUE(module.Load(VORTANE_MODULE).ok());
    auto reg = module.Function<DllRegisterServerFn>("DllRegisterServer");
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), S_OK);
  }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new Environment);

struct ClipSpec {
  const char* size;
  bool audio;
  int rate;
};

std::string Clip(const ClipSpec& c) {
  const std::string name =
      std::string("src_") + c.size + (c.audio ? "_a" + std::to_string(c.rate) : std::string()) + ".mp4";
  std::string args = std::string("-f lavfi -i testsrc2=size=") + c.size + ":rate=30:duration=2";
  if (c.audio) args += " -f lavfi -i sine=frequency=330:sample_rate=" + std::to_string(c.rate) + ":duration=2";
  args += " -c:v libx264 -pix_fmt yuv420p";
  if (c.audio) args += " -c:a aac -ac 2";
  return MakeClip(name, args);
}

struct Conversion {
  ClipSpec clip;
  std::vector<GUID> offered;  // what the source's video pin offers
  DWORD requested;            // what the writer is told to accept
  bool audio = true;
  int audio_rate = 44100;
  int width = 176, height = 144;
  int rotate = 0;
  bool wide = true;
  bool top_down = false;
  std::string clip_path{};  // a clip made elsewhere, in place of `clip`
};

struct Outcome {
  std::string path;
  WPARAM notice = 0xDEAD;
  HRESULT connect_video = E_FAIL, connect_audio = E_FAIL;
};

// Builds the graph, converts, waits for the writer's notice, stops.
// With `stop_midway`, stops the graph once the writer has a second of the clip,
// so that what it wrote is neither nothing nor everything on a busy machine.
Outcome Convert(const Conversion& c, const std::string& out_name, bool stop_midway = false) {
  Outcome o;
  o.path = TestFile(out_name);
  OwnerWindow owner;
  EXPECT_TRUE(SUCCEEDED(plat::CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  {
    ComPtr<IGraphBuilder> graph;
    EXPECT_EQ(plat::media::CreateFilterGraph(graph.Receive()), S_OK);
    plat::media::FileSourceOptions so;
    so.video_subtypes = c.offered;
    so.rgb_top_down = c.top_down;
    ComPtr<IBaseFilter> source;
    EXPECT_EQ(plat::media::CreateFileSource(c.clip_path.empty() ? Clip(c.clip) : c.clip_path, so, source.Receive()), S_OK);
    ComPtr<IBaseFilter> writer;
    EXPECT_EQ(writer.CreateInstance(CLSID_VortaneMP4FormatWriter, IID_IBaseFilter, CLSCTX_INPROC_SERVER), S_OK);
    if (!source || !writer) return o;
    ComPtr<IVortaneMP4FormatWriter> props;
    EXPECT_EQ(writer.As(IID_IVortaneMP4FormatWriter, &props), S_OK);
    graph->AddFilter(source.get(), u"Source");
    graph->AddFilter(writer.get(), u"MP4FileWriter Filter");
    props->put_PropSetAudioSamplingFreq(c.audio_rate);
    DWORD fourcc = c.requested;
    props->put_PropSetVideoSubtype(&fourcc);
    ComPtr<IPin> vout, vin, aout;
    source->FindPin(u"Video", vout.Receive());
    writer->FindPin(u"Video In", vin.Receive());
    o.connect_video = graph->Connect(vout.get(), vin.get());
    if (c.audio && SUCCEEDED(source->FindPin(u"Audio", aout.Receive()))) o.connect_audio = graph->Render(aout.get());
    ComPtr<IFileSinkFilter> sink;
    writer.As(IID_IFileSinkFilter, &sink);
    const std::u16string name = W(o.path);
    sink->SetFileName(name.c_str(), nullptr);
    props->put_PropSetRotate(c.rotate);
    props->put_PropSetAudioBitrate(128);
    props->put_PropSetWideScreen(c.wide);
    props->put_PropSetQValue(2);
    props->put_PropSetAudioSamplingFreq(c.audio_rate);
    props->put_PropSetStartTime(0);
    props->put_PropSetEndTime(0, 1);
    EXPECT_EQ(props->put_PropPutFrameSize(c.width, c.height), S_OK);
    EXPECT_EQ(props->put_PropSetVideFrameNum(15), S_OK);
    props->put_PropSetOwnerWindow(owner.hwnd());
    ComPtr<IMediaControl> control;
    graph.As(IID_IMediaControl, &control);
    EXPECT_EQ(control->Run(), S_OK);
    if (stop_midway) {
      // The position follows the sound until the first picture arrives, then
      // the pictures: wait for a second, give late pictures time to take over
      // the position, and wait for a second again.
      int pos = 0;
      auto wait_for_a_second = [&] {
        pos = 0;
        for (int waited = 0; waited < 60000 && pos < 1; waited += 10) {
          plat::Sleep(10);
          props->get_PropGetCurPos(&pos);
        }
      };
      wait_for_a_second();
      plat::Sleep(300);
      wait_for_a_second();
      EXPECT_GE(pos, 1) << "the writer never got a second of the clip";
      control->Stop();
    }
    EXPECT_TRUE(owner.Wait(WM_STOPTRANSCODEING, 60000, &o.notice));
    control->Stop();
    EXPECT_FALSE(owner.Pending(WM_STOPTRANSCODEING)) << "one notice per conversion";
  }
  plat::CoUninitialize();
  return o;
}

#ifdef VORTANE_WITH_READER
// The suite's own reader opens the file as a marked MP4 file, hands back the
// record as written, decodes every audio frame and takes every video frame
// (and decodes it, once the video decoder is part of the build).
::testing::AssertionResult OurReaderReadsEveryFrame(const std::string& path, const std::vector<uint8_t>& d) {
  CVorPMPPlayer reader;
  if (reader.VT_PMP_Play_Init(path.c_str()) != 0) return ::testing::AssertionFailure() << "the reader refused the file";
  if (reader.kind() != CVorPMPPlayer::kMarkedMp4)
    return ::testing::AssertionFailure() << "the reader took it for kind " << reader.kind();
  _MP4FileHeader h{};
  reader.VT_PMP_Play_GetHeader(&h);
  if (std::memcmp(&h, &d[d.size() - 88], 88) != 0) return ::testing::AssertionFailure() << "the record came back changed";
  std::vector<unsigned char> pcm(4608), rgb(static_cast<size_t>(h.width) * h.height * 3);
  for (uint32_t i = 0; i < h.audio_frames; ++i)
    if (reader.VT_PMP_Play_GetAudio(pcm.data(), static_cast<int>(i)) <= 0)
      return ::testing::AssertionFailure() << "audio frame " << i << " of " << h.audio_frames << " did not decode";
  const uint32_t checked = h.video_frames / 2;
  std::vector<unsigned char> ours;
  for (uint32_t i = 0; i < h.video_frames; ++i) {
    const int r = reader.VT_PMP_Play_GetVideo(rgb.data(), static_cast<int>(i));
    // E_FAIL: the frame was taken, but the build has no video decoder.
    if (r < 0 && r != static_cast<int>(0x80004005u))
      return ::testing::AssertionFailure() << "video frame " << i << " of " << h.video_frames << " was refused (" << r << ")";
    if (i == checked) ours = rgb;
  }
  reader.VT_PMP_Play_Destroy();
#ifdef VORTANE_READER_DECODES
  // The picture of the middle frame is libavcodec's picture of it, give or
  // take the rounding of two decoders and two colour conversions. Ours is
  // bottom-up, ffmpeg's top-down.
  CommandResult raw = RunCommand("ffmpeg -nostdin -v error -i " + qmz_test::ShellQuote(path) + " -vf " +
                                 qmz_test::ShellQuote("select=eq(n\\," + std::to_string(checked) + ")") +
                                 " -frames:v 1 -f rawvideo -pix_fmt bgr24 -");
  const size_t row = static_cast<size_t>(h.width) * 3;
  if (raw.status != 0 || raw.output.size() != row * h.height)
    return ::testing::AssertionFailure() << "ffmpeg gave no picture of frame " << checked;
  double diff = 0;
  for (uint32_t y = 0; y < h.height; ++y)
    for (size_t x = 0; x < row; ++x)
      diff += std::abs(static_cast<int>(ours[(h.height - 1 - y) * row + x]) -
                       static_cast<int>(static_cast<unsigned char>(raw.output[y * row + x])));
  diff /= static_cast<double>(row * h.height);
  if (diff > 2.0) return ::testing::AssertionFailure() << "frame " << checked << " differs from libavcodec's by " << diff << " on average";
#endif
  return ::testing::AssertionSuccess();
}
#endif

constexpr DWORD kRV24 = MAKEFOURCC('R', 'V', '2', '4');
constexpr DWORD kYUY2 = MAKEFOURCC('Y', 'U', 'Y', '2');
constexpr DWORD kYV12 = MAKEFOURCC('Y', 'V', '1', '2');

struct Case {
  const char* name;
  Conversion c;
};

class VortaneWriterEndToEnd : public ::testing::TestWithParam<Case> {};

TEST_P(VortaneWriterEndToEnd, WritesAFileOthersReadAndDecode) {
  const Case& k = GetParam();
  Outcome o = Convert(k.c, std::string(k.name) + ".qvx");
  ASSERT_EQ(o.connect_video, S_OK);
  if (k.c.audio) {
    ASSERT_EQ(o.connect_audio, S_OK);
  }
  EXPECT_EQ(o.notice, 0u);
  const std::vector<uint8_t> d = ReadAll(o.path);
  ASSERT_FALSE(d.empty());
  EXPECT_TRUE(DecodesQuietly(o.path));
  FileInfo f = ReadMp4(d);
  ASSERT_TRUE(f.error.empty()) << f.error;
  std::vector<std::string> order;
  for (auto& b : f.top) order.push_back(b.type);
  EXPECT_EQ(order, (std::vector<std::string>{"mdat", "ftyp", "moov", "skip", "free"}));
  const TrackInfo* video = f.Track(1);
  const TrackInfo* audio = f.Track(2);
  ASSERT_NE(video, nullptr);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(video->width, k.c.width);
  EXPECT_EQ(video->height, k.c.height);
  EXPECT_TRUE(EveryVideoSampleStartsWithVop(d, *video));
  // Two seconds at 15 frames per second (the fill-up may add the audio's tail).
  EXPECT_NEAR(static_cast<double>(video->sizes.size()), 30.0, 2.0);
  EXPECT_NEAR(static_cast<double>(audio->sizes.size()), 2.0 * k.c.audio_rate / 1152 * (k.c.audio ? 1 : 1), 4.0);
  // The record: width and height, the real rate, the VOL where +40 says.
  EXPECT_EQ(f.record[3], static_cast<uint32_t>(k.c.width));
  EXPECT_EQ(f.record[4], static_cast<uint32_t>(k.c.height));
  EXPECT_EQ(f.record[5], 15u);
  EXPECT_EQ(f.record[6], video->sizes.size());
  EXPECT_EQ(f.record[10], video->dsi_offset);
  EXPECT_EQ(video->dsi_length, 24u);
  EXPECT_EQ(d[f.record[10]], 0x00);  // the VOL starts with a start code
  EXPECT_EQ(d[f.record[10] + 3], 0x00);
  // ffprobe sees the picture size and every frame.
  const std::string probed = Probe(o.path, "v:0", "width,height,nb_read_frames");
  EXPECT_NE(probed.find("width=" + std::to_string(k.c.width)), std::string::npos) << probed;
  EXPECT_NE(probed.find("nb_read_frames=" + std::to_string(video->sizes.size())), std::string::npos) << probed;
#ifdef VORTANE_WITH_READER
  EXPECT_TRUE(OurReaderReadsEveryFrame(o.path, d));
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Sources, VortaneWriterEndToEnd,
    ::testing::Values(
        Case{"rgb24_audio_176x144", {{"320x240", true, 44100}, {MEDIASUBTYPE_RGB24}, kRV24}},
        Case{"yuy2_audio_320x240", {{"320x240", true, 44100}, {MEDIASUBTYPE_YUY2}, kYUY2, true, 44100, 320, 240}},
        Case{"yv12_silent_176x144", {{"320x240", false, 0}, {MEDIASUBTYPE_YV12}, kYV12, false}},
        Case{"rgb24_silent_rotate90", {{"320x240", false, 0}, {MEDIASUBTYPE_RGB24}, kRV24, false, 44100, 240, 320, 90}},
        Case{"rgb24_topdown_320x240", {{"320x240", true, 44100}, {MEDIASUBTYPE_RGB24}, kRV24, true, 44100, 320, 240, 0, true, true}},
        Case{"yuy2_wide_letterbox", {{"640x360", true, 44100}, {MEDIASUBTYPE_YUY2}, kYUY2, true, 44100, 320, 240}},
        Case{"yv12_audio48k_176x144", {{"352x288", true, 48000}, {MEDIASUBTYPE_YV12}, kYV12, true, 48000}}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// The registry of a folder of the test's own, while the test runs.
class PrivateRegistry {
 public:
  PrivateRegistry() {
    const char* old = std::getenv("QMZ_CONFIG_DIR");
    old_ = old ? old : "";
    auto folder = plat::UniqueTempFolder("registry");
    EXPECT_TRUE(folder.ok());
    folder_ = *folder;
    ::setenv("QMZ_CONFIG_DIR", folder_.c_str(), 1);
  }
  ~PrivateRegistry() {
    ::setenv("QMZ_CONFIG_DIR", old_.c_str(), 1);
    (void)plat::DeleteFolderTree(folder_);
  }

 private:
  std::string old_, folder_;
};

std::string ClassesText(const std::string& key, const char* value) {
  HKEY k = nullptr;
  if (plat::RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<missing>";
  char buf[1024] = {};
  DWORD size = sizeof(buf) - 1, type = 0;
  LONG r = plat::RegQueryValueEx(k, value, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  plat::RegCloseKey(k);
  return r == ERROR_SUCCESS ? std::string(buf) : "<missing>";
}

bool ModuleLoaded() {
  void* h = ::dlopen(VORTANE_MODULE, RTLD_NOW | RTLD_NOLOAD);
  if (h) ::dlclose(h);
  return h != nullptr;
}

TEST(VortaneWriterModule, RegistrationCreationAndUnloading) {
  PrivateRegistry registry;
  {
    plat::Library module;
    ASSERT_TRUE(module.Load(VORTANE_MODULE).ok());
    ASSERT_EQ(module.Function<DllRegisterServerFn>("DllRegisterServer")(), S_OK);
  }
  const std::string clsid = "CLSID\\" + plat::GuidToString(CLSID_VortaneMP4FormatWriter);
  EXPECT_EQ(ClassesText(clsid + "\\InprocServer32", nullptr), VORTANE_MODULE);
  EXPECT_EQ(ClassesText(clsid + "\\InprocServer32", "ThreadingModel"), "Both");
  auto entry = plat::media::FindRegisteredFilter(CLSID_VortaneMP4FormatWriter);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->friendly_name, "VortaneMP4FormatWriter Filter");
  EXPECT_EQ(entry->merit, 0x200000u);
  ASSERT_EQ(entry->pins.size(), 2u);
  for (auto& pin : entry->pins) {
    EXPECT_EQ(pin.name, "Input");
    EXPECT_EQ(pin.connects_to_pin, "Output");
    EXPECT_FALSE(pin.rendered || pin.output || pin.zero || pin.many);
  }
  // Load, use, unload.
  ASSERT_TRUE(SUCCEEDED(plat::CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  {
    ComPtr<IVortaneMP4FormatWriter> props;
    ASSERT_EQ(props.CreateInstance(CLSID_VortaneMP4FormatWriter, IID_IVortaneMP4FormatWriter, CLSCTX_INPROC_SERVER), S_OK);
    EXPECT_TRUE(ModuleLoaded());
    int pos = -1;
    EXPECT_EQ(props->get_PropGetCurPos(&pos), S_OK);
    EXPECT_EQ(pos, 0);
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(props.As(IID_IBaseFilter, &filter), S_OK);
    CLSID id = GUID_NULL;
    filter->GetClassID(&id);
    EXPECT_EQ(id, CLSID_VortaneMP4FormatWriter);
    ComPtr<IUnknown> aggregated;
    IUnknown* outer = props.get();
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(plat::CoGetClassObject(CLSID_VortaneMP4FormatWriter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                     factory.ReceiveVoid()),
              S_OK);
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, aggregated.ReceiveVoid()), CLASS_E_NOAGGREGATION);
  }
  plat::CoFreeUnusedLibraries();
  EXPECT_FALSE(ModuleLoaded());
  plat::CoUninitialize();
  // Unregistering removes both entries; registering again restores them.
  plat::Library module;
  ASSERT_TRUE(module.Load(VORTANE_MODULE).ok());
  EXPECT_EQ(module.Function<DllUnregisterServerFn>("DllUnregisterServer")(), S_OK);
  EXPECT_EQ(ClassesText(clsid + "\\InprocServer32", nullptr), "<missing>");
  EXPECT_FALSE(plat::media::FindRegisteredFilter(CLSID_VortaneMP4FormatWriter).has_value());
  EXPECT_EQ(module.Function<DllRegisterServerFn>("DllRegisterServer")(), S_OK);
  EXPECT_EQ(ClassesText(clsid + "\\InprocServer32", nullptr), VORTANE_MODULE);
}

// A conversion stopped midway: a complete file of what was converted, and
// the notice that it was cut short.
TEST(VortaneWriterEndToEndStop, AStopMidwayLeavesACompleteShorterFile) {
  Conversion c{{"320x240", true, 44100}, {MEDIASUBTYPE_YV12}, kYV12};
  const std::string clip = MakeClip("long_640x480.mp4",
                                    "-f lavfi -i testsrc2=size=640x480:rate=30:duration=20 -f lavfi -i "
                                    "sine=frequency=330:sample_rate=44100:duration=20 -c:v libx264 -preset ultrafast "
                                    "-pix_fmt yuv420p -c:a aac -ac 2");
  c.clip_path = clip;
  Outcome o = Convert(c, "stopped.qvx", true);
  EXPECT_EQ(o.notice, 1u);
  const std::vector<uint8_t> d = ReadAll(o.path);
  FileInfo f = ReadMp4(d);
  ASSERT_TRUE(f.error.empty()) << f.error;
  ASSERT_NE(f.Track(1), nullptr);
  EXPECT_GT(f.Track(1)->sizes.size(), 0u);
  EXPECT_LT(f.Track(1)->sizes.size(), 300u);
  EXPECT_TRUE(EveryVideoSampleStartsWithVop(d, *f.Track(1)));
  EXPECT_TRUE(DecodesQuietly(o.path));
#ifdef VORTANE_WITH_READER
  EXPECT_TRUE(OurReaderReadsEveryFrame(o.path, d));
#endif
}

}  // namespace
