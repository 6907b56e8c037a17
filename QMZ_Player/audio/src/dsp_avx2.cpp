// The equalizer pipeline with 8-float vectors; this file is built for AVX2
// with FMA and called only where the processor has them.
#include "dsp_pipeline.h"

namespace qaudio {
void RunBands8(BandState* const* bands, int count, float* lr, long frames) {
  pipeline::RunBands<8>(bands, count, lr, frames);
}
}  // namespace qaudio
