// Reading a PNG file back in the window tests.
#pragma once
#include <png.h>
#include <string>
#include <vector>

namespace wintest {

// The file as 8-bit RGB rows; false when it cannot be read.
inline bool ReadPng(const std::string& path, int* w, int* h, std::vector<unsigned char>* rgb) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGB;
  rgb->resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgb->data(), 0, nullptr)) return false;
  *w = static_cast<int>(img.width);
  *h = static_cast<int>(img.height);
  return true;
}

}  // namespace wintest
