// The ripping window's encoders: MP3 through LAME, Ogg Vorbis through
// libvorbisenc, Windows Media Audio through the audio library.
#include "rip_encoder.h"

#include <lame/lame.h>
#include <ogg/ogg.h>
#include <unistd.h>
#include <vorbis/vorbisenc.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "audio/audio.h"
#include "plat/file.h"

namespace qmz_rip {
namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;

// The file under its temporary name; Commit() puts it in place.
class Output {
 public:
  bool Open(const std::string& target, std::string* error) {
    auto st = file_.Open(target);
    if (!st) {
      *error = st.error().message;
      return false;
    }
    return true;
  }
  bool Write(const void* data, std::size_t n, std::string* error) {
    // An empty write succeeds without touching the file. This is common: LAME returns 0 bytes
    // while it is still collecting samples for a frame.
    if (n == 0) return true;
    auto st = file_.Write(data, n);
    if (!st) {
      *error = st.error().message;
      return false;
    }
    return true;
  }
  bool Commit(std::string* error) {
    auto st = file_.Commit();
    if (!st) {
      *error = st.error().message;
      return false;
    }
    return true;
  }
  void Abandon() { file_.Abandon(); }
  int fd() const { return file_.fd(); }
  const std::string& temp_path() const { return file_.temp_path(); }
  const std::string& target() const { return file_.target(); }

 private:
  plat::AtomicFile file_;
};

// Encodes 16-bit PCM through LAME. gf_ also serves as the open mark: Finish and Abort set it to
// null, after which Encode and Finish return false.
class Mp3Encoder : public RipEncoder {
 public:
  // Runs after a successful Finish as well, so Output::Abandon must leave a committed file in
  // place.
  ~Mp3Encoder() override { Abort(); }

  // Failure paths return without cleaning up; the destructor closes LAME and drops the temporary
  // file once the caller discards the object.
  bool Open(int kbps, const std::string& target, std::string* error) {
    if (!out_file_.Open(target, error)) return false;
    gf_ = lame_init();
    if (!gf_) {
      *error = "the MP3 encoder cannot start";
      return false;
    }
    lame_set_in_samplerate(gf_, kRate);
    lame_set_num_channels(gf_, kChannels);
    lame_set_brate(gf_, kbps);
    lame_set_mode(gf_, JOINT_STEREO);
    // The information frame at the start carries the encoder's delay and
    // padding, so that players give the track its exact length. It is
    // written once the file is complete (Finish).
    lame_set_bWriteVbrTag(gf_, 1);
    // No tag: the file's owner copies the source's tags afterwards.
    lame_set_write_id3tag_automatic(gf_, 0);
    if (lame_init_params(gf_) < 0) {
      *error = "the MP3 encoder refuses " + std::to_string(kbps) + " kbit/s";
      return false;
    }
    return true;
  }

  bool Encode(const std::int16_t* pcm, std::size_t frames) override {
    if (!gf_) return false;
    // LAME's worst case is 1.25 bytes per sample plus 7200. For 1152 frames that gives 1440 + 7200
    // = 8640 bytes.
    buffer_.resize(7200 + frames * 5 / 4);
    int n = lame_encode_buffer_interleaved(gf_, const_cast<short*>(pcm), static_cast<int>(frames), buffer_.data(),
                                           static_cast<int>(buffer_.size()));
    // Only a negative count is an error; 0 means that LAME has kept the samples for a later call.
    if (n < 0) {
      error_ = "the MP3 encoder failed (" + std::to_string(n) + ")";
      return false;
    }
    return out_file_.Write(buffer_.data(), static_cast<std::size_t>(n), &error_);
  }

  bool Finish() override {
    if (!gf_) return false;
    // The flush needs room for up to 7200 bytes of remaining MP3 data.
    buffer_.resize(7200);
    int n = lame_encode_flush(gf_, buffer_.data(), static_cast<int>(buffer_.size()));
    bool ok = n >= 0 && out_file_.Write(buffer_.data(), static_cast<std::size_t>(n), &error_);
    if (n < 0) error_ = "the MP3 encoder failed at the end (" + std::to_string(n) + ")";
    // The order is fixed: the information frame can be built only after the flush, needs gf_ still
    // open, and must be in the file before the rename. The first failure skips the remaining
    // steps, and the file is then abandoned.
    ok = ok && WriteInfoFrame() && out_file_.Commit(&error_);
    lame_close(gf_);
    gf_ = nullptr;
    if (!ok) out_file_.Abandon();
    return ok;
  }

  void Abort() override {
    if (gf_) lame_close(gf_);
    gf_ = nullptr;
    out_file_.Abandon();
  }

 private:
  // Puts the information frame in place of the first frame, which LAME
  // left empty for it.
  bool WriteInfoFrame() {
    unsigned char frame[2880];
    // LAME returns the size it needs when the buffer is too small, so a result above the buffer
    // size means that nothing was copied.
    std::size_t size = lame_get_lametag_frame(gf_, frame, sizeof frame);
    if (size == 0 || size > sizeof frame) return true;  // nothing to write
    // Writes at offset 0 without moving the file position. A short write counts as a failure too.
    if (::pwrite(out_file_.fd(), frame, size, 0) != static_cast<ssize_t>(size)) {
      error_ = "cannot write the information frame of " + out_file_.target() + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }

  Output out_file_;
  lame_global_flags* gf_ = nullptr;
  std::vector<unsigned char> buffer_;
};

// Samples become blocks, packets and then pages in Drain. AddPage collects the pages in pending_,
// and WritePending passes them to the file in one write. The flags record which library objects
// are set up, so that Clear frees exactly those.
class OggEncoder : public RipEncoder {
 public:
  ~OggEncoder() override { Abort(); }

  bool Open(int rate_code, const std::string& target, std::string* error) {
    if (!out_file_.Open(target, error)) return false;
    vorbis_info_init(&vi_);
    info_ = true;
    // Codes from 1000 up select quality: 1005 becomes 0.5 and 1010 becomes 1.0. Lower codes are a
    // nominal bit rate, so 192 becomes 192000 bit/s, with -1 leaving the maximum and minimum
    // unset.
    int rc = rate_code >= 1000 ? vorbis_encode_init_vbr(&vi_, kChannels, kRate, (rate_code - 1000) * 0.1f)
                               : vorbis_encode_init(&vi_, kChannels, kRate, -1, rate_code * 1000, -1);
    if (rc != 0) {
      *error = "the Ogg Vorbis encoder refuses the rate code " + std::to_string(rate_code);
      return false;
    }
    vorbis_comment_init(&vc_);
    vorbis_comment_add_tag(&vc_, "ENCODER", "encoding by KORVEL");
    vorbis_analysis_init(&vd_, &vi_);
    vorbis_block_init(&vd_, &vb_);
    // Set only once all three objects above exist, because Clear frees them as a group.
    analysis_ = true;
    // The stream's serial number: any number, different from run to run.
    std::mt19937 random(static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()));
    ogg_stream_init(&os_, static_cast<int>(random() & 0x7FFFFFFF));
    stream_ = true;
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd_, &vc_, &header, &comments, &codebooks);
    // Vorbis requires this order: identification, comments, codebooks. A decoder cannot start
    // without all three.
    ogg_stream_packetin(&os_, &header);
    ogg_stream_packetin(&os_, &comments);
    ogg_stream_packetin(&os_, &codebooks);
    // The headers stand on pages of their own.
    ogg_page page;
    while (ogg_stream_flush(&os_, &page) != 0) AddPage(page);
    if (!WritePending()) {
      *error = error_;
      return false;
    }
    return true;
  }

  bool Encode(const std::int16_t* pcm, std::size_t frames) override {
    // Zero frames must not reach vorbis_analysis_wrote, which takes 0 as the end of the stream. An
    // empty call therefore just reports whether the encoder is open.
    if (!analysis_ || frames == 0) return analysis_;
    float** buffer = vorbis_analysis_buffer(&vd_, static_cast<int>(frames));
    for (std::size_t i = 0; i < frames; ++i) {
      // libvorbis wants one float array per channel in the range -1 to 1. Frame i has its left
      // sample at 2i and its right at 2i + 1; 16384 becomes 0.5 and -32768 becomes -1.0.
      buffer[0][i] = pcm[2 * i] / 32768.0f;
      buffer[1][i] = pcm[2 * i + 1] / 32768.0f;
    }
    vorbis_analysis_wrote(&vd_, static_cast<int>(frames));
    return Drain() && WritePending();
  }

  bool Finish() override {
    if (!analysis_) return false;
    // The end of the stream: the last blocks and packets, then the final
    // pages (the last one carries the end-of-stream mark).
    vorbis_analysis_wrote(&vd_, 0);
    bool ok = Drain();
    ogg_page page;
    while (ok && ogg_stream_flush(&os_, &page) != 0) AddPage(page);
    // The rename happens only if every earlier step succeeded, so a failed stream never replaces
    // the target.
    ok = ok && WritePending() && out_file_.Commit(&error_);
    Clear();
    if (!ok) out_file_.Abandon();
    return ok;
  }

  void Abort() override {
    Clear();
    out_file_.Abandon();
  }

 private:
  // Takes out every block libvorbis can form from the samples so far; the rest waits for the next
  // call. Running out of blocks is normal, and false means an encoding error.
  bool Drain() {
    ogg_packet packet;
    ogg_page page;
    while (vorbis_analysis_blockout(&vd_, &vb_) == 1) {
      // The null packet sends the block through the bitrate manager, which then hands out the
      // finished packets. One block may yield none or several, hence the inner loop.
      if (vorbis_analysis(&vb_, nullptr) != 0 || vorbis_bitrate_addblock(&vb_) != 0) {
        error_ = "the Ogg Vorbis encoder failed";
        return false;
      }
      while (vorbis_bitrate_flushpacket(&vd_, &packet) == 1) {
        ogg_stream_packetin(&os_, &packet);
        while (!eos_ && ogg_stream_pageout(&os_, &page) != 0) AddPage(page);
      }
    }
    return true;
  }

  void AddPage(const ogg_page& page) {
    // Copied at once because the page points into the stream's own memory, which later libogg
    // calls reuse.
    pending_.append(reinterpret_cast<const char*>(page.header), static_cast<std::size_t>(page.header_len));
    pending_.append(reinterpret_cast<const char*>(page.body), static_cast<std::size_t>(page.body_len));
    if (ogg_page_eos(&page)) eos_ = true;
  }

  // Empties pending_ even when the write fails, so the lost pages are not written again later.
  bool WritePending() {
    bool ok = out_file_.Write(pending_.data(), pending_.size(), &error_);
    pending_.clear();
    return ok;
  }

  // Frees in reverse order of setup; vi_ goes last because vd_ refers to it. Resetting the flags
  // makes a second call do nothing, as when the destructor runs after Finish.
  void Clear() {
    if (stream_) ogg_stream_clear(&os_);
    if (analysis_) {
      vorbis_block_clear(&vb_);
      vorbis_dsp_clear(&vd_);
      vorbis_comment_clear(&vc_);
    }
    if (info_) vorbis_info_clear(&vi_);
    stream_ = analysis_ = info_ = false;
  }

  Output out_file_;
  vorbis_info vi_{};
  vorbis_comment vc_{};
  vorbis_dsp_state vd_{};
  vorbis_block vb_{};
  ogg_stream_state os_{};
  bool info_ = false, analysis_ = false, stream_ = false, eos_ = false;
  std::string pending_;
};

// The audio library writes the temporary file itself, by path, so Output::Write is not used here.
// out_file_ only supplies the name and then renames or drops the file.
class WmaEncoder : public RipEncoder {
 public:
  ~WmaEncoder() override { Abort(); }

  bool Open(int kbps, const std::string& target, std::string* error) {
    if (!out_file_.Open(target, error)) return false;
    handle_ = BASS_WMA_EncodeOpenFile(kRate, kChannels, 0x10000, static_cast<BASS_DWORD>(kbps) * 1000,
                                      out_file_.temp_path().c_str());
    if (!handle_) {
      *error = "the Windows Media encoder cannot start (error " + std::to_string(BASS_ErrorGetCode()) + ")";
      return false;
    }
    // No tags: the header is written now.
    if (!BASS_WMA_EncodeSetTag(handle_, nullptr, nullptr)) {
      *error = "cannot write the Windows Media header of " + target;
      return false;
    }
    return true;
  }

  bool Encode(const std::int16_t* pcm, std::size_t frames) override {
    if (!handle_) return false;
    // The length is in bytes: two channels of two bytes each, so 1000 frames are 4000 bytes.
    if (!BASS_WMA_EncodeWrite(handle_, pcm, static_cast<BASS_DWORD>(frames * 4))) {
      error_ = "the Windows Media encoder failed (error " + std::to_string(BASS_ErrorGetCode()) + ")";
      return false;
    }
    return true;
  }

  bool Finish() override {
    if (!handle_) return false;
    // Closing completes the file, so it must come before the rename. The handle is cleared
    // whatever the result, which keeps Abort from closing it a second time.
    bool ok = BASS_WMA_EncodeClose(handle_);
    handle_ = 0;
    if (!ok) error_ = "cannot finish the Windows Media file " + out_file_.target();
    ok = ok && out_file_.Commit(&error_);
    if (!ok) out_file_.Abandon();
    return ok;
  }

  void Abort() override {
    // The library has to let go of the file before it is dropped.
    if (handle_) BASS_WMA_EncodeClose(handle_);
    handle_ = 0;
    out_file_.Abandon();
  }

 private:
  Output out_file_;
  HWMENCODE handle_ = 0;
};

}  // namespace

const char* FormatExtension(int format) {
  switch (format) {
    case kFormatMp3:
      return "mp3";
    case kFormatWma:
      return "wma";
    case kFormatOgg:
      return "ogg";
    default:
      return "";
  }
}

// When Open fails, leaving the case destroys the encoder, and its destructor drops the temporary
// file. Only the Ogg encoder gives codes from 1000 up a special meaning. error must not be null.
std::unique_ptr<RipEncoder> OpenRipEncoder(int format, int rate_code, const std::string& target, std::string* error) {
  switch (format) {
    case kFormatMp3: {
      auto e = std::make_unique<Mp3Encoder>();
      if (e->Open(rate_code, target, error)) return e;
      return nullptr;
    }
    case kFormatWma: {
      auto e = std::make_unique<WmaEncoder>();
      if (e->Open(rate_code, target, error)) return e;
      return nullptr;
    }
    case kFormatOgg: {
      auto e = std::make_unique<OggEncoder>();
      if (e->Open(rate_code, target, error)) return e;
      return nullptr;
    }
    default:
      *error = "no encoder for format " + std::to_string(format);
      return nullptr;
  }
}

}  // namespace qmz_rip
