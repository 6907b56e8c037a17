// The two-pass stretch in its plain scalar form, written from the steps as
// they stand (one sum at a time, single precision, no fused multiply-add),
// to pin the bytes the fast path must give.
#pragma once
#include "picture_tools/bitmap.h"
#include "resample.h"

namespace pqztest {

pqz::Bitmap ReferenceStretch(const pqz::Bitmap& rgb24, int dw, int dh, pqzimg::FilterFunction filter, float support);

}  // namespace pqztest
