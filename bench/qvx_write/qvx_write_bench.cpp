// Converting a 30-second 640x480, 30 fps clip with stereo 44.1 kHz audio
// (H.264 and AAC, made by ffmpeg at the start) into a 320x240, 15 fps
// portable-video file through the media graph and the writer filter
// (quantiser 2 to 4, MP3 at 128 kbit/s), and the same conversion by the
// ffmpeg program to MPEG-4 Part 2 and MP3 in an MP4 file, one thread per
// codec and filter on both sides. Wall time, best of three; the last line is
//   ratio qvx_vs_ffmpeg X      (ffmpeg's time / ours; above 1: we are faster)
// QMZ_BENCH_KEEP=path keeps our file there.
//
//   bench_qvx_write [--seconds=N] [--runs=N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/media.h"
#include "plat/text.h"
#include "writer_filter.h"

namespace {

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool Run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// One conversion through the graph and the filter; false when it failed.
bool ConvertOurs(const std::string& clip, const std::string& out) {
  plat::ComPtr<IGraphBuilder> graph;
  if (FAILED(plat::media::CreateFilterGraph(graph.Receive()))) return false;
  plat::media::FileSourceOptions so;
  so.decoder_threads = 1;
  plat::ComPtr<IBaseFilter> source;
  if (FAILED(plat::media::CreateFileSource(clip, so, source.Receive()))) return false;
  auto* writer = new vortane::WriterFilter();
  plat::ComPtr<IBaseFilter> writer_ref(writer);
  graph->AddFilter(source.get(), u"Source");
  graph->AddFilter(writer, u"MP4FileWriter Filter");
  writer->put_PropSetAudioSamplingFreq(44100);
  DWORD fourcc = MAKEFOURCC('Y', 'V', '1', '2');
  writer->put_PropSetVideoSubtype(&fourcc);
  plat::ComPtr<IPin> vout, vin, aout;
  source->FindPin(u"Video", vout.Receive());
  writer->FindPin(u"Video In", vin.Receive());
  source->FindPin(u"Audio", aout.Receive());
  if (FAILED(graph->Connect(vout.get(), vin.get())) || FAILED(graph->Render(aout.get()))) return false;
  const std::u16string name = plat::Utf8ToUtf16Lossy(out);
  writer->SetFileName(name.c_str(), nullptr);
  writer->put_PropSetRotate(0);
  writer->put_PropSetAudioBitrate(128);
  writer->put_PropSetWideScreen(1);
  writer->put_PropSetQValue(2);
  writer->put_PropSetStartTime(0);
  writer->put_PropSetEndTime(0, 1);
  writer->put_PropPutFrameSize(320, 240);
  writer->put_PropSetVideFrameNum(15);
  plat::ComPtr<IMediaControl> control;
  plat::ComPtr<IMediaEventEx> events;
  graph.As(IID_IMediaControl, &control);
  graph.As(IID_IMediaEventEx, &events);
  if (FAILED(control->Run())) return false;
  // The writer finishes the file inside the last stream's end, before the
  // graph hears that every stream has ended.
  long code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  bool complete = SUCCEEDED(events->GetEvent(&code, &p1, &p2, 600000)) && code == EC_COMPLETE;
  control->Stop();
  return complete && writer->finished();
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 30, runs = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) seconds = std::atoi(argv[i] + 10);
    if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::atoi(argv[i] + 7);
  }
  auto folder = plat::UniqueTempFolder("bench_qvx");
  if (!folder) {
    std::fprintf(stderr, "no temporary folder\n");
    return 1;
  }
  const std::string dir = *folder;
  const std::string clip = dir + "/clip.mp4";
  const std::string secs = std::to_string(seconds);
  std::printf("making a %s-second 640x480 30 fps H.264/AAC clip...\n", secs.c_str());
  if (!Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x480:rate=30:duration=" + secs +
           " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + secs +
           " -c:v libx264 -pix_fmt yuv420p -c:a aac -ac 2 '" + clip + "'")) {
    std::fprintf(stderr, "ffmpeg could not make the clip\n");
    return 1;
  }
  const std::string ours = dir + "/ours.qvx";
  const std::string theirs = dir + "/ffmpeg.mp4";
  const std::string reference = "ffmpeg -nostdin -v error -y -filter_threads 1 -threads 1 -i '" + clip +
                                "' -vf scale=320:240,fps=15 -c:v mpeg4 -b:v 350k -qmin 2 -qmax 4 -g 15 -bf 0 "
                                "-c:a libmp3lame -b:a 128k -threads 1 '" + theirs + "'";
  double best_ours = 1e9, best_ref = 1e9;
  for (int r = 0; r < runs; ++r) {
    double t0 = Now();
    if (!ConvertOurs(clip, ours)) {
      std::fprintf(stderr, "our conversion failed\n");
      return 1;
    }
    double t1 = Now();
    if (!Run(reference)) {
      std::fprintf(stderr, "the ffmpeg conversion failed\n");
      return 1;
    }
    double t2 = Now();
    best_ours = std::min(best_ours, t1 - t0);
    best_ref = std::min(best_ref, t2 - t1);
    std::printf("run %d: ours %.3f s, ffmpeg %.3f s\n", r + 1, t1 - t0, t2 - t1);
  }
  const auto size_ours = plat::FileSize(ours);
  const auto size_ref = plat::FileSize(theirs);
  std::printf("best: ours %.3f s (%llu bytes), ffmpeg %.3f s (%llu bytes)\n", best_ours,
              static_cast<unsigned long long>(size_ours ? *size_ours : 0), best_ref,
              static_cast<unsigned long long>(size_ref ? *size_ref : 0));
  if (const char* keep = std::getenv("QMZ_BENCH_KEEP")) {
    if (plat::CopyFile(ours, keep, false).ok()) std::printf("kept %s\n", keep);
  }
  (void)plat::DeleteFolderTree(dir);
  std::printf("ratio qvx_vs_ffmpeg %.3f\n", best_ref / best_ours);
  return 0;
}
