// The pixel size of a picture file, read from the picture's own header
// (JPEG, BMP, GIF, PNG, TIFF) without decoding it.
#pragma once
#include <cstdint>
#include <string>

namespace QMZ::Media {

struct PictureSize {
  int width = 0;
  int height = 0;
  std::uint64_t length = 0;  // the file's size in bytes
};

// False when the file cannot be opened, is no picture of a known format, or
// its header is damaged; error then says what was found.
bool ReadPictureSize(const std::string& path, PictureSize* size, std::string* error);

}  // namespace QMZ::Media
