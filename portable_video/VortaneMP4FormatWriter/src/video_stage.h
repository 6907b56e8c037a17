// The video stage: turns the input pictures into MPEG-4 frames at a fixed
// output rate of N frames per second. For every input sample it works out
// which output slots are due, converts (and turns) the picture to the output
// size, brightens the luma, draws the captions, encodes it and appends one
// record per frame. It keeps the padded VOL header of the first frame for
// the file, a copy of the latest output picture for the preview, and at the
// end fills the video up to the end of the audio.
//
// Runs under the filter's receive lock (the fill-up in the finish, which
// holds it too). The preview copy and the current time may be read from any
// thread.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>
#include "caption_binder.h"
#include "frame_converter.h"
#include "frame_rotator.h"
#include "plat/media.h"
#include "record_sink.h"

namespace vortane {

using EncoderFactory =
    std::function<plat::Result<std::unique_ptr<plat::media::VideoEncoder>>(const plat::media::VideoEncoderSettings&)>;

// round(255 * (x / 255) ^ (1 / 1.3)) for every x.
const BYTE* LumaCurve();

class VideoStage {
 public:
  VideoStage(RecordSink* sink, EncoderFactory factory);
  VideoStage(const VideoStage&) = delete;
  VideoStage& operator=(const VideoStage&) = delete;

  // ---- settings (before Start)
  void SetOutputSize(int width, int height);
  void SetRotation(int code) { rotation_ = code; }
  void SetWideScreen(bool on) { wide_ = on; }
  void SetQuantizer(int q) { q_ = q; }
  void SetFramesPerSecond(int n) { n_ = n; }
  // N = 15 and the start slot = start * 15 / 10,000,000.
  void SetStartTime(REFERENCE_TIME start);
  // The source was positioned at the start time: the start slot is 0.
  void SetSeekable() { start_offset_index_ = 0; }
  void SetCaptionInfo(const char* folder, const char* movie, const char* project, int width, int height);
  void SetFastPathAllowed(bool allowed) { conv_.SetFastPathAllowed(allowed); }
  // The input picture (a negative height is a top-down RGB picture); the
  // held frame becomes a black picture of that format.
  void SetInputFormat(int width, int height, const GUID& subtype);

  int output_width() const { return ow_; }
  int output_height() const { return oh_; }
  int frames_per_second() const { return static_cast<int>(n_); }
  int rotation() const { return rotation_; }
  int64_t start_offset_index() const { return start_offset_index_; }
  // Bytes of one input picture (the size a sample must have).
  size_t input_bytes() const { return held_.size(); }

  // Resets the counters, (re)starts the encoder and sets the converter up.
  plat::Status Start();
  // One input sample of input_bytes() bytes with start time t (100-ns units).
  void ProcessSample(const BYTE* data, REFERENCE_TIME t, bool seekable, REFERENCE_TIME start_time);
  // Repeats the held picture up to the slot of time T and sets the current time to T.
  void FillUpTo(REFERENCE_TIME t);

  REFERENCE_TIME current_time() const { return current_time_.load(); }
  int64_t frame_index() const { return e_; }
  // The VOL header padded with FF to 24 bytes; empty before the first frame.
  const std::vector<BYTE>& vol() const { return vol_; }
  // A failure that makes the file unusable (the encoder, or a VOL longer than
  // 24 bytes); the finish reports it.
  const plat::Status& failure() const { return failure_; }
  // A copy of the latest output picture (I420 at the output size); false
  // before the first one.
  bool CopyPreview(std::vector<BYTE>* out, int* width, int* height);
  SubtitleManager* captions() { return captions_.get(); }

 private:
  // The source picture turned by the rotation code into picture_; 0 when
  // nothing came out.
  int ConvertPicture(const BYTE* src);
  void ApplyLumaCurve();
  // Encodes picture_ into frame_ and answers its padded length (0: no frame).
  size_t Encode();
  void KeepPreview();
  uint32_t CaptionTime(int64_t slot, bool seekable, REFERENCE_TIME start_time) const;

  RecordSink* sink_;
  EncoderFactory factory_;
  std::unique_ptr<plat::media::VideoEncoder> encoder_;
  VideoFrameConverter conv_;
  VideoFrameRotator rot_;
  std::unique_ptr<SubtitleManager> captions_;

  int ow_ = 176, oh_ = 144;
  int64_t n_ = 15;
  int rotation_ = 0;
  bool wide_ = true;
  int q_ = 2;
  int64_t start_offset_index_ = 0;
  int in_w_ = 320, in_h_ = 240;
  GUID subtype_ = MEDIASUBTYPE_I420;

  int64_t e_ = 0;
  std::atomic<REFERENCE_TIME> current_time_{0};
  std::vector<BYTE> held_;
  REFERENCE_TIME held_time_ = 0, next_slot_time_ = 0;
  std::vector<BYTE> picture_;
  std::vector<BYTE> encoded_, frame_;
  bool strip_vol_ = true, capture_vol_ = true;
  std::vector<BYTE> vol_;
  plat::Status failure_;

  std::mutex preview_mutex_;
  std::vector<BYTE> preview_;  // guarded by preview_mutex_
  bool have_preview_ = false;  // guarded by preview_mutex_
};

}  // namespace vortane
