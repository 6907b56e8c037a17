// What kind of file a name or a stream holds, from its first 20 bytes or
// from its extension alone. Kinds (8-bit codes; 16, 24 and 25 unused):
//   0 EDI container, 1 JPEG, 2 JPEG with a Photoshop segment, 3 GIF, 4 PCX,
//   5 BMP, 6 placeable WMF, 7 EMF, 8 icon with one image, 9 AutoCAD drawing,
//   10 BA DA, 11 TIFF, 12 Photoshop document, 13 HWP document, 14 HTML,
//   15 Galmuri file, 17 video CD track, 18 cabinet, 19 compound document,
//   20 the firm's word-processor file, 21 Targa, 22 PNG, 23 anything else or
//   unreadable, 26 MP3.
// Thread-safe.
#pragma once
#include <cstdint>
#include <string_view>

namespace pqz {
class MemoryStream;
}

namespace pqzimg {

enum FileKind : std::uint8_t {
  kKindEdi = 0,
  kKindJpeg = 1,
  kKindJpegPhotoshop = 2,
  kKindGif = 3,
  kKindPcx = 4,
  kKindBmp = 5,
  kKindWmf = 6,
  kKindEmf = 7,
  kKindIcon = 8,
  kKindTiff = 11,
  kKindPsd = 12,
  kKindTarga = 21,
  kKindPng = 22,
  kKindOther = 23,
};

// With a file name the bytes come from the file; with an empty name from
// the stream (rewound first; null gives 23). Without by_content the kind
// comes from the name's extension alone.
std::uint8_t SniffFileKind(std::string_view file_name, pqz::MemoryStream* stream, bool by_content);

}  // namespace pqzimg
