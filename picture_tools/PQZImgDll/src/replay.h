// The print-ready copy of a metafile: its records rewritten one by one,
// with colours and pens adjusted for printing.
//
// mode: bits 0-1 the colour rule (0 keep colours; 1 pure black becomes
// white; 2 pure white becomes black; colours match on red, green and blue,
// the high byte ignored); bit 4 (0x10) doubles pen widths (a width of 0
// becomes 1 first). Mode 18 is the print composition's: white drawn as
// black, pens doubled.
//
// The copy has the source's records but for: window extents with their
// height made positive; text colours, pen colours and brush colours by the
// colour rule; pens of width 0 made 1 and doubled (bit 4); extended pens
// narrowed by 5 when 5 or wider (colour rules 1 and 2) and doubled (bit 4);
// text positions with their y made positive and without the ignore-language
// option; and without the records the print copy leaves out (the end
// record, which the copy writes anew; clip-rectangle intersections;
// single-byte text; and the OpenGL, escape, colour-profile, blending,
// layout, gradient and later records). Comments, enhanced-metafile-plus
// ones included, are kept.
// Size: the source's, except that a height of 2246 becomes 2283, a height
// of 1577 becomes 1600 and a width of 1554 becomes 1600 (pixels at 96 dpi).
// Thread-safe: no shared state.
#pragma once
#include <cstdint>
#include <memory>

#include "picture_tools/metafile.h"

namespace pqzimg {

// The copy, which the caller owns. An empty source gives an empty copy.
// With colour rule 1 or 2, a source of 90 records or fewer (the header and
// end records counted) gives none: such a page is not worth converting.
std::unique_ptr<pqz::Metafile> ReplayMetafile(const pqz::Metafile& source, std::uint32_t mode);

}  // namespace pqzimg
