// The flat exports. Each holds the export lock for its whole call and lets
// no exception out.
#include <mutex>
#include <string>

#include "PQZImgDll/PQZImgDll.h"
#include "edi.h"
#include "module_state.h"
#include "open_file.h"
#include "plat/debug.h"
#include "resize.h"

using namespace pqzimg;

namespace {

// A null pointer becomes an empty string, because building a std::string from null is undefined.
// Callees therefore can't tell a null argument from an empty one.
std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

void Failed(const char* what) { plat::Log(plat::LogLevel::Error, "PQZImgDll", std::string(what) + " failed unexpectedly"); }

}  // namespace

PQZIMG_API std::int32_t ResizeImage(const char* source, const char* destination, std::int32_t width,
                                    std::int32_t height, std::int32_t quality, std::int32_t thumb_size,
                                    std::int32_t keep_ratio, std::int32_t round_to) {
  // Taken outside the try block, so the lock is still held while the handler logs.
  std::lock_guard lock(ExportLock());
  try {
    ResizeRequest r;
    r.source = Text(source);
    r.destination = Text(destination);
    r.width = width;
    r.height = height;
    r.quality = quality;
    r.thumb_width = thumb_size;
    // Only the low byte decides the flag: 1 gives true, while 0x100 masks to 0 and gives false.
    r.keep_ratio = (keep_ratio & 0xFF) != 0;
    r.round_to = round_to;
    const int result = ResizeOneFile(r);
    // Positive results collapse to 1, while zero and negatives pass through unchanged: 3 becomes
    // 1, -2 stays -2.
    return result > 0 ? 1 : result;
  } catch (...) {
    Failed("ResizeImage");
    return 0;
  }
}

// Fills the same request as ResizeImage but sets frame mode and takes both thumbnail sides. Any
// negative result is reported as -1; everything else, a caught exception included, comes back as
// 0.
PQZIMG_API std::int32_t ResizeImageFrame(const char* source, const char* destination, std::int32_t frame_width,
                                         std::int32_t frame_height, std::int32_t quality, std::int32_t thumb_width,
                                         std::int32_t thumb_height, std::int32_t thumb_keeps_ratio,
                                         std::int32_t round_to, std::int32_t swap_upright) {
  std::lock_guard lock(ExportLock());
  try {
    ResizeRequest r;
    r.source = Text(source);
    r.destination = Text(destination);
    r.width = frame_width;
    r.height = frame_height;
    r.quality = quality;
    r.thumb_width = thumb_width;
    r.thumb_height = thumb_height;
    r.thumb_keeps_ratio = (thumb_keeps_ratio & 0xFF) != 0;
    r.round_to = round_to;
    r.frame = true;
    r.swap_upright = (swap_upright & 0xFF) != 0;
    return ResizeOneFile(r) < 0 ? -1 : 0;
  } catch (...) {
    Failed("ResizeImageFrame");
    return 0;
  }
}

// Success hands back the caller's own pointer, so the result lives only as long as that buffer.
// Failure gives a static empty string; neither is newly allocated, so the caller must not free the
// result.
PQZIMG_API const char* RotateImage(const char* file, std::int32_t direction, std::int32_t quality) {
  std::lock_guard lock(ExportLock());
  try {
    if (file && RotateOneFile(file, direction, quality)) return file;
  } catch (...) {
    Failed("RotateImage");
  }
  return "";
}

PQZIMG_API std::int32_t OpenFile(pqz::Picture* picture, std::uint8_t scale, const char* file, std::int32_t page,
                                 std::uint16_t target_size) {
  std::lock_guard lock(ExportLock());
  // Checked before the reference is formed below; a null file name, by contrast, goes on as an
  // empty string.
  if (!picture) return 0;
  try {
    return OpenPictureFile(*picture, scale, Text(file), page, target_size);
  } catch (...) {
    Failed("OpenFile");
    return 0;
  }
}

// A non-null container takes precedence and file_name is then ignored. Nothing is returned, so
// failures show up only in the log.
PQZIMG_API void LoadFromEDIFile(pqz::MemoryStream* container, pqz::Bitmap* bitmap, pqz::Metafile* metafile,
                                TEDIHead* head, std::int32_t page, const char* title, const char* file_name,
                                pqz::MemoryStream* block_a, pqz::MemoryStream* block_b) {
  std::lock_guard lock(ExportLock());
  // Serves both as the path to open and as the label in the warning.
  const std::string name = container ? std::string("the container stream") : Text(file_name);
  try {
    EdiLoad load;
    load.bitmap = bitmap;
    load.metafile = metafile;
    load.head = head;
    load.page = page;
    // Keeps a null title distinct from an empty one, since Text() turns both into "".
    load.has_title = title != nullptr;
    load.title = Text(title);
    load.block_a = block_a;
    load.block_b = block_b;
    plat::Status st;
    if (container) {
      st = LoadEdiPage(*EdiStream(*container), load);
    } else {
      auto source = OpenEdiFile(name);
      // The source is dereferenced only once opening has succeeded; otherwise its error becomes
      // the status logged below.
      st = source ? LoadEdiPage(**source, load) : plat::Status(source.error());
    }
    if (!st) plat::Log(plat::LogLevel::Warn, "PQZImgDll", name + ": " + st.error().message);
  } catch (...) {
    Failed("LoadFromEDIFile");
  }
}

// Ignores its argument and touches no state, so it takes no lock.
PQZIMG_API void SetProcedure(void*) {}
