/*
 * Loads a picture by the kind kept in the module state, sniffing the file only while that kind is
 * unknown, so a kind left by an earlier call is used as it stands. OpenPictureFile chooses between
 * the picture's own loading by file name and OpenFileByKind, falls back on a fresh sniff when the
 * load by name fails, and records the size. The JPEG scale comes last because it is worked out
 * from the recorded width.
 */
#include "open_file.h"

#include <string>

#include "module_state.h"
#include "plat/debug.h"
#include "sniff.h"

namespace pqzimg {
namespace {

void Quiet(const plat::Status& st) {
  if (!st) plat::Log(plat::LogLevel::Info, "PQZImgDll", st.error().message);
}

}  // namespace

std::int32_t OpenFileByKind(pqz::Picture& picture, std::string_view file_name, std::int32_t page) {
  ModuleState& s = State();
  if (s.CurrentKind == kKindUnknown) s.CurrentKind = SniffFileKind(file_name, nullptr, true);
  switch (s.CurrentKind) {
    case kKindJpeg: {
      auto st = picture.LoadGraphic(file_name, pqz::GraphicKind::Jpeg);
      Quiet(st);
      return st ? 1 : 0;
    }
    case kKindJpegPhotoshop: {
      // Decoded whole (CMYK and YCCK as RGB); the picture takes the pixels.
      pqz::Picture jpeg;
      auto st = jpeg.LoadGraphic(file_name, pqz::GraphicKind::Jpeg);
      if (st) {
        auto bm = jpeg.jpeg()->GetBitmap();
        if (bm) picture.Assign(**bm);
        else st = bm.take_error();
      }
      Quiet(st);
      return 1;
    }
    case kKindGif: {
      auto st = picture.LoadGraphic(file_name, pqz::GraphicKind::Gif);
      Quiet(st);
      return st ? 1 : 0;
    }
    case kKindBmp: {
      auto st = picture.LoadGraphic(file_name, pqz::GraphicKind::Bitmap);
      Quiet(st);
      return 1;
    }
    case kKindTiff: {
      auto st = picture.LoadGraphic(file_name, pqz::GraphicKind::Tiff, page);
      Quiet(st);
      return st ? picture.tiff_page_count() : 0;
    }
    default:
      picture.Clear();
      return 0;
  }
}

void ApplyJpegScale(pqz::Picture& picture, std::uint8_t scale, std::uint16_t target_size) {
  pqz::JpegImage* jpeg = picture.jpeg();
  if (!jpeg) return;
  int s = scale;
  if (s < 1 || s > 3) {
    // Picks the strongest reduction that still leaves at least target_size pixels across: with a
    // width of 4000 and a target of 600, 4000 is not below 2400 but is below 4800, so s is 2 and
    // the JPEG decodes at 1/4, 1000 wide. A target of 0 gives 3.
    const unsigned w = State().SourceWidth, t = target_size;
    s = w < 2 * t ? 0 : w < 4 * t ? 1 : w < 8 * t ? 2 : 3;
  }
  jpeg->scale = 1 << s;
}

std::int32_t OpenPictureFile(pqz::Picture& picture, std::uint8_t scale, std::string_view file_name, std::int32_t page,
                             std::uint16_t target_size) {
  ModuleState& s = State();
  if (s.CurrentKind == kKindUnknown) s.CurrentKind = SniffFileKind(file_name, nullptr, true);
  std::int32_t result = 1;
  auto record_size = [&] {
    s.SourceWidth = static_cast<std::uint16_t>(picture.width());
    s.SourceHeight = static_cast<std::uint16_t>(picture.height());
  };
  if (s.CurrentKind == kKindEdi) {
    // EDI pages are read by their own loader; this one loads nothing.
  } else if (s.CurrentKind == kKindTiff) {
    result = OpenFileByKind(picture, file_name, page);
    record_size();
    return result;
  } else {
    plat::Status st;
    if (s.CurrentKind == kKindJpeg && UpperExtension(file_name, 5) == ".JPG") {
      st = picture.LoadFromFile(file_name);
    } else if (s.CurrentExt.empty() || s.CurrentKind == kKindJpeg || s.CurrentKind == kKindJpegPhotoshop) {
      result = OpenFileByKind(picture, file_name, page);
    } else {
      st = picture.LoadFromFile(file_name);
      if (st && picture.width() == 0) result = OpenFileByKind(picture, file_name, page);
    }
    // Only the loads by file name set st, so a failure inside OpenFileByKind is not tried again
    // here. The kind is sniffed afresh because the load that went by the name has just failed.
    if (!st) {
      Quiet(st);
      s.CurrentKind = SniffFileKind(file_name, nullptr, true);
      result = OpenFileByKind(picture, file_name, page);
    }
  }
  record_size();
  if (picture.width() == 0) return 0;
  if (scale != 99) ApplyJpegScale(picture, scale, target_size);
  return result;
}

}  // namespace pqzimg
