// Box-average reduction and the banded draw that reduces a large picture
// band by band, keeping the message loop running between bands.
//
// DrawBanded coordinates through the run flag it is handed (callers pass
// &DrawBusy) and DrawIdle (module_state.h): clearing the run flag asks a
// running draw to stop at its next row. A draw started from a message that
// a running draw dispatched (the only way two can meet on one thread) stops
// the running one: it clears the flag, runs the message loop once and
// starts at once; the first one, resumed when the second returns, finds its
// flag cleared and ends. Waiting for the first to finish, as a draw on
// another thread would, cannot work there: the first is suspended below
// the second on the same stack.
// Call on the thread that holds the export lock.
#pragma once
#include <cstdint>
#include "picture_tools/bitmap.h"
#include "picture_tools/picture.h"
#include "plat/gdi_types.h"

namespace pqzimg {

// Reduce the whole work bitmap into rows [first_row, first_row + rows) of
// the destination, averaging every step-th sampled pixel of each block.
// The 24-bit form works on Rgb24 bitmaps, the 8-bit form on Gray8. A block
// without samples (an enlargement) ends the run; so does a cleared run flag.
void BoxAverageRows24(const pqz::Bitmap& work, pqz::Bitmap& dest, std::int16_t first_row, std::uint8_t step,
                      const std::uint8_t* run, std::int16_t rows);
void BoxAverageRows8(const pqz::Bitmap& work, pqz::Bitmap& dest, std::uint16_t first_row, std::uint8_t step,
                     const std::uint8_t* run, std::uint16_t rows);

// Sizes dest to the rectangle (Gray8 in gray mode, else Rgb24; rows a
// stopped draw leaves are white) and reduces source into it in bands of 40
// destination-scaled rows; each finished band is copied onto the canvas at
// the rectangle's position when a canvas is given, and the message loop
// runs between bands when pump is set.
void DrawBanded(HDC canvas, const pqz::Bitmap& source, pqz::Bitmap& dest, std::uint8_t step, bool pump, bool gray,
                std::uint8_t* run, RECT rect);

// Fits the picture into the rectangle's size: 1-bit pictures by counting
// black samples into an 8-bit gray picture (true), others by the drawing
// layer's stretch, falling back to DrawBanded (false). quality above 200
// samples every (quality div 150)-th pixel on the 1-bit and banded paths.
bool ShrinkToBitmap(pqz::Picture& source, pqz::Bitmap& dest, RECT rect, std::uint16_t quality);

}  // namespace pqzimg
