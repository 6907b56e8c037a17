// The JPEG metadata tool: flat exports that read a JPEG file's EXIF fields,
// comment and thumbnail, and rewrite its thumbnail, comment or image data.
//
// Every export works on one file on the caller's thread and lets no error
// escape. Result codes: 0 success, 1 cannot open, 2 not a JPEG, 3 no EXIF
// segment, 4 no thumbnail, 5 nothing done, 255 other error.
// Rewrites replace the file through a temporary file and a rename: when one
// fails the old file is left as it was.
//
// File names and texts are zero-terminated UTF-8. Picture objects and memory
// streams are the raster core's (picture_tools/jpeg_image.h and
// memory_stream.h): the caller creates what it passes and owns and deletes
// the pictures that ReadThumb and ReadThumbAndSize return.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pqz {
class JpegImage;
class MemoryStream;
}  // namespace pqz

// A text field of TPQZExifInfo: the 32-bit address of a zero-terminated text.
// The tool keeps these texts in memory below 4 GiB so that the record keeps
// its 4-byte fields; 0 stands for an empty text. Read one with PQZExifText.
using PQZTextRef = std::uint32_t;

inline const char* PQZExifText(PQZTextRef ref) {
  return ref ? reinterpret_cast<const char*>(static_cast<std::uintptr_t>(ref)) : "";
}

// The record ReadExifInfo fills (183 bytes, little-endian, packed). Each text
// is the value as read followed by one extra 0 byte. Offset 84 is not written.
#pragma pack(push, 1)
struct TPQZExifInfo {
  PQZTextRef ImageDescription;   //   0  (270)
  PQZTextRef Make;               //   4  (271)
  PQZTextRef Model;              //   8  (272)
  PQZTextRef Orientation;        //  12  text of 274
  PQZTextRef ResolutionUnit;     //  16  text of 296
  PQZTextRef Software;           //  20  (305)
  PQZTextRef ExifVersion;        //  24  (36864), four characters
  PQZTextRef DateTime;           //  28  (306)
  PQZTextRef DateTimeOriginal;   //  32  (36867)
  PQZTextRef DateTimeDigitized;  //  36  (36868)
  PQZTextRef ExposureMode;       //  40  text of 41986
  PQZTextRef MeteringMode;       //  44  text of 37383
  PQZTextRef Flash;              //  48  text of 37385
  PQZTextRef FlashPixVersion;    //  52  (40960), four characters
  PQZTextRef Copyright;          //  56  (33432)
  PQZTextRef UserComment;        //  60  (37510), its first 8 bytes
  PQZTextRef WhiteBalance;       //  64  text of 41987
  PQZTextRef Contrast;           //  68  text of 41992
  PQZTextRef Saturation;         //  72  text of 41993
  PQZTextRef Sharpness;          //  76  text of 41994
  PQZTextRef JpegComment;        //  80  the last comment before the first scan
  std::uint32_t Reserved;        //  84  not written
  double XResolution;            //  88  (IFD0 282; 72 when absent)
  double YResolution;            //  96  (IFD0 283; 72 when absent)
  double ShutterSpeedRate;       // 104  2 ^ shutter speed value
  double ApertureFNumber;        // 112  1.4142 ^ aperture value
  double MaxApertureFNumber;     // 120  1.4142 ^ maximum aperture value
  double ExposureTime;           // 128  (33434)
  double ExposureBias;           // 136  (37380)
  double FNumber;                // 144  (33437)
  double FocalLength;            // 152  (37386)
  double SubjectDistance;        // 160  (37382)
  double DigitalZoomRatio;       // 168  (41988)
  std::uint16_t IsoSpeedRating;  // 176  (34855)
  std::uint16_t Width;           // 178  frame width (SOF0/SOF2)
  std::uint16_t Height;          // 180  frame height
  std::uint8_t HasThumbnail;     // 182
};
#pragma pack(pop)

static_assert(sizeof(TPQZExifInfo) == 183);
static_assert(offsetof(TPQZExifInfo, JpegComment) == 80);
static_assert(offsetof(TPQZExifInfo, XResolution) == 88);
static_assert(offsetof(TPQZExifInfo, DigitalZoomRatio) == 168);
static_assert(offsetof(TPQZExifInfo, IsoSpeedRating) == 176);
static_assert(offsetof(TPQZExifInfo, Height) == 180);
static_assert(offsetof(TPQZExifInfo, HasThumbnail) == 182);

#define PQZJPG_API extern "C" __attribute__((visibility("default")))

// The first comment of the file (empty when there is none, the file is missing
// or not a JPEG). The text stays valid until the next ReadFileComment.
PQZJPG_API const char* ReadFileComment(const char* file_name);
// Writes or replaces the file's comment (the last one before the first scan).
PQZJPG_API void WriteFileComment(const char* file_name, const char* comment);
// Fills the record; a missing or non-JPEG file gives the defaults. The texts
// stay valid until the next ReadExifInfo.
PQZJPG_API void ReadExifInfo(TPQZExifInfo* info, const char* file_name);
// 0 the file has an EXIF thumbnail, 4 it has none (also when it is not a JPEG
// or missing), 255 an error occurred.
PQZJPG_API std::int32_t IsExistThumb(const char* file_name);
// The thumbnail as a new picture, or null.
PQZJPG_API pqz::JpegImage* ReadThumb(const char* file_name);
// As ReadThumb; the outputs receive the frame size and 1 when an APP13
// segment is present, else 0.
PQZJPG_API pqz::JpegImage* ReadThumbAndSize(const char* file_name, std::int32_t* width, std::int32_t* height,
                                            std::int32_t* app13);
// Writes the picture as the file's EXIF thumbnail: 0 written, 1 cannot open,
// 2 not a JPEG, 5 no picture or the write failed, 255 other.
PQZJPG_API std::int32_t WriteThumb(const char* file_name, pqz::JpegImage* thumbnail);
// Writes dest as source's head (everything before its first quantisation
// table: EXIF, comment, ...) followed by the new JPEG data from its first
// quantisation table; with a thumbnail, then writes it into dest's EXIF.
// 0 written with the thumbnail, 1 source cannot be opened, 2 source not a
// JPEG, 5 written without a thumbnail, 255 nothing written.
PQZJPG_API std::int32_t ReplaceImage(const char* source_name, const char* dest_name, pqz::MemoryStream* data,
                                     pqz::JpegImage* thumbnail);
// 0 removed, 4 no thumbnail, 5 it cannot be located for removal, 255 error.
PQZJPG_API std::int32_t DeleteThumb(const char* file_name);
// Always true; the outputs receive the frame size (0 x 0 when the file is not
// a JPEG or has no SOF0/SOF2 segment).
PQZJPG_API bool ReadImageSize(const char* file_name, std::int32_t* width, std::int32_t* height);
