// The writer filter object: the pins "Video In" and "Audio In", the video
// and audio stages, the stream files and the box writer of one conversion,
// the preview, the position and stall watchdog, the disk watch, and the
// finish that writes the file and tells the owner window.
//
// Locks. The filter lock guards the base filter's state and the pins'
// connections. The receive lock serialises each video sample, each audio
// sample after its time checks, Run, Pause, Stop, the end-of-stream
// coordination and the finish: the stages, the stream files and the box
// writer see one thing at a time. Order: receive lock, then filter lock.
// The property setters take no lock (they come before Run); the position and
// the preview may be read while the graph runs.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include "VortaneMP4FormatWriter/VortaneMP4FormatWriter.h"
#include "mp3_audio_stage.h"
#include "mp4_box_writer.h"
#include "plat/media.h"
#include "plat/media_base.h"
#include "preview_picture.h"
#include "stream_files.h"
#include "video_stage.h"

namespace vortane {

// What the filter asks of its surroundings; tests replace parts of it.
struct WriterEnvironment {
  // Free bytes of the file system holding path (what the user may use);
  // nullopt when it cannot be told. Default: statvfs.
  std::function<std::optional<uint64_t>(const std::string& path)> free_space;
  // The MPEG-4 encoder. Default: plat::media::CreateMpeg4Encoder.
  EncoderFactory encoder;
  // Where the private folders of conversions go; empty: the suite's temporary folder.
  std::string temp_root;
  // Off: the converter's portable paths even where the fast kernels could run.
  bool fast_kernels = true;
};

// How a finish came about; it decides the owner's notice.
enum class FinishReason {
  Complete,  // both streams ended
  Stall,     // the watchdog found the source silent
  Disk,      // the disk ran short or full, or a record could not be written
  Stop,      // the graph stopped before the streams ended
};

class WriterFilter;

class VideoInputPin final : public plat::media::BaseInputPin {
 public:
  VideoInputPin(WriterFilter* filter, plat::CriticalSection* lock);
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* mt) override;
  HRESULT SetMediaType(const AM_MEDIA_TYPE* mt) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT ReceiveCanBlock() override { return S_FALSE; }

  void SetRequestedFourCC(DWORD fourcc) { requested_ = fourcc; }
  DWORD requested() const { return requested_; }
  // The picture header and subtype of the accepted type.
  BITMAPINFOHEADER header() const;
  GUID subtype() const;

 private:
  WriterFilter* owner_;
  std::atomic<DWORD> requested_{0};
  BITMAPINFOHEADER header_;      // guarded by the filter lock
  GUID subtype_ = MEDIASUBTYPE_RGB24;
};

class AudioInputPin final : public plat::media::BaseInputPin {
 public:
  AudioInputPin(WriterFilter* filter, plat::CriticalSection* lock);
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* mt) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT ReceiveCanBlock() override { return S_FALSE; }
  void SetAcceptedRate(int hz);

 private:
  WriterFilter* owner_;
  int rate_ = 44100;  // guarded by the filter lock
};

class WriterFilter final : public plat::media::BaseFilter,
                           public IFileSinkFilter,
                           public IVortaneMP4FormatWriter,
                           private RecordSink {
 public:
  explicit WriterFilter(WriterEnvironment env = {});
  ~WriterFilter() override;

  // IUnknown (IMediaPosition and IMediaSeeking answer E_FAIL)
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return BaseFilter::AddRef(); }
  ULONG Release() override { return BaseFilter::Release(); }

  // Base filter
  int GetPinCount() override { return 2; }
  IPin* GetPin(int index) override;
  HRESULT Run(REFERENCE_TIME start) override;
  HRESULT Pause() override;
  HRESULT Stop() override;

  // IFileSinkFilter
  HRESULT SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE* mt) override;
  HRESULT GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt) override;

  // IVortaneMP4FormatWriter
  HRESULT get_PropGetPreveiwBmp(BYTE* rgb, int* width, int* height, int* flip) override;
  HRESULT put_PropSetEndTime(LONGLONG end, int bState) override;
  HRESULT put_PropSetStartTime(LONGLONG start) override;
  HRESULT put_PropSetWideScreen(int flag) override;
  HRESULT put_PropSetAudioSamplingFreq(int hz) override;
  HRESULT put_PropSetFilterFlag(int value) override;
  HRESULT put_PropSetQValue(int q) override;
  HRESULT put_PropSetRotate(int code) override;
  HRESULT get_PropGetCurPos(int* seconds) override;
  HRESULT put_PropSetAudioOption(int value) override;
  HRESULT put_PropPutFrameSize(int width, int height) override;
  HRESULT put_PropSetFrameRate(float fps) override;
  HRESULT put_PropSetCrop(int left, int top, int right, int bottom) override;
  HRESULT put_PropSetOwnerWindow(HWND window) override;
  HRESULT put_PropSetVideFrameNum(int fps) override;
  HRESULT put_PropSetAudioBitrate(int kbps) override;
  HRESULT put_PropSetVideoSubtype(DWORD* fourcc) override;
  HRESULT put_PropSetCaptionInfo(const char* caption_folder, const char* caption_file, const char* project,
                                 int width, int height) override;

  // The sample paths and the end-of-stream coordination of the pins.
  HRESULT ReceiveVideo(IMediaSample* sample);
  HRESULT ReceiveAudio(IMediaSample* sample);
  // S_OK (or the finish's result) when this end finished the file, E_FAIL
  // while the other stream is still running.
  HRESULT EndOfStreamFrom(bool video);
  // Writes the file with what was recorded and tells the owner; runs once
  // per conversion. The result of writing the file.
  HRESULT Finish(FinishReason reason);

  // Filter objects alive in the process (for the module's unloading).
  static long LiveCount();

  // For tests: the stages and the state.
  VideoStage& video_stage() { return video_; }
  Mp3AudioStage& audio_stage() { return audio_; }
  bool finished() const { return finished_.load(); }
  uint64_t recorded_bytes() const { return recorded_.load(); }
  int effective_rotation() const { return video_.rotation(); }

 private:
  // RecordSink: appends to the stream files, then watches the disk.
  HRESULT AppendVideoRecord(const BYTE* data, uint32_t length, uint64_t time) override;
  HRESULT AppendAudioRecord(const BYTE* data, uint32_t length, uint64_t time) override;
  HRESULT AfterAppend(HRESULT hr);
  // Ends the conversion when the output's or the temporary folder's file
  // system is short of space.
  void DiskWatch();
  // The set-up of a conversion (Run, or a video sample before Run).
  HRESULT SetUpConversion();
  HRESULT CreateFiles();
  HRESULT WriteOutput(bool has_video);
  void CloseFiles();
  void Notify(UINT msg, WPARAM wparam);
  bool ClockNow(REFERENCE_TIME* now);
  std::string OutputName() const;

  WriterEnvironment env_;
  plat::CriticalSection lock_;     // the filter lock
  plat::CriticalSection receive_;  // the receive lock
  VideoInputPin video_pin_;
  AudioInputPin audio_pin_;
  VideoStage video_;
  Mp3AudioStage audio_;
  PreviewPicture preview_;

  // Set-up values (the property interface).
  std::u16string file_name_;  // guarded by the receive lock
  std::atomic<HWND> owner_{nullptr};
  int out_w_ = 176, out_h_ = 144;
  int preview_w_ = 176, preview_h_ = 128;
  int rotation_ = 0;
  REFERENCE_TIME start_time_ = -1;
  REFERENCE_TIME end_time_ = INT64_MAX;
  std::atomic<bool> seekable_{false};
  int audio_bit_rate_ = 128;
  int audio_rate_ = 44100;
  int filter_flag_ = 0;
  float source_fps_ = 0;

  // Conversion state (under the receive lock unless atomic).
  std::unique_ptr<PrivateFolder> folder_;
  std::unique_ptr<StreamFiles> streams_;
  std::unique_ptr<Mp4BoxWriter> boxes_;
  bool set_up_ = false;            // the conversion's set-up has run
  bool running_ = false;
  bool accepting_ = false;         // records may be appended
  bool audio_started_once_ = false;
  std::atomic<bool> finished_{false};
  std::atomic<bool> audio_exist_{false};
  std::atomic<bool> video_seen_{false};
  std::atomic<bool> video_ended_{false}, audio_ended_{false};
  std::atomic<bool> top_down_{false};
  std::atomic<REFERENCE_TIME> last_video_arrival_{0}, last_audio_arrival_{0};
  REFERENCE_TIME last_audio_stamp_ = 0;
  std::atomic<uint64_t> recorded_{0};
  std::atomic<bool> disk_reported_{false};
  plat::ComPtr<IReferenceClock> private_clock_;
  std::mutex clock_mutex_;
};

}  // namespace vortane
