// Pictures shared by the test files.
#pragma once
#include <string>
#include "tests/exif_builder.h"

namespace testjpg {

// A block with every kind of value the tool reads, in IFD0, the Exif IFD and
// (with a thumbnail) IFD1.
TiffBuilder FullExif(Order order, bool with_thumbnail);

// The small picture most tests use, encoded once per process.
const Bytes& BasePicture();  // 64 x 48 colour baseline
const Bytes& ThumbPicture(); // 32 x 24 colour baseline

// Payloads of the segments that writes must keep.
Bytes XmpSegment();
Bytes IccSegment();
Bytes IptcSegment();

}  // namespace testjpg
