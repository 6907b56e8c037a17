/*
 * Opens a portable video and decodes single frames by number. Init guesses the kind from the first
 * bytes, and OpenSelectFile confirms it by a header record or builds that record from the MP4
 * boxes. The frame calls then look up a size and offset, read the bytes, reverse their words where
 * needed and hand them to the video or MP3 decoder. Frame reads share two descriptors under
 * io_mutex_, while the Call guard counts the calls in progress so that a failing one can close the
 * reader without pulling files or decoders from under another.
 */
#include "VT_PMP_Play_sdk_r/CVorPMPPlayer.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "VT_PMP_Play_sdk_r/Mp3Decoder.h"
#include "mp4v/Mp4vDecoderControl.h"
#include "plat/debug.h"
#include "reader/file_reader.h"
#include "reader/mp4_walk.h"
#include "reader/video_binding.h"

static_assert(std::endian::native == std::endian::little, "the header record is read as little-endian words");

namespace {

constexpr size_t kMaxPath = 259;
constexpr int kMaxIndexedFrame = 32767;  // bytes; larger index entries are refused
// A larger sample is refused by Mp4Frame, not cut short.
constexpr int kMp4VideoBuffer = 30720;   // bytes of a plain MP4 video frame
constexpr int kNotConfigured = static_cast<int>(0x80004005u);  // E_FAIL
constexpr const char* kLog = "VT_PMP_Play";

bool HasTags(const _MP4FileHeader& h) {
  const auto* p = reinterpret_cast<const unsigned char*>(&h);
  return std::memcmp(p, "VOR ", 4) == 0 && std::memcmp(p + 8, "MP4V", 4) == 0 && std::memcmp(p + 52, "MP3 ", 4) == 0;
}

// Reverses the bytes of every whole 32-bit word; a last partial word stays
// as it is.
void ReverseWords(unsigned char* p, int size) {
  // With size 10, bytes 0 to 3 and 4 to 7 are reversed and bytes 8 and 9 are left. A second pass
  // restores the data.
  for (int i = 0; i + 4 <= size; i += 4) {
    std::swap(p[i], p[i + 3]);
    std::swap(p[i + 1], p[i + 2]);
  }
}

void PutTag(uint32_t* field, const char* tag) { std::memcpy(field, tag, 4); }

}  // namespace

// Counts a call that reads the file or drives a decoder; refused while the
// reader is closed or closing.
class CVorPMPPlayer::Call {
 public:
  explicit Call(CVorPMPPlayer& r) : r_(r) {
    // The test and the count share one lock, so FailAndClose cannot set closing_ between them and
    // miss this call.
    std::lock_guard<std::mutex> lock(r_.state_mutex_);
    ok_ = r_.open_ && !r_.closing_;
    if (ok_) ++r_.calls_;
  }
  ~Call() {
    // A refused call was never counted, so it must not lower the count.
    if (!ok_) return;
    std::lock_guard<std::mutex> lock(r_.state_mutex_);
    --r_.calls_;
    // Wakes FailAndClose, which waits until only its own call is left.
    r_.state_changed_.notify_all();
  }
  bool ok() const { return ok_; }

 private:
  CVorPMPPlayer& r_;
  bool ok_ = false;
};

CVorPMPPlayer::CVorPMPPlayer() = default;

CVorPMPPlayer::~CVorPMPPlayer() { CloseAll(); }

// Starts over from nothing, so one object can open several files in turn. open_ becomes true only
// after the last step; after any failure the Call guard refuses frame requests. The fields are
// reset without state_mutex_, so no other call may be running.
int CVorPMPPlayer::VT_PMP_Play_Init(const char* path) {
  CloseAll();
  open_ = false;
  closing_ = false;
  first_frame_ = true;
  header_ = _MP4FileHeader{};
  kind_ = 0;
  path_.clear();
  if (!path || !*path || std::strlen(path) > kMaxPath) {
    plat::LogF(plat::LogLevel::Warn, kLog, "cannot open a portable video: the path is empty or longer than %zu bytes",
               kMaxPath);
    return -1;
  }
  path_ = path;
  const int probe = pvread::OpenReadOnly(path_);
  if (probe < 0) {
    plat::Log(plat::LogLevel::Warn, kLog, "cannot open " + path_);
    return -1;
  }
  unsigned char head[8];
  // Bytes 4 to 7 of an MP4 file are its first box's type. Anything else, even a file shorter than
  // 8 bytes, is taken as word-swapped for now and refused by OpenSelectFile if no header record is
  // found.
  const bool mdat = pvread::ReadFully(probe, 0, head, 8) && std::memcmp(head + 4, "mdat", 4) == 0;
  pvread::CloseFile(probe);
  kind_ = mdat ? kPlainMp4 : kWordSwapped;
  if (!audio_) audio_ = Mp3DecoderCreate();
  if (!audio_) {
    plat::Log(plat::LogLevel::Error, kLog, "no memory for the audio decoder of " + path_);
    return -1;
  }
  Mp3DecoderInit(audio_);
  if (video_configured_) ReleaseVideo();
  const int r = OpenSelectFile();
  if (r != 0) {
    CloseAll();
    return -1;
  }
  open_ = true;
  return 0;
}

// Settles the final kind and leaves both descriptors open on success; the failures after opening
// go through CloseSelectFile, so nothing stays half open.
int CVorPMPPlayer::OpenSelectFile() {
  // Opening over live descriptors would leak them.
  if (data_fd_ >= 0 || path_.empty()) return -1;
  data_fd_ = pvread::OpenReadOnly(path_);
  index_fd_ = pvread::OpenReadOnly(path_);
  if (data_fd_ < 0 || index_fd_ < 0 || !pvread::FileLength(index_fd_, &file_size_)) {
    CloseSelectFile();
    plat::Log(plat::LogLevel::Warn, kLog, "cannot open " + path_);
    return -1;
  }
  if (CheckFileHeader()) {
    // An MP4 file that ends in a header record is read through the index tables like a
    // word-swapped one, but its video bytes are not reversed.
    if (kind_ == kPlainMp4) kind_ = kMarkedMp4;
    return 0;
  }
  if (kind_ == kWordSwapped) {
    CloseSelectFile();
    plat::Log(plat::LogLevel::Warn, kLog,
              path_ + " is not a portable video: its first 88 bytes are no header record (\"VOR \", \"MP4V\", \"MP3 \")");
    return -1;
  }
  if (video_configured_) ReleaseVideo();
  walk_.reset(new (std::nothrow) pvread::Mp4Walk());
  std::string why;
  const pvread::WalkResult w = walk_ ? pvread::WalkPlainMp4(data_fd_, file_size_, walk_.get(), &why)
                                     : pvread::WalkResult::kBadFile;
  if (w == pvread::WalkResult::kFewerThanTwoTracks) {
    // The reader has no window to show this in: it goes to the log.
    plat::Log(plat::LogLevel::Error, kLog, "Audio or Video not exist! " + path_ + " has fewer than two tracks");
    CloseSelectFile();
    return -1;
  }
  if (w != pvread::WalkResult::kOk || FillPlainHeader() != 0) {
    if (why.empty()) why = "no mp4v or mp4a entry, or no frame rate in the sample times";
    plat::Log(plat::LogLevel::Warn, kLog, path_ + " cannot be read as MP4: " + why);
    CloseSelectFile();
    return -1;
  }
  try {
    // Allocated once here, so reading a plain MP4 video frame needs no allocation of its own.
    mp4_video_buffer_.assign(kMp4VideoBuffer, 0);
  } catch (const std::bad_alloc&) {
    CloseSelectFile();
    return -1;
  }
  return 0;
}

// A plain MP4 file carries no header record: build it from the boxes.
int CVorPMPPlayer::FillPlainHeader() {
  const pvread::Mp4Walk& w = *walk_;
  if (!w.has_mp4v || !w.has_mp4a || w.mp4v_frame_rate == 0) return -1;
  // The index and VOL offsets stay 0: for this kind the frame calls and GetVOL take their data
  // from walk_ instead.
  _MP4FileHeader h{};
  PutTag(&h.magic, "VOR ");
  PutTag(&h.video_coding, "MP4V");
  PutTag(&h.audio_coding, "MP3 ");
  h.width = w.width;
  h.height = w.height;
  h.frame_rate = w.mp4v_frame_rate;
  h.video_frames = static_cast<uint32_t>(w.video.count());
  h.vol_length = w.has_vol ? 24 : 0;
  h.bits_per_sample = w.sample_bits;
  h.sample_rate = w.sample_rate;
  h.channels = w.channels;
  h.audio_frames = static_cast<uint32_t>(w.audio.count());
  header_ = h;
  return 0;
}

// Returns 1 when a record with the right tags is found, at the start of the file or, for an MP4
// file, in its last bytes. header_ is overwritten before the tags are checked; FillPlainHeader
// replaces it when the boxes are used.
int CVorPMPPlayer::CheckFileHeader() {
  unsigned char record[sizeof(_MP4FileHeader)];
  uint64_t at = 0;
  if (kind_ == kPlainMp4) {
    if (file_size_ < sizeof(record)) return 0;
    at = file_size_ - sizeof(record);
  }
  std::lock_guard<std::mutex> io(io_mutex_);
  if (!pvread::ReadFully(index_fd_, at, record, sizeof(record))) return 0;
  std::memcpy(&header_, record, sizeof(record));
  return HasTags(header_) ? 1 : 0;
}

// May run on a closed reader: CloseFile ignores -1, and the result is then -1 because nothing was
// open.
int CVorPMPPlayer::CloseSelectFile() {
  if (video_configured_) ReleaseVideo();
  const bool was_open = data_fd_ >= 0 || index_fd_ >= 0;
  pvread::CloseFile(data_fd_);
  pvread::CloseFile(index_fd_);
  data_fd_ = index_fd_ = -1;
  walk_.reset();
  mp4_video_buffer_.clear();
  // clear() alone would keep the memory reserved.
  mp4_video_buffer_.shrink_to_fit();
  return was_open ? 0 : -1;
}

// Leaves open_ and closing_ alone; callers that go on using the object set them themselves.
void CVorPMPPlayer::CloseAll() {
  if (audio_) {
    Mp3DecoderFree(audio_);
    audio_ = nullptr;
  }
  CloseSelectFile();
}

int CVorPMPPlayer::VT_PMP_Play_Destroy() {
  CloseAll();
  std::lock_guard<std::mutex> lock(state_mutex_);
  open_ = false;
  return 0;
}

// Not counted as a Call, since it needs no file: it still answers from header_ after the reader
// has closed itself.
int CVorPMPPlayer::VT_PMP_Play_GetHeader(_MP4FileHeader* header) {
  if (!header) return -1;
  *header = header_;
  return 0;
}

// ------------------------------------------------------------ index tables

int CVorPMPPlayer::IndexSize(uint32_t table_offset, uint32_t count, int frame) {
  std::lock_guard<std::mutex> io(io_mutex_);
  // A negative frame turns into a huge unsigned number, -1 into 4294967295, and so fails the count
  // check.
  if (static_cast<uint32_t>(frame) >= count || index_fd_ < 0) return -1;
  unsigned char word[4];
  // An entry is 8 bytes, the offset first and the size 4 bytes later: with a table at 1000, the
  // size of frame 5 is at 1000 + 40 + 4 = 1044. The sum is 64-bit so that it cannot wrap.
  const uint64_t at = uint64_t{table_offset} + 8 * uint64_t{static_cast<uint32_t>(frame)} + 4;
  if (!pvread::ReadFully(index_fd_, at, word, 4)) return -1;
  const uint32_t size = pvread::LittleEndian32(word);
  // A larger size would turn negative as an int and look like an error.
  return size > INT_MAX ? -1 : static_cast<int>(size);
}

// Reads only the entry's offset. The size comes from the caller, who got it from IndexSize and
// must have made buffer at least that large.
int CVorPMPPlayer::IndexFrame(uint32_t table_offset, uint32_t count, unsigned char* buffer, int size, int frame) {
  std::lock_guard<std::mutex> io(io_mutex_);
  if (static_cast<uint32_t>(frame) >= count || index_fd_ < 0 || data_fd_ < 0) return -1;
  unsigned char word[4];
  const uint64_t at = uint64_t{table_offset} + 8 * uint64_t{static_cast<uint32_t>(frame)};
  if (!pvread::ReadFully(index_fd_, at, word, 4)) return -1;
  const uint64_t offset = pvread::LittleEndian32(word);
  if (size < 0 || size > kMaxIndexedFrame || offset > file_size_ || offset + static_cast<uint64_t>(size) > file_size_)
    return -1;
  return pvread::ReadFully(data_fd_, offset, buffer, static_cast<size_t>(size)) ? size : -1;
}

int CVorPMPPlayer::GetVorVideoSize(int frame) { return IndexSize(header_.video_index_offset, header_.video_frames, frame); }
int CVorPMPPlayer::GetVorAudioSize(int frame) { return IndexSize(header_.audio_index_offset, header_.audio_frames, frame); }

int CVorPMPPlayer::GetVorVideoFrame(unsigned char* buffer, int size, int frame) {
  return IndexFrame(header_.video_index_offset, header_.video_frames, buffer, size, frame);
}
int CVorPMPPlayer::GetVorAudioFrame(unsigned char* buffer, int size, int frame) {
  return IndexFrame(header_.audio_index_offset, header_.audio_frames, buffer, size, frame);
}

// tables must point to a TrackTables. Returns the number of bytes read, which is 0 for an empty
// sample, or -1.
int CVorPMPPlayer::Mp4Frame(const void* tables, unsigned char* buffer, int capacity, int frame) {
  const auto& t = *static_cast<const pvread::TrackTables*>(tables);
  std::lock_guard<std::mutex> io(io_mutex_);
  if (frame < 0 || static_cast<size_t>(frame) >= t.count() || data_fd_ < 0) return -1;
  const uint32_t size = t.sample_sizes[frame];
  const uint64_t offset = t.chunk_offsets[frame];
  // capacity must not be negative, as the cast would make it huge. Past this check size fits an
  // int.
  if (size > static_cast<uint32_t>(capacity) || offset + size > file_size_) return -1;
  return pvread::ReadFully(data_fd_, offset, buffer, size) ? static_cast<int>(size) : -1;
}

int CVorPMPPlayer::GetMp4VideoFrame(unsigned char* buffer, int capacity, int frame) {
  return walk_ ? Mp4Frame(&walk_->video, buffer, capacity, frame) : -1;
}
int CVorPMPPlayer::GetMp4AudioFrame(unsigned char* buffer, int capacity, int frame) {
  return walk_ ? Mp4Frame(&walk_->audio, buffer, capacity, frame) : -1;
}

// ------------------------------------------------------------ video

int CVorPMPPlayer::VT_PMP_Play_GetVOL(unsigned char* vol) {
  // vol must have room for 24 bytes. A shorter VOL is padded: with vol_length 20, the last four
  // bytes are zero.
  if (!vol) return -1;
  if (kind_ == kPlainMp4) {
    if (!walk_ || !walk_->has_vol) return -1;
    std::memcpy(vol, walk_->vol, sizeof(walk_->vol));
    return 0;
  }
  if (header_.vol_offset == 0 || header_.vol_length == 0) return -1;
  // Never more than the 24 bytes the decoder is given.
  const size_t n = header_.vol_length < 24 ? header_.vol_length : 24;
  std::memset(vol, 0, 24);
  {
    std::lock_guard<std::mutex> io(io_mutex_);
    if (!pvread::ReadFully(data_fd_, header_.vol_offset, vol, n)) return -1;
  }
  if (kind_ == kWordSwapped) ReverseWords(vol, static_cast<int>(n));
  return 0;
}

void CVorPMPPlayer::ConfigureVideo(int width, int height) {
  const pvread::VideoControl control = pvread::CurrentVideoControl();
  Mp4vDecoderInit init{width, height, 24, 3};
  control(nullptr, MP4VDEC_INIT, &init, nullptr);
  Mp4vDecoderPostProc post{55};
  control(nullptr, MP4VDEC_SET_POSTPROC, &post, nullptr);
  // Also the sign that the decoder is set up: HandToVideo refuses data while it is 0.
  video_width_ = width;
  video_configured_ = true;
}

void CVorPMPPlayer::ReleaseVideo() {
  pvread::CurrentVideoControl()(nullptr, MP4VDEC_RELEASE, nullptr, nullptr);
  video_configured_ = false;
  video_width_ = 0;
}

// Returns 0 once the data has been handed over, whatever the decoder answered. rgb is null when
// only the VOL is passed.
int CVorPMPPlayer::HandToVideo(unsigned char* rgb, const unsigned char* data, int length) {
  if (video_width_ == 0) return kNotConfigured;
  // Data that does not start with a video object start code is handed over
  // from its first VOP start code in the first 100 offsets.
  const bool object_start = length >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] <= 0x1F;
  if (!object_start) {
    // With 6 stray bytes before 00 00 01 B6 in 100 bytes of data, data moves on by 6 and length
    // drops to 94. If no such code is found, the data goes over unchanged.
    for (int i = 0; i < 100 && i + 4 <= length; ++i) {
      if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB6) {
        data += i;
        length -= i;
        break;
      }
    }
  }
  Mp4vDecoderFrame frame{rgb, data, length, 1, video_width_};
  pvread::CurrentVideoControl()(nullptr, MP4VDEC_DECODE, &frame, nullptr);
  return 0;
}

// Must be called from inside a counted Call, because the wait below expects that one call to
// remain. The result is -1 in every case, so callers return it directly.
int CVorPMPPlayer::FailAndClose() {
  std::unique_lock<std::mutex> lock(state_mutex_);
  // When the other stream is already closing, leave at once: it is waiting for this call to end,
  // and waiting here too would block both.
  if (closing_ || !open_) return -1;
  // Set before the wait, so that new calls are refused and the count can only fall.
  closing_ = true;
  // The other stream's call in progress leaves first.
  state_changed_.wait(lock, [this] { return calls_ == 1; });
  // closing_ stays true during the close, so calls arriving now are refused at once instead of
  // waiting for the lock.
  lock.unlock();
  CloseAll();
  lock.lock();
  open_ = false;
  closing_ = false;
  return -1;
}

int CVorPMPPlayer::VT_PMP_Play_GetVideo(unsigned char* rgb, int frame) {
  Call call(*this);
  if (!call.ok()) return -1;
  // The decoder is set up on the first request, not in Init, and gets the VOL before any frame. A
  // file without a VOL goes on without it.
  if (first_frame_) {
    if (!video_configured_) {
      if (kind_ == kPlainMp4)
        ConfigureVideo(walk_->width, walk_->height);
      else
        ConfigureVideo(static_cast<int>(header_.width), static_cast<int>(header_.height));
    }
    unsigned char vol[24] = {};
    if (VT_PMP_Play_GetVOL(vol) == 0) HandToVideo(nullptr, vol, sizeof(vol));
    first_frame_ = false;
  }
  if (kind_ == kPlainMp4) {
    const int n = GetMp4VideoFrame(mp4_video_buffer_.data(), kMp4VideoBuffer, frame);
    // A bad frame here leaves the reader open, unlike one from the index tables below.
    if (n < 0) return -1;
    return HandToVideo(rgb, mp4_video_buffer_.data(), n);
  }
  const int size = GetVorVideoSize(frame);
  // This also covers a frame number out of range: asking for one closes the whole reader, audio
  // included, until the next Init.
  if (size <= 0 || size > kMaxIndexedFrame) return FailAndClose();
  std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[size]);
  if (!data) return -1;
  if (GetVorVideoFrame(data.get(), size, frame) < 0) return FailAndClose();
  // Must come before the checks below: a start code stored as B6 01 00 00 reads 00 00 01 B6 only
  // once reversed.
  if (kind_ == kWordSwapped) ReverseWords(data.get(), size);
  const unsigned char* p = data.get();
  const bool starts_vop = size >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0xB6;
  const bool ends_ff = size >= 4 && p[size - 4] == 0xFF && p[size - 3] == 0xFF && p[size - 2] == 0xFF && p[size - 1] == 0xFF;
  // Data under 4 bytes fails here too, since starts_vop is then false.
  if (!starts_vop || ends_ff) {
    plat::OutputDebugString("Invalid video data\n");
    return FailAndClose();
  }
  return HandToVideo(rgb, p, size);
}

// ------------------------------------------------------------ audio

int CVorPMPPlayer::VT_PMP_Play_GetAudio(unsigned char* pcm, int frame) {
  // pcm needs room for a whole decoded frame: two channels of 1152 samples are 2304 shorts, or
  // 4608 bytes.
  Call call(*this);
  if (!call.ok() || !pcm) return -1;
  std::unique_ptr<unsigned char[]> data;
  int size = 0;
  if (kind_ == kPlainMp4) {
    const pvread::TrackTables& t = walk_->audio;
    // Unlike video, a bad audio frame closes the reader for plain MP4 files as well.
    if (frame < 0 || static_cast<size_t>(frame) >= t.count()) return FailAndClose();
    const uint32_t bytes = t.sample_sizes[frame];
    if (bytes == 0 || t.chunk_offsets[frame] + uint64_t{bytes} > file_size_) return FailAndClose();
    size = static_cast<int>(bytes);
    data.reset(new (std::nothrow) unsigned char[bytes]);
    if (!data) return -1;
    if (GetMp4AudioFrame(data.get(), size, frame) <= 0) return FailAndClose();
  } else {
    size = GetVorAudioSize(frame);
    if (size <= 0 || size > kMaxIndexedFrame) return FailAndClose();
    data.reset(new (std::nothrow) unsigned char[size]);
    if (!data) return -1;
    if (GetVorAudioFrame(data.get(), size, frame) < 0) return FailAndClose();
    // The header's version decides here, not the kind as for video.
    if (header_.version == 3) ReverseWords(data.get(), size);
  }
  if (!audio_) {
    audio_ = Mp3DecoderCreate();
    if (!audio_) return -1;
    Mp3DecoderInit(audio_);
  }
  int offset = 0;
  const int found = Mp3DecoderFindFrame(audio_, data.get(), size, &offset);
  // 4: the stream's first frame is not Layer III (no Layer III frame is that
  // short), which this reader cannot decode.
  if (found <= 0 || found == 4) return -1;
  // Decoded into an aligned block first: the caller's block is bytes.
  short samples[2304];
  int count = 0;
  // Decoding starts at the frame that was found, so the bytes before it are skipped and size
  // shrinks by as many.
  const int r = Mp3DecoderDecodeFrame(audio_, data.get() + offset, size - offset, samples, &count);
  // count is in shorts over all channels, and whatever was decoded is copied before the decoder's
  // own result is passed on.
  if (count > 0) std::memcpy(pcm, samples, static_cast<size_t>(count) * sizeof(short));
  return r;
}

int CVorPMPPlayer::VT_PMP_Play_FindAudioIndex(int video_frame) {
  Call call(*this);
  if (!call.ok()) return -1;
  if (kind_ == kPlainMp4) {
    const pvread::TrackTables& v = walk_->video;
    const pvread::TrackTables& a = walk_->audio;
    if (video_frame < 0 || static_cast<size_t>(video_frame) >= v.chunk_offsets.size()) return -1;
    const uint32_t o = v.chunk_offsets[video_frame];
    if (o == 0) return 0;
    for (size_t i = 0; i < a.chunk_offsets.size(); ++i) {
      // The last audio chunk is never a match, because the result is the chunk after the matching
      // one. With audio offsets 100, 500 and 900 and a video offset of 400, chunk 1 matches and 2
      // is returned.
      if (i + 1 >= a.chunk_offsets.size()) return -1;
      if (a.chunk_offsets[i] >= o) return static_cast<int>(i + 1);
    }
    // Reached only when the audio track has no chunks.
    return -1;
  }
  const uint32_t frames = header_.video_frames;
  uint32_t v = video_frame < 0 ? 0 : static_cast<uint32_t>(video_frame);
  if (v > frames) v = frames;
  if (header_.frame_rate == 0) return -1;
  // The audio frame (1152 samples) that covers the start of video frame v + 3.
  const uint32_t q = (1000u * v + 3000u) / header_.frame_rate;
  // q and per_frame are in milliseconds. For v = 27 at 30 frames per second, q is 30000 / 30 =
  // 1000; at 44100 Hz an audio frame lasts about 26.12, so the index is 38.
  const double per_frame = (1152.0 * 1000.0) / static_cast<double>(header_.sample_rate);
  const double index = std::trunc(static_cast<double>(q) / per_frame);
  // Written as a negated test so that a NaN is refused as well.
  if (!(index >= 0) || index > INT_MAX) return -1;
  return static_cast<int>(index);
}
