/*
 * Builds the MP4 file from the front: sample data is written as it arrives, while each track's
 * offsets, sizes and times go to index files. WriteMetaFile then reads these back to close the
 * media data and write the movie boxes behind it, and WriteVorFormat appends a free box with both
 * indexes and a fixed record. The output must be attached before samples are added. WriteVorFormat
 * comes last, because it uses the video flag and the configuration offset that WriteMetaFile
 * stores and starts at the file's current end.
 */
#include "mp4_box_writer.h"
#include <algorithm>
#include <cstring>
#include <ctime>
#include "plat/text.h"

namespace vortane {

namespace {

// Seconds from 1904-01-01 to 1970-01-01.
constexpr uint64_t kMacEpoch = 2082844800;

// A big-endian byte buffer with nested boxes.
class Boxes {
 public:
  // Only the low 8 bits are kept, which lets the wider writers pass shifted values unmasked.
  void u8(uint32_t v) { d_.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) {
    u8(v >> 8);
    u8(v);
  }
  void u24(uint32_t v) {
    u8(v >> 16);
    u16(v & 0xFFFF);
  }
  void u32(uint32_t v) {
    u16(v >> 16);
    u16(v & 0xFFFF);
  }
  void u64(uint64_t v) {
    u32(static_cast<uint32_t>(v >> 32));
    u32(static_cast<uint32_t>(v));
  }
  void zeros(size_t n) { d_.insert(d_.end(), n, 0); }
  void bytes(const void* p, size_t n) { d_.insert(d_.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); }
  void fourcc(const char* t) { bytes(t, 4); }
  // Opens a box; End patches its size.
  size_t Begin(const char* type) {
    // A position is returned and not a pointer, since the buffer may move as it grows.
    size_t at = d_.size();
    u32(0);
    fourcc(type);
    return at;
  }
  size_t BeginFull(const char* type, uint32_t version, uint32_t flags) {
    size_t at = Begin(type);
    u8(version);
    u24(flags);
    return at;
  }
  // The size runs from the box's first byte to the buffer's present end, so a box is ended after
  // its children and before its next sibling.
  void End(size_t at) {
    const uint32_t size = static_cast<uint32_t>(d_.size() - at);
    for (int i = 0; i < 4; ++i) d_[at + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (24 - 8 * i));
  }
  // A descriptor length in the four-byte form 80 80 80 n.
  void DescLength(uint32_t n) {
    u8(0x80);
    u8(0x80);
    u8(0x80);
    // The length's last byte carries 7 bits, so n must stay below 128.
    u8(n);
  }
  // The identity matrix: the first two ones are 16.16 fixed point, the last is 2.30.
  void Matrix() {
    const uint32_t m[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (uint32_t v : m) u32(v);
  }
  size_t size() const { return d_.size(); }
  std::vector<uint8_t>& data() { return d_; }

 private:
  std::vector<uint8_t> d_;
};

// Index entries and the closing record are little-endian, unlike the boxes.
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t Le64(const uint8_t* p) { return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32); }

// Writes creation and modification time. v1 must agree with the version given to BeginFull, or a
// reader would take the following fields from wrong positions.
void Times(Boxes& b, bool v1, uint32_t now) {
  if (v1) {
    b.u64(now);
    b.u64(now);
  } else {
    b.u32(now);
    b.u32(now);
  }
}

void Duration(Boxes& b, bool v1, uint64_t d) {
  if (v1) b.u64(d);
  else b.u32(static_cast<uint32_t>(d));
}

}  // namespace

plat::Status Mp4BoxWriter::Create(const std::string& folder) {
  PLAT_TRY(video_.index.Create(folder, "video.idx"));
  PLAT_TRY(audio_.index.Create(folder, "audio.idx"));
  PLAT_TRY(video_.times.Create(folder, "video_time.idx"));
  PLAT_TRY(audio_.times.Create(folder, "audio_time.idx"));
  return plat::Status();
}

void Mp4BoxWriter::SetAudioParameters(int bit_rate_kbps, int sample_rate) {
  bit_rate_ = bit_rate_kbps;
  sample_rate_ = sample_rate;
}

void Mp4BoxWriter::Attach(OutputFile* file) {
  file_ = file;
  // The first 8 bytes stay free for the mdat header, whose size is known only at the end.
  pos_ = 8;
}

void Mp4BoxWriter::SetDecoderConfig(const BYTE* vol, int width, int height) {
  // vol must point to at least kVolBytes bytes; they are copied, so the caller's buffer is not
  // needed afterwards.
  vol_.assign(vol, vol + kVolBytes);
  coded_width_ = width;
  coded_height_ = height;
}

plat::Status Mp4BoxWriter::AddSample(Track& t, const BYTE* data, uint32_t size, uint64_t time_ms) {
  if (!file_) return plat::MakeError(ERROR_INVALID_HANDLE, "no output file attached");
  // Tested before any write, so a refused sample changes neither the file nor the indexes.
  if (pos_ + size > kMaxFileBytes)
    return plat::MakeError(ERROR_HANDLE_DISK_FULL, "'" + file_->target() + "' would pass the 2 GB a portable-video file can address");
  PLAT_TRY(file_->WriteAt(pos_, data, size));
  uint8_t entry[8];
  // An index entry is the file offset followed by the size; Trak and the free box depend on this
  // order.
  PutLe32(entry, static_cast<uint32_t>(pos_));
  PutLe32(entry + 4, size);
  uint8_t time[8];
  PutLe32(time, static_cast<uint32_t>(time_ms));
  PutLe32(time + 4, static_cast<uint32_t>(time_ms >> 32));
  PLAT_TRY(t.index.Append(entry, 8));
  PLAT_TRY(t.times.Append(time, 8));
  // The position moves only after all three writes succeeded; after a failure the next sample is
  // written over the same place.
  pos_ += size;
  t.count += 1;
  t.bytes += size;
  t.last_time = time_ms;
  return plat::Status();
}

plat::Status Mp4BoxWriter::AddVideoSample(const BYTE* data, uint32_t size, uint64_t time_ms) {
  return AddSample(video_, data, size, time_ms);
}

plat::Status Mp4BoxWriter::AddAudioSample(const BYTE* data, uint32_t size, uint64_t time_ms) {
  return AddSample(audio_, data, size, time_ms);
}

// Builds one trak box in memory from the track's index files. trak_at is the file position the box
// will get, needed to turn the place of the decoder configuration into a file offset; config_at is
// set for video alone.
plat::Result<std::vector<uint8_t>> Mp4BoxWriter::Trak(bool video, uint64_t duration_ms, uint32_t now, bool v1,
                                                      uint64_t* config_at, uint64_t trak_at) {
  Track& t = video ? video_ : audio_;
  auto index = t.index.ReadAll();
  if (!index) return index.take_error();
  auto times = t.times.ReadAll();
  if (!times) return times.take_error();
  // Entries of both files are 8 bytes long.
  const uint32_t n_index = static_cast<uint32_t>(index->size() / 8);
  const uint32_t n_times = static_cast<uint32_t>(times->size() / 8);
  const uint32_t version = v1 ? 1 : 0;
  Boxes b;
  size_t trak = b.Begin("trak");
  size_t tkhd = b.BeginFull("tkhd", version, 1);
  Times(b, v1, now);
  // The track IDs are 1 for video and 2 for audio, which is why the movie header names 3 as the
  // next free one.
  b.u32(video ? 1 : 2);
  b.u32(0);
  // The movie's time scale is 1000000 units a second, so milliseconds are multiplied by 1000.
  Duration(b, v1, duration_ms * 1000);
  b.zeros(8);
  b.u16(0);                    // layer
  b.u16(0);                    // alternate group
  b.u16(video ? 0 : 0x0100);  // volume
  b.u16(0);
  b.Matrix();
  // The track header's picture size is a constant 176 by 144 in 16.16 fixed point; the coded size
  // goes into the sample entry below.
  b.u32(video ? 0x00B00000 : 0);
  b.u32(video ? 0x00900000 : 0);
  b.End(tkhd);

  size_t mdia = b.Begin("mdia");
  size_t mdhd = b.BeginFull("mdhd", version, 0);
  Times(b, v1, now);
  if (video) {
    b.u32(1000000);
    Duration(b, v1, duration_ms * 1000);
  } else {
    // Audio counts time in samples, so a frame lasts exactly 1152 units; 2000 ms at 44100 Hz
    // become 88200.
    b.u32(static_cast<uint32_t>(sample_rate_));
    Duration(b, v1, duration_ms * static_cast<uint64_t>(sample_rate_) / 1000);
  }
  b.u16(0);  // language
  b.u16(0);
  b.End(mdhd);
  size_t hdlr = b.BeginFull("hdlr", 0, 0);
  b.u32(0);
  b.fourcc(video ? "vide" : "soun");
  b.zeros(12);
  b.fourcc(video ? "vide" : "soun");
  // Ends the handler's name, the four characters before it.
  b.u8(0);
  b.End(hdlr);

  size_t minf = b.Begin("minf");
  if (video) {
    size_t vmhd = b.BeginFull("vmhd", 0, 1);
    b.zeros(8);
    b.End(vmhd);
  } else {
    size_t smhd = b.BeginFull("smhd", 0, 0);
    b.zeros(4);
    b.End(smhd);
  }
  size_t dinf = b.Begin("dinf");
  size_t dref = b.BeginFull("dref", 0, 0);
  b.u32(1);
  // Flag 1 says that the media data is in this same file, so no location follows.
  size_t url = b.BeginFull("url ", 0, 1);
  b.End(url);
  b.End(dref);
  b.End(dinf);

  size_t stbl = b.Begin("stbl");
  size_t stsd = b.BeginFull("stsd", 0, 0);
  b.u32(1);
  if (video) {
    size_t mp4v = b.Begin("mp4v");
    b.zeros(6);
    b.u16(1);
    b.u16(0);
    b.u16(0);
    b.zeros(12);
    // Without a decoder configuration the entry falls back to 176 by 144.
    b.u16(static_cast<uint32_t>(coded_width_ ? coded_width_ : 176));
    b.u16(static_cast<uint32_t>(coded_height_ ? coded_height_ : 144));
    b.u32(0x00480000);
    b.u32(0x00480000);
    b.u32(0);
    b.u16(1);
    b.zeros(32);
    b.u16(0x0018);
    b.u16(0xFFFF);
    size_t esds = b.BeginFull("esds", 0, 0);
    b.u8(0x03);
    // Each nested descriptor costs 5 bytes for tag and length: 3 own bytes, 5 + 13 for the decoder
    // part, 5 + kVolBytes for the configuration and 3 for the last descriptor make 29 + kVolBytes.
    b.DescLength(29 + kVolBytes);
    b.u16(1);
    b.u8(0);
    b.u8(0x04);
    b.DescLength(18 + kVolBytes);
    b.u8(0x20);
    b.u8(0x11);
    b.u24(10240);
    b.u32(350000);
    b.u32(350000);
    b.u8(0x05);
    b.DescLength(kVolBytes);
    *config_at = trak_at + b.size();
    std::vector<BYTE> vol = vol_;
    // The descriptor lengths above assume exactly kVolBytes, so a missing configuration is filled
    // up with 0xFF.
    vol.resize(kVolBytes, 0xFF);
    b.bytes(vol.data(), vol.size());
    b.u8(0x06);
    b.u8(0x01);
    b.u8(0x02);
    b.End(esds);
    b.End(mp4v);
  } else {
    size_t mp4a = b.Begin("mp4a");
    b.zeros(6);
    b.u16(1);
    b.zeros(8);
    b.u16(2);
    b.u16(16);
    b.u16(0);
    b.u16(0);
    // The rate is 16.16 fixed point; 48000 still fits the upper 16 bits.
    b.u32(static_cast<uint32_t>(sample_rate_) << 16);
    size_t esds = b.BeginFull("esds", 0, 0);
    b.u8(0x03);
    b.DescLength(29);
    b.u16(2);
    b.u8(0);
    b.u8(0x04);
    b.DescLength(18);
    b.u8(0x6B);
    b.u8(0x15);
    b.u24(500);
    b.u32(128000);
    b.u32(128000);
    b.u8(0x05);
    // MP3 has no configuration bytes, so the lengths 29 and 18 are the video ones without
    // kVolBytes.
    b.DescLength(0);
    b.u8(0x06);
    b.u8(0x01);
    b.u8(0x02);
    b.End(esds);
    b.End(mp4a);
  }
  b.End(stsd);

  size_t stts = b.BeginFull("stts", 0, 0);
  b.u32(n_times);
  // Each sample gets an entry of its own, even when neighbours last equally long.
  for (uint32_t i = 0; i < n_times; ++i) {
    b.u32(1);
    if (!video) {
      b.u32(1152);
    } else if (i + 1 == n_times) {
      // The last picture has no successor to measure against and gets about a fifteenth of a
      // second.
      b.u32(66666);
    } else {
      // Times 100 and 166 ms give 66000 units. The difference is unsigned, so video times must not
      // run backwards.
      const uint64_t a = Le64(times->data() + 8 * i), c = Le64(times->data() + 8 * (i + 1));
      b.u32(static_cast<uint32_t>((c - a) * 1000));
    }
  }
  b.End(stts);
  // Every sample is a chunk of its own, so video and audio may be interleaved freely and stco
  // holds one offset per sample.
  size_t stsc = b.BeginFull("stsc", 0, 0);
  b.u32(t.count);
  for (uint32_t i = 1; i <= t.count; ++i) {
    b.u32(i);
    b.u32(1);
    b.u32(1);
  }
  b.End(stsc);
  size_t stsz = b.BeginFull("stsz", 0, 0);
  // A common size of 0 announces that the sizes are listed one by one.
  b.u32(0);
  b.u32(n_index);
  for (uint32_t i = 0; i < n_index; ++i) b.u32(Le32(index->data() + 8 * i + 4));
  b.End(stsz);
  size_t stco = b.BeginFull("stco", 0, 0);
  b.u32(n_index);
  for (uint32_t i = 0; i < n_index; ++i) b.u32(Le32(index->data() + 8 * i));
  b.End(stco);
  b.End(stbl);
  b.End(minf);
  b.End(mdia);
  b.End(trak);
  return std::move(b.data());
}

plat::Status Mp4BoxWriter::WriteMetaFile(bool has_video) {
  if (!file_) return plat::MakeError(ERROR_INVALID_HANDLE, "no output file attached");
  has_video_ = has_video;
  const uint64_t p = pos_;
  Boxes head;
  // pos_ began at 8, so it already counts the header and equals the size of the whole mdat box.
  head.u32(static_cast<uint32_t>(p));
  head.fourcc("mdat");
  PLAT_TRY(file_->WriteAt(0, head.data().data(), head.size()));

  Boxes ftyp;
  size_t f = ftyp.Begin("ftyp");
  ftyp.fourcc("isom");
  ftyp.u32(1);
  ftyp.fourcc("isom");
  ftyp.End(f);
  PLAT_TRY(file_->WriteAt(p, ftyp.data().data(), ftyp.size()));

  // Both tracks and the movie get the later of the two last sample times as their duration.
  const uint64_t d = std::max(video_.last_time, audio_.last_time);
  // Version 1 boxes start where the duration reaches 0x7FFFFFFF: 2147483 ms still gives version 0,
  // 2147484 ms gives version 1.
  const bool v1 = d * 1000 >= 0x7FFFFFFF;
  const uint32_t now = static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr)) + kMacEpoch);
  // The ftyp box just written is 20 bytes long: 8 of header and three fields of 4.
  const uint64_t moov_at = p + 20;
  Boxes moov;
  size_t m = moov.Begin("moov");
  const uint8_t iods[21] = {0, 0, 0, 0x15, 'i', 'o', 'd', 's', 0, 0, 0, 0, 0x10, 0x07, 0x00, 0x4F, 0xFF, 0xFF, 0xFE, 0x01, 0xFF};
  moov.bytes(iods, sizeof(iods));
  size_t mvhd = moov.BeginFull("mvhd", v1 ? 1 : 0, 0);
  Times(moov, v1, now);
  moov.u32(1000000);
  Duration(moov, v1, d * 1000);
  moov.u32(0x00010000);
  moov.u16(0x0100);
  moov.zeros(2 + 8);
  moov.Matrix();
  moov.zeros(24);
  moov.u32(3);
  moov.End(mvhd);
  uint64_t config_at = 0;
  // The size of moov so far gives the file position of the next trak, so the tracks must be built
  // and appended in this order.
  auto audio = Trak(false, d, now, v1, &config_at, moov_at + moov.size());
  if (!audio) return audio.take_error();
  moov.bytes(audio->data(), audio->size());
  if (has_video) {
    auto video = Trak(true, d, now, v1, &config_at, moov_at + moov.size());
    if (!video) return video.take_error();
    moov.bytes(video->data(), video->size());
  }
  moov.End(m);
  config_offset_ = config_at;
  // Counts what is still to come: the skip box of 264 bytes, the free box's 8-byte header, 8 index
  // bytes per sample and the 88-byte record. WriteVorFormat therefore needs no check of its own.
  if (moov_at + moov.size() + 264 + 8 + 8ull * (video_.count + audio_.count) + 88 > kMaxFileBytes)
    return plat::MakeError(ERROR_HANDLE_DISK_FULL, "'" + file_->target() + "' would pass the 2 GB a portable-video file can address");
  PLAT_TRY(file_->WriteAt(moov_at, moov.data().data(), moov.size()));

  Boxes skip;
  size_t s = skip.Begin("skip");
  skip.zeros(32 + 223);
  skip.u8(0x45);
  skip.End(s);
  return file_->WriteAt(moov_at + moov.size(), skip.data().data(), skip.size());
}

plat::Status Mp4BoxWriter::WriteVorFormat() {
  if (!file_) return plat::MakeError(ERROR_INVALID_HANDLE, "no output file attached");
  // The free box goes behind everything written so far, and the index offsets in the record count
  // from the start of the file.
  const uint64_t start = file_->end();
  auto vindex = video_.index.ReadAll();
  if (!vindex) return vindex.take_error();
  auto aindex = audio_.index.ReadAll();
  if (!aindex) return aindex.take_error();
  Boxes box;
  // MP4 readers pass over a free box, so the indexes and the record do not disturb playback.
  size_t f = box.Begin("free");
  const uint64_t video_at = start + box.size();
  box.bytes(vindex->data(), vindex->size());
  const uint64_t audio_at = start + box.size();
  box.bytes(aindex->data(), aindex->size());

  Mp4FileHeader h{};
  std::memcpy(h.magic, "VOR ", 4);
  h.version = 5;
  std::memcpy(h.video_coding, "MP4V", 4);
  h.width = has_video_ ? static_cast<uint32_t>(coded_width_) : 0;
  h.height = has_video_ ? static_cast<uint32_t>(coded_height_) : 0;
  h.frame_rate = static_cast<uint32_t>(frame_rate_);
  h.video_count = static_cast<uint32_t>(vindex->size() / 8);
  h.video_bytes = static_cast<uint32_t>(video_.bytes);
  h.config_length = kVolBytes;
  h.config_offset = has_video_ ? static_cast<uint32_t>(config_offset_) : 0;
  // Half the index's bytes, that is 4 per sample: 100 samples have an index of 800 bytes and give
  // 400.
  h.video_index_half = static_cast<uint32_t>(vindex->size() / 2);
  h.video_index_offset = static_cast<uint32_t>(video_at);
  std::memcpy(h.audio_coding, "MP3 ", 4);
  h.bits = 16;
  h.sample_rate = static_cast<uint32_t>(sample_rate_);
  h.channels = 2;
  h.audio_count = static_cast<uint32_t>(aindex->size() / 8);
  h.audio_bytes = static_cast<uint32_t>(audio_.bytes);
  h.audio_index_half = static_cast<uint32_t>(aindex->size() / 2);
  h.audio_index_offset = static_cast<uint32_t>(audio_at);
  // The record is little-endian whatever the processor.
  uint8_t record[88];
  std::memcpy(record, &h, 88);
  for (int off = 0; off < 88; off += 4) {
    // Offsets 0, 8 and 52 hold four-character texts, which keep their byte order; all other fields
    // are numbers. Moving a text field in Mp4FileHeader means changing these offsets too.
    if (off == 0 || off == 8 || off == 52) continue;
    uint32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&h) + off, 4);
    PutLe32(record + off, v);
  }
  // The record comes last in the box and so ends the file, where it can be found by counting 88
  // bytes back.
  box.bytes(record, sizeof(record));
  box.End(f);
  return file_->WriteAt(start, box.data().data(), box.size());
}

}  // namespace vortane
