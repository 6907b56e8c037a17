/*
 * Decodes a Layer III stream one frame at a time. FindFrame searches for a header, holds the
 * stream to the first one it accepts, and stores the result in header_; DecodeFrame then needs the
 * bytes that follow that header. DecodeFrame joins them to the bit reservoir, DecodeGranules turns
 * the bits into subband samples in hybrid_, and the synthesis kernel makes PCM from those. The
 * reservoir, overlap_ and history_ carry over from frame to frame, so frames must be decoded in
 * stream order and Init called between streams.
 */
#include "mp3/mp3_decoder.h"

#include <cstring>

#include "mp3/mp3_standard_tables.h"

namespace mp3 {

// channels_ is set here because Init() leaves it alone. A null from Avx2Kernels(), or a request
// for the portable kernels, selects the portable set.
Decoder::Decoder(KernelChoice choice) : tables_(GetTables()) {
  const Kernels* fast = choice == KernelChoice::kAutomatic ? Avx2Kernels() : nullptr;
  kernels_ = fast ? fast : &PortableKernels();
  channels_ = 1;
  Init();
}

// header_ and the lock_ fields keep their old values. That does no harm: DecodeFrame refuses to
// run while have_header_ is false, and FindFrame rewrites the lock fields before it compares them.
void Decoder::Init() {
  frame_count_ = 0;
  locked_ = false;
  have_header_ = false;
  rate_ = 44100;
  reservoir_fill_ = 0;
  std::memset(reservoir_, 0, sizeof(reservoir_));
  std::memset(overlap_, 0, sizeof(overlap_));
  std::memset(history_, 0, sizeof(history_));
  std::memset(scalefactors_, 0, sizeof(scalefactors_));
}

// The caller has already matched the sync bits and made sure that four bytes are readable. On
// false, h is untouched.
bool Decoder::ParseHeader(const uint8_t* p, FrameHeader* h) const {
  const int b1 = p[1], b2 = p[2], b3 = p[3];
  const int bitrate_index = b2 >> 4;
  const int rate_bits = (b2 >> 2) & 3;
  if (bitrate_index == 15 || rate_bits == 3) return false;  // forbidden and reserved values
  const int version_bits = (b1 >> 3) & 3;
  h->version = version_bits == 3 ? 0 : version_bits == 2 ? 1 : 2;
  static constexpr int kLayer[4] = {0, 3, 2, 1};
  h->layer = kLayer[(b1 >> 1) & 3];
  // The bit is inverted in the stream: 0 means that a CRC follows the header.
  h->crc = !(b1 & 1);
  h->bitrate_index = bitrate_index;
  h->bitrate = h->version == 0 ? kBitratesMpeg1[bitrate_index] : kBitratesMpeg2[bitrate_index];
  // Three rates per version give an index from 0 to 8, which also selects the band tables. MPEG-2
  // with rate bits 0 gives 3.
  h->rate_index = h->version * 3 + rate_bits;
  h->sample_rate = kSampleRates[h->rate_index];
  h->padding = (b2 >> 1) & 1;
  h->private_bit = b2 & 1;
  h->mode = b3 >> 6;
  h->mode_extension = (b3 >> 4) & 3;
  h->copyright = (b3 >> 3) & 1;
  h->original = (b3 >> 2) & 1;
  h->emphasis = b3 & 3;
  h->channels = h->mode == 3 ? 1 : 2;
  h->granules = h->version == 0 ? 2 : 1;
  h->samples_per_channel = h->version == 0 ? 1152 : 576;
  // The division rounds down. 128 kbit/s at 44100 Hz in MPEG-1 gives 128 * 144000 / 44100 = 417
  // bytes, and so a payload of 413.
  h->frame_length = h->bitrate * (h->version == 0 ? 144000 : 72000) / h->sample_rate;
  h->payload_length = h->frame_length - 4;
  return true;
}

int Decoder::FindFrame(const uint8_t* data, int length, int* offset) {
  int start = 0;
  // frame_count_ rises only when a frame is decoded, so a leading tag is skipped on every call
  // until then.
  if (frame_count_ == 0 && length >= 3 && data[0] == 'I' && data[1] == 'D' && data[2] == '3') {
    if (length < 10) {
      *offset = length;
      return -1;
    }
    // The tag size has 7 bits per byte and leaves out the 10-byte tag header. Size bytes 0, 0, 2,
    // 1 give 2 * 128 + 1 + 10 = 267.
    int size = ((data[6] & 0x7F) << 21 | (data[7] & 0x7F) << 14 | (data[8] & 0x7F) << 7 | (data[9] & 0x7F)) + 10;
    if (data[5] & 0x10) size += 10;  // footer
    if (size > length) {
      *offset = length;
      return -1;
    }
    start = size;
  }
  for (int p = start; p <= length - 5; ++p) {
    if (data[p] != 0xFF || (data[p + 1] & 0xE0) != 0xE0) continue;
    const bool crc = !(data[p + 1] & 1);
    // A header is accepted only with at least 7 bytes from the sync on, or 9 with a CRC. Otherwise
    // the sync's position is returned, so the caller can come back with more data from there.
    if (length - (p + 2) <= (crc ? 6 : 4)) {
      *offset = p;
      return -1;
    }
    FrameHeader h;
    if (!ParseHeader(data + p, &h)) continue;
    // The first Layer III header fixes version, layer, rate and mono or not for the stream; later
    // candidates that differ are taken for chance sync patterns and passed over. Bitrate, padding
    // and the kind of two-channel mode may change from frame to frame.
    if (!locked_) {
      if (h.layer != 3) {
        rate_ = h.sample_rate;
        channels_ = h.channels;
        return 4;
      }
      locked_ = true;
      lock_version_ = h.version;
      lock_layer_ = h.layer;
      lock_rate_index_ = h.rate_index;
      lock_mono_ = h.mode == 3;
    } else if (h.version != lock_version_ || h.layer != lock_layer_ || h.rate_index != lock_rate_index_ ||
               (h.mode == 3) != lock_mono_) {
      continue;
    }
    if (h.bitrate == 0) {  // free format: no length to go by
      *offset = p + 4;
      return -1;
    }
    // Stored only after all checks, so a rejected candidate never replaces the header DecodeFrame
    // works from.
    header_ = h;
    have_header_ = true;
    rate_ = h.sample_rate;
    channels_ = h.channels;
    *offset = p + 4;
    return h.payload_length;
  }
  *offset = 1;
  return -1;
}

// The caller must pass the padding byte too: the length needed is FindFrame's return value plus
// header().padding.
int Decoder::DecodeFrame(const uint8_t* data, int length, int16_t* pcm, int* samples) {
  *samples = 0;
  if (length <= 0 || !have_header_ || header_.layer != 3) return 0;
  const FrameHeader& h = header_;
  FrameLayout layout;
  layout.mpeg1 = h.version == 0;
  layout.channels = h.channels;
  layout.rate_index = h.rate_index;
  layout.mode = h.mode;
  layout.mode_extension = h.mode_extension;
  const int crc_bytes = h.crc ? 2 : 0;
  const int side_size = SideInfoSize(layout);
  // For a 417-byte stereo MPEG-1 frame without CRC or padding this is 417 - 4 - 32 = 381 bytes.
  const int main_size = h.frame_length + h.padding - 4 - crc_bytes - side_size;
  // The data must hold the whole frame: reads stay inside what we were given.
  if (main_size < 0 || length < crc_bytes + side_size + main_size) return 0;

  uint8_t side[32 + 16] = {};  // the bit reader reads up to 16 bytes ahead
  std::memcpy(side, data + crc_bytes, side_size);
  SideInfo si;
  ReadSideInfo(layout, side, tables_.rates[h.rate_index], &si);

  // Bit reservoir: the frame's main data begins main_data_begin bytes before
  // its own bytes, in what earlier frames left. When the reservoir holds less
  // (the first frame, or after a jump), the frame is decoded from its own
  // bytes.
  const int begin = si.main_data_begin;
  int dst = 0;
  if (begin > 0 && reservoir_fill_ >= begin) {
    // Moves the last begin bytes to the front. With 400 bytes held and begin 100, bytes 300 to 399
    // go to 0. The ranges can overlap, hence memmove.
    std::memmove(reservoir_, reservoir_ + reservoir_fill_ - begin, begin);
    dst = begin;
  }
  std::memcpy(reservoir_ + dst, data + crc_bytes + side_size, main_size);
  int fill = begin + main_size;
  if (fill > kReservoirSize) fill = kReservoirSize;
  reservoir_fill_ = fill;
  // The bit reader loads whole 8-byte words past the end of the data; the zeros keep old bytes out
  // of them.
  std::memset(reservoir_ + fill, 0, kPadding);

  DecodeGranules(layout, si, fill * 8);

  const int slots = 18 * h.granules;
  const int n = 32 * slots;
  if (h.channels == 1) {
    kernels_->synthesis(tables_.filter, hybrid_[0], slots, history_[0], pcm);
  } else {
    // The kernel writes one channel without gaps, so stereo goes through planar_ and is
    // interleaved below; mono goes straight to pcm.
    for (int ch = 0; ch < 2; ++ch) kernels_->synthesis(tables_.filter, hybrid_[ch], slots, history_[ch], planar_[ch]);
    const int16_t* left = planar_[0];
    const int16_t* right = planar_[1];
    for (int i = 0; i < n; ++i) {
      pcm[2 * i] = left[i];
      pcm[2 * i + 1] = right[i];
    }
  }
  ++frame_count_;
  *samples = n * h.channels;
  return h.payload_length;
}

// Mixed blocks: only the two long subbands meet across a boundary.
void Decoder::AliasFirstBoundary(int32_t* xr) const {
  const FilterConstants& f = tables_.filter;
  for (int i = 0; i < 8; ++i) {
    int32_t& up = xr[(17 - i) * kXrStride];
    int32_t& down = xr[i * kXrStride + 1];
    const int64_t a = up, b = down;
    up = static_cast<int32_t>((a * f.alias_cs[i][0] - b * f.alias_ca[i][0]) >> 30);
    down = static_cast<int32_t>((b * f.alias_cs[i][0] + a * f.alias_ca[i][0]) >> 30);
  }
}

void Decoder::DecodeGranules(const FrameLayout& layout, SideInfo& si, int total_bits) {
  const RateTables& rt = tables_.rates[layout.rate_index];
  const bool joint = layout.channels == 2 && layout.mode == 1;
  const bool intensity = joint && (layout.mode_extension & 1);
  // Mid/side alone: fold its 1/sqrt(2) into the gain, 2^(-2/4).
  const int gain_adjust = joint && layout.mode_extension == 2 ? -2 : 0;
  const int granules = layout.mpeg1 ? 2 : 1;
  int bit = 0;
  for (int gr = 0; gr < granules; ++gr) {
    int limit[2] = {0, 0};
    for (int ch = 0; ch < layout.channels; ++ch) {
      GranuleInfo& g = si.gr[gr][ch];
      int start = bit;
      // The next channel's start comes from the coded length, not from where the reader stopped,
      // so a damaged channel does not shift the ones after it. With lengths 1000 and 900 the
      // second runs from bit 1000 to 1900, cut at total_bits.
      bit += g.part2_3_length;
      if (start > total_bits) start = total_bits;
      const int end = bit < total_bits ? bit : total_bits;
      BitReader br(reservoir_, start);
      Scalefactors& sf = scalefactors_[gr][ch];
      // The second granule may copy scale factors from the first, so granule 0 must be read first
      // and stay in scalefactors_.
      if (layout.mpeg1)
        ReadScalefactorsMpeg1(br, g, si.scfsi[ch], gr == 1, scalefactors_[0][ch], &sf);
      else
        ReadScalefactorsLsf(br, g, intensity && ch == 1, &sf);
      limit[ch] = DecodeSpectrum(tables_, rt, br, end, g, sf, gain_adjust, xr_[ch]);
    }
    // Needs both spectra complete, and must come before alias reduction mixes neighbouring
    // subbands.
    if (joint) JointStereo(tables_, layout, si.gr[gr], scalefactors_[gr][1], xr_[0], xr_[1], limit);
    for (int ch = 0; ch < layout.channels; ++ch) {
      const GranuleInfo& g = si.gr[gr][ch];
      HybridBlock block{g.block_type, g.mixed, limit[ch]};
      if (limit[ch] > 0) {
        if (g.block_type != 2) {
          kernels_->alias(tables_.filter, xr_[ch], limit[ch]);
          // The butterflies spread values into the subband above the boundary, so one more subband
          // can be nonzero, up to 32.
          if (block.limit < 32) ++block.limit;
        } else if (g.mixed) {
          AliasFirstBoundary(xr_[ch]);
          if (block.limit < 2) block.limit = 2;
        }
      }
      // Runs even for a silent granule, because the overlap of the previous one still has to be
      // output and replaced. The second granule's slots start 576 values in.
      kernels_->hybrid(tables_.filter, xr_[ch], block, overlap_[ch], hybrid_[ch] + gr * 18 * 32);
    }
  }
}

}  // namespace mp3
