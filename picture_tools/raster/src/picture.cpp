/*
 * Turns picture files into a Picture that holds a JPEG, a metafile or a decoded bitmap, with kind_
 * telling which member is live. A load by path picks the format from the extension, reads the
 * bytes under a size limit and passes them to LoadGraphicFromBytes, where the decoder for that
 * format runs. New content is built in locals and stored only once decoding has succeeded, so a
 * failed load leaves the old picture in place. Storing goes through Clear, which keeps old content
 * and TIFF page numbers from outliving a change of kind.
 */
#include "picture_tools/picture.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "plat/file.h"

namespace pqz {

// The leading dot is optional and case does not matter, so .tif, TIF and Tif all give Tiff. An
// unknown or empty extension gives Empty, which LoadFromFile reports as an error.
GraphicKind KindForExtension(std::string_view extension) {
  std::string e(extension);
  if (!e.empty() && e[0] == '.') e.erase(0, 1);
  for (char& c : e) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (e == "BMP" || e == "DIB") return GraphicKind::Bitmap;
  if (e == "JPG" || e == "JPEG" || e == "JPE" || e == "JFIF") return GraphicKind::Jpeg;
  if (e == "GIF") return GraphicKind::Gif;
  if (e == "TIF" || e == "TIFF") return GraphicKind::Tiff;
  if (e == "ICO") return GraphicKind::Icon;
  if (e == "PNG") return GraphicKind::Png;
  if (e == "TGA" || e == "VST" || e == "ICB") return GraphicKind::Targa;
  if (e == "PCX" || e == "PCC") return GraphicKind::Pcx;
  if (e == "WMF" || e == "EMF") return GraphicKind::Metafile;
  return GraphicKind::Empty;
}

int Picture::width() const {
  if (kind_ == GraphicKind::Jpeg) return jpeg_.width();
  if (kind_ == GraphicKind::Metafile) return metafile_.width();
  return decoded_.bitmap.width();
}

int Picture::height() const {
  if (kind_ == GraphicKind::Jpeg) return jpeg_.height();
  if (kind_ == GraphicKind::Metafile) return metafile_.height();
  return decoded_.bitmap.height();
}

bool Picture::transparent() const {
  // Clear leaves decoded_ at its defaults for a JPEG or metafile, so those kinds are answered
  // without looking at it.
  return kind_ != GraphicKind::Jpeg && kind_ != GraphicKind::Empty && kind_ != GraphicKind::Metafile &&
         (decoded_.transparent_index >= 0 || decoded_.has_alpha);
}

void Picture::Clear() {
  kind_ = GraphicKind::Empty;
  jpeg_ = JpegImage();
  metafile_ = Metafile();
  decoded_ = Decoded();
  tiff_page_ = tiff_page_count_ = tiff_format_ = 0;
}

void Picture::Assign(Bitmap bitmap) {
  Clear();
  kind_ = GraphicKind::Bitmap;
  decoded_.bitmap = std::move(bitmap);
}

void Picture::Assign(JpegImage jpeg) {
  Clear();
  kind_ = GraphicKind::Jpeg;
  jpeg_ = std::move(jpeg);
}

void Picture::Assign(Metafile metafile) {
  Clear();
  kind_ = GraphicKind::Metafile;
  metafile_ = std::move(metafile);
}

plat::Result<std::vector<std::uint8_t>> ReadPictureFile(std::string_view path) {
  // The size is checked before the read, so an oversized file is refused without its bytes being
  // loaded.
  auto size = plat::FileSize(path);
  if (!size) return size.take_error();
  if (*size > kMaxPictureFileBytes)
    return plat::MakeError(ERROR_INVALID_DATA, std::string(path) + ": " + std::to_string(*size) + " bytes is larger than a picture file may be");
  return plat::ReadFileBytes(path);
}

plat::Status Picture::LoadFromFile(std::string_view path) {
  // The dot is searched for after the last slash only: pics.old/scan has the name scan and no
  // extension, not the extension old/scan.
  const std::string_view name = path.substr(std::min(path.size(), path.find_last_of('/') == std::string_view::npos ? 0 : path.find_last_of('/') + 1));
  const std::size_t dot = name.find_last_of('.');
  const GraphicKind kind = dot == std::string_view::npos ? GraphicKind::Empty : KindForExtension(name.substr(dot));
  if (kind == GraphicKind::Empty)
    return plat::MakeError(ERROR_INVALID_DATA, std::string(path) + ": no picture format is known for this extension");
  return LoadGraphic(path, kind);
}

plat::Status Picture::LoadGraphic(std::string_view path, GraphicKind kind, int page) {
  auto bytes = ReadPictureFile(path);
  if (!bytes) return bytes.take_error();
  auto st = LoadGraphicFromBytes(std::move(bytes.value()), kind, page);
  if (!st) return plat::MakeError(st.error().code, std::string(path) + ": " + st.error().message);
  return {};
}

plat::Status Picture::LoadGraphicFromBytes(std::vector<std::uint8_t> bytes, GraphicKind kind, int page) {
  const std::uint8_t* d = bytes.data();
  const std::size_t n = bytes.size();
  // Starts as an error so that Empty, which runs no decoder, leaves the switch and takes the
  // failure return below.
  plat::Result<Decoded> r = plat::MakeError(ERROR_INVALID_PARAMETER, "no format chosen");
  switch (kind) {
    case GraphicKind::Jpeg: {
      JpegImage j;
      // Moving bytes away ends the use of d and n in this case; the others read through them while
      // bytes stays alive.
      PLAT_TRY(j.LoadFromBytes(std::move(bytes)));
      Assign(std::move(j));
      return {};
    }
    case GraphicKind::Tiff: {
      auto t = DecodeTiff(d, n, page);
      if (!t) return t.take_error();
      Clear();
      kind_ = GraphicKind::Tiff;
      decoded_ = std::move(t->picture);
      // Set after Clear, which zeroes the page fields.
      tiff_page_ = page;
      tiff_page_count_ = t->page_count;
      tiff_format_ = t->format;
      return {};
    }
    case GraphicKind::Metafile: {
      auto m = Metafile::Read(d, n);
      if (!m) return m.take_error();
      Assign(std::move(m.value()));
      return {};
    }
    case GraphicKind::Bitmap: r = DecodeBmp(d, n); break;
    case GraphicKind::Gif: r = DecodeGif(d, n); break;
    case GraphicKind::Icon: r = DecodeIco(d, n); break;
    case GraphicKind::Png: r = DecodePng(d, n); break;
    case GraphicKind::Targa: r = DecodeTga(d, n); break;
    case GraphicKind::Pcx: r = DecodePcx(d, n); break;
    case GraphicKind::Empty: break;
  }
  if (!r) return r.take_error();
  Clear();
  kind_ = kind;
  decoded_ = std::move(r.value());
  return {};
}

}  // namespace pqz
