// The file source: a filter with a "Video" and an "Audio" output pin that
// decodes one movie with FFmpeg, one streaming thread per connected pin,
// each thread with its own demuxer so the streams never wait for each other.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}
#include "ffmpeg_util.h"
#include "plat/debug.h"
#include "plat/media_base.h"

namespace plat::media {

namespace {

constexpr char kComponent[] = "media.source";
// Rates offered after the file's own one, in this order.
constexpr int kAudioRates[] = {48000, 44100, 32000, 22050, 16000, 11025, 8000};

// What Probe learns about the file. FileSource keeps a copy that does not change afterwards, so
// the streaming threads read it without a lock. An index of -1 means there is no usable stream of
// that kind.
struct Facts {
  int video_index = -1;
  int width = 0, height = 0;
  REFERENCE_TIME frame_time = 0;
  int audio_index = -1;
  int rate = 0;
  REFERENCE_TIME duration = 0;  // 0 when unknown
  bool seekable = false;
};

// Time of a stream timestamp in 100-ns units.
REFERENCE_TIME ToRefTime(int64_t ts, AVRational tb) { return av_rescale_q(ts, tb, AVRational{1, static_cast<int>(UNITS)}); }

class FileSource;

// An output pin that takes its types from the owner's facts and options. The owner holds the pin
// in a unique_ptr, so the plain back pointer stays valid for the pin's whole life.
class SourcePin final : public BaseOutputPin {
 public:
  SourcePin(FileSource* owner, CriticalSection* lock, std::u16string name, bool video);
  std::vector<AM_MEDIA_TYPE> MediaTypes() override;
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* mt) override;
  bool video() const { return video_; }

 private:
  FileSource* owner_;
  bool video_;
};

// Run starts one thread per connected pin, and that thread goes through Stream, then StreamVideo
// or StreamAudio, and reports once to StreamEnded. Stop and the destructor set cancel_ and join
// the threads. Positions can be changed only while stopped, which is why the threads may read the
// range without a lock.
class FileSource final : public BaseFilter, public IMediaSeeking {
 public:
  // The base class is built before lock_ is, so it may only store the address at this point, not
  // lock it. A pin exists only for a stream that Probe found usable.
  FileSource(std::string path, FileSourceOptions options, Facts facts)
      : BaseFilter(CLSID_FileSource, &lock_), path_(std::move(path)), options_(std::move(options)), facts_(facts) {
    if (facts_.video_index >= 0) pins_.push_back(std::make_unique<SourcePin>(this, &lock_, u"Video", true));
    if (facts_.audio_index >= 0) pins_.push_back(std::make_unique<SourcePin>(this, &lock_, u"Audio", false));
  }
  // The threads use this object's members and must be gone before those are destroyed. Destroying
  // a std::thread that is still joinable would also end the process.
  ~FileSource() override { StopStreams(); }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IMediaSeeking) {
      *ppv = static_cast<IMediaSeeking*>(this);
      AddRef();
      return S_OK;
    }
    return BaseFilter::QueryInterface(riid, ppv);
  }
  // AddRef and Release are inherited through both interfaces; these overrides lead both to the one
  // count in BaseFilter.
  ULONG AddRef() override { return BaseFilter::AddRef(); }
  ULONG Release() override { return BaseFilter::Release(); }

  int GetPinCount() override { return static_cast<int>(pins_.size()); }
  IPin* GetPin(int index) override {
    if (index < 0 || index >= static_cast<int>(pins_.size())) return nullptr;
    return pins_[static_cast<size_t>(index)].get();
  }

  HRESULT Run(REFERENCE_TIME start) override {
    std::lock_guard<CriticalSection> g(lock_);
    bool was_running = state() == State_Running;
    HRESULT hr = BaseFilter::Run(start);
    // Pause does not end the threads, so a Run after Pause finds them still present and must not
    // start a second set.
    if (FAILED(hr) || was_running || !threads_.empty()) return hr;
    // An earlier StopStreams left this true; new threads would end at once if it were not cleared
    // before they start.
    cancel_ = false;
    {
      FILTER_INFO info;
      QueryFilterInfo(&info);
      // Not a reference: the graph stops (and so joins) its sources before it goes.
      graph_events_ = info.pGraph;
      if (info.pGraph) info.pGraph->Release();
    }
    int streams = 0;
    for (auto& p : pins_)
      if (p->IsConnected()) ++streams;
    // The full count has to be in place before the first thread starts. If it were raised thread
    // by thread, a short stream could bring it to zero while the other had yet to begin, and
    // completion would be reported too early.
    open_streams_ = streams;
    if (streams == 0) {
      // No thread will ever report an end in this case, so completion is signalled here and the
      // graph does not wait for it in vain.
      if (graph_events_) graph_events_->NotifyEvent(EC_COMPLETE, S_OK, 0);
      return S_OK;
    }
    for (auto& p : pins_) {
      if (!p->IsConnected()) continue;
      SourcePin* pin = p.get();
      // The thread gets its type now: it never takes the filter lock, which
      // Stop may hold while it waits for the thread.
      AM_MEDIA_TYPE mt = pin->connection_type();
      // The type is copied into the thread. The pin pointer stays valid because pins_ is not
      // changed after construction and the threads are joined before it is destroyed.
      threads_.emplace_back([this, pin, mt] { Stream(pin, mt); });
    }
    return S_OK;
  }

  HRESULT Stop() override {
    // The threads are joined before the state changes, so a stopped source has no sample under
    // way. A thread inside Deliver can end only when the receiver returns, so this call waits for
    // that too.
    StopStreams();
    std::lock_guard<CriticalSection> g(lock_);
    return BaseFilter::Stop();
  }

  // ---- IMediaSeeking
  HRESULT GetCapabilities(DWORD* caps) override {
    if (!caps) return E_POINTER;
    *caps = facts_.seekable ? (AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                               AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos |
                               (facts_.duration > 0 ? AM_SEEKING_CanGetDuration : 0))
                            : (AM_SEEKING_CanGetCurrentPos | (facts_.duration > 0 ? AM_SEEKING_CanGetDuration : 0));
    return S_OK;
  }
  // Narrows *caps to what is available: S_OK for all of it, S_FALSE for a part, E_FAIL for
  // nothing. Asking for CanSeekAbsolute and CanGetDuration on an unseekable file of known length
  // leaves CanGetDuration and gives S_FALSE. Asking for nothing gives S_OK.
  HRESULT CheckCapabilities(DWORD* caps) override {
    if (!caps) return E_POINTER;
    DWORD have = 0;
    GetCapabilities(&have);
    DWORD wanted = *caps;
    *caps = wanted & have;
    if (*caps == wanted) return S_OK;
    return *caps ? S_FALSE : E_FAIL;
  }
  HRESULT GetDuration(LONGLONG* duration) override {
    if (!duration) return E_POINTER;
    if (facts_.duration <= 0) return E_NOTIMPL;
    *duration = facts_.duration;
    return S_OK;
  }
  HRESULT GetCurrentPosition(LONGLONG* current) override {
    // position_ counts from the start of the range, while callers expect file time. A range
    // starting at 50,000,000 with position_ at 20,000,000 reports 70,000,000, which is 7 seconds.
    if (!current) return E_POINTER;
    *current = range_start_ + std::max<REFERENCE_TIME>(0, position_.load());
    return S_OK;
  }
  HRESULT GetStopPosition(LONGLONG* stop) override {
    // Without a stop set, the end of the file is reported, which is 0 when the duration is
    // unknown.
    if (!stop) return E_POINTER;
    *stop = range_stop_ > 0 ? range_stop_ : facts_.duration;
    return S_OK;
  }
  HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override {
    std::lock_guard<CriticalSection> g(lock_);
    if (!facts_.seekable) return E_NOTIMPL;
    // The streaming threads read range_start_ and range_stop_ without a lock, so these may change
    // only while no thread runs.
    if (state() != State_Stopped) return VFW_E_WRONG_STATE;
    // The two low bits hold the kind of positioning, and other flags may be set beside them. Only
    // absolute positions are applied.
    if (current && (current_flags & 0x3) == AM_SEEKING_AbsolutePositioning) {
      if (*current < 0) return E_INVALIDARG;
      range_start_ = *current;
      position_ = 0;
    }
    if (stop && (stop_flags & 0x3) == AM_SEEKING_AbsolutePositioning) range_stop_ = *stop;
    return S_OK;
  }
  HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override {
    if (current) GetCurrentPosition(current);
    if (stop) GetStopPosition(stop);
    return S_OK;
  }

  const Facts& facts() const { return facts_; }
  const FileSourceOptions& options() const { return options_; }

 private:
  // Asks the streaming threads to end and waits for them (without the filter lock).
  void StopStreams() {
    std::vector<std::thread> threads;
    {
      std::lock_guard<CriticalSection> g(lock_);
      cancel_ = true;
      // Moving the list out under the lock lets the joins happen without it. It also leaves
      // threads_ empty, so a second call, such as the destructor's after Stop, has nothing to join
      // and a later Run can start new threads.
      threads.swap(threads_);
    }
    for (auto& t : threads)
      if (t.joinable()) t.join();
  }

  // One stream's end (ok) or failure: the last stream to end reports the
  // source's end to the graph.
  void StreamEnded(SourcePin* pin, HRESULT hr) {
    // A failure is reported to the graph as an abort and sends no end of stream. A stream ended by
    // cancelling does neither, since the stop was asked for.
    if (FAILED(hr)) {
      LogF(LogLevel::Error, kComponent, "%s: the %s stream stopped (0x%08X)", path_.c_str(),
           pin->video() ? "video" : "audio", static_cast<unsigned>(hr));
      if (graph_events_) graph_events_->NotifyEvent(EC_ERRORABORT, hr, 0);
    } else if (!cancel_) {
      pin->DeliverEndOfStream();
    }
    // Every ending stream counts down, failed and cancelled ones included. With two streams the
    // first takes the count from 2 to 1 and stays silent; the second reaches 0 and may report
    // completion. The end of stream has gone downstream by then.
    if (--open_streams_ == 0 && SUCCEEDED(hr) && !cancel_ && graph_events_) graph_events_->NotifyEvent(EC_COMPLETE, S_OK, 0);
  }

  void Stream(SourcePin* pin, const AM_MEDIA_TYPE& mt);
  HRESULT StreamVideo(SourcePin* pin, const AM_MEDIA_TYPE& mt, AVFormatContext* fmt, AVCodecContext* dec, AVStream* st);
  HRESULT StreamAudio(SourcePin* pin, const AM_MEDIA_TYPE& mt, AVFormatContext* fmt, AVCodecContext* dec, AVStream* st);
  // Reads and decodes packets of one stream, calling on_frame for each frame;
  // on_frame answers S_OK to go on, S_FALSE to end the stream, an error to fail.
  template <typename F>
  HRESULT DecodeLoop(AVFormatContext* fmt, AVCodecContext* dec, int index, F on_frame);

  // One lock for the filter and its pins, handed to both by address.
  CriticalSection lock_;
  std::string path_;
  FileSourceOptions options_;
  Facts facts_;
  std::vector<std::unique_ptr<SourcePin>> pins_;
  std::vector<std::thread> threads_;  // guarded by lock_
  // Looked at before each packet and after each frame, so a request to stop takes effect at the
  // next such point.
  std::atomic<bool> cancel_{false};
  IFilterGraph* graph_events_ = nullptr;  // the graph while running; set before the threads start
  std::atomic<int> open_streams_{0};
  REFERENCE_TIME range_start_ = 0;  // set while stopped, read by the streams
  REFERENCE_TIME range_stop_ = 0;   // 0: to the end
  // Start of the newest sample of either stream, counted from range_start_. Atomic because both
  // threads write it while callers read it.
  std::atomic<REFERENCE_TIME> position_{0};
};

SourcePin::SourcePin(FileSource* owner, CriticalSection* lock, std::u16string name, bool video)
    : BaseOutputPin(owner, lock, std::move(name)), owner_(owner), video_(video) {}

std::vector<AM_MEDIA_TYPE> SourcePin::MediaTypes() {
  const Facts& f = owner_->facts();
  const FileSourceOptions& o = owner_->options();
  std::vector<AM_MEDIA_TYPE> types;
  if (video_) {
    for (const GUID& sub : o.video_subtypes) {
      // Only RGB24 can be offered top-down; for the other subtypes the option has no effect.
      bool top_down = sub == MEDIASUBTYPE_RGB24 && o.rgb_top_down;
      types.push_back(o.video_info2 ? MakeVideoType2(sub, f.width, f.height, f.frame_time, top_down)
                                    : MakeVideoType(sub, f.width, f.height, f.frame_time, top_down));
    }
    return types;
  }
  // The file's own rate comes first, so a receiver that takes any rate gets sound without a rate
  // change. A 44100 file offers 44100, 48000, 32000 and so on, with its own rate not repeated.
  types.push_back(MakePcmType(f.rate, 2));
  for (int rate : kAudioRates)
    if (rate != f.rate) types.push_back(MakePcmType(rate, 2));
  return types;
}

HRESULT SourcePin::CheckMediaType(const AM_MEDIA_TYPE* mt) {
  if (!mt) return E_POINTER;
  const Facts& f = owner_->facts();
  if (video_) {
    BITMAPINFOHEADER h;
    if (mt->majortype != MEDIATYPE_Video || !VideoHeaderOf(*mt, &h)) return VFW_E_TYPE_NOT_ACCEPTED;
    const auto& subs = owner_->options().video_subtypes;
    if (std::find(subs.begin(), subs.end(), mt->subtype) == subs.end()) return VFW_E_TYPE_NOT_ACCEPTED;
    // The size must be the file's, as the pin does not scale to a receiver's wish. The sign of the
    // height gives the row order: for a height of 480, both 480 and -480 pass this test.
    if (h.biWidth != f.width || (h.biHeight != f.height && h.biHeight != -f.height)) return VFW_E_TYPE_NOT_ACCEPTED;
    // A negative height means top-down rows, a choice that exists only for RGB24 here.
    if (h.biHeight < 0 && mt->subtype != MEDIASUBTYPE_RGB24) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }
  WAVEFORMATEX wf;
  if (mt->majortype != MEDIATYPE_Audio || mt->subtype != MEDIASUBTYPE_PCM || !WaveFormatOf(*mt, &wf))
    return VFW_E_TYPE_NOT_ACCEPTED;
  // Wider than the list from MediaTypes: a receiver may ask for another rate, such as 96000, and
  // the resampler will produce it. Sixteen bits and two channels are fixed, because StreamAudio
  // counts on 4 bytes per sample pair.
  if (wf.wBitsPerSample != 16 || wf.nChannels != 2 || wf.nSamplesPerSec < 8000 || wf.nSamplesPerSec > 192000)
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

// Alternates between feeding the decoder one packet and taking out the frames that are ready.
// Damaged data is logged and skipped, while a read error ends the stream with a failure.
template <typename F>
HRESULT FileSource::DecodeLoop(AVFormatContext* fmt, AVCodecContext* dec, int index, F on_frame) {
  ff::PacketPtr pkt(av_packet_alloc());
  ff::FramePtr frame(av_frame_alloc());
  if (!pkt || !frame) return E_OUTOFMEMORY;
  bool draining = false;
  while (!cancel_) {
    if (!draining) {
      int r = av_read_frame(fmt, pkt.get());
      if (r == AVERROR_EOF) {
        draining = true;
        // At the end of the file the decoder may still hold delayed frames. The null packet makes
        // it give them up, and from then on the loop only receives.
        avcodec_send_packet(dec, nullptr);
      } else if (r < 0) {
        LogF(LogLevel::Error, kComponent, "%s: cannot read: %s", path_.c_str(), ff::ErrorText(r).c_str());
        return ff::HResultFrom(r);
      } else {
        bool ours = pkt->stream_index == index;
        if (ours) {
          r = avcodec_send_packet(dec, pkt.get());
          // A damaged packet is skipped, as a player would.
          if (r < 0 && r != AVERROR(EAGAIN))
            LogF(LogLevel::Debug, kComponent, "%s: packet skipped: %s", path_.c_str(), ff::ErrorText(r).c_str());
        }
        // Releases the packet's data before the packet is reused for the next read, whether or not
        // it belonged to this stream.
        av_packet_unref(pkt.get());
        if (!ours) continue;
      }
    }
    // A packet can yield no frame, one or several, so frames are taken until the decoder asks for
    // more input. This also makes room for the next packet.
    for (;;) {
      int r = avcodec_receive_frame(dec, frame.get());
      if (r == AVERROR(EAGAIN)) break;
      // Comes after the null packet has been sent and the last delayed frame is out, so this is
      // the normal end.
      if (r == AVERROR_EOF) return S_OK;
      if (r < 0) {
        LogF(LogLevel::Debug, kComponent, "%s: frame skipped: %s", path_.c_str(), ff::ErrorText(r).c_str());
        break;
      }
      HRESULT hr = on_frame(frame.get());
      av_frame_unref(frame.get());
      // S_FALSE from on_frame is an intended end and becomes S_OK, so StreamEnded treats it like
      // the end of the file.
      if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
      if (cancel_) return S_OK;
    }
  }
  return S_OK;
}

// The body of one streaming thread. Each way out calls StreamEnded exactly once, and a new exit
// must do the same, or open_streams_ never reaches zero and completion is not reported.
void FileSource::Stream(SourcePin* pin, const AM_MEDIA_TYPE& mt) {
  const int index = pin->video() ? facts_.video_index : facts_.audio_index;
  AVFormatContext* raw = nullptr;
  int r = avformat_open_input(&raw, path_.c_str(), nullptr, nullptr);
  // A failed open leaves raw null, so the owner then holds nothing and has nothing to close.
  ff::FormatPtr fmt(raw);
  HRESULT hr = S_OK;
  if (r >= 0) r = avformat_find_stream_info(fmt.get(), nullptr);
  // r has to be tested first, since fmt is null after a failed open. The index comes from Probe's
  // earlier opening, so it is checked against the streams found this time.
  if (r < 0 || index >= static_cast<int>(fmt->nb_streams)) {
    LogF(LogLevel::Error, kComponent, "%s: cannot open for streaming: %s", path_.c_str(), ff::ErrorText(r).c_str());
    StreamEnded(pin, r < 0 ? ff::HResultFrom(r) : VFW_E_UNSUPPORTED_STREAM);
    return;
  }
  // The demuxer may drop the other streams' packets early; this thread has no use for them.
  for (unsigned i = 0; i < fmt->nb_streams; ++i)
    if (static_cast<int>(i) != index) fmt->streams[i]->discard = AVDISCARD_ALL;
  AVStream* st = fmt->streams[index];
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  ff::CodecPtr dec(avcodec_alloc_context3(codec));
  if (!codec || !dec) {
    StreamEnded(pin, codec ? E_OUTOFMEMORY : VFW_E_UNSUPPORTED_STREAM);
    return;
  }
  avcodec_parameters_to_context(dec.get(), st->codecpar);
  dec->thread_count = options_.decoder_threads;
  // Tells the decoder the unit of the packet timestamps, which it needs when it has to adjust
  // them.
  dec->pkt_timebase = st->time_base;
  r = avcodec_open2(dec.get(), codec, nullptr);
  if (r < 0) {
    LogF(LogLevel::Error, kComponent, "%s: no decoder for stream %d: %s", path_.c_str(), index, ff::ErrorText(r).c_str());
    StreamEnded(pin, ff::HResultFrom(r));
    return;
  }
  if (range_start_ > 0) {
    // The target is in microseconds and includes the file's own start time. A range start of
    // 50,000,000 becomes 5,000,000, and with a start time of 1,400,000 the seek goes to 6,400,000.
    int64_t target = av_rescale(range_start_, AV_TIME_BASE, UNITS);
    if (fmt->start_time != AV_NOPTS_VALUE) target += fmt->start_time;
    // Seeks to a point at or before the target, since decoding usually has to begin at a key
    // frame. What lies before the range is then decoded and dropped by its negative time. The
    // decoder has received nothing yet, so it needs no flush.
    r = av_seek_frame(fmt.get(), -1, target, AVSEEK_FLAG_BACKWARD);
    if (r < 0) {
      LogF(LogLevel::Error, kComponent, "%s: cannot seek to %lld: %s", path_.c_str(),
           static_cast<long long>(range_start_), ff::ErrorText(r).c_str());
      StreamEnded(pin, ff::HResultFrom(r));
      return;
    }
  }
  hr = pin->video() ? StreamVideo(pin, mt, fmt.get(), dec.get(), st) : StreamAudio(pin, mt, fmt.get(), dec.get(), st);
  StreamEnded(pin, hr);
}

// Converts each decoded picture to the agreed format and size and delivers it as one sample, timed
// from the start of the range.
HRESULT FileSource::StreamVideo(SourcePin* pin, const AM_MEDIA_TYPE& mt, AVFormatContext* fmt, AVCodecContext* dec,
                                AVStream* st) {
  BITMAPINFOHEADER h;
  if (!VideoHeaderOf(mt, &h)) return VFW_E_NOT_CONNECTED;
  const int w = facts_.width, ht = facts_.height;
  const GUID sub = mt.subtype;
  AVPixelFormat out_fmt = AV_PIX_FMT_YUV420P;
  if (sub == MEDIASUBTYPE_RGB24) out_fmt = AV_PIX_FMT_BGR24;
  if (sub == MEDIASUBTYPE_YUY2) out_fmt = AV_PIX_FMT_YUYV422;
  // A positive height on an RGB24 type means that the bottom row comes first in memory.
  const bool bottom_up = sub == MEDIASUBTYPE_RGB24 && h.biHeight > 0;
  const int row = RowBytes(sub, w);
  const int bytes = PictureBytes(sub, w, ht);
  // Files need not begin at time zero, so their start time is subtracted from each timestamp
  // below.
  const REFERENCE_TIME file_start =
      fmt->start_time != AV_NOPTS_VALUE ? av_rescale(fmt->start_time, UNITS, AV_TIME_BASE) : 0;
  ff::SwsPtr sws;
  int sws_w = 0, sws_h = 0, sws_fmt = -1;
  REFERENCE_TIME last = -1;
  return DecodeLoop(fmt, dec, st->index, [&](AVFrame* frame) -> HRESULT {
    int64_t ts = frame->best_effort_timestamp;
    // A timestamp of 180,000 at 1/90,000 s is 20,000,000; with file_start 0 and a range start of
    // 5,000,000, t becomes 15,000,000. A frame without a timestamp follows the last one by a frame
    // time: at 25 frames a second, 800,000 leads to 1,200,000.
    REFERENCE_TIME t = ts == AV_NOPTS_VALUE ? last + facts_.frame_time
                                            : ToRefTime(ts, st->time_base) - file_start - range_start_;
    last = t;
    // t counts from the range's start but range_stop_ is file time, hence the sum. The stop is
    // exclusive: a frame that begins exactly there is not sent.
    if (range_stop_ > 0 && t + range_start_ >= range_stop_) return S_FALSE;
    if (t < 0) return S_OK;  // before the range's start
    // A stream may change its picture size or format on the way. The converter is then rebuilt for
    // the new input, while the output stays as agreed with the receiver.
    if (!sws || frame->width != sws_w || frame->height != sws_h || frame->format != sws_fmt) {
      sws.reset(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), w, ht, out_fmt,
                               SWS_BILINEAR, nullptr, nullptr, nullptr));
      if (!sws) return VFW_E_UNSUPPORTED_STREAM;
      sws_w = frame->width;
      sws_h = frame->height;
      sws_fmt = frame->format;
    }
    ComPtr<IMediaSample> sample;
    // Every picture gets a new sample, because the receiver may keep a reference to the previous
    // one.
    HRESULT hr = CreateMediaSample(static_cast<size_t>(bytes), sample.Receive());
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    uint8_t* planes[4] = {};
    int strides[4] = {};
    if (out_fmt == AV_PIX_FMT_YUV420P) {
      const int luma = w * ht, chroma = (w / 2) * (ht / 2);
      // The converter writes U to planes[1] and V to planes[2], but YV12 stores V first, so the
      // two addresses are swapped. At 640x480 luma takes 307,200 bytes and a chroma plane 76,800:
      // for YV12, U goes to offset 384,000 and V to 307,200; for I420 it is the reverse.
      const bool yv12 = sub == MEDIASUBTYPE_YV12;
      planes[0] = data;
      planes[1] = data + luma + (yv12 ? chroma : 0);
      planes[2] = data + luma + (yv12 ? 0 : chroma);
      strides[0] = w;
      strides[1] = strides[2] = w / 2;
    } else if (bottom_up) {
      // Starts at the last row and steps backwards, which flips the picture during conversion.
      // With 480 rows of 1,920 bytes the top row is written at offset 919,680 and the bottom row
      // at 0.
      planes[0] = data + static_cast<size_t>(row) * static_cast<size_t>(ht - 1);
      strides[0] = -row;
    } else {
      planes[0] = data;
      strides[0] = row;
    }
    if (out_fmt == AV_PIX_FMT_BGR24 && row != w * 3)
      std::memset(data, 0, static_cast<size_t>(bytes));  // DIB row padding
    sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    sample->SetActualDataLength(bytes);
    REFERENCE_TIME end = t + facts_.frame_time;
    sample->SetTime(&t, &end);
    position_ = t;
    hr = pin->Deliver(sample.get());
    if (FAILED(hr)) return hr;
    // A success code other than S_OK means that the receiver wants no more, so the stream ends
    // without an error.
    return hr == S_OK ? S_OK : S_FALSE;
  });
}

// Resamples to 16-bit stereo at the agreed rate. Only the first frame's timestamp is used; later
// times come from counting output samples, which keeps the sound free of gaps and overlaps between
// samples.
HRESULT FileSource::StreamAudio(SourcePin* pin, const AM_MEDIA_TYPE& mt, AVFormatContext* fmt, AVCodecContext* dec,
                                AVStream* st) {
  WAVEFORMATEX wf;
  if (!WaveFormatOf(mt, &wf)) return VFW_E_NOT_CONNECTED;
  const int out_rate = static_cast<int>(wf.nSamplesPerSec);
  const REFERENCE_TIME file_start =
      fmt->start_time != AV_NOPTS_VALUE ? av_rescale(fmt->start_time, UNITS, AV_TIME_BASE) : 0;
  // Length of the range, or -1 when it runs to the end of the file.
  const REFERENCE_TIME range_len = range_stop_ > 0 ? range_stop_ - range_start_ : -1;
  ff::SwrPtr swr;
  bool have_base = false;
  REFERENCE_TIME base = 0;  // time of the first output sample
  int64_t produced = 0;     // output samples made so far (delivered or trimmed)
  std::vector<uint8_t> out;

  // Hands n converted samples (in out) downstream, without those before the
  // range's start or after its stop; S_FALSE once the stop is reached.
  auto deliver = [&](int n) -> HRESULT {
    // Samples before the range are skipped from the front. At 48,000 Hz with base -100,000, which
    // is 10 ms early, the first 480 are dropped and sample 480 falls on time 0.
    int first = 0;
    int64_t start_index = produced;
    // Counts dropped samples as well; otherwise the times of those that follow would slip.
    produced += n;
    // Each time is worked out from the total count, so rounding does not add up over a long file.
    // At 44,100 Hz, sample 441 lies 100,000 after base and sample 44,100 lies 10,000,000 after it.
    auto time_of = [&](int64_t i) { return base + av_rescale(i, UNITS, out_rate); };
    while (first < n && time_of(start_index + first) < 0) ++first;
    int last = n;
    bool ended = false;
    if (range_len >= 0) {
      // Cuts from the back what lies at or after the stop. With base 0, a range of 10,000,000 and
      // 48,000 Hz, sample 47,999 is the last one kept.
      while (last > first && time_of(start_index + last - 1) >= range_len) {
        --last;
        ended = true;
      }
    }
    if (last > first) {
      // Two channels of 16 bits make 4 bytes.
      const int bytes = (last - first) * 4;
      ComPtr<IMediaSample> sample;
      HRESULT hr = CreateMediaSample(static_cast<size_t>(bytes), sample.Receive());
      if (FAILED(hr)) return hr;
      BYTE* data = nullptr;
      sample->GetPointer(&data);
      std::memcpy(data, out.data() + first * 4, static_cast<size_t>(bytes));
      sample->SetActualDataLength(bytes);
      // The end is the time of the sample after the last one, so it equals the start of the next
      // delivery.
      REFERENCE_TIME t = time_of(start_index + first), end = time_of(start_index + last);
      sample->SetTime(&t, &end);
      position_ = t;
      hr = pin->Deliver(sample.get());
      if (FAILED(hr)) return hr;
      if (hr != S_OK) return S_FALSE;
    }
    // The part before the stop has already been delivered when S_FALSE ends the stream.
    return ended ? S_FALSE : S_OK;
  };

  HRESULT hr = DecodeLoop(fmt, dec, st->index, [&](AVFrame* frame) -> HRESULT {
    // Set up from the first decoded frame, whose format, rate and layout are what the decoder
    // really delivers.
    if (!swr) {
      AVChannelLayout in_layout{};
      if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0) {
        // The frame gives no usable speaker order, so the usual layout for its channel count is
        // assumed, with at least one channel.
        av_channel_layout_default(&in_layout, std::max(1, frame->ch_layout.nb_channels));
      } else {
        av_channel_layout_copy(&in_layout, &frame->ch_layout);
      }
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      SwrContext* s = nullptr;
      int r = swr_alloc_set_opts2(&s, &stereo, AV_SAMPLE_FMT_S16, out_rate, &in_layout,
                                  static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
      av_channel_layout_uninit(&in_layout);
      // Ownership passes to swr before the result is checked, so the context is also freed when
      // the set-up fails.
      swr.reset(s);
      if (r < 0 || swr_init(swr.get()) < 0) return VFW_E_UNSUPPORTED_STREAM;
    }
    if (!have_base) {
      int64_t ts = frame->best_effort_timestamp;
      // Negative when the first frame begins before the range, as it can after a seek; deliver
      // then trims the excess.
      base = ts == AV_NOPTS_VALUE ? 0 : ToRefTime(ts, st->time_base) - file_start - range_start_;
      have_base = true;
    }
    // An upper limit that includes samples the resampler still holds from earlier frames, so the
    // output can be larger than this frame alone suggests.
    int cap = swr_get_out_samples(swr.get(), frame->nb_samples);
    if (cap < 0) return E_FAIL;
    out.resize(static_cast<size_t>(cap) * 4 + 64);
    uint8_t* dst = out.data();
    int n = swr_convert(swr.get(), &dst, cap, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (n < 0) return ff::HResultFrom(n);
    return deliver(n);
  });
  // Without a resampler no frame was decoded, so there is no tail to fetch.
  if (hr != S_OK || cancel_ || !swr) return hr;
  // The resampler's tail.
  int cap = swr_get_out_samples(swr.get(), 0);
  if (cap > 0) {
    out.resize(static_cast<size_t>(cap) * 4 + 64);
    uint8_t* dst = out.data();
    // A null input tells the resampler to hand over the samples it still holds.
    int n = swr_convert(swr.get(), &dst, cap, nullptr, 0);
    if (n > 0) {
      HRESULT d = deliver(n);
      if (FAILED(d)) return d;
    }
  }
  return S_OK;
}

// Opens the file once to learn its streams.
HRESULT Probe(const std::string& path, Facts* facts) {
  // A source is built only after Probe has succeeded, so the streaming threads need no set-up call
  // of their own.
  ff::EnsureInit();
  AVFormatContext* raw = nullptr;
  int r = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
  ff::FormatPtr fmt(raw);
  if (r < 0) {
    LogF(LogLevel::Warn, kComponent, "%s: cannot open: %s", path.c_str(), ff::ErrorText(r).c_str());
    return ff::HResultFrom(r);
  }
  r = avformat_find_stream_info(fmt.get(), nullptr);
  if (r < 0) {
    LogF(LogLevel::Warn, kComponent, "%s: cannot read the streams: %s", path.c_str(), ff::ErrorText(r).c_str());
    return ff::HResultFrom(r);
  }
  // The two -1 values leave the choice to FFmpeg, with no preferred or related stream. A negative
  // result means none was found.
  int v = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  int a = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (v >= 0) {
    AVStream* st = fmt->streams[v];
    // Cover art is a picture, not a video stream.
    if ((st->disposition & AV_DISPOSITION_ATTACHED_PIC) || st->codecpar->width < 2 || st->codecpar->height < 2 ||
        !avcodec_find_decoder(st->codecpar->codec_id)) {
      // Marks the stream as missing, so that the check further down can tell whether anything
      // usable is left.
      v = -1;
    } else {
      facts->video_index = v;
      // Pictures are offered at an even size (4:2:0 and 4:2:2 need it).
      facts->width = st->codecpar->width & ~1;
      // Clearing the lowest bit turns 1081 into 1080. A size of 1 would become 0, which is why
      // sizes below 2 are refused above.
      facts->height = st->codecpar->height & ~1;
      AVRational fr = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
      // At 30000/1001 frames a second this gives 333,667 units per frame. If the file names no
      // rate, 25 frames a second is assumed, or 400,000 units.
      facts->frame_time = fr.num > 0 ? av_rescale(UNITS, fr.den, fr.num) : UNITS / 25;
    }
  }
  if (a >= 0) {
    AVStream* st = fmt->streams[a];
    if (st->codecpar->sample_rate <= 0 || !avcodec_find_decoder(st->codecpar->codec_id)) {
      a = -1;
    } else {
      facts->audio_index = a;
      facts->rate = st->codecpar->sample_rate;
    }
  }
  // One usable stream is enough; the source then has just that pin.
  if (v < 0 && a < 0) {
    LogF(LogLevel::Warn, kComponent, "%s: no video or audio stream that can be decoded", path.c_str());
    return VFW_E_UNSUPPORTED_STREAM;
  }
  if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
    facts->duration = av_rescale(fmt->duration, UNITS, AV_TIME_BASE);
  // Depends on whether the input supports seeking by byte position; SetPositions refuses to work
  // without it.
  facts->seekable = fmt->pb && (fmt->pb->seekable & AVIO_SEEKABLE_NORMAL);
  return S_OK;
}

}  // namespace

// Checks the options before touching the file, then probes it and builds the filter. *filter stays
// null on failure; on success the caller owns one reference.
HRESULT CreateFileSource(const std::string& path, const FileSourceOptions& options, IBaseFilter** filter) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  if (options.video_subtypes.empty()) return E_INVALIDARG;
  // StreamVideo handles whatever is neither RGB24 nor YUY2 as planar 4:2:0, so an unknown subtype
  // has to be stopped here. To add one, extend both places.
  for (const GUID& g : options.video_subtypes)
    if (g != MEDIASUBTYPE_RGB24 && g != MEDIASUBTYPE_YUY2 && g != MEDIASUBTYPE_YV12 && g != MEDIASUBTYPE_I420)
      return E_INVALIDARG;
  Facts facts;
  HRESULT hr = Probe(path, &facts);
  if (FAILED(hr)) return hr;
  FileSource* source = nullptr;
  try {
    source = new FileSource(path, options, facts);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  source->AddRef();
  *filter = source;
  return S_OK;
}

}  // namespace plat::media
