/*
 * Turns input pictures arriving at irregular times into a constant-rate encoded stream for the
 * sink. Start must follow the setters, as it sizes the buffers and sets up encoder and converter
 * from them. ProcessSample maps a sample's time to a slot number, repeats the held picture for
 * missed slots and encodes the new one; FillUpTo extends the video to a given time. A picture is
 * converted, brightened, captioned, kept for the preview and then encoded, all in picture_. e_ is
 * the next slot to fill.
 */
#include "video_stage.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "plat/debug.h"
#include "plat/text.h"

namespace vortane {

using plat::Log;
using plat::LogF;
using plat::LogLevel;

namespace {

constexpr char kComponent[] = "vortane.video";

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

}  // namespace

const BYTE* LumaCurve() {
  // Built once on the first call and kept for the life of the process; C++ makes this
  // initialisation safe between threads.
  static const auto* table = [] {
    auto* t = new BYTE[256];
    // A gamma of 1.3 that lifts the middle tones: 128 becomes 150, while 0 and 255 stay.
    for (int x = 0; x < 256; ++x)
      t[x] = static_cast<BYTE>(std::lround(255.0 * std::pow(x / 255.0, 1.0 / 1.3)));
    return t;
  }();
  return table;
}

VideoStage::VideoStage(RecordSink* sink, EncoderFactory factory) : sink_(sink), factory_(std::move(factory)) {
  SetInputFormat(in_w_, in_h_, subtype_);
}

void VideoStage::SetOutputSize(int width, int height) {
  ow_ = width;
  oh_ = height;
}

// Also sets the rate to 15 frames per second. A start of 2 seconds gives slot 30, which
// CaptionTime subtracts.
void VideoStage::SetStartTime(REFERENCE_TIME start) {
  n_ = 15;
  start_offset_index_ = start * 15 / UNITS;
}

void VideoStage::SetCaptionInfo(const char* folder, const char* movie, const char* project, int width, int height) {
  if (!captions_) captions_ = std::make_unique<SubtitleManager>();
  captions_->Open(folder, movie, project, width, height);
}

// Prepares a black held picture, in case a slot must be filled before any input has been held. A
// negative height counts by its absolute value.
void VideoStage::SetInputFormat(int width, int height, const GUID& subtype) {
  in_w_ = width;
  in_h_ = height;
  subtype_ = subtype;
  const int w = width, h = std::abs(height);
  const size_t bytes = static_cast<size_t>(plat::media::PictureBytes(subtype, w, h));
  held_.assign(bytes, 0);
  if (subtype == MEDIASUBTYPE_I420 || subtype == MEDIASUBTYPE_IYUV || subtype == MEDIASUBTYPE_YV12) {
    std::memset(held_.data() + static_cast<size_t>(w) * static_cast<size_t>(h), 128,
                bytes - static_cast<size_t>(w) * static_cast<size_t>(h));
  } else if (subtype == MEDIASUBTYPE_YUY2) {
    // In YUY2 the odd bytes are chroma, and 128 is neutral.
    for (size_t i = 1; i < bytes; i += 2) held_[i] = 128;
  }
  held_time_ = 0;
  next_slot_time_ = 0;
}

plat::Status VideoStage::Start() {
  e_ = 0;
  current_time_ = 0;
  held_time_ = 0;
  next_slot_time_ = 0;
  vol_.clear();
  capture_vol_ = true;
  failure_ = plat::Status();
  if (n_ <= 0 || n_ > 60)
    return plat::MakeError(ERROR_INVALID_PARAMETER, plat::Format("video stage: %lld frames per second", static_cast<long long>(n_)));
  plat::media::VideoEncoderSettings s;
  s.width = ow_;
  s.height = oh_;
  s.frame_rate = static_cast<int>(n_);
  s.rate_control_period = static_cast<int>(n_);
  s.bit_rate = 350000;
  s.min_quantizer = q_;
  s.max_quantizer = q_ + 2;
  s.search_range = 16;
  // An encoder from an earlier run is initialised again; the factory is used only for the first.
  if (encoder_) {
    PLAT_TRY(encoder_->Init(s));
  } else {
    auto made = factory_(s);
    if (!made) return made.take_error();
    encoder_ = std::move(*made);
  }
  strip_vol_ = true;
  picture_.assign(static_cast<size_t>(ow_) * static_cast<size_t>(oh_) * 3 / 2, 0);
  {
    std::lock_guard<std::mutex> g(preview_mutex_);
    preview_.assign(picture_.size(), 0);
    have_preview_ = false;
  }
  if (captions_) captions_->Start(ow_, oh_);
  // A quarter turn swaps the sides, so the converter produces the picture lying down: for an
  // output of 176 x 144 it makes 144 x 176.
  const bool quarter = rotation_ == 90 || rotation_ == 270 || rotation_ == -90 || rotation_ == -270;
  conv_.SetInputSubtype(subtype_);
  conv_.SetWideScreen(wide_);
  conv_.SetSourceSize(in_w_, std::abs(in_h_));
  conv_.SetOutputSize(quarter ? oh_ : ow_, quarter ? ow_ : oh_);
  rot_.SetOutputSize(ow_, oh_);
  rot_.Allocate();
  return conv_.SetUp();
}

// Fills picture_ and returns a positive value on success. Negative angles pass their positive
// value with the last flag set, and -1 passes angle 0 with it. An unlisted rotation gives 0, which
// callers treat as a failure.
int VideoStage::ConvertPicture(const BYTE* src) {
  switch (rotation_) {
    case 0: return conv_.Convert(picture_.data(), src);
    case 90:
    case 180:
    case 270: return rot_.Turn(picture_.data(), src, conv_, rotation_, false);
    case -90:
    case -180:
    case -270: return rot_.Turn(picture_.data(), src, conv_, -rotation_, true);
    case -1: return rot_.Turn(picture_.data(), src, conv_, 0, true);
    default: return 0;
  }
}

// Only the luma plane is changed; the chroma behind it stays.
void VideoStage::ApplyLumaCurve() {
  const BYTE* curve = LumaCurve();
  BYTE* y = picture_.data();
  const size_t n = static_cast<size_t>(ow_) * static_cast<size_t>(oh_);
  for (size_t i = 0; i < n; ++i) y[i] = curve[y[i]];
}

// Leaves the padded frame in frame_ and returns its length, or 0 when there is nothing to append.
// The first error is kept in failure_, and no more frames are encoded until Start clears it.
size_t VideoStage::Encode() {
  if (!encoder_ || !failure_.ok()) return 0;
  bool key = false;
  plat::Status s = encoder_->Encode(picture_.data(), &encoded_, &key);
  if (!s) {
    LogF(LogLevel::Error, kComponent, "%s", s.error().message.c_str());
    failure_ = s;
    return 0;
  }
  if (encoded_.empty()) return 0;
  size_t begin = 0;
  // Only the first non-empty output after Start is searched. Without a start code begin stays 0
  // and nothing is removed.
  if (strip_vol_) {
    strip_vol_ = false;
    // The bytes before the first VOP start code are the VOL header.
    for (size_t i = 0; i + 3 < encoded_.size(); ++i) {
      if (encoded_[i] == 0 && encoded_[i + 1] == 0 && encoded_[i + 2] == 1 && encoded_[i + 3] == 0xB6) {
        begin = i;
        break;
      }
    }
    if (capture_vol_) {
      capture_vol_ = false;
      if (begin > 24) {
        failure_ = plat::MakeError(ERROR_INVALID_DATA,
                                   plat::Format("video stage: the encoder's VOL header is %zu bytes; the file holds 24", begin));
        LogF(LogLevel::Error, kComponent, "%s", failure_.error().message.c_str());
        return 0;
      }
      // Unused bytes stay FF: a header of 19 bytes is followed by five of them.
      vol_.assign(24, 0xFF);
      std::memcpy(vol_.data(), encoded_.data(), begin);
    }
  }
  frame_.assign(encoded_.begin() + static_cast<ptrdiff_t>(begin), encoded_.end());
  // Padding to whole words: FF bytes; the first four frames end in 00. Every
  // frame gets some, one that is whole words already the four bytes
  // FF FF FF 00: decoders that guess from the frames' ends whether a stream
  // pads (FFmpeg's does) misread a stream in which some frames end padded
  // and others do not, and the players' reader refuses a frame that ends in
  // FF FF FF FF.
  const size_t rem = frame_.size() % 4;
  // A frame of 101 bytes gets three bytes and one of 100 gets four.
  frame_.insert(frame_.end(), rem ? 4 - rem : 4, 0xFF);
  if (e_ < 4 || rem == 0) frame_.back() = 0x00;
  return frame_.size();
}

void VideoStage::KeepPreview() {
  // The lock lets CopyPreview run on another thread without seeing a half-copied picture.
  std::lock_guard<std::mutex> g(preview_mutex_);
  std::memcpy(preview_.data(), picture_.data(), picture_.size());
  have_preview_ = true;
}

bool VideoStage::CopyPreview(std::vector<BYTE>* out, int* width, int* height) {
  std::lock_guard<std::mutex> g(preview_mutex_);
  if (!have_preview_) return false;
  *out = preview_;
  *width = ow_;
  *height = oh_;
  return true;
}

// Milliseconds for the captions. At 15 frames per second, slot 45 with start slot 30 gives 1000,
// or 3000 when seekable with a start time of 2 seconds.
uint32_t VideoStage::CaptionTime(int64_t slot, bool seekable, REFERENCE_TIME start_time) const {
  return static_cast<uint32_t>(((slot - start_offset_index_) * UNITS / n_ + (seekable ? start_time : 0)) / 10000);
}

void VideoStage::ProcessSample(const BYTE* data, REFERENCE_TIME t, bool seekable, REFERENCE_TIME start_time) {
  current_time_ = t;
  if (!encoder_) return;
  const int64_t f = UNITS / n_;
  // The number of slots that should be filled by time t, rounded up. At 15 frames per second, t =
  // 2000000 (0.2 s) gives 3.
  const int64_t due = ((t + f - 1) * n_) / UNITS;
  if (e_ >= due) {
    // No slot is due: keep whichever picture is nearer the next slot.
    if (Abs64(held_time_ - next_slot_time_) >= Abs64(t - next_slot_time_)) {
      // The caller's data must hold a whole picture of the set input format, as held_.size() bytes
      // are read.
      std::memcpy(held_.data(), data, held_.size());
      held_time_ = t;
    }
    return;
  }
  // Without seeking, samples up to start_time still use up slots and update the preview, but they
  // are not encoded.
  const bool encode = seekable || t > start_time;
  // Slots missed before the newest one repeat the held picture. With e_ = 1 and due = 3, slot 1
  // comes from held_ and slot 2 from the new sample. One conversion serves the whole run.
  if (e_ <= due - 2) {
    if (ConvertPicture(held_.data()) <= 0) return;
    ApplyLumaCurve();
    const uint32_t when = CaptionTime(due, seekable, start_time);
    for (; e_ <= due - 2; ++e_) {
      if (captions_) captions_->Write(picture_.data(), when);
      KeepPreview();
      if (encode) {
        const size_t n = Encode();
        if (n) sink_->AppendVideoRecord(frame_.data(), static_cast<uint32_t>(n), static_cast<uint64_t>(t));
      }
    }
  }
  if (ConvertPicture(data) > 0) {
    ApplyLumaCurve();
    if (captions_) captions_->Write(picture_.data(), CaptionTime(due, seekable, start_time));
    KeepPreview();
    if (encode) {
      const size_t n = Encode();
      if (n) sink_->AppendVideoRecord(frame_.data(), static_cast<uint32_t>(n), static_cast<uint64_t>(t));
    }
    // Counted after Encode, which reads e_ to choose the padding of the first four frames.
    ++e_;
  } else {
    return;
  }
  // Later samples are compared with this time to choose the picture to hold.
  next_slot_time_ = e_ * UNITS / n_;
  std::memcpy(held_.data(), data, held_.size());
  held_time_ = t;
}

// Repeats the held picture, converted once, without captions or a preview update. Nothing is added
// when e_ has already reached the slot of t.
void VideoStage::FillUpTo(REFERENCE_TIME t) {
  const int64_t end = (n_ * t) / UNITS;
  plat::OutputDebugString(plat::Format("start VideoEncodingToAudio[nStartIndex=%lld][nEndIndex=%lld]",
                                       static_cast<long long>(e_), static_cast<long long>(end)));
  if (encoder_ && e_ < end) {
    bool converted = false;
    for (; e_ <= end; ++e_) {
      if (!converted) {
        if (ConvertPicture(held_.data()) <= 0) break;
        ApplyLumaCurve();
        converted = true;
      }
      const size_t n = Encode();
      if (n) sink_->AppendVideoRecord(frame_.data(), static_cast<uint32_t>(n), static_cast<uint64_t>(t));
    }
  }
  current_time_ = t;
}

}  // namespace vortane
