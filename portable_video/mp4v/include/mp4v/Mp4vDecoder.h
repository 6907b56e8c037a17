// One MPEG-4 Part 2 video decoder (see Mp4vDecoderControl.h for the subset,
// the records and the output formats). The process-wide entry point drives
// one of these; tests and benchmarks make their own.
//
// Threads: a decoder is used by one thread at a time; separate decoders are
// independent. Memory is allocated by Init only; Decode allocates nothing.
// A refusal is logged (component "mp4v", warning) once until a picture
// decodes again.
#pragma once
#include <cstdint>
#include <memory>

#include "mp4v/Mp4vDecoderControl.h"

namespace mp4v {

struct DecoderState;

// Which inner loops a decoder runs: the fastest the processor offers, or the
// portable C++ ones (to check the fast ones against).
enum class Kernels { kBest, kPortable };

// What the decoded VOPs held, counted since INIT (for tests).
struct Statistics {
  uint32_t intra_in_p = 0;         // intra macroblocks of P-VOPs
  uint32_t four_vectors = 0;       // inter macroblocks with four vectors
  uint32_t skipped = 0;            // macroblocks not coded
  uint32_t quantiser_changes = 0;  // macroblocks with a dquant
  uint32_t ac_predicted = 0;       // intra macroblocks with ac_pred_flag
  uint32_t ac_rescaled = 0;        // AC predictions from a block of another quantiser
};

class Decoder {
 public:
  explicit Decoder(Kernels kernels = Kernels::kBest);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // The entry point's dispatch: option and records as Mp4vDecoderControl takes them.
  int32_t Control(int32_t option, void* params, void* result);

  // Sizes the stores for width x height, resets the stream state and switches
  // the post-filter off. MP4VDEC_E_ARGUMENT for a size that is odd, not
  // positive or above 720 x 576; MP4VDEC_E_MEMORY when the stores cannot be had.
  int32_t Init(const Mp4vDecoderInit& init);
  void Release();
  // Level 0 off, 1-100 on; MP4VDEC_E_ARGUMENT (and no change) outside 0-100.
  int32_t SetPostProc(int32_t level);
  // Chooses output format 1-7; other values change nothing.
  void SetOutput(int32_t format);
  // Decodes the VOL and/or VOP in frame.data; see Mp4vDecoderControl.
  int32_t Decode(const Mp4vDecoderFrame& frame);
  // Reads the picture size of the VOL at the start of data.
  static int32_t GetSize(const uint8_t* data, int32_t length, Mp4vDecoderSize* size);

  // For tests: the post-filter mask the level chose (0 when off), the number
  // of pictures decoded, and the name of the kernel set in use.
  uint32_t postfilter_mask() const;
  uint32_t decoded_pictures() const;
  Statistics statistics() const;
  const char* kernel_name() const;

 private:
  int32_t DecodeData(const Mp4vDecoderFrame& frame);

  std::unique_ptr<DecoderState> s_;
};

}  // namespace mp4v
