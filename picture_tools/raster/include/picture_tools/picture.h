// A picture holding one graphic: a bitmap (BMP, PNG, Targa, PCX), a JPEG
// picture (decoded when drawn, at its scale), a GIF, a TIFF page, an icon
// or a metafile (EMF or placeable WMF; its records, drawn by the picture
// tool's renderer).
// Loading by file name picks the format by the extension, as the picture
// class of the desktop framework does; LoadGraphic takes a named format.
// Failed loads leave the picture as it was and name the file in the error.
// Not thread-safe; one owner at a time.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "picture_tools/bitmap.h"
#include "picture_tools/codecs.h"
#include "picture_tools/jpeg_image.h"
#include "picture_tools/metafile.h"
#include "plat/result.h"

namespace pqz {

enum class GraphicKind : std::uint8_t { Empty, Bitmap, Jpeg, Gif, Tiff, Icon, Png, Targa, Pcx, Metafile };

// The format a file extension (".jpg", "TIF", case-insensitive, with or
// without the dot) names; Empty when none.
GraphicKind KindForExtension(std::string_view extension);

class Picture {
 public:
  GraphicKind kind() const { return kind_; }
  bool empty() const { return kind_ == GraphicKind::Empty; }
  // Size of the graphic at full scale (a JPEG's frame size; a metafile's
  // frame in pixels at 96 dpi).
  int width() const;
  int height() const;

  // The JPEG picture; null for other kinds.
  JpegImage* jpeg() { return kind_ == GraphicKind::Jpeg ? &jpeg_ : nullptr; }
  // The metafile; null for other kinds.
  const Metafile* metafile() const { return kind_ == GraphicKind::Metafile ? &metafile_ : nullptr; }
  // The pixels of every kind but JPEG and metafiles.
  const Bitmap& bitmap() const { return decoded_.bitmap; }
  const Decoded& decoded() const { return decoded_; }
  // True when parts are see-through (a GIF's transparent colour, an icon's
  // mask, a PNG or Targa alpha channel).
  bool transparent() const;
  // TIFF pages: the page loaded, the file's page count and format value.
  int tiff_page() const { return tiff_page_; }
  int tiff_page_count() const { return tiff_page_count_; }
  int tiff_format() const { return tiff_format_; }

  void Clear();
  void Assign(Bitmap bitmap);    // a plain bitmap graphic
  void Assign(JpegImage jpeg);   // a JPEG graphic
  void Assign(Metafile metafile);

  // By extension; fails for an extension no format claims.
  plat::Status LoadFromFile(std::string_view path);
  // In the named format; page counts from 1 and matters for TIFF only.
  plat::Status LoadGraphic(std::string_view path, GraphicKind kind, int page = 1);
  plat::Status LoadGraphicFromBytes(std::vector<std::uint8_t> bytes, GraphicKind kind, int page = 1);

 private:
  GraphicKind kind_ = GraphicKind::Empty;
  JpegImage jpeg_;
  Metafile metafile_;
  Decoded decoded_;
  int tiff_page_ = 0;
  int tiff_page_count_ = 0;
  int tiff_format_ = 0;
};

// Files larger than this are refused before they are read.
constexpr std::uint64_t kMaxPictureFileBytes = std::uint64_t{1} << 30;
plat::Result<std::vector<std::uint8_t>> ReadPictureFile(std::string_view path);

}  // namespace pqz
