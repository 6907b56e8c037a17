/*
 * Reads the VOL and VOP headers bit by bit, keeps the fields that decoding depends on and refuses
 * streams outside the supported subset. ParseVol must come first, because its Vol gives ParseVop
 * the widths of the time increment and quantiser fields and the settings to check. Both fill a
 * local struct and store it through out just before returning MP4VDEC_OK, so a refusal leaves the
 * caller's previous header intact. Fields that are not needed must still be read at their exact
 * width, or everything after them would be misaligned.
 */
#include "stream_headers.h"

#include "mp4v/Mp4vDecoderControl.h"

namespace mp4v {
namespace {

// Smallest bits with 1 << bits at least n: 30 gives 5, 32 gives 5, 33 gives 6 and 1 gives 0.
int CeilLog2(int n) {
  int bits = 0;
  while ((1 << bits) < n) ++bits;
  return bits;
}

// Returns code, so that a caller can set the reason and leave in one statement; why may be null.
int Refuse(const char** why, int code, const char* text) {
  if (why) *why = text;
  return code;
}

// Skips a quantiser matrix of load_*_quant_mat: up to 64 values, ended early by a 0.
void SkipQuantMatrix(BitReader& br) {
  for (int i = 0; i < 64; ++i)
    if (br.Read(8) == 0) break;
}

}  // namespace

bool IsVideoObjectStart(const uint8_t* data, size_t size, size_t at) {
  // The length test comes first and keeps the four reads inside the data.
  return at + 4 <= size && data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1 && data[at + 3] <= 0x1F;
}

size_t FindStartCode(const uint8_t* data, size_t size, size_t at) {
  // A prefix in the last three bytes still counts, so the byte after it may lie beyond size.
  for (size_t i = at; i + 3 <= size; ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
  return size;
}

int ParseVol(BitReader& br, bool layer_only, Vol* out, const char** why) {
  Vol vol;
  if (!layer_only) {
    br.Read(27);  // video_object_start_code prefix
    br.Read(5);   // video_object_id
  }
  // These are the upper 28 bits of a start code 00 00 01 20 to 00 00 01 2F; the low four bits are
  // the layer id read next.
  if (br.Read(28) != 0x0000012)
    return Refuse(why, MP4VDEC_E_CORRUPT, "a video object start code without a video object layer");
  br.Read(4);  // video_object_layer_id
  br.Read(1);  // random_accessible_vol
  br.Read(8);  // video_object_type_indication
  // Without this group verid stays 1, which below makes sprite_enable one bit wide and leaves out
  // quarter_sample, newpred and reduced_resolution.
  if (br.Bit()) {
    vol.verid = static_cast<int>(br.Read(4));
    br.Read(3);  // video_object_layer_priority
  }
  if (br.Read(4) == 15) br.Read(16);  // extended pixel aspect: par_width, par_height
  if (br.Bit()) {                     // vol_control_parameters
    br.Read(2);                       // chroma_format
    br.Read(1);                       // low_delay
    if (br.Bit()) {                   // vbv_parameters
      br.Read(16);                    // first_half_bit_rate, marker
      br.Read(16);                    // latter_half_bit_rate, marker
      br.Read(16);                    // first_half_vbv_buffer_size, marker
      br.Read(3);                     // latter_half_vbv_buffer_size
      br.Read(12);                    // first_half_vbv_occupancy, marker
      br.Read(16);                    // latter_half_vbv_occupancy, marker
    }
  }
  vol.shape = static_cast<int>(br.Read(2));
  if (vol.shape != 0) return Refuse(why, MP4VDEC_E_UNSUPPORTED, "video_object_layer_shape is not rectangular");
  br.Read(1);  // marker
  vol.time_resolution = static_cast<int>(br.Read(16));
  if (vol.time_resolution == 0) return Refuse(why, MP4VDEC_E_CORRUPT, "vop_time_increment_resolution is 0");
  // Increments run from 0 to resolution - 1, so a resolution of 30 needs 5 bits. A resolution of 1
  // gives 0 and is raised to 1, as the field takes at least one bit.
  vol.time_bits = CeilLog2(vol.time_resolution);
  if (vol.time_bits < 1) vol.time_bits = 1;
  br.Read(1);                            // marker
  if (br.Bit()) br.Read(vol.time_bits);  // fixed_vop_rate: fixed_vop_time_increment
  br.Read(1);                            // marker
  vol.width = static_cast<int>(br.Read(13));
  br.Read(1);
  vol.height = static_cast<int>(br.Read(13));
  br.Read(1);
  if (vol.width == 0 || vol.height == 0) return Refuse(why, MP4VDEC_E_CORRUPT, "the VOL's picture size is 0");
  vol.interlaced = br.Bit();
  vol.obmc_disable = br.Bit();
  vol.sprite_enable = static_cast<int>(br.Read(vol.verid == 1 ? 1 : 2));
  if (vol.sprite_enable == 1 || vol.sprite_enable == 2) {
    // The 56 bits are four 13-bit values, each with its marker; sprite_enable 2 has none of them.
    if (vol.sprite_enable != 2) br.Read(56);  // sprite width, height, left, top with markers
    br.Read(6);                               // no_of_sprite_warping_points
    br.Read(2);                               // sprite_warping_accuracy
    br.Read(1);                               // sprite_brightness_change
    if (vol.sprite_enable != 2) br.Read(1);   // low_latency_sprite_enable
  }
  // When the bit is 0 the defaults stay: a 5-bit quantiser and 8 bits per pixel.
  if (br.Bit()) {  // not_8_bit
    vol.quant_precision = static_cast<int>(br.Read(4));
    vol.bits_per_pixel = static_cast<int>(br.Read(4));
  }
  vol.quant_type = static_cast<int>(br.Bit());
  if (vol.quant_type) {
    if (br.Bit()) SkipQuantMatrix(br);  // load_intra_quant_mat
    if (br.Bit()) SkipQuantMatrix(br);  // load_nonintra_quant_mat
  }
  if (vol.verid != 1) vol.quarter_sample = br.Bit();
  vol.complexity_estimation_disable = br.Bit();
  if (!vol.complexity_estimation_disable) {
    // The estimation header's fields are not read; VOPs are refused.
    *out = vol;
    return MP4VDEC_OK;
  }
  vol.resync_marker_disable = br.Bit();
  vol.data_partitioned = br.Bit();
  if (vol.data_partitioned) return Refuse(why, MP4VDEC_E_UNSUPPORTED, "data_partitioned is 1");
  if (vol.verid != 1) {
    vol.newpred = br.Bit();
    if (vol.newpred) return Refuse(why, MP4VDEC_E_UNSUPPORTED, "newpred_enable is 1");
    vol.reduced_resolution = br.Bit();
    if (vol.reduced_resolution)
      return Refuse(why, MP4VDEC_E_UNSUPPORTED, "reduced_resolution_vop_enable is 1");
  }
  vol.scalability = br.Bit();
  if (vol.scalability) return Refuse(why, MP4VDEC_E_UNSUPPORTED, "scalability is 1");
  *out = vol;
  return MP4VDEC_OK;
}

int ParseVop(BitReader& br, const Vol& vol, Vop* out, const char** why) {
  Vop vop;
  vop.coding_type = static_cast<int>(br.Read(2));
  if (vop.coding_type >= 2) return Refuse(why, MP4VDEC_E_UNSUPPORTED, "vop_coding_type is B or S");
  // modulo_time_base: a run of 1 bits. Past the end of the data the reader
  // gives zeros, so the run ends.
  while (br.Bit()) {
  }
  br.Read(1);  // marker
  // The value is dropped, but its width must be the one from the VOL in force, or vop_coded would
  // be read from the wrong bit.
  br.Read(vol.time_bits);
  br.Read(1);  // marker
  vop.coded = br.Bit();
  // An uncoded VOP ends here, before the VOL settings are checked, so it is accepted even in a
  // layer whose coded VOPs are refused. Its remaining fields keep their defaults.
  if (!vop.coded) {
    *out = vop;
    return MP4VDEC_OK;
  }
  if (vol.interlaced) return Refuse(why, MP4VDEC_E_UNSUPPORTED, "the VOL's interlaced is 1");
  if (!vol.complexity_estimation_disable)
    return Refuse(why, MP4VDEC_E_UNSUPPORTED, "the VOL's complexity_estimation_disable is 0");
  if (!vol.obmc_disable) return Refuse(why, MP4VDEC_E_UNSUPPORTED, "the VOL's obmc_disable is 0");
  if (vol.quarter_sample) return Refuse(why, MP4VDEC_E_UNSUPPORTED, "the VOL's quarter_sample is 1");
  // Present in P-VOPs alone; an I-VOP keeps rounding 0.
  if (vop.coding_type == 1) vop.rounding = static_cast<int>(br.Bit());
  vop.intra_dc_threshold = static_cast<int>(br.Read(3));
  vop.quant = static_cast<int>(br.Read(vol.quant_precision));
  // Five bits can still give 0, and a larger quant_precision can give values above 31.
  if (vop.quant < 1 || vop.quant > 31) return Refuse(why, MP4VDEC_E_CORRUPT, "vop_quant is outside 1-31");
  if (vop.coding_type == 1) {
    vop.fcode = static_cast<int>(br.Read(3));
    if (vop.fcode == 0) return Refuse(why, MP4VDEC_E_CORRUPT, "vop_fcode_forward is 0");
  }
  *out = vop;
  return MP4VDEC_OK;
}

}  // namespace mp4v
