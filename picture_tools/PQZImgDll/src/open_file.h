// Opening a picture file into a picture object, by the kind the sniffer
// finds (module_state.h's CurrentKind) and the extension.
// Call under the export lock.
#pragma once
#include <cstdint>
#include <string_view>
#include "picture_tools/picture.h"

namespace pqzimg {

// 0 failure, 1 success, for TIFF the page count. Records SourceWidth and
// SourceHeight. With scale 1, 2 or 3 a JPEG decodes at 1/2, 1/4 or 1/8;
// with any other scale but 99 the fraction is chosen from SourceWidth and
// target_size (the largest that keeps the width at least twice the
// target); 99 leaves the JPEG's scale alone.
std::int32_t OpenPictureFile(pqz::Picture& picture, std::uint8_t scale, std::string_view file_name, std::int32_t page,
                             std::uint16_t target_size);
// Loads by CurrentKind (sniffed first when unknown): JPEG, Photoshop JPEG
// (decoded, CMYK included), GIF, BMP, TIFF page. Other kinds clear the
// picture. Answers 1, the TIFF page count, or 0.
std::int32_t OpenFileByKind(pqz::Picture& picture, std::string_view file_name, std::int32_t page);
void ApplyJpegScale(pqz::Picture& picture, std::uint8_t scale, std::uint16_t target_size);

}  // namespace pqzimg
