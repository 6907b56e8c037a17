// The picture helpers the resize, rotate and print code share: drawing any
// picture into a bitmap, monochrome and screen-depth formats, flipping,
// quarter turns, saving by extension and fitting into a JPEG picture.
// Call on the thread that holds the export lock.
#pragma once
#include <cstdint>
#include <string_view>
#include "picture_tools/bitmap.h"
#include "picture_tools/jpeg_image.h"
#include "picture_tools/picture.h"
#include "plat/gdi_types.h"
#include "plat/result.h"

namespace pqzimg {

// A progress bar the rotations move (every 100 rows); optional.
class ProgressBar {
 public:
  virtual ~ProgressBar() = default;
  virtual void SetMax(int max) = 0;
  virtual void SetPosition(int position) = 0;
};

// A TIFF page's horizontal resolution in dots per inch (rounded), 1 for
// other pictures, 0 when it cannot be read.
std::uint16_t PictureDpi(const pqz::Picture& picture);

// 1 bit a pixel with the palette 0 black, 1 white; the picture keeps its
// look (a 1-bit picture with other colours has its bits remapped).
void MakeMonochrome(pqz::Bitmap& bitmap);
// The format nearest the screen's colour depth (8 -> Index8, 16 and 24 ->
// Rgb24, else Rgba32).
void MatchScreenDepth(pqz::Bitmap& bitmap);

// Draws the picture into target: a bitmap is assigned as it is, a JPEG
// decodes at its scale; a TIFF page takes the format of its format value
// (true colour at 24 bits); other pictures keep target's format (a 1-bit
// target stays 1-bit), see-through parts on white; a metafile is drawn on
// white at its size. Then, when destination
// is "CLIPBOARD", the picture goes to the picture clipboard; any other
// non-empty destination is written as a BMP file.
plat::Status PictureToBitmap(pqz::Picture& picture, pqz::Bitmap& target, std::string_view destination);

// Mirrors the rectangle of the bitmap in place (clipped to the bitmap).
void FlipRect(bool vertically, bool horizontally, pqz::Bitmap& bitmap, RECT rect);

// Quarter turns: left = counter-clockwise. The colour turn works at 24 bits
// (the picture becomes Rgb24); the gray turn keeps 1, 4 and 8-bit pictures
// in their format and palette and skips runs of 8 white (background)
// pixels.
plat::Status Rotate90Color(pqz::Bitmap& picture, bool left, ProgressBar* progress);
plat::Status Rotate90Gray(pqz::Bitmap& picture, bool left, ProgressBar* progress);

// The drawing layer's stretch (averaging when shrinking) into a w x h Rgb24 bitmap.
plat::Result<pqz::Bitmap> StretchDraw(const pqz::Bitmap& source, int w, int h);

// Writes the bitmap in the format the extension (upper case, with the dot)
// names, through a temporary file and a rename: ".JPG.JPEG" JPEG (quality;
// retried once at 90), ".GIF" GIF, ".BMP" BMP, ".TGA" Targa, ".TIFF" TIFF
// (resolution dpi; JPEG for true colour, Group 4 for 1 bit, PackBits for
// the rest); an extension counts when it occurs anywhere in one of these
// texts; ".WMF.EMF" the bitmap drawn at (0, 0) on a metafile of its size,
// enhanced (EMF) only for exactly ".EMF", else a placeable WMF. Other
// extensions are refused with a notice. A
// read-only destination is refused and reported, never replaced.
plat::Status SaveBitmapByExt(std::string_view file_name, std::string_view extension, const pqz::Bitmap& bitmap,
                             int dpi, int quality);

// Reduces the bitmap (a box average) into the JPEG picture, at most w x h;
// with keep_aspect the picture keeps its proportions. For reductions only.
plat::Status FitToJpeg(const pqz::Bitmap& bitmap, pqz::JpegImage& jpeg, int w, int h, bool keep_aspect);

// A read-only destination is refused: fails (and sends a notice) when path
// exists without write permission for anyone.
plat::Status CheckWritable(std::string_view path);

}  // namespace pqzimg
