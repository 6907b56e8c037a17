/*
 * Turns MPEG-4 video data into pictures, driven either through numbered options or by direct
 * calls. Control casts the option's parameters and forwards them to the matching method; Init has
 * to succeed before a DECODE is accepted, and Release ends that. Decoding walks the start codes,
 * parses the headers, decodes macroblocks into the current store, extends its borders, filters and
 * writes it out if asked, then swaps it in as the reference for the next VOP. One DecoderState is
 * shared throughout, so the VOL, output format and post-filter mask carry over between calls.
 */
#include <utility>

#include "decoder_state.h"
#include "mp4v/Mp4vDecoder.h"
#include "output.h"
#include "plat/debug.h"
#include "postfilter.h"

namespace mp4v {
namespace {

// In pixels the limits are 720 by 576: a width of 720 gives (720 + 15) / 16 = 45 columns, while
// 722 gives 46 and Init refuses it.
constexpr int kMaxMacroblockColumns = 45;
constexpr int kMaxMacroblockRows = 36;

const Dsp& ChooseKernels(Kernels k) {
  if (k == Kernels::kBest) {
    if (const Dsp* fast = Avx2Dsp()) return *fast;
  }
  return PortableDsp();
}

// The format a colour depth chooses at INIT; 0 for "use the format field".
int FormatOfDepth(int depth) {
  if (depth == 0) return 0;
  if (depth == 32) return 2;
  if (depth == 16) return 4;
  // Every other nonzero depth ends up here, not just 24.
  return 3;
}

bool UsesStride(int format) { return format == 1 || format == 6 || format == 7; }

}  // namespace

Decoder::Decoder(Kernels kernels) : s_(std::make_unique<DecoderState>(ChooseKernels(kernels))) {}

Decoder::~Decoder() = default;

int32_t Decoder::Init(const Mp4vDecoderInit& init) {
  const int w = init.width, h = init.height;
  // OR-ing the sizes leaves bit 0 set if either is odd. A refusal here precedes any state change,
  // so an earlier configuration stays usable.
  if (w <= 0 || h <= 0 || (w | h) & 1 || (w + 15) / 16 > kMaxMacroblockColumns || (h + 15) / 16 > kMaxMacroblockRows)
    return MP4VDEC_E_ARGUMENT;
  DecoderState& s = *s_;
  // Stays false until the end, so a failed allocation leaves a decoder that answers DECODE with
  // MP4VDEC_E_STATE instead of working on freed stores.
  s.configured = false;
  s.stores.Free();
  if (!s.stores.Allocate(w, h)) return MP4VDEC_E_MEMORY;
  s.vol = Vol{};
  s.vol_valid = true;
  s.postfilter_mask = 0;
  s.decoded = 0;
  s.stats = Statistics{};
  s.refusal_logged = false;
  const int by_depth = FormatOfDepth(init.colour_depth);
  // With depth 0 and a format outside 1-7, the format of an earlier INIT or SET_OUTPUT stays in
  // force.
  if (by_depth)
    s.output_format = by_depth;
  else
    SetOutput(init.output_format);
  s.configured = true;
  return MP4VDEC_OK;
}

void Decoder::Release() {
  s_->configured = false;
  s_->stores.Free();
}

int32_t Decoder::SetPostProc(int32_t level) {
  if (level < 0 || level > 100) return MP4VDEC_E_ARGUMENT;
  s_->postfilter_mask = PostFilterMask(level);
  return MP4VDEC_OK;
}

void Decoder::SetOutput(int32_t format) {
  if (format >= 1 && format <= 7) s_->output_format = format;
}

int32_t Decoder::GetSize(const uint8_t* data, int32_t length, Mp4vDecoderSize* size) {
  if (!size || length < 0 || (length > 0 && !data)) return MP4VDEC_E_ARGUMENT;
  const size_t n = static_cast<size_t>(length);
  const bool layer_only = n >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] >= 0x20 && data[3] <= 0x2F;
  if (!IsVideoObjectStart(data, n, 0) && !layer_only) return MP4VDEC_E_CORRUPT;
  BitReader br(data, n);
  Vol vol;
  const int r = ParseVol(br, layer_only, &vol);
  if (r != MP4VDEC_OK) return r;
  size->width = vol.width;
  size->height = vol.height;
  return MP4VDEC_OK;
}

int32_t Decoder::Decode(const Mp4vDecoderFrame& frame) {
  DecoderState& s = *s_;
  s.why = "";
  const int32_t r = DecodeData(frame);
  // Argument and state errors are returned unlogged; only refusals caused by the stream count
  // here.
  if (r == MP4VDEC_E_UNSUPPORTED || r == MP4VDEC_E_CORRUPT || r == MP4VDEC_E_SIZE) {
    if (!s.refusal_logged)
      plat::LogF(plat::LogLevel::Warn, "mp4v", "MPEG-4 video refused after %u pictures: %s (%s)", s.decoded, s.why,
                 r == MP4VDEC_E_UNSUPPORTED ? "not supported" : r == MP4VDEC_E_SIZE ? "size" : "damaged");
    s.refusal_logged = true;
  }
  return r;
}

int32_t Decoder::DecodeData(const Mp4vDecoderFrame& frame) {
  DecoderState& s = *s_;
  if (!s.configured) return MP4VDEC_E_STATE;
  if (frame.length < 0 || (frame.length > 0 && !frame.data)) return MP4VDEC_E_ARGUMENT;
  const uint8_t* data = frame.data;
  const size_t size = static_cast<size_t>(frame.length);
  BitReader br(data, size);
  // Walk the start codes up to the VOP: a video object and its VOL are
  // parsed; the visual object sequence, visual object and group-of-VOP
  // headers are passed over; anything else ends the data without a picture.
  size_t at = 0;
  for (;;) {
    at = FindStartCode(data, size, at);
    if (at + 4 > size) return MP4VDEC_OK;  // no VOP: nothing to show
    const uint8_t code = data[at + 3];
    if (code == (kVopStartCode & 0xFF)) break;
    if (code == 0xB0 || code == 0xB1 || code == 0xB3 || code == 0xB5) {
      at += 4;
      continue;
    }
    if (code > 0x2F) return MP4VDEC_OK;
    br.Seek(at);
    Vol vol;
    int r = ParseVol(br, code >= 0x20, &vol, &s.why);
    if (r == MP4VDEC_OK && (vol.width != s.stores.width || vol.height != s.stores.height)) {
      r = MP4VDEC_E_SIZE;
      s.why = "the VOL's picture size differs from INIT's";
    }
    if (r == MP4VDEC_OK) {
      // The bit position is rounded up to a whole byte before the search, so 101 consumed bits
      // resume at byte 13. The new offset is also where the loop continues.
      at = FindStartCode(data, size, (br.position() + 7) / 8);
      if (at + 4 <= size && data[at + 3] == (kUserDataStartCode & 0xFF)) {
        r = MP4VDEC_E_UNSUPPORTED;
        s.why = "user data follows the VOL";
      }
    }
    // The VOL was parsed into a local, so s.vol keeps its old contents; the cleared flag makes
    // later calls refuse their VOPs too.
    if (r != MP4VDEC_OK) {
      s.vol_valid = false;
      return r;
    }
    s.vol = vol;
    s.vol_valid = true;
  }
  if (!s.vol_valid) {
    s.why = "the stream's VOL was refused";
    return MP4VDEC_E_UNSUPPORTED;
  }
  br.Seek(at + 4);
  Vop vop;
  int r = ParseVop(br, s.vol, &vop, &s.why);
  // A VOP that is not coded succeeds without touching the output buffer, the reference or the
  // picture count.
  if (r != MP4VDEC_OK || !vop.coded) return r;
  if (frame.render) {
    if (!s.output_format) return MP4VDEC_E_STATE;
    if (!frame.output || (UsesStride(s.output_format) && frame.stride < s.stores.width)) return MP4VDEC_E_ARGUMENT;
  }
  // A failure returns before the swap, so the last good picture remains the reference.
  r = DecodeMacroblocks(s, br, vop);
  if (r != MP4VDEC_OK) return r;
  Stores& st = s.stores;
  // Done even when nothing is rendered, because this picture becomes the reference.
  ExtendBorders(st.current);
  if (frame.render) {
    const Picture* shown = &st.current;
    // The filtered picture goes to its own store, so later VOPs predict from unfiltered samples.
    if (s.postfilter_mask) {
      PostFilter(*s.dsp, st.current, st.filtered, st.mb_quant, st.mb_cols, s.postfilter_mask);
      shown = &st.filtered;
    }
    WriteOutput(*s.dsp, s.output_format, *shown, frame.output, frame.stride);
  }
  std::swap(st.current, st.reference);
  ++s.decoded;
  s.refusal_logged = false;
  return MP4VDEC_OK;
}

int32_t Decoder::Control(int32_t option, void* params, void* result) {
  switch (option) {
    case MP4VDEC_INIT:
      return params ? Init(*static_cast<const Mp4vDecoderInit*>(params)) : MP4VDEC_E_ARGUMENT;
    case MP4VDEC_RELEASE:
      Release();
      return MP4VDEC_OK;
    case MP4VDEC_SET_POSTPROC:
      return params ? SetPostProc(static_cast<const Mp4vDecoderPostProc*>(params)->level) : MP4VDEC_E_ARGUMENT;
    case MP4VDEC_SET_OUTPUT:
      if (params) SetOutput(static_cast<const Mp4vDecoderInit*>(params)->output_format);
      return MP4VDEC_OK;
    case MP4VDEC_GET_SIZE: {
      if (!params) return MP4VDEC_E_ARGUMENT;
      const auto* f = static_cast<const Mp4vDecoderFrame*>(params);
      return GetSize(f->data, f->length, static_cast<Mp4vDecoderSize*>(result));
    }
    default:
      return params ? Decode(*static_cast<const Mp4vDecoderFrame*>(params)) : MP4VDEC_E_ARGUMENT;
  }
}

uint32_t Decoder::postfilter_mask() const { return s_->postfilter_mask; }
uint32_t Decoder::decoded_pictures() const { return s_->decoded; }
Statistics Decoder::statistics() const { return s_->stats; }
const char* Decoder::kernel_name() const { return s_->dsp->name; }

}  // namespace mp4v
