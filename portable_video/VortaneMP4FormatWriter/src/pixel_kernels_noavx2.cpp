// Processors other than x86-64: the portable row kernels only.
#include "pixel_kernels.h"

namespace vortane {

const RowKernels* Avx2RowKernels() { return nullptr; }

}  // namespace vortane
