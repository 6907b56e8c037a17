/*
 * Resizes or turns one picture file: the source is opened, decoded to a bitmap, scaled or rotated,
 * and written in the format the target name allows. The kind, target name and extension of the
 * current run are kept in the shared module state, so two runs must not overlap. A JPEG source
 * that stays a JPEG goes through the JPEG tool, which gets the source path along with the new
 * image data; other results go to SaveBitmapByExt.
 */
#include "resize.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>

#include "jpeg_tool.h"
#include "module_state.h"
#include "open_file.h"
#include "picture_ops.h"
#include "picture_tools/jpeg_codec.h"
#include "picture_tools/memory_stream.h"
#include "plat/debug.h"
#include "plat/gdi.h"
#include "plat/path.h"
#include "resample.h"
#include "sniff.h"

namespace pqzimg {
namespace {

// Searched as one string for the upper-case extension with its dot. A target extension not found
// here is replaced by .JPG, so out.png is written as out.jpg.
constexpr std::string_view kWrittenByExtension = ".BMP.EMF.WMF.GIF.TIF.TGA.ICO";

void Warn(std::string_view file, const std::string& why) {
  plat::Log(plat::LogLevel::Warn, "PQZImgDll", std::string(file) + ": " + why);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string WithExtension(std::string_view path, std::string_view ext) {
  const plat::SplitPathParts p = plat::SplitPath(path);
  return p.drive + p.dir + p.fname + std::string(ext);
}

// The file-name part without leading and trailing blanks and control characters.
std::string TrimFileName(std::string_view path) {
  const plat::SplitPathParts p = plat::SplitPath(path);
  // Name and extension are trimmed as one string, so " photo .jpg" becomes "photo .jpg": the blank
  // before the dot stays.
  std::string name = p.fname + p.ext;
  auto junk = [](unsigned char c) { return c <= ' '; };
  while (!name.empty() && junk(static_cast<unsigned char>(name.front()))) name.erase(name.begin());
  while (!name.empty() && junk(static_cast<unsigned char>(name.back()))) name.pop_back();
  return p.drive + p.dir + name;
}

struct Size {
  int w = 0, h = 0;
};

// Without keep_ratio the box is taken as it is. Otherwise the side with the smaller scale binds
// and the other follows: for 4000 x 3000 into 800 x 800, 800/3000 is above 800/4000, so the width
// binds and the result is 800 x 600. Both source sides must be above zero, which ResizeOneFile
// checks first.
Size ResizeSize(const ResizeRequest& r, int sw, int sh) {
  if (!r.keep_ratio) return {r.width, r.height};
  if (static_cast<double>(r.height) / sh >= static_cast<double>(r.width) / sw) return {r.width, plat::MulDiv(sh, r.width, sw)};
  return {plat::MulDiv(sw, r.height, sh), r.height};
}

// Fits one side only: the width of a picture wider than high, the height of an upright or square
// one. The other side may exceed the frame. For a wide picture ResizeOneFile then cuts the height:
// 600 x 400 in a 300 x 150 frame gives 300 x 200 here and 300 x 150 after the cut.
Size FrameSize(const ResizeRequest& r, int sw, int sh) {
  int bw = r.width, bh = r.height;
  if (r.swap_upright && sw < sh) std::swap(bw, bh);
  if (sw > sh) return {bw, plat::MulDiv(sh, bw, sw)};
  return {plat::MulDiv(sw, bh, sh), bh};
}

// Encodes the result on the JPEG path: quality 0 means 95, retried at 90.
plat::Result<std::string> EncodeResult(const pqz::Bitmap& bitmap, int quality) {
  pqz::JpegEncodeOptions o;
  o.grayscale = bitmap.format() == pqz::PixelFormat::Index1;
  o.quality = quality == 0 ? 95 : (quality & 0xFF);
  auto bytes = pqz::EncodeJpeg(bitmap, o);
  if (!bytes) {
    o.quality = 90;
    bytes = pqz::EncodeJpeg(bitmap, o);
  }
  if (!bytes) return bytes.take_error();
  return std::string(bytes->begin(), bytes->end());
}

bool SaveJpegPath(const ResizeRequest& r, pqz::Bitmap& result, const Size& computed, bool source_has_adobe) {
  ModuleState& s = State();
  pqz::JpegImage thumb;
  bool with_thumb = false;
  if (r.thumb_width > 0) {
    const int th = r.frame ? r.thumb_height : r.thumb_width;
    // The thumbnail is drawn from result, so it must be made before result is cleared below. If
    // that fails, the picture is still written, without a thumbnail. Outside frame mode the
    // thumbnail box is a square of thumb_width.
    with_thumb = static_cast<bool>(FitToJpeg(result, thumb, r.thumb_width, th, r.frame ? r.thumb_keeps_ratio : true));
  }
  auto encoded = EncodeResult(result, r.quality);
  result.Clear();
  if (!encoded) {
    Warn(s.TargetFileName, "not encoded: " + encoded.error().message);
    return false;
  }
  if (!CheckWritable(s.TargetFileName)) return false;
  if (source_has_adobe) MarkYCbCr(*encoded);
  pqz::MemoryStream stream(std::vector<std::uint8_t>(encoded->begin(), encoded->end()));
  stream.Seek(0);
  const std::int32_t code = JpegReplaceImage(r.source, s.TargetFileName, stream, with_thumb ? &thumb : nullptr);
  if (!with_thumb) {
    stream.Clear();
    // result is already cleared here, so the size comes from computed, the size before cutting and
    // rounding.
    if (computed.w <= 160 && computed.h <= 160) (void)JpegDeleteThumb(s.TargetFileName);
  }
  // 0 written with its thumbnail, 5 written without one; anything else wrote nothing.
  if (code != 0 && code != 5) {
    Warn(s.TargetFileName, "not written (JPEG tool answered " + std::to_string(code) + ")");
    return false;
  }
  return true;
}

// Whether the JPEG file's head (before its first scan) holds an Adobe
// segment, which names the colour transform of the data that follows.
bool HeadHasAdobeSegment(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char b[4];
  if (!in.read(reinterpret_cast<char*>(b), 2) || b[0] != 0xFF || b[1] != 0xD8) return false;
  for (int segments = 0; segments < 1000 && in.read(reinterpret_cast<char*>(b), 4); ++segments) {
    if (b[0] != 0xFF || b[1] == 0xDA || b[1] == 0xD9) return false;
    if (b[1] == 0xEE) return true;
    const int length = b[2] << 8 | b[3];
    // The length counts its own two bytes, already read: 16 means skipping 14 more. A value under
    // 2 would move backwards, so it ends the search.
    if (length < 2 || !in.seekg(length - 2, std::ios::cur)) return false;
  }
  return false;
}

}  // namespace

void MarkYCbCr(std::string& jpeg) {
  std::size_t pos = 2;
  while (pos + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[pos]) == 0xFF) {
    const unsigned marker = static_cast<unsigned char>(jpeg[pos + 1]);
    const std::size_t length = static_cast<unsigned char>(jpeg[pos + 2]) << 8 | static_cast<unsigned char>(jpeg[pos + 3]);
    if (marker == 0xDA) return;
    if (marker == 0xDB) {
      static const char kAdobe[] = {'\xFF', '\xEE', 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 1};
      // The length counts from just after the marker, so the table ends at pos + 2 + length. A
      // table running past the data is left alone. The inserted block has 16 bytes: its marker and
      // the 14 that its own length states.
      if (pos + 2 + length <= jpeg.size()) jpeg.insert(pos + 2 + length, kAdobe, sizeof kAdobe);
      return;
    }
    pos += 2 + length;
  }
}

int ResizeOneFile(const ResizeRequest& r) {
  ModuleState& s = State();
  JpegToolScope tool;
  pqz::Picture picture;
  pqz::Bitmap work, result;
  s.CurrentKind = SniffFileKind(r.source, nullptr, true);
  s.CurrentExt = UpperExtension(r.source, 5);
  const int box = r.height * 3;
  if (OpenPictureFile(picture, 0, r.source, 1, static_cast<std::uint16_t>(box)) <= 0) {
    Warn(r.source, "the picture could not be opened");
    return -1;
  }
  // CurrentKind still describes the source here; further down it is changed to steer the saving.
  const bool source_has_adobe = (s.CurrentKind == kKindJpeg || s.CurrentKind == kKindJpegPhotoshop) &&
                                HeadHasAdobeSegment(r.source);
  const std::uint16_t dpi = PictureDpi(picture);

  s.TargetFileName = r.destination;
  s.CurrentExt = UpperExtension(r.destination, 5);
  // Resetting the kind sends the result to SaveBitmapByExt. Otherwise the source's kind stays: a
  // JPEG source takes SaveJpegPath, while a PNG source with a .jpg target still goes through
  // SaveBitmapByExt.
  if (kWrittenByExtension.find(s.CurrentExt) != std::string_view::npos) s.CurrentKind = kKindUnknown;
  else s.CurrentExt = ".JPG";
  s.TargetFileName = WithExtension(s.TargetFileName, Lower(s.CurrentExt));

  if (auto st = PictureToBitmap(picture, work, {}); !st) {
    Warn(r.source, st.error().message);
    return 0;
  }
  picture.Clear();
  const int sw = s.SourceWidth, sh = s.SourceHeight;
  if (sw <= 0 || sh <= 0 || r.width <= 0 || r.height <= 0) {
    Warn(r.source, "no size to resize to");
    return 0;
  }
  const Size computed = r.frame ? FrameSize(r, sw, sh) : ResizeSize(r, sw, sh);
  if (auto st = pqz::CheckPictureSize(computed.w, computed.h, "resized picture"); !st) {
    Warn(r.source, st.error().message);
    return 0;
  }
  if (auto st = result.Create(computed.w, computed.h, pqz::PixelFormat::Rgb24); !st) {
    Warn(r.source, st.error().message);
    return 0;
  }
  const ResampleFilter& lanczos = ResampleFilterTable[kLanczos3];
  if (auto st = StretchResample(work, result, lanczos.filter, lanczos.support); !st) {
    Warn(r.source, st.error().message);
    return 0;
  }
  work.Clear();
  if (r.frame) {
    int w = result.width(), h = result.height();
    if (sw >= sh) h = std::min(h, r.height);
    else w = std::min(w, r.width);
    if (!result.ResizeKeep(w, h)) return 0;
  }
  if (r.round_to > 0) {
    // Integer division rounds down: 1023 with round_to 8 gives 127 * 8 = 1016. A side shorter than
    // round_to becomes 0, which the empty check below catches.
    const int w = result.width() / r.round_to * r.round_to;
    const int h = result.height() / r.round_to * r.round_to;
    if (!result.ResizeKeep(w, h)) return 0;
    if (result.empty()) {
      Warn(r.source, "nothing left after rounding to multiples of " + std::to_string(r.round_to));
      return 0;
    }
  }
  if (r.frame) s.TargetFileName = TrimFileName(s.TargetFileName);

  if (s.CurrentKind == kKindJpeg || s.CurrentKind == kKindJpegPhotoshop)
    return SaveJpegPath(r, result, computed, source_has_adobe) ? 1 : 0;
  const auto st = SaveBitmapByExt(s.TargetFileName, s.CurrentExt, result, dpi > 1 ? dpi : 72, r.quality & 0xFF);
  result.Clear();
  return st ? 1 : 0;
}

// The source file is also the target. Decoding, turning and encoding all happen in memory before
// the write, so a failure in any of them leaves the file as it was.
bool RotateOneFile(std::string_view file_name, int direction, int quality) {
  ModuleState& s = State();
  s.CurrentKind = kKindUnknown;
  pqz::Picture picture;
  const std::int32_t opened = OpenPictureFile(picture, 99, file_name, 1, 0);
  if (opened <= 0) {
    Warn(file_name, "the picture could not be opened");
    return false;
  }
  if (picture.kind() == pqz::GraphicKind::Tiff && picture.tiff_page_count() > 1) {
    Warn(file_name, "a TIFF file of " + std::to_string(picture.tiff_page_count()) +
                        " pages is not turned: writing back its first page would lose the others");
    return false;
  }
  const std::uint16_t dpi = PictureDpi(picture);
  pqz::Bitmap bitmap;
  if (auto st = PictureToBitmap(picture, bitmap, {}); !st) {
    Warn(file_name, st.error().message);
    return false;
  }
  picture.Clear();
  const bool left = direction == 3;
  const int bits = bitmap.bits_per_pixel();
  auto st = bits == 1 || bits == 4 ? Rotate90Gray(bitmap, left, nullptr) : Rotate90Color(bitmap, left, nullptr);
  if (!st) {
    Warn(file_name, st.error().message);
    return false;
  }
  return static_cast<bool>(SaveBitmapByExt(file_name, UpperExtension(file_name, 5), bitmap, dpi > 1 ? dpi : 72, quality & 0xFF));
}

}  // namespace pqzimg
