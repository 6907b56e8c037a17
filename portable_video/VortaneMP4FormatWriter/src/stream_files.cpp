/*
 * Stores encoded frames as length-prefixed records while streaming, then replays them in time
 * order into the MP4 writer. Create must come before the appends, and Merge or CopyAudio reads
 * from the start and closes both files at the end. The time stored in a record is skipped on
 * reading: output times are computed from the frame's position in its file, so record order alone
 * decides them.
 */
#include "stream_files.h"
#include <cmath>
#include <cstring>

namespace vortane {

namespace {

uint32_t Le32(const BYTE* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Milliseconds at which MP3 frame j starts, with 1152 samples a frame. At 44100 Hz, frames 1, 2
// and 3 start at 26, 52 and 78. Multiplying from j each time keeps the truncation from adding up.
uint64_t AudioTime(uint64_t j, int sample_rate) {
  return static_cast<uint64_t>(std::trunc(static_cast<double>(j) * (1152000.0 / sample_rate)));
}

}  // namespace

void SilentFrame(int index, BYTE out[418]) {
  std::memset(out, 0, 418);
  const BYTE header[4] = {0xFF, 0xFB, 0x93, 0x60};
  std::memcpy(out, header, 4);
  out[9] = 0x69;
  out[16] = 0x0D;
  out[17] = 0x20;
  out[23] = 0x01;
  out[24] = 0xA4;
  out[31] = 0x34;
  out[32] = 0x80;
  if (index == 0) {
    out[4] = 0xBF;
  } else if (index == 1) {
    out[10] = 0x07;
    out[18] = 0xE0;
  } else {
    out[4] = 0xFF;
    out[5] = 0x80;
  }
}

plat::Status StreamFiles::Create(const std::string& folder) {
  // A file already open is left alone, since creating it again would discard its records.
  if (!video_.is_open()) PLAT_TRY(video_.Create(folder, "vb.tmp"));
  if (!audio_.is_open()) PLAT_TRY(audio_.Create(folder, "ab.tmp"));
  return plat::Status();
}

HRESULT StreamFiles::Append(UnnamedFile& f, uint32_t& records, const BYTE* data, uint32_t length, uint64_t time) {
  if (!f.is_open()) return S_FALSE;
  BYTE head[12];
  // Shifting gives little-endian bytes on any processor: a length of 418 becomes A2 01 00 00.
  for (int i = 0; i < 4; ++i) head[i] = static_cast<BYTE>(length >> (8 * i));
  for (int i = 0; i < 8; ++i) head[4 + i] = static_cast<BYTE>(time >> (8 * i));
  // Header and payload go down in one call, so a failure cuts off both and the records before stay
  // readable.
  plat::Status s = f.Append(head, sizeof(head), data, length);
  if (!s) return HRESULT_FROM_WIN32(s.error().code);
  total_ += length;
  ++records;
  return S_OK;
}

HRESULT StreamFiles::AppendVideo(const BYTE* data, uint32_t length, uint64_t time) {
  return Append(video_, video_records_, data, length, time);
}

HRESULT StreamFiles::AppendAudio(const BYTE* data, uint32_t length, uint64_t time) {
  return Append(audio_, audio_records_, data, length, time);
}

// Moves the offset past the record only on success. A zero length or one reaching beyond the file
// counts as the end.
bool StreamFiles::ReadRecord(const UnnamedFile& f, uint64_t* offset, std::vector<BYTE>* payload) {
  BYTE head[12];
  if (!f.ReadAt(*offset, head, sizeof(head))) return false;
  const uint32_t length = Le32(head);
  if (length == 0 || *offset + 12 + length > f.size()) return false;
  payload->resize(length);
  if (!f.ReadAt(*offset + 12, payload->data(), length)) return false;
  *offset += 12 + static_cast<uint64_t>(length);
  return true;
}

plat::Status StreamFiles::Merge(Mp4BoxWriter& writer, bool video_received, bool audio_connected, int frame_rate,
                                int sample_rate) {
  bool video_ended = !video_received, audio_ended = false;
  bool video_pending = false, audio_pending = false;
  std::vector<BYTE> vdata, adata(418);
  uint64_t voff = 0, aoff = 0, k = 0, j = 0;
  uint64_t vtime = 0, atime = 0, last_vtime = 0;
  // Each round fills whichever side is empty, then writes or drops at least one frame, so the loop
  // cannot stall. At 15 frames per second and 44100 Hz the order is video 0, audio 0, 26, 52,
  // video 66, audio 78.
  for (;;) {
    if (video_ended && audio_ended) break;
    if (!video_pending && !video_ended) {
      if (ReadRecord(video_, &voff, &vdata)) {
        vtime = k * 1000 / static_cast<uint64_t>(frame_rate);
        ++k;
        last_vtime = vtime;
        video_pending = true;
      } else {
        video_ended = true;
      }
    }
    if (!audio_pending && !audio_ended) {
      if (audio_connected) {
        if (ReadRecord(audio_, &aoff, &adata)) {
          atime = AudioTime(j++, sample_rate);
          audio_pending = true;
        } else {
          audio_ended = true;
        }
      } else if (video_ended) {
        // The silence lasts as long as the video.
        audio_ended = true;
      } else {
        adata.resize(418);
        SilentFrame(static_cast<int>(std::min<uint64_t>(j, 2)), adata.data());
        atime = AudioTime(j++, sample_rate);
        audio_pending = true;
      }
    }
    if (video_pending && !video_ended) {
      if (audio_ended) {
        video_pending = false;  // nothing after the audio's end
      } else if (vtime <= atime) {
        PLAT_TRY(writer.AddVideoSample(vdata.data(), static_cast<uint32_t>(vdata.size()), vtime));
        video_pending = false;
      }
    }
    if (audio_pending && !audio_ended) {
      // Audio waits until a later video frame has been read, which shows that the video goes on
      // past it. Once the video has ended, the remaining audio is read and dropped.
      if (atime < last_vtime || video_ended) {
        if (!video_ended) PLAT_TRY(writer.AddAudioSample(adata.data(), static_cast<uint32_t>(adata.size()), atime));
        audio_pending = false;
      }
    }
  }
  Close();
  return plat::Status();
}

plat::Status StreamFiles::CopyAudio(Mp4BoxWriter& writer, int sample_rate) {
  std::vector<BYTE> data;
  uint64_t off = 0, j = 0;
  while (ReadRecord(audio_, &off, &data))
    PLAT_TRY(writer.AddAudioSample(data.data(), static_cast<uint32_t>(data.size()), AudioTime(j++, sample_rate)));
  Close();
  return plat::Status();
}

// The record counts and total_ keep their values after closing.
void StreamFiles::Close() {
  video_.Close();
  audio_.Close();
}

}  // namespace vortane
