// The media pipeline seam: filter graphs of sources and sinks joined by pins,
// the file source that decodes a movie, the video encoder the portable-video
// writer uses, reference clocks and the filter table. Its vocabulary (types,
// samples, pins, filters, graph interfaces) is in <plat/media_types.h>;
// helpers for writing filters are in <plat/media_base.h>.
//
// Back end: FFmpeg (libavformat and libavcodec decode and encode, libswscale
// converts pictures, libswresample converts sound). It is the only back end
// and needs no hardware, so the tests run it as it ships. No FFmpeg type
// appears in these headers.
//
// What every implementation provides (all mandatory):
//   CreateFilterGraph   a graph answering IGraphBuilder (with IFilterGraph),
//                       IMediaControl, IMediaSeeking, IMediaEventEx and
//                       IMediaFilter (GetClassID, SetSyncSource, GetSyncSource).
//   CreateFileSource    a source filter for one movie file.
//   CreateSystemClock   the monotonic system clock.
//   CreateMediaSample   a sample with a buffer of its own.
//   CreateMpeg4Encoder  an MPEG-4 Part 2 Simple Profile encoder.
//   RegisterFilter ...  the filter table in the registry.
//
// The graph.
//   - Filters join with AddFilter (the graph holds a reference until
//     RemoveFilter or its own end) and are connected pin to pin: Connect
//     offers the output pin's types in its own order, then the input pin's
//     proposals; the first type the input accepts is the connection's type.
//   - Run pauses every stopped filter, then runs them all, sources last, so a
//     sink is running before the first sample reaches it. Each source runs
//     one streaming thread per connected output pin; a thread delivers its
//     samples with IMemInputPin::Receive on the connected input pin, then
//     IPin::EndOfStream. When every source stream has ended the graph queues
//     EC_COMPLETE; a stream that fails queues EC_ERRORABORT with its HRESULT.
//   - Stop stops the sources first (request, then join of their streaming
//     threads), then every other filter; it never leaves a streaming thread
//     running. Stop is idempotent.
//   - Pause on a running graph does not hold the file source's streaming
//     threads back: a sink that must not take samples while paused blocks
//     in Receive.
//   - Seeking (IMediaSeeking) is answered by the sources: the capabilities
//     are those every source offers; SetPositions on a stopped graph sets the
//     range the next Run plays: samples then carry times from 0 at the range's
//     start, and a stream ends at the range's stop. A source that cannot
//     seek refuses (E_NOTIMPL) and plays from its start.
//   - Events are queued for GetEvent; with SetNotifyWindow, each queued event
//     is announced by posting the window's message (never sending it).
//   - The reference clock is the system clock unless SetSyncSource gives
//     another; the graph hands its clock to each filter it holds when it
//     runs (tests hand in a clock of their own).
//
// The file source (CreateFileSource or IGraphBuilder::AddSourceFilter).
//   Output pins: "Video" when the file has a video stream, "Audio" when it
//   has an audio stream.
//   - "Video" offers uncompressed pictures of the stream's size (rounded down
//     to even numbers) in the order of FileSourceOptions::video_subtypes
//     (RGB24 as bottom-up DIB rows, or top-down with a negative height when
//     asked; YUY2; YV12; I420), one picture per sample, the sample's start
//     the frame's presentation time.
//   - "Audio" offers 16-bit PCM, stereo, first at the stream's own rate, then
//     at 48000, 44100, 32000, 22050, 16000, 11025 and 8000 Hz: whichever the
//     sink accepts is what it gets (resampled when it is not the stream's own).
//   - Times: from 0 at the file's start (or at the range's start after a seek).
//   - Seeking: absolute, and the duration, when the container can seek.
//   - A file that cannot be opened or holds neither stream: an HRESULT
//     (HRESULT_FROM_WIN32 of the system's error for a missing or unreadable
//     file, VFW_E_UNSUPPORTED_STREAM for a file nothing can decode).
//
// Threads. A graph's methods may be called from any thread, but its state
// changes (Run, Pause, Stop, SetPositions, AddFilter, RemoveFilter, Connect)
// come from one controlling thread at a time. Streaming threads call only
// the pins, the clock and NotifyEvent. An encoder is used by one thread.
//
// "Failed" means an HRESULT below 0 (graph, source, filters) or an Error
// (encoder); each FFmpeg error is turned into one by one function of the
// back end and logged with the file and stream it concerns.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "plat/media_types.h"
#include "plat/result.h"

constexpr CLSID CLSID_FilterGraph = {0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr CLSID CLSID_SystemClock = {0xE436EBB1, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr CLSID CLSID_FileSource = {0xE436EBB5, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

namespace plat::media {

// ---- graph, clock, samples ---------------------------------------------------

// A new, empty graph (AddRef'd).
HRESULT CreateFilterGraph(IGraphBuilder** graph);

// The system's monotonic clock in 100-ns units (AddRef'd).
HRESULT CreateSystemClock(IReferenceClock** clock);

// A sample with a buffer of `bytes` bytes, no times and an actual length of 0.
HRESULT CreateMediaSample(size_t bytes, IMediaSample** sample);

// ---- the file source ---------------------------------------------------------

struct FileSourceOptions {
  // Picture types the "Video" pin offers, in this order (RGB24, YUY2, YV12, I420).
  std::vector<GUID> video_subtypes = {MEDIASUBTYPE_YV12, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24};
  // RGB24 pictures top-down (negative height) in place of bottom-up.
  bool rgb_top_down = false;
  // Offer FORMAT_VideoInfo2 blocks in place of FORMAT_VideoInfo.
  bool video_info2 = false;
  // Decoder threads per stream: 0 lets the decoder choose, 1 keeps it on the
  // streaming thread.
  int decoder_threads = 0;
};

// A source filter for the file at path (UTF-8); its pins are described above.
HRESULT CreateFileSource(const std::string& path, const FileSourceOptions& options, IBaseFilter** filter);

// ---- the video encoder -------------------------------------------------------

struct VideoEncoderSettings {
  int width = 176;
  int height = 144;
  int frame_rate = 15;           // frames per second; also the key-frame interval
  int bit_rate = 350000;         // bits per second
  int rate_control_period = 15;  // frames over which the rate is kept
  int min_quantizer = 2;
  int max_quantizer = 8;
  int search_range = 16;         // motion search range in pixels
};

// An MPEG-4 Part 2 Simple Profile encoder for I420 pictures, one thread,
// no B-frames, H.263 quantisation, a key frame on the first picture after
// Init and then every frame_rate pictures.
// The bitstream contract: the first frame after Init starts with the video
// object and video object layer headers (and nothing else ahead of its
// picture); every frame's picture starts with the VOP start code 00 00 01 B6;
// no group-of-VOP header, no user data, no sequence header is ever written.
class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;
  // (Re)starts the encoder with new settings; the next frame is a key frame
  // carrying the headers.
  virtual Status Init(const VideoEncoderSettings& settings) = 0;
  // Encodes one picture (I420 at the settings' size: Y, then U, then V, rows
  // without padding) into out (replaced). *key tells whether it is a key frame.
  virtual Status Encode(const BYTE* i420, std::vector<BYTE>* out, bool* key) = 0;
};

// The FFmpeg (libavcodec "mpeg4") encoder, initialised with settings.
Result<std::unique_ptr<VideoEncoder>> CreateMpeg4Encoder(const VideoEncoderSettings& settings);

// ---- the filter table --------------------------------------------------------
// Filters offered to graph building, kept in the registry under
// HKEY_CLASSES_ROOT\Filters\{clsid}: value FriendlyName (text), Merit (DWORD),
// and one sub-key per pin ("Pin 0", "Pin 1", ...) with its fields.

struct FilterPinRegistration {
  std::string name;
  bool rendered = false;
  bool output = false;
  bool zero = false;
  bool many = false;
  CLSID connects_to_filter = GUID_NULL;
  std::string connects_to_pin;
  GUID major_type = GUID_NULL;
  GUID subtype = GUID_NULL;
};

struct FilterRegistration {
  CLSID clsid = GUID_NULL;
  std::string friendly_name;
  DWORD merit = MERIT_DO_NOT_USE;
  std::vector<FilterPinRegistration> pins;
};

// Writes the entry (replacing an older one). SELFREG_E_CLASS when a write fails.
HRESULT RegisterFilter(const FilterRegistration& filter);
// Removes the entry; S_OK also when there was none.
HRESULT UnregisterFilter(REFCLSID clsid);
// The entry of a class, or nullopt when it is not in the table.
std::optional<FilterRegistration> FindRegisteredFilter(REFCLSID clsid);

}  // namespace plat::media
