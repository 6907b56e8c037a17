// JPEG (libjpeg) and PNG (libpng) pictures, and BMP through the layer's own
// reader.
//
// libjpeg reports errors by longjmp into ReadJpeg, which therefore keeps no
// object with a destructor in its own frame: the canvas lives in the
// caller's JpegJob and is made by a plain call that has returned before any
// later libjpeg call can jump.
#include <png.h>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include "picture_codecs.h"

namespace plat::gdi::codec {
namespace {

struct JpegError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegFail(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}
void JpegQuiet(j_common_ptr, int) {}

struct JpegJob {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::unique_ptr<Result<Canvas>> canvas;  // made once the header is read
  std::string error;
};

void MakeJpegCanvas(JpegJob* job, std::int64_t w, std::int64_t h) {
  job->canvas = std::make_unique<Result<Canvas>>(NewCanvas(w, h, "JPEG"));
}

// Converts one decoded row into the canvas row (opaque pixels).
void StoreRow(const JSAMPLE* in, J_COLOR_SPACE space, bool inverted, int width, std::uint8_t* out) {
  if (space == JCS_EXT_BGRA) {
    std::memcpy(out, in, static_cast<std::size_t>(width) * 4);
    for (int x = 0; x < width; ++x) out[4 * x + 3] = 255;
    return;
  }
  // CMYK as Adobe writes it is stored inverted; plain CMYK is not.
  for (int x = 0; x < width; ++x) {
    int c = in[4 * x], m = in[4 * x + 1], y = in[4 * x + 2], k = in[4 * x + 3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    out[4 * x + 0] = static_cast<std::uint8_t>(y * k / 255);
    out[4 * x + 1] = static_cast<std::uint8_t>(m * k / 255);
    out[4 * x + 2] = static_cast<std::uint8_t>(c * k / 255);
    out[4 * x + 3] = 255;
  }
}

bool ReadJpeg(JpegJob* job) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegFail;
  err.pub.emit_message = JpegQuiet;
  err.message[0] = 0;
  // Only the row buffer lives across the jumps; it belongs to libjpeg's pool.
  if (setjmp(err.jump)) {
    job->error = err.message;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, job->data, static_cast<unsigned long>(job->size));
  jpeg_read_header(&cinfo, TRUE);
  bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  MakeJpegCanvas(job, cinfo.image_width, cinfo.image_height);
  if (!*job->canvas) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_start_decompress(&cinfo);
  PixelView& v = (*job->canvas)->view;
  if (static_cast<int>(cinfo.output_width) != v.width || static_cast<int>(cinfo.output_height) != v.height ||
      cinfo.output_components != 4) {
    job->error = "the decoder's output does not match the header";
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                               cinfo.output_width * 4, 1);
  while (cinfo.output_scanline < cinfo.output_height) {
    int y = static_cast<int>(cinfo.output_scanline);
    if (jpeg_read_scanlines(&cinfo, row, 1) != 1) break;
    StoreRow(row[0], cinfo.out_color_space, cinfo.saw_Adobe_marker, v.width, v.row(y));
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

Result<Decoded> DecodeJpeg(const std::uint8_t* data, std::size_t size) {
  JpegJob job;
  job.data = data;
  job.size = size;
  bool ok = ReadJpeg(&job);
  if (job.canvas && !*job.canvas) return job.canvas->take_error();
  if (!ok || !job.canvas)
    return MakeError(ERROR_INVALID_DATA, "JPEG picture of " + std::to_string(size) + " bytes: " + job.error);
  Decoded d{std::move(**job.canvas), false};
  return d;
}

Result<Decoded> DecodePng(const std::uint8_t* data, std::size_t size) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, data, size))
    return MakeError(ERROR_INVALID_DATA, std::string("PNG picture: ") + img.message);
  auto canvas = NewCanvas(img.width, img.height, "PNG");
  if (!canvas) {
    png_image_free(&img);
    return canvas.take_error();
  }
  // 8-bit BGRA with straight alpha, premultiplied below.
  img.format = PNG_FORMAT_BGRA;
  PixelView& v = canvas->view;
  if (!png_image_finish_read(&img, nullptr, v.top, static_cast<png_int_32>(v.stride), nullptr)) {
    std::string why = img.message;
    png_image_free(&img);
    return MakeError(ERROR_INVALID_DATA, "PNG picture of " + std::to_string(size) + " bytes: " + why);
  }
  bool alpha = false;
  for (int y = 0; y < v.height; ++y) {
    std::uint8_t* p = v.row(y);
    for (int x = 0; x < v.width; ++x, p += 4) {
      unsigned a = p[3];
      if (a == 255) continue;
      alpha = true;
      p[0] = static_cast<std::uint8_t>((p[0] * a + 127) / 255);
      p[1] = static_cast<std::uint8_t>((p[1] * a + 127) / 255);
      p[2] = static_cast<std::uint8_t>((p[2] * a + 127) / 255);
    }
  }
  Decoded d{std::move(*canvas), alpha};
  return d;
}

Result<Decoded> DecodeBmp(const std::uint8_t* data, std::size_t size) {
  std::string why;
  HBITMAP bm = LoadBmpFromMemory(data, size, &why);
  if (!bm) return MakeError(ERROR_INVALID_DATA, "BMP picture of " + std::to_string(size) + " bytes: " + why);
  PixelView src;
  GetPixels(bm, &src);
  auto canvas = NewCanvas(src.width, src.height, "BMP");
  if (!canvas) {
    DeleteObject(bm);
    return canvas.take_error();
  }
  PixelView& v = canvas->view;
  // The fourth byte of a BMP's pixels carries no meaning here: opaque.
  for (int y = 0; y < v.height; ++y) {
    std::memcpy(v.row(y), src.row(y), static_cast<std::size_t>(v.width) * 4);
    for (int x = 0; x < v.width; ++x) v.row(y)[4 * x + 3] = 255;
  }
  DeleteObject(bm);
  Decoded d{std::move(*canvas), false};
  return d;
}

}  // namespace plat::gdi::codec
