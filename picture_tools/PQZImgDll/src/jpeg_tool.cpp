/*
 * Keeps one process-wide library handle together with the addresses of its exports, and forwards
 * calls through them. Each wrapper gets its address from Resolve, which reuses it until
 * UnbindJpegTool clears it. File names are copied into std::string first, because the exports take
 * null-terminated text.
 */
#include "jpeg_tool.h"

#include <string>

#include "PQZJPG/PQZJPG.h"
#include "module_state.h"
#include "plat/library.h"
#include "plat/locations.h"
#include "plat/path.h"

namespace pqzimg {
namespace {

// The pointer types come from the tool's own declarations, so a changed signature shows up at
// compile time; decltype does not link against the functions.
struct Binding {
  plat::Library library;
  decltype(&::ReadExifInfo) read_exif = nullptr;
  decltype(&::ReadFileComment) read_comment = nullptr;
  decltype(&::IsExistThumb) is_exist_thumb = nullptr;
  decltype(&::ReplaceImage) replace_image = nullptr;
  decltype(&::DeleteThumb) delete_thumb = nullptr;
};

Binding& B() {
  static auto* b = new Binding;
  return *b;
}

template <typename F>
F Resolve(F& cached, const char* name) {
  Binding& b = B();
  // A null result is not remembered: the lookup is tried again on the next use.
  if (!cached && b.library.loaded()) cached = b.library.Function<F>(name);
  return cached;
}

}  // namespace

std::string JpegToolPath(std::string_view folder) {
  if (folder.empty()) return plat::ProgramLibraryPath("PQZJPG");
  return plat::Join(folder, plat::LibraryFileName("PQZJPG"));
}

void BindJpegTool(std::string_view folder) {
  Binding& b = B();
  // Binds are not counted: a second one keeps the loaded tool and ignores its folder, and a single
  // UnbindJpegTool releases it.
  if (b.library.loaded()) return;
  const std::string path = JpegToolPath(folder);
  if (auto st = b.library.Load(path); !st) Notice(path + " 을 찾을 수 없습니다!", "PQZImgDll");
}

void UnbindJpegTool() {
  Binding& b = B();
  // Resolve answers a cached address without asking whether the library is loaded, so one left
  // here would point into unloaded code.
  b.read_exif = nullptr;
  b.read_comment = nullptr;
  b.is_exist_thumb = nullptr;
  b.replace_image = nullptr;
  b.delete_thumb = nullptr;
  b.library.Free();
}

bool JpegToolBound() { return B().library.loaded(); }

void JpegReadExifInfo(std::string_view file_name, TPQZExifInfo* info) {
  if (auto fn = Resolve(B().read_exif, "ReadExifInfo")) fn(info, std::string(file_name).c_str());
}

void JpegReadFileComment(std::string_view file_name, std::string& comment) {
  if (auto fn = Resolve(B().read_comment, "ReadFileComment")) {
    const char* text = fn(std::string(file_name).c_str());
    // Copied, so comment does not depend on the tool's buffer; a null answer empties it.
    comment = text ? text : "";
  }
}

std::int32_t JpegIsExistThumb(std::string_view file_name) {
  auto fn = Resolve(B().is_exist_thumb, "IsExistThumb");
  return fn ? fn(std::string(file_name).c_str()) : kJpegToolFailed;
}

std::int32_t JpegReplaceImage(std::string_view source, std::string_view dest, pqz::MemoryStream& jpeg,
                              pqz::JpegImage* thumbnail) {
  auto fn = Resolve(B().replace_image, "ReplaceImage");
  return fn ? fn(std::string(source).c_str(), std::string(dest).c_str(), &jpeg, thumbnail) : kJpegToolFailed;
}

std::int32_t JpegDeleteThumb(std::string_view file_name) {
  auto fn = Resolve(B().delete_thumb, "DeleteThumb");
  return fn ? fn(std::string(file_name).c_str()) : kJpegToolFailed;
}

}  // namespace pqzimg
