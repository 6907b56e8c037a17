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

namespace pqz {
class Picture;
}

#define PQZIMG_API extern "C" __attribute__((visibility("default")))

// Resizes source into destination with Lanczos resampling. A JPEG source
// written as JPEG keeps its metadata head (EXIF) through the JPEG metadata
// tool; destinations ending in .bmp .gif .tif .tga (and .emf .wmf .ico, not
// written yet) are written in that format, any other under the name ending
// in .jpg. quality 0 means 95 on the JPEG path; thumb_size > 0 writes an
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
// Takes one pointer and does nothing with it.
PQZIMG_API void SetProcedure(void* procedure);
