// Built with AVX2 enabled; only reached through Avx2Kernels() when the
// processor has it.
#include "mp3/mp3_kernels.h"
#include "mp3/mp3_lanes_avx2.h"

namespace mp3 {
namespace kernels_avx2 {
namespace L = lanes_avx2;
#include "mp3/mp3_kernels.inc"
}  // namespace kernels_avx2

// Constant data only: no code of this file runs unless the processor has AVX2.
extern const Kernels kAvx2Kernels;
const Kernels kAvx2Kernels{"avx2", kernels_avx2::AliasImpl, kernels_avx2::HybridImpl, kernels_avx2::SynthesisImpl};

}  // namespace mp3
