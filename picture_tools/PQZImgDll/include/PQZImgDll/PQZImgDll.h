// The picture tool's flat exports: resizing a picture file for a player,
// turning one, opening a picture file into a picture object.
//
// C linkage; file names are zero-terminated UTF-8; flags count by their low
// byte. No exception leaves an export. Every export holds one process-wide
// recursive lock for its whole call, so calls from several threads run one
// after another (the JPEG metadata tool, loaded for the length of a call,
// is never unloaded under another call).
// The JPEG metadata tool is loaded from the program folder by full path.
// Texts for the user (a missing tool, a format that cannot be saved, a
// read-only destination) go to the log unless the library's notice hook is
// set; no export opens a window.
#pragma once
#include <cstdint>
#include <string>

namespace pqz {
class Picture;
class Bitmap;
class Metafile;
class MemoryStream;
}

namespace pqzimg {
// The texts of an EDI page's header (UTF-8; old containers' CP949 texts
// converted): title, three kept texts, description ("<BR>" a line break),
// one more kept text; and two values kept with them.
struct TEDIHeadS {
  std::string texts[6];
  std::int32_t values[2] = {0, 0};
};
// An EDI page's header record: 8 bytes of its own, the 80 header bytes as
// read (72 for versions 1 and 2, the rest 0; integers little-endian: 36
// page count, 38 flags, 40 and 62 display resolutions, 64 and 66 metafile
// size), then the texts.
struct TEDIHead {
  std::uint8_t own[8] = {};
  std::uint8_t header[80] = {};
  TEDIHeadS s;
};
}  // namespace pqzimg

#define PQZIMG_API extern "C" __attribute__((visibility("default")))

// Resizes source into destination with Lanczos resampling. A JPEG source
// written as JPEG keeps its metadata head (EXIF) through the JPEG metadata
// tool; destinations ending in .bmp .gif .tif .tga .emf .wmf are written in
// that format (.ico is refused), any other under the name ending in .jpg. quality 0 means 95 on the JPEG path; thumb_size > 0 writes an
// EXIF thumbnail of at most that size; keep_ratio fits the picture inside
// width x height; round_to > 0 cuts both sides to multiples of it. The
// destination is replaced through a temporary file and a rename; a
// read-only one is left alone.
// 1 the destination was written, 0 resizing or writing failed, -1 the
// source could not be opened.
PQZIMG_API std::int32_t ResizeImage(const char* source, const char* destination, std::int32_t width,
                                    std::int32_t height, std::int32_t quality, std::int32_t thumb_size,
                                    std::int32_t keep_ratio, std::int32_t round_to);
// As ResizeImage with a frame: the longer side of the picture meets its
// side of the frame (frame sides swapped for upright pictures when
// swap_upright), then the other side is cut to the frame; the file name is
// trimmed of blanks. -1 the source could not be opened, else 0.
PQZIMG_API std::int32_t ResizeImageFrame(const char* source, const char* destination, std::int32_t frame_width,
                                         std::int32_t frame_height, std::int32_t quality, std::int32_t thumb_width,
                                         std::int32_t thumb_height, std::int32_t thumb_keeps_ratio,
                                         std::int32_t round_to, std::int32_t swap_upright);
// Turns the file a quarter, counter-clockwise when direction is 3, else
// clockwise, and writes it back under its name. Answers file itself when
// it was written, else an empty text. Multi-page TIFF files are refused.
PQZIMG_API const char* RotateImage(const char* file, std::int32_t direction, std::int32_t quality);
// Opens file into picture: 0 failure, 1 success, for TIFF the page count
// (page counts from 1). scale: 1, 2, 3 decode a JPEG at 1/2, 1/4, 1/8; 99
// leaves it; other values choose by target_size.
PQZIMG_API std::int32_t OpenFile(pqz::Picture* picture, std::uint8_t scale, const char* file, std::int32_t page,
                                 std::uint16_t target_size);
// Loads one page of an EDI container: from container when given (read
// from its start; its position is kept), else from the file file_name,
// opened for reading only. page counts from 1; -1 with a title loads the
// first page whose title (spaces trimmed) is title, -1 without one the
// first page. A bitmap page goes to bitmap (1-bit documents stay 1-bit), a
// JPEG page too (at 24 bits), a metafile page to metafile; the header and
// texts to head, the page's blocks A and B (decompressed) to block_a and
// block_b; any of them may be null. Everything is handed over only when
// the page was read whole: a missing page, a damaged or truncated page and
// page 0 leave every object as it was (the reason goes to the log). The
// positions of pages read are kept for the next call on the same
// container.
PQZIMG_API void LoadFromEDIFile(pqz::MemoryStream* container, pqz::Bitmap* bitmap, pqz::Metafile* metafile,
                                pqzimg::TEDIHead* head, std::int32_t page, const char* title, const char* file_name,
                                pqz::MemoryStream* block_a, pqz::MemoryStream* block_b);
// Takes one pointer and does nothing with it.
PQZIMG_API void SetProcedure(void* procedure);
