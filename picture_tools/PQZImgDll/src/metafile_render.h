// Drawing metafiles (pqz::Metafile, the records of an EMF or of a placeable
// WMF) onto cairo surfaces: image surfaces for bitmaps, PDF pages for
// printing. One renderer draws both kinds: mapping modes, window and
// viewport, world transforms, saved states, clipping and regions, pens,
// brushes, polygons, lines and curves in both point sizes, shapes and
// arcs, paths, text through the drawing layer's fonts, and bitmaps.
// Records it does not draw (comments, colour management, escapes) are
// passed over. A record that does not fit what it claims, or names an
// object that is not there, is passed over too; drawing goes on.
//
// Pixels follow the drawing layer's rules at one device unit a pixel: a
// one-pixel pen lights the pixel below and to the right of each point,
// shapes leave out their right and bottom edges.
// Thread-safe: every call uses its own cairo objects and state.
#pragma once
#include <cairo.h>

#include <cstdint>
#include "picture_tools/bitmap.h"
#include "picture_tools/metafile.h"
#include "plat/result.h"

namespace pqzimg {

// Largest picture a metafile is drawn into: a small hostile file must not
// make a huge bitmap.
constexpr std::uint64_t kMaxMetafileDrawPixels = std::uint64_t{1} << 26;
constexpr int kMaxMetafileDrawSide = 32767;

// Draws the metafile's frame into the rectangle (x, y, w, h) of the
// context's user space. The context's state is restored afterwards.
void DrawMetafile(const pqz::Metafile& metafile, cairo_t* cr, double x, double y, double w, double h);

// The metafile drawn on white into a width x height Rgb24 bitmap; refused
// past kMaxMetafileDrawPixels or kMaxMetafileDrawSide.
plat::Result<pqz::Bitmap> RenderMetafile(const pqz::Metafile& metafile, int width, int height);

}  // namespace pqzimg
