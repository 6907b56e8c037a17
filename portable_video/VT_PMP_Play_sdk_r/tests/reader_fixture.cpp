/*
 * Builds the shared test streams once and replaces the reader's video decoder with a function that
 * records its calls. A recorder object installs that function and clears one process-wide state,
 * which the function fills and the recorder's methods read; so one recorder at a time can be in
 * use. The shared PCM comes from a single decoder run over the MP3 frames in order, which makes it
 * comparable with a reader that is asked for frames in the same order.
 */
#include "reader_fixture.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "mp3/mp3_decoder.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "reader/video_binding.h"

namespace pvtest {
namespace {

// The mutex guards calls; the other members are atomic because decoding threads and the test use
// them without the lock.
struct RecorderState {
  std::mutex mutex;
  std::vector<VideoCall> calls;
  std::atomic<int> delay_us{0};
  std::atomic<int> decoding{0};
  std::atomic<bool> released_during_decode{false};
};

RecorderState& State() {
  static RecorderState s;
  return s;
}

// Copies what the parameters point to, so a record stays valid after the caller reuses its
// buffers. Answers 0, success, for every option.
int32_t Record(void*, int32_t option, void* parameters, void*) {
  RecorderState& s = State();
  VideoCall c;
  c.option = option;
  if (option == MP4VDEC_INIT && parameters) c.init = *static_cast<Mp4vDecoderInit*>(parameters);
  if (option == MP4VDEC_SET_POSTPROC && parameters) c.level = static_cast<Mp4vDecoderPostProc*>(parameters)->level;
  if (option == MP4VDEC_RELEASE && s.decoding.load() > 0) s.released_during_decode = true;
  if (option == MP4VDEC_DECODE && parameters) {
    const auto* f = static_cast<Mp4vDecoderFrame*>(parameters);
    const auto* d = static_cast<const uint8_t*>(f->data);
    c.data.assign(d, d + f->length);
    c.output = f->output;
    c.render = f->render;
    c.stride = f->stride;
    s.decoding.fetch_add(1);
    // The wait happens before the lock is taken, so the recorder does not itself serialise calls
    // that overlap. A call is therefore listed when it ends, not when it starts.
    if (const int us = s.delay_us.load()) std::this_thread::sleep_for(std::chrono::microseconds(us));
    s.decoding.fetch_sub(1);
  }
  std::lock_guard<std::mutex> lock(s.mutex);
  s.calls.push_back(std::move(c));
  return 0;
}

}  // namespace

const Media& SharedMedia() {
  static const Media media = [] {
    Media m;
    m.video = EncodeMpeg4(30, 176, 144);
    m.mp3 = EncodeMp3({44100, 2, 1, 128, false, 2.2});
    m.audio = SplitFrames(m.mp3);
    mp3::Decoder d;
    for (const FrameRef& f : m.audio) {
      std::vector<int16_t> pcm(2304);
      int offset = 0, samples = 0;
      const uint8_t* p = m.mp3.data() + f.offset;
      if (d.FindFrame(p, static_cast<int>(f.length), &offset) > 0)
        d.DecodeFrame(p + offset, static_cast<int>(f.length) - offset, pcm.data(), &samples);
      // A frame that gives no samples keeps an empty entry, so index n in pcm stays MP3 frame n.
      pcm.resize(static_cast<size_t>(samples));
      m.pcm.push_back(std::move(pcm));
    }
    return m;
  }();
  return media;
}

std::string WriteTemp(const std::string& name, const Bytes& bytes) {
  const std::string path = plat::Join(plat::TempFolder(), name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

VideoRecorder::VideoRecorder() {
  Clear();
  State().delay_us = 0;
  State().released_during_decode = false;
  // Installed last, after the state has been reset.
  pvread::SetVideoControl(&Record);
}

VideoRecorder::~VideoRecorder() { pvread::SetVideoControl(nullptr); }

// Returns a copy, which later calls of the decoder cannot change.
std::vector<VideoCall> VideoRecorder::Calls() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().calls;
}

void VideoRecorder::Clear() {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().calls.clear();
}

void VideoRecorder::SetDecodeDelayMicroseconds(int us) { State().delay_us = us; }

bool VideoRecorder::ReleasedDuringDecode() { return State().released_during_decode; }

}  // namespace pvtest
