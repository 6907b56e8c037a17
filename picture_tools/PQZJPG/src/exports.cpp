// The flat exports. Each creates one TPQZExif, does one operation on one file
// and lets no exception out.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PQZJPG/PQZJPG.h"
#include "low_text_store.h"
#include "picture_tools/jpeg_image.h"
#include "picture_tools/memory_stream.h"
#include "plat/debug.h"
#include "pqz_exif.h"

using pqzjpg::TPQZExif;

namespace {

// Building a string_view from a null pointer is undefined, so a null name or text becomes an empty
// one here. The view copies nothing; the caller's text must stay in place during the call.
std::string_view Name(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// The texts the reading exports hand out live here until the same export is
// called again.
pqzjpg::LowTextStore& ExifTexts() {
  // Created on the first call and shared by the whole process, so the texts outlive the TPQZExif
  // object they were read with.
  static pqzjpg::LowTextStore store;
  return store;
}

// The mutex guards the text while a call replaces it. The pointer handed out lasts only until the
// next call, whichever thread makes it.
struct KeptComment {
  std::mutex mutex;
  std::string text;
};

KeptComment& Comment() {
  static KeptComment kept;
  return kept;
}

void Failed(const char* what, const char* file) {
  plat::Log(plat::LogLevel::Error, "PQZJPG", std::string(what) + " failed on " + std::string(Name(file)));
}

}  // namespace

// The text is kept as a string but returned through c_str, so a comment with a 0 byte inside ends
// there for the caller.
PQZJPG_API const char* ReadFileComment(const char* file_name) {
  KeptComment& kept = Comment();
  std::lock_guard<std::mutex> lock(kept.mutex);
  try {
    TPQZExif exif;
    kept.text = exif.ReadComment(Name(file_name));
  } catch (...) {
    // Without this the caller would get the comment of the file read before.
    kept.text.clear();
    Failed("ReadFileComment", file_name);
  }
  return kept.text.c_str();
}

// There is no result to return, so an exception shows only in the log. A null comment is passed on
// as an empty text.
PQZJPG_API void WriteFileComment(const char* file_name, const char* comment) {
  try {
    TPQZExif exif;
    exif.WriteComment(Name(file_name), Name(comment));
  } catch (...) {
    Failed("WriteFileComment", file_name);
  }
}

PQZJPG_API void ReadExifInfo(TPQZExifInfo* info, const char* file_name) {
  if (!info) return;
  try {
    TPQZExif exif;
    // The result code is dropped on purpose of the flow below: the fields are filled from whatever
    // the object holds, and a JPEG without EXIF can still supply its frame size and comment.
    exif.LoadFile(Name(file_name));
    namespace t = pqzjpg::tag;
    const std::vector<std::string> texts = {
        exif.Text(t::kImageDescription),        exif.Text(t::kMake),
        exif.Text(t::kModel),                   std::string(exif.OrientationText()),
        std::string(exif.ResolutionUnitText()), exif.Text(t::kSoftware),
        exif.Text(t::kExifVersion),             exif.Text(t::kDateTime),
        exif.Text(t::kDateTimeOriginal),        exif.Text(t::kDateTimeDigitized),
        std::string(exif.ExposureModeText()),   std::string(exif.MeteringModeText()),
        std::string(exif.FlashText()),          exif.Text(t::kFlashPixVersion),
        exif.Text(t::kCopyright),               exif.Text(t::kUserComment),
        std::string(exif.WhiteBalanceText()),   std::string(exif.ContrastText()),
        std::string(exif.SaturationText()),     std::string(exif.SharpnessText()),
        exif.walk().com_text,
    };
    // Frees the block of the previous call, which ends the texts of any record filled earlier. The
    // result has one entry per text even when no low memory was found, so the indexing below
    // holds. The record is untouched until this has succeeded.
    const std::vector<std::uint32_t> r = ExifTexts().Replace(texts);
    TPQZExifInfo& i = *info;
    i.ImageDescription = r[0];
    i.Make = r[1];
    i.Model = r[2];
    i.Orientation = r[3];
    i.ResolutionUnit = r[4];
    i.Software = r[5];
    i.ExifVersion = r[6];
    i.DateTime = r[7];
    i.DateTimeOriginal = r[8];
    i.DateTimeDigitized = r[9];
    i.ExposureMode = r[10];
    i.MeteringMode = r[11];
    i.Flash = r[12];
    i.FlashPixVersion = r[13];
    i.Copyright = r[14];
    i.UserComment = r[15];
    i.WhiteBalance = r[16];
    i.Contrast = r[17];
    i.Saturation = r[18];
    i.Sharpness = r[19];
    i.JpegComment = r[20];
    // Double looks under IFD0 by default, which gives the picture's own resolution. The Exif IFD's
    // tags below are found the same way because ValueKey gives them the same key for both IFDs.
    i.XResolution = exif.Double(t::kXResolution);
    i.YResolution = exif.Double(t::kYResolution);
    i.ShutterSpeedRate = exif.ShutterSpeedRate();
    i.ApertureFNumber = exif.ApertureFNumber();
    i.MaxApertureFNumber = exif.MaxApertureFNumber();
    i.ExposureTime = exif.Double(t::kExposureTime);
    i.ExposureBias = exif.Double(t::kExposureBias);
    i.FNumber = exif.Double(t::kFNumber);
    i.FocalLength = exif.Double(t::kFocalLength);
    i.SubjectDistance = exif.Double(t::kSubjectDistance);
    i.DigitalZoomRatio = exif.Double(t::kDigitalZoom);
    i.IsoSpeedRating = exif.Short(t::kIsoSpeed);
    i.Width = exif.walk().width;
    i.Height = exif.walk().height;
    i.HasThumbnail = exif.HasThumbnail() ? 1 : 0;
  } catch (...) {
    Failed("ReadExifInfo", file_name);
  }
}

PQZJPG_API std::int32_t IsExistThumb(const char* file_name) {
  try {
    TPQZExif exif;
    // The result code is not looked at, so a missing file or one that is not a JPEG ends up as
    // kNoThumbnail, just like a JPEG without a thumbnail.
    exif.OpenAndParse(Name(file_name));
    exif.Close();
    return exif.HasThumbnail() ? pqzjpg::kOk : pqzjpg::kNoThumbnail;
  } catch (...) {
    Failed("IsExistThumb", file_name);
    return pqzjpg::kOtherError;
  }
}

PQZJPG_API pqz::JpegImage* ReadThumb(const char* file_name) {
  try {
    TPQZExif exif;
    // release hands the picture to the caller, who must delete it.
    return exif.ReadThumbnail(Name(file_name)).release();
  } catch (...) {
    Failed("ReadThumb", file_name);
    return nullptr;
  }
}

PQZJPG_API pqz::JpegImage* ReadThumbAndSize(const char* file_name, std::int32_t* width, std::int32_t* height,
                                            std::int32_t* app13) {
  try {
    TPQZExif exif;
    // The unique_ptr owns the picture until the outputs are written. They are written even when
    // the picture is null, but stay as they were after an exception.
    std::unique_ptr<pqz::JpegImage> picture = exif.ReadThumbnailAndSize(Name(file_name));
    if (width) *width = exif.walk().width;
    if (height) *height = exif.walk().height;
    if (app13) *app13 = exif.walk().app13 ? 1 : 0;
    return picture.release();
  } catch (...) {
    Failed("ReadThumbAndSize", file_name);
    return nullptr;
  }
}

PQZJPG_API std::int32_t WriteThumb(const char* file_name, pqz::JpegImage* thumbnail) {
  try {
    TPQZExif exif;
    return exif.WriteThumbnail(Name(file_name), thumbnail);
  } catch (...) {
    Failed("WriteThumb", file_name);
    // An exception counts as a failed write here and gives 5, where the other exports with a
    // result code give 255.
    return pqzjpg::kNothingDone;
  }
}

PQZJPG_API std::int32_t ReplaceImage(const char* source_name, const char* dest_name, pqz::MemoryStream* data,
                                     pqz::JpegImage* thumbnail) {
  // Checked before anything is opened, because data is dereferenced below. The source name is not
  // checked here.
  if (!data || Name(dest_name).empty()) return pqzjpg::kOtherError;
  try {
    TPQZExif exif;
    return exif.ReplaceImageData(Name(source_name), Name(dest_name), *data, thumbnail);
  } catch (...) {
    Failed("ReplaceImage", dest_name);
    return pqzjpg::kOtherError;
  }
}

PQZJPG_API std::int32_t DeleteThumb(const char* file_name) {
  try {
    TPQZExif exif;
    plat::Result<int> r = exif.DeleteThumbnail(Name(file_name));
    // Tests whether there is a code, not whether it is 0: kNoThumbnail is returned from here too.
    // A returned error and an exception are logged differently but both end in kOtherError.
    if (r) return *r;
    plat::Log(plat::LogLevel::Warn, "PQZJPG", "thumbnail not removed: " + r.error().message);
  } catch (...) {
    Failed("DeleteThumb", file_name);
  }
  return pqzjpg::kOtherError;
}

PQZJPG_API bool ReadImageSize(const char* file_name, std::int32_t* width, std::int32_t* height) {
  // The size is gathered in locals, so the outputs get 0 x 0 rather than stay unset when the walk
  // throws.
  std::int32_t w = 0, h = 0;
  try {
    TPQZExif exif;
    exif.WalkFile(Name(file_name));
    w = exif.walk().width;
    h = exif.walk().height;
  } catch (...) {
    Failed("ReadImageSize", file_name);
  }
  if (width) *width = w;
  if (height) *height = h;
  return true;
}
