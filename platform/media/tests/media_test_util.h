// Helpers of the media tests: clips made by Debian's ffmpeg at test time,
// a sink filter that records what reaches it, and a clock the test moves.
#pragma once
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/media.h"
#include "plat/media_base.h"
#include "plat/text.h"
#include "qmz_outside_tools.h"

namespace mediatest {

// Runs a shell command; true when it exited with 0.
inline bool Run(const std::string& cmd) { return qmz_test::RunCommand(cmd).status == 0; }

// A folder of the test's own under the temporary folder.
inline std::string Folder() {
  static std::string folder = [] {
    auto f = plat::UniqueTempFolder("mediatest");
    return f ? *f : std::string("/tmp");
  }();
  return folder;
}

// Makes (once per name) a clip with ffmpeg: `input` are its -f lavfi
// sources and `codec` the output options, e.g.
//   MakeClip("a.mp4", "-f lavfi -i testsrc2=size=320x240:rate=30:duration=2", "-c:v libx264")
inline std::string MakeClip(const std::string& name, const std::string& input, const std::string& codec) {
  const std::string path = Folder() + "/" + name;
  if (!plat::FileExists(path)) {
    const std::string cmd = "ffmpeg -nostdin -v error -y " + input + " " + codec + " " + qmz_test::ShellQuote(path);
    EXPECT_TRUE(Run(cmd)) << cmd;
  }
  return path;
}

// A clock whose time the test sets.
class FakeClock final : public IReferenceClock {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IReferenceClock) {
      *ppv = static_cast<IReferenceClock*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT GetTime(REFERENCE_TIME* t) override {
    if (fail_) return E_FAIL;
    *t = now_;
    return S_OK;
  }
  std::atomic<REFERENCE_TIME> now_{1};
  std::atomic<bool> fail_{false};

 private:
  std::atomic<ULONG> refs_{0};
};

struct Received {
  REFERENCE_TIME start = 0, end = 0;
  std::vector<BYTE> data;
};

class RecordingSink;

class RecordingPin final : public plat::media::BaseInputPin {
 public:
  RecordingPin(RecordingSink* owner, plat::CriticalSection* lock, std::u16string name, GUID major,
               std::vector<GUID> subtypes, int rate);
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* mt) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;

  std::mutex m;
  std::vector<Received> samples;
  std::vector<GUID> offered;  // subtypes offered, in order
  std::atomic<int> ends{0};
  std::atomic<bool> keep_data{true};

 private:
  GUID major_;
  std::vector<GUID> subtypes_;
  int rate_;
};

// A sink with a "Video" input accepting the given subtypes and an "Audio"
// input accepting 16-bit stereo PCM at one rate (0: any).
class RecordingSink final : public plat::media::BaseFilter {
 public:
  RecordingSink(std::vector<GUID> video_subtypes, int audio_rate)
      : BaseFilter(GUID_NULL, &lock_),
        video_(this, &lock_, u"Video", MEDIATYPE_Video, std::move(video_subtypes), 0),
        audio_(this, &lock_, u"Audio", MEDIATYPE_Audio, {MEDIASUBTYPE_PCM}, audio_rate) {}
  int GetPinCount() override { return 2; }
  IPin* GetPin(int i) override {
    if (i == 0) return &video_;
    if (i == 1) return &audio_;
    return nullptr;
  }
  plat::CriticalSection lock_;
  RecordingPin video_;
  RecordingPin audio_;
};

inline RecordingPin::RecordingPin(RecordingSink* owner, plat::CriticalSection* lock, std::u16string name, GUID major,
                                  std::vector<GUID> subtypes, int rate)
    : BaseInputPin(owner, lock, std::move(name)), major_(major), subtypes_(std::move(subtypes)), rate_(rate) {}

inline HRESULT RecordingPin::CheckMediaType(const AM_MEDIA_TYPE* mt) {
  if (mt->majortype != major_) return VFW_E_TYPE_NOT_ACCEPTED;
  offered.push_back(mt->subtype);
  bool known = false;
  for (auto& s : subtypes_) known = known || s == mt->subtype;
  if (!known) return VFW_E_TYPE_NOT_ACCEPTED;
  if (major_ == MEDIATYPE_Audio) {
    WAVEFORMATEX wf;
    if (!plat::media::WaveFormatOf(*mt, &wf)) return E_FAIL;
    if (wf.nChannels != 2 || wf.wBitsPerSample != 16) return VFW_E_TYPE_NOT_ACCEPTED;
    if (rate_ && static_cast<int>(wf.nSamplesPerSec) != rate_) return VFW_E_TYPE_NOT_ACCEPTED;
  }
  return S_OK;
}

inline HRESULT RecordingPin::Receive(IMediaSample* sample) {
  Received r;
  sample->GetTime(&r.start, &r.end);
  BYTE* p = nullptr;
  sample->GetPointer(&p);
  if (keep_data) r.data.assign(p, p + sample->GetActualDataLength());
  else r.data.resize(static_cast<size_t>(sample->GetActualDataLength()));
  std::lock_guard<std::mutex> g(m);
  samples.push_back(std::move(r));
  return S_OK;
}

inline HRESULT RecordingPin::EndOfStream() {
  ++ends;
  return S_OK;
}

// Waits up to ms for the graph's next event; the code, or -1.
inline long WaitEvent(IGraphBuilder* graph, LONG ms) {
  plat::ComPtr<IMediaEventEx> events;
  if (FAILED(graph->QueryInterface(IID_IMediaEventEx, events.ReceiveVoid()))) return -1;
  long code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  if (FAILED(events->GetEvent(&code, &p1, &p2, ms))) return -1;
  return code;
}

inline std::u16string W(const std::string& s) { return plat::Utf8ToUtf16Lossy(s); }

}  // namespace mediatest
