#include "mp3/mp3_kernels.h"
#include "mp3/mp3_lanes_portable.h"

namespace mp3 {
namespace kernels_portable {
namespace L = lanes_portable;
#include "mp3/mp3_kernels.inc"
}  // namespace kernels_portable

const Kernels& PortableKernels() {
  static constexpr Kernels kKernels{"portable", kernels_portable::AliasImpl, kernels_portable::HybridImpl,
                                    kernels_portable::SynthesisImpl};
  return kKernels;
}

// Defined in mp3_kernels_avx2.cpp, which is built for AVX2: none of its code
// may run before the check below.
extern const Kernels kAvx2Kernels;

const Kernels* Avx2Kernels() { return __builtin_cpu_supports("avx2") ? &kAvx2Kernels : nullptr; }

}  // namespace mp3
