// Colour reduction: an optimised palette for a true-colour picture (median
// cut over a 15-bit histogram; a picture with few enough colours keeps them
// exactly) and the mapping of every pixel to it, optionally with Burkes
// error diffusion. Thread-safe: no shared state.
#pragma once
#include "picture_tools/bitmap.h"
#include "plat/result.h"

namespace pqz {

enum class Dither { None, Burkes };

// An Index8 bitmap of the picture with a palette of at most max_colors
// (2..256) colours. Any source format; indexed sources are expanded first.
plat::Result<Bitmap> ReduceColors(const Bitmap& src, int max_colors, Dither dither);

}  // namespace pqz
