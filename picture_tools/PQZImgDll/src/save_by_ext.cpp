// Saving a bitmap in the format its extension names.
#include <string>

#include "module_state.h"
#include "picture_ops.h"
#include "picture_tools/codecs.h"
#include "picture_tools/jpeg_codec.h"
#include "picture_tools/metafile.h"
#include "plat/debug.h"
#include "plat/file.h"

namespace pqzimg {
namespace {

// A substring search, so prefixes match too: ".TIF" is found in ".TIFF", and ".JPE" in
// ".JPG.JPEG". The extension must be upper case, with its dot.
bool In(std::string_view list, std::string_view ext) { return list.find(ext) != std::string_view::npos; }

// The second try at 90 follows any failure of the first, and its outcome is returned, good or bad.
// A quality of 0 is passed on as it is, unlike in EncodeResult.
plat::Result<pqz::Bytes> EncodeJpegWithRetry(const pqz::Bitmap& bitmap, int quality) {
  pqz::JpegEncodeOptions o;
  o.quality = quality;
  o.grayscale = bitmap.format() == pqz::PixelFormat::Index1;
  o.progressive = false;
  auto bytes = pqz::EncodeJpeg(bitmap, o);
  if (bytes) return bytes;
  o.quality = 90;
  return pqz::EncodeJpeg(bitmap, o);
}

// Group 4 codes only two-level pictures, so it is kept for Index1. Full colour gets lossy JPEG;
// the remaining formats get PackBits, which loses nothing.
pqz::TiffCompression TiffCompressionFor(const pqz::Bitmap& bitmap) {
  switch (bitmap.format()) {
    case pqz::PixelFormat::Rgb24:
    case pqz::PixelFormat::Rgba32: return pqz::TiffCompression::Jpeg;
    case pqz::PixelFormat::Index1: return pqz::TiffCompression::Group4;
    default: return pqz::TiffCompression::PackBits;
  }
}

}  // namespace

// Encodes the whole picture in memory first; only then is the target checked and written. A failed
// encoding therefore leaves an existing file as it was, which matters to RotateOneFile, as it
// writes over its own source.
plat::Status SaveBitmapByExt(std::string_view file_name, std::string_view extension, const pqz::Bitmap& bitmap,
                             int dpi, int quality) {
  plat::Result<pqz::Bytes> bytes = plat::MakeError(ERROR_INVALID_PARAMETER, "no format");
  if (In(".JPG.JPEG", extension)) {
    bytes = EncodeJpegWithRetry(bitmap, quality);
  } else if (In(".WMF.EMF", extension)) {
    // The bitmap drawn at (0, 0) on a metafile of its size; enhanced only
    // for exactly ".EMF".
    auto mf = pqz::Metafile::FromBitmap(bitmap, extension == ".EMF");
    if (mf) bytes = mf->Write();
    else bytes = mf.take_error();
  } else if (In(".GIF", extension)) {
    bytes = pqz::EncodeGif(bitmap);
  } else if (extension == ".BMP") {
    bytes = pqz::EncodeBmp(bitmap);
  } else if (In(".TGA", extension)) {
    bytes = pqz::EncodeTga(bitmap);
  } else if (In(".TIFF", extension)) {
    pqz::TiffWriteOptions o;
    // Of the encoders here only this one is given the resolution.
    o.dpi = dpi > 0 ? dpi : 72;
    o.compression = TiffCompressionFor(bitmap);
    bytes = pqz::EncodeTiff(bitmap, o);
  } else {
    Notice("아직은 다른 형식으로는 저장할 수 없습니다.", "저장확인");
    return plat::MakeError(ERROR_INVALID_PARAMETER, std::string(file_name) + ": no format is written for \"" +
                                                    std::string(extension) + "\"");
  }
  if (!bytes) {
    plat::Log(plat::LogLevel::Warn, "PQZImgDll", std::string(file_name) + ": not written: " + bytes.error().message);
    return plat::MakeError(bytes.error().code, std::string(file_name) + ": " + bytes.error().message);
  }
  PLAT_TRY(CheckWritable(file_name));
  auto st = plat::WriteFileAtomic(file_name, bytes->data(), bytes->size());
  if (!st) plat::Log(plat::LogLevel::Warn, "PQZImgDll", st.error().message);
  return st;
}

}  // namespace pqzimg
