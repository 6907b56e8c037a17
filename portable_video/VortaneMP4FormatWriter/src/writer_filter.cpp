/*
 * Carries one conversion from the set-up to the written file. Samples go to the video or audio
 * stage, which hand finished records back through the two append methods; these store them in
 * temporary stream files and check sizes and disk space after each one. Both ends of stream, a
 * stop, a silent source or a short disk lead to the same Finish, which merges the streams into the
 * output and posts the result to the owner window. The stages call back into the filter under the
 * receive lock, so a conversion may end in the middle of a stage's own loop; the accepting flag
 * then turns its remaining records away.
 */
#include "writer_filter.h"
#include <sys/statvfs.h>
#include <algorithm>
#include <cstring>
#include "frame_rotator.h"
#include "plat/debug.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/text.h"
#include "plat/window.h"

namespace vortane {

using plat::Log;
using plat::LogF;
using plat::LogLevel;

namespace {

constexpr char kComponent[] = "vortane.writer";
constexpr REFERENCE_TIME kStall = 50000000;  // 5 s
constexpr DWORD kRV24 = MAKEFOURCC('R', 'V', '2', '4');
constexpr DWORD ERROR_INVALID_NAME_CODE = 123;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE_CODE = 206;
constexpr DWORD ERROR_DISK_FULL_CODE = 112;
// Room kept below the 2 GB a file can address, for the boxes and indexes.
constexpr uint64_t kRecordLimit = kMaxFileBytes - (64u << 20);

std::atomic<long> g_live{0};

// Counts the blocks an ordinary user may still take, not all free ones, and widens both factors to
// 64 bits so that the product cannot overflow on a platform with 32-bit fields.
std::optional<uint64_t> StatFree(const std::string& path) {
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

// Fills just the hooks that the caller left empty, so the rest of the filter can call them without
// a test.
WriterEnvironment Complete(WriterEnvironment env) {
  if (!env.free_space) env.free_space = StatFree;
  if (!env.encoder) env.encoder = plat::media::CreateMpeg4Encoder;
  return env;
}

}  // namespace

// The video stage takes its encoder factory from env_, not from the argument, which has been moved
// from. This works because env_ is declared before video_ and so is complete by then.
WriterFilter::WriterFilter(WriterEnvironment env)
    : BaseFilter(CLSID_VortaneMP4FormatWriter, &lock_),
      env_(Complete(std::move(env))),
      video_pin_(this, &lock_),
      audio_pin_(this, &lock_),
      video_(this, env_.encoder),
      audio_(this) {
  video_.SetFastPathAllowed(env_.fast_kernels);
  ++g_live;
}

// A conversion still open here is dropped without an output file; writing one takes a Finish
// beforehand, for example through Stop.
WriterFilter::~WriterFilter() {
  CloseFiles();
  --g_live;
}

long WriterFilter::LiveCount() { return g_live.load(); }

HRESULT WriterFilter::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // These two are refused here with E_FAIL and do not reach the base class.
  if (riid == IID_IMediaPosition || riid == IID_IMediaSeeking) {
    *ppv = nullptr;
    return E_FAIL;
  }
  // Each interface is a separate base with its own address, so the cast has to name the one asked
  // for before the pointer becomes a void pointer.
  if (riid == IID_IFileSinkFilter) {
    *ppv = static_cast<IFileSinkFilter*>(this);
  } else if (riid == IID_IVortaneMP4FormatWriter) {
    *ppv = static_cast<IVortaneMP4FormatWriter*>(this);
  } else {
    return BaseFilter::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

IPin* WriterFilter::GetPin(int index) {
  if (index == 0) return &video_pin_;
  if (index == 1) return &audio_pin_;
  return nullptr;
}

// ---- clock, messages, names ------------------------------------------------------

bool WriterFilter::ClockNow(REFERENCE_TIME* now) {
  // The graph's clock comes first. Without one, a system clock is created on first use and kept;
  // the mutex is needed because the position query gets here without the receive lock.
  plat::ComPtr<IReferenceClock> c = clock();
  if (!c) {
    std::lock_guard<std::mutex> g(clock_mutex_);
    if (!private_clock_) plat::media::CreateSystemClock(private_clock_.Receive());
    c = private_clock_;
  }
  return c && SUCCEEDED(c->GetTime(now));
}

// Posts and does not wait, so the owner's handler cannot hold up a thread that has the receive
// lock. Without an owner window the message is dropped.
void WriterFilter::Notify(UINT msg, WPARAM wparam) {
  HWND owner = owner_.load();
  if (owner) plat::PostMessage(owner, msg, wparam, 0);
}

std::string WriterFilter::OutputName() const {
  auto name = plat::Utf16ToUtf8(file_name_);
  return name ? *name : std::string();
}

// ---- set-up ------------------------------------------------------------------------

HRESULT WriterFilter::CreateFiles() {
  // The name is checked before anything is created, although the output itself is opened at the
  // finish: a conversion without a name fails at its start and not after all the work.
  if (file_name_.empty()) {
    Log(LogLevel::Error, kComponent, "no output file name was given before the graph ran");
    return HRESULT_FROM_WIN32(ERROR_INVALID_NAME_CODE);
  }
  // The folder comes first because the stream files and the box writer are created inside it. A
  // step that fails clears its own pointer, so a later attempt creates that part again instead of
  // taking it for ready.
  if (!folder_) {
    folder_ = std::make_unique<PrivateFolder>();
    plat::Status s = folder_->Create(env_.temp_root);
    if (!s) {
      LogF(LogLevel::Error, kComponent, "%s", s.error().message.c_str());
      folder_.reset();
      return HRESULT_FROM_WIN32(s.error().code);
    }
  }
  if (!streams_) {
    streams_ = std::make_unique<StreamFiles>();
    plat::Status s = streams_->Create(folder_->path());
    if (!s) {
      LogF(LogLevel::Error, kComponent, "%s", s.error().message.c_str());
      streams_.reset();
      return HRESULT_FROM_WIN32(s.error().code);
    }
  }
  if (!boxes_) {
    boxes_ = std::make_unique<Mp4BoxWriter>();
    plat::Status s = boxes_->Create(folder_->path());
    if (!s) {
      LogF(LogLevel::Error, kComponent, "%s", s.error().message.c_str());
      boxes_.reset();
      return HRESULT_FROM_WIN32(s.error().code);
    }
  }
  return S_OK;
}

HRESULT WriterFilter::SetUpConversion() {
  // A new conversion: nothing of an earlier one carries over.
  finished_ = false;
  video_ended_ = audio_ended_ = false;
  recorded_ = 0;
  disk_reported_ = false;
  last_video_arrival_ = 0;
  last_audio_arrival_ = 0;
  last_audio_stamp_ = 0;
  // Has to come before CreateFiles, which keeps whatever already exists, and before accepting_ is
  // set below, since it clears that flag.
  CloseFiles();
  HRESULT hr = CreateFiles();
  if (FAILED(hr)) return hr;

  const BITMAPINFOHEADER h = video_pin_.header();
  const bool have_video = video_pin_.IsConnected();
  if (have_video) {
    video_.SetInputFormat(h.biWidth, h.biHeight, video_pin_.subtype());
    // With this subtype, a source below 176 wide or 128 high sets the preview size itself: 160 x
    // 120 gives a preview of 160 x 120 in place of the default 176 x 128.
    if (video_pin_.requested() == kRV24 && (h.biWidth < 176 || std::abs(h.biHeight) < 128)) {
      preview_w_ = h.biWidth;
      preview_h_ = std::abs(h.biHeight);
    }
  }
  top_down_ = have_video && h.biHeight < 0;
  // The mapped code goes to the stage alone. rotation_ keeps the code the caller set, so a second
  // set-up starts from that and does not map a mapped code again.
  video_.SetRotation(top_down_ ? TopDownRotationCode(rotation_) : rotation_);
  if (have_video) {
    // Start comes after the input format and the rotation, which are settings the stage expects
    // beforehand.
    plat::Status s = video_.Start();
    if (!s) {
      LogF(LogLevel::Error, kComponent, "cannot start the video stage: %s", s.error().message.c_str());
      return HRESULT_FROM_WIN32(s.error().code);
    }
  }
  if (audio_pin_.IsConnected()) {
    plat::Status s = audio_.Start();
    if (!s) {
      LogF(LogLevel::Error, kComponent, "cannot start the audio stage: %s", s.error().message.c_str());
      return HRESULT_FROM_WIN32(s.error().code);
    }
  }
  audio_.ResetGapCounters();
  plat::Status p = preview_.SetUp(out_w_, out_h_, preview_w_, preview_h_);
  // A missing preview does not stop the conversion; the preview query then has its black picture
  // to fall back on.
  if (!p) LogF(LogLevel::Warn, kComponent, "no preview picture: %s", p.error().message.c_str());
  // Set last, so that no record is taken until the files and the connected stages are ready.
  accepting_ = true;
  set_up_ = true;
  return S_OK;
}

HRESULT WriterFilter::Run(REFERENCE_TIME start) {
  std::lock_guard<plat::CriticalSection> g(receive_);
  // A video sample that came before Run may have done the set-up already; repeating it would close
  // the files and lose the records made since.
  if (!set_up_) {
    HRESULT hr = SetUpConversion();
    if (FAILED(hr)) {
      CloseFiles();
      set_up_ = false;
      return hr;
    }
  }
  running_ = true;
  return BaseFilter::Run(start);
}

HRESULT WriterFilter::Pause() {
  std::lock_guard<plat::CriticalSection> g(receive_);
  return BaseFilter::Pause();
}

HRESULT WriterFilter::Stop() {
  std::lock_guard<plat::CriticalSection> g(receive_);
  HRESULT hr = S_OK;
  // Must run before set_up_ is cleared, because Finish writes nothing without it. Clearing it
  // afterwards makes the next Run start a new conversion.
  if (set_up_ && !finished_) hr = Finish(FinishReason::Stop);
  running_ = false;
  set_up_ = false;
  // The filter stops whatever became of the file.
  HRESULT stopped = BaseFilter::Stop();
  // A failure to write the file takes precedence over the base filter's result.
  return FAILED(hr) ? hr : stopped;
}

// ---- samples -------------------------------------------------------------------------

HRESULT WriterFilter::ReceiveVideo(IMediaSample* sample) {
  std::lock_guard<plat::CriticalSection> g(receive_);
  REFERENCE_TIME now = 0;
  // Stamped before any check, so a sample that is dropped below still counts as a sign of life for
  // the stall watchdog.
  if (ClockNow(&now)) last_video_arrival_ = now;
  video_seen_ = true;
  if (!set_up_) {
    HRESULT hr = SetUpConversion();
    if (FAILED(hr)) {
      set_up_ = false;
      return hr;
    }
  }
  BYTE* data = nullptr;
  HRESULT hr = sample->GetPointer(&data);
  if (FAILED(hr)) {
    plat::OutputDebugString("FAILED(hr)");
    return hr;
  }
  const LONG length = sample->GetActualDataLength();
  REFERENCE_TIME start = 0, end = 0;
  if (FAILED(sample->GetTime(&start, &end))) {
    Log(LogLevel::Warn, kComponent, "a video sample without a time was dropped");
    return S_OK;
  }
  // The first picture past the end time acts as the end of the video stream. With a seekable
  // source this test is off and the end comes from the stream itself.
  if (start > end_time_ && !seekable_) {
    plat::OutputDebugString("(prTimeStart> m_llEndTime) &&(m_bSeekable==FALSE)");
    EndOfStreamFrom(true);
    return S_OK;
  }
  if (start < 0) {
    plat::OutputDebugString("prTimeStart < 0");
    return S_OK;
  }
  // Nothing more reaches a finished file.
  if (finished_) return S_OK;
  // The sign is tested first, since a negative length turned into size_t would pass as a huge one.
  // A sample longer than a picture is accepted.
  if (length < 0 || static_cast<size_t>(length) < video_.input_bytes()) {
    LogF(LogLevel::Warn, kComponent, "a video sample of %ld bytes was dropped; a picture has %zu",
         static_cast<long>(length), video_.input_bytes());
    return S_OK;
  }
  video_.ProcessSample(data, start, seekable_, start_time_);
  return S_OK;
}

HRESULT WriterFilter::ReceiveAudio(IMediaSample* sample) {
  REFERENCE_TIME now = 0;
  if (ClockNow(&now)) last_audio_arrival_ = now;
  REFERENCE_TIME start = 0, end = 0;
  if (FAILED(sample->GetTime(&start, &end))) return S_OK;
  const bool seekable = seekable_;
  // Done before the lock is taken, so audio outside the wanted range does not wait for a picture
  // being encoded.
  if (start < start_time_ && !seekable) return S_OK;
  if (start > end_time_ && !seekable) {
    EndOfStreamFrom(false);
    return S_OK;
  }
  // Makes the audio time relative to the start: with a start time of 20,000,000, a sample at
  // 25,000,000 is recorded at 5,000,000, half a second in. A seekable source's stamps are used as
  // they come.
  if (!seekable) start -= start_time_;
  std::lock_guard<plat::CriticalSection> g(receive_);
  // SetUpConversion does not reset this flag, so the block runs once in the filter's life; later
  // conversions have their audio started by the set-up.
  if (!audio_started_once_) {
    audio_started_once_ = true;
    plat::Status s = audio_.Start();
    if (!s) LogF(LogLevel::Error, kComponent, "cannot start the audio stage: %s", s.error().message.c_str());
    audio_.ResetGapCounters();
  }
  audio_exist_ = true;
  // Audio that arrives before Run or after the finish is dropped with S_OK, so the source sees no
  // error.
  if (!running_ || !set_up_ || finished_) return S_OK;
  BYTE* data = nullptr;
  HRESULT hr = sample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  const LONG length = sample->GetActualDataLength();
  if (start < 0 || length <= 0) return S_OK;
  // The start of the newest sample, not its end; Finish repeats the last picture up to this time.
  last_audio_stamp_ = start;
  audio_.AddSample(data, static_cast<size_t>(length), start);
  return S_OK;
}

HRESULT WriterFilter::EndOfStreamFrom(bool video) {
  std::lock_guard<plat::CriticalSection> g(receive_);
  if (video) {
    video_ended_ = true;
    // An audio input that has delivered nothing yet still counts while it is
    // connected: its samples may come after the last picture.
    if (!audio_exist_ && !audio_pin_.IsConnected()) audio_ended_ = true;
  } else {
    audio_ended_ = true;
  }
  // Without a picture the file is written from the audio alone, once the
  // video has ended or there is no video input at all (not while a video
  // input may still deliver its first picture).
  if (!video_seen_ && (video_ended_ || !video_pin_.IsConnected())) {
    if (!set_up_) return S_OK;
    return Finish(FinishReason::Complete);
  }
  // Each stream's end comes through here separately, and the later one finishes the file. If the
  // pair arrives once more, Finish answers S_OK without writing again.
  if (video_ended_ && audio_ended_) {
    HRESULT hr = Finish(FinishReason::Complete);
    video_ended_ = audio_ended_ = false;
    return hr;
  }
  return E_FAIL;
}

// ---- records and the disk -------------------------------------------------------------

HRESULT WriterFilter::AppendVideoRecord(const BYTE* data, uint32_t length, uint64_t time) {
  if (!accepting_ || !streams_) return S_FALSE;
  return AfterAppend(streams_->AppendVideo(data, length, time));
}

HRESULT WriterFilter::AppendAudioRecord(const BYTE* data, uint32_t length, uint64_t time) {
  if (!accepting_ || !streams_) return S_FALSE;
  return AfterAppend(streams_->AppendAudio(data, length, time));
}

HRESULT WriterFilter::AfterAppend(HRESULT hr) {
  // S_FALSE is a success code, so FAILED would let it through to the size and disk checks.
  if (hr == S_FALSE) return hr;
  if (FAILED(hr)) {
    // The record is not in the file (a full disk, an error of the disk):
    // the file is finished with what was recorded before it.
    if (hr == HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL)) hr = HRESULT_FROM_WIN32(ERROR_DISK_FULL_CODE);
    LogF(LogLevel::Error, kComponent, "a record could not be written (0x%08X); the conversion ends here",
         static_cast<unsigned>(hr));
    if (hr == HRESULT_FROM_WIN32(ERROR_DISK_FULL_CODE)) {
      const std::string name = OutputName();
      const BYTE letter = name.empty() ? 0 : static_cast<BYTE>(name[0]);
      // Packs the first byte of the output name with a colon and a backslash, lowest byte first: a
      // name starting with D (0x44) gives 0x5C3A44.
      Notify(WM_DISKFULLTRANSCODING, static_cast<WPARAM>(letter | (0x3A << 8) | (0x5C << 16)));
    }
    Finish(FinishReason::Disk);
    return hr;
  }
  recorded_ = streams_->total();
  // Tested after the append, so the record that crosses the limit is still part of the file, and
  // the stage gets S_OK for it.
  if (streams_->total() > kRecordLimit) {
    Log(LogLevel::Warn, kComponent, "the recorded streams reach the 2 GB a portable-video file can hold; the conversion ends here");
    Finish(FinishReason::Disk);
    return S_OK;
  }
  DiskWatch();
  return S_OK;
}

void WriterFilter::DiskWatch() {
  const std::string output = OutputName();
  std::string folder = plat::Parent(output);
  if (folder.empty()) folder = ".";
  // A file system whose free space cannot be told gives nullopt and does not count as short.
  const auto target = env_.free_space(folder);
  const auto temp = folder_ ? env_.free_space(folder_->path()) : std::nullopt;
  const uint64_t recorded_kb = recorded_ / 1024;
  // In KB, with 1 MB of tolerance: after 300 MB of records (307,200 KB) the target is short once
  // it has less than 306,176 KB free. The temporary folder is short below 1 MB, whatever the
  // recorded size.
  const bool short_target = target && *target / 1024 + 1024 < recorded_kb;
  const bool short_temp = temp && *temp / 1024 < 1024;
  if (!short_target && !short_temp) return;
  const BYTE letter = output.empty() ? 0 : static_cast<BYTE>(output[0]);
  Notify(WM_DISKFULLTRANSCODING, static_cast<WPARAM>(letter | (0x3A << 8) | (0x5C << 16)));
  LogF(LogLevel::Warn, kComponent, "target_remain_size: %llu m_ultotalTempFilesize: %llu, window_remain_size: %llu",
       static_cast<unsigned long long>(target ? *target / 1024 + 1024 : 0), static_cast<unsigned long long>(recorded_kb),
       static_cast<unsigned long long>(temp ? *temp / 1024 : 0));
  // During the fill-up inside Finish, finished_ is already set, so this nested call returns at
  // once and the outer one goes on to write the file.
  Finish(FinishReason::Disk);
}

// ---- the finish -------------------------------------------------------------------------

void WriterFilter::CloseFiles() {
  // The folder goes last because the stream files and the box writer were created in it.
  if (streams_) streams_->Close();
  streams_.reset();
  boxes_.reset();
  folder_.reset();
  accepting_ = false;
}

HRESULT WriterFilter::WriteOutput(bool has_video) {
  if (!streams_ || !boxes_) return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
  // The name is at most 260 characters (SetFileName); its UTF-8 form may be
  // longer, as any name with letters outside ASCII is.
  auto name = plat::Utf16ToUtf8(file_name_);
  if (!name || name->empty()) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME_CODE);
  // An encoder failure gives up the whole file, even if audio was recorded.
  if (has_video && !video_.failure().ok()) return HRESULT_FROM_WIN32(video_.failure().error().code);
  // A video input that produced no frame (an unknown rotation code) leaves
  // an audio file, not an empty video track.
  if (has_video && (streams_->video_records() == 0 || video_.vol().size() != kVolBytes)) has_video = false;
  OutputFile out;
  plat::Status s = out.Open(*name);
  if (!s) {
    LogF(LogLevel::Error, kComponent, "%s", s.error().message.c_str());
    // A code of 0 would turn into S_OK, so an error without a system code is reported as E_FAIL.
    return s.error().code ? HRESULT_FROM_WIN32(s.error().code) : E_FAIL;
  }
  const bool audio_connected = audio_pin_.IsConnected() && audio_exist_;
  // The silent frames that stand in for a missing audio input are 44100 Hz frames.
  const int rate = audio_connected ? audio_.sample_rate() : 44100;
  boxes_->Attach(&out);
  boxes_->SetAudioParameters(audio_.bit_rate(), rate);
  boxes_->SetFrameSize(out_w_, out_h_);
  boxes_->SetFrameRate(video_.frames_per_second());
  if (has_video) {
    // The merge passes the samples to the box writer first; the decoder configuration and the
    // closing boxes follow. Each step runs only if those before it succeeded, and Commit comes at
    // the very end.
    s = streams_->Merge(*boxes_, true, audio_connected, video_.frames_per_second(), rate);
    if (s) {
      boxes_->SetDecoderConfig(video_.vol().data(), video_.output_width(), video_.output_height());
      s = boxes_->WriteMetaFile(true);
    }
  } else {
    s = streams_->CopyAudio(*boxes_, rate);
    if (s) s = boxes_->WriteMetaFile(false);
  }
  if (s) s = boxes_->WriteVorFormat();
  if (s) s = out.Commit();
  if (!s) {
    // Gives up the output opened above; the codes are then mapped as in AfterAppend, so a full
    // disk has the same value in both places.
    out.Abandon();
    LogF(LogLevel::Error, kComponent, "'%s' was not written: %s", name->c_str(), s.error().message.c_str());
    const DWORD code = s.error().code == ERROR_HANDLE_DISK_FULL ? ERROR_DISK_FULL_CODE : s.error().code;
    return code ? HRESULT_FROM_WIN32(code) : E_FAIL;
  }
  LogF(LogLevel::Info, kComponent, "'%s' written: %u video and %u audio samples", name->c_str(),
       boxes_->video_count(), boxes_->audio_count());
  return S_OK;
}

HRESULT WriterFilter::Finish(FinishReason reason) {
  std::lock_guard<plat::CriticalSection> g(receive_);
  // The exchange lets one caller through per conversion. It also stops the recursion when a record
  // added by the fill-up below runs into the disk checks, which call Finish again.
  if (finished_.exchange(true)) return S_OK;
  if (!set_up_ || !streams_) {
    accepting_ = false;
    return S_OK;
  }
  // The video reaches the end of the audio, unless the conversion was cut
  // short by the disk (more frames would not fit) or by a stop.
  if ((reason == FinishReason::Complete || reason == FinishReason::Stall) && audio_exist_ && video_seen_)
    video_.FillUpTo(last_audio_stamp_);
  // Cleared after the fill-up, whose frames still have to pass through AppendVideoRecord.
  accepting_ = false;
  const HRESULT hr = WriteOutput(video_seen_);
  // After WriteOutput, which reads these files, and before the notice, so the owner hears of the
  // end when they are already closed.
  CloseFiles();
  if (FAILED(hr)) {
    // The step through uint32_t keeps a failure code from being sign-extended: 0x80070070 arrives
    // as that and not as 0xFFFFFFFF80070070.
    Notify(WM_STOPTRANSCODEING, static_cast<WPARAM>(static_cast<uint32_t>(hr)));
  } else {
    // 0 tells the owner that both streams ended; 1 that the file was written but the conversion
    // was cut short by a stall, the disk or a stop.
    Notify(WM_STOPTRANSCODEING, reason == FinishReason::Complete ? 0 : 1);
  }
  return hr;
}

// ---- the watchdog and the position -----------------------------------------------------

HRESULT WriterFilter::get_PropGetCurPos(int* seconds) {
  REFERENCE_TIME now = 0;
  if (ClockNow(&now) && !finished_) {
    const REFERENCE_TIME lv = last_video_arrival_, la = last_audio_arrival_;
    // An arrival time of 0 means nothing has come yet, so a slow start is not taken for a stall.
    if (la != 0 && lv != 0 && now - la > kStall && now - lv > kStall && !video_ended_ && !audio_ended_) {
      plat::OutputDebugString("MEDIA PLAY FAIL. Transcoding being cancel!");
      Finish(FinishReason::Stall);
    }
    // Silent video alone is enough, silent audio alone is not. This also holds after the branch
    // above has fired; the second Finish then returns at once.
    if (lv != 0 && now - lv > kStall && !video_ended_) {
      plat::OutputDebugString(" Can't Recieve Video Data Last %sec. Transcoding being cancel!");
      Finish(FinishReason::Stall);
    }
  }
  if (!seconds) return E_POINTER;
  int64_t pos = video_seen_ ? video_.current_time() / UNITS : audio_.audio_time() / UNITS;
  // Both parts are cut to whole seconds before they are added: a start of 10 s and 3.5 s converted
  // give 13.
  if (seekable_) pos += start_time_ / UNITS;
  *seconds = static_cast<int>(pos);
  return S_OK;
}

// ---- the file sink ---------------------------------------------------------------------

HRESULT WriterFilter::SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE*) {
  if (!name) return E_POINTER;
  const size_t n = plat::WideLength(name);
  // The length counts 16-bit units without the terminator, so exactly 260 still passes.
  if (n > 260) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE_CODE);
  std::lock_guard<plat::CriticalSection> g(receive_);
  file_name_.assign(name, n);
  return S_OK;
}

// Answers S_OK with a null name when none was set. Otherwise the copy belongs to the caller, who
// frees it with CoTaskMemFree.
HRESULT WriterFilter::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt) {
  if (!name) return E_POINTER;
  std::lock_guard<plat::CriticalSection> g(receive_);
  *name = nullptr;
  if (!file_name_.empty()) {
    auto* copy = static_cast<LPOLESTR>(plat::CoTaskMemAlloc((file_name_.size() + 1) * sizeof(WCHAR)));
    if (!copy) return E_OUTOFMEMORY;
    std::copy(file_name_.begin(), file_name_.end(), copy);
    copy[file_name_.size()] = 0;
    *name = copy;
  }
  if (mt) *mt = AM_MEDIA_TYPE{};
  return S_OK;
}

// ---- the property interface --------------------------------------------------------------

HRESULT WriterFilter::get_PropGetPreveiwBmp(BYTE* rgb, int* width, int* height, int* flip) {
  // The size is an answer, not a request: the buffer must already hold width x height x 3 bytes,
  // 67,584 for the default 176 x 128.
  if (!rgb || !width || !height || !flip) return E_POINTER;
  std::vector<BYTE> picture;
  int w = 0, h = 0;
  *width = preview_.width();
  *height = preview_.height();
  *flip = top_down_ ? 1 : 0;
  if (!video_.CopyPreview(&picture, &w, &h) || !preview_.Render(picture.data(), rgb))
    std::memset(rgb, 0, static_cast<size_t>(*width) * static_cast<size_t>(*height) * 3);
  return S_OK;
}

HRESULT WriterFilter::put_PropSetEndTime(LONGLONG end, int bState) {
  // An end of 0 leaves the earlier value in place; the initial one is the largest 64-bit time, so
  // no end applies until one is set.
  if (end != 0) end_time_ = end;
  seekable_ = bState == 1;
  // Sets the start slot to 0, while SetStartTime computes it from the time. For a seekable source
  // the start time therefore has to be set before this call.
  if (bState == 1) video_.SetSeekable();
  return S_OK;
}

HRESULT WriterFilter::put_PropSetStartTime(LONGLONG start) {
  start_time_ = start;
  // Also puts the output rate back to 15 frames per second, so another rate must be set after this
  // call. A start of 20,000,000 gives start slot 30.
  video_.SetStartTime(start);
  return S_OK;
}

HRESULT WriterFilter::put_PropSetWideScreen(int flag) {
  video_.SetWideScreen(flag != 0);
  return S_OK;
}

HRESULT WriterFilter::put_PropSetAudioSamplingFreq(int hz) {
  // The pin and the stage get the same rate, so that the type accepted on connection matches what
  // the stage expects.
  audio_pin_.SetAcceptedRate(hz);
  audio_.SetSampleRate(hz);
  audio_rate_ = hz;
  return S_OK;
}

HRESULT WriterFilter::put_PropSetFilterFlag(int value) {
  filter_flag_ = value;
  return S_OK;
}

HRESULT WriterFilter::put_PropSetQValue(int q) {
  video_.SetQuantizer(q);
  return S_OK;
}

HRESULT WriterFilter::put_PropSetRotate(int code) {
  rotation_ = code;
  // Provisional: the set-up passes the code on again, mapped if the source turns out to be
  // top-down.
  video_.SetRotation(code);
  return S_OK;
}

HRESULT WriterFilter::put_PropSetAudioOption(int value) {
  // The stage counts its options from one higher than the property: 0 becomes 1.
  audio_.SetOption(value + 1);
  return S_OK;
}

HRESULT WriterFilter::put_PropPutFrameSize(int width, int height) {
  // Both sides must be even because the output picture is I420, whose colour planes have half the
  // width and half the height.
  if (width < 16 || height < 16 || width > 4096 || height > 4096 || (width & 1) || (height & 1)) return E_INVALIDARG;
  out_w_ = width;
  out_h_ = height;
  // The filter keeps its own copy for the box writer and the preview, so the two must change
  // together.
  video_.SetOutputSize(width, height);
  return S_OK;
}

HRESULT WriterFilter::put_PropSetFrameRate(float fps) {
  if (fps > 1) source_fps_ = fps;
  return S_OK;
}

HRESULT WriterFilter::put_PropSetCrop(int, int, int, int) { return S_OK; }

HRESULT WriterFilter::put_PropSetOwnerWindow(HWND window) {
  owner_ = window;
  return S_OK;
}

HRESULT WriterFilter::put_PropSetVideFrameNum(int fps) {
  // A rate outside 1 to 60 is refused and the earlier one stays.
  if (fps < 1 || fps > 60) return E_INVALIDARG;
  video_.SetFramesPerSecond(fps);
  return S_OK;
}

HRESULT WriterFilter::put_PropSetAudioBitrate(int kbps) {
  audio_.SetBitRate(kbps);
  audio_bit_rate_ = kbps;
  return S_OK;
}

HRESULT WriterFilter::put_PropSetVideoSubtype(DWORD* fourcc) {
  if (!fourcc) return E_POINTER;
  // The code is read now, so the caller's variable need not outlive the call. It should be set
  // before the set-up, which looks at it for the preview size.
  video_pin_.SetRequestedFourCC(*fourcc);
  return S_OK;
}

HRESULT WriterFilter::put_PropSetCaptionInfo(const char* caption_folder, const char* caption_file, const char* project,
                                             int width, int height) {
  video_.SetCaptionInfo(caption_folder, caption_file, project, width, height);
  return S_OK;
}

}  // namespace vortane
