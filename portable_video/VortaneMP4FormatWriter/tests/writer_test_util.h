// Helpers of the writer's tests: clips made by Debian's ffmpeg, commands
// with their output, a reader of MP4 boxes written for the tests alone (it
// shares nothing with the writer), a fake encoder, a fake clock, buffers
// with a guard page behind them, and a window that collects the owner's
// messages.
#pragma once
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/media.h"
#include "plat/text.h"
#include "plat/thread.h"
#include "plat/window.h"
#include "qmz_outside_tools.h"

namespace wtest {

// ---- commands and clips -------------------------------------------------------------

struct CommandResult {
  int status = -1;
  std::string output;  // standard output and standard error together
};

// A shell command line through the suite's runner of outside programs
// (stopped after two minutes).
inline CommandResult RunCommand(const std::string& cmd) {
  qmz_test::CommandOutput o = qmz_test::RunCommand(cmd);
  return CommandResult{o.status, o.out + o.err};
}

// The test program's own folder (under its temporary folder); clips made
// there by one run are used again by the next.
inline std::string Folder() {
  static std::string folder = [] {
    std::string f = plat::TempFolder() + "/writertest";
    (void)plat::CreateFolders(f);
    return f;
  }();
  return folder;
}

// A file name of the running test's own in Folder(): the tests of one
// program run side by side in processes of their own.
inline std::string TestFile(const std::string& suffix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name() + "." + suffix;
  for (char& c : name)
    if (c == '/') c = '_';
  return Folder() + "/" + name;
}

// A clip made once per name by ffmpeg from lavfi sources (written beside
// and renamed into place, so a test running alongside never reads half of it).
inline std::string MakeClip(const std::string& name, const std::string& args) {
  const std::string path = Folder() + "/" + name;
  if (!plat::FileExists(path)) {
    const std::string part = path + "." + std::to_string(::getpid()) + ".part.mp4";
    CommandResult r = RunCommand("ffmpeg -nostdin -v error -y " + args + " " + qmz_test::ShellQuote(part));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(plat::MoveFile(part, path, true).ok());
  }
  return path;
}

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  auto r = plat::ReadFileBytes(path);
  return r ? *r : std::vector<uint8_t>{};
}

// ---- a reader of MP4 boxes ---------------------------------------------------------

inline uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
inline uint64_t Be64(const uint8_t* p) { return (uint64_t{Be32(p)} << 32) | Be32(p + 4); }
inline uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

struct Box {
  std::string type;
  uint64_t offset = 0;  // of the header
  uint64_t size = 0;
  std::vector<Box> children;
  const Box* Find(const std::string& t) const {
    for (auto& c : children)
      if (c.type == t) return &c;
    return nullptr;
  }
  std::vector<std::string> ChildTypes() const {
    std::vector<std::string> v;
    for (auto& c : children) v.push_back(c.type);
    return v;
  }
};

inline bool IsContainer(const std::string& t) {
  return t == "moov" || t == "trak" || t == "mdia" || t == "minf" || t == "dinf" || t == "stbl";
}

// Walks boxes in [begin, end); false when a size leaves its parent.
inline bool WalkBoxes(const std::vector<uint8_t>& d, uint64_t begin, uint64_t end, std::vector<Box>* out) {
  uint64_t at = begin;
  while (at < end) {
    if (end - at < 8) return false;
    Box b;
    b.offset = at;
    b.size = Be32(&d[at]);
    b.type.assign(reinterpret_cast<const char*>(&d[at + 4]), 4);
    if (b.size < 8 || at + b.size > end) return false;
    if (IsContainer(b.type) && !WalkBoxes(d, at + 8, at + b.size, &b.children)) return false;
    out->push_back(b);
    at += b.size;
  }
  return true;
}

// What the tests look at in a written file.
struct TrackInfo {
  uint32_t track_id = 0;
  int version = 0;        // of tkhd, mdhd
  uint32_t timescale = 0;
  uint64_t duration = 0;  // mdhd
  std::vector<uint32_t> deltas;   // stts, one per sample
  std::vector<uint32_t> sizes;    // stsz
  std::vector<uint32_t> offsets;  // stco
  uint32_t stsc_entries = 0;
  std::string entry;      // mp4v or mp4a
  uint16_t width = 0, height = 0;  // of mp4v
  uint32_t sample_rate = 0;        // of mp4a
  uint64_t dsi_offset = 0;         // file offset of the decoder specific info's bytes
  uint32_t dsi_length = 0;
};

struct FileInfo {
  std::vector<Box> top;
  int mvhd_version = 0;
  uint32_t mvhd_timescale = 0;
  uint64_t mvhd_duration = 0;
  std::vector<TrackInfo> tracks;  // in moov order
  uint32_t record[22] = {};       // the last 88 bytes as little-endian words
  std::string error;
  const TrackInfo* Track(uint32_t id) const {
    for (auto& t : tracks)
      if (t.track_id == id) return &t;
    return nullptr;
  }
};

inline TrackInfo ReadTrak(const std::vector<uint8_t>& d, const Box& trak, std::string* err) {
  TrackInfo t;
  const Box* tkhd = trak.Find("tkhd");
  const Box* mdia = trak.Find("mdia");
  if (!tkhd || !mdia) {
    *err = "trak without tkhd or mdia";
    return t;
  }
  const uint8_t* p = &d[tkhd->offset + 8];
  t.version = p[0];
  t.track_id = t.version == 1 ? Be32(p + 4 + 16) : Be32(p + 4 + 8);
  const Box* mdhd = mdia->Find("mdhd");
  const Box* minf = mdia->Find("minf");
  if (!mdhd || !minf || !minf->Find("stbl")) {
    *err = "mdia without mdhd, minf or stbl";
    return t;
  }
  p = &d[mdhd->offset + 8];
  if (p[0] == 1) {
    t.timescale = Be32(p + 4 + 16);
    t.duration = Be64(p + 4 + 20);
  } else {
    t.timescale = Be32(p + 4 + 8);
    t.duration = Be32(p + 4 + 12);
  }
  const Box* stbl = minf->Find("stbl");
  for (const Box& b : stbl->children) {
    const uint8_t* q = &d[b.offset + 12];
    if (b.type == "stts") {
      uint32_t n = Be32(q);
      for (uint32_t i = 0; i < n; ++i)
        for (uint32_t k = 0; k < Be32(q + 4 + 8 * i); ++k) t.deltas.push_back(Be32(q + 8 + 8 * i));
    } else if (b.type == "stsz") {
      uint32_t n = Be32(q + 4);
      for (uint32_t i = 0; i < n; ++i) t.sizes.push_back(Be32(q + 8 + 4 * i));
    } else if (b.type == "stco") {
      uint32_t n = Be32(q);
      for (uint32_t i = 0; i < n; ++i) t.offsets.push_back(Be32(q + 4 + 4 * i));
    } else if (b.type == "stsc") {
      t.stsc_entries = Be32(q);
    } else if (b.type == "stsd") {
      const uint64_t e = b.offset + 16;
      t.entry.assign(reinterpret_cast<const char*>(&d[e + 4]), 4);
      uint64_t esds = 0;
      if (t.entry == "mp4v") {
        t.width = Be16(&d[e + 32]);
        t.height = Be16(&d[e + 34]);
        esds = e + 86;
      } else {
        t.sample_rate = Be32(&d[e + 32]) >> 16;
        esds = e + 36;
      }
      // The decoder specific info: tag 5 inside the ES descriptor.
      const uint64_t end = esds + Be32(&d[esds]);
      for (uint64_t k = esds + 12; k + 5 < end; ++k) {
        if (d[k] == 0x05 && d[k + 1] == 0x80 && d[k + 2] == 0x80 && d[k + 3] == 0x80) {
          t.dsi_length = d[k + 4];
          t.dsi_offset = k + 5;
          break;
        }
      }
    }
  }
  return t;
}

inline FileInfo ReadMp4(const std::vector<uint8_t>& d) {
  FileInfo info;
  if (d.size() < 88 || !WalkBoxes(d, 0, d.size(), &info.top)) {
    info.error = "the boxes do not tile the file";
    return info;
  }
  for (int i = 0; i < 22; ++i) info.record[i] = Le32(&d[d.size() - 88 + 4 * static_cast<size_t>(i)]);
  const Box* moov = nullptr;
  for (auto& b : info.top)
    if (b.type == "moov") moov = &b;
  if (!moov) {
    info.error = "no moov";
    return info;
  }
  const Box* mvhd = moov->Find("mvhd");
  if (!mvhd) {
    info.error = "no mvhd";
    return info;
  }
  const uint8_t* p = &d[mvhd->offset + 8];
  info.mvhd_version = p[0];
  if (p[0] == 1) {
    info.mvhd_timescale = Be32(p + 4 + 16);
    info.mvhd_duration = Be64(p + 4 + 20);
  } else {
    info.mvhd_timescale = Be32(p + 4 + 8);
    info.mvhd_duration = Be32(p + 4 + 12);
  }
  for (auto& c : moov->children)
    if (c.type == "trak") info.tracks.push_back(ReadTrak(d, c, &info.error));
  return info;
}

// Every video sample starts with a VOP start code.
inline ::testing::AssertionResult EveryVideoSampleStartsWithVop(const std::vector<uint8_t>& d, const TrackInfo& t) {
  for (size_t i = 0; i < t.offsets.size(); ++i) {
    const uint64_t o = t.offsets[i];
    if (o + 4 > d.size() || d[o] != 0 || d[o + 1] != 0 || d[o + 2] != 1 || d[o + 3] != 0xB6)
      return ::testing::AssertionFailure() << "video sample " << i << " at " << o << " does not start with 00 00 01 B6";
  }
  return ::testing::AssertionSuccess();
}

// ffprobe and ffmpeg read and decode the file without a word: ffprobe
// prints the codec names and nothing else, ffmpeg prints nothing.
inline ::testing::AssertionResult DecodesQuietly(const std::string& path) {
  CommandResult probe = RunCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + qmz_test::ShellQuote(path));
  if (probe.status != 0) return ::testing::AssertionFailure() << "ffprobe failed: " << probe.output;
  size_t pos = 0;
  while (pos < probe.output.size()) {
    size_t end = probe.output.find('\n', pos);
    if (end == std::string::npos) end = probe.output.size();
    const std::string line = probe.output.substr(pos, end - pos);
    if (line != "mpeg4" && line != "mp3") return ::testing::AssertionFailure() << "ffprobe said: " << probe.output;
    pos = end + 1;
  }
  CommandResult decode = RunCommand("ffmpeg -nostdin -v error -i " + qmz_test::ShellQuote(path) + " -f null -");
  if (decode.status != 0 || !decode.output.empty())
    return ::testing::AssertionFailure() << "ffmpeg said: " << decode.output;
  return ::testing::AssertionSuccess();
}

// ffprobe's answer for one stream entry (e.g. "width").
inline std::string Probe(const std::string& path, const std::string& stream, const std::string& entries) {
  CommandResult r = RunCommand("ffprobe -v error -select_streams " + stream + " -count_frames -show_entries stream=" +
                               entries + " -of default=nw=1 " + qmz_test::ShellQuote(path));
  return r.output;
}

// ---- a fake encoder -------------------------------------------------------------------

// Frames: after each Init, a 21-byte header (video object, video object
// layer) before the first VOP; every frame is 00 00 01 B6, the picture's
// first luma byte, the frame's number, then filler up to `length` bytes.
class FakeEncoder final : public plat::media::VideoEncoder {
 public:
  struct Log {
    std::vector<int> first_luma;  // per encoded frame
    std::vector<plat::media::VideoEncoderSettings> inits;
    int header_length = 21;
    std::vector<size_t> lengths = {40, 41, 42, 43};  // cycled
  };
  explicit FakeEncoder(Log* log) : log_(log) {}
  plat::Status Init(const plat::media::VideoEncoderSettings& s) override {
    settings_ = s;
    log_->inits.push_back(s);
    fresh_ = true;
    return plat::Status();
  }
  plat::Status Encode(const BYTE* i420, std::vector<BYTE>* out, bool* key) override {
    out->clear();
    if (fresh_) {
      out->assign(static_cast<size_t>(log_->header_length), 0x5A);
      const BYTE vo[8] = {0, 0, 1, 0, 0, 0, 1, 0x20};
      std::memcpy(out->data(), vo, 8);
      fresh_ = false;
    }
    const size_t n = log_->lengths[log_->first_luma.size() % log_->lengths.size()];
    const size_t at = out->size();
    out->resize(at + n, 0x33);
    (*out)[at] = 0;
    (*out)[at + 1] = 0;
    (*out)[at + 2] = 1;
    (*out)[at + 3] = 0xB6;
    (*out)[at + 4] = i420[0];
    (*out)[at + 5] = static_cast<BYTE>(log_->first_luma.size());
    log_->first_luma.push_back(i420[0]);
    if (key) *key = false;
    return plat::Status();
  }

 private:
  Log* log_;
  plat::media::VideoEncoderSettings settings_;
  bool fresh_ = true;
};

inline std::function<plat::Result<std::unique_ptr<plat::media::VideoEncoder>>(const plat::media::VideoEncoderSettings&)>
FakeEncoderFactory(FakeEncoder::Log* log) {
  return [log](const plat::media::VideoEncoderSettings& s) -> plat::Result<std::unique_ptr<plat::media::VideoEncoder>> {
    auto e = std::make_unique<FakeEncoder>(log);
    (void)e->Init(s);
    return std::unique_ptr<plat::media::VideoEncoder>(std::move(e));
  };
}

// ---- a fake clock -------------------------------------------------------------------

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
    *t = now;
    return S_OK;
  }
  std::atomic<REFERENCE_TIME> now{UNITS};

 private:
  std::atomic<ULONG> refs_{0};
};

// ---- guarded buffers -----------------------------------------------------------------

// n bytes that end right before an inaccessible page: a read or write past
// the end faults.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t n) : n_(n) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    pages_ = (n + page - 1) / page + 1;
    total_ = pages_ * page;
    base_ = static_cast<uint8_t*>(::mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ::mprotect(base_ + total_ - page, page, PROT_NONE);
    data_ = base_ + total_ - page - n;
  }
  ~GuardedBuffer() { ::munmap(base_, total_); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;
  uint8_t* data() { return data_; }
  size_t size() const { return n_; }
  // From now on a write faults too.
  void ReadOnly() {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    ::mprotect(base_, total_ - page, PROT_READ);
  }

 private:
  size_t n_, pages_ = 0, total_ = 0;
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
};

// ---- the owner window ----------------------------------------------------------------

// A hidden window on the test's thread; Wait pumps until a message comes.
class OwnerWindow {
 public:
  OwnerWindow() {
    static bool registered = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = plat::DefWindowProc;
      wc.lpszClassName = "WriterTestOwner";
      return plat::RegisterClass(&wc) != 0;
    }();
    (void)registered;
    hwnd_ = plat::CreateWindow("WriterTestOwner", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }
  ~OwnerWindow() { plat::DestroyWindow(hwnd_); }
  HWND hwnd() const { return hwnd_; }
  // The next posted message with that number within ms, else false.
  bool Wait(UINT msg, DWORD ms, WPARAM* wparam) {
    const uint64_t end = plat::GetTickCount64() + ms;
    MSG m{};
    for (;;) {
      if (plat::PeekMessage(&m, hwnd_, msg, msg, PM_REMOVE)) {
        if (wparam) *wparam = m.wParam;
        return true;
      }
      if (plat::GetTickCount64() >= end) return false;
      plat::Sleep(5);
    }
  }
  bool Pending(UINT msg) {
    MSG m{};
    return plat::PeekMessage(&m, hwnd_, msg, msg, PM_NOREMOVE) != 0;
  }

 private:
  HWND hwnd_ = nullptr;
};

inline std::u16string W(const std::string& s) { return plat::Utf8ToUtf16Lossy(s); }

}  // namespace wtest
