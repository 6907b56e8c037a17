// The media pipeline's vocabulary: media types and their format blocks,
// samples, pins, filters, the reference clock and the event and seeking
// constants, with the names and numbers the suite's code is written against.
// The declarations are ours; the identifiers (GUIDs) and numbers keep their
// well-known values because callers compare and store them.
//
// Interfaces are C++ classes with pure virtual functions over IUnknown (see
// <plat/com.h>); a filter made by one module is driven by another. Times are
// REFERENCE_TIME: signed 64-bit counts of 100 ns.
//
// The seam itself (the graph, the file source, the encoders, the filter
// table) is described in <plat/media.h>.
#pragma once
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>
#include "plat/com.h"
#include "plat/gdi_types.h"
#include "plat/winuser.h"

using REFERENCE_TIME = LONGLONG;
// 100-ns units in one second.
constexpr REFERENCE_TIME UNITS = 10000000;

constexpr DWORD MAKEFOURCC(char a, char b, char c, char d) {
  return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
         (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}

// The subtype GUID of a four-character code: {code-0000-0010-8000-00AA00389B71}.
constexpr GUID FourCCGuid(DWORD fourcc) {
  return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
// True when the GUID has the four-character-code form; *fourcc receives the code.
inline bool IsFourCCGuid(const GUID& g, DWORD* fourcc) {
  GUID pattern = FourCCGuid(g.Data1);
  if (!(pattern == g)) return false;
  if (fourcc) *fourcc = g.Data1;
  return true;
}

// ---- major types, subtypes, format types ------------------------------------

constexpr GUID MEDIATYPE_Video = FourCCGuid(MAKEFOURCC('v', 'i', 'd', 's'));
constexpr GUID MEDIATYPE_Audio = FourCCGuid(MAKEFOURCC('a', 'u', 'd', 's'));
constexpr GUID MEDIATYPE_Stream = {0xE436EB83, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

constexpr GUID MEDIASUBTYPE_RGB24 = {0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID MEDIASUBTYPE_RGB32 = {0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID MEDIASUBTYPE_YUY2 = FourCCGuid(MAKEFOURCC('Y', 'U', 'Y', '2'));
constexpr GUID MEDIASUBTYPE_YVYU = FourCCGuid(MAKEFOURCC('Y', 'V', 'Y', 'U'));
constexpr GUID MEDIASUBTYPE_UYVY = FourCCGuid(MAKEFOURCC('U', 'Y', 'V', 'Y'));
constexpr GUID MEDIASUBTYPE_YV12 = FourCCGuid(MAKEFOURCC('Y', 'V', '1', '2'));
constexpr GUID MEDIASUBTYPE_IYUV = FourCCGuid(MAKEFOURCC('I', 'Y', 'U', 'V'));
constexpr GUID MEDIASUBTYPE_I420 = FourCCGuid(MAKEFOURCC('I', '4', '2', '0'));
constexpr GUID MEDIASUBTYPE_PCM = FourCCGuid(0x00000001);
constexpr GUID MEDIASUBTYPE_MPEG2_VIDEO = {0xE06D8026, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
constexpr GUID MEDIASUBTYPE_MPEG2_PROGRAM = {0xE06D8022, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};

constexpr GUID FORMAT_VideoInfo = {0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
constexpr GUID FORMAT_VideoInfo2 = {0xF72A76A0, 0xEB0A, 0x11D0, {0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
constexpr GUID FORMAT_WaveFormatEx = {0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
constexpr GUID FORMAT_MPEG2Video = {0xE06D80E3, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};

// ---- format blocks ------------------------------------------------------------

// The format block of FORMAT_VideoInfo: the picture header starts at byte 48.
struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate = 0;
  DWORD dwBitErrorRate = 0;
  REFERENCE_TIME AvgTimePerFrame = 0;
  BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48 && sizeof(VIDEOINFOHEADER) == 88);

// The format block of FORMAT_VideoInfo2: the picture header starts at byte 72.
struct VIDEOINFOHEADER2 {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate = 0;
  DWORD dwBitErrorRate = 0;
  REFERENCE_TIME AvgTimePerFrame = 0;
  DWORD dwInterlaceFlags = 0;
  DWORD dwCopyProtectFlags = 0;
  DWORD dwPictAspectRatioX = 0;
  DWORD dwPictAspectRatioY = 0;
  DWORD dwControlFlags = 0;
  DWORD dwReserved2 = 0;
  BITMAPINFOHEADER bmiHeader;
};
static_assert(offsetof(VIDEOINFOHEADER2, bmiHeader) == 72 && sizeof(VIDEOINFOHEADER2) == 112);

constexpr WORD WAVE_FORMAT_PCM = 1;

#pragma pack(push, 1)
// The format block of FORMAT_WaveFormatEx (18 bytes, packed).
struct WAVEFORMATEX {
  WORD wFormatTag = WAVE_FORMAT_PCM;
  WORD nChannels = 0;
  DWORD nSamplesPerSec = 0;
  DWORD nAvgBytesPerSec = 0;
  WORD nBlockAlign = 0;
  WORD wBitsPerSample = 0;
  WORD cbSize = 0;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

// A media type. The format block is owned by the record (copying copies it).
struct AM_MEDIA_TYPE {
  GUID majortype = GUID_NULL;
  GUID subtype = GUID_NULL;
  BOOL bFixedSizeSamples = FALSE;
  BOOL bTemporalCompression = FALSE;
  ULONG lSampleSize = 0;
  GUID formattype = GUID_NULL;
  std::vector<BYTE> format;

  const BYTE* pbFormat() const { return format.empty() ? nullptr : format.data(); }
  ULONG cbFormat() const { return static_cast<ULONG>(format.size()); }
  template <typename T>
  void SetFormat(const T& block) {
    format.resize(sizeof(T));
    std::memcpy(format.data(), &block, sizeof(T));
  }
};

namespace plat::media {

// The picture header of a video type: read from byte 48 of a FORMAT_VideoInfo
// block or byte 72 of a FORMAT_VideoInfo2 block. False (and *out untouched)
// for any other format type or a block too short to hold it.
bool VideoHeaderOf(const AM_MEDIA_TYPE& mt, BITMAPINFOHEADER* out);
// The WAVEFORMATEX of an audio type; false for another format type or a short block.
bool WaveFormatOf(const AM_MEDIA_TYPE& mt, WAVEFORMATEX* out);
// A FORMAT_VideoInfo type for an uncompressed picture: RGB24 (biCompression
// BI_RGB, rows padded to 4 bytes, bottom-up unless top_down gives a negative
// height) or a YUV four-character code (YUY2, YV12, I420, IYUV, UYVY, YVYU).
AM_MEDIA_TYPE MakeVideoType(const GUID& subtype, int width, int height, REFERENCE_TIME frame_time,
                            bool top_down = false);
// The same picture in a FORMAT_VideoInfo2 block.
AM_MEDIA_TYPE MakeVideoType2(const GUID& subtype, int width, int height, REFERENCE_TIME frame_time,
                             bool top_down = false);
// 16-bit PCM of the given rate and channel count (FORMAT_WaveFormatEx).
AM_MEDIA_TYPE MakePcmType(int rate, int channels, int bits = 16);
// Bytes of one picture row: RGB24 rows are DIB rows (width * 3 rounded up to
// a multiple of 4); packed 4:2:2 rows are width * 2; planar types give the
// luma row (width).
int RowBytes(const GUID& subtype, int width);
// Bytes of one whole picture of the type (DIB rows for RGB24; Y plus two
// quarter-size chroma planes for the planar 4:2:0 types).
int PictureBytes(const GUID& subtype, int width, int height);
// A short readable name of a subtype ("RGB24", "YUY2", "PCM", ...) or its braced GUID.
std::string SubtypeName(const GUID& subtype);

}  // namespace plat::media

// ---- result codes -------------------------------------------------------------

constexpr HRESULT VFW_E_INVALIDMEDIATYPE = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204u);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = static_cast<HRESULT>(0x80040207u);
constexpr HRESULT VFW_E_INVALID_DIRECTION = static_cast<HRESULT>(0x80040208u);
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
constexpr HRESULT VFW_E_CANNOT_CONNECT = static_cast<HRESULT>(0x80040217u);
constexpr HRESULT VFW_E_NOT_STOPPED = static_cast<HRESULT>(0x80040224u);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = static_cast<HRESULT>(0x8004022Au);
constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = static_cast<HRESULT>(0x80040249u);
constexpr HRESULT VFW_E_NOT_IN_GRAPH = static_cast<HRESULT>(0x8004025Fu);
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265u);
constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;
constexpr HRESULT VFW_S_DUPLICATE_NAME = 0x0004022D;
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);

// ---- enumerations -------------------------------------------------------------

enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

// Graph events (code, first and second parameter).
constexpr long EC_COMPLETE = 0x01;        // every source stream has delivered its end (S_OK, 0)
constexpr long EC_USERABORT = 0x02;
constexpr long EC_ERRORABORT = 0x03;      // a stream stopped on an error (HRESULT, 0)
constexpr long EC_STREAM_ERROR_STOPPED = 0x06;

// Seeking capabilities.
constexpr DWORD AM_SEEKING_CanSeekAbsolute = 0x1;
constexpr DWORD AM_SEEKING_CanSeekForwards = 0x2;
constexpr DWORD AM_SEEKING_CanSeekBackwards = 0x4;
constexpr DWORD AM_SEEKING_CanGetCurrentPos = 0x8;
constexpr DWORD AM_SEEKING_CanGetStopPos = 0x10;
constexpr DWORD AM_SEEKING_CanGetDuration = 0x20;
// Positioning flags.
constexpr DWORD AM_SEEKING_NoPositioning = 0x0;
constexpr DWORD AM_SEEKING_AbsolutePositioning = 0x1;

// Merits of the filter table.
constexpr DWORD MERIT_PREFERRED = 0x800000;
constexpr DWORD MERIT_NORMAL = 0x600000;
constexpr DWORD MERIT_UNLIKELY = 0x400000;
constexpr DWORD MERIT_DO_NOT_USE = 0x200000;

// ---- interfaces ---------------------------------------------------------------

constexpr IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_IReferenceClock = {0x56A86897, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IMediaSample = {0x56A8689A, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IPin = {0x56A86891, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IMemInputPin = {0x56A8689D, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IMediaFilter = {0x56A86899, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IBaseFilter = {0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IFilterGraph = {0x56A8689F, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IGraphBuilder = {0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IMediaControl = {0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IMediaEventEx = {0x56A868C0, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IMediaPosition = {0x56A868B2, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IMediaSeeking = {0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
constexpr IID IID_IFileSinkFilter = {0xA2104830, 0x7C70, 0x11CF, {0x8B, 0xCE, 0x00, 0xAA, 0x00, 0xA3, 0xF1, 0xA6}};
constexpr IID IID_IFileSourceFilter = {0x56A868A6, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

struct IBaseFilter;
struct IFilterGraph;

struct IPersist : IUnknown {
  virtual HRESULT GetClassID(CLSID* clsid) = 0;

 protected:
  ~IPersist() = default;
};

// A clock in 100-ns units. The graph's default is the system's monotonic
// clock; tests hand the graph (or a filter) a clock of their own.
struct IReferenceClock : IUnknown {
  // S_OK with the time; a failure leaves *time untouched.
  virtual HRESULT GetTime(REFERENCE_TIME* time) = 0;

 protected:
  ~IReferenceClock() = default;
};

// One buffer of media data with its times. The buffer belongs to the sample;
// a receiver that keeps the data copies it (or keeps a reference).
struct IMediaSample : IUnknown {
  virtual HRESULT GetPointer(BYTE** buffer) = 0;
  virtual LONG GetSize() = 0;
  // S_OK with both times; VFW_E_SAMPLE_TIME_NOT_SET when the sample has none.
  virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
  virtual HRESULT SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* end) = 0;
  virtual LONG GetActualDataLength() = 0;
  virtual HRESULT SetActualDataLength(LONG length) = 0;
  // S_OK for a key frame (every audio sample is one), S_FALSE otherwise.
  virtual HRESULT IsSyncPoint() = 0;
  // S_OK for the first sample after a start or a seek.
  virtual HRESULT IsDiscontinuity() = 0;

 protected:
  ~IMediaSample() = default;
};

struct PIN_INFO {
  IBaseFilter* pFilter = nullptr;  // AddRef'd by QueryPinInfo; the caller releases it
  PIN_DIRECTION dir = PINDIR_INPUT;
  WCHAR achName[128] = {};
};

struct FILTER_INFO {
  WCHAR achName[128] = {};
  IFilterGraph* pGraph = nullptr;  // AddRef'd by QueryFilterInfo when not null
};

// A connection point of a filter. An output pin connects to an input pin:
// the graph calls Connect on the output, which proposes types to the input's
// ReceiveConnection until one is accepted.
struct IPin : IUnknown {
  // Output pins: connect to receive_pin with mt (all fields given) or, with
  // mt null, with the first of this pin's types that receive_pin accepts.
  virtual HRESULT Connect(IPin* receive_pin, const AM_MEDIA_TYPE* mt) = 0;
  // Input pins: accept (S_OK) or refuse the type offered by connector.
  virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT Disconnect() = 0;
  // VFW_E_NOT_CONNECTED when the pin has no peer.
  virtual HRESULT ConnectedTo(IPin** pin) = 0;
  virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
  virtual HRESULT QueryDirection(PIN_DIRECTION* dir) = 0;
  // S_OK when the pin would accept the type now, S_FALSE otherwise.
  virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) = 0;
  // The types the pin proposes, best first; E_UNEXPECTED from a pin that
  // proposes none (it only takes what it is offered).
  virtual HRESULT EnumMediaTypes(std::vector<AM_MEDIA_TYPE>* types) = 0;
  virtual HRESULT QueryInternalConnections(IPin** pins, ULONG* count) = 0;
  virtual HRESULT EndOfStream() = 0;
  virtual HRESULT BeginFlush() = 0;
  virtual HRESULT EndFlush() = 0;
  virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;

 protected:
  ~IPin() = default;
};

// The sample path of an input pin (asked for with QueryInterface).
struct IMemInputPin : IUnknown {
  // Called on the upstream filter's streaming thread, one sample at a time.
  virtual HRESULT Receive(IMediaSample* sample) = 0;
  // S_OK when Receive may block, S_FALSE when it does not.
  virtual HRESULT ReceiveCanBlock() = 0;

 protected:
  ~IMemInputPin() = default;
};

struct IMediaFilter : IPersist {
  virtual HRESULT Stop() = 0;
  virtual HRESULT Pause() = 0;
  // start: the reference time that corresponds to stream time 0.
  virtual HRESULT Run(REFERENCE_TIME start) = 0;
  virtual HRESULT GetState(DWORD ms_timeout, FILTER_STATE* state) = 0;
  virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
  // S_OK with an AddRef'd clock, S_FALSE with null when the filter has none.
  virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;

 protected:
  ~IMediaFilter() = default;
};

struct IBaseFilter : IMediaFilter {
  // The filter's pins in their fixed order (AddRef'd).
  virtual HRESULT EnumPins(std::vector<plat::ComPtr<IPin>>* pins) = 0;
  // The pin of that name; VFW_E_NOT_FOUND when there is none.
  virtual HRESULT FindPin(LPCWSTR id, IPin** pin) = 0;
  virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
  // Called by the graph when the filter is added (graph and name) or removed
  // (null, null). The filter keeps the graph pointer without a reference.
  virtual HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) = 0;

 protected:
  ~IBaseFilter() = default;
};

// The file-sink interface of a writer filter.
struct IFileSinkFilter : IUnknown {
  virtual HRESULT SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE* mt) = 0;
  // *name is a copy in task memory (plat::CoTaskMemFree), or null when none is set.
  virtual HRESULT GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt) = 0;

 protected:
  ~IFileSinkFilter() = default;
};

// Positions of a source (or of the whole graph), in 100-ns units.
struct IMediaSeeking : IUnknown {
  virtual HRESULT GetCapabilities(DWORD* caps) = 0;
  // S_OK when every capability asked for is there, S_FALSE when some are,
  // E_FAIL when none is.
  virtual HRESULT CheckCapabilities(DWORD* caps) = 0;
  virtual HRESULT GetDuration(LONGLONG* duration) = 0;
  virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
  virtual HRESULT GetStopPosition(LONGLONG* stop) = 0;
  // Flags AM_SEEKING_AbsolutePositioning or AM_SEEKING_NoPositioning for each.
  virtual HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) = 0;
  virtual HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) = 0;

 protected:
  ~IMediaSeeking() = default;
};

// What a filter may ask of the graph that holds it.
struct IFilterGraph : IUnknown {
  virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
  virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
  // The filters in the order they were added (AddRef'd).
  virtual HRESULT EnumFilters(std::vector<plat::ComPtr<IBaseFilter>>* filters) = 0;
  virtual HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) = 0;
  // Connects exactly with mt (null: the output's first type the input takes).
  virtual HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT Disconnect(IPin* pin) = 0;
  // Queues an event for the graph's owner (see IMediaEventEx). Any thread.
  virtual HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2) = 0;

 protected:
  ~IFilterGraph() = default;
};

struct IGraphBuilder : IFilterGraph {
  // Connects an output to an input: the output's types are offered in the
  // output's order, then the input's own types (when it proposes any);
  // the first the input accepts makes the connection.
  virtual HRESULT Connect(IPin* out, IPin* in) = 0;
  // Connects an output pin to the first unconnected input pin, in filter
  // order, that accepts one of its types; VFW_E_CANNOT_CONNECT when none does.
  virtual HRESULT Render(IPin* out) = 0;
  // Adds the file source of <plat/media.h> for the file (AddRef'd filter).
  virtual HRESULT AddSourceFilter(LPCWSTR path, LPCWSTR name, IBaseFilter** filter) = 0;

 protected:
  ~IGraphBuilder() = default;
};

struct IMediaControl : IUnknown {
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  // Stops every filter: sources first, each joining its streaming threads,
  // then the others.
  virtual HRESULT Stop() = 0;
  virtual HRESULT GetState(LONG ms_timeout, FILTER_STATE* state) = 0;

 protected:
  ~IMediaControl() = default;
};

struct IMediaEventEx : IUnknown {
  // Waits up to ms for an event; E_ABORT when none came.
  virtual HRESULT GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, LONG ms_timeout) = 0;
  virtual HRESULT FreeEventParams(long code, LONG_PTR param1, LONG_PTR param2) = 0;
  // Every queued event is announced by posting msg (wParam 0, lParam
  // instance) to the window; a null window stops the announcements.
  virtual HRESULT SetNotifyWindow(HWND window, long msg, LONG_PTR instance) = 0;

 protected:
  ~IMediaEventEx() = default;
};
