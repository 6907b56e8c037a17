// The equalizer pipeline with 4-float vectors (SSE2, every x86-64 processor).
#include "dsp_pipeline.h"

namespace qaudio {
void RunBands4(BandState* const* bands, int count, float* lr, long frames) {
  pipeline::RunBands<4>(bands, count, lr, frames);
}
}  // namespace qaudio
