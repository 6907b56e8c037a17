// libjpeg reports fatal errors through error_exit, which must not return. We
// leave libjpeg with longjmp back into the one function that called setjmp.
// Those functions keep only plain C data between setjmp and the libjpeg calls
// (the C++ objects they fill belong to their callers), so nothing with a
// destructor is skipped by the jump.
#include "picture_tools/jpeg_codec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

namespace pqz {
namespace {

// pub must stay the first member: libjpeg knows only a pointer to it, and ErrorExit casts that
// pointer back to the whole struct.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

extern "C" void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  // The text is formatted before the jump, while the libjpeg object still holds the error's
  // details. setjmp then returns 1 in DecodeInto or EncodeInto.
  std::longjmp(err->jump, 1);
}

// Warnings (corrupt data that libjpeg can go on with) are not printed.
extern "C" void OutputMessage(j_common_ptr) {}

void InitErrors(ErrorManager* err) {
  // Fills in all of libjpeg's standard handlers, so our two must be set after it. Callers run this
  // before they create the libjpeg object, since creation can fail as well.
  jpeg_std_error(&err->pub);
  err->pub.error_exit = ErrorExit;
  err->pub.output_message = OutputMessage;
  err->message[0] = 0;
}

plat::Error JpegError(const char* what, const char* detail) {
  std::string m = what;
  if (detail && *detail) {
    m += ": ";
    m += detail;
  }
  return plat::MakeError(ERROR_INVALID_DATA, std::move(m));
}

// --- decoding -------------------------------------------------------------

enum class DecodeOutcome { Ok, JpegFailed, TooLarge, NoMemory };

// The naive conversion every viewer without colour management uses.
void CmykToRgb(const std::uint8_t* in, std::uint8_t* out, int width, bool inverted) {
  for (int x = 0; x < width; ++x, in += 4, out += 3) {
    // From here on 255 means no ink, the way inverted files store it; other files are turned round
    // first.
    int c = in[0], m = in[1], y = in[2], k = in[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    // Each colour is the product of two light shares, and 127 makes the division round to nearest:
    // 130 * 200 = 26000 gives 102, where plain division would give 101.
    out[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
    out[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    out[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
  }
}

// out_cmyk is a row buffer owned by the caller, so the jump out of libjpeg
// skips no destructor.
DecodeOutcome DecodeInto(const std::uint8_t* data, std::size_t size, int scale_denom, Bitmap* out,
                         std::vector<std::uint8_t>* out_cmyk, JpegInfo* info, bool header_only, char* message) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  InitErrors(&err);
  cinfo.err = &err.pub;
  // Each fatal libjpeg error below lands here. The text is copied out because err ends with this
  // function, so message must have room for JMSG_LENGTH_MAX characters.
  if (setjmp(err.jump)) {
    std::memcpy(message, err.message, sizeof err.message);
    jpeg_destroy_decompress(&cinfo);
    return DecodeOutcome::JpegFailed;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  // Filled in before anything else can be refused, so DecodeJpeg can quote the size when the
  // picture is too large or memory runs out.
  info->width = static_cast<int>(cinfo.image_width);
  info->height = static_cast<int>(cinfo.image_height);
  info->components = cinfo.num_components;
  info->progressive = cinfo.progressive_mode != 0;
  info->cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  info->adobe_marker = cinfo.saw_Adobe_marker != 0;
  // -1 stands for no Adobe marker, as 0 is a valid transform value.
  info->adobe_transform = cinfo.saw_Adobe_marker ? cinfo.Adobe_transform : -1;
  // Leaves before out and out_cmyk are touched; ReadJpegInfo passes null for both.
  if (header_only) {
    jpeg_destroy_decompress(&cinfo);
    return DecodeOutcome::Ok;
  }
  // Tests the full size from the header, not the size after scaling.
  if (!CheckPictureSize(info->width, info->height, "JPEG picture")) {
    jpeg_destroy_decompress(&cinfo);
    return DecodeOutcome::TooLarge;
  }
  const bool gray = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  const bool cmyk = info->cmyk;
  // Adobe's programs store CMYK inverted (0 is full ink); others as is.
  const bool inverted = cinfo.saw_Adobe_marker != 0;
  // Set between reading the header, which puts in defaults, and starting, which uses the value.
  // libjpeg turns YCCK into CMYK but not into RGB, so CmykToRgb does the last step.
  cinfo.out_color_space = gray ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
  // libjpeg rounds the scaled size up: 1001 pixels at 1/8 give 126. output_width and output_height
  // hold the result once decompression has started.
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned>(scale_denom);
  jpeg_start_decompress(&cinfo);
  // Caught here so that the libjpeg object is destroyed before returning.
  try {
    out->SetSize(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                 gray ? PixelFormat::Gray8 : PixelFormat::Rgb24);
    // Holds one row of four bytes a pixel, used again for each line.
    if (cmyk) out_cmyk->assign(static_cast<std::size_t>(cinfo.output_width) * 4, 0);
  } catch (const std::bad_alloc&) {
    jpeg_destroy_decompress(&cinfo);
    return DecodeOutcome::NoMemory;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    const int y = static_cast<int>(cinfo.output_scanline);
    // Gray and RGB rows are decoded straight into the bitmap; CMYK goes through the row buffer.
    // The row number is taken beforehand because reading advances output_scanline.
    JSAMPROW row = cmyk ? out_cmyk->data() : out->Row(y);
    jpeg_read_scanlines(&cinfo, &row, 1);
    if (cmyk) CmykToRgb(out_cmyk->data(), out->Row(y), static_cast<int>(cinfo.output_width), inverted);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return DecodeOutcome::Ok;
}

// --- encoding -------------------------------------------------------------

// A destination that grows a malloc'ed buffer which this module owns, so an
// error in the middle of a picture never leaks it.
struct GrowingDest {
  // First member for the same reason as in ErrorManager: the callbacks get a pointer to pub and
  // cast it to GrowingDest.
  jpeg_destination_mgr pub;
  // Stays null until DestInit runs; EncodeJpeg frees it, whether encoding worked or not.
  unsigned char* buffer;
  std::size_t capacity;
  std::size_t used;
};

extern "C" void DestInit(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<GrowingDest*>(cinfo->dest);
  d->capacity = 64 * 1024;
  d->buffer = static_cast<unsigned char*>(std::malloc(d->capacity));
  // error_exit jumps away, so the lines after this block do not run with a null buffer.
  if (!d->buffer) {
    cinfo->err->msg_code = JERR_OUT_OF_MEMORY;
    (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
  }
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = d->capacity;
}

extern "C" boolean DestEmpty(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<GrowingDest*>(cinfo->dest);
  const std::size_t grown = d->capacity * 2;
  // The result goes into p first. If realloc fails, d->buffer still points to the old block, and
  // EncodeJpeg can free it.
  auto* p = static_cast<unsigned char*>(std::realloc(d->buffer, grown));
  if (!p) {
    cinfo->err->msg_code = JERR_OUT_OF_MEMORY;
    (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
  }
  d->buffer = p;
  // empty_output_buffer is called only when the whole buffer is full.
  d->pub.next_output_byte = p + d->capacity;
  // The new room is the second half: growing from 65536 to 131072 leaves 65536 free. capacity
  // still has its old value in this sum and is updated afterwards.
  d->pub.free_in_buffer = grown - d->capacity;
  d->capacity = grown;
  return TRUE;
}

extern "C" void DestTerm(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<GrowingDest*>(cinfo->dest);
  // With a capacity of 131072 and 31072 bytes free, 100000 bytes were used.
  d->used = d->capacity - d->pub.free_in_buffer;
}

bool EncodeInto(const Bitmap& bitmap, const JpegEncodeOptions& options, GrowingDest* dest, char* message) {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  InitErrors(&err);
  cinfo.err = &err.pub;
  if (setjmp(err.jump)) {
    std::memcpy(message, err.message, sizeof err.message);
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  // jpeg_start_compress calls DestInit, so the callbacks must be in place by then.
  dest->pub.init_destination = DestInit;
  dest->pub.empty_output_buffer = DestEmpty;
  dest->pub.term_destination = DestTerm;
  cinfo.dest = &dest->pub;
  cinfo.image_width = static_cast<JDIMENSION>(bitmap.width());
  cinfo.image_height = static_cast<JDIMENSION>(bitmap.height());
  const bool gray_in = bitmap.format() == PixelFormat::Gray8;
  cinfo.input_components = gray_in ? 1 : 3;
  cinfo.in_color_space = gray_in ? JCS_GRAYSCALE : JCS_RGB;
  // Derives the file's colour space from in_color_space, which must be set before. It also resets
  // the settings, so the options are applied after it.
  jpeg_set_defaults(&cinfo);
  // The rows stay RGB and libjpeg keeps just their brightness, so no gray copy of the bitmap is
  // made.
  if (options.grayscale && !gray_in) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
  // TRUE limits the quantisation values to 255, which baseline JPEG requires.
  jpeg_set_quality(&cinfo, options.quality, TRUE);
  // Follows the choice of colour space, because the list of scans depends on the number of
  // components.
  if (options.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg's row type is not const, but the compressor only reads the row.
    JSAMPROW row = const_cast<JSAMPROW>(bitmap.Row(static_cast<int>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // Writes the remaining data and calls DestTerm, so used has its value only when this function
  // returns true.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

plat::Result<JpegInfo> ReadJpegInfo(const std::uint8_t* data, std::size_t size) {
  if (!data || size < 4) return JpegError("JPEG header", "data too short");
  JpegInfo info;
  char message[JMSG_LENGTH_MAX] = {};
  if (DecodeInto(data, size, 1, nullptr, nullptr, &info, true, message) != DecodeOutcome::Ok)
    return JpegError("JPEG header", message);
  return info;
}

plat::Result<Bitmap> DecodeJpeg(const std::uint8_t* data, std::size_t size, int scale_denom) {
  if (!data || size < 4) return JpegError("JPEG picture", "data too short");
  if (scale_denom != 1 && scale_denom != 2 && scale_denom != 4 && scale_denom != 8)
    return plat::MakeError(ERROR_INVALID_PARAMETER, "JPEG scale must be 1, 2, 4 or 8, got " + std::to_string(scale_denom));
  Bitmap out;
  std::vector<std::uint8_t> cmyk_row;
  JpegInfo info;
  char message[JMSG_LENGTH_MAX] = {};
  switch (DecodeInto(data, size, scale_denom, &out, &cmyk_row, &info, false, message)) {
    case DecodeOutcome::Ok:
      return out;
    case DecodeOutcome::TooLarge:
      // Runs the same check on the same numbers again to get its error, since DecodeInto returns
      // just an outcome.
      return CheckPictureSize(info.width, info.height, "JPEG picture").take_error();
    case DecodeOutcome::NoMemory:
      return plat::MakeError(ERROR_NOT_ENOUGH_MEMORY, "JPEG picture: " + std::to_string(info.width) + " x " +
                                                          std::to_string(info.height) + " does not fit in memory");
    case DecodeOutcome::JpegFailed:
      break;
  }
  return JpegError("JPEG picture", message);
}

plat::Result<std::vector<std::uint8_t>> EncodeJpeg(const Bitmap& source, const JpegEncodeOptions& options) {
  if (source.empty()) return plat::MakeError(ERROR_INVALID_PARAMETER, "JPEG encoding: the bitmap is empty");
  // libjpeg takes gray or RGB rows; other formats are converted first.
  Bitmap converted;
  const Bitmap* bitmap = &source;
  if (source.format() != PixelFormat::Gray8 && source.format() != PixelFormat::Rgb24) {
    // With grayscale asked for, such sources go straight to Gray8. An Rgb24 source is passed on as
    // it is and EncodeInto makes it gray.
    auto c = Converted(source, options.grayscale ? PixelFormat::Gray8 : PixelFormat::Rgb24);
    if (!c) return c.take_error();
    converted = std::move(c.value());
    bitmap = &converted;
  }
  GrowingDest dest{};
  char message[JMSG_LENGTH_MAX] = {};
  const bool ok = EncodeInto(*bitmap, options, &dest, message);
  std::vector<std::uint8_t> bytes;
  if (ok) {
    try {
      // This copy can throw, and the malloc'ed buffer has no destructor to release it, so it is
      // freed before the exception goes on.
      bytes.assign(dest.buffer, dest.buffer + dest.used);
    } catch (...) {
      std::free(dest.buffer);
      throw;
    }
  }
  // Serves success and failure alike; if encoding failed before DestInit the pointer is null,
  // which free accepts.
  std::free(dest.buffer);
  if (!ok) return JpegError("JPEG encoding", message);
  return bytes;
}

}  // namespace pqz
